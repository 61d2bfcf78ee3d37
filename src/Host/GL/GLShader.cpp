/*
 * Keeps shader programs, vertex declarations and two register files, and brings them into GL state
 * for a draw. SetConstants only stores values and raises version_; Prepare compares that number
 * with the one the current program last received and runs Upload over its uniforms when they
 * differ. Set picks the current program and SetDeclaration the layout that BindDeclaration turns
 * into attribute pointers. Shaders and declarations draw their handles from one counter, so a
 * handle of one kind is not valid as the other, and 0 stands for none.
 */
#include "Host/GL/GLShader.h"

#include "Host/GL/GLProgramCache.h"

#include <algorithm>

namespace {

using GLMatrixUpload = void (*)(GLint, GLsizei, GLboolean, const GLfloat*);

// glUniformMatrix{columns}x{rows}fv for a GLSL matrix of that shape.
GLMatrixUpload GLMatrixFunction(int32_t gl_columns, int32_t gl_rows) {
  // GL names these functions columns first: 4 columns of 3 rows go to glUniformMatrix4x3fv. Any
  // column count other than 2 or 3 is taken as 4, so the caller clamps.
  if (gl_columns == 2) return gl_rows == 2 ? glUniformMatrix2fv : gl_rows == 3 ? glUniformMatrix2x3fv : glUniformMatrix2x4fv;
  if (gl_columns == 3) return gl_rows == 2 ? glUniformMatrix3x2fv : gl_rows == 3 ? glUniformMatrix3fv : glUniformMatrix3x4fv;
  return gl_rows == 2 ? glUniformMatrix4x2fv : gl_rows == 3 ? glUniformMatrix4x3fv : glUniformMatrix4fv;
}

}  // namespace

// current_ points into programs_, so it is reset along with the map. The registers and the handle
// counter are kept, so old handles are not given out again.
void GLShaderTable::Clear() {
  for (auto& entry : programs_) glDeleteProgram(entry.second.program);
  programs_.clear();
  current_ = nullptr;
  if (declaration_vao_) glDeleteVertexArrays(1, &declaration_vao_);
  declaration_vao_ = 0;
  declarations_.clear();
  declaration_ = 0;
}

int32_t GLShaderTable::CreateDeclaration(const std::vector<DeviceVertexElement>& elements, DeviceHandle* out) {
  std::vector<DeviceVertexElement> kept;
  for (const DeviceVertexElement& e : elements) {
    // Stream 0xFF marks the end of the list; elements after it are not looked at.
    if (e.stream == 0xFF) break;
    if (e.type > kDeclUByte4 || e.stream != 0) {
      *out = 0;
      return kDeviceInvalidCall;
    }
    kept.push_back(e);
  }
  *out = next_++;
  declarations_[*out] = std::move(kept);
  return kDeviceOk;
}

int32_t GLShaderTable::SetDeclaration(DeviceHandle declaration) {
  if (declaration && !declarations_.count(declaration)) return kDeviceInvalidCall;
  declaration_ = declaration;
  return kDeviceOk;
}

bool GLShaderTable::BindDeclaration(GLsizei stride) {
  auto it = declarations_.find(declaration_);
  if (it == declarations_.end()) return false;
  if (!declaration_vao_) glGenVertexArrays(1, &declaration_vao_);
  glBindVertexArray(declaration_vao_);
  // The vertex array is shared by all declarations, so attributes enabled for the previous one
  // must be switched off first.
  for (GLuint location = 0; location < 16; ++location) glDisableVertexAttribArray(location);
  // What the fixed pipeline reads where the format has nothing.
  glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  // A disabled attribute array supplies this constant to every vertex: white at location 1 above,
  // and here the texture coordinate (0, 0, 0, 1).
  glVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 1.0f);
  for (const DeviceVertexElement& e : it->second) {
    const GLuint location = static_cast<GLuint>(HostDevice_AttributeLocation(e.usage, e.usage_index));
    // An element that starts beyond the vertex, say offset 24 with a stride of 24, stays disabled.
    if (e.offset >= stride) continue;
    // With an array buffer bound, GL takes this pointer as a byte offset into that buffer.
    const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(e.offset));
    glEnableVertexAttribArray(location);
    // Colours are normalised to 0..1, while kDeclUByte4 keeps its values 0..255. For the remaining
    // types the number plus one is the count of floats, so type 2 reads three.
    if (e.type == kDeclD3DColor)
      // GL_BGRA as the size reads the bytes in the original platform's order.
      glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
    else if (e.type == kDeclUByte4)
      glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at);
    else
      glVertexAttribPointer(location, e.type + 1, GL_FLOAT, GL_FALSE, stride, at);
  }
  return true;
}

int32_t GLShaderTable::Create(const DeviceShaderDesc& desc, DeviceHandle* out, std::string* log) {
  *out = 0;
  log->clear();
  Program p;
  p.program = GL_LinkProgram(desc.vertex_text.c_str(), desc.fragment_text.c_str(), log);
  if (!p.program) return kDeviceInvalidCall;
  GLint previous = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  // glUniform1i acts on the program in use, so the new one is bound for the setup and the previous
  // one put back afterwards.
  glUseProgram(p.program);
  for (const DeviceShaderConstant& k : desc.constants) {
    Uniform u{k, glGetUniformLocation(p.program, k.gl_name.c_str())};
    // A sampler's register number is its texture unit. It is set once here, as Upload skips
    // samplers, and the limit of 8 matches the units Prepare fills.
    if (k.kind == ShaderValueKind::Sampler && u.location >= 0 && k.register_index >= 0 && k.register_index < 8)
      glUniform1i(u.location, k.register_index);
    p.uniforms.push_back(std::move(u));
  }
  p.half_pixel = glGetUniformLocation(p.program, kShaderHalfPixelUniform);
  p.alpha_test = glGetUniformLocation(p.program, kShaderAlphaTestUniform);
  p.alpha_ref = glGetUniformLocation(p.program, kShaderAlphaRefUniform);
  glUseProgram(static_cast<GLuint>(previous));
  const DeviceHandle h = next_++;
  programs_[h] = std::move(p);
  *out = h;
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

int32_t GLShaderTable::Set(DeviceHandle shader) {
  if (shader == 0) {
    current_ = nullptr;
    return kDeviceOk;
  }
  auto it = programs_.find(shader);
  if (it == programs_.end()) return kDeviceInvalidCall;
  current_ = &it->second;
  // version_ starts at 1 and only rises, so 0 forces a full upload at the next Prepare.
  current_->uploaded = 0;
  return kDeviceOk;
}

int32_t GLShaderTable::SetConstants(bool vertex, int32_t first, const float* values, int32_t count) {
  // Subtracting count instead of adding it to first keeps the test free of integer overflow. Null
  // values are accepted only with a count of 0.
  if (first < 0 || count < 0 || first > kShaderRegisters - count || (!values && count > 0)) return kDeviceInvalidCall;
  // A register is four floats: first 4 with count 2 fills floats 16 to 23 of the chosen file.
  std::copy(values, values + static_cast<size_t>(count) * 4, registers_[vertex ? 1 : 0].begin() + first * 4);
  ++version_;
  return kDeviceOk;
}

void GLShaderTable::Upload(const Uniform& u) {
  const DeviceShaderConstant& k = u.constant;
  if (u.location < 0 || k.kind == ShaderValueKind::Sampler || k.kind == ShaderValueKind::Other) return;
  const auto& file = registers_[k.vertex ? 1 : 0];
  auto reg = [&](int32_t r, int32_t component) {
    // Registers outside the file read as 0, so a constant that runs past the end cannot read
    // beyond the array.
    return r >= 0 && r < kShaderRegisters ? file[static_cast<size_t>(r) * 4 + static_cast<size_t>(component)] : 0.0f;
  };
  const bool matrix = k.rows > 1;
  const int32_t per_element = matrix ? (k.column_major ? k.columns : k.rows) : 1;
  // Array length from the registers taken: a column-major matrix of 4 rows and 3 columns uses 3
  // registers, so 6 registers make 2 elements. A constant with fewer registers still counts as
  // one.
  const int32_t count = std::max(1, k.register_count / std::max(1, per_element));
  const int32_t width = std::clamp(k.columns, 1, 4);
  if (matrix) {
    std::vector<float> data(static_cast<size_t>(count) * k.rows * k.columns);
    size_t at = 0;
    for (int32_t e = 0; e < count; ++e)
      for (int32_t i = 0; i < k.rows; ++i)
        for (int32_t j = 0; j < k.columns; ++j) {
          const int32_t base = k.register_index + e * per_element;
          // Each source row becomes one GLSL column, so the data goes out row by row and needs no
          // transpose. Column-major storage keeps column j in register base + j, so row 1, column
          // 2 is component 1 of register base + 2.
          data[at++] = k.column_major ? reg(base + j, i) : reg(base + i, j);
        }
    GLMatrixFunction(std::clamp(k.rows, 2, 4), std::clamp(k.columns, 2, 4))(u.location, count, GL_FALSE, data.data());
    return;
  }
  std::vector<float> f(static_cast<size_t>(count) * width);
  // Every array element starts a new register and unused components are skipped: three elements of
  // width 2 at register 5 take the first two floats of registers 5, 6 and 7.
  for (int32_t e = 0; e < count; ++e)
    for (int32_t j = 0; j < width; ++j) f[static_cast<size_t>(e * width + j)] = reg(k.register_index + e, j);
  if (k.kind == ShaderValueKind::Float) {
    static const decltype(glUniform1fv) kFloat[] = {glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv};
    kFloat[width - 1](u.location, count, f.data());
  } else if (k.kind == ShaderValueKind::Int) {
    std::vector<GLint> v(f.size());
    // 2147483520 is the largest float below 2^31; converting a larger one to a 32-bit integer
    // would be undefined. Fractions are cut off toward zero.
    for (size_t i = 0; i < f.size(); ++i) v[i] = static_cast<GLint>(std::clamp(f[i], -2147483648.0f, 2147483520.0f));
    static const decltype(glUniform1iv) kInt[] = {glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv};
    kInt[width - 1](u.location, count, v.data());
  } else {
    std::vector<GLuint> v(f.size());
    for (size_t i = 0; i < f.size(); ++i) v[i] = f[i] != 0.0f ? 1u : 0u;
    static const decltype(glUniform1uiv) kBool[] = {glUniform1uiv, glUniform2uiv, glUniform3uiv, glUniform4uiv};
    kBool[width - 1](u.location, count, v.data());
  }
}

void GLShaderTable::Prepare(const std::array<GLuint, 8>& textures, float half_x, float half_y, int32_t alpha_test,
                            int32_t alpha_ref) {
  if (!current_) return;
  glUseProgram(current_->program);
  if (current_->uploaded != version_) {
    for (const Uniform& u : current_->uniforms) Upload(u);
    current_->uploaded = version_;
  }
  // These are set on every call because they are not covered by version_. GL ignores a location of
  // -1, so a program may lack any of them.
  glUniform2f(current_->half_pixel, half_x, half_y);
  glUniform1i(current_->alpha_test, alpha_test);
  glUniform1i(current_->alpha_ref, alpha_ref);
  for (uint32_t stage = 0; stage < textures.size(); ++stage) {
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, textures[stage]);
  }
  // Leaves unit 0 active, so that a later glBindTexture does not land on unit 7.
  glActiveTexture(GL_TEXTURE0);
}
