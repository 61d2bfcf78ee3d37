// The surface and screen-capture built-ins through the OpenGL device on SDL's
// offscreen driver: registration, surface ids and their bounds, the errors for
// missing surfaces, drawing into and from surfaces with exact pixels, pixel
// reads, copies, and PNG files read back by Pillow.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../IO/FileArea.h"
#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Core/Function.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/Surface.h"
#include "Graphics/Window.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/RunValues.h"
#include "OffscreenGL.h"

namespace builtintest {
namespace {

constexpr int32_t kW = 64, kH = 48;
// Compared as the whole message, not as a part of it, so any added text fails the checks.
constexpr const char* kNoSurface = "Trying to use non-existing surface.";
// Colours are 0xBBGGRR, red in the lowest byte, the same layout that Screen() returns, so the two
// can be compared directly.
constexpr uint32_t kRedPixel = 0x0000FF, kGreen = 0x00FF00, kBluePixel = 0xFF0000;

class SurfaceBuiltins : public FileAreaTest {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    FileAreaTest::SetUp();
    int32_t id;
    // Registration lasts for the whole process; the lookup keeps a later test from doing it again.
    if (!Function_Find("surface_create", &id)) InitGraphicFunctions();
    ASSERT_TRUE(gl_.Open(kW, kH));
    ASSERT_TRUE(Graphics_BeginFrame());
    // Untouched pixels read as 0 in the tests because the frame starts as opaque black.
    Draw_ClearAlpha(0x000000, 1);
  }
  void TearDown() override {
    // Needed by the tiling test, which makes a room live and leaves its disposal to this call.
    Room_DeleteLiveRooms();
    gl_.Close();
    FileAreaTest::TearDown();
  }

  // An 8 x 8 surface: green with a red top row.
  double MakeMarked() {
    // The single red row makes the picture uneven from top to bottom, so a surface drawn upside
    // down is noticed. The draw colour is left at red and the screen is the target again on
    // return; a caller that depends on the colour has to set its own.
    const double s = Call("surface_create", {R(8), R(8)}).real;
    EXPECT_EQ(Call("surface_set_target", {R(s)}).real, 1);
    Draw_ClearAlpha(kGreen, 1);
    Graphics_SetColour(kRedPixel);
    // Both corners are included: 0 to 7 covers eight pixels and 0 to 0 one row.
    Draw_Rectangle(0, 0, 7, 0, false);
    EXPECT_EQ(Call("surface_reset_target", {}).real, 1);
    return s;
  }
  // The screen pixel as 0xBBGGRR.
  static uint32_t Screen(int32_t x, int32_t y) {
    const std::vector<uint8_t> p = Graphics_GrabScreen(kW, kH, x, y, 1, 1);
    // A failed grab gives a value with bits above the 24 colour bits, which no expected pixel has,
    // so it cannot pass for black.
    if (p.size() != 4) return 0xDEADBEEF;
    // The bytes arrive as blue, green, red, alpha. Blue goes to the top and the alpha is dropped:
    // 0, 0, 255 becomes 0x0000FF, red.
    return p[2] | (p[1] << 8) | (p[0] << 16);
  }
  // Size, mode and the listed pixels of a PNG, as Pillow reads them.
  std::string Pillow(const std::string& file, const std::vector<std::pair<int, int>>& points) {
    std::string list;
    // The comma after each point matters: in Python "((1,1),)" is a list of one point, while
    // "((1,1))" would be the point itself and the loop would run over its two numbers.
    for (const auto& [x, y] : points) list += "(" + std::to_string(x) + "," + std::to_string(y) + "),";
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.size[0], im.size[1], im.mode)\n"
        "for p in (" + list + "):\n    print(*im.getpixel(p))\n";
    // Starts as a failure, so a command that never sets the status is not taken for a success.
    int status = -1;
    const std::string out = testutil::RunCommand(
        "/usr/bin/python3 -c " + testutil::ShellQuote(script) + " " + testutil::ShellQuote(save_ + file), &status);
    // Does not stop the test: the output is still returned, and the caller's comparison shows it.
    // A good run gives one line with width, height and mode, then one line of channel values for
    // each point.
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  // A file that exists but is empty counts as not saved.
  bool Saved(const std::string& file) { return !testutil::ReadFile(save_ + file).empty(); }

  OffscreenGL gl_;
};

TEST_F(SurfaceBuiltins, IdsAreReusedAndSizesBounded) {
  EXPECT_EQ(Call("surface_create", {R(16), R(8)}).real, 0);
  EXPECT_EQ(Call("surface_create", {R(8), R(8)}).real, 1);
  EXPECT_EQ(Call("surface_get_width", {R(0)}).real, 16);
  EXPECT_EQ(Call("surface_get_height", {R(0.5)}).real, 8);  // 0.5 rounds to 0
  EXPECT_EQ(Call("surface_get_texture", {R(1)}).real, Surface_GetTexture(1));
  EXPECT_GE(Call("surface_get_texture", {R(1)}).real, 0);
  EXPECT_FALSE(Call("surface_free", {R(0)}).error);
  // Freeing an id that was never handed out is accepted without an error, as the getters below
  // accept such ids and answer -1.
  EXPECT_FALSE(Call("surface_free", {R(99)}).error);
  for (const char* getter : {"surface_get_width", "surface_get_height", "surface_get_texture"}) {
    EXPECT_EQ(Call(getter, {R(0)}).real, -1) << getter;
    EXPECT_EQ(Call(getter, {R(-1)}).real, -1) << getter;
  }
  EXPECT_EQ(Call("surface_exists", {R(0)}).real, 0);
  EXPECT_EQ(Call("surface_exists", {R(1)}).real, 1);
  // The freed id is taken again, with the rounded size.
  EXPECT_EQ(Call("surface_create", {R(4.5), R(3.5)}).real, 0);
  // Halves go to the even neighbour, so 4.5 and 3.5 both become 4.
  EXPECT_EQ(Call("surface_get_width", {R(0)}).real, 4);
  EXPECT_EQ(Call("surface_get_height", {R(0)}).real, 4);

  // The sign is judged on the raw number and the size after rounding: -0.1 is an error although it
  // would round to 0, while 0.4 passes the first check, rounds to 0 and quietly gives -1. Sizes
  // that are too large and NaN also give -1 without a message.
  struct Case {
    double w, h;
    bool error;
    double want;
  } cases[] = {
      {0, 10, true, 0},     {10, -1, true, 0},   {-0.1, 5, true, 0},  // no result set
      {0.4, 10, false, -1}, {10, 0.4, false, -1},                     // rounds to nothing
      {4097, 4, false, -1}, {1e10, 4, false, -1}, {NAN, 4, false, -1},
  };
  for (const Case& c : cases) {
    const CallResult r = Call("surface_create", {R(c.w), R(c.h)});
    EXPECT_EQ(r.error, c.error) << c.w << " x " << c.h;
    if (c.error) {
      EXPECT_EQ(r.message, "Invalid surface dimensions") << c.w << " x " << c.h;
    }
    EXPECT_EQ(r.real, c.want) << c.w << " x " << c.h;
  }
  // Ids 0 and 1 are in use, so 2 shows that none of the refused requests above used up an id.
  EXPECT_EQ(Call("surface_create", {R(1), R(1)}).real, 2);
}

TEST_F(SurfaceBuiltins, MissingSurfacesAreReported) {
  const double good = MakeMarked();
  // MakeMarked created the only surface, so the next id is free.
  const double bad = good + 1;
  // The copy forms name two surfaces, destination first, and each is tried as the missing one; the
  // remaining arguments are valid, so the surface is the only thing to complain about.
  struct Case {
    const char* name;
    std::vector<double> args;
  } cases[] = {
      {"draw_surface", {bad, 0, 0}},
      {"draw_surface_ext", {bad, 0, 0, 1, 1, 0, 0, 1}},
      {"draw_surface_stretched", {bad, 0, 0, 8, 8}},
      {"draw_surface_stretched_ext", {bad, 0, 0, 8, 8, 0, 1}},
      {"draw_surface_part", {bad, 0, 0, 8, 8, 0, 0}},
      {"draw_surface_part_ext", {bad, 0, 0, 8, 8, 0, 0, 1, 1, 0, 1}},
      {"draw_surface_general", {bad, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
      {"draw_surface_tiled", {bad, 0, 0}},
      {"draw_surface_tiled_ext", {bad, 0, 0, 1, 1, 0, 1}},
      {"surface_getpixel", {bad, 0, 0}},
      {"surface_getpixel_ext", {bad, 0, 0}},
      {"surface_copy", {bad, 0, 0, good}},
      {"surface_copy", {good, 0, 0, bad}},
      {"surface_copy_part", {good, 0, 0, bad, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double v : c.args) args.push_back(R(v));
    EXPECT_EQ(Call(c.name, std::move(args)).message, kNoSurface) << c.name << " " << c.args[0];
  }
  // The save forms take a file name and do not fit the table of numbers above.
  EXPECT_EQ(Call("surface_save", {R(bad), S("x.png")}).message, kNoSurface);
  EXPECT_EQ(Call("surface_save_part", {R(bad), S("x.png"), R(0), R(0), R(1), R(1)}).message, kNoSurface);
  EXPECT_FALSE(Saved("x.png"));
  // The target built-ins answer 0 without a message.
  struct Target {
    // The _ext form takes a target slot before the surface. Slots 4 and -1 are refused even with a
    // surface that exists, and slot 0 is refused for a missing one.
    const char* name;
    std::vector<double> args;
  } targets[] = {{"surface_set_target", {bad}}, {"surface_set_target_ext", {0, bad}},
                 {"surface_set_target_ext", {4, good}}, {"surface_set_target_ext", {-1, good}}};
  for (const Target& t : targets) {
    std::vector<GameValue> args;
    for (double v : t.args) args.push_back(R(v));
    const CallResult r = Call(t.name, std::move(args));
    EXPECT_FALSE(r.error) << t.name;
    EXPECT_EQ(r.real, 0) << t.name;
  }
  // Nothing reached the screen.
  EXPECT_EQ(Screen(0, 0), 0u);
}

TEST_F(SurfaceBuiltins, DrawingIntoAndFromASurface) {
  const double s = MakeMarked();
  Graphics_SetColour(0xFFFFFF);
  EXPECT_FALSE(Call("draw_surface", {R(s), R(10.7), R(-0.5)}).error);  // at (10, -1)
  Call("draw_surface", {R(s), R(30), R(20)});
  // Stretching 8 x 8 to 16 x 16 doubles the red row: rows 24 and 25 are red, green starts at 26.
  Call("draw_surface_stretched", {R(s), R(0), R(24), R(16), R(16)});
  Call("draw_surface_part", {R(s), R(0), R(0), R(2), R(2), R(50), R(40)});
  // Cyan has no red, so the red row turns black and the green stays. The height is doubled, which
  // puts black in rows 0 and 1 and green from row 2 on.
  Call("draw_surface_stretched_ext", {R(s), R(48), R(0), R(8), R(16), R(kBluePixel | kGreen), R(1)});
  // For the first draw, y = -0.5 went down to -1: the red row is above the screen, (10, 0) is
  // already green and the last green row is 6.
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {10, 0, kGreen},  {9, 0, 0},        {17, 0, kGreen},  {18, 0, 0},       {10, 6, kGreen},
      {10, 7, 0},       {30, 20, kRedPixel},   {37, 20, kRedPixel},   {30, 21, kGreen}, {29, 20, 0},
      {0, 24, kRedPixel},    {15, 25, kRedPixel},   {0, 26, kGreen},  {15, 39, kGreen}, {16, 24, 0},
      {50, 40, kRedPixel},   {51, 40, kRedPixel},   {50, 41, kGreen}, {52, 40, 0},      {50, 42, 0},
      {48, 0, 0},       {48, 1, 0},       {48, 2, kGreen},  {55, 15, kGreen}, {56, 2, 0},  // cyan tint
  };
  for (const Case& c : cases) EXPECT_EQ(Screen(c.x, c.y), c.want) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(SurfaceBuiltins, TheExtFormKeepsFractionalPositions) {
  const double s = MakeMarked();
  Call("draw_surface", {R(s), R(20.7), R(10)});
  Call("draw_surface_ext", {R(s), R(40.7), R(10), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
  EXPECT_EQ(Screen(20, 10), kRedPixel);
  EXPECT_EQ(Screen(27, 10), kRedPixel);
  // The plain form rounded 20.7 down to 20, so its eight columns are 20 to 27.
  EXPECT_EQ(Screen(28, 10), 0u);
  // From 40.7 the first pixel centre covered is 41's.
  EXPECT_EQ(Screen(40, 10), 0u);
  EXPECT_EQ(Screen(41, 10), kRedPixel);
  // The right edge is at 48.7, past the centre of pixel 48 at 48.5, so the eight columns are 41 to
  // 48.
  EXPECT_EQ(Screen(48, 10), kRedPixel);
  // Turned half a turn (degrees) about its corner and stretched across: the
  // red top row ends up at the bottom, left of x.
  Call("draw_surface_ext", {R(s), R(40), R(40), R(2), R(1), R(180), R(0xFFFFFF), R(1)});
  // Turned about (40, 40), the 16 x 8 picture lies to the left of and above that point: x 24 to
  // 39, y 32 to 39. The red row, next to the corner before the turn, is now row 39.
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {{30, 39, kRedPixel}, {26, 39, kRedPixel}, {30, 36, kGreen}, {30, 40, 0}, {41, 36, 0}, {20, 39, 0}};
  for (const Case& c : cases) EXPECT_EQ(Screen(c.x, c.y), c.want) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(SurfaceBuiltins, PartsAndTheGeneralFormTakeTheirRectangle) {
  const double s = MakeMarked();
  constexpr double kCyan = kBluePixel | kGreen;  // red becomes black, green stays
  // The top 4 x 2 pixels at scale 2 x 1 cover x 0 to 7 and y 30 to 31; under cyan the red row
  // becomes black and the second row stays green.
  Call("draw_surface_part_ext", {R(s), R(0), R(0), R(4), R(2), R(0), R(30), R(2), R(1), R(kCyan), R(1)});
  // The part starts at row 1 and so leaves out the red row; 4 x 2 at scale 1 x 2 covers x 20 to 23
  // and y 30 to 33, all green.
  Call("draw_surface_general",
       {R(s), R(0), R(1), R(4), R(2), R(20), R(30), R(1), R(2), R(0), R(kCyan), R(kCyan), R(kCyan), R(kCyan), R(1)});
  Call("draw_surface_general", {R(s), R(0), R(0), R(2), R(2), R(40), R(30), R(1), R(1), R(0), R(0xFFFFFF),
                                R(0xFFFFFF), R(0xFFFFFF), R(0xFFFFFF), R(1)});
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {{0, 30, 0},       {7, 30, 0},       {0, 31, kGreen},  {7, 31, kGreen}, {8, 31, 0},     {0, 32, 0},
               {20, 30, kGreen}, {23, 33, kGreen}, {24, 30, 0},      {20, 34, 0},     {40, 30, kRedPixel}, {41, 31, kGreen},
               {42, 30, 0}};
  for (const Case& c : cases) EXPECT_EQ(Screen(c.x, c.y), c.want) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(SurfaceBuiltins, DrawAlphaAndTilingOverTheRoom) {
  const double s = MakeMarked();
  // Becomes the current room below and is freed by TearDown through Room_DeleteLiveRooms.
  auto* room = new CRoom();
  room->width = 40;  // whole tiles: the last one starts at 35 and reaches 42
  room->height = 48;
  Room_SetLive({room}, 0);
  Graphics_SetAlpha(0.5f);
  Call("draw_surface_tiled", {R(s), R(3), R(2)});
  const uint32_t half_green = Screen(4, 4);
  // Half of 255 over black is 127.5. The margin of 1.5 accepts 126 to 129, so it does not matter
  // how the device rounds.
  EXPECT_NEAR(static_cast<double>((half_green >> 8) & 0xFF), 127.5, 1.5);
  EXPECT_EQ(half_green & 0xFF00FF, 0u);
  Graphics_SetAlpha(1);
  // Drawn at full alpha over the half-transparent tiles, so the pixels checked next are exact
  // again.
  Call("draw_surface_tiled_ext", {R(s), R(3), R(2), R(1), R(1), R(0xFFFFFF), R(1)});
  // From (3, 2) the tiles repeat every 8 pixels in both directions, backwards too: columns start
  // at -5, 3, and so on up to 35, and the red rows are 2, 10, and so on up to 42. Rows 0 and 1
  // belong to the tile that starts at -6, hence green.
  struct Case {
    int32_t x, y;
    uint32_t want;
  } cases[] = {{0, 0, kGreen}, {0, 2, kRedPixel},  {3, 2, kRedPixel},   {39, 10, kRedPixel}, {39, 11, kGreen},
               {20, 42, kRedPixel}, {42, 2, kRedPixel}, {43, 2, 0},     {63, 47, 0},    {2, 1, kGreen}};
  for (const Case& c : cases) EXPECT_EQ(Screen(c.x, c.y), c.want) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(SurfaceBuiltins, SurfacePixelsReadBack) {
  const double s = Call("surface_create", {R(4), R(4)}).real;
  Call("surface_set_target", {R(s)});
  Draw_ClearAlpha(kRedPixel, 0.5f);  // alpha byte 127
  Graphics_SetColour(0x804020);
  Draw_Rectangle(2, 0, 3, 0, false);
  Call("surface_reset_target", {});
  // The edges are not alike: x = -5 reads column 0, while 3.5 rounds to 4, past the last column,
  // and gives 0. The _ext form puts alpha in the top byte, so 0.5 shows as 0x7F.
  struct Case {
    const char* name;
    double x, y, want;
  } cases[] = {
      {"surface_getpixel_ext", 0, 0, 0x7F0000FF}, {"surface_getpixel", 0, 0, 0x0000FF},
      {"surface_getpixel", -5, 0, 0x0000FF},      {"surface_getpixel_ext", 2, 0, 0xFF804020},
      {"surface_getpixel", 2.5, 0, 0x804020},     {"surface_getpixel", 3.5, 0, 0},  // 4: past the edge
      {"surface_getpixel", 0, 4, 0},              {"surface_getpixel_ext", 3, 3, 0x7F0000FF},
  };
  for (const Case& c : cases) {
    const CallResult r = Call(c.name, {R(s), R(c.x), R(c.y)});
    EXPECT_FALSE(r.error) << c.name;
    // The value with alpha is expected as a positive number above 2^31; a real holds all 32 bits
    // exactly, so plain equality is enough.
    EXPECT_EQ(r.real, c.want) << c.name << "(" << c.x << ", " << c.y << ")";
  }
}

TEST_F(SurfaceBuiltins, ScreenPixelsThroughTheCurrentView) {
  Graphics_SetColour(0x804020);
  Draw_Rectangle(10, 5, 10, 5, false);
  // Coordinates are rounded to the nearest pixel: (10.4, 4.6) is (10, 5). An untouched pixel has
  // the opaque alpha of the clear, 0xFF000000, whereas a point off the screen gives 0 in both
  // forms.
  struct Case {
    double x, y, plain, ext;
  } cases[] = {{10, 5, 0x804020, 0xFF804020}, {10.4, 4.6, 0x804020, 0xFF804020}, {11, 5, 0, 0xFF000000},
               {-1, 5, 0, 0},                 {64, 5, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("draw_getpixel", {R(c.x), R(c.y)}).real, c.plain) << c.x << ", " << c.y;
    EXPECT_EQ(Call("draw_getpixel_ext", {R(c.x), R(c.y)}).real, c.ext) << c.x << ", " << c.y;
  }
  // View 1 shows the room from (100, 200) at twice the size.
  View_Set(1, 0, 0, 64, 48, 100, 200, 32, 24, 0, -1);
  Run_Values().current_view = 1;
  // The view doubles the room: (105 - 100) * 2 = 10 and (202.5 - 200) * 2 = 5, the pixel drawn
  // above.
  EXPECT_EQ(Call("draw_getpixel", {R(105), R(202.5)}).real, 0x804020);
  // Room point (10, 5) lies far to the left of and above this view, so it is off the screen
  // although a screen pixel has the same numbers.
  EXPECT_EQ(Call("draw_getpixel", {R(10), R(5)}).real, 0);
  // The current view is shared state, so it is put back for whatever reads pixels next.
  Run_Values().current_view = 0;
}

TEST_F(SurfaceBuiltins, SurfacesCopyWithClipping) {
  const double a = MakeMarked();
  const double b = Call("surface_create", {R(8), R(8)}).real;
  Call("surface_set_target", {R(b)});
  // Opaque black, so pixels that no copy touches read as 0.
  Draw_ClearAlpha(0, 1);
  Call("surface_reset_target", {});
  // The 8 x 8 source at (2, 3) overhangs the 8 x 8 destination; the 6 x 5 pixels that fit are
  // copied, with the red row landing in row 3.
  EXPECT_FALSE(Call("surface_copy", {R(b), R(2), R(3), R(a)}).error);
  // 1.4 x 0.6 rounds to a single pixel, the red one at (0, 0); its neighbours (1, 0) and (0, 1)
  // stay black.
  EXPECT_FALSE(Call("surface_copy_part", {R(b), R(0), R(0), R(a), R(0), R(0), R(1.4), R(0.6)}).error);
  struct Case {
    double x, y, want;
  } cases[] = {{2, 3, 0x0000FF}, {7, 3, 0x0000FF}, {2, 4, 0x00FF00}, {7, 7, 0x00FF00},
               {1, 3, 0},        {0, 0, 0x0000FF}, {1, 0, 0},        {0, 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Call("surface_getpixel", {R(b), R(c.x), R(c.y)}).real, c.want) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(SurfaceBuiltins, FreeingTheTargetReturnsToTheScreen) {
  const double s = Call("surface_create", {R(8), R(8)}).real;
  ASSERT_EQ(Call("surface_set_target_ext", {R(0), R(s)}).real, 1);
  EXPECT_EQ(Call("surface_set_target_ext", {R(0), R(s)}).real, 1);  // already the target
  EXPECT_TRUE(Surface_DrawingToSurface());
  // Freed while it is still the target: the target slot has to be emptied as well, or the clear
  // below would not reach the screen.
  Call("surface_free", {R(s)});
  EXPECT_FALSE(Surface_DrawingToSurface());
  EXPECT_EQ(Surface_CurrentTarget(0), -1);
  Draw_ClearAlpha(kBluePixel, 1);
  EXPECT_EQ(Screen(5, 5), kBluePixel);
  // The id is free for reuse at once, even though the surface was a target when it was freed.
  EXPECT_EQ(Call("surface_create", {R(2), R(2)}).real, s);
}

TEST_F(SurfaceBuiltins, TheScreenSavesWholeAndInParts) {
  Draw_ClearAlpha(kBluePixel, 1);
  Graphics_SetColour(kRedPixel);
  Draw_Rectangle(0, 0, 31, 23, false);  // red in the top-left quarter
  EXPECT_FALSE(Call("screen_save", {S("shots/screen.png")}).error);
  // Pillow prints red, green, blue, alpha. Pixel (31, 23) is the last red one, and (32, 1) and (1,
  // 24) lie just past it on either axis.
  EXPECT_EQ(Pillow("shots/screen.png", {{1, 1}, {31, 23}, {32, 1}, {1, 24}}),
            "64 48 RGBA\n255 0 0 255\n255 0 0 255\n0 0 255 255\n0 0 255 255\n");
  EXPECT_FALSE(Call("screen_save_part", {S("part.png"), R(-10), R(-10), R(50), R(50)}).error);
  // The rectangle from -10 to 40 is cut to the screen, so the picture is 40 x 40 and its pixel (0,
  // 0) is the screen's.
  EXPECT_EQ(Pillow("part.png", {{0, 0}, {31, 23}, {32, 0}, {0, 24}, {39, 39}}),
            "40 40 RGBA\n255 0 0 255\n255 0 0 255\n0 0 255 255\n0 0 255 255\n0 0 255 255\n");
  // 60.4 rounds to 60, which leaves 4 columns up to the screen edge at 64; the height 10.5 rounds
  // to the even 10.
  Call("screen_save_part", {S("corner.png"), R(60.4), R(20), R(10), R(10.5)});
  EXPECT_EQ(Pillow("corner.png", {{0, 0}, {3, 3}}), "4 10 RGBA\n0 0 255 255\n0 0 255 255\n");
  Call("screen_save_part", {S("inner.png"), R(30), R(22), R(4), R(3)});
  // Picture pixel (1, 1) is screen pixel (31, 23), the last red one; one step right or down is
  // blue.
  EXPECT_EQ(Pillow("inner.png", {{1, 1}, {2, 1}, {1, 2}}), "4 3 RGBA\n255 0 0 255\n0 0 255 255\n0 0 255 255\n");
  // Wholly off the screen, or empty: nothing saved, nothing reported.
  const struct {
    // The second row ends exactly at the top edge, -20 + 20 = 0, so not a single row is left to
    // save.
    double x, y, w, h;
  } off[] = {{70, 0, 10, 10}, {0, -20, 10, 20}, {5, 5, 0, 4}};
  for (const auto& o : off) {
    const CallResult r = Call("screen_save_part", {S("off.png"), R(o.x), R(o.y), R(o.w), R(o.h)});
    EXPECT_FALSE(r.error) << o.x << ", " << o.y;
  }
  EXPECT_FALSE(Saved("off.png"));
  EXPECT_EQ(Call("screen_save", {S("")}).message, "Trying to save screen to empty image file name.");
  // A number in place of the name counts as an empty name, and so does the missing argument
  // further down.
  EXPECT_EQ(Call("screen_save", {R(3)}).message, "Trying to save screen to empty image file name.");
  EXPECT_EQ(Call("screen_save_part", {S(""), R(0), R(0), R(4), R(4)}).message,
            "Trying to save screen to empty image file name.");
  EXPECT_EQ(Call("screen_save", {}).message, "Trying to save screen to empty image file name.");
}

TEST_F(SurfaceBuiltins, SurfacesSaveWithTheirRowsTopDown) {
  const double s = Call("surface_create", {R(48), R(44)}).real;
  Call("surface_set_target", {R(s)});
  Draw_ClearAlpha(kGreen, 1);
  Graphics_SetColour(kBluePixel);
  // Blue above, green between and red in one corner only: a picture turned over or mirrored would
  // give other colours at the points checked below.
  Draw_Rectangle(0, 0, 47, 20, false);  // blue at the top
  Graphics_SetColour(kRedPixel);
  Draw_Rectangle(40, 40, 47, 43, false);  // red at the bottom right
  Call("surface_reset_target", {});
  EXPECT_FALSE(Call("surface_save", {R(s), S("surface.png")}).error);
  EXPECT_EQ(Pillow("surface.png", {{1, 1}, {1, 20}, {1, 21}, {47, 43}}),
            "48 44 RGBA\n0 0 255 255\n0 0 255 255\n0 255 0 255\n255 0 0 255\n");
  // A part past the surface keeps the requested size; the outside is clear.
  EXPECT_FALSE(Call("surface_save_part", {R(s), S("dir/part.png"), R(-4), R(30), R(10.4), R(20)}).error);
  // Rows 30 to 43 exist, so picture rows 0 to 13 are filled and 14 to 19 are transparent. Column 0
  // is expected green although x is -4, so the left side does not come out clear as the bottom
  // does. Unlike screen_save_part, the size is not cut down.
  EXPECT_EQ(Pillow("dir/part.png", {{0, 0}, {9, 13}, {0, 14}, {9, 19}}),
            "10 20 RGBA\n0 255 0 255\n0 255 0 255\n0 0 0 0\n0 0 0 0\n");
  EXPECT_EQ(Call("surface_save", {R(s), S("")}).message, "Trying to save surface to empty image file name.");
  EXPECT_EQ(Call("surface_save_part", {R(s), R(1), R(0), R(0), R(4), R(4)}).message,
            "Trying to save surface to empty image file name.");
  // Names outside the save area are refused.
  Call("surface_save", {R(s), S("../escape.png")});
  EXPECT_TRUE(testutil::ReadFile(root_.path() + "/data/escape.png").empty());
  // A part of nothing saves nothing.
  Call("surface_save_part", {R(s), S("none.png"), R(0), R(0), R(0), R(5)});
  // A width of 0 is enough to skip the save, whatever the height.
  EXPECT_FALSE(Saved("none.png"));
}

}  // namespace
}  // namespace builtintest
