// The game's frame time over a recorded playthrough: the bot's record of a
// story run (scripts/playthrough.sh story with KEEP=1 leaves it as run.rec) is
// played back in process, one whole tick at a time (Run_Tick: the frame's
// events, motion, collisions, game code and built-ins, the room's drawing,
// the end of the frame and its present), twice:
//   - logic: through a graphics device that keeps the objects' bookkeeping
//     and neither rasterises nor records anything; the main thread's CPU time,
//     so this is the game's logic plus the runner's building of draw calls
//     (texture pages are decoded and made ahead of their first draw as in the
//     executable, their copies to the device costing nothing);
//   - whole: on SDL's offscreen window through the GL device, Mesa
//     rasterising on the calling thread (LP_NUM_THREADS=0: one core); the
//     process's CPU time and the wall-clock time.
// The frames never wait: the runner's clock moves on only when it sleeps.
// Each prints the median, the 99th percentile and the worst frame, and the
// number, room and main-thread page faults of the ten worst (the frame number
// is the tick's, from 0), so a frame can be found again for profiling. The
// process's heap is set up as the executable's (Runner_InstallHostServices).
//
//   TINDRAL_PLAYTHROUGH_RECORD=run.rec TINDRAL_PLAYTHROUGH_SETTINGS=score.ini bench_playthrough
// (the settings file is optional; TINDRAL_PLAYTHROUGH_FRAMES=N stops after the
// first N frames, to profile the start of a run; TINDRAL_PLAYTHROUGH_PACED=N
// paces the first N frames in real time, 60 by default, 0 for none;
// TINDRAL_PLAYTHROUGH_TIMES=PREFIX writes each frame's "tick ms faults" to
// PREFIX.logic, PREFIX.whole and PREFIX.wall: the per-tick minimum of several
// runs (bench/playthrough/tick_minimum.py) tells a frame's own cost from the
// moments a busy machine takes the core)
// Goals: worst logic frame under 0.5 ms, worst whole frame under 4 ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PLAYTHROUGH_CALLGRIND 1
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Base/Timing.h"
#include "Core/Value.h"
#include "GameWorld.h"
#include "Graphics/Display.h"
#include "Host/DisplayHost.h"
#include "Host/GraphicsDevice.h"
#include "Room/FrameLoop.h"
#include "Run/RunValues.h"
#include "Runner/ProcessState.h"
#include "TestUtil.h"

namespace {

// What the runner asks the rasteriser to do, counted by the silent device when
// TINDRAL_PLAYTHROUGH_PASSES is set (the counting costs time, so the timed
// runs leave it out): clears, draws and copies, and the pixels each covers on
// its target, the draws' split by blending and texturing.
struct PassCounts {
  int64_t frames = 0;
  int64_t clears = 0, clear_pixels = 0;
  int64_t draws = 0, vertices = 0;
  double blended_pixels = 0, opaque_pixels = 0, untextured_pixels = 0;
  double back_buffer_pixels = 0;  // drawn straight on the back buffer
  int64_t copies = 0, copy_pixels = 0;
  int64_t target_changes = 0, textures_made = 0, texture_bytes_written = 0;
};

// A device that keeps only what the graphics modules read back (its objects,
// their sizes, the targets set): it neither rasterises, nor keeps pixels, nor
// records calls, so the frame's CPU time is the runner's and the game's.
class SilentDevice final : public IGraphicsDevice {
 public:
  explicit SilentDevice(const PresentParams& params) {
    caps_.raster_caps = 0x180;
    caps_.vertex_shader_version = 0xFFFE0300;
    caps_.pixel_shader_version = 0xFFFF0300;
    back_ = Add({Object::Surface, params.back_buffer_width, params.back_buffer_height});
    depth_auto_ = Add({Object::Surface, params.back_buffer_width, params.back_buffer_height, true});
    targets_[0] = back_;
    depth_ = depth_auto_;
    viewport_ = DeviceViewport{0, 0, params.back_buffer_width, params.back_buffer_height};
  }
  const char* Name() const override { return "silent"; }
  const DeviceCaps& Caps() const override { return caps_; }
  bool MultisampleSupported(int32_t level) const override { return level == 0; }
  int32_t TestCooperativeLevel() override { return kDeviceOk; }
  int32_t Reset(const PresentParams& p) override {
    objects_[back_].w = objects_[depth_auto_].w = p.back_buffer_width;
    objects_[back_].h = objects_[depth_auto_].h = p.back_buffer_height;
    for (DeviceHandle& t : targets_) t = 0;
    targets_[0] = back_;
    depth_ = depth_auto_;
    return kDeviceOk;
  }
  int32_t BeginScene() override { return kDeviceOk; }
  int32_t EndScene() override { return kDeviceOk; }
  int32_t Present() override {
    if (counts) ++counts->frames;
    return kDeviceOk;
  }
  DeviceHandle BackBuffer() override { return back_; }
  DeviceHandle AutoDepthStencil() override { return depth_auto_; }
  int32_t SetRenderState(uint32_t state, uint32_t value) override {
    if (state < 256) rs_[state] = value;
    return kDeviceOk;
  }
  int32_t SetSamplerState(uint32_t, uint32_t, uint32_t) override { return kDeviceOk; }
  int32_t SetTextureStageState(uint32_t, uint32_t, uint32_t) override { return kDeviceOk; }
  int32_t SetTransform(uint32_t kind, const DeviceMatrix& m) override {
    if (kind == kTransformWorld) world_ = m;
    if (kind == kTransformView) view_ = m;
    if (kind == kTransformProjection) projection_ = m;
    return kDeviceOk;
  }
  int32_t SetViewport(const DeviceViewport& v) override {
    viewport_ = v;
    return kDeviceOk;
  }
  int32_t SetLight(uint32_t, const DeviceLight&) override { return kDeviceOk; }
  int32_t LightEnable(uint32_t, bool) override { return kDeviceOk; }
  int32_t SetMaterial(const DeviceMaterial&) override { return kDeviceOk; }
  int32_t CreateTexture(int32_t w, int32_t h, int32_t, bool, uint32_t, uint32_t, DeviceHandle* out) override {
    *out = 0;
    if (w <= 0 || h <= 0 || w > caps_.max_texture_size || h > caps_.max_texture_size) return kDeviceInvalidCall;
    *out = Add({Object::Texture, w, h});
    if (counts) ++counts->textures_made;
    Object level0{Object::Surface, w, h};
    level0.refs = 0;  // lives as long as its texture
    level0.link = *out;
    objects_[*out].link = Add(level0);
    return kDeviceOk;
  }
  int32_t CreateRenderTarget(int32_t w, int32_t h, uint32_t, int32_t, DeviceHandle* out) override {
    *out = Add({Object::Surface, w, h});
    return kDeviceOk;
  }
  int32_t CreateDepthStencil(int32_t w, int32_t h, uint32_t, int32_t, DeviceHandle* out) override {
    *out = Add({Object::Surface, w, h, true});
    return kDeviceOk;
  }
  int32_t GetSurfaceLevel(DeviceHandle texture, DeviceHandle* out) override {
    Object* o = Get(texture);
    *out = 0;
    if (!o || o->kind != Object::Texture) return kDeviceInvalidCall;
    ++o->refs;
    *out = o->link;
    return kDeviceOk;
  }
  int32_t WriteTexture(DeviceHandle texture, int32_t, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t*,
                       int32_t) override {
    Object* o = Get(texture);
    if (!o || o->kind != Object::Texture) return kDeviceInvalidCall;
    if (counts) counts->texture_bytes_written += int64_t{w} * h * 4;
    return x < 0 || y < 0 || w < 0 || h < 0 || x + w > o->w || y + h > o->h ? kDeviceInvalidCall : kDeviceOk;
  }
  int32_t StretchRect(DeviceHandle, DeviceHandle to) override {
    if (counts && Get(to)) {
      ++counts->copies;
      counts->copy_pixels += int64_t{Get(to)->w} * Get(to)->h;
    }
    return kDeviceOk;
  }
  int32_t StretchRectPart(DeviceHandle, const DeviceRect&, DeviceHandle, const DeviceRect& dest) override {
    if (counts) {
      ++counts->copies;
      counts->copy_pixels += int64_t{dest.w} * dest.h;
    }
    return kDeviceOk;
  }
  int32_t SetTexture(uint32_t stage, DeviceHandle texture) override {
    if (stage == 0) texture_ = texture;
    return stage < 16 ? kDeviceOk : kDeviceInvalidCall;
  }
  int32_t SetRenderTarget(uint32_t index, DeviceHandle surface) override {
    if (index >= 4 || (index == 0 && surface == 0) || (surface != 0 && !Get(surface))) return kDeviceInvalidCall;
    if (counts && index == 0 && targets_[0] != surface) ++counts->target_changes;
    targets_[index] = surface;
    if (index == 0) viewport_ = DeviceViewport{0, 0, Get(surface)->w, Get(surface)->h};  // as the device does
    return kDeviceOk;
  }
  int32_t GetRenderTarget(uint32_t index, DeviceHandle* out) override {
    *out = 0;
    if (index >= 4 || targets_[index] == 0) return kDeviceInvalidCall;
    Object* o = Get(targets_[index]);
    ++(o->link ? Get(o->link) : o)->refs;
    *out = targets_[index];
    return kDeviceOk;
  }
  int32_t SetDepthStencil(DeviceHandle surface) override {
    if (surface != 0 && !Get(surface)) return kDeviceInvalidCall;
    depth_ = surface;
    return kDeviceOk;
  }
  int32_t GetDepthStencil(DeviceHandle* out) override {
    *out = depth_;
    if (depth_ == 0) return kDeviceInvalidCall;
    ++Get(depth_)->refs;
    return kDeviceOk;
  }
  void Release(DeviceHandle handle) override {
    Object* o = Get(handle);
    if (!o) return;
    if (o->kind == Object::Surface && o->link) {
      handle = o->link;  // a texture's level: the texture holds the count
      o = Get(handle);
    }
    if (--o->refs > 0) return;
    if (handle == back_ || handle == depth_auto_) {
      o->refs = 1;
      return;
    }
    if (o->kind == Object::Texture) objects_.erase(o->link);
    objects_.erase(handle);
  }
  int32_t ReadPixels(DeviceHandle surface, int32_t, int32_t, int32_t w, int32_t h,
                     std::vector<uint8_t>* out) override {
    if (!Get(surface) || w <= 0 || h <= 0) return kDeviceInvalidCall;
    out->assign(static_cast<size_t>(w) * h * 4, 0);
    return kDeviceOk;
  }
  int32_t Clear(uint32_t flags, uint32_t, float, uint32_t) override {
    if (counts && (flags & kClearTarget)) {
      const Object* t = Get(targets_[0]);
      ++counts->clears;
      if (t) {
        const int64_t w = std::min<int64_t>(viewport_.x + viewport_.width, t->w) - std::max(viewport_.x, 0);
        const int64_t h = std::min<int64_t>(viewport_.y + viewport_.height, t->h) - std::max(viewport_.y, 0);
        counts->clear_pixels += std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0);
      }
    }
    return kDeviceOk;
  }
  int32_t DrawPrimitiveUP(uint32_t kind, uint32_t count, const void* vertices, uint32_t stride, uint32_t) override {
    if (counts) CountDraw(kind, count, static_cast<const uint8_t*>(vertices), stride);
    return kDeviceOk;
  }
  int32_t CreateShader(const DeviceShaderDesc&, DeviceHandle* out, std::string* log) override {
    log->clear();
    *out = ++shaders_;
    return kDeviceOk;
  }
  int32_t SetShader(DeviceHandle shader) override { return shader <= shaders_ ? kDeviceOk : kDeviceInvalidCall; }
  int32_t SetShaderConstants(bool, int32_t first, const float*, int32_t count) override {
    return first < 0 || count < 0 || first > kShaderRegisters - count ? kDeviceInvalidCall : kDeviceOk;
  }
  int32_t CreateVertexDeclaration(const std::vector<DeviceVertexElement>&, DeviceHandle* out) override {
    *out = ++declarations_;
    return kDeviceOk;
  }
  int32_t SetVertexDeclaration(DeviceHandle d) override { return d <= declarations_ ? kDeviceOk : kDeviceInvalidCall; }

 PassCounts* counts = nullptr;

 private:
  // The pixels a draw covers: each triangle's area on the target, through the
  // transforms and the viewport (D3D's row vectors: v * world * view * projection).
  void CountDraw(uint32_t kind, uint32_t count, const uint8_t* v, uint32_t stride) {
    ++counts->draws;
    const uint32_t n = HostDevice_VertexCount(kind, count);
    counts->vertices += n;
    if (kind < kPrimTriangleList || !v || stride < 12) return;
    auto point = [&](uint32_t i, double* px, double* py) {
      float p[3];
      std::memcpy(p, v + static_cast<size_t>(i) * stride, 12);
      double in[4] = {p[0], p[1], p[2], 1.0}, out[4];
      for (const DeviceMatrix* m : {&world_, &view_, &projection_}) {
        for (int c = 0; c < 4; ++c)
          out[c] = in[0] * m->m[c] + in[1] * m->m[4 + c] + in[2] * m->m[8 + c] + in[3] * m->m[12 + c];
        std::memcpy(in, out, sizeof in);
      }
      const double w = in[3] != 0 ? in[3] : 1;
      *px = (in[0] / w + 1) * 0.5 * viewport_.width;
      *py = (1 - in[1] / w) * 0.5 * viewport_.height;
    };
    double area = 0;
    // Each triangle cut to the viewport (the rasteriser skips what lies outside).
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
      std::vector<std::array<double, 2>> poly(3), next;
      point(a, &poly[0][0], &poly[0][1]);
      point(b, &poly[1][0], &poly[1][1]);
      point(c, &poly[2][0], &poly[2][1]);
      const double edges[4][3] = {{1, 0, 0}, {-1, 0, static_cast<double>(viewport_.width)},
                                  {0, 1, 0}, {0, -1, static_cast<double>(viewport_.height)}};
      for (const auto& e : edges) {  // keeps e[0] * x + e[1] * y + e[2] >= 0
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
          const auto& p = poly[i];
          const auto& q = poly[(i + 1) % poly.size()];
          const double dp = e[0] * p[0] + e[1] * p[1] + e[2], dq = e[0] * q[0] + e[1] * q[1] + e[2];
          if (dp >= 0) next.push_back(p);
          if ((dp >= 0) != (dq >= 0)) {
            const double t = dp / (dp - dq);
            next.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
          }
        }
        poly.swap(next);
        if (poly.empty()) return;
      }
      double twice = 0;
      for (size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        twice += p[0] * q[1] - q[0] * p[1];
      }
      area += std::fabs(twice) * 0.5;
    };
    for (uint32_t t = 0; t < count; ++t) {
      if (kind == kPrimTriangleList) triangle(3 * t, 3 * t + 1, 3 * t + 2);
      if (kind == kPrimTriangleStrip) triangle(t, t + 1, t + 2);
      if (kind == kPrimTriangleFan) triangle(0, t + 1, t + 2);
    }
    (rs_[27] ? counts->blended_pixels : counts->opaque_pixels) += area;
    if (!texture_) counts->untextured_pixels += area;
    if (targets_[0] == back_) counts->back_buffer_pixels += area;
  }
  static constexpr DeviceMatrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  DeviceMatrix world_ = kIdentity, view_ = kIdentity, projection_ = kIdentity;
  DeviceViewport viewport_{};
  uint32_t rs_[256] = {};
  DeviceHandle texture_ = 0;

  struct Object {
    enum Kind { Texture, Surface } kind = Surface;
    int32_t w = 0, h = 0;
    bool depth = false;
    int32_t refs = 1;
    DeviceHandle link = 0;  // a texture's level-0 surface, a level's texture
  };
  DeviceHandle Add(const Object& o) {
    objects_[next_] = o;
    return next_++;
  }
  Object* Get(DeviceHandle h) {
    auto it = objects_.find(h);
    return it == objects_.end() ? nullptr : &it->second;
  }
  DeviceCaps caps_;
  std::unordered_map<DeviceHandle, Object> objects_;
  DeviceHandle next_ = 1, back_ = 0, depth_auto_ = 0, depth_ = 0;
  DeviceHandle targets_[4] = {};
  DeviceHandle shaders_ = 0, declarations_ = 0;
};

// The offscreen driver's desktop (1024 x 768) with the silent device.
class SilentHost : public IDisplayHost {
 public:
  bool DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) override {
    if (w) *w = 1024;
    if (h) *h = 768;
    if (hz) *hz = 60;
    if (bits) *bits = 32;
    return true;
  }
  const char* AdapterDescription() override { return "silent"; }
  std::unique_ptr<IGraphicsDevice> CreateDevice(const PresentParams& params, int32_t* hr) override {
    *hr = kDeviceOk;
    auto device = std::make_unique<SilentDevice>(params);
    device->counts = counts;
    return device;
  }
  void ClientSize(int32_t* w, int32_t* h) override {
    *w = client_w;
    *h = client_h;
  }
  void ShowWindow() override {}
  void PlaceWindow(int32_t w, int32_t h, bool, bool) override {
    client_w = w;
    client_h = h;
  }
  bool ChangeDesktopMode(int32_t, int32_t, int32_t, int32_t, bool) override { return false; }
  void SetCaption(const char*) override {}
  void SetCursorShape(int32_t) override {}

  int32_t client_w = 1024, client_h = 768;
  PassCounts* counts = nullptr;
};

// Time passes only while the runner sleeps or pumps: no frame waits for its
// deadline, and the game sees 60 frames a second as it would. While paced
// (the first second of the game by default: the start-up, whose texture pages
// decode on worker threads while the frames go by), a sleep is real as well,
// so the workers get the time they get in the executable.
class VirtualClock : public IClock {
 public:
  int64_t NowMicroseconds() override { return now_; }
  void SleepMilliseconds(int64_t ms) override {
    now_ += ms * 1000;
    if (paced && ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  void PumpMessages() override { now_ += 100; }
  bool paced = false;

 private:
  int64_t now_ = 0;
};

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Frame {
  double ms;
  int64_t index;
  int32_t room;
  double start_s;  // CLOCK_MONOTONIC at the tick's start, in seconds (perf record -k mono)
  int64_t faults;  // the main thread's page faults in the tick
};

int64_t ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

struct Run {
  std::vector<Frame> cpu, wall;
  std::vector<std::string> room_names;
};

std::string RoomName(int32_t room) {
  GameValue name = gameworld::CallBuiltin("room_get_name", {Value_Real(room)});
  std::string text = name.IsString() ? name.Text() : std::to_string(room);
  Value_Free(&name);
  return text;
}

// TINDRAL_PLAYTHROUGH_TICKS=15,522: ticks to follow. Under
// `valgrind --tool=callgrind --collect-atstart=no` each of them is also
// profiled alone, one dump per tick.
std::set<int64_t> ChosenTicks() {
  std::set<int64_t> ticks;
  const char* text = std::getenv("TINDRAL_PLAYTHROUGH_TICKS");
  for (const char* p = text ? text : ""; *p;) {
    char* end = nullptr;
    const long long tick = std::strtoll(p, &end, 10);
    if (end == p) break;
    ticks.insert(tick);
    p = *end ? end + 1 : end;
  }
  return ticks;
}

// Plays the record through, one tick at a time.
Run PlayRecord(bool window, std::string* error, PassCounts* counts = nullptr) {
  const char* record = std::getenv("TINDRAL_PLAYTHROUGH_RECORD");
  const char* settings = std::getenv("TINDRAL_PLAYTHROUGH_SETTINGS");
  Run run;
  if (!record || !*record) {
    *error = "TINDRAL_PLAYTHROUGH_RECORD names no record file";
    return run;
  }
  Runner_ResetProcessState();
  VirtualClock clock;
  SilentHost host;
  host.counts = counts;
  gameworld::GameWorld world;
  if (window)
    world.UseWindow();
  else
    world.UseDisplayHost(&host);
  // The executable's frame makes pages ahead in the time it would wait.
  world.MakePagesAhead();
  if (settings && *settings) world.WriteSaveFile("score.ini", testutil::ReadFile(settings));
  Timing_SetClock(&clock);
  if (!world.Start({"-playback", record})) {
    Timing_SetClock(nullptr);
    *error = "the game did not start: " + world.Log();
    return run;
  }
  const clockid_t cpu_clock = window ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID;
  const char* frames = std::getenv("TINDRAL_PLAYTHROUGH_FRAMES");
  const int64_t limit = frames && *frames ? std::strtoll(frames, nullptr, 10) : 2000000;
  const char* paced = std::getenv("TINDRAL_PLAYTHROUGH_PACED");
  const int64_t paced_frames = paced && *paced ? std::strtoll(paced, nullptr, 10) : 60;
  const std::set<int64_t> chosen = ChosenTicks();
  // The figures' own storage taken now: growing it between ticks would grow
  // the game's heap, whose new pages the following ticks then make present.
  const size_t expected = static_cast<size_t>(std::min<int64_t>(limit, int64_t{1} << 15));
  run.cpu.reserve(expected);
  run.wall.reserve(expected);
  for (int64_t k = 0; Run_Flags().running && k < limit; ++k) {
    clock.paced = k < paced_frames;
    const int32_t room = world.CurrentRoom();
    const int64_t f0 = ThreadFaults();
    const double c0 = CpuMs(cpu_clock);
    const auto w0 = std::chrono::steady_clock::now();
#ifdef PLAYTHROUGH_CALLGRIND
    const bool profiled = RUNNING_ON_VALGRIND && chosen.count(k) != 0;
    if (profiled) CALLGRIND_TOGGLE_COLLECT;
#endif
    Run_Tick();
#ifdef PLAYTHROUGH_CALLGRIND
    if (profiled) {
      CALLGRIND_TOGGLE_COLLECT;
      CALLGRIND_DUMP_STATS_AT(("tick " + std::to_string(k)).c_str());
    }
#endif
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = CpuMs(cpu_clock) - c0;
    const int64_t faults = ThreadFaults() - f0;
    const double start_s = std::chrono::duration<double>(w0.time_since_epoch()).count();
    run.cpu.push_back({cpu, k, room, start_s, faults});
    run.wall.push_back({wall, k, room, start_s, faults});
  }
  for (const Frame& f : run.cpu) {
    if (f.room >= static_cast<int32_t>(run.room_names.size())) run.room_names.resize(f.room + 1);
    if (f.room >= 0 && run.room_names[f.room].empty()) run.room_names[f.room] = RoomName(f.room);
  }
  if (world.Log().find("Playback ended") != std::string::npos) *error = "the game outlived its record";
  Timing_SetClock(nullptr);
  return run;
}

void Report(benchmark::State& state, const char* what, const char* key, std::vector<Frame> frames,
            const std::vector<std::string>& names) {
  if (frames.empty()) return;
  // The chosen ticks' times, to follow a cause across runs, and their spans on
  // the monotonic clock, for a profile of one tick alone (perf record -k mono,
  // then perf script --time START,END).
  if (const std::set<int64_t> ticks = ChosenTicks(); !ticks.empty()) {
    std::printf("%s: chosen ticks (tick ms faults start,end):", what);
    for (const int64_t tick : ticks) {
      if (tick >= 0 && tick < static_cast<int64_t>(frames.size())) {
        const Frame& f = frames[static_cast<size_t>(tick)];
        const Frame& next = frames[std::min(static_cast<size_t>(tick) + 1, frames.size() - 1)];
        const double end_s = next.index > f.index ? next.start_s : f.start_s + 1;
        std::printf(" %lld %.3f %lld %.6f,%.6f;", static_cast<long long>(tick), f.ms, static_cast<long long>(f.faults),
                    f.start_s, end_s);
      }
    }
    std::printf("\n");
  }
  if (const char* prefix = std::getenv("TINDRAL_PLAYTHROUGH_TIMES"); prefix && *prefix) {
    const char* kind = std::string(key) == "wall" ? "wall" : what[0] == 'l' ? "logic" : "whole";
    const std::string path = std::string(prefix) + "." + kind;
    if (FILE* out = std::fopen(path.c_str(), "w")) {
      for (const Frame& f : frames)
        std::fprintf(out, "%lld %.4f %lld\n", static_cast<long long>(f.index), f.ms, static_cast<long long>(f.faults));
      std::fclose(out);
    }
  }
  std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.ms < b.ms; });
  const double median = frames[frames.size() / 2].ms, worst = frames.back().ms;
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters[std::string(key) + "_median_ms"] = median;
  state.counters[std::string(key) + "_worst_ms"] = worst;
  std::printf("%s: %zu frames, median %.3f ms, 99th %.3f ms, 99.9th %.3f ms, worst %.3f ms\n"
              "  worst frames (frame room ms page-faults):",
              what, frames.size(), median, frames[frames.size() * 99 / 100].ms, frames[frames.size() * 999 / 1000].ms,
              worst);
  auto name = [&names](int32_t room) {
    return room >= 0 && room < static_cast<int32_t>(names.size()) ? names[room] : std::string("?");
  };
  for (size_t k = 0; k < 10 && k < frames.size(); ++k) {
    const Frame& f = frames[frames.size() - 1 - k];
    std::printf(" %lld %s %.3f %lldf;", static_cast<long long>(f.index), name(f.room).c_str(), f.ms,
                static_cast<long long>(f.faults));
  }
  // Each room's frames (sorted already): how many, the median and the worst.
  std::printf("\n  by room (frames median worst):");
  for (int32_t room = 0; room < static_cast<int32_t>(names.size()); ++room) {
    std::vector<double> ms;
    for (const Frame& f : frames)
      if (f.room == room) ms.push_back(f.ms);
    if (!ms.empty())
      std::printf(" %s %zu %.3f %.3f;", name(room).c_str(), ms.size(), ms[ms.size() / 2], ms.back());
  }
  std::printf("\n");
  std::fflush(stdout);
}

void BM_StoryLogicFrame(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    Run run = PlayRecord(false, &error);
    if (!error.empty()) state.SkipWithError(error.c_str());
    Report(state, "logic (main thread CPU, nothing rasterised)", "cpu", run.cpu, run.room_names);
  }
}
BENCHMARK(BM_StoryLogicFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StoryWholeFrame(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    Run run = PlayRecord(true, &error);
    if (!error.empty()) state.SkipWithError(error.c_str());
    Report(state, "whole frame (process CPU, offscreen, Mesa on one thread)", "cpu", run.cpu, run.room_names);
    Report(state, "whole frame (wall clock)", "wall", run.wall, run.room_names);
  }
}
BENCHMARK(BM_StoryWholeFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// TINDRAL_PLAYTHROUGH_PASSES=1: what the frames ask of the rasteriser, per
// frame on average over the record.
void BM_StoryPasses(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    PassCounts c;
    PlayRecord(false, &error, &c);
    if (!error.empty()) state.SkipWithError(error.c_str());
    const double f = c.frames > 0 ? static_cast<double>(c.frames) : 1.0;
    std::printf("passes over %lld frames, per frame: %.2f clears of %.0f pixels in all, %.1f draws of %.0f vertices, "
                "%.0f pixels drawn (%.0f blended, %.0f opaque, %.0f untextured, %.0f straight on the back buffer), "
                "%.2f copies of %.0f pixels, %.2f target changes; %.3f textures made, %.0f texture bytes written\n",
                static_cast<long long>(c.frames), c.clears / f, c.clear_pixels / f, c.draws / f, c.vertices / f,
                (c.blended_pixels + c.opaque_pixels) / f, c.blended_pixels / f, c.opaque_pixels / f,
                c.untextured_pixels / f, c.back_buffer_pixels / f, c.copies / f, c.copy_pixels / f,
                c.target_changes / f, c.textures_made / f, c.texture_bytes_written / f);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Mesa's software rasteriser on the calling thread; no display, no sound card.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  if (std::getenv("TINDRAL_PLAYTHROUGH_PASSES"))
    benchmark::RegisterBenchmark("BM_StoryPasses", BM_StoryPasses)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The last run's game is still live: its streaming threads would go on
  // calling the sound library while the exit takes it down.
  Runner_ResetProcessState();
  return 0;
}
