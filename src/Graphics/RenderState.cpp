/*
 * Setters store the wanted value in the cache held by Graphics_State() and mark it dirty when it
 * differs from the value last applied; RenderState_Apply sends the marked entries and clears the
 * masks. The built-in setters also keep their settings in the cache's set record, so that
 * Graphics_ApplyRenderSettings can rebuild the device's state after a start or reset. Texture
 * blending and the orthographic fog range go to the device layer directly, outside the dirty
 * masks. Changes that must not affect geometry already batched, such as switching 3D mode, call
 * Graphics_Flush first.
 */
#include "Graphics/RenderState.h"

#include <array>
#include <cstring>

#include "Graphics/D3DState.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/GraphicsState.h"
#include "Host/GraphicsDevice.h"

namespace {

// Float states travel through the same 32-bit value as the integer ones, so the bit pattern is
// copied, not converted: 1.0f becomes 0x3F800000, where a cast would give 1.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

RenderCacheState& CacheSt() { return Graphics_State().render_state; }

uint32_t Bit(uint32_t kind) { return 1u << (kind % 32); }

}  // namespace

// Compares against both copies. If kind 8 was applied as 2, asking for 0 marks it; asking for 2
// again before the next apply unmarks it, so a change and its undoing cost no device call.
// Repeated requests and kinds out of range return at once.
void RenderState_Set(uint32_t kind, uint32_t value) {
  if (kind >= static_cast<uint32_t>(kRenderStateKinds) || CacheSt().requested[kind] == value) return;
  if (CacheSt().applied[kind] == value) CacheSt().dirty &= ~Bit(kind); else CacheSt().dirty |= Bit(kind);
  CacheSt().requested[kind] = value;
}

void SamplerState_Set(uint32_t stage, uint32_t sampler_kind, uint32_t value) {
  // The range test keeps entries from running into each other: sampler kind 4 of stage 0 would
  // otherwise land on entry 4, which is stage 1's kind 0.
  if (stage >= static_cast<uint32_t>(kTextureStages) || sampler_kind > 3) return;
  const uint32_t entry = stage * 4 + sampler_kind;
  if (CacheSt().sampler_requested[entry] == value) return;
  if (CacheSt().sampler_applied[entry] == value) CacheSt().sampler_dirty &= ~(uint64_t{1} << entry);
  else CacheSt().sampler_dirty |= uint64_t{1} << entry;
  CacheSt().sampler_requested[entry] = value;
}

void RenderState_Apply() {
  if (CacheSt().dirty != 0) {
    // Kinds 0 and 32 share bit 0, so both go whenever it is set.
    for (uint32_t kind = 0; kind < static_cast<uint32_t>(kRenderStateKinds); ++kind) {
      if (!(CacheSt().dirty & Bit(kind))) continue;
      D3DState_SetKind(kind, CacheSt().requested[kind]);
      CacheSt().applied[kind] = CacheSt().requested[kind];
    }
    // Cleared after the loop and not kind by kind, because clearing bit 0 at kind 0 would make the
    // loop skip kind 32.
    CacheSt().dirty = 0;
  }
  if (CacheSt().sampler_dirty != 0) {
    for (uint32_t entry = 0; entry < static_cast<uint32_t>(kSamplerEntries); ++entry) {
      if (!(CacheSt().sampler_dirty & (uint64_t{1} << entry))) continue;
      D3DState_SetSampler(entry / 4, entry % 4, CacheSt().sampler_requested[entry]);
      CacheSt().sampler_applied[entry] = CacheSt().sampler_requested[entry];
    }
    CacheSt().sampler_dirty = 0;
  }
}

void RenderState_ForceApply() {
  // All ones reaches the 33 kinds, since kind 32 wraps onto bit 0, and the 32 sampler entries in
  // the low half of their 64-bit mask.
  CacheSt().dirty = 0xFFFFFFFFu;
  CacheSt().sampler_dirty = 0xFFFFFFFFu;
  RenderState_Apply();
}

// There is one saved slot, so a second save replaces the first. It holds what was requested,
// whether or not that has reached the device.
void RenderState_Save() {
  CacheSt().saved = CacheSt().requested;
  CacheSt().sampler_saved = CacheSt().sampler_requested;
}

void RenderState_Restore() {
  // Going through the setters marks just the entries that differ from the applied values. Nothing
  // is sent here; that waits for the next apply.
  for (uint32_t kind = 0; kind < static_cast<uint32_t>(kRenderStateKinds); ++kind)
    RenderState_Set(kind, CacheSt().saved[kind]);
  for (uint32_t entry = 0; entry < static_cast<uint32_t>(kSamplerEntries); ++entry)
    SamplerState_Set(entry / 4, entry % 4, CacheSt().sampler_saved[entry]);
}

bool RenderState_Pending() { return CacheSt().dirty != 0 || CacheSt().sampler_dirty != 0; }
uint32_t RenderState_Requested(uint32_t kind) { return kind < 33 ? CacheSt().requested[kind] : 0; }
uint32_t RenderState_Applied(uint32_t kind) { return kind < 33 ? CacheSt().applied[kind] : 0; }
uint32_t RenderState_DirtyMask() { return CacheSt().dirty; }
uint64_t SamplerState_DirtyMask() { return CacheSt().sampler_dirty; }
uint32_t SamplerState_Requested(uint32_t entry) { return entry < 32 ? CacheSt().sampler_requested[entry] : 0; }

void Graphics_Flush() { Batch_Flush(); }

void Graphics_SetBlendModeExt(int32_t source, int32_t destination) {
  CacheSt().set.blend_source = source;
  CacheSt().set.blend_destination = destination;
  RenderState_Set(6, static_cast<uint32_t>(source));
  RenderState_Set(7, static_cast<uint32_t>(destination));
}

// A mode without a case of its own, 0 included, falls back to the 5, 6 pair.
void Graphics_SetBlendMode(int32_t mode) {
  switch (mode) {
    case 1: Graphics_SetBlendModeExt(5, 2); break;  // bm_add
    case 2: Graphics_SetBlendModeExt(5, 4); break;  // bm_max
    case 3: Graphics_SetBlendModeExt(1, 4); break;  // bm_subtract
    default: Graphics_SetBlendModeExt(5, 6); break;
  }
}

void Graphics_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  // One bit per channel from red upward: red and alpha alone give 1 + 8 = 9.
  // Graphics_ApplyRenderSettings takes the mask apart the same way.
  CacheSt().set.colour_write = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u) | (alpha ? 8u : 0u);
  RenderState_Set(24, CacheSt().set.colour_write);
}

void Graphics_SetAlphaTest(bool on) {
  // Ignored until the device is made, which then starts from the remembered settings.
  if (!HostDevice_Installed()) return;
  CacheSt().set.alpha_test = on;
  RenderState_Set(5, on ? 1 : 0);
}
bool Graphics_GetAlphaTest() { return CacheSt().set.alpha_test; }

void Graphics_SetAlphaTestRef(int32_t value) {
  CacheSt().set.alpha_ref = value;
  RenderState_Set(10, static_cast<uint32_t>(value));
}
int32_t Graphics_GetAlphaTestRef() { return CacheSt().set.alpha_ref; }

// Sampler kinds 0 and 1 change together, so a stage has both on or both off. A stage outside 0 to
// 7 is ignored before it can index the remembered array.
void Graphics_SetInterpolationExt(int32_t stage, bool on) {
  if (stage < 0 || stage >= kTextureStages) return;
  CacheSt().set.interpolation[stage] = on;
  SamplerState_Set(stage, 0, on ? 0 : 1);
  SamplerState_Set(stage, 1, on ? 0 : 1);
}
void Graphics_SetInterpolation(bool on) {
  for (int32_t stage = 0; stage < kTextureStages; ++stage) Graphics_SetInterpolationExt(stage, on);
}
bool Graphics_GetInterpolation() { return CacheSt().set.interpolation[0]; }

void Graphics_SetTextureRepeatExt(int32_t stage, bool on) {
  if (stage < 0 || stage >= kTextureStages) return;
  CacheSt().set.repeat[stage] = on;
  SamplerState_Set(stage, 2, on ? 0 : 1);
  SamplerState_Set(stage, 3, on ? 0 : 1);
}
void Graphics_SetTextureRepeat(bool on) {
  for (int32_t stage = 0; stage < kTextureStages; ++stage) Graphics_SetTextureRepeatExt(stage, on);
}
bool Graphics_GetTextureRepeat() { return CacheSt().set.repeat[0]; }

void Graphics_SetTextureBlending(bool on) {
  CacheSt().set.texture_blending = on;
  // The blend change below does not wait for the next flush, so what is already batched has to be
  // drawn under the old setting first.
  Graphics_Flush();
  D3DState_SetStageBlend(on);
}

void Graphics_SetCulling(bool on) {
  CacheSt().set.culling = on;
  RenderState_Set(8, on ? 2 : 0);
}

void Graphics_SetHidden(bool on) {
  CacheSt().set.hidden = on;
  // The remembered wish and the state sent can differ: outside 3D mode the wish is kept but 0 is
  // sent, and Graphics_Set3DMode calls this again once the mode changes.
  RenderState_Set(1, CacheSt().mode_3d && on ? 1 : 0);
}

void Graphics_SetZWrite(bool on) {
  CacheSt().set.zwrite = on;
  RenderState_Set(4, on ? 1 : 0);
}

void Graphics_SetLighting(bool on) {
  CacheSt().set.lighting = on;
  RenderState_Set(21, on ? 1 : 0);
}

void Graphics_SetShading(bool smooth) {
  CacheSt().set.smooth = smooth;
  RenderState_Set(3, smooth ? 2 : 1);
}

void Graphics_SetPerspective(bool on) { CacheSt().perspective = on; }
bool Graphics_GetPerspective() { return CacheSt().perspective; }

void Graphics_Set3DMode(bool on) {
  if (on == CacheSt().mode_3d) return;
  // Flushed before mode_3d changes, so that primitives batched in the old mode are drawn with its
  // depth setting.
  Graphics_Flush();
  CacheSt().mode_3d = on;
  // Perspective follows the mode here, which overrides an earlier Graphics_SetPerspective; a call
  // that does not change the mode leaves it alone.
  CacheSt().perspective = on;
  Graphics_SetHidden(CacheSt().set.hidden);
}
bool Graphics_Get3DMode() { return CacheSt().mode_3d; }

void Graphics_SetProjectionRange(bool orthographic, float near_z, float far_z) {
  CacheSt().projection_ortho = orthographic;
  CacheSt().near_z = near_z;
  CacheSt().far_z = far_z;
}

int32_t Graphics_FogMode() {
  const uint32_t caps = HostDevice().Caps().raster_caps;
  // Table fog is tested first, so it wins on a device that reports both bits.
  if (caps & 0x100) return 1;
  if (caps & 0x80) return 2;
  return 0;
}

void Graphics_SetFog(bool enable, int32_t colour, int32_t start, int32_t end) {
  // The distances are cut to 16 bits with sign, so 40000 turns into -25536.
  CacheSt().set.fog_start = static_cast<float>(static_cast<int16_t>(start));
  CacheSt().set.fog_end = static_cast<float>(static_cast<int16_t>(end));
  const uint32_t c = static_cast<uint32_t>(colour);
  // Swaps the outer bytes and sets full alpha, from script order to device order: 0x00FF8040
  // becomes 0xFF4080FF.
  CacheSt().set.fog_colour = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  const int32_t mode = Graphics_FogMode();
  // On a device without fog the setting is remembered as off, and the distances and colour are
  // still kept.
  CacheSt().set.fog = enable && mode != 0;
  if (!CacheSt().set.fog) {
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
  RenderState_Set(15, CacheSt().set.fog_colour);
  Graphics_UpdateFogRange();
}

void Graphics_UpdateFogRange() {
  // An orthographic projection needs distances as fractions of its depth: with near 0 and far
  // 1000, a start of 250 is sent as 0.25. These go straight to D3DState_Set, while a perspective
  // projection uses world distances through cached kinds 17 and 18.
  if (CacheSt().projection_ortho) {
    const float range = CacheSt().far_z - CacheSt().near_z;
    if (range == 0.0f) return;  // a degenerate projection has no depth to spread fog over
    D3DState_Set(D3DRS_FOGSTART, FloatBits((CacheSt().set.fog_start - CacheSt().near_z) / range));
    D3DState_Set(D3DRS_FOGEND, FloatBits((CacheSt().set.fog_end - CacheSt().near_z) / range));
  } else {
    RenderState_Set(17, FloatBits(CacheSt().set.fog_start));
    RenderState_Set(18, FloatBits(CacheSt().set.fog_end));
  }
}

void Graphics_SetDefaultInterpolation(bool on) {
  CacheSt().default_interpolation = on;
  Graphics_SetInterpolation(on);
}
bool Graphics_GetDefaultInterpolation() { return CacheSt().default_interpolation; }

void Graphics_ApplyRenderSettings() {
  D3DState_Reset();
  RenderState_Set(12, 1);
  // A copy, because the setters called below write to the live record while the rest of it is
  // still to be read.
  const RenderCacheState::Remembered set = CacheSt().set;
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
  // Takes the default for every stage, not the remembered per-stage values. Texture repeat
  // likewise gives stage 0's value to all stages.
  Graphics_SetInterpolation(CacheSt().default_interpolation);
  Graphics_SetTextureBlending(set.texture_blending);
  Graphics_SetTextureRepeat(set.repeat[0]);
  const uint32_t mask = set.colour_write;
  Graphics_SetColourWriteEnable(mask & 1, mask & 2, mask & 4, mask & 8);
  Graphics_SetAlphaTest(set.alpha_test);
  Graphics_SetAlphaTestRef(set.alpha_ref);
  RenderState_Set(11, static_cast<uint32_t>(set.alpha_func));
  // Must come last: the setters above skip a value equal to the cached one, which a freshly reset
  // device no longer holds, so everything is sent regardless.
  RenderState_ForceApply();
}
