// Surfaces on the recording device: ids, targets and their stack, drawing,
// freeing and the display reset.
#include "Graphics/Surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "GraphicsTestUtil.h"

namespace {

// Fixture for the surface tests. It opens a 64 x 48 recording display and begins a frame, so the
// expected screen port and view are 64 wide.
class Surface : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    Graphics_SetScreenSize(64, 48);
    ASSERT_TRUE(Graphics_BeginFrame());
    // Read after the frame has begun, so tests compare against whatever depth the frame itself
    // leaves rather than against zero.
    base_depth_ = RenderTarget_Depth();
    Graphics_Flush();
    host_.device->draws.clear();
  }
  // Flushes the batcher first, since pending quads are not in the device's list yet, then joins
  // the recorded draws at 24 bytes a vertex. It does not clear the list, so a test that wants just
  // its later draws clears it beforehand.
  std::vector<VertexTextured> Vertices() {
    Graphics_Flush();
    std::vector<VertexTextured> out;
    for (const auto& d : host_.device->draws) {
      const size_t at = out.size();
      out.resize(at + d.vertices.size() / 24);
      std::memcpy(&out[at], d.vertices.data(), d.vertices.size() / 24 * 24);
    }
    return out;
  }
  RecordingHost host_;
  int32_t base_depth_ = 0;
};

TEST_F(Surface, IdsAreReused) {
  const int32_t a = Surface_Create(16, 16), b = Surface_Create(8, 8);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  Surface_Free(a);
  EXPECT_FALSE(Surface_Exists(a));
  EXPECT_EQ(Surface_GetWidth(a), -1);
  // Id 1 is still in use here, so getting 0 back shows that the gap left by the free is filled
  // before the table grows.
  EXPECT_EQ(Surface_Create(4, 4), a);
  EXPECT_EQ(Surface_GetWidth(a), 4);
  EXPECT_EQ(Surface_GetWidth(99), -1);
}

TEST_F(Surface, TargetsAndTheirStack) {
  const int32_t a = Surface_Create(16, 16), b = Surface_Create(8, 8);
  // Index 4 is refused although the surface is live; the next line refuses an id that was never
  // created.
  EXPECT_FALSE(Surface_SetTargetExt(4, a));
  EXPECT_FALSE(Surface_SetTarget(7));
  ASSERT_TRUE(Surface_SetTarget(a));
  ASSERT_TRUE(Surface_SetTarget(a));  // already the target: no second push
  EXPECT_EQ(RenderTarget_Depth(), base_depth_ + 1);
  EXPECT_EQ(Graphics_GetPort().w, 16);
  // Another surface at index 0 returns to the screen first, then pushes again.
  ASSERT_TRUE(Surface_SetTarget(b));
  EXPECT_EQ(RenderTarget_Depth(), base_depth_ + 1);
  EXPECT_EQ(Surface_CurrentTarget(0), b);
  EXPECT_TRUE(Surface_DrawingToSurface());
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(RenderTarget_Depth(), base_depth_);
  EXPECT_EQ(Surface_CurrentTarget(0), -1);
  EXPECT_FALSE(Surface_DrawingToSurface());
  EXPECT_EQ(Graphics_GetPort().w, 64);
  EXPECT_EQ(Graphics_GetViewArea().w, 64.0f);
}

TEST_F(Surface, AResetRestoresWhatTheSecondTargetSaved) {
  Display_State().rt_count = 2;
  const int32_t a = Surface_Create(16, 16), b = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTargetExt(0, a));
  ASSERT_TRUE(Surface_SetTargetExt(1, b));
  // Two targets are bound but the depth has risen by one. The port saved last is therefore the
  // 16-wide one that the first target set, not the 64-wide screen.
  EXPECT_EQ(RenderTarget_Depth(), base_depth_ + 1);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Graphics_GetPort().w, 16);  // the port A set, saved by the second call
  EXPECT_EQ(Surface_CurrentTarget(1), -1);
  EXPECT_EQ(RenderTarget_Depth(), base_depth_);
}

TEST_F(Surface, FreeingTheTargetReturnsToTheScreen) {
  const int32_t a = Surface_Create(16, 16);
  ASSERT_TRUE(Surface_SetTarget(a));
  // No reset is called here: freeing the bound surface has to unbind it and pop the stack by
  // itself.
  Surface_Free(a);
  EXPECT_EQ(Surface_CurrentTarget(0), -1);
  EXPECT_EQ(RenderTarget_Depth(), base_depth_);
}

TEST_F(Surface, DrawingScalesAndTurns) {
  const int32_t id = Surface_Create(100, 50);
  // The size becomes a scale: 200 / 100 = 2 across and 200 / 50 = 4 down, which puts the far
  // corner at 10 + 200 and 20 + 200.
  Surface_DrawStretched(id, 10, 20, 200, 200, 0xFFFFFF, 1);
  auto v = Vertices();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[2].x, 210.0f);  // xscale 2
  EXPECT_EQ(v[2].y, 220.0f);  // yscale 4
  host_.device->draws.clear();
  Surface_DrawStretched(id, 10, 20, 0, 200, 0xFFFFFF, 1);
  EXPECT_TRUE(Vertices().empty());
  Surface_DrawExt(id, 0, 0, 1, 1, 90, 0xFFFFFF, 1);
  v = Vertices();
  ASSERT_EQ(v.size(), 4u);
  // The angle is given in degrees. The float constant and the double arithmetic below matter,
  // because the corners are compared exactly.
  const float angle = 90 * 0.01745329238474369f;
  EXPECT_NEAR(angle, 1.5707963f, 2e-7f);
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  // The top right corner (100, 0) turns to about (0, -100), which is up on a screen whose y grows
  // downwards.
  EXPECT_EQ(v[1].x, static_cast<float>(0.0 + 100.0 * c));
  EXPECT_EQ(v[1].y, static_cast<float>(0.0 - 100.0 * s));
}

TEST_F(Surface, TheWindowPixelMapsToTheScreen) {
  Display_State().client_w = 128;
  Display_State().client_h = 96;
  int32_t x = 0, y = 0;
  // The window is twice the screen each way, so 100 * 64 / 128 = 50 and 50 * 48 / 96 = 25.
  Graphics_WindowToSurface(100, 50, &x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);
  // With no client width there is no ratio to scale by, so x comes back as it was given.
  Display_State().client_w = 0;  // minimised
  Graphics_WindowToSurface(100, 50, &x, &y);
  EXPECT_EQ(x, 100);
}

TEST_F(Surface, TextureFlushForgetsEverySurface) {
  Surface_Create(8, 8);
  Surface_Create(8, 8);
  EXPECT_EQ(Texture_Flush(), 0);
  EXPECT_FALSE(Surface_Exists(0));
  EXPECT_FALSE(Surface_Exists(1));
  EXPECT_EQ(Surface_Create(8, 8), 0);
}

TEST_F(Surface, ADisplayResetFreesSurfacesOnce) {
  const int32_t live = host_.device->LiveObjects();
  const int32_t a = Surface_Create(16, 16);
  Surface_Create(8, 8);
  // Counted with both surfaces alive, so the reset must bring it down by exactly two.
  const int32_t records = static_cast<int32_t>(D3DTexture_All().size());
  ASSERT_TRUE(Surface_SetTarget(a));
  ASSERT_TRUE(Graphics_EndFrame(false));
  ASSERT_TRUE(Graphics_ResetDisplay());
  EXPECT_FALSE(Surface_Exists(0));
  EXPECT_FALSE(Surface_Exists(1));
  EXPECT_EQ(static_cast<int32_t>(D3DTexture_All().size()), records - 2);
  EXPECT_EQ(Surface_GetTexture(0), -1);
  // At most, not equal: the reset may leave fewer live objects than there were before the
  // surfaces.
  EXPECT_LE(host_.device->LiveObjects(), live);
  Surface_FreeAll();  // nothing left to free twice
  EXPECT_EQ(static_cast<int32_t>(D3DTexture_All().size()), records - 2);
}

TEST_F(Surface, ASurfaceReadsBackAsABitmap) {
  const int32_t id = Surface_Create(8, 4);
  ASSERT_TRUE(Surface_SetTarget(id));
  // Colours keep red in the low byte, while the bitmap stores blue first, so red lands in byte 2
  // of the pixel.
  Draw_Clear(0x0000FF);  // red
  ASSERT_TRUE(Surface_ResetTarget());
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(Surface_GrabBitmap(id, 0, 0, 8, 4, &pixels));
  ASSERT_EQ(pixels.size(), 8u * 4 * 4);
  EXPECT_EQ(pixels[0], 0);     // blue
  EXPECT_EQ(pixels[2], 0xFF);  // red
  EXPECT_FALSE(Surface_GrabBitmap(5, 0, 0, 8, 4, &pixels));
}

}  // namespace
