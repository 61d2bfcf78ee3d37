// Rotated, tinted 32x32 sprites from one texture page through the batcher on
// the OpenGL device (SDL's offscreen driver, Mesa's software renderer): how
// many fit in a 16.7 ms frame. The same scene is drawn by LÖVE (Debian's
// `love`) in the same run for comparison; it reports its own number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "Graphics/Batcher.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"
#include "Host/SDL/SDLHost.h"

namespace {

using framebench::kH;
using framebench::kW;

struct Scene {
  std::unique_ptr<IDisplayHost> host;
  TexturePageEntry item{};
  bool ok = false;
};

// Never destroyed: the GL context must not go after the process's exit handlers.
Scene& TheScene() {
  static Scene& scene = *new Scene([] {
    Scene s;
    if (!framebench::OpenOffscreen(&s.host)) return s;
    // A 256 x 256 page; the sprite is the 32 x 32 cell at (32, 32).
    std::vector<uint8_t> page(256 * 256 * 4);
    for (size_t i = 0; i < page.size(); i += 4) {
      const size_t p = i / 4, x = p % 256, y = p / 256;
      page[i] = static_cast<uint8_t>(x), page[i + 1] = static_cast<uint8_t>(y), page[i + 2] = 200;
      page[i + 3] = ((x / 4 + y / 4) % 2) ? 255 : 160;
    }
    const int32_t id = Texture_CreateFromRGBA(256, 256, page.data(), page.size());
    s.item.x = 32, s.item.y = 32, s.item.w = 32, s.item.h = 32, s.item.crop_w = 32, s.item.crop_h = 32;
    s.item.width = 32, s.item.height = 32, s.item.page = static_cast<int16_t>(id);
    s.ok = id >= 0;
    return s;
  }());
  return scene;
}

void Frame(Scene& s, int32_t n) {
  Graphics_BeginFrame();
  Draw_ClearAlpha(0x1A1A1A, 1);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t colour = static_cast<uint32_t>(((i * 13) % 256) | (((i * 29) % 256) << 8) | (((i * 53) % 256) << 16));
    Texture_DrawExtTPE(&s.item, 16, 16, static_cast<float>((i * 37) % kW), static_cast<float>((i * 91) % kH), 1, 1,
                       static_cast<float>(i) * 0.01f, colour, 1);
  }
  Graphics_EndFrame(true);
}

// Seconds per frame over `frames` frames, the last one read back so the
// renderer has finished.
double SecondsPerFrame(Scene& s, int32_t n, int32_t frames) {
  Frame(s, n);
  Graphics_GetPixel(0, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < frames; ++f) Frame(s, n);
  Graphics_GetPixel(0, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

const char* kLoveMain = R"LUA(
local W, H = 800, 600
local function frame(img, quad, n)
  love.graphics.origin()
  love.graphics.clear(0.1, 0.1, 0.1, 1)
  for i = 1, n do
    love.graphics.setColor(((i * 13) % 256) / 255, ((i * 29) % 256) / 255, ((i * 53) % 256) / 255, 1)
    love.graphics.draw(img, quad, (i * 37) % W, (i * 91) % H, i * 0.01, 1, 1, 16, 16)
  end
  love.graphics.present()
end
local function sync(img, quad)
  love.graphics.captureScreenshot(function() end)
  frame(img, quad, 0)
end
function love.run()
  local data = love.image.newImageData(256, 256)
  data:mapPixel(function(x, y) return x / 255, y / 255, 200 / 255, ((math.floor(x / 4) + math.floor(y / 4)) % 2 == 1) and 1 or 160 / 255 end)
  local img = love.graphics.newImage(data)
  local quad = love.graphics.newQuad(32, 32, 32, 32, 256, 256)
  local function seconds(n)
    frame(img, quad, n)
    sync(img, quad)
    local start = love.timer.getTime()
    for f = 1, 20 do frame(img, quad, n) end
    sync(img, quad)
    return (love.timer.getTime() - start) / 21
  end
  local low, high = 0, 1000
  while seconds(high) <= 1 / 60 and high < 10000000 do low = high; high = high * 2 end
  while high - low > math.max(math.floor(low / 50), 50) do
    local mid = math.floor((low + high) / 2)
    if seconds(mid) <= 1 / 60 then low = mid else high = mid end
  end
  print("LOVE_SPRITES " .. low)
  io.stdout:flush()
  return function() return 0 end
end
)LUA";

// LÖVE's count, or -1 with the reason on stderr.
int64_t LoveSprites() {
  int64_t count = -1;
  const std::string output = framebench::RunLove("spritebench", kLoveMain, {}, [&](const char* line) {
    std::sscanf(line, "LOVE_SPRITES %ld", &count);
  });
  if (count < 0) {
    std::fprintf(stderr, "LÖVE gave no count (is `love` installed and able to open an offscreen window?):\n%s\n",
                 output.c_str());
  }
  return count;
}

void BM_SpriteFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL 3.3 core context on the offscreen driver");
    return;
  }
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Frame(s, n);
    Graphics_GetPixel(0, 0);
  }
  state.counters["sprites_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SpriteFrame)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The machine may be shared: ours and LÖVE's searches take turns, three
// rounds each, and each side reports its best round, so that a burst of
// load elsewhere does not decide the comparison.
void BM_SpritesIn16ms(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL 3.3 core context on the offscreen driver");
    return;
  }
  int64_t ours = 0, love = -1;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      ours = std::max(ours, framebench::Search([&s](int64_t n) { return SecondsPerFrame(s, static_cast<int32_t>(n), 20); }));
      love = std::max(love, LoveSprites());
    }
  }
  state.counters["ours"] = static_cast<double>(ours);
  state.counters["love"] = static_cast<double>(love);
  const std::string load = framebench::LoadAverage();
  std::printf("sprites per 16.7 ms frame: ours %ld, LOVE 11.4 %ld (best of 3 rounds each; load average %s)\n",
              static_cast<long>(ours), static_cast<long>(love), load.c_str());
}
BENCHMARK(BM_SpritesIn16ms)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
