// The instance and collision commands on a live room.
#include "RoomTestWorld.h"

namespace {

// objBase (0, solid): create h0, destroy h1. objChild (1) of objBase. objOther (2): create h2, destroy h3.
const char* kGame = R"({
  "OBJT": [
    {"name": "objBase", "sprite": 0, "solid": 1,
     "events": {"create": [{"sub": 0, "code": 0}], "destroy": [{"sub": 0, "code": 1}]}},
    {"name": "objChild", "sprite": 0, "parent": 0},
    {"name": "objOther", "sprite": 0,
     "events": {"create": [{"sub": 0, "code": 2}], "destroy": [{"sub": 0, "code": 3}]}}
  ],
  "ROOM": [{"name": "room0"}]
})";

class Commands : public roomtest::RoomWorld {
 protected:
  // Linking the parents comes before the room starts, and the counts that treat objChild as an
  // objBase rest on that link. The trace is emptied last, so a test reads only the events it
  // causes itself.
  void SetUp() override {
    RoomWorld::SetUp();
    LoadRooms(kGame);
    Object_LinkParents();
    Run_StartRoom(0, true);
    eventtest::Trace().clear();
  }
};

// The room starts without instances, so the first one created gets 100101, and the ids in the
// other tests count up from there. The create event has run by the time the call returns, with the
// new instance as both self and other.
TEST_F(Commands, CreateGivesTheNextIdAndRunsCreateAtOnce) {
  Instance* inst = Command_CreateInstance(0, 10, 20);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->id, 100101);
  EXPECT_TRUE(inst->created);
  EXPECT_EQ(Joined(Short()), "h0 self=100101 other=100101\n");
  EXPECT_EQ(Instance_Find(100101), inst);
  EXPECT_EQ(Room_Current()->active.count, 1);

  // Object 7 is not among the three loaded. The call logs and returns null before an id is used
  // up, so the last id stays 100101.
  EXPECT_EQ(Command_CreateInstance(7, 0, 0), nullptr);
  EXPECT_NE(log_.find("Creating instance for non-existing object: 7"), std::string::npos) << log_;
  EXPECT_EQ(Instance_LastId(), 100101) << "no id is taken for a failed creation";
}

TEST_F(Commands, DestroyRunsTheEventOnce) {
  Instance* inst = Command_CreateInstance(0, 0, 0);
  // The destroy handler destroys its own instance again, so the guard is tested from inside the
  // event as well as by the second outside call. One h1 line for three calls shows that the event
  // cannot recurse or repeat.
  eventtest::Actions()[1] = [](Instance* self, Instance*) { Command_DestroyInstance(self); };
  eventtest::Trace().clear();
  Command_DestroyInstance(inst);
  Command_DestroyInstance(inst);
  EXPECT_EQ(Joined(Short()), "h1 self=100101 other=100101\n");
  EXPECT_TRUE(inst->marked);
  EXPECT_EQ(Command_InstanceNumber(0), 0) << "marked instances are not counted";
  // Destroying only marks the instance. The pointer stays readable until this call takes it out of
  // the room, after which its id finds nothing.
  Room_Current()->RemoveMarked();
  EXPECT_EQ(Instance_Find(100101), nullptr);
}

TEST_F(Commands, ChangeInstance) {
  Instance* inst = Command_CreateInstance(0, 0, 0);
  eventtest::Trace().clear();
  Command_ChangeInstance(inst, 0, true);
  EXPECT_TRUE(eventtest::Trace().empty()) << "into its own object: nothing, not even the events";
  // With events asked for, the old object's destroy runs first and the new object's create second,
  // on the same instance: its id is 100101 in both lines.
  Command_ChangeInstance(inst, 2, true);
  EXPECT_EQ(Joined(Short()), "h1 self=100101 other=100101\nh2 self=100101 other=100101\n");
  EXPECT_EQ(inst->object_index, 2);
  EXPECT_EQ(Command_InstanceNumber(2), 1) << "the pending change counts for the new object";
  Command_ChangeInstance(inst, 99, true);
  EXPECT_NE(log_.find("Asking to change into non-existing object: 99"), std::string::npos);
}

// One argument serves three ranges: -3 means every instance, a small number an object with its
// descendants, a large one a single instance id. Object 0 gives 2, its own instance plus the
// child's.
TEST_F(Commands, NumberCountsDescendantsAndIds) {
  Command_CreateInstance(0, 0, 0);
  Instance* child = Command_CreateInstance(1, 0, 0);
  Command_CreateInstance(2, 0, 0);
  struct Case {
    const char* name;
    int32_t obj;
    int32_t count;
  } cases[] = {{"all", -3, 3},        {"base with its child", 0, 2}, {"child", 1, 1},
               {"other", 2, 1},       {"an id", child->id, 1},        {"unknown id", 123456, 0},
               {"unknown object", 50, 0}};
  for (const Case& c : cases) EXPECT_EQ(Command_InstanceNumber(c.obj), c.count) << c.name;
  // The flag is set directly, with no list update, so this shows that a lookup by id checks it
  // too.
  child->deactivated = 1;
  EXPECT_EQ(Command_InstanceNumber(child->id), 0);
  child->deactivated = 0;
}

TEST_F(Commands, NearestAndFurthest) {
  Instance* a = Command_CreateInstance(2, 10, 0);
  Instance* b = Command_CreateInstance(2, 0, 10);  // as near as a, met later
  Instance* far = Command_CreateInstance(2, 100, 0);
  // Both a and b lie 10 pixels from the origin. The first one met wins, so a later instance must
  // be strictly nearer to replace it.
  EXPECT_EQ(Command_InstanceNearest(0, 0, 2), a);
  EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), far);
  EXPECT_EQ(Command_InstanceNearest(0, 0, a->id), nullptr) << "an id yields noone";
  EXPECT_EQ(Command_InstanceFurthest(0, 0, a->id), nullptr);
  // All three now lie 10001 pixels away. The search keeps only what beats its starting distance,
  // so it returns null although instances of the object exist.
  a->SetPosition(10001, 0);
  b->SetPosition(10001, 0);
  far->SetPosition(0, 10001);
  EXPECT_EQ(Command_InstanceNearest(0, 0, 2), nullptr) << "10001 pixels is past the start value";
}

TEST_F(Commands, PlaceAndCollisionQueries) {
  Instance* self = Command_CreateInstance(2, 0, 0);       // not solid, 16 x 16 box
  Instance* wall = Command_CreateInstance(0, 100, 0);     // solid
  Instance* ghost = Command_CreateInstance(2, 200, 0);    // not solid
  EXPECT_TRUE(Command_PlaceFree(self, 50, 0));
  // At x 90 the 16 pixel box reaches 106 and overlaps the wall that starts at 100; at x 50 it ends
  // at 66, well short of it.
  EXPECT_FALSE(Command_PlaceFree(self, 90, 0));
  EXPECT_TRUE(Command_PlaceFree(self, 190, 0)) << "only solid instances block";
  EXPECT_FALSE(Command_PlaceEmpty(self, 190, 0));
  EXPECT_FLOAT_EQ(self->x, 0) << "the position is put back";
  EXPECT_EQ(Command_InstancePlace(self, 95, 0, -3), wall);
  EXPECT_TRUE(Command_PlaceMeeting(self, 2, 195, 0));
  // At x 5 the moved box overlaps only the place where self stands now, so a hit here would be
  // self finding itself.
  EXPECT_FALSE(Command_PlaceMeeting(self, 2, 5, 0)) << "never with itself";
  EXPECT_EQ(Command_InstancePosition(105, 5, -3), wall);
  EXPECT_FALSE(Command_PositionMeeting(150, 5, -3));
  // The last argument leaves the caller out of the search. With false the same point finds self,
  // and with true even naming self's id gives null.
  EXPECT_EQ(Command_CollisionPoint(self, 5, 5, -3, false, true), nullptr);
  EXPECT_EQ(Command_CollisionPoint(self, 5, 5, -3, false, false), self);
  EXPECT_EQ(Command_CollisionPoint(self, 5, 5, self->id, false, true), nullptr);
  EXPECT_EQ(Command_CollisionRectangle(self, 150, 0, 250, 5, -3, false, true), ghost);
  EXPECT_EQ(Command_CollisionEllipse(self, 90, 0, 110, 10, 0, false, true), wall);
  // The line crosses self, the wall and the ghost. Object 2 rules out the wall and the last
  // argument rules out self, which leaves the ghost.
  EXPECT_EQ(Command_CollisionLine(self, 0, 5, 300, 5, 2, false, true), ghost);
  wall->marked = 1;
  EXPECT_TRUE(Command_PlaceFree(self, 90, 0)) << "a marked instance blocks nothing";
}

TEST_F(Commands, PositionDestroyAndChange) {
  Instance* a = Command_CreateInstance(2, 0, 0);
  Instance* b = Command_CreateInstance(2, 4, 4);
  Instance* c = Command_CreateInstance(2, 100, 100);
  // Both a and b cover (5, 5), so b is left alone because of this flag and not because of its
  // place.
  b->destroy_done = 1;
  eventtest::Trace().clear();
  Command_PositionDestroy(5, 5);
  EXPECT_EQ(Joined(Short()), "h3 self=" + std::to_string(a->id) + " other=" + std::to_string(a->id) + "\n");
  EXPECT_TRUE(a->marked);
  EXPECT_FALSE(b->marked) << "its destroy event had run";
  Command_PositionChange(105, 105, 0, false);
  EXPECT_EQ(c->object_index, 0);
  Command_PositionChange(105, 105, 77, false);
  EXPECT_NE(log_.find("Asking to change into non-existing object: 77"), std::string::npos);
  EXPECT_STREQ(Command_TextWithNumber("n=", -12), "n=-12");
}

TEST_F(Commands, SetSpriteChecksTheSprite) {
  Instance* a = Command_CreateInstance(2, 0, 0);
  Command_SetSprite(a, 5);
  EXPECT_NE(log_.find("Setting instance to non-existing sprite: 5"), std::string::npos);
  // The missing sprite is only logged; the instance keeps the sprite it had.
  EXPECT_EQ(a->sprite_index, 0);
  Command_SaveScreen("");
  EXPECT_NE(log_.find("Trying to save screen to empty image file name."), std::string::npos);
}

}  // namespace
