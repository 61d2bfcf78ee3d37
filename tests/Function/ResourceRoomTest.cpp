// The resource family's room group and the asset lookup: the templates the
// built-ins change, what the next entry builds from them, room_assign onto the
// running room (run under AddressSanitizer), and names to indices and kinds.
#include "GameApiWorld.h"
#include "Background/Background.h"
#include "Core/Constants.h"
#include "Font/Font.h"
#include "Function/Function_Resource.h"
#include "Path/Path.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Legacy.h"
#include "Sprite/Sprite.h"

namespace {

using gameapitest::GameWorld;

// Fixture for the room and asset tests. The world starts in room 0, and the templates 1 and 2 are
// free to be changed without touching the running room.
class ResourceRooms : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    int32_t id;
    if (!Function_Find("room_name", &id)) InitResourceFunctions();
  }
  void TearDown() override {
    // The asset test adds a path, which is freed before the world below it is taken down.
    Path_Free();
    GameWorld::TearDown();
  }
  // Leaves the current room and enters room n as a room change does.
  static void Enter(int32_t n) {
    // The running room has to be ended before the next one starts; the new room is then built from
    // the template as it stands at that moment.
    Run_EndRoom(false);
    Run_StartRoom(n, false);
  }
};

TEST_F(ResourceRooms, SettersChangeTheTemplate) {
  // 300.5 lies halfway and goes to the even 300. This differs from room_instance_add, which cuts
  // its numbers.
  Call("room_set_width", nullptr, {R(1), R(300.5)});
  Call("room_set_height", nullptr, {R(1), R(200)});
  Call("room_set_caption", nullptr, {R(1), S("Caption")});
  // 0.5 is the smallest value taken as true, so it is stored as 1.
  Call("room_set_persistent", nullptr, {R(1), R(0.5)});
  Call("room_set_code", nullptr, {R(1), S("x = 1;")});
  Call("room_set_background_color", nullptr, {R(1), R(0x123456), R(0)});
  Call("room_set_view_enabled", nullptr, {R(1), R(1)});
  const CRoom* room = Room_Data(1);
  EXPECT_EQ(room->width, 300) << "rounded, halves to even";
  EXPECT_EQ(room->height, 200);
  EXPECT_EQ(room->caption, "Caption");
  EXPECT_EQ(room->persistent, 1);
  EXPECT_EQ(room->code_text, "x = 1;");
  EXPECT_EQ(room->colour, 0x123456u);
  EXPECT_EQ(room->show_colour, 0);
  EXPECT_EQ(room->views_enabled, 1);
  // A real in place of the text empties the code instead of being turned into the string "0".
  Call("room_set_code", nullptr, {R(1), R(0)});
  EXPECT_EQ(room->code_text, "") << "no text clears it";
  // Rooms that do not exist are left alone.
  Call("room_set_width", nullptr, {R(9), R(1)});
  EXPECT_EQ(Call("room_name", nullptr, {R(9)}).text, "<undefined>");
  EXPECT_EQ(Call("room_get_name", nullptr, {R(2)}).text, "room2");
  EXPECT_EQ(Call("room_exists", nullptr, {R(2)}).real, 1);
}

TEST_F(ResourceRooms, LayersAndViews) {
  CRoom* room = Room_Data(1);
  // Values the calls below do not pass. They show whether a call wrote to the layer or view at
  // all, and which fields it resets or leaves.
  room->backgrounds[0]->xscale = 3;
  room->views[2]->angle = 45;
  // One index just past each end of the eight layers.
  for (double layer : {8.0, -1.0}) {
    Call("room_set_background", nullptr,
         {R(1), R(layer), R(1), R(1), R(4), R(1), R(2), R(0), R(0), R(1), R(1), R(0.5)});
  }
  EXPECT_EQ(room->backgrounds[0]->xscale, 3) << "layers outside 0..7 change nothing";
  // The flags, position, speeds and alpha all get values that differ from the refused calls where
  // it matters, so the checks cannot pass on leftovers.
  Call("room_set_background", nullptr,
       {R(1), R(0), R(1), R(1), R(4), R(1.5), R(2.25), R(0), R(1), R(-1), R(0.5), R(0.25)});
  const RoomBackground& b = *room->backgrounds[0];
  EXPECT_EQ(b.visible, 1);
  EXPECT_EQ(b.foreground, 1);
  EXPECT_EQ(b.index, 4);
  EXPECT_FLOAT_EQ(b.x, 1.5f);
  EXPECT_FLOAT_EQ(b.y, 2.25f);
  EXPECT_EQ(b.htiled, 0);
  EXPECT_EQ(b.vtiled, 1);
  EXPECT_FLOAT_EQ(b.hspeed, -1);
  EXPECT_FLOAT_EQ(b.vspeed, 0.5f);
  EXPECT_FLOAT_EQ(b.alpha, 0.25f);
  EXPECT_EQ(b.xscale, 1) << "the stretch is dropped";
  EXPECT_EQ(b.yscale, 1);
  // Sixteen arguments: room 1, view 2, visible, and then 13 numbers from 10 to 130.
  std::vector<GameValue> view{R(1), R(2), R(1)};
  for (int i = 1; i <= 13; ++i) view.push_back(R(i * 10));
  Call("room_set_view", nullptr, std::move(view));
  const RoomView& v = *room->views[2];
  EXPECT_EQ(v.visible, 1);
  // Listed in the order of the arguments. As each number occurs once, two swapped fields would
  // show: xview must hold 10, hborder 90 and object 130.
  const int32_t got[] = {v.xview,   v.yview,   v.wview,  v.hview,  v.xport,  v.yport, v.wport,
                         v.hport,   v.hborder, v.vborder, v.hspeed, v.vspeed, v.object};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(got[i], (i + 1) * 10) << "field " << i;
  EXPECT_EQ(v.angle, 45) << "the angle is not touched";
}

TEST_F(ResourceRooms, AddDuplicateAndAssign) {
  EXPECT_EQ(Call("room_add", nullptr, {}).real, 3);
  EXPECT_EQ(Call("room_get_name", nullptr, {R(3)}).text, "__newroom3");
  // An unusual width marks template 1, so that its copies can be recognised in the slots 4 and 2.
  Room_Data(1)->width = 777;
  EXPECT_EQ(Call("room_duplicate", nullptr, {R(1)}).real, 4);
  EXPECT_EQ(Room_Data(4)->width, 777);
  EXPECT_EQ(Call("room_get_name", nullptr, {R(4)}).text, "__newroom4");
  // The first argument is the target and the second the source, so slot 2 takes the contents of
  // room 1.
  Call("room_assign", nullptr, {R(2), R(1)});
  EXPECT_EQ(Room_Data(2)->width, 777);
  EXPECT_EQ(Call("room_get_name", nullptr, {R(2)}).text, "room2") << "the slot keeps its name";
  struct Case {
    // A missing target and a missing source give the same message, and both return 0.
    const char* name;
    std::vector<double> args;
    const char* message;
  } cases[] = {
      {"room_duplicate", {9}, "Trying to duplicate non-existing room."},
      {"room_assign", {9, 1}, "Error assigning a room."},
      {"room_assign", {1, 9}, "Error assigning a room."},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    const auto r = Call(c.name, nullptr, std::move(args));
    EXPECT_EQ(r.real, 0) << c.name;
    EXPECT_NE(r.report.find(c.message), std::string::npos) << c.name << ": " << r.report;
  }
}

// The running room is a copy of its template: assigning onto its slot keeps
// its instances, tiles and events running; the next entry builds the new one.
TEST_F(ResourceRooms, AssigningOntoTheRunningRoomKeepsItsLists) {
  Instance* base = Command_CreateInstance(0, 1, 1);
  Instance* plain = Command_CreateInstance(3, 2, 2);
  // Goes into the template of room 1, not into the running room. The id is handed out now,
  // although the instance is made later.
  const int32_t added = static_cast<int32_t>(Call("room_instance_add", nullptr, {R(1), R(5), R(6), R(3)}).real);
  Room_Data(1)->width = 555;
  CRoom* running = Room_Current();
  Call("room_assign", nullptr, {R(0), R(1)});
  // Assigning a room to itself must leave it whole: the width 555 and the added instance are still
  // expected after the next entry.
  Call("room_assign", nullptr, {R(0), R(0)});
  ASSERT_EQ(Room_Current(), running);
  EXPECT_EQ(running->active.count, 2);
  eventtest::Trace().clear();
  Event_StepPhase(EV_STEP_NORMAL);
  EXPECT_EQ(Short().size(), 1u) << Joined(Short());
  // Destroying an instance after the assignment uses the running room's lists, which would fail if
  // they had been replaced or freed.
  Call("instance_destroy", plain, {});
  running->RemoveMarked();
  EndPhase();
  EXPECT_EQ(Call("instance_number", nullptr, {R(3)}).real, 0);
  EXPECT_EQ(Instance_Find(base->id), base);
  // Leaves and re-enters room 0, so the assigned template is used for the first time.
  Enter(0);
  EXPECT_EQ(Room_Current()->width, 555) << "built from the assigned template";
  ASSERT_NE(Instance_Find(added), nullptr) << "with the source's record instance";
  EXPECT_EQ(Instance_Find(added)->object_index, 3);
}

TEST_F(ResourceRooms, RecordInstancesAndTiles) {
  const int32_t last = Instance_LastId();
  // All four numbers are cut towards zero: room 2.9 to 2, x 10.9 to 10, y -3.5 to -3 and object
  // 3.7 to 3.
  const auto added = Call("room_instance_add", nullptr, {R(2.9), R(10.9), R(-3.5), R(3.7)});
  EXPECT_EQ(added.real, last + 1) << "the next instance id";
  ASSERT_EQ(Room_Data(2)->record->instances.size(), 1u) << "room 2.9 truncates to 2";
  const RoomInstanceEntry& e = Room_Data(2)->record->instances[0];
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, -3);
  EXPECT_EQ(e.object_index, 3);
  EXPECT_EQ(Call("room_instance_add", nullptr, {R(9), R(0), R(0), R(0)}).real, -1);

  const int32_t back = Background_CreateEmpty();
  // Room 9 and the background are both missing. The message names the background, which fixes the
  // order of the two checks.
  const auto missing_back = Call("room_tile_add", nullptr, {R(9), R(back + 5), R(0), R(0), R(8), R(8), R(0), R(0), R(0)});
  EXPECT_NE(missing_back.report.find("Background does not exist."), std::string::npos) << "background first";
  const auto missing_room = Call("room_tile_add", nullptr, {R(9), R(back), R(0), R(0), R(8), R(8), R(0), R(0), R(0)});
  EXPECT_FALSE(missing_room.error);
  EXPECT_EQ(missing_room.real, -1);
  const int32_t tile_id = Room_LastTileId() + 1;
  EXPECT_EQ(Call("room_tile_add", nullptr, {R(2), R(back), R(1), R(2), R(8), R(8), R(16), R(32), R(100)}).real,
            tile_id);
  EXPECT_EQ(Room_Data(2)->record->tiles.back().colour, 0xFFFFFFFFu);
  // Unlike room_tile_add, which returns a tile id and stores into the room's record, this one adds
  // to the template's own tile list and returns the position there: 0, then 1.
  const auto ext = Call("room_tile_add_ext", nullptr,
                        {R(2), R(back), R(0), R(0), R(8), R(8), R(1.5), R(2.5), R(-10), R(2), R(3), R(0.5)});
  EXPECT_EQ(ext.real, 0) << "a position in the room's tile list";
  EXPECT_EQ(Call("room_tile_add_ext", nullptr,
                 {R(2), R(back), R(0), R(0), R(8), R(8), R(1.5), R(2.5), R(-10), R(2), R(3), R(0.5)})
                .real,
            1);
  const RoomTile& t = Room_Data(2)->tiles[0];
  EXPECT_FLOAT_EQ(t.x, 1.5f);
  EXPECT_FLOAT_EQ(t.depth, -10);
  EXPECT_FLOAT_EQ(t.yscale, 3);
  EXPECT_FLOAT_EQ(t.alpha, 0.5f);
  // Two arguments are enough here, because the missing background ends the call before the rest is
  // needed.
  const auto ext_missing = Call("room_tile_add_ext", nullptr, {R(2), R(back + 5)});
  EXPECT_NE(ext_missing.report.find("Background does not exist."), std::string::npos);
  // Clears the template's own tile list. The tile in the record stays, which is why the entered
  // room below has one tile.
  Call("room_tile_clear", nullptr, {R(2)});
  EXPECT_EQ(Room_Data(2)->TileCount(), 0);

  Enter(2);
  // The id returned when the entry was added is the id of the instance in the entered room.
  Instance* made = Instance_Find(static_cast<int32_t>(added.real));
  ASSERT_NE(made, nullptr) << "made when the room is entered";
  EXPECT_EQ(made->x, 10);
  EXPECT_EQ(Room_Current()->TileCount(), 1) << "the record's tile";
  Call("room_instance_clear", nullptr, {R(2)});
  EXPECT_TRUE(Room_Data(2)->record->instances.empty());
}

// ---- Asset lookup ----------------------------------------------------------------

TEST_F(ResourceRooms, AssetsByName) {
  Code_Constant_Init();
  const int32_t path = Path_Add();  // "__newpath0"
  // Gives an object the name of the path on purpose, to show which kind is found first when a name
  // occurs twice.
  Object_Data(3)->SetName("__newpath0");
  Sound_Add("ghost.wav", 0, false);  // a slot named after the file, though it failed
  auto sound = std::make_unique<AudioSound>();
  // The audio sound is found as "sndPing", without its extension, while the slot above is found by
  // its full name "ghost.wav".
  sound->name = "sndPing.ogg";
  const int32_t audio = Audio_AddSound(std::move(sound));
  // The types seen here are 0 for objects, 2 for sounds, 3 for rooms and -1 for none. Constants
  // such as noone and c_white give their value as the index but have no type. Case matters, so
  // "ObjChild" is not found.
  struct Case {
    const char* name;
    double index, type;
  } cases[] = {
      {"objChild", 1, 0},        {"__newpath0", 3, 0},  {"room2", 2, 3},         {"ghost.wav", 0, 2},
      {"sndPing", static_cast<double>(audio), 2},       {"noone", -4, -1},       {"c_white", 16777215, -1},
      {"nothing_at_all", -1, -1}, {"ObjChild", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("asset_get_index", nullptr, {S(c.name)}).real, c.index) << c.name;
    EXPECT_EQ(Call("asset_get_type", nullptr, {S(c.name)}).real, c.type) << c.name;
  }
  // With the object renamed, the same name now leads to the path, whose type is 5.
  Object_Data(3)->SetName("objPlain");
  EXPECT_EQ(Call("asset_get_index", nullptr, {S("__newpath0")}).real, path);
  EXPECT_EQ(Call("asset_get_type", nullptr, {S("__newpath0")}).real, 5);
  EXPECT_EQ(Call("asset_get_index", nullptr, {R(0)}).real, -1) << "a real is no name";
  EXPECT_EQ(Call("asset_get_type", nullptr, {S("room1"), S("room1")}).real, -1) << "one argument only";
  // Run-time compiled code sees the same names.
  Resource_InstallNameFinders();
  GameValue value{};
  ASSERT_TRUE(Code_Constant_Find("room2", &value));
  EXPECT_EQ(value.real, 2);
}

}  // namespace
