/*
 * Builds and edits images stored row after row in one vector, each pixel as 0xAARRGGBB.
 * Construction goes through Allocate, which sets the size, the valid flag and a zeroed pixel store
 * together; the editing methods return at once on a bitmap that is not valid. Alpha zero marks
 * background: RemoveBackground creates it, and the edge, fill and bounding-box passes test for it.
 * Most passes work in place, so their scan order and the order they are called in affect the
 * result.
 */
#include "Graphics/Bitmap32.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

uint32_t PixelAlpha(uint32_t p) { return p >> 24; }

// A script colour 0xBBGGRR as an opaque pixel 0xAARRGGBB.
uint32_t OpaqueFromColour(int32_t colour) {
  const uint32_t c = static_cast<uint32_t>(colour);
  // Red and blue trade places while green stays put: 0x0000FF becomes 0xFFFF0000.
  return kOpaqueAlpha | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

// Blends each of the three low bytes separately and leaves the top byte zero. Under the default
// rounding mode halves go to the even number: 0 and 255 at t = 0.5 give 127.5, stored as 128.
int32_t Bitmap32_MergeColour(int32_t a, int32_t b, double t) {
  int32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    const int32_t v = static_cast<int32_t>(std::nearbyint(ca * (1.0 - t) + cb * t)) & 0xFF;
    out |= v << shift;
  }
  return out;
}

// A refused size returns before any member changes, so the bitmap keeps what it had.
bool CBitmap32::Allocate(int32_t w, int32_t h) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  valid_ = true;
  width_ = w;
  height_ = h;
  pixels_.assign(static_cast<size_t>(w) * h, 0);
  return true;
}

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The sums are taken in 64 bits so that a large x + w cannot overflow past the bounds test.
  // Allocate comes last, so it runs only once the rectangle is known to lie inside the source.
  if (!source.valid_ || x < 0 || y < 0 || w < 1 || h < 1 || int64_t{x} + w > source.width_ ||
      int64_t{y} + h > source.height_ || !Allocate(w, h))
    return;
  for (int32_t row = 0; row < h; ++row) {
    const uint32_t* from = &source.pixels_[static_cast<size_t>(y + row) * source.width_ + x];
    std::copy(from, from + w, &pixels_[static_cast<size_t>(row) * w]);
  }
}

CBitmap32::CBitmap32(int32_t w, int32_t h, int32_t colour) {
  if (Allocate(std::max(w, 1), std::max(h, 1))) std::fill(pixels_.begin(), pixels_.end(), OpaqueFromColour(colour));
}

CBitmap32 CBitmap32::FromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool remove_background, bool smooth,
                                bool keep_alpha) {
  CBitmap32 b;
  if (!pixels || !b.Allocate(w, h)) return b;
  for (size_t i = 0; i < b.pixels_.size(); ++i) b.pixels_[i] = keep_alpha ? pixels[i] : (pixels[i] | kOpaqueAlpha);
  if (remove_background) {
    // Removal must precede smoothing, which thins alpha only around pixels that are already
    // transparent.
    b.RemoveBackground();
    if (smooth) b.SmoothEdges();
  }
  return b;
}

CBitmap32 CBitmap32::Gradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind) {
  CBitmap32 b;
  // A side below 1 still yields a one-pixel side, but the loops use the w and h passed in and then
  // paint nothing, leaving the fill colour.
  if (!b.Allocate(std::max(w, 1), std::max(h, 1))) return b;
  const int32_t bw = b.width_;
  auto c = [&](double t) { return OpaqueFromColour(Bitmap32_MergeColour(colour1, colour2, t)); };
  auto set = [&](int32_t x, int32_t y, uint32_t p) { b.pixels_[static_cast<size_t>(y) * bw + x] = p; };
  std::fill(b.pixels_.begin(), b.pixels_.end(), kOpaqueAlpha);  // black for an unknown kind
  const double g = std::min(w, h) * 0.5;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      switch (kind) {
        case 0: set(x, y, c(static_cast<double>(x) / w)); break;
        case 1: set(x, y, c(static_cast<double>(y) / h)); break;
        // Distance to the nearest edge over half the shorter side: in an 8 x 8 image pixel (3, 3)
        // gets 3 / 4 = 0.75.
        case 2: set(x, y, c(std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)) / g)); break;
        case 4: set(x, y, c(std::min(x, w - 1 - x) / (w * 0.5))); break;
        case 5: set(x, y, c(std::min(y, h - 1 - y) / (h * 0.5))); break;
        default: break;
      }
    }
  }
  if (kind == 3) {
    // Ring i paints the pixels inside its shrunken rectangle and ellipse; inner
    // rings win. Both conditions only get harder as i grows (each radius
    // w / 2 - i stays positive below g), so a pixel's colour is that of the
    // last ring it passes, found by bisection instead of painting every ring.
    const double hw = w * 0.5, hh = h * 0.5;
    auto inside = [&](int32_t x, int32_t y, int64_t i) {
      if (i > x || x > w - 1 - i || i > y || y > h - 1 - i) return false;
      const double ex = (x - hw) / (hw - i), ey = (y - hh) / (hh - i);
      return ex * ex + ey * ey <= 1.0;
    };
    const int64_t rings = static_cast<int64_t>(std::ceil(g));  // i = 0 .. rings - 1 satisfy i < g
    std::fill(b.pixels_.begin(), b.pixels_.end(), OpaqueFromColour(colour1));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (rings < 1 || !inside(x, y, 0)) continue;
        int64_t lo = 0, hi = rings - 1;
        while (lo < hi) {
          // The midpoint rounds up so that lo = mid always advances; rounded down, lo = 2 and hi =
          // 3 would loop forever. In an 8 x 8 image pixel (2, 4) passes ring 2 and fails ring 3,
          // so t = 2 / 4 = 0.5.
          const int64_t mid = lo + (hi - lo + 1) / 2;
          if (inside(x, y, mid)) lo = mid; else hi = mid - 1;
        }
        set(x, y, c(static_cast<double>(lo) / g));
      }
    }
  }
  return b;
}

void CBitmap32::RemoveBackground() {
  if (!valid_) return;
  // The first pixel of the last row supplies the key. Alpha is ignored in the comparison, and
  // matches are cleared wherever they lie, connected or not.
  const uint32_t key = pixels_[static_cast<size_t>(height_ - 1) * width_] & 0xFFFFFFu;
  for (uint32_t& p : pixels_)
    if ((p & 0xFFFFFFu) == key) p &= 0xFFFFFFu;
  FillTransparentColours();
}

void CBitmap32::FillTransparentColours() {
  if (!valid_) return;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      uint32_t& p = pixels_[static_cast<size_t>(y) * width_ + x];
      if (PixelAlpha(p) != 0) continue;
      const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || nx[k] >= width_ || ny[k] < 0 || ny[k] >= height_) continue;
        const uint32_t q = At(nx[k], ny[k]);
        if (PixelAlpha(q) != 0) {
          // Only the colour is copied and alpha stays zero, so a filled pixel never serves as a
          // source for the next one and colour spreads by a single pixel.
          p = q & 0xFFFFFFu;
          break;
        }
      }
    }
  }
}

void CBitmap32::SmoothEdges() {
  if (!valid_) return;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      if (PixelAlpha(At(x, y)) != 0) continue;
      for (int32_t yy = std::max(0, y - 1); yy <= std::min(height_ - 1, y + 1); ++yy) {
        for (int32_t xx = std::max(0, x - 1); xx <= std::min(width_ - 1, x + 1); ++xx) {
          uint32_t& q = pixels_[static_cast<size_t>(yy) * width_ + xx];
          // Every transparent pixel takes 32 from each neighbour, diagonals included: 255 beside
          // three of them ends at 159. The test stops the subtraction from wrapping, so 255 never
          // falls below 31.
          if (PixelAlpha(q) >= 32) q -= 32u << 24;
        }
      }
    }
  }
}

void CBitmap32::AlphaFromGrey(const CBitmap32& other) {
  if (!valid_ || !other.valid_) return;
  const int32_t w = std::min(width_, other.width_), h = std::min(height_, other.height_);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t o = other.At(x, y);
      const uint32_t grey = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
      uint32_t& p = pixels_[static_cast<size_t>(y) * width_ + x];
      // Taking the smaller value means the mask can only lower alpha. Pixels outside the shared
      // top-left area keep theirs.
      p = (std::min(PixelAlpha(p), grey) << 24) | (p & 0xFFFFFFu);
    }
  }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
  if (!valid_ || (w == width_ && h == height_) || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return;
  // Samples the nearest source pixel, rounding down: going from width 4 to 2, column 1 reads
  // column 2. The old pixels and size must stay until the loop ends, since it reads both.
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      out[static_cast<size_t>(y) * w + x] =
          At(static_cast<int32_t>(int64_t{x} * width_ / w), static_cast<int32_t>(int64_t{y} * height_ / h));
  pixels_ = std::move(out);
  width_ = w;
  height_ = h;
}

OpaqueBox CBitmap32::GetOpaqueBox() const {
  OpaqueBox box;
  if (!valid_) return box;
  // Starts inverted so the first visible pixel sets all four inclusive edges. A fully transparent
  // 10 x 6 image keeps left 9, top 5, right 0, bottom 0.
  box = {width_ - 1, height_ - 1, 0, 0};
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      if (PixelAlpha(At(x, y)) == 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

std::vector<uint8_t> CBitmap32::CreateRGBA() const {
  std::vector<uint8_t> out;
  out.reserve(pixels_.size() * 4);
  for (uint32_t p : pixels_) {
    // Shifts fix the byte order whatever the machine's own: 0x80112233 is written as 11 22 33 80.
    out.push_back(static_cast<uint8_t>(p >> 16));
    out.push_back(static_cast<uint8_t>(p >> 8));
    out.push_back(static_cast<uint8_t>(p));
    out.push_back(static_cast<uint8_t>(p >> 24));
  }
  return out;
}
