// CSprite: its data, the SPRT record, page items and frame queries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics/TextureTable.h"
#include "Run/LoadGame.h"
#include "Sprite/Sprite.h"

namespace {

constexpr uint32_t kSprtFrames = 60;  // where a SPRT record's frame offsets start
constexpr uint32_t kSpriteItemBytes = 22;

// Each mask byte as the eight pixel bytes it holds, its top bit leftmost.
struct MaskByteSpread {
  uint8_t pixels[256][8];
  MaskByteSpread() {
    for (int b = 0; b < 256; ++b)
      for (int k = 0; k < 8; ++k) pixels[b][k] = static_cast<uint8_t>((b >> (7 - k)) & 1);
  }
};

void UnpackMaskRow(const uint8_t* bits, int32_t width, uint8_t* out) {
  static const MaskByteSpread spread;
  const int32_t whole = width / 8;
  for (int32_t i = 0; i < whole; ++i) std::memcpy(out + 8 * static_cast<size_t>(i), spread.pixels[bits[i]], 8);
  for (int32_t x = whole * 8; x < width; ++x) out[x] = static_cast<uint8_t>((bits[x / 8] >> (7 - x % 8)) & 1);
}

}  // namespace

void CSprite::Clear() {
  FreeTextures();
  local_tpe.clear();
  local_entries = false;
  tpe_items.clear();
  bitmaps.clear();
  textures.clear();
  FreeMasks();
  width = height = 1;
  frame_count = 0;
  bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
  xorigin = yorigin = 0;
  transparent = true;
  smooth = false;
  preload = true;
  bbox_mode = 0;
  precise = true;
  name.clear();
  index = 0;
}

bool CSprite::LoadFromChunk(const ContainerView& c, uint32_t record) {
  Clear();
  int32_t w[15];
  for (int i = 0; i < 15; ++i)
    if (!c.ReadI32(uint64_t{record} + 4u * (i + 1), &w[i])) return false;
  // Words 1.. in record order: width, height, left, right, bottom, top,
  // transparent, smooth, preload, mode, precise, xorigin, yorigin, frames.
  width = w[0];
  height = w[1];
  bbox_left = w[2];
  bbox_right = w[3];
  bbox_bottom = w[4];
  bbox_top = w[5];
  transparent = w[6] != 0;
  smooth = w[7] != 0;
  preload = w[8] != 0;
  bbox_mode = w[9];
  precise = w[10] != 0;
  xorigin = w[11];
  yorigin = w[12];
  const int32_t n = w[13];
  if (width < 0 || height < 0 || n < 0) return false;
  const uint64_t frames_at = uint64_t{record} + kSprtFrames;
  if (!c.Contains(frames_at, uint64_t{static_cast<uint32_t>(n)} * 4 + 4)) return false;
  tpe_items.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    uint32_t offset = 0;
    c.ReadU32(frames_at + 4u * i, &offset);
    if (offset != 0 && !c.Contains(offset, kSpriteItemBytes)) return false;
    tpe_items[static_cast<size_t>(i)] = LoadGame_TexturePageIndex(offset);
  }
  frame_count = n;
  if (n == 0) tpe_items.clear();
  int32_t m = 0;
  const uint64_t masks_at = frames_at + 4ull * static_cast<uint32_t>(n);
  c.ReadI32(masks_at, &m);
  if (m < 0) return false;
  const uint64_t row_bytes = (static_cast<uint64_t>(width) + 7) / 8;
  const uint64_t mask_bytes = row_bytes * static_cast<uint64_t>(height);
  if (m > 0) {
    // The count is checked against the bytes that remain before anything is made.
    if (mask_bytes != 0 && static_cast<uint64_t>(m) > (c.Size() - (masks_at + 4)) / mask_bytes) return false;
    // Empty masks take no bytes: their count is held to one a frame (or one for
    // all), which is all a sprite has.
    if (mask_bytes == 0 && m > std::max<int32_t>(n, 1)) return false;
    if (!c.Contains(masks_at + 4, mask_bytes * static_cast<uint64_t>(m))) return false;
    // A game's masks hold millions of pixels: each is unpacked when first used.
    masks.resize(static_cast<size_t>(m));
    const uint8_t* src = c.Data() + masks_at + 4;
    for (CollisionMask& mask : masks) {
      mask.packed = src;
      src += mask_bytes;
    }
    masks_made = true;
  }
  ComputeCullRadius();
  return true;
}

void CSprite::UnpackMask(CollisionMask* mask) const {
  const uint8_t* bits = mask->packed;
  mask->packed = nullptr;
  const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
  mask->bytes.assign(static_cast<size_t>(width) * height, 0);
  for (int32_t y = 0; y < height; ++y)
    UnpackMaskRow(bits + y * row_bytes, width, mask->bytes.data() + static_cast<size_t>(y) * width);
}

int32_t CSprite::WrapFrame(int32_t frame) const {
  if (frame_count <= 0) return 0;
  int32_t f = frame % frame_count;
  return f < 0 ? f + frame_count : f;
}

bool CSprite::GetEntry(int32_t frame, TexturePageItem* out) const {
  if (frame_count <= 0) return false;
  const size_t f = static_cast<size_t>(WrapFrame(frame));
  if (local_entries) {
    if (f >= local_tpe.size()) return false;
    *out = local_tpe[f];
    return true;
  }
  // The page field is the texture id once the texture pages are read.
  const TexturePageItem* item = f < tpe_items.size() ? LoadGame_TexturePageItem(tpe_items[f]) : nullptr;
  if (!item) return false;
  *out = *item;
  return true;
}

int32_t CSprite::GetTexture(int32_t frame) const {
  if (frame_count <= 0) return -1;
  const size_t f = static_cast<size_t>(WrapFrame(frame));
  if (HasContainerEntries()) {
    const int32_t item = f < tpe_items.size() ? tpe_items[f] : -1;
    return item < 0 ? -1 : kTexturePageHandleBase + item;
  }
  return f < textures.size() ? textures[f] : -1;
}

FrameBox CSprite::GetFrameBox(int32_t frame) const {
  FrameBox box;
  if (frame < 0 || frame >= frame_count) return box;
  TexturePageItem e;
  if (HasEntries()) {
    if (GetEntry(frame, &e)) box = {e.xoffset, e.yoffset, e.xoffset + e.w, e.yoffset + e.h};
    return box;
  }
  if (const CBitmap32* b = FrameBitmap(frame)) {
    const OpaqueBox o = b->GetOpaqueBox();
    box = {o.left, o.top, o.right, o.bottom};
  }
  return box;
}

const CBitmap32* CSprite::FrameBitmap(int32_t frame) const {
  if (frame < 0 || static_cast<size_t>(frame) >= bitmaps.size()) return nullptr;
  return bitmaps[static_cast<size_t>(frame)].get();
}

void CSprite::ComputeCullRadius() {
  int32_t best = 0;
  const int64_t dxs[2] = {xorigin, int64_t{width} - xorigin}, dys[2] = {yorigin, int64_t{height} - yorigin};
  for (int64_t dx : dxs) {
    for (int64_t dy : dys) {
      const float sum = static_cast<float>(dx * dx) + static_cast<float>(dy * dy);
      const float r = std::ceil(std::sqrt(sum));
      if (r > static_cast<float>(best)) best = r >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(r);
    }
  }
  cull_radius = best;
}

// Device textures are made by the texture table, which this module does not
// reach yet: own frames keep the id -1.
void CSprite::FreeTextures() {
  for (int32_t& t : textures) {
    if (t >= 0) Texture_Free(t);
    t = -1;
  }
}

void CSprite::CreateTextures() {
  FreeTextures();
  if (HasContainerEntries()) return;
  textures.assign(static_cast<size_t>(frame_count > 0 ? frame_count : 0), -1);
  for (size_t i = 0; i < textures.size(); ++i) {
    const CBitmap32* b = FrameBitmap(static_cast<int32_t>(i));
    if (!b || !b->Valid()) continue;
    // The words 0xAARRGGBB are the device's blue, green, red, alpha bytes.
    const std::vector<uint32_t>& px = b->Pixels();
    textures[i] = Texture_CreateFromRGBA(b->GetWidth(), b->GetHeight(), reinterpret_cast<const uint8_t*>(px.data()),
                                         px.size() * 4);
    if (textures[i] >= 0 && preload) Texture_Preload(textures[i]);
  }
}

void CSprite::MakeLocalPageEntries() {
  if (HasContainerEntries()) return;
  local_tpe.clear();
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const CBitmap32* b = bitmaps[i].get();
    const int16_t w = static_cast<int16_t>(b ? b->GetWidth() : 0), h = static_cast<int16_t>(b ? b->GetHeight() : 0);
    const int32_t id = i < textures.size() ? textures[i] : -1;
    local_tpe.push_back(TexturePageItem{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(id & 0xFFFF)});
  }
  tpe_items.clear();
  local_entries = true;
}
