// The event phases see the current room: its size and views drive the outside
// and boundary events.
#include "Object/Event.h"
#include "Room/RoomWorld.h"
#include "Sound/Audio_Main.h"
#include "RoomTestWorld.h"

namespace {

// objO (0): outside room h0, intersect boundary h1, outside view 0 h2.
const char* kWorldGame = R"({
  "OBJT": [{"name": "objO", "sprite": -1,
            "events": {"other": [{"sub": 0, "code": 0}, {"sub": 1, "code": 1}, {"sub": 40, "code": 2}]}}],
  "ROOM": [
    {"name": "roomSmall", "width": 100, "height": 80, "views_enabled": 1,
     "views": [{"visible": 1, "xview": 10, "yview": 20, "wview": 30, "hview": 40}],
     "instances": [{"x": 50, "y": 50, "object": 0, "id": 100001}]}
  ]
})";

class RoomWorldTest : public roomtest::RoomWorld {
 protected:
  // Detaches the world service before the base class frees the rooms that the service reports on.
  void TearDown() override {
    Services_SetWorld(nullptr);
    RoomWorld::TearDown();
  }
};

TEST_F(RoomWorldTest, ReportsTheCurrentRoomAndNothingWithoutOne) {
  const IWorldService& world = Room_World();
  // Starting values that differ from the expected ones, so a call that reports success without
  // writing its outputs would be noticed.
  int32_t w = -1, h = -1;
  bool views = true;
  EXPECT_FALSE(world.RoomSize(&w, &h, &views)) << "no current room yet";
  EXPECT_FALSE(world.View(0).visible);

  LoadRooms(kWorldGame);
  Run_StartRoom(0, true);
  ASSERT_TRUE(world.RoomSize(&w, &h, &views));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 80);
  EXPECT_TRUE(views);
  WorldView v0 = world.View(0);
  EXPECT_TRUE(v0.visible);
  EXPECT_EQ(v0.x, 10.0f);
  EXPECT_EQ(v0.y, 20.0f);
  EXPECT_EQ(v0.width, 30.0f);
  EXPECT_EQ(v0.height, 40.0f);
  EXPECT_FALSE(world.View(1).visible);
  // Views are numbered 0 to 7; an index on either side of that range gives an invisible view
  // instead of an out-of-range read.
  EXPECT_FALSE(world.View(-1).visible);
  EXPECT_FALSE(world.View(8).visible);
}

TEST_F(RoomWorldTest, OutsideEventsFollowTheRoomsSizeAndViews) {
  LoadRooms(kWorldGame);
  Run_StartRoom(0, true);
  Room_InstallWorld();
  Instance* inst = Instance_Find(100001);
  ASSERT_NE(inst, nullptr);
  // The view spans x 10 to 40 and y 20 to 60, and the room is 100 by 80. So x = 50 is outside the
  // view but inside the room, while x = 150 is outside both and also counts as meeting the
  // boundary. The object has no sprite, so its position alone decides.
  struct Case {
    const char* name;
    float x, y;
    std::vector<std::string> handlers;
  } cases[] = {
      {"inside the room, outside the view", 50, 50, {"h2"}},
      {"inside the view", 20, 30, {}},
      {"past the room's right edge", 150, 30, {"h0", "h1", "h2"}},
  };
  for (const Case& c : cases) {
    inst->SetPosition(c.x, c.y);
    eventtest::Trace().clear();
    Event_OutsidePhase();
    std::vector<std::string> got;
    // Keeps the handler name, the part of a trace line before the first space.
    for (const std::string& line : Short()) got.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(got, c.handlers) << c.name;
  }
}

// One empty room.
const char* kSpeedGame = R"({"ROOM": [{"name": "room0"}]})";

// The room module hands the sound fades its current room's speed.
TEST_F(RoomWorldTest, SoundFadesCountFramesAtTheCurrentRoomsSpeed) {
  Room_InstallLoader();
  EXPECT_EQ(Audio_TimeToFrames(1000), 30) << "no current room: 30 frames a second";
  LoadRooms(kSpeedGame);
  Run_StartRoom(0, true);
  ASSERT_NE(Room_Current(), nullptr);
  // Changes the live room after entry, so the fades must ask for the speed at each call: 1000 ms
  // at 50 frames a second is 50 frames, and 100 ms is 5.
  Room_Current()->speed = 50;
  EXPECT_EQ(Audio_TimeToFrames(1000), 50);
  EXPECT_EQ(Audio_TimeToFrames(100), 5);
}

}  // namespace
