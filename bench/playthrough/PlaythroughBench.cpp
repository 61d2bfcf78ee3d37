// The game's frame time over a recorded playthrough: the bot's record of a
// story run (scripts/playthrough.sh story with KEEP=1 leaves it as run.rec) is
// played back in process, one whole tick at a time (Run_Tick: the frame's
// events, motion, collisions, game code and built-ins, the room's drawing,
// the end of the frame and its present), twice:
//   - logic: through a graphics device that keeps the objects' bookkeeping
//     and neither rasterises nor records anything; the main thread's CPU time,
//     so this is the game's logic plus the runner's building of draw calls;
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Base/Timing.h"
#include "Code/Value.h"
#include "GameWorld.h"
#include "Graphics/Display.h"
#include "Host/DisplayHost.h"
#include "Host/GraphicsDevice.h"
#include "Room/FrameLoop.h"
#include "Run/RunState.h"
#include "Runner/ProcessState.h"
#include "TestUtil.h"

namespace {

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
  int32_t Present() override { return kDeviceOk; }
  DeviceHandle BackBuffer() override { return back_; }
  DeviceHandle AutoDepthStencil() override { return depth_auto_; }
  int32_t SetRenderState(uint32_t, uint32_t) override { return kDeviceOk; }
  int32_t SetSamplerState(uint32_t, uint32_t, uint32_t) override { return kDeviceOk; }
  int32_t SetTextureStageState(uint32_t, uint32_t, uint32_t) override { return kDeviceOk; }
  int32_t SetTransform(uint32_t, const DeviceMatrix&) override { return kDeviceOk; }
  int32_t SetViewport(const DeviceViewport&) override { return kDeviceOk; }
  int32_t SetLight(uint32_t, const DeviceLight&) override { return kDeviceOk; }
  int32_t LightEnable(uint32_t, bool) override { return kDeviceOk; }
  int32_t SetMaterial(const DeviceMaterial&) override { return kDeviceOk; }
  int32_t CreateTexture(int32_t w, int32_t h, int32_t, bool, uint32_t, uint32_t, DeviceHandle* out) override {
    *out = 0;
    if (w <= 0 || h <= 0 || w > caps_.max_texture_size || h > caps_.max_texture_size) return kDeviceInvalidCall;
    *out = Add({Object::Texture, w, h});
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
    return x < 0 || y < 0 || w < 0 || h < 0 || x + w > o->w || y + h > o->h ? kDeviceInvalidCall : kDeviceOk;
  }
  int32_t StretchRect(DeviceHandle, DeviceHandle) override { return kDeviceOk; }
  int32_t StretchRectPart(DeviceHandle, const DeviceRect&, DeviceHandle, const DeviceRect&) override {
    return kDeviceOk;
  }
  int32_t SetTexture(uint32_t stage, DeviceHandle) override { return stage < 16 ? kDeviceOk : kDeviceInvalidCall; }
  int32_t SetRenderTarget(uint32_t index, DeviceHandle surface) override {
    if (index >= 4 || (index == 0 && surface == 0) || (surface != 0 && !Get(surface))) return kDeviceInvalidCall;
    targets_[index] = surface;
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
  int32_t Clear(uint32_t, uint32_t, float, uint32_t) override { return kDeviceOk; }
  int32_t DrawPrimitiveUP(uint32_t, uint32_t, const void*, uint32_t, uint32_t) override { return kDeviceOk; }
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

 private:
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
    return std::make_unique<SilentDevice>(params);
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
Run PlayRecord(bool window, std::string* error) {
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
  gameworld::GameWorld world;
  if (window)
    world.UseWindow();
  else
    world.UseDisplayHost(&host);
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
  for (int64_t k = 0; Run_State().running && k < limit; ++k) {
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

}  // namespace

int main(int argc, char** argv) {
  // Mesa's software rasteriser on the calling thread; no display, no sound card.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
