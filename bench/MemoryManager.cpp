// The memory manager's hot path as the game uses it: arrays written one element
// further at a time (the cost per element should not rise with the length), and
// strings made, copied and freed, run beside plain malloc/free doing the same.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Code/NativeCode.h"
#include "Code/Value.h"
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
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArrayAppend)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

constexpr const char* kText = "score: 12345, lives: 3";  // a typical short string
constexpr int kBatch = 1000;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// One string made, copied into another value and both freed, against the same
// through malloc, memcpy and free. The ratio is manager time over malloc time.
void BM_StringMakeCopyFree(benchmark::State& state) {
  double manager = 0, heap = 0;
  GameValue values[kBatch][2] = {};
  char* blocks[kBatch][2] = {};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& pair : values) {
      pair[0].kind = VALUE_STRING;
      pair[0].str = String_Duplicate(kText);
      Value_Copy(&pair[1], &pair[0]);
    }
    for (auto& pair : values) {
      Value_Free(&pair[0]);
      Value_Free(&pair[1]);
    }
    double m = Seconds(t0);
    benchmark::ClobberMemory();

    auto t1 = Clock::now();
    for (auto& pair : blocks) {
      size_t n = std::strlen(kText) + 1;
      pair[0] = static_cast<char*>(std::malloc(n));
      std::memcpy(pair[0], kText, n);
      size_t c = std::strlen(pair[0]) + 1;
      pair[1] = static_cast<char*>(std::malloc(c));
      std::memcpy(pair[1], pair[0], c);
      benchmark::DoNotOptimize(pair[1]);
    }
    for (auto& pair : blocks) {
      std::free(pair[0]);
      std::free(pair[1]);
    }
    double h = Seconds(t1);
    benchmark::ClobberMemory();

    manager += m;
    heap += h;
    state.SetIterationTime(m);
  }
  const double strings = static_cast<double>(state.iterations()) * kBatch;
  state.counters["manager_ns"] = manager / strings * 1e9;
  state.counters["malloc_ns"] = heap / strings * 1e9;
  state.counters["ratio"] = heap > 0 ? manager / heap : 0;
}
BENCHMARK(BM_StringMakeCopyFree)->UseManualTime();

// A 32-byte block made and freed through each form, against malloc/free; this
// shows what the registry of debug builds costs.
template <typename Blocks>
void BM_BlockAllocFree(benchmark::State& state) {
  double manager = 0, heap = 0;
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
    manager += m;
    heap += h;
    state.SetIterationTime(m);
  }
  const double blocks = static_cast<double>(state.iterations()) * kBatch;
  state.counters["manager_ns"] = manager / blocks * 1e9;
  state.counters["malloc_ns"] = heap / blocks * 1e9;
  state.counters["ratio"] = heap > 0 ? manager / heap : 0;
}
BENCHMARK(BM_BlockAllocFree<MemoryManager::HeaderBlocks>)->UseManualTime();
BENCHMARK(BM_BlockAllocFree<MemoryManager::RegistryBlocks>)->UseManualTime();

}  // namespace
