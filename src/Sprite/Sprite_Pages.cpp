// Copies of container images: reading a sprite's frames or a background's
// image back from the texture pages so a duplicate owns its own pixels.
#include <algorithm>
#include <cstring>

#include "Background/Background.h"
#include "Graphics/Draw.h"
#include "Graphics/TextureTable.h"
#include "Sprite/Sprite.h"

namespace {

// No texture is larger; a bigger frame size is a bad item.
constexpr int32_t kMaxFrameSide = 4096;

// The item's page rectangle as 0xAARRGGBB words; false when it cannot be read.
bool ReadItemPixels(const TexturePageItem& e, std::vector<uint32_t>* out) {
  if (e.w <= 0 || e.h <= 0 || e.x < 0 || e.y < 0) return false;
  D3DTexture* page = Texture_Get(e.page);
  const TextureSlot* slot = Texture_Slot(e.page);
  // A rectangle off its page is a bad item, not a reason to allocate for it.
  if (!page || !slot || e.x + e.w > slot->width || e.y + e.h > slot->height) return false;
  const std::vector<uint8_t> bytes = Graphics_ReadTexture(page, e.x, e.y, e.w, e.h);
  const size_t n = static_cast<size_t>(e.w) * static_cast<size_t>(e.h);
  if (bytes.size() != n * 4) return false;
  out->resize(n);
  // Blue, green, red, alpha bytes are one little-endian 0xAARRGGBB word.
  std::memcpy(out->data(), bytes.data(), n * 4);
  return true;
}

}  // namespace

bool CSprite::ReadFramesFromPages() {
  bitmaps.clear();
  for (int32_t i = 0; i < frame_count; ++i) {
    TexturePageItem e;
    std::vector<uint32_t> part;
    if (!GetEntry(i, &e) || !ReadItemPixels(e, &part)) return false;
    // The cropped rectangle goes back to its place in the full frame; an item
    // whose rectangle overhangs its frame keeps only what fits.
    const int32_t fw = std::max<int32_t>(e.width, 1), fh = std::max<int32_t>(e.height, 1);
    if (fw > kMaxFrameSide || fh > kMaxFrameSide) return false;
    std::vector<uint32_t> full(static_cast<size_t>(fw) * static_cast<size_t>(fh), 0);
    for (int32_t row = 0; row < e.h; ++row) {
      const int32_t y = e.yoffset + row;
      if (y < 0 || y >= fh) continue;
      for (int32_t col = 0; col < e.w; ++col) {
        const int32_t x = e.xoffset + col;
        if (x < 0 || x >= fw) continue;
        full[static_cast<size_t>(y) * fw + x] = part[static_cast<size_t>(row) * e.w + col];
      }
    }
    bitmaps.push_back(std::make_unique<CBitmap32>(CBitmap32::FromPixels(full.data(), fw, fh, false, false, true)));
  }
  return true;
}

bool CBackground::ReadFromPage() {
  if (bitmap || tpe_item < 0) return false;
  const TexturePageItem* item = LoadGame_TexturePageItem(tpe_item);
  std::vector<uint32_t> pixels;
  if (!item || !ReadItemPixels(*item, &pixels)) return false;
  bitmap = std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), item->w, item->h, false, false, true));
  tpe_item = -1;
  CreateTexture();
  return true;
}
