// Byte buffers: alignment, the kinds, typed units, seeks, random access, copies,
// fills and the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Buffer/Buffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Checks byte buffers both as local Buffer_Standard objects and through the index table, comparing
// status codes, positions and raw bytes. The fixture counts live memory-manager blocks before a
// test and again after emptying the table, so a test must release the texts and regions it is
// handed. Small helpers carry doubles in and out of GameValue, and Hex shows the bytes in memory
// order. The tables of cases pin down single rules, while two seeded random tests compare Fill and
// CopyTo with results worked out by arithmetic, at counts near the 32-bit limit too.
class BufferTest : public ::testing::Test {
 protected:
  // The baseline is taken for each test, so blocks that were already live before it are not
  // counted as leaks.
  void SetUp() override { blocks_ = MemoryManager::LiveBlocks(); }
  void TearDown() override {
    // Table buffers outlive the test body and must go before the count. Buffers that are locals of
    // the body are already destroyed by now.
    Buffer_DeleteAll();
    EXPECT_EQ(MemoryManager::LiveBlocks(), blocks_) << "memory-manager blocks leaked";
  }

  static int32_t WriteReal(IBuffer& b, int32_t type, double d) {
    GameValue v = Value_Real(d);
    return b.Write(type, &v);
  }
  // The number is taken out before the value is freed. A failed read still returns whatever Read
  // left in the value, such as -3 past the end of a fixed buffer, so pass result to tell that from
  // real data.
  static double ReadReal(IBuffer& b, int32_t type, int32_t* result = nullptr) {
    GameValue v{};
    int32_t r = b.Read(type, &v);
    if (result) *result = r;
    double d = v.Real();
    Value_Free(&v);
    return d;
  }
  // No status comes back: the tests see 0 for a peek that does not fit, the same as for a stored
  // 0.
  static double PeekReal(IBuffer& b, int32_t offset, int32_t type) {
    GameValue v{};
    b.Peek(offset, type, &v);
    return v.Real();
  }
  // Covers all of size, not just up to position, two digits a byte. Multi-byte units therefore
  // show their low byte first: 7 as a u32 is 07000000.
  static std::string Hex(const IBuffer& b) {
    std::string s;
    char two[3];
    for (int32_t i = 0; i < b.size; ++i) {
      std::snprintf(two, sizeof two, "%02x", b.data[i]);
      s += two;
    }
    return s;
  }

 private:
  int64_t blocks_ = 0;
};

TEST_F(BufferTest, AlignmentRoundsUpToAPowerOfTwo) {
  // A request is rounded up to a power of two and held between 1 and 1024: 3 becomes 4, 600
  // becomes 1024, and 5000 is cut to 1024.
  const struct {
    int32_t requested, given;
  } cases[] = {{0, 1}, {1, 1}, {3, 4}, {8, 8}, {600, 1024}, {1024, 1024}, {5000, 1024}};
  for (const auto& c : cases) {
    Buffer_Standard b(8, eBuffer_Fixed, c.requested);
    EXPECT_EQ(b.alignment, c.given) << c.requested;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(c.given), 0u) << c.requested;
    // The block is larger than the data by one alignment, which leaves room for an aligned start
    // wherever the block lands: a request of 3 gives 8 + 4 = 12.
    EXPECT_EQ(b.block_size, 8 + c.given) << c.requested;
  }
}

TEST_F(BufferTest, FixedBufferAlignsSequentialAccess) {
  Buffer_Standard b(8, eBuffer_Fixed, 4);
  // A pattern other than zero shows whether the bytes skipped for alignment are left alone.
  std::memset(b.data, 0xEE, 8);
  EXPECT_EQ(WriteReal(b, eBuffer_U8, 1), 0);
  // Position is 1 after the first byte, so the write rounds up to 4 and fills 4 to 7, ending
  // exactly at the size.
  EXPECT_EQ(WriteReal(b, eBuffer_S32, -2), 0);
  EXPECT_EQ(Hex(b), "01eeeeeefeffffff") << "bytes 1 to 3 untouched";
  EXPECT_EQ(b.position, 8);
  EXPECT_EQ(WriteReal(b, eBuffer_U8, 1), -2);
  int32_t r;
  // Past the end the status and the value read are both -3, while a write there gives -2.
  EXPECT_EQ(ReadReal(b, eBuffer_U8, &r), -3.0);
  EXPECT_EQ(r, -3);
  b.Seek(eBuffer_SeekStart, 1);
  EXPECT_EQ(ReadReal(b, eBuffer_S32), -2.0) << "aligned from 1 to 4";
}

TEST_F(BufferTest, WrapBufferKeepsAlignmentOverTheWholeStream) {
  Buffer_Standard b(10, eBuffer_Wrap, 4);
  EXPECT_EQ(WriteReal(b, eBuffer_U32, 0x11111111), 0);
  EXPECT_EQ(WriteReal(b, eBuffer_U32, 0x22222222), 0);
  // Starts at 8, so 11 22 go to 8 and 9 and 33 44 wrap to 0 and 1.
  EXPECT_EQ(WriteReal(b, eBuffer_U32, 0x44332211), 0);
  EXPECT_EQ(Hex(b), "33441111222222221122");
  EXPECT_EQ(b.position, 2);
  // The stream is now at 12, which is aligned, though position 2 is not. One lap of 10 shifts
  // alignment by 10 mod 4 = 2, and phase carries that: position 2 plus phase 2 is a multiple of 4.
  // Without it the next write would skip to 4.
  EXPECT_EQ(b.phase, 2);
  EXPECT_EQ(WriteReal(b, eBuffer_U32, 0x55555555), 0);
  EXPECT_EQ(Hex(b), "33445555555522221122") << "the next write starts at 2";
}

TEST_F(BufferTest, GrowBufferDoubling) {
  // Single bytes and wider units grow at different moments: a u8 that fills the last byte doubles
  // the size at once, while a u32 that ends at the size leaves growth to the next write.
  Buffer_Standard bytes(4, eBuffer_Grow, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(WriteReal(bytes, eBuffer_U8, i), 0);
  EXPECT_EQ(bytes.size, 8) << "filling the last byte doubles";

  Buffer_Standard word(4, eBuffer_Grow, 1);
  EXPECT_EQ(WriteReal(word, eBuffer_U32, 7), 0);
  EXPECT_EQ(word.size, 4) << "ending exactly at the end does not grow";
  EXPECT_EQ(WriteReal(word, eBuffer_U32, 9), 0);
  EXPECT_EQ(word.size, 8);
  word.Seek(eBuffer_SeekStart, 0);
  EXPECT_EQ(ReadReal(word, eBuffer_U32), 7.0) << "contents survive the growth";
  EXPECT_EQ(ReadReal(word, eBuffer_U32), 9.0);

  // Doubling 0 gives 0, so growth needs a minimum step. The two writes need 1 + 8 = 9 bytes.
  Buffer_Standard empty(0, eBuffer_Grow, 1);
  EXPECT_EQ(WriteReal(empty, eBuffer_U8, 5), 0) << "growth from 0 never stalls";
  EXPECT_EQ(WriteReal(empty, eBuffer_F64, 5), 0);
  EXPECT_GE(empty.size, 9);
}

// One conversion: the real written, the exact bytes it must leave in memory order, and the real
// read back, which differs from the first when the type cannot hold it.
struct UnitCase {
  const char* name;
  int32_t type;
  double written;
  const char* bytes;  // hex
  double read;
};

TEST_F(BufferTest, UnitsEncodeAndDecode) {
  // Integers up to 32 bits keep their low bits: 300 is 0x12C, so u8 keeps 2C, or 44, and 40000
  // read as s16 is 40000 - 65536 = -25536. An s32 out of range gives the lowest s32 instead, and
  // NaN gives 0 as u32. Bool does not test for nonzero, as 0.5 is written as 0.
  const UnitCase cases[] = {
      {"u8 300", eBuffer_U8, 300, "2c", 44},
      {"u8 truncates", eBuffer_U8, 2.9, "02", 2},
      {"s8 -1", eBuffer_S8, -1, "ff", -1},
      {"u16 -1", eBuffer_U16, -1, "ffff", 65535},
      {"s16 40000", eBuffer_S16, 40000, "409c", -25536},
      {"u32 -1", eBuffer_U32, -1, "ffffffff", 4294967295.0},
      {"u32 past 2^32", eBuffer_U32, 4294967296.0 + 5, "05000000", 5},
      {"u32 NaN", eBuffer_U32, std::nan(""), "00000000", 0},
      {"s32 out of range", eBuffer_S32, 3e9, "00000080", -2147483648.0},
      {"f32", eBuffer_F32, 0.1, "cdcccc3d", static_cast<double>(0.1f)},
      {"f32 beyond float", eBuffer_F32, 1e300, "0000807f", HUGE_VAL},
      {"f64", eBuffer_F64, -2.5, "00000000000004c0", -2.5},
      {"bool 2.7", eBuffer_Bool, 2.7, "01", 1},
      {"bool 0.5", eBuffer_Bool, 0.5, "00", 0},
  };
  for (const UnitCase& c : cases) {
    // Two hex digits make a byte, so "409c" gives a 2-byte buffer and each unit must fit exactly.
    size_t n = std::strlen(c.bytes) / 2;
    Buffer_Standard b(static_cast<int32_t>(n), eBuffer_Fixed, 1);
    EXPECT_EQ(WriteReal(b, c.type, c.written), 0) << c.name;
    EXPECT_EQ(Hex(b), c.bytes) << c.name;
    b.Seek(eBuffer_SeekStart, 0);
    EXPECT_EQ(ReadReal(b, c.type), c.read) << c.name;
    EXPECT_EQ(PeekReal(b, 0, c.type), c.read) << c.name << " (peek)";
  }
}

TEST_F(BufferTest, BoolReadsTheWholeByte) {
  Buffer_Standard b(1, eBuffer_Fixed, 1);
  WriteReal(b, eBuffer_U8, 2);
  b.Seek(eBuffer_SeekStart, 0);
  // Writing a bool stores 0 or 1, but reading one does not reduce the byte to that, so 2 comes
  // back as 2.
  EXPECT_EQ(ReadReal(b, eBuffer_Bool), 2.0);
}

TEST_F(BufferTest, UnsupportedTypes) {
  Buffer_Standard b(8, eBuffer_Fixed, 1);
  EXPECT_EQ(WriteReal(b, eBuffer_F16, 1), -1);
  EXPECT_EQ(WriteReal(b, 99, 1), -1);
  // Refused writes must not move the position, or the reads below would start elsewhere.
  EXPECT_EQ(b.position, 0);
  int32_t r;
  EXPECT_EQ(ReadReal(b, eBuffer_F16, &r), 0.0);
  EXPECT_EQ(r, -1);
  // The f16 read fails with -1 and still moves on by the type's size, while a read of an unknown
  // type stays where it is.
  EXPECT_EQ(b.position, 2) << "f16 reads step over two bytes";
  EXPECT_EQ(ReadReal(b, 42, &r), 0.0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(b.position, 2);
  EXPECT_EQ(Buffer_TypeSize(11), 0);
  EXPECT_EQ(Buffer_TypeSize(9), 8);
  EXPECT_EQ(Buffer_TypeSize(7), 2);
  EXPECT_EQ(Buffer_TypeSize(10), 1);
  EXPECT_EQ(Buffer_TypeSize(0), 0);
}

TEST_F(BufferTest, UnitsThatDoNotFitReadAsMinusThree) {
  Buffer_Standard b(6, eBuffer_Fixed, 1);
  WriteReal(b, eBuffer_U32, 1);
  int32_t r;
  // The whole unit must fit: 4 + 4 = 8 is more than 6. The position stays at 4 and the two bytes
  // left are not consumed.
  EXPECT_EQ(ReadReal(b, eBuffer_U32, &r), -3.0) << "4 bytes from offset 4 of 6";
  EXPECT_EQ(r, -3);
  EXPECT_EQ(b.position, 4);
  // A peek that does not fit gives 0, not the -3 of a sequential read.
  EXPECT_EQ(PeekReal(b, 4, eBuffer_U32), 0.0);
  EXPECT_EQ(PeekReal(b, -1, eBuffer_U8), 0.0);
}

TEST_F(BufferTest, Strings) {
  Buffer_Standard b(16, eBuffer_Fixed, 1);
  EXPECT_EQ(b.WriteString(nullptr), 0);
  EXPECT_EQ(b.WriteString(""), 0);
  EXPECT_EQ(b.WriteString("h\xC3\xA9"), 0);
  // The leading 04 marks the null text, so that it reads back as null and not as an empty text.
  EXPECT_EQ(Hex(b).substr(0, 14), "04000068c3a900");
  b.Seek(eBuffer_SeekStart, 0);
  bool ok = false;
  // Null is a valid result here, so only ok tells a stored null from a failed read.
  EXPECT_EQ(b.ReadString(&ok), nullptr);
  EXPECT_TRUE(ok);
  char* empty = b.ReadString(&ok);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  char* text = b.ReadString();
  EXPECT_STREQ(text, "h\xC3\xA9");
  // Texts from ReadString belong to the caller. Leaving them would fail the block count in
  // TearDown.
  MemoryManager::Free(empty);
  MemoryManager::Free(text);

  // A text too long for a fixed buffer is refused whole.
  Buffer_Standard small(4, eBuffer_Fixed, 1);
  // Four letters and the closing zero need 5 bytes, one more than the buffer has.
  GameValue v = Value_String("abcd");
  EXPECT_EQ(small.Write(eBuffer_String, &v), -2);
  EXPECT_EQ(small.position, 0);
  Value_Free(&v);
}

TEST_F(BufferTest, StringReadsStopAtTheEnd) {
  Buffer_Standard b(4, eBuffer_Fixed, 1);
  std::memcpy(b.data, "abcd", 4);  // no zero byte
  GameValue v{};
  // With no zero before the end, the result is the real -3 and not a partial text, so there is
  // nothing to free.
  EXPECT_EQ(b.Read(eBuffer_String, &v), -3);
  EXPECT_TRUE(v.IsReal());
  EXPECT_EQ(v.real, -3.0);
  bool ok = true;
  EXPECT_EQ(b.ReadString(&ok), nullptr);
  EXPECT_FALSE(ok);

  Buffer_Standard wrap(4, eBuffer_Wrap, 1);
  std::memcpy(wrap.data, "ab\0d", 4);
  // Only "d" lies between 3 and the end. Wrapping on would have found the zero at 2 and given
  // "dab".
  wrap.Seek(eBuffer_SeekStart, 3);
  EXPECT_EQ(wrap.Read(eBuffer_String, &v), -3) << "a string read never wraps";
  wrap.Seek(eBuffer_SeekStart, 0);
  EXPECT_EQ(wrap.Read(eBuffer_String, &v), 0);
  EXPECT_STREQ(v.Text(), "ab");
  Value_Free(&v);
}

TEST_F(BufferTest, LongStringsInSmallWrapBuffersStayInside) {
  Buffer_Standard b(3, eBuffer_Wrap, 1);
  GameValue v = Value_String("abcdefg");
  EXPECT_EQ(b.Write(eBuffer_String, &v), 0);
  // Eight bytes with the closing zero go round a ring of 3, and the last one to land stays: offset
  // 0 gets a, d, g, offset 1 gets b, e and the zero, offset 2 gets c, f.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 3), std::string("g\0f", 3));
  b.Poke(1, eBuffer_String, &v);  // eight bytes from 1 round a 3-byte ring
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 3), std::string("fg\0", 3));
  Value_Free(&v);
}

TEST_F(BufferTest, Seek) {
  Buffer_Standard b(10, eBuffer_Fixed, 1);
  // The cases share one buffer and must run in this order, since relative seeks start from the
  // previous result: 3 + 4 = 7, then -20 stops at 0 and +50 at 9. Seeks from the end count back
  // from the last byte, so 3 gives 9 - 3 = 6. An unknown base leaves the position alone.
  const struct {
    const char* name;
    int32_t base, offset, position;
  } cases[] = {
      {"start 100", eBuffer_SeekStart, 100, 9}, {"start -5", eBuffer_SeekStart, -5, 0},
      {"start 3", eBuffer_SeekStart, 3, 3},     {"relative +4", eBuffer_SeekRelative, 4, 7},
      {"relative -20", eBuffer_SeekRelative, -20, 0}, {"relative +50", eBuffer_SeekRelative, 50, 9},
      {"end 0", eBuffer_SeekEnd, 0, 9},         {"end 3", eBuffer_SeekEnd, 3, 6},
      {"end 100", eBuffer_SeekEnd, 100, 1},     {"other base", 7, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(b.Seek(c.base, c.offset), c.position) << c.name;

  Buffer_Standard one(1, eBuffer_Fixed, 1);
  EXPECT_EQ(one.Seek(eBuffer_SeekEnd, 0), 0) << "never past the end";
  // With no bytes, 0 is the only position, whatever the base or offset.
  Buffer_Standard none(0, eBuffer_Fixed, 1);
  EXPECT_EQ(none.Seek(eBuffer_SeekStart, 5), 0);
  EXPECT_EQ(none.Seek(eBuffer_SeekEnd, 5), 0);
  EXPECT_EQ(none.Seek(eBuffer_SeekRelative, -5), 0);
}

TEST_F(BufferTest, RelativeSeekInAWrapBufferWrapsWithThePhase) {
  Buffer_Standard b(10, eBuffer_Wrap, 4);
  // 12 is one lap of 10 and 2 more. The lap adds 10 mod 4 = 2 to the phase.
  EXPECT_EQ(b.Seek(eBuffer_SeekRelative, 12), 2);
  EXPECT_EQ(b.phase, 2);
  EXPECT_EQ(b.Seek(eBuffer_SeekRelative, -3), 9);
  EXPECT_EQ(b.phase, 0) << "going back a lap undoes its phase";
  // 9 + 2000000005 = 2000000014, which leaves 4 after whole laps of 10. The sum still fits in 32
  // bits.
  EXPECT_EQ(b.Seek(eBuffer_SeekRelative, 2000000005), 4);
}

TEST_F(BufferTest, PeekAndPoke) {
  Buffer_Standard b(6, eBuffer_Fixed, 4);
  GameValue v = Value_Real(0x01020304);
  b.Poke(1, eBuffer_U32, &v);  // no alignment
  EXPECT_EQ(Hex(b), "000403020100");
  EXPECT_EQ(b.position, 0);
  // 3 + 4 = 7 is past the 6 bytes, and no part of the unit may be written.
  b.Poke(3, eBuffer_U32, &v);  // does not fit: ignored
  EXPECT_EQ(Hex(b), "000403020100");
  b.Poke(6, eBuffer_U8, &v);
  b.Poke(-1, eBuffer_U8, &v);
  EXPECT_EQ(Hex(b), "000403020100");
  EXPECT_EQ(PeekReal(b, 1, eBuffer_U32), 0x01020304);
  GameValue text = Value_String("x");
  EXPECT_EQ(PeekReal(b, 1, eBuffer_String), 0.0);
  b.Poke(0, eBuffer_String, &text);
  EXPECT_EQ(Hex(b), "780003020100");
  b.Poke(0, eBuffer_String, &v);  // a real has no text: nothing
  EXPECT_EQ(Hex(b), "780003020100");
  Value_Free(&text);

  Buffer_Standard wrap(4, eBuffer_Wrap, 1);
  // Offset 6 is taken round the size to 2, so 04 03 land at 2 and 3 and 02 01 at 0 and 1.
  wrap.Poke(6, eBuffer_U32, &v);  // offset 2, across the end
  EXPECT_EQ(Hex(wrap), "02010403");
  EXPECT_EQ(PeekReal(wrap, 6, eBuffer_U32), 0x01020304);
}

TEST_F(BufferTest, Resize) {
  Buffer_Standard b(8, eBuffer_Fixed, 4);
  WriteReal(b, eBuffer_U32, 0x0A0B0C0D);
  WriteReal(b, eBuffer_U32, 1);
  b.Seek(eBuffer_SeekStart, 6);
  // Set by hand, since a reset could not be seen if the phase were 0 already.
  b.phase = 1;
  b.Resize(4);
  EXPECT_EQ(b.size, 4);
  // The old position 6 lies outside the 4 bytes that remain.
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.phase, 0);
  EXPECT_EQ(ReadReal(b, eBuffer_U32), 0x0A0B0C0D);
  b.Resize(12);
  // Only the first unit survived the cut. The 1 that stood at bytes 4 to 7 must not come back.
  EXPECT_EQ(Hex(b), "0d0c0b0a0000000000000000");
  // A negative size counts as 0, after which a fixed buffer has no room even for one byte.
  b.Resize(-3);
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(WriteReal(b, eBuffer_U8, 1), -2);
}

// Growing keeps the block where the heap can; wherever it lands the data stays
// aligned, keeps its bytes and reads zero past them.
TEST_F(BufferTest, GrowingKeepsAlignmentContentsAndZeroTail) {
  for (int32_t alignment : {1, 8, 64, 1024}) {
    Buffer_Standard b(3, eBuffer_Grow, alignment);
    std::memset(b.data, 0xEE, 3);
    // Holds the expected contents beside the buffer. Each step adds 2 zero bytes and 7 data bytes,
    // so 200 steps take it from 3 to 1803 bytes.
    std::string model(3, '\xEE');
    for (int32_t step = 0; step < 200; ++step) {
      uint8_t bytes[7];
      for (int i = 0; i < 7; ++i) bytes[i] = static_cast<uint8_t>(step * 7 + i);
      ASSERT_TRUE(b.CopyIn(bytes, 7, 0, -1, b.size + 2)) << step;  // leaves a 2-byte gap
      model += std::string(2, '\0') + std::string(reinterpret_cast<char*>(bytes), 7);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(alignment), 0u)
          << alignment << " step " << step;
      ASSERT_EQ(b.size, static_cast<int32_t>(model.size())) << alignment << " step " << step;
      ASSERT_EQ(std::string(reinterpret_cast<char*>(b.data), model.size()), model)
          << alignment << " step " << step;
    }
    b.Resize(b.size - 100);  // shrinking then growing again reads zero past the cut
    b.Resize(b.size + 100);
    model.replace(model.size() - 100, 100, std::string(100, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), model.size()), model) << alignment;
  }
}

TEST_F(BufferTest, CopyTo) {
  Buffer_Standard src(6, eBuffer_Fixed, 1);
  std::memcpy(src.data, "abcdef", 6);
  Buffer_Standard fixed(4, eBuffer_Fixed, 1);
  // Four bytes remain from offset 2, and only three fit from offset 1 of the destination.
  src.CopyTo(2, 10, &fixed, 1);  // cut at both ends
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed.data), 4), std::string("\0cde", 4));

  Buffer_Standard grow(2, eBuffer_Grow, 1);
  // A count of -1 takes the whole source. The copy grows the destination to just what it needs, 3
  // + 6 = 9, rather than doubling.
  src.CopyTo(0, -1, &grow, 3);
  EXPECT_EQ(grow.size, 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.data) + 3, 6), "abcdef");

  Buffer_Standard wrap(4, eBuffer_Wrap, 1);
  src.CopyTo(0, 6, &wrap, 2);  // a b at 2 and 3, c d at 0 and 1, e f over a b
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wrap.data), 4), "cdef");

  Buffer_Standard wsrc(4, eBuffer_Wrap, 1);
  std::memcpy(wsrc.data, "wxyz", 4);
  Buffer_Standard dst(6, eBuffer_Fixed, 1);
  // Offset -1 wraps to 3, and six bytes from a 4-byte ring read z, w, x, y, z, w.
  wsrc.CopyTo(-1, 6, &dst, 0);  // from offset 3, across the source's end
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.data), 6), "zwxyzw");

  src.CopyTo(0, 3, &src, 3);  // within one buffer: refused
  EXPECT_EQ(std::string(reinterpret_cast<char*>(src.data), 6), "abcdef");
  EXPECT_FALSE(Buffer_CopyBytes(&dst, src.data, 0, 0, 1, 0, false, false, false));
}

TEST_F(BufferTest, CopyInAndRegion) {
  Buffer_Standard b;
  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_TRUE(b.CopyIn(bytes, 3, 0, -1, 0));
  EXPECT_EQ(b.size, 3);
  EXPECT_EQ(Hex(b), "010203");
  int32_t length;
  // The length is cut to the 2 bytes after offset 1. The region is a separate block that the
  // caller frees, and an empty region gives null.
  uint8_t* region = b.CopyRegion(1, 100, &length);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(region[0], 2);
  MemoryManager::Free(region);
  EXPECT_EQ(b.CopyRegion(0, 0, &length), nullptr);
}

TEST_F(BufferTest, Fill) {
  GameValue v = Value_Real(0x11223344);
  Buffer_Standard words(10, eBuffer_Fixed, 1);
  std::memset(words.data, 0xEE, 10);
  // Two whole units fit in 10 bytes. The last 2 cannot hold a third, so clearing zeroes them.
  words.Fill(0, -1, eBuffer_U32, &v, 0, true);
  EXPECT_EQ(Hex(words), "44332211443322110000");

  GameValue byte = Value_Real(7);
  Buffer_Standard aligned(10, eBuffer_Fixed, 4);
  std::memset(aligned.data, 0xEE, 10);
  // With no stride, units start at aligned offsets: 0, 4 and 8. The bytes between them and byte 9
  // are zeroed.
  aligned.Fill(0, -1, eBuffer_U8, &byte, 0, true);
  EXPECT_EQ(Hex(aligned), "07000000070000000700");

  Buffer_Standard keep(10, eBuffer_Fixed, 4);
  std::memset(keep.data, 0xEE, 10);
  keep.Fill(1, 8, eBuffer_U8, &byte, 0, false);  // a gap first up to 4; ends at 9
  EXPECT_EQ(Hex(keep), "eeeeeeee07eeeeee07ee");

  Buffer_Standard strided(10, eBuffer_Fixed, 1);
  std::memset(strided.data, 0xEE, 10);
  // The stride of 3 cuts each 4-byte unit to 44 33 22, and three of them fill bytes 1 to 9
  // exactly.
  strided.Fill(1, 9, eBuffer_U32, &v, 3, true);  // units of 3 bytes every 3 bytes
  EXPECT_EQ(Hex(strided), "ee443322443322443322");

  Buffer_Standard wrap(4, eBuffer_Wrap, 1);
  wrap.Fill(2, 4, eBuffer_U32, &v, 0, true);
  EXPECT_EQ(Hex(wrap), "22114433");

  Buffer_Standard outside(4, eBuffer_Fixed, 1);
  // A start outside a fixed buffer or an unsupported type does nothing at all, not even the
  // clearing.
  outside.Fill(4, 4, eBuffer_U8, &byte, 0, true);
  outside.Fill(-1, 4, eBuffer_U8, &byte, 0, true);
  outside.Fill(0, 4, eBuffer_F16, &byte, 0, true);
  EXPECT_EQ(Hex(outside), "00000000");
}

// What a fill leaves at each byte, from the definition rather than by running
// the stream: the last position x < end that lands on the byte and is written.
// Units of `len` bytes start every `period` bytes from p0; between them, before
// p0 and after the last unit the bytes are zeroed when `clear`.
std::vector<uint8_t> FillModel(std::vector<uint8_t> bytes, bool wraps, int64_t alignment, int64_t offset,
                               int64_t count, const std::vector<uint8_t>& unit, int64_t stride, bool clear) {
  const int64_t size = static_cast<int64_t>(bytes.size());
  int64_t n = count < 0 ? size : count;
  int64_t start = offset;
  if (wraps) {
    // The second remainder handles negative offsets: -1 in 10 bytes gives -1, then 9.
    start = ((start % size) + size) % size;
  } else {
    if (start < 0 || start >= size) return bytes;
    n = std::min(n, size - start);
  }
  const int64_t end = start + n;
  const int64_t L = static_cast<int64_t>(unit.size());
  // A stride shorter than the unit cuts it, and a longer one leaves a gap after it.
  const int64_t len = stride > 0 ? std::min(L, stride) : L;
  // Without a stride the next unit starts at the next aligned offset, so 1 byte at alignment 4
  // repeats every 4. An explicit stride ignores alignment, both here and for the first unit.
  const int64_t period = stride > 0 ? stride : (L + alignment - 1) / alignment * alignment;
  const int64_t p0 = stride > 0 ? start : (start + alignment - 1) / alignment * alignment;
  // Counts only units that end by the end of the fill: from 0 to 10 with length 4 and period 4
  // that is (10 - 4) / 4 + 1 = 2. It is 0 when not even the first fits.
  const int64_t units = end - len >= p0 ? (end - len - p0) / period + 1 : 0;
  for (int64_t pos = 0; pos < size; ++pos) {
    if (!wraps && (pos < start || pos >= end)) continue;
    // The last stream position before the end that lands on this byte. With size 4 and end 6, byte
    // 1 gives 5 and byte 3 gives 3. If it lies before start, the fill never reached the byte and
    // the loop leaves it alone.
    int64_t x = wraps ? end - 1 - (((end - 1 - pos) % size) + size) % size : pos;
    // Stepping back by the size walks the pattern with a cycle of at most `period`.
    for (int64_t step = 0; step <= period + 1 && x >= start; ++step, x -= size) {
      if (x < p0) {
        if (clear) bytes[pos] = 0;
        if (clear) break;
        continue;
      }
      int64_t k = (x - p0) / period, q = (x - p0) % period;
      // Reaching units means the tail, where a further unit would not fit, and q at or past len
      // means the gap after a unit.
      if (k < units && q < len) {
        bytes[pos] = unit[q];
        break;
      }
      // Clearing a gap is a write as well, so it hides earlier laps. Without clearing, the search
      // goes back a lap to find an older unit byte.
      if (clear) {
        bytes[pos] = 0;
        break;
      }
      if (!wraps) break;
    }
  }
  return bytes;
}

TEST_F(BufferTest, FillsAgreeWithTheirDefinitionAtAnyCount) {
  const struct {
    int32_t type;
    double real;
    const char* text;
    std::vector<uint8_t> unit;
  } kinds[] = {
      {eBuffer_U8, 0xAB, nullptr, {0xAB}},
      {eBuffer_U16, 0x1234, nullptr, {0x34, 0x12}},
      {eBuffer_U32, 0x11223344, nullptr, {0x44, 0x33, 0x22, 0x11}},
      {eBuffer_String, 0, "xyz", {'x', 'y', 'z', 0}},
      {eBuffer_String, 0, "a long text of some length", {}},
  };
  // A fixed seed repeats the same cases on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  // The two largest counts sit at the 32-bit limit, where a start plus a count only fits in 64
  // bits.
  const int64_t counts[] = {0, 1, 5, 37, 300, 0x7FFFFFFF, 0x7FFFFFF0};
  for (int i = 0; i < 3000; ++i) {
    const auto& kind = kinds[pick(0, 4)];
    std::vector<uint8_t> unit = kind.unit;
    // The long text is listed without its bytes, so they are taken from it here, closing zero
    // included. At 27 bytes it is often longer than the whole buffer.
    if (unit.empty()) unit.assign(kind.text, kind.text + std::strlen(kind.text) + 1);
    int32_t size = static_cast<int32_t>(pick(1, 40));
    bool wraps = pick(0, 3) != 0;
    int32_t alignment = 1 << pick(0, 3);
    int32_t offset = static_cast<int32_t>(pick(-60, 60));
    int64_t count = pick(0, 9) == 0 ? -1 : counts[pick(0, 6)];
    int32_t stride = static_cast<int32_t>(pick(0, 3) == 0 ? 0 : pick(1, 13));
    bool clear = pick(0, 1) == 1;

    Buffer_Standard b(size, wraps ? eBuffer_Wrap : eBuffer_Fixed, alignment);
    std::vector<uint8_t> before(static_cast<size_t>(size));
    // Random contents let the comparison also catch a byte that should have been left as it was.
    for (auto& byte : before) byte = static_cast<uint8_t>(pick(0, 255));
    std::memcpy(b.data, before.data(), before.size());
    GameValue v = kind.text ? Value_String(kind.text) : Value_Real(kind.real);
    b.Fill(offset, static_cast<int32_t>(count), kind.type, &v, stride, clear);
    // Freed before the assertion, which leaves the test at once when it fails and would add a leak
    // to the report.
    Value_Free(&v);
    std::vector<uint8_t> expect = FillModel(before, wraps, b.alignment, offset, count, unit, stride, clear);
    ASSERT_EQ(std::vector<uint8_t>(b.data, b.data + size), expect)
        << "size " << size << (wraps ? " wrap" : " fixed") << " alignment " << alignment << " offset " << offset
        << " count " << count << " unit " << unit.size() << " stride " << stride << " clear " << clear;
  }
}

// A copy into a wrap buffer leaves each byte's last write: byte j of the
// destination gets source byte (so + i) for the last i < n with dof + i = j.
TEST_F(BufferTest, CopiesIntoWrapBuffersAgreeWithTheirDefinitionAtAnyCount) {
  std::mt19937 rng(777);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  const int64_t counts[] = {1, 3, 17, 250, 0x7FFFFFFF, 0x7FFFFFF3};
  for (int i = 0; i < 2000; ++i) {
    int32_t ssize = static_cast<int32_t>(pick(1, 30)), dsize = static_cast<int32_t>(pick(1, 30));
    bool source_wraps = pick(0, 1) == 1;
    Buffer_Standard src(ssize, source_wraps ? eBuffer_Wrap : eBuffer_Fixed, 1);
    for (int32_t j = 0; j < ssize; ++j) src.data[j] = static_cast<uint8_t>(pick(0, 255));
    Buffer_Standard dst(dsize, eBuffer_Wrap, 1);
    std::vector<uint8_t> expect(static_cast<size_t>(dsize));
    for (int32_t j = 0; j < dsize; ++j) dst.data[j] = expect[j] = static_cast<uint8_t>(pick(0, 255));
    int32_t so = static_cast<int32_t>(pick(-40, 40)), dof = static_cast<int32_t>(pick(-40, 40));
    const int64_t count = counts[pick(0, 5)];
    int64_t n = count;
    // A wrapping source takes its offset round the size, while a fixed one is held inside: -5
    // starts at 0, and 40 in 30 bytes starts at 29.
    int64_t s0 = source_wraps ? ((so % ssize) + ssize) % ssize : std::clamp<int64_t>(so, 0, ssize - 1);
    if (!source_wraps) n = std::min<int64_t>(n, ssize - s0);
    int64_t d0 = ((dof % dsize) + dsize) % dsize;
    for (int64_t j = 0; j < dsize && n > 0; ++j) {
      // Finds how many whole laps follow the first byte landing on j. For 6 bytes into a ring of 4
      // at offset 2, j = 2 is first hit by i = 0, and (6 - 1 - 0) / 4 = 1 lap makes i = 4 the
      // last.
      int64_t back = ((n - 1 - ((j - d0) % dsize + dsize) % dsize) / dsize) * dsize;  // rounds toward 0
      int64_t last = ((j - d0) % dsize + dsize) % dsize + back;  // the last i < n landing on j
      // A copy too short to reach j leaves the first hit at or past n, and the byte keeps its old
      // value.
      if (last >= n || last < 0) continue;
      expect[j] = src.data[(s0 + last) % ssize];
    }
    src.CopyTo(so, static_cast<int32_t>(count), &dst, dof);
    ASSERT_EQ(std::vector<uint8_t>(dst.data, dst.data + dsize), expect)
        << "source " << ssize << (source_wraps ? " wrap" : " fixed") << " offset " << so << " destination "
        << dsize << " offset " << dof << " count " << count;
  }
}

TEST_F(BufferTest, FastBuffersTakeSingleBytesOnly) {
  int32_t index = Buffer_Create(2, eBuffer_Fast, 8);
  IBuffer* b = Buffer_Get(index);
  ASSERT_NE(dynamic_cast<Buffer_Fast*>(b), nullptr);
  // Every type but u8 is refused with -4. Even s8 is, further down, though it is one byte wide.
  EXPECT_EQ(WriteReal(*b, eBuffer_U32, 1), -4);
  // Only the low byte is kept: 258 is 0x102, which reads back as 2.
  EXPECT_EQ(WriteReal(*b, eBuffer_U8, 258), 0);
  EXPECT_EQ(WriteReal(*b, eBuffer_U8, 3), 0);
  EXPECT_EQ(b->position, 2) << "no alignment";
  EXPECT_EQ(WriteReal(*b, eBuffer_U8, 4), -2);
  b->Seek(eBuffer_SeekStart, 0);
  int32_t r;
  EXPECT_EQ(ReadReal(*b, eBuffer_S8, &r), 0.0);
  EXPECT_EQ(r, -4);
  EXPECT_EQ(ReadReal(*b, eBuffer_U8), 2.0);
  EXPECT_EQ(ReadReal(*b, eBuffer_U8), 3.0);
  // Past the end this kind reads 0 with status -2, where the standard kinds give -3 for both.
  EXPECT_EQ(ReadReal(*b, eBuffer_U8, &r), 0.0);
  EXPECT_EQ(r, -2);
  GameValue v = Value_Real(9);
  b->Poke(1, eBuffer_U8, &v);
  b->Poke(2, eBuffer_U8, &v);
  EXPECT_EQ(PeekReal(*b, 1, eBuffer_U8), 9.0);
  EXPECT_EQ(PeekReal(*b, 0, eBuffer_U16), 0.0);
  EXPECT_EQ(PeekReal(*b, 2, eBuffer_U8), 0.0);
}

TEST_F(BufferTest, WriteU32) {
  Buffer_Standard b(8, eBuffer_Grow, 1);
  b.WriteU32(0xDEADBEEF);
  EXPECT_EQ(Hex(b).substr(0, 8), "efbeadde");
}

TEST_F(BufferTest, WrappedMemory) {
  uint8_t bytes[4] = {1, 2, 3, 4};
  // The buffer works on the caller's array itself, so the array must outlive it. Passing false
  // keeps ownership with the caller.
  int32_t index = Buffer_Wrap(bytes, 4, false);
  IBuffer* b = Buffer_Get(index);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data, bytes);
  EXPECT_EQ(b->kind, eBuffer_Fixed);
  EXPECT_EQ(ReadReal(*b, eBuffer_U32), 0x04030201);
  Buffer_Delete(index);  // the bytes are the caller's

  auto* owned = static_cast<uint8_t*>(MEM_ALLOC(4, 1));
  // True hands the block to the buffer, so it must not be freed here as well.
  index = Buffer_Wrap(owned, 4, true);
  Buffer_Delete(index);  // released with the buffer: the leak check sees it
}

TEST_F(BufferTest, TheTable) {
  // Indices are handed out from 0, which relies on earlier tests having emptied the table in
  // TearDown.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), i);
  EXPECT_EQ(Buffer_TableCapacity(), 32);
  // All 32 slots are taken, so this one doubles the table and gets the first new slot.
  EXPECT_EQ(Buffer_Create(4, 7, 1), 32) << "an unknown kind behaves as fixed";
  EXPECT_EQ(Buffer_TableCapacity(), 64);
  IBuffer* odd = Buffer_Get(32);
  EXPECT_EQ(WriteReal(*odd, eBuffer_U32, 1), 0);
  EXPECT_EQ(WriteReal(*odd, eBuffer_U8, 1), -2);
  Buffer_Delete(5);
  EXPECT_EQ(Buffer_Get(5), nullptr);
  EXPECT_EQ(Buffer_Create(4, eBuffer_Grow, 1), 5) << "the slot is reused";
  EXPECT_EQ(Buffer_Get(-1), nullptr);
  EXPECT_EQ(Buffer_Get(64), nullptr);
  // 40 is within the capacity of 64 but was never filled, while -1 and 64 are outside the table.
  // All three give null, and deleting outside the table does nothing.
  EXPECT_EQ(Buffer_Get(40), nullptr);
  Buffer_Delete(-1);
  Buffer_Delete(1000);
}

}  // namespace
