// The device-state setter: turns the render-state cache's kinds into the
// device's render and sampler states and skips every call whose value the
// device already holds. Also the device's default states after a start or a
// reset, stage 0's texture blending, and the four settings the window-space
// projection saves.
#pragma once

#include <cstdint>

constexpr int32_t kD3DRenderStateCount = 210;

// Render-state numbers the graphics modules set by number.
enum D3DRenderState : uint32_t {
  D3DRS_ZENABLE = 7, D3DRS_FILLMODE = 8, D3DRS_SHADEMODE = 9, D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15, D3DRS_LASTPIXEL = 16, D3DRS_SRCBLEND = 19, D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22, D3DRS_ZFUNC = 23, D3DRS_ALPHAREF = 24, D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26, D3DRS_ALPHABLENDENABLE = 27, D3DRS_FOGENABLE = 28, D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34, D3DRS_FOGTABLEMODE = 35, D3DRS_FOGSTART = 36, D3DRS_FOGEND = 37,
  D3DRS_RANGEFOGENABLE = 48, D3DRS_STENCILENABLE = 52, D3DRS_STENCILFAIL = 53, D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55, D3DRS_STENCILFUNC = 56, D3DRS_STENCILREF = 57, D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59, D3DRS_LIGHTING = 137, D3DRS_FOGVERTEXMODE = 140,
  D3DRS_NORMALIZENORMALS = 143, D3DRS_COLORWRITEENABLE = 168, D3DRS_BLENDOP = 171,
};

// Sampler-state numbers.
enum D3DSamplerState : uint32_t { D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6 };

// One of the cache's kinds (0 to 32) with its value.
void D3DState_SetKind(uint32_t kind, uint32_t value);
// A render state by number (0 to 209), through the shadow.
void D3DState_Set(uint32_t state, uint32_t value);
// Sampler 0 to 7, cache sampler kind 0 to 3.
void D3DState_SetSampler(uint32_t sampler, uint32_t kind, uint32_t value);
// What the device last received for a render state; 0xFFFFFFFF when unknown.
uint32_t D3DState_Get(uint32_t state);
// Makes every shadow entry unknown and sends the default render states.
void D3DState_Reset();
// Stage 0: texture x diffuse when textured, else the first argument alone.
void D3DState_SetStageBlend(bool textured);

// The settings the window-space projection saves and restores.
struct D3DStateRecorded {
  uint8_t ztest = 0;
  uint8_t fog = 0;
  uint8_t lighting = 0;
  uint32_t cull = 0;  // the cache's value of kind 8, untranslated
};
const D3DStateRecorded& D3DState_Recorded();

// Forgets the shadows and the recorded settings (the process reset).
void D3DState_Clear();
