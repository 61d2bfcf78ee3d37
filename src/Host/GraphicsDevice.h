// The drawing device: the Direct3D 9 calls the graphics modules make, in a
// form of our own. Objects are small integer handles (0 is none). Render and
// sampler states keep Direct3D's numbers and values, so the state tables of
// the graphics modules hold as written; the backend translates them.
//
// Backends: OpenGL 3.3 core (Host/GL), a recording one (Host/Recording) that
// keeps every call for tests, and the null one (Host/Null) that HostDevice()
// answers with while none is installed: drawing then does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using DeviceHandle = uint32_t;

// Direct3D result codes the graphics modules test for.
constexpr int32_t kDeviceOk = 0;
constexpr int32_t kDeviceLost = static_cast<int32_t>(0x88760868u);
constexpr int32_t kDeviceNotReset = static_cast<int32_t>(0x88760869u);
constexpr int32_t kDeviceInvalidCall = static_cast<int32_t>(0x8876086Cu);
constexpr int32_t kDeviceOutOfMemory = static_cast<int32_t>(0x8007000Eu);

// Direct3D formats used by the device textures.
enum DeviceFormat : uint32_t {
  kFormatA8R8G8B8 = 21,
  kFormatA4R4G4B4 = 26,
  kFormatD32 = 71,
  kFormatD24S8 = 75,
  kFormatD16 = 80,
  kFormatR16F = 111,
  kFormatR32F = 114,
};

// Memory pools.
enum DevicePool : uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2 };

// Clear flags.
constexpr uint32_t kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4;

// Transform kinds.
enum DeviceTransform : uint32_t { kTransformView = 2, kTransformProjection = 3, kTransformWorld = 256 };

// Texture-stage states and values used for stage 0's blending.
enum DeviceStageState : uint32_t {
  kStageColorOp = 1, kStageColorArg1 = 2, kStageColorArg2 = 3,
  kStageAlphaOp = 4, kStageAlphaArg1 = 5, kStageAlphaArg2 = 6,
};
constexpr uint32_t kStageOpSelectArg1 = 2, kStageOpModulate = 4;
constexpr uint32_t kStageArgDiffuse = 0, kStageArgTexture = 2;

// Primitive kinds.
enum DevicePrimitive : uint32_t {
  kPrimPointList = 1, kPrimLineList = 2, kPrimLineStrip = 3,
  kPrimTriangleList = 4, kPrimTriangleStrip = 5, kPrimTriangleFan = 6,
};

// Flexible vertex formats: position x, y, z first, then the parts named.
constexpr uint32_t kFvfXYZ = 0x002, kFvfNormal = 0x010, kFvfDiffuse = 0x040, kFvfTex1 = 0x100;

// The presentation parameters kept for every reset.
struct PresentParams {
  int32_t back_buffer_width = 0;
  int32_t back_buffer_height = 0;
  uint32_t back_buffer_format = kFormatA8R8G8B8;
  int32_t multisample = 0;        // 0, 2, 4, 8 or 16
  uint32_t swap_effect = 3;       // 1 discard, 3 copy
  bool windowed = true;
  uint32_t depth_format = kFormatD24S8;
  uint32_t interval = 0x80000000u;  // immediate; 0 waits for the vertical sync
};

struct DeviceCaps {
  uint32_t raster_caps = 0;        // fog table 0x100, fog vertex 0x80
  int32_t simultaneous_rts = 1;
  uint32_t vertex_shader_version = 0;
  uint32_t pixel_shader_version = 0;
  int32_t max_texture_size = 4096;
};

struct DeviceMatrix {
  float m[16];
};

struct DeviceRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

struct DeviceViewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
  float min_z = 0.0f, max_z = 1.0f;
};

// ---- User shaders ----
// One uniform of a user shader as the device uploads it: the constant's
// registers (four floats each, one register file per stage, as the original
// platform keeps them) are converted into the GLSL uniform named gl_name.
enum class ShaderValueKind : uint8_t { Float, Int, Bool, Sampler, Other };
struct DeviceShaderConstant {
  std::string name;     // as the shader text names it
  std::string gl_name;  // the uniform of the emitted program (its first element)
  bool vertex = true;
  ShaderValueKind kind = ShaderValueKind::Float;
  int32_t register_index = 0, register_count = 0;
  int32_t rows = 1, columns = 1;  // a matrix's rows and columns as the text declares it
  int32_t elements = 0;           // 0 for a plain value, else the array length
  bool column_major = true;       // each register holds one column of a matrix
};
// The uniforms the shader translation's wrappers add, which the device sets.
constexpr const char* kShaderHalfPixelUniform = "td_half_pixel";  // vec2: 1 / viewport width, height
constexpr const char* kShaderAlphaTestUniform = "td_alpha_test";  // int: 0 off, else the comparison 1..8
constexpr const char* kShaderAlphaRefUniform = "td_alpha_ref";    // int 0..255
// The GLSL function every vertex stage ends with (the fixed pipeline's and the
// user shaders' wrapper): the original platform's clip space to OpenGL's.
constexpr const char* kShaderDeviceClipGlsl = R"(vec4 td_DeviceClip(vec4 clip, vec2 half_pixel) {
  // Pixel centres at whole coordinates, as the original platform has them.
  clip.x += clip.w * half_pixel.x;
  clip.y -= clip.w * half_pixel.y;
  // Row 0 is the top row of what is drawn.
  clip.y = -clip.y;
  // Depth runs 0 to w there, -w to w here.
  clip.z = 2.0 * clip.z - clip.w;
  return clip;
}
)";
struct DeviceShaderDesc {
  std::string vertex_text, fragment_text;  // GLSL 330
  std::vector<DeviceShaderConstant> constants;
};
// Register files of a user shader's stages.
constexpr int32_t kShaderRegisters = 256;
// Where vertex data of a declaration usage and usage index reaches a user
// shader (and the fixed pipeline: position 0, colour 1, texture coordinate 2).
enum DeviceDeclUsage : uint8_t {
  kDeclPosition = 0, kDeclBlendWeight = 1, kDeclBlendIndices = 2, kDeclNormal = 3, kDeclPSize = 4,
  kDeclTexCoord = 5, kDeclTangent = 6, kDeclBinormal = 7, kDeclTessFactor = 8, kDeclPositionT = 9,
  kDeclColor = 10, kDeclFog = 11, kDeclDepth = 12, kDeclSample = 13,
};
int32_t HostDevice_AttributeLocation(uint32_t usage, uint32_t index);
// Declaration types, and one element of a vertex declaration.
enum DeviceDeclType : uint8_t {
  kDeclFloat1 = 0, kDeclFloat2 = 1, kDeclFloat3 = 2, kDeclFloat4 = 3, kDeclD3DColor = 4, kDeclUByte4 = 5,
  kDeclUnused = 17,
};
struct DeviceVertexElement {
  uint16_t stream = 0, offset = 0;
  uint8_t type = kDeclUnused, method = 0, usage = 0, usage_index = 0;
};

// Fixed-function lights and material, members as the original platform has
// them. The ambient colour is render state 139 (0xAARRGGBB).
constexpr uint32_t kRenderStateAmbient = 139;
constexpr uint32_t kDeviceLights = 8;
enum DeviceLightType : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };
struct DeviceColourValue {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};
struct DeviceLight {
  uint32_t type = kLightDirectional;
  DeviceColourValue diffuse, specular, ambient;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float direction[3] = {0.0f, 0.0f, 0.0f};
  float range = 0.0f, falloff = 0.0f;
  float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
  float theta = 0.0f, phi = 0.0f;
};
struct DeviceMaterial {
  DeviceColourValue diffuse, ambient, specular, emissive;
  float power = 0.0f;
};

class IGraphicsDevice {
 public:
  virtual ~IGraphicsDevice() = default;
  virtual const char* Name() const = 0;

  // ---- The device ----
  virtual const DeviceCaps& Caps() const = 0;
  virtual bool MultisampleSupported(int32_t level) const = 0;
  virtual int32_t TestCooperativeLevel() = 0;
  virtual int32_t Reset(const PresentParams& params) = 0;
  virtual int32_t BeginScene() = 0;
  virtual int32_t EndScene() = 0;
  // Shows the back buffer in the window.
  virtual int32_t Present() = 0;
  // Makes ready, without showing anything, what the first Present needs: a
  // software renderer compiles its copy to the window on first use, which may
  // then be done while the first frame waits.
  virtual void PrepareToPresent() {}
  // False for a device that keeps no texture pixels (a test's recording one):
  // image files then need no decoding, only their size.
  virtual bool KeepsPixels() const { return true; }
  // The back buffer's surface (render target 0 after creation and reset).
  virtual DeviceHandle BackBuffer() = 0;
  virtual DeviceHandle AutoDepthStencil() = 0;

  // ---- States ----
  virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual int32_t SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
  virtual int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual int32_t SetTransform(uint32_t kind, const DeviceMatrix& matrix) = 0;
  virtual int32_t SetViewport(const DeviceViewport& viewport) = 0;
  // Lights 0 to 7; a light starts disabled, black, directional.
  virtual int32_t SetLight(uint32_t index, const DeviceLight& light) = 0;
  virtual int32_t LightEnable(uint32_t index, bool on) = 0;
  virtual int32_t SetMaterial(const DeviceMaterial& material) = 0;

  // ---- Textures and surfaces ----
  // usage_rt: a render-target texture (default pool, one level).
  virtual int32_t CreateTexture(int32_t w, int32_t h, int32_t levels, bool usage_rt, uint32_t format,
                                uint32_t pool, DeviceHandle* out) = 0;
  virtual int32_t CreateRenderTarget(int32_t w, int32_t h, uint32_t format, int32_t multisample,
                                     DeviceHandle* out) = 0;
  virtual int32_t CreateDepthStencil(int32_t w, int32_t h, uint32_t format, int32_t multisample,
                                     DeviceHandle* out) = 0;
  // Level 0's surface of a texture (a new reference, released with Release).
  virtual int32_t GetSurfaceLevel(DeviceHandle texture, DeviceHandle* out) = 0;
  // Writes rows of 32-bit (or 16-bit for A4R4G4B4) pixels into a rectangle
  // of a texture's level; the source rows are `pitch` bytes apart.
  virtual int32_t WriteTexture(DeviceHandle texture, int32_t level, int32_t x, int32_t y, int32_t w,
                               int32_t h, const uint8_t* pixels, int32_t pitch) = 0;
  // Copies one surface onto another, scaled, with linear filtering.
  virtual int32_t StretchRect(DeviceHandle from, DeviceHandle to) = 0;
  // The same for a rectangle of one surface onto a rectangle of another.
  virtual int32_t StretchRectPart(DeviceHandle from, const DeviceRect& source, DeviceHandle to,
                                  const DeviceRect& dest) = 0;
  virtual int32_t SetTexture(uint32_t stage, DeviceHandle texture) = 0;
  virtual int32_t SetRenderTarget(uint32_t index, DeviceHandle surface) = 0;
  virtual int32_t GetRenderTarget(uint32_t index, DeviceHandle* out) = 0;
  virtual int32_t SetDepthStencil(DeviceHandle surface) = 0;
  virtual int32_t GetDepthStencil(DeviceHandle* out) = 0;
  // Drops one reference; the object goes when its last reference does.
  virtual void Release(DeviceHandle handle) = 0;
  // Reads a rectangle of a surface as rows of BGRA bytes, the top row first.
  virtual int32_t ReadPixels(DeviceHandle surface, int32_t x, int32_t y, int32_t w, int32_t h,
                             std::vector<uint8_t>* out) = 0;

  // ---- Drawing ----
  // colour as 0xAARRGGBB.
  virtual int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
  // Draws `count` primitives from vertices in memory laid out by the flexible
  // vertex format `fvf`, `stride` bytes apart.
  virtual int32_t DrawPrimitiveUP(uint32_t kind, uint32_t count, const void* vertices, uint32_t stride,
                                  uint32_t fvf) = 0;

  // ---- User shaders (a backend without them refuses every call) ----
  // Makes a program from GLSL texts; *log receives the reasons of a failure.
  virtual int32_t CreateShader(const DeviceShaderDesc& desc, DeviceHandle* out, std::string* log) {
    *out = 0;
    (void)desc;
    *log = "shaders are not supported by this device";
    return kDeviceInvalidCall;
  }
  // Draws go through this program from now on; 0 goes back to the fixed pipeline.
  virtual int32_t SetShader(DeviceHandle shader) { return shader == 0 ? kDeviceOk : kDeviceInvalidCall; }
  // Writes `count` registers of four floats from `first` into the register
  // file of the vertex or the pixel stage of the current shader.
  virtual int32_t SetShaderConstants(bool vertex, int32_t first, const float* values, int32_t count) {
    (void)vertex, (void)first, (void)values, (void)count;
    return kDeviceInvalidCall;
  }

  // ---- Vertex declarations (user vertex formats) ----
  // The elements end with the marker {stream 0xFF, type kDeclUnused}.
  virtual int32_t CreateVertexDeclaration(const std::vector<DeviceVertexElement>& elements, DeviceHandle* out) {
    (void)elements;
    *out = 0;
    return kDeviceInvalidCall;
  }
  // A draw with flexible format 0 reads its vertices as this declaration says.
  virtual int32_t SetVertexDeclaration(DeviceHandle declaration) {
    return declaration == 0 ? kDeviceOk : kDeviceInvalidCall;
  }
};

// Installs the device (not owned); null puts back the null device, which is
// also the one at start and after the process reset.
void HostDevice_Set(IGraphicsDevice* device);
IGraphicsDevice& HostDevice();
// Whether a device other than the null one is installed.
bool HostDevice_Installed();
IGraphicsDevice& HostDevice_Null();

// How many vertices `count` primitives of `kind` take.
uint32_t HostDevice_VertexCount(uint32_t kind, uint32_t count);
