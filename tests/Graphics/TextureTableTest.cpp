// The texture table and the textured quads on the recording device.
#include "Graphics/TextureTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <functional>

#include "Graphics/Batcher.h"
#include "Base/Console.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/ImageDecodeJobs.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "GraphicsTestUtil.h"
#include "TestUtil.h"

namespace {

// Fixture for the texture table tests. It opens a recording display and empties the list of draws,
// so a test starts with none recorded. Unlike the surface fixture it begins no frame.
class TextureTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    Graphics_Flush();
    host_.device->draws.clear();
  }
  // The vertices of every draw so far, in order.
  std::vector<VertexTextured> Vertices() {
    // Quads wait in the batcher until a flush, so without this the latest ones would be missing
    // from the result.
    Graphics_Flush();
    std::vector<VertexTextured> out;
    for (const auto& d : host_.device->draws) {
      EXPECT_EQ(d.stride, 24u);
      const size_t n = d.vertices.size() / 24;
      const size_t at = out.size();
      out.resize(at + n);
      std::memcpy(&out[at], d.vertices.data(), n * 24);
    }
    return out;
  }
  // Counts device draws after a flush, so zero means that nothing was batched either.
  size_t DrawCount() {
    Graphics_Flush();
    return host_.device->draws.size();
  }
  RecordingHost host_;
};

// Describes a 16 x 8 rectangle at (4, 8) on the page, placed at (2, 3) inside a 20 x 12 frame. The
// tests below derive their expected positions and texture coordinates from these numbers.
TexturePageEntry Item(int16_t page) {
  TexturePageEntry item{};
  item.x = 4, item.y = 8, item.w = 16, item.h = 8;
  item.xoffset = 2, item.yoffset = 3, item.crop_w = 16, item.crop_h = 8;
  item.width = 20, item.height = 12, item.page = page;
  return item;
}

TEST_F(TextureTable, EveryRoutineRejectsIdsOutsideTheTableOrFree) {
  const int32_t kept = Texture_Create(8, 8, false);
  const int32_t freed = Texture_Create(8, 8, false);
  Texture_Free(freed);
  // The count includes the freed slot, so it is also the first id past the end of the table.
  ASSERT_EQ(Texture_Count(), 2);
  const std::function<bool(int32_t)> routines[] = {
      [](int32_t id) { return Texture_Draw(id, 0, 0); },
      [](int32_t id) { return Texture_DrawExt(id, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); },
      [](int32_t id) { return Texture_DrawPart(id, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1); },
      [](int32_t id) { return Texture_DrawGeneral(id, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1); },
      [](int32_t id) { return Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 8, 8, 0xFFFFFF, 1); },
      [](int32_t id) {
        // For a bad id, false means that every form in the chain refused it. For the live page the
        // chain stops at the first form that accepts.
        TexturePageEntry item = Item(static_cast<int16_t>(id));
        return Texture_DrawTPE(&item, 0, 0) || Texture_DrawExtTPE(&item, 0, 0, 0, 0, 1, 1, 0, 0, 1) ||
               Texture_DrawPartTPE(&item, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 1) ||
               Texture_DrawGeneralTPE(&item, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1) ||
               Texture_DrawQuad(&item, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1) ||
               Texture_DrawTiledTPE(&item, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 8, 8, 0, 1);
      },
  };
  int n = 0;
  for (const auto& routine : routines) {
    // Covers an id below the table, one just past its end, and one inside it whose slot is free.
    for (int32_t id : {-1, Texture_Count(), freed}) EXPECT_FALSE(routine(id)) << "routine " << n << " id " << id;
    EXPECT_TRUE(routine(kept)) << "routine " << n;
    ++n;
  }
  EXPECT_FALSE(Texture_DrawTPE(nullptr, 0, 0));
  EXPECT_FALSE(Texture_Exists(freed));
  EXPECT_EQ(Texture_Get(-1), nullptr);
  // The width is a fraction of the device texture, and a free slot answers with the whole, 1.0.
  EXPECT_EQ(Texture_GetWidth(freed), 1.0f);
}

TEST_F(TextureTable, AFreedIdIsTakenAgainFirst) {
  const int32_t a = Texture_Create(8, 8, false), b = Texture_Create(8, 8, false), c = Texture_Create(8, 8, false);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 2);
  Texture_Free(b);
  Texture_Free(b);  // a second free is ignored
  // Had the repeated free listed the slot twice, the creation after this one would get the same id
  // again instead of 3.
  EXPECT_EQ(Texture_Create(4, 4, false), b);
  EXPECT_EQ(Texture_Create(4, 4, false), 3);
}

TEST_F(TextureTable, SlotSizesAndTexelsFollowTheDeviceTexture) {
  const int32_t plain = Texture_Create(20, 12, false);  // padded to 32 x 16
  const int32_t target = Texture_Create(20, 12, true);  // exact
  // The texel is one over the padded width, and the reported width is the used share: 20 / 32 =
  // 0.625 across and 12 / 16 = 0.75 down.
  EXPECT_FLOAT_EQ(Texture_Slot(plain)->texel_w, 1.0f / 32);
  EXPECT_FLOAT_EQ(Texture_GetWidth(plain), 20.0f / 32);
  EXPECT_FLOAT_EQ(Texture_GetHeight(plain), 12.0f / 16);
  EXPECT_FLOAT_EQ(Texture_GetWidth(target), 1.0f);
  uint8_t alpha[6] = {0, 50, 100, 150, 200, 255};
  // Three columns are padded to four, so source byte 1 * 3 + 1 = 4, value 200, ends up at pixel 1
  // * 4 + 1 = 5. The alpha fills the fourth byte and the colour is white.
  const int32_t a = Texture_CreateFromAlpha(3, 2, alpha, sizeof alpha);
  ASSERT_GE(a, 0);
  EXPECT_EQ(Texture_Get(a)->cpu[(4 + 1) * 4 + 3], 200);  // row 1, column 1 of a 4-wide texture
  EXPECT_EQ(Texture_Get(a)->cpu[(4 + 1) * 4 + 0], 0xFF);
  EXPECT_EQ(Texture_CreateFromAlpha(3, 2, alpha, 5), -1);  // fewer bytes than pixels
}

TEST_F(TextureTable, ACreationWithoutADeviceTextureClaimsNoSlot) {
  // Zero makes the next device creation fail and -1 turns the failure off again. Id 0 afterwards
  // shows that the failed attempt kept no slot.
  host_.device->creates_before_failure = 0;
  EXPECT_EQ(Texture_Create(8, 8, false), -1);
  host_.device->creates_before_failure = -1;
  EXPECT_EQ(Texture_Create(8, 8, false), 0);
}

TEST_F(TextureTable, ASlotOfSizeZeroDrawsEightByEight) {
  D3DTexture* record = D3DTexture_Create(8, 8, 1, false, kTextureFormatARGB);
  // The slot is given no size, yet the quad spans 8 units from (10, 20) to (18, 28) with full
  // texture coordinates, and the slot then reads 8 with a texel of 1 / 8.
  const int32_t id = Texture_CreateFromD3DTexture(record, 0, 0);
  ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 10, 20, 1, 1, 0, 0xFFFFFF, 1));
  const auto v = Vertices();
  ASSERT_EQ(v.size(), 4u);  // a fan
  EXPECT_EQ(v[0].x, 10.0f);
  EXPECT_EQ(v[2].x, 18.0f);
  EXPECT_EQ(v[2].y, 28.0f);
  EXPECT_EQ(v[2].u, 1.0f);
  EXPECT_EQ(v[2].v, 1.0f);
  EXPECT_EQ(Texture_Slot(id)->width, 8);
  EXPECT_EQ(Texture_Slot(id)->texel_w, 0.125f);
}

TEST_F(TextureTable, AZeroCropIsWidenedToOneInTheItem) {
  const int32_t page = Texture_Create(32, 32, false);
  TexturePageEntry item = Item(static_cast<int16_t>(page));
  item.crop_w = 0;
  // The item is changed by the draw: its zero crop width is written back as 1. The quad runs from
  // 100 + 2 = 102 to 103, and its bottom is 50 + 3 + 8 = 61.
  ASSERT_TRUE(Texture_DrawTPE(&item, 100, 50));
  EXPECT_EQ(item.crop_w, 1);
  const auto v = Vertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 102.0f);  // TL at the crop offset
  EXPECT_EQ(v[1].x, 103.0f);  // one unit wide
  EXPECT_EQ(v[2].y, 61.0f);
  EXPECT_EQ(v[0].u, 4.0f / 32);
  // Widening the crop leaves the source rectangle alone, so the right edge is still (4 + 16) / 32.
  EXPECT_EQ(v[2].u, 20.0f / 32);  // the item's rectangle on its page
}

TEST_F(TextureTable, RotationThresholds) {
  const int32_t id = Texture_Create(16, 16, false);
  struct Case {
    const char* name;
    std::function<void()> draw;
    bool rotated;
    float left;  // the unrotated TL x
  };
  // Angles are in radians. The extended form starts to turn between 0.0009 and 0.0011, the general
  // form between 0.009 and 0.011.
  const Case cases[] = {
      {"ext 0.0009", [id] { Texture_DrawExt(id, 0, 0, 100, 100, 1, 1, 0.0009f, 0xFFFFFF, 1); }, false, 100},
      {"ext 0.0011", [id] { Texture_DrawExt(id, 0, 0, 100, 100, 1, 1, 0.0011f, 0xFFFFFF, 1); }, true, 100},
      {"general 0.009", [id] { Texture_DrawGeneral(id, 0, 0, 16, 16, 100, 100, 1, 1, 0.009f, 0, 0, 0, 0, 1); },
       false, 100},
  };
  for (const Case& c : cases) {
    host_.device->draws.clear();
    c.draw();
    const auto v = Vertices();
    ASSERT_EQ(v.size(), 4u) << c.name;
    // The top left corner is the pivot in the extended form and stays at 100 when turned, so the
    // top right corner's y decides: at 0.0011 it rises by about 16 * 0.0011 = 0.018.
    EXPECT_EQ(v[0].x == c.left && v[1].y == 100.0f, !c.rotated) << c.name;
  }
  // The rotated general form puts its left and top edges at -0.5.
  host_.device->draws.clear();
  Texture_DrawGeneral(id, 0, 0, 16, 16, 100, 100, 1, 1, 0.011f, 0, 0, 0, 0, 1);
  const auto v = Vertices();
  const float c = static_cast<float>(std::cos(0.011f)), s = static_cast<float>(std::sin(0.011f));
  // The corner (-0.5, -0.5) is turned and then added to (100, 100), giving about (99.4945,
  // 99.5055). An unrotated quad would start at exactly 100.
  EXPECT_EQ(v[0].x, static_cast<float>(100.0 + -0.5 * c + -0.5 * s));
  EXPECT_EQ(v[0].y, static_cast<float>(100.0 - -0.5 * s + -0.5 * c));
}

TEST_F(TextureTable, APositiveAngleTurnsCounterClockwiseOnScreen) {
  const int32_t id = Texture_Create(16, 16, false);
  // A quarter turn in radians; Surface_DrawExt takes degrees instead. The comparison has a
  // tolerance because the cosine of this float is not exactly zero.
  Texture_DrawExt(id, 0, 0, 0, 0, 1, 1, 1.5707964f, 0xFFFFFF, 1);
  const auto v = Vertices();
  // TR (16, 0) turns up to (0, -16).
  EXPECT_NEAR(v[1].x, 0.0f, 1e-5);
  EXPECT_NEAR(v[1].y, -16.0f, 1e-5);
}

TEST_F(TextureTable, TilingEdges) {
  const int32_t id = Texture_Create(64, 16, false);
  // The tile would be 64 * 0.01 = 0.64 units wide, and the call refuses it rather than stepping by
  // less than one unit.
  EXPECT_FALSE(Texture_DrawTiled(id, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1));
  EXPECT_EQ(DrawCount(), 0u);
  // Without tiling there is a single quad, and it starts at x = 200, where the area ends. That
  // counts as success although nothing is drawn.
  EXPECT_TRUE(Texture_DrawTiled(id, 0, 0, 200, 0, 1, 1, false, false, 0, 0, 200, 100, 0xFFFFFF, 1));
  EXPECT_EQ(DrawCount(), 0u);
  struct Case {
    float area_left;
    float first;
  };
  // Tiles start at 10 + 64 * n, so the first to reach x = 0 is 10 - 64 = -54. An area starting at
  // -100 gives the same first tile, so the part left of zero adds none.
  for (const Case c : {Case{0, -54}, Case{-100, -54}}) {
    host_.device->draws.clear();
    ASSERT_TRUE(
        Texture_DrawTiled(id, 0, 0, 10, 0, 1, 1, true, false, c.area_left, 0, 200 - c.area_left, 16, 0xFFFFFF, 1));
    const auto v = Vertices();
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0].x, c.first) << c.area_left;
    // Both areas end at 200, and the next tile would start at 202.
    EXPECT_EQ(v.size() / 4, 4u) << c.area_left;  // -54, 10, 74, 138
  }
}

TEST_F(TextureTable, TilingAFarAreaDrawsOnlyTheTilesThatCoverIt) {
  const int32_t id = Texture_Create(8, 8, false);
  // Stepping from the origin would pass 125 million tiles on each axis, so the first tile has to
  // be computed from the area's edge.
  ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, true, 1.0e9f, 1.0e9f, 16, 16, 0xFFFFFF, 1));
  EXPECT_EQ(Vertices().size() / 4, 9u);  // 3 x 3 tiles
  TexturePageEntry item = Item(static_cast<int16_t>(id));
  host_.device->draws.clear();
  ASSERT_TRUE(Texture_DrawTiledTPE(&item, 0, 0, 0, 0, 1, 1, true, true, -1.0e9f, -1.0e9f, 40, 24, 0xFFFFFF, 1));
  // The far negative side is checked just for drawing something; the exact count is left open.
  EXPECT_GT(Vertices().size(), 0u);
}

TEST_F(TextureTable, CornerIdsMarkTheColours) {
  const int32_t id = Texture_Create(8, 8, false);
  // Corner ids go into the lowest bits of red and blue: top left clears both, top right keeps
  // blue, bottom right keeps red and bottom left keeps both. The six vertices are two triangles,
  // so top left and bottom right appear twice.
  Texture_SetCornerIds(true);
  Texture_Draw(id, 0, 0);
  auto v = Vertices();
  ASSERT_EQ(v.size(), 6u);
  const uint32_t expected[6] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFEFFFEu};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, expected[i]) << i;
  // The mode stays on until it is switched off; after that the corners must be plain white again.
  Texture_SetCornerIds(false);
  host_.device->draws.clear();
  Texture_Draw(id, 0, 0);
  v = Vertices();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
}

TEST_F(TextureTable, ColourPacking) {
  // Red moves from the low byte to its ARGB place. Alpha is truncated here: 0.5 * 255 = 127.5
  // becomes 0x7F.
  EXPECT_EQ(Colour_ToARGB(0x0000FF, 0.5f), 0x7FFF0000u);
  // Alpha outside 0 to 1 is clamped; wrapping would give a nearly transparent colour for 1.2 and a
  // nearly opaque one for -0.1.
  EXPECT_EQ(Colour_ToARGB(0x0000FF, 1.2f) >> 24, 255u);
  EXPECT_EQ(Colour_ToARGB(0x0000FF, -0.1f) >> 24, 0u);
  EXPECT_EQ(Colour_ToARGB(0x123456, 1.0f), 0xFF563412u);
}

TEST_F(TextureTable, PartClippingOfAPageItem) {
  const int32_t page = Texture_Create(64, 64, false);
  TexturePageEntry item = Item(static_cast<int16_t>(page));  // crop at (2, 3), 16 x 8 of a 20 x 12 frame
  // From the frame's (0, 0), 10 x 10: the crop starts 2 right and 3 down.
  ASSERT_TRUE(Texture_DrawGeneralTPE(&item, 0, 0, 10, 10, 100, 100, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                     0xFFFFFF, 0.5f));
  const auto v = Vertices();
  ASSERT_EQ(v.size(), 6u);
  // The frame's origin lies at (100, 100) and the crop starts 2 right and 3 down of it. The part
  // ends at 10 on both axes, which leaves 8 x 7 of the 16 x 8 crop.
  EXPECT_EQ(v[0].x, 102.0f);
  EXPECT_EQ(v[0].y, 103.0f);
  EXPECT_EQ(v[2].x, 110.0f);  // 10 - 2 wide
  EXPECT_EQ(v[2].y, 110.0f);  // 10 - 3 high
  EXPECT_EQ(v[0].u, 4.0f / 64);
  // The source is cut by the same amount as the quad: (4 + 8) / 64, not (4 + 16) / 64.
  EXPECT_EQ(v[2].u, 12.0f / 64);
  // 0.5 * 255 = 127.5 gives 128 on this path, whereas Colour_ToARGB gives 127 for the same alpha.
  EXPECT_EQ(v[0].colour >> 24, 128u);  // rounded, not truncated
}

}  // namespace

namespace {

TEST_F(TextureTable, APageTakesItsSizeFromItsImage) {
  testutil::TempDir dir;
  std::vector<uint8_t> rgba(20 * 12 * 4, 0x80);
  // Written to a file and read back because the table takes encoded PNG bytes, not raw pixels.
  ASSERT_TRUE(Graphics_WritePNG(dir.File("page.png"), rgba.data(), 20, 12));
  const std::string bytes = testutil::ReadFile(dir.File("page.png"));
  const int32_t id = Texture_CreateFromPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, 1);
  ASSERT_GE(id, 0);
  EXPECT_EQ(Texture_Slot(id)->width, 20);
  EXPECT_EQ(Texture_Slot(id)->height, 12);
  // The texel is one over the image's own width; a plain created texture of this size is padded to
  // 32.
  EXPECT_FLOAT_EQ(Texture_Slot(id)->texel_w, 1.0f / 20);
  // An image that does not decode still takes its slot, with no texture.
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int32_t bad = Texture_CreateFromPNG(junk, sizeof junk, 0, 0);
  EXPECT_TRUE(Texture_Exists(bad));
  EXPECT_EQ(Texture_Get(bad), nullptr);
  // A missing texture is not a reason to refuse: the id is valid, so the draw succeeds and still
  // reaches the device.
  EXPECT_TRUE(Texture_Draw(bad, 0, 0));
  Graphics_Flush();
  ASSERT_FALSE(host_.device->draws.empty());
  EXPECT_EQ(host_.device->draws.back().texture, 0u);  // drawn with no texture bound
}

// Pages are made ahead in the order they were made, those put first going
// first; the decodings under way are as many as the workers, and a step moves
// at most its budget (whole rows) to the device. Each page ends as it would have
// been made when first drawn, with nothing logged.
TEST_F(TextureTable, PagesAreMadeAheadInOrderWithinABudget) {
  testutil::TempDir dir;
  std::vector<std::string> files;
  std::vector<int32_t> ids;
  for (int k = 0; k < 6; ++k) {
    std::vector<uint8_t> rgba(16 * 32 * 4);
    // The page number shifts the pattern, so pages made from each other's data would fail the
    // pixel comparison at the end.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + k * 31);
    const std::string name = dir.File("page" + std::to_string(k) + ".png");
    ASSERT_TRUE(Graphics_WritePNG(name, rgba.data(), 16, 32));
    files.push_back(testutil::ReadFile(name));
  }
  for (const std::string& f : files) {
    ids.push_back(Texture_CreateFromPNG(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 0, 1));
    // Creating the page must leave the work undone, or there would be nothing to make ahead.
    ASSERT_FALSE(D3DTexture_IsMade(Texture_Get(ids.back())));
  }
  // The last id is not in the table and must be passed over without disturbing the order. Pages
  // that are not named follow in the order of their creation.
  Texture_MakeFirstAhead({ids[5], ids[4], 12345});
  const std::vector<int32_t> order = {ids[5], ids[4], ids[0], ids[1], ids[2], ids[3]};
  host_.device->calls.clear();
  std::string log;
  Console_SetCapture(&log);
  // A budget of 16 * 4 covers four rows of a page 16 wide, which is the limit checked on the
  // recorded writes.
  EXPECT_TRUE(Texture_MakeAheadStep(16 * 4));
  const size_t workers = static_cast<size_t>(ImageDecode_WorkerLimit());
  // After one step, exactly the first pages in the order have started, one per worker. With six or
  // more workers that is the whole list.
  for (size_t k = 0; k < order.size(); ++k)
    EXPECT_EQ(D3DTexture_DecodeStarted(Texture_Get(order[k])), k < workers) << "page " << k << " in order";
  // The time limit turns a decoding that never finishes into a failed check instead of a hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (Texture_MakeAheadStep(16 * 4) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The capture points at a local string, so it is removed before that string goes away.
  Console_SetCapture(nullptr);
  EXPECT_EQ(log, "");
  int32_t rows = 0;
  for (const std::string& call : host_.device->calls) {
    unsigned handle = 0;
    int level = 0, x = 0, y = 0, w = 0, h = 0;
    // The recorded calls are text; anything that does not parse as a full texture write is
    // skipped.
    if (std::sscanf(call.c_str(), "WriteTexture %u %d %d %d %d %d", &handle, &level, &x, &y, &w, &h) != 6) continue;
    EXPECT_LE(h, 4) << call;
    rows += h;
  }
  // Together with the pixel comparison below, a total of 192 rows shows that none was sent twice
  // or left out.
  EXPECT_EQ(rows, 6 * 32) << "every row once";
  for (size_t k = 0; k < files.size(); ++k) {
    D3DTexture* page = Texture_Get(ids[k]);
    ASSERT_TRUE(D3DTexture_IsMade(page)) << k;
    const std::string& f = files[k];
    // The reference is made directly from the same bytes, without the table or the steps, so any
    // difference comes from making the page ahead.
    D3DTexture* eager = D3DTexture_CreateFromMemory(reinterpret_cast<const uint8_t*>(f.data()), f.size(), nullptr,
                                                    kTextureFormatARGB, 0);
    ASSERT_NE(eager, nullptr);
    EXPECT_EQ(host_.device->Find(page->surface)->pixels, host_.device->Find(eager->surface)->pixels) << k;
    // This record was given to no slot, so the test frees it itself.
    D3DTexture_Free(eager);
  }
}

// A decoded page waiting for its turn at the device does not hold back the
// decoding of the pages after it; at most twice as many pages as there are
// workers are held decoded (each its whole image), so the decoding stops there.
TEST_F(TextureTable, PagesWaitingForTheDeviceLetTheNextOnesDecode) {
  const size_t workers = static_cast<size_t>(ImageDecode_WorkerLimit());
  std::vector<uint8_t> rgba(16 * 16 * 4, 0x5A);
  testutil::TempDir dir;
  ASSERT_TRUE(Graphics_WritePNG(dir.File("page.png"), rgba.data(), 16, 16));
  const std::string file = testutil::ReadFile(dir.File("page.png"));
  std::vector<D3DTexture*> pages;
  // One page more than may be held decoded, so the last one shows where the decoding stops.
  for (size_t k = 0; k < 2 * workers + 1; ++k)
    pages.push_back(Texture_Get(Texture_CreateFromPNG(reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0, 1)));
  // Counts the pages in a half-open range whose image is decoded and waiting, which lets the loops
  // below poll for progress.
  auto decoded = [&pages](size_t from, size_t to) {
    size_t n = 0;
    for (size_t k = from; k < to; ++k) n += D3DTexture_DecodedAhead(pages[k]) ? 1 : 0;
    return n;
  };
  // A budget of nothing: decoded images are taken, none moves to the device.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The steps must keep running while waiting, since a step is what takes a finished image from
  // its worker and starts the next decoding.
  while (decoded(0, workers) < workers && std::chrono::steady_clock::now() < until) {
    Texture_MakeAheadStep(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(decoded(0, workers), workers);
  // One further step gives the now idle workers their next pages. If waiting pages still counted
  // as busy, this page would not start.
  Texture_MakeAheadStep(0);
  EXPECT_TRUE(D3DTexture_DecodeStarted(pages[workers])) << "the first page after those waiting";
  while (decoded(0, 2 * workers) < 2 * workers && std::chrono::steady_clock::now() < until) {
    Texture_MakeAheadStep(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(decoded(0, 2 * workers), 2 * workers);
  // Workers are free at this point, so several steps would start the last page if the limit on
  // held images did not stop them.
  for (int step = 0; step < 3; ++step) Texture_MakeAheadStep(0);
  EXPECT_FALSE(D3DTexture_DecodeStarted(pages[2 * workers])) << "no more pages held";
  for (D3DTexture* page : pages) EXPECT_FALSE(D3DTexture_IsMade(page)) << "nothing moved to the device";
}

// Releasing the device takes its textures; the table's slots must not keep
// pointing at them, or freeing a texture afterwards reaches freed memory.
TEST_F(TextureTable, ReleasingTheDeviceLeavesNoSlotPointingAtAFreedTexture) {
  const int32_t id = Texture_Create(8, 8, false);
  ASSERT_GE(id, 0);
  ASSERT_NE(Texture_Get(id), nullptr);
  // The slot outlives its texture: the id stays taken, but the record it pointed to is gone and
  // must read as null.
  Graphics_Release();
  EXPECT_TRUE(Texture_Exists(id));
  EXPECT_EQ(Texture_Get(id), nullptr);
  // Freeing has to cope with a slot that has no record and still give up the id.
  Texture_Free(id);
  EXPECT_FALSE(Texture_Exists(id));
}

}  // namespace
