// Shader records: the container's SHDR chunk, each record's HLSL texts
// compiled (Graphics/ShaderCompile), the current shader and the uniforms the
// system feeds it (td_Matrices, td_BaseTexture, the lights, the ambient colour
// and the lighting switch), the constant uploads by handle and the 15 shader
// and texture-stage built-ins.
//
// A shader's device program is made at its first use on a device (the
// container may load before the device starts), and again when the device
// changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Host/GraphicsDevice.h"

struct ChunkContext;

// One constant of either stage, vertex constants first; a uniform handle is
// an index into the compiled shader's array. Class and type keep the original
// platform's numbers (class 0 scalar, 1 vector, 2 matrix rows, 3 matrix
// columns, 4 object; type 1 bool, 2 int, 3 float, 12 sampler2D).
struct ShaderConstant {
  std::string name;
  int32_t handle = 0;
  bool vertex = true;
  int32_t register_index = 0, register_count = 0;
  int32_t klass = 0, type = 0, bytes = 0, rows = 1, columns = 1, elements = 0;
  bool column_major = true;
};

struct CompiledShader {
  DeviceShaderDesc program;
  std::vector<ShaderConstant> constants;
  IGraphicsDevice* device = nullptr;  // the device the program was made on
  DeviceHandle handle = 0;
};

// Which stage an error text belongs to.
enum : uint8_t { kShaderErrorVertex = 0, kShaderErrorPixel = 1 };

// The source slots of a record.
enum ShaderSource : int32_t {
  kSourceGlslEsVertex, kSourceGlslEsFragment, kSourceGlslVertex, kSourceGlslFragment,
  kSourceHlsl9Vertex, kSourceHlsl9Pixel, kSourceExtra1, kSourceExtra2, kShaderSources
};

struct ShaderRecord {
  int32_t index = 0;
  std::string name;
  int32_t type = 0;
  std::array<std::string, kShaderSources> sources;  // "" where the record has none
  // Read from the container, compiled at its first use (Shader_Get) or in the
  // first wait between frames, whichever comes first.
  bool compile_pending = false;
  bool has_error = false;
  std::string error;
  uint8_t error_stage = kShaderErrorVertex;
  std::vector<std::string> attributes;
  std::unique_ptr<CompiledShader> compiled;
  int32_t base_texture_register = -1;
  int32_t matrices = -1, lights_direction = -1, lights_pos_range = -1, lights_colour = -1, ambient_colour = -1,
          lighting_enabled = -1;
};

// What the lights module gives the shaders at every apply: the 8 lights'
// direction vectors, positions with range, colours already multiplied by their
// enabled factor, the ambient colour word and the lighting switch.
struct ShaderLights {
  float direction[8][4] = {};
  float pos_range[8][4] = {};
  float colour[8][4] = {};
  uint32_t ambient = 0;
  bool enabled = false;
};
void Shader_SetLightsSource(void (*source)(ShaderLights* out));

bool Shader_Load(const ChunkContext& ctx);
ShaderRecord* Shader_Create(const std::string& name, int32_t type, const std::array<std::string, kShaderSources>& sources,
                            const std::vector<std::string>& attributes);
bool Shader_Compile(ShaderRecord* record);
// Compiles the records the load left pending, in table order, with the load's messages.
void Shader_CompilePending();
int32_t Shader_Count();
ShaderRecord* Shader_Get(int32_t index);

void Shader_Request(ShaderRecord* record);
void Shader_Apply();
// After every matrix change: the current shader re-sends its matrices.
void Shader_MatrixChanged();
// Around a drawn clear: true before it (the current shader steps aside), false after.
void Shader_Suspend(bool suspend);
void Shader_SetDevice(ShaderRecord* record);
ShaderRecord* Shader_Current();
bool Shader_Pending();

int32_t Shader_FindUniform(const ShaderRecord* record, const char* name);
int32_t Shader_FindSampler(const ShaderRecord* record, const char* name);

// Uploads to the current shader; false without a current compiled shader or
// with an invalid handle.
bool Shader_SetBool(int32_t handle, int32_t count, const double values[4]);
bool Shader_SetInt(int32_t handle, int32_t count, const double values[4]);
bool Shader_SetFloat(int32_t handle, int32_t count, const double values[4]);
bool Shader_SetIntArray(int32_t handle, int32_t count, const double* values);
bool Shader_SetFloatArray(int32_t handle, int32_t count, const double* values);
// Matrices as 16 floats row by row; the shader sees them as given.
bool Shader_SetMatrices(int32_t handle, int32_t count, const DeviceMatrix* matrices);

// Installs the SHDR reader and the shader family's registration.
void Shader_Install();
// Back to no shaders (the process reset).
void Shader_Reset();
