// The script programs through the tree interpreter beside Lua 5.4 (see
// ScriptBench.h); the target for "x_lua" is 3 or less.
#include "ScriptBench.h"

namespace {

void BM_ScriptTree(benchmark::State& state) { scriptbench::Run(state, false); }

void BM_ScriptTreeWide(benchmark::State& state) { scriptbench::Run(state, false, true); }

BENCHMARK(BM_ScriptTree)->DenseRange(0, scriptbench::kProgramCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptTreeWide)->DenseRange(0, scriptbench::kWideProgramCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
