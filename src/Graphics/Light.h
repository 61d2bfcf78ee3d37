// Lights: up to eight directional or point lights and one ambient colour,
// kept twice: on the device (fixed-function lights and material) and in
// tables of four-float entries from which user shaders' light uniforms
// (td_Lights_Direction, td_Lights_PosRange, td_Lights_Colour,
// td_AmbientColour, td_LightingEnabled) are filled.
#pragma once

#include <cstdint>

constexpr int32_t kLightCount = 8;

struct LightTables {
  float position[kLightCount][4] = {};   // x, y, z, range of a point light
  float direction[kLightCount][4] = {};  // towards a directional light, w 1
  float colour[kLightCount][4] = {};     // r, g, b / 255, a 1
  float enabled[kLightCount] = {};       // 1 on, 0 off
  uint32_t ambient = 0;                  // script colour 0xBBGGRR
  uint8_t lighting = 0;                  // d3d_set_lighting
};
const LightTables& Light_Tables();

// The values the shader uniforms take: a disabled light's colour is zero, the
// ambient colour is its four bytes / 255 in the order red, green, blue, top.
void Light_UniformColours(float out[kLightCount][4]);
void Light_UniformAmbient(float out[4]);
// Everything a user shader's light uniforms take (the shaders' lights source).
struct ShaderLights;
void Light_FillShaderLights(ShaderLights* out);

// The script-facing definitions: the tables, then the device.
void Light_StoreLighting(bool on);
void Light_StoreAmbient(uint32_t colour);
void Light_StoreDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void Light_StorePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Light_StoreEnable(int32_t index, bool on);

// The device side.
void Light_SetAmbient(uint32_t colour);
void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int32_t index, bool on);
void Light_OnViewMatrix();
