// Particles updated and drawn through the particle engine on the OpenGL device
// (SDL's offscreen driver, Mesa's software renderer): how many fit in a
// 16.7 ms frame. LÖVE's particle system (Debian's `love`) does the same work in
// the same run: the same 64 x 64 disk image drawn at 8 to 13 pixels, spread over
// the window, moving in every direction, fading between two colours and two
// alphas over a life longer than the run; it reports its own number.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Flags.h"
#include "FrameBench.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/Window.h"
#include "Host/SDL/SDLHost.h"
#include "Particle/Particle.h"

namespace {

using framebench::kH;
using framebench::kW;
constexpr int32_t kDiskImage = 2;  // built-in image 2: pt_shape_disk

struct Scene {
  std::unique_ptr<IDisplayHost> host;
  int32_t system = -1, type = -1, emitter = -1;
  bool ok = false;
};

// Never destroyed: the GL context must not go after the process's exit handlers.
Scene& TheScene() {
  static Scene& scene = *new Scene([] {
    Scene s;
    if (!framebench::OpenOffscreen(&s.host)) return s;
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    Particle_CreateShapeTextures();
    Flags_Process().particle_limit = 10000000;  // the search goes far past the default
    s.system = ParticleSystem_Create();
    s.type = ParticleType_Create();
    ParticleType_Shape(s.type, 1);
    ParticleType_Size(s.type, 0.125f, 0.2f, 0, 0);
    ParticleType_Speed(s.type, 0.3f, 1.0f, 0, 0);
    ParticleType_Direction(s.type, 0, 360, 0, 0);
    ParticleType_Colour2(s.type, 0x40C0FF, 0xFF6020);
    ParticleType_Alpha2(s.type, 1.0f, 0.3f);
    ParticleType_Life(s.type, 1000000, 1000000);
    s.emitter = Emitter_Create(s.system);
    Emitter_Region(s.system, s.emitter, 0, kW, 0, kH, 0, 0);
    s.ok = s.system >= 0 && s.type >= 0 && s.emitter >= 0;
    return s;
  }());
  return scene;
}

void Populate(Scene& s, int32_t n) {
  Particles_Clear(s.system);
  Emitter_Burst(s.system, s.emitter, s.type, n);
}

void Frame(Scene& s) {
  ParticleSystem_Update(s.system);
  Graphics_BeginFrame();
  Draw_ClearAlpha(0x1A1A1A, 1);
  ParticleSystem_Draw(s.system);
  Graphics_EndFrame(true);
}

// Seconds per frame over `frames` frames of n particles, the last one read back
// so the renderer has finished.
double SecondsPerFrame(Scene& s, int32_t n, int32_t frames) {
  Populate(s, n);
  Frame(s);
  Graphics_GetPixel(0, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < frames; ++f) Frame(s);
  Graphics_GetPixel(0, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

// Speeds are per second here (ours are per step at 60 steps a second), colours
// and alphas the same two ends, sizes the same range of the same image.
const char* kLoveMain = R"LUA(
local W, H = 800, 600
local function frame(ps)
  ps:update(1 / 60)
  love.graphics.origin()
  love.graphics.clear(0x1A / 255, 0x1A / 255, 0x1A / 255, 1)
  love.graphics.setColor(1, 1, 1, 1)
  love.graphics.draw(ps)
  love.graphics.present()
end
local function sync(ps)
  love.graphics.captureScreenshot(function() end)
  love.graphics.clear(0, 0, 0, 1)
  love.graphics.present()
end
function love.run()
  local img = love.graphics.newImage("disk.png")
  local function system(n)
    local ps = love.graphics.newParticleSystem(img, n)
    ps:setParticleLifetime(1000000 / 60, 1000000 / 60)
    ps:setEmissionArea("uniform", W / 2, H / 2)
    ps:setPosition(W / 2, H / 2)
    ps:setSpeed(0.3 * 60, 1.0 * 60)
    ps:setSpread(2 * math.pi)
    ps:setSizes(0.125, 0.2)
    ps:setSizeVariation(1)
    ps:setColors(1, 0.75, 0.25, 1, 0.125, 0.375, 1, 0.3)
    ps:emit(n)
    return ps
  end
  local function seconds(n)
    local ps = system(n)
    frame(ps)
    sync(ps)
    local start = love.timer.getTime()
    for f = 1, 20 do frame(ps) end
    sync(ps)
    ps:release()
    return (love.timer.getTime() - start) / 21
  end
  local low, high = 0, 1000
  while seconds(high) <= 1 / 60 and high < 10000000 do low = high; high = high * 2 end
  while high - low > math.max(math.floor(low / 50), 50) do
    local mid = math.floor((low + high) / 2)
    if seconds(mid) <= 1 / 60 then low = mid else high = mid end
  end
  print("LOVE_PARTICLES " .. low)
  print("LOVE_EMPTY_MS " .. seconds(1) * 1000)
  io.stdout:flush()
  return function() return 0 end
end
)LUA";

// The disk image as our built-in table holds it, for LÖVE to load.
bool DiskImage(std::string* bytes_out) {
  const uint8_t* t = BuiltinImages_Data();
  uint32_t bytes = 0, offset = 0;
  std::memcpy(&bytes, t + 4 + kDiskImage * 8, 4);
  std::memcpy(&offset, t + 8 + kDiskImage * 8, 4);
  if (bytes == 0 || uint64_t{offset} + bytes > BuiltinImages_Size()) return false;
  bytes_out->assign(reinterpret_cast<const char*>(t + offset), bytes);
  return true;
}

// LÖVE's count, or -1 with the reason on stderr; *empty_ms gets the time of
// its frame with one particle.
int64_t LoveParticles(double* empty_ms) {
  std::string disk;
  if (!DiskImage(&disk)) return -1;
  int64_t count = -1;
  const std::string output = framebench::RunLove("particlebench", kLoveMain, {{"disk.png", disk}}, [&](const char* line) {
    if (std::sscanf(line, "LOVE_PARTICLES %ld", &count) != 1) std::sscanf(line, "LOVE_EMPTY_MS %lf", empty_ms);
  });
  if (count < 0) {
    std::fprintf(stderr, "LÖVE gave no count (is `love` installed and able to open an offscreen window?):\n%s\n",
                 output.c_str());
  }
  return count;
}

void BM_ParticleFrame(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL 3.3 core context on the offscreen driver");
    return;
  }
  const int32_t n = static_cast<int32_t>(state.range(0));
  Populate(s, n);
  for (auto _ : state) {
    Frame(s);
    Graphics_GetPixel(0, 0);
  }
  state.counters["particles_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParticleFrame)->Arg(0)->Arg(2000)->Arg(8000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The machine may be shared: ours and LÖVE's searches take turns, three
// rounds each, and each side reports its best round, so that a burst of
// load elsewhere does not decide the comparison.
void BM_ParticlesIn16ms(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL 3.3 core context on the offscreen driver");
    return;
  }
  int64_t ours = 0, love = -1;
  double ours_empty = 1e9, love_empty = 1e9;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      ours = std::max(ours, framebench::Search([&s](int64_t n) { return SecondsPerFrame(s, static_cast<int32_t>(n), 20); }));
      ours_empty = std::min(ours_empty, SecondsPerFrame(s, 1, 20) * 1000);
      double empty = 1e9;
      love = std::max(love, LoveParticles(&empty));
      love_empty = std::min(love_empty, empty);
    }
  }
  Particles_Clear(s.system);
  state.counters["ours"] = static_cast<double>(ours);
  state.counters["love"] = static_cast<double>(love);
  const std::string load = framebench::LoadAverage();
  const double ratio = love > 0 ? static_cast<double>(ours) / static_cast<double>(love) : 0.0;
  std::printf("particles updated and drawn per 16.7 ms frame: ours %ld, LOVE 11.4 %ld, ratio %.2f "
              "(best of 3 rounds each; load average %s)\n",
              static_cast<long>(ours), static_cast<long>(love), ratio, load.c_str());
  // What a frame costs before its particles: the clear and the present.
  std::printf("a frame of one particle: ours %.2f ms, LOVE 11.4 %.2f ms\n", ours_empty, love_empty);
}
BENCHMARK(BM_ParticlesIn16ms)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
