// The memory manager's hot path as the game uses it: arrays written one element
// further at a time (the cost per element should not rise with the length), and
// strings made, copied and freed, run beside plain malloc/free doing the same.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <malloc.h>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/NativeCode.h"
#include "Core/Value.h"
#include "Platform/MemoryManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Element i of an array variable, for i from 0 up, written as compiled code does.
void BM_ArrayAppend(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    GameValue v = Value_Real(0.0);
    for (int32_t i = 0; i < n; ++i) Value_SetReal(Code_WriteElementRef(&v, i), i);
    benchmark::DoNotOptimize(v.arr);
    Value_Free(&v);
  }
  state.counters["per_element"] = benchmark::Counter(
      static_cast<double>(n),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArrayAppend)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

constexpr const char* kText = "score: 12345, lives: 3";  // a typical short string
constexpr int kBatch = 1000;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Fastest {
  double seconds = 1e300;
  void Take(double s) { seconds = std::min(seconds, s); }
};

// Nanoseconds per item of each side's fastest batch, and their ratio.
void Report(benchmark::State& state, const Fastest& manager, const Fastest& heap, double items) {
  state.counters["manager_ns"] = manager.seconds / items * 1e9;
  state.counters["malloc_ns"] = heap.seconds / items * 1e9;
  state.counters["ratio"] = heap.seconds > 0 ? manager.seconds / heap.seconds : 0;
}

// One string made, copied into another value and both freed, against the same
// through malloc, memcpy and free; `live` strings are held at once, over rounds
// of 1000 strings per timing. The ratio is manager time over malloc time, each
// the fastest batch seen (other work on the machine only ever adds time).
void BM_StringMakeCopyFree(benchmark::State& state) {
  const auto live = static_cast<size_t>(state.range(0));
  const size_t rounds = kBatch / live;
  Fastest manager, heap;
  std::vector<std::array<GameValue, 2>> values(live, {GameValue{}, GameValue{}});
  std::vector<std::array<char*, 2>> blocks(live, {nullptr, nullptr});
  // Both sides measure the text at run time, as a script's string is.
  const char* text = kText;
  benchmark::DoNotOptimize(text);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t round = 0; round < rounds; ++round) {
      for (auto& pair : values) {
        pair[0].kind = VALUE_STRING;
        pair[0].str = String_Duplicate(text);
        Value_Copy(&pair[1], &pair[0]);
      }
      for (auto& pair : values) {
        Value_Free(&pair[0]);
        Value_Free(&pair[1]);
      }
    }
    double m = Seconds(t0);
    benchmark::ClobberMemory();

    auto t1 = Clock::now();
    for (size_t round = 0; round < rounds; ++round) {
      for (auto& pair : blocks) {
        size_t n = std::strlen(text) + 1;
        pair[0] = static_cast<char*>(std::malloc(n));
        std::memcpy(pair[0], text, n);
        size_t c = std::strlen(pair[0]) + 1;
        pair[1] = static_cast<char*>(std::malloc(c));
        std::memcpy(pair[1], pair[0], c);
        benchmark::DoNotOptimize(pair[1]);
      }
      for (auto& pair : blocks) {
        std::free(pair[0]);
        std::free(pair[1]);
      }
    }
    double h = Seconds(t1);
    benchmark::ClobberMemory();

    manager.Take(m);
    heap.Take(h);
    state.SetIterationTime(m);
  }
  Report(state, manager, heap, static_cast<double>(rounds * live));
}
// A few strings at once (made and dropped within a statement) and many.
BENCHMARK(BM_StringMakeCopyFree)->Arg(4)->Arg(1000)->UseManualTime();

// A 32-byte block made and freed through each form, against malloc/free; this
// shows what the registry of debug builds costs.
template <typename Blocks>
void BM_BlockAllocFree(benchmark::State& state) {
  Fastest manager, heap;
  void* held[kBatch];
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& p : held) p = Blocks::Alloc(32, 0);
    for (auto& p : held) Blocks::Free(p);
    double m = Seconds(t0);
    auto t1 = Clock::now();
    for (auto& p : held) {
      p = std::malloc(32);
      benchmark::DoNotOptimize(p);
    }
    for (auto& p : held) std::free(p);
    double h = Seconds(t1);
    manager.Take(m);
    heap.Take(h);
    state.SetIterationTime(m);
  }
  Report(state, manager, heap, kBatch);
}
BENCHMARK(BM_BlockAllocFree<MemoryManager::HeaderBlocks>)->UseManualTime();
BENCHMARK(BM_BlockAllocFree<MemoryManager::RegistryBlocks>)->UseManualTime();

// The same appends with the C heap keeping what it is given back, so that the
// kernel's cost of handing out fresh pages (large on some machines) is left out
// and what remains is the runner's own work per element.
void BM_ArrayAppendKeptHeap(benchmark::State& state) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  BM_ArrayAppend(state);
}
// Last: the heap settings stay for the rest of the process.
BENCHMARK(BM_ArrayAppendKeptHeap)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
