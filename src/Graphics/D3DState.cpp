/*
 * Translates cache values into device states and forwards those that differ from a shadow of what
 * was last sent. Render states go from D3DState_SetKind, which picks the number and a legal value,
 * to D3DState_Set, which compares, stores and sends; samplers take the same steps against a table
 * of their own. The shadow lives in the shared graphics state, so it stays true only while render
 * and sampler states reach the device through here. Stage blending bypasses it.
 */
#include "Graphics/D3DState.h"

#include <array>

#include "Graphics/GraphicsState.h"
#include "Host/GraphicsDevice.h"

namespace {

constexpr uint32_t kUnknown = kD3DShadowUnknown;
constexpr int32_t kSamplers = kD3DShadowSamplers;

D3DShadowState& ShadowSt() { return Graphics_State().d3d_state; }

// Factors 2 to 17 pass; anything else, such as 0 or 18, becomes 1, the factor zero.
uint32_t BlendFactor(uint32_t v) { return v >= 2 && v <= 17 ? v : 1; }
// Out-of-range values become 8, the test that always passes: 0 and 9 both give 8.
uint32_t Comparison(uint32_t v) { return v >= 1 && v <= 7 ? v : 8; }
uint32_t FogMode(uint32_t v) { return v <= 2 ? v : 3; }
// Operations 2 to 8 pass; the rest become 1, which keeps the stored stencil value.
uint32_t StencilOp(uint32_t v) { return v >= 2 && v <= 8 ? v : 1; }

}  // namespace

void D3DState_Clear() { ShadowSt() = D3DShadowState{}; }

const D3DStateRecorded& D3DState_Recorded() { return ShadowSt().recorded; }

uint32_t D3DState_Get(uint32_t state) {
  return state < static_cast<uint32_t>(kD3DRenderStateCount) ? ShadowSt().shadow[state] : kUnknown;
}

void D3DState_Set(uint32_t state, uint32_t value) {
  if (state >= static_cast<uint32_t>(kD3DRenderStateCount)) return;
  // A state changed on the device by another route would leave this entry stale, and a later call
  // with the old value would be dropped here.
  if (ShadowSt().shadow[state] == value) return;
  ShadowSt().shadow[state] = value;
  HostDevice().SetRenderState(state, value);
}

void D3DState_SetKind(uint32_t kind, uint32_t value) {
  switch (kind) {
    // Recorded before the comparison in D3DState_Set, so it is kept even when the device call is
    // skipped. Any nonzero value is recorded as 1, while the device gets the value itself.
    case 1: ShadowSt().recorded.ztest = value != 0; D3DState_Set(D3DRS_ZENABLE, value); break;
    case 2: D3DState_Set(D3DRS_FILLMODE, value == 1 ? 1 : value == 2 ? 2 : 3); break;
    case 3: D3DState_Set(D3DRS_SHADEMODE, value == 1 ? 1 : 2); break;
    case 4: D3DState_Set(D3DRS_ZWRITEENABLE, value); break;
    case 5: D3DState_Set(D3DRS_ALPHATESTENABLE, value); break;
    case 6: D3DState_Set(D3DRS_SRCBLEND, BlendFactor(value)); break;
    case 7: D3DState_Set(D3DRS_DESTBLEND, BlendFactor(value)); break;
    case 8:
      // The raw value is recorded, so it can be passed to kind 8 again: 2 is recorded as 2 but
      // sent as 3. Recording the translated 3 would come back as 1, no culling.
      ShadowSt().recorded.cull = value;
      D3DState_Set(D3DRS_CULLMODE, value == 1 ? 2 : value == 2 ? 3 : 1);
      break;
    case 9: D3DState_Set(D3DRS_ZFUNC, Comparison(value)); break;
    case 10: D3DState_Set(D3DRS_ALPHAREF, value); break;
    case 11: D3DState_Set(D3DRS_ALPHAFUNC, Comparison(value)); break;
    case 12: D3DState_Set(D3DRS_ALPHABLENDENABLE, value); break;
    case 13: ShadowSt().recorded.fog = value != 0; D3DState_Set(D3DRS_FOGENABLE, value); break;
    case 15: D3DState_Set(D3DRS_FOGCOLOR, value); break;
    case 16: D3DState_Set(D3DRS_FOGTABLEMODE, FogMode(value)); break;
    case 17: D3DState_Set(D3DRS_FOGSTART, value); break;
    case 18: D3DState_Set(D3DRS_FOGEND, value); break;
    case 20: D3DState_Set(D3DRS_RANGEFOGENABLE, value); break;
    case 21: ShadowSt().recorded.lighting = value != 0; D3DState_Set(D3DRS_LIGHTING, value); break;
    case 23: D3DState_Set(D3DRS_FOGVERTEXMODE, FogMode(value)); break;
    // Only the four channel bits are kept, so 0xFF is sent as 15.
    case 24: D3DState_Set(D3DRS_COLORWRITEENABLE, value & 15); break;
    case 25: D3DState_Set(D3DRS_STENCILENABLE, value); break;
    case 26: D3DState_Set(D3DRS_STENCILFAIL, StencilOp(value)); break;
    case 27: D3DState_Set(D3DRS_STENCILZFAIL, StencilOp(value)); break;
    case 28: D3DState_Set(D3DRS_STENCILPASS, StencilOp(value)); break;
    case 29: D3DState_Set(D3DRS_STENCILFUNC, Comparison(value)); break;
    case 30: D3DState_Set(D3DRS_STENCILREF, value); break;
    case 31: D3DState_Set(D3DRS_STENCILMASK, value); break;
    case 32: D3DState_Set(D3DRS_STENCILWRITEMASK, value); break;
    default: break;  // 0, 14, 19, 22 and above 32 name no device state
  }
}

void D3DState_SetSampler(uint32_t sampler, uint32_t kind, uint32_t value) {
  if (sampler >= static_cast<uint32_t>(kSamplers)) return;
  uint32_t state = 0, translated = 0;
  switch (kind) {
    // Filters run opposite to the flag: nonzero gives 1, point sampling, and zero gives 2, linear.
    case 0: state = D3DSAMP_MAGFILTER; translated = value ? 1 : 2; break;
    case 1: state = D3DSAMP_MINFILTER; translated = value ? 1 : 2; break;
    // Nonzero clamps the coordinate (3); zero wraps it (1).
    case 2: state = D3DSAMP_ADDRESSU; translated = value ? 3 : 1; break;
    case 3: state = D3DSAMP_ADDRESSV; translated = value ? 3 : 1; break;
    default: return;
  }
  // A reference, so the assignment below updates the table itself. Each sampler has its own row,
  // indexed by the device's state number, not by kind.
  uint32_t& shadow = ShadowSt().sampler_shadow[sampler][state];
  if (shadow == translated) return;
  shadow = translated;
  HostDevice().SetSamplerState(sampler, state, translated);
}

void D3DState_Reset() {
  // Must come before the defaults: an entry still equal to its default would be skipped, though a
  // device just reset no longer holds it.
  ShadowSt().shadow.fill(kUnknown);
  static constexpr uint32_t kDefaults[][2] = {
      {D3DRS_LIGHTING, 1}, {D3DRS_ZENABLE, 1}, {D3DRS_FILLMODE, 3}, {D3DRS_SHADEMODE, 2},
      {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_LASTPIXEL, 1}, {D3DRS_SRCBLEND, 2},
      {D3DRS_DESTBLEND, 1}, {D3DRS_CULLMODE, 1}, {D3DRS_ZFUNC, 4}, {D3DRS_ALPHAREF, 128},
      {D3DRS_ALPHAFUNC, 8}, {D3DRS_DITHERENABLE, 1}, {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_FOGENABLE, 0},
      {D3DRS_SPECULARENABLE, 0}, {D3DRS_FOGCOLOR, 0}, {D3DRS_FOGTABLEMODE, 0}, {D3DRS_FOGSTART, 0},
      {D3DRS_FOGEND, 1}, {D3DRS_STENCILENABLE, 0}, {D3DRS_STENCILZFAIL, 1}, {D3DRS_COLORWRITEENABLE, 15},
      {D3DRS_BLENDOP, 1}, {D3DRS_NORMALIZENORMALS, 1},
  };
  for (const auto& state : kDefaults) D3DState_Set(state[0], state[1]);
}

void D3DState_SetStageBlend(bool textured) {
  // These calls have no shadow, so each one reaches the device every time.
  IGraphicsDevice& device = HostDevice();
  if (textured) {
    device.SetTextureStageState(0, kStageColorOp, kStageOpModulate);
    device.SetTextureStageState(0, kStageColorArg1, kStageArgTexture);
    device.SetTextureStageState(0, kStageColorArg2, kStageArgDiffuse);
    device.SetTextureStageState(0, kStageAlphaOp, kStageOpModulate);
    device.SetTextureStageState(0, kStageAlphaArg1, kStageArgTexture);
    device.SetTextureStageState(0, kStageAlphaArg2, kStageArgDiffuse);
  } else {
    device.SetTextureStageState(0, kStageColorOp, kStageOpSelectArg1);
    device.SetTextureStageState(0, kStageAlphaOp, kStageOpSelectArg1);
  }
}
