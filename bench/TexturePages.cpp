// Making a 2048 x 2048 texture page from its PNG on the OpenGL device (SDL's
// offscreen driver, Mesa's software renderer), and the steps apart: the PNG
// decode alone, and the upload of decoded pixels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/ImageFile.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Host/SDL/SDLHost.h"

namespace {

constexpr int32_t kSide = 2048;

struct PageScene {
  std::unique_ptr<IDisplayHost> host;
  std::vector<uint8_t> png;
  bool ok = false;
};

// A page of sprite-like cells: shaded blocks with transparent gaps, so the
// PNG compresses about as a real packed page does.
std::vector<uint8_t> PagePixels() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
      const bool gap = (x % 70) >= 64 || (y % 70) >= 64;
      p[0] = static_cast<uint8_t>(x * 3 + y);
      p[1] = static_cast<uint8_t>((x ^ y) & 0xF0);
      p[2] = static_cast<uint8_t>(y * 2);
      p[3] = gap ? 0 : 255;
    }
  return rgba;
}

// Never destroyed: the GL context must not go after the process's exit handlers.
PageScene& ThePageScene() {
  static PageScene& scene = *new PageScene([] {
    PageScene s;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    s.host = SDLHost_Create(320, 240, 0, "bench");
    if (!s.host) return s;
    Display_SetHost(s.host.get());
    Window_SetLogicalSize(320, 240);
    if (!GR_D3D_Init(320, 240, 0)) return s;
    const std::vector<uint8_t> rgba = PagePixels();
    s.ok = ImageFile_EncodePng(rgba.data(), kSide, kSide, &s.png);
    return s;
  }());
  return scene;
}

void BM_PageFromPng(benchmark::State& state) {
  PageScene& s = ThePageScene();
  if (!s.ok) {
    state.SkipWithError("no GL 3.3 core context on the offscreen driver");
    return;
  }
  for (auto _ : state) {
    // A page is made when first needed: made here at once.
    const int32_t id = Texture_CreateFromPNG(s.png.data(), s.png.size(), 0, 0);
    D3DTexture_Make(Texture_Get(id));
    if (id < 0 || !Texture_Get(id) || !Texture_Get(id)->texture) state.SkipWithError("page not made");
    Texture_Free(id);
  }
  state.counters["png_bytes"] = static_cast<double>(s.png.size());
}
BENCHMARK(BM_PageFromPng)->Unit(benchmark::kMillisecond);

void BM_PageDecodeOnly(benchmark::State& state) {
  PageScene& s = ThePageScene();
  if (!s.ok) {
    state.SkipWithError("no GL 3.3 core context on the offscreen driver");
    return;
  }
  for (auto _ : state) {
    ImageFileResult image;
    std::string error;
    if (!ImageFile_DecodePng(s.png.data(), s.png.size(), &image, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_PageDecodeOnly)->Unit(benchmark::kMillisecond);

void BM_PageUploadOnly(benchmark::State& state) {
  PageScene& s = ThePageScene();
  if (!s.ok) {
    state.SkipWithError("no GL 3.3 core context on the offscreen driver");
    return;
  }
  const std::vector<uint8_t> bgra = PagePixels();
  for (auto _ : state) {
    const int32_t id = Texture_CreateFromRGBA(kSide, kSide, bgra.data(), bgra.size());
    if (id < 0) state.SkipWithError("texture not made");
    Texture_Free(id);
  }
}
BENCHMARK(BM_PageUploadOnly)->Unit(benchmark::kMillisecond);

}  // namespace
