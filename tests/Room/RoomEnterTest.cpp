// Entering and leaving rooms: the fixed order of create events, creation codes,
// game start, room creation code and room start; persistent instances carried
// over; persistent rooms kept and entered again.
#include "RoomTestWorld.h"
#include "Room/FrameLoop.h"

namespace {

// objA (0): create h0, game start h1, room start h2, room end h3, game end h4.
// objKeep (1, persistent): create h8, room start h9.
// Room 0: two objA with creation codes h5 and h6, room code h7, one objKeep.
// Room 1: objKeep with the same id as room 0's (replaced), one objA, room code h10.
// Room 2 (persistent): one objA.
const char* kEnterGame = R"({
  "OBJT": [
    {"name": "objA", "sprite": 0,
     "events": {"create": [{"sub": 0, "code": 0}],
                "other": [{"sub": 2, "code": 1}, {"sub": 4, "code": 2}, {"sub": 5, "code": 3}, {"sub": 3, "code": 4}]}},
    {"name": "objKeep", "sprite": 0, "persistent": 1, "depth": -5,
     "events": {"create": [{"sub": 0, "code": 8}], "other": [{"sub": 4, "code": 9}]}}
  ],
  "ROOM": [
    {"name": "roomFirst", "code": 7, "instances": [
      {"x": 1, "y": 2, "object": 0, "id": 100001, "code": 5},
      {"x": 3, "y": 4, "object": 0, "id": 100002, "code": 6},
      {"x": 5, "y": 6, "object": 1, "id": 100003},
      {"x": 7, "y": 8, "object": -1, "id": 100009}]},
    {"name": "roomSecond", "code": 10, "instances": [
      {"x": 50, "y": 60, "object": 1, "id": 100003, "code": 11},
      {"x": 9, "y": 9, "object": 0, "id": 100004}]},
    {"name": "roomKept", "persistent": 1, "instances": [{"x": 10, "y": 10, "object": 0, "id": 100005}]}
  ]
})";

class RoomEnter : public roomtest::RoomWorld {};

TEST_F(RoomEnter, FirstRoomRunsEverythingInItsFixedOrder) {
  LoadRooms(kEnterGame);
  Run_StartRoom(0, true);
  const std::vector<std::string> expected = {
      "h0 self=100001 other=100001", "h5 self=100001 other=100001",  // create, then creation code
      "h0 self=100002 other=100002", "h6 self=100002 other=100002",
      "h8 self=100003 other=100003",
      // game start for every live instance (objKeep is in front: depth -5)
      "h1 self=100001 other=100001", "h1 self=100002 other=100002",
      "h7 self=0 other=0",  // room creation code with a temporary instance
      "h9 self=100003 other=100003", "h2 self=100001 other=100001", "h2 self=100002 other=100002",
  };
  EXPECT_EQ(Joined(Short()), Joined(expected));
  ASSERT_NE(Room_Current(), nullptr);
  EXPECT_EQ(Room_CurrentIndex(), 0);
  EXPECT_EQ(Room_Current()->active.count, 3) << "the entry with a negative object is skipped";
  EXPECT_EQ(&Instance_RoomList(), &Room_Current()->active);
  EXPECT_TRUE(Instance_Find(100001)->created);
  EXPECT_TRUE(Room_Current()->creation_ids.empty());
}

TEST_F(RoomEnter, PersistentInstanceIsCarriedAndReplacesTheRecordOne) {
  LoadRooms(kEnterGame);
  Run_StartRoom(0, true);
  Instance_Find(100003)->SetPosition(77, 88);
  eventtest::Trace().clear();

  Run_EndRoom(false);
  EXPECT_EQ(Room_CarryList().size(), 1u);
  EXPECT_EQ(Room_Live(0), nullptr) << "a room that is not persistent is deleted when left";
  EXPECT_EQ(Instance_Find(100001), nullptr);
  EXPECT_EQ(Joined(Short()), Joined({"h3 self=100001 other=100001", "h3 self=100002 other=100002"}))
      << "room end only, no game end";
  eventtest::Trace().clear();

  Run_StartRoom(1, false);
  EXPECT_TRUE(Room_CarryList().empty());
  Instance* kept = Instance_Find(100003);
  ASSERT_NE(kept, nullptr);
  EXPECT_FLOAT_EQ(kept->x, 77.0f);
  EXPECT_FLOAT_EQ(kept->y, 88.0f);
  EXPECT_EQ(CountIn(Room_Current()->active), 2);
  EXPECT_EQ(kept->carried_over, 0) << "the creation pass met it and cleared the flag";
  // No create event or creation code for the replaced record instance, no game start.
  EXPECT_EQ(Joined(Short()), Joined({"h0 self=100004 other=100004", "h10 self=0 other=0",
                                     "h9 self=100003 other=100003", "h2 self=100004 other=100004"}));
}

TEST_F(RoomEnter, PersistentRoomIsKeptAndEnteredAgain) {
  LoadRooms(kEnterGame);
  Run_StartRoom(2, true);
  Instance_Find(100005)->SetPosition(40, 41);
  Run_EndRoom(false);
  ASSERT_NE(Room_Live(2), nullptr);
  EXPECT_EQ(Instance_Find(100005), nullptr) << "a kept room's instances are out of reach while away";
  EXPECT_EQ(Object_Data(0)->instances.count, 0);

  Run_StartRoom(0, false);
  Run_EndRoom(false);
  eventtest::Trace().clear();
  Run_StartRoom(2, false);
  Instance* inst = Instance_Find(100005);
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->x, 40.0f);
  EXPECT_EQ(Object_Data(0)->instances.count, 1);
  // objKeep came along from room 0 (room start h9); no create for the kept room.
  EXPECT_EQ(Joined(Short()), Joined({"h9 self=100003 other=100003", "h2 self=100005 other=100005"}));
  EXPECT_EQ(Room_Current(), Room_Live(2));
}

TEST_F(RoomEnter, GameEndRunsRoomEndThenGameEnd) {
  LoadRooms(kEnterGame);
  Run_StartRoom(2, true);
  eventtest::Trace().clear();
  Run_Flags().new_room = 1;
  Run_EndRoom(true);
  EXPECT_EQ(Joined(Short()), Joined({"h3 self=100005 other=100005", "h4 self=100005 other=100005"}));
  EXPECT_EQ(Run_Flags().new_room, 1) << "the pending change is restored";
  Room_DeleteLiveRooms();
  EXPECT_EQ(Room_Current(), nullptr);
  EXPECT_EQ(Instance_Find(100005), nullptr);
}

TEST_F(RoomEnter, MissingRoomStopsWithTheAbortingError) {
  LoadRooms(kEnterGame);
  Run_StartRoom(0, true);
  struct Case {
    const char* name;
    void (*act)();
    const char* message;
  } cases[] = {
      {"goto 99", [] { Command_GotoRoom(99); }, "Unexisting room number: 99"},
      {"goto -1", [] { Command_GotoRoom(-1); }, "Unexisting room number: -1"},
      {"previous of the first", [] { Command_GotoPreviousRoom(); }, "Moving to previous room before the first room."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run_Flags().new_room = ROOM_CHANGE_NONE;
    Error_Reset();
    Error_State().dialog_enabled = false;
    log_.clear();
    c.act();
    EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
    EXPECT_NE(log_.find(c.message), std::string::npos) << log_;
    ProcessMessages();
  }
  Run_Flags().new_room = ROOM_CHANGE_NONE;
  Command_GotoNextRoom();
  EXPECT_EQ(Run_Flags().new_room, 1);
  Transition_Kind() = 5;
  Command_RestartRoom();
  EXPECT_EQ(Run_Flags().new_room, 0);
  EXPECT_EQ(Transition_Kind(), 0);
  Command_EndGame();
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_END_GAME);
  Command_RestartGame();
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_RESTART);

  // Entering a room that is not there never builds one.
  Run_EndRoom(false);
  Run_StartRoom(42, false);
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
  EXPECT_EQ(Room_Current(), nullptr);
  ProcessMessages();
}

TEST_F(RoomEnter, NextOfTheLastRoomAborts) {
  LoadRooms(kEnterGame);
  Run_StartRoom(2, true);
  Command_GotoNextRoom();
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
  EXPECT_NE(log_.find("Moving to next room after the last room."), std::string::npos);
  ProcessMessages();
}

TEST_F(RoomEnter, RestartDeletesTheCarriedInstances) {
  LoadRooms(kEnterGame);
  Run_StartRoom(0, true);
  Run_EndRoom(true);
  Room_DeleteLiveRooms();
  EXPECT_EQ(Room_CarryList().size(), 1u);
  Room_ResetLive();  // StartGame: a restart must not bring the persistent instance back
  EXPECT_TRUE(Room_CarryList().empty());
  eventtest::Trace().clear();
  Run_StartRoom(0, true);
  EXPECT_EQ(CountIn(Room_Current()->active), 3);
  EXPECT_EQ(Short()[4], "h8 self=100003 other=100003") << "objKeep is made anew";
}

TEST_F(RoomEnter, ChangesQueuedByLeavingEventsStayWithTheirRoom) {
  LoadRooms(kEnterGame);
  // A kept room: the room end event moves its instance to another depth.
  eventtest::Actions()[3] = [](Instance* self, Instance*) {
    self->depth = 9.0f;
    InstancePending_Add(Instance_DepthList(), self);
  };
  Run_StartRoom(2, true);
  Run_EndRoom(false);
  eventtest::Actions()[3] = nullptr;
  EXPECT_TRUE(Instance_DepthList().empty());
  Run_StartRoom(0, false);
  Room_ApplyInstanceChanges();  // the next frame's first phase
  EXPECT_EQ(CountIn(Room_Current()->active), Room_Current()->active.count);
  EXPECT_EQ(CountIn(Room_Current()->active), 3);
  EXPECT_EQ(CountIn(Room_Live(2)->active), 1) << "the kept room's instance stays in its own list";
  Run_EndRoom(false);
  Run_StartRoom(2, false);
  Instance* kept = Instance_Find(100005);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Room_Current()->active.tail, kept) << "behind the carried objKeep (depth -5)";
  EXPECT_FLOAT_EQ(kept->sorted_depth, 9.0f);
}

TEST_F(RoomEnter, DeletedInstanceWithAQueuedObjectChangeLeavesEveryObjectList) {
  LoadRooms(kEnterGame);
  Run_StartRoom(0, true);
  // Changed into the persistent objKeep as the room ends: carried along, the
  // room's own copy deleted with its change still queued.
  eventtest::Actions()[3] = [](Instance* self, Instance*) {
    if (self->id == 100001) self->ChangeObject(1);
  };
  Run_EndRoom(false);
  eventtest::Actions()[3] = nullptr;
  EXPECT_EQ(Object_Data(0)->instances.count, 0);
  EXPECT_EQ(Object_Data(0)->all_instances.count, 0);
  EXPECT_EQ(Object_Data(1)->instances.count, 0);
  ASSERT_EQ(Room_CarryList().size(), 2u);

  // The same for an instance that changes object and is destroyed in its create event.
  eventtest::Actions()[0] = [](Instance* self, Instance*) {
    if (self->id == 100004) {
      self->ChangeObject(1);
      self->marked = 1;
    }
  };
  Run_StartRoom(1, false);
  eventtest::Actions()[0] = nullptr;
  EXPECT_EQ(Instance_Find(100004), nullptr);
  EXPECT_EQ(Object_Data(0)->instances.count, 0);
  EXPECT_EQ(Object_Data(1)->instances.count, 2) << "the two carried instances";
}

}  // namespace
