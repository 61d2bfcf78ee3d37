// The game's frame time over a recorded playthrough: the bot's record of a
// story run (scripts/playthrough.sh story with KEEP=1 leaves it as run.rec) is
// played back in process, frame by frame, twice:
//   - logic: every frame through a recording graphics device, which keeps the
//     draw calls as text and rasterises (and clears) nothing; the main
//     thread's CPU time, so this is the game's logic plus the runner's
//     draw-call building and the device's logging of the calls;
//   - whole: every frame on SDL's offscreen window with Mesa rasterising on
//     the calling thread (LP_NUM_THREADS=0: one core).
// Each prints the median and the worst frame and the rooms of the five worst.
//
//   TINDRAL_PLAYTHROUGH_RECORD=run.rec TINDRAL_PLAYTHROUGH_SETTINGS=score.ini bench_playthrough
// (the settings file is optional)
// Goals: worst logic frame under 0.5 ms, worst whole frame under 4 ms.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GameWorld.h"
#include "Graphics/Display.h"
#include "Host/Recording/RecordingDevice.h"
#include "Run/RunState.h"
#include "Runner/ProcessState.h"
#include "TestUtil.h"

namespace {

// The recording device without its software clear of the target's pixels
// (a rasteriser's work, which it otherwise spends most of a frame on).
class NoClearDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  int32_t Clear(uint32_t, uint32_t, float, uint32_t) override { return kDeviceOk; }
};

// A desktop of 1920 x 1080 whose device rasterises nothing; its call log is
// emptied after every frame.
class NullScreenHost : public IDisplayHost {
 public:
  bool DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) override {
    if (w) *w = 1920;
    if (h) *h = 1080;
    if (hz) *hz = 60;
    if (bits) *bits = 32;
    return true;
  }
  const char* AdapterDescription() override { return "recording"; }
  std::unique_ptr<IGraphicsDevice> CreateDevice(const PresentParams& params, int32_t* hr) override {
    auto made = std::make_unique<NoClearDevice>(params);
    device = made.get();
    *hr = kDeviceOk;
    return made;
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

  RecordingDevice* device = nullptr;
  int32_t client_w = 1024, client_h = 768;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Frame {
  double ms;
  int64_t index;
  int32_t room;
};

// Plays the record through; one entry per frame.
std::vector<Frame> PlayRecord(bool rasterise, bool cpu_time, std::string* error) {
  const char* record = std::getenv("TINDRAL_PLAYTHROUGH_RECORD");
  const char* settings = std::getenv("TINDRAL_PLAYTHROUGH_SETTINGS");
  std::vector<Frame> frames;
  if (!record || !*record) {
    *error = "TINDRAL_PLAYTHROUGH_RECORD names no record file";
    return frames;
  }
  Runner_ResetProcessState();
  NullScreenHost host;
  gameworld::GameWorld world;
  if (!rasterise) world.UseDisplayHost(&host);
  if (settings && *settings) world.WriteSaveFile("score.ini", testutil::ReadFile(settings));
  if (!world.Start({"-playback", record})) {
    *error = "the game did not start: " + world.Log();
    return frames;
  }
  for (int64_t k = 0; Run_State().running && k < 2000000; ++k) {
    const double c0 = ThreadCpuMs();
    const auto w0 = std::chrono::steady_clock::now();
    world.Frames(1);
    const double ms = cpu_time ? ThreadCpuMs() - c0
                               : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    frames.push_back({ms, k, world.CurrentRoom()});
    if (host.device) {
      host.device->calls.clear();
      host.device->draws.clear();
    }
  }
  if (world.Log().find("Playback ended") != std::string::npos) *error = "the game outlived its record";
  return frames;
}

void Report(benchmark::State& state, const char* what, std::vector<Frame> frames) {
  if (frames.empty()) return;
  std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.ms < b.ms; });
  const double median = frames[frames.size() / 2].ms, worst = frames.back().ms;
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["median_ms"] = median;
  state.counters["worst_ms"] = worst;
  std::printf("%s: %zu frames, median %.3f ms, 99th %.3f ms, worst %.3f ms; worst frames (frame@room ms):", what,
              frames.size(), median, frames[frames.size() * 99 / 100].ms, worst);
  for (size_t k = 0; k < 5 && k < frames.size(); ++k) {
    const Frame& f = frames[frames.size() - 1 - k];
    std::printf(" %lld@%d %.2f", static_cast<long long>(f.index), f.room, f.ms);
  }
  std::printf("\n");
}

void BM_StoryLogicFrame(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    std::vector<Frame> frames = PlayRecord(false, true, &error);
    if (!error.empty()) state.SkipWithError(error.c_str());
    Report(state, "logic (CPU, nothing rasterised)", frames);
  }
}
BENCHMARK(BM_StoryLogicFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StoryWholeFrame(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    std::vector<Frame> frames = PlayRecord(true, false, &error);
    if (!error.empty()) state.SkipWithError(error.c_str());
    Report(state, "whole frame (offscreen, one core)", frames);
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
