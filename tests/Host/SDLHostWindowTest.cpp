// The SDL host's window placement, cursor mapping and display-mode requests
// on the offscreen driver: what the window built-ins rely on, not what a
// desktop would grant.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Host/SDL/SDLHost.h"
#include "OffscreenGL.h"

namespace {

class SDLHostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window as the runner has it: with its device.
    ASSERT_TRUE(OpenOffscreenDevice(64, 48, &host_, &device_));
  }
  void TearDown() override {
    device_.reset();
    host_.reset();
  }
  std::unique_ptr<IDisplayHost> host_;
  std::unique_ptr<IGraphicsDevice> device_;
};

TEST_F(SDLHostWindow, MovingKeepsTheFrameSizeAndMapsTheClientArea) {
  int32_t left, top, right, bottom;
  ASSERT_TRUE(host_->WindowRect(&left, &top, &right, &bottom));
  const int32_t w = right - left, h = bottom - top;
  EXPECT_GE(w, 64);
  EXPECT_GE(h, 48);
  host_->MoveWindow(30, 40);
  ASSERT_TRUE(host_->WindowRect(&left, &top, &right, &bottom));
  EXPECT_EQ(left, 30);
  EXPECT_EQ(top, 40);
  EXPECT_EQ(right - left, w);
  EXPECT_EQ(bottom - top, h);
  // The client origin lies inside the frame, by the frame's own border.
  int32_t x = 5, y = 6;
  ASSERT_TRUE(host_->ClientToScreen(&x, &y));
  EXPECT_GE(x, 35);
  EXPECT_GE(y, 46);
  EXPECT_LT(x, right);
  EXPECT_LT(y, bottom);
}

// Which modes a display lists is the system's answer; one it cannot list is refused.
TEST_F(SDLHostWindow, ModesTheDisplayDoesNotListAreRefused) {
  int32_t w, h, hz, bits;
  ASSERT_TRUE(host_->DesktopMode(&w, &h, &hz, &bits));
  EXPECT_FALSE(host_->ChangeDesktopMode(w + 1, 7, 0, 0, true));
  EXPECT_FALSE(host_->ChangeDesktopMode(0, 0, 0, 12, true)) << "no 12-bit mode";
  EXPECT_FALSE(host_->ChangeDesktopMode(w + 1, 7, 0, 0, false));
}

}  // namespace
