// Reading the OBJT chunk: fields, physics by format version, events, parents,
// and hostile bytes.
#include <gtest/gtest.h>

#include "EventTestWorld.h"

namespace {

using eventtest::Build;
using eventtest::FindChunk;

// The null in slot 1 takes up an index without giving an object, so objChild sits at 2 and
// objMarked at 3. Parent and collision numbers in the records refer to these slot positions.
const char* kObjects = R"({
  "OBJT": [
    {"name": "objBase", "sprite": 3, "visible": 0, "solid": 1, "depth": -10, "persistent": 1, "mask": 4,
     "physics": {"enabled": 1, "sensor": 1, "shape": 2, "density": 0.75, "restitution": 0.25, "group": -3,
                 "linear_damping": 0.5, "angular_damping": 0.125, "friction": 0.5, "awake": 0, "kinematic": 1,
                 "points": [[1, 2], [3.5, -4]]},
     "events": {"create": [{"sub": 0, "code": 1}], "alarm": [{"sub": 11, "code": 2}],
                "keyboard": [{"sub": 255, "code": 3}]}},
    null,
    {"name": "objChild", "parent": 0, "sprite": -1,
     "events": {"collision": [{"sub": 0, "code": 4}], "step": [{"sub": 2, "code": 5}, {"sub": 2, "code": 6}]}},
    {"name": "objMarked", "sprite": 2147483653, "parent": 77}
  ]
})";

class ObjectLoadTest : public eventtest::EventWorld {};

TEST_F(ObjectLoadTest, ReadsEveryField) {
  Load(kObjects);
  ASSERT_EQ(Object_Count(), 4);
  const GameObject* base = Object_Data(0);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->name, "objBase");
  EXPECT_EQ(base->sprite_index, 3);
  // Compared as a whole word, so a bit left on for the record's visible 0 would fail here too.
  EXPECT_EQ(base->flags, OBJECT_SOLID | OBJECT_PERSISTENT);
  EXPECT_EQ(base->depth, -10);
  EXPECT_EQ(base->mask_index, 4);
  EXPECT_EQ(base->parent_index, kObjectNoParent);
  EXPECT_EQ(base->parent, nullptr);
  EXPECT_EQ(base->is_physics, 1);
  EXPECT_EQ(base->sensor, 1);
  EXPECT_EQ(base->shape, 2);
  EXPECT_EQ(base->group, -3);
  EXPECT_FLOAT_EQ(base->density, 0.75f);
  EXPECT_FLOAT_EQ(base->restitution, 0.25f);
  EXPECT_FLOAT_EQ(base->linear_damping, 0.5f);
  EXPECT_FLOAT_EQ(base->angular_damping, 0.125f);
  EXPECT_FLOAT_EQ(base->friction, 0.5f);
  EXPECT_EQ(base->awake, 0);
  EXPECT_EQ(base->kinematic, 1);
  ASSERT_EQ(base->point_count, 2);
  EXPECT_FLOAT_EQ(base->points[1].x, 3.5f);
  EXPECT_FLOAT_EQ(base->points[1].y, -4.0f);
  ASSERT_NE(base->GetEvent(EV_ALARM, 11), nullptr);
  EXPECT_EQ(base->GetEvent(EV_ALARM, 11)->code->index, 2);
  EXPECT_NE(base->GetEvent(EV_KEYBOARD, 255), nullptr);
  // 10 is a gap below the single alarm event and 12 lies just above it. Both must give null, not a
  // neighbouring event.
  EXPECT_EQ(base->GetEvent(EV_ALARM, 10), nullptr);
  EXPECT_EQ(base->GetEvent(EV_ALARM, 12), nullptr);

  // The empty slot still counts towards Object_Count, yet it does not exist and gets the same
  // placeholder name as an index out of range.
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_STREQ(Object_GetName(-1), "<undefined>");
  EXPECT_STREQ(Object_GetName(2), "objChild");
  EXPECT_EQ(Object_Find("objChild"), 2);
  EXPECT_EQ(Object_Find("objchild"), -1);

  const GameObject* child = Object_Data(2);
  EXPECT_EQ(child->parent, base);
  EXPECT_TRUE(child->IsChildOf(0));
  EXPECT_FALSE(base->IsChildOf(2));
  // A second event of the same sub-kind reloads the first.
  ASSERT_EQ(child->events[EV_STEP].count, 3);
  // Two entries with sub-kind 2 gave the count of 3 above: the count is the highest sub-kind plus
  // one, not the number of events. Code 6 is the later entry, and slot 0 stays null.
  EXPECT_EQ(child->GetEvent(EV_STEP, 2)->code->index, 6);
  EXPECT_EQ(child->GetEvent(EV_STEP, 0), nullptr);

  // Bit 31 without bits 28-30 is a marker, not part of the index.
  const GameObject* marked = Object_Data(3);
  // 2147483653 is 0x80000005. Taking bit 31 away leaves sprite 5, and the removed bit shows up in
  // Object_DebugMarker.
  EXPECT_EQ(marked->sprite_index, 5);
  EXPECT_EQ(Object_DebugMarker() & 0x80000000u, 0x80000000u);
  // A parent that names no object leaves the object without one.
  EXPECT_EQ(marked->parent, nullptr);
}

struct VersionCase {
  const char* name;
  int version;
  bool physics_read;
  // The JSON gives friction 0.5 and awake 0 where the version carries them. 0.2 and 1 are what an
  // object keeps when its record has no such words, so the two outcomes can't be confused.
  float friction;
  uint8_t awake;
};

TEST_F(ObjectLoadTest, PhysicsBlockFollowsTheFormatVersion) {
  const VersionCase cases[] = {
      {"version 5: no physics block", 5, false, 0.2f, 1},
      {"version 8: no friction, awake, kinematic", 8, true, 0.2f, 1},
      {"version 13: whole block", 13, true, 0.5f, 0},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string physics;
    // The physics keys match what each version stores: all of them from 9, a block without
    // friction and awake from 6 to 8, nothing below 6.
    if (c.version >= 9) physics = R"("physics": {"enabled": 1, "friction": 0.5, "awake": 0, "points": [[1, 1]]},)";
    else if (c.version >= 6) physics = R"("physics": {"enabled": 1, "points": [[1, 1]]},)";
    std::string json = R"({"GEN8": {"version": )" + std::to_string(c.version) + R"(, "room_order": []},
        "OBJT": [{"name": "o", )" + physics + R"( "events": {"step": [{"sub": 0, "code": 7}]}}]})";
    std::vector<uint8_t> bytes = Build(json);
    std::string error;
    ASSERT_TRUE(Object_Load(ContainerView(bytes.data(), bytes.size()), FindChunk(bytes, "OBJT"), c.version, &error))
        << error;
    const GameObject* o = Object_Data(0);
    EXPECT_EQ(o->is_physics, c.physics_read ? 1 : 0);
    EXPECT_EQ(o->point_count, c.physics_read ? 1 : 0);
    EXPECT_FLOAT_EQ(o->friction, c.friction);
    EXPECT_EQ(o->awake, c.awake);
    // The event kinds come after the physics words and points, so finding code 7 shows that the
    // reader skipped exactly as many words as this version has.
    ASSERT_NE(o->GetEvent(EV_STEP, 0), nullptr);
    EXPECT_EQ(o->GetEvent(EV_STEP, 0)->code->index, 7);
  }
}

// ---- Hostile bytes: each patch of a good container fails with a clear error.

struct Patch {
  const char* name;
  // Changes the bytes given the offset of the first object record.
  std::function<void(std::vector<uint8_t>&, uint32_t record, const ChunkView& chunk)> apply;
  // A fragment the error must contain, which ties the failure to the intended check and not to
  // some other one.
  const char* error_part;
};

// Copies through memcpy because a record offset need not be aligned for a 32-bit read. The four
// bytes from at must lie inside b.
uint32_t Word(const std::vector<uint8_t>& b, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
// Overwrites in place and keeps the size, so offsets found earlier stay valid.
void Put(std::vector<uint8_t>& b, uint64_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Record layout at version 13: 20 words, then 2 words per point, then the kinds.
constexpr uint32_t kKindsAt = 20 * 4;

// Neither object has shape points, so the kinds start right at kKindsAt. The chunk starts with the
// object count, followed by one record offset per object.
TEST_F(ObjectLoadTest, HostileBytesFailWithAClearError) {
  const char* json = R"({"OBJT": [{"name": "o", "events": {"step": [{"sub": 0, "code": 1}]}}, {"name": "p"}]})";
  const Patch patches[] = {
      {"list count past the chunk", [](auto& b, uint32_t, const ChunkView& c) { Put(b, c.offset, 1000000); },
       "runs past its chunk"},
      {"record offset past the end",
       [](auto& b, uint32_t, const ChunkView& c) { Put(b, c.offset + 4, static_cast<uint32_t>(b.size() - 8)); },
       "OBJT[0]"},
      {"name offset outside", [](auto& b, uint32_t r, const ChunkView&) { Put(b, r, 0xfffffff0u); }, "the name"},
      {"point count too large", [](auto& b, uint32_t r, const ChunkView&) { Put(b, r + 16 * 4, 0x40000000u); },
       "shape points"},
      {"thirteen event kinds", [](auto& b, uint32_t r, const ChunkView&) { Put(b, r + kKindsAt, 13); },
       "13 event kinds"},
      {"event list outside",
       [](auto& b, uint32_t r, const ChunkView&) { Put(b, r + kKindsAt + 4 + 3 * 4, 0xffffff00u); },
       "an event list"},
      {"step sub-kind 256",
       [](auto& b, uint32_t r, const ChunkView&) {
         // Past the kind count, slot 3 holds the offset of the step list: 80 + 4 + 12 is byte 96
         // of the record. The list is a count and then event offsets, and an event begins with its
         // sub-kind.
         uint32_t list = Word(b, r + kKindsAt + 4 + 3 * 4);
         Put(b, Word(b, list + 4), 256);
       },
       "sub-kind 256"},
      {"action count but no action",
       [](auto& b, uint32_t r, const ChunkView&) {
         uint32_t list = Word(b, r + kKindsAt + 4 + 3 * 4);
         uint32_t ev = Word(b, list + 4);
         // Word 2 of the event is its first action's offset. The new one lies inside the data but
         // leaves room for five words, too few for an action.
         Put(b, ev + 8, static_cast<uint32_t>(b.size() - 20));
       },
       "an action"},
      {"parent cycle",
       [](auto& b, uint32_t r, const ChunkView& c) {
         // Word 6 is the parent. Object 0 now names 1 and object 1 names 0, so a walk up the
         // parents would not end.
         Put(b, r + 6 * 4, 1);
         Put(b, Word(b, c.offset + 8) + 6 * 4, 0);
       },
       "its own ancestor"},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    std::vector<uint8_t> bytes = Build(json);
    const ChunkView chunk = FindChunk(bytes, "OBJT");
    // The record offset is read before the patch runs, so a case that overwrites that very word
    // still receives the original. Building anew for each case keeps one patch from affecting the
    // next.
    p.apply(bytes, Word(bytes, chunk.offset + 4), chunk);
    std::string error;
    EXPECT_FALSE(Object_Load(ContainerView(bytes.data(), bytes.size()), chunk, 13, &error));
    EXPECT_NE(error.find(p.error_part), std::string::npos) << error;
    // A failed load leaves no objects behind, not even those read before the error.
    EXPECT_EQ(Object_Count(), 0);
    EXPECT_EQ(Object_Data(0), nullptr);
  }
}

// With two objects, 1 is the last valid slot and 2 the first invalid one. Slot 1 is named by
// object 0, so a reference to a later record must be accepted.
TEST_F(ObjectLoadTest, CollisionSubKindMustNameAnObjectSlot) {
  std::vector<uint8_t> ok = Build(R"({"OBJT": [{"name": "a", "events": {"collision": [{"sub": 1, "code": 1}]}},
                                              {"name": "b"}]})");
  std::vector<uint8_t> bad = Build(R"({"OBJT": [{"name": "a", "events": {"collision": [{"sub": 2, "code": 1}]}},
                                               {"name": "b"}]})");
  std::string error;
  EXPECT_TRUE(Object_Load(ContainerView(ok.data(), ok.size()), FindChunk(ok, "OBJT"), 13, &error)) << error;
  EXPECT_FALSE(Object_Load(ContainerView(bad.data(), bad.size()), FindChunk(bad, "OBJT"), 13, &error));
  EXPECT_NE(error.find("sub-kind 2"), std::string::npos) << error;
}

TEST_F(ObjectLoadTest, TextCodeIsReadFromTheSixteenthWord) {
  NativeCode_SetTable(NativeCodeTable());  // neither compiled code nor byte code
  std::vector<uint8_t> bytes =
      Build(R"({"OBJT": [{"name": "a", "events": {"step": [{"sub": 0, "text": "x = 1;"}]}}]})");
  std::string error;
  ASSERT_TRUE(Object_Load(ContainerView(bytes.data(), bytes.size()), FindChunk(bytes, "OBJT"), 13, &error)) << error;
  const CEvent* ev = Object_Data(0)->GetEvent(EV_STEP, 0);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->text, "x = 1;");
  // The event still gets a code object although no code index was given; from_text tells it apart
  // from indexed code.
  EXPECT_TRUE(ev->code->from_text);
}

TEST_F(ObjectLoadTest, ReaderIsInstalledWithTheLoader) {
  Load(R"({"OBJT": [{"name": "a"}]})");
  // The loader's clearing step empties the table.
  Object_InitTable();
  EXPECT_EQ(Object_Count(), 0);
  EXPECT_EQ(Object_Data(0), nullptr);
  // The name lookup used by the events follows the object table: it falls back to the placeholder
  // once the table is emptied and works again after the next load.
  EXPECT_STREQ(Event_ObjectName(0), "<undefined>");
  Load(R"({"OBJT": [{"name": "a"}]})");
  EXPECT_STREQ(Event_ObjectName(0), "a");
}

TEST_F(ObjectLoadTest, PrepareLogsEveryObject) {
  Load(kObjects);
  // Drops what loading may have logged, so the comparison covers Object_Prepare alone.
  log_.clear();
  EXPECT_TRUE(Object_Prepare());
  // The heading counts all 4 slots, while the list passes over the empty slot 1 and keeps the
  // original indices.
  EXPECT_EQ(log_, "Preparing 4 objects:\n\tObjects 0: objBase\n\tObjects 2: objChild\n\tObjects 3: objMarked\n");
}

}  // namespace
