// The device without a GPU: every call is kept as a line of text in order,
// with the states it leaves, so tests can see what reached the device.
// Surfaces hold their pixels (BGRA), so writes, copies and clears can be read
// back; nothing is rasterised.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Host/GraphicsDevice.h"

class RecordingDevice : public IGraphicsDevice {
 public:
  explicit RecordingDevice(const PresentParams& params, bool keep_pixels = true);
  const char* Name() const override { return "recording"; }
  bool KeepsPixels() const override { return keep_pixels; }

  const DeviceCaps& Caps() const override { return caps; }
  bool MultisampleSupported(int32_t level) const override;
  int32_t TestCooperativeLevel() override;
  int32_t Reset(const PresentParams& params) override;
  int32_t BeginScene() override;
  int32_t EndScene() override;
  int32_t Present() override;
  void PrepareToPresent() override { calls.push_back("PrepareToPresent"); }
  DeviceHandle BackBuffer() override;
  DeviceHandle AutoDepthStencil() override;

  int32_t SetRenderState(uint32_t state, uint32_t value) override;
  int32_t SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
  int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  int32_t SetTransform(uint32_t kind, const DeviceMatrix& matrix) override;
  int32_t SetViewport(const DeviceViewport& viewport) override;
  int32_t SetLight(uint32_t index, const DeviceLight& light) override;
  int32_t LightEnable(uint32_t index, bool on) override;
  int32_t SetMaterial(const DeviceMaterial& material) override;

  int32_t CreateTexture(int32_t w, int32_t h, int32_t levels, bool usage_rt, uint32_t format, uint32_t pool,
                        DeviceHandle* out) override;
  int32_t CreateRenderTarget(int32_t w, int32_t h, uint32_t format, int32_t multisample,
                             DeviceHandle* out) override;
  int32_t CreateDepthStencil(int32_t w, int32_t h, uint32_t format, int32_t multisample,
                             DeviceHandle* out) override;
  int32_t GetSurfaceLevel(DeviceHandle texture, DeviceHandle* out) override;
  int32_t WriteTexture(DeviceHandle texture, int32_t level, int32_t x, int32_t y, int32_t w, int32_t h,
                       const uint8_t* pixels, int32_t pitch) override;
  int32_t StretchRect(DeviceHandle from, DeviceHandle to) override;
  int32_t StretchRectPart(DeviceHandle from, const DeviceRect& source, DeviceHandle to,
                          const DeviceRect& dest) override;
  int32_t SetTexture(uint32_t stage, DeviceHandle texture) override;
  int32_t SetRenderTarget(uint32_t index, DeviceHandle surface) override;
  int32_t GetRenderTarget(uint32_t index, DeviceHandle* out) override;
  int32_t SetDepthStencil(DeviceHandle surface) override;
  int32_t GetDepthStencil(DeviceHandle* out) override;
  void Release(DeviceHandle handle) override;
  int32_t ReadPixels(DeviceHandle surface, int32_t x, int32_t y, int32_t w, int32_t h,
                     std::vector<uint8_t>* out) override;

  int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  int32_t DrawPrimitiveUP(uint32_t kind, uint32_t count, const void* vertices, uint32_t stride,
                          uint32_t fvf) override;
  int32_t CreateShader(const DeviceShaderDesc& desc, DeviceHandle* out, std::string* log) override;
  int32_t SetShader(DeviceHandle shader) override;
  int32_t SetShaderConstants(bool vertex, int32_t first, const float* values, int32_t count) override;
  int32_t CreateVertexDeclaration(const std::vector<DeviceVertexElement>& elements, DeviceHandle* out) override;
  int32_t SetVertexDeclaration(DeviceHandle declaration) override;

  // ---- For tests ----
  struct Object {
    enum Kind { Texture, Surface } kind = Surface;
    int32_t width = 0, height = 0, levels = 1;
    uint32_t format = kFormatA8R8G8B8, pool = kPoolDefault;
    bool render_target = false, depth = false;
    int32_t multisample = 0;
    int32_t refs = 1;
    DeviceHandle texture = 0;  // a texture's level-0 surface, a surface's texture
    std::vector<uint8_t> pixels;  // surfaces: width * height * 4 (or * 2) bytes
  };
  const Object* Find(DeviceHandle handle) const;
  int32_t LiveObjects() const { return static_cast<int32_t>(objects_.size()); }
  // Lines of the calls made, e.g. "SetRenderState 19 5".
  std::vector<std::string> calls;
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
  std::map<uint32_t, uint32_t> render_states;
  DeviceLight lights[kDeviceLights];
  bool lights_on[kDeviceLights] = {};
  DeviceMaterial material;
  // Every draw with its vertices and the texture on stage 0.
  struct Draw {
    uint32_t kind = 0, count = 0, stride = 0, fvf = 0;
    DeviceHandle texture = 0;
    std::vector<uint8_t> vertices;
    DeviceHandle declaration = 0;  // the declaration of a draw with format 0
  };
  std::vector<Draw> draws;
  // User shaders in creation order (handle n is shaders[n - 1]), the current
  // one, and the register files: [0] pixel, [1] vertex.
  std::vector<DeviceShaderDesc> shaders;
  DeviceHandle shader = 0;
  // Vertex declarations in creation order (handle n is declarations[n - 1]), the current one.
  std::vector<std::vector<DeviceVertexElement>> declarations;
  DeviceHandle declaration = 0;
  std::vector<float> shader_registers[2] = {std::vector<float>(kShaderRegisters * 4),
                                            std::vector<float>(kShaderRegisters * 4)};
  PresentParams params;
  DeviceCaps caps;
  uint32_t multisample_levels = 0x4 | 0x10;  // bit n: level n supported (2, 4 here)
  int32_t fail_resets = 0;            // how many coming resets fail
  int32_t creates_before_failure = -1;  // this many creations succeed, then one fails (-1 none)
  int32_t cooperative_level = kDeviceOk;
  // Off: surfaces keep no pixels (writes, copies and clears change nothing
  // kept, reads give transparent black), for users that look only at the
  // calls and draws; a game's texture pages are 16 MB each.
  const bool keep_pixels;

 private:
  DeviceHandle Add(Object object);
  Object* Get(DeviceHandle handle);
  void Log(const std::string& line) { calls.push_back(line); }
  int32_t FailCreate();
  // A render target or (depth) a depth surface of its own.
  int32_t CreateSurface(int32_t w, int32_t h, uint32_t format, int32_t multisample, bool depth, DeviceHandle* out);

  std::map<DeviceHandle, Object> objects_;
  DeviceHandle next_ = 1;
  DeviceHandle back_buffer_ = 0, auto_depth_ = 0;
  DeviceHandle targets_[4] = {};
  DeviceHandle depth_ = 0;
  DeviceHandle textures_[16] = {};
};
