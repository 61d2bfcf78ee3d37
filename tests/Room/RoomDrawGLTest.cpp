// Small rooms drawn through the OpenGL device on SDL's offscreen driver and
// read back by pixel: layers, instances and tiles in depth order, and two
// views of one room side by side, one of them zoomed.
#include <cstdlib>

#include "Graphics/BuiltinImages.h"
#include "RoomDrawTestWorld.h"
#include "OffscreenGL.h"

namespace {

constexpr int32_t kW = 64, kH = 48;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF, kWhite = 0xFFFFFF;

class RoomDrawGL : public roomdrawtest::RoomDrawWorld {
 protected:
  void SetUp() override {
    RoomDrawWorld::SetUp();
    ASSERT_TRUE(gl_.Open(kW, kH));
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    // Sprite 0: 8 x 8 white; background 0: 16 x 16 blue; background 1: 16 x 16 white.
    std::vector<uint32_t> white(64, 0xFFFFFFFFu);
    ASSERT_EQ(Sprite_CreateEmpty(), 0);
    ASSERT_TRUE(Sprite_Data(0)->LoadFromPixels(white.data(), 8, 8, 1, false, false, false, 0, 0, true));
    ASSERT_EQ(Background_CreateEmpty(), 0);
    Background_Data(0)->CreateColour(16, 16, static_cast<int32_t>(kBlue), true);
    ASSERT_EQ(Background_CreateEmpty(), 1);
    Background_Data(1)->CreateColour(16, 16, static_cast<int32_t>(kWhite), true);
    room->width = kW;
    room->height = kH;
    room->colour = kRed;
    room->show_colour = 1;
  }
  void TearDown() override {
    Sprite_DeleteAll();
    Background_DeleteAll();
    gl_.Close();
    RoomDrawWorld::TearDown();
  }

  // One frame of the room; the screen read back as 0xBBGGRR per pixel.
  std::vector<uint32_t> Frame() {
    EXPECT_TRUE(Graphics_BeginFrame());
    Room_Draw();
    const std::vector<uint8_t> s = Graphics_GrabScreen(kW, kH, 0, 0, kW, kH);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 4 <= s.size(); i += 4)
      out.push_back(static_cast<uint32_t>(s[i + 2]) | static_cast<uint32_t>(s[i + 1]) << 8 |
                    static_cast<uint32_t>(s[i]) << 16);
    Graphics_EndFrame(false);
    return out;
  }

  OffscreenGL gl_;
};

struct Probe {
  const char* what;
  int32_t x, y;
  uint32_t colour;
};

void ExpectPixels(const std::vector<uint32_t>& frame, const std::vector<Probe>& probes) {
  ASSERT_EQ(frame.size(), static_cast<size_t>(kW) * kH);
  for (const Probe& p : probes)
    EXPECT_EQ(frame[static_cast<size_t>(p.y) * kW + p.x], p.colour)
        << p.what << " at " << p.x << "," << p.y << std::hex << " got " << frame[static_cast<size_t>(p.y) * kW + p.x];
}

TEST_F(RoomDrawGL, LayersInstancesAndTilesInDepthOrder) {
  // Background 0 once at (0, 0), not tiled: blue over 0..15.
  RoomBackground& back = *room->backgrounds[0];
  back.visible = 1, back.index = 0, back.htiled = 0, back.vtiled = 0;
  // Foreground: background 1 at (56, 40), in front of everything.
  RoomBackground& front = *room->backgrounds[1];
  front.visible = 1, front.foreground = 1, front.index = 1, front.htiled = 0, front.vtiled = 0;
  front.x = 56, front.y = 40, front.blend = kYellow;
  // A green instance at (4, 4) over the background, a tile behind it at (8, 8)
  // and one in front of it at (24, 24).
  Add(0, 4, 4, 0, 0)->image_blend = kGreen;
  AddTile(8, 8, 10, 0, 1);
  room->tiles.back().blend = kWhite;
  AddTile(24, 24, -10, 0, 1);
  room->tiles.back().blend = kYellow;
  Instance* under = Add(0, 20, 20, 0, 0);
  under->image_blend = kGreen;
  ExpectPixels(Frame(), {
                            {"room colour", 40, 4, kRed},
                            {"background layer", 2, 2, kBlue},
                            {"instance over the background", 5, 5, kGreen},
                            {"tile behind the instance", 13, 13, kWhite},
                            {"tile edge behind the instance", 11, 11, kGreen},
                            {"instance under the front tile", 21, 21, kGreen},
                            {"front tile over the instance", 25, 25, kYellow},
                            {"foreground layer", 60, 44, kYellow},
                        });
}

TEST_F(RoomDrawGL, TwoViewsSideBySideOneZoomed) {
  room->views_enabled = 1;
  // View 0: the room's left half into the left half of the window.
  RoomView& a = *room->views[0];
  a.visible = 1;
  a.xview = 0, a.yview = 0, a.wview = 32, a.hview = 48;
  a.xport = 0, a.yport = 0, a.wport = 32, a.hport = 48;
  // View 1: a 16 x 24 area around (40, 8) zoomed twice into the right half.
  RoomView& b = *room->views[1];
  b.visible = 1;
  b.xview = 36, b.yview = 4, b.wview = 16, b.hview = 24;
  b.xport = 32, b.yport = 0, b.wport = 32, b.hport = 48;
  Add(0, 8, 8, 0, 0)->image_blend = kGreen;   // seen in view 0 at (8, 8)
  Add(0, 40, 8, 0, 0)->image_blend = kBlue;   // seen in view 1 at 32 + 2 * 4 = 40, 2 * 4 = 8, 16 pixels wide
  ExpectPixels(Frame(), {
                            {"view 0 instance", 9, 9, kGreen},
                            {"view 0 room colour", 20, 20, kRed},
                            {"view 1 zoomed instance, near corner", 41, 9, kBlue},
                            {"view 1 zoomed instance, far corner", 54, 22, kBlue},
                            {"view 1 past the zoomed instance", 58, 26, kRed},
                            {"view 1 before the instance", 38, 6, kRed},
                        });
}

}  // namespace
