// The saved-game tests' world: the frame loop's small game with its first room
// persistent and holding a tile, started in a file area; script text run on
// instances builds up the state a save must keep, and a text dump of the whole
// world (run values, globals, every live room with its layers, tiles and
// instances, the id table, the objects' lists, the virtual keys) compares a
// world before a save with the one a load gives.
#pragma once

#include <algorithm>
#include <optional>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../IO/FileArea.h"
#include "Base/Console.h"
#include "Buffer/Buffer.h"
#include "Core/Code.h"
#include "Core/Constants.h"
#include "FrameLoopWorld.h"
#include "IO/VirtualKeys.h"
#include "Room/RoomDraw.h"
#include "Room/SaveGame.h"
#include "Room/Transition.h"
#include "Run/InstanceObjects.h"
#include "Runner/ProcessState.h"

namespace savegame {

// objA (0) and the persistent objP (1); roomA (persistent, a caption, a tile,
// a background and a view) and roomB (no caption, a tile). A sprite for the
// cursor and four backgrounds give the indices the world uses something to name.
inline const char* kSaveGame = R"({
  "GEN8": {"debug_flags": 1, "room_order": [0, 1], "last_instance_id": 100010, "last_tile_id": 10000005,
           "game_id": 4242},
  "SPRT": [{"name": "sprCursor", "width": 4, "height": 4, "frames": []}],
  "BGND": [{"name": "bg0"}, {"name": "bg1"}, {"name": "bg2"}, {"name": "bg3"}],
  "OBJT": [
    {"name": "objA", "events": {"create": [{"sub": 0, "code": 0}],
       "step": [{"sub": 1, "code": 1}, {"sub": 0, "code": 2}, {"sub": 2, "code": 3}],
       "other": [{"sub": 4, "code": 4}, {"sub": 5, "code": 5}, {"sub": 2, "code": 6}, {"sub": 3, "code": 7}],
       "alarm": [{"sub": 0, "code": 8}]}},
    {"name": "objP", "persistent": 1, "events": {"create": [{"sub": 0, "code": 9}],
       "other": [{"sub": 4, "code": 10}, {"sub": 5, "code": 11}]}}
  ],
  "ROOM": [
    {"name": "roomA", "caption": "Room A", "persistent": 1, "speed": 30, "width": 800, "height": 600,
     "colour": 1193046, "views_enabled": 1,
     "backgrounds": [{"visible": 1, "foreground": 0, "index": 0, "x": 4, "y": 5, "htiled": 1, "vtiled": 0,
                      "hspeed": 1, "vspeed": 0, "stretch": 0}],
     "views": [{"visible": 1, "xview": 10, "yview": 20, "wview": 320, "hview": 240, "xport": 0, "yport": 0,
                "wport": 640, "hport": 480, "hborder": 32, "vborder": 32, "hspeed": -1, "vspeed": -1, "object": 0}],
     "instances": [{"x": 1, "y": 2, "object": 0, "id": 100001, "code": 12},
                   {"x": 3, "y": 4, "object": 1, "id": 100002}],
     "tiles": [{"x": 8, "y": 9, "background": 0, "left": 0, "top": 0, "width": 16, "height": 16,
                "depth": 1000, "id": 10000001, "xscale": 1, "yscale": 1, "colour": 4294967295}]},
    {"name": "roomB", "speed": 60, "instances": [{"x": 5, "y": 6, "object": 0, "id": 100003}],
     "tiles": [{"x": 1, "y": 1, "background": 0, "left": 2, "top": 3, "width": 8, "height": 8,
                "depth": -20, "id": 10000002, "xscale": 2, "yscale": 1, "colour": 255}]}
  ],
  "CODE": null, "VARI": null, "FUNC": null
})";

// The user variable names script text uses here, in the order a game's
// variable chunk would give them.
inline const char* const kNames[] = {"g", "s", "arr", "grid", "m", "vk", "i", "i2", "gv", "arr2", "tag", "gv2"};

class SaveGameWorld : public frameworld::FrameLoopWorld, protected FileArea {
 protected:
  void SetUp() override {
    FrameLoopWorld::SetUp();
    EnterFileArea();
  }
  void TearDown() override {
    LeaveFileArea();
    FrameLoopWorld::TearDown();
  }

  // Loads and starts the game; every name of kNames is known.
  void StartGame() {
    Code_Constant_Init();
    VirtualKeys_Create();
    for (const char* name : kNames) Code_Variable_Add(name);
    Load(kSaveGame);
    ASSERT_TRUE(Run_Start()) << log_;
    frameworld::Trace().clear();
  }

  // What a new process would have: everything reset, the game started again.
  void FreshProcess() {
    FrameLoopWorld::TearDown();
    Runner_ResetProcessState();
    FrameLoopWorld::SetUp();
    EnterFileArea();
    StartGame();
  }

  // Runs script text on the instance (by id) and returns what the runner logged meanwhile.
  std::string RunText(int32_t id, const std::string& text) {
    const size_t from = log_.size();
    Instance* self = Instance_Find(id);
    EXPECT_NE(self, nullptr) << "no instance " << id;
    CCode code(text.c_str(), false);
    EXPECT_TRUE(code.Compile("save_test")) << text;
    Code_Execute_Report(self, self, &code, nullptr);
    return log_.substr(from);
  }

  // Acts on the pending room change as the tick does.
  void ChangeRoom(int32_t room) {
    Run_GotoRoom(room);
    ASSERT_TRUE(Run_HandleRoomChange());
  }

  // The state of the test's game world: roomA entered and left with its own
  // state, roomB current with instances carried, created and deactivated,
  // globals with arrays and a globalvar, a data structure's index in a
  // variable, a virtual key, run values changed.
  void BuildWorld() {
    std::string logged = RunText(100001,
            "global.g = 7; global.s = \"saved\"; variable_global_set(\"gv\", -2.5);"
            "arr[0] = 1; arr[1] = \"two\"; arr[2] = 3.5; grid[1, 2] = \"cell\";"
            "m = ds_map_create(); ds_map_add(m, \"k\", 5);"
            "score = 1234; lives = 3; health = 55.5; caption_score = \"Pts: \"; show_lives = 1;"
            "i = instance_create(70, 80, objA); i.depth = -5; i.image_speed = 0.25; i.alarm[2] = 9;"
            "x = 11; speed = 2; direction = 45;");
    Room_ApplyInstanceChanges();
    AddTile(40, 50, 1000);
    ChangeRoom(1);
    logged += RunText(100003,
            "x = 99; alarm[3] = 17;"
            "global.arr2[3] = global.g;"
            "globalvar gv2; gv2 = \"declared\";"
            "i2 = instance_create(5, 5, objA); i2.tag = \"off\"; instance_deactivate_object(i2);"
            "lives = 2; cursor_sprite = 0; health = 12.25;");
    Room_ApplyInstanceChanges();
    AddTile(1, 2, -10);
    // The input service of this world is the null one: the key goes in directly.
    VirtualKey_Show(VirtualKey_Add(10, 20, 30, 40, 65));
    EXPECT_EQ(logged, "") << "the scripts ran without an error";
  }

  // A tile added to the current room as tile_add does, with a made-up background.
  static void AddTile(float x, float y, float depth) {
    RoomTile tile;
    tile.x = x;
    tile.y = y;
    tile.depth = depth;
    tile.background = 3;
    tile.left = 1;
    tile.top = 2;
    tile.width = 16;
    tile.height = 8;
    tile.xscale = 0.5f;
    tile.blend = 0x00FF00;
    tile.alpha = 0.75f;
    Room_Current()->AddTile(tile);
  }

  static std::string Fmt(const char* format, double a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
  }

  static std::string DumpList(CVariableList* list) {
    if (!list) return "none\n";
    TErrStreamConsole console;
    list->Dump(console);
    // Bucket chains may come back in another order: compare as sorted lines.
    std::vector<std::string> lines;
    std::istringstream in(console.Text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += "  " + l + "\n";
    return out;
  }

  static std::string DumpInstance(Instance* inst) {
    std::ostringstream o;
    o << "  inst " << inst->id << " obj=" << inst->object_index << " spr=" << inst->sprite_index
      << " in_table=" << (Instance_Find(inst->id) == inst) << " deact=" << int(inst->deactivated)
      << " marked=" << int(inst->marked) << " persistent=" << int(inst->persistent) << " vis=" << int(inst->visible)
      << " solid=" << int(inst->solid) << "\n   ";
    for (float f : {inst->x, inst->y, inst->xstart, inst->ystart, inst->xprevious, inst->yprevious, inst->depth,
                    inst->direction, inst->speed, inst->hspeed, inst->vspeed, inst->friction, inst->gravity,
                    inst->gravity_direction, inst->image_index, inst->image_speed, inst->image_xscale,
                    inst->image_yscale, inst->image_angle, inst->image_alpha, inst->path_position,
                    inst->path_speed, inst->timeline_position, inst->timeline_speed})
      o << " " << Fmt("%.9g", f);
    o << "\n    blend=" << inst->image_blend << " mask=" << inst->mask_index << " path=" << inst->path_index
      << " timeline=" << inst->timeline_index << " alarms=";
    for (int32_t a : inst->alarm) o << a << ",";
    o << "\n" << DumpList(inst->vars);
    return o.str();
  }

  static std::string DumpRoom(CRoom* room) {
    std::ostringstream o;
    o << " caption=" << (room->has_caption ? "\"" + room->caption + "\"" : "null") << " size=" << room->width
      << "x" << room->height << " speed=" << room->speed << " persistent=" << int(room->persistent)
      << " colour=" << room->colour << " show_colour=" << int(room->show_colour)
      << " views_enabled=" << int(room->views_enabled) << " code_text=\"" << room->code_text << "\"\n";
    for (const RoomBackground* b : room->backgrounds)
      o << "  bg " << int(b->visible) << int(b->foreground) << " " << b->index << " " << b->x << "," << b->y << " "
        << int(b->htiled) << int(b->vtiled) << " " << b->hspeed << "," << b->vspeed << " " << b->xscale << ","
        << b->yscale << " " << b->blend << " " << b->alpha << "\n";
    for (const RoomView* v : room->views)
      o << "  view " << int(v->visible) << " " << v->xview << "," << v->yview << "," << v->wview << ","
        << v->hview << " " << v->xport << "," << v->yport << "," << v->wport << "," << v->hport << " "
        << v->angle << " " << v->hborder << "," << v->vborder << "," << v->hspeed << "," << v->vspeed << " "
        << v->object << " " << v->surface_id << "\n";
    for (const RoomTile& t : room->tiles)
      o << "  tile " << t.id << " " << t.x << "," << t.y << " bg=" << t.background << " " << t.left << ","
        << t.top << "," << t.width << "," << t.height << " depth=" << t.depth << " " << t.xscale << ","
        << t.yscale << " " << t.blend << " " << t.alpha << " " << int(t.visible) << "\n";
    o << "  active " << room->active.count << "\n";
    for (Instance* inst = room->active.head; inst; inst = inst->next) o << DumpInstance(inst);
    o << "  deactivated " << room->deactivated.count << "\n";
    for (Instance* inst = room->deactivated.head; inst; inst = inst->next) o << DumpInstance(inst);
    return o.str();
  }

  static std::string Caption(const std::optional<std::string>& c) { return c ? *c : "<none>"; }

  static std::string Dump() {
    std::ostringstream o;
    const RunValues& v = Run_Values();
    o << "room=" << Room_CurrentIndex() << " new_room=" << Run_Flags().new_room
      << " transition=" << Transition_Kind() << " score=" << v.score << " lives=" << v.lives
      << " health=" << Fmt("%.17g", v.health) << " show=" << int(v.show_score) << int(v.show_lives)
      << int(v.show_health) << " captions_changed=" << int(v.captions_changed) << " captions=\""
      << Caption(v.caption_score) << "\",\"" << Caption(v.caption_lives) << "\",\"" << Caption(v.caption_health)
      << "\" cursor=" << v.cursor_sprite << "/" << Room_CursorImageIndex() << " draw=" << int(v.draw_events)
      << "\nlast ids " << Instance_LastId() << " " << Room_LastTileId() << "\n";
    o << "globals\n" << DumpList(Variable_Global_List());
    o << "declared";
    for (int32_t id = 100000; id < 100000 + 20; ++id) o << (Variable_Global_IsDeclared(id) ? "1" : "0");
    o << " of " << Variable_Global_FlagCount() << "\n";
    o << "live " << Room_LiveCount() << " current " << (Room_Current() == Room_Live(Room_CurrentIndex())) << "\n";
    for (int32_t i = 0; i < Room_LiveCount(); ++i) {
      CRoom* room = Room_Live(i);
      o << "slot " << i << (room ? "" : " empty") << "\n";
      if (room) o << DumpRoom(room);
    }
    for (int32_t object = 0; object < 2; ++object) {
      o << "object " << object << " reaches";
      Instance_ObjectTable().VisitInstances(object, [&](Instance* inst) {
        o << " " << inst->id;
        return true;
      });
      o << "\n";
    }
    // The key table as it lies in memory (no padding in its records).
    o << "keys ";
    if (const VirtualKey* keys = VirtualKeys_Table())
      o.write(reinterpret_cast<const char*>(keys), sizeof(VirtualKey) * kVirtualKeySlots);
    o << "\n";
    return o.str();
  }

  // The bytes a buffer holds up to its position.
  static std::vector<uint8_t> Written(const IBuffer& buffer) {
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
  }
  // The world saved into a new buffer.
  static std::vector<uint8_t> SavedBytes() {
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    Game_SaveToBuffer(&buffer);
    return Written(buffer);
  }
  // A loadable buffer over a copy of the bytes.
  static Buffer_Standard* BufferOf(const std::vector<uint8_t>& bytes) {
    auto* buffer = new Buffer_Standard(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
    if (!bytes.empty()) buffer->CopyIn(bytes.data(), static_cast<int32_t>(bytes.size()), 0, -1, 0);
    return buffer;
  }
};

}  // namespace savegame
