// The display host without a window: no desktop to ask, no device to make,
// and every window call does nothing. The display's host until one is installed.
#pragma once

#include "Host/DisplayHost.h"

class NullDisplayHost final : public IDisplayHost {
 public:
  bool HasWindow() override { return false; }
  bool DesktopMode(int32_t*, int32_t*, int32_t*, int32_t*) override { return false; }
  const char* AdapterDescription() override { return ""; }
  std::unique_ptr<IGraphicsDevice> CreateDevice(const PresentParams&, int32_t*) override { return nullptr; }
  void ClientSize(int32_t*, int32_t*) override {}
  void ShowWindow() override {}
  void PlaceWindow(int32_t, int32_t, bool, bool) override {}
  bool ChangeDesktopMode(int32_t, int32_t, int32_t, int32_t, bool) override { return false; }
  void SetCaption(const char*) override {}
  void SetCursorShape(int32_t) override {}
};

NullDisplayHost& NullDisplayHost_Instance();
