// Release, copy and element access: owners, copy-on-write, index splitting and
// the record of the last bad index.
#include <cstring>
#include <string>

#include "Platform/MemoryManager.h"
#include "ValueTestUtil.h"

namespace {

using valuetest::NoLeakTest;
using valuetest::SetCell;
using valuetest::TextOf;

class ValueArray : public NoLeakTest {};

// Other tests lean on this: they start from a zero-initialized GameValue and use it as a real 0
// without calling a constructor or setter.
TEST_F(ValueArray, AllZeroBytesAreRealZero) {
  GameValue v;
  std::memset(&v, 0, sizeof v);
  EXPECT_TRUE(v.IsReal());
  EXPECT_EQ(v.Real(), 0.0);
  EXPECT_EQ(TextOf(v), "0");
}

TEST_F(ValueArray, CopyOfStringsReusesALargeEnoughBlock) {
  GameValue dst = Value_String("a much longer text");
  char* block = dst.str;
  GameValue src = Value_String("short");
  // "short" needs 6 bytes with its terminator and the first text took 19, so the copy writes into
  // the block dst already has. The pointer must differ from src.str, because each value frees its
  // own text.
  Value_Copy(&dst, &src);
  EXPECT_EQ(dst.str, block) << "the destination's block is large enough";
  EXPECT_STREQ(dst.str, "short");
  EXPECT_NE(dst.str, src.str);

  GameValue longer = Value_String("longer than the first text was");
  // This text needs 31 bytes against the 19 of the first one. Only the text is checked here, not
  // where it lies.
  Value_Copy(&dst, &longer);
  EXPECT_STREQ(dst.str, "longer than the first text was");

  // A string may hold a null pointer. The copy must drop dst's old text and stay null rather than
  // allocate an empty text, while Text() still reads as "".
  GameValue null_text{};
  null_text.kind = VALUE_STRING;
  Value_Copy(&dst, &null_text);
  EXPECT_TRUE(dst.IsString());
  EXPECT_EQ(dst.str, nullptr);
  EXPECT_STREQ(dst.Text(), "");

  // dst needs no free: after the last copy its pointer is null.
  Value_Free(&src);
  Value_Free(&longer);
}

TEST_F(ValueArray, CopyOfARealReleasesAStringAndKeepsTheKindWord) {
  GameValue dst = Value_String("text");
  GameValue src = Value_Real(2.5);
  // The kind word can carry flag bits beside the kind itself. The copy must take the whole word,
  // and Real() must still read 2.5 with the flag set. dst is a real afterwards, so it has no text
  // left to free.
  src.kind |= VALUE_DS_LIST_FLAG;
  Value_Copy(&dst, &src);
  EXPECT_EQ(dst.kind, VALUE_REAL | VALUE_DS_LIST_FLAG);
  EXPECT_EQ(dst.Real(), 2.5);
}

TEST_F(ValueArray, SettersReleaseWhatTheValueHeld) {
  // A real and a text pointer share the same bytes, and those of 5.0 are not zero. A setter has to
  // look at the kind before it releases anything, or it would free a number as if it were a
  // pointer.
  GameValue v = Value_Real(5);
  Value_SetString(&v, nullptr);
  EXPECT_TRUE(v.IsString());
  EXPECT_EQ(v.str, nullptr) << "the real's bytes are not taken for a text";
  Value_SetString(&v, "abc");
  EXPECT_STREQ(v.str, "abc");
  Value_SetReal(&v, 2);
  EXPECT_TRUE(v.IsReal());
  EXPECT_EQ(v.real, 2.0);
  // This turns the real 2 into an array, so the next setter has an array to let go of instead of a
  // text.
  SetCell(&v, 0, 0, 1.0);
  Value_SetString(&v, "x");
  EXPECT_STREQ(v.Text(), "x");
  Value_Free(&v);
}

TEST_F(ValueArray, FreeOfAStringKeepsTheKindAndOfAnArrayMakesRealZero) {
  GameValue s = Value_String("x");
  // The two kinds end differently. A freed string is still a string, now with a null text, while a
  // freed array becomes a real, so later code can't follow the dead array pointer.
  Value_Free(&s);
  EXPECT_TRUE(s.IsString());
  EXPECT_EQ(s.str, nullptr);

  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  ASSERT_TRUE(a.IsArray());
  Value_Free(&a);
  EXPECT_EQ(a.kind, VALUE_REAL);
  EXPECT_EQ(a.ptr, nullptr);
}

TEST_F(ValueArray, WritingAnElementMakesAnArrayOwnedByTheVariable) {
  GameValue v = Value_Real(3);
  // Column 5 makes the row 6 cells long. The skipped cells 0 to 4 must be real zeros, not raw
  // memory.
  SetCell(&v, 0, 5, 7.0);
  ASSERT_TRUE(v.IsArray());
  GameArray* a = v.arr;
  EXPECT_EQ(a->owner, &v);
  EXPECT_EQ(a->refcount, 1);
  ASSERT_EQ(a->row_count, 1);
  ASSERT_EQ(a->rows[0].length, 6);
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(a->rows[0].items[c].IsReal() && a->rows[0].items[c].real == 0) << "cell " << c;
  EXPECT_EQ(a->rows[0].items[5].real, 7.0);

  // Writing to row 2 makes three rows. The skipped row 1 gets no cells at all: length 0 and null
  // items. The pointer a stays usable because v owns the array and so writes in place.
  SetCell(&v, 2, 3, 9.0);
  ASSERT_EQ(a->row_count, 3);
  EXPECT_EQ(a->rows[1].length, 0);
  EXPECT_EQ(a->rows[1].items, nullptr);
  EXPECT_EQ(a->rows[2].length, 4);
  EXPECT_EQ(a->rows[2].items[3].real, 9.0);
  Value_Free(&v);
}

// Rows keep spare capacity as they grow; what the array reports stays exact.
TEST_F(ValueArray, WritingOneElementFurtherAtATimeKeepsTheLengthsExact) {
  GameValue v = Value_Real(0);
  for (int32_t c = 0; c < 300; ++c) {
    GameValue s = Value_String(std::to_string(c).c_str());
    Value_SetElement(&v, &s, c);
    // The element took its own copy of the text, so the temporary is freed in each round.
    Value_Free(&s);
    ASSERT_EQ(v.arr->row_count, 1) << c;
    ASSERT_EQ(v.arr->rows[0].length, c + 1) << c;
  }
  // Column 305 lies past the 300 cells in use, so the length jumps to 306. Cells 300 to 304 were
  // never written and must still read as real zero.
  SetCell(&v, 0, 305, 1.0);  // skips ahead within the spare cells
  ASSERT_EQ(v.arr->rows[0].length, 306);
  for (int32_t c = 300; c < 305; ++c) {
    const GameValue& cell = v.arr->rows[0].items[c];
    EXPECT_TRUE(cell.IsReal() && cell.real == 0) << c;
  }
  EXPECT_STREQ(v.arr->rows[0].items[299].Text(), "299");
  for (int32_t r = 1; r < 40; ++r) {
    SetCell(&v, r, 0, r);
    ASSERT_EQ(v.arr->row_count, r + 1) << r;
  }
  // A shared copy takes exactly the cells there are.
  GameValue other{};
  Value_Copy(&other, &v);
  // other shares the array without owning it, so this write clones it. Cell 0 exists already, so
  // nothing grows, and the block must measure exactly 306 cells with no spare ones carried over.
  SetCell(&other, 0, 0, 5.0);
  ASSERT_NE(other.arr, v.arr);
  EXPECT_EQ(other.arr->row_count, 40);
  EXPECT_EQ(other.arr->rows[0].length, 306);
  EXPECT_EQ(MemoryManager::GetSize(other.arr->rows[0].items), 306 * sizeof(GameValue));
  Value_Free(&other);
  Value_Free(&v);
}

// One index and the parts it must split into: row is index / 32000 and column is the remainder,
// both with C++ signs. For example 64003 gives 2 and 3, and -32001 gives -1 and -1.
struct SplitCase {
  const char* name;
  int32_t index;
  int32_t row;
  int32_t column;
};

TEST_F(ValueArray, IndexSplittingTruncatesTowardZero) {
  const SplitCase cases[] = {
      {"zero", 0, 0, 0},           {"row 1", 32000, 1, 0},      {"row 2 col 3", 64003, 2, 3},
      {"-2", -2, 0, -2},           {"-31999", -31999, 0, -31999}, {"-32000", -32000, -1, 0},
      {"-32001", -32001, -1, -1},
  };
  GameValue v{};
  SetCell(&v, 0, 0, 1.0);
  for (const SplitCase& c : cases) {
    // The record keeps its last content until something overwrites it, so it is cleared to prove
    // that this very read filled it.
    ArrayIndexError() = {};
    // out starts with a text so that a failed read must both release it and leave a real zero.
    // That is why out is not freed below.
    GameValue out = Value_String("left over");
    // Rows 0 exist with one cell, so every case here is a bad index except "zero".
    bool ok = Value_GetElement(&out, &v, c.index);
    if (c.index == 0) {
      EXPECT_TRUE(ok) << c.name;
      continue;
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_TRUE(out.IsReal() && out.real == 0.0) << c.name;
    const ArrayIndexErrorRecord& e = ArrayIndexError();
    EXPECT_TRUE(e.failed) << c.name;
    EXPECT_EQ(e.row, c.row) << c.name;
    EXPECT_EQ(e.column, c.column) << c.name;
    EXPECT_EQ(e.row_count, 1) << c.name;
    // Row 0 exists with one cell, so its true length is recorded. For rows 1, 2 and -1, which
    // don't exist, the length is -1.
    EXPECT_EQ(e.row_length, c.row == 0 ? 1 : -1) << c.name;
  }
  Value_Free(&v);
}

TEST_F(ValueArray, BadReadsRecordTheFailedIndex) {
  GameValue v{};
  SetCell(&v, 0, 0, 1.0);
  SetCell(&v, 1, 1, 2.0);  // rows 0 and 1, row 1 of length 2
  GameValue out{};
  EXPECT_FALSE(Value_GetElement(&out, &v, 32000 * 3));
  const ArrayIndexErrorRecord& e = ArrayIndexError();
  EXPECT_TRUE(e.failed);
  EXPECT_EQ(e.row, 3);
  EXPECT_EQ(e.column, 0);
  EXPECT_EQ(e.row_count, 2);
  EXPECT_EQ(e.row_length, -1);

  // Row 1 exists but has only 2 cells, so column 7 is out of range. The record then gives the
  // row's real length, unlike the missing row 3 above.
  EXPECT_FALSE(Value_GetElement(&out, &v, 32000 + 7));
  EXPECT_EQ(ArrayIndexError().row, 1);
  EXPECT_EQ(ArrayIndexError().column, 7);
  EXPECT_EQ(ArrayIndexError().row_length, 2);

  EXPECT_TRUE(Value_GetElement(&out, &v, 32001));
  EXPECT_EQ(out.real, 2.0);
  Value_Free(&v);
}

TEST_F(ValueArray, ReadingANonArrayCopiesItWhateverTheIndex) {
  GameValue v = Value_String("abc");
  GameValue out{};
  ArrayIndexError() = {};
  // A value that is not an array acts as if each index held the value itself. out gets a text it
  // must free on its own.
  EXPECT_TRUE(Value_GetElement(&out, &v, 12345));
  EXPECT_STREQ(out.Text(), "abc");
  EXPECT_FALSE(ArrayIndexError().failed);
  Value_Free(&out);
  Value_Free(&v);
}

TEST_F(ValueArray, BadWritesWriteNothingAndRecordTheIndex) {
  GameValue v{};
  SetCell(&v, 0, 0, 1.0);
  ArrayIndexError() = {};
  GameValue x = Value_Real(5);
  // The test avoids -1, because Value_SetElement takes that index as an assignment to the whole
  // variable, not as a bad column.
  Value_SetElement(&v, &x, -5);  // row 0, column -5
  EXPECT_TRUE(ArrayIndexError().failed);
  EXPECT_EQ(ArrayIndexError().column, -5);
  EXPECT_EQ(ArrayIndexError().row_length, 1);
  Value_SetElement(&v, &x, -64000);  // row -2
  EXPECT_EQ(ArrayIndexError().row, -2);
  EXPECT_EQ(ArrayIndexError().row_length, -1);
  EXPECT_EQ(v.arr->row_count, 1);
  EXPECT_EQ(v.arr->rows[0].length, 1);
  Value_Free(&v);
}

TEST_F(ValueArray, TheOwnerWritesInPlaceAndOthersCopyOnWrite) {
  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  GameValue b{};
  // Sharing only raises the count to 2. The owner stays the address of a, the variable that first
  // wrote the array.
  Value_SetElement(&b, &a, -1);  // b = a: the array is shared
  GameArray* shared = a.arr;
  ASSERT_EQ(b.arr, shared);
  EXPECT_EQ(shared->refcount, 2);
  EXPECT_EQ(shared->owner, &a);

  SetCell(&a, 0, 0, 10.0);  // the owner writes in place: b sees it
  EXPECT_EQ(a.arr, shared);
  EXPECT_EQ(b.arr->rows[0].items[0].real, 10.0);

  // The clone is taken now, after a's write, so b's cell 0 holds 10 and not 1. b gives up its
  // share of the old array, which takes the count from 2 to 1.
  SetCell(&b, 0, 1, 20.0);  // b is not the owner: it gets its own copy
  EXPECT_NE(b.arr, shared);
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(b.arr->refcount, 1);
  EXPECT_EQ(shared->refcount, 1);
  EXPECT_EQ(a.arr->rows[0].length, 1) << "a is not changed by b's write";
  EXPECT_EQ(b.arr->rows[0].items[0].real, 10.0);
  Value_Free(&a);
  Value_Free(&b);
}

TEST_F(ValueArray, AReadClaimsAnArrayWithoutOwner) {
  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  GameValue b{};
  Value_Copy(&b, &a);
  // b still holds a share, so the array lives on with count 1, but its owner is cleared and no
  // longer points at a.
  Value_Free(&a);  // the owner lets go
  EXPECT_EQ(b.arr->owner, nullptr);
  GameValue out{};
  // The read itself makes b the owner, even though it changes no cell. From then on b counts as
  // the variable that may write in place.
  EXPECT_TRUE(Value_GetElement(&out, &b, 0));
  EXPECT_EQ(b.arr->owner, &b);
  Value_Free(&b);
}

TEST_F(ValueArray, WholeAssignmentOfAnArrayClaimsItForTheSource) {
  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  GameValue src{};
  Value_Copy(&src, &a);
  Value_Free(&a);  // src's array now has no owner
  GameValue dst{};
  SetCell(&dst, 0, 0, 2.0);
  // Index -1 assigns the whole value. The ownerless array goes to src, the variable read from, and
  // not to dst, which lets go of its own array and joins as a second holder.
  Value_SetElement(&dst, &src, -1);
  EXPECT_EQ(src.arr->owner, &src);
  EXPECT_EQ(dst.arr, src.arr);
  EXPECT_EQ(src.arr->refcount, 2);
  Value_Free(&dst);
  Value_Free(&src);
}

TEST_F(ValueArray, ElementRefCopiesASharedArrayEvenForItsOwner) {
  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  GameValue b{};
  Value_Copy(&b, &a);
  GameArray* shared = a.arr;
  ASSERT_EQ(shared->owner, &a);
  // Unlike a normal write by the owner, this copies as soon as the count is above 1, since the
  // caller will write through a bare pointer. Column 1 grows only a's new copy to 2 cells, and b's
  // array keeps 1.
  GameValue* cell = Value_ElementRef(&a, 1);
  ASSERT_NE(cell, nullptr);
  cell->real = 5;
  EXPECT_NE(a.arr, shared);
  EXPECT_EQ(shared->refcount, 1);
  EXPECT_EQ(shared->rows[0].length, 1);
  EXPECT_EQ(a.arr->rows[0].length, 2);
  EXPECT_EQ(Value_ElementRef(&a, -32000), nullptr);
  Value_Free(&a);
  Value_Free(&b);
}

TEST_F(ValueArray, ElementRefMakesAnArrayOfANonArray) {
  GameValue v = Value_String("x");
  // Index 32002 is row 1, column 2, so the text gives way to an array of two rows, the second with
  // 3 cells.
  GameValue* cell = Value_ElementRef(&v, 32000 + 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(v.IsArray());
  EXPECT_EQ(v.arr->owner, &v);
  EXPECT_EQ(v.arr->row_count, 2);
  EXPECT_EQ(v.arr->rows[1].length, 3);
  ArrayIndexError() = {};
  EXPECT_EQ(Value_ElementRef(&v, -3), nullptr);
  EXPECT_FALSE(ArrayIndexError().failed) << "element refs leave the record alone";
  Value_Free(&v);
}

TEST_F(ValueArray, DeepCopyDuplicatesCellsAndSharesNestedArrays) {
  GameValue inner{};
  SetCell(&inner, 0, 0, 4.0);
  GameValue a{};
  SetCell(&a, 0, 0, Value_Real(1));
  GameValue text = Value_String("t");
  SetCell(&a, 0, 1, text);
  SetCell(&a, 0, 2, inner);
  GameValue copy{};
  Value_CopyDeep(&copy, &a);
  ASSERT_NE(copy.arr, a.arr);
  EXPECT_EQ(copy.arr->owner, &copy);
  EXPECT_EQ(copy.arr->refcount, 1);
  EXPECT_EQ(a.arr->refcount, 1);
  EXPECT_NE(copy.arr->rows[0].items[1].str, a.arr->rows[0].items[1].str);
  EXPECT_EQ(copy.arr->rows[0].items[2].arr, inner.arr);
  // The three holders are the variable inner, the cell in a and the cell in the copy. Nested
  // arrays are counted, not duplicated, whereas the text in cell 1 gets a block of its own.
  EXPECT_EQ(inner.arr->refcount, 3);
  EXPECT_EQ(TextOf(copy), TextOf(a));
  Value_Free(&copy);
  Value_Free(&a);
  Value_Free(&inner);
  Value_Free(&text);
}

TEST_F(ValueArray, CloneCopiesRowsAndDropsTheSourceShare) {
  GameValue a{};
  SetCell(&a, 0, 0, 1.0);
  SetCell(&a, 2, 1, 3.0);
  GameValue b{};
  Value_Copy(&b, &a);
  // The clone takes over b's share: the old count drops from 2 to 1 inside the call. b.arr must
  // then simply be overwritten, because freeing b first would drop the count a second time.
  GameArray* clone = Array_Clone(a.arr, &b);
  EXPECT_EQ(a.arr->refcount, 1);
  EXPECT_EQ(clone->owner, &b);
  EXPECT_EQ(clone->row_count, 3);
  EXPECT_EQ(clone->rows[1].length, 0);
  EXPECT_EQ(clone->rows[2].length, 2);
  b.arr = clone;
  EXPECT_EQ(Array_Clone(nullptr, &b), nullptr);
  Value_Free(&a);
  Value_Free(&b);
}

TEST_F(ValueArray, WritingACellFromTheSameArrayIsSafe) {
  GameValue a{};
  GameValue text = Value_String("first");
  SetCell(&a, 0, 0, text);
  Value_Free(&text);
  // The source cell moves when its row grows: the copy is taken first.
  Value_SetElement(&a, &a.arr->rows[0].items[0], 500);
  EXPECT_STREQ(a.arr->rows[0].items[500].Text(), "first");
  // a = a[0] where a[0] holds the only other share of a nested array.
  GameValue inner{};
  SetCell(&inner, 0, 0, 8.0);
  SetCell(&a, 1, 0, inner);
  Value_Free(&inner);
  // The source is cell 0 of row 1, inside the array that this assignment releases. The nested
  // array must gain its new share before the outer one goes, or it would die with the cell.
  Value_SetElement(&a, &a.arr->rows[1].items[0], -1);
  ASSERT_TRUE(a.IsArray());
  EXPECT_EQ(a.arr->rows[0].items[0].real, 8.0);
  Value_Free(&a);
}

TEST_F(ValueArray, StringRoutines) {
  char* d = String_Duplicate("abc");
  EXPECT_STREQ(d, "abc");
  EXPECT_EQ(String_Duplicate(nullptr), nullptr);
  char* c = String_Concat("ab", "cd");
  EXPECT_STREQ(c, "abcd");
  // A null side counts as empty, but the result is still a new block that the caller frees. Only
  // two nulls give null.
  char* left = String_Concat(nullptr, "x");
  char* right = String_Concat("y", nullptr);
  EXPECT_STREQ(left, "x");
  EXPECT_STREQ(right, "y");
  EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
  MemoryManager::Free(d);
  MemoryManager::Free(c);
  MemoryManager::Free(left);
  MemoryManager::Free(right);
  void* block = Code_Alloc(10);
  EXPECT_EQ(MemoryManager::GetSize(block), 10u);
  Code_Free(block);
}

TEST_F(ValueArray, TextBufferGrowsByHalfAgain) {
  TextBuffer b{nullptr, 0, 0};
  TextBuffer_AppendText(&b, "abc");  // (3 + 1) * 3 / 2 = 6
  EXPECT_EQ(b.capacity, 6);
  EXPECT_EQ(b.length, 3);
  TextBuffer_AppendText(&b, "d");  // 6 - 1 - 3 = 2 >= 2: fits
  EXPECT_EQ(b.capacity, 6);
  // The fit test wants room for the added text plus 1 beyond the terminator already set aside, so
  // the buffer grows although 4 + 1 + 1 bytes would just fill 6.
  TextBuffer_AppendText(&b, "e");  // 6 - 1 - 4 = 1 < 2: 9
  EXPECT_EQ(b.capacity, 9);
  TextBuffer_AppendText(&b, "0123456789");  // 9 * 3 / 2 = 13 < 16: 16 * 3 / 2 = 24
  EXPECT_EQ(b.capacity, 24);
  TextBuffer_AppendText(&b, nullptr);
  EXPECT_STREQ(b.text, "abcde0123456789");
  EXPECT_EQ(b.length, 15);
  // Setting the length to 0 empties the buffer but keeps its block, so the next text is written
  // from the start.
  b.length = 0;
  TextBuffer_AppendText(&b, "z");
  EXPECT_STREQ(b.text, "z");
  Code_Free(b.text);
}

TEST_F(ValueArray, TextBufferAppendsItsOwnText) {
  TextBuffer b{nullptr, 0, 0};
  TextBuffer_AppendText(&b, "abcd");  // capacity 7
  // 7 * 3 / 2 = 10 covers the 9 bytes. The source lies in the old block, so that block must last
  // until the text has been copied.
  TextBuffer_AppendText(&b, b.text);  // needs 9: grows while reading its own block
  EXPECT_STREQ(b.text, "abcdabcd");
  // Only the field changes and the bytes stay, so b.text + 1 still reads "bcdabcd". Those 7
  // characters land on their own place, and the length becomes 1 + 7 = 8.
  b.length = 1;
  TextBuffer_AppendText(&b, b.text + 1);  // fits, source and destination overlap
  EXPECT_STREQ(b.text, "abcdabcd");
  EXPECT_EQ(b.length, 8);
  Code_Free(b.text);
}

}  // namespace
