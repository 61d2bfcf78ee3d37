// The shape and primitive built-ins of the graphic family: registration, what
// reaches the recording device (compared with the renderer operation each one
// stands for, called with the converted arguments), circle precision, the
// health bar's colours, user primitives with their limit and textures, paths,
// and a few exact pixels on the offscreen GL device.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "../Graphics/GraphicsTestUtil.h"
#include "BuiltinCall.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Path/Path.h"
#include "Run/GameData.h"
#include "OffscreenGL.h"

namespace builtintest {
namespace {

// Calls the shape, primitive and path built-ins by name and checks what arrives at the graphics
// device. Most tests use a recording device: Recorded runs a piece of drawing between two flushes
// and returns its draws, and VerticesOf decodes their bytes, so results can be compared exactly
// with direct renderer calls or worked-out values. A derived fixture adds a texture page with one
// item for the texture cases, and a separate one draws on an offscreen GL device and reads pixels
// back. Draw colour, alpha and circle precision are renderer state that the built-ins read, so
// tests set what they depend on.
constexpr double kRed = 255, kBlue = 0xFF0000;

// Looks for one name of the family first, so that a fixture set up when the function table already
// holds the family does not register it again.
void RegisterGraphic() {
  int32_t id;
  if (!Function_Find("draw_point", &id)) InitGraphicFunctions();
}

// The decoded part of a device vertex. Colour is in device order, alpha in the top byte, then red,
// green and blue, whereas script colours keep red in the lowest byte.
struct ShapeVertex {
  float x, y;
  uint32_t colour;
  float u, v;
};

// One recorded draw's vertices (u, v only where the stride carries them).
std::vector<ShapeVertex> VerticesOf(const RecordingDevice::Draw& d) {
  std::vector<ShapeVertex> out;
  // The lower bound on the stride covers the bytes up to the end of the colour and also keeps a
  // stride of 0 from looping forever. An incomplete vertex at the end of the buffer is left out.
  for (size_t at = 0; d.stride >= 16 && at + d.stride <= d.vertices.size(); at += d.stride) {
    ShapeVertex p{};
    // The fields are copied out of the byte buffer, which avoids reading floats through a pointer
    // that may not be aligned for them. Bytes 8 to 11 lie between y and the colour and are not
    // decoded.
    std::memcpy(&p.x, &d.vertices[at], 4);
    std::memcpy(&p.y, &d.vertices[at + 4], 4);
    std::memcpy(&p.colour, &d.vertices[at + 12], 4);
    // With a shorter stride there are no texture coordinates to read, and u and v keep the zeros
    // from the initialiser.
    if (d.stride >= 24) {
      std::memcpy(&p.u, &d.vertices[at + 16], 4);
      std::memcpy(&p.v, &d.vertices[at + 20], 4);
    }
    out.push_back(p);
  }
  return out;
}

class GraphicShape : public BuiltinTest {
 protected:
  // The display must be open before Draw_Init and the flush. The flush and the clear then remove
  // whatever setting up has put on the device, so a test starts with an empty record.
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterGraphic();
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    Draw_Init();
    Graphics_Flush();
    host_.device->draws.clear();
  }
  // Graphics are released while the host is still attached, and the host is detached before host_,
  // a member of this fixture, is destroyed.
  void TearDown() override {
    Graphics_Release();
    Display_SetHost(nullptr);
    BuiltinTest::TearDown();
  }
  // What one bit of drawing puts on the device.
  std::vector<RecordingDevice::Draw> Recorded(const std::function<void()>& draw) {
    // The renderer batches its work, so anything still pending is pushed out and discarded first.
    // Without this, earlier drawing would be counted as part of this call.
    Graphics_Flush();
    host_.device->draws.clear();
    draw();
    // The second flush makes the batch reach the device; before it, the new vertices may still be
    // waiting in the batcher.
    Graphics_Flush();
    std::vector<RecordingDevice::Draw> out = host_.device->draws;
    host_.device->draws.clear();
    return out;
  }
  // Joins the vertices of all draws in order, for tests that do not care how the batcher split
  // them.
  std::vector<ShapeVertex> AllVertices(const std::function<void()>& draw) {
    std::vector<ShapeVertex> out;
    for (const auto& d : Recorded(draw))
      for (const ShapeVertex& v : VerticesOf(d)) out.push_back(v);
    return out;
  }
  RecordingHost host_;
};

// Each built-in against the renderer operation its row names, with arguments
// that show the conversions: positions to single precision, colours rounded
// (halves to even) after that, the round rectangles' fixed 10-pixel radii.
TEST_F(GraphicShape, EachBuiltinDrawsWhatItsRendererOperationDraws) {
  // Red 0xF0, green 0xA0 and blue 0x30, with the red in the low byte. The alpha of 0.75 becomes
  // 191, or 0xBF, so the device colour expected at the end of this test is 0xBFF0A030.
  Graphics_SetColour(0x30A0F0);
  Graphics_SetAlpha(0.75f);
  const double px = 10.3, py = 7.7;  // not exact in single precision
  const float fx = static_cast<float>(px), fy = static_cast<float>(py);
  struct Case {
    const char* name;
    std::vector<double> args;
    std::function<void()> reference;
  };
  // The reference calls take values already converted by hand. The colours 255.5 and 254.5 show
  // the rounding to even: they become 256 and 254, where truncation would give 255 and 254.
  const std::vector<Case> cases = {
      {"draw_point", {px, py}, [&] { Draw_Point(fx, fy); }},
      {"draw_line", {px, py, 40, 30}, [&] { Draw_Line(fx, fy, 40, 30); }},
      {"draw_line_width", {px, py, 40, 30, 3.5}, [&] { Draw_LineWidth(fx, fy, 40, 30, 3.5f); }},
      {"draw_rectangle", {px, py, 40, 30, 0}, [&] { Draw_Rectangle(fx, fy, 40, 30, false); }},
      {"draw_rectangle", {px, py, 40, 30, 1}, [&] { Draw_Rectangle(fx, fy, 40, 30, true); }},
      {"draw_roundrect", {2, 2, 60, 40, 0}, [&] { Draw_RoundRect(2, 2, 60, 40, 10, 10, false); }},
      {"draw_roundrect", {2, 2, 20, 12, 1}, [&] { Draw_RoundRect(2, 2, 20, 12, 10, 10, true); }},
      {"draw_triangle", {px, py, 40, 5, 20, 30, 0}, [&] { Draw_Triangle(fx, fy, 40, 5, 20, 30, false); }},
      {"draw_circle", {px, py, 6.5, 1}, [&] { Draw_Circle(fx, fy, 6.5f, true); }},
      {"draw_ellipse", {px, py, 40, 30, 0}, [&] { Draw_Ellipse(fx, fy, 40, 30, false); }},
      {"draw_arrow", {px, py, 40, 30, 8}, [&] { Draw_Arrow(fx, fy, 40, 30, 8); }},
      {"draw_button", {px, py, 40, 30, 1}, [&] { Draw_Button(fx, fy, 40, 30, true); }},
      {"draw_button", {px, py, 40, 30, 0}, [&] { Draw_Button(fx, fy, 40, 30, false); }},
      {"draw_point_color", {px, py, 255.5}, [&] { Draw_PointColour(fx, fy, 256); }},
      {"draw_point_colour", {px, py, 254.5}, [&] { Draw_PointColour(fx, fy, 254); }},
      {"draw_line_color", {px, py, 40, 30, kRed, kBlue}, [&] { Draw_LineColour(fx, fy, 40, 30, 255, 0xFF0000); }},
      {"draw_line_width_colour",
       {px, py, 40, 30, 2, kRed, kBlue},
       [&] { Draw_LineWidthColour(fx, fy, 40, 30, 2, 255, 0xFF0000); }},
      {"draw_rectangle_color",
       {px, py, 40, 30, 1, 2, 3, 4, 0},
       [&] { Draw_RectangleColour(fx, fy, 40, 30, 1, 2, 3, 4, false); }},
      {"draw_roundrect_colour",
       {2, 2, 60, 40, kRed, kBlue, 0},
       [&] { Draw_RoundRectColour(2, 2, 60, 40, 10, 10, 255, 0xFF0000, false); }},
      {"draw_triangle_color",
       {px, py, 40, 5, 20, 30, 1, 2, 3, 1},
       [&] { Draw_TriangleColour(fx, fy, 40, 5, 20, 30, 1, 2, 3, true); }},
      {"draw_circle_colour",
       {px, py, 9, kRed, kBlue, 0},
       [&] { Draw_CircleColour(fx, fy, 9, 255, 0xFF0000, false); }},
      {"draw_ellipse_color",
       {px, py, 40, 30, kRed, kBlue, 1},
       [&] { Draw_EllipseColour(fx, fy, 40, 30, 255, 0xFF0000, true); }},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    // The arguments are built anew for each case because the call below moves them away.
    for (double d : c.args) args.push_back(R(d));
    const auto got = Recorded([&] { Call(c.name, std::move(args)); });
    // Recorded under the same colour, alpha and precision as the built-in's own draw, so a
    // difference can come only from the arguments or the operation chosen.
    const auto want = Recorded(c.reference);
    // Two empty recordings would compare equal, so the reference has to have drawn something.
    ASSERT_FALSE(want.empty()) << c.name;
    ASSERT_EQ(got.size(), want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, want[i].kind) << c.name << " draw " << i;
      // The raw bytes are compared, which makes positions, colours and any texture coordinates
      // exact, with no tolerance.
      EXPECT_EQ(got[i].vertices, want[i].vertices) << c.name << " draw " << i;
    }
  }
  // The plain forms draw in the draw colour and alpha, the colour forms keep
  // the alpha with their own colour.
  EXPECT_EQ(AllVertices([] { Call("draw_point", {R(1), R(1)}); }).at(0).colour, 0xBFF0A030u);
  EXPECT_EQ(AllVertices([] { Call("draw_point_colour", {R(1), R(1), R(kRed)}); }).at(0).colour, 0xBFFF0000u);
}

TEST_F(GraphicShape, OutlineFlagsAreOnFromHalf) {
  // 0.49999999 must stay off although it becomes 0.5 in single precision, so the flag has to be
  // compared before any narrowing. NaN fails the comparison and counts as off.
  struct Case {
    double flag;
    bool outline;
  } const cases[] = {{0.49999999, false}, {0.5, true}, {0.4, false}, {1, true},
                     {-1, false},         {std::nan(""), false}};
  for (const Case& c : cases) {
    const auto draws = Recorded([&] { Call("draw_rectangle", {R(1), R(1), R(20), R(20), R(c.flag)}); });
    ASSERT_FALSE(draws.empty()) << c.flag;
    // An outline arrives as a line strip and a filled rectangle as some other kind, so the first
    // draw's kind tells the two apart.
    EXPECT_EQ(draws[0].kind == kPrimLineStrip, c.outline) << c.flag;
  }
}

TEST_F(GraphicShape, CirclePrecisionIsAMultipleOfFourFromFourTo64) {
  // The value is rounded to an integer, halves to even, brought into 4 to 64 and cut down to a
  // multiple of four. So 30 gives 28, 7.5 rounds to 8 and stays 8, while 6.5 rounds to 6 and is
  // cut to 4.
  struct Case {
    double value;
    int32_t segments;
  } const cases[] = {{2, 4},   {30, 28},  {100, 64}, {4, 4},   {64, 64},           {24, 24},
                     {7.5, 8}, {6.5, 4},  {-5, 4},   {0, 4},   {std::nan(""), 4}, {1e300, 4}};  // infinite: the x86 integer indefinite
  for (const Case& c : cases) {
    Call("draw_set_circle_precision", {R(c.value)});
    EXPECT_EQ(Draw_CirclePrecision(), c.segments) << c.value;
  }
  // A filled circle is a fan of that many triangles.
  Call("draw_set_circle_precision", {R(30)});
  const auto draws = Recorded([] { Call("draw_circle", {R(20), R(20), R(10), R(0)}); });
  size_t vertices = 0;
  for (const auto& d : draws) vertices += VerticesOf(d).size();
  // The triangles share no vertices on the device: 28 segments of three vertices make 84.
  EXPECT_EQ(vertices, 28u * 3u);
}

// c_red to c_blue through the middle colour 8388736 (red 128, blue 128).
TEST_F(GraphicShape, HealthbarBlendsThroughTheMiddleColour) {
  // Below 50 the colour runs from the minimum colour to the middle one, above it from the middle
  // to the maximum. At 75 it is halfway from (128, 0, 128) to blue: red 64, and blue 191.5, which
  // rounds to 192, or 0xC0. Amounts above 100 look like 100.
  struct Case {
    double amount;
    uint32_t argb;  // 0 for no bar
  } const cases[] = {{0, 0},
                     {-5, 0},
                     {std::nan(""), 0},
                     {25, 0xFFC00040},  // red 191.5 and blue 64: halves to even
                     {50, 0xFF800080},
                     {75, 0xFF4000C0},
                     {100, 0xFF0000FF},
                     {150, 0xFF0000FF}};
  for (const Case& c : cases) {
    const auto v = AllVertices([&] {
      Call("draw_healthbar", {R(0), R(0), R(40), R(10), R(c.amount), R(0), R(kRed), R(kBlue), R(0), R(0), R(0)});
    });
    // Zero can mark "no bar" because the colour of a drawn bar has a full alpha byte and is never
    // 0.
    if (c.argb == 0) {
      EXPECT_TRUE(v.empty()) << c.amount;
      continue;
    }
    ASSERT_FALSE(v.empty()) << c.amount;
    for (const ShapeVertex& p : v) EXPECT_EQ(p.colour, c.argb) << c.amount;
  }
  // Pins the middle colour that the reference call below passes explicitly; the built-in takes
  // just the two end colours and works the middle out itself.
  EXPECT_EQ(Colour_Merge(255, 0xFF0000, 0.5f), 8388736u);
  // The bar fills its share of the box from the side the direction names; the
  // back and the border come with their switches.
  const auto got = Recorded([] {
    // The direction of 2.5 rounds to even and must match the reference's 2. The last two arguments
    // switch on the back and the border.
    Call("draw_healthbar", {R(0), R(0), R(40), R(10), R(25), R(0x00FF00), R(kRed), R(kBlue), R(2.5), R(1), R(1)});
  });
  const auto want = Recorded([] {
    Draw_Healthbar(0, 0, 40, 10, 25, 0x00FF00, 255, 8388736, 0xFF0000, 2, true, true);
  });
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].vertices, want[i].vertices) << i;
}

TEST_F(GraphicShape, PrimitivesKeepUpTo1001VerticesOfTheirKind) {
  Graphics_SetColour(0x00FF00);
  auto draws = Recorded([] {
    Call("draw_primitive_begin", {R(1)});
    // Four vertices more than fit. The position encodes the index, x being i % 60 and y being i /
    // 60, so a later vertex stored over an earlier one can be noticed.
    for (int i = 0; i < 1005; ++i) Call("draw_vertex", {R(i % 60), R(i / 60)});
    // Read before the primitive ends, to show that the count stops at the limit while the extra
    // calls still return normally.
    EXPECT_EQ(Draw_PrimitiveCount(), kPrimitiveVertexLimit);
    Call("draw_primitive_end", {});
  });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, static_cast<uint32_t>(kPrimPointList));
  const auto v = VerticesOf(draws[0]);
  ASSERT_EQ(v.size(), 1001u);
  // Index 1000 is the last vertex that fits, at x 40. Had the final extra one, 1004, replaced it,
  // x would be 44.
  EXPECT_EQ(v[1000].x, 1000 % 60);
  EXPECT_EQ(v[1000].colour, 0xFF00FF00u);

  // The kind is rounded to even before it selects a device kind, so 2.5 is still a line list but
  // 5.5 is already a fan. Numbers outside 1 to 6 draw nothing and raise no failure.
  struct Case {
    double kind;
    uint32_t device_kind;  // 0: nothing drawn
  } const cases[] = {{2, kPrimLineList},          {2.5, kPrimLineList},  {3, kPrimLineStrip},
                     {4, kPrimTriangleList},      {5, kPrimTriangleStrip}, {6, kPrimTriangleFan},
                     {5.5, kPrimTriangleFan},     {0, 0},                {7, 0},
                     {-1, 0}};
  for (const Case& c : cases) {
    draws = Recorded([&] {
      Call("draw_primitive_begin", {R(c.kind)});
      Call("draw_vertex_colour", {R(1), R(2), R(kRed), R(0.5)});
      Call("draw_vertex_color", {R(3), R(4), R(kBlue), R(2)});
      Call("draw_vertex", {R(5), R(6)});
      // Lists need complete groups to come through whole: six vertices are three lines or two
      // triangles, so no kind drops a vertex and the count below holds for all of them.
      for (int i = 0; i < 3; ++i) Call("draw_vertex", {R(i), R(9)});  // six make whole lines and triangles
      Call("draw_primitive_end", {});
    });
    if (c.device_kind == 0) {
      EXPECT_TRUE(draws.empty()) << c.kind;
      continue;
    }
    ASSERT_EQ(draws.size(), 1u) << c.kind;
    EXPECT_EQ(draws[0].kind, c.device_kind) << c.kind;
    const auto p = VerticesOf(draws[0]);
    ASSERT_EQ(p.size(), 6u) << c.kind;
    EXPECT_EQ(p[0].colour, 0x7FFF0000u) << c.kind;  // alpha 0.5 truncated to 127
    EXPECT_EQ(p[1].colour, 0xFF0000FFu) << c.kind;  // alpha limited to 1
    // A plain draw_vertex takes the current draw colour, the green set at the top of this test,
    // and is not affected by the colours given to the vertices before it.
    EXPECT_EQ(p[2].colour, 0xFF00FF00u) << c.kind;
    EXPECT_EQ(p[2].x, 5.0f);
    EXPECT_EQ(p[2].y, 6.0f);
  }
  // A primitive begun again forgets the vertices of the one never ended.
  draws = Recorded([] {
    // The first primitive is deliberately left open. If its vertex survived the second begin, the
    // final draw would hold two vertices instead of one.
    Call("draw_primitive_begin", {R(1)});
    Call("draw_vertex", {R(1), R(1)});
    Call("draw_primitive_begin", {R(1)});
    Call("draw_vertex", {R(2), R(2)});
    Call("draw_primitive_end", {});
  });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(VerticesOf(draws[0]).size(), 1u);
}

// A page texture of 256 x 256 holding one item: 32 x 32 at (64, 16).
class GraphicShapeTextured : public GraphicShape {
 protected:
  // The page is created after the base set-up because it needs the open display. Afterwards the
  // same page can be named in two ways: by its texture index page_, or through the item, whose
  // handle is kPageItemBase.
  void SetUp() override {
    GraphicShape::SetUp();
    page_ = Texture_Create(256, 256, false);
    ASSERT_GE(page_, 0);
    GameData& data = LoadGame_Data();
    // The item stores its page as a 16-bit number, so the texture index has to fit into that
    // range.
    const TexturePageItem item{64, 16, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(page_)};
    data.tpag_offsets = {8};
    data.tpag = {item};
  }
  // The built-in call as the interpreters make it, with the error state kept.
  void CallKeepingError(const char* name, std::vector<GameValue> args) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id));
    std::vector<GameValue*> pointers;
    // The pointers refer to elements of args, so args must not grow or shrink until the call has
    // returned.
    for (GameValue& v : args) pointers.push_back(&v);
    GameValue result{};
    Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(args.size()), pointers.data());
    // The result belongs to this helper, which releases whatever the built-in may have put into
    // it.
    Value_Free(&result);
  }
  int32_t page_ = -1;
};

TEST_F(GraphicShapeTextured, TextureCoordinatesMapIntoAPageItemButNotAnIndex) {
  // An index names the whole page, so coordinates pass through unchanged. A handle maps them into
  // the item: u 0.5 becomes (32 * 0.5 + 64) / 256 = 0.3125 and v 0.25 becomes (32 * 0.25 + 16) /
  // 256 = 0.09375. With -1 there is no texture and nothing to map.
  struct Case {
    const char* what;
    double texture;
    float u, v;
    bool textured;
  };
  const Case cases[] = {
      {"index", static_cast<double>(page_), 0.5f, 0.25f, true},
      {"handle", static_cast<double>(kPageItemBase), (32 * 0.5f + 64) / 256, (32 * 0.25f + 16) / 256, true},
      {"none", -1, 0.5f, 0.25f, false},
  };
  for (const Case& c : cases) {
    const auto draws = Recorded([&] {
      Call("draw_primitive_begin_texture", {R(4), R(c.texture)});
      Call("draw_vertex_texture", {R(0), R(0), R(0.5), R(0.25)});
      Call("draw_vertex_texture_color", {R(9), R(0), R(0.5), R(0.25), R(kRed), R(1)});
      Call("draw_vertex_texture", {R(0), R(9), R(0.5), R(0.25)});
      Call("draw_primitive_end", {});
    });
    ASSERT_EQ(draws.size(), 1u) << c.what;
    // The device's texture 0 stands for no texture, so this separates the untextured case from the
    // other two.
    EXPECT_EQ(draws[0].texture != 0, c.textured) << c.what;
    const auto p = VerticesOf(draws[0]);
    ASSERT_EQ(p.size(), 3u) << c.what;
    for (const ShapeVertex& q : p) {
      EXPECT_FLOAT_EQ(q.u, c.u) << c.what;
      EXPECT_FLOAT_EQ(q.v, c.v) << c.what;
    }
    EXPECT_EQ(p[1].colour, 0xFFFF0000u) << c.what;
  }
}

TEST_F(GraphicShapeTextured, ATextureThatNamesNothingIsIllegalAndAborts) {
  // A value of -1 is the accepted way to ask for no texture, while -2 is an error. The handle with
  // 0.4 added rounds back to the handle itself and is legal.
  struct Case {
    const char* what;
    double texture;
    bool illegal;
  } const cases[] = {
      {"free index", 5000, true},
      {"handle of no item", static_cast<double>(kPageItemBase + 7), true},
      {"negative", -2, true},
      {"a handle with a fraction", kPageItemBase + 0.4, false},
      {"no texture", -1, false},
      {"NaN", std::nan(""), true},
  };
  for (const Case& c : cases) {
    // Each case starts from a clean error state, so an error of the case before cannot be taken
    // for its own. The dialog is switched off before the call that may raise an error.
    Error_Reset();
    Error_State().dialog_enabled = false;
    const auto draws = Recorded([&] {
      // Kind 1 is a point list, so the single vertex that follows is enough to produce a draw.
      CallKeepingError("draw_primitive_begin_texture", {R(1), R(c.texture)});
      CallKeepingError("draw_vertex", {R(0), R(0)});
      CallKeepingError("draw_primitive_end", {});
    });
    EXPECT_EQ(Error_State().occurred, c.illegal) << c.what;
    if (c.illegal) {
      EXPECT_TRUE(Error_State().ended) << c.what;
      // The text pointer may be null, and a std::string must not be built from null, hence the
      // empty fallback.
      EXPECT_NE(std::string(Error_State().last_text ? Error_State().last_text : "").find("Illegal texture supplied."),
                std::string::npos)
          << c.what;
      // The primitive goes on without a texture.
      ASSERT_EQ(draws.size(), 1u) << c.what;
      EXPECT_EQ(draws[0].texture, 0u) << c.what;
    }
  }
  // Leaves no raised error behind for the tests that run afterwards.
  Error_Reset();
}

// A straight open path from (0, 0) through (40, 0) to (40, 20): 60 pixels, so
// 15 steps and 16 vertices about 4 pixels apart.
TEST_F(GraphicShape, PathsDrawAsALineStripInTheDrawColour) {
  const int32_t p = Path_Add();
  CPath* path = Path_Data(p);
  ASSERT_NE(path, nullptr);
  path->SetClosed(false);
  path->AddPoint(0, 0, 100);
  path->AddPoint(40, 0, 100);
  path->AddPoint(40, 20, 100);
  // The numbers of vertices below are derived from this length, so it is checked before they are
  // used.
  ASSERT_FLOAT_EQ(path->GetLength(), 60);
  Graphics_SetColour(0x0000FF);

  // The shift puts the path's start at the given position. In absolute mode, on from 0.5, the
  // position is ignored and the path's own coordinates are drawn.
  struct Case {
    const char* what;
    double x, y, absolute;
    float dx, dy;  // where the path's start lands
  } const cases[] = {{"shifted", 100, 50, 0, 100, 50},
                     {"absolute", 100, 50, 1, 0, 0},
                     {"absolute from half", 7, 7, 0.5, 0, 0},
                     {"shifted below half", 7, 8, 0.4999, 7, 8}};
  for (const Case& c : cases) {
    const auto draws = Recorded([&] { Call("draw_path", {R(p), R(c.x), R(c.y), R(c.absolute)}); });
    ASSERT_EQ(draws.size(), 1u) << c.what;
    EXPECT_EQ(draws[0].kind, static_cast<uint32_t>(kPrimLineStrip)) << c.what;
    const auto v = VerticesOf(draws[0]);
    ASSERT_EQ(v.size(), 16u) << c.what;
    for (size_t i = 0; i < v.size(); ++i) {
      // The fraction is divided in double and then narrowed to float. The positions are compared
      // exactly, so computing it in another precision could miss by a last bit.
      const PathComputedPoint at = path->GetPosition(static_cast<float>(i / 15.0));
      EXPECT_EQ(v[i].x, at.x + c.dx) << c.what << " vertex " << i;
      EXPECT_EQ(v[i].y, at.y + c.dy) << c.what << " vertex " << i;
      EXPECT_EQ(v[i].colour, 0xFFFF0000u) << c.what;
    }
    // Vertex 10 of 15 steps lies at two thirds of 60 pixels, which is the corner at x 40.
    EXPECT_EQ(v[10].x, 40 + c.dx) << c.what;  // 40 pixels along: the corner
  }

  // A quarter of the length rounds to 0 up to 2 pixels (halves to even).
  struct Short {
    float length;
    size_t vertices;
  } const shorts[] = {{1.9f, 0}, {2, 0}, {2.1f, 2}, {6, 3}, {10, 3}};
  for (const Short& s : shorts) {
    path->Clear();
    path->AddPoint(0, 0, 100);
    path->AddPoint(s.length, 0, 100);
    const auto draws = Recorded([&] { Call("draw_path", {R(p), R(0), R(0), R(0)}); });
    // Summed over the draws, because the shortest paths may leave no draw to index.
    size_t n = 0;
    for (const auto& d : draws) n += VerticesOf(d).size();
    EXPECT_EQ(n, s.vertices) << s.length;
  }

  // A path far longer than a primitive holds draws its first 1001 vertices.
  path->Clear();
  path->AddPoint(0, 0, 100);
  // A length of 1e7 asks for 2.5 million steps, far above the 1001 vertices that fit.
  path->AddPoint(1e7f, 0, 100);
  const auto draws = Recorded([&] { Call("draw_path", {R(p), R(0), R(0), R(1)}); });
  ASSERT_EQ(draws.size(), 1u);
  const auto v = VerticesOf(draws[0]);
  ASSERT_EQ(v.size(), 1001u);
  // The spacing still comes from the full 2.5 million steps: the path is cut off after 1000 of
  // them, about 4000 pixels along, not stretched over the vertices that fit.
  EXPECT_EQ(v[1000].x, path->GetX(static_cast<float>(1000 / 2.5e6)));
}

// One walk along the segments gives every vertex where the path's own
// position lookup puts it, on a smooth closed path of many segments.
TEST_F(GraphicShape, ASmoothPathsVerticesLieAtTheirPositions) {
  const int32_t p = Path_Add();
  CPath* path = Path_Data(p);
  path->SetKind(1);
  path->SetClosed(true);
  const float points[][2] = {{0, 0}, {120, 10}, {90, 140}, {-30, 200}, {-80, 60}, {10, 30}};
  for (const auto& q : points) path->AddPoint(q[0], q[1], 100);
  // nearbyint rounds halves to even in the default rounding mode, the same rule the short paths
  // above show for the step count.
  const double n = std::nearbyint(path->GetLength() * 0.25);
  // Makes sure the path is long enough for the walk to cross many segments; a short one would
  // prove little.
  ASSERT_GT(n, 50);
  const auto draws = Recorded([&] { Call("draw_path", {R(p), R(-5), R(7), R(0)}); });
  ASSERT_EQ(draws.size(), 1u);
  const auto v = VerticesOf(draws[0]);
  ASSERT_EQ(v.size(), static_cast<size_t>(n) + 1);
  // The shift is measured from the position at 0, which is where the drawn path begins, rather
  // than from the first point added.
  const PathComputedPoint start = path->GetPosition(0);
  for (size_t i = 0; i < v.size(); ++i) {
    const PathComputedPoint at = path->GetPosition(static_cast<float>(i / n));
    // The offset is formed first and then added, as the brackets say. Float addition depends on
    // the order, and the comparison is exact.
    EXPECT_EQ(v[i].x, at.x + (-5 - start.x)) << i;
    EXPECT_EQ(v[i].y, at.y + (7 - start.y)) << i;
  }
}

TEST_F(GraphicShape, DrawingAPathThatDoesNotExistIsReported) {
  // Adds a path and deletes it at once, so that the table has been used and still holds no path
  // from this test.
  Path_Delete(Path_Add());
  for (double index : {-1.0, 0.0, 99.0, std::nan("")}) {
    CallResult r;
    const auto draws = Recorded([&] { r = Call("draw_path", {R(index), R(0), R(0), R(0)}); });
    // The error is an ordinary one, not fatal: the call returns 0 and nothing reaches the device.
    EXPECT_TRUE(r.error) << index;
    EXPECT_FALSE(r.fatal) << index;
    EXPECT_EQ(r.message, "Trying to drawn non-existing path.") << index;
    EXPECT_EQ(r.real, 0) << index;
    EXPECT_TRUE(draws.empty()) << index;
  }
}

// The same built-ins on the GL device of SDL's offscreen driver.
class GraphicShapeOnScreen : public BuiltinTest {
 protected:
  // The size of the screen, shared by opening the device, grabbing the picture and finding a pixel
  // in it.
  static constexpr int32_t kW = 64, kH = 48;
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterGraphic();
    ASSERT_TRUE(gl_.Open(kW, kH));
    ASSERT_TRUE(Graphics_BeginFrame());
    // Opaque black is what the checks outside a shape expect, so the frame is cleared before any
    // test draws.
    Draw_ClearAlpha(0x000000, 1);
  }
  void TearDown() override {
    gl_.Close();
    BuiltinTest::TearDown();
  }
  // red, green, blue of a screen pixel
  std::array<int, 3> Pixel(const std::vector<uint8_t>& bgra, int x, int y) {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * kW + x) * 4];
    return {p[2], p[1], p[0]};
  }
  OffscreenGL gl_;
};

TEST_F(GraphicShapeOnScreen, ShapesAndATexturedPrimitiveHitExactPixels) {
  Graphics_SetColour(0x00FFFF);  // yellow
  Call("draw_rectangle", {R(2), R(2), R(9), R(9), R(0)});
  // A quarter of the box from 20 to 29 ends between x 22 and 23, so the pixel at 21 is inside the
  // bar and the one at 24 is outside.
  Call("draw_healthbar", {R(20), R(2), R(29), R(9), R(25), R(0), R(kRed), R(kBlue), R(0), R(0), R(0)});
  // A 2 x 2 page (device order: blue, green, red, alpha) whose one item is its
  // right column: green above white.
  const uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  const int32_t page = Texture_CreateFromRGBA(2, 2, texels, sizeof texels);
  ASSERT_GE(page, 0);
  LoadGame_Data().tpag_offsets = {8};
  LoadGame_Data().tpag = {TexturePageItem{1, 0, 1, 2, 0, 0, 1, 2, 1, 2, static_cast<int16_t>(page)}};
  // White leaves the texels as they are; the yellow used before would tint them.
  Graphics_SetColour(0xFFFFFF);
  // Kind 5 is a triangle strip, so the four corners make a rectangle from (40, 2) to (50, 22). In
  // u, 0 to 1 maps to 0.5 to 1 on the page, the item's column, while v covers the full height.
  Call("draw_primitive_begin_texture", {R(5), R(static_cast<double>(kPageItemBase))});
  Call("draw_vertex_texture", {R(40), R(2), R(0), R(0)});
  Call("draw_vertex_texture", {R(50), R(2), R(1), R(0)});
  Call("draw_vertex_texture", {R(40), R(22), R(0), R(1)});
  Call("draw_vertex_texture", {R(50), R(22), R(1), R(1)});
  Call("draw_primitive_end", {});
  const auto s = Graphics_GrabScreen(kW, kH, 0, 0, kW, kH);
  // Pixel indexes the buffer directly, so a failed or short grab has to end the test here.
  ASSERT_EQ(s.size(), static_cast<size_t>(kW) * kH * 4);
  // The item's two texels share the height of 20 and meet at y 12, so rows 5 and 18 lie well
  // inside the upper and the lower one, away from the boundary.
  struct Case {
    const char* what;
    int x, y;
    std::array<int, 3> rgb;
  } const cases[] = {
      {"rectangle's corner", 2, 2, {255, 255, 0}},   {"rectangle's far corner", 9, 9, {255, 255, 0}},
      {"outside the rectangle", 10, 10, {0, 0, 0}},  {"a quarter bar", 21, 5, {192, 0, 64}},
      {"past the quarter bar", 24, 5, {0, 0, 0}},    {"item's upper texel", 45, 5, {0, 255, 0}},
      {"item's lower texel", 45, 18, {255, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pixel(s, c.x, c.y), c.rgb) << c.what;
}

}  // namespace
}  // namespace builtintest
