/*
 * Collects vertices into pooled buffers, draws them in batches, and keeps the matrices, viewport
 * and built-in images that drawing uses. Graphics_AllocVerts hands out room in the open batch or,
 * when the new vertices cannot join it, flushes and takes a buffer from the pool; Batch_Flush
 * draws the filled range through DrawBatch. Changing a matrix or the viewport flushes first, so
 * vertices are drawn under the settings they were made for. The state lives in the one
 * BatcherState behind BatcherSt(), and VertexPool_NextFrame must run between frames so that used
 * buffers are rewound and rested.
 */
#include "Graphics/Batcher.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/MemoryAdvice.h"
#include "Core/ScriptError.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Graphics/VertexFormat.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr int32_t kPoolMinimumManual = 4096;
// A format drawn in every frame cycles through four buffers: each rests three
// whole frames after the frame that used it.
constexpr size_t kWarmBuffers = 4;

BatcherState& BatcherSt() { return Graphics_State().batcher; }

DeviceMatrix IdentityMatrix() {
  DeviceMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// Entry (row, column) of a matrix, both 1-based as in m11 to m44.
float& At(DeviceMatrix& m, int row, int column) { return m.m[(row - 1) * 4 + (column - 1)]; }

// Neighbouring primitives in these kinds share vertices, so a second strip appended to the first
// would be joined to it by stray triangles or lines. Graphics_AllocVerts therefore never extends
// them.
bool Strip(int32_t primitive) { return primitive == kPrimLineStrip || primitive == kPrimTriangleStrip || primitive == kPrimTriangleFan; }

// Callers may name the three common layouts by their vertex size in bytes; any other value is
// taken as a full format already.
uint32_t FullFormat(uint32_t format) {
  switch (format) {
    case 16: return kFormatColour;
    case 24: return kFormatTextured;
    case 36: return kFormatNormalTextured;
    default: return format;
  }
}

// Ten vertices of a triangle list give 3 triangles, with one vertex left over, and a four-vertex
// strip gives 2. A strip too short for one primitive gives 0 or less, which DrawBatch drops.
int32_t PrimitiveCount(int32_t primitive, int32_t n) {
  switch (primitive) {
    case kPrimPointList: return n;
    case kPrimLineList: return n / 2;
    case kPrimLineStrip: return n - 1;
    case kPrimTriangleList: return n / 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return n - 2;
    default: return n;
  }
}

void BindBase(D3DTexture* texture) { D3DTexture_Bind(BatcherSt().base_stage, texture); }

// Draws n vertices from lock_start on. An unknown primitive is counted as n by PrimitiveCount and
// then drawn as a point list, so the count and the kind agree. A user format goes to the device as
// a vertex declaration with fvf 0.
void DrawBatch(D3DVertexBuffer* buffer, int32_t primitive, int32_t n) {
  IGraphicsDevice& device = HostDevice();
  int32_t count = PrimitiveCount(primitive, n);
  if (count < 1 || !buffer) return;
  if (primitive < 1 || primitive > 6) primitive = kPrimPointList;
  buffer->Unlock();
  const uint32_t fvf = buffer->format >= kUserFormatBase ? 0 : buffer->format;
  if (fvf == 0 && VertexFormat_Count() > 0)
    device.SetVertexDeclaration(VertexFormat_UserDeclaration(buffer->format - kUserFormatBase));
  const uint8_t* start = buffer->memory.data() + static_cast<size_t>(buffer->lock_start) * buffer->stride;
  device.DrawPrimitiveUP(static_cast<uint32_t>(primitive), static_cast<uint32_t>(count), start,
                          static_cast<uint32_t>(buffer->stride), fvf);
  ++BatcherSt().draw_calls;
}

}  // namespace

void Batch_Flush() {
  BatcherState::Batch& batch = BatcherSt().batch;
  if (batch.primitive != -1 && batch.buffer) {
    // A swap is counted against the last batch drawn, so consecutive batches with the same texture
    // count once however many flushes lie between them.
    if (batch.texture != BatcherSt().last_batch_texture) {
      ++BatcherSt().texture_swaps;
      BatcherSt().last_batch_texture = batch.texture;
    }
    BindBase(batch.texture);
    DrawBatch(batch.buffer, batch.primitive, batch.buffer->write_pos - batch.buffer->lock_start);
    // With manual clears the buffer is marked full, so the next batch takes another buffer instead
    // of appending to this one.
    if (Display_State().manual_clear) batch.buffer->write_pos = batch.buffer->capacity;
  }
  batch.primitive = -1;
  batch.stride = 0;
  batch.texture = nullptr;
  // The next reservation locks again from the buffer's write position.
  batch.buffer = nullptr;
  batch.mapped = nullptr;
  // Runs after the draw, and also when no batch was open: the batch had to be drawn with the
  // states it was collected under before pending ones take effect.
  RenderState_Apply();
}

namespace {

// Moves a warm block of exactly `bytes` into `memory`; false when none is spare.
bool TakeWarm(size_t bytes, VertexMemory* memory) {
  std::vector<VertexMemory>& warm = BatcherSt().warm;
  for (size_t i = 0; i < warm.size(); ++i) {
    // Only an exact size will do, so a warm block serves requests of the one size VertexPool_Warm
    // made it for.
    if (warm[i].size() != bytes) continue;
    *memory = std::move(warm[i]);
    warm.erase(warm.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

// Faults in every page of a block, still all zero.
void MakePresent(VertexMemory* block) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uint8_t* data = block->data();
  // The start is rounded up and the end down to page borders, as madvise wants an aligned start.
  // With 4096-byte pages, a block from 0x1010 to 0x4010 gives 0x2000 to 0x4000. A block without a
  // whole page inside goes to the loop below.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + block->size()) & ~(page - 1);
  if (end > first && madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite) == 0) return;
  // A kernel without it: a write of the zero already there brings each page in.
  volatile uint8_t* bytes = data;
  for (size_t i = 0; i < block->size(); i += page) bytes[i] = 0;
}

void FatalBuffer() { Error_Fatal("Fatel Error: Can not create vertex buffer"); }

// Sizes in bytes must fit an int32: a request beyond that is a creation failure.
bool SizeFits(int32_t count, int32_t stride) {
  // Multiplied in 64 bits so the test itself cannot overflow: 100 million vertices of 24 bytes
  // make 2.4 billion bytes and are refused. A stride of 0 is refused too.
  return count >= 0 && stride > 0 &&
         static_cast<int64_t>(count) * stride <= static_cast<int64_t>(std::numeric_limits<int32_t>::max());
}

D3DVertexBuffer* NewBuffer(uint32_t format, int32_t count) {
  auto buffer = std::make_unique<D3DVertexBuffer>();
  if (!buffer->Create(format, std::max(count, BatcherSt().pool_minimum), kBufferDynamic)) {
    FatalBuffer();
    return nullptr;
  }
  // The pool owns the buffer through a unique_ptr, so the plain pointer handed out stays valid
  // when the vector grows.
  BatcherSt().pool.push_back(std::move(buffer));
  return BatcherSt().pool.back().get();
}

// Slot 0 is the view, 1 the projection and 2 the world; 3 becomes world times view and 4 that
// times projection. Slot 4 is built from 3, so the order is fixed.
void Recompute() {
  Matrix_Multiply(&BatcherSt().matrices[3], BatcherSt().matrices[2], BatcherSt().matrices[0]);
  Matrix_Multiply(&BatcherSt().matrices[4], BatcherSt().matrices[3], BatcherSt().matrices[1]);
}

// Vectors are rows, so multiplying t on the right applies it after the present world. After a
// translation by 10, adding a scaling by 2 takes x = 1 to (1 + 10) * 2 = 22.
void SetWorldTimes(const DeviceMatrix& t) {
  DeviceMatrix out;
  Matrix_Multiply(&out, BatcherSt().matrices[2], t);
  Graphics_SetMatrix(2, out);
}

DeviceMatrix Translation(float x, float y, float z) {
  DeviceMatrix m = IdentityMatrix();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

DeviceMatrix Scaling(float x, float y, float z) {
  DeviceMatrix m = IdentityMatrix();
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

// The eye looks straight along z at the point it stands over, and the angle only turns the up
// vector, rolling the picture about its centre.
void SetView(float cx, float cy, float eye_z, float a) {
  DeviceMatrix view;
  Matrix_LookAt(&view, {cx, cy, eye_z}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  Graphics_SetMatrix(0, view);
}

// The ortho and perspective forms of a 2D view, shared by the view area.
void BuildOrtho(float x, float y, float w, float h, float angle) {
  // The eye stands over the middle of the area, and the negated height passed to Matrix_Ortho
  // makes y grow downwards. For a 640 by 480 area at the origin, the point (0, 0) is (-320, -240)
  // from the centre and lands at (-1, 1), the top left corner.
  const float a = -angle * 3.1415927f / 180.0f;
  SetView(x + w / 2, y + h / 2, -16000.0f, a);
  Graphics_SetProjectionRange(true, 1.0f, 32000.0f);
  BatcherSt().orthographic = true;
  DeviceMatrix projection;
  Matrix_Ortho(&projection, w, -h, 1.0f, 32000.0f);
  Graphics_SetMatrix(1, projection);
}

void BuildPerspective(float x, float y, float w, float h, float angle) {
  // The eye stands w away from the plane z = 0, and the projection is 1 wide at distance 1, so
  // that plane shows exactly w by h units. With w = 640, a point 320 right of the centre projects
  // to 2 * 320 / 640 = 1, the right edge.
  const float a = -angle * kDegToRad;
  SetView(x + w / 2, y + h / 2, -w, a);
  Graphics_SetProjectionRange(false, 1.0f, 32000.0f);
  BatcherSt().orthographic = false;
  DeviceMatrix projection;
  Matrix_Perspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
  Graphics_SetMatrix(1, projection);
}

// Clears by drawing a square over the whole target, so the states and matrices it changes are
// saved first and put back at the end. Targets that are absent are skipped, and the handles
// obtained here are released after the last draw.
void ManualClear(uint32_t argb, float depth, uint32_t flags) {
  IGraphicsDevice& device = HostDevice();
  const int32_t usable = std::min(Display_State().rt_count, 4);
  DeviceHandle targets[4] = {};
  int32_t count = 0;
  for (int32_t i = 0; i < usable; ++i) {
    DeviceHandle t = 0;
    if (device.GetRenderTarget(static_cast<uint32_t>(i), &t) == kDeviceOk && t) targets[count++] = t;
  }
  DeviceHandle depth_surface = 0;
  if (device.GetDepthStencil(&depth_surface) != kDeviceOk) depth_surface = 0;
  DeviceMatrix saved[3] = {BatcherSt().matrices[0], BatcherSt().matrices[1], BatcherSt().matrices[2]};
  RenderState_Save();
  RenderState_Set(1, 1);
  RenderState_Set(9, 8);
  RenderState_Set(12, 0);
  RenderState_Set(5, 0);
  RenderState_Set(21, 0);
  RenderState_Set(8, 0);
  RenderState_Set(24, (flags & kClearTarget) ? 15 : 0);
  RenderState_Set(4, (flags & kClearZBuffer) ? 1 : 0);
  // With the shift on, Graphics_SetMatrix would move the identity projection by half a pixel and
  // the square would miss an edge.
  BatcherSt().half_pixel = false;
  const DeviceMatrix identity = IdentityMatrix();
  for (int32_t i = 0; i < 3; ++i) Graphics_SetMatrix(i, identity);
  // With several targets, each one is bound alone in slot 0 and gets its own square. The depth
  // surface goes with the first, so depth is written in that pass only.
  if (count > 1) {
    RenderTarget_Push();
    for (int32_t i = 1; i < usable; ++i) device.SetRenderTarget(static_cast<uint32_t>(i), 0);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (count > 1) {
      device.SetRenderTarget(0, targets[i]);
      device.SetDepthStencil(i == 0 ? depth_surface : 0);
    }
    auto* v = static_cast<VertexColour*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 16, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int32_t k = 0; k < 4; ++k) v[k] = {corners[k][0], corners[k][1], depth, argb};
    // Each square must be drawn before the next pass binds another target.
    Graphics_Flush();
  }
  if (count > 1) RenderTarget_Pop();
  for (int32_t i = 0; i < count; ++i) device.Release(targets[i]);
  if (depth_surface) device.Release(depth_surface);
  RenderState_Restore();
  // The stored matrices come back exactly as they were, without a second correction.
  for (int32_t i = 0; i < 3; ++i) Graphics_SetMatrix(i, saved[i]);
  BatcherSt().half_pixel = true;
}

}  // namespace

// ---- Vertex formats and buffers ----

int32_t Graphics_VertexStride(uint32_t format) {
  // Adds up the sizes of the parts the format bits name: 0x142 is 12 for the position, 4 for the
  // colour and 8 for the texture coordinates, 24 in all. A format without any of these bits gives
  // 0, which SizeFits refuses.
  if (format >= kUserFormatBase) return VertexFormat_UserStride(format - kUserFormatBase);
  int32_t stride = 0;
  if (format & 0x002) stride += 12;
  if (format & 0x004) stride += 16;
  if (format & 0x010) stride += 12;
  if (format & 0x040) stride += 4;
  if (format & 0x100) stride += 8;
  return stride;
}

bool D3DVertexBuffer::Create(uint32_t new_format, int32_t count, uint32_t new_flags) {
  format = new_format;
  stride = Graphics_VertexStride(format);
  frame = 0;
  lock_start = write_pos = 0;
  mapped = nullptr;
  if (!SizeFits(count, stride)) {
    capacity = 0;
    return false;
  }
  capacity = count;
  const size_t bytes = static_cast<size_t>(count) * stride;
  if (!TakeWarm(bytes, &memory)) {
    // A fresh vector: its new elements are zero without being written.
    decltype(memory)().swap(memory);
    memory.resize(bytes);
  }
  flags = (new_flags & kBufferDynamic) ? kBufferDynamic : 0;
  return true;
}

void D3DVertexBuffer::Fill(const void* data, size_t bytes) {
  // Copies to the start of the memory and cuts off what does not fit; a locked buffer is left
  // alone.
  if ((flags & kBufferLocked) || !data) return;
  const size_t n = std::min(bytes, memory.size());
  std::memcpy(memory.data(), data, n);
}

void D3DVertexBuffer::Lock() {
  if (flags & kBufferLocked) return;
  // The new range starts behind what earlier batches of the frame wrote. The this-frame flag
  // outlives Unlock, and VertexPool_NextFrame uses it to find the buffers to rewind.
  lock_start = write_pos;
  flags |= kBufferLocked | kBufferLockedThisFrame;
  mapped = memory.data() + static_cast<size_t>(write_pos) * stride;
}

void D3DVertexBuffer::Unlock() {
  // lock_start and write_pos stay as they are, since DrawBatch unlocks first and then draws from
  // lock_start.
  flags &= ~kBufferLocked;
  mapped = nullptr;
}

void D3DVertexBuffer::Release() {
  Unlock();
  memory.clear();
  memory.shrink_to_fit();
  capacity = write_pos = lock_start = 0;
}

// ---- The batch ----

void* Graphics_AllocVerts(int32_t primitive, D3DTexture* texture, uint32_t format, int32_t count) {
  BatcherState::Batch& batch = BatcherSt().batch;
  if (count < 0) count = 0;
  D3DVertexBuffer* open = batch.buffer;
  // Vertices join the open batch only if primitive and texture match, the kind is not a strip,
  // room is left and no state change waits. The format is compared with the stride in bytes, so
  // layouts named by their size can continue. The sum is made in 64 bits so a huge count cannot
  // wrap.
  const bool continues = open && batch.primitive == primitive && batch.texture == texture &&
                         static_cast<int32_t>(format) == batch.stride && !Strip(primitive) &&
                         static_cast<int64_t>(open->write_pos) + count <= open->capacity && !RenderState_Pending();
  if (!continues) {
    // A page not made yet decodes on a worker while the open batch is drawn.
    if (texture && !D3DTexture_IsMade(texture)) D3DTexture_Prefetch(texture);
    Graphics_Flush();
    const uint32_t full = FullFormat(format);
    const int32_t stride = Graphics_VertexStride(full);
    D3DVertexBuffer* buffer = SizeFits(count, stride) ? VertexPool_Find(count, full) : nullptr;
    if (!buffer) {
      FatalBuffer();
      return nullptr;
    }
    batch.primitive = primitive;
    batch.texture = texture;
    batch.stride = stride;
    batch.buffer = buffer;
    buffer->Lock();
    batch.mapped = buffer->mapped;
    open = buffer;
  }
  // mapped points at lock_start, not at the start of the buffer, so the offset counts from there:
  // lock_start 100, write_pos 106 and stride 24 give 144 bytes.
  uint8_t* out = batch.mapped + static_cast<size_t>(open->write_pos - open->lock_start) * batch.stride;
  open->write_pos += count;
  return out;
}

void Graphics_ReturnVerts(int32_t count) {
  // For callers that reserved more than they filled: the tail is given back, and the flush draws
  // just what lies between lock_start and write_pos.
  BatcherState::Batch& batch = BatcherSt().batch;
  // Never below the batch's start: the next reservation would write before it.
  if (batch.buffer)
    batch.buffer->write_pos = std::max(batch.buffer->lock_start, batch.buffer->write_pos - std::max(count, 0));
}

void Graphics_DrawVertexBuffer(int32_t primitive, int32_t count, D3DTexture* texture, D3DVertexBuffer* buffer) {
  Graphics_Flush();
  BindBase(texture);
  if (!buffer || count <= 0) return;
  // A count beyond the buffer's vertices would draw from memory it does not own.
  DrawBatch(buffer, primitive, std::min(count, buffer->capacity - buffer->lock_start));
}

void Graphics_DrawQuadImmediate(D3DTexture* texture, float x1, float y1, float x2, float y2, float tu1, float tv1,
                                float tu2, float tv2, uint32_t colour) {
  // Goes straight to the device without a flush, so vertices still waiting in the batch are drawn
  // after this quad. Draw_calls does not count it.
  BindBase(texture);
  const VertexTextured quad[4] = {{x1, y1, 0, colour, tu1, tv1},
                                  {x2, y1, 0, colour, tu2, tv1},
                                  {x2, y2, 0, colour, tu2, tv2},
                                  {x1, y2, 0, colour, tu1, tv2}};
  HostDevice().DrawPrimitiveUP(kPrimTriangleFan, 2, quad, sizeof(VertexTextured), kFormatTextured);
}

D3DVertexBuffer* VertexPool_Find(int32_t count, uint32_t format) {
  // The frame stamp changes only in VertexPool_NextFrame, so within a frame a buffer can serve
  // batch after batch until it is full. One used in frame 10 is stamped 10 and fits again once the
  // counter reaches 14, because 10 + 3 must be below it.
  for (auto& buffer : BatcherSt().pool)
    if (buffer->format == format && buffer->capacity - buffer->write_pos >= count &&
        buffer->frame + 3 < BatcherSt().frame_counter)
      return buffer.get();
  return NewBuffer(format, count);
}

void VertexPool_Warm() {
  std::vector<VertexMemory>& warm = BatcherSt().warm;
  // Must equal the size D3DVertexBuffer::Create asks for with the textured format and the pool
  // minimum, or TakeWarm finds no match.
  const size_t bytes = static_cast<size_t>(BatcherSt().pool_minimum) * Graphics_VertexStride(kFormatTextured);
  while (warm.size() < kWarmBuffers) {
    VertexMemory block;
    block.resize(bytes);
    MakePresent(&block);
    warm.push_back(std::move(block));
  }
}

void VertexPool_NextFrame() {
  for (auto& buffer : BatcherSt().pool) {
    if ((buffer->flags & kBufferLocked) && buffer->mapped) buffer->Unlock();
    // Only buffers locked during this frame are rewound and stamped, and the stamp is taken before
    // the counter moves on. Unused buffers keep their older stamp and stay available.
    if (buffer->flags & kBufferLockedThisFrame) {
      buffer->write_pos = 0;
      buffer->frame = BatcherSt().frame_counter;
      buffer->flags &= ~kBufferLockedThisFrame;
    }
  }
  ++BatcherSt().frame_counter;
  // Vertices still in an open batch are dropped here without being drawn, so the frame's last
  // flush has to come earlier.
  BatcherSt().batch = BatcherState::Batch{};
  if (Display_State().manual_clear) BatcherSt().pool_minimum = kPoolMinimumManual;
}

int32_t Graphics_DrawCallCount() { return BatcherSt().draw_calls; }
void Graphics_ResetDrawCallCount() { BatcherSt().draw_calls = 0; }
int32_t Graphics_TextureSwapCount() { return BatcherSt().texture_swaps; }
void Graphics_ResetTextureSwapCount() { BatcherSt().texture_swaps = 0; }
int32_t VertexPool_Size() { return static_cast<int32_t>(BatcherSt().pool.size()); }
uint64_t VertexPool_FrameCounter() { return BatcherSt().frame_counter; }
const D3DVertexBuffer* Batch_OpenBuffer() { return BatcherSt().batch.buffer; }
int32_t Batch_OpenPrimitive() { return BatcherSt().batch.primitive; }

// ---- Clears ----

void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
  if (flags == 0) return;
  Graphics_Flush();
  // Swaps the lowest and third bytes and keeps the other two: 0x80112233 becomes 0x80332211.
  const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  if (Display_State().manual_clear) {
    // The drawn clear goes without the current shader, which comes back after.
    Shader_Suspend(true);
    ManualClear(argb, depth, flags);
    Shader_Suspend(false);
    return;
  }
  HostDevice().Clear(flags & (kClearTarget | kClearZBuffer | kClearStencil), argb, 1.0f, 0);
  (void)stencil;
}

void Graphics_ClearDepth() { Graphics_Clear(0, 1.0f, 0, 6); }

// ---- Matrices ----

void Graphics_GetMatrix(int32_t index, DeviceMatrix* out) {
  if (index >= 0 && index < 5) *out = BatcherSt().matrices[index];
}

void Graphics_SetMatrix(int32_t index, const DeviceMatrix& m) {
  // Slots 3 and 4 are products that Recompute fills, so they can be read but not set.
  if (index < 0 || index > 2) return;
  Graphics_Flush();
  DeviceMatrix stored = m;
  // Moves the projection by half a pixel. Clip space is 2 wide, so on a 640-wide port a pixel is 2
  // / 640 and the shift 1 / 640. The port must be set before the projection, and an empty port is
  // skipped because it would divide by zero.
  if (index == 1 && BatcherSt().half_pixel && BatcherSt().port.w != 0 && BatcherSt().port.h != 0) {
    stored.m[12] = static_cast<float>(static_cast<double>(stored.m[12]) - 1.0 / BatcherSt().port.w);
    stored.m[13] = static_cast<float>(static_cast<double>(stored.m[13]) + 1.0 / BatcherSt().port.h);
  }
  BatcherSt().matrices[index] = stored;
  Recompute();
  HostDevice().SetTransform(index == 0 ? kTransformView : index == 1 ? kTransformProjection : kTransformWorld, stored);
  if (index == 1) Graphics_UpdateFogRange();
  Shader_MatrixChanged();
}

void Graphics_RestoreMatrix(int32_t index, const DeviceMatrix& m) {
  // A projection read back with Graphics_GetMatrix already holds the half-pixel shift, so it is
  // stored here without adding a second one.
  const bool half = BatcherSt().half_pixel;
  BatcherSt().half_pixel = false;
  Graphics_SetMatrix(index, m);
  BatcherSt().half_pixel = half;
}

void Matrix_Identity(DeviceMatrix* out) { *out = IdentityMatrix(); }

void Matrix_Multiply(DeviceMatrix* out, const DeviceMatrix& a, const DeviceMatrix& b) {
  // The product is built in a local, so out may be the same matrix as a or b.
  DeviceMatrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = sum;
    }
  *out = r;
}

void Vec3_Normalise(Vec3* v) {
  const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // A zero vector is left as it is instead of being divided into NaN.
  if (length == 0.0f) return;
  v->x /= length;
  v->y /= length;
  v->z /= length;
}

Vec3 Vec3_Normalised(Vec3 v) {
  Vec3_Normalise(&v);
  return v;
}

namespace {
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

void Matrix_LookAt(DeviceMatrix* out, Vec3 eye, Vec3 target, Vec3 up) {
  // y is rebuilt from z and x, so up need not be square to the view direction. It must not be
  // parallel to it, though: the cross product would be zero and leave no x axis.
  const Vec3 z = Vec3_Normalised({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  const Vec3 x = Vec3_Normalised(Cross(Vec3_Normalised(up), z));
  const Vec3 y = Vec3_Normalised(Cross(z, x));
  DeviceMatrix m{};
  At(m, 1, 1) = x.x, At(m, 1, 2) = y.x, At(m, 1, 3) = z.x;
  At(m, 2, 1) = x.y, At(m, 2, 2) = y.y, At(m, 2, 3) = z.y;
  At(m, 3, 1) = x.z, At(m, 3, 2) = y.z, At(m, 3, 3) = z.z;
  At(m, 4, 1) = -Dot(eye, x), At(m, 4, 2) = -Dot(eye, y), At(m, 4, 3) = -Dot(eye, z), At(m, 4, 4) = 1.0f;
  *out = m;
}

void Matrix_PerspectiveFov(DeviceMatrix* out, float fov, float aspect, float n, float f) {
  // fov is in radians and spans the height, while aspect is width over height. Depth n maps to 0
  // and depth f to 1, so the two must differ.
  const float h = 1.0f / std::tan(fov / 2);
  DeviceMatrix m{};
  At(m, 1, 1) = h / aspect;
  At(m, 2, 2) = h;
  At(m, 3, 3) = f / (f - n);
  At(m, 3, 4) = 1.0f;
  At(m, 4, 3) = -n * f / (f - n);
  *out = m;
}

void Matrix_Perspective(DeviceMatrix* out, float w, float h, float n, float f) {
  DeviceMatrix m{};
  // w and h are the size of the visible area at distance n, so at twice that distance twice as
  // much fits in.
  At(m, 1, 1) = 2 * n / w;
  At(m, 2, 2) = 2 * n / h;
  At(m, 3, 3) = f / (f - n);
  At(m, 3, 4) = 1.0f;
  At(m, 4, 3) = -n * f / (f - n);
  *out = m;
}

void Matrix_Ortho(DeviceMatrix* out, float w, float h, float n, float f) {
  DeviceMatrix m{};
  At(m, 1, 1) = 2 / w;
  At(m, 2, 2) = 2 / h;
  At(m, 3, 3) = 1 / (f - n);
  At(m, 4, 3) = n / (n - f);
  At(m, 4, 4) = 1.0f;
  *out = m;
}

void Matrix_RotationX(DeviceMatrix* out, float degrees) {
  const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  DeviceMatrix m = IdentityMatrix();
  At(m, 2, 2) = c, At(m, 2, 3) = -s, At(m, 3, 2) = s, At(m, 3, 3) = c;
  *out = m;
}

void Matrix_RotationY(DeviceMatrix* out, float degrees) {
  const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  DeviceMatrix m = IdentityMatrix();
  At(m, 1, 1) = c, At(m, 1, 3) = s, At(m, 3, 1) = -s, At(m, 3, 3) = c;
  *out = m;
}

void Matrix_RotationZ(DeviceMatrix* out, float degrees) {
  // With row vectors, 90 degrees takes (1, 0) to (0, -1), which is upwards where y grows down.
  const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  DeviceMatrix m = IdentityMatrix();
  At(m, 1, 1) = c, At(m, 1, 2) = -s, At(m, 2, 1) = s, At(m, 2, 2) = c;
  *out = m;
}

void Matrix_RotationAxis(DeviceMatrix* out, Vec3 axis, float degrees) {
  // For the same angle this turns the opposite way from the three functions above, which is why
  // the Transform_ callers pass -degrees. The axis may have any length except zero.
  Vec3_Normalise(&axis);
  const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a), t = 1 - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  DeviceMatrix m = IdentityMatrix();
  At(m, 1, 1) = c + x * x * t, At(m, 1, 2) = x * y * t + s * z, At(m, 1, 3) = x * z * t - s * y;
  At(m, 2, 1) = x * y * t - s * z, At(m, 2, 2) = c + y * y * t, At(m, 2, 3) = y * z * t + s * x;
  At(m, 3, 1) = x * z * t + s * y, At(m, 3, 2) = y * z * t - s * x, At(m, 3, 3) = c + z * z * t;
  *out = m;
}

// ---- World transforms ----

void Transform_SetIdentity() { Graphics_SetMatrix(2, IdentityMatrix()); }
void Transform_SetTranslation(float x, float y, float z) { Graphics_SetMatrix(2, Translation(x, y, z)); }
void Transform_SetScaling(float x, float y, float z) { Graphics_SetMatrix(2, Scaling(x, y, z)); }

void Transform_SetRotationX(float degrees) {
  DeviceMatrix m;
  Matrix_RotationX(&m, degrees);
  Graphics_SetMatrix(2, m);
}
void Transform_SetRotationY(float degrees) {
  DeviceMatrix m;
  Matrix_RotationY(&m, degrees);
  Graphics_SetMatrix(2, m);
}
void Transform_SetRotationZ(float degrees) {
  DeviceMatrix m;
  Matrix_RotationZ(&m, degrees);
  Graphics_SetMatrix(2, m);
}
void Transform_SetRotationAxis(float x, float y, float z, float degrees) {
  DeviceMatrix m;
  Matrix_RotationAxis(&m, {x, y, z}, -degrees);
  Graphics_SetMatrix(2, m);
}

void Transform_AddTranslation(float x, float y, float z) { SetWorldTimes(Translation(x, y, z)); }
void Transform_AddScaling(float x, float y, float z) { SetWorldTimes(Scaling(x, y, z)); }
void Transform_AddRotationX(float degrees) {
  DeviceMatrix m;
  Matrix_RotationX(&m, degrees);
  SetWorldTimes(m);
}
void Transform_AddRotationY(float degrees) {
  DeviceMatrix m;
  Matrix_RotationY(&m, degrees);
  SetWorldTimes(m);
}
void Transform_AddRotationZ(float degrees) {
  DeviceMatrix m;
  Matrix_RotationZ(&m, degrees);
  SetWorldTimes(m);
}
void Transform_AddRotationAxis(float x, float y, float z, float degrees) {
  DeviceMatrix m;
  Matrix_RotationAxis(&m, {x, y, z}, -degrees);
  SetWorldTimes(m);
}

void Transform_Vertex(double* x, double* y, double* z) {
  DeviceMatrix& w = BatcherSt().matrices[2];
  // The inputs are copied first because each result needs all three and overwrites one of them.
  const double px = *x, py = *y, pz = *z;
  *x = px * At(w, 1, 1) + py * At(w, 2, 1) + pz * At(w, 3, 1) + At(w, 4, 1);
  *y = px * At(w, 1, 2) + py * At(w, 2, 2) + pz * At(w, 3, 2) + At(w, 4, 2);
  *z = px * At(w, 1, 3) + py * At(w, 2, 3) + pz * At(w, 3, 3) + At(w, 4, 3);
}

void TransformStack_Clear() { BatcherSt().world_top = -1; }
bool TransformStack_Empty() { return BatcherSt().world_top < 0; }

bool TransformStack_Push() {
  // world_top is the index of the newest entry and -1 when the stack is empty. A full stack
  // refuses the push and keeps its contents.
  if (BatcherSt().world_top >= kTransformStackSize - 1) return false;
  BatcherSt().world_stack[++BatcherSt().world_top] = BatcherSt().matrices[2];
  return true;
}

bool TransformStack_Pop() {
  if (BatcherSt().world_top < 0) return false;
  Graphics_SetMatrix(2, BatcherSt().world_stack[BatcherSt().world_top--]);
  return true;
}

bool TransformStack_Top() {
  if (BatcherSt().world_top < 0) return false;
  // Puts the saved world back but keeps the entry, unlike TransformStack_Pop;
  // TransformStack_Discard removes it without touching the world.
  Graphics_SetMatrix(2, BatcherSt().world_stack[BatcherSt().world_top]);
  return true;
}

bool TransformStack_Discard() {
  if (BatcherSt().world_top < 0) return false;
  --BatcherSt().world_top;
  return true;
}

// ---- Projections ----

void Graphics_SetProjection(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz) {
  DeviceMatrix view;
  Matrix_LookAt(&view, {ex, ey, ez}, {tx, ty, tz}, {ux, uy, uz});
  Graphics_SetMatrix(0, view);
}

void Graphics_SetProjectionExt(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy,
                               float uz, float angle, float aspect, float near_z, float far_z) {
  Graphics_SetProjection(ex, ey, ez, tx, ty, tz, ux, uy, uz);
  Graphics_SetProjectionRange(false, near_z, far_z);
  BatcherSt().orthographic = false;
  DeviceMatrix projection;
  Matrix_PerspectiveFov(&projection, angle * kDegToRad, aspect, near_z, far_z);
  Graphics_SetMatrix(1, projection);
  BatcherSt().custom_2d = false;
}

void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  BuildOrtho(x, y, w, h, angle);
  BatcherSt().custom_2d = true;
}

void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  BuildPerspective(x, y, w, h, angle);
  BatcherSt().custom_2d = false;
}

void Graphics_SetViewArea(float x, float y, float w, float h, float angle) {
  // The area is stored for Graphics_GetViewArea, and custom_2d is left as it was. Perspective
  // needs both 3D mode and the perspective setting.
  BatcherSt().view = {x, y, w, h, angle};
  if (Graphics_Get3DMode() && Graphics_GetPerspective()) BuildPerspective(x, y, w, h, angle);
  else BuildOrtho(x, y, w, h, angle);
}

void Graphics_SetPort(int32_t x, int32_t y, int32_t w, int32_t h) {
  Graphics_Flush();
  BatcherSt().port = {x, y, w, h};
  Graphics_SetDeviceViewport(x, y, w, h);
}

void Graphics_SetScreenSize(int32_t w, int32_t h) {
  w = std::min(w, Display_GetWidth());
  h = std::min(h, Display_GetHeight());
  if (w == BatcherSt().screen_w && h == BatcherSt().screen_h) return;
  BatcherSt().screen_w = w;
  BatcherSt().screen_h = h;
  Graphics_Flush();
  // The port comes before the view area, because the projection's half-pixel shift is worked out
  // from the port's size.
  Graphics_SetPort(0, 0, w, h);
  Graphics_SetViewArea(0, 0, static_cast<float>(w), static_cast<float>(h), 0);
}

ViewArea Graphics_GetViewArea() { return BatcherSt().view; }
Port Graphics_GetPort() { return BatcherSt().port; }
bool Graphics_GetOrthographic() { return BatcherSt().orthographic; }
bool Graphics_GetCustom2DProjection() { return BatcherSt().custom_2d; }
void Graphics_SetCustom2DProjection(bool on) { BatcherSt().custom_2d = on; }
bool Graphics_HalfPixel() { return BatcherSt().half_pixel; }

void Graphics_SetDepth(float z) {
  BatcherSt().depth = Graphics_Get3DMode() ? std::clamp(z, -16000.0f, 16000.0f) : 0.0f;
}
float Graphics_GetDepth() { return BatcherSt().depth; }

// ---- Built-in images ----

void Graphics_SetBuiltinImages(const uint8_t* table, size_t size) {
  // The bytes are copied, so the caller's table need not stay alive. A null table counts as empty
  // whatever its size says.
  BatcherSt().builtin_images.assign(table, table + (table ? size : 0));
}

bool Graphics_BuiltinImageBytes(int32_t i, const uint8_t** data, size_t* size) {
  const std::vector<uint8_t>& t = BatcherSt().builtin_images;
  // The table starts with a count, followed by 8 bytes per image: its length, then its offset from
  // the table's start. Image 2 has them at bytes 20 and 24. A word past the end reads as 0, so an
  // empty table has no images.
  auto word = [&](size_t at) {
    uint32_t v = 0;
    if (at + 4 <= t.size()) std::memcpy(&v, &t[at], 4);
    return v;
  };
  *data = nullptr;
  *size = 0;
  const uint32_t count = word(0);
  // Entries outside the table's bytes count as missing, like an index past the count.
  if (i < 0 || static_cast<uint32_t>(i) >= count || 4 + (static_cast<size_t>(i) + 1) * 8 > t.size()) return false;
  const uint32_t bytes = word(4 + static_cast<size_t>(i) * 8), offset = word(8 + static_cast<size_t>(i) * 8);
  // Added in 64 bits, since a large offset plus a length could wrap around in 32 and pass the
  // test.
  if (static_cast<uint64_t>(offset) + bytes > t.size()) return false;
  *data = t.data() + offset;
  *size = bytes;
  return bytes > 0;
}

D3DTexture* Graphics_CreateBuiltinTexture(int32_t i) {
  D3DImageInfo info;
  const uint8_t* data = nullptr;
  size_t size = 0;
  Graphics_BuiltinImageBytes(i, &data, &size);
  return D3DTexture_CreateFromMemory(data, size, &info, kTextureFormatARGB, 0);
}

// Stages from 8 up fall back to 0. The value takes effect the next time BindBase binds a texture.
void Graphics_SetBaseTextureStage(uint32_t stage) { BatcherSt().base_stage = stage < 8 ? stage : 0; }
