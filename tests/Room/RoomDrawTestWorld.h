// The room drawing tests' world: the room test world with one room entered
// (three objects: plain, with a draw event, with a draw GUI event) and, on
// request, the recording display with a white sprite and a white background.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "Background/Background.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Room/RoomDraw.h"
#include "RoomTestWorld.h"
#include "Sprite/Sprite.h"

namespace roomdrawtest {

// objPlain (0): no events. objDraw (1): draw event h0. objGui (2): draw GUI h1.
inline const char* kGame = R"({
  "OBJT": [
    {"name": "objPlain", "sprite": 0},
    {"name": "objDraw", "sprite": 0, "events": {"draw": [{"sub": 0, "code": 0}]}},
    {"name": "objGui", "sprite": 0, "events": {"draw": [{"sub": 64, "code": 1}]}}
  ],
  "ROOM": [{"name": "roomDraw", "width": 1000, "height": 800}]
})";

class RoomDrawWorld : public roomtest::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    LoadRooms(kGame);
    Run_StartRoom(0, true);
    room = Room_Current();
    ASSERT_NE(room, nullptr);
    eventtest::Trace().clear();
  }

  // The recording display of w x h with sprite 0 (8 x 8 white, origin 0) and
  // background 0 (16 x 16 white).
  void OpenDisplay(int32_t w = 640, int32_t h = 480) {
    ASSERT_TRUE(OpenRecordingDisplay(&host, w, h));
    Draw_Init();
    ASSERT_TRUE(Graphics_BeginFrame());
    const int32_t s = Sprite_CreateEmpty();
    ASSERT_EQ(s, 0);
    std::vector<uint32_t> white(64, 0xFFFFFFFFu);
    ASSERT_TRUE(Sprite_Data(s)->LoadFromPixels(white.data(), 8, 8, 1, false, false, false, 0, 0, true));
    const int32_t b = Background_CreateEmpty();
    ASSERT_EQ(b, 0);
    Background_Data(b)->CreateColour(16, 16, 0xFFFFFF, true);
    Graphics_Flush();
    host.device->draws.clear();
    host.device->calls.clear();
  }

  // An instance of the object at (x, y) and depth, drawn in a grey of its own.
  Instance* Add(int32_t object, float x, float y, float depth, uint32_t grey) {
    Instance* inst = room->CreateInstance(x, y, object);
    inst->depth = depth;
    room->active.Remove(inst);
    room->active.Insert(inst);
    inst->sprite_index = 0;
    inst->image_blend = grey * 0x010101u;
    return inst;
  }
  int32_t AddTile(float x, float y, float depth, uint32_t grey, int32_t background = 0) {
    RoomTile t;
    t.x = x;
    t.y = y;
    t.background = background;
    t.width = t.height = 16;
    t.depth = depth;
    t.blend = grey * 0x010101u;
    return room->AddTile(t);
  }

  // The greys of the vertices drawn since the last call, runs of one grey
  // counted once (0xFF for white).
  std::vector<uint32_t> DrawnGreys() {
    Graphics_Flush();
    std::vector<uint32_t> out;
    for (const auto& d : host.device->draws)
      for (size_t at = 0; at + d.stride <= d.vertices.size(); at += d.stride) {
        uint32_t colour;
        std::memcpy(&colour, &d.vertices[at + 12], 4);
        const uint32_t grey = colour & 0xFF;
        if (out.empty() || out.back() != grey) out.push_back(grey);
      }
    host.device->draws.clear();
    return out;
  }

  RecordingHost host;
  CRoom* room = nullptr;
};

inline std::string Greys(const std::vector<uint32_t>& v) {
  std::string s;
  for (uint32_t g : v) s += std::to_string(g) + " ";
  return s;
}

}  // namespace roomdrawtest
