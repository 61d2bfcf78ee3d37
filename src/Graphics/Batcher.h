// The batcher: every 2D draw reserves its vertices here and writes them in
// place; one open batch keyed by primitive, texture and vertex format is
// drawn as one call when the key changes or render state is pending. Pool
// buffers rest three whole frames after a frame used them. Also the five
// transform matrices with the half-pixel correction, the world-transform
// builders and stack, the projections and the port, the target clear and the
// built-in image table.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Host/GraphicsDevice.h"

struct D3DTexture;

// Vertex formats: flexible values, or kUserFormatBase + n for a user format.
constexpr uint32_t kFormatColour = 0x42;           // x, y, z, colour
constexpr uint32_t kFormatTextured = 0x142;        // x, y, z, colour, u, v
constexpr uint32_t kFormatNormalTextured = 0x152;  // x, y, z, nx, ny, nz, colour, u, v
constexpr uint32_t kUserFormatBase = 0x1000000;

struct VertexColour {
  float x, y, z;
  uint32_t colour;
};
struct VertexTextured {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct VertexNormalTextured {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(VertexColour) == 16 && sizeof(VertexTextured) == 24 && sizeof(VertexNormalTextured) == 36);

int32_t Graphics_VertexStride(uint32_t format);

// Buffer flags.
constexpr uint32_t kBufferLocked = 1, kBufferDynamic = 2, kBufferLockedThisFrame = 4;

// One vertex buffer with its write state. The device draws from memory, so
// the buffer's storage is ours.
// Zeroed storage the process touches only where it is written: a new
// buffer's pages cost no faults until vertices go there. Elements added by a
// resize are left as the allocation gave them, all zero in a fresh vector.
// A large one is mapped from the system whatever the C heap's settings: the
// heap's calloc clears (and so faults in) every page of memory it had before.
template <class T>
struct ZeroedAllocator {
  static constexpr size_t kMappedFrom = size_t{64} << 10;
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) >= kMappedFrom) {
      void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) >= kMappedFrom) munmap(p, n * sizeof(T));
    else std::free(p);
  }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  bool operator==(const ZeroedAllocator&) const { return true; }
  bool operator!=(const ZeroedAllocator&) const { return false; }
};

using VertexMemory = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

struct D3DVertexBuffer {
  uint32_t flags = 0;
  uint32_t format = 0;
  int32_t stride = 0;
  int32_t lock_start = 0;
  int32_t write_pos = 0;
  int32_t capacity = 0;
  uint8_t* mapped = nullptr;
  uint64_t frame = 0;
  VertexMemory memory;

  bool Create(uint32_t format, int32_t count, uint32_t flags);
  void Fill(const void* data, size_t bytes);
  void Lock();
  void Unlock();
  void Release();
};

// ---- The batch ----
void* Graphics_AllocVerts(int32_t primitive, D3DTexture* texture, uint32_t format, int32_t count);
void Graphics_ReturnVerts(int32_t count);
void Graphics_DrawVertexBuffer(int32_t primitive, int32_t count, D3DTexture* texture, D3DVertexBuffer* buffer);
void Graphics_DrawQuadImmediate(D3DTexture* texture, float x1, float y1, float x2, float y2, float tu1, float tv1,
                                float tu2, float tv2, uint32_t colour);
// Called once per frame after the last draw.
void VertexPool_NextFrame();
D3DVertexBuffer* VertexPool_Find(int32_t count, uint32_t format);
// Makes the storage of the first pool buffers of textured vertices present
// now, at the device's start: a frame that first draws a busy room would
// otherwise map it and fault in each of its pages as vertices reach them.
void VertexPool_Warm();

// For the debug overlay and tests.
int32_t Graphics_DrawCallCount();
void Graphics_ResetDrawCallCount();
int32_t Graphics_TextureSwapCount();
void Graphics_ResetTextureSwapCount();
int32_t VertexPool_Size();
uint64_t VertexPool_FrameCounter();
const D3DVertexBuffer* Batch_OpenBuffer();
// Draws the open batch and sends the pending states (Graphics_Flush).
void Batch_Flush();
int32_t Batch_OpenPrimitive();

// Clears: flags 1 colour, 2 depth, 4 stencil; colour 0xAABBGGRR.
void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
void Graphics_ClearDepth();

// ---- Matrices: 0 view, 1 projection, 2 world, 3 world x view, 4 world x view x projection ----
void Graphics_GetMatrix(int32_t index, DeviceMatrix* out);
void Graphics_SetMatrix(int32_t index, const DeviceMatrix& m);
// Puts back a matrix read with Graphics_GetMatrix, without a second correction.
void Graphics_RestoreMatrix(int32_t index, const DeviceMatrix& m);

struct Vec3 {
  float x, y, z;
};
void Matrix_Identity(DeviceMatrix* out);
void Matrix_Multiply(DeviceMatrix* out, const DeviceMatrix& a, const DeviceMatrix& b);
void Matrix_LookAt(DeviceMatrix* out, Vec3 eye, Vec3 target, Vec3 up);
void Matrix_PerspectiveFov(DeviceMatrix* out, float fov, float aspect, float near_z, float far_z);
void Matrix_Perspective(DeviceMatrix* out, float w, float h, float near_z, float far_z);
void Matrix_Ortho(DeviceMatrix* out, float w, float h, float near_z, float far_z);
void Matrix_RotationX(DeviceMatrix* out, float degrees);
void Matrix_RotationY(DeviceMatrix* out, float degrees);
void Matrix_RotationZ(DeviceMatrix* out, float degrees);
void Matrix_RotationAxis(DeviceMatrix* out, Vec3 axis, float degrees);
void Vec3_Normalise(Vec3* v);
Vec3 Vec3_Normalised(Vec3 v);

// World transforms: set replaces the world, add applies after it.
void Transform_SetIdentity();
void Transform_SetTranslation(float x, float y, float z);
void Transform_SetScaling(float x, float y, float z);
void Transform_SetRotationX(float degrees);
void Transform_SetRotationY(float degrees);
void Transform_SetRotationZ(float degrees);
void Transform_SetRotationAxis(float x, float y, float z, float degrees);
void Transform_AddTranslation(float x, float y, float z);
void Transform_AddScaling(float x, float y, float z);
void Transform_AddRotationX(float degrees);
void Transform_AddRotationY(float degrees);
void Transform_AddRotationZ(float degrees);
void Transform_AddRotationAxis(float x, float y, float z, float degrees);
void Transform_Vertex(double* x, double* y, double* z);

// The world-matrix stack: 51 entries.
constexpr int32_t kTransformStackSize = 51;
void TransformStack_Clear();
bool TransformStack_Empty();
bool TransformStack_Push();
bool TransformStack_Pop();
bool TransformStack_Top();
bool TransformStack_Discard();

// ---- Projections, view area and port ----
void Graphics_SetProjection(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz);
void Graphics_SetProjectionExt(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy,
                               float uz, float angle, float aspect, float near_z, float far_z);
void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle);
void Graphics_SetViewArea(float x, float y, float w, float h, float angle);
void Graphics_SetPort(int32_t x, int32_t y, int32_t w, int32_t h);
void Graphics_SetScreenSize(int32_t w, int32_t h);

struct ViewArea {
  float x = -1.0f, y = -1.0f, w = -1.0f, h = -1.0f, angle = -1.0f;
};
struct Port {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
ViewArea Graphics_GetViewArea();
Port Graphics_GetPort();
bool Graphics_GetOrthographic();
bool Graphics_GetCustom2DProjection();
void Graphics_SetCustom2DProjection(bool on);
// The half-pixel flag (cleared only while a drawn clear runs).
bool Graphics_HalfPixel();

// The depth written into every 2D vertex.
void Graphics_SetDepth(float z);
float Graphics_GetDepth();

// ---- The built-in images: u32 count, then {u32 size, u32 offset} ----
void Graphics_SetBuiltinImages(const uint8_t* table, size_t size);
D3DTexture* Graphics_CreateBuiltinTexture(int32_t i);
// The built-in image's file bytes; false when the table has none for i.
bool Graphics_BuiltinImageBytes(int32_t i, const uint8_t** data, size_t* size);

// The stage the batch texture is bound to (a user shader's base sampler).
void Graphics_SetBaseTextureStage(uint32_t stage);
