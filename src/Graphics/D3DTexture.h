// Device textures: one record per device texture, made from a size (a plain
// texture padded to powers of two, or a render target of the exact size),
// from 32-bit pixels, from a "RAW " image or from an image file. A record
// keeps a CPU copy of its pixels so it can be uploaded again without reading
// the device back. An image file may also wait to be made until first bound
// or read (the container's texture pages). Also the stack of render targets
// that surfaces and views draw into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Host/GraphicsDevice.h"

// Record flags.
constexpr uint32_t kTextureDirty = 1;     // a render target drawn into since its last resolve
constexpr uint32_t kTextureDefaultPool = 8;
constexpr uint32_t kTextureManagedPool = 16;

// Format codes kept in a record.
constexpr int32_t kTextureFormatARGB = 6;
constexpr int32_t kTextureFormatARGB16 = 11;  // A4R4G4B4

// An image file whose device texture is made when first needed.
struct D3DTexturePending;

struct D3DTexture {
  int32_t format = 0;
  uint32_t size = 0;   // bits 0-12 width - 1, 13-25 height - 1, 26-31 levels - 1
  uint32_t flags = 0;
  DeviceHandle texture = 0;
  DeviceHandle surface = 0;  // drawn into or copied from
  DeviceHandle depth = 0;    // a render target's depth-stencil surface
  bool render_target = false;
  std::vector<uint8_t> cpu;  // the CPU copy; empty for an image the decoders made
  // A render target's copy is all zero until something is uploaded into it
  // (which a target rarely is): it is allocated then.
  bool cpu_deferred = false;
  std::shared_ptr<D3DTexturePending> pending;  // set until the device texture is made

  int32_t Width() const { return static_cast<int32_t>(size & 0x1FFF) + 1; }
  int32_t Height() const { return static_cast<int32_t>((size >> 13) & 0x1FFF) + 1; }
  int32_t Levels() const { return static_cast<int32_t>(size >> 26) + 1; }
  int32_t BytesPerPixel() const { return format == kTextureFormatARGB16 ? 2 : 4; }
};

// The seven words a creator fills for its caller.
struct D3DImageInfo {
  int32_t width = 0, height = 0, depth = 0, mip_levels = 0, format = 0, resource_type = 0, file_format = 0;
};

D3DTexture* D3DTexture_Create(int32_t w, int32_t h, int32_t levels, bool render_target, int32_t format);
D3DTexture* D3DTexture_CreateFromPixels(const uint8_t* pixels, int32_t w, int32_t h, D3DImageInfo* info,
                                        int32_t format);
// An image in memory: "RAW " or a file the image decoders read. The caller's
// bytes are not changed.
D3DTexture* D3DTexture_CreateFromMemory(const uint8_t* data, size_t size, D3DImageInfo* info, int32_t format,
                                        uint32_t flags);
// As D3DTexture_CreateFromMemory for a PNG, but only its header is read now:
// the record has its size at once and its device texture is made when first
// bound or read (D3DTexture_Make). Any other image is made at once.
D3DTexture* D3DTexture_CreateDeferred(const uint8_t* data, size_t size, D3DImageInfo* info, int32_t format,
                                      uint32_t flags);
// Starts decoding a deferred record's image on a worker thread.
void D3DTexture_Prefetch(D3DTexture* record);
// Makes a deferred record's device texture now (waiting for its decoding when
// a worker has it); nothing for any other record. An image that fails to decode
// leaves the record without a device texture, with "Image load failed: ..." logged.
void D3DTexture_Make(D3DTexture* record);
// One bounded step of making a deferred record's texture before it is needed:
// starts its decoding, or moves up to pixel_budget pixels (whole rows, at least
// one; none with a budget of 0: the decoded image is only taken) of its decoded
// image to the device, the last of them making it. The
// pixels moved, 0 while it waits for its decoding, -1 when nothing more can be
// done ahead (made, or left for its first use: a failure, a stretched image).
int64_t D3DTexture_MakeAhead(D3DTexture* record, int64_t pixel_budget);
// Whether the record's device texture has been made (always, but for a deferred one).
bool D3DTexture_IsMade(const D3DTexture* record);
// Whether a deferred record's image was handed to a worker to decode.
bool D3DTexture_DecodeStarted(const D3DTexture* record);
// Its image decoded ahead and held, waiting to be moved to the device.
bool D3DTexture_DecodedAhead(const D3DTexture* record);
bool D3DTexture_Upload(D3DTexture* record, int32_t level, int32_t w, int32_t h, const uint8_t* pixels);
bool D3DTexture_UpdateRect(D3DTexture* record, int32_t x, int32_t y, int32_t w, int32_t h);
void D3DTexture_Resolve(D3DTexture* record);
void D3DTexture_Bind(int32_t stage, D3DTexture* record);
void D3DTexture_Free(D3DTexture* record);
int32_t D3DTexture_MaxSize();
// The padded side: the power of two at or above n, at most the largest size.
int32_t D3DTexture_PaddedSize(int32_t n);
// Every record alive, newest first.
std::vector<D3DTexture*> D3DTexture_All();
// How many times the bound texture changed, and the last one bound.
int32_t D3DTexture_SwitchCount();
void D3DTexture_ResetStateCache();
// Frees every record (the process reset and the device's release).
void D3DTexture_FreeAll();

// The render-target stack: 8 levels.
constexpr int32_t kRenderTargetLevels = 8;
bool RenderTarget_Push();
bool RenderTarget_Pop();
void RenderTarget_PopAll();
bool RenderTarget_Set(int32_t index, D3DTexture* record);
int32_t RenderTarget_Depth();
