#include "Host/GL/GLDevice.h"

#include "Host/GL/GLLighting.h"
#include "Host/GL/GLProgramCache.h"
#include "Host/GL/GLShader.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// VARYING is empty, or noperspective where every vertex's w is exactly 1
// (see kKeyAffine).
const char* const kVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_world, u_view, u_projection;
uniform vec2 u_half_pixel;  // 1 / viewport width, 1 / viewport height
VARYING out vec4 v_colour;
VARYING out vec2 v_uv;
out float v_eye_z;
void main() {
  vec4 eye = u_view * (u_world * vec4(a_position, 1.0));
  v_eye_z = eye.z;
  gl_Position = td_DeviceClip(u_projection * eye, u_half_pixel);
  v_colour = a_colour;
  v_uv = a_uv;
}
)";

// The fixed pipeline's fragment stage, built once per combination of states
// (see ProgramKey): the software rasteriser pays for every branch and every
// possible discard on each pixel, so each variant has only what it draws.
const char* const kFragmentShader = R"(
VARYING in vec4 v_colour;
VARYING in vec2 v_uv;
in float v_eye_z;
uniform sampler2D u_texture;
uniform int u_alpha_ref;
uniform vec4 u_fog_colour;
uniform vec2 u_fog_range;
out vec4 o_colour;
void main() {
  vec4 c = v_colour;
#if TEXTURED
  vec4 t = texture(u_texture, v_uv);
#if COLOUR_SELECT
  c.rgb = t.rgb;
#else
  c.rgb = t.rgb * v_colour.rgb;
#endif
#if ALPHA_SELECT
  c.a = t.a;
#else
  c.a = t.a * v_colour.a;
#endif
#endif
#ifdef ALPHA_PASSES
  int a = int(floor(c.a * 255.0 + 0.5));
  if (!ALPHA_PASSES(a, u_alpha_ref)) discard;
#endif
#if FOG
#if FOG == 1
  float d = gl_FragCoord.z;
#else
  float d = v_eye_z;
#endif
  float span = u_fog_range.y - u_fog_range.x;
  float f = span != 0.0 ? clamp((u_fog_range.y - d) / span, 0.0, 1.0) : 1.0;
  c.rgb = mix(u_fog_colour.rgb, c.rgb, f);
#endif
  o_colour = c;
}
)";

// The back buffer's deferred copy: one triangle over the whole target, each
// pixel fetched unfiltered from the same place in the source.
const char* const kCopyVertexShader = R"(#version 330 core
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
}
)";
const char* const kCopyFragmentShader = R"(#version 330 core
uniform sampler2D u_source;
out vec4 o_colour;
void main() { o_colour = texelFetch(u_source, ivec2(gl_FragCoord.xy), 0); }
)";
// The present's copy to the window: the same, upside down.
const char* const kWindowCopyFragmentShader = R"(#version 330 core
uniform sampler2D u_source;
uniform int u_top;  // the source's last row, shown at the window's top
out vec4 o_colour;
void main() { o_colour = texelFetch(u_source, ivec2(int(gl_FragCoord.x), u_top - int(gl_FragCoord.y)), 0); }
)";

// Program keys: bit 0 textured, bit 1 colour is the texture alone, bit 2 alpha
// is the texture alone, bits 3-6 the alpha test's comparison (0 none), bits
// 7-8 fog (1 table, 2 vertex), bit 9 affine.
// Affine: no matrix has anything but (0, 0, 0, 1) in its w column, as in all
// 2D drawing, so every vertex's w is exactly 1 and the colour and texture
// coordinates need no perspective correction: the renderer then skips a
// reciprocal per pixel and a multiply per value and pixel, for the same values.
constexpr uint32_t kKeyTextured = 1, kKeyColourSelect = 2, kKeyAlphaSelect = 4, kKeyAffine = 1u << 9;
constexpr int kKeyAlphaShift = 3, kKeyFogShift = 7;
constexpr uint32_t kProgramKeys = 1u << 10;

std::string VaryingDefine(bool affine) {
  return std::string("#define VARYING ") + (affine ? "noperspective" : "") + "\n";
}

bool Affine(const DeviceMatrix& m) { return m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f && m.m[15] == 1.0f; }

std::string FragmentSource(uint32_t key) {
  // The comparisons 1 to 7; 8 and anything else pass every pixel and have no test.
  static const char* const kPasses[] = {"", "false", "(a) < (r)", "(a) == (r)", "(a) <= (r)",
                                  "(a) > (r)", "(a) != (r)", "(a) >= (r)"};
  const uint32_t compare = (key >> kKeyAlphaShift) & 15;
  std::string text = "#version 330 core\n";
  text += "#define TEXTURED " + std::to_string(key & kKeyTextured ? 1 : 0) + "\n";
  text += "#define COLOUR_SELECT " + std::to_string(key & kKeyColourSelect ? 1 : 0) + "\n";
  text += "#define ALPHA_SELECT " + std::to_string(key & kKeyAlphaSelect ? 1 : 0) + "\n";
  if (compare >= 1 && compare <= 7) text += std::string("#define ALPHA_PASSES(a, r) (") + kPasses[compare] + ")\n";
  text += "#define FOG " + std::to_string((key >> kKeyFogShift) & 3) + "\n";
  text += VaryingDefine((key & kKeyAffine) != 0);
  return text + kFragmentShader;
}

GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum Comparison(uint32_t v) {
  static const GLenum kFuncs[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v <= 8 ? kFuncs[v] : GL_ALWAYS;
}

GLenum StencilOp(uint32_t v) {
  static const GLenum kOps[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT,
                                GL_INCR_WRAP, GL_DECR_WRAP};
  return v <= 8 ? kOps[v] : GL_KEEP;
}

GLenum Primitive(uint32_t kind) {
  switch (kind) {
    case kPrimPointList: return GL_POINTS;
    case kPrimLineList: return GL_LINES;
    case kPrimLineStrip: return GL_LINE_STRIP;
    case kPrimTriangleList: return GL_TRIANGLES;
    case kPrimTriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

// Mesa's software pipeline does work per batch of triangles that grows with
// the length of the draw call it came from: long lists are drawn in pieces,
// cut between primitives and kept in order, so the image is the same.
// The renderer's threads start on what was drawn only when it is flushed, and
// showing or sampling a target waits for all of it: a long frame is flushed
// every so many vertices, so most of it is rasterised while the rest is still
// being set up. `unflushed` counts the vertices since the last flush.
void DrawInPieces(uint32_t kind, uint32_t n, uint32_t* unflushed) {
  constexpr uint32_t kPiece = 192;  // vertices: a whole number of triangles, lines and quads
  constexpr uint32_t kFlushVertices = 8192;
  const GLenum mode = Primitive(kind);
  const bool list = kind == kPrimTriangleList || kind == kPrimLineList || kind == kPrimPointList;
  const uint32_t piece = list ? kPiece : n;
  for (uint32_t first = 0; first < n; first += piece) {
    const uint32_t count = std::min(piece, n - first);
    glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
    *unflushed += count;
    if (*unflushed >= kFlushVertices) {
      glFlush();
      *unflushed = 0;
    }
  }
}

// A texture modulated by white is the texture itself: when every vertex of a
// textured draw is opaque white (most sprites and backgrounds), the variant
// that takes the texture alone draws the same pixels, and the renderer
// neither interpolates the colour nor multiplies by it at each pixel.
uint32_t WhiteTakesTheTexture(uint32_t key, uint32_t fvf, const void* vertices, uint32_t n, uint32_t stride) {
  const uint32_t offset = (fvf & kFvfNormal) ? 24 : 12;
  if (!(key & kKeyTextured) || !(fvf & kFvfDiffuse) || stride < offset + 4) return key;
  const auto* at = static_cast<const uint8_t*>(vertices) + offset;
  for (uint32_t i = 0; i < n; ++i, at += stride) {
    uint32_t colour;
    std::memcpy(&colour, at, 4);
    if (colour != 0xFFFFFFFFu) return key;
  }
  return key | kKeyColourSelect | kKeyAlphaSelect;
}

// Whether every vertex's colour has alpha 0 (D3D colours are 0xAARRGGBB).
bool EveryVertexClear(uint32_t fvf, const void* vertices, uint32_t n, uint32_t stride) {
  const uint32_t offset = (fvf & kFvfNormal) ? 24 : 12;
  if (fvf == 0 || !(fvf & kFvfDiffuse) || stride < offset + 4) return false;
  const auto* at = static_cast<const uint8_t*>(vertices) + offset + 3;
  for (uint32_t i = 0; i < n; ++i, at += stride)
    if (*at != 0) return false;
  return true;
}

class GLDevice : public IGraphicsDevice {
 public:
  GLDevice(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~GLDevice() override;
  bool Init(const PresentParams& params);
  const char* Name() const override { return "opengl"; }

  const DeviceCaps& Caps() const override { return caps_; }
  bool MultisampleSupported(int32_t level) const override { return level == 0 || (level >= 2 && level <= max_samples_); }
  int32_t TestCooperativeLevel() override { return kDeviceOk; }
  int32_t Reset(const PresentParams& params) override;
  int32_t BeginScene() override { return kDeviceOk; }
  int32_t EndScene() override { return kDeviceOk; }
  int32_t Present() override;
  void PrepareToPresent() override;
  DeviceHandle BackBuffer() override { return back_; }
  DeviceHandle AutoDepthStencil() override { return auto_depth_; }

  int32_t SetRenderState(uint32_t state, uint32_t value) override;
  int32_t SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
  int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  int32_t SetTransform(uint32_t kind, const DeviceMatrix& matrix) override;
  int32_t SetViewport(const DeviceViewport& viewport) override;
  int32_t SetLight(uint32_t index, const DeviceLight& light) override;
  int32_t LightEnable(uint32_t index, bool on) override;
  int32_t SetMaterial(const DeviceMaterial& material) override;

  int32_t CreateTexture(int32_t w, int32_t h, int32_t levels, bool usage_rt, uint32_t format, uint32_t pool,
                        DeviceHandle* out) override;
  int32_t CreateRenderTarget(int32_t w, int32_t h, uint32_t format, int32_t multisample, DeviceHandle* out) override;
  int32_t CreateDepthStencil(int32_t w, int32_t h, uint32_t format, int32_t multisample, DeviceHandle* out) override;
  int32_t GetSurfaceLevel(DeviceHandle texture, DeviceHandle* out) override;
  int32_t WriteTexture(DeviceHandle texture, int32_t level, int32_t x, int32_t y, int32_t w, int32_t h,
                       const uint8_t* pixels, int32_t pitch) override;
  int32_t StretchRect(DeviceHandle from, DeviceHandle to) override;
  int32_t StretchRectPart(DeviceHandle from, const DeviceRect& source, DeviceHandle to,
                          const DeviceRect& dest) override;
  int32_t SetTexture(uint32_t stage, DeviceHandle texture) override;
  int32_t SetRenderTarget(uint32_t index, DeviceHandle surface) override;
  int32_t GetRenderTarget(uint32_t index, DeviceHandle* out) override;
  int32_t SetDepthStencil(DeviceHandle surface) override;
  int32_t GetDepthStencil(DeviceHandle* out) override;
  void Release(DeviceHandle handle) override;
  int32_t ReadPixels(DeviceHandle surface, int32_t x, int32_t y, int32_t w, int32_t h,
                     std::vector<uint8_t>* out) override;
  int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  int32_t DrawPrimitiveUP(uint32_t kind, uint32_t count, const void* vertices, uint32_t stride,
                          uint32_t fvf) override;
  int32_t CreateShader(const DeviceShaderDesc& desc, DeviceHandle* out, std::string* log) override {
    return shaders_.Create(desc, out, log);
  }
  int32_t SetShader(DeviceHandle shader) override { return shaders_.Set(shader); }
  int32_t SetShaderConstants(bool vertex, int32_t first, const float* values, int32_t count) override {
    return shaders_.SetConstants(vertex, first, values, count);
  }
  int32_t CreateVertexDeclaration(const std::vector<DeviceVertexElement>& elements, DeviceHandle* out) override {
    return shaders_.CreateDeclaration(elements, out);
  }
  int32_t SetVertexDeclaration(DeviceHandle declaration) override { return shaders_.SetDeclaration(declaration); }

 private:
  struct Object {
    bool is_texture = false;
    bool depth = false;
    int32_t width = 0, height = 0, samples = 0;
    uint32_t format = kFormatA8R8G8B8;
    GLuint texture = 0;       // colour storage without multisampling
    GLuint renderbuffer = 0;  // depth, or colour with multisampling
    DeviceHandle level0 = 0;  // a texture's surface; a surface's texture
    int32_t refs = 1;
  };
  Object* Get(DeviceHandle h) {
    auto it = objects_.find(h);
    return it == objects_.end() ? nullptr : &it->second;
  }
  const Object* Get(DeviceHandle h) const {
    auto it = objects_.find(h);
    return it == objects_.end() ? nullptr : &it->second;
  }
  DeviceHandle Add(const Object& o) {
    objects_[next_] = o;
    return next_++;
  }
  void Destroy(Object& o);
  void ReleaseObjects();
  bool MakeColourSurface(Object* o);
  bool MakeDepthSurface(Object* o);
  // A render target or (depth) a depth surface of its own.
  int32_t CreateSurface(int32_t w, int32_t h, uint32_t format, int32_t multisample, bool depth, DeviceHandle* out);
  // Binds a surface's colour to `fbo` at attachment 0.
  void AttachColour(GLuint fbo, GLenum target, const Object& o);
  void BindDrawTargets();
  void ApplyStates();
  // The fixed-pipeline program for the current states, and its uniforms.
  uint32_t ProgramKey() const;
  bool UseProgram(uint32_t key);
  // The copy to the back buffer is kept back until something needs the back
  // buffer's own pixels, or is about to change the source's: a copy made at
  // once would wait for the renderer to finish the frame, and most frames
  // only present it.
  // A program that draws a texture over the whole target, built once; a
  // failed build is not tried again.
  struct CopyProgram {
    GLuint program = 0;
    GLint top = -1;  // "u_top", where the fragment text has it
    bool failed = false;
  };
  bool BuildCopyProgram(CopyProgram* copy, const char* fragment);
  void MakeDeferredCopy();
  // Drawn, not blitted, where the sizes agree: the software renderer keeps a
  // program's compiled form between runs, and compiles a blit's every run.
  void DrawCopy(GLuint program, const Object& from, int32_t width, int32_t height);
  void BlitToWindow(const Object& from);
  // Before `surface`'s colour is drawn on, cleared or replaced.
  void BeforeWrite(DeviceHandle surface) {
    if (deferred_ && (surface == back_ || surface == deferred_)) MakeDeferredCopy();
  }
  DeviceHandle deferred_ = 0;
  uint32_t unflushed_ = 0;
  GLuint copy_vao_ = 0;
  CopyProgram copy_, window_copy_;

  SDL_Window* window_;
  SDL_GLContext context_;
  DeviceCaps caps_;
  int32_t max_samples_ = 0;
  std::map<DeviceHandle, Object> objects_;
  DeviceHandle next_ = 1;
  DeviceHandle back_ = 0, auto_depth_ = 0;
  std::array<DeviceHandle, 4> targets_{};
  DeviceHandle depth_ = 0;
  std::array<DeviceHandle, 8> textures_{};
  PresentParams params_;
  // One program per key, made when first needed; the uniforms each was last
  // given, so that a draw sends only what changed.
  struct Program {
    GLuint id = 0;
    bool failed = false;
    GLint world = -1, view = -1, projection = -1, half_pixel = -1, alpha_ref = -1, fog_colour = -1, fog_range = -1;
    bool sent = false;
    DeviceMatrix world_value{}, view_value{}, projection_value{};
    std::array<float, 2> half_pixel_value{}, fog_range_value{};
    std::array<float, 4> fog_colour_value{};
    GLint alpha_ref_value = 0;
  };
  std::vector<Program> programs_;
  GLuint vao_ = 0, vbo_ = 0, draw_fbo_ = 0, read_fbo_ = 0, blit_fbo_ = 0;
  std::array<GLuint, 8> samplers_{};
  std::array<uint32_t, 210> rs_{};
  uint32_t colour_op_ = 4, alpha_op_ = 4;
  DeviceMatrix world_{}, view_{}, projection_{};
  DeviceViewport viewport_;
  bool targets_dirty_ = true;
  GLShaderTable shaders_;
  // A user shader takes over from the fixed pipeline's program for a draw.
  void PrepareUserShader();
  // A draw that cannot change the target: blended by its own alpha, which is
  // 0 at every pixel, so each pixel stays as it was (the source times 0 plus
  // the target times 1), and writing no depth or stencil. The renderer would
  // still shade and blend each pixel it covers.
  bool LeavesTargetAsItIs(uint32_t fvf, const void* vertices, uint32_t n, uint32_t stride) const;
  // The lit variant, drawn with while lighting or fog is on.
  GLLitProgram lit_;
  GLLightingState lighting_;
  bool lit_active_ = false, lit_failed_ = false;
  bool UseLitProgram(uint32_t fvf);
};

DeviceMatrix IdentityMatrix() {
  DeviceMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

GLDevice::~GLDevice() {
  // Once the window (and with it the context) is gone, the objects went with it
  // and no GL call may be made: libepoxy aborts the process on one.
  if (SDL_GL_GetCurrentContext() == context_) ReleaseObjects();
  SDL_GL_DeleteContext(context_);
}

void GLDevice::ReleaseObjects() {
  for (auto& entry : objects_) Destroy(entry.second);
  objects_.clear();
  for (Program& p : programs_)
    if (p.id) glDeleteProgram(p.id);
  lit_.Destroy();
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteFramebuffers(1, &draw_fbo_);
  glDeleteFramebuffers(1, &read_fbo_);
  glDeleteFramebuffers(1, &blit_fbo_);
  if (copy_.program) glDeleteProgram(copy_.program);
  if (window_copy_.program) glDeleteProgram(window_copy_.program);
  glDeleteVertexArrays(1, &copy_vao_);
  glDeleteSamplers(8, samplers_.data());
  shaders_.Clear();
}

void GLDevice::Destroy(Object& o) {
  if (o.texture) glDeleteTextures(1, &o.texture);
  if (o.renderbuffer) glDeleteRenderbuffers(1, &o.renderbuffer);
  o.texture = o.renderbuffer = 0;
}

bool GLDevice::MakeColourSurface(Object* o) {
  if (o->samples > 0) {
    glGenRenderbuffers(1, &o->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, o->renderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, o->samples, GL_RGBA8, o->width, o->height);
  } else {
    glGenTextures(1, &o->texture);
    glBindTexture(GL_TEXTURE_2D, o->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, o->width, o->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  return glGetError() == GL_NO_ERROR;
}

bool GLDevice::MakeDepthSurface(Object* o) {
  o->depth = true;
  glGenRenderbuffers(1, &o->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, o->renderbuffer);
  const GLenum format = o->format == kFormatD16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, o->samples, format, o->width, o->height);
  return glGetError() == GL_NO_ERROR;
}

bool GLDevice::Init(const PresentParams& params) {
  params_ = params;
  // Programs are compiled when a draw first needs them: most games use a few
  // of the variants, and the first frame waits for every one made before it.
  programs_.resize(kProgramKeys);
  glGenVertexArrays(1, &copy_vao_);
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glGenFramebuffers(1, &draw_fbo_);
  glGenFramebuffers(1, &read_fbo_);
  glGenFramebuffers(1, &blit_fbo_);
  glGenSamplers(8, samplers_.data());
  for (uint32_t stage = 0; stage < 8; ++stage) {
    glBindSampler(stage, samplers_[stage]);
    // The original device's sampler defaults: point filtering, wrapping.
    glSamplerParameteri(samplers_[stage], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(samplers_[stage], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples_);
  GLint max_size = 4096;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  caps_.max_texture_size = max_size;
  caps_.raster_caps = 0x100 | 0x80;  // table and vertex fog
  caps_.simultaneous_rts = 1;
  caps_.vertex_shader_version = 0xFFFE0300;
  caps_.pixel_shader_version = 0xFFFF0300;
  glDisable(GL_DITHER);
  world_ = view_ = projection_ = IdentityMatrix();
  Object back;
  back.width = params.back_buffer_width;
  back.height = params.back_buffer_height;
  back.samples = params.multisample;
  if (!MakeColourSurface(&back)) return false;
  back_ = Add(back);
  Object depth;
  depth.width = back.width;
  depth.height = back.height;
  depth.samples = back.samples;
  depth.format = params.depth_format;
  if (!MakeDepthSurface(&depth)) return false;
  auto_depth_ = Add(depth);
  targets_[0] = back_;
  depth_ = auto_depth_;
  viewport_.width = back.width;
  viewport_.height = back.height;
  // The render states' defaults as the original device starts with them.
  rs_.fill(0);
  rs_[7] = 1; rs_[8] = 3; rs_[9] = 2; rs_[14] = 1; rs_[19] = 2; rs_[20] = 1; rs_[22] = 3; rs_[23] = 4;
  rs_[25] = 8; rs_[137] = 1; rs_[168] = 15; rs_[171] = 1; rs_[56] = 8; rs_[58] = rs_[59] = 0xFFFFFFFFu;
  SDL_GL_SetSwapInterval(params.interval == 0 ? 1 : 0);
  return glGetError() == GL_NO_ERROR;
}

int32_t GLDevice::Reset(const PresentParams& params) {
  if (params.multisample != 0 && !MultisampleSupported(params.multisample)) return kDeviceInvalidCall;
  Object* back = Get(back_);
  Object* depth = Get(auto_depth_);
  deferred_ = 0;
  Destroy(*back);
  Destroy(*depth);
  back->width = depth->width = params.back_buffer_width;
  back->height = depth->height = params.back_buffer_height;
  back->samples = depth->samples = params.multisample;
  depth->format = params.depth_format;
  if (!MakeColourSurface(back) || !MakeDepthSurface(depth)) return kDeviceNotReset;
  params_ = params;
  targets_.fill(0);
  targets_[0] = back_;
  depth_ = auto_depth_;
  targets_dirty_ = true;
  SDL_GL_SetSwapInterval(params.interval == 0 ? 1 : 0);
  return kDeviceOk;
}

void GLDevice::AttachColour(GLuint fbo, GLenum target, const Object& o) {
  glBindFramebuffer(target, fbo);
  if (o.renderbuffer && !o.depth)
    glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, o.renderbuffer);
  else
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.texture, 0);
  glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
}

void GLDevice::BindDrawTargets() {
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  if (!targets_dirty_) return;
  targets_dirty_ = false;
  if (Object* colour = Get(targets_[0])) {
    if (colour->renderbuffer)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour->renderbuffer);
    else
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->texture, 0);
  }
  Object* depth = Get(depth_);
  // A depth surface that does not match the target's samples or size would
  // leave the framebuffer incomplete: the target is drawn without it.
  Object* colour = Get(targets_[0]);
  if (depth && colour && (depth->samples != colour->samples || depth->width < colour->width ||
                          depth->height < colour->height))
    depth = nullptr;
  const bool stencil = depth && depth->format != kFormatD16;
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (depth)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depth->renderbuffer);
}

bool GLDevice::BuildCopyProgram(CopyProgram* copy, const char* fragment) {
  if (copy->program) return true;
  if (copy->failed) return false;
  copy->failed = true;
  std::string log;
  copy->program = GL_LinkProgram(kCopyVertexShader, fragment, &log);
  if (!copy->program) return false;
  copy->failed = false;
  glUseProgram(copy->program);
  glUniform1i(glGetUniformLocation(copy->program, "u_source"), 0);
  copy->top = glGetUniformLocation(copy->program, "u_top");
  return true;
}

// Drawn rather than blitted: the renderer queues a draw behind the frame,
// where a same-size blit is a plain copy that first waits for it.
void GLDevice::MakeDeferredCopy() {
  Object* from = Get(deferred_);
  Object* back = Get(back_);
  deferred_ = 0;
  if (!from || !back) return;
  // Without the copy program the pixels go across by a blit, which waits for the frame.
  if (!BuildCopyProgram(&copy_, kCopyFragmentShader)) {
    AttachColour(read_fbo_, GL_READ_FRAMEBUFFER, *from);
    AttachColour(blit_fbo_, GL_DRAW_FRAMEBUFFER, *back);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, from->width, from->height, 0, 0, back->width, back->height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
    return;
  }
  AttachColour(blit_fbo_, GL_DRAW_FRAMEBUFFER, *back);
  DrawCopy(copy_.program, *from, back->width, back->height);
  // The next draw or clear binds its own framebuffer and states again.
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
}

// One triangle over the bound draw framebuffer's `width` x `height`, every
// state that could change the pixels off; the next draw sets its own again.
void GLDevice::DrawCopy(GLuint program, const Object& from, int32_t width, int32_t height) {
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, from.texture);
  glBindVertexArray(copy_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(vao_);
}

void GLDevice::BlitToWindow(const Object& from) {
  int32_t ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(window_, &ww, &wh);
  if (ww == from.width && wh == from.height && from.texture &&
      BuildCopyProgram(&window_copy_, kWindowCopyFragmentShader)) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glUseProgram(window_copy_.program);
    glUniform1i(window_copy_.top, from.height - 1);
    DrawCopy(window_copy_.program, from, ww, wh);
    return;
  }
  AttachColour(read_fbo_, GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  // Flipped once: the stored rows are upside down for GL's window.
  const bool same = ww == from.width && wh == from.height;
  glBlitFramebuffer(0, 0, from.width, from.height, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
}

// The window's back buffer takes a copy that the first present covers whole;
// the renderer compiles the copy now instead of then.
void GLDevice::PrepareToPresent() {
  if (Object* back = Get(back_)) BlitToWindow(*back);
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  targets_dirty_ = true;
}

int32_t GLDevice::Present() {
  // While the copy is deferred the source holds the back buffer's pixels.
  BlitToWindow(*Get(deferred_ ? deferred_ : back_));
  SDL_GL_SwapWindow(window_);
  unflushed_ = 0;
  targets_dirty_ = true;
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

int32_t GLDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= rs_.size()) return kDeviceInvalidCall;
  rs_[state] = value;
  return kDeviceOk;
}

int32_t GLDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler >= 8) return kDeviceInvalidCall;
  const GLuint s = samplers_[sampler];
  switch (type) {
    case 1:
    case 2: {
      const GLenum mode = value == 3 ? GL_CLAMP_TO_EDGE : value == 2 ? GL_MIRRORED_REPEAT : GL_REPEAT;
      glSamplerParameteri(s, type == 1 ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, static_cast<GLint>(mode));
      break;
    }
    case 5:
    case 6:
      glSamplerParameteri(s, type == 5 ? GL_TEXTURE_MAG_FILTER : GL_TEXTURE_MIN_FILTER,
                          value == 1 ? GL_NEAREST : GL_LINEAR);
      break;
    default: break;
  }
  return kDeviceOk;
}

int32_t GLDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage != 0) return kDeviceOk;
  if (type == kStageColorOp) colour_op_ = value;
  if (type == kStageAlphaOp) alpha_op_ = value;
  return kDeviceOk;
}

int32_t GLDevice::SetTransform(uint32_t kind, const DeviceMatrix& m) {
  if (kind == kTransformWorld) world_ = m;
  else if (kind == kTransformView) view_ = m;
  else if (kind == kTransformProjection) projection_ = m;
  else return kDeviceInvalidCall;
  return kDeviceOk;
}

int32_t GLDevice::SetViewport(const DeviceViewport& v) {
  viewport_ = v;
  return kDeviceOk;
}

int32_t GLDevice::CreateTexture(int32_t w, int32_t h, int32_t, bool, uint32_t format, uint32_t, DeviceHandle* out) {
  *out = 0;
  if (w < 1 || h < 1 || w > caps_.max_texture_size || h > caps_.max_texture_size) return kDeviceInvalidCall;
  Object surface;
  surface.width = w;
  surface.height = h;
  surface.format = format;
  if (!MakeColourSurface(&surface)) {
    Destroy(surface);
    return kDeviceOutOfMemory;
  }
  // Every texture is stored as 8-bit BGRA; a 16-bit one is widened on upload.
  Object texture = surface;
  texture.is_texture = true;
  texture.texture = 0;
  const DeviceHandle t = Add(texture);
  surface.refs = 0;
  surface.level0 = t;
  const DeviceHandle s = Add(surface);
  Get(t)->level0 = s;
  *out = t;
  return kDeviceOk;
}

int32_t GLDevice::CreateSurface(int32_t w, int32_t h, uint32_t format, int32_t multisample, bool depth,
                                DeviceHandle* out) {
  *out = 0;
  Object surface;
  surface.width = w;
  surface.height = h;
  surface.format = format;
  surface.samples = multisample;
  if (w < 1 || h < 1 || !(depth ? MakeDepthSurface(&surface) : MakeColourSurface(&surface))) {
    Destroy(surface);
    return kDeviceOutOfMemory;
  }
  *out = Add(surface);
  return kDeviceOk;
}

int32_t GLDevice::CreateRenderTarget(int32_t w, int32_t h, uint32_t format, int32_t multisample, DeviceHandle* out) {
  return CreateSurface(w, h, format, multisample, false, out);
}

int32_t GLDevice::CreateDepthStencil(int32_t w, int32_t h, uint32_t format, int32_t multisample, DeviceHandle* out) {
  return CreateSurface(w, h, format, multisample, true, out);
}

int32_t GLDevice::GetSurfaceLevel(DeviceHandle texture, DeviceHandle* out) {
  *out = 0;
  Object* t = Get(texture);
  if (!t || !t->is_texture) return kDeviceInvalidCall;
  ++t->refs;
  *out = t->level0;
  return kDeviceOk;
}

int32_t GLDevice::WriteTexture(DeviceHandle texture, int32_t level, int32_t x, int32_t y, int32_t w, int32_t h,
                               const uint8_t* pixels, int32_t pitch) {
  Object* t = Get(texture);
  if (!t || !t->is_texture) return kDeviceInvalidCall;
  if (level != 0) return kDeviceOk;
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > t->width || y + h > t->height) return kDeviceInvalidCall;
  BeforeWrite(t->level0);
  Object* s = Get(t->level0);
  glBindTexture(GL_TEXTURE_2D, s->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // 32-bit rows go to GL where they lie (a page is 16 MB: a copy of it costs
  // more than its decode); only 16-bit ones are widened first.
  if (t->format != kFormatA4R4G4B4 && pitch >= w * 4 && pitch % 4 == 0) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
  }
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* src = pixels + static_cast<size_t>(row) * pitch;
    uint8_t* dst = &rows[static_cast<size_t>(row) * w * 4];
    if (t->format == kFormatA4R4G4B4) {
      for (int32_t i = 0; i < w; ++i) {
        const uint16_t v = static_cast<uint16_t>(src[i * 2] | (src[i * 2 + 1] << 8));
        dst[i * 4 + 0] = static_cast<uint8_t>((v & 0xF) * 17);
        dst[i * 4 + 1] = static_cast<uint8_t>(((v >> 4) & 0xF) * 17);
        dst[i * 4 + 2] = static_cast<uint8_t>(((v >> 8) & 0xF) * 17);
        dst[i * 4 + 3] = static_cast<uint8_t>((v >> 12) * 17);
      }
    } else {
      std::memcpy(dst, src, static_cast<size_t>(w) * 4);
    }
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

int32_t GLDevice::StretchRect(DeviceHandle from, DeviceHandle to) {
  Object* a = Get(from);
  Object* b = Get(to);
  if (!a || !b || a->is_texture || b->is_texture || a->depth || b->depth) return kDeviceInvalidCall;
  if (from == back_) MakeDeferredCopy();
  if (to == back_ && from != back_) {
    // Every pixel of the back buffer is replaced: an earlier deferred copy is void.
    deferred_ = 0;
    if (a->texture && b->texture && a->width == b->width && a->height == b->height) {
      deferred_ = from;
      return kDeviceOk;
    }
  }
  BeforeWrite(to);
  AttachColour(read_fbo_, GL_READ_FRAMEBUFFER, *a);
  AttachColour(blit_fbo_, GL_DRAW_FRAMEBUFFER, *b);
  glDisable(GL_SCISSOR_TEST);
  const bool same = a->width == b->width && a->height == b->height;
  glBlitFramebuffer(0, 0, a->width, a->height, 0, 0, b->width, b->height, GL_COLOR_BUFFER_BIT,
                    same ? GL_NEAREST : GL_LINEAR);
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

int32_t GLDevice::StretchRectPart(DeviceHandle from, const DeviceRect& source, DeviceHandle to,
                                  const DeviceRect& dest) {
  Object* a = Get(from);
  Object* b = Get(to);
  if (!a || !b || a->is_texture || b->is_texture || a->depth || b->depth) return kDeviceInvalidCall;
  if (source.w <= 0 || source.h <= 0 || dest.w <= 0 || dest.h <= 0) return kDeviceInvalidCall;
  if (from == back_) MakeDeferredCopy();
  BeforeWrite(to);
  AttachColour(read_fbo_, GL_READ_FRAMEBUFFER, *a);
  AttachColour(blit_fbo_, GL_DRAW_FRAMEBUFFER, *b);
  glDisable(GL_SCISSOR_TEST);
  const bool same = source.w == dest.w && source.h == dest.h;
  glBlitFramebuffer(source.x, source.y, source.x + source.w, source.y + source.h, dest.x, dest.y, dest.x + dest.w,
                    dest.y + dest.h, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

int32_t GLDevice::SetTexture(uint32_t stage, DeviceHandle texture) {
  if (stage >= textures_.size()) return kDeviceInvalidCall;
  if (texture && !Get(texture)) return kDeviceInvalidCall;
  textures_[stage] = texture;
  return kDeviceOk;
}

int32_t GLDevice::SetRenderTarget(uint32_t index, DeviceHandle surface) {
  if (index >= static_cast<uint32_t>(caps_.simultaneous_rts)) return kDeviceInvalidCall;
  Object* o = Get(surface);
  if (!o || o->is_texture || o->depth) return kDeviceInvalidCall;
  targets_[index] = surface;
  targets_dirty_ = true;
  // As on the original device, a new target 0 resets the viewport to its size.
  viewport_ = DeviceViewport{};
  viewport_.width = o->width;
  viewport_.height = o->height;
  return kDeviceOk;
}

int32_t GLDevice::GetRenderTarget(uint32_t index, DeviceHandle* out) {
  *out = 0;
  if (index >= targets_.size() || !targets_[index]) return kDeviceInvalidCall;
  Object* o = Get(targets_[index]);
  if (o->level0) ++Get(o->level0)->refs; else ++o->refs;
  *out = targets_[index];
  return kDeviceOk;
}

int32_t GLDevice::SetDepthStencil(DeviceHandle surface) {
  if (surface && (!Get(surface) || !Get(surface)->depth)) return kDeviceInvalidCall;
  depth_ = surface;
  targets_dirty_ = true;
  return kDeviceOk;
}

int32_t GLDevice::GetDepthStencil(DeviceHandle* out) {
  *out = 0;
  if (!depth_) return kDeviceInvalidCall;
  ++Get(depth_)->refs;
  *out = depth_;
  return kDeviceOk;
}

void GLDevice::Release(DeviceHandle handle) {
  Object* o = Get(handle);
  if (!o) return;
  if (!o->is_texture && o->level0) {
    handle = o->level0;
    o = Get(handle);
  }
  if (--o->refs > 0) return;
  if (handle == back_ || handle == auto_depth_) {
    o->refs = 1;
    return;
  }
  if (deferred_ && deferred_ == (o->is_texture ? o->level0 : handle)) MakeDeferredCopy();
  if (o->is_texture) {
    Object* s = Get(o->level0);
    for (DeviceHandle& t : textures_)
      if (t == handle) t = 0;
    if (s) Destroy(*s);
    objects_.erase(o->level0);
  } else {
    Destroy(*o);
  }
  for (DeviceHandle& t : targets_)
    if (t == handle) t = 0;
  if (depth_ == handle) depth_ = 0;
  objects_.erase(handle);
  targets_dirty_ = true;
}

int32_t GLDevice::ReadPixels(DeviceHandle surface, int32_t x, int32_t y, int32_t w, int32_t h,
                             std::vector<uint8_t>* out) {
  Object* o = Get(surface);
  if (!o || o->is_texture || o->depth) return kDeviceInvalidCall;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > o->width || y + h > o->height) return kDeviceInvalidCall;
  if (surface == back_) MakeDeferredCopy();
  GLuint resolved = 0;
  if (o->renderbuffer) {
    // A multisampled surface is resolved into a plain one first.
    Object plain;
    plain.width = o->width;
    plain.height = o->height;
    MakeColourSurface(&plain);
    resolved = plain.texture;
    AttachColour(read_fbo_, GL_READ_FRAMEBUFFER, *o);
    AttachColour(blit_fbo_, GL_DRAW_FRAMEBUFFER, plain);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, o->width, o->height, 0, 0, o->width, o->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    AttachColour(read_fbo_, GL_READ_FRAMEBUFFER, plain);
  } else {
    AttachColour(read_fbo_, GL_READ_FRAMEBUFFER, *o);
  }
  out->resize(static_cast<size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out->data());
  if (resolved) glDeleteTextures(1, &resolved);
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

int32_t GLDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  if (deferred_ && (flags & kClearTarget)) {
    Object* source = Get(deferred_);
    Object* back = Get(back_);
    if (targets_[0] == deferred_ && viewport_.x <= 0 && viewport_.y <= 0 &&
        static_cast<int64_t>(viewport_.x) + viewport_.width >= source->width &&
        static_cast<int64_t>(viewport_.y) + viewport_.height >= source->height) {
      // The source's pixels are all about to go: the back buffer takes its
      // storage, as it is, in place of a copy, and the source the back
      // buffer's old storage to be cleared.
      std::swap(source->texture, back->texture);
      deferred_ = 0;
      targets_dirty_ = true;
    } else {
      BeforeWrite(targets_[0]);
    }
  }
  BindDrawTargets();
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  GLbitfield mask = 0;
  if (flags & kClearTarget) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                 (colour >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & kClearZBuffer) && depth_) {
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & kClearStencil) && depth_) {
    glStencilMask(0xFF);
    glClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
  glDisable(GL_SCISSOR_TEST);
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

int32_t GLDevice::SetLight(uint32_t index, const DeviceLight& light) {
  if (index >= kDeviceLights) return kDeviceInvalidCall;
  lighting_.lights[index] = light;
  return kDeviceOk;
}

int32_t GLDevice::LightEnable(uint32_t index, bool on) {
  if (index >= kDeviceLights) return kDeviceInvalidCall;
  lighting_.on[index] = on;
  return kDeviceOk;
}

int32_t GLDevice::SetMaterial(const DeviceMaterial& material) {
  lighting_.material = material;
  return kDeviceOk;
}

void GLDevice::ApplyStates() {
  glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  glDepthRange(viewport_.min_z, viewport_.max_z);
  if (rs_[7]) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
  glDepthFunc(Comparison(rs_[23]));
  glDepthMask(rs_[14] ? GL_TRUE : GL_FALSE);
  glPolygonMode(GL_FRONT_AND_BACK, rs_[8] == 1 ? GL_POINT : rs_[8] == 2 ? GL_LINE : GL_FILL);
  // The flip turns the original platform's clockwise into GL's counter-clockwise.
  if (rs_[22] == 2 || rs_[22] == 3) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(rs_[22] == 2 ? GL_FRONT : GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  if (rs_[27]) glEnable(GL_BLEND); else glDisable(GL_BLEND);
  const uint32_t src = rs_[19], dst = rs_[20];
  GLenum s = BlendFactor(src), d = BlendFactor(dst);
  if (src == 12) { s = GL_SRC_ALPHA; d = GL_ONE_MINUS_SRC_ALPHA; }
  if (src == 13) { s = GL_ONE_MINUS_SRC_ALPHA; d = GL_SRC_ALPHA; }
  glBlendFunc(s, d);
  const uint32_t op = rs_[171];
  glBlendEquation(op == 2 ? GL_FUNC_SUBTRACT : op == 3 ? GL_FUNC_REVERSE_SUBTRACT : op == 4 ? GL_MIN
                  : op == 5 ? GL_MAX : GL_FUNC_ADD);
  const uint32_t write = rs_[168];
  glColorMask(write & 1, (write >> 1) & 1, (write >> 2) & 1, (write >> 3) & 1);
  if (rs_[52]) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(Comparison(rs_[56]), static_cast<GLint>(rs_[57]), rs_[58]);
    glStencilOp(StencilOp(rs_[53]), StencilOp(rs_[54]), StencilOp(rs_[55]));
    glStencilMask(rs_[59]);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  Object* t = Get(textures_[0]);
  Object* level = t ? Get(t->level0) : nullptr;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, level ? level->texture : 0);
}

uint32_t GLDevice::ProgramKey() const {
  uint32_t key = 0;
  const Object* t = Get(textures_[0]);
  if (t && Get(t->level0)) {
    key |= kKeyTextured;
    if (colour_op_ == 2) key |= kKeyColourSelect;
    if (alpha_op_ == 2) key |= kKeyAlphaSelect;
  }
  if (rs_[15]) {
    const uint32_t compare = rs_[25] ? rs_[25] : 8;
    if (compare < 8) key |= compare << kKeyAlphaShift;
  }
  if (rs_[28]) key |= (rs_[35] == 3 ? 1u : rs_[140] == 3 ? 2u : 0u) << kKeyFogShift;
  if (Affine(world_) && Affine(view_) && Affine(projection_)) key |= kKeyAffine;
  return key;
}

bool GLDevice::UseProgram(uint32_t key) {
  Program& p = programs_[key];
  if (!p.id) {
    if (p.failed) return false;
    std::string log;
    const std::string vertex =
        "#version 330 core\n" + VaryingDefine((key & kKeyAffine) != 0) + kShaderDeviceClipGlsl + kVertexShader;
    p.id = GL_LinkProgram(vertex.c_str(), FragmentSource(key).c_str(), &log);
    if (!p.id) {
      p.failed = true;
      return false;
    }
    glUseProgram(p.id);
    glUniform1i(glGetUniformLocation(p.id, "u_texture"), 0);
    p.world = glGetUniformLocation(p.id, "u_world");
    p.view = glGetUniformLocation(p.id, "u_view");
    p.projection = glGetUniformLocation(p.id, "u_projection");
    p.half_pixel = glGetUniformLocation(p.id, "u_half_pixel");
    p.alpha_ref = glGetUniformLocation(p.id, "u_alpha_ref");
    p.fog_colour = glGetUniformLocation(p.id, "u_fog_colour");
    p.fog_range = glGetUniformLocation(p.id, "u_fog_range");
  }
  // Always bound again: other programs may have been used since.
  glUseProgram(p.id);
  const bool all = !p.sent;
  p.sent = true;
  auto matrix = [all](GLint at, DeviceMatrix& sent, const DeviceMatrix& value) {
    if (all || std::memcmp(sent.m, value.m, sizeof value.m) != 0) {
      sent = value;
      glUniformMatrix4fv(at, 1, GL_FALSE, value.m);
    }
  };
  matrix(p.world, p.world_value, world_);
  matrix(p.view, p.view_value, view_);
  matrix(p.projection, p.projection_value, projection_);
  const std::array<float, 2> half = {viewport_.width > 0 ? 1.0f / viewport_.width : 0.0f,
                                     viewport_.height > 0 ? 1.0f / viewport_.height : 0.0f};
  if (all || half != p.half_pixel_value) {
    p.half_pixel_value = half;
    glUniform2f(p.half_pixel, half[0], half[1]);
  }
  // Only the variants that use them have these uniforms.
  if (p.alpha_ref >= 0) {
    const GLint ref = static_cast<GLint>(rs_[24] & 0xFF);
    if (all || ref != p.alpha_ref_value) {
      p.alpha_ref_value = ref;
      glUniform1i(p.alpha_ref, ref);
    }
  }
  if (p.fog_colour >= 0) {
    const uint32_t fc = rs_[34];
    const std::array<float, 4> colour = {((fc >> 16) & 0xFF) / 255.0f, ((fc >> 8) & 0xFF) / 255.0f,
                                         (fc & 0xFF) / 255.0f, 1.0f};
    if (all || colour != p.fog_colour_value) {
      p.fog_colour_value = colour;
      glUniform4f(p.fog_colour, colour[0], colour[1], colour[2], colour[3]);
    }
    std::array<float, 2> range;
    std::memcpy(&range[0], &rs_[36], 4);
    std::memcpy(&range[1], &rs_[37], 4);
    if (all || std::memcmp(range.data(), p.fog_range_value.data(), sizeof range) != 0) {
      p.fog_range_value = range;
      glUniform2f(p.fog_range, range[0], range[1]);
    }
  }
  return true;
}

// The lit program takes every uniform at each draw: lighting and fog are rare
// enough that caching them buys nothing.
bool GLDevice::UseLitProgram(uint32_t fvf) {
  if (!lit_.Program()) {
    if (lit_failed_) return false;
    std::string log;
    lit_failed_ = !lit_.Build(&log);
    if (lit_failed_) return false;
  }
  glUseProgram(lit_.Program());
  glUniformMatrix4fv(lit_.Uniform("u_world"), 1, GL_FALSE, world_.m);
  glUniformMatrix4fv(lit_.Uniform("u_view"), 1, GL_FALSE, view_.m);
  glUniformMatrix4fv(lit_.Uniform("u_projection"), 1, GL_FALSE, projection_.m);
  glUniform2f(lit_.Uniform("u_half_pixel"), viewport_.width > 0 ? 1.0f / viewport_.width : 0.0f,
              viewport_.height > 0 ? 1.0f / viewport_.height : 0.0f);
  glUniform1i(lit_.Uniform("u_alpha_test"), rs_[15] ? static_cast<GLint>(rs_[25] ? rs_[25] : 8) : 0);
  glUniform1i(lit_.Uniform("u_alpha_ref"), static_cast<GLint>(rs_[24] & 0xFF));
  const Object* t = Get(textures_[0]);
  glUniform1i(lit_.Uniform("u_textured"), t && Get(t->level0) ? 1 : 0);
  glUniform1i(lit_.Uniform("u_colour_op"), static_cast<GLint>(colour_op_));
  glUniform1i(lit_.Uniform("u_alpha_op"), static_cast<GLint>(alpha_op_));
  lit_.Upload(lighting_, rs_.data(), view_, projection_, (fvf & kFvfDiffuse) != 0);
  return true;
}

void GLDevice::PrepareUserShader() {
  std::array<GLuint, 8> units{};
  for (uint32_t stage = 0; stage < units.size(); ++stage) {
    Object* t = Get(textures_[stage]);
    Object* s = t ? Get(t->level0) : nullptr;
    units[stage] = s ? s->texture : 0;
  }
  shaders_.Prepare(units, viewport_.width > 0 ? 1.0f / viewport_.width : 0.0f,
                   viewport_.height > 0 ? 1.0f / viewport_.height : 0.0f,
                   rs_[15] ? static_cast<int32_t>(rs_[25] ? rs_[25] : 8) : 0, static_cast<int32_t>(rs_[24] & 0xFF));
}

bool GLDevice::LeavesTargetAsItIs(uint32_t fvf, const void* vertices, uint32_t n, uint32_t stride) const {
  // Added (a blend operation of 1, or an unknown one, which is drawn as 1).
  const uint32_t op = rs_[171];
  if (!rs_[27] || (op >= 2 && op <= 5) || shaders_.Active() || GLLighting_Wanted(rs_.data())) return false;
  // The source weighed by its alpha; the target by one minus it, or one.
  const uint32_t src = rs_[19], dst = rs_[20];
  if (src != 12 && !(src == 5 && (dst == 6 || dst == 2))) return false;
  if ((rs_[7] && rs_[14]) || rs_[52]) return false;
  // Alpha 0 at every pixel: the vertices', times the texture's where it is modulated.
  const Object* t = Get(textures_[0]);
  const bool textured = t && Get(t->level0);
  if (textured && alpha_op_ == kStageOpSelectArg1) return false;
  return EveryVertexClear(fvf, vertices, n, stride);
}

int32_t GLDevice::DrawPrimitiveUP(uint32_t kind, uint32_t count, const void* vertices, uint32_t stride, uint32_t fvf) {
  const uint32_t n = HostDevice_VertexCount(kind, count);
  if (n == 0 || !vertices || stride < (fvf == 0 ? 4u : 12u)) return kDeviceInvalidCall;
  if (LeavesTargetAsItIs(fvf, vertices, n, stride)) return kDeviceOk;
  BeforeWrite(targets_[0]);
  BindDrawTargets();
  ApplyStates();
  lit_active_ = GLLighting_Wanted(rs_.data());
  if (lit_active_) {
    if (!UseLitProgram(fvf)) return kDeviceInvalidCall;
  } else if (!UseProgram(WhiteTakesTheTexture(ProgramKey(), fvf, vertices, n, stride))) {
    return kDeviceInvalidCall;
  }
  if (shaders_.Active()) PrepareUserShader();
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * stride, vertices, GL_STREAM_DRAW);
  // A user vertex format: laid out by its declaration in a vertex array of its own.
  if (fvf == 0 && shaders_.BindDeclaration(static_cast<GLsizei>(stride))) {
    DrawInPieces(kind, n, &unflushed_);
    glBindVertexArray(vao_);
    return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
  }
  uintptr_t offset = 0;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), reinterpret_cast<void*>(offset));
  offset += 12;
  if (fvf & kFvfNormal) {
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), reinterpret_cast<void*>(offset));
    offset += 12;
  } else {
    glDisableVertexAttribArray(3);
    glVertexAttrib3f(3, 0.0f, 0.0f, 0.0f);
  }
  if (fvf & kFvfDiffuse) {
    glEnableVertexAttribArray(1);
    // GL_BGRA as the size reads the bytes in the original platform's order.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(offset));
    offset += 4;
  } else {
    glDisableVertexAttribArray(1);
    glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (fvf & kFvfTex1) {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), reinterpret_cast<void*>(offset));
  } else {
    glDisableVertexAttribArray(2);
    glVertexAttrib2f(2, 0.0f, 0.0f);
  }
  DrawInPieces(kind, n, &unflushed_);
  return glGetError() == GL_NO_ERROR ? kDeviceOk : kDeviceInvalidCall;
}

// Mesa keeps some allocations for the life of the process and would unload
// its driver at exit, leaving them without a module name: the driver stays
// loaded, so the sanitizer build can name them and leave them out.
void KeepDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri") || std::strstr(name, "LLVM") || std::strstr(name, "mesa") ||
                     std::strstr(name, "gallium")))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

#if defined(TINDRAL_SANITIZE)
// The sanitizer's own record of Mesa's dynamic thread-local blocks guesses a
// block's bounds from the bytes before it when the block starts 16 bytes into a
// page; the guess can be a range near address zero, and the leak check's scan
// of it kills the process at exit. The blocks stay reachable from each thread's
// own storage, which is scanned, so the leak check loses nothing without it.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

extern "C" const char* __lsan_default_suppressions() {
  // The system libraries' own: Mesa's, and D-Bus's, which SDL starts on a real display.
  return "leak:libLLVM\nleak:_dri.so\nleak:libgallium\nleak:libglapi\nleak:libEGL_mesa\nleak:libGLX_mesa\n"
         "leak:libdbus-1\n";
}
#endif

std::unique_ptr<IGraphicsDevice> GLDevice_Create(SDL_Window* window, const PresentParams& params, int32_t* hr) {
  *hr = kDeviceInvalidCall;
  if (!window) return nullptr;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return nullptr;
  SDL_GL_MakeCurrent(window, context);
  if (epoxy_gl_version() < 33 || !epoxy_is_desktop_gl()) {
    SDL_GL_DeleteContext(context);
    return nullptr;
  }
  KeepDriverLoaded();
  auto device = std::make_unique<GLDevice>(window, context);
  if (!device->Init(params)) return nullptr;  // the destructor removes the context
  *hr = kDeviceOk;
  return device;
}
