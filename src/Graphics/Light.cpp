/*
 * Keeps the lights in two places: four-float tables in the graphics state, which feed the shader
 * uniforms, and the device's fixed-function lights. The store functions write the tables and then
 * call the matching device function, except for the lighting switch, which goes only into the
 * table here. The device functions flush pending vertices before they change a light, so earlier
 * drawing keeps the lights it was made under. Called directly, they leave the tables alone, and
 * the two sides then differ.
 */
#include "Graphics/Light.h"

#include <cmath>

#include "Graphics/D3DState.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Host/GraphicsDevice.h"

namespace {

float LightChannel(uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; }

void LightSetColourEntry(int32_t index, uint32_t colour) {
  float* c = Graphics_State().lights.colour[index];
  c[0] = LightChannel(colour, 0);
  c[1] = LightChannel(colour, 8);
  c[2] = LightChannel(colour, 16);
  c[3] = 1.0f;
}

DeviceColourValue LightDiffuseOf(uint32_t colour) { return {LightChannel(colour, 0), LightChannel(colour, 8), LightChannel(colour, 16), 0}; }

// Pending batched vertices were made under the old lights: they are drawn first.
IGraphicsDevice& LightFlushedDevice() {
  Graphics_Flush();
  return HostDevice();
}

}  // namespace

const LightTables& Light_Tables() { return Graphics_State().lights; }

// Multiplying by enabled (1 or 0) blacks out a light that is off, its alpha included, while the
// stored colour stays for when it is switched on again.
void Light_UniformColours(float out[kLightCount][4]) {
  const LightTables& lights = Graphics_State().lights;
  for (int32_t i = 0; i < kLightCount; ++i)
    for (int32_t c = 0; c < 4; ++c) out[i][c] = lights.colour[i][c] * lights.enabled[i];
}

void Light_UniformAmbient(float out[4]) {
  for (int32_t c = 0; c < 4; ++c) out[c] = LightChannel(Graphics_State().lights.ambient, c * 8);
}

void Light_FillShaderLights(ShaderLights* out) {
  for (int32_t i = 0; i < kLightCount; ++i)
    for (int32_t c = 0; c < 4; ++c) {
      out->direction[i][c] = Graphics_State().lights.direction[i][c];
      out->pos_range[i][c] = Graphics_State().lights.position[i][c];
    }
  Light_UniformColours(out->colour);
  out->ambient = Graphics_State().lights.ambient;
  out->enabled = Graphics_State().lights.lighting != 0;
}

void Light_StoreLighting(bool on) { Graphics_State().lights.lighting = on ? 1 : 0; }

void Light_StoreAmbient(uint32_t colour) {
  Graphics_State().lights.ambient = colour;
  Light_SetAmbient(colour);
}

void Light_StoreDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  colour |= 0xFF000000u;
  LightSetColourEntry(index, colour);
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A direction of length 0 gives a light that reaches nothing instead of NaNs.
  const float nx = length > 0.0f ? dx / length : 0.0f, ny = length > 0.0f ? dy / length : 0.0f,
              nz = length > 0.0f ? dz / length : 0.0f;
  float* d = Graphics_State().lights.direction[index];
  // The table points towards the light, while the device gets the direction in which the light
  // travels: (0, 0, -2) is stored as (0, 0, 1, 1) and sent as (0, 0, -1).
  d[0] = -nx, d[1] = -ny, d[2] = -nz, d[3] = 1.0f;
  float* p = Graphics_State().lights.position[index];
  // The index may have held a point light before, so its position and range are wiped;
  // Light_StorePoint clears the direction in the same way.
  p[0] = p[1] = p[2] = p[3] = 0.0f;
  Light_DefineDirection(index, nx, ny, nz, colour);
}

void Light_StorePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  LightSetColourEntry(index, colour | 0xFF000000u);
  float* d = Graphics_State().lights.direction[index];
  d[0] = d[1] = d[2] = d[3] = 0.0f;
  float* p = Graphics_State().lights.position[index];
  p[0] = x, p[1] = y, p[2] = z, p[3] = range;
  Light_DefinePoint(index, x, y, z, range, colour & 0xFFFFFFu);
}

void Light_StoreEnable(int32_t index, bool on) {
  Graphics_State().lights.enabled[index] = on ? 1.0f : 0.0f;
  Light_Enable(index, on);
}

void Light_SetAmbient(uint32_t colour) {
  IGraphicsDevice& device = LightFlushedDevice();
  DeviceMaterial material;
  // A white material leaves the light and ambient colours unscaled.
  material.diffuse = material.ambient = material.specular = {1.0f, 1.0f, 1.0f, 1.0f};
  material.power = 1.0f;
  device.SetMaterial(material);
  // Swaps red and blue, since the render state takes ARGB: 0x112233 becomes 0x332211.
  const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  D3DState_Set(kRenderStateAmbient, argb);
}

void Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  IGraphicsDevice& device = LightFlushedDevice();
  DeviceLight light;
  light.type = kLightDirectional;
  light.diffuse = LightDiffuseOf(colour);
  light.direction[0] = dx, light.direction[1] = dy, light.direction[2] = dz;
  device.SetLight(static_cast<uint32_t>(index) & 7, light);
}

void Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  IGraphicsDevice& device = LightFlushedDevice();
  DeviceLight light;
  light.type = kLightPoint;
  light.diffuse = LightDiffuseOf(colour);
  light.position[0] = x, light.position[1] = y, light.position[2] = z;
  light.range = range;
  light.attenuation0 = 1.0f;
  // A range of 200 gives 0.005, so the constant and linear terms add up to 2 at full range. A
  // range of 0 gets no linear term instead of a division by zero.
  light.attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
  device.SetLight(static_cast<uint32_t>(index) & 7, light);
}

void Light_Enable(int32_t index, bool on) {
  LightFlushedDevice().LightEnable(static_cast<uint32_t>(index) & 7, on);
}

void Light_OnViewMatrix() {}

