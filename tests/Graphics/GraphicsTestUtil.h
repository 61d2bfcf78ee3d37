// A display host without a screen: a recording device on a desktop the test
// describes.
#pragma once

#include <memory>
#include <string>

#include "Graphics/Display.h"
#include "Graphics/Window.h"
#include "Host/Recording/RecordingDevice.h"

// Stands in for the desktop and the window: questions from the display are answered from public
// fields that a test can set beforehand, and most of its orders are kept in others to be checked
// later. OpenRecordingDisplay installs the host and sets the logical and client sizes before it
// starts the display, so that these are in place during the start. The host is handed over as a
// bare pointer and has to outlive its use.
class RecordingHost : public IDisplayHost {
 public:
  bool DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) override {
    if (w) *w = desk_w;
    if (h) *h = desk_h;
    if (hz) *hz = desk_hz;
    if (bits) *bits = desk_bits;
    return true;
  }
  const char* AdapterDescription() override { return adapter.c_str(); }
  std::unique_ptr<IGraphicsDevice> CreateDevice(const PresentParams& params, int32_t* hr) override {
    created_with.push_back(params);
    // Counts down the failures still due: with 2 set, the first two calls give null and an error
    // code, and the third makes a device. Failed tries have their parameters recorded too.
    if (device_failures > 0) {
      --device_failures;
      *hr = kDeviceInvalidCall;
      return nullptr;
    }
    auto made = std::make_unique<RecordingDevice>(params, keep_pixels);
    made->multisample_levels = multisample_levels;
    device = made.get();
    *hr = kDeviceOk;
    return made;
  }
  void ClientSize(int32_t* w, int32_t* h) override {
    *w = client_w;
    *h = client_h;
  }
  void ShowWindow() override { ++shows; }
  void PlaceWindow(int32_t w, int32_t h, bool, bool) override {
    client_w = w;
    client_h = h;
  }
  bool ChangeDesktopMode(int32_t, int32_t, int32_t, int32_t, bool) override { return false; }
  void SetCaption(const char* text) override { caption = text; }
  void SetCursorShape(int32_t shape) override { cursor_shape = shape; }

  int32_t desk_w = 1920, desk_h = 1080, desk_hz = 60, desk_bits = 32;
  std::string adapter = "llvmpipe";
  int32_t device_failures = 0;
  bool keep_pixels = true;  // the devices it makes keep their surfaces' pixels
  uint32_t multisample_levels = 0x4 | 0x10;
  int32_t client_w = 0, client_h = 0;
  int32_t shows = 0;
  std::string caption;
  int32_t cursor_shape = -99;
  // Not owned: CreateDevice hands the device to its caller and keeps this pointer to the newest
  // one, which dangles once that device is destroyed.
  RecordingDevice* device = nullptr;
  std::vector<PresentParams> created_with;
};

// Opens the display on `host` for a game of w x h with the window flags.
inline bool OpenRecordingDisplay(RecordingHost* host, int32_t w, int32_t h, uint32_t flags = 0) {
  Display_SetHost(host);
  Window_SetLogicalSize(w, h);
  host->client_w = w;
  host->client_h = h;
  return GR_D3D_Init(w, h, flags);
}
