// The drawing device when none is made: every call does nothing and fails,
// every handle it gives is 0, every read is empty, and it can do nothing (no
// multisampling, no shaders). HostDevice() answers with it until the display
// installs a device and again after the reset.
#pragma once

#include "Host/GraphicsDevice.h"

// Callers can use this object without testing for a missing device. Calls that hand back a handle
// through a pointer go through Refuse(), so that handle is written even though the call fails.
// Nothing changes between calls, so their order does not matter.
class NullGraphicsDevice final : public IGraphicsDevice {
 public:
  const char* Name() const override { return "null"; }

  // The reference points into this object and is valid only as long as the device is.
  const DeviceCaps& Caps() const override { return caps_; }
  bool MultisampleSupported(int32_t) const override { return false; }
  // Gives the same failure as the drawing calls, so a caller that polls before drawing does not
  // see a ready device.
  int32_t TestCooperativeLevel() override { return kDeviceInvalidCall; }
  int32_t Reset(const PresentParams&) override { return kDeviceInvalidCall; }
  int32_t BeginScene() override { return kDeviceInvalidCall; }
  int32_t EndScene() override { return kDeviceInvalidCall; }
  int32_t Present() override { return kDeviceInvalidCall; }
  // There is no status code here or in AutoDepthStencil(), so the 0 handle is the only sign of
  // failure.
  DeviceHandle BackBuffer() override { return 0; }
  DeviceHandle AutoDepthStencil() override { return 0; }

  int32_t SetRenderState(uint32_t, uint32_t) override { return kDeviceInvalidCall; }
  int32_t SetSamplerState(uint32_t, uint32_t, uint32_t) override { return kDeviceInvalidCall; }
  int32_t SetTextureStageState(uint32_t, uint32_t, uint32_t) override { return kDeviceInvalidCall; }
  int32_t SetTransform(uint32_t, const DeviceMatrix&) override { return kDeviceInvalidCall; }
  int32_t SetViewport(const DeviceViewport&) override { return kDeviceInvalidCall; }
  int32_t SetLight(uint32_t, const DeviceLight&) override { return kDeviceInvalidCall; }
  int32_t LightEnable(uint32_t, bool) override { return kDeviceInvalidCall; }
  int32_t SetMaterial(const DeviceMaterial&) override { return kDeviceInvalidCall; }

  int32_t CreateTexture(int32_t, int32_t, int32_t, bool, uint32_t, uint32_t, DeviceHandle* out) override {
    return Refuse(out);
  }
  int32_t CreateRenderTarget(int32_t, int32_t, uint32_t, int32_t, DeviceHandle* out) override { return Refuse(out); }
  int32_t CreateDepthStencil(int32_t, int32_t, uint32_t, int32_t, DeviceHandle* out) override { return Refuse(out); }
  int32_t GetSurfaceLevel(DeviceHandle, DeviceHandle* out) override { return Refuse(out); }
  // The pixel pointer is not read, so its size and pitch do not matter here.
  int32_t WriteTexture(DeviceHandle, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t) override {
    return kDeviceInvalidCall;
  }
  int32_t StretchRect(DeviceHandle, DeviceHandle) override { return kDeviceInvalidCall; }
  int32_t StretchRectPart(DeviceHandle, const DeviceRect&, DeviceHandle, const DeviceRect&) override {
    return kDeviceInvalidCall;
  }
  int32_t SetTexture(uint32_t, DeviceHandle) override { return kDeviceInvalidCall; }
  int32_t SetRenderTarget(uint32_t, DeviceHandle) override { return kDeviceInvalidCall; }
  // A caller that saves the current target to restore it later gets a 0 handle, not an
  // uninitialized one.
  int32_t GetRenderTarget(uint32_t, DeviceHandle* out) override { return Refuse(out); }
  int32_t SetDepthStencil(DeviceHandle) override { return kDeviceInvalidCall; }
  int32_t GetDepthStencil(DeviceHandle* out) override { return Refuse(out); }
  // No handle other than 0 was given out, so there is nothing to free.
  void Release(DeviceHandle) override {}
  int32_t ReadPixels(DeviceHandle, int32_t, int32_t, int32_t, int32_t, std::vector<uint8_t>* out) override {
    // Drops pixels left from an earlier read, so they cannot pass for this call's result; out must
    // be non-null.
    out->clear();
    return kDeviceInvalidCall;
  }

  int32_t Clear(uint32_t, uint32_t, float, uint32_t) override { return kDeviceInvalidCall; }
  int32_t DrawPrimitiveUP(uint32_t, uint32_t, const void*, uint32_t, uint32_t) override {
    return kDeviceInvalidCall;
  }

 private:
  // Needs a non-null out, and zeroes it first so that a caller who ignores the code does not go on
  // with a stale handle.
  static int32_t Refuse(DeviceHandle* out) {
    *out = 0;
    return kDeviceInvalidCall;
  }
  DeviceCaps caps_{};
};
