// The byte stream under the data-structure texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../IO/FileArea.h"
#include "Platform/MemoryManager.h"
#include "Support/Stream.h"

namespace {

// CStream_ToHex allocates the text and the caller releases it with MEM_FREE. A null result becomes
// an empty string.
std::string Hex(const CStream* s) {
  char* text = nullptr;
  CStream_ToHex(s, &text);
  std::string out = text ? text : "";
  MEM_FREE(text);
  return out;
}

TEST(Stream, WritesGrowToTwiceOrWhatIsNeeded) {
  CStream* s = CStream_Create(0);
  CStream_WriteInt32(s, 1);
  EXPECT_EQ(CStream_GetCapacity(s), 4);
  CStream_WriteDouble(s, 1.0);
  // Growth takes the larger of twice the capacity and the bytes needed. The double needs 4 + 8 =
  // 12, more than 2 × 4; the string needs 12 + 4 + 2 = 18, less than 2 × 12, so the capacity
  // becomes 24.
  EXPECT_EQ(CStream_GetCapacity(s), 12);
  CStream_WriteString(s, "ab");
  EXPECT_EQ(CStream_GetCapacity(s), 24);
  EXPECT_EQ(CStream_GetPosition(s), 18);
  // The text covers the 18 bytes up to the position, not the capacity of 24. Numbers are
  // little-endian, and a string is its count followed by its bytes without a terminator.
  EXPECT_EQ(Hex(s), "01000000" "000000000000F03F" "02000000" "6162");
  CStream_Free(s);
}

TEST(Stream, ReadsPastTheEndGiveZeros) {
  CStream* s = CStream_Create(0);
  EXPECT_EQ(CStream_ReadInt32(s), 0);
  // On a stream with no data a read leaves the position alone, unlike the partial read below.
  EXPECT_EQ(CStream_GetPosition(s), 0);
  EXPECT_EQ(CStream_ReadString(s), nullptr);
  CStream_FromHex(s, "0A0b");
  EXPECT_EQ(CStream_GetCapacity(s), 2);
  EXPECT_EQ(CStream_GetPosition(s), 0);
  // Two bytes given: the rest of the int reads as 0 and the position still moves by 4.
  EXPECT_EQ(CStream_ReadInt32(s), 0x0B0A);
  EXPECT_EQ(CStream_GetPosition(s), 4);
  EXPECT_EQ(CStream_ReadDouble(s), 0.0);
  // An odd last digit makes no byte, so three digits give one.
  CStream_FromHex(s, "0A0");
  EXPECT_EQ(CStream_GetCapacity(s), 1);
  CStream_Free(s);
}

TEST(Stream, StringsOfNoBytesReadAsNone) {
  CStream* s = CStream_Create(0);
  // Empty and null strings both store a count of 0, so a reader cannot tell them apart. Each read
  // still moves past its count, or "xyz" would not be found third.
  CStream_WriteString(s, "");
  CStream_WriteString(s, nullptr);
  CStream_WriteString(s, "xyz");
  CStream_SetPosition(s, 0);
  EXPECT_EQ(CStream_ReadString(s), nullptr);
  EXPECT_EQ(CStream_ReadString(s), nullptr);
  char* text = CStream_ReadString(s);
  EXPECT_STREQ(text, "xyz");
  MEM_FREE(text);
  CStream_Free(s);
}

TEST(Stream, AStringCountBeyondTheBytesSizesNothingLarge) {
  CStream* s = CStream_Create(0);
  CStream_FromHex(s, "FFFFFF7F6869");  // a count of 2^31 - 1 and two bytes
  // The peak is reset just before the read, so its rise over the live bytes measures what the read
  // allocates. Staying under 1024 shows that the buffer follows the bytes present, not the count.
  MemoryManager::ResetPeak();
  int64_t before = MemoryManager::LiveBytes();
  char* text = CStream_ReadString(s);
  EXPECT_LT(MemoryManager::PeakBytes() - before, 1024);
  EXPECT_STREQ(text, "hi");
  MEM_FREE(text);
  CStream_Free(s);
}

TEST(Stream, SeekDoesNotClampButNothingReadsOutside) {
  CStream* s = CStream_Create(10);
  // The last argument picks the origin: 2 is the end (10 - 2 = 8), 1 the current position (8 + 1 =
  // 9) and 0 the start. Another value, such as 7, leaves the position at 9.
  EXPECT_EQ(CStream_Seek(s, -2, 2), 8);
  EXPECT_EQ(CStream_Seek(s, 1, 1), 9);
  EXPECT_EQ(CStream_Seek(s, 5, 7), 9);
  EXPECT_EQ(CStream_Seek(s, -50, 0), -50);
  char area[4] = {1, 1, 1, 1};
  EXPECT_EQ(CStream_ReadBytes(s, area, 4), 0);
  EXPECT_EQ(CStream_ReadInt32(s), 0);
  CStream_WriteInt32(s, 7);  // from a negative position: writes at 0
  CStream_SetPosition(s, 0);
  EXPECT_EQ(CStream_ReadInt32(s), 7);
  CStream_SetPosition(s, 100);
  EXPECT_EQ(CStream_ReadBytes(s, area, 4), 0);
  CStream_Free(s);
}

TEST(Stream, CopyFromAppendsOrViews) {
  CStream* source = CStream_Create(0);
  CStream_WriteBytes(source, "abcdef", 6);
  CStream* whole = CStream_Create(0);
  // A count of 0 copies the whole source from its start, although its position already stands at
  // the end after the write.
  EXPECT_EQ(CStream_CopyFrom(whole, source, 0, false), 6);
  EXPECT_EQ(CStream_GetPosition(source), 6);
  EXPECT_EQ(Hex(whole), "616263646566");

  CStream_SetPosition(source, 2);
  CStream* view = CStream_Create(0);
  // The view takes 3 bytes from the source's position 2 and points into the source's own memory,
  // so the source must keep that memory while the view borrows it.
  EXPECT_EQ(CStream_CopyFrom(view, source, 3, true), 3);
  EXPECT_EQ(CStream_GetData(view), CStream_GetData(source) + 2);
  EXPECT_EQ(CStream_GetPosition(source), 5);
  // Writing to a view takes a copy first; the source stays as it was.
  CStream_WriteBytes(view, "Z", 1);
  EXPECT_EQ(std::memcmp(CStream_GetData(source), "abcdef", 6), 0);

  CStream* part = CStream_Create(0);
  CStream_SetPosition(source, 4);
  // Only two bytes remain after position 4, so a request for 100 is cut to 2.
  EXPECT_EQ(CStream_CopyFrom(part, source, 100, false), 2);
  EXPECT_EQ(Hex(part), "6566");
  for (CStream* s : {source, whole, view, part}) CStream_Free(s);
}

TEST(Stream, DescrambleIsAPermutationOfTheSeed) {
  for (int32_t seed : {0, 1, -7, 123456}) {
    uint8_t table[256];
    CStream_DescrambleTable(seed, table);
    bool seen[256] = {};
    for (uint8_t b : table) seen[b] = true;
    // The table has 256 entries for 256 possible values, so if each value is seen, none occurs
    // twice.
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << seed << " " << i;
  }
  uint8_t a[256], b[256];
  CStream_DescrambleTable(1, a);
  CStream_DescrambleTable(2, b);
  EXPECT_NE(std::memcmp(a, b, 256), 0);
  CStream* s = CStream_Create(0);
  CStream_WriteBytes(s, "\x01\x02\x03", 3);
  // With these arguments byte 0 keeps its value, while each later byte is replaced by the table
  // entry it indexes: 2 becomes a[2].
  CStream_Descramble(s, 1, 1, 0);
  EXPECT_EQ(CStream_GetData(s)[0], 1);
  EXPECT_EQ(CStream_GetData(s)[1], a[2]);
  EXPECT_EQ(CStream_GetData(s)[2], a[3]);
  CStream_Free(s);
}

class StreamFile : public FileAreaTest {};

// The save area's copy wins over the program folder's; skip drops leading bytes;
// a missing file or a skip outside it leaves the stream empty, its old data gone.
TEST_F(StreamFile, LoadsFromTheSaveAreaFirstAndSkips) {
  Put(program_ + "both.bin", "program");
  Put(save_ + "both.bin", "saved!");
  Put(program_ + "prog.bin", "0123456789");
  Put(root_.path() + "/outside.bin", "outside");
  struct Case {
    const char* name;
    int32_t skip;
    const char* bytes;  // null: empty
  };
  const Case cases[] = {
      {"both.bin", 0, "saved!"}, {"both.bin", 2, "ved!"},  {"prog.bin", 4, "456789"},
      {"prog.bin", 10, nullptr}, {"prog.bin", -1, nullptr}, {"missing.bin", 0, nullptr},
      {"../outside.bin", 0, nullptr},
  };
  for (const Case& c : cases) {
    // The stream starts with a buffer and a position of 3, so the checks show that loading
    // replaces the data but leaves the position, even when the result is empty.
    CStream* s = CStream_Create(4);
    CStream_SetPosition(s, 3);
    CStream_LoadFile(s, c.name, c.skip);
    const uint8_t* data = CStream_GetData(s);
    std::string got = data ? std::string(reinterpret_cast<const char*>(data), CStream_GetCapacity(s)) : "";
    EXPECT_EQ(got, c.bytes ? c.bytes : "") << c.name << " skip " << c.skip;
    // A buffer of no bytes would also compare equal to "", so the null pointer is checked
    // separately.
    EXPECT_EQ(CStream_GetData(s) == nullptr, c.bytes == nullptr) << c.name;
    EXPECT_EQ(CStream_GetPosition(s), 3) << c.name;
    CStream_Free(s);
  }
}

}  // namespace
