// CVariableList: buckets, reads and writes, clearing, copying and dumps.
#include <gtest/gtest.h>

#include <string>

#include "FakeWorld.h"
#include "Variable/Variable.h"

namespace {

using vartest::MemoryMark;
using vartest::StringConsole;

constexpr int32_t kElementRow = kArrayRowStride;

GameValue Real(double d) { return Value_Real(d); }

class VariableList : public ::testing::Test {
 protected:
  void TearDown() override { Variable_SetUninitialisedAreErrors(false); }
};

TEST_F(VariableList, IdsSixtyFourApartShareABucketAndBothReadBack) {
  CVariableList list;
  const int32_t ids[] = {100001, 100065, 100129};
  for (int32_t i = 0; i < 3; ++i) {
    GameValue v = Real(10 + i);
    list.SetVar(ids[i], -1, &v);
  }
  EXPECT_EQ(list.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    GameValue out{};
    ASSERT_TRUE(list.GetVar(ids[i], -1, &out)) << "id " << ids[i];
    EXPECT_EQ(out.Real(), 10 + i) << "id " << ids[i];
  }
  // All three in one bucket, newest at the head; the other buckets empty.
  const int32_t shared = ids[0] % kVariableBuckets;
  VarNode* n = list.Bucket(shared);
  for (int32_t i = 2; i >= 0; --i, n = n->bucket_next) {
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->id, ids[i]);
  }
  EXPECT_EQ(n, nullptr);
  for (int32_t b = 0; b < kVariableBuckets; ++b) {
    if (b != shared) {
      EXPECT_EQ(list.Bucket(b), nullptr) << "bucket " << b;
    }
  }
  EXPECT_EQ(list.All()->id, ids[2]);
}

TEST_F(VariableList, MissReadsZeroOrFailsUnderTheOption) {
  CVariableList list;
  GameValue out = Real(7);
  EXPECT_TRUE(list.GetVar(100003, -1, &out));
  EXPECT_TRUE(out.IsReal());
  EXPECT_EQ(out.Real(), 0.0);

  Variable_SetUninitialisedAreErrors(true);
  GameValue out2{};
  EXPECT_FALSE(list.GetVar(100003, -1, &out2));
  EXPECT_EQ(out2.Real(), kUninitialisedValue);
  EXPECT_EQ(list.Count(), 0) << "a read never makes a variable";
}

TEST_F(VariableList, ElementsAndTheIndexErrorFlag) {
  MemoryMark mark;
  {
    CVariableList list;
    GameValue s = Value_String("abc");
    list.SetVar(100004, 1 * kElementRow + 2, &s);
    Value_Free(&s);
    GameValue out{};
    ASSERT_TRUE(list.GetVar(100004, 1 * kElementRow + 2, &out));
    EXPECT_STREQ(out.Text(), "abc");
    Value_Free(&out);

    EXPECT_FALSE(list.GetVar(100004, 5 * kElementRow, &out)) << "row beyond the array";
    EXPECT_TRUE(ArrayIndexError().failed);
    Value_Free(&out);
    // Every lookup starts with a clear flag.
    GameValue plain = Real(1);
    list.SetVar(100005, -1, &plain);
    EXPECT_FALSE(ArrayIndexError().failed);
    ArrayIndexError().failed = true;
    EXPECT_TRUE(list.GetVar(100005, -1, &out));
    EXPECT_FALSE(ArrayIndexError().failed);
  }
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST_F(VariableList, GetOrCreateMakesRealZeroOnce) {
  CVariableList list;
  VarNode* a = list.GetOrCreate(100006);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->value.IsReal());
  EXPECT_EQ(a->value.Real(), 0.0);
  EXPECT_EQ(list.GetOrCreate(100006), a);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(VariableList, ClearRecyclesNodesAndReleasesValues) {
  MemoryMark mark;
  CVariableList list;
  for (int32_t i = 0; i < 5; ++i) {
    GameValue s = Value_String("text");
    list.SetVar(100100 + i, -1, &s);
    Value_Free(&s);
  }
  int32_t free_before = Variable_FreeNodeCount();
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.All(), nullptr);
  EXPECT_EQ(Variable_FreeNodeCount(), free_before + 5);
  EXPECT_TRUE(mark.Same()) << mark.Describe();
  // New nodes come from the free list first.
  list.GetOrCreate(100200);
  list.GetOrCreate(100201);
  EXPECT_EQ(Variable_FreeNodeCount(), free_before + 3);
  GameValue out{};
  EXPECT_TRUE(list.GetVar(100100, -1, &out));
  EXPECT_EQ(out.Real(), 0.0) << "a cleared variable is gone";
}

// Ids 64 apart share a bucket: after Clear none of them is found, and the list
// takes them again as new variables.
TEST_F(VariableList, ClearEmptiesSharedBuckets) {
  CVariableList list;
  const int32_t ids[] = {100100, 100164, 100228, 100101};
  for (int32_t id : ids) list.GetOrCreate(id)->value = Value_Real(id);
  list.Clear();
  for (int32_t id : ids) EXPECT_EQ(list.Find(id), nullptr) << id;
  list.GetOrCreate(100164)->value = Value_Real(7);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Find(100100), nullptr);
  ASSERT_NE(list.Find(100164), nullptr);
  EXPECT_EQ(list.Find(100164)->value.real, 7.0);
}

// A script's slot locals: found by id when the list has the variable already,
// else made as new real 0 variables; Clear releases them all and hands back to
// the process-wide free list only nodes that came from it, so no node is ever
// in two lists.
TEST_F(VariableList, SlotNodesJoinNamedOnesAndClearReleasesEveryValue) {
  MemoryMark mark;
  int32_t free_after = 0;
  {
    CVariableList list;
    GameValue s = Value_String("named");
    list.SetVar(100300, -1, &s);
    Value_Free(&s);
    VarNode* named = list.Find(100300);
    EXPECT_EQ(list.NewSlotNode(0, 100300), named) << "a slot finds the variable made by name";
    EXPECT_EQ(list.Slot(0), named);

    VarNode* one = list.NewSlotNode(1, 100301);
    VarNode* far = list.NewSlotNode(300, 100302);  // past the slots the list keeps nodes for
    ASSERT_NE(one, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(one->value.IsReal());
    EXPECT_EQ(one->value.Real(), 0.0);
    one->value = Value_String("one");
    far->value = Value_String("far");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Find(100301), one);
    EXPECT_EQ(list.Find(100302), far);
    EXPECT_EQ(list.Slot(300), far);

    const int32_t free_before = Variable_FreeNodeCount();
    list.Clear();
    free_after = Variable_FreeNodeCount();
    EXPECT_EQ(free_after, free_before + 2) << "the named node and the far one";
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Slot(1), nullptr);

    // The next script on the list: the same slots, other variables.
    VarNode* next = list.NewSlotNode(1, 100401);
    EXPECT_TRUE(next->value.IsReal()) << "nothing of the last script's local is left";
    EXPECT_EQ(next->value.Real(), 0.0);
    EXPECT_EQ(list.Find(100301), nullptr);
    EXPECT_EQ(list.Find(100401), next);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.All(), next);
  }
  EXPECT_EQ(Variable_FreeNodeCount(), free_after) << "the list's own node goes with it";
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

// A slot past the nodes the list keeps, taken while others are in use: the
// nodes in use stay where they are (a moved node would leave the slots and
// the buckets pointing at freed memory).
TEST_F(VariableList, SlotNodesInUseStayPutWhenALaterSlotIsTaken) {
  CVariableList list;
  VarNode* first = list.NewSlotNode(0, 100500);
  first->value = Value_Real(5);
  for (uint32_t n = 1; n < 40; ++n) list.NewSlotNode(n, 100500 + static_cast<int32_t>(n))->value = Value_Real(n);
  EXPECT_EQ(list.Slot(0), first);
  EXPECT_EQ(first->value.Real(), 5.0);
  EXPECT_EQ(list.Count(), 40);
  for (uint32_t n = 0; n < 40; ++n) {
    VarNode* node = list.Find(100500 + static_cast<int32_t>(n));
    ASSERT_NE(node, nullptr) << n;
    EXPECT_EQ(list.Slot(n), node) << n;
    EXPECT_EQ(node->value.Real(), n == 0 ? 5.0 : static_cast<double>(n)) << n;
  }
  list.Clear();
  // Taken again after the clear, every slot reads real 0 and is found by id;
  // the list now keeps a node for each (none comes from the free list).
  const int32_t free_before = Variable_FreeNodeCount();
  for (uint32_t n = 0; n < 40; ++n) {
    VarNode* node = list.NewSlotNode(n, 100600 + static_cast<int32_t>(n));
    EXPECT_EQ(node->value.Real(), 0.0) << n;
    node->value = Value_Real(-static_cast<double>(n));
  }
  EXPECT_EQ(Variable_FreeNodeCount(), free_before);
  for (uint32_t n = 0; n < 40; ++n) EXPECT_EQ(list.Find(100600 + static_cast<int32_t>(n))->value.Real(), -static_cast<double>(n));
  EXPECT_EQ(list.Count(), 40);
}

// A list holding only its own slot nodes (a script's locals on every call but
// the first): TakeOwnSlot gives a made slot its free node, and Clear releases
// their values and empties their buckets and slots without the free list.
TEST_F(VariableList, OwnSlotNodesTakenAndClearedAlone) {
  MemoryMark mark;
  {
    CVariableList list;
    EXPECT_EQ(list.TakeOwnSlot(0, 100700), nullptr) << "no slot is made before a first use";
    for (uint32_t n = 0; n < 3; ++n) list.NewSlotNode(n, 100700 + static_cast<int32_t>(n));
    list.Clear();
    const int32_t free_before = Variable_FreeNodeCount();
    VarNode* a = list.TakeOwnSlot(0, 100700);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list.TakeOwnSlot(0, 100800), nullptr) << "the slot's node is in use";
    VarNode* b = list.TakeOwnSlot(1, 100764);  // a's bucket: ids 64 apart
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(list.TakeOwnSlot(5, 100705), nullptr) << "a slot no word has used";
    EXPECT_TRUE(b->value.IsReal());
    EXPECT_EQ(b->value.Real(), 0.0);
    a->value = Value_String("a");
    b->value = Value_String("b");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(100700), a);
    EXPECT_EQ(list.Find(100764), b);
    EXPECT_EQ(list.Slot(0), a);
    EXPECT_EQ(list.Slot(1), b);

    list.Clear();
    EXPECT_EQ(Variable_FreeNodeCount(), free_before) << "own nodes never go to the free list";
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Find(100700), nullptr);
    EXPECT_EQ(list.Find(100764), nullptr);
    EXPECT_EQ(list.Slot(0), nullptr);
    EXPECT_EQ(list.Slot(1), nullptr);
    EXPECT_EQ(list.Bucket(100700 & (kVariableBuckets - 1)), nullptr);
    EXPECT_EQ(list.All(), nullptr);

    VarNode* again = list.TakeOwnSlot(1, 100701);
    ASSERT_EQ(again, b);
    EXPECT_TRUE(again->value.IsReal()) << "nothing of the last call's local is left";
    EXPECT_EQ(again->value.Real(), 0.0);
    EXPECT_EQ(list.Find(100701), again);
    EXPECT_EQ(list.Count(), 1);
  }
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

// Slot nodes reached only by slot until something asks by id: every walk and
// lookup then sees them where they would be had they gone in by id at once
// (the newest first in a shared bucket), and a clear releases their values
// even when nothing asked.
TEST_F(VariableList, SlotNodesTakenUnaskedAreFoundInOrderWhenAsked) {
  MemoryMark mark;
  {
    CVariableList list;
    for (uint32_t n = 0; n < 3; ++n) list.NewSlotNode(n, 100900 + static_cast<int32_t>(n));
    list.Clear();
    // Released without a lookup by id in between.
    list.TakeOwnSlot(0, 100900)->value = Value_String("never asked");
    list.TakeOwnSlot(1, 100901)->value = Value_String("nor this");
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.All(), nullptr);

    // Ids 64 apart share a bucket: a, then b by slot, then c by id.
    VarNode* a = list.TakeOwnSlot(0, 100900);
    VarNode* b = list.TakeOwnSlot(1, 100964);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    VarNode* c = list.GetOrCreate(101028);
    const VarNode* expected[] = {c, b, a};
    const VarNode* in_bucket = list.Bucket(100900 & (kVariableBuckets - 1));
    for (const VarNode* want : expected) {
      ASSERT_EQ(in_bucket, want);
      in_bucket = in_bucket->bucket_next;
    }
    EXPECT_EQ(in_bucket, nullptr);
    const VarNode* walked = list.All();
    for (const VarNode* want : expected) {
      ASSERT_EQ(walked, want);
      walked = walked->all_next;
    }
    EXPECT_EQ(walked, nullptr);
    EXPECT_EQ(list.Find(100964), b);
    EXPECT_EQ(list.Count(), 3);

    // A copy sees taken nodes too.
    VarNode* d = list.TakeOwnSlot(2, 100902);
    ASSERT_NE(d, nullptr);
    d->value = Value_Real(4);
    // A lookup that hits the index while a node waits leaves it to the next miss.
    EXPECT_EQ(list.Find(101028), c);
    EXPECT_EQ(list.Find(100902), d);
    EXPECT_EQ(list.Find(100966), nullptr);
    CVariableList copy;
    copy.CopyFrom(list);
    ASSERT_NE(copy.Find(100902), nullptr);
    EXPECT_EQ(copy.Find(100902)->value.Real(), 4.0);
    EXPECT_EQ(copy.Count(), 4);
  }
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

// A list's epoch moves on only when it drops its nodes, to a number no list
// had: a node found under one epoch is still the list's while it holds.
TEST_F(VariableList, EpochChangesOnlyWhenNodesAreDropped) {
  CVariableList one, two;
  EXPECT_NE(one.Epoch(), two.Epoch());
  const uint64_t start = one.Epoch();
  one.Clear();
  EXPECT_EQ(one.Epoch(), start) << "nothing dropped";
  one.GetOrCreate(101100);
  one.NewSlotNode(0, 101101);
  EXPECT_EQ(one.Epoch(), start) << "nodes added keep the nodes found before";
  one.Clear();
  const uint64_t after = one.Epoch();
  EXPECT_NE(after, start);
  EXPECT_NE(after, two.Epoch());
  ASSERT_NE(one.TakeOwnSlot(0, 101102), nullptr);
  one.Clear();
  EXPECT_NE(one.Epoch(), after) << "a slot node never asked for by id counts too";
  CVariableList three;
  EXPECT_NE(three.Epoch(), one.Epoch());
  EXPECT_NE(three.Epoch(), start);
}

TEST_F(VariableList, CopyFromMakesDeepCopies) {
  MemoryMark mark;
  {
    CVariableList source;
    GameValue cell = Value_String("hello");
    source.SetVar(100010, 3, &cell);  // an array of one row
    Value_Free(&cell);
    GameValue r = Real(4.5);
    source.SetVar(100074, -1, &r);    // same bucket as 100010

    CVariableList copy;
    GameValue stale = Real(9);
    copy.SetVar(100011, -1, &stale);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Find(100011), nullptr) << "the old contents are cleared";

    VarNode* a = source.Find(100010);
    VarNode* b = copy.Find(100010);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->value.IsArray());
    EXPECT_NE(b->value.arr, a->value.arr) << "arrays are cloned, not shared";
    EXPECT_EQ(a->value.arr->refcount, 1);
    EXPECT_EQ(b->value.arr->owner, &b->value);

    GameValue changed = Value_String("changed");
    copy.SetVar(100010, 3, &changed);
    Value_Free(&changed);
    GameValue out{};
    source.GetVar(100010, 3, &out);
    EXPECT_STREQ(out.Text(), "hello");
    Value_Free(&out);
    EXPECT_EQ(copy.Find(100074)->value.Real(), 4.5);

    // Copying in bucket order re-adds each bucket's nodes at its head: reversed.
    EXPECT_EQ(source.Bucket(100010 % kVariableBuckets)->id, 100074);
    EXPECT_EQ(copy.Bucket(100010 % kVariableBuckets)->id, 100010);

    copy.CopyFrom(copy);
    EXPECT_EQ(copy.Count(), 2) << "copying a list onto itself keeps it";
  }
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

// Builds an array value by element writes: rows[r] cells, each real r*100+c.
GameValue MakeArray(const std::vector<int32_t>& rows) {
  GameValue v{};
  for (int32_t r = 0; r < static_cast<int32_t>(rows.size()); ++r) {
    for (int32_t c = 0; c < rows[r]; ++c) {
      GameValue cell = Real(r * 100 + c);
      Value_SetElement(&v, &cell, r * kElementRow + c);
    }
  }
  return v;
}

std::string DumpText(const GameValue& v) {
  StringConsole console;
  Value_Dump(console, &v);
  return console.text;
}

TEST(ValueDump, Forms) {
  GameValue str = Value_String("hi");
  GameValue rows = MakeArray({2, 1});
  GameValue empty_row = MakeArray({0, 1});
  struct Case {
    const char* what;
    GameValue value;
    std::string expected;
  } cases[] = {
      {"integral real", Real(3), "3"},
      {"negative integral", Real(-12), "-12"},
      {"fraction", Real(2.5), "2.500000"},
      {"small fraction", Real(-0.25), "-0.250000"},
      {"string", str, "\"hi\""},
      {"two rows", rows, "{ { 0 ,1},  { 100},   }"},
      {"empty first row", empty_row, "{ { },  { 100},   }"},
  };
  for (const auto& c : cases) EXPECT_EQ(DumpText(c.value), c.expected) << c.what;
  GameValue other{};
  other.kind = 7;
  EXPECT_EQ(DumpText(other), "") << "other kinds write nothing";
  Value_Free(&str);
  Value_Free(&rows);
  Value_Free(&empty_row);
}

TEST(ValueDump, LongRowsAndManyRowsAreCut) {
  GameValue wide = MakeArray({31});
  std::string cells;
  for (int c = 0; c < 30; ++c) cells += (c ? " ," : "") + std::to_string(c);
  EXPECT_EQ(DumpText(wide), "{ { " + cells + " ... },   }");
  Value_Free(&wide);

  GameValue tall = MakeArray(std::vector<int32_t>(31, 1));
  std::string expected = "{ ";
  for (int r = 0; r < 30; ++r) expected += "{ " + std::to_string(r * 100) + "},  ";
  expected += " ...  }";
  EXPECT_EQ(DumpText(tall), expected);
  Value_Free(&tall);
}

TEST(ValueDump, ArrayHoldingItselfStillEnds) {
  MemoryMark mark;
  GameValue a = MakeArray({1});
  GameValue* cell = Value_ElementRef(&a, 1);
  ASSERT_NE(cell, nullptr);
  Value_Copy(cell, &a);  // row 0 cell 1 is the array itself
  std::string text = DumpText(a);
  EXPECT_EQ(text.rfind("{ { 0 ,{ { 0 ,", 0), 0u) << text;
  EXPECT_NE(text.find(" ... "), std::string::npos) << text;
  Value_Free(cell);  // break the loop before releasing
  Value_Free(&a);
  EXPECT_TRUE(mark.Same()) << mark.Describe();
}

TEST(VariableListDump, NamesIdsAndValuesInBucketOrder) {
  int32_t a = Code_Variable_Add("dump_a");
  int32_t b = Code_Variable_Add("dump_b");
  CVariableList list;
  GameValue one = Real(1);
  GameValue text = Value_String("t");
  list.SetVar(b, -1, &text);
  list.SetVar(a, -1, &one);
  Value_Free(&text);
  StringConsole console;
  list.Dump(console);
  std::string first = "dump_a(" + std::to_string(a) + ") = 1\n";
  std::string second = "dump_b(" + std::to_string(b) + ") = \"t\"\n";
  // Bucket order: the lower bucket first (ids of consecutive names are adjacent).
  std::string expected = (a % 64) < (b % 64) ? first + second : second + first;
  EXPECT_EQ(console.text, expected);
}

}  // namespace
