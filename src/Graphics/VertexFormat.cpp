/*
 * Builds vertex layouts one element at a time and keeps vertex buffers in a table of slots. A
 * format goes through Begin, AddElement and End. End computes the device declaration, appends the
 * format to the table and makes its first device handle. Formats leave the table only on reset, so
 * an index, and the id built from it, stays valid until then. Buffers are reached by slot number
 * instead, and a deleted buffer's slot is used again. All of this state lives in
 * Graphics_State().vertex_format.
 */
#include "Graphics/VertexFormat.h"

#include <algorithm>
#include <limits>

#include "Graphics/GraphicsState.h"

namespace {

VertexFormatTableState& FormatSt() { return Graphics_State().vertex_format; }

// The buffer table starts at this many slots and doubles when full: 32, 64, 128.
constexpr int32_t kFirstVertexBufferTable = 32;

}  // namespace

// Takes the table index, not the id: the format with id 0x1000002 is n = 2 here.
int32_t VertexFormat_UserStride(uint32_t n) {
  return n < FormatSt().formats.size() ? FormatSt().formats[n]->stride : 0;
}

// The format's declaration on the current device, made there when missing.
DeviceHandle VertexFormat_UserDeclaration(uint32_t n) {
  if (n >= FormatSt().formats.size()) return 0;
  IGraphicsDevice& device = HostDevice();
  VertexFormat& f = *FormatSt().formats[n];
  // The handle belongs to the device that made it, so another device object means making a new
  // one. A failed creation stores 0, which makes the next call try again.
  if (f.device != &device || !f.decl) {
    DeviceHandle decl = 0;
    if (device.CreateVertexDeclaration(f.declaration, &decl) != kDeviceOk) decl = 0;
    f.device = &device;
    f.decl = decl;
  }
  return f.decl;
}

// Script types count from 1 and Direct3D's from 0, in the same order: kElementFloat3 (3) becomes
// 2.
uint8_t VertexDeclType(int32_t type) { return static_cast<uint8_t>(type - 1); }

uint8_t VertexDeclUsage(int32_t usage) {
  static const uint8_t kUsages[] = {kDeclPosition,   kDeclColor,      kDeclNormal,   kDeclTexCoord, kDeclBlendWeight,
                                    kDeclBlendWeight, kDeclTangent,   kDeclTangent,  kDeclBinormal, kDeclTessFactor,
                                    kDeclPositionT,   kDeclFog,       kDeclDepth,    kDeclSample};
  // Usage 4 reads entry 3, kDeclTexCoord. Numbers outside 1..14 fall back to kDeclSample.
  return usage >= 1 && usage <= kUsageLast ? kUsages[usage - 1] : static_cast<uint8_t>(kDeclSample);
}

// An unknown type counts 0 bytes, so the element after it gets the same offset.
int32_t VertexElement_Size(int32_t type) {
  switch (type) {
    case kElementFloat1: return 4;
    case kElementFloat2: return 8;
    case kElementFloat3: return 12;
    case kElementFloat4: return 16;
    case kElementColour:
    case kElementUByte4: return 4;
    default: return 0;
  }
}

VertexFormat* VertexFormat_Building() { return FormatSt().building.get(); }

bool VertexFormat_Begin() {
  // A second Begin is refused, so the elements gathered so far are kept.
  if (FormatSt().building) return false;
  FormatSt().building = std::make_unique<VertexFormat>();
  FormatSt().next_bit = 1;
  return true;
}

bool VertexFormat_AddElement(int32_t type, int32_t usage) {
  // Each element takes one bit of a 32-bit mask. After the 32nd, the shift below pushes the bit
  // out and leaves 0, which marks the format as full.
  if (!FormatSt().building || FormatSt().next_bit == 0) return false;
  VertexFormat& f = *FormatSt().building;
  VertexElement e;
  // The stride so far is the next offset: a Float3 and then a colour get offsets 0 and 12, and the
  // stride ends at 16.
  e.offset = f.stride;
  e.type = type;
  e.usage = usage;
  e.bit = FormatSt().next_bit;
  f.elements.push_back(e);
  f.count = static_cast<int32_t>(f.elements.size());
  f.mask |= e.bit;
  f.stride = e.offset + VertexElement_Size(type);
  FormatSt().next_bit <<= 1;
  return true;
}

std::vector<DeviceVertexElement> VertexFormat_CreateDeclaration(const VertexFormat& format) {
  std::vector<DeviceVertexElement> out;
  for (size_t i = 0; i < format.elements.size(); ++i) {
    const VertexElement& e = format.elements[i];
    DeviceVertexElement d;
    d.stream = 0;
    d.offset = static_cast<uint16_t>(e.offset);
    d.type = VertexDeclType(e.type);
    d.method = 0;
    d.usage = VertexDeclUsage(e.usage);
    // Counted by usage number, so usages 5 and 6 (both blend weights) count apart.
    d.usage_index = static_cast<uint8_t>(
        std::count_if(format.elements.begin(), format.elements.begin() + static_cast<std::ptrdiff_t>(i),
                      [&](const VertexElement& earlier) { return earlier.usage == e.usage; }));
    out.push_back(d);
  }
  // Direct3D reads entries until it meets this one, so it must come last.
  DeviceVertexElement end;
  end.stream = 0xFF;
  end.type = kDeclUnused;
  out.push_back(end);
  return out;
}

int32_t VertexFormat_End() {
  if (!FormatSt().building) return -1;
  // Moving the format out empties the building slot, which lets the next Begin succeed.
  std::unique_ptr<VertexFormat> f = std::move(FormatSt().building);
  // The size before the push is the new format's index: the third format gets 0x1000002.
  f->id = kVertexFormatBase + static_cast<int32_t>(FormatSt().formats.size());
  f->declaration = VertexFormat_CreateDeclaration(*f);
  FormatSt().formats.push_back(std::move(f));
  const int32_t id = FormatSt().formats.back()->id;
  // The result is not needed here: after a failure, a later call makes the declaration.
  VertexFormat_UserDeclaration(static_cast<uint32_t>(FormatSt().formats.size() - 1));
  return id;
}

VertexFormat* VertexFormat_Get(int32_t id) {
  if (id < kVertexFormatBase) return nullptr;
  // Strips the base bit, 0x1000002 to 2. Ids with higher bits set keep them and fail the range
  // check.
  const int32_t index = id & ~kVertexFormatBase;
  if (index >= static_cast<int32_t>(FormatSt().formats.size())) return nullptr;
  return FormatSt().formats[static_cast<size_t>(index)].get();
}

int32_t VertexFormat_Count() { return static_cast<int32_t>(FormatSt().formats.size()); }

// ---- Buffers --------------------------------------------------------------------

int32_t VertexBuffer_Create(int32_t capacity) {
  capacity = std::max(capacity, 0);
  std::vector<std::unique_ptr<VertexBuffer>>& buffers = FormatSt().buffers;
  size_t slot = 0;
  while (slot < buffers.size() && buffers[slot]) ++slot;
  // The scan stopped at the old size, which is the first of the new empty slots: with 32 in use
  // the table grows to 64 and slot 32 is taken.
  if (slot == buffers.size()) buffers.resize(buffers.empty() ? kFirstVertexBufferTable : buffers.size() * 2);
  auto buffer = std::make_unique<VertexBuffer>();
  buffer->data.assign(static_cast<size_t>(capacity), 0);
  buffer->capacity = capacity;
  buffers[slot] = std::move(buffer);
  return static_cast<int32_t>(slot);
}

VertexBuffer* VertexBuffer_Get(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(FormatSt().buffers.size())) return nullptr;
  return FormatSt().buffers[static_cast<size_t>(id)].get();
}

bool VertexBuffer_Delete(int32_t id) {
  if (!VertexBuffer_Get(id)) return false;
  // The table keeps its size, so the other ids do not move. Pointers got earlier for this id are
  // dead from here on.
  FormatSt().buffers[static_cast<size_t>(id)].reset();
  return true;
}

bool VertexBuffer_Grow(VertexBuffer* buffer, int32_t stride) {
  // With capacity 100, 96 bytes written and a stride of 16, 112 are needed and the buffer grows to
  // 166. The resize may move the bytes, so pointers into data must be fetched again.
  const int64_t needed = static_cast<int64_t>(buffer->write_offset) + stride;
  if (buffer->capacity >= needed) return true;
  // The new size must stay an int32, as the rest of the buffer's arithmetic is.
  const int64_t grown = static_cast<int64_t>(buffer->capacity) + buffer->capacity / 2 + stride;
  if (grown > std::numeric_limits<int32_t>::max()) return false;
  buffer->capacity = static_cast<int32_t>(grown);
  buffer->data.resize(static_cast<size_t>(grown), 0);
  return true;
}

bool VertexBuffer_Freeze(VertexBuffer* buffer) {
  if (!buffer || buffer->frozen || !buffer->format) return false;
  auto device = std::make_unique<D3DVertexBuffer>();
  // Failure returns before anything in the buffer has changed, so it can still be used as it was.
  if (!device->Create(static_cast<uint32_t>(buffer->format->id), buffer->vertex_count, 0)) return false;
  device->Fill(buffer->data.data(), static_cast<size_t>(buffer->write_offset));
  device->write_pos = buffer->vertex_count;
  buffer->device = std::move(device);
  buffer->frozen = true;
  // Done only after Fill has read the bytes. clear alone would keep the memory allocated.
  buffer->data.clear();
  buffer->data.shrink_to_fit();
  return true;
}

// Counts slots, empty ones included, so it bounds a loop over ids and not the number of buffers.
int32_t VertexBuffer_TableSize() { return static_cast<int32_t>(FormatSt().buffers.size()); }

// Also drops a format still under construction. Ids start again from the base, so old ids and
// pointers must not be kept across this.
void VertexFormat_Reset() { FormatSt() = VertexFormatTableState{}; }
