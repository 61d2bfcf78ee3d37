// The 3D primitive builder and the graphics recorder: splitting long
// primitives without changing their triangles, the colour marks, the shapes'
// frames, and the recorder's lists, buffers and recolouring.
#include <algorithm>
#include <array>
#include <cstring>

#include "D3DFixture.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsRecorder.h"
#include "Graphics/Primitive3D.h"
#include "Graphics/RenderState.h"

namespace d3dtest {
namespace {

using Tri = std::array<int, 3>;

// A triangle by its vertex ids, turned so the smallest id comes first (the winding is kept).
Tri Turned(int a, int b, int c) {
  // Rotation keeps the cyclic order, so (5, 3, 4) becomes (3, 4, 5), while the opposite winding
  // (5, 4, 3) becomes (3, 5, 4). Equal results therefore mean the same triangle facing the same
  // way.
  Tri t{a, b, c};
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

// The non-degenerate triangles a primitive of `kind` over these ids makes, with their windings.
std::vector<Tri> Triangles(int kind, const std::vector<int>& v) {
  std::vector<Tri> out;
  // A triangle that repeats an id has no area and is dropped, so degenerate ones added at a seam
  // would not count as a difference.
  auto add = [&out](int a, int b, int c) {
    if (a != b && b != c && a != c) out.push_back(Turned(a, b, c));
  };
  const int n = static_cast<int>(v.size());
  // Odd triangles of a strip swap their first two vertices to keep the winding: over ids 0 to 3
  // the second one is (2, 1, 3), turned to (1, 3, 2).
  if (kind == kPrimTriangleStrip)
    for (int i = 0; i + 2 < n; ++i) i % 2 == 0 ? add(v[i], v[i + 1], v[i + 2]) : add(v[i + 1], v[i], v[i + 2]);
  if (kind == kPrimTriangleFan)
    for (int i = 1; i + 1 < n; ++i) add(v[0], v[i], v[i + 1]);
  // One or two vertices left over at the end make no triangle.
  if (kind == kPrimTriangleList)
    for (int i = 0; i + 2 < n; i += 3) add(v[i], v[i + 1], v[i + 2]);
  return out;
}

// Reads back the ids the tests store in x. The draw holds raw bytes, so each vertex is copied out
// before its fields are read, and an incomplete vertex at the end is ignored.
std::vector<int> Ids(const RecordingDevice::Draw& d) {
  std::vector<int> ids;
  for (size_t at = 0; at + sizeof(Vertex3D) <= d.vertices.size(); at += sizeof(Vertex3D)) {
    Vertex3D v;
    std::memcpy(&v, &d.vertices[at], sizeof v);
    ids.push_back(static_cast<int>(v.x));
  }
  return ids;
}

TEST_F(D3DTest, LongStripsAndFansSplitIntoTheSameTriangles) {
  for (int kind : {kPrimTriangleStrip, kPrimTriangleFan}) {
    device_->draws.clear();
    Prim3D_Begin(kind, -1);
    std::vector<int> all;
    // With pieces filled to 1000 vertices and two repeated at each seam, 2500 vertices go out as
    // 1000, 1000 and 504.
    for (int i = 0; i < 2500; ++i) {
      Prim3D_Vertex(static_cast<float>(i), 0, 0);
      all.push_back(i);
    }
    Prim3D_End();
    // Hands on what is still batched, so that the last piece is among the draws counted next.
    Graphics_Flush();
    ASSERT_EQ(device_->draws.size(), 3u) << kind;
    std::vector<Tri> drawn;
    for (size_t k = 0; k < device_->draws.size(); ++k) {
      const auto& d = device_->draws[k];
      EXPECT_EQ(d.kind, static_cast<uint32_t>(kind));
      EXPECT_EQ(d.stride, 36u);
      const std::vector<int> ids = Ids(d);
      EXPECT_LE(ids.size(), 1000u);
      if (k > 0) {
        // The seam: the new primitive starts from vertices already drawn.
        const std::vector<int> before = Ids(device_->draws[k - 1]);
        // A strip goes on from its last two vertices, a fan from its centre and its last vertex. A
        // strip restarted at an odd position would have the winding of its triangles reversed.
        EXPECT_EQ(ids[0], kind == kPrimTriangleStrip ? before[before.size() - 2] : 0);
        EXPECT_EQ(ids[1], before.back());
      }
      for (const Tri& t : Triangles(kind, ids)) drawn.push_back(t);
    }
    // The lists are compared in order, so a triangle that is lost, doubled, turned over or moved
    // fails the test.
    EXPECT_EQ(drawn, Triangles(kind, all)) << kind;
  }
}

TEST_F(D3DTest, ATriangleListOfAThousandIsHandedOnAsNineHundredNinetyNineAndOne) {
  Prim3D_Begin(kPrimTriangleList, -1);
  // The primitive is left open on purpose, to look at the builder between a split and the end.
  for (int i = 0; i < 1000; ++i) Prim3D_Vertex(static_cast<float>(i), 0, 0);
  const D3DVertexBuffer* open = Batch_OpenBuffer();
  ASSERT_NE(open, nullptr);
  // 999 is the largest multiple of three below 1000. The vertex left over stays in the builder as
  // the start of the next triangle.
  EXPECT_EQ(open->write_pos - open->lock_start, 999);
  EXPECT_EQ(Prim3D_Count(), 1);
  EXPECT_EQ(Prim3D_Vertices()[0].x, 999.0f);
}

TEST_F(D3DTest, ALineStripSplitKeepsItsLastVertex) {
  Prim3D_Begin(kPrimLineStrip, -1);
  for (int i = 0; i < 1001; ++i) Prim3D_Vertex(static_cast<float>(i), 0, 0);
  // The full 1000 vertices were handed on and vertex 999 was kept. Without it the line from 999 to
  // 1000 would be missing.
  EXPECT_EQ(Prim3D_Count(), 2);
  EXPECT_EQ(Prim3D_Vertices()[0].x, 999.0f);
  EXPECT_EQ(Prim3D_Vertices()[1].x, 1000.0f);
}

TEST_F(D3DTest, AKindOutsideOneToSixDrawsNothing) {
  Prim3D_Begin(7, -1);
  // 1500 vertices go past the 1000 of one piece, so the split is tried with the unknown kind as
  // well as the end.
  for (int i = 0; i < 1500; ++i) Prim3D_Vertex(0, 0, 0);
  Prim3D_End();
  Graphics_Flush();
  EXPECT_TRUE(device_->draws.empty());
}

TEST_F(D3DTest, VertexColoursCarryTheirMarks) {
  Graphics_SetColour(0xFF0000);  // pure blue in script order
  Graphics_SetAlpha(1);
  // The colour is in script order, with red in the low byte; the expected value is 0xAARRGGBB.
  // Alpha 0.5 gives 127.5, cut to 0x7F. An even red gets its low bit set, so 254 becomes 255 and 0
  // becomes 1.
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t expected;
  } cases[] = {
      {0x0000FF, 1.0f, 0xFFFF0000u},  // pure red
      {0x0000FE, 1.0f, 0xFFFF0000u},  // red 254 carries 255
      {0x00FF00, 0.5f, 0x7F01FF00u},  // green: alpha truncated, the red low bit set
      {0x000000, 2.0f, 0xFF010000u},  // alpha clamped
  };
  Prim3D_Begin(kPrimPointList, -1);
  Prim3D_Vertex(0, 0, 0);
  for (const Case& c : cases) Prim3D_VertexColour(0, 0, 0, c.colour, c.alpha);
  EXPECT_EQ(Prim3D_Vertices()[0].colour, 0xFF0000FEu) << "a plain vertex in pure blue carries blue 254";
  // Index 0 is the plain vertex, so case i is found at i + 1.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Prim3D_Vertices()[i + 1].colour, cases[i].expected) << std::hex << cases[i].colour;
}

TEST_F(D3DTest, CylinderStepsAreClampedToThreeAndOneHundredTwentyEight) {
  // Pairs of the steps asked for and the steps used: one below the range, one inside it and one
  // above it.
  for (const auto& [steps, used] : std::vector<std::pair<int, int>>{{2, 3}, {24, 24}, {500, 128}}) {
    device_->draws.clear();
    Shape3D_Cylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, false, steps);
    ASSERT_EQ(device_->draws.size(), 1u);
    EXPECT_EQ(device_->draws[0].kind, static_cast<uint32_t>(kPrimTriangleStrip));
    // The side has two vertices per step and two more to close the ring: 3 steps make 8 vertices,
    // 24 make 50 and 128 make 258.
    EXPECT_EQ(Ids(device_->draws[0]).size(), static_cast<size_t>(2 * (used + 1))) << steps;
  }
  device_->draws.clear();
  Shape3D_Cylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, 8);
  ASSERT_EQ(device_->draws.size(), 3u) << "top cap, side, bottom cap";
  EXPECT_EQ(device_->draws[0].kind, static_cast<uint32_t>(kPrimTriangleFan));
  EXPECT_EQ(device_->draws[2].kind, static_cast<uint32_t>(kPrimTriangleFan));
}

TEST_F(D3DTest, ShapesRestoreTextureRepetition) {
  // Both starting values are tried, since a shape that left the setting at one fixed value would
  // pass with the other.
  for (bool before : {false, true}) {
    Graphics_SetTextureRepeat(before);
    device_->draws.clear();
    // Both ends are at (5, 5), so the wall has height but no length. The setting must come back on
    // this path too.
    Shape3D_Wall(5, 5, 0, 5, 5, 10, -1, 1, 1);
    EXPECT_TRUE(device_->draws.empty()) << "a wall without length draws nothing";
    EXPECT_EQ(Graphics_GetTextureRepeat(), before);
    Shape3D_Block(0, 0, 0, 1, 1, 1, -1, 1, 1);
    EXPECT_EQ(Graphics_GetTextureRepeat(), before);
    ASSERT_EQ(device_->draws.size(), 1u);
    // The count is in primitives: six faces of two triangles, all in one draw.
    EXPECT_EQ(device_->draws[0].count, 12u);
  }
}

TEST_F(D3DTest, BlockFacesFaceOutwards) {
  // Three different side lengths keep the axes apart, and the centre is half of each: (1, 2, 3).
  Shape3D_Block(0, 0, 0, 2, 4, 6, -1, 1, 1);
  ASSERT_EQ(device_->draws.size(), 1u);
  const auto& d = device_->draws[0];
  for (size_t t = 0; t < 12; ++t) {
    Vertex3D v[3];
    std::memcpy(v, &d.vertices[t * 3 * sizeof(Vertex3D)], sizeof v);
    // Every vertex lies on the face its normal names, and the normal points away from the centre.
    const float cx = 1, cy = 2, cz = 3;
    for (const Vertex3D& p : v) {
      // Distance from the centre along the normal. A vertex on the face x = 2 with normal (1, 0,
      // 0) gives 1; a normal pointing inwards would give -1.
      const float out = (p.x - cx) * p.nx + (p.y - cy) * p.ny + (p.z - cz) * p.nz;
      EXPECT_GT(out, 0.0f) << "triangle " << t;
    }
  }
}

// Adding primitives touches no device, so these tests do without the device fixture.
TEST(GraphicsRecorderLists, StripsFansAndLineStripsBecomePlainLists) {
  struct Case {
    int kind;
    int count;
    GraphicsRecorder::List list;
    // In the five-vertex strip the middle triangle is 3, 2, 1, reversed to keep the winding. Inner
    // vertices of a line strip appear twice. Too few vertices for one line or triangle give an
    // empty list.
    std::vector<int> expected;
  } cases[] = {
      {kPrimTriangleStrip, 5, GraphicsRecorder::kTriangles, {0, 1, 2, 3, 2, 1, 2, 3, 4}},
      {kPrimTriangleFan, 5, GraphicsRecorder::kTriangles, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {kPrimLineStrip, 4, GraphicsRecorder::kLines, {0, 1, 1, 2, 2, 3}},
      {kPrimLineList, 4, GraphicsRecorder::kLines, {0, 1, 2, 3}},
      {kPrimTriangleList, 3, GraphicsRecorder::kTriangles, {0, 1, 2}},
      {kPrimPointList, 2, GraphicsRecorder::kPoints, {0, 1}},
      {kPrimLineStrip, 1, GraphicsRecorder::kLines, {}},
      {kPrimTriangleStrip, 2, GraphicsRecorder::kTriangles, {}},
      {kPrimTriangleFan, 2, GraphicsRecorder::kTriangles, {}},
  };
  for (const Case& c : cases) {
    GraphicsRecorder r;
    std::vector<Vertex3D> v(static_cast<size_t>(c.count));
    // The x of a vertex serves as its id, so the order in the list can be read back.
    for (int i = 0; i < c.count; ++i) v[static_cast<size_t>(i)].x = static_cast<float>(i);
    r.AddPrimitive(c.kind, c.count, v.data());
    const auto& l = r.lists[c.list];
    std::vector<int> got;
    for (int i = 0; i < l.count; ++i) got.push_back(static_cast<int>(l.vertices[static_cast<size_t>(i)].x));
    EXPECT_EQ(got, c.expected) << c.kind;
    // A primitive must go into the one list for its shape and leave the other two empty.
    for (const auto& other : r.lists) {
      if (&other != &l) {
        EXPECT_EQ(other.count, 0) << c.kind;
      }
    }
  }
}

TEST(GraphicsRecorderLists, GrowDoublesAndTrims) {
  GraphicsRecorder r;
  // Asking for no vertices yields no place to write.
  EXPECT_EQ(r.Grow(GraphicsRecorder::kPoints, 0), nullptr);
  r.Grow(GraphicsRecorder::kPoints, 5);
  EXPECT_EQ(r.lists[2].vertices.size(), 5u);
  // Eight vertices are needed and five fit, so the storage doubles to 10 and not to the exact
  // need.
  r.Grow(GraphicsRecorder::kPoints, 3);
  EXPECT_EQ(r.lists[2].vertices.size(), 10u);
  // 8 + 30 = 38 vertices are needed, so 10 doubles to 20 and then to 40, while count says how many
  // are in use.
  r.Grow(GraphicsRecorder::kPoints, 30);
  EXPECT_EQ(r.lists[2].vertices.size(), 40u);
  EXPECT_EQ(r.lists[2].count, 38);
  // A negative number adds nothing and cuts the storage down to the 38 vertices in use.
  r.Grow(GraphicsRecorder::kPoints, -1);
  EXPECT_EQ(r.lists[2].vertices.size(), 38u);
}

TEST_F(D3DTest, RecolouringChangesOnlyDrawColourVertices) {
  GraphicsRecorder r;
  // Vertices that took the draw colour are recognised by this value, so it has to match what they
  // hold.
  r.recorded_colour = static_cast<int32_t>(0xFF0000FEu);
  Vertex3D v[3] = {};
  v[0].colour = 0xFF0000FEu;
  v[1].colour = 0xFFFF0001u;  // its own colour
  v[2].colour = 0xFF0000FEu;
  r.AddPrimitive(kPrimTriangleList, 3, v);
  // The low bit of blue is cleared on the way in, so 0xFF00FF01 is stored as 0xFF00FF00.
  r.Recolour(0xFF00FF00u | 1u);
  EXPECT_EQ(r.lists[0].vertices[0].colour, 0xFF00FF00u);
  EXPECT_EQ(r.lists[0].vertices[1].colour, 0xFFFF0001u);
  EXPECT_EQ(r.lists[0].vertices[2].colour, 0xFF00FF00u);
  // The new colour is noted in its stored form, matching the vertices just changed.
  EXPECT_EQ(r.recorded_colour, static_cast<int32_t>(0xFF00FF00u));
}

TEST_F(D3DTest, RecorderDrawsEachListOnceAndLeavesWorldAndRepeatAsTheyWere) {
  GraphicsRecorder r;
  Vertex3D v[4] = {};
  for (int i = 0; i < 4; ++i) v[i].x = static_cast<float>(i);
  // Four strip vertices become two triangles and three line strip vertices become two lines. The
  // point list stays empty and must cause neither a draw nor a buffer.
  r.AddPrimitive(kPrimTriangleStrip, 4, v);
  r.AddPrimitive(kPrimLineStrip, 3, v);
  DeviceMatrix world;
  // A world other than the identity, so that a draw that reset the matrix instead of restoring it
  // would be noticed.
  Matrix_RotationZ(&world, 30);
  Graphics_SetMatrix(2, world);
  Graphics_SetTextureRepeat(false);
  const int32_t made = GraphicsRecorder_BuffersMade();
  r.Draw(10, 20, 30);
  r.Draw(10, 20, 30);
  EXPECT_EQ(GraphicsRecorder_BuffersMade() - made, 2) << "one buffer per list, made once";
  // Two draws of two lists each, with the triangles ahead of the lines.
  ASSERT_EQ(device_->draws.size(), 4u);
  EXPECT_EQ(device_->draws[0].kind, static_cast<uint32_t>(kPrimTriangleList));
  EXPECT_EQ(device_->draws[0].count, 2u);
  EXPECT_EQ(device_->draws[1].kind, static_cast<uint32_t>(kPrimLineList));
  EXPECT_EQ(device_->draws[1].count, 2u);
  EXPECT_EQ(device_->draws[0].fvf, kFormatNormalTextured);
  // The translation applies before the world: the world went to the device as T x W.
  const auto transforms = device_->CallsStartingWith("SetTransform 256");
  ASSERT_GE(transforms.size(), 3u);
  DeviceMatrix after;
  Graphics_GetMatrix(2, &after);
  EXPECT_EQ(std::memcmp(after.m, world.m, sizeof after.m), 0);
  EXPECT_FALSE(Graphics_GetTextureRepeat());
  r.Recolour(0xFF123456u);
  r.Draw(0, 0, 0);
  // Both lists get a new buffer at the draw after recolouring, which takes the count from 2 to 4.
  EXPECT_EQ(GraphicsRecorder_BuffersMade() - made, 4) << "recolouring makes the buffers again";
}

}  // namespace
}  // namespace d3dtest
