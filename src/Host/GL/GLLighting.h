// The lit variant of the GL device's emulation shader: the original
// platform's fixed-function vertex lighting (directional and point lights with
// range and attenuation, global ambient, material, vertex colour as the
// diffuse source) and its linear fog, table (per pixel, eye depth for a
// perspective projection, projected depth for an affine one) or vertex. The
// plain 2D variant stays as it is; the device draws with this one only while
// lighting or fog is on.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <string>

#include "Host/GraphicsDevice.h"

// Compiles one shader stage; 0, with the driver's log appended, when it is refused.
GLuint GL_CompileStage(GLenum kind, const char* text, std::string* log);

struct GLLightingState {
  DeviceLight lights[kDeviceLights];
  bool on[kDeviceLights] = {};
  DeviceMaterial material;
};

// Whether these render states (indexed by state number, 210 of them) need the lit variant.
bool GLLighting_Wanted(const uint32_t* render_states);

class GLLitProgram {
 public:
  // Compiles and links; false (with the log) when the driver refuses it.
  bool Build(std::string* log);
  void Destroy();
  GLuint Program() const { return program_; }
  GLint Uniform(const char* name);
  // The lighting and fog uniforms from the states, the lights (world space,
  // moved into eye space here) and the matrices; has_diffuse: the vertices
  // carry their own colour.
  void Upload(const GLLightingState& state, const uint32_t* render_states, const DeviceMatrix& view,
              const DeviceMatrix& projection, bool has_diffuse);

 private:
  GLuint program_ = 0;
  std::map<std::string, GLint> uniforms_;
};
