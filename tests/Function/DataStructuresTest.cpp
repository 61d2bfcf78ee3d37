// The ds_* built-ins as scripts call them: ids and their reuse, the compare under
// the precision, each kind's edge cases, the text forms' fixed examples and the
// marks by which lists and maps own nested structures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <utility>

#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Function/Function_DataStructures.h"
#include "Support/DataStructures.h"

using namespace builtintest;
using namespace std::string_literals;

namespace {

// The tests name the first structure of a kind as 0 without looking at what the create returned,
// so they count on empty tables at the start of each test.
class DataStructures : public BuiltinTest {};

// Calls a built-in that must succeed with a real. Using it is itself a check that nothing was
// reported, so calls expected to fail go through Call instead. The checks do not stop the test:
// after a failure the real is still returned and the caller goes on.
double Real(const char* name, std::vector<GameValue> args) {
  CallResult r = Call(name, std::move(args));
  EXPECT_FALSE(r.error) << name << ": " << r.message;
  EXPECT_EQ(r.kind, VALUE_REAL) << name;
  return r.real;
}

// The same for built-ins that must return a string. A real result, such as the 0 that stands for
// an absent value, fails the kind check here.
std::string Text(const char* name, std::vector<GameValue> args) {
  CallResult r = Call(name, std::move(args));
  EXPECT_FALSE(r.error) << name << ": " << r.message;
  EXPECT_EQ(r.kind, VALUE_STRING) << name;
  return r.text;
}

// Reads the list through the built-ins, not its storage, so it shows what a script would see.
// Every element must be a real, as a text element fails inside Real.
std::vector<double> ListReals(double id) {
  std::vector<double> out;
  int n = static_cast<int>(Real("ds_list_size", {R(id)}));
  for (int i = 0; i < n; ++i) out.push_back(Real("ds_list_find_value", {R(id), R(i)}));
  return out;
}

constexpr const char* kMissing = "Data structure with index does not exist.";

// ---- Tables and ids ---------------------------------------------------------------------

TEST_F(DataStructures, FreedIdsAreHandedOutAgainLowestFirst) {
  EXPECT_EQ(Real("ds_list_create", {}), 0);
  EXPECT_EQ(Real("ds_list_create", {}), 1);
  EXPECT_EQ(Real("ds_list_create", {}), 2);
  // The higher id is freed first, yet 0 comes back before 2: the lowest free id wins, not the one
  // freed last.
  Call("ds_list_destroy", {R(2)});
  Call("ds_list_destroy", {R(0)});
  EXPECT_EQ(Real("ds_list_create", {}), 0);
  EXPECT_EQ(Real("ds_list_create", {}), 2);
  EXPECT_EQ(DS_Lists().count, 3);
  // Seventeen of a kind: the slot array grows by 16 and ids stay dense.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Real("ds_stack_create", {}), i);
  // Sixteen slots hold ids 0 to 15. The seventeenth stack needs another sixteen, giving 32.
  EXPECT_EQ(DS_Stacks().capacity, 32);
}

TEST_F(DataStructures, IdsRoundHalvesToEvenExceptListFindIndex) {
  // The sizes tell the stacks apart: stack 0 holds one value, stack 1 none and stack 2 two. A size
  // of 1 for id 0.5 and of 2 for id 1.5 therefore shows which stack was reached.
  for (int i = 0; i < 3; ++i) Call("ds_stack_create", {});
  Call("ds_stack_push", {R(0), R(1)});
  for (int i = 0; i < 2; ++i) Call("ds_stack_push", {R(2), R(1)});
  EXPECT_EQ(Real("ds_stack_size", {R(0.5)}), 1);  // stack 0
  EXPECT_EQ(Real("ds_stack_size", {R(1.5)}), 2);  // stack 2
  EXPECT_EQ(Real("ds_stack_size", {S("2")}), 1);  // a string reads as 0

  for (int i = 0; i < 3; ++i) Call("ds_list_create", {});
  Call("ds_list_add", {R(1), R(7)});
  Call("ds_list_add", {R(2), R(8)});
  // The same id, 1.6, names list 1 here and list 2 in ds_list_find_value, so the two built-ins can
  // answer about different lists. Scripts may depend on this, so the conversion must not be
  // unified.
  EXPECT_EQ(Real("ds_list_find_index", {R(1.6), R(7)}), 0);  // list 1: truncated
  EXPECT_EQ(Real("ds_list_find_index", {R(1.6), R(8)}), -1);
  EXPECT_EQ(Real("ds_list_find_value", {R(1.6), R(0)}), 8);  // list 2: rounded
}

TEST_F(DataStructures, MissingIdsReportAndLeaveTheResult) {
  struct Case {
    const char* name;
    int args;
  } cases[] = {{"ds_stack_size", 1}, {"ds_queue_dequeue", 1}, {"ds_list_add", 2}, {"ds_map_find_value", 2},
               {"ds_priority_find_min", 1}, {"ds_grid_width", 1}, {"ds_grid_get", 3}, {"ds_stack_destroy", 1},
               {"ds_list_destroy", 1}, {"ds_map_destroy", 1}};
  // No structure exists yet, so id 3 is missing for every kind. The other arguments are filled
  // with zeros to reach the right count, since otherwise a count error could hide the report being
  // tested.
  for (const Case& c : cases) {
    std::vector<GameValue> args{R(3)};
    while (static_cast<int>(args.size()) < c.args) args.push_back(R(0));
    CallResult r = Call(c.name, std::move(args));
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_EQ(r.message, kMissing) << c.name;
    // The report must not be fatal, so the script can go on after it.
    EXPECT_FALSE(r.fatal) << c.name;
  }
}

TEST_F(DataStructures, DestroyingTwiceIsSilentOnlyForListsAndMaps) {
  Call("ds_list_create", {});
  Call("ds_map_create", {});
  Call("ds_stack_create", {});
  Call("ds_list_destroy", {R(0)});
  Call("ds_map_destroy", {R(0)});
  Call("ds_stack_destroy", {R(0)});
  // An id that was handed out once and is now free passes in silence for lists and maps, while the
  // other kind tried here, the stack, reports it.
  EXPECT_FALSE(Call("ds_list_destroy", {R(0)}).error);
  EXPECT_FALSE(Call("ds_map_destroy", {R(0)}).error);
  EXPECT_EQ(Call("ds_stack_destroy", {R(0)}).message, kMissing);
  // Beyond the table's count the list reports too.
  EXPECT_EQ(Call("ds_list_destroy", {R(5)}).message, kMissing);
}

TEST_F(DataStructures, ExistsByKindNumber) {
  Call("ds_list_create", {});
  // Kind 2 is the list, and id 0 exists in no other kind here. Kinds 0 and 7 answer 0 without a
  // report, as does a negative id. The last row shows that both arguments are brought to whole
  // numbers first.
  struct Case {
    double id, kind, want;
  } cases[] = {{0, 2, 1}, {0, 1, 0}, {0, 7, 0}, {0, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {0.4, 2.4, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(Real("ds_exists", {R(c.id), R(c.kind)}), c.want) << c.id << " " << c.kind;
}

// ---- The compare ----------------------------------------------------------------------------

TEST_F(DataStructures, CompareUnderThePrecision) {
  // The result is negative when a comes first. Numbers closer than the precision are equal, so 1
  // and 1.005 match at 0.01 but 1 and 1.0001 do not at 1e-08. A real comes before any text, and
  // "5" is not turned into a number. A text without characters behind it comes after "a", unlike
  // what an empty string would do.
  struct Case {
    GameValue a, b;
    double precision;
    int want;
  } cases[] = {
      {R(0.1), R(0.1000000001), 1e-08, 0},
      {R(1), R(1.0001), 1e-08, -1},
      {R(1.0001), R(1), 1e-08, 1},
      {R(1), R(1.005), 0.01, 0},
      {R(5), S("5"), 1e-08, -1},
      {S("5"), R(5), 1e-08, 1},
      {S("a"), S("b"), 1e-08, -1},
      {S("\xff"), S("a"), 1e-08, 1},  // unsigned bytes
      {NullText(), S("a"), 1e-08, 1},
  };
  for (Case& c : cases) {
    DS_SetPrecision(c.precision);
    EXPECT_EQ(DS_CompareValues(&c.a, &c.b), c.want) << c.a.Real() << " " << c.b.Real();
    // The compare is called directly and not through Call, so the row's texts still belong to the
    // row and are released here.
    Value_Free(&c.a);
    Value_Free(&c.b);
  }
  // The sign is dropped. A negative precision kept as given would make even equal numbers differ.
  Call("ds_set_precision", {R(-0.01)});
  EXPECT_EQ(DS_GetPrecision(), 0.01);
}

// ---- Stacks and queues -------------------------------------------------------------------------

TEST_F(DataStructures, StackPushPopTop) {
  Call("ds_stack_create", {});
  EXPECT_EQ(Real("ds_stack_pop", {R(0)}), 0);  // empty: real 0, no report
  for (double v : {1, 2, 3}) Call("ds_stack_push", {R(0), R(v)});
  EXPECT_EQ(Real("ds_stack_pop", {R(0)}), 3);
  EXPECT_EQ(Real("ds_stack_top", {R(0)}), 2);
  EXPECT_EQ(Real("ds_stack_size", {R(0)}), 2);
  // Clearing gives the capacity back completely, and the next push starts again with a block of
  // 16.
  Call("ds_stack_clear", {R(0)});
  EXPECT_EQ(DS_Stacks().Get(0)->capacity, 0);
  Call("ds_stack_push", {R(0), S("x")});
  EXPECT_EQ(DS_Stacks().Get(0)->capacity, 16);
  EXPECT_EQ(Text("ds_stack_top", {R(0)}), "x");
}

TEST_F(DataStructures, QueueMovesLiveValuesOnlyPastHalfway) {
  Call("ds_queue_create", {});
  EXPECT_EQ(Real("ds_queue_dequeue", {R(0)}), 0);
  for (int i = 0; i < 40; ++i) Call("ds_queue_enqueue", {R(0), R(i)});
  // The live values are moved to the front once the head is above 16 and also above half the tail.
  // At 17 of 40 the second condition fails. At 21 both hold, so the 19 remaining values move down,
  // leaving head 0 and tail 19.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Real("ds_queue_dequeue", {R(0)}), i);
  CDS_Queue* q = DS_Queues().Get(0);
  EXPECT_EQ(q->head, 17);  // 17 is not above 40 / 2
  for (int i = 17; i < 21; ++i) EXPECT_EQ(Real("ds_queue_dequeue", {R(0)}), i);
  EXPECT_EQ(q->head, 0);
  EXPECT_EQ(q->tail, 19);
  EXPECT_EQ(Real("ds_queue_head", {R(0)}), 21);
  EXPECT_EQ(Real("ds_queue_tail", {R(0)}), 39);
  for (int i = 21; i < 40; ++i) EXPECT_EQ(Real("ds_queue_dequeue", {R(0)}), i);
  EXPECT_EQ(Real("ds_queue_empty", {R(0)}), 1);

  // Past half of 30, but a head of 16 is not above 16: nothing moves yet.
  Call("ds_queue_create", {});
  for (int i = 0; i < 30; ++i) Call("ds_queue_enqueue", {R(1), R(i)});
  for (int i = 0; i < 16; ++i) Call("ds_queue_dequeue", {R(1)});
  EXPECT_EQ(DS_Queues().Get(1)->head, 16);
  // The seventeenth dequeue takes the head to 17, above 16 and above 15, so the remaining 13
  // values move to the front.
  Call("ds_queue_dequeue", {R(1)});
  EXPECT_EQ(DS_Queues().Get(1)->head, 0);
  EXPECT_EQ(DS_Queues().Get(1)->tail, 13);
}

TEST_F(DataStructures, CopyOfAFullQueueKeepsItsTail) {
  Call("ds_queue_create", {});
  Call("ds_queue_create", {});
  // Sixteen values fill the first block exactly, so the tail stands at the capacity. A copy that
  // stopped one short would lose the value 15. The destination is the first argument.
  for (int i = 0; i < 16; ++i) Call("ds_queue_enqueue", {R(0), R(i)});
  Call("ds_queue_copy", {R(1), R(0)});
  EXPECT_EQ(Real("ds_queue_tail", {R(1)}), 15);
  EXPECT_EQ(Real("ds_queue_size", {R(1)}), 16);
  EXPECT_EQ(Call("ds_queue_copy", {R(1), R(9)}).message, kMissing);
}

TEST_F(DataStructures, QueueEntryPointsForOtherModules) {
  Call("ds_queue_create", {});
  Call("ds_queue_enqueue", {R(0), S("cb")});
  Call("ds_queue_enqueue", {R(0), R(2)});
  EXPECT_EQ(DS_QueueSize(0), 2);
  // A missing queue counts as empty here and nothing is reported, unlike ds_queue_size with a
  // script.
  EXPECT_EQ(DS_QueueSize(-1), 0);
  GameValue out{};
  // The value leaves the queue and passes to the caller, who has to free its text.
  DS_QueueDequeueInto(0, &out);
  EXPECT_STREQ(out.Text(), "cb");
  Value_Free(&out);
  DS_QueueClear(0);
  EXPECT_EQ(DS_QueueSize(0), 0);
}

// ---- Lists --------------------------------------------------------------------------------------

TEST_F(DataStructures, ListGrowsBySixteenThenByAnEighth) {
  // The list is used without a table or an id, so the capacity can be followed after each add. Up
  // to 144 each step is 16. From there an eighth is more: 144 + 18 is 162, 162 + 20 is 182 and 182
  // + 22 is 204.
  CDS_List list;
  std::vector<int32_t> seen;
  GameValue v = Value_Real(1);
  for (int i = 0; i < 200; ++i) {
    list.Add(&v);
    if (seen.empty() || seen.back() != list.capacity) seen.push_back(list.capacity);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
}

// The storage behind the capacity grows with the elements: a list of a few
// holds a small block, and adds and inserts at any count keep every element.
TEST_F(DataStructures, AListOfAFewElementsHoldsASmallBlock) {
  // The limits are on the real storage, not on the reported capacity, which already jumps to 16
  // with the first element. Five elements may take 8 slots, whether they came by adds, by inserts
  // or by both.
  struct Case {
    int adds;
    int inserts;  // then at the front
    size_t most_storage;
  } cases[] = {{1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {5, 0, 8}, {2, 3, 8}, {17, 0, 32}, {0, 5, 8}, {130, 10, 256}};
  for (const Case& c : cases) {
    CDS_List list;
    std::vector<double> want;
    for (int i = 0; i < c.adds; ++i) {
      GameValue v = Value_Real(i);
      list.Add(&v);
      want.push_back(i);
    }
    for (int i = 0; i < c.inserts; ++i) {
      GameValue v = Value_Real(-1 - i);
      // Inserting at the front moves every element, so a move that ignored the end of the smaller
      // storage would show in the comparison with the plain vector.
      list.Insert(0, &v);
      want.insert(want.begin(), -1 - i);
    }
    ASSERT_EQ(list.Size(), c.adds + c.inserts);
    // Three bounds hold together: the storage covers the elements, stays within the row's limit
    // and does not pass the capacity that is reported.
    EXPECT_GE(list.items.size(), static_cast<size_t>(list.Size())) << c.adds << "+" << c.inserts;
    EXPECT_LE(list.items.size(), c.most_storage) << c.adds << "+" << c.inserts;
    EXPECT_LE(list.items.size(), static_cast<size_t>(list.capacity)) << c.adds << "+" << c.inserts;
    for (int i = 0; i < list.Size(); ++i) EXPECT_EQ(list.Get(i)->real, want[static_cast<size_t>(i)]) << i;
  }
}

// The list goes from {1} to {1, 2} by the insert at its size. Indexes 3 and -1 change nothing, and
// the insert at 0 gives {0, 1, 2}. The replace and delete at 3, one past the last element, must
// not append, fail or report.
TEST_F(DataStructures, ListInsertReplaceDeleteOutsideDoNothing) {
  Call("ds_list_create", {});
  Call("ds_list_add", {R(0), R(1)});
  Call("ds_list_insert", {R(0), R(1), R(2)});   // at the size: appends
  Call("ds_list_insert", {R(0), R(3), R(9)});   // beyond: nothing
  Call("ds_list_insert", {R(0), R(-1), R(9)});
  Call("ds_list_insert", {R(0), R(0), R(0)});
  Call("ds_list_replace", {R(0), R(3), R(9)});
  Call("ds_list_delete", {R(0), R(3)});
  EXPECT_EQ(ListReals(0), (std::vector<double>{0, 1, 2}));
  Call("ds_list_delete", {R(0), R(1)});
  Call("ds_list_replace", {R(0), R(0), R(5)});
  EXPECT_EQ(ListReals(0), (std::vector<double>{5, 2}));
  // A position past the end reads as real 0 with no report, so a script cannot tell it from a
  // stored 0.
  EXPECT_EQ(Real("ds_list_find_value", {R(0), R(2)}), 0);
  // The search uses the compare under the precision: 2.0000000001 finds the 2 at position 1.
  EXPECT_EQ(Real("ds_list_find_index", {R(0), R(2.0000000001)}), 1);
}

TEST_F(DataStructures, ListSortKeepsOrShufflesEqualsByDirection) {
  // Descending is not just ascending with another sign for equal values. 1 and 1.000000001 are
  // equal under the precision, and ascending keeps them as added while descending turns them
  // round. An ascending argument of 0.5 still counts as true.
  struct Case {
    std::vector<GameValue> items;
    double ascending;
    std::vector<std::string> want;  // each element as text
  };
  // Elements can be of either kind, so this uses Call and looks at the kind itself. Ten
  // significant digits are just enough to tell 1.000000001 from 1.
  auto texts = [](double id) {
    std::vector<std::string> out;
    int n = static_cast<int>(Real("ds_list_size", {R(id)}));
    for (int i = 0; i < n; ++i) {
      CallResult r = Call("ds_list_find_value", {R(id), R(i)});
      char area[64];
      std::snprintf(area, sizeof area, "%.10g", r.real);
      out.push_back(r.kind == VALUE_STRING ? r.text : area);
    }
    return out;
  };
  Case cases[] = {
      {{R(3), S("b"), R(1), S("a")}, 1, {"1", "3", "a", "b"}},
      {{R(3), S("b"), R(1), S("a")}, 0, {"b", "a", "3", "1"}},
      {{R(1), R(1.000000001)}, 0, {"1.000000001", "1"}},
      {{R(1), R(1.000000001)}, 1, {"1", "1.000000001"}},
      {{R(2), R(1)}, 0.5, {"1", "2"}},
  };
  for (Case& c : cases) {
    double id = Real("ds_list_create", {});
    for (GameValue& v : c.items) Call("ds_list_add", {R(id), v});
    Call("ds_list_sort", {R(id), R(c.ascending)});
    EXPECT_EQ(texts(id), c.want) << "ascending " << c.ascending;
  }
}

TEST_F(DataStructures, MarkedListsAreDestroyedByClearNotByDelete) {
  double outer = Real("ds_list_create", {});
  double inner = Real("ds_list_create", {});
  double other = Real("ds_list_create", {});
  Call("ds_list_add", {R(outer), R(inner)});
  Call("ds_list_add", {R(outer), R(other)});
  // Marking returns the element's number and turns the element into an owning reference. The
  // number must already be in the list, as the built-in is given just the position.
  EXPECT_EQ(Real("ds_list_mark_as_list", {R(outer), R(0)}), inner);
  Call("ds_list_mark_as_list", {R(outer), R(1)});
  // A marked element is no longer a plain real.
  EXPECT_EQ(Real("ds_list_find_index", {R(outer), R(inner)}), -1);
  EXPECT_EQ(Real("ds_list_find_value", {R(outer), R(0)}), inner);
  double copy = Real("ds_list_create", {});
  Call("ds_list_copy", {R(copy), R(outer)});
  // Removing a marked element drops the reference but leaves the list it named alive, so from here
  // on the script has to destroy it. Clearing, in contrast, destroys what the remaining marks
  // name.
  Call("ds_list_delete", {R(outer), R(1)});
  EXPECT_EQ(Real("ds_exists", {R(other), R(2)}), 1);
  Call("ds_list_clear", {R(outer)});
  EXPECT_EQ(Real("ds_exists", {R(inner), R(2)}), 0);
  EXPECT_EQ(Real("ds_exists", {R(outer), R(2)}), 1);
  // The copy carried the mark over, and it still does so after the list it names is gone.
  // Destroying a list must therefore cope with marks that name a structure already freed.
  EXPECT_EQ(DS_Lists().Get(static_cast<int32_t>(copy))->items[0].kind, VALUE_DS_LIST_FLAG);
}

TEST_F(DataStructures, StructuresThatOwnThemselvesAreFreedOnce) {
  // A list marking its own id, and a list and a map owning each other.
  double self = Real("ds_list_create", {});
  Call("ds_list_add", {R(self), R(self)});
  Call("ds_list_mark_as_list", {R(self), R(0)});
  Call("ds_list_destroy", {R(self)});
  EXPECT_EQ(Real("ds_exists", {R(self), R(2)}), 0);

  double l = Real("ds_list_create", {});
  double m = Real("ds_map_create", {});
  Call("ds_list_add", {R(l), R(m)});
  Call("ds_list_mark_as_map", {R(l), R(0)});
  Call("ds_map_add_list", {R(m), S("back"), R(l)});
  // Clearing the map destroys the list it owns, and that list owns the map, so the map itself goes
  // too although it was asked just to be cleared. The clear must not touch the map's memory after
  // that point.
  Call("ds_map_clear", {R(m)});
  EXPECT_EQ(Real("ds_exists", {R(l), R(2)}), 0);
  EXPECT_EQ(Real("ds_exists", {R(m), R(1)}), 0);
}

// ---- Maps ---------------------------------------------------------------------------------------

TEST_F(DataStructures, MapAddAndReplaceResults) {
  // Adding a key that is there gives 0 and keeps the old value. Replacing a key that is absent
  // also gives 0 but does add it, which is why the size is 2. The result alone thus does not say
  // whether anything was stored.
  Call("ds_map_create", {});
  EXPECT_EQ(Real("ds_map_add", {R(0), S("a"), R(1)}), 1);
  EXPECT_EQ(Real("ds_map_add", {R(0), S("a"), R(2)}), 0);
  EXPECT_EQ(Real("ds_map_find_value", {R(0), S("a")}), 1);
  EXPECT_EQ(Real("ds_map_replace", {R(0), S("a"), R(3)}), 1);
  EXPECT_EQ(Real("ds_map_find_value", {R(0), S("a")}), 3);
  EXPECT_EQ(Real("ds_map_replace", {R(0), S("b"), R(4)}), 0);
  EXPECT_EQ(Real("ds_map_size", {R(0)}), 2);
  // Keys keep their kind and their exact number: 1 and "1" are two entries, and an entry under -0
  // is not found by asking for 0. Map keys do not follow the compare that the list search uses.
  Call("ds_map_add", {R(0), R(1), S("real key")});
  Call("ds_map_add", {R(0), S("1"), S("text key")});
  Call("ds_map_add", {R(0), R(-0.0), S("minus zero")});
  EXPECT_EQ(Text("ds_map_find_value", {R(0), R(1)}), "real key");
  EXPECT_EQ(Text("ds_map_find_value", {R(0), S("1")}), "text key");
  EXPECT_EQ(Real("ds_map_exists", {R(0), R(0)}), 0);
  Call("ds_map_delete", {R(0), S("a")});
  EXPECT_EQ(Real("ds_map_exists", {R(0), S("a")}), 0);
  EXPECT_EQ(Real("ds_map_find_value", {R(0), S("a")}), 0);
}

TEST_F(DataStructures, KeysWhoseHashesCollideStayTwoKeys) {
  // Two texts of one length that collide still collide with the same tail: a
  // pair held in the nodes' own bytes, and a pair too long for them.
  const std::string tail(30, 'x');
  for (const auto& [a, b] : {std::pair<std::string, std::string>{"uejgtcuo", "iiwucoup"},
                             {"uejgtcuo" + tail, "iiwucoup" + tail}}) {
    // If the hash function changes, this pair may stop colliding and the rest would pass without
    // testing anything, so the collision itself is checked first.
    ASSERT_EQ(CRC32_String(a.c_str()), CRC32_String(b.c_str())) << a;
    const double m = Real("ds_map_create", {});
    EXPECT_EQ(Real("ds_map_add", {R(m), S(a), R(1)}), 1) << a;
    EXPECT_EQ(Real("ds_map_add", {R(m), S(b), R(2)}), 1) << a;
    EXPECT_EQ(Real("ds_map_find_value", {R(m), S(a)}), 1) << a;
    EXPECT_EQ(Real("ds_map_find_value", {R(m), S(b)}), 2) << a;
    // Deleting by hash alone could take the wrong entry of the pair. The first key must still be
    // there afterwards.
    Call("ds_map_delete", {R(m), S(b)});
    EXPECT_EQ(Real("ds_map_exists", {R(m), S(a)}), 1) << a;
    EXPECT_EQ(Real("ds_map_exists", {R(m), S(b)}), 0) << a;
  }
}

TEST_F(DataStructures, MapWalkFollowsBucketsThenInsertion) {
  Call("ds_map_create", {});
  const char* keys[] = {"a", "b", "zebra", "key 7", "x"};
  for (const char* k : keys) Call("ds_map_add", {R(0), S(k), R(1)});
  // The expected order is built apart from the map: the low 12 bits of the hash choose one of 4096
  // buckets, and the stable sort keeps keys of the same bucket in the order they were added.
  std::vector<std::pair<uint32_t, std::string>> want;
  for (const char* k : keys) want.push_back({CRC32_String(k) & 4095u, k});
  std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> walked;
  CallResult r = Call("ds_map_find_first", {R(0)});
  // Running off the end gives a real 0 in place of a key. All the keys are strings, so a change of
  // kind ends the loop.
  while (r.kind == VALUE_STRING) {
    walked.push_back(r.text);
    r = Call("ds_map_find_next", {R(0), S(r.text)});
  }
  ASSERT_EQ(walked.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(walked[i], want[i].second) << i;
  EXPECT_EQ(Text("ds_map_find_last", {R(0)}), want.back().second);
  EXPECT_EQ(Text("ds_map_find_previous", {R(0), S(want[1].second)}), want[0].second);
  EXPECT_EQ(Real("ds_map_find_previous", {R(0), S(want[0].second)}), 0);
  // A key that is not in the map has no neighbours, so the answer is the same 0 that marks the end
  // of the walk.
  EXPECT_EQ(Real("ds_map_find_next", {R(0), S("absent")}), 0);
}

TEST_F(DataStructures, AMapMadeWithABucketCountWalksThoseBuckets) {
  // Only code that calls the routine directly can pass the count.
  double m = Real("ds_map_create", {R(16.9)});
  EXPECT_EQ(DS_Maps().Get(static_cast<int32_t>(m))->BucketCount(), 16);
  const char* keys[] = {"a", "b", "c", "d", "e", "f"};
  for (const char* k : keys) Call("ds_map_add", {R(m), S(k), R(1)});
  std::vector<std::pair<uint32_t, std::string>> want;
  for (const char* k : keys) want.push_back({CRC32_String(k) & 15u, k});
  std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
  EXPECT_EQ(Text("ds_map_find_first", {R(m)}), want.front().second);
  EXPECT_EQ(Text("ds_map_find_last", {R(m)}), want.back().second);
}

TEST_F(DataStructures, NestedIdsAreChecked) {
  Call("ds_map_create", {});
  for (int i = 0; i < 4; ++i) Call("ds_list_create", {});
  // The id is truncated for the check: 3.7 names list 3, whereas rounding would give 4, which does
  // not exist. The number is stored as given, fraction included, with the mark in its kind.
  EXPECT_EQ(Real("ds_map_add_list", {R(0), S("l"), R(3.7)}), 1);
  const MapEntry* e = DS_Maps().Get(0)->FindFirst();
  EXPECT_EQ(e->value.kind, VALUE_DS_LIST_FLAG);
  EXPECT_EQ(e->value.real, 3.7);
  EXPECT_EQ(Real("ds_map_find_value", {R(0), S("l")}), 3.7);  // marks cleared
  // A text is refused even when it spells the id of a living list. The map check fails because id
  // 4 names no map.
  EXPECT_EQ(Call("ds_map_add_list", {R(0), S("m"), S("3")}).message, "Invalid list index for value");
  EXPECT_EQ(Call("ds_map_add_map", {R(0), S("m"), R(4)}).message, "Invalid map index for value");
  // None of the refused adds may leave an entry behind. The replace with the destroyed list 2 is
  // refused as well.
  EXPECT_EQ(Real("ds_map_size", {R(0)}), 1);
  Call("ds_list_destroy", {R(2)});
  EXPECT_EQ(Call("ds_map_replace_list", {R(0), S("l"), R(2)}).message, "Invalid list index for value");
  // Both the map and the list are missing here, and the missing map is what gets reported.
  EXPECT_EQ(Call("ds_map_add_list", {R(5), S("k"), R(2)}).message, kMissing);
}

TEST_F(DataStructures, DestroyingAMapDestroysWhatItOwnsButNotWhatACopyNames) {
  double m = Real("ds_map_create", {});
  double copy = Real("ds_map_create", {});
  double l = Real("ds_list_create", {});
  Call("ds_map_add_list", {R(m), S("l"), R(l)});
  // A copied map does not own the nested list, so destroying the copy first must leave the list
  // for the original. If both owned it, the original would be left naming a freed id that might
  // already belong to another list.
  Call("ds_map_copy", {R(copy), R(m)});
  Call("ds_map_destroy", {R(copy)});
  EXPECT_EQ(Real("ds_exists", {R(l), R(2)}), 1);
  Call("ds_map_destroy", {R(m)});
  EXPECT_EQ(Real("ds_exists", {R(l), R(2)}), 0);
}

TEST_F(DataStructures, AsynchronousResultMaps) {
  // A pair with a null text gives a real and one with a text gives a string. The key "id" comes
  // twice, and as with ds_map_add the first value, 7, stays, so the map has two entries.
  std::vector<DSMapPair> pairs{{"id", 7, nullptr}, {"status", 0, "ok"}, {"id", 9, nullptr}};
  int32_t id = DS_CreateMapFromPairs(pairs);
  EXPECT_EQ(Real("ds_map_size", {R(id)}), 2);
  EXPECT_EQ(Real("ds_map_find_value", {R(id), S("id")}), 7);
  EXPECT_EQ(Text("ds_map_find_value", {R(id), S("status")}), "ok");
  DS_MapAddReal(id, "http_status", 200);
  DS_MapAddString(id, "result", "body");
  // No map has this id, and the add must pass without a report or a crash, as a result may arrive
  // after its map was destroyed.
  DS_MapAddReal(id + 5, "ignored", 1);
  EXPECT_EQ(Real("ds_map_find_value", {R(id), S("http_status")}), 200);
  EXPECT_EQ(Text("ds_map_find_value", {R(id), S("result")}), "body");
}

// ---- Priority queues --------------------------------------------------------------------------------

TEST_F(DataStructures, PriorityTiesGoToTheLowestIndex) {
  Call("ds_priority_create", {});
  // "b" and "c" share priority 1. The one added first is found and deleted first, so the delete
  // has to keep the order of the values behind it.
  Call("ds_priority_add", {R(0), S("a"), R(5)});
  Call("ds_priority_add", {R(0), S("b"), R(1)});
  Call("ds_priority_add", {R(0), S("c"), R(1)});
  EXPECT_EQ(Text("ds_priority_find_min", {R(0)}), "b");
  EXPECT_EQ(Text("ds_priority_delete_min", {R(0)}), "b");
  EXPECT_EQ(Text("ds_priority_delete_min", {R(0)}), "c");
  EXPECT_EQ(Text("ds_priority_find_max", {R(0)}), "a");
  EXPECT_EQ(Real("ds_priority_find_priority", {R(0), S("a")}), 5);
  // This takes "a", the last value. Deleting from the empty queue then gives 0 and no report.
  Call("ds_priority_delete_max", {R(0)});
  EXPECT_EQ(Real("ds_priority_delete_max", {R(0)}), 0);

  Call("ds_priority_create", {});
  // Priorities go through the same compare as lists. The text "high" is above the real 100, so "x"
  // is the maximum, and 1 and 1.000000001 are a tie that goes to the earlier value, 0.3.
  Call("ds_priority_add", {R(1), S("x"), S("high")});
  Call("ds_priority_add", {R(1), S("y"), R(100)});
  Call("ds_priority_add", {R(1), R(0.3), R(1)});
  Call("ds_priority_add", {R(1), S("z"), R(1.000000001)});
  EXPECT_EQ(Text("ds_priority_find_max", {R(1)}), "x");
  EXPECT_EQ(Real("ds_priority_find_min", {R(1)}), 0.3);
  // The sum is not exactly 0.3 as a double, yet it finds the value, because values are matched
  // under the precision too. With 0.3 raised to 9 and "y" gone, "z" is the new minimum.
  Call("ds_priority_change_priority", {R(1), R(0.1 + 0.2), R(9)});
  EXPECT_EQ(Real("ds_priority_find_priority", {R(1), R(0.3)}), 9);
  Call("ds_priority_delete_value", {R(1), S("y")});
  EXPECT_EQ(Real("ds_priority_size", {R(1)}), 3);
  EXPECT_EQ(Text("ds_priority_find_min", {R(1)}), "z");
}

// ---- Grids ---------------------------------------------------------------------------------------------

class Grids : public DataStructures {
 protected:
  // The capture points at the member string, so it is set once the base fixture is ready and taken
  // away before the string goes out of life with the fixture.
  void SetUp() override {
    DataStructures::SetUp();
    Console_SetCapture(&console_);
  }
  void TearDown() override {
    Console_SetCapture(nullptr);
    DataStructures::TearDown();
  }
  // A w x h grid with cell (x, y) = 10 x + y.
  double Numbered(int w, int h) {
    // The number tells which cell it came from, as 34 is x 3 and y 4. This holds while the height
    // is at most 10, since a larger y would run into the next column's numbers.
    double g = Real("ds_grid_create", {R(w), R(h)});
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) Call("ds_grid_set", {R(g), R(x), R(y), R(10 * x + y)});
    return g;
  }
  double Get(double g, int x, int y) { return Real("ds_grid_get", {R(g), R(x), R(y)}); }
  std::string console_;
};

TEST_F(Grids, OutOfBoundsCellsWriteToTheConsole) {
  double g = Real("ds_grid_create", {R(5), R(3)});
  // An index outside the grid is no script error: the call goes on and the console gets one line
  // with the cell and the size. A read gives 0, and the direct routine gives a null pointer that
  // its caller has to test.
  CallResult set = Call("ds_grid_set", {R(g), R(5), R(0), R(1)});
  EXPECT_FALSE(set.error);
  EXPECT_NE(console_.find("Grid 0, index out of bounds writing [5,0] - size is [5,3]\n"), std::string::npos);
  EXPECT_EQ(Get(g, 0, 3), 0);
  EXPECT_NE(console_.find("Grid 0, index out of bounds reading [0,3] - size is [5,3]\n"), std::string::npos);
  EXPECT_EQ(F_DsGridGet(0, -1, 0), nullptr);
}

TEST_F(Grids, RegionsAndDisksClipAndCover) {
  double g = Real("ds_grid_create", {R(5), R(5)});
  // The corners come in the wrong order and partly outside. They are sorted to x 1 to 3 and y -2
  // to 9, and then y is cut to the rows 0 to 4.
  Call("ds_grid_set_region", {R(g), R(3), R(-2), R(1), R(9), R(1)});
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) EXPECT_EQ(Get(g, x, y), (x >= 1 && x <= 3) ? 1 : 0) << x << "," << y;
  Call("ds_grid_clear", {R(g), R(0)});
  // Radius 1 takes the centre and its four neighbours. The diagonal cells are about 1.41 away and
  // stay 0, so five cells are set and their sum is 35.
  Call("ds_grid_set_disk", {R(g), R(2), R(2), R(1), R(7)});
  int set = 0;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y) set += Get(g, x, y) == 7;
  EXPECT_EQ(set, 5);
  for (auto [x, y] : {std::pair{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}) EXPECT_EQ(Get(g, x, y), 7);
  EXPECT_EQ(Real("ds_grid_get_disk_sum", {R(g), R(2), R(2), R(1)}), 35);
  // The add makes 20 cells 1 and the five disk cells 8. The disk of radius 0.5 holds the centre
  // alone, which becomes 24, so the sum is 20 + 32 + 24 = 76.
  Call("ds_grid_add_region", {R(g), R(0), R(0), R(4), R(4), R(1)});
  Call("ds_grid_multiply_disk", {R(g), R(2), R(2), R(0.5), R(3)});
  EXPECT_EQ(Get(g, 2, 2), 24);
  EXPECT_EQ(Real("ds_grid_get_sum", {R(g), R(0), R(0), R(4), R(4)}), 20 + 4 * 8 + 24);
  EXPECT_EQ(Real("ds_grid_get_max", {R(g), R(0), R(0), R(4), R(4)}), 24);
  EXPECT_EQ(Real("ds_grid_get_min", {R(g), R(0), R(0), R(4), R(4)}), 1);
}

TEST_F(Grids, StringCellsAddAndStatisticsSkipThem) {
  double g = Real("ds_grid_create", {R(2), R(1)});
  // The cell starts as real 0, so the first text takes its place and the second is joined to it.
  // Multiplying leaves a text alone.
  Call("ds_grid_add", {R(g), R(0), R(0), S("ab")});
  Call("ds_grid_add", {R(g), R(0), R(0), S("cd")});
  Call("ds_grid_multiply", {R(g), R(0), R(0), R(2)});
  EXPECT_EQ(Text("ds_grid_get", {R(g), R(0), R(0)}), "abcd");
  Call("ds_grid_set", {R(g), R(1), R(0), S("x")});
  // With no number in the region the results are the values the search for a maximum and a minimum
  // starts from. The mean must give 0 here and not divide by a count of zero.
  EXPECT_EQ(Real("ds_grid_get_max", {R(g), R(0), R(0), R(1), R(0)}), -100000000);
  EXPECT_EQ(Real("ds_grid_get_min", {R(g), R(0), R(0), R(1), R(0)}), 100000000);
  EXPECT_EQ(Real("ds_grid_get_mean", {R(g), R(0), R(0), R(1), R(0)}), 0);
  EXPECT_EQ(Real("ds_grid_get_sum", {R(g), R(0), R(0), R(1), R(0)}), 0);
  // A join longer than any fixed buffer stays whole.
  std::string long_text(3000, 'q');
  Call("ds_grid_add", {R(g), R(0), R(0), S(long_text)});
  EXPECT_EQ(Text("ds_grid_get", {R(g), R(0), R(0)}), "abcd" + long_text);
}

TEST_F(Grids, SearchFindsTheFirstCellColumnByColumn) {
  double g = Real("ds_grid_create", {R(4), R(3)});
  // The order of the search decides the answer. Going row by row would meet (3,0) first, while
  // column by column meets (0,2), so x is 0 and y is 2.
  Call("ds_grid_set", {R(g), R(3), R(0), S("v")});
  Call("ds_grid_set", {R(g), R(0), R(2), S("v")});
  EXPECT_EQ(Real("ds_grid_value_exists", {R(g), R(0), R(0), R(3), R(2), S("v")}), 1);
  EXPECT_EQ(Real("ds_grid_value_x", {R(g), R(0), R(0), R(3), R(2), S("v")}), 0);
  EXPECT_EQ(Real("ds_grid_value_y", {R(g), R(0), R(0), R(3), R(2), S("v")}), 2);
  EXPECT_EQ(Real("ds_grid_value_exists", {R(g), R(1), R(0), R(2), R(2), S("v")}), 0);
  EXPECT_EQ(Real("ds_grid_value_disk_x", {R(g), R(3), R(0), R(0.5), S("v")}), 3);
  EXPECT_EQ(Real("ds_grid_value_disk_exists", {R(g), R(2), R(1), R(0.5), S("v")}), 0);
}

TEST_F(Grids, SortMovesWholeRowsAndWantsThreeReals) {
  double g = Real("ds_grid_create", {R(2), R(3)});
  // Column 0 holds 3, "a" and 1. Sorted, the text comes first, not last as in a list, and column 1
  // shows that whole rows moved: 101, 102, 100.
  Call("ds_grid_set", {R(g), R(0), R(0), R(3)});
  Call("ds_grid_set", {R(g), R(0), R(1), S("a")});
  Call("ds_grid_set", {R(g), R(0), R(2), R(1)});
  for (int y = 0; y < 3; ++y) Call("ds_grid_set", {R(g), R(1), R(y), R(100 + y)});
  Call("ds_grid_sort", {R(g), R(0), R(1)});
  EXPECT_EQ(Text("ds_grid_get", {R(g), R(0), R(0)}), "a");
  EXPECT_EQ(Get(g, 0, 1), 1);
  EXPECT_EQ(Get(g, 0, 2), 3);
  EXPECT_EQ(Get(g, 1, 0), 101);
  EXPECT_EQ(Get(g, 1, 1), 102);
  EXPECT_EQ(Get(g, 1, 2), 100);
  Call("ds_grid_sort", {R(g), R(0), R(0.5)});  // not above 0.5: descending
  EXPECT_EQ(Get(g, 0, 0), 3);
  EXPECT_EQ(Get(g, 0, 1), 1);
  // The order is descending at this point, so an ascending sort that did run would move the 3 away
  // from the top. The two calls that must do nothing are told apart from working ones by that.
  Call("ds_grid_sort", {R(g), R(0), S("1")});  // not three reals: nothing
  EXPECT_EQ(Get(g, 0, 0), 3);
  Call("ds_grid_sort", {R(g), R(5), R(1)});     // no such column
  EXPECT_EQ(Get(g, 0, 0), 3);
}

TEST_F(Grids, GridRegionCopiesReadBeforeTheyWrite) {
  double g = Real("ds_grid_create", {R(5), R(1)});
  for (int x = 0; x < 5; ++x) Call("ds_grid_set", {R(g), R(x), R(0), R(x + 1)});
  // Source and destination are the same grid and overlap. Copying cell by cell from the left would
  // spread the first 1 over the whole row, so the source cells have to be read before any is
  // written.
  Call("ds_grid_set_grid_region", {R(g), R(g), R(0), R(0), R(3), R(0), R(1), R(0)});
  std::vector<double> row;
  for (int x = 0; x < 5; ++x) row.push_back(Get(g, x, 0));
  EXPECT_EQ(row, (std::vector<double>{1, 1, 2, 3, 4}));

  double s = Numbered(5, 5);
  double d = Real("ds_grid_create", {R(5), R(5)});
  // The target starts at (-2,-1), so source cells that fall outside are dropped: (2,1) lands on
  // (0,0) as 21 and (4,4) on (2,3) as 44. Column 3 gets nothing and stays 0.
  Call("ds_grid_set_grid_region", {R(d), R(s), R(0), R(0), R(4), R(4), R(-2), R(-1)});
  EXPECT_EQ(Get(d, 0, 0), 21);
  EXPECT_EQ(Get(d, 2, 3), 44);
  EXPECT_EQ(Get(d, 3, 0), 0);
  // One source cell holding 0 is added to 21, so the result must stay 21 and not be replaced by
  // the source.
  Call("ds_grid_add_grid_region", {R(d), R(s), R(0), R(0), R(0), R(0), R(0), R(0)});
  EXPECT_EQ(Get(d, 0, 0), 21);
  EXPECT_EQ(Call("ds_grid_set_grid_region", {R(d), R(9), R(0), R(0), R(1), R(1), R(0), R(0)}).message, kMissing);
}

TEST_F(Grids, ResizeKeepsHiddenRowsButNotColumns) {
  double g = Numbered(5, 5);
  // A smaller height just hides rows, and growing again shows the old 34. A smaller width drops
  // columns for good, so the same cell later reads 0, while column 1 still has its 14.
  Call("ds_grid_resize", {R(g), R(5), R(2)});
  EXPECT_EQ(Real("ds_grid_height", {R(g)}), 2);
  Call("ds_grid_resize", {R(g), R(5), R(5)});
  EXPECT_EQ(Get(g, 3, 4), 34);
  Call("ds_grid_resize", {R(g), R(2), R(5)});
  Call("ds_grid_resize", {R(g), R(5), R(5)});
  EXPECT_EQ(Get(g, 3, 4), 0);
  EXPECT_EQ(Get(g, 1, 4), 14);
  // A zero dimension is a fatal error here, though ds_grid_create takes it, and the grid must keep
  // its size.
  CallResult bad = Call("ds_grid_resize", {R(g), R(0), R(5)});
  EXPECT_TRUE(bad.fatal);
  EXPECT_EQ(bad.message, "Error: Can not resize a grid with a dimension of 0\n");
  EXPECT_EQ(Real("ds_grid_width", {R(g)}), 5);
}

TEST_F(Grids, SizesBeyondTheLargestBlockAreRefusedBeforeAnyGrowth) {
  // A cell takes 16 bytes, so 134217728 of them make 2 GiB, and 65536 x 2048 is the same count
  // spread over columns. The product must be worked out wide enough that it cannot overflow into a
  // small number and pass.
  struct Case {
    double w, h;
    bool refused;
  } cases[] = {
      {100000, 100000, true},      // 160 GB of cells
      {2147483647, 2, true},
      {2e9, 0, true},              // the column table alone
      {1, 134217728, true},        // one column just past 2 GiB
      {65536, 2048, true},
      {1000, 1000, false},
      {0, 2e9, false},             // no columns, nothing to hold
      {1, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // A refusal is fatal and gives -1 in place of an id. It has to come before any memory is asked
    // for, as some rows are far too large for any try.
    CallResult made = Call("ds_grid_create", {R(c.w), R(c.h)});
    EXPECT_EQ(made.fatal, c.refused);
    if (c.refused) {
      EXPECT_EQ(made.real, -1);
      EXPECT_NE(made.message.find("ds_grid_create: a grid of"), std::string::npos) << made.message;
    } else {
      EXPECT_EQ(Real("ds_grid_width", {R(made.real)}), std::max(c.w, 0.0));
      Call("ds_grid_destroy", {R(made.real)});
    }

    double g = Numbered(2, 2);
    CallResult resized = Call("ds_grid_resize", {R(g), R(c.w), R(c.h)});
    // Rows with a zero dimension can be created but not resized to, so the resize checks leave
    // them out.
    if (c.w <= 0 || c.h <= 0) continue;  // the zero-dimension error of its own
    EXPECT_EQ(resized.fatal, c.refused);
    if (c.refused) {
      EXPECT_NE(resized.message.find("ds_grid_resize: a grid of"), std::string::npos) << resized.message;
      // The refused resize must leave the old size and the old cells, here 11 at (1,1).
      EXPECT_EQ(Real("ds_grid_width", {R(g)}), 2);
      EXPECT_EQ(Get(g, 1, 1), 11);
    } else {
      EXPECT_EQ(Real("ds_grid_height", {R(g)}), c.h);
    }
    Call("ds_grid_destroy", {R(g)});
  }
}

TEST_F(Grids, CopyTakesTheSourceSize) {
  double s = Numbered(2, 3);
  double d = Numbered(4, 4);
  // The destination shrinks from 4 x 4 to the source's 2 x 3, and its cells take the source's
  // numbers. The rows below the new height are hidden but not cleared, which the resize further
  // down shows.
  Call("ds_grid_copy", {R(d), R(s)});
  EXPECT_EQ(Real("ds_grid_width", {R(d)}), 2);
  EXPECT_EQ(Real("ds_grid_height", {R(d)}), 3);
  EXPECT_EQ(Get(d, 1, 2), 12);
  Call("ds_grid_resize", {R(d), R(2), R(4)});
  EXPECT_EQ(Get(d, 1, 3), 13);  // the old cell comes back
}

// ---- Text forms -------------------------------------------------------------------------------------------

TEST_F(DataStructures, TextFormsOfTheFixedExamples) {
  // The expected text is fixed, not computed, because scripts may have saved such texts: a change
  // in the layout would make them unreadable even if writing and reading still agreed with each
  // other.
  const std::string list_text = "2D0100000200000000000000000000000000F03F010000000100000041";
  Call("ds_list_create", {});
  Call("ds_list_add", {R(0), R(1)});
  Call("ds_list_add", {R(0), S("A")});
  EXPECT_EQ(Text("ds_list_write", {R(0)}), list_text);
  Call("ds_stack_create", {});
  Call("ds_stack_push", {R(0), R(5)});
  EXPECT_EQ(Text("ds_stack_write", {R(0)}), "6500000001000000000000000000000000001440");
  // Each kind's text opens with its own tag. With a foreign tag the read has to stop before it
  // clears the stack, so the 5 is still there.
  Call("ds_stack_read", {R(0), S(list_text)});  // another kind's tag: nothing
  EXPECT_EQ(Real("ds_stack_top", {R(0)}), 5);
  Call("ds_list_create", {});
  Call("ds_list_read", {R(1), S(list_text)});
  EXPECT_EQ(Real("ds_list_find_value", {R(1), R(0)}), 1);
  EXPECT_EQ(Text("ds_list_find_value", {R(1), R(1)}), "A");
  // A list that was read has just the capacity its elements need, not the 16 a first add would
  // give.
  EXPECT_EQ(DS_Lists().Get(1)->capacity, 2);

  Call("ds_queue_create", {});
  for (int i = 1; i <= 3; ++i) Call("ds_queue_enqueue", {R(0), R(i)});
  Call("ds_queue_dequeue", {R(0)});
  std::string q = Text("ds_queue_write", {R(0)});
  // Each byte is two hex digits. Four 4-byte words come first, then all 16 slots at 12 bytes each,
  // so the text covers the whole capacity and not just the two live values.
  ASSERT_EQ(q.size(), 2u * (16 + 16 * 12));
  EXPECT_EQ(q.substr(0, 32), "C9000000030000000100000010000000");
  EXPECT_EQ(q.substr(32, 24), "00000000" "000000000000F03F");  // slot 0 keeps the dequeued 1
}

TEST_F(DataStructures, MapTextsOfTheFixedExamples) {
  Call("ds_map_create", {});
  // Each entry is a kind digit, the key in hex and the value in hex. The digit tells texts from
  // reals: 1 is a text key with a real, 3 is two texts and 0 is two reals.
  Call("ds_map_add", {R(0), S("a"), R(1)});
  EXPECT_EQ(Text("ds_map_write", {R(0)}), "1:61:3FF0");
  Call("ds_map_add", {R(0), S("b"), S("cd")});
  EXPECT_EQ(Text("ds_map_write", {R(0)}), "3:62:6364,1:61:3FF0");
  Call("ds_map_create", {});
  Call("ds_map_add", {R(1), R(0), R(0)});
  // Trailing zero bytes of a real are left out, so 0 has no digits at all and both fields are
  // empty.
  EXPECT_EQ(Text("ds_map_write", {R(1)}), "0::");
  // The text gives the same key twice, with 1 and then 2, and the first one is what a lookup
  // finds.
  Call("ds_map_read", {R(1), S("1:61:3FF0,1:61:4000")});
  EXPECT_EQ(Real("ds_map_size", {R(1)}), 2);
  EXPECT_EQ(Real("ds_map_find_value", {R(1), S("a")}), 1);
  // Whole zero bytes are cut from the end, not single digits, so 3 keeps its last digit pair, 08,
  // and -2 shrinks to C0. 0.1 has no zero bytes and needs all sixteen digits. Each text must read
  // back to exactly the same double.
  struct Case {
    double d;
    const char* hex;
  } reals[] = {{0.5, "3FE0"}, {3, "4008"}, {100, "4059"}, {-2, "C0"}, {0.1, "3FB999999999999A"}};
  for (const Case& c : reals) {
    Call("ds_map_clear", {R(1)});
    Call("ds_map_add", {R(1), S("k"), R(c.d)});
    EXPECT_EQ(Text("ds_map_write", {R(1)}), std::string("1:6B:") + c.hex) << c.d;
    Call("ds_map_read", {R(1), S(std::string("1:6B:") + c.hex)});
    EXPECT_EQ(Real("ds_map_find_value", {R(1), S("k")}), c.d);
  }
  // Too many digits for a double: the reader stops at eight bytes.
  Call("ds_map_read", {R(1), S("1:6B:3FF000000000000000000000000000001")});
  EXPECT_EQ(Real("ds_map_find_value", {R(1), S("k")}), 1);
}

TEST_F(DataStructures, MarksAreWrittenWithoutTheirNumber) {
  Call("ds_list_create", {});
  Call("ds_list_create", {});
  Call("ds_list_add", {R(0), R(1)});
  Call("ds_list_mark_as_list", {R(0), R(0)});
  std::string text = Text("ds_list_write", {R(0)});
  // The element is written as its kind word alone, with no bytes after it. Read back, it is a mark
  // with the number 0, so the id of the nested list does not survive the round trip.
  EXPECT_EQ(text, "2D010000" "01000000" "00000040");
  Call("ds_list_create", {});
  Call("ds_list_read", {R(2), S(text)});
  const GameValue& v = DS_Lists().Get(2)->items[0];
  EXPECT_EQ(v.kind, VALUE_DS_LIST_FLAG);
  EXPECT_EQ(v.real, 0);
}

// Texts that lie about their sizes are refused whole and leave the structure.
TEST_F(DataStructures, HostileTextsAreRefused) {
  Call("ds_list_create", {});
  Call("ds_list_add", {R(0), R(42)});
  struct Case {
    const char* kind;
    const char* text;
  } cases[] = {
      {"list", "2D010000FFFFFF7F"},                          // a count far beyond the bytes
      {"list", "2D010000FFFFFFFF"},                          // a negative count
      {"list", "2D0100000100000002000000FFFFFF7F"},          // an array with too many rows
      {"list", "2D0100000100000007000000"},                  // an unknown kind word
      {"queue", "C9000000050000000100000002000000" "00000000" "00000000"},  // tail past capacity
      {"queue", "C9000000010000000200000002000000" "00000000" "00000000"},  // head past tail
      {"grid", "59020000FFFF0000FFFF0000"},                  // cells beyond the bytes
      {"grid", "5902000000000000FFFFFF7F"},
      {"priority", "F5010000020000000000000000000000"},      // pairs beyond the bytes
  };
  // Each row's structure is written out before and after the read, and the two texts must be the
  // same. The sizes therefore have to be checked before the old contents are given up.
  for (const Case& c : cases) {
    std::string create = std::string("ds_") + c.kind + "_create";
    // Each row makes a structure of its own, so list 0 with its 42 is not touched until the nested
    // text below. Grids are made apart because their create needs a size.
    double id = c.kind == std::string("grid") ? Real("ds_grid_create", {R(1), R(1)}) : Real(create.c_str(), {});
    std::string before = Text((std::string("ds_") + c.kind + "_write").c_str(), {R(id)});
    Call((std::string("ds_") + c.kind + "_read").c_str(), {R(id), S(c.text)});
    EXPECT_EQ(Text((std::string("ds_") + c.kind + "_write").c_str(), {R(id)}), before) << c.text;
  }
  // Arrays nested past the cap.
  std::string deep = "2D01000001000000";
  // Every round wraps one more array of one row and one element around the rest. 600 levels must
  // be turned down by a limit, not followed by recursion as deep as the text asks.
  for (int i = 0; i < 600; ++i) deep += "020000000100000001000000";
  Call("ds_list_read", {R(0), S(deep)});
  EXPECT_EQ(Real("ds_list_find_value", {R(0), R(0)}), 42);
}

TEST_F(DataStructures, ShortTextsReadZerosForWhatIsMissing) {
  Call("ds_list_create", {});
  // Two values announced, one real given whole and the next cut after its kind.
  Call("ds_list_read", {R(0), S("2D01000002000000000000000000000000000840" "00000000")});
  EXPECT_EQ(ListReals(0), (std::vector<double>{3, 0}));
}

TEST_F(DataStructures, NestedArraysSurviveTheRoundTrip) {
  Call("ds_list_create", {});
  Call("ds_list_create", {});
  // The rows have different lengths, two and one, so each row must carry its own count in the
  // text. The array is also looked at directly, since two equal texts could share the same
  // mistake.
  Call("ds_list_add", {R(0), Array({{1, 2}, {3}})});
  std::string text = Text("ds_list_write", {R(0)});
  Call("ds_list_read", {R(1), S(text)});
  EXPECT_EQ(Text("ds_list_write", {R(1)}), text);
  const GameValue& v = DS_Lists().Get(1)->items[0];
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v.arr->row_count, 2);
  EXPECT_EQ(v.arr->rows[1].items[0].real, 3);
}

}  // namespace

namespace {

// The keys of a map in the order it walks them.
std::vector<std::string> Walked(const CDS_Map& map) {
  // The texts are copied out, so the result stays good after the map changes. Every key has to be
  // a string.
  std::vector<std::string> out;
  map.ForEach([&out](MapEntry* e) { out.push_back(e->key.Text()); });
  return out;
}

// The walk a 4096-bucket map of string keys must give: buckets ascending, each
// in the order its keys went in.
std::vector<std::string> ExpectedWalk(const std::vector<std::string>& inserted) {
  // This is an independent model of the walk. The sort looks at the bucket alone and is stable, so
  // keys that share a bucket stay in the order given.
  std::vector<std::pair<uint32_t, std::string>> keyed;
  for (const std::string& k : inserted) keyed.push_back({CRC32_String(k.c_str()) & 4095u, k});
  std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& k : keyed) out.push_back(k.second);
  return out;
}

// Many keys added, deleted and added again in a shuffled order, some of them
// too long to sit inside their node: every lookup agrees with a plain model,
// and the walk keeps bucket order then insertion order through every growth
// of the lookup table (a key deleted and added again goes last in its bucket).
TEST_F(DataStructures, MapLookupsAgreeWithAModelThroughDeletes) {
  // Three models run beside the map: the values, the order of insertion, and for each key its
  // place in that order, so a delete can take it out without a search.
  CDS_Map map;
  std::map<std::string, double> model;
  std::list<std::string> order;
  std::map<std::string, std::list<std::string>::iterator> place;
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  auto name = [](uint32_t n) {
    std::string key = "k" + std::to_string(n);
    // Every seventh name is over 40 characters long, so both ways of holding a key are mixed in
    // one map.
    if (n % 7 == 0) key += std::string(40, 'x');
    return key;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string key = name(next() % 3000);
    GameValue k = Value_String(key.c_str());
    if (next() % 3 == 0) {
      map.Delete(&k);
      model.erase(key);
      // Forgetting the place on a delete is what makes a later add go to the end of the order. A
      // replace of a key that is present leaves its place alone.
      if (auto it = place.find(key); it != place.end()) {
        order.erase(it->second);
        place.erase(it);
      }
    } else {
      GameValue v = Value_Real(round);
      map.Replace(&k, &v);
      model[key] = round;
      if (!place.count(key)) place[key] = order.insert(order.end(), key);
    }
    // The map keeps its own copy of the key, so the caller's is freed after every call.
    Value_Free(&k);
  }
  ASSERT_EQ(map.Size(), static_cast<int32_t>(model.size()));
  // All 3000 possible names are asked for, including those that are absent, so an entry that
  // outlived its delete is found as well.
  for (uint32_t i = 0; i < 3000; ++i) {
    std::string key = name(i);
    GameValue k = Value_String(key.c_str());
    MapEntry* e = map.Find(&k);
    auto it = model.find(key);
    ASSERT_EQ(e != nullptr, it != model.end()) << key;
    if (e) {
      EXPECT_EQ(e->value.real, it->second) << key;
    }
    Value_Free(&k);
  }
  EXPECT_EQ(Walked(map), ExpectedWalk({order.begin(), order.end()}));
}

// Maps made, filled and dropped one after another: a later map shows nothing
// of the entries an earlier one left behind, whichever way it was emptied.
TEST_F(DataStructures, AMapFilledAfterAnotherWasEmptiedHoldsOnlyItsOwnEntries) {
  for (const char* empty : {"ds_map_destroy", "ds_map_clear"}) {
    double first = Real("ds_map_create", {});
    for (int i = 0; i < 3000; ++i) {
      std::string key = "old " + std::to_string(i) + (i % 5 == 0 ? std::string(30, '-') : "");
      Call("ds_map_add", {R(first), S(key), S("old value " + std::to_string(i))});
    }
    Call(empty, {R(first)});
    // After a destroy the second map is a new one, while after a clear it is the same object
    // filled again. The checks below are the same for both.
    double second = std::string(empty) == "ds_map_clear" ? first : Real("ds_map_create", {});
    std::vector<std::string> keys;
    for (int i = 0; i < 2500; ++i) {
      keys.push_back("new " + std::to_string(i) + (i % 3 == 0 ? std::string(30, '+') : ""));
      // The result 1 shows that each key was new. An old entry left in the lookup could make an
      // add answer 0.
      EXPECT_EQ(Real("ds_map_add", {R(second), S(keys.back()), R(i)}), 1) << empty << " " << keys.back();
    }
    EXPECT_EQ(Real("ds_map_size", {R(second)}), 2500) << empty;
    for (int i = 0; i < 2500; ++i)
      EXPECT_EQ(Real("ds_map_find_value", {R(second), S(keys[static_cast<size_t>(i)])}), i) << empty;
    EXPECT_EQ(Real("ds_map_exists", {R(second), S("old 1")}), 0) << empty;
    EXPECT_EQ(Walked(*DS_Maps().Get(static_cast<int32_t>(second))), ExpectedWalk(keys)) << empty;
    Call("ds_map_destroy", {R(second)});
  }
}

// A map cleared after holding few entries (some deleted) or many, then filled
// again: its walk holds only the new entries, in bucket order, and an empty
// map (never filled, or cleared) walks nothing and finds nothing.
TEST_F(DataStructures, AMapClearedAfterFewOrManyEntriesWalksOnlyItsNewOnes) {
  // The counts take in an empty map, one with a handful, two on either side of a thousand and one
  // far above, so a clear that works differently for small and large maps is tried both ways.
  for (int before : {0, 3, 900, 1100, 3000}) {
    CDS_Map map;
    EXPECT_EQ(map.BucketCount(), 4096);
    EXPECT_EQ(map.FindFirst(), nullptr);
    EXPECT_EQ(map.FindLast(), nullptr);
    for (int i = 0; i < before; ++i) {
      GameValue k = Value_String(("a " + std::to_string(i)).c_str()), v = Value_Real(i);
      map.Add(&k, &v);
      // Every third entry goes again, so the clear meets gaps left by deletes as well as live
      // entries.
      if (i % 3 == 0) map.Delete(&k);
      Value_Free(&k);
    }
    map.Clear();
    EXPECT_EQ(map.Size(), 0) << before;
    EXPECT_TRUE(Walked(map).empty()) << before;
    EXPECT_EQ(map.FindFirst(), nullptr) << before;
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) {
      keys.push_back("b " + std::to_string(i * 31));
      GameValue k = Value_String(keys.back().c_str()), v = Value_Real(i);
      map.Add(&k, &v);
      Value_Free(&k);
    }
    EXPECT_EQ(Walked(map), ExpectedWalk(keys)) << before;
    // "a 1" was added and not deleted in every run with entries, so it would be the one to show up
    // if the clear left the lookup unchanged.
    GameValue old = Value_String("a 1");
    EXPECT_EQ(map.Find(&old), nullptr) << before;
    Value_Free(&old);
  }
}

// Keys on both sides of the length a node keeps inside itself, and keys that
// are not strings: each is found, walked, deleted and added again.
TEST_F(DataStructures, MapKeysOfEveryLengthAndKind) {
  // The lengths 22, 23 and 24 lie around the limit, 300 is far past it, and one key has bytes
  // above 127. 0 and -0 are two keys, so nine entries must result.
  std::vector<GameValue> keys = {
      Value_String(""),
      Value_String(std::string(22, 'a').c_str()),
      Value_String(std::string(23, 'b').c_str()),
      Value_String(std::string(24, 'c').c_str()),
      Value_String(std::string(300, 'd').c_str()),
      Value_String("caf\xC3\xA9"),
      Value_Real(0),
      Value_Real(-0.0),
      Value_Real(1e300),
  };
  Call("ds_map_create", {});
  // The second round adds the same keys to a map that was emptied by deletes, so each must count
  // as new again.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < keys.size(); ++i) {
      GameValue key{};
      // Call releases its arguments, so each call gets a copy of its own. Passing the key itself
      // would leave the array with freed texts.
      Value_Copy(&key, &keys[i]);
      EXPECT_EQ(Real("ds_map_add", {R(0), key, R(static_cast<double>(i))}), 1) << i;
    }
    EXPECT_EQ(Real("ds_map_size", {R(0)}), static_cast<double>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      GameValue key{};
      Value_Copy(&key, &keys[i]);
      EXPECT_EQ(Real("ds_map_find_value", {R(0), key}), static_cast<double>(i)) << i;
    }
    // The expected walk is known for strings alone, so the reals are left out before the
    // comparison.
    std::vector<std::string> texts;
    DS_Maps().Get(0)->ForEach([&texts](MapEntry* e) {
      if (e->key.IsString()) texts.push_back(e->key.Text());
    });
    std::vector<std::string> strings;
    for (const GameValue& k : keys)
      if (k.IsString()) strings.push_back(k.Text());
    EXPECT_EQ(texts, ExpectedWalk(strings));
    for (size_t i = 0; i < keys.size(); ++i) {
      GameValue key{};
      Value_Copy(&key, &keys[i]);
      Call("ds_map_delete", {R(0), key});
    }
    EXPECT_EQ(Real("ds_map_size", {R(0)}), 0);
  }
  for (GameValue& k : keys) Value_Free(&k);
}

// ds_map_find_next and ds_map_find_previous from every key against the walk
// itself: the neighbours of the first key in walk order equal to the argument
// (0 and -0 are equal, NaN equals nothing), in maps whose buckets leave gaps.
TEST_F(DataStructures, MapWalkNeighboursFollowTheWalk) {
  // 0 stands for a create without a count. 16 and 10 force many keys into each bucket, and 10 is
  // not a power of two.
  for (double buckets : {0.0, 16.0, 10.0}) {
    double m = buckets > 0 ? Real("ds_map_create", {R(buckets)}) : Real("ds_map_create", {});
    for (int i = 0; i < 300; ++i) Call("ds_map_add", {R(m), S("key " + std::to_string(i * 7919)), R(i)});
    for (double r : {1.5, -2.0, 0.0, -0.0, 1e300}) Call("ds_map_add", {R(m), R(r), R(r)});
    std::vector<GameValue> walk;
    // The keys are gathered once and the map is not changed until it is destroyed at the end of
    // the round, so they stay good for all the questions.
    DS_Maps().Get(static_cast<int32_t>(m))->ForEach([&walk](MapEntry* e) { walk.push_back(e->key); });
    ASSERT_EQ(walk.size(), 305u);
    // Here 0 and -0 are equal, unlike in the lookup, where they are two entries. This is the match
    // the neighbour search uses.
    auto equal = [](const GameValue& a, const GameValue& b) {
      if (a.Kind() != b.Kind()) return false;
      return a.IsString() ? std::string(a.Text()) == b.Text() : a.real == b.real;
    };
    auto expect_key = [&](const CallResult& r, const GameValue* want, const std::string& what) {
      if (!want) {
        EXPECT_EQ(r.kind, VALUE_REAL) << what;
        EXPECT_EQ(r.real, 0) << what;
      } else if (want->IsString()) {
        EXPECT_EQ(r.text, want->Text()) << what;
      } else {
        // The plain comparison cannot tell 0 from -0, so the sign is checked as well to show which
        // of the two keys came back.
        EXPECT_EQ(r.kind, VALUE_REAL) << what;
        EXPECT_EQ(std::signbit(r.real), std::signbit(want->real)) << what;
        EXPECT_EQ(r.real, want->real) << what;
      }
    };
    for (const GameValue& key : walk) {
      // The search begins at the first equal key, not at the key asked about. For whichever zero
      // comes later in the walk, the expected neighbours are thus those of the earlier zero.
      size_t first = 0;
      while (!equal(walk[first], key)) ++first;
      GameValue arg{};
      Value_Copy(&arg, &key);
      std::string what = (key.IsString() ? key.Text() : std::to_string(key.real)) + " in " + std::to_string(buckets);
      expect_key(Call("ds_map_find_next", {R(m), arg}), first + 1 < walk.size() ? &walk[first + 1] : nullptr, what);
      arg = GameValue{};  // Call released the first copy
      Value_Copy(&arg, &key);
      expect_key(Call("ds_map_find_previous", {R(m), arg}), first > 0 ? &walk[first - 1] : nullptr, what);
    }
    // NaN equals nothing, itself included, so it has no neighbours and gives 0 like an absent key.
    expect_key(Call("ds_map_find_next", {R(m), R(std::nan(""))}), nullptr, "NaN");
    expect_key(Call("ds_map_find_previous", {R(m), S("absent")}), nullptr, "absent");
    Call("ds_map_destroy", {R(m)});
  }
}

// A value that comes to name a nested list only through a replace still makes
// the map own the list.
TEST_F(DataStructures, AReplacedValueNamingAListIsDestroyedWithTheMap) {
  for (const char* empty : {"ds_map_destroy", "ds_map_clear"}) {
    double m = Real("ds_map_create", {});
    double l = Real("ds_list_create", {});
    Call("ds_map_add", {R(m), S("plain"), R(1)});
    // The entry starts with a plain 1, so at the time of the add the map owns nothing. If it notes
    // whether it holds nested structures, the replace has to update that note too.
    Call("ds_map_add", {R(m), S("k"), R(1)});
    Call("ds_map_replace_list", {R(m), S("k"), R(l)});
    Call(empty, {R(m)});
    EXPECT_EQ(Real("ds_exists", {R(l), R(2)}), 0) << empty;
    if (std::string(empty) == "ds_map_clear") Call("ds_map_destroy", {R(m)});
  }
}

// The freed ids of a table against an ordered set: the lowest comes out first
// across ids far enough apart to need several levels of summary, and ids
// freed while others are taken.
TEST_F(DataStructures, FreedIdSetHandsOutItsLowestLikeAnOrderedSet) {
  // The spread sets how thin the ids lie. Below 40 the same id is often added twice and must count
  // once, while two thousand million leaves huge gaps between neighbours.
  struct Case {
    uint32_t spread;  // ids drawn below this
    int rounds;
  };
  for (Case c : {Case{40, 2000}, Case{5000, 4000}, Case{300000, 4000}, Case{2000000000u, 2000}}) {
    DSFreeIds ids;
    std::set<int32_t> model;
    uint32_t state = 777;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int round = 0; round < c.rounds; ++round) {
      // About two steps in three add an id, so the set grows over the run but is also drawn from
      // while it fills.
      if (next() % 3 != 0) {
        // The shift clears the top bit and the remainder stays under the spread, so the result
        // fits a signed 32-bit id and is not negative.
        auto id = static_cast<int32_t>((next() >> 1) % c.spread);
        ids.Add(id);
        model.insert(id);
      } else {
        int32_t want = model.empty() ? -1 : *model.begin();
        if (!model.empty()) model.erase(model.begin());
        ASSERT_EQ(ids.TakeLowest(), want) << c.spread << " round " << round;
      }
      ASSERT_EQ(ids.Empty(), model.empty()) << c.spread;
    }
    // What is left must come out in rising order and then end in -1, which stands for an empty
    // set.
    for (int32_t want : model) ASSERT_EQ(ids.TakeLowest(), want) << c.spread;
    EXPECT_EQ(ids.TakeLowest(), -1) << c.spread;
  }
}

// A list destroyed and made again (its storage and object reused) is as new:
// empty, growing by sixteen from nothing, its old elements unseen, and what it
// owned gone with it.
TEST_F(DataStructures, AListMadeAgainAfterADestroyIsAsNew) {
  double outer = Real("ds_list_create", {});
  double inner = Real("ds_list_create", {});
  for (int i = 0; i < 40; ++i) Call("ds_list_add", {R(outer), S("text " + std::to_string(i))});
  Call("ds_list_add", {R(inner), R(5)});
  Call("ds_list_add", {R(outer), R(inner)});
  // The forty texts take positions 0 to 39, so the nested list's id is at 40.
  Call("ds_list_mark_as_list", {R(outer), R(40)});
  double small = Real("ds_list_create", {});
  Call("ds_list_add", {R(small), S("only")});
  Call("ds_list_destroy", {R(outer)});
  EXPECT_EQ(Real("ds_exists", {R(inner), R(eDS_List)}), 0);
  Call("ds_list_destroy", {R(small)});
  // Three ids were freed and each round takes one without giving it back, so every one of the
  // destroyed lists' ids is used again.
  for (int round = 0; round < 3; ++round) {
    double id = Real("ds_list_create", {});
    CDS_List* list = DS_Lists().Get(static_cast<int32_t>(id));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Real("ds_list_size", {R(id)}), 0) << round;
    EXPECT_EQ(list->capacity, 0) << round;
    // The storage may have more slots than the list has elements. A text or a mark in a spare slot
    // would be something the old list left behind.
    for (const GameValue& v : list->items) EXPECT_EQ(v.kind, VALUE_REAL) << round;
    EXPECT_EQ(Call("ds_list_find_value", {R(id), R(0)}).kind, VALUE_REAL) << round;
    Call("ds_list_add", {R(id), R(7)});
    EXPECT_EQ(list->capacity, 16) << round;
    EXPECT_EQ(ListReals(id), (std::vector<double>{7})) << round;
  }
}

// A list that shrank by each way there is, then destroyed and made again under
// the same id, comes back with no element of its old ones in its storage
// (destroying a list empties only the slots below its count).
TEST_F(DataStructures, AListThatShrankComesBackEmptyWhenMadeAgain) {
  struct Case {
    const char* how;
    int32_t size_after;
  } cases[] = {{"delete", 4}, {"clear", 0}, {"copy", 0}, {"read", 2}};
  for (const Case& c : cases) {
    const double id = Real("ds_list_create", {});
    const double other = Real("ds_list_create", {});
    for (int i = 0; i < 6; ++i) Call("ds_list_add", {R(id), S("text " + std::to_string(i))});
    const std::string how = c.how;
    if (how == "delete") {
      // The last element goes first, which moves nothing, and then the first, which moves all the
      // others down. Both must leave the freed slots empty.
      Call("ds_list_delete", {R(id), R(5)});
      Call("ds_list_delete", {R(id), R(0)});
    } else if (how == "clear") {
      Call("ds_list_clear", {R(id)});
    } else if (how == "copy") {
      Call("ds_list_copy", {R(id), R(other)});  // an empty list: nothing copied over the old slots
    } else {
      Call("ds_list_add", {R(other), R(1)});
      Call("ds_list_add", {R(other), R(2)});
      // Six texts are replaced by two reals, so the old storage is longer than what was read.
      Call("ds_list_read", {R(id), S(Text("ds_list_write", {R(other)}))});
    }
    ASSERT_EQ(Real("ds_list_size", {R(id)}), c.size_after) << how;
    Call("ds_list_destroy", {R(id)});
    // The other list still lives and has a higher id, so the id just freed is the lowest and must
    // come back.
    ASSERT_EQ(Real("ds_list_create", {}), id) << how;
    const CDS_List* list = DS_Lists().Get(static_cast<int32_t>(id));
    ASSERT_NE(list, nullptr) << how;
    EXPECT_EQ(list->Size(), 0) << how;
    for (const GameValue& v : list->items) EXPECT_EQ(v.kind, VALUE_REAL) << how;
    Call("ds_list_destroy", {R(id)});
    Call("ds_list_destroy", {R(other)});
  }
}

// Lists made and destroyed at random, some holding texts and some marked as
// owning a nested list: each create hands out the lowest free id (an ordered
// set's lowest), empty, and every surviving list keeps exactly what was added
// to it. A slot taken without a list and filled by its taker (as the JSON
// reader does) under the id of a destroyed list is destroyed as any other.
TEST_F(DataStructures, ListsMadeAndDestroyedAtRandomAgreeWithAModel) {
  std::set<int32_t> free_ids;
  int32_t high = 0;  // ids below it were handed out once
  std::map<int32_t, std::vector<std::string>> live;  // id: its texts in order
  uint32_t state = 4242;
  // The low bits of this generator repeat after a few steps, so they are shifted out before a
  // remainder is taken.
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
  // This is the model of id allocation: the lowest free id if there is one, or else the next that
  // was not handed out before.
  auto lowest = [&] {
    int32_t id = free_ids.empty() ? high++ : *free_ids.begin();
    free_ids.erase(id);
    return id;
  };
  for (int round = 0; round < 3000; ++round) {
    const uint32_t pick = next() % 10;
    if (pick < 4 || live.empty()) {
      const int32_t want = lowest();
      int32_t id = 0;
      if (pick == 0) {
        // The slot is reserved but has no list yet, so the taker must put one in at once. From
        // then on the table owns it, and ds_list_destroy deletes it like the others.
        id = DS_AllocListSlot();
        DS_Lists().slots[static_cast<size_t>(id)] = new CDS_List();
      } else {
        id = static_cast<int32_t>(Real("ds_list_create", {}));
      }
      ASSERT_EQ(id, want) << round;
      ASSERT_EQ(Real("ds_list_size", {R(id)}), 0) << round;
      live[id];
    } else if (pick < 8) {
      auto it = std::next(live.begin(), static_cast<long>(next() % live.size()));
      std::string text = "t" + std::to_string(round);
      Call("ds_list_add", {R(it->first), S(text)});
      it->second.push_back(text);
    } else if (pick == 8 && live.size() >= 2) {
      // The first list owns the last: destroying the owner takes both.
      auto owner = live.begin();
      auto owned = std::prev(live.end());
      Call("ds_list_add", {R(owner->first), R(owned->first)});
      // The owned id was added behind the owner's texts, so its position is the number of texts in
      // the model. The owner is destroyed in the same step, so no surviving list has a mark and
      // the texts alone describe it.
      Call("ds_list_mark_as_list", {R(owner->first), R(static_cast<double>(owner->second.size()))});
      Call("ds_list_destroy", {R(owner->first)});
      free_ids.insert(owner->first);
      free_ids.insert(owned->first);
      live.erase(owned);
      live.erase(live.begin());
    } else {
      // Reached for 9, and also for 8 when there are fewer than two lists.
      auto it = std::next(live.begin(), static_cast<long>(next() % live.size()));
      Call("ds_list_destroy", {R(it->first)});
      free_ids.insert(it->first);
      live.erase(it);
    }
    // After each step every free id must have an empty slot, so neither a destroyed list nor one
    // taken along with its owner may linger.
    for (int32_t id : free_ids) ASSERT_EQ(DS_Lists().Get(id), nullptr) << round;
  }
  for (const auto& [id, texts] : live) {
    ASSERT_EQ(Real("ds_list_size", {R(id)}), static_cast<double>(texts.size())) << id;
    for (size_t i = 0; i < texts.size(); ++i)
      EXPECT_EQ(Text("ds_list_find_value", {R(id), R(static_cast<double>(i))}), texts[i]) << id;
  }
}

// One key asked about again and again, among keys of every kind, while
// entries come and go and the map is cleared: every answer agrees with a
// model that looks each key up afresh.
TEST_F(DataStructures, RepeatedQuestionsOfOneKeyAgreeWithAModel) {
  std::vector<GameValue> keys = {
      Value_String(""),          Value_String("a"),    Value_String("ab"),
      Value_String(std::string(23, 'q').c_str()),       Value_String(std::string(24, 'q').c_str()),
      Value_String(std::string(60, 'q').c_str()),       Value_Real(0),
      Value_Real(-0.0),          Value_Real(1.5),      Value_Real(std::nan("")),
  };
  // This key and the first one, "", count as the same key, so the list has fewer different keys
  // than entries.
  GameValue null_text{};
  null_text.kind = VALUE_STRING;  // reads as ""
  keys.push_back(null_text);
  // The reals are compared by their bytes: NaN equals itself and 0 differs from -0. This is how
  // the map's lookup sees them, unlike the neighbour search.
  auto same = [](const GameValue& a, const GameValue& b) {
    if (a.Kind() != b.Kind()) return false;
    if (a.IsString()) return std::strcmp(a.Text(), b.Text()) == 0;
    return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
  };
  // With just eight buckets for this many keys, some of them have to share one.
  CDS_Map map(8);
  std::vector<std::pair<GameValue, double>> model;
  auto find = [&](const GameValue& k) {
    for (size_t i = 0; i < model.size(); ++i)
      if (same(model[i].first, k)) return static_cast<int>(i);
    return -1;
  };
  uint32_t state = 99;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  size_t at = 0;
  for (int round = 0; round < 6000; ++round) {
    // Three rounds in four ask about the key of the round before, right after it may have been
    // added, changed or deleted. An answer remembered from the last question would be wrong if
    // such a change did not drop it.
    if (next() % 4 == 0) at = (next() >> 4) % keys.size();  // mostly the same key again
    const GameValue& k = keys[at];
    const int in = find(k);
    const auto value = static_cast<double>(round);
    GameValue v = Value_Real(value);
    switch ((next() >> 8) % 7) {
      case 0:
        EXPECT_EQ(map.Add(&k, &v), in < 0) << round;
        if (in < 0) model.emplace_back(k, value);
        break;
      case 1:
        EXPECT_EQ(map.Replace(&k, &v), in >= 0) << round;
        if (in < 0) model.emplace_back(k, value);
        else model[static_cast<size_t>(in)].second = value;
        break;
      case 2:
        map.Delete(&k);
        if (in >= 0) model.erase(model.begin() + in);
        break;
      case 3:
        // Clearing is kept rare, about one round in 140, so that the map has time to fill up in
        // between.
        if ((next() >> 9) % 20 == 0) {
          map.Clear();
          model.clear();
        }
        break;
      default:
        break;
    }
    // The model is searched again after the change, because the earlier result no longer holds.
    const int now = find(k);
    MapEntry* e = map.Find(&k);
    ASSERT_EQ(e != nullptr, now >= 0) << round << " key " << at;
    EXPECT_EQ(map.Exists(&k), now >= 0) << round;
    if (e) {
      EXPECT_EQ(e->value.real, model[static_cast<size_t>(now)].second) << round;
      // The stored key must be the same to the last bit, so an entry made under -0 may not answer
      // for 0.
      EXPECT_TRUE(same(e->key, k)) << round;
    }
    ASSERT_EQ(map.Size(), static_cast<int32_t>(model.size())) << round;
  }
  // The keys are freed after the last round, since the model's entries were made from them and are
  // compared up to the end.
  for (GameValue& k : keys) Value_Free(&k);
}

}  // namespace
