// The script programs as byte code on the VM beside Lua 5.4 (see
// ScriptBench.h); the target for "x_lua" is 1 or less.
#include "ScriptBench.h"

namespace {

void BM_ScriptVM(benchmark::State& state) { scriptbench::Run(state, true); }

void BM_ScriptVMWide(benchmark::State& state) { scriptbench::Run(state, true, true); }

BENCHMARK(BM_ScriptVM)->DenseRange(0, scriptbench::kProgramCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptVMWide)->DenseRange(0, scriptbench::kWideProgramCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
