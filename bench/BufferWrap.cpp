// Fills and copies into a wrap buffer with counts from 1 KB to 2 GB: the time
// should follow the buffer's size (4 KB here), not the count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Buffer/Buffer.h"

namespace {

void BM_WrapFill(benchmark::State& state) {
  Buffer_Standard b(4096, eBuffer_Wrap, 1);
  GameValue v = Value_Real(0x11223344);
  const auto count = static_cast<int32_t>(state.range(0));
  const auto stride = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    b.Fill(3, count, eBuffer_U32, &v, stride, stride == 0);
    benchmark::DoNotOptimize(b.data);
  }
}
BENCHMARK(BM_WrapFill)->ArgsProduct({{1 << 10, 1 << 20, 0x7FFFFFFF}, {0, 7}});

void BM_WrapCopy(benchmark::State& state) {
  Buffer_Standard source(1000, eBuffer_Wrap, 1);
  Buffer_Standard destination(4096, eBuffer_Wrap, 1);
  const auto count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    source.CopyTo(5, count, &destination, 11);
    benchmark::DoNotOptimize(destination.data);
  }
}
BENCHMARK(BM_WrapCopy)->Arg(1 << 10)->Arg(1 << 20)->Arg(0x7FFFFFFF);

}  // namespace
