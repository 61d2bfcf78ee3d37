#include "Graphics/D3DTexture.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "Base/Console.h"
#include "Graphics/Display.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/ImageDecodeJobs.h"
#include "Graphics/ImageFile.h"
#include "Graphics/RenderState.h"

struct D3DTexturePending {
  const uint8_t* data = nullptr;  // the image file, in the container
  size_t size = 0;
  uint32_t pool = 0;
  ImageDecodeTicket job;  // set once a worker was asked to decode it
  // Made ahead of its first draw: the decoded image taken from the job and the
  // rows of it the device texture holds already.
  bool taken = false;
  bool ok = false;
  std::string error;
  ImageFileResult image;
  int32_t rows_done = 0;
};

namespace {

constexpr int32_t kMaxSize = 4096;

D3DTextureState& TexSt() { return Graphics_State().d3d_texture; }

uint32_t FormatOfCode(int32_t code) {
  switch (code) {
    case 0: return 0xFFFFFFFFu;
    case 1: return 0x31545844;  // "DXT1" .. "DXT5"
    case 2: return 0x32545844;
    case 3: return 0x33545844;
    case 4: return 0x34545844;
    case 5: return 0x35545844;
    case 6: return kFormatA8R8G8B8;
    case 7: return kFormatD32;
    case 8: return kFormatD24S8;
    case 9: return kFormatR16F;
    case 10: return kFormatR32F;
    case 11: return kFormatA4R4G4B4;
    default: return static_cast<uint32_t>(code);
  }
}

uint32_t PackSize(int32_t w, int32_t h, int32_t levels) {
  return (static_cast<uint32_t>(w - 1) & 0x1FFF) | ((static_cast<uint32_t>(h - 1) & 0x1FFF) << 13) |
         ((static_cast<uint32_t>(levels - 1) & 0x3F) << 26);
}

D3DTexture* Link(std::unique_ptr<D3DTexture> record) {
  TexSt().records.push_front(std::move(record));
  return TexSt().records.front().get();
}

void ReleaseObjects(IGraphicsDevice& device, D3DTexture* record) {
  if (record->surface) device.Release(record->surface);
  if (record->depth) device.Release(record->depth);
  if (record->texture) device.Release(record->texture);
  record->surface = record->depth = record->texture = 0;
}

// Makes a render target's zero-filled CPU copy when it is first written.
void EnsureCpuCopy(D3DTexture* record) {
  if (!record->cpu_deferred) return;
  record->cpu_deferred = false;
  record->cpu.assign(static_cast<size_t>(record->Width()) * record->Height() * record->BytesPerPixel(), 0);
}

// Pushes the whole of level 0 from the CPU copy.
bool WriteLevel0(D3DTexture* record) {
  if (!record->texture) return false;
  const int32_t pitch = record->Width() * record->BytesPerPixel();
  return HostDevice().WriteTexture(record->texture, 0, 0, 0, record->Width(), record->Height(), record->cpu.data(),
                              pitch) == kDeviceOk;
}

// An image the decoders read becomes a texture of the padded size, the image
// stretched over it as the platform's loader did.
std::vector<uint8_t> StretchToPadded(const ImageFileResult& image, int32_t pw, int32_t ph) {
  std::vector<uint8_t> out(static_cast<size_t>(pw) * ph * 4);
  for (int32_t y = 0; y < ph; ++y) {
    const float fy = std::max(0.0f, (y + 0.5f) * image.height / ph - 0.5f);
    const int32_t y0 = std::min(static_cast<int32_t>(fy), image.height - 1);
    const int32_t y1 = std::min(y0 + 1, image.height - 1);
    const float ty = fy - static_cast<float>(y0);
    for (int32_t x = 0; x < pw; ++x) {
      const float fx = std::max(0.0f, (x + 0.5f) * image.width / pw - 0.5f);
      const int32_t x0 = std::min(static_cast<int32_t>(fx), image.width - 1);
      const int32_t x1 = std::min(x0 + 1, image.width - 1);
      const float tx = fx - static_cast<float>(x0);
      for (int32_t c = 0; c < 4; ++c) {
        auto at = [&](int32_t px, int32_t py) {
          return static_cast<float>(image.pixels[(static_cast<size_t>(py) * image.width + px) * 4 + c]);
        };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
        out[(static_cast<size_t>(y) * pw + x) * 4 + c] = static_cast<uint8_t>(top + (bottom - top) * ty + 0.5f);
      }
    }
  }
  return out;
}

// Takes a PNG's bands into a new texture when the image needs no stretching;
// declines otherwise, so the caller decodes it whole.
class PngBandsToTexture : public ImageFileBands {
 public:
  PngBandsToTexture(IGraphicsDevice* device, D3DTexture* record, uint32_t pool)
      : device_(device), record_(record), pool_(pool) {}
  bool Begin(int32_t w, int32_t h) override {
    if (D3DTexture_PaddedSize(w) != w || D3DTexture_PaddedSize(h) != h) return false;
    if (device_->CreateTexture(w, h, 1, false, kFormatA8R8G8B8, pool_, &record_->texture) != kDeviceOk) {
      RunnerConsole().Output("CreateTexture failed - %08x\n", static_cast<uint32_t>(kDeviceOutOfMemory));
      failed = true;
      return false;
    }
    started = true;
    width = w;
    height = h;
    return true;
  }
  bool Rows(int32_t y, int32_t count, const uint8_t* pixels) override {
    device_->WriteTexture(record_->texture, 0, 0, y, width, count, pixels, width * 4);
    return true;
  }
  int32_t width = 0, height = 0;
  bool started = false, failed = false;

 private:
  IGraphicsDevice* device_;
  D3DTexture* record_;
  uint32_t pool_;
};

D3DTexture* CreateFromRaw(const uint8_t* data, size_t size, D3DImageInfo* info) {
  if (size < 16) return nullptr;
  uint32_t w, h, kind;
  std::memcpy(&w, data + 4, 4);
  std::memcpy(&h, data + 8, 4);
  std::memcpy(&kind, data + 12, 4);
  if (kind > 1 || !ImageFile_SizeOk(w, h)) return nullptr;
  const uint64_t bpp = kind == 0 ? 4 : 2;
  if (size - 16 < uint64_t{w} * h * bpp) return nullptr;  // the header promises more than there is
  info->width = static_cast<int32_t>(w);
  info->height = static_cast<int32_t>(h);
  info->depth = kind == 0 ? 32 : 16;
  info->mip_levels = 0;
  info->format = kind == 0 ? kTextureFormatARGB : kTextureFormatARGB16;
  info->resource_type = -1;
  info->file_format = info->format;
  // Converted in a copy: the caller may load the same bytes again.
  std::vector<uint8_t> pixels(data + 16, data + 16 + uint64_t{w} * h * bpp);
  if (kind == 0) {
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  } else {
    for (size_t i = 0; i + 2 <= pixels.size(); i += 2) {
      const uint16_t v = static_cast<uint16_t>(pixels[i] | (pixels[i + 1] << 8));
      const uint16_t r = static_cast<uint16_t>(((v & 0xF) << 12) | ((v & 0xF0) << 4) | ((v >> 4) & 0xF0) | (v >> 12));
      pixels[i] = static_cast<uint8_t>(r);
      pixels[i + 1] = static_cast<uint8_t>(r >> 8);
    }
  }
  D3DTexture* record = D3DTexture_Create(info->width, info->height, 0, false, info->format);
  if (record) D3DTexture_Upload(record, 0, info->width, info->height, pixels.data());
  return record;
}

void FillFileInfo(D3DImageInfo* info, int32_t width, int32_t height, int32_t format, ImageFileFormat file_format) {
  info->width = width;
  info->height = height;
  info->depth = 1;
  info->mip_levels = 1;
  info->format = format;
  info->resource_type = 3;  // a texture
  info->file_format = static_cast<int32_t>(file_format);
}

void SetFileRecord(D3DTexture* record, int32_t width, int32_t height, int32_t format, uint32_t pool) {
  record->format = format;
  record->size = PackSize(std::min(width, 0x2000), std::min(height, 0x2000), 1);
  record->flags = pool == kPoolDefault ? kTextureDefaultPool : kTextureManagedPool;
}

// A texture of the padded size holding the decoded image, stretched over it
// when the image is of another size.
bool MakeFromImage(IGraphicsDevice* device, D3DTexture* record, const ImageFileResult& image, uint32_t pool) {
  const int32_t pw = D3DTexture_PaddedSize(image.width), ph = D3DTexture_PaddedSize(image.height);
  if (device->CreateTexture(pw, ph, 1, false, kFormatA8R8G8B8, pool, &record->texture) != kDeviceOk) {
    RunnerConsole().Output("CreateTexture failed - %08x\n", static_cast<uint32_t>(kDeviceOutOfMemory));
    return false;
  }
  if (pw == image.width && ph == image.height) {
    device->WriteTexture(record->texture, 0, 0, 0, pw, ph, image.pixels.data(), pw * 4);
  } else {
    const std::vector<uint8_t> padded = StretchToPadded(image, pw, ph);
    device->WriteTexture(record->texture, 0, 0, 0, pw, ph, padded.data(), pw * 4);
  }
  return true;
}

// Decodes an image file into the record's new device texture: through the
// worker's job when there is one, else here. False, with the failure logged,
// when it cannot be made.
bool MakeFromFile(IGraphicsDevice* device, D3DTexture* record, const uint8_t* data, size_t size, uint32_t pool,
                  const ImageDecodeTicket& job, int32_t* width, int32_t* height, ImageFileFormat* file_format) {
  std::string error;
  ImageFileResult image;
  // A device without pixels gets a texture of the PNG's padded size, undecoded.
  if (!job && !device->KeepsPixels() && ImageFile_PngSize(data, size, width, height)) {
    *file_format = ImageFileFormat::Png;
    if (device->CreateTexture(D3DTexture_PaddedSize(*width), D3DTexture_PaddedSize(*height), 1, false,
                              kFormatA8R8G8B8, pool, &record->texture) == kDeviceOk)
      return true;
    RunnerConsole().Output("CreateTexture failed - %08x\n", static_cast<uint32_t>(kDeviceOutOfMemory));
    return false;
  }
  // A job not yet started goes first to the workers: the frame waits for it
  // but spends nothing on it.
  if (job) {
    if (!ImageDecode_Await(job, &image, &error)) {
      RunnerConsole().Output("Image load failed: %s\n", error.c_str());
      return false;
    }
  } else {
    // A PNG already of a padded size (every texture page) goes to the device a
    // band of rows at a time: no whole decoded copy is made.
    PngBandsToTexture bands(device, record, pool);
    if (ImageFile_Detect(data, size) == ImageFileFormat::Png && ImageFile_DecodePngBands(data, size, &bands, &error)) {
      *width = bands.width;
      *height = bands.height;
      *file_format = ImageFileFormat::Png;
      return true;
    }
    if (bands.failed) return false;
    if (bands.started) {
      device->Release(record->texture);
      record->texture = 0;
      RunnerConsole().Output("Image load failed: %s\n", error.c_str());
      return false;
    }
    if (!ImageFile_Decode(data, size, &image, &error)) {
      RunnerConsole().Output("Image load failed: %s\n", error.c_str());
      return false;
    }
  }
  const bool made = MakeFromImage(device, record, image, pool);
  if (job) ImageDecode_Recycle(std::move(image.pixels));
  if (!made) return false;
  *width = image.width;
  *height = image.height;
  *file_format = image.format;
  return true;
}

// A record whose image was taken ahead: the rows not yet on the device, or the
// whole image when no texture was made for it; the failure logged only now,
// when the image is first needed.
bool FinishTaken(IGraphicsDevice* device, D3DTexture* record, D3DTexturePending& p) {
  if (!p.ok) {
    RunnerConsole().Output("Image load failed: %s\n", p.error.c_str());
    return false;
  }
  if (!record->texture) return MakeFromImage(device, record, p.image, p.pool);
  const int32_t w = p.image.width, h = p.image.height;
  if (p.rows_done < h)
    device->WriteTexture(record->texture, 0, 0, p.rows_done, w, h - p.rows_done,
                         p.image.pixels.data() + static_cast<size_t>(p.rows_done) * w * 4, w * 4);
  return true;
}

}  // namespace

int32_t D3DTexture_MaxSize() { return kMaxSize; }

int32_t D3DTexture_PaddedSize(int32_t n) {
  int32_t p = 1;
  while (p < n) {
    p *= 2;
    if (p > kMaxSize) return kMaxSize;
  }
  return p;
}

D3DTexture* D3DTexture_Create(int32_t w, int32_t h, int32_t levels, bool render_target, int32_t format) {
  // Before the device is made there is nothing to make a texture on (and no failure to log).
  if (!HostDevice_Installed()) return nullptr;
  IGraphicsDevice* device = &HostDevice();
  const DisplayState& display = Display_State();
  const uint32_t d3dformat = FormatOfCode(format);
  auto record = std::make_unique<D3DTexture>();
  int32_t hr = kDeviceOk;
  int32_t cw = D3DTexture_PaddedSize(w), ch = D3DTexture_PaddedSize(h);
  uint32_t pool = display.texture_pool;
  if (render_target) {
    cw = w;
    ch = h;
    pool = kPoolDefault;
    // Each of the three is checked: a target without its surface or depth
    // would be drawn into as if it were whole.
    hr = device->CreateTexture(w, h, 1, true, d3dformat, kPoolDefault, &record->texture);
    if (hr == kDeviceOk)
      hr = device->CreateRenderTarget(w, h, d3dformat, display.present.multisample, &record->surface);
    if (hr == kDeviceOk)
      hr = device->CreateDepthStencil(w, h, display.present.depth_format, display.present.multisample,
                                      &record->depth);
  } else {
    hr = device->CreateTexture(cw, ch, 1, false, d3dformat, pool, &record->texture);
  }
  if (hr != kDeviceOk || w > 0x2000 || h > 0x2000 || cw < 1 || ch < 1) {
    RunnerConsole().Output("CreateTexture failed - %08x\n", static_cast<uint32_t>(hr));
    ReleaseObjects(*device, record.get());
    return nullptr;
  }
  record->format = format;
  record->render_target = render_target;
  record->size = PackSize(cw, ch, levels);
  if (render_target)
    record->cpu_deferred = true;
  else
    record->cpu.assign(static_cast<size_t>(cw) * ch * record->BytesPerPixel(), 0);
  if (!record->surface) device->GetSurfaceLevel(record->texture, &record->surface);
  record->flags = pool == kPoolDefault ? kTextureDefaultPool : pool == kPoolManaged ? kTextureManagedPool : 0;
  return Link(std::move(record));
}

D3DTexture* D3DTexture_CreateFromPixels(const uint8_t* pixels, int32_t w, int32_t h, D3DImageInfo* info, int32_t) {
  if (w < 1 || h < 1) return nullptr;
  D3DTexture* record = D3DTexture_Create(w, h, 1, false, kTextureFormatARGB);
  if (!record) return nullptr;
  if (info) *info = D3DImageInfo{record->Width(), record->Height(), 32, 0, 6, -1, 6};
  D3DTexture_Upload(record, 0, w, h, pixels);
  return record;
}

D3DTexture* D3DTexture_CreateFromMemory(const uint8_t* data, size_t size, D3DImageInfo* info, int32_t format,
                                        uint32_t) {
  D3DImageInfo scratch;
  if (!info) info = &scratch;
  *info = D3DImageInfo{};
  if (!data) return nullptr;
  if (size >= 4 && std::memcmp(data, "RAW ", 4) == 0) return CreateFromRaw(data, size, info);
  // Not decoded at all before the device is made.
  if (!HostDevice_Installed()) return nullptr;
  IGraphicsDevice* device = &HostDevice();
  const uint32_t pool = Display_State().texture_pool;
  auto record = std::make_unique<D3DTexture>();
  int32_t width = 0, height = 0;
  ImageFileFormat file_format = ImageFileFormat::Unknown;
  if (!MakeFromFile(device, record.get(), data, size, pool, nullptr, &width, &height, &file_format)) return nullptr;
  FillFileInfo(info, width, height, format, file_format);
  device->GetSurfaceLevel(record->texture, &record->surface);
  SetFileRecord(record.get(), width, height, format, pool);
  return Link(std::move(record));
}

D3DTexture* D3DTexture_CreateDeferred(const uint8_t* data, size_t size, D3DImageInfo* info, int32_t format,
                                      uint32_t flags) {
  int32_t width = 0, height = 0;
  if (!HostDevice_Installed() || !ImageFile_PngSize(data, size, &width, &height))
    return D3DTexture_CreateFromMemory(data, size, info, format, flags);
  D3DImageInfo scratch;
  if (!info) info = &scratch;
  const uint32_t pool = Display_State().texture_pool;
  auto record = std::make_unique<D3DTexture>();
  record->pending = std::make_shared<D3DTexturePending>();
  record->pending->data = data;
  record->pending->size = size;
  record->pending->pool = pool;
  FillFileInfo(info, width, height, format, ImageFileFormat::Png);
  SetFileRecord(record.get(), width, height, format, pool);
  return Link(std::move(record));
}

void D3DTexture_Prefetch(D3DTexture* record) {
  if (!record || !record->pending || record->pending->job) return;
  if (HostDevice_Installed() && !HostDevice().KeepsPixels()) return;
  // The page's bytes stay while the record holds them: freeing the record
  // cancels the job, waiting for a worker decoding it.
  record->pending->job = ImageDecode_QueueInPlace(record->pending->data, record->pending->size);
}

void D3DTexture_Make(D3DTexture* record) {
  if (!record || !record->pending) return;
  const std::shared_ptr<D3DTexturePending> pending = std::move(record->pending);
  // The device went before the texture was made: its decode is not wanted.
  if (!HostDevice_Installed()) {
    ImageDecode_Cancel(pending->job);
    return;
  }
  IGraphicsDevice* device = &HostDevice();
  int32_t width = 0, height = 0;
  ImageFileFormat file_format = ImageFileFormat::Unknown;
  // A failure is logged and leaves the record without a device texture, as a
  // page that fails to decode holds none.
  if (pending->taken) {
    const bool made = FinishTaken(device, record, *pending);
    ImageDecode_Recycle(std::move(pending->image.pixels));
    if (!made) return;
  } else if (!MakeFromFile(device, record, pending->data, pending->size, pending->pool, pending->job, &width,
                           &height, &file_format)) {
    return;
  }
  device->GetSurfaceLevel(record->texture, &record->surface);
}

int64_t D3DTexture_MakeAhead(D3DTexture* record, int64_t pixel_budget) {
  if (!record || !record->pending || !HostDevice_Installed() || !HostDevice().KeepsPixels()) return -1;
  D3DTexturePending& p = *record->pending;
  if (!p.job) {
    D3DTexture_Prefetch(record);
    return 0;
  }
  if (!p.taken) {
    if (!ImageDecode_Ready(p.job)) return 0;
    p.ok = ImageDecode_Take(p.job, &p.image, &p.error);
    p.taken = true;
  }
  const int32_t w = p.image.width, h = p.image.height;
  // A failure waits to be logged when the image is needed; an image of another
  // size is stretched whole then.
  if (!p.ok || w <= 0 || h <= 0 || D3DTexture_PaddedSize(w) != w || D3DTexture_PaddedSize(h) != h) return -1;
  if (pixel_budget <= 0) return 0;
  IGraphicsDevice& device = HostDevice();
  if (!record->texture &&
      device.CreateTexture(w, h, 1, false, kFormatA8R8G8B8, p.pool, &record->texture) != kDeviceOk) {
    record->texture = 0;
    return -1;
  }
  const int64_t rows = std::clamp<int64_t>(pixel_budget / w, 1, h - p.rows_done);
  device.WriteTexture(record->texture, 0, 0, p.rows_done, w, static_cast<int32_t>(rows),
                      p.image.pixels.data() + static_cast<size_t>(p.rows_done) * w * 4, w * 4);
  p.rows_done += static_cast<int32_t>(rows);
  if (p.rows_done == h) D3DTexture_Make(record);
  return rows * w;
}

bool D3DTexture_IsMade(const D3DTexture* record) { return record && !record->pending; }
bool D3DTexture_DecodeStarted(const D3DTexture* record) { return record && record->pending && record->pending->job; }
bool D3DTexture_DecodedAhead(const D3DTexture* record) { return record && record->pending && record->pending->taken; }

bool D3DTexture_Upload(D3DTexture* record, int32_t level, int32_t w, int32_t h, const uint8_t* pixels) {
  if (record && pixels && level == 0) EnsureCpuCopy(record);
  // A record around a decoded image has no CPU copy to fill.
  if (!record || record->cpu.empty() || !pixels || level != 0) return false;
  const int32_t bpp = record->BytesPerPixel();
  w = std::min(w, record->Width());
  h = std::min(h, record->Height());
  if (w < 0 || h < 0) return false;
  const size_t pitch = static_cast<size_t>(record->Width()) * bpp;
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(&record->cpu[row * pitch], pixels + static_cast<size_t>(row) * w * bpp, static_cast<size_t>(w) * bpp);
  return WriteLevel0(record);
}

bool D3DTexture_UpdateRect(D3DTexture* record, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (record) EnsureCpuCopy(record);
  if (!record || record->cpu.empty()) return false;
  if (!record->texture) return true;
  int64_t x1 = int64_t{x} + w, y1 = int64_t{y} + h;
  x = std::max(x, 0);
  y = std::max(y, 0);
  const int32_t pw = record->Width(), ph = record->Height();
  if (x >= pw || y >= ph || x1 < 0 || y1 < 0) return true;
  x1 = std::min<int64_t>(x1, pw);
  y1 = std::min<int64_t>(y1, ph);
  if (x1 - x <= 0 || y1 - y <= 0) return true;
  const int32_t bpp = record->BytesPerPixel();
  const size_t pitch = static_cast<size_t>(pw) * bpp;
  return HostDevice().WriteTexture(record->texture, 0, x, y, static_cast<int32_t>(x1 - x), static_cast<int32_t>(y1 - y),
                              &record->cpu[y * pitch + static_cast<size_t>(x) * bpp],
                              static_cast<int32_t>(pitch)) == kDeviceOk;
}

void D3DTexture_Resolve(D3DTexture* record) {
  if (!record) return;
  IGraphicsDevice& device = HostDevice();
  record->flags &= ~kTextureDirty;
  DeviceHandle level0 = 0;
  if (device.GetSurfaceLevel(record->texture, &level0) != kDeviceOk) return;
  if (level0 != record->surface) device.StretchRect(record->surface, level0);
  device.Release(level0);
}

void D3DTexture_Bind(int32_t stage, D3DTexture* record) {
  if (stage < 0 || stage > 8) return;
  IGraphicsDevice& device = HostDevice();
  const bool drawing = Display_State().drawing_enabled;
  if (!record) {
    if (drawing) device.SetTexture(static_cast<uint32_t>(stage), 0);
    return;
  }
  if (record->flags & kTextureDirty) D3DTexture_Resolve(record);
  if (!drawing) return;
  if (record->pending) D3DTexture_Make(record);
  device.SetTexture(static_cast<uint32_t>(stage), record->texture);
  if (record->texture != TexSt().last_bound) {
    ++TexSt().switches;
    TexSt().last_bound = record->texture;
  }
}

void D3DTexture_Free(D3DTexture* record) {
  if (!record) return;
  if (record->pending) ImageDecode_Cancel(record->pending->job);
  // The batch may hold vertices meant for this texture: draw them while it exists.
  Graphics_Flush();
  if (TexSt().last_bound == record->texture) TexSt().last_bound = 0;
  ReleaseObjects(HostDevice(), record);
  TexSt().records.remove_if([record](const std::unique_ptr<D3DTexture>& r) { return r.get() == record; });
}

void D3DTexture_FreeAll() {
  IGraphicsDevice& device = HostDevice();
  for (auto& record : TexSt().records) ReleaseObjects(device, record.get());
  TexSt().records.clear();
  ImageDecode_Reset();
  TexSt().last_bound = 0;
}

std::vector<D3DTexture*> D3DTexture_All() {
  std::vector<D3DTexture*> out;
  for (auto& record : TexSt().records) out.push_back(record.get());
  return out;
}

int32_t D3DTexture_SwitchCount() { return TexSt().switches; }
void D3DTexture_ResetStateCache() {
  TexSt().last_bound = 0;
  TexSt().switches = 0;
}

bool RenderTarget_Push() {
  // A ninth level would run past the stack; without a device there is no stack.
  if (!HostDevice_Installed() || TexSt().stack_depth >= kRenderTargetLevels) {
    RunnerConsole().Output("RenderTarget_Push: stack full\n");
    return false;
  }
  D3DTextureState::StackLevel& level = TexSt().stack[TexSt().stack_depth];
  const int32_t n = Display_State().rt_count;
  IGraphicsDevice& device = HostDevice();
  for (int32_t i = 0; i < n; ++i)
    if (device.GetRenderTarget(static_cast<uint32_t>(i), &level.targets[i]) != kDeviceOk) level.targets[i] = 0;
  if (device.GetDepthStencil(&level.depth) != kDeviceOk) level.depth = 0;
  ++TexSt().stack_depth;
  return true;
}

bool RenderTarget_Pop() {
  if (TexSt().stack_depth == 0) return false;
  IGraphicsDevice& device = HostDevice();
  Graphics_Flush();
  --TexSt().stack_depth;
  D3DTextureState::StackLevel& level = TexSt().stack[TexSt().stack_depth];
  const int32_t n = Display_State().rt_count;
  bool ok = true;
  for (int32_t i = 0; i < n; ++i) {
    if (ok && device.SetRenderTarget(static_cast<uint32_t>(i), level.targets[i]) != kDeviceOk) ok = false;
    if (level.targets[i]) device.Release(level.targets[i]);
    level.targets[i] = 0;
  }
  if (ok && device.SetDepthStencil(level.depth) != kDeviceOk) ok = false;
  if (level.depth) device.Release(level.depth);
  level.depth = 0;
  return ok;
}

void RenderTarget_PopAll() {
  while (TexSt().stack_depth > 0) RenderTarget_Pop();
}

bool RenderTarget_Set(int32_t index, D3DTexture* record) {
  Graphics_Flush();
  if (index < 0 || index >= Display_State().rt_count || !record) return false;
  IGraphicsDevice& device = HostDevice();
  int32_t hr = device.SetRenderTarget(static_cast<uint32_t>(index), record->surface);
  if (index == 0) hr = device.SetDepthStencil(record->depth);
  record->flags |= kTextureDirty;
  return hr == kDeviceOk;
}

int32_t RenderTarget_Depth() { return TexSt().stack_depth; }
