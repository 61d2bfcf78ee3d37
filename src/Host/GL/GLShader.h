// The OpenGL device's user shaders: programs linked from the GLSL that the
// shader compiler emits, and the two register files (vertex and pixel) whose
// values reach each program's uniforms before it draws. The registers belong
// to the device, as on the original platform: they keep their values when the
// program changes. Also the vertex declarations of user vertex formats, each
// element reaching the attribute location of its usage.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "Host/GraphicsDevice.h"

class GLShaderTable {
 public:
  // Deletes every program; the device calls it while its context is current.
  // The table's own end makes no GL call: once the context is gone (its window
  // closed first), the programs went with it and a call would abort.
  void Clear();
  int32_t Create(const DeviceShaderDesc& desc, DeviceHandle* out, std::string* log);
  int32_t Set(DeviceHandle shader);
  int32_t SetConstants(bool vertex, int32_t first, const float* values, int32_t count);
  bool Active() const { return current_ != nullptr; }
  int32_t CreateDeclaration(const std::vector<DeviceVertexElement>& elements, DeviceHandle* out);
  int32_t SetDeclaration(DeviceHandle declaration);
  // Binds a vertex array of its own laid out by the current declaration over
  // the bound array buffer; false without a declaration.
  bool BindDeclaration(GLsizei stride);
  // Makes the current program the one in use and gives it the registers, the
  // textures of stages 0 to 7, the half-pixel offsets and the alpha test.
  void Prepare(const std::array<GLuint, 8>& textures, float half_x, float half_y, int32_t alpha_test,
               int32_t alpha_ref);

 private:
  struct Uniform {
    DeviceShaderConstant constant;
    GLint location = -1;
  };
  struct Program {
    GLuint program = 0;
    std::vector<Uniform> uniforms;
    GLint half_pixel = -1, alpha_test = -1, alpha_ref = -1;
    uint64_t uploaded = 0;  // the register version last given to it
  };
  void Upload(const Uniform& u);

  std::map<DeviceHandle, Program> programs_;
  std::map<DeviceHandle, std::vector<DeviceVertexElement>> declarations_;
  DeviceHandle declaration_ = 0;
  GLuint declaration_vao_ = 0;
  DeviceHandle next_ = 1;
  Program* current_ = nullptr;
  std::array<std::array<float, kShaderRegisters * 4>, 2> registers_{};  // [0] pixel, [1] vertex
  uint64_t version_ = 1;
};
