// Sprites and backgrounds made from a rectangle of the screen or of a surface.
#include <algorithm>
#include <cstring>

#include "Base/Console.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/Surface.h"
#include "Sprite/Sprite.h"

namespace {

// Blue, green, red, alpha bytes of w x h pixels as 0xAARRGGBB words.
bool TakeGrab(const std::vector<uint8_t>& bytes, int32_t w, int32_t h, GrabbedImage* out) {
  // Exactly four bytes per pixel are required, so 2 x 3 pixels need 24. The sign test comes first
  // because the casts would make a negative side huge, and the size_t product avoids int overflow.
  // On failure out is left as it was.
  if (w <= 0 || h <= 0 || bytes.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return false;
  out->w = w, out->h = h;
  out->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  // A plain copy is enough on a little-endian machine: bytes 10 20 30 FF read back as the word
  // 0xFF302010.
  std::memcpy(out->pixels.data(), bytes.data(), bytes.size());
  return true;
}

CBitmap32 GrabBitmap(const GrabbedImage& image, bool transparent, bool smooth, bool keep_alpha) {
  return CBitmap32::FromPixels(image.pixels.data(), image.w, image.h, transparent, smooth, keep_alpha);
}

}  // namespace

bool Sprite_GrabScreen(int32_t x, int32_t y, int32_t w, int32_t h, GrabbedImage* out) {
  const D3DTexture* screen = Display_State().screen;
  if (!screen) return false;
  // The grab clips to the screen; the block has the clipped size.
  x = std::max(x, 0), y = std::max(y, 0);
  const DisplayState& display = Display_State();
  // The smaller of the display size and the texture size is the limit, so the block stays inside
  // both.
  const int32_t sw = std::min(display.screen_w, screen->Width()), sh = std::min(display.screen_h, screen->Height());
  // On a screen 640 wide, x 600 with w 100 leaves 40 columns. A corner at or past the edge gives
  // zero or less and is refused below.
  const int32_t cw = std::min(w, sw - x), ch = std::min(h, sh - y);
  if (cw <= 0 || ch <= 0) return false;
  return TakeGrab(Graphics_GrabScreen(x + cw, y + ch, x, y, cw, ch), cw, ch, out);
}

bool Sprite_GrabSurface(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, GrabbedImage* out) {
  std::vector<uint8_t> bytes;
  // No clipping happens on this side: TakeGrab refuses the block unless it holds exactly w x h
  // pixels.
  if (!Surface_GrabBitmap(id, x, y, w, h, &bytes)) return false;
  return TakeGrab(bytes, w, h, out);
}

void CSprite::CreateFromScreen(const GrabbedImage& image, bool p, bool t, bool s, bool pre, int32_t xo, int32_t yo,
                               bool keep_alpha) {
  TConsole& log = RunnerConsole();
  Clear();
  frame_count = 1;
  width = image.w, height = image.h;
  precise = p, transparent = t, smooth = s, preload = pre;
  bbox_mode = 0;
  xorigin = xo, yorigin = yo;
  // The image must be in bitmaps before the steps below, which derive the textures, the page
  // entries, the box and the masks of the new frame.
  bitmaps.push_back(std::make_unique<CBitmap32>(GrabBitmap(image, t, s, keep_alpha)));
  log.Output("Init Texture\n");
  CreateTextures();
  log.Output("Init local TPE\n");
  MakeLocalPageEntries();
  log.Output("Compute Bounding Box\n");
  ComputeBoundingBox();
  log.Output("Create Mask\n");
  MakeDefaultMasks();
}

void CSprite::AddFromScreen(const GrabbedImage& image, bool t, bool s, bool keep_alpha) {
  // Only a sprite holding the pixels of every frame can grow.
  if (HasContainerEntries() || bitmaps.size() != static_cast<size_t>(std::max(frame_count, 0))) return;
  // The first frame of an empty sprite sets the size; later frames are resized to it, so all
  // frames share one width and height.
  if (frame_count <= 0) width = image.w, height = image.h;
  auto frame = std::make_unique<CBitmap32>(GrabBitmap(image, t, s, keep_alpha));
  if (frame->GetWidth() != width || frame->GetHeight() != height) frame->Resize(width, height);
  bitmaps.push_back(std::move(frame));
  // Counting the bitmaps keeps frame_count equal to their number, which the test at the top needs
  // on the next add.
  frame_count = static_cast<int32_t>(bitmaps.size());
  // The old entries describe the frames before the add, so they are dropped and made again once
  // the textures exist.
  local_tpe.clear();
  local_entries = false;
  CreateTextures();
  MakeLocalPageEntries();
  ComputeBoundingBox();
  MakeDefaultMasks();
}
