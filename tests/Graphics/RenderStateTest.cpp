/*
 * Exercises the chain from a requested graphics setting to the calls and register values on a
 * recording device. Graphics_* setters mostly request values by kind number in a cache;
 * RenderState_Apply sends what changed; D3DState_* turns a kind into a device state and drops
 * repeats through a shadow of its own. Tests read the result from the device's call list or its
 * render_states array, so each opens a fresh display and clears the calls first. The later cases
 * cover what survives a device reset, a save and a restore.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Graphics/D3DState.h"
#include "Graphics/RenderState.h"
#include "GraphicsTestUtil.h"

namespace {

class RenderStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 320, 240));
    device_ = host_.device;
    // Opening the display makes calls of its own; dropping them lets a test compare the whole list
    // with what it sent.
    device_->calls.clear();
  }
  std::vector<std::string> States() const { return device_->CallsStartingWith("SetRenderState"); }
  RecordingHost host_;
  RecordingDevice* device_ = nullptr;
};

TEST_F(RenderStateTest, AStateSetTwiceReachesTheDeviceOnce) {
  RenderState_Set(1, 1);
  RenderState_Set(1, 1);
  RenderState_Apply();
  RenderState_Set(1, 1);
  RenderState_Apply();
  EXPECT_EQ(States(), std::vector<std::string>{"SetRenderState 7 1"});
  // The device-state setter's own shadow stops a repeat that bypasses the cache.
  D3DState_SetKind(1, 1);
  // The calls were not cleared since the check above, so a count still at one means the direct set
  // added nothing.
  EXPECT_EQ(States().size(), 1u);
}

// Mode 0 is what the device already holds, so going back to it takes the dirty bits away again
// instead of leaving a pointless send.
TEST_F(RenderStateTest, AChangeUndoneBeforeTheFlushSendsNothing) {
  Graphics_SetBlendMode(1);
  EXPECT_TRUE(RenderState_Pending());
  Graphics_SetBlendMode(0);
  EXPECT_EQ(RenderState_DirtyMask(), 0u);
  RenderState_Apply();
  EXPECT_TRUE(States().empty());
}

TEST_F(RenderStateTest, BlendKindsSendTheirFactorPairs) {
  struct Case {
    int32_t mode;
    uint32_t source, destination;
  };
  // Modes 0, 9 and -1 give the same pair, 5 and 6: a mode outside the known ones falls back to
  // normal blending.
  const Case cases[] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {9, 5, 6}, {-1, 5, 6}};
  for (const Case& c : cases) {
    Graphics_SetBlendMode(c.mode);
    RenderState_Apply();
    EXPECT_EQ(device_->render_states[D3DRS_SRCBLEND], c.source) << "mode " << c.mode;
    EXPECT_EQ(device_->render_states[D3DRS_DESTBLEND], c.destination) << "mode " << c.mode;
  }
}

TEST_F(RenderStateTest, KindsTranslateToDeviceStates) {
  struct Case {
    uint32_t kind, value;
    const char* sent;  // nullptr: nothing reaches the device
  };
  // Values are translated or limited on the way: 0x1F for kind 24 loses its fifth bit and arrives
  // as 15, and 7 for kind 8 falls back to 1. Rows with nullptr are kinds that send nothing,
  // including 33, just past the last one sent here.
  const Case cases[] = {
      {6, 1, "SetRenderState 19 1"},     {6, 18, "SetRenderState 19 1"},   {7, 17, "SetRenderState 20 17"},
      {24, 0x1F, "SetRenderState 168 15"}, {8, 1, "SetRenderState 22 2"},  {8, 2, "SetRenderState 22 3"},
      {8, 7, "SetRenderState 22 1"},     {9, 0, "SetRenderState 23 8"},    {11, 7, "SetRenderState 25 7"},
      {2, 1, "SetRenderState 8 1"},      {2, 9, "SetRenderState 8 3"},     {3, 1, "SetRenderState 9 1"},
      {3, 5, "SetRenderState 9 2"},      {16, 7, "SetRenderState 35 3"},   {23, 2, "SetRenderState 140 2"},
      {26, 9, "SetRenderState 53 1"},    {28, 8, "SetRenderState 55 8"},   {29, 0, "SetRenderState 56 8"},
      {32, 7, "SetRenderState 59 7"},    {21, 1, "SetRenderState 137 1"},  {14, 3, nullptr},
      {22, 3, nullptr},                  {19, 3, nullptr},                 {0, 3, nullptr},
      {33, 3, nullptr},
  };
  for (const Case& c : cases) {
    // Forgets the shadow too. Kind 6 with 1 and then with 18 both end as "19 1", and without this
    // the second would be dropped as a repeat.
    D3DState_Clear();
    device_->calls.clear();
    D3DState_SetKind(c.kind, c.value);
    if (c.sent) EXPECT_EQ(States(), std::vector<std::string>{c.sent}) << "kind " << c.kind << " value " << c.value;
    else EXPECT_TRUE(States().empty()) << "kind " << c.kind;
  }
}

TEST_F(RenderStateTest, KindsRecordTheWindowSpaceSettings) {
  D3DState_SetKind(1, 1);
  D3DState_SetKind(13, 1);
  D3DState_SetKind(21, 1);
  D3DState_SetKind(8, 5);
  const D3DStateRecorded& r = D3DState_Recorded();
  EXPECT_EQ(r.ztest, 1);
  EXPECT_EQ(r.fog, 1);
  EXPECT_EQ(r.lighting, 1);
  EXPECT_EQ(r.cull, 5u);  // untranslated
}

TEST_F(RenderStateTest, SamplerKindsTranslateAndStopAtStageEight) {
  struct Case {
    uint32_t sampler, kind, value;
    const char* sent;
  };
  // Stage 7 is the last one accepted. Stage 8 is refused, and so is kind 4 on a valid stage.
  const Case cases[] = {{3, 2, 1, "SetSamplerState 3 1 3"}, {3, 3, 0, "SetSamplerState 3 2 1"},
                        {0, 0, 0, "SetSamplerState 0 5 2"}, {7, 1, 4, "SetSamplerState 7 6 1"},
                        {8, 2, 1, nullptr},                 {2, 4, 1, nullptr}};
  for (const Case& c : cases) {
    D3DState_Clear();
    device_->calls.clear();
    D3DState_SetSampler(c.sampler, c.kind, c.value);
    const auto sent = device_->CallsStartingWith("SetSamplerState");
    if (c.sent) EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.sampler << "/" << c.kind;
    else EXPECT_TRUE(sent.empty()) << c.sampler << "/" << c.kind;
  }
}

TEST_F(RenderStateTest, InterpolationOfStageEightChangesNothing) {
  Graphics_SetInterpolationExt(8, false);
  Graphics_SetTextureRepeatExt(8, true);
  EXPECT_EQ(SamplerState_DirtyMask(), 0u);
  Graphics_SetInterpolationExt(2, !Graphics_GetDefaultInterpolation());
  // Each stage owns four bits, one per sampler kind, so stage 2 starts at bit 2 * 4 = 8.
  EXPECT_EQ(SamplerState_DirtyMask(), uint64_t{0x3} << 8);  // stage 2's two filters
}

// The wish for hidden surface removal is remembered while the 3D mode is off: turning the mode on
// is enough to request it, with no second call.
TEST_F(RenderStateTest, HiddenSurfaceRemovalNeedsThe3DMode) {
  Graphics_SetHidden(true);
  EXPECT_EQ(RenderState_Requested(1), 0u);
  Graphics_Set3DMode(true);
  EXPECT_EQ(RenderState_Requested(1), 1u);
  Graphics_Set3DMode(false);
  EXPECT_EQ(RenderState_Requested(1), 0u);
}

TEST_F(RenderStateTest, FogWithoutDeviceSupportStaysOff) {
  device_->caps.raster_caps = 0;
  Graphics_SetFog(true, 0xFF, 10, 100);
  EXPECT_EQ(RenderState_Requested(13), 0u);
  Graphics_ApplyRenderSettings();
  EXPECT_EQ(device_->render_states[D3DRS_FOGENABLE], 0u);
}

TEST_F(RenderStateTest, AfterAResetTheFogColourIsTheLastOneGiven) {
  Graphics_SetProjectionRange(false, 1.0f, 32000.0f);
  Graphics_SetFog(true, 0x00FF00, 10, 100);
  Graphics_SetFog(true, 0x0000FF, 10, 100);  // red in script order
  RenderState_Apply();
  Graphics_ApplyRenderSettings();
  // The script colour 0x0000FF has red in its lowest byte, while the device wants alpha, red,
  // green, blue from the top, hence 0xFFFF0000.
  EXPECT_EQ(device_->render_states[D3DRS_FOGCOLOR], 0xFFFF0000u);
  EXPECT_EQ(device_->render_states[D3DRS_FOGENABLE], 1u);
  float end;
  // The device state is a 32-bit word holding the bits of a float, so the bits are copied, not
  // converted.
  std::memcpy(&end, &device_->render_states[D3DRS_FOGEND], 4);
  EXPECT_EQ(end, 100.0f);
}

TEST_F(RenderStateTest, FogInAnOrthographicProjectionIsSetInItsDepthRange) {
  Graphics_SetProjectionRange(true, 0.0f, 200.0f);
  Graphics_SetFog(true, 0, 50, 100);
  float start, end;
  std::memcpy(&start, &device_->render_states[D3DRS_FOGSTART], 4);
  std::memcpy(&end, &device_->render_states[D3DRS_FOGEND], 4);
  // Distances become fractions of the 0 to 200 range: 50 / 200 = 0.25 and 100 / 200 = 0.5.
  EXPECT_FLOAT_EQ(start, 0.25f);
  EXPECT_FLOAT_EQ(end, 0.5f);
}

TEST_F(RenderStateTest, SettingsRequestedBeforeAResetSurviveIt) {
  // Stencil and depth comparison are left alone by the usual re-application;
  // the device forgets them at a reset, so they must be sent again.
  RenderState_Set(25, 1);
  RenderState_Set(9, 2);
  RenderState_Apply();
  D3DState_Reset();
  EXPECT_EQ(device_->render_states[D3DRS_STENCILENABLE], 0u);
  Graphics_ApplyRenderSettings();
  EXPECT_EQ(device_->render_states[D3DRS_STENCILENABLE], 1u);
  EXPECT_EQ(device_->render_states[D3DRS_ZFUNC], 2u);
}

TEST_F(RenderStateTest, DeviceResetSendsTheDefaultsThenOnlyWhatDiffers) {
  D3DState_Reset();
  const auto sent = States();
  // The count and both ends of the list are fixed here, so adding, removing or moving a default at
  // either end shows up.
  ASSERT_EQ(sent.size(), 26u);
  EXPECT_EQ(sent.front(), "SetRenderState 137 1");
  EXPECT_EQ(sent.back(), "SetRenderState 143 1");
  device_->calls.clear();
  D3DState_Set(D3DRS_ALPHAREF, 128);  // a default just sent
  D3DState_Set(D3DRS_ALPHAREF, 7);
  EXPECT_EQ(States(), std::vector<std::string>{"SetRenderState 24 7"});
}

TEST_F(RenderStateTest, RestoreRequestsTheSavedValues) {
  Graphics_SetBlendMode(1);
  Graphics_SetTextureRepeat(true);
  RenderState_Save();
  Graphics_SetBlendMode(3);
  Graphics_SetTextureRepeat(false);
  RenderState_Restore();
  EXPECT_EQ(RenderState_Requested(6), 5u);
  EXPECT_EQ(RenderState_Requested(7), 2u);
  // Repeat is stored as 0 in sampler kind 2, so this is the saved setting and not the later one.
  EXPECT_EQ(SamplerState_Requested(2), 0u);
}

TEST_F(RenderStateTest, ColourWriteMaskAndTextureBlending) {
  Graphics_SetColourWriteEnable(true, false, true, false);
  // Red is bit 1 and blue is bit 4, giving 1 + 4 = 5.
  EXPECT_EQ(RenderState_Requested(24), 5u);
  device_->calls.clear();
  Graphics_SetTextureBlending(false);
  EXPECT_EQ(device_->CallsStartingWith("SetTextureStageState"),
            (std::vector<std::string>{"SetTextureStageState 0 1 2", "SetTextureStageState 0 4 2"}));
  // The flush before it sent the pending mask.
  EXPECT_EQ(device_->render_states[D3DRS_COLORWRITEENABLE], 5u);
}

}  // namespace
