// User vertex formats and vertex buffers: the format under construction, the
// table of finished formats (ids from 0x1000000, never freed) with their
// device declarations, and the table of vertex buffers that scripts fill
// element by element, draw through the batch, or freeze into a device buffer
// of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics/Batcher.h"
#include "Host/GraphicsDevice.h"

// Element types and usages as scripts number them.
enum VertexElementType : int32_t {
  kElementFloat1 = 1, kElementFloat2, kElementFloat3, kElementFloat4, kElementColour, kElementUByte4
};
enum VertexElementUsage : int32_t {
  kUsagePosition = 1, kUsageColour, kUsageNormal, kUsageTexCoord, kUsageLast = 14
};
constexpr int32_t kVertexFormatBase = 0x1000000;

struct VertexElement {
  int32_t offset = 0;
  int32_t type = 0;
  int32_t usage = 0;
  uint32_t bit = 0;
};

struct VertexFormat {
  int32_t id = 0;
  int32_t count = 0;
  std::vector<VertexElement> elements;
  uint32_t mask = 0;
  int32_t stride = 0;
  // The declaration, made on the device it names (again when it changes).
  std::vector<DeviceVertexElement> declaration;
  IGraphicsDevice* device = nullptr;
  DeviceHandle decl = 0;
};

struct VertexBuffer {
  std::vector<uint8_t> data;  // empty once frozen
  int32_t capacity = 0;
  int32_t write_offset = 0;
  uint32_t written = 0;
  int32_t vertex_count = 0;
  bool frozen = false;
  VertexFormat* format_writing = nullptr;
  VertexFormat* format = nullptr;
  std::unique_ptr<D3DVertexBuffer> device;
};

int32_t VertexElement_Size(int32_t type);

// ---- Formats ----
// The format under construction, or null.
VertexFormat* VertexFormat_Building();
bool VertexFormat_Begin();
// Adds an element to the format under construction; false when there is none
// or it holds 32 elements already.
bool VertexFormat_AddElement(int32_t type, int32_t usage);
// Finishes the format under construction: its id, or -1 without one.
int32_t VertexFormat_End();
VertexFormat* VertexFormat_Get(int32_t id);
// The declaration's entries with the end marker.
std::vector<DeviceVertexElement> VertexFormat_CreateDeclaration(const VertexFormat& format);
int32_t VertexFormat_Count();
// The stride of user format n (0 for none), and its declaration on the current
// device, made there when missing (0 for none).
int32_t VertexFormat_UserStride(uint32_t n);
DeviceHandle VertexFormat_UserDeclaration(uint32_t n);

// ---- Buffers ----
int32_t VertexBuffer_Create(int32_t capacity);
VertexBuffer* VertexBuffer_Get(int32_t id);
bool VertexBuffer_Delete(int32_t id);
// Room for one more vertex: capacity + capacity / 2 + stride when it is short.
bool VertexBuffer_Grow(VertexBuffer* buffer, int32_t stride);
// Moves the finished contents into a device buffer; false for a buffer that is
// frozen already or was never finished.
bool VertexBuffer_Freeze(VertexBuffer* buffer);
int32_t VertexBuffer_TableSize();

// Back to no formats and no buffers (the process reset).
void VertexFormat_Reset();
