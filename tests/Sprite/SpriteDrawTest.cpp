// Drawing sprite frames on the recording device: where the quads land, what
// they sample, culling against the draw region, and the own textures of
// sprites made at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../Graphics/GraphicsTestUtil.h"
#include "Background/Background.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Resource.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Batcher.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Run/LoadGame.h"
#include "Sprite/Sprite.h"

namespace {

// Draws sprites and backgrounds through a recording device and checks the recorded vertices,
// colours and textures instead of a picture. A draw call queues quads; Drawn or LastTexture
// flushes them into the device's draw list, reads that list and empties it, so a check sees just
// the draws since the previous one. A derived fixture adds a page texture and one page item for
// resources that come from a container, and the last tests fill sprites and backgrounds from
// surfaces and the screen through the built-ins. LiveTextures counts the occupied slots of the
// shared texture table, and tests compare two such counts to find leaked or wrongly kept textures.
int32_t LiveTextures() {
  int32_t n = 0;
  for (int32_t id = 0; id < Texture_Count(); ++id) n += Texture_Exists(id) ? 1 : 0;
  return n;
}

// The bounds start inverted, 1e9 for the low ends and -1e9 for the high ones, so the first vertex
// replaces them. With nothing drawn they stay inverted, which is why tests for an empty result
// look at vertices.
struct Extent {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, u0 = 1e9f, u1 = -1e9f;
  uint32_t colour = 0;
  size_t vertices = 0;
};

class SpriteDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    Error_State().dialog_enabled = false;
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    // Anything still queued from opening the display has to reach the list before it is cleared,
    // or it would turn up among the first test's draws.
    Graphics_Flush();
    host_.device->draws.clear();
    // Two 4 x 2 frames side by side, origin (1, 1).
    std::vector<uint32_t> strip(8 * 2, 0xFF00FF00u);
    index_ = Sprite_CreateEmpty();
    sprite_ = Sprite_Data(index_);
    ASSERT_NE(sprite_, nullptr);
    ASSERT_TRUE(sprite_->LoadFromPixels(strip.data(), 8, 2, 2, false, false, false, 1, 1, true));
    sprite_->name = "spr_test";
    // Drops whatever the setup printed, because tests compare the whole log with an exact text.
    log_.clear();
  }
  void TearDown() override {
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  // The quads drawn since the last call: their bounds, uv range and first colour.
  Extent Drawn() {
    // Without the flush, quads still waiting in the batcher would be missing from the device's
    // list.
    Graphics_Flush();
    Extent e;
    for (const auto& d : host_.device->draws) {
      // A recorded draw holds raw bytes, so its size is divided by the vertex size. One quad gives
      // 6 vertices, two triangles.
      const size_t n = d.vertices.size() / sizeof(VertexTextured);
      for (size_t i = 0; i < n; ++i) {
        VertexTextured v;
        // Copied out rather than read through a cast pointer, as the byte buffer need not be
        // aligned for the struct.
        std::memcpy(&v, d.vertices.data() + i * sizeof(VertexTextured), sizeof v);
        // Only the very first vertex sets the colour, while the bounds span all recorded draws:
        // several quads merge into one box.
        if (e.vertices++ == 0) e.colour = v.colour;
        e.x0 = std::min(e.x0, v.x), e.x1 = std::max(e.x1, v.x);
        e.y0 = std::min(e.y0, v.y), e.y1 = std::max(e.y1, v.y);
        e.u0 = std::min(e.u0, v.u), e.u1 = std::max(e.u1, v.u);
      }
    }
    host_.device->draws.clear();
    return e;
  }
  DeviceHandle LastTexture() {
    Graphics_Flush();
    // An empty list gives 0, since back() on an empty vector is undefined.
    const DeviceHandle t = host_.device->draws.empty() ? 0 : host_.device->draws.back().texture;
    host_.device->draws.clear();
    return t;
  }
  RecordingHost host_;
  std::string log_;
  int32_t index_ = -1;
  CSprite* sprite_ = nullptr;
};

TEST_F(SpriteDraw, RunTimeFramesGetOwnTexturesFreedWithTheSprite) {
  ASSERT_EQ(sprite_->textures.size(), 2u);
  const int32_t t0 = sprite_->textures[0], t1 = sprite_->textures[1];
  EXPECT_TRUE(Texture_Exists(t0));
  EXPECT_TRUE(Texture_Exists(t1));
  EXPECT_NE(t0, t1);
  EXPECT_EQ(Texture_Slot(t0)->width, 4);
  EXPECT_EQ(sprite_->GetTexture(1), t1);
  // This count includes the sprite's two frame textures, the base for both differences below.
  const int32_t live = LiveTextures();
  // Replacing the image frees the old textures.
  std::vector<uint32_t> one(3 * 3, 0xFFFFFFFFu);
  ASSERT_TRUE(sprite_->LoadFromPixels(one.data(), 3, 3, 1, false, false, false, 0, 0, true));
  // Two textures go and one comes: live - 2 + 1. Deleting the sprite then frees that one too,
  // which gives live - 2.
  EXPECT_EQ(LiveTextures(), live - 1);
  EXPECT_TRUE(Texture_Exists(sprite_->textures.at(0)));
  ASSERT_TRUE(Sprite_Delete(index_));
  EXPECT_EQ(LiveTextures(), live - 2);
}

TEST_F(SpriteDraw, QuadsLandAtTheOriginAndSampleTheFrame) {
  // The origin (1, 1) is taken off the position: x runs from 10 - 1 = 9 to 9 + 4 = 13, y from 20 -
  // 1 = 19 to 19 + 2 = 21.
  sprite_->Draw(0, 10, 20);
  Extent e = Drawn();
  EXPECT_EQ(e.vertices, 6u);
  EXPECT_FLOAT_EQ(e.x0, 9); EXPECT_FLOAT_EQ(e.x1, 13); EXPECT_FLOAT_EQ(e.y0, 19); EXPECT_FLOAT_EQ(e.y1, 21);
  // A frame fills its own texture, so u covers 0 to 1 and not half of the original strip.
  EXPECT_FLOAT_EQ(e.u0, 0); EXPECT_FLOAT_EQ(e.u1, 1);

  // Scale applies to the origin as well as to the size: x starts at 10 - 1 * 2 = 8 and ends at 8 +
  // 4 * 2 = 16, y runs from 20 - 1 * 3 = 17 to 17 + 2 * 3 = 23.
  sprite_->DrawExt(0, 10, 20, 2, 3, 0, 0x0000FF, 0.5f);
  e = Drawn();
  EXPECT_FLOAT_EQ(e.x0, 8); EXPECT_FLOAT_EQ(e.x1, 16); EXPECT_FLOAT_EQ(e.y0, 17); EXPECT_FLOAT_EQ(e.y1, 23);
  EXPECT_EQ(e.colour, Colour_ToARGB(0x0000FF, 0.5f));

  // A quarter turn counter-clockwise on screen: the frame stands upright.
  sprite_->DrawExt(0, 10, 20, 1, 1, 90, 0xFFFFFF, 1);
  e = Drawn();
  // The 4 x 2 frame becomes 2 wide and 4 high. Sine and cosine leave small rounding errors, hence
  // the tolerance.
  EXPECT_NEAR(e.x1 - e.x0, 2, 1e-4);
  EXPECT_NEAR(e.y1 - e.y0, 4, 1e-4);

  // The origin plays no part here: the corner is (5, 6) itself, and 8 x 10 is the final size,
  // giving 13 and 16.
  sprite_->DrawStretched(0, 5, 6, 8, 10, 0xFFFFFF, 1);
  e = Drawn();
  EXPECT_FLOAT_EQ(e.x0, 5); EXPECT_FLOAT_EQ(e.x1, 13); EXPECT_FLOAT_EQ(e.y0, 6); EXPECT_FLOAT_EQ(e.y1, 16);

  // Columns 1 to 3 of a 4-wide frame give u from 1/4 to 3/4. The part's corner lands on 30 with no
  // origin taken off.
  sprite_->DrawPart(0, 1, 0, 2, 2, 30, 30, 1, 1, 0xFFFFFF, 1);
  e = Drawn();
  EXPECT_FLOAT_EQ(e.x0, 30); EXPECT_FLOAT_EQ(e.x1, 32);
  EXPECT_FLOAT_EQ(e.u0, 0.25f); EXPECT_FLOAT_EQ(e.u1, 0.75f);

  // The corners go round from top left to top right, bottom right and bottom left.
  sprite_->DrawPos(0, 0, 0, 7, 0, 7, 5, 0, 5, 0xFFFFFF, 1);
  e = Drawn();
  EXPECT_FLOAT_EQ(e.x0, 0); EXPECT_FLOAT_EQ(e.x1, 7); EXPECT_FLOAT_EQ(e.y1, 5);
  EXPECT_EQ(log_, "");
}

// Frames have separate textures, so the handle of the last draw tells which frame was used.
TEST_F(SpriteDraw, FrameIndexWrapsToTheFramesTexture) {
  sprite_->Draw(1, 10, 10);
  const DeviceHandle second = LastTexture();
  sprite_->Draw(0, 10, 10);
  const DeviceHandle first = LastTexture();
  // With two frames, -1 has to wrap to 1, although the C++ remainder of -1 by 2 is -1; index 4
  // wraps to 0.
  sprite_->Draw(-1, 10, 10);
  EXPECT_EQ(LastTexture(), second);
  sprite_->Draw(4, 10, 10);
  EXPECT_EQ(LastTexture(), first);
  // Gives the two comparisons above their meaning: if both handles were equal, for instance 0
  // because nothing was drawn, they would pass as well.
  EXPECT_NE(first, second);
}

TEST_F(SpriteDraw, NothingToDrawDrawsAndLogsNothing) {
  sprite_->DrawStretched(0, 5, 6, 0, 10, 0xFFFFFF, 1);
  sprite_->DrawStretched(0, 5, 6, 10, -1, 0xFFFFFF, 1);
  // A default sprite has no frames, and drawing it stays silent, unlike a sprite whose frame has
  // lost its texture.
  CSprite empty;
  empty.Draw(0, 10, 10);
  empty.DrawExt(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().vertices, 0u);
  EXPECT_EQ(log_, "");
}

TEST_F(SpriteDraw, AFreedTextureLogsTheSpriteAndDrawsNothing) {
  Texture_Free(sprite_->textures[0]);
  sprite_->Draw(0, 10, 10);
  sprite_->DrawExt(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().vertices, 0u);
  EXPECT_EQ(log_, "Error attempting to draw sprite spr_test\nError attempting to draw sprite spr_test\n");
  log_.clear();
  // Frame 1 has a texture of its own, so losing that of frame 0 does not affect it.
  sprite_->Draw(1, 10, 10);
  EXPECT_EQ(Drawn().vertices, 6u);
  EXPECT_EQ(log_, "");
}

TEST_F(SpriteDraw, CullingKeepsPointsWithinTheRadiusOfTheRegion) {
  // 4 x 2 frame, origin (1, 1): the farthest corner is (3, 1) away, radius 4.
  ASSERT_EQ(sprite_->cull_radius, 4);
  // The radius comes from sqrt(3 * 3 + 1 * 1), about 3.16, which becomes 4.
  Graphics_SetDrawRegion(100, 100, 200, 150);
  // The position is tested, not the quad, and the limits are inclusive: 100 - 4 = 96 is drawn and
  // 95 is not, 200 + 4 = 204 is drawn and 205 is not. At x 96 the quad covers 95 to 99, outside
  // the region, and is drawn all the same.
  struct Case {
    float x, y;
    bool drawn;
  } const cases[] = {
      {150, 120, true}, {96, 120, true},  {95, 120, false}, {204, 120, true}, {205, 120, false},
      {150, 96, true},  {150, 95, false}, {150, 154, true}, {150, 155, false}, {90, 90, false},
  };
  for (const Case& c : cases) {
    sprite_->Draw(0, c.x, c.y);
    EXPECT_EQ(Drawn().vertices, c.drawn ? 6u : 0u) << "Draw at " << c.x << "," << c.y;
    sprite_->DrawExt(0, c.x, c.y, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().vertices, c.drawn ? 6u : 0u) << "DrawExt at " << c.x << "," << c.y;
  }
  // DrawExt's radius grows with the larger scale, negative or not.
  sprite_->DrawExt(0, 92, 120, -2, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().vertices, 6u);
  // The radius is 4 * 2 = 8, so the limit lies at 100 - 8 = 92 and 91 falls outside.
  sprite_->DrawExt(0, 91, 120, -2, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().vertices, 0u);
  // DrawGeneral widens each axis by its own scale.
  sprite_->DrawGeneral(0, 0, 0, 4, 2, 92, 120, 2, 1, 0, 1, 2, 3, 4, 1);
  EXPECT_EQ(Drawn().vertices, 6u);
  // The y scale is 1, so y may reach down to 100 - 4 = 96 only. A radius of 8 taken from the x
  // scale would have let 94 through.
  sprite_->DrawGeneral(0, 0, 0, 4, 2, 150, 94, 2, 1, 0, 1, 2, 3, 4, 1);
  EXPECT_EQ(Drawn().vertices, 0u);
  // Parts and tiles are never culled.
  sprite_->DrawPart(0, 0, 0, 4, 2, 0, 0, 1, 1, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().vertices, 6u);
  sprite_->DrawTiled(0, 0, 0, 1, 1, false, false, 0, 0, 64, 48, 0xFFFFFF, 1);
  EXPECT_GT(Drawn().vertices, 0u);
  // 3D drawing stops DrawExt's culling only.
  Graphics_Set3DMode(true);
  sprite_->DrawExt(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().vertices, 6u);
  // Plain Draw still culls in 3D mode, and (0, 0) is far outside the region.
  sprite_->Draw(0, 0, 0);
  EXPECT_EQ(Drawn().vertices, 0u);
  // Switched off again so that the surface alone accounts for what is drawn next.
  Graphics_Set3DMode(false);
  // Nothing is culled while drawing into a surface.
  const int32_t surface = Surface_Create(16, 16);
  ASSERT_TRUE(Surface_SetTarget(surface));
  sprite_->Draw(0, 0, 0);
  sprite_->DrawExt(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  sprite_->DrawGeneral(0, 0, 0, 4, 2, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1);
  // Three calls at a position outside the region give one quad each, 3 * 6 vertices.
  EXPECT_EQ(Drawn().vertices, 18u);
  ASSERT_TRUE(Surface_ResetTarget());
}

TEST_F(SpriteDraw, BackgroundsDrawTheirOwnTextureWithoutOriginOrCulling) {
  const int32_t index = Background_CreateEmpty();
  CBackground* b = Background_Data(index);
  ASSERT_NE(b, nullptr);
  b->CreateColour(4, 2, 0x0000FF, true);
  const int32_t first = b->texture;
  ASSERT_TRUE(Texture_Exists(first));
  // The region lies far from (5, 6), so a quad that still arrives shows that no culling took
  // place.
  Graphics_SetDrawRegion(100, 100, 200, 150);
  EXPECT_TRUE(b->Draw(5, 6));
  Extent e = Drawn();
  EXPECT_EQ(e.vertices, 6u);
  EXPECT_FLOAT_EQ(e.x0, 5); EXPECT_FLOAT_EQ(e.x1, 9); EXPECT_FLOAT_EQ(e.y0, 6); EXPECT_FLOAT_EQ(e.y1, 8);
  EXPECT_TRUE(b->DrawExt(5, 6, 2, 2, 0, 0x00FF00, 1));
  e = Drawn();
  // Scale 2 grows the image from its top left corner: 5 + 4 * 2 = 13 and 6 + 2 * 2 = 10.
  EXPECT_FLOAT_EQ(e.x1, 13); EXPECT_FLOAT_EQ(e.y1, 10);
  EXPECT_EQ(e.colour, Colour_ToARGB(0x00FF00, 1));
  b->DrawStretched(0, 0, 0, 5, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().vertices, 0u);
  b->DrawStretched(1, 1, 8, 5, 0xFFFFFF, 1);
  e = Drawn();
  EXPECT_FLOAT_EQ(e.x1, 9); EXPECT_FLOAT_EQ(e.y1, 6);
  // Columns 2 to 4 of a 4-wide image give u from 2/4 to 4/4.
  EXPECT_TRUE(b->DrawPart(2, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1));
  e = Drawn();
  EXPECT_FLOAT_EQ(e.u0, 0.5f); EXPECT_FLOAT_EQ(e.u1, 1.0f);
  // A new image frees the old texture; deleting frees the current one.
  const int32_t live = LiveTextures();
  b->CreateGradient(8, 8, 0, 0xFFFFFF, 0, false);
  // One texture freed and one made leave the count as it was; a leak would show as live + 1.
  EXPECT_EQ(LiveTextures(), live);
  EXPECT_TRUE(Texture_Exists(b->texture));
  ASSERT_TRUE(Background_Delete(index));
  EXPECT_EQ(LiveTextures(), live - 1);
  // A background without an image draws nothing.
  CBackground none;
  EXPECT_FALSE(none.Draw(0, 0));
  EXPECT_EQ(Drawn().vertices, 0u);
}

// A container whose one page item holds the 2 x 2 pixels at (1, 0) of a 4 x 2
// page (device order: blue, green, red, alpha), cropped at (1, 1) inside a
// 4 x 3 frame.
class ContainerCopy : public SpriteDraw {
 protected:
  void SetUp() override {
    SpriteDraw::SetUp();
    const uint8_t page_rgba[] = {
        0, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 0, 255,
        0, 0, 0, 255, 255, 0, 0, 255, 9, 9, 9, 128, 0, 0, 0, 255,
    };
    page_ = Texture_CreateFromRGBA(4, 2, page_rgba, sizeof page_rgba);
    ASSERT_GE(page_, 0);
    TexturePageItem item{1, 0, 2, 2, 1, 1, 2, 2, 4, 3, static_cast<int16_t>(page_)};
    // The item is stored twice, as raw bytes in the block at offset 8 and as a parsed entry in
    // tpag, with tpag_offsets tying them together. A test that changes the item has to change
    // both.
    GameData& data = LoadGame_Data();
    data.block.assign(64, 0);
    std::memcpy(data.block.data() + kItemAt, &item, sizeof item);
    data.tpag_offsets = {kItemAt};
    data.tpag = {item};
  }
  static constexpr uint32_t kItemAt = 8;
  // An index into tpag, unlike kItemAt, which is a byte offset into the block.
  static constexpr int32_t kItem = 0;  // the item at kItemAt
  int32_t page_ = -1;
};

TEST_F(ContainerCopy, ADuplicatedContainerSpriteOwnsItsFrames) {
  const int32_t from = Sprite_CreateEmpty();
  CSprite* original = Sprite_Data(from);
  original->frame_count = 1;
  original->width = 4, original->height = 3;
  original->tpe_items = {kItem};
  // Drawing the original first shows that its item leads to a usable page, so a later failure lies
  // in the copy.
  original->Draw(0, 10, 10);
  EXPECT_EQ(Drawn().vertices, 6u);

  const int32_t copy = Sprite_Duplicate(from);
  CSprite* s = Sprite_Data(copy);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->HasContainerEntries());
  ASSERT_EQ(s->bitmaps.size(), 1u);
  const CBitmap32& b = *s->bitmaps[0];
  ASSERT_EQ(b.GetWidth(), 4);
  ASSERT_EQ(b.GetHeight(), 3);
  // Only the item's rectangle, at its crop offset; the rest is clear.
  EXPECT_EQ(b.At(1, 1), 0xFFFF0000u);
  // Frame (2, 1) less the crop offset (1, 1) is (1, 0) within the item, which starts at page (1,
  // 0): this is page pixel (2, 0).
  EXPECT_EQ(b.At(2, 1), 0xFF00FF00u);
  EXPECT_EQ(b.At(1, 2), 0xFF0000FFu);
  // The half-transparent pixel keeps its colour bytes, not multiplied by alpha.
  EXPECT_EQ(b.At(2, 2), 0x80090909u);
  EXPECT_EQ(b.At(0, 0), 0u);
  EXPECT_EQ(b.At(3, 2), 0u);
  ASSERT_EQ(s->textures.size(), 1u);
  EXPECT_TRUE(Texture_Exists(s->textures[0]));
  EXPECT_NE(s->textures[0], page_);
  s->Draw(0, 10, 10);
  EXPECT_EQ(Drawn().vertices, 6u);
}

TEST_F(ContainerCopy, AnUnreadablePageLeavesTheCopySharingTheItem) {
  const int32_t from = Sprite_CreateEmpty();
  CSprite* original = Sprite_Data(from);
  original->frame_count = 1;
  original->tpe_items = {kItem};
  // With the page gone its pixels cannot be read. The duplicate is still made, but it keeps the
  // container entry and gets no bitmaps.
  Texture_Free(page_);
  CSprite* s = Sprite_Data(Sprite_Duplicate(from));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->HasContainerEntries());
  EXPECT_TRUE(s->bitmaps.empty());
}

TEST_F(ContainerCopy, ItemsOffTheirPageOrOversizedAreNotRead) {
  const TexturePageItem good = LoadGame_Data().tpag[0];
  // Four copies of a good item, each spoiled in a single field, so that a refusal can be put down
  // to that field.
  TexturePageItem bad[] = {good, good, good, good};
  bad[0].w = 4;          // runs off the 4-wide page from x 1
  bad[1].y = -1;
  bad[2].width = 32767;  // a frame far larger than any texture
  bad[3].h = 3;          // runs off the 2-high page
  for (const TexturePageItem& item : bad) {
    // Replaces the parsed entry and then its bytes in the block, so the two do not disagree.
    LoadGame_Data().tpag[0] = item;
    std::memcpy(LoadGame_Data().block.data() + kItemAt, &item, sizeof item);
    CSprite s;
    s.frame_count = 1;
    s.tpe_items = {kItem};
    EXPECT_FALSE(s.ReadFramesFromPages()) << item.x << " " << item.y << " " << item.w << " " << item.h;
    EXPECT_TRUE(s.bitmaps.empty());
  }
}

TEST_F(ContainerCopy, ADuplicatedContainerBackgroundOwnsItsImage) {
  const int32_t from = Background_CreateEmpty();
  CBackground* original = Background_Data(from);
  original->tpe_item = kItem;
  original->width = 4, original->height = 3;
  CBackground* b = Background_Data(Background_Duplicate(from));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->tpe_item, -1);
  ASSERT_TRUE(b->bitmap);
  // Unlike a sprite's frame, the background gets only the item's 2 x 2 rectangle, without the 4 x
  // 3 frame around it, so (0, 0) here is the pixel found at (1, 1) in the sprite copy.
  EXPECT_EQ(b->bitmap->GetWidth(), 2);
  EXPECT_EQ(b->bitmap->At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(b->bitmap->At(1, 1), 0x80090909u);
  EXPECT_TRUE(Texture_Exists(b->texture));
  // Reading again is refused: the image is its own now.
  EXPECT_FALSE(b->ReadFromPage());
}

// Calls a built-in with real arguments; the real result.
double CallReal(const char* name, std::vector<double> reals) {
  int32_t id = -1;
  // The first lookup doubles as the test for registration; after registering, the second one sets
  // id.
  if (!Function_Find(name, &id)) InitResourceFunctions();
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  // Sized up front, so the addresses collected in pointers stay valid while the loop fills the
  // values.
  std::vector<GameValue> args(reals.size());
  std::vector<GameValue*> pointers;
  for (size_t i = 0; i < reals.size(); ++i) {
    args[i].kind = VALUE_REAL;
    args[i].real = reals[i];
    pointers.push_back(&args[i]);
  }
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(args.size()), pointers.data());
  const double out = result.real;
  Value_Free(&result);
  return out;
}

TEST_F(ContainerCopy, SpritesAndBackgroundsFromASurfaceKeepItsPixels) {
  const int32_t surface_id = Surface_Create(4, 2);
  const double surface = surface_id;
  ASSERT_GE(surface_id, 0);
  // Fills the surface with the page's 4 x 2 pixels, so the grabs below can be checked against
  // known values.
  ASSERT_EQ(Graphics_CopySurface(Texture_Get(Surface_GetTexture(surface_id)), 0, 0, Texture_Get(page_), 0, 0, 4, 2),
            0);
  // removeback 0: the pixels as they are, alpha included.
  const int32_t index = static_cast<int32_t>(CallReal("sprite_create_from_surface", {surface, 1, 0, 2, 2, 0, 0, 1, 1}));
  CSprite* s = Sprite_Data(index);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->frame_count, 1);
  EXPECT_EQ(s->width, 2);
  EXPECT_EQ(s->xorigin, 1);
  // The grab starts at x 1, so bitmap (0, 0) is surface pixel (1, 0) and bitmap (1, 1) is (2, 1).
  EXPECT_EQ(s->bitmaps[0]->At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(s->bitmaps[0]->At(1, 1), 0x80090909u);
  EXPECT_TRUE(Texture_Exists(s->textures.at(0)));
  // Searched as one string: the four steps must be logged in this order with nothing between them.
  EXPECT_NE(log_.find("Init Texture\nInit local TPE\nCompute Bounding Box\nCreate Mask\n"), std::string::npos);
  s->Draw(0, 10, 10);
  EXPECT_EQ(Drawn().vertices, 6u);

  // Another frame, resized to the sprite's size.
  CallReal("sprite_add_from_surface", {static_cast<double>(index), surface, 0, 0, 4, 2, 0, 0});
  ASSERT_EQ(s->frame_count, 2);
  EXPECT_EQ(s->bitmaps[1]->GetWidth(), 2);
  EXPECT_EQ(s->textures.size(), 2u);
  // A bad surface adds nothing and leaves a new sprite empty.
  CallReal("sprite_add_from_surface", {static_cast<double>(index), surface + 7, 0, 0, 4, 2, 0, 0});
  EXPECT_EQ(s->frame_count, 2);
  // An index comes back even though 99 is no surface, so a valid index alone does not mean that a
  // frame was grabbed.
  const int32_t empty = static_cast<int32_t>(CallReal("sprite_create_from_surface", {99, 0, 0, 2, 2, 0, 0, 0, 0}));
  ASSERT_TRUE(Sprite_Exists(empty));
  EXPECT_EQ(Sprite_Data(empty)->frame_count, 0);

  const int32_t back = static_cast<int32_t>(CallReal("background_create_from_surface", {surface, 0, 0, 4, 2, 0, 0}));
  CBackground* b = Background_Data(back);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->bitmap);
  EXPECT_EQ(b->width, 4);
  // This grab starts at (0, 0), so surface coordinates hold unchanged and the red pixel is at (1,
  // 0).
  EXPECT_EQ(b->bitmap->At(1, 0), 0xFFFF0000u);
  EXPECT_EQ(b->bitmap->At(2, 1), 0x80090909u);
  EXPECT_TRUE(Texture_Exists(b->texture));
}

TEST_F(SpriteDraw, GrabsOfTheScreenClipToIt) {
  Draw_ClearAlpha(0x336699, 1);
  // Partly off the 64 x 48 screen: only what lies on it.
  const int32_t index = static_cast<int32_t>(CallReal("sprite_create_from_screen", {60, 40, 10, 10, 0, 0, 0, 0}));
  CSprite* s = Sprite_Data(index);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->frame_count, 1);
  // From 60, only 64 - 60 = 4 of the 10 columns lie on the screen; from 40, 48 - 40 = 8 rows.
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->height, 8);
  // Bitmap (3, 7) is screen pixel (60 + 3, 40 + 7), the last one on the screen. The mask leaves
  // alpha out of the comparison.
  EXPECT_EQ(s->bitmaps[0]->At(3, 7) & 0xFFFFFFu, Colour_ToARGB(Graphics_GetPixel(63, 47), 1) & 0xFFFFFFu);
  const int32_t off = static_cast<int32_t>(CallReal("sprite_create_from_screen", {70, 0, 10, 10, 0, 0, 0, 0}));
  ASSERT_TRUE(Sprite_Exists(off));
  EXPECT_EQ(Sprite_Data(off)->frame_count, 0);
  // A negative corner moves to 0 and keeps the size.
  const int32_t back = static_cast<int32_t>(CallReal("background_create_from_screen", {-5, -5, 10, 10, 0, 0}));
  ASSERT_TRUE(Background_Data(back)->bitmap);
  // Cutting off the part beyond the edge, as on the right, would have left 5 columns; moving the
  // corner keeps 10.
  EXPECT_EQ(Background_Data(back)->width, 10);
}

}  // namespace
