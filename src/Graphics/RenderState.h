// The render-state cache: drawing code asks for render and sampler states
// here; only the ones that differ from what the device last received are
// sent, at the next flush. On top of it sit the setters behind the drawing
// and 3D built-ins and the re-application of every setting after the device
// starts or is reset.
#pragma once

#include <cstdint>

constexpr int32_t kRenderStateKinds = 33;
constexpr int32_t kSamplerEntries = 32;  // stage * 4 + sampler kind, stages 0 to 7
constexpr int32_t kTextureStages = 8;

// ---- The cache ----
void RenderState_Set(uint32_t kind, uint32_t value);
void SamplerState_Set(uint32_t stage, uint32_t sampler_kind, uint32_t value);
void RenderState_Apply();
// Marks every kind and sampler entry and applies them: the device was just
// reset to its own defaults, so nothing the cache holds can be assumed there.
void RenderState_ForceApply();
void RenderState_Save();
void RenderState_Restore();
bool RenderState_Pending();  // a request waits for the next flush

// What the cache holds (tests and the batcher).
uint32_t RenderState_Requested(uint32_t kind);
uint32_t RenderState_Applied(uint32_t kind);
uint32_t RenderState_DirtyMask();
uint64_t SamplerState_DirtyMask();
uint32_t SamplerState_Requested(uint32_t entry);

// Draws the pending batch and sends the pending states.
void Graphics_Flush();

// ---- Setters behind the built-ins ----
void Graphics_SetBlendMode(int32_t mode);
void Graphics_SetBlendModeExt(int32_t source, int32_t destination);
void Graphics_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void Graphics_SetAlphaTest(bool on);
bool Graphics_GetAlphaTest();
void Graphics_SetAlphaTestRef(int32_t value);
int32_t Graphics_GetAlphaTestRef();
void Graphics_SetInterpolation(bool on);
void Graphics_SetInterpolationExt(int32_t stage, bool on);
bool Graphics_GetInterpolation();
void Graphics_SetTextureRepeat(bool on);
void Graphics_SetTextureRepeatExt(int32_t stage, bool on);
bool Graphics_GetTextureRepeat();
void Graphics_SetTextureBlending(bool on);
void Graphics_SetCulling(bool on);
void Graphics_SetHidden(bool on);
void Graphics_SetZWrite(bool on);
void Graphics_SetLighting(bool on);
void Graphics_SetShading(bool smooth);
void Graphics_SetPerspective(bool on);
bool Graphics_GetPerspective();
void Graphics_SetFog(bool enable, int32_t colour, int32_t start, int32_t end);
void Graphics_UpdateFogRange();
// 1 table fog, 2 vertex fog, 0 none, by the device's raster capabilities.
int32_t Graphics_FogMode();

// 3D mode turns the depth test on with hidden-surface removal.
void Graphics_Set3DMode(bool on);
bool Graphics_Get3DMode();
// The last projection: orthographic or not, with its near and far distances
// (the matrices' owner reports it; fog in an orthographic projection is set
// in the projection's 0 to 1 range).
void Graphics_SetProjectionRange(bool orthographic, float near_z, float far_z);

// The default interpolation of every stage (the window flags' 0x08 bit).
void Graphics_SetDefaultInterpolation(bool on);
bool Graphics_GetDefaultInterpolation();

// Sends every remembered setting again: device start and every reset.
void Graphics_ApplyRenderSettings();
