// String search on its worst inputs: a text of one repeated letter and a long
// needle that almost matches everywhere ("aaa...ab") or matches everywhere
// ("aaa...a"). A linear search keeps the time per byte flat from 1 KB to 10 MB;
// a search that restarts after each partial match grows with the needle's length.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>

#include "Core/Value.h"
#include "Function/Function_String.h"

namespace {

constexpr int64_t kNeedleLength = 1000;

// Needle shape 0: "a" * 999 + "b" (never found); 1: "a" * 1000 (found everywhere).
std::string Needle(int64_t shape) {
  std::string needle(kNeedleLength, 'a');
  if (shape == 0) needle.back() = 'b';
  return needle;
}

void SetUp(benchmark::State& state, std::string* text, std::string* needle) {
  *text = std::string(static_cast<size_t>(state.range(0)), 'a');
  *needle = Needle(state.range(1));
  state.SetLabel(state.range(1) == 0 ? "needle a..ab" : "needle a..a");
}

void Finish(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * state.range(0));
  // Seconds per byte (printed with an SI prefix: "1.5n" is 1.5 ns a byte).
  state.counters["per_byte"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StringPos(benchmark::State& state) {
  std::string text, needle;
  SetUp(state, &text, &needle);
  for (auto _ : state) benchmark::DoNotOptimize(String_Find(needle.c_str(), text.c_str()));
  Finish(state);
}

void BM_StringReplaceAll(benchmark::State& state) {
  std::string text, needle, out;
  SetUp(state, &text, &needle);
  for (auto _ : state) {
    String_Replace(text.c_str(), needle.c_str(), "x", true, &out);
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state);
}

void BM_StringCount(benchmark::State& state) {
  std::string text, needle;
  SetUp(state, &text, &needle);
  GameValue args[2] = {Value_String(needle.c_str()), Value_String(text.c_str())};
  GameValue result = Value_Real(0);
  for (auto _ : state) {
    F_StringCount(result, nullptr, nullptr, 2, args);
    benchmark::DoNotOptimize(result.real);
  }
  Value_Free(&args[0]);
  Value_Free(&args[1]);
  Finish(state);
}

void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> shapes) {
  for (int64_t shape : shapes) {
    for (int64_t bytes : {int64_t{1} << 10, int64_t{10} << 10, int64_t{100} << 10,
                          int64_t{1} << 20, int64_t{10} << 20}) {
      b->Args({bytes, shape});
    }
  }
  b->Unit(benchmark::kMicrosecond);
}

// The first match of "aaa...a" is at the start: only the needle that is never
// found makes string_pos read the whole text.
BENCHMARK(BM_StringPos)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, {0}); });
BENCHMARK(BM_StringReplaceAll)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, {0, 1}); });
BENCHMARK(BM_StringCount)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, {0, 1}); });

}  // namespace
