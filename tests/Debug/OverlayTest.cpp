// The overlay: its text pen (tabs, blanks, glyph rectangles of the built-in
// font), the opening sequences on the 10 x 10 grid, the panel's CLOSE and
// frame-rate switch, and the graph left out while the game is paused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "Base/Flags.h"
#include "Debug/Overlay.h"
#include "Debug/Profiler.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/RenderState.h"
#include "IO/IO.h"
#include "IO/InputService.h"
#include "Run/RunValues.h"

namespace {

constexpr int32_t kW = 400, kH = 300;  // grid cells of 40 x 30

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, kW, kH));
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    // Making the font texture comes before the flush and the clearing, so the recorded draws start
    // out holding nothing from the setup.
    Overlay_MakeFontTexture();
    Graphics_Flush();
    host_.device->draws.clear();
    Input_InstallService();
    IO_Init();
    IO_Update();
  }
  // A left click released at window pixel (x, y), seen by the next frame.
  void Click(int32_t x, int32_t y) {
    IO_OnMouseMove(x, y);
    IO_OnMouseDown(1, x, y);
    IO_OnMouseUp(1, x, y);
    IO_Update();
    DebugOverlay_HandleInput();
    // The second update moves input on by a frame, so this release is not seen again by the next
    // click's DebugOverlay_HandleInput.
    IO_Update();
  }
  // The low byte of a step is the column and the next byte the row; higher bits are ignored here.
  // The click lands in the middle of the cell: 0x0204 is column 4, row 2, so x = 4 * 40 + 20 = 180
  // and y = 2 * 30 + 15 = 75.
  void ClickCell(uint32_t step) { Click(static_cast<int32_t>(step & 0xff) * 40 + 20, static_cast<int32_t>((step >> 8) & 0xff) * 30 + 15); }
  std::vector<VertexTextured> Vertices() {
    Graphics_Flush();
    std::vector<VertexTextured> out;
    for (const auto& d : host_.device->draws) {
      // Draws with another vertex layout are skipped, as their bytes cannot be read as
      // VertexTextured. The others are joined in drawing order.
      if (d.stride != sizeof(VertexTextured)) continue;
      const size_t n = d.vertices.size() / sizeof(VertexTextured);
      const size_t at = out.size();
      out.resize(at + n);
      std::memcpy(out.data() + at, d.vertices.data(), n * sizeof(VertexTextured));
    }
    return out;
  }
  RecordingHost host_;
};

TEST_F(OverlayTest, TextPenFollowsGlyphWidthsAndTabs) {
  // "0" {0, 17, 11, 13}, blank 7 wide and not drawn, "A" {14, 32, 11, 13};
  // two tabs from x = 25 reach 64 and stay there; "(" is 7 wide.
  OverlayText_Draw(3.7f, 2.2f, 1.0f, 1.0f, 0xff0000ffu, "0 A\t\t(", 100);
  const std::vector<VertexTextured> v = Vertices();
  // Three glyphs are drawn with six vertices each; the blank and the tabs move the pen without
  // adding any.
  ASSERT_EQ(v.size(), 18u);
  struct Quad {
    float x1, x2, y2;
    // Texture coordinates are the glyph's position divided by the font image's 256 by 128 pixels.
    // The start is cut to whole pixels, (3, 2), so "0" covers x 3 to 14, the blank ends at 21 and
    // "A" runs from there to 32.
    float u1, v1;
  } want[] = {{3, 14, 15, 0.0f, 17 / 128.0f}, {21, 32, 15, 14 / 256.0f, 32 / 128.0f}, {64, 71, 15, 86 / 256.0f, 2 / 128.0f}};
  for (size_t q = 0; q < 3; ++q) {
    // Vertex 0 of a quad is its top left corner and vertex 2 the opposite one, which is enough to
    // fix the rectangle.
    const VertexTextured* r = &v[q * 6];
    EXPECT_FLOAT_EQ(r[0].x, want[q].x1) << q;
    EXPECT_FLOAT_EQ(r[0].y, 2.0f) << q;
    EXPECT_FLOAT_EQ(r[2].x, want[q].x2) << q;
    EXPECT_FLOAT_EQ(r[2].y, want[q].y2) << q;
    EXPECT_FLOAT_EQ(r[0].u, want[q].u1) << q;
    EXPECT_FLOAT_EQ(r[0].v, want[q].v1) << q;
    EXPECT_FLOAT_EQ(r[0].z, 0.7f) << q;
    // Script colour 0xAABBGGRR becomes the renderer's 0xAARRGGBB.
    EXPECT_EQ(r[0].colour, 0xffff0000u) << q;
  }
  EXPECT_EQ(OverlayText_Width("0 A"), 11 + 7 + 11);
}

TEST_F(OverlayTest, WrongCellRestartsTheSequenceAndOutsideDoesNot) {
  const uint32_t* first = Overlay_FirstSequence();
  for (int i = 0; i < 6; ++i) ClickCell(first[i]);
  EXPECT_EQ(DebugOverlay_SequenceProgress(), 6);
  Click(-50, 10);  // outside the window: neither counts nor breaks
  Click(kW + 5, 10);
  EXPECT_EQ(DebugOverlay_SequenceProgress(), 6);
  ClickCell(OverlayStep(4, 2, 0));  // a wrong cell
  EXPECT_EQ(DebugOverlay_SequenceProgress(), 0);
  EXPECT_EQ(Flags_Process().debug_overlay & kOverlayPanel, 0);
  for (int i = 0; i < kOverlayFirstSteps; ++i) ClickCell(first[i]);
  EXPECT_EQ(Flags_Process().debug_overlay, kOverlayPanel);
  // Completing the sequence also resets the progress, so the next one starts from its first step.
  EXPECT_EQ(DebugOverlay_SequenceProgress(), 0);
}

TEST_F(OverlayTest, PanelSwitchTogglesTheLineAndCloseHidesPanelAndSwitch) {
  // The flags belong to the process, not the fixture, so bits left by an earlier test would upset
  // the exact comparisons below.
  Flags_Process().debug_overlay = 0;
  for (int i = 0; i < kOverlayFirstSteps; ++i) ClickCell(Overlay_FirstSequence()[i]);
  ASSERT_EQ(Flags_Process().debug_overlay, kOverlayPanel);
  // The second sequence is entered with the panel already open, and adds the switch to it.
  for (int i = 0; i < kOverlaySecondSteps; ++i) ClickCell(Overlay_SecondSequence()[i]);
  ASSERT_EQ(Flags_Process().debug_overlay, kOverlayPanel | kOverlaySwitch);
  Click(40, 20);  // "FPS : OFF" at (10, 10)
  EXPECT_EQ(Flags_Process().debug_overlay, kOverlayPanel | kOverlaySwitch | kOverlayFrameRate);
  Click(12, 24);
  EXPECT_EQ(Flags_Process().debug_overlay, kOverlayPanel | kOverlaySwitch);
  // The rate is turned on again so that CLOSE can be seen to clear the panel and the switch but
  // leave the frame-rate line.
  Click(40, 20);
  Click(kW - 40, 88);  // "CLOSE"
  EXPECT_EQ(Flags_Process().debug_overlay, kOverlayFrameRate);
}

TEST_F(OverlayTest, GraphIsLeftOutWhilePausedButTheLineIsDrawn) {
  for (uint8_t paused : {0, 1}) {
    Flags_Process().debug_overlay = kOverlayFrameRate;
    Run_Flags().paused = paused;
    host_.device->draws.clear();
    Profiler_StartFrame();
    // One closed marker gives the graph something to draw, so a missing line list in the paused
    // pass comes from the pause and not from an empty profile.
    Profiler_Begin(0xff00ff00u, "Step");
    Profiler_End();
    DebugOverlay_Draw();
    Graphics_Flush();
    int32_t lines = 0, textured = 0;
    for (const auto& d : host_.device->draws) {
      // The graph is counted by its line lists and the frame-rate text by its textured draws.
      if (d.kind == kPrimLineList) ++lines;
      if (d.texture != 0) ++textured;
    }
    EXPECT_EQ(lines, paused ? 0 : 1) << int(paused);
    EXPECT_GT(textured, 0) << int(paused);
  }
  // The pause flag is shared by the process, so it is put back for the tests that follow.
  Run_Flags().paused = 0;
}

TEST_F(OverlayTest, NothingIsDrawnWithTheFlagsClearedButTheRateIsMeasured) {
  Flags_Process().debug_overlay = 0;
  Profiler_StartFrame();
  DebugOverlay_Draw();
  Graphics_Flush();
  EXPECT_TRUE(host_.device->draws.empty());
  // DebugOverlay_Draw closes the profiler's frame even when it shows nothing: the frame is counted
  // and no longer marked as started.
  EXPECT_EQ(Profiler_State().frame_counter, 1);
  EXPECT_FALSE(Profiler_State().started);
}

}  // namespace
