// Debug drawing on the recording sink: the world's debug view by flags, in the
// engine's colours and in pixels, and an instance's own outline.
#include <string>

#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "OffscreenGL.h"
#include "PhysicsWorld.h"
#include "Runner/Wiring.h"

namespace phystest {
namespace {

using Item = RecordingDraw::Item;

int CountKind(const std::vector<Item>& items, const std::string& kind) {
  int n = 0;
  for (const Item& i : items) n += i.kind == kind;
  return n;
}

TEST_F(PhysicsWorldTest, WorldDebugViewFollowsTheScriptFlags) {
  Start();
  Instance* box = Make(4, 100, 100);
  ASSERT_EQ(Bind(BoxTemplate(10, 10, 0), box), 0);
  Instance* ball = Make(4, 200, 100);
  const int32_t c = static_cast<int32_t>(Call("physics_fixture_create", {}).real);
  Call("physics_fixture_set_circle_shape", {double(c), 10});  // 1 metre
  ASSERT_EQ(Bind(c, ball), 0);
  const uint32_t kStatic = Physics_MakeColour(128, 230, 128);
  struct Case {
    double flags;
    int triangles, filled_ellipses, lines;
    uint32_t last_colour;
  } cases[] = {
      {1, 2, 1, 0, kStatic},
      {3.9, 2, 1, 0, kStatic},  // truncated to shapes and joints
      {16, 0, 0, 0, 0x123456},  // oriented boxes: nothing
      {32, 0, 0, 0, 0x123456},  // core shapes: nothing
      {4, 0, 0, 4, 0xFF0000},   // centres of mass: two axes per body, blue last
      {8, 0, 0, 8, Physics_MakeColour(230, 76, 230)},  // bounding boxes: (0.9, 0.3, 0.9) x 256, truncated
      {256 + 1, 2, 1, 0, kStatic},                     // only the low 8 bits count
  };
  for (const Case& k : cases) {
    draw_.items.clear();
    draw_.colour = 0x123456;
    EXPECT_FALSE(Call("physics_world_draw_debug", {k.flags}).error);
    EXPECT_EQ(CountKind(draw_.items, "triangle"), k.triangles) << k.flags;
    EXPECT_EQ(CountKind(draw_.items, "ellipse"), k.filled_ellipses) << k.flags;
    EXPECT_EQ(CountKind(draw_.items, "line"), k.lines) << k.flags;
    EXPECT_EQ(draw_.colour, k.last_colour) << k.flags;
  }
  // Shapes in pixels: the box's fan and the circle's box of 10-pixel radius.
  draw_.items.clear();
  Call("physics_world_draw_debug", {1});
  ASSERT_EQ(draw_.items.size(), 3u);
  std::vector<std::vector<float>> triangles, ellipses;
  for (const Item& i : draw_.items) (i.kind == "triangle" ? triangles : ellipses).push_back(i.v);
  const std::vector<float> t0 = {90, 90, 110, 90, 110, 110}, t1 = {90, 90, 110, 110, 90, 110};
  const std::vector<float> e = {190, 90, 210, 110};
  ASSERT_EQ(triangles.size(), 2u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(triangles[0][k], t0[k], 1e-3) << k;
    EXPECT_NEAR(triangles[1][k], t1[k], 1e-3) << k;
  }
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(ellipses[0][k], e[k], 1e-3) << k;
  // The centre-of-mass axes are 0.4 metres: 4 pixels.
  draw_.items.clear();
  Call("physics_world_draw_debug", {4});
  ASSERT_GE(draw_.items.size(), 2u);
  EXPECT_EQ(draw_.items[0].colour, 255u);
  EXPECT_NEAR(draw_.items[0].v[2] - draw_.items[0].v[0], 4.0f, 1e-3);
  EXPECT_EQ(draw_.items[1].colour, 0xFF0000u);
  EXPECT_NEAR(draw_.items[1].v[3] - draw_.items[1].v[1], 4.0f, 1e-3);
}

TEST_F(PhysicsWorldTest, InstanceOutlineDrawsItsFixturesAndJointsInTheCurrentColour) {
  Start();
  Instance* box = Make(4, 100, 100);
  Instance* pin = Make(4, 300, 300);
  ASSERT_EQ(Bind(BoxTemplate(10, 10, 1), box), 0);
  ASSERT_EQ(Bind(BoxTemplate(2, 2, 0), pin), 0);
  ASSERT_GT(Call("physics_joint_revolute_create",
                 {double(pin->id), double(box->id), 100, 120, 0, 0, 0, 0, 0, 0, 0})
                .real,
            0);
  draw_.items.clear();
  draw_.colour = 0x00AA00;
  EXPECT_FALSE(Call("physics_draw_debug", {}, box).error);
  ASSERT_EQ(draw_.items.size(), 6u);
  const std::vector<std::vector<float>> expect = {{90, 90, 110, 90},   {110, 90, 110, 110}, {110, 110, 90, 110},
                                                  {90, 110, 90, 90},   {98, 118, 102, 122}, {98, 122, 102, 118}};
  for (size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(draw_.items[i].kind, "line") << i;
    EXPECT_EQ(draw_.items[i].colour, 0x00AA00u) << i;
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(draw_.items[i].v[k], expect[i][k], 1e-3) << i << "," << k;
  }
  // Without a body: nothing, and no error.
  draw_.items.clear();
  Instance* bare = Make(4, 0, 0);
  EXPECT_FALSE(Call("physics_draw_debug", {}, bare).error);
  EXPECT_TRUE(draw_.items.empty());
}

}  // namespace
}  // namespace phystest

namespace phystest {
namespace {

// With the sink both executables install, the world's debug view reaches the
// screen: the static box's fan fills its square in the engine's colour.
TEST_F(PhysicsWorldTest, WorldDebugViewReachesTheScreenThroughTheInstalledSink) {
  Wiring_Install();
  OffscreenGL gl;
  ASSERT_TRUE(gl.Open(64, 48));
  ASSERT_TRUE(Graphics_BeginFrame());
  Draw_ClearAlpha(0x000000, 1);
  Start();
  Instance* box = Make(4, 20, 20);
  ASSERT_EQ(Bind(BoxTemplate(10, 10, 0), box), 0);
  EXPECT_FALSE(Call("physics_world_draw_debug", {1}).error);
  Graphics_Flush();
  const std::vector<uint8_t> bgra = Graphics_GrabScreen(64, 48, 0, 0, 64, 48);
  ASSERT_EQ(bgra.size(), 64u * 48u * 4u);
  auto rgb = [&](int x, int y) {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * 64 + x) * 4];
    return std::vector<int>{p[2], p[1], p[0]};
  };
  EXPECT_EQ(rgb(20, 20), (std::vector<int>{128, 230, 128})) << "inside the box";
  EXPECT_EQ(rgb(40, 40), (std::vector<int>{0, 0, 0})) << "outside it";
  gl.Close();
}

}  // namespace
}  // namespace phystest
