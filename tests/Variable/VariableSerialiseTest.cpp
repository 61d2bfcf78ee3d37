// Saving and loading variable lists and the globals, including damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Buffer/Buffer.h"
#include "Base/Console.h"
#include "FakeWorld.h"
#include "Variable/Variable.h"

namespace {

using vartest::MemoryMark;

// Little-endian bytes as a saved game holds them, built independently of IBuffer.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& S32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Shifting puts the low byte first on any host: 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  Bytes& F64(double d) {
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    data.insert(data.end(), b, b + 8);
    return *this;
  }
  Bytes& Str(const char* text) {
    // The extra 1 copies the terminating zero, which is how a reader finds the end of the text.
    data.insert(data.end(), text, text + std::strlen(text) + 1);
    return *this;
  }
  // A real takes 14 bytes: 4 for the kind, 8 for the double and 2 for a text field that is present
  // even though the value is a number. StringValue has the same layout with a zero double, so
  // "abc" takes 16.
  Bytes& RealValue(double d) { return S32(VALUE_REAL).F64(d).Str("\x04"); }
  Bytes& StringValue(const char* s) { return S32(VALUE_STRING).F64(0).Str(s); }
  Bytes& Cut(size_t n) {
    // n must not exceed the current size, because the unsigned subtraction would wrap to a huge
    // length.
    data.resize(data.size() - n);
    return *this;
  }
};

// A fixed buffer over a copy of the bytes.
struct Reader {
  explicit Reader(const Bytes& b) : copy(b.data) {
    // data() of an empty vector may be null, so one dummy byte gives the buffer a real address
    // while the length passed on stays 0.
    if (copy.empty()) copy.push_back(0), empty = true;
    buffer = new Buffer_Standard(copy.data(), empty ? 0 : static_cast<int32_t>(copy.size()),
                                 eBuffer_Fixed, 1, false);
  }
  // The destructor body runs before the members are destroyed, so the buffer goes first and the
  // bytes it was built over go after it.
  ~Reader() { delete buffer; }
  std::vector<uint8_t> copy;
  bool empty = false;
  IBuffer* buffer;
};

std::vector<uint8_t> Written(const IBuffer& buffer) {
  // Bytes count only up to position, the end of what was written; a growing buffer may have more
  // room allocated behind it.
  return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

class VariableSerialise : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names stay registered for the life of the process. Adding them here, before a test body
    // takes its MemoryMark, keeps them out of the leak comparison.
    a = Code_Variable_Add("ser_a");
    b = Code_Variable_Add("ser_b");
    c = Code_Variable_Add("ser_c");
  }
  // A failed ASSERT leaves the test body at once, possibly with the capture still pointing at a
  // local string, so it is cleared here as well.
  void TearDown() override { Console_SetCapture(nullptr); }
  int32_t a = 0, b = 0, c = 0;
};

TEST_F(VariableSerialise, WritesCountThenNamedValues) {
  CVariableList list;
  GameValue v = Value_Real(2.5);
  list.SetVar(a, -1, &v);
  Buffer_Standard out(16, eBuffer_Grow, 1);
  list.Serialise(&out);
  Bytes expected;
  // The whole record is 24 bytes: 4 for the count, 6 for "ser_a" with its zero and 14 for the
  // real.
  expected.S32(1).Str("ser_a").RealValue(2.5);
  EXPECT_EQ(Written(out), expected.data);
}

TEST_F(VariableSerialise, RoundTripKeepsEveryKind) {
  const int32_t stale_id = Code_Variable_Add("ser_stale");  // names live on; add before the mark
  MemoryMark mark;
  {
    CVariableList list;
    GameValue r = Value_Real(-7.25), s = Value_String("text"), cell = Value_String("in array");
    list.SetVar(a, -1, &r);
    list.SetVar(b, -1, &s);
    // The index packs row 2 and column 1 into one number, so storing this cell makes an array of 3
    // rows, which is checked after loading.
    list.SetVar(c, 2 * kArrayRowStride + 1, &cell);
    // The caller's strings are released before the list is written out, so the texts found later
    // must come from storage the list holds itself.
    Value_Free(&s);
    Value_Free(&cell);

    Buffer_Standard buffer(16, eBuffer_Grow, 1);
    list.Serialise(&buffer);
    // Serialise leaves the position at the end of the data, so it has to go back to 0 before the
    // same buffer can be read.
    buffer.Seek(eBuffer_SeekStart, 0);
    CVariableList back;
    GameValue stale = Value_Real(1);
    back.SetVar(stale_id, -1, &stale);
    ASSERT_TRUE(back.DeSerialise(&buffer));
    EXPECT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Find(stale_id), nullptr) << "the list is cleared first";

    GameValue out{};
    back.GetVar(a, -1, &out);
    EXPECT_EQ(out.Real(), -7.25);
    back.GetVar(b, -1, &out);
    EXPECT_STREQ(out.Text(), "text");
    Value_Free(&out);
    ASSERT_TRUE(back.Find(c)->value.IsArray());
    EXPECT_EQ(back.Find(c)->value.arr->row_count, 3);
    back.GetVar(c, 2 * kArrayRowStride + 1, &out);
    EXPECT_STREQ(out.Text(), "in array");
    Value_Free(&out);
  }
  // Compared only after the inner block has closed, when both lists and the buffer have been
  // destroyed and everything they allocated should be gone.
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST_F(VariableSerialise, UnknownNameWarnsOnceAndTheRestStillLoads) {
  MemoryMark mark;
  std::string log;
  {
    Bytes bytes;
    // The middle entry has an unknown name and an array value of one row with two cells. To reach
    // ser_b the loader must still read through the nested string and real, because the record
    // stores no length to skip by.
    bytes.S32(3)
        .Str("ser_a").RealValue(4)
        .Str("ser_not_in_this_game")
        .S32(VALUE_ARRAY).S32(1).S32(2).StringValue("x").RealValue(1)
        .Str("ser_b").StringValue("kept");
    Reader reader(bytes);
    CVariableList list;
    Console_SetCapture(&log);
    ASSERT_TRUE(list.DeSerialise(reader.buffer));
    Console_SetCapture(nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(a)->value.Real(), 4);
    EXPECT_STREQ(list.Find(b)->value.Text(), "kept");
    // Ending exactly on the last byte shows that the skipped array was consumed in full, neither
    // short nor over.
    EXPECT_EQ(reader.buffer->position, static_cast<int32_t>(bytes.data.size()));
  }
  const std::string warning = "WARNING: Load game failed to find variable \"ser_not_in_this_game\"\n";
  EXPECT_NE(log.find(warning), std::string::npos) << log;
  // The second search starts one character past the first match, so npos means there is no further
  // copy of the warning.
  EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos) << "warned once";
  EXPECT_EQ(Code_Variable_Lookup("ser_not_in_this_game"), -1) << "loading adds no names";
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST_F(VariableSerialise, DamagedListsFailCleanly) {
  // Each row breaks the record at a different point. In the zero-byte row 30 bytes lose 24,
  // leaving the count and "se". In the row cut inside its real 26 bytes lose 9, leaving 3 bytes of
  // the double. Rows with a good first entry also check that values already loaded are released
  // when a later one fails.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"no count", Bytes{}},
      {"half a count", Bytes{}.S32(1).Cut(2)},
      {"negative count", Bytes{}.S32(-1).Str("ser_a").RealValue(1)},
      {"count far beyond the bytes", Bytes{}.S32(0x7FFFFFFF).Str("ser_a").RealValue(1)},
      {"count promises a second entry", Bytes{}.S32(2).Str("ser_a").RealValue(1)},
      {"name without its zero byte", Bytes{}.S32(1).Str("ser_a").RealValue(1).Str("ser_b").Cut(24)},
      {"value cut inside its real", Bytes{}.S32(1).Str("ser_a").StringValue("abc").Cut(9)},
      {"value missing", Bytes{}.S32(1).Str("ser_a")},
      {"unknown name with its value cut", Bytes{}.S32(2).Str("ser_a").StringValue("s")
                                              .Str("ser_zz_unknown").S32(VALUE_REAL).F64(1).Cut(3)},
      {"array with an impossible row count",
       Bytes{}.S32(1).Str("ser_c").S32(VALUE_ARRAY).S32(0x7FFFFFFF).S32(1).RealValue(1)},
  };
  for (auto& c : cases) {
    // A fresh mark for each case ties a leak to the row that caused it.
    MemoryMark mark;
    {
      Reader reader(c.bytes);
      CVariableList list;
      GameValue old = Value_String("old");
      // The loop variable c hides the fixture's id, hence this->c. The old entry shows that a
      // failed load leaves the list empty and does not bring back its former contents.
      list.SetVar(this->c, -1, &old);
      Value_Free(&old);
      std::string log;
      Console_SetCapture(&log);
      EXPECT_FALSE(list.DeSerialise(reader.buffer)) << c.what;
      Console_SetCapture(nullptr);
      EXPECT_EQ(list.Count(), 0) << c.what;
      EXPECT_EQ(list.All(), nullptr) << c.what;
    }
    EXPECT_TRUE(mark.Same()) << c.what << ": " << mark.Describe();
  }
}

// ---- Globals --------------------------------------------------------------

class GlobalSerialise : public VariableSerialise {
 protected:
  void SetUp() override {
    // The base class registers the names first, then the globals start empty; TearDown undoes this
    // in reverse order.
    VariableSerialise::SetUp();
    Variable_Global_Init();
  }
  void TearDown() override {
    Variable_Free();
    VariableSerialise::TearDown();
  }
};

TEST_F(GlobalSerialise, RoundTripRestoresValuesAndFlags) {
  GameValue v = Value_String("global text");
  Variable_Global_Write(a, -1, &v);
  Value_Free(&v);
  Variable_Global_Declare(b);
  Variable_Global_Declare(kUserVariableBase + 10500);  // grows the flags to 11000

  Buffer_Standard buffer(16, eBuffer_Grow, 1);
  Variable_Global_Serialise(&buffer);
  // The tail: the flag count, then one s32 per flag.
  int32_t flags_at = buffer.position - 4 * 11001;
  // That tail is 11001 values of 4 bytes, 44004 in all. It is read with memcpy because the offset
  // depends on the name and text lengths and need not be aligned for an int32_t.
  int32_t stored;
  std::memcpy(&stored, buffer.data + flags_at, 4);
  EXPECT_EQ(stored, 11000);

  // Starting afresh wipes the values and flags, so whatever is found after loading can only have
  // come from the buffer.
  Variable_Global_Init();
  EXPECT_FALSE(Variable_Global_IsDeclared(b));
  buffer.Seek(eBuffer_SeekStart, 0);
  ASSERT_TRUE(Variable_Global_Deserialise(&buffer));
  EXPECT_EQ(Variable_Global_FlagCount(), 11000);
  EXPECT_TRUE(Variable_Global_IsDeclared(b));
  EXPECT_TRUE(Variable_Global_IsDeclared(kUserVariableBase + 10500));
  // Writing a global stores its value without setting its declared flag, and loading keeps that
  // difference.
  EXPECT_FALSE(Variable_Global_IsDeclared(a));
  GameValue out{};
  EXPECT_TRUE(Variable_Global_Read(a, -1, &out));
  EXPECT_STREQ(out.Text(), "global text");
  Value_Free(&out);
  EXPECT_NE(Variable_Global_List()->Find(b), nullptr) << "declared globals exist as real 0";
}

TEST_F(GlobalSerialise, StoredFlagCountIsTakenExactly) {
  Bytes bytes;
  // An empty variable list, then a flag count of 3 and the flags 0, 5 and -1.
  bytes.S32(0).S32(3).S32(0).S32(5).S32(-1);
  Reader reader(bytes);
  ASSERT_TRUE(Variable_Global_Deserialise(reader.buffer));
  EXPECT_EQ(Variable_Global_FlagCount(), 3);
  EXPECT_FALSE(Variable_Global_IsDeclared(kUserVariableBase + 0));
  EXPECT_TRUE(Variable_Global_IsDeclared(kUserVariableBase + 1)) << "any value other than 0 sets";
  EXPECT_TRUE(Variable_Global_IsDeclared(kUserVariableBase + 2));
  EXPECT_FALSE(Variable_Global_IsDeclared(kUserVariableBase + 3));
  // Declaring past the end grows in steps of 1000 from the stored size.
  Variable_Global_Declare(kUserVariableBase + 1500);
  // Index 1500 does not fit in 3 or 1003 flags, so the size goes 3, 1003, 2003.
  EXPECT_EQ(Variable_Global_FlagCount(), 2003);

  Bytes none;
  // A count of zero is a valid record, unlike a negative one; afterwards each id lies past the end
  // and reads as undeclared.
  none.S32(0).S32(0);
  Reader empty(none);
  ASSERT_TRUE(Variable_Global_Deserialise(empty.buffer));
  EXPECT_EQ(Variable_Global_FlagCount(), 0);
  EXPECT_FALSE(Variable_Global_IsDeclared(kUserVariableBase + 1));
}

TEST_F(GlobalSerialise, DamagedRecordsLeaveTheGlobalsAlone) {
  // Apart from the first row, the variable list is intact and the damage comes later, in the
  // flags. A loader that replaced the globals as soon as the list had been read would lose the old
  // values here. The last row promises 3 flags and supplies 7 bytes.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"list cut", Bytes{}.S32(1).Str("ser_a")},
      {"no flag count", Bytes{}.S32(0)},
      {"negative flag count", Bytes{}.S32(0).S32(-5).S32(1)},
      {"flag count far beyond the bytes", Bytes{}.S32(0).S32(100000000).S32(1).S32(1)},
      {"flags cut", Bytes{}.S32(0).S32(3).S32(1).S32(1).Cut(1)},
  };
  // Set once before the loop, so each failed load must leave this state whole for the next case
  // too.
  GameValue keep = Value_Real(99);
  Variable_Global_Write(a, -1, &keep);
  Variable_Global_Declare(c);
  for (auto& k : cases) {
    MemoryMark mark;
    {
      // The reader lives in its own block so that its buffer is freed before the mark is compared.
      Reader reader(k.bytes);
      EXPECT_FALSE(Variable_Global_Deserialise(reader.buffer)) << k.what;
    }
    EXPECT_TRUE(mark.Same()) << k.what << ": " << mark.Describe();
    GameValue out{};
    EXPECT_TRUE(Variable_Global_Read(a, -1, &out)) << k.what;
    EXPECT_EQ(out.Real(), 99) << k.what;
    EXPECT_TRUE(Variable_Global_IsDeclared(c)) << k.what;
    EXPECT_EQ(Variable_Global_FlagCount(), 10000) << k.what;
  }
}

}  // namespace
