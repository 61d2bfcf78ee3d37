// CBitmap32: the 32-bit image (words 0xAARRGGBB, rows top to bottom) that
// sprites and backgrounds made at run time keep per frame, with the colour
// operations they need: background removal by colour key, edge smoothing,
// alpha from grey levels, resizing, the six gradients and the opaque box.
// An invalid bitmap holds no pixels and every operation on it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct OpaqueBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

class CBitmap32 {
 public:
  // The largest side a bitmap takes; a larger one is invalid.
  static constexpr int32_t kMaxSide = 16384;

  CBitmap32() = default;
  // The rectangle (x, y, w, h) of source; invalid unless it lies inside.
  CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h);
  // w x h (each at least 1) of the script colour 0xBBGGRR, opaque.
  CBitmap32(int32_t w, int32_t h, int32_t colour);
  // Kinds 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 and 5 from
  // both sides; any other kind is black.
  static CBitmap32 Gradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind);
  // From decoded pixels: their own alpha when keep_alpha, else opaque; then
  // the optional background removal and smoothing.
  static CBitmap32 FromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool remove_background, bool smooth,
                              bool keep_alpha);

  bool Valid() const { return valid_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  uint32_t At(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  void RemoveBackground();
  void FillTransparentColours();
  void SmoothEdges();
  void AlphaFromGrey(const CBitmap32& other);
  void Resize(int32_t w, int32_t h);
  OpaqueBox GetOpaqueBox() const;
  // Bytes red, green, blue, alpha per pixel (what the PNG writer takes).
  std::vector<uint8_t> CreateRGBA() const;

 private:
  bool Allocate(int32_t w, int32_t h);

  bool valid_ = false;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

// Each of the three low bytes: round-to-nearest (halves to even) of
// a × (1 - t) + b × t; no alpha byte.
int32_t Bitmap32_MergeColour(int32_t a, int32_t b, double t);
