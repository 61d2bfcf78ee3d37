// The sprite and background drawing group of the graphic family: registration,
// index and image selection, the errors for missing resources, what reaches
// the recording device, and a small scene on the offscreen OpenGL device.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "Background/Background.h"
#include "BuiltinCall.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Font/Font.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_GraphicSprite.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Sprite/Sprite.h"
#include "OffscreenGL.h"

namespace builtintest::sprite_draw_group {
namespace {

// Frees what holds textures before the device goes, as shut-down does.
void FreeSpriteResources() {
  Text_ResetState();
  Font_Reset();
  Sprite_Reset();
  Background_DeleteAll();
}

// Matched with find() against the report, so other text may stand around it; a change to this
// wording in the built-ins fails the missing-resource checks here.
constexpr const char* kNoSprite = "Trying to draw non-existing sprite.";
constexpr const char* kNoBackground = "Trying to draw non-existing background.";

// The box starts inside out (minimum 1e9, maximum -1e9), so the first vertex sets all four sides.
// When nothing was drawn it stays that way and texture stays 0, so a test for "nothing drawn" has
// to look at vertices, not at the box.
struct Extent {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  std::vector<uint32_t> colours;  // one per vertex
  DeviceHandle texture = 0;
  size_t vertices = 0;
};

// Three sprites of three 4 x 2 frames (origin 1, 1), sprite k's frames filled
// with distinct colours; five backgrounds, background k (10 + k) x 4; a room of
// 40 x 30; and an instance whose image fields the tests set.
class GraphicSprite : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    // The function table outlives a single test, so the built-ins are registered only when a
    // lookup of one of them fails. id merely receives the lookup's result and is not used again.
    if (!Function_Find("draw_sprite", &id)) InitGraphicFunctions();
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    for (int32_t k = 0; k < 3; ++k) {
      // One 12 x 2 strip holds the three frames side by side. Each pixel is opaque, with the
      // sprite number in the red byte and the frame number x / 4 in the blue byte: sprite 2 at x =
      // 9 gives 0xFF020002.
      std::vector<uint32_t> strip(12 * 2);
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 12; ++x) strip[static_cast<size_t>(y * 12 + x)] = 0xFF000000u | (k << 16) | (x / 4);
      const int32_t s = Sprite_CreateEmpty();
      // The tests name sprites by the fixed numbers 0 to 2, so creation has to start from an empty
      // table. A sprite left over from an earlier test would shift the ids and stop the set-up
      // here.
      ASSERT_EQ(s, k);
      ASSERT_TRUE(Sprite_Data(s)->LoadFromPixels(strip.data(), 12, 2, 3, false, false, false, 1, 1, true));
    }
    for (int32_t k = 0; k < 5; ++k) {
      const int32_t b = Background_CreateEmpty();
      ASSERT_EQ(b, k);
      // The width is the mark by which a background is recognised: the colour is the same white
      // for all five, so ResourceIndicesAndMissingResources tells them apart by how wide the drawn
      // box is.
      Background_Data(b)->CreateColour(10 + k, 4, 0xFFFFFF, true);
    }
    room_ = new CRoom();
    room_->width = 40;
    room_->height = 30;
    // The room is allocated here but never deleted by name; Room_DeleteLiveRooms in TearDown
    // disposes of it. room_ stays usable for the length of a test, which lets a test resize the
    // current room.
    Room_SetLive({room_}, 0);
    ASSERT_EQ(Room_Current(), room_);
    self_.sprite_index = 0;
    // Scale 1, alpha 1 and a white blend are neutral values, so a test that sets only some of the
    // image fields sees the effect of just those.
    self_.image_xscale = self_.image_yscale = 1;
    self_.image_alpha = 1;
    self_.image_blend = 0xFFFFFF;
    Graphics_SetAlpha(1);
    // Flush first, then clear: vertices still waiting in the batcher would otherwise reach the
    // device after the clear and be counted in the first Drawn() of the test.
    Graphics_Flush();
    host_.device->draws.clear();
  }
  void TearDown() override {
    Room_DeleteLiveRooms();
    // Sprites, backgrounds and fonts go while the graphics device still exists, and the display
    // host is detached last. host_ is a member of the fixture and is destroyed after TearDown, so
    // the display must not keep pointing at it.
    FreeSpriteResources();
    Graphics_Release();
    Display_SetHost(nullptr);
    BuiltinTest::TearDown();
  }
  // Sums up what was drawn since the last call and then forgets it. Because reading consumes the
  // record, a test calls it once after each draw it wants to judge; a skipped call would mix two
  // draws into one box and one vertex count.
  Extent Drawn() {
    Graphics_Flush();
    Extent e;
    for (const auto& d : host_.device->draws) {
      // vertices is a run of raw bytes, walked in steps of one vertex. Adding the size on the left
      // keeps the test free of unsigned underflow when the buffer is empty, and a trailing piece
      // shorter than a vertex is not read.
      for (size_t i = 0; i + sizeof(VertexTextured) <= d.vertices.size(); i += sizeof(VertexTextured)) {
        VertexTextured v;
        // Copied out instead of cast, since a byte buffer promises neither the alignment nor the
        // type of VertexTextured.
        std::memcpy(&v, d.vertices.data() + i, sizeof v);
        ++e.vertices;
        e.colours.push_back(v.colour);
        e.x0 = std::min(e.x0, v.x), e.x1 = std::max(e.x1, v.x);
        e.y0 = std::min(e.y0, v.y), e.y1 = std::max(e.y1, v.y);
      }
      // Overwritten on each pass, so with several recorded draws the texture of the last one is
      // reported, while the box and the colours cover all of them.
      e.texture = d.texture;
    }
    host_.device->draws.clear();
    return e;
  }
  // The device texture of each frame of sprite 0.
  std::vector<DeviceHandle> FrameTextures() {
    // Draws through the sprite object and not through a built-in, so the expected handles do not
    // depend on the image selection being tested. The Drawn() calls also leave the record empty
    // for the caller.
    std::vector<DeviceHandle> t;
    for (int32_t f = 0; f < 3; ++f) {
      Sprite_Data(0)->Draw(f, 20, 20);
      t.push_back(Drawn().texture);
    }
    return t;
  }
  RecordingHost host_;
  CRoom* room_ = nullptr;
  Instance self_;
};

TEST_F(GraphicSprite, ImageSelection) {
  const std::vector<DeviceHandle> frame = FrameTextures();
  // The frames are told apart by texture handle alone. If neighbouring frames shared a texture,
  // the checks below would pass whatever image was chosen, so the test stops here in that case.
  ASSERT_NE(frame[0], frame[1]);
  ASSERT_NE(frame[1], frame[2]);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With three frames, image 7 gives 7 mod 3 = 1. For a negative image its own value no longer
  // matters: -3 with an image_index of 1.2 gives frame 1, and an image_index of -4.0 wraps to 2,
  // since -4 + 6 = 2.
  struct Case {
    double image;
    float image_index;  // the calling instance's
    int32_t want;
  } const cases[] = {
      {0, 0, 0},
      {2.7, 0, 2},          // rounded down
      {1.999999999, 0, 2},  // single precision first: 2.0
      {7, 0, 1},            // modulo the frame count
      {-1, 2.9f, 2},        // negative: the instance's image, rounded down
      {-0.5, 2.9f, 2},      // -0.5 rounds down to -1
      {-3, 1.2f, 1},
      {-1, -0.5f, 2},       // the instance's -0.5 rounds down to -1: the last frame
      {-1, 4.2f, 1},        // the instance's image wraps too
      {-1, -4.0f, 2},
      {nan, 1.0f, 1},       // NaN converts to the lowest integer: negative
  };
  for (const Case& c : cases) {
    self_.image_index = c.image_index;
    const CallResult o = CallAs("draw_sprite", &self_, {R(0), R(c.image), R(20), R(20)});
    EXPECT_FALSE(o.error) << c.image;
    EXPECT_EQ(Drawn().texture, frame[static_cast<size_t>(c.want)]) << "image " << c.image << " index "
                                                                    << c.image_index;
  }
  // Every sprite form from draw_sprite on selects the same way.
  self_.image_index = 1.5f;
  // count is the full number of arguments the form takes; the loop below pads the list up to it.
  const struct {
    const char* name;
    size_t count;
  } forms[] = {{"draw_sprite_ext", 9},       {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8},
               {"draw_sprite_part", 8},      {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16},
               {"draw_sprite_tiled", 4},     {"draw_sprite_tiled_ext", 8}};
  for (const auto& f : forms) {
    // Sprite 0 and image -1 are fixed, and the rest is filler chosen by the length of the list so
    // far: positions 7 and 11, counted from 0, get 0xFFFFFF and the others 2. Only the texture is
    // checked, and the image_index of 1.5 rounds down to frame 1.
    std::vector<GameValue> args{R(0), R(-1)};
    while (args.size() < f.count) args.push_back(R(args.size() == 11 || args.size() == 7 ? 0xFFFFFF : 2));
    EXPECT_FALSE(CallAs(f.name, &self_, std::move(args)).error) << f.name;
    EXPECT_EQ(Drawn().texture, frame[1]) << f.name;
  }
  // draw_sprite_pos truncates and keeps a negative image: -1 is the last frame.
  self_.image_index = 0;
  const struct {
    double image;
    int32_t want;
  } pos[] = {{-1, 2}, {1.9, 1}, {-0.9, 0}, {4, 1}};
  // The instance's image_index is 0 during this loop, so a fallback to the instance would show
  // frame 0 for image -1 instead of the expected frame 2. Truncation takes 1.9 to 1 and -0.9 to 0,
  // and 4 wraps to 1.
  for (const auto& c : pos) {
    EXPECT_FALSE(CallAs("draw_sprite_pos", &self_,
                        {R(0), R(c.image), R(0), R(0), R(7), R(0), R(7), R(5), R(0), R(5), R(1)})
                     .error);
    EXPECT_EQ(Drawn().texture, frame[static_cast<size_t>(c.want)]) << "pos image " << c.image;
  }
  // The direct-call form truncates the instance's image: -0.5 is frame 0.
  const struct {
    int32_t image;
    float image_index;
    int32_t want;
  } direct[] = {{-1, 2.9f, 2}, {-1, -0.5f, 0}, {1, 2.9f, 1}, {-1, -1.0f, 2}};
  // The image is an integer here, so only the instance's value can carry a fraction. An
  // image_index of -0.5 gives frame 0, where the draw_sprite built-in gives frame 2 for the same
  // instance; -1.0 is a whole number and wraps to 2. Image 1 is not negative, so the instance's
  // 2.9 is ignored.
  for (const auto& c : direct) {
    self_.image_index = c.image_index;
    F_DrawSpriteExt(&self_, 0, c.image, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().texture, frame[static_cast<size_t>(c.want)]) << c.image << " " << c.image_index;
  }
  // Without a calling instance a negative image counts back from the last frame.
  EXPECT_FALSE(CallAs("draw_sprite", nullptr, {R(0), R(-1), R(20), R(20)}).error);
  // With no instance to ask, -1 is wrapped like any other number: 3 frames - 1 = frame 2.
  EXPECT_EQ(Drawn().texture, frame[2]);
}

TEST_F(GraphicSprite, ResourceIndicesAndMissingResources) {
  // Sprites truncate: 2.9 names sprite 2, -0.5 sprite 0. Sprite k is drawn in
  // its own colour, so the texture tells them apart.
  std::vector<DeviceHandle> sprite;
  for (int32_t k = 0; k < 3; ++k) {
    // Frame 0 of each sprite, drawn directly, gives the handle that stands for that sprite in the
    // index checks below.
    Sprite_Data(k)->Draw(0, 20, 20);
    sprite.push_back(Drawn().texture);
  }
  // 2.9 and 1.5 separate truncation from rounding: rounded, 2.9 would name the absent sprite 3 and
  // 1.5 would name sprite 2.
  const struct {
    double index;
    int32_t want;
  } sprites[] = {{2.9, 2}, {-0.5, 0}, {1, 1}, {1.5, 1}};
  for (const auto& c : sprites) {
    EXPECT_FALSE(CallAs("draw_sprite", &self_, {R(c.index), R(0), R(20), R(20)}).error);
    EXPECT_EQ(Drawn().texture, sprite[static_cast<size_t>(c.want)]) << c.index;
  }
  // Backgrounds round halves to even: 2.5 is 2, 3.5 is 4 (background k is 10 + k wide).
  const struct {
    // 2.5 is the telling row: rounding halves up would select background 3, 13 wide, instead of
    // background 2, 12 wide. 0.5 goes to 0, which is 10 wide, and 4.4 to 4, which is 14 wide.
    double index;
    float width;
  } backgrounds[] = {{2.5, 12}, {3.5, 14}, {0.5, 10}, {1.6, 12}, {4.4, 14}};
  for (const auto& c : backgrounds) {
    EXPECT_FALSE(CallAs("draw_background", &self_, {R(c.index), R(0), R(0)}).error);
    const Extent e = Drawn();
    EXPECT_FLOAT_EQ(e.x1 - e.x0, c.width) << c.index;
  }
  // Missing resources: a non-aborting error, nothing drawn, the result untouched.
  ASSERT_TRUE(Sprite_Delete(1));
  // The deletions wait until here because the index loops above still draw sprite 1. From now on
  // slot 1 of both tables is empty while its neighbours are still in use.
  ASSERT_TRUE(Background_Delete(1));
  const double inf = std::numeric_limits<double>::infinity();
  // The rows mix indices past the end (3 for sprites, 5 for backgrounds), deleted slots and
  // negative ones. Fractions follow the rules above before the lookup: 1.7 truncates to the
  // deleted sprite 1, 1.4 rounds to the deleted background 1, and -0.6 rounds to -1.
  const struct {
    const char* name;
    std::vector<double> args;
    const char* message;
  } missing[] = {
      {"draw_sprite", {3, 0, 0, 0}, kNoSprite},
      {"draw_sprite", {1, 0, 0, 0}, kNoSprite},  // a deleted sprite's empty slot
      {"draw_sprite", {-1, 0, 0, 0}, kNoSprite},
      {"draw_sprite", {inf, 0, 0, 0}, kNoSprite},
      {"draw_sprite_ext", {99, 0, 0, 0, 1, 1, 0, 0, 1}, kNoSprite},
      {"draw_sprite_pos", {-1, 0, 0, 0, 7, 0, 7, 5, 0, 5, 1}, kNoSprite},
      {"draw_sprite_pos", {1.7, 0, 0, 0, 7, 0, 7, 5, 0, 5, 1}, kNoSprite},
      {"draw_sprite_tiled", {3, 0, 0, 0}, kNoSprite},
      {"draw_sprite_general", {5, 0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}, kNoSprite},
      {"draw_background", {5, 0, 0}, kNoBackground},
      {"draw_background", {1, 0, 0}, kNoBackground},
      {"draw_background", {-0.6, 0, 0}, kNoBackground},
      {"draw_background_ext", {1.4, 0, 0, 1, 1, 0, 0, 1}, kNoBackground},
      {"draw_background_tiled_ext", {7, 0, 0, 1, 1, 0, 1}, kNoBackground},
      {"draw_background_general", {5, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}, kNoBackground},
  };
  for (const auto& c : missing) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    const CallResult o = CallAs(c.name, &self_, std::move(args));
    EXPECT_TRUE(o.error) << c.name << " " << c.args[0];
    EXPECT_FALSE(o.fatal) << c.name;
    EXPECT_NE(o.report.find(c.message), std::string::npos) << c.name << ": " << o.report;
    EXPECT_TRUE(o.kind == VALUE_REAL && o.real == 0) << c.name;
    // Drawn() flushes first, so a quad that was batched before the error was raised would be found
    // here too.
    EXPECT_EQ(Drawn().vertices, 0u) << c.name << " " << c.args[0];
  }
  // draw_self of an instance without a sprite reports every time.
  self_.sprite_index = -1;
  for (int i = 0; i < 2; ++i) {
    // The second pass would fail if the report were given only once for an instance.
    const CallResult o = CallAs("draw_self", &self_, {});
    EXPECT_NE(o.report.find(kNoSprite), std::string::npos) << i;
    EXPECT_FALSE(o.fatal);
  }
  EXPECT_EQ(Drawn().vertices, 0u);
  // Strings read as 0: sprite 0, background 0.
  EXPECT_FALSE(CallAs("draw_sprite", &self_, {S("2"), S("x"), R(20), R(20)}).error);
  // Text that was parsed as a number would have selected sprite 2 here, so the handle of sprite 0
  // shows that its content is ignored.
  EXPECT_EQ(Drawn().texture, sprite[0]);
  EXPECT_FALSE(CallAs("draw_background", &self_, {S("3"), R(0), R(0)}).error);
  const Extent e = Drawn();
  // Background 0 is 10 wide; a parsed "3" would have given 13.
  EXPECT_FLOAT_EQ(e.x1 - e.x0, 10);
}

TEST_F(GraphicSprite, DrawsReachTheDeviceWithTheirArguments) {
  // The draw alpha of 0.5 differs from the 0.2 passed as an argument, so the vertex colour shows
  // which of the two a form used. Forms without an alpha argument must show 0.5, the others 0.2.
  Graphics_SetAlpha(0.5f);
  const uint32_t white_draw_alpha = Colour_ToARGB(0xFFFFFF, 0.5f);
  // Alpha 0.2 gives byte 51 whether a drawer truncates or rounds.
  const uint32_t red_fifth = Colour_ToARGB(0x0000FF, 0.2f);
  // The box is the drawn area in room units. draw_sprite_ext at (10, 20) with scale 2 x 3 moves
  // the origin (1, 1) by the scale too: left 10 - 2 = 8, top 20 - 3 = 17, right 8 + 4 * 2 = 16,
  // bottom 17 + 2 * 3 = 23. The part and stretched forms ignore the origin and start exactly at
  // the given position.
  struct Case {
    const char* name;
    std::vector<double> args;
    float x0, y0, x1, y1;
    uint32_t colour;  // of every vertex
  } const cases[] = {
      {"draw_sprite", {0, 0, 10, 20}, 9, 19, 13, 21, white_draw_alpha},
      {"draw_sprite_ext", {0, 0, 10, 20, 2, 3, 0, 0x0000FF, 0.2}, 8, 17, 16, 23, red_fifth},
      {"draw_sprite_stretched", {0, 0, 5, 6, 8, 10}, 5, 6, 13, 16, white_draw_alpha},
      {"draw_sprite_stretched_ext", {0, 0, 5, 6, 8, 10, 0x0000FF, 0.2}, 5, 6, 13, 16, red_fifth},
      {"draw_sprite_part", {0, 0, 1, 0, 2, 2, 30, 30}, 30, 30, 32, 32, white_draw_alpha},
      {"draw_sprite_part_ext", {0, 0, 1, 0, 2, 2, 30, 30, 2, 3, 0x0000FF, 0.2}, 30, 30, 34, 36, red_fifth},
      {"draw_sprite_general",
       {0, 0, 1, 0, 2, 2, 30, 30, 2, 3, 0, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0.2},
       30, 30, 34, 36, red_fifth},
      {"draw_sprite_pos", {0, 0, 0, 0, 7, 0, 7, 5, 0, 5, 0.2}, 0, 0, 7, 5, Colour_ToARGB(0xFFFFFF, 0.2f)},
      {"draw_background", {2, 3, 4}, 3, 4, 15, 8, white_draw_alpha},
      {"draw_background_ext", {2, 3, 4, 2, 0.5, 0, 0x0000FF, 0.2}, 3, 4, 27, 6, red_fifth},
      {"draw_background_stretched", {2, 3, 4, 6, 9}, 3, 4, 9, 13, white_draw_alpha},
      {"draw_background_stretched_ext", {2, 3, 4, 6, 9, 0x0000FF, 0.2}, 3, 4, 9, 13, red_fifth},
      {"draw_background_part", {2, 1, 1, 5, 2, 20, 21}, 20, 21, 25, 23, white_draw_alpha},
      {"draw_background_part_ext", {2, 1, 1, 5, 2, 20, 21, 2, 2, 0x0000FF, 0.2}, 20, 21, 30, 25, red_fifth},
      {"draw_background_general",
       {2, 1, 1, 5, 2, 20, 21, 2, 2, 0, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0.2},
       20, 21, 30, 25, red_fifth},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    // The table values are passed on as reals, so a form that read its arguments in another order
    // would show up as a wrong box or colour.
    const CallResult o = CallAs(c.name, &self_, std::move(args));
    EXPECT_FALSE(o.error) << c.name << ": " << o.report;
    EXPECT_TRUE(o.kind == VALUE_REAL && o.real == 0) << c.name;
    const Extent e = Drawn();
    ASSERT_GE(e.vertices, 4u) << c.name;  // a fan or two triangles
    EXPECT_FLOAT_EQ(e.x0, c.x0) << c.name;
    EXPECT_FLOAT_EQ(e.y0, c.y0) << c.name;
    EXPECT_FLOAT_EQ(e.x1, c.x1) << c.name;
    EXPECT_FLOAT_EQ(e.y1, c.y1) << c.name;
    for (uint32_t colour : e.colours) EXPECT_EQ(colour, c.colour) << c.name;
  }
}

TEST_F(GraphicSprite, ColoursRoundHalvesToEvenAndCornersKeepTheirOrder) {
  // 254.5 goes down to 254 and 255.5 up to 256, so both truncation and rounding halves up are
  // ruled out. 256 is 0x000100: the carry passes from the red byte into green and is not clamped.
  const struct {
    double colour;
    uint32_t want;
  } colours[] = {{255.5, 256}, {254.5, 254}, {0x00FF00 + 0.4, 0x00FF00}, {-0.5, 0}};
  for (const auto& c : colours) {
    EXPECT_FALSE(
        CallAs("draw_sprite_ext", &self_, {R(0), R(0), R(10), R(20), R(1), R(1), R(0), R(c.colour), R(1)}).error);
    const Extent e = Drawn();
    ASSERT_FALSE(e.colours.empty());
    EXPECT_EQ(e.colours[0], Colour_ToARGB(c.want, 1)) << c.colour;
  }
  // The general forms: c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left.
  const uint32_t corner[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
  for (const char* name : {"draw_sprite_general", "draw_background_general"}) {
    const bool sprite = std::string(name) == "draw_sprite_general";
    std::vector<GameValue> args{R(0)};
    // The sprite form has an image argument after the index and the background form does not; from
    // there on the two lists are the same.
    if (sprite) args.push_back(R(0));
    // In order: left, top, width and height of the part, x, y, the two scales and the rotation. A
    // 2 x 2 part at (30, 30) puts each corner at 30 or 32 on either axis.
    for (double d : {0.0, 0.0, 2.0, 2.0, 30.0, 30.0, 1.0, 1.0, 0.0}) args.push_back(R(d));
    for (uint32_t c : corner) args.push_back(R(c));
    args.push_back(R(1));
    EXPECT_FALSE(CallAs(name, &self_, std::move(args)).error) << name;
    // Drawn() would lose the link between a colour and its position, so the vertices are read here
    // directly, and the record has to be cleared by hand at the end of the pass.
    Graphics_Flush();
    ASSERT_FALSE(host_.device->draws.empty()) << name;
    const auto& d = host_.device->draws.back();
    for (size_t i = 0; i + sizeof(VertexTextured) <= d.vertices.size(); i += sizeof(VertexTextured)) {
      VertexTextured v;
      std::memcpy(&v, d.vertices.data() + i, sizeof v);
      // The corner is worked out from the vertex position, with y growing downwards, not from its
      // place in the buffer. The check therefore holds for a fan as well as for two triangles.
      const int k = v.y > 30 ? (v.x > 30 ? 2 : 3) : (v.x > 30 ? 1 : 0);
      EXPECT_EQ(v.colour, Colour_ToARGB(corner[k], 1)) << name << " corner " << k;
    }
    host_.device->draws.clear();
  }
}

TEST_F(GraphicSprite, TiledFormsCoverTheCurrentRoom) {
  for (const char* name : {"draw_sprite_tiled", "draw_sprite_tiled_ext", "draw_background_tiled",
                           "draw_background_tiled_ext"}) {
    const std::string n = name;
    std::vector<GameValue> args{R(0)};
    // The argument list is built from the name: sprite forms take an image after the index, and
    // the _ext forms end with two scales, a colour and an alpha.
    if (n.find("sprite") != std::string::npos) args.push_back(R(0));
    args.insert(args.end(), {R(3), R(5)});
    if (n.find("_ext") != std::string::npos) args.insert(args.end(), {R(1), R(1), R(0xFFFFFF), R(1)});
    EXPECT_FALSE(CallAs(name, &self_, std::move(args)).error) << name;
    const Extent e = Drawn();
    // A single tile made of two triangles has six vertices, so more than six means that the
    // picture was repeated.
    ASSERT_GT(e.vertices, 6u) << name;
    // The whole room from the offset, and not far beyond it.
    EXPECT_LE(e.x0, 0) << name;
    EXPECT_LE(e.y0, 0) << name;
    EXPECT_GE(e.x1, 40) << name;
    EXPECT_GE(e.y1, 30) << name;
    // The slack fits the largest tile, background 0 at 10 x 4. Stepping by 10 from x = 3, the tile
    // at 33 is the first to pass 40 and ends at 43; stepping by 4 from y = 5, the one at 29 ends
    // at 33.
    EXPECT_LT(e.x1, 40 + 15) << name;
    EXPECT_LT(e.y1, 30 + 5) << name;
  }
  // A larger room: more tiles.
  room_->width = 80;
  // The width was changed after the room went live, so the tiling has to read the room's size at
  // the time of the draw.
  EXPECT_FALSE(CallAs("draw_background_tiled", &self_, {R(0), R(0), R(0)}).error);
  EXPECT_GE(Drawn().x1, 80);
}

TEST_F(GraphicSprite, DrawSelfUsesTheInstancesOwnFields) {
  const std::vector<DeviceHandle> frame = FrameTextures();
  self_.x = 10;
  self_.y = 20;
  self_.image_xscale = 2;
  self_.image_yscale = 3;
  self_.image_index = 1.7f;
  self_.image_blend = 0x00FF00;
  self_.image_alpha = 0.25f;
  EXPECT_FALSE(CallAs("draw_self", &self_, {}).error);
  Extent e = Drawn();
  // Origin (1, 1) under scale 2 x 3 at (10, 20): left 10 - 2 = 8 and right 8 + 8 = 16, top 20 - 3
  // = 17 and bottom 17 + 6 = 23.
  EXPECT_FLOAT_EQ(e.x0, 8);
  EXPECT_FLOAT_EQ(e.x1, 16);
  EXPECT_FLOAT_EQ(e.y0, 17);
  EXPECT_FLOAT_EQ(e.y1, 23);
  EXPECT_EQ(e.texture, frame[1]);
  ASSERT_FALSE(e.colours.empty());
  // SetUp leaves the draw alpha at 1, so 0.25 can only have come from the instance's image_alpha.
  EXPECT_EQ(e.colours[0], Colour_ToARGB(0x00FF00, 0.25f));
  // A negative image_index is passed on: -0.5 rounds down to the last frame.
  self_.image_index = -0.5f;
  F_DrawSelf(&self_);
  // The direct call of draw_self rounds down like the built-ins, whereas F_DrawSpriteExt with
  // image -1 truncates the same -0.5 to frame 0.
  EXPECT_EQ(Drawn().texture, frame[2]);
  // Not drawn without a calling instance.
  EXPECT_FALSE(CallAs("draw_self", nullptr, {}).error);
  EXPECT_EQ(Drawn().vertices, 0u);
}

TEST_F(GraphicSprite, ShortArgumentListsAndStringsNeverFail) {
  // Missing arguments and strings read as 0: sprite 0, frame 0, background 0.
  const std::pair<const char*, int> rows[] = {
      {"draw_sprite", 4},           {"draw_sprite_ext", 9},          {"draw_sprite_pos", 11},
      {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8},
      {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16},     {"draw_sprite_tiled", 4},
      {"draw_sprite_tiled_ext", 8}, {"draw_background", 3},          {"draw_background_ext", 8},
      {"draw_background_stretched", 5}, {"draw_background_stretched_ext", 7}, {"draw_background_part", 7},
      {"draw_background_part_ext", 11}, {"draw_background_general", 15}, {"draw_background_tiled", 3},
      {"draw_background_tiled_ext", 7},
  };
  for (const auto& [name, count] : rows) {
    // The second number of each row is the form's full argument count. An empty list checks that
    // reading past the end gives 0, the string list that each single position accepts text.
    EXPECT_FALSE(CallAs(name, &self_, {}).error) << name;
    std::vector<GameValue> strings;
    // If the text were converted, "3" would name a sprite that does not exist and the sprite rows
    // would report an error.
    for (int i = 0; i < count; ++i) strings.push_back(S("3"));
    EXPECT_FALSE(CallAs(name, &self_, std::move(strings)).error) << name;
  }
  // Pushes the batched draws through while their sprites and backgrounds still exist; the result
  // does not matter.
  Drawn();
}

// The offscreen OpenGL device: the sprite's pixels land where its origin says.
class GraphicSpriteScene : public BuiltinTest {
 protected:
  static constexpr int32_t kW = 64, kH = 48;
  void SetUp() override {
    BuiltinTest::SetUp();
    int32_t id;
    if (!Function_Find("draw_sprite", &id)) InitGraphicFunctions();
    ASSERT_TRUE(gl_.Open(kW, kH));
    // Makes sure that the pixels come from the OpenGL device and not from another device such as
    // the recorder used by the fixture above.
    ASSERT_STREQ(HostDevice().Name(), "opengl");
    ASSERT_TRUE(Graphics_BeginFrame());
    // Opaque black is the backdrop that the "outside" pixels of the scene are compared with; it
    // needs the frame to have begun.
    Draw_ClearAlpha(0x000000, 1);
  }
  void TearDown() override {
    FreeSpriteResources();
    gl_.Close();
    BuiltinTest::TearDown();
  }
  OffscreenGL gl_;
};

TEST_F(GraphicSpriteScene, SpriteAndBackgroundPixelsWhereDrawn) {
  // Two 4 x 4 frames, red then green, origin (2, 2).
  std::vector<uint32_t> strip(8 * 4);
  // Rows are stored one after another, so the frames alternate within each row: x 0 to 3 belongs
  // to red frame 0, x 4 to 7 to green frame 1.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) strip[static_cast<size_t>(y * 8 + x)] = x < 4 ? 0xFFFF0000u : 0xFF00FF00u;
  const int32_t s = Sprite_CreateEmpty();
  ASSERT_TRUE(Sprite_Data(s)->LoadFromPixels(strip.data(), 8, 4, 2, false, false, false, 2, 2, true));
  const int32_t b = Background_CreateEmpty();
  // A white source takes on a blend colour unchanged, so the tint passed below appears on screen
  // exactly.
  Background_Data(b)->CreateColour(3, 3, 0xFFFFFF, true);

  ASSERT_FALSE(Call("draw_sprite", {R(s), R(1), R(10), R(10)}).error);
  // Image 2 of two frames wraps to red frame 0. At scale 2 the origin (2, 2) shifts the picture by
  // 4, so it covers x 26 to 33 and y 6 to 13.
  ASSERT_FALSE(Call("draw_sprite_ext", {R(s), R(2), R(30), R(10), R(2), R(2), R(0), R(0xFFFFFF), R(1)}).error);
  ASSERT_FALSE(Call("draw_background_stretched_ext", {R(b), R(40), R(30), R(6), R(6), R(0xFF0000), R(1)}).error);
  const std::vector<uint8_t> screen = Graphics_GrabScreen(kW, kH, 0, 0, kW, kH);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH * 4);
  // The grabbed bytes run blue, green, red, alpha. The result is 0xRRGGBB, the reverse of the
  // colours passed to the built-ins, so the 0xFF0000 given to the background reads as 0x0000FF
  // here.
  auto at = [&](int x, int y) {
    const uint8_t* p = &screen[(static_cast<size_t>(y) * kW + x) * 4];
    return (p[2] << 16) | (p[1] << 8) | p[0];  // 0xRRGGBB
  };
  // Pixels just inside an edge are paired with pixels just outside it, so a shift by a single
  // pixel fails. Frame 1 covers 8 to 11 on both axes: drawn at 10, less the origin 2, and 4 wide.
  struct Case {
    int x, y, rgb;
    const char* what;
  } const cases[] = {
      {8, 8, 0x00FF00, "frame 1 top-left"},       {11, 11, 0x00FF00, "frame 1 bottom-right"},
      {7, 8, 0x000000, "left of frame 1"},        {12, 11, 0x000000, "right of frame 1"},
      {8, 12, 0x000000, "below frame 1"},         {26, 6, 0xFF0000, "image 2 wraps to frame 0, scaled"},
      {33, 13, 0xFF0000, "scaled bottom-right"},  {34, 13, 0x000000, "beyond the scaled frame"},
      {40, 30, 0x0000FF, "blue background"},      {45, 35, 0x0000FF, "stretched to 6 x 6"},
      {46, 35, 0x000000, "right of the background"},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.rgb) << c.what << " (" << c.x << ", " << c.y << ")";
}

}  // namespace
}  // namespace builtintest::sprite_draw_group
