// Values through byte buffers: the byte layout, round trips, and refusal of
// streams that are cut short or carry impossible counts.
#include <cstring>
#include <memory>
#include <vector>

#include "Buffer/Buffer.h"
#include "ValueTestUtil.h"

namespace {

using valuetest::NoLeakTest;
using valuetest::SetCell;
using valuetest::TextOf;

class ValueSerialise : public NoLeakTest {
 protected:
  // The bytes a value serialises to, through a grow buffer of alignment 1.
  static std::vector<uint8_t> Bytes(const GameValue& v) {
    Buffer_Standard b(16, eBuffer_Grow, 1);
    Value_Serialise(&v, &b);
    return std::vector<uint8_t>(b.data, b.data + b.position);
  }

  // Reads a value from the bytes; *consumed gets the bytes read.
  static bool Read(const std::vector<uint8_t>& bytes, GameValue* out, int32_t* consumed = nullptr) {
    Buffer_Standard b(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
    if (!bytes.empty()) std::memcpy(b.data, bytes.data(), bytes.size());
    bool ok = Value_Deserialise(out, &b);
    if (consumed) *consumed = b.position;
    return ok;
  }

  static void PutS32(std::vector<uint8_t>& bytes, int32_t n) {
    uint8_t b[4];
    std::memcpy(b, &n, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
};

// A table of values: each test builds it afresh and releases it.
struct Samples {
  std::vector<GameValue> values;
  std::vector<const char*> names;
  Samples() {
    Add("real", Value_Real(-2.75));
    Add("string", Value_String("h\xC3\xA9llo"));
    Add("empty string", Value_String(""));
    GameValue null_text{};
    null_text.kind = VALUE_STRING;
    Add("null string", null_text);
    GameValue flagged = Value_Real(3);
    flagged.kind |= VALUE_DS_MAP_FLAG;  // negative kind word: nothing follows
    Add("map flag", flagged);
    GameValue list = Value_Real(4);
    list.kind |= VALUE_DS_LIST_FLAG;
    Add("list flag", list);
    GameValue rows{};
    SetCell(&rows, 1, 0, 7.0);  // rows of lengths 0 and 1
    Add("rows 0 and 1", rows);
    GameValue nested{};
    GameValue x = Value_String("x");
    SetCell(&nested, 0, 0, x);
    Value_Free(&x);
    SetCell(&nested, 0, 1, rows);
    SetCell(&nested, 2, 3, 1.5);
    Add("nested", nested);
    GameValue empty{};
    empty.kind = VALUE_ARRAY;
    empty.arr = Array_New(&empty);
    Add("no rows", empty);
  }
  ~Samples() {
    for (GameValue& v : values) Value_Free(&v);
  }
  void Add(const char* name, GameValue v) {
    names.push_back(name);
    values.push_back(v);
  }
};

TEST_F(ValueSerialise, ByteLayout) {
  GameValue real = Value_Real(1.0);
  std::vector<uint8_t> expect = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 4, 0};
  EXPECT_EQ(Bytes(real), expect) << "kind, f64, and the text of a real: null";

  GameValue null_text{};
  null_text.kind = VALUE_STRING;
  expect = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};
  EXPECT_EQ(Bytes(null_text), expect);

  GameValue text = Value_String("ab");
  expect = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 0};
  EXPECT_EQ(Bytes(text), expect);
  Value_Free(&text);

  GameValue flagged = Value_Real(3);
  flagged.kind |= VALUE_DS_MAP_FLAG;
  expect = {0, 0, 0, 0x80};
  EXPECT_EQ(Bytes(flagged), expect);

  GameValue a{};
  SetCell(&a, 1, 0, 7.0);
  std::vector<uint8_t> bytes = Bytes(a);
  ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 14);
  int32_t words[4];
  std::memcpy(words, bytes.data(), 16);
  EXPECT_EQ(words[0], 2);
  EXPECT_EQ(words[1], 2) << "row count";
  EXPECT_EQ(words[2], 0) << "row 0 length";
  EXPECT_EQ(words[3], 1) << "row 1 length";
  Value_Free(&a);
}

TEST_F(ValueSerialise, RoundTrips) {
  Samples s;
  for (size_t i = 0; i < s.values.size(); ++i) {
    std::vector<uint8_t> bytes = Bytes(s.values[i]);
    GameValue back = Value_String("left over");
    int32_t consumed = 0;
    ASSERT_TRUE(Read(bytes, &back, &consumed)) << s.names[i];
    EXPECT_EQ(consumed, static_cast<int32_t>(bytes.size())) << s.names[i];
    EXPECT_EQ(back.kind, s.values[i].kind) << s.names[i];
    if (s.values[i].kind & 0x80000000u) continue;  // nothing else was written
    EXPECT_EQ(TextOf(back), TextOf(s.values[i])) << s.names[i];
    EXPECT_EQ(Bytes(back), bytes) << s.names[i] << ": written again the same";
    if (back.IsArray()) {
      EXPECT_EQ(back.arr->owner, &back) << s.names[i];
      EXPECT_EQ(back.arr->refcount, 1) << s.names[i];
    }
    if (s.values[i].IsString() && !s.values[i].str) {
      EXPECT_EQ(back.str, nullptr) << s.names[i];
    }
    Value_Free(&back);
  }
}

TEST_F(ValueSerialise, RowsOfLengthZeroAndOneReadBack) {
  GameValue a{};
  SetCell(&a, 1, 0, 7.0);
  GameValue back{};
  ASSERT_TRUE(Read(Bytes(a), &back));
  ASSERT_TRUE(back.IsArray());
  ASSERT_EQ(back.arr->row_count, 2);
  EXPECT_EQ(back.arr->rows[0].length, 0);
  EXPECT_EQ(back.arr->rows[1].length, 1);
  EXPECT_EQ(back.arr->rows[1].items[0].real, 7.0);
  Value_Free(&back);
  Value_Free(&a);
}

TEST_F(ValueSerialise, EveryTruncationIsRefused) {
  Samples s;
  for (size_t i = 0; i < s.values.size(); ++i) {
    std::vector<uint8_t> bytes = Bytes(s.values[i]);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
      GameValue back{};
      EXPECT_FALSE(Read(part, &back)) << s.names[i] << " cut to " << cut << " bytes";
      EXPECT_TRUE(back.IsReal() && back.real == 0.0) << s.names[i] << " cut to " << cut;
    }
  }
}

TEST_F(ValueSerialise, LyingCountsAreRefused) {
  const struct {
    const char* name;
    int32_t rows;
    int32_t length;  // of the first row, when rows > 0
  } cases[] = {
      {"negative rows", -1, 0},
      {"huge rows", 0x7FFFFFFF, 0},
      {"more rows than bytes", 5, 0},
      {"negative length", 1, -3},
      {"huge length", 1, 0x10000000},
      {"more cells than bytes", 1, 3},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    PutS32(bytes, 2);
    PutS32(bytes, c.rows);
    if (c.rows > 0) PutS32(bytes, c.length);
    PutS32(bytes, 0);  // one more word: a row length or a kind, never enough
    GameValue back{};
    EXPECT_FALSE(Read(bytes, &back)) << c.name;
    EXPECT_TRUE(back.IsReal() && back.real == 0.0) << c.name;
  }
}

TEST_F(ValueSerialise, AStringWithoutItsTerminatorIsRefused) {
  std::vector<uint8_t> bytes = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
  GameValue back{};
  EXPECT_FALSE(Read(bytes, &back));
}

TEST_F(ValueSerialise, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 100000; ++i) {
    PutS32(bytes, 2);
    PutS32(bytes, 1);
    PutS32(bytes, 1);
  }
  GameValue back{};
  EXPECT_FALSE(Read(bytes, &back));
  // Modest nesting is fine.
  bytes.clear();
  for (int i = 0; i < 50; ++i) {
    PutS32(bytes, 2);
    PutS32(bytes, 1);
    PutS32(bytes, 1);
  }
  PutS32(bytes, 5);  // some other kind: nothing follows
  ASSERT_TRUE(Read(bytes, &back));
  Value_Free(&back);
}

// Every array claims as many rows, and its first row as many cells, as bytes
// remain; what follows the claims is `filler`, repeated to the end. A reader
// that reserves the claimed room ahead of the cells asks for about 2,000 times
// the input; rows and cells take 16 bytes for at least 4 bytes read, so a
// reader that allocates as it reads stays within a few times the input.
TEST_F(ValueSerialise, HostileClaimsCostAFewTimesTheInputAtMost) {
  constexpr size_t kInput = 1 << 20;
  const struct {
    const char* name;
    bool innermost_row_empty;  // then the filler is read as further rows
    std::vector<uint8_t> filler;
  } cases[] = {
      {"real cells", false, {0}},
      {"empty arrays as cells", false, {2, 0, 0, 0, 0, 0, 0, 0}},
      {"empty rows", true, {0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    for (int level = 0; level < 511; ++level) {
      PutS32(bytes, 2);
      PutS32(bytes, static_cast<int32_t>((kInput - bytes.size() - 4) / 4));
      bool last = level == 510;
      PutS32(bytes, last && c.innermost_row_empty ? 0 : static_cast<int32_t>((kInput - bytes.size() - 4) / 4));
    }
    for (size_t i = 0; bytes.size() < kInput; ++i) bytes.push_back(c.filler[i % c.filler.size()]);

    Buffer_Standard b(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
    std::memcpy(b.data, bytes.data(), bytes.size());
    MemoryManager::ResetPeak();
    const int64_t before = MemoryManager::PeakBytes();
    GameValue back{};
    EXPECT_FALSE(Value_Deserialise(&back, &b)) << c.name << ": the claims are never met";
    EXPECT_TRUE(back.IsReal() && back.real == 0.0) << c.name;
    const int64_t extra = MemoryManager::PeakBytes() - before;
    EXPECT_LT(extra, static_cast<int64_t>(8 * kInput)) << c.name << ": peak " << extra << " bytes";
  }
}

TEST_F(ValueSerialise, NestedArraysReadBackOwnedByTheCellsThatHoldThem) {
  // Enough cells in one row that its block grows (and moves) while being read.
  GameValue a{};
  for (int c = 0; c < 40; ++c) {
    GameValue inner{};
    SetCell(&inner, 0, 0, static_cast<double>(c));
    SetCell(&a, 0, c, inner);
    Value_Free(&inner);
  }
  for (int r = 1; r < 40; ++r) SetCell(&a, r, 0, 1.0);
  GameValue back{};
  ASSERT_TRUE(Read(Bytes(a), &back));
  ASSERT_TRUE(back.IsArray());
  ASSERT_EQ(back.arr->row_count, 40);
  ASSERT_EQ(back.arr->rows[0].length, 40);
  for (int c = 0; c < 40; ++c) {
    GameValue& cell = back.arr->rows[0].items[c];
    ASSERT_TRUE(cell.IsArray()) << c;
    EXPECT_EQ(cell.arr->owner, &cell) << c;
    EXPECT_EQ(cell.arr->rows[0].items[0].real, c) << c;
  }
  EXPECT_EQ(TextOf(back), TextOf(a));
  Value_Free(&back);
  Value_Free(&a);
}

// A chain of arrays, each the only cell of the next, as a script loop builds it
// with element writes.
GameValue NestedChain(int depth) {
  GameValue chain = Value_Real(7);
  for (int i = 0; i < depth; ++i) {
    GameValue outer{};
    Value_SetElement(&outer, &chain, 0);
    Value_Free(&chain);
    chain = outer;
    chain.arr->owner = &chain;
  }
  return chain;
}

TEST_F(ValueSerialise, DeepArraysAreWrittenShownAndFreedWithoutExhaustingTheStack) {
  GameValue chain = NestedChain(200000);
  std::vector<uint8_t> bytes = Bytes(chain);
  GameValue back{};
  ASSERT_TRUE(Read(bytes, &back)) << "what is written can be read back";
  std::string text = TextOf(back);
  EXPECT_EQ(text.substr(0, 6), "{ { { ");
  EXPECT_EQ(text.find('7'), std::string::npos) << "the innermost real lies past the cut";
  EXPECT_NE(text.find("{ 0 }"), std::string::npos) << "the array at the cut reads back as real 0";
  Value_Free(&back);

  const struct {
    int depth;
    bool reaches_seven;
  } cases[] = {{512, true}, {513, false}};
  for (const auto& c : cases) {
    GameValue v = NestedChain(c.depth);
    GameValue read{};
    ASSERT_TRUE(Read(Bytes(v), &read)) << c.depth;
    EXPECT_EQ(TextOf(read).find('7') != std::string::npos, c.reaches_seven) << c.depth;
    Value_Free(&read);
    Value_Free(&v);
  }
  Value_Free(&chain);  // frees 200000 nested arrays
}

TEST_F(ValueSerialise, AnArrayHoldingItselfWritesAFiniteStream) {
  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  GameValue* cell = Value_ElementRef(&a, 1);
  Value_Copy(cell, &a);
  std::vector<uint8_t> bytes = Bytes(a);
  GameValue back{};
  ASSERT_TRUE(Read(bytes, &back));
  EXPECT_EQ(TextOf(back), "{ 1,{  } }");
  Value_Free(&back);
  Value_Free(cell);
  Value_Free(&a);
}

TEST_F(ValueSerialise, FollowsTheBufferAlignment) {
  Buffer_Standard b(64, eBuffer_Fixed, 8);
  GameValue v = Value_String("abc");
  Value_Serialise(&v, &b);
  Value_Serialise(&v, &b);
  b.Seek(eBuffer_SeekStart, 0);
  for (int i = 0; i < 2; ++i) {
    GameValue back{};
    ASSERT_TRUE(Value_Deserialise(&back, &b)) << i;
    EXPECT_STREQ(back.Text(), "abc") << i;
    Value_Free(&back);
  }
  Value_Free(&v);
}

}  // namespace
