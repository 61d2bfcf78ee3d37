/*
 * Drives the display code against a RecordingHost, whose device notes each call as a line of text,
 * and checks both those lines and the global Display_State. A test opens a recording display,
 * changes a request such as size or multisampling, then runs a reset or a frame and looks at what
 * the device was told. Since the display state and runner flags outlive a host, tests that open
 * several displays call Display_Reset between them. Clearing the call list just before the step
 * under test keeps set-up calls out of the comparison.
 */
#include <gtest/gtest.h>

#include "Base/Timing.h"
#include "Base/Console.h"
#include "Graphics/D3DState.h"
#include "Graphics/D3DTexture.h"
#include "GraphicsTestUtil.h"
#include "Host/Dialog.h"
#include "Runner/CommandLine.h"

namespace {

// The lines of `log` that `wanted` names, in the order they came.
std::vector<std::string> LinesIn(const std::string& log, const std::vector<std::string>& wanted) {
  std::vector<std::string> found;
  size_t start = 0;
  // A last line without a newline still counts: its end becomes log.size(), and start then moves
  // past the size and stops the loop.
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    // A line matches when it starts with the wanted text, so log lines may carry more after it.
    // There is no break, so a line that fits two wanted prefixes is returned twice.
    for (const std::string& w : wanted)
      if (line.rfind(w, 0) == 0) found.push_back(line);
    start = end + 1;
  }
  return found;
}

// The device prepares its first present while a frame waits, once.
TEST(DisplayTest, TheFirstPresentIsPreparedWhileAFrameWaits) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  EXPECT_TRUE(host.device->CallsStartingWith("PrepareToPresent").empty());
  Timing_Wait(1000);  // too short to sleep
  EXPECT_TRUE(host.device->CallsStartingWith("PrepareToPresent").empty());
  // Both waits are long enough to prepare the present, so a count of one after the pair shows that
  // the second did not prepare it again.
  Timing_Wait(3000);
  Timing_Wait(3000);
  EXPECT_EQ(host.device->CallsStartingWith("PrepareToPresent").size(), 1u);
}

TEST(DisplayTest, AnUnsupportedMultisampleLevelFallsBackAtTheReset) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  // The request is accepted as it stands and is settled by the reset, which asks for ms=0 and
  // swap=3 in place of 8 samples.
  Display_SetMultisample(8);  // the device has 2 and 4
  ASSERT_TRUE(Graphics_Reset());
  EXPECT_EQ(host.device->CallsStartingWith("Reset"),
            std::vector<std::string>{"Reset 320x240 ms=0 swap=3 windowed=1"});
  // Here no reset follows: the unsupported level 3 is already turned into 0 samples and swap 3 in
  // the pending values.
  Display_SetMultisample(3);
  EXPECT_EQ(Display_State().pending_multisample, 0);
  EXPECT_EQ(Display_State().pending_swap, 3u);
}

TEST(DisplayTest, AFailedResetRetriesWithoutMultisamplingAndLogsInOrder) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  Display_SetMultisample(4);
  // One failure is enough to fail the first Reset, with ms=4, and let the retry through. The retry
  // drops multisampling but keeps swap=1, which the 4-sample request had chosen.
  host.device->fail_resets = 1;
  std::string log;
  Console_SetCapture(&log);
  ASSERT_TRUE(Graphics_ResetDisplay());
  Console_SetCapture(nullptr);
  EXPECT_EQ(host.device->CallsStartingWith("Reset"),
            (std::vector<std::string>{"Reset 320x240 ms=4 swap=1 windowed=1", "Reset 320x240 ms=0 swap=1 windowed=1"}));
  // This list serves as both filter and expectation. Equality therefore demands that each line
  // appears exactly once and in this order, while other log lines are ignored.
  const std::vector<std::string> expected = {
      "Free all surfaces", "Graphics::Reset()", "--Reset Begin", "Restore Target", "Check Display Mode",
      "Free Screen Texture", "Toggle Fullscreen/windowed mode settings", "Execute Reset()",
      "Reset() Failed: 8876086C", "Change SWAP+Multisample type effect, try Reset() again",
      "WindowedMode: Setup window prefs", "Recreate screen texture", "--Reset End", "Graphics::Clear()",
      "D3D Settings Init"};
  EXPECT_EQ(LinesIn(log, expected), expected) << log;
  ASSERT_NE(Display_State().screen, nullptr);
  EXPECT_EQ(Display_State().screen->Width(), 320);
}

TEST(DisplayTest, ASecondFailedResetReportsFailure) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  // The first try and its retry each use up one failure, so no third Reset hides the error and the
  // caller gets false.
  host.device->fail_resets = 2;
  EXPECT_FALSE(Graphics_Reset());
}

TEST(DisplayTest, ASizeRequestIsAppliedByTheReset) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  // The frame is opened before the reset so that the test can also see the render target being put
  // back in mid-frame.
  ASSERT_TRUE(Graphics_BeginFrame());
  Window_SetSize(320, 240);  // the current client size: nothing scheduled
  EXPECT_FALSE(Window_ResetPending());
  // A size that differs from the client size is merely scheduled: the pending and keep-position
  // flags go up, and the surfaces change when the reset runs.
  Window_SetSize(400, 300);
  EXPECT_TRUE(Window_ResetPending());
  EXPECT_TRUE(Window_KeepPosition());
  ASSERT_TRUE(Graphics_Reset());
  const DisplayState& d = Display_State();
  EXPECT_EQ(d.logical_w, 400);
  EXPECT_EQ(d.surface_h, 300);
  EXPECT_EQ(d.screen->Width(), 400);
  // The reset consumes the request: -1 means that no width is asked for, and the keep-position
  // flag falls with it.
  EXPECT_EQ(d.request_w, -1);
  EXPECT_FALSE(Window_KeepPosition());
  // Inside a frame the new screen texture is the target again.
  EXPECT_EQ(RenderTarget_Depth(), 1);
}

TEST(DisplayTest, TheDesktopDecidesTheScreenSizeAndTheColourDepth) {
  struct Case {
    int32_t bits;
    int32_t w, h;
    bool starts;
    int32_t screen_w, screen_h;
  };
  // A 2000 x 2000 request is cut to the 1920 x 1080 desktop for the screen size alone. A 24-bit
  // desktop starts and is reported as 32 bits, while an 8-bit one makes opening fail.
  const Case cases[] = {{32, 2000, 2000, true, 1920, 1080}, {24, 640, 480, true, 640, 480},
                        {16, 640, 480, true, 640, 480},     {8, 640, 480, false, 640, 480}};
  for (const Case& c : cases) {
    // Each case needs a fresh state, since sizes and pending requests from the previous display
    // would otherwise carry over.
    Display_Reset();
    RecordingHost host;
    host.desk_bits = c.bits;
    EXPECT_EQ(OpenRecordingDisplay(&host, c.w, c.h), c.starts) << c.bits;
    if (!c.starts) continue;
    EXPECT_EQ(Display_State().screen_w, c.screen_w) << c.bits;
    EXPECT_EQ(Display_State().screen_h, c.screen_h) << c.bits;
    EXPECT_EQ(Display_State().surface_w, c.w) << "the surface keeps the logical size";
    EXPECT_EQ(Display_GetColourDepth(), c.bits == 24 ? 32 : c.bits);
  }
}

TEST(DisplayTest, ADeviceThatCannotBeMadeFallsBackOnceThenFails) {
  RecordingHost host;
  // The first creation fails and the second succeeds. The host records both attempts, so
  // created_with[1] holds the fallback's parameters: a D16 depth buffer and swap effect 1.
  host.device_failures = 1;
  std::string log;
  Console_SetCapture(&log);
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  Console_SetCapture(nullptr);
  ASSERT_EQ(host.created_with.size(), 2u);
  EXPECT_EQ(host.created_with[1].depth_format, kFormatD16);
  EXPECT_EQ(host.created_with[1].swap_effect, 1u);
  EXPECT_NE(log.find("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n"),
            std::string::npos);

  Display_Reset();
  RecordingHost none;
  // Two failures use up the fallback as well. Opening then reports false and must leave no device
  // installed.
  none.device_failures = 2;
  EXPECT_FALSE(OpenRecordingDisplay(&none, 320, 240));
  EXPECT_FALSE(HostDevice_Installed());
}

TEST(DisplayTest, ManualClearsFollowTheAdapterAndTheOptions) {
  struct Case {
    const char* adapter;
    uint8_t vanilla, intel;
    uint8_t manual;
  };
  // The adapter name is matched without regard to case. The vanilla flag switches that detection
  // off, and the intel flag turns manual clears on for an adapter that would not match.
  const Case cases[] = {{"Mesa Intel(R) UHD", 0, 0, 1}, {"INTEL HD", 0, 0, 1}, {"llvmpipe", 0, 0, 0},
                        {"Intel HD", 1, 0, 0},          {"llvmpipe", 0, 1, 1}};
  for (const Case& c : cases) {
    Display_Reset();
    // Both flags are written for each case because they are global, and before the display opens
    // so that they are in place when the adapter is looked at.
    Runner_Flags().no_adapter_detection = c.vanilla;
    Runner_Flags().intel_clear_quads = c.intel;
    RecordingHost host;
    host.adapter = c.adapter;
    ASSERT_TRUE(OpenRecordingDisplay(&host, 64, 64));
    EXPECT_EQ(Display_State().manual_clear, c.manual) << c.adapter << " " << int(c.vanilla) << int(c.intel);
  }
}

TEST(DisplayTest, KeepAspectLetterboxesTheImage) {
  struct Case {
    int32_t logical_w, logical_h, back_w, back_h;
    int32_t x, y, w, h;
  };
  // The smaller of the two scales wins and the rest is split evenly. For 640 x 480 in 1920 x 1080
  // the scales are 3 and 2.25, so the image is 1440 x 1080 and x is (1920 - 1440) / 2 = 240.
  const Case cases[] = {{640, 480, 1920, 1080, 240, 0, 1440, 1080},
                        {640, 480, 640, 960, 0, 240, 640, 480},
                        {640, 480, 1280, 960, 0, 0, 1280, 960}};
  for (const Case& c : cases) {
    Display_Reset();
    RecordingHost host;
    ASSERT_TRUE(OpenRecordingDisplay(&host, c.logical_w, c.logical_h, kWindowKeepAspect));
    // The back buffer size is written straight into the state, so the fit is computed for it
    // without a device reset.
    Display_State().back_w = c.back_w;
    Display_State().back_h = c.back_h;
    int32_t x, y, w, h;
    Display_ImageRect(&x, &y, &w, &h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    int32_t ox, oy;
    Display_GetLetterbox(&ox, &oy);
    EXPECT_EQ(ox, c.x);
    EXPECT_EQ(oy, c.y);
  }
}

TEST(DisplayTest, AFrameBlitsTheScreenOntoTheBackBufferAndShowsTheWindowOnce) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240));
  // Two frames are run so that the single show counted at the end means once per window and not
  // once per frame.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Graphics_BeginFrame());
    // A surface a script left as the target must not receive the blit.
    D3DTexture* surface = D3DTexture_Create(32, 32, 1, true, kTextureFormatARGB);
    // The push is left without a matching pop: ending the frame has to unwind it, which the depth
    // of 0 after the loop confirms.
    RenderTarget_Push();
    RenderTarget_Set(0, surface);
    host.device->calls.clear();
    ASSERT_TRUE(Graphics_EndFrame(true));
    const auto& calls = host.device->calls;
    // The screen covers the back buffer 1:1 with neutral states: its pixels are copied.
    const std::string copy = "StretchRect " + std::to_string(Display_State().screen->surface) + " " +
                             std::to_string(host.device->BackBuffer());
    EXPECT_NE(std::find(calls.begin(), calls.end(), copy), calls.end()) << "the screen was not copied to the back buffer";
    EXPECT_EQ(calls.back(), "Present");
    D3DTexture_Free(surface);
  }
  EXPECT_EQ(host.shows, 1);
  EXPECT_EQ(RenderTarget_Depth(), 0);
}

// A letterboxed image or a state that changes what a drawn quad would give
// keeps the drawn blit.
TEST(DisplayTest, TheScreenIsDrawnNotCopiedWhenACopyWouldDiffer) {
  struct Case {
    const char* what;
    uint32_t state, value;
    int32_t back_w;  // the logical size is 320 x 240
  };
  // Each case departs from a plain copy in one way. The last sets the alpha test to 0, so the
  // 400-wide back buffer, which leaves the 320-wide image bars at the sides, is its sole
  // difference.
  const Case cases[] = {{"alpha test left on", D3DRS_ALPHATESTENABLE, 1, 320},
                        {"a colour channel masked", D3DRS_COLORWRITEENABLE, 7, 320},
                        {"letterboxed", D3DRS_ALPHATESTENABLE, 0, 400}};
  for (const Case& c : cases) {
    Display_Reset();
    RecordingHost host;
    ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240, kWindowKeepAspect));
    Display_State().back_w = c.back_w;
    ASSERT_TRUE(Graphics_BeginFrame());
    D3DState_Set(c.state, c.value);
    host.device->calls.clear();
    ASSERT_TRUE(Graphics_EndFrame(true));
    const auto& calls = host.device->calls;
    const auto draw = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("DrawPrimitiveUP", 0) == 0; });
    ASSERT_NE(draw, calls.end()) << c.what;
    // The search stops at the draw, because setting the back buffer as target after it would be
    // too late for the blit.
    EXPECT_NE(std::find(calls.begin(), draw, "SetRenderTarget 0 " + std::to_string(host.device->BackBuffer())), draw)
        << c.what << ": the blit's target was not the back buffer";
    const std::string copy = "StretchRect " + std::to_string(Display_State().screen->surface) + " " +
                             std::to_string(host.device->BackBuffer());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), copy), calls.end()) << c.what;
  }
}

TEST(DisplayTest, DesktopModeChangesAreRefused) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 64, 64));
  // Both calls report failure, and the getters still give the desktop's own 1920 and 60
  // afterwards.
  EXPECT_FALSE(Display_SetSize(0, 768));
  EXPECT_FALSE(Display_ChangeSettings(1024, 768, 60, 32));
  EXPECT_EQ(Display_GetWidth(), 1920);
  EXPECT_EQ(Display_GetFrequency(), 60);
}

}  // namespace

namespace {

TEST(DisplayFullScreenTest, FullScreenUsesTheDesktopAndADialogLeavesIt) {
  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 320, 240, kWindowFullScreen));
  ASSERT_EQ(host.created_with.size(), 1u);
  EXPECT_EQ(host.created_with[0].back_buffer_width, 1920);
  EXPECT_EQ(host.created_with[0].back_buffer_height, 1080);
  EXPECT_FALSE(host.created_with[0].windowed);
  EXPECT_EQ(Display_State().surface_w, 320);  // the game still draws at its own size
  EXPECT_TRUE(Window_GetFullScreen());
  // Leaving full screen is tried with a frame open, the state in which a dialog raised by a script
  // would find it.
  ASSERT_TRUE(Graphics_BeginFrame());
  host.device->calls.clear();
  Display_LeaveFullScreen();
  EXPECT_FALSE(Window_GetFullScreen());
  EXPECT_EQ(host.shows, 1);
  // The window goes back to the logical 320 x 240 through one reset, where full screen had used
  // the desktop's 1920 x 1080.
  EXPECT_EQ(host.device->CallsStartingWith("Reset"), std::vector<std::string>{"Reset 320x240 ms=0 swap=3 windowed=1"});
  EXPECT_TRUE(host.device->CallsStartingWith("Present").empty());  // the frame ended without presenting
  EXPECT_EQ(Display_State().frame_depth, 1);                        // and a new one began
}

}  // namespace
