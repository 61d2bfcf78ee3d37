// The depth merge of instances, tiles and particle systems on the recording
// device (each item drawn in a grey of its own), what an instance draws (its
// draw event, its sprite or nothing), the GUI layer and the cursor sprite.
#include <cmath>

#include "IO/IO.h"
#include "IO/InputService.h"
#include "RoomDrawTestWorld.h"
#include "Function/Function_Platform.h"
#include "Particle/Particle.h"
#include "Room/RoomDraw.h"
#include "Runner/Wiring.h"

namespace {

using roomdrawtest::Greys;
using roomdrawtest::RoomDrawWorld;

class RoomDrawMerge : public RoomDrawWorld {
 protected:
  void SetUp() override {
    RoomDrawWorld::SetUp();
    OpenDisplay();
    Services_SetInput(&Input_Service());  // the cursor follows the real mouse state
  }
  // The input service is taken away before the base class tears down, so no later test finds it
  // still set.
  void TearDown() override {
    Services_SetInput(nullptr);
    RoomDrawWorld::TearDown();
  }
};

// The larger depth is drawn first and so ends up behind. Every item has a grey of its own, so the
// string of greys gives the order and also names any item that should have been skipped.
TEST_F(RoomDrawMerge, InstancesAndTilesInDescendingDepth) {
  Add(0, 10, 10, 10, 1);
  AddTile(10, 10, 10, 2);
  Add(0, 10, 10, 5, 3);
  AddTile(10, 10, 20, 4);
  AddTile(10, 10, -5, 5);
  Add(0, 10, 10, 0, 6)->visible = 0;
  room->tiles[static_cast<size_t>(AddTile(10, 10, 0, 7))].visible = 0;
  Add(0, 10, 10, -10, 8);
  AddTile(10, 10, 1, 9, 5);        // no background 5
  AddTile(2000, 10, 1, 11);        // outside the room's rectangle
  Add(0, 10, 10, 2, 12)->marked = 1;
  Add(0, 10, 10, 2, 13)->deactivated = 1;
  Room_Draw();
  EXPECT_EQ(Greys(DrawnGreys()), "4 1 2 3 5 8 ")
      << "tile 20, then the instance of depth 10 before the tile of depth 10; invisible, marked, deactivated, "
         "missing and outside items not drawn";
}

TEST_F(RoomDrawMerge, TileCullingAgainstTheViewRectangle) {
  // View at (100, 100) 200 x 100; tiles are 16 x 16.
  room->views_enabled = 1;
  RoomView& v = *room->views[0];
  v.visible = 1;
  v.xview = 100, v.yview = 100, v.wview = 200, v.hview = 100;
  // The edges count as inside. A tile at x 84 ends at 100, the view's left edge, and is drawn; at
  // 83 it ends at 99 and is not. A negative scale extends the tile to the left: from 116 at scale
  // -2 it covers 84 to 116.
  struct Case {
    float x, y, xscale, angle;
    bool drawn;
  } cases[] = {
      {84, 100, 1, 0, true},     // right edge on the left edge
      {83, 100, 1, 0, false},
      {300, 150, 1, 0, true},    // left edge on the right edge
      {301, 150, 1, 0, false},
      {120, 84, 1, 0, true},
      {120, 201, 1, 0, false},
      {116, 100, -2, 0, true},   // mirrored: covers 84..116
      {83, 100, -1, 0, false},   // covers 67..83
      {40, 60, 1, 45, true},     // outside the view, inside the widened rectangle (50, 0, 350, 300)
      {30, 60, 1, 45, false},
  };
  for (const Case& c : cases) {
    room->ClearTiles();
    const int32_t t = AddTile(c.x, c.y, 0, 40);
    room->tiles[static_cast<size_t>(t)].xscale = c.xscale;
    // A turned view is culled against a square around its centre (200, 150), with half of width
    // plus height, 150, to each side. A tile at x 40 reaches 56, past the left edge at 50; one at
    // 30 stops at 46.
    v.angle = c.angle;
    // Reading the greys also empties the record, so this drops what earlier drawing left behind.
    DrawnGreys();
    Room_Draw();
    EXPECT_EQ(DrawnGreys().empty(), !c.drawn) << c.x << "," << c.y << " xscale " << c.xscale << " angle " << c.angle;
  }
}

TEST_F(RoomDrawMerge, DrawEventSpriteOrNothing) {
  // The handler draws grey 50 whatever the instance's own blend is, so a 50 in the result can only
  // come from the draw event.
  eventtest::Actions()[0] = [](Instance* self, Instance*) {
    Sprite_Data(0)->DrawExt(0, self->x, self->y, 1, 1, 0, 50 * 0x010101u, 1);
  };
  Add(1, 10, 10, 3, 1);                      // draw event: grey 50
  Add(0, 10, 10, 2, 2)->sprite_index = -1;   // no event, no sprite: nothing
  Instance* plain = Add(0, 10, 10, 1, 3);    // no event: the sprite, plain
  plain->image_blend = 0xFFFFFF;
  Add(1, 10, 10, 0, 4)->sprite_index = -1;   // draw event without a sprite: still drawn by the event
  Room_Draw();
  EXPECT_EQ(Greys(DrawnGreys()), "50 255 50 ");
  // One trace line for each of the two instances of object 1; the instances of object 0 have no
  // event to run.
  EXPECT_EQ(eventtest::Trace().size(), 2u);
}

TEST_F(RoomDrawMerge, PlainOrExtendedSpriteDraw) {
  struct Case {
    float xscale, angle, alpha;
    uint32_t blend;
    float width;  // of the quad drawn
  } cases[] = {
      {1, 0, 1, 0xFFFFFF, 8},
      {2, 0, 1, 0xFFFFFF, 16},
      {-1, 0, 1, 0xFFFFFF, 8},
      {1, 0, 0.5f, 0xFFFFFF, 8},
  };
  for (const Case& c : cases) {
    room->ClearInstanceLists();
    Instance* inst = Add(0, 100, 100, 0, 1);
    inst->image_xscale = c.xscale;
    inst->image_angle = c.angle;
    inst->image_alpha = c.alpha;
    inst->image_blend = c.blend;
    inst->image_index = 2.7f;
    // Drawing is batched. Without this flush, vertices still waiting could reach the device after
    // the clear and be measured as part of this case.
    Graphics_Flush();
    host.device->draws.clear();
    Room_Draw();
    Graphics_Flush();
    float x0 = 1e9f, x1 = -1e9f;
    uint32_t alpha = 0;
    for (const auto& d : host.device->draws)
      for (size_t at = 0; at + d.stride <= d.vertices.size(); at += d.stride) {
        float x;
        // A vertex starts with x as a float and holds its colour at byte 12, with alpha in the top
        // byte. memcpy avoids reading a float or integer from an unaligned byte address.
        std::memcpy(&x, &d.vertices[at], 4);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        uint32_t colour;
        std::memcpy(&colour, &d.vertices[at + 12], 4);
        alpha = colour >> 24;
      }
    // The width is the distance between the outermost vertices, so a mirrored sprite at scale -1
    // still measures 8 and scale 2 gives 16.
    EXPECT_NEAR(x1 - x0, c.width, 0.01) << c.xscale;
    // Alpha is only checked as full or not full, so the rounding of 0.5 to a byte does not matter.
    EXPECT_EQ(alpha == 255u, c.alpha == 1) << c.alpha;
  }
}

// Particle systems at depths 20, 10 and 0, drawn in grey 100 + depth.
float HighestParticle() { return 20.0f; }
// Gives the next depth down: 20 leads to 10, 10 to 0, and 0 to kParticleNone, which ends the walk.
float ParticleBelow(float depth) { return depth > 0.0f ? depth - 10.0f : kParticleNone; }
// Multiplying by 0x010101 copies the grey into all three colour channels, so depth 20 is drawn as
// grey 120.
void DrawParticles(float depth) {
  Sprite_Data(0)->DrawExt(0, 10, 10, 1, 1, 0, static_cast<uint32_t>(100 + depth) * 0x010101u, 1);
}

TEST_F(RoomDrawMerge, ParticleSystemsMergeByDepth) {
  Room_SetParticleHooks({HighestParticle, ParticleBelow, DrawParticles});
  Add(0, 10, 10, 10, 1);
  AddTile(10, 10, 10, 2);
  AddTile(10, 10, 20, 3);
  Add(0, 10, 10, 0, 4);
  Room_Draw();
  // At depth 10 all three kinds meet and come out as instance 1, system 110, tile 2.
  EXPECT_EQ(Greys(DrawnGreys()), "120 3 1 110 2 4 100 ")
      << "a system goes before a tile of its depth, after an instance of its depth";
}

// The runner's own hooks: real particle systems (one grey shape particle
// each) among the instances and tiles; a system the room does not draw
// automatically stays out.
TEST_F(RoomDrawMerge, TheRunnersParticleSystemsMergeByDepth) {
  // Must come before the draw: it puts the real particle functions where the previous test set its
  // fakes.
  Wiring_Install();
  struct System {
    float depth;
    int32_t grey;
    bool auto_draw;
  } systems[] = {{20, 120, true}, {10, 110, true}, {0, 100, true}, {5, 105, false}};
  // Each system gets a particle type of its own, since the colour is what tells the systems apart.
  // Grey 105, the one without automatic drawing, must be missing from the result.
  for (const System& s : systems) {
    const int32_t ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleSystem_Depth(ps, s.depth);
    ParticleSystem_AutoDraw(ps, s.auto_draw);
    ParticleType_Colour1(t, s.grey * 0x010101);
    Particles_Create(ps, 10, 10, t, 1);
  }
  Add(0, 10, 10, 10, 1);
  AddTile(10, 10, 10, 2);
  AddTile(10, 10, 20, 3);
  Add(0, 10, 10, 0, 4);
  Room_Draw();
  EXPECT_EQ(Greys(DrawnGreys()), "120 3 1 110 2 4 100 ");
}

TEST_F(RoomDrawMerge, WithoutParticleHooksNoneAreDrawn) {
  Add(0, 10, 10, 10, 1);
  Room_Draw();
  EXPECT_EQ(Greys(DrawnGreys()), "1 ");
  // With no function for the next depth, the highest system is drawn once and the walk stops
  // instead of calling through a null pointer.
  Room_SetParticleHooks({HighestParticle, nullptr, DrawParticles});
  Room_Draw();
  EXPECT_EQ(Greys(DrawnGreys()), "120 1 ") << "no next depth reads as none";
}

TEST_F(RoomDrawMerge, GuiLayerAfterTheRoomInDescendingDepth) {
  // The handler runs in the GUI pass and records the view area in force at that moment, which
  // could not be seen once Room_Draw has returned.
  eventtest::Actions()[1] = [](Instance* self, Instance*) {
    const ViewArea a = Graphics_GetViewArea();
    eventtest::Trace().push_back("gui " + std::to_string(self->id) + " area " + std::to_string(int(a.w)) + "x" +
                                 std::to_string(int(a.h)));
  };
  Instance* front = Add(2, 10, 10, -5, 1);
  Instance* back = Add(2, 10, 10, 5, 2);
  Add(2, 10, 10, 0, 3)->visible = 0;
  Add(2, 10, 10, 1, 4)->marked = 1;
  // Only the width is set. The height stays at the screen's 480, hence the area 200x480.
  Display_GuiWidth() = 200;
  Room_Draw();
  EXPECT_EQ(Greys(DrawnGreys()), "2 1 ") << "the sprites drawn in the room; no GUI draws them";
  std::vector<std::string> gui;
  // Other events may also write to the trace, so only lines that begin with "gui" are kept. The
  // hidden and the marked instance must not add one.
  for (const std::string& line : eventtest::Trace())
    if (line.rfind("gui", 0) == 0) gui.push_back(line);
  EXPECT_EQ(gui, (std::vector<std::string>{"gui " + std::to_string(back->id) + " area 200x480",
                                           "gui " + std::to_string(front->id) + " area 200x480"}));
}

TEST_F(RoomDrawMerge, GuiLayerLeaves3DModeAsItWas) {
  Graphics_Set3DMode(true);
  Graphics_SetPerspective(true);
  // Starts as true so that the check below also fails if the GUI event never runs.
  bool mode_in_gui = true;
  eventtest::Actions()[1] = [&mode_in_gui](Instance*, Instance*) { mode_in_gui = Graphics_Get3DMode(); };
  Add(2, 10, 10, 0, 1);
  Room_Draw();
  EXPECT_FALSE(mode_in_gui);
  EXPECT_TRUE(Graphics_Get3DMode());
  EXPECT_TRUE(Graphics_GetPerspective());
}

// The mouse is given in window pixels and the sprite must land in screen pixels of 640 x 480. In
// the first case 300, 200 is halved to 150, 100. In the second the picture is centred in a window
// 1280 wide with bars of 320, so 330 becomes 10 and y is unchanged.
TEST_F(RoomDrawMerge, CursorSpriteThroughTheLetterbox) {
  struct Case {
    const char* name;
    int32_t client_w, client_h, back_w, back_h;
    uint8_t keep_aspect;
    int32_t mouse_x, mouse_y;
    float x, y;
  } cases[] = {
      {"client twice the screen", 1280, 960, 1280, 960, 0, 300, 200, 150, 100},
      {"letterboxed left and right", 1280, 480, 1280, 480, 1, 330, 10, 10, 10},
  };
  Run_Values().cursor_sprite = 0;
  for (const Case& c : cases) {
    DisplayState& d = Display_State();
    d.client_w = c.client_w, d.client_h = c.client_h, d.back_w = c.back_w, d.back_h = c.back_h;
    d.keep_aspect = c.keep_aspect;
    IO_FrameState().mouse_x = c.mouse_x;
    IO_FrameState().mouse_y = c.mouse_y;
    Graphics_Flush();
    host.device->draws.clear();
    Room_Draw();
    Graphics_Flush();
    // Has to stop the test, since taking the last element of an empty list is undefined.
    ASSERT_FALSE(host.device->draws.empty()) << c.name;
    // The cursor is drawn after everything else, so the last draw is the one to measure; its
    // smallest x and y are the sprite's top left corner.
    const auto& d0 = host.device->draws.back();
    float x0 = 1e9f, y0 = 1e9f;
    for (size_t at = 0; at + d0.stride <= d0.vertices.size(); at += d0.stride) {
      float x, y;
      std::memcpy(&x, &d0.vertices[at], 4);
      std::memcpy(&y, &d0.vertices[at + 4], 4);
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
    }
    EXPECT_NEAR(x0, c.x, 1.0f) << c.name;
    EXPECT_NEAR(y0, c.y, 1.0f) << c.name;
  }
  // The room holds no instances or tiles, so with an unknown cursor sprite nothing at all may be
  // drawn.
  Run_Values().cursor_sprite = 3;  // no such sprite
  Graphics_Flush();
  host.device->draws.clear();
  Room_Draw();
  EXPECT_TRUE(DrawnGreys().empty());
}

}  // namespace
