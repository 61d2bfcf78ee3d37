// Construction, object binding, copy, ids, the id table, depth order and the
// pending lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "InstanceFakes.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"
#include "Room/RoomWorld.h"
#include "Services/World.h"

namespace insttest {
namespace {

constexpr int32_t kObj = 7;
constexpr int32_t kOther = 8;

// Sets up two objects that differ in sprite, mask, depth and flags, so that a change from one to
// the other shows in each of those fields. Sprite 2 has three frames and sprite 5 has one, which
// matters for the image index.
class InstanceLife : public ::testing::Test, public InstanceFixtureBase {
 protected:
  void SetUp() override {
    sprites.Add(2, 16, 16, 8, 8, 3);
    sprites.Add(5, 4, 4, 0, 0, 1);
    objects.Add(kObj, 2, -10, OBJECT_FLAGS_ALL);
    objects.Add(kOther, 5, 40, 0, 5);
  }
  // All three flag bits set: solid, visible and persistent each read 1 in an instance of kObj.
  static constexpr uint32_t OBJECT_FLAGS_ALL = 7;
};

// The position given also fills the start and previous positions, and the stamp is taken from the
// dispatch counter. Sprite, mask, depth and the three flags come from the object; the rest are
// fixed defaults. The last constructor argument asks for entry in the object's instance list.
TEST_F(InstanceLife, NewInstanceDefaults) {
  Instance_DispatchCounter() = 42;
  Instance inst(10.5f, -3.25f, 100007, kObj, true);
  EXPECT_EQ(inst.created_stamp, 42u);
  EXPECT_EQ(inst.id, 100007);
  EXPECT_EQ(inst.object_index, kObj);
  EXPECT_EQ(inst.object, objects.Ptr(kObj));
  EXPECT_EQ(objects.Of(kObj).size(), 1u) << "added to the object's list";
  EXPECT_EQ(inst.x, 10.5f);
  EXPECT_EQ(inst.xstart, 10.5f);
  EXPECT_EQ(inst.xprevious, 10.5f);
  EXPECT_EQ(inst.y, -3.25f);
  EXPECT_EQ(inst.ystart, -3.25f);
  EXPECT_EQ(inst.yprevious, -3.25f);
  EXPECT_EQ(inst.sprite_index, 2);
  EXPECT_EQ(inst.mask_index, -1);
  EXPECT_EQ(inst.depth, -10.0f);
  EXPECT_EQ(inst.solid, 1);
  EXPECT_EQ(inst.visible, 1);
  EXPECT_EQ(inst.persistent, 1);
  EXPECT_EQ(inst.image_index, 0.0f);
  EXPECT_EQ(inst.image_speed, 1.0f);
  EXPECT_EQ(inst.image_xscale, 1.0f);
  EXPECT_EQ(inst.image_yscale, 1.0f);
  EXPECT_EQ(inst.image_angle, 0.0f);
  EXPECT_EQ(inst.image_alpha, 1.0f);
  EXPECT_EQ(inst.image_blend, 0xFFFFFFu);
  EXPECT_EQ(inst.gravity_direction, 270.0f);
  EXPECT_EQ(inst.speed, 0.0f);
  for (int32_t i = 0; i < kInstanceAlarmCount; ++i) EXPECT_EQ(inst.alarm[i], -1) << "alarm " << i;
  EXPECT_EQ(inst.bbox_dirty, 1);
  EXPECT_EQ(inst.path_index, -1);
  EXPECT_EQ(inst.path_scale, 1.0f);
  EXPECT_EQ(inst.timeline_index, -1);
  EXPECT_EQ(inst.timeline_speed, 1.0f);
  EXPECT_EQ(inst.timeline_running, 0);
  EXPECT_NE(inst.vars, nullptr) << "no compiled code: a variable list";
  EXPECT_FALSE(inst.slots.Has());
}

TEST_F(InstanceLife, DestructionLeavesTheObjectList) {
  auto* inst = new Instance(0.0f, 0.0f, 100001, kObj, true);
  ASSERT_EQ(objects.Of(kObj).size(), 1u);
  delete inst;
  EXPECT_TRUE(objects.Of(kObj).empty());
}

// ChangeObject leaves the object lists alone until the change is applied. The instance therefore
// still stands in kObj's list although its object is already kOther, and the destructor has to
// look in the old one. Otherwise kObj would keep a pointer to a deleted instance.
TEST_F(InstanceLife, DestructionWithAChangePendingLeavesTheOldObjectList) {
  auto* inst = new Instance(0.0f, 0.0f, 100001, kObj, true);
  inst->ChangeObject(kOther);
  ASSERT_EQ(objects.Of(kObj).size(), 1u);
  // Taken off both pending lists by hand, so that only the object lists are left to the
  // destructor.
  InstancePending_Remove(Instance_ChangedList(), inst);
  InstancePending_Remove(Instance_DepthList(), inst);
  delete inst;
  EXPECT_TRUE(objects.Of(kObj).empty());
  EXPECT_TRUE(objects.Of(kOther).empty());
}

// A slot count above zero makes an instance hold numbered slots in place of the variable list.
// Untouched slots read as real zero, both through Peek, which only looks, and through Cell, which
// gives a cell to write to.
TEST_F(InstanceLife, CompiledCodeGivesZeroedSlots) {
  Variable_SetSlotCount(3);
  Instance inst(0.0f, 0.0f, 100001, kObj, false);
  ASSERT_TRUE(inst.slots.Has());
  EXPECT_EQ(inst.slots.Count(), 3);
  EXPECT_EQ(inst.vars, nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(inst.slots.Peek(i)->Kind(), VALUE_REAL) << "slot " << i;
    EXPECT_EQ(inst.slots.Peek(i)->Real(), 0.0) << "slot " << i;
    EXPECT_EQ(inst.slots.Cell(i)->Real(), 0.0) << "slot " << i;
  }
  // Leaves a string in a slot, so the destructor meets a value that is more than a number.
  Value_SetString(inst.slots.Cell(1), "kept until the instance goes");
}

// The index and the object pointer are separate: 99 is kept as the index although nothing is found
// for it, and the pointer is null in both cases. With no object there are no defaults to take, so
// the flags stay 0.
TEST_F(InstanceLife, UnknownObjectLeavesNoObject) {
  Instance inst(0.0f, 0.0f, 100001, -1, true);
  EXPECT_EQ(inst.object_index, 0) << "-1 is stored as 0";
  EXPECT_EQ(inst.object, nullptr);
  Instance other(0.0f, 0.0f, 100002, 99, true);
  EXPECT_EQ(other.object_index, 99);
  EXPECT_EQ(other.object, nullptr);
  EXPECT_EQ(other.visible, 0) << "flags unchanged";
}

// SetObjectIndex acts at once, unlike ChangeObject: the instance leaves one object's list, enters
// the other's and takes the new defaults in the same call.
TEST_F(InstanceLife, SetObjectIndexMovesBetweenObjectLists) {
  Instance inst(0.0f, 0.0f, 100001, kObj, true);
  inst.image_index = 2.0f;
  inst.SetObjectIndex(kOther, true);
  EXPECT_TRUE(objects.Of(kObj).empty());
  EXPECT_EQ(objects.Of(kOther).size(), 1u);
  EXPECT_EQ(inst.sprite_index, 5);
  EXPECT_EQ(inst.mask_index, 5);
  EXPECT_EQ(inst.depth, 40.0f);
  EXPECT_EQ(inst.visible, 0);
  EXPECT_EQ(inst.image_index, 0.0f) << "frame 2 is past a one-frame sprite";
}

// Between ChangeObject and ApplyObjectChange, object is the newest choice while pending_object
// remembers whose list the instance still stands in. Later changes must not overwrite that first
// object, or the apply step would take the instance out of the wrong list.
TEST_F(InstanceLife, ChangeObjectTwiceKeepsTheFirstObject) {
  Instance inst(0.0f, 0.0f, 100001, kObj, true);
  inst.ChangeObject(kOther);
  inst.ChangeObject(kObj);
  inst.ChangeObject(kOther);
  EXPECT_EQ(inst.pending_object, objects.Ptr(kObj));
  EXPECT_EQ(inst.object, objects.Ptr(kOther));
  EXPECT_EQ(Instance_ChangedList().size(), 1u) << "listed once";
  EXPECT_EQ(Instance_DepthList().size(), 1u);
  EXPECT_EQ(objects.Of(kObj).size(), 1u) << "object lists untouched until applied";

  InstanceList& room = Instance_RoomList();
  Instance back(0.0f, 0.0f, 100002, kObj, false);
  // Lists run from the smallest depth at the head to the largest at the tail, so 20 belongs ahead
  // of the 40 that kOther gives.
  back.depth = 20.0f;
  room.Insert(&inst);
  room.Insert(&back);
  inst.ApplyObjectChange();
  EXPECT_EQ(inst.pending_object, nullptr);
  EXPECT_TRUE(objects.Of(kObj).empty());
  EXPECT_EQ(objects.Of(kOther).size(), 1u);
  EXPECT_EQ(room.head, &back) << "refiled at depth 40 behind depth 20";
  EXPECT_EQ(room.tail, &inst);
  EXPECT_EQ(room.count, 2);
  // The room list is global and both instances are locals, so they are unlinked before they go.
  room.Remove(&inst);
  room.Remove(&back);
}

// Sorted by rising depth, with ties in order of insertion: b and e at -5, d at 0, a and c at 10, f
// at 100. The instances all share id 1 and have no object, so neither can influence the order.
TEST_F(InstanceLife, DepthOrderKeepsInsertionOrderForEqualDepths) {
  struct Entry {
    const char* name;
    float depth;
  };
  const Entry entries[] = {{"a", 10}, {"b", -5}, {"c", 10}, {"d", 0}, {"e", -5}, {"f", 100}};
  const char* expected[] = {"b", "e", "d", "a", "c", "f"};
  std::vector<std::unique_ptr<Instance>> made;
  InstanceList list;
  for (const auto& e : entries) {
    made.push_back(std::make_unique<Instance>(0.0f, 0.0f, 1, -5, false));
    made.back()->depth = e.depth;
    list.Insert(made.back().get());
  }
  ASSERT_EQ(list.count, 6);
  int32_t i = 0;
  Instance* prev = nullptr;
  for (Instance* at = list.head; at; at = at->next, ++i) {
    // An instance sits in made at the same place as its entry, so finding its address gives its
    // name.
    size_t k = 0;
    while (made[k].get() != at) ++k;
    EXPECT_STREQ(entries[k].name, expected[i]) << "position " << i;
    EXPECT_EQ(at->prev, prev) << "back link at " << i;
    EXPECT_EQ(at->sorted_depth, at->depth);
    prev = at;
  }
  EXPECT_EQ(list.tail, prev);
  // Taking off both ends checks that head and tail move inward and that the new ends have no outer
  // links.
  list.Remove(list.head);
  list.Remove(list.tail);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.head->prev, nullptr);
  EXPECT_EQ(list.tail->next, nullptr);
  // Removing an instance that was never listed still returns true, so the result does not tell
  // whether anything was unlinked.
  Instance stranger(0.0f, 0.0f, 1, -5, false);
  EXPECT_TRUE(list.Remove(&stranger));
  EXPECT_EQ(list.count, 4) << "an instance not in the list leaves it alone";
}

// Each case inserts instances named a, b, c ... with the depths given, in that
// order; the list must read as a walk from the head places them (before the first
// larger depth), NaN depths included: they go to the tail and never stop a walk.
TEST_F(InstanceLife, DepthOrderMatchesTheWalkFromTheHead) {
  // Every comparison with NaN is false, so a NaN finds no larger depth to stop at, and no other
  // depth finds a NaN larger than itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> depths;
    const char* order;
  };
  // Worked through for 5, NaN, 7, NaN, 6, 4: the first four each go to the tail, giving abcd; 6
  // goes before the 7, giving abecd; 4 goes before the 5, giving fabecd. Negative zero equals
  // zero, so that case keeps its insertion order.
  const Case cases[] = {
      {{5, 5, 5, 5}, "abcd"},
      {{3, 1, 2, 1, 3}, "bdcae"},
      {{0.0f, -0.0f, 0.0f}, "abc"},
      {{9, 8, 7, 6}, "dcba"},
      {{nan, 1, 0}, "acb"},
      {{1, nan, 3, 2, 0}, "eabdc"},  // 0 goes before 1, not after the NaN
      {{5, nan, 7, nan, 6, 4}, "fabecd"},
      {{nan, nan, 2, nan, 1}, "abecd"},
      {{-1, 4, nan, 4, 4, -1, 10, 4}, "afbcdehg"},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<Instance>> made;
    InstanceList list;
    for (float d : c.depths) {
      made.push_back(std::make_unique<Instance>());
      made.back()->depth = d;
      list.Insert(made.back().get());
    }
    std::string order;
    Instance* prev = nullptr;
    for (Instance* at = list.head; at; at = at->next) {
      size_t k = 0;
      while (made[k].get() != at) ++k;
      order += static_cast<char>('a' + k);
      EXPECT_EQ(at->prev, prev);
      prev = at;
    }
    EXPECT_EQ(list.tail, prev);
    EXPECT_EQ(order, c.order) << "case " << c.order;
    EXPECT_EQ(list.count, static_cast<int32_t>(c.depths.size()));
  }
}

// A long burst at one depth lands behind the others of that depth, and one at
// the front ahead of them, each in the order made.
TEST_F(InstanceLife, DepthOrderOfABurstAtTheFrontAndTheBack) {
  constexpr int32_t kBurst = 3000;
  std::vector<std::unique_ptr<Instance>> made;
  InstanceList list;
  auto add = [&](float depth) {
    made.push_back(std::make_unique<Instance>());
    made.back()->depth = depth;
    // Ids count from 1 in the order made, so the final list can be compared as plain numbers.
    made.back()->id = static_cast<int32_t>(made.size());
    list.Insert(made.back().get());
  };
  add(-100);
  add(100);
  for (int32_t i = 0; i < kBurst; ++i) add(0);
  for (int32_t i = 0; i < kBurst; ++i) add(-200);
  std::vector<int32_t> ids;
  for (Instance* at = list.head; at; at = at->next) ids.push_back(at->id);
  std::vector<int32_t> expected;
  // The -200 burst was made last and has ids 3003 to 6002, yet it comes first. Then follow id 1 at
  // depth -100, the depth 0 burst with ids 3 to 3002, and id 2 at depth 100.
  for (int32_t i = 0; i < kBurst; ++i) expected.push_back(3 + kBurst + i);
  expected.push_back(1);
  for (int32_t i = 0; i < kBurst; ++i) expected.push_back(3 + i);
  expected.push_back(2);
  EXPECT_EQ(ids, expected);
}

// Runs the same adds and drops on the pending list and on a plain vector of ids, then compares
// order, size and membership. An instance that is dropped and added again goes to the end, not
// back to its old place.
TEST_F(InstanceLife, PendingListsKeepTheOrderOfTheAddsThroughDropsAndReadds) {
  constexpr int32_t kCount = 200;
  std::vector<std::unique_ptr<Instance>> made;
  for (int32_t i = 0; i < kCount; ++i) {
    made.push_back(std::make_unique<Instance>());
    made.back()->id = i;
  }
  InstancePendingList& list = Instance_DepthList();
  std::vector<int32_t> model;  // the ids as a plain list would hold them
  auto add = [&](int32_t i) {
    // Looked up before the add, because the add must return true only for an instance that is not
    // yet listed.
    const bool fresh = std::find(model.begin(), model.end(), i) == model.end();
    EXPECT_EQ(InstancePending_Add(list, made[static_cast<size_t>(i)].get()), fresh) << i;
    if (fresh) model.push_back(i);
  };
  // Dropping an instance that is not listed has to change nothing; the pass over the ids that are
  // not multiples of 7 does that for 3 and 9, among others.
  auto drop = [&](int32_t i) {
    InstancePending_Remove(list, made[static_cast<size_t>(i)].get());
    model.erase(std::remove(model.begin(), model.end(), i), model.end());
  };
  auto check = [&](const char* when) {
    std::vector<int32_t> ids;
    for (Instance* inst : list) ids.push_back(inst->id);
    EXPECT_EQ(ids, model) << when;
    EXPECT_EQ(list.size(), model.size()) << when;
    for (int32_t i = 0; i < kCount; ++i)
      EXPECT_EQ(InstancePending_Contains(list, made[static_cast<size_t>(i)].get()),
                std::find(model.begin(), model.end(), i) != model.end())
          << when << " " << i;
  };
  for (int32_t i = 0; i < kCount; ++i) add(i);
  // Drops 67 of the 200, leaving gaps all through the list.
  for (int32_t i = 0; i < kCount; i += 3) drop(i);
  check("every third dropped");
  // Only the 34 multiples of 6 are missing among the even ids, so those go to the end and the
  // other 66 are refused. The list then holds 167.
  for (int32_t i = 0; i < kCount; i += 2) add(i);
  check("the even ones added again");
  // Leaves 24 entries: the 29 multiples of 7 less 21, 63, 105, 147 and 189, which were dropped as
  // multiples of 3 and, being odd, not added again.
  for (int32_t i = 0; i < kCount; ++i)
    if (i % 7 != 0) drop(i);
  check("most dropped: the holes closed");
  // 5 was dropped and is added at the end; 0 is still listed, so its add is refused.
  add(5);
  add(0);
  check("added after the closing");
  made[7].reset();  // an instance that goes away leaves every list
  model.erase(std::remove(model.begin(), model.end(), 7), model.end());
  std::vector<int32_t> ids;
  for (Instance* inst : list) ids.push_back(inst->id);
  EXPECT_EQ(ids, model) << "after a delete";
  // Take hands over the entries and empties the list. It must also end each instance's listed
  // state, or the add below would be refused.
  const std::vector<Instance*> taken = list.Take();
  EXPECT_EQ(taken.size(), model.size());
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(InstancePending_Add(list, taken.front())) << "a taken instance can be listed again";
  list.clear();
  EXPECT_TRUE(InstancePending_Add(list, taken.front())) << "and after a clear";
  list.clear();
}

// The copy takes the id, position, path, alarms and variables of the source, and moves from
// kOther's list to kObj's, which then holds both. What records an instance's own life (created,
// destroy_done, the stamp) stays as it was, and carried_over is cleared.
TEST_F(InstanceLife, CopyFromTakesStateButNotIdentityMarks) {
  Instance src(5.0f, 6.0f, 100010, kObj, true);
  src.path_index = 3;
  src.path_position = 0.4f;
  src.path_speed = 2.0f;
  src.path_xstart = 11.0f;
  src.path_ystart = 12.0f;
  src.alarm[4] = 9;
  src.created = 1;
  src.destroy_done = 1;
  // The fixture sets the dispatch counter to 0, so a stamp of 77 could reach the copy only by
  // being copied.
  src.created_stamp = 77;
  GameValue v = Value_Real(3.5);
  src.vars->SetVar(100001, 0, &v);
  Instance dst(0.0f, 0.0f, 100011, kOther, true);
  dst.carried_over = 1;
  dst.CopyFrom(&src, true);
  EXPECT_EQ(dst.id, 100010);
  EXPECT_EQ(dst.x, 5.0f);
  EXPECT_EQ(dst.path_index, 3);
  EXPECT_EQ(dst.path_position, 0.4f);
  EXPECT_EQ(dst.path_speed, 2.0f);
  EXPECT_EQ(dst.path_xstart, 11.0f);
  EXPECT_EQ(dst.path_ystart, 12.0f);
  EXPECT_EQ(dst.alarm[4], 9);
  EXPECT_EQ(dst.object, objects.Ptr(kObj));
  EXPECT_EQ(dst.carried_over, 0);
  EXPECT_EQ(dst.created, 0) << "not copied";
  EXPECT_EQ(dst.destroy_done, 0) << "not copied";
  EXPECT_NE(dst.created_stamp, 77u) << "not copied";
  EXPECT_TRUE(objects.Of(kOther).empty());
  EXPECT_EQ(objects.Of(kObj).size(), 2u);
  GameValue out = Value_Real(0);
  ASSERT_TRUE(dst.vars->GetVar(100001, 0, &out));
  EXPECT_EQ(out.Real(), 3.5);
}

// An array in a slot is held by pointer, so copying the bare cell would leave two instances owning
// one array. The copy must have an array of its own with the same elements: index 3 still reads 8.
TEST_F(InstanceLife, CopyFromClonesSlotArrays) {
  Variable_SetSlotCount(2);
  Instance src(0.0f, 0.0f, 100001, kObj, false);
  GameValue elem = Value_Real(8);
  Value_SetElement(src.slots.Cell(0), &elem, 3);  // an array in slot 0
  Value_SetString(src.slots.Cell(1), "text");
  Instance dst(0.0f, 0.0f, 100002, kObj, false);
  // Gives the target an array of its own beforehand, so the copy has to release an old value as
  // well as store a new one.
  Value_SetElement(dst.slots.Cell(0), &elem, 1);  // replaced by the copy, not leaked
  dst.CopyFrom(&src, false);
  ASSERT_EQ(dst.slots.Cell(0)->Kind(), src.slots.Cell(0)->Kind());
  EXPECT_NE(dst.slots.Cell(0)->Pointer(), src.slots.Cell(0)->Pointer()) << "the array is cloned, not shared";
  GameValue got = Value_Real(0);
  ASSERT_TRUE(Value_GetElement(&got, dst.slots.Cell(0), 3));
  EXPECT_EQ(got.Real(), 8.0);
  Value_Free(&got);
  EXPECT_EQ(dst.slots.Cell(1)->Kind(), VALUE_STRING);
}

// The slots come in pages made on first write; reads of the rest see zero and
// make nothing, and a copy makes pages only where the source has values or the
// copy had some.
TEST_F(InstanceLife, SlotPagesAreMadeOnFirstWrite) {
  // Two full pages and a third of only 6 cells.
  constexpr int32_t kCount = InstanceSlots::kPageCells * 2 + 6;  // the last page is short
  Variable_SetSlotCount(kCount);
  Instance src(0.0f, 0.0f, 100001, kObj, false);
  // Lists the sizes of the pages that exist, in slot order; pages not yet made are left out.
  auto made = [](const Instance& inst) {
    std::vector<int32_t> sizes;
    inst.slots.ForEachPage([&](const GameValue*, int32_t n) { sizes.push_back(n); });
    return sizes;
  };
  EXPECT_TRUE(made(src).empty());
  // Peek reads zero from a slot whose page does not exist, where Find gives null. Outside the slot
  // range Peek and Cell give null as well.
  EXPECT_EQ(src.slots.Peek(kCount - 1)->Real(), 0.0);
  EXPECT_EQ(src.slots.Find(kCount - 1), nullptr) << "a read makes no page";
  EXPECT_EQ(src.slots.Peek(kCount), nullptr);
  EXPECT_EQ(src.slots.Cell(kCount), nullptr);
  EXPECT_EQ(src.slots.Cell(-1), nullptr);
  // Writes one cell in the last page and one in the first, so those two pages are made and the
  // middle one is not.
  Value_SetReal(src.slots.Cell(kCount - 1), 7);
  Value_SetString(src.slots.Cell(2), "two");
  EXPECT_EQ(made(src), (std::vector<int32_t>{InstanceSlots::kPageCells, 6}));
  EXPECT_EQ(src.slots.Find(InstanceSlots::kPageCells), nullptr) << "the middle page is not made";
  EXPECT_EQ(src.slots.Peek(kCount - 1)->Real(), 7);
  EXPECT_STREQ(src.slots.Peek(2)->Text(), "two");

  Instance dst(0.0f, 0.0f, 100002, kObj, false);
  Value_SetReal(dst.slots.Cell(InstanceSlots::kPageCells + 1), 5);  // a page the source lacks
  // The source has no middle page, which stands for zeros, so the 5 written there must be cleared
  // and not left standing.
  dst.CopyFrom(&src, false);
  EXPECT_EQ(dst.slots.Peek(InstanceSlots::kPageCells + 1)->Real(), 0.0) << "the copy's own value is dropped";
  EXPECT_EQ(dst.slots.Peek(kCount - 1)->Real(), 7);
  EXPECT_STREQ(dst.slots.Peek(2)->Text(), "two");
  EXPECT_NE(dst.slots.Peek(2)->Pointer(), nullptr);

  // The count applies to instances made from here on; the source keeps its longer range. The new
  // instance has room for a second page of 3 cells, but the source has nothing there, so only the
  // first page is made. The 7 in the source's last slot lies past the end and is left out.
  Variable_SetSlotCount(InstanceSlots::kPageCells + 3);
  Instance shorter(0.0f, 0.0f, 100003, kObj, false);
  shorter.CopyFrom(&src, false);  // copies what both have
  EXPECT_EQ(shorter.slots.Count(), InstanceSlots::kPageCells + 3);
  EXPECT_STREQ(shorter.slots.Peek(2)->Text(), "two");
  EXPECT_EQ(made(shorter), std::vector<int32_t>{InstanceSlots::kPageCells});
}

// Taking an id adds one to the last id and returns the result. At the largest 32-bit value the
// same id is returned again, as adding one would overflow.
TEST_F(InstanceLife, IdsFollowTheLastId) {
  Instance_SetLastId(100500);
  EXPECT_EQ(Instance_TakeId(), 100501);
  EXPECT_EQ(Instance_TakeId(), 100502);
  EXPECT_EQ(Instance_LastId(), 100502);
  Instance_SetLastId(INT32_MAX);
  EXPECT_EQ(Instance_TakeId(), INT32_MAX) << "the counter does not wrap";
}

// Finding goes by id and gives the instance added first, while removing goes by address. Taking
// out c therefore leaves a in place although they share an id, and b stays findable in the bucket
// they all use.
TEST_F(InstanceLife, IdTableFindsAndRemovesTheRightInstance) {
  Instance a(0, 0, 100001, kObj, false), b(0, 0, 100001 + 512, kObj, false), c(0, 0, 100001, kObj, false);
  Instance_Add(&a);
  Instance_Add(&b);
  Instance_Add(&c);  // a copy shares a's id
  EXPECT_EQ(Instance_Count(), 3);
  EXPECT_EQ(Instance_Find(100001), &a) << "first of the id";
  EXPECT_EQ(Instance_Find(100001 + 512), &b) << "same bucket, other id";
  EXPECT_EQ(Instance_Find(100002), nullptr);
  EXPECT_TRUE(Instance_Remove(&c));
  EXPECT_EQ(Instance_Find(100001), &a) << "removing the copy keeps the original";
  EXPECT_FALSE(Instance_Remove(&c)) << "already gone";
  EXPECT_TRUE(Instance_Remove(&a));
  EXPECT_EQ(Instance_Find(100001), nullptr);
  EXPECT_EQ(Instance_Count(), 1);
}

// The instances are made with new because DestroyAll deletes them; neither pointer may be used
// afterwards. A second table entry for the same instance must not lead to a second delete, and the
// deleted instances also leave the object and pending lists.
TEST_F(InstanceLife, DestroyAllDeletesEveryInstanceOnce) {
  auto* a = new Instance(0, 0, 100001, kObj, true);
  auto* b = new Instance(0, 0, 100002, kObj, true);
  Instance_Add(a);
  Instance_Add(b);
  Instance_Add(a);  // listed twice: still deleted once
  InstancePending_Add(Instance_DepthList(), b);
  Instance_DestroyAll();
  EXPECT_EQ(Instance_Count(), 0);
  EXPECT_TRUE(objects.Of(kObj).empty());
  EXPECT_TRUE(Instance_DepthList().empty());
}

// One removal is enough to take the instance off, as the refused second add left no extra entry.
TEST_F(InstanceLife, PendingListsHoldAnInstanceOnce) {
  Instance a(0, 0, 100001, kObj, false);
  EXPECT_TRUE(InstancePending_Add(Instance_ActivationList(), &a));
  EXPECT_FALSE(InstancePending_Add(Instance_ActivationList(), &a));
  EXPECT_TRUE(InstancePending_Contains(Instance_ActivationList(), &a));
  InstancePending_Remove(Instance_ActivationList(), &a);
  EXPECT_FALSE(InstancePending_Contains(Instance_ActivationList(), &a));
}

// Each query of the world service reads a different store: the id table, the room list, an
// object's own list and the changed list. The instances are entered in each store by hand, so a
// query that used the wrong one would give another answer.
TEST_F(InstanceLife, WorldServesTheVariableLayer) {
  Room_InstallWorld();
  Instance a(0, 0, 100001, kObj, true), b(0, 0, 100002, kOther, true);
  Instance_Add(&a);
  Instance_Add(&b);
  Instance_RoomList().Insert(&a);
  Instance_RoomList().Insert(&b);
  InstancePending_Add(Instance_ChangedList(), &b);
  IWorldService& world = Services_World();
  EXPECT_EQ(world.FindInstance(100002), &b);
  std::vector<Instance*> seen;
  // The visitor returns true to go on to the next instance. a comes first because its depth of -10
  // is below b's 40.
  world.VisitRoomInstances([&](Instance* i) { seen.push_back(i); return true; });
  EXPECT_EQ(seen, (std::vector<Instance*>{&a, &b}));
  seen.clear();
  world.VisitObjectInstances(kOther, [&](Instance* i) { seen.push_back(i); return true; });
  EXPECT_EQ(seen, (std::vector<Instance*>{&b}));
  seen.clear();
  world.VisitChangedInstances([&](Instance* i) { seen.push_back(i); return true; });
  EXPECT_EQ(seen, (std::vector<Instance*>{&b}));
  // A small number such as 7 is taken as an object index here, not as an instance id.
  EXPECT_EQ(Variable_ReadTarget(kObj), &a) << "a read of an object reaches its first instance";
  Instance_RoomList().Remove(&a);
  Instance_RoomList().Remove(&b);
  // The service is global, so it is withdrawn before the next test.
  Services_SetWorld(nullptr);
}

}  // namespace
}  // namespace insttest
