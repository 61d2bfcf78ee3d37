#include "Graphics/RenderState.h"

#include <array>
#include <cstring>

#include "Graphics/D3DState.h"
#include "Graphics/D3DTexture.h"
#include "Host/GraphicsDevice.h"

namespace {

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

constexpr std::array<uint32_t, kRenderStateKinds> kDefaults = {
    0, 0, 3, 1, 1, 0, 5, 6, 0, 4, 1, 5, 1, 0, 0, 0, 1,
    0 /* fog start 0.0 */, 0x3F800000 /* fog end 1.0 */,
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};

// The cache.
uint32_t g_dirty = 0;
std::array<uint32_t, kRenderStateKinds> g_applied = kDefaults;
std::array<uint32_t, kRenderStateKinds> g_requested = kDefaults;
uint64_t g_samplerDirty = 0;
std::array<uint32_t, kSamplerEntries> g_samplerApplied{};
std::array<uint32_t, kSamplerEntries> g_samplerRequested{};
std::array<uint32_t, kRenderStateKinds> g_saved = kDefaults;
std::array<uint32_t, kSamplerEntries> g_samplerSaved{};

void (*g_flushHook)() = nullptr;

// What the setters were last given.
struct Remembered {
  int32_t blend_source = 5, blend_destination = 6;
  uint32_t colour_write = 15;
  bool culling = false, hidden = true, zwrite = true, lighting = false, smooth = true;
  bool alpha_test = false;
  int32_t alpha_ref = 0, alpha_func = 5;
  bool fog = false;
  uint32_t fog_colour = 0;
  float fog_start = 0.0f, fog_end = 1.0f;
  bool texture_blending = true;
  std::array<bool, kTextureStages> interpolation{true, true, true, true, true, true, true, true};
  std::array<bool, kTextureStages> repeat{};
};
Remembered g_set;
bool g_defaultInterpolation = true;
bool g_3DMode = false;
bool g_perspective = false;
bool g_projectionOrtho = true;
float g_near = 1.0f, g_far = 32000.0f;

uint32_t Bit(uint32_t kind) { return 1u << (kind % 32); }

}  // namespace

void RenderState_Reset() {
  g_dirty = 0;
  g_applied = g_requested = g_saved = kDefaults;
  g_samplerDirty = 0;
  g_samplerApplied.fill(0);
  g_samplerRequested.fill(0);
  g_samplerSaved.fill(0);
  g_flushHook = nullptr;
  g_set = Remembered{};
  g_defaultInterpolation = true;
  g_3DMode = false;
  g_perspective = false;
  g_projectionOrtho = true;
  g_near = 1.0f;
  g_far = 32000.0f;
}

void RenderState_Set(uint32_t kind, uint32_t value) {
  if (kind >= static_cast<uint32_t>(kRenderStateKinds) || g_requested[kind] == value) return;
  if (g_applied[kind] == value) g_dirty &= ~Bit(kind); else g_dirty |= Bit(kind);
  g_requested[kind] = value;
}

void SamplerState_Set(uint32_t stage, uint32_t sampler_kind, uint32_t value) {
  if (stage >= static_cast<uint32_t>(kTextureStages) || sampler_kind > 3) return;
  const uint32_t entry = stage * 4 + sampler_kind;
  if (g_samplerRequested[entry] == value) return;
  if (g_samplerApplied[entry] == value) g_samplerDirty &= ~(uint64_t{1} << entry);
  else g_samplerDirty |= uint64_t{1} << entry;
  g_samplerRequested[entry] = value;
}

void RenderState_Apply() {
  if (g_dirty != 0) {
    // Kinds 0 and 32 share bit 0, so both go whenever it is set.
    for (uint32_t kind = 0; kind < static_cast<uint32_t>(kRenderStateKinds); ++kind) {
      if (!(g_dirty & Bit(kind))) continue;
      D3DState_SetKind(kind, g_requested[kind]);
      g_applied[kind] = g_requested[kind];
    }
    g_dirty = 0;
  }
  if (g_samplerDirty != 0) {
    for (uint32_t entry = 0; entry < static_cast<uint32_t>(kSamplerEntries); ++entry) {
      if (!(g_samplerDirty & (uint64_t{1} << entry))) continue;
      D3DState_SetSampler(entry / 4, entry % 4, g_samplerRequested[entry]);
      g_samplerApplied[entry] = g_samplerRequested[entry];
    }
    g_samplerDirty = 0;
  }
}

void RenderState_ForceApply() {
  g_dirty = 0xFFFFFFFFu;
  g_samplerDirty = 0xFFFFFFFFu;
  RenderState_Apply();
}

void RenderState_Save() {
  g_saved = g_requested;
  g_samplerSaved = g_samplerRequested;
}

void RenderState_Restore() {
  for (uint32_t kind = 0; kind < static_cast<uint32_t>(kRenderStateKinds); ++kind) RenderState_Set(kind, g_saved[kind]);
  for (uint32_t entry = 0; entry < static_cast<uint32_t>(kSamplerEntries); ++entry)
    SamplerState_Set(entry / 4, entry % 4, g_samplerSaved[entry]);
}

bool RenderState_Pending() { return g_dirty != 0 || g_samplerDirty != 0; }
uint32_t RenderState_Requested(uint32_t kind) { return kind < 33 ? g_requested[kind] : 0; }
uint32_t RenderState_Applied(uint32_t kind) { return kind < 33 ? g_applied[kind] : 0; }
uint32_t RenderState_DirtyMask() { return g_dirty; }
uint64_t SamplerState_DirtyMask() { return g_samplerDirty; }
uint32_t SamplerState_Requested(uint32_t entry) { return entry < 32 ? g_samplerRequested[entry] : 0; }

void Graphics_Flush() {
  if (g_flushHook) g_flushHook(); else RenderState_Apply();
}
void Graphics_SetFlushHook(void (*flush)()) { g_flushHook = flush; }

void Graphics_SetBlendModeExt(int32_t source, int32_t destination) {
  g_set.blend_source = source;
  g_set.blend_destination = destination;
  RenderState_Set(6, static_cast<uint32_t>(source));
  RenderState_Set(7, static_cast<uint32_t>(destination));
}

void Graphics_SetBlendMode(int32_t mode) {
  switch (mode) {
    case 1: Graphics_SetBlendModeExt(5, 2); break;  // bm_add
    case 2: Graphics_SetBlendModeExt(5, 4); break;  // bm_max
    case 3: Graphics_SetBlendModeExt(1, 4); break;  // bm_subtract
    default: Graphics_SetBlendModeExt(5, 6); break;
  }
}

void Graphics_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  g_set.colour_write = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
  RenderState_Set(24, g_set.colour_write);
}

void Graphics_SetAlphaTest(bool on) {
  if (!HostDevice()) return;
  g_set.alpha_test = on;
  RenderState_Set(5, on ? 1 : 0);
}
bool Graphics_GetAlphaTest() { return g_set.alpha_test; }

void Graphics_SetAlphaTestRef(int32_t value) {
  g_set.alpha_ref = value;
  RenderState_Set(10, static_cast<uint32_t>(value));
}
int32_t Graphics_GetAlphaTestRef() { return g_set.alpha_ref; }

void Graphics_SetInterpolationExt(int32_t stage, bool on) {
  if (stage < 0 || stage >= kTextureStages) return;
  g_set.interpolation[stage] = on;
  SamplerState_Set(stage, 0, on ? 0 : 1);
  SamplerState_Set(stage, 1, on ? 0 : 1);
}
void Graphics_SetInterpolation(bool on) {
  for (int32_t stage = 0; stage < kTextureStages; ++stage) Graphics_SetInterpolationExt(stage, on);
}
bool Graphics_GetInterpolation() { return g_set.interpolation[0]; }

void Graphics_SetTextureRepeatExt(int32_t stage, bool on) {
  if (stage < 0 || stage >= kTextureStages) return;
  g_set.repeat[stage] = on;
  SamplerState_Set(stage, 2, on ? 0 : 1);
  SamplerState_Set(stage, 3, on ? 0 : 1);
}
void Graphics_SetTextureRepeat(bool on) {
  for (int32_t stage = 0; stage < kTextureStages; ++stage) Graphics_SetTextureRepeatExt(stage, on);
}
bool Graphics_GetTextureRepeat() { return g_set.repeat[0]; }

void Graphics_SetTextureBlending(bool on) {
  g_set.texture_blending = on;
  Graphics_Flush();
  D3DState_SetStageBlend(on);
}

void Graphics_SetCulling(bool on) {
  g_set.culling = on;
  RenderState_Set(8, on ? 2 : 0);
}

void Graphics_SetHidden(bool on) {
  g_set.hidden = on;
  RenderState_Set(1, g_3DMode && on ? 1 : 0);
}

void Graphics_SetZWrite(bool on) {
  g_set.zwrite = on;
  RenderState_Set(4, on ? 1 : 0);
}

void Graphics_SetLighting(bool on) {
  g_set.lighting = on;
  RenderState_Set(21, on ? 1 : 0);
}

void Graphics_SetShading(bool smooth) {
  g_set.smooth = smooth;
  RenderState_Set(3, smooth ? 2 : 1);
}

void Graphics_SetPerspective(bool on) { g_perspective = on; }
bool Graphics_GetPerspective() { return g_perspective; }

void Graphics_Set3DMode(bool on) {
  if (on == g_3DMode) return;
  Graphics_Flush();
  g_3DMode = on;
  g_perspective = on;
  Graphics_SetHidden(g_set.hidden);
}
bool Graphics_Get3DMode() { return g_3DMode; }

void Graphics_SetProjectionRange(bool orthographic, float near_z, float far_z) {
  g_projectionOrtho = orthographic;
  g_near = near_z;
  g_far = far_z;
}

int32_t Graphics_FogMode() {
  IGraphicsDevice* device = HostDevice();
  if (!device) return 0;
  const uint32_t caps = device->Caps().raster_caps;
  if (caps & 0x100) return 1;
  if (caps & 0x80) return 2;
  return 0;
}

void Graphics_SetFog(bool enable, int32_t colour, int32_t start, int32_t end) {
  g_set.fog_start = static_cast<float>(static_cast<int16_t>(start));
  g_set.fog_end = static_cast<float>(static_cast<int16_t>(end));
  const uint32_t c = static_cast<uint32_t>(colour);
  g_set.fog_colour = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  const int32_t mode = Graphics_FogMode();
  g_set.fog = enable && mode != 0;
  if (!g_set.fog) {
    RenderState_Set(13, 0);
    return;
  }
  RenderState_Set(13, 1);
  if (mode == 1) {
    RenderState_Set(16, 3);
  } else {
    RenderState_Set(23, 3);
    RenderState_Set(20, 1);
  }
  RenderState_Set(15, g_set.fog_colour);
  Graphics_UpdateFogRange();
}

void Graphics_UpdateFogRange() {
  if (g_projectionOrtho) {
    const float range = g_far - g_near;
    if (range == 0.0f) return;  // a degenerate projection has no depth to spread fog over
    D3DState_Set(D3DRS_FOGSTART, FloatBits((g_set.fog_start - g_near) / range));
    D3DState_Set(D3DRS_FOGEND, FloatBits((g_set.fog_end - g_near) / range));
  } else {
    RenderState_Set(17, FloatBits(g_set.fog_start));
    RenderState_Set(18, FloatBits(g_set.fog_end));
  }
}

void Graphics_SetDefaultInterpolation(bool on) {
  g_defaultInterpolation = on;
  Graphics_SetInterpolation(on);
}
bool Graphics_GetDefaultInterpolation() { return g_defaultInterpolation; }

void Graphics_ApplyRenderSettings() {
  if (!HostDevice()) return;
  D3DState_Reset();
  RenderState_Set(12, 1);
  const Remembered set = g_set;
  Graphics_SetCulling(set.culling);
  Graphics_SetBlendModeExt(set.blend_source, set.blend_destination);
  Graphics_SetLighting(set.lighting);
  Graphics_SetShading(set.smooth);
  Graphics_SetHidden(set.hidden);
  // The colour goes back in script order, so the remembered device colour comes out again.
  const uint32_t c = set.fog_colour;
  const int32_t script_colour = static_cast<int32_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
  Graphics_SetFog(set.fog, script_colour, static_cast<int32_t>(set.fog_start), static_cast<int32_t>(set.fog_end));
  D3DTexture_Bind(0, nullptr);
  Graphics_SetInterpolation(g_defaultInterpolation);
  Graphics_SetTextureBlending(set.texture_blending);
  Graphics_SetTextureRepeat(set.repeat[0]);
  const uint32_t mask = set.colour_write;
  Graphics_SetColourWriteEnable(mask & 1, mask & 2, mask & 4, mask & 8);
  Graphics_SetAlphaTest(set.alpha_test);
  Graphics_SetAlphaTestRef(set.alpha_ref);
  RenderState_Set(11, static_cast<uint32_t>(set.alpha_func));
  RenderState_ForceApply();
}
