// Primitives, colours and read-back on the recording device.
#include "Graphics/Draw.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "GraphicsTestUtil.h"

namespace {

// A vertex cut down to what the tests look at. The colour is in device order, with alpha in the
// top byte and then red, green and blue.
struct Point {
  float x, y;
  uint32_t colour;
};

// Runs the drawing calls on a recording device. Shapes collect in a batch until it is flushed, so
// Points and Draws flush before they read. Recorded draws pile up, and a test clears them between
// shapes.
class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    Draw_Init();
    // Anything Draw_Init left in the batch is pushed out and then dropped, so the first draw a
    // test sees is its own.
    Graphics_Flush();
    host_.device->draws.clear();
  }
  // The positions of every draw, in order, whatever the vertex size.
  std::vector<Point> Points() {
    Graphics_Flush();
    std::vector<Point> out;
    for (const auto& d : host_.device->draws)
      for (size_t at = 0; at + d.stride <= d.vertices.size(); at += d.stride) {
        Point p;
        // The position is at offset 0 and the colour at offset 12 in each vertex, and the loop
        // steps by the draw's own stride, so the same code reads plain and textured vertices.
        std::memcpy(&p.x, &d.vertices[at], 4);
        std::memcpy(&p.y, &d.vertices[at + 4], 4);
        std::memcpy(&p.colour, &d.vertices[at + 12], 4);
        out.push_back(p);
      }
    return out;
  }
  // Returns the device's live list, not a copy, so a clear or a later flush changes what an
  // earlier reference shows.
  const std::vector<RecordingDevice::Draw>& Draws() {
    Graphics_Flush();
    return host_.device->draws;
  }
  RecordingHost host_;
};

TEST_F(Draw, PixelOffsets) {
  Draw_Point(10, 20);
  auto p = Points();
  ASSERT_EQ(p.size(), 1u);
  // A point is moved by one pixel on each axis, from (10, 20) to (11, 21).
  EXPECT_EQ(p[0].x, 11.0f);
  EXPECT_EQ(p[0].y, 21.0f);
  EXPECT_EQ(p[0].colour, 0xFF000000u);
  host_.device->draws.clear();
  // The corners are swapped to 0 and 9, and one is added to the far side so that pixel 9 is
  // covered. The six vertices are two triangles.
  Draw_Rectangle(9, 9, 0, 0, false);  // put in order first
  p = Points();
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0].x, 0.0f);
  EXPECT_EQ(p[2].x, 10.0f);
  EXPECT_EQ(p[2].y, 10.0f);
  host_.device->draws.clear();
  Draw_Rectangle(0, 0, 9, 9, true);
  // An outline is shifted like a point, so 0 becomes 1 and 9 becomes 10. Five vertices close the
  // strip, and four points follow it.
  ASSERT_EQ(Draws().size(), 2u);  // a strip of 5, then 4 points
  EXPECT_EQ(Draws()[0].kind, kPrimLineStrip);
  EXPECT_EQ(Draws()[1].kind, kPrimPointList);
  p = Points();
  EXPECT_EQ(p[0].x, 1.0f);
  EXPECT_EQ(p[2].x, 10.0f);
  EXPECT_EQ(p[2].y, 10.0f);
  host_.device->draws.clear();
  // The far edge of a coloured rectangle sits at 10.01 where the plain one has 10. The second
  // vertex takes the second colour, and its 2 in the red byte comes out as 0xFF020000.
  Draw_RectangleColour(0, 0, 9, 9, 1, 2, 3, 4, false);
  p = Points();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].x, 0.0f);
  EXPECT_EQ(p[2].x, 10.01f);
  EXPECT_EQ(p[2].y, 10.01f);
  EXPECT_EQ(p[1].colour, 0xFF020000u);
}

TEST_F(Draw, CirclePrecision) {
  struct Case {
    int32_t asked, got;
  };
  // The precision is rounded down to a multiple of 4 and held between 4 and 64: 30 gives 28, 3 is
  // raised to 4, and 65 is cut to 64.
  for (const Case c : {Case{24, 24}, Case{30, 28}, Case{3, 4}, Case{65, 64}, Case{100, 64}}) {
    Draw_SetCirclePrecision(c.asked);
    EXPECT_EQ(Draw_CirclePrecision(), c.got) << c.asked;
  }
  Draw_SetCirclePrecision(24);
  Draw_Circle(10, 10, 5, true);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].kind, kPrimLineStrip);
  // The recorded count is of primitives, not vertices: 24 line segments need 25 vertices, and the
  // filled circle's 24 triangles need 72.
  EXPECT_EQ(Draws()[0].count, 24u);  // 25 vertices
  host_.device->draws.clear();
  Draw_Circle(10, 10, 0, false);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].count, 24u);  // 72 vertices
  for (const Point& p : Points()) EXPECT_EQ(p.x, 10.0f);  // degenerate at the centre
}

TEST_F(Draw, ShapesThatDrawNothing) {
  // With both ends equal there is no direction from which to build a width or an arrow head, so
  // each call leaves without a draw.
  Draw_LineWidth(5, 5, 5, 5, 3);
  Draw_LineWidthColour(5, 5, 5, 5, 3, 1, 2);
  Draw_Arrow(5, 5, 5, 5, 3);
  EXPECT_TRUE(Draws().empty());
}

TEST_F(Draw, AnArrowHeadIsNoLongerThanTheShaft) {
  // The head size of 50 is cut to the shaft length of 10. The third vertex, the first of the head,
  // therefore lies at x = 0 and y = 10 / 3.
  Draw_Arrow(0, 0, 10, 0, 50);
  const auto p = Points();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_FLOAT_EQ(p[2].x, 10 - 10 - 0.0f);  // x2 - a - b / 3 with a = 10
  EXPECT_FLOAT_EQ(p[2].y, 0 + 10.0f / 3);
}

TEST_F(Draw, AWideLineIsAQuadAcrossItsDirection) {
  // The width of 4 gives 2 to each side of the line, around a centre moved by one pixel: y is 1 +
  // 2 = 3 on one side and 1 - 2 = -1 on the other. The first colour belongs to the start.
  Draw_LineWidthColour(0, 0, 10, 0, 4, 0x0000FF, 0xFF0000);
  const auto p = Points();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].x, 1.0f);
  EXPECT_EQ(p[0].y, 3.0f);
  EXPECT_EQ(p[2].y, -1.0f);
  EXPECT_EQ(p[0].colour, 0xFFFF0000u);
  EXPECT_EQ(p[1].colour, 0xFF0000FFu);
}

TEST_F(Draw, UserPrimitives) {
  ASSERT_TRUE(Draw_PrimitiveBegin(kPrimLineStrip, -1));
  // One vertex more than the limit is sent; the extra one is dropped and the count stays at the
  // limit.
  for (int i = 0; i < kPrimitiveVertexLimit + 1; ++i) Draw_Vertex(static_cast<float>(i), 0);
  EXPECT_EQ(Draw_PrimitiveCount(), kPrimitiveVertexLimit);
  Draw_PrimitiveEnd();
  Draw_PrimitiveEnd();  // the count stays: drawn again
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].count, 1000u);
  EXPECT_EQ(Draws()[0].texture, 0u);
  host_.device->draws.clear();
  // Beginning with an unknown kind succeeds, and the end then draws nothing.
  ASSERT_TRUE(Draw_PrimitiveBegin(7, -1));
  Draw_Vertex(0, 0);
  Draw_PrimitiveEnd();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(Draw, AnIllegalTextureIsAnError) {
  std::string log;
  // Echo and the error dialog are switched off, so the message goes to the capture and the test
  // does not stop for an answer.
  Console_SetEcho(false);
  Console_SetCapture(&log);
  Error_State().dialog_enabled = false;
  // Two kinds of number are tried: a plain texture id that does not exist, and a page item number
  // past the loaded items.
  EXPECT_FALSE(Draw_PrimitiveBegin(kPrimTriangleList, 5));
  EXPECT_FALSE(Draw_PrimitiveBegin(kPrimTriangleList, kPageItemBase + 3));  // no such item
  Console_SetCapture(nullptr);
  EXPECT_NE(log.find("Illegal texture supplied."), std::string::npos);
}

TEST_F(Draw, APageItemMapsTextureCoordinatesIntoItsRectangle) {
  const int32_t page = Texture_Create(64, 32, false);
  TexturePageEntry item{};
  item.x = 16, item.y = 8, item.w = 8, item.h = 4, item.crop_w = 8, item.crop_h = 4, item.page = static_cast<int16_t>(page);
  // kPageItemBase itself names entry 0, so the test relies on the item being the first in the
  // table.
  LoadGame_Data().tpag.push_back(item);
  ASSERT_TRUE(Draw_PrimitiveBegin(kPrimTriangleList, kPageItemBase));
  Draw_VertexTexture(0, 0, 1, 1);
  Draw_VertexTexture(0, 0, 0, 0);
  // Coordinates run from 0 to 1 across the item, not the page. On the 64-wide page u = 1 becomes
  // (16 + 8) / 64 and u = 0 becomes 16 / 64. The alpha of 0.5 becomes 0x7F.
  Draw_VertexTextureColour(0, 0, 0.5f, 0.5f, 0x0000FF, 0.5f);
  Draw_PrimitiveEnd();
  ASSERT_EQ(Draws().size(), 1u);
  VertexTextured v[3];
  std::memcpy(v, Draws()[0].vertices.data(), sizeof v);
  EXPECT_EQ(v[0].u, 24.0f / 64);
  EXPECT_EQ(v[0].v, 12.0f / 32);
  EXPECT_EQ(v[1].u, 16.0f / 64);
  EXPECT_EQ(v[2].colour, 0x7FFF0000u);
  EXPECT_EQ(Draws()[0].texture, Texture_Get(page)->texture);
}

TEST_F(Draw, ColourArithmetic) {
  // Half of 255 is 127.5, which a merge rounds up to 0x80, whereas setting an alpha of 0.5 below
  // cuts it to 127.
  EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 0.5f), 0x000080u);
  EXPECT_EQ(Colour_MakeRGB(255, 0, 0), 0x0000FFu);
  // Components are taken modulo 256, so 257 becomes 1.
  EXPECT_EQ(Colour_MakeRGB(256 + 1, 2, 3), 0x030201u);
  Graphics_SetAlpha(0.5f);
  EXPECT_EQ(Graphics_GetDrawColourARGB() >> 24, 127u);
  // The getter works from the stored byte, so 0.5 does not come back exactly.
  EXPECT_EQ(Graphics_GetAlpha(), 127.0f / 255.0f);
  Graphics_SetColour(0x123456);
  EXPECT_EQ(Graphics_GetColour() & 0xFFFFFF, 0x123456u);
  // The draw colour swaps the red and blue bytes and puts alpha on top: 0x123456 at alpha 0x7F
  // becomes 0x7F563412.
  EXPECT_EQ(Graphics_GetDrawColourARGB(), 0x7F563412u);
  struct Hsv {
    uint32_t colour;
    uint8_t h, s, v;
  };
  // Hue is scaled to 255 for the full circle, so green at a third is 85 and blue at two thirds is
  // 170. Greys have no hue or saturation and give 0. Each colour must also survive the way back.
  for (const Hsv c : {Hsv{0x0000FF, 0, 255, 255}, Hsv{0x00FF00, 85, 255, 255}, Hsv{0xFF0000, 170, 255, 255},
                      Hsv{0x808080, 0, 0, 128}, Hsv{0x000000, 0, 0, 0}}) {
    const ColourTriple t = Colour_GetHSV(c.colour);
    EXPECT_EQ(t.c[0], c.h) << std::hex << c.colour;
    EXPECT_EQ(t.c[1], c.s) << std::hex << c.colour;
    EXPECT_EQ(t.c[2], c.v) << std::hex << c.colour;
    EXPECT_EQ(ColourHSV_ToColour(t), c.colour) << std::hex << c.colour;
  }
}

TEST_F(Draw, HealthBars) {
  // At a value of 0 the bar itself is left out.
  Draw_Healthbar(0, 0, 99, 9, 0, 0x808080, 0x0000FF, 0x00FFFF, 0x00FF00, 0, true, true);
  ASSERT_EQ(Draws().size(), 2u);  // the back and its border only
  host_.device->draws.clear();
  // A value of 150 is held to 100, so the bar spans the full width in the max colour. With back
  // and border off it is the single draw of five vertices.
  Draw_Healthbar(0, 0, 99, 9, 150, 0x808080, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false);
  const auto p = Points();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[2].x, 100.01f);           // the whole width
  EXPECT_EQ(p[0].colour, 0xFF00FF00u);  // the max colour
}

TEST_F(Draw, ATextureReadPastItsEdgeLeavesZeros) {
  const int32_t id = Texture_Create(4, 4, false);
  std::vector<uint8_t> pixels(4 * 4 * 4, 0xAB);
  ASSERT_TRUE(D3DTexture_Upload(Texture_Get(id), 0, 4, 4, pixels.data()));
  // The block starts at column 2 of a 4-wide texture, so two columns hold data and two are zero.
  // In bytes, 0 to 7 of each 16-byte row are filled and the rest is padding.
  const auto block = Graphics_GrabTexture(Texture_Get(id), 2, 0, 4, 2);
  ASSERT_EQ(block.size(), 4u * 2 * 4);
  EXPECT_EQ(block[0], 0xAB);
  EXPECT_EQ(block[7], 0xAB);
  EXPECT_EQ(block[8], 0);  // column 2 lies beyond the edge
  EXPECT_EQ(block[4 * 4 + 8], 0);
  // A start at the edge overlaps nothing, which gives an empty result and not a block of zeros.
  EXPECT_TRUE(Graphics_GrabTexture(Texture_Get(id), 4, 0, 4, 2).empty());
  EXPECT_TRUE(Graphics_GrabTexture(nullptr, 0, 0, 4, 2).empty());
  // A request past the largest texture side is refused, not padded.
  EXPECT_TRUE(Graphics_GrabTexture(Texture_Get(id), 0, 0, 1 << 30, 2).empty());
  EXPECT_TRUE(Graphics_GrabTexture(Texture_Get(id), 0, 0, 4, D3DTexture_MaxSize() + 1).empty());
  EXPECT_EQ(Graphics_GrabTexture(Texture_Get(id), 0, 0, D3DTexture_MaxSize(), 1).size(),
            static_cast<size_t>(D3DTexture_MaxSize()) * 4);
}

TEST_F(Draw, CopiesAreClippedToBothSurfaces) {
  D3DTexture* a = D3DTexture_Create(8, 8, 1, true, kTextureFormatARGB);
  D3DTexture* b = D3DTexture_Create(4, 4, 1, true, kTextureFormatARGB);
  host_.device->calls.clear();
  // The source x of -3 is raised to 0 while the destination stays at (2, 1). The 4 x 4 target then
  // leaves room for 4 - 2 = 2 columns and 4 - 1 = 3 rows.
  Graphics_CopySurface(b, 2, 1, a, -3, 0, 10, 10);
  EXPECT_EQ(host_.device->CallsStartingWith("StretchRectPart"),
            std::vector<std::string>{"StretchRectPart " + std::to_string(a->surface) + " 0 0 2 3 " +
                                     std::to_string(b->surface) + " 2 1 2 3"});
  EXPECT_TRUE(b->flags & kTextureDirty);
  host_.device->calls.clear();
  // A destination x of 4 is already the right edge, so no width remains and the device is not
  // called.
  Graphics_CopySurface(b, 4, 0, a, 0, 0, 10, 10);
  EXPECT_TRUE(host_.device->CallsStartingWith("StretchRectPart").empty());
}

}  // namespace
