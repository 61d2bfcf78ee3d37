#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Host/Recording/RecordingDevice.h"

namespace {

// A device of either kind gets the same calls: a texture written, copied into a
// render target part by part, read back, cleared. Only the kept one keeps bytes.
struct Outcome {
  std::vector<uint8_t> read_texture, read_target, read_cleared;
  size_t texture_bytes = 0, target_bytes = 0;
  int32_t out_of_range = 0;
};

Outcome Drive(bool keep) {
  PresentParams params;
  params.back_buffer_width = 64;
  params.back_buffer_height = 32;
  RecordingDevice device(params, keep);
  Outcome o;
  DeviceHandle texture = 0, level = 0, target = 0;
  EXPECT_EQ(device.CreateTexture(2048, 2048, 1, false, kFormatA8R8G8B8, kPoolManaged, &texture), kDeviceOk);
  EXPECT_EQ(device.GetSurfaceLevel(texture, &level), kDeviceOk);
  const std::vector<uint8_t> red = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  EXPECT_EQ(device.WriteTexture(texture, 0, 3, 5, 2, 2, red.data(), 8), kDeviceOk);
  EXPECT_EQ(device.ReadPixels(level, 3, 5, 2, 2, &o.read_texture), kDeviceOk);
  EXPECT_EQ(device.CreateRenderTarget(16, 16, kFormatA8R8G8B8, 0, &target), kDeviceOk);
  EXPECT_EQ(device.StretchRectPart(level, {3, 5, 2, 2}, target, {0, 0, 4, 4}), kDeviceOk);
  EXPECT_EQ(device.ReadPixels(target, 0, 0, 1, 1, &o.read_target), kDeviceOk);
  EXPECT_EQ(device.SetRenderTarget(0, target), kDeviceOk);
  EXPECT_EQ(device.Clear(kClearTarget, 0xFF00FF00u, 1, 0), kDeviceOk);
  EXPECT_EQ(device.ReadPixels(target, 15, 15, 1, 1, &o.read_cleared), kDeviceOk);
  std::vector<uint8_t> none;
  o.out_of_range = device.ReadPixels(target, 15, 15, 2, 1, &none);
  o.texture_bytes = device.Find(level)->pixels.size();
  o.target_bytes = device.Find(target)->pixels.size();
  return o;
}

TEST(RecordingPixels, AKeptDeviceKeepsTheBytesAndAnotherOnlyTheCalls) {
  const Outcome kept = Drive(true);
  EXPECT_EQ(kept.texture_bytes, 2048u * 2048 * 4);
  EXPECT_EQ(kept.read_texture, std::vector<uint8_t>({0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}));
  EXPECT_EQ(kept.read_target, std::vector<uint8_t>({0, 0, 255, 255}));
  EXPECT_EQ(kept.read_cleared, std::vector<uint8_t>({0, 255, 0, 255}));
  EXPECT_EQ(kept.out_of_range, kDeviceInvalidCall);

  // Without pixels: nothing is kept, every call still succeeds or fails as
  // above, and reads give transparent black of the size asked for.
  const Outcome bare = Drive(false);
  EXPECT_EQ(bare.texture_bytes, 0u);
  EXPECT_EQ(bare.target_bytes, 0u);
  EXPECT_EQ(bare.read_texture, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(bare.read_target, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(bare.read_cleared, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(bare.out_of_range, kDeviceInvalidCall);
}

}  // namespace
