// Frame pacing with the real clock: a room at speed 60 runs 120 frames, which
// should take about 2 seconds (the wait sleeps all but the last millisecond,
// then polls until the deadline).
#include <benchmark/benchmark.h>

#include "Base/Console.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/FrameLoop.h"
#include "Run/RunValues.h"

namespace {

void SetUpRoom() {
  Console_SetEcho(false);
  Object_InitTable();
  Room_ResetTables();
  int32_t n = Room_Add();
  Room_Data(n)->speed = 60;
  Room_LoadOrder({n});
  Run_Init();
  Run_Start();
}

void TearDownRoom() {
  Run_EndGame();
  Room_FreeAll();
  Object_FreeAll();
  Console_SetEcho(true);
}

void BM_Speed60_120Frames(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SetUpRoom();
    state.ResumeTiming();
    for (int i = 0; i < 120; ++i) benchmark::DoNotOptimize(Run_Tick());
    state.PauseTiming();
    state.counters["fps"] = Run_Timing().fps;
    TearDownRoom();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Speed60_120Frames)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
