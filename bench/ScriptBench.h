// The script programs of the benchmarks of both executors, with the same
// programs in Lua 5.4 (Debian's lua5.4, run in the same benchmark): an
// arithmetic loop, string building, array fill and sum, a prime sieve and
// fib(25) through a script that calls itself. Both sides count processor time
// (what os.clock gives) and keep their best run, so that other work on the
// machine weighs on neither. Lua's results must equal ours, else the benchmark
// fails. Without lua5.4 the ratios are left out.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Code/Code.h"
#include "Code/CodeExec.h"
#include "Code/Console.h"
#include "Code/Constants.h"
#include "Code/Error.h"
#include "Code/Function.h"
#include "Code/VM.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "Services/CodeEngine.h"
#include "Variable/BuiltinVariables.h"
#include "Variable/Variable.h"

namespace scriptbench {

struct Program {
  const char* name;
  const char* script;  // runs as script slot `index`; "fib" must be named fib
  const char* lua;     // sets `result`
};

inline const Program kPrograms[] = {
    {"loop",
     "var i, s; s = 0; for (i = 0; i < 200000; i += 1) { s = s + i * 2 - (i mod 7); } return s;",
     "local s = 0 for i = 0, 199999 do s = s + i * 2 - (i % 7) end result = s"},
    {"strings",
     "var i, s; s = \"\"; for (i = 0; i < 20000; i += 1) { s += \"x\"; } return string_length(s);",
     "local s = '' for i = 1, 20000 do s = s .. 'x' end result = #s"},
    {"array",
     "var i, a, t; for (i = 0; i < 30000; i += 1) { a[i] = i; } t = 0; "
     "for (i = 0; i < 30000; i += 1) { t += a[i]; } return t;",
     "local a = {} for i = 0, 29999 do a[i] = i end local t = 0 for i = 0, 29999 do t = t + a[i] end result = t"},
    {"sieve",
     "var n, i, j, f, c; n = 30000; for (i = 0; i < n; i += 1) { f[i] = 1; } "
     "for (i = 2; i * i < n; i += 1) { if f[i] { for (j = i * i; j < n; j += i) { f[j] = 0; } } } "
     "c = 0; for (i = 2; i < n; i += 1) { c += f[i]; } return c;",
     "local n = 30000 local f = {} for i = 0, n - 1 do f[i] = 1 end "
     "local i = 2 while i * i < n do if f[i] == 1 then for j = i * i, n - 1, i do f[j] = 0 end end i = i + 1 end "
     "local c = 0 for i = 2, n - 1 do c = c + f[i] end result = c"},
    {"fib", "return fib(25);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end result = fib(25)"},
};

inline const char* kFib = "if argument0 < 2 return argument0; return fib(argument0 - 1) + fib(argument0 - 2);";

inline bool g_ready = false;
inline Instance* g_self = nullptr;

// The runner's start-up as far as script text needs it; the scripts are
// slots 0..4 (the programs) and 5 (fib). One executable runs one engine.
inline void Prepare(bool vm) {
  if (g_ready) return;
  g_ready = true;
  Console_SetEcho(false);
  Runner_Flags().use_vm = vm ? 1 : 0;
  Runner_InstallModules();
  Services_SetCodeEngine(vm ? &Code_VMEngine() : &Code_TreeEngine());
  Error_State().dialog_enabled = false;
  CRC32_Init();
  Code_Constant_Init();
  Variable_BuiltIn_Init();
  Variable_Global_Init();
  InitTDLFunctions();
  int slot = 0;
  for (const Program& p : kPrograms) {
    auto* script = new CScript();
    script->has_text = true;
    script->source = p.script;
    script->name = std::string("bench_") + p.name;
    Script_SetForTest(slot++, script);
  }
  auto* fib = new CScript();
  fib->has_text = true;
  fib->source = kFib;
  fib->name = "fib";
  Script_SetForTest(slot, fib);
  for (int i = 0; i < Script_Count(); ++i) {
    if (!Script_Data(i)->Prepare()) {
      std::fprintf(stderr, "compile failed: %s\n", Code_LastErrorText());
      std::exit(1);
    }
  }
  g_self = new Instance(0.0f, 0.0f, Instance_TakeId(), 0, false);
}

// Lua's seconds for one run of the program and its result: the best of as many
// runs as fill half a second of processor time (at least three), as on our
// side; false when lua5.4 cannot run.
inline bool RunLua(const Program& p, double* seconds, double* result) {
  char path[] = "/tmp/scriptbench_XXXXXX.lua";
  const int fd = mkstemps(path, 4);
  if (fd < 0) return false;
  std::string text = "local best, spent, runs = math.huge, 0, 0\nwhile runs < 3 or spent < 0.5 do\nlocal t0 = os.clock()\n";
  text += p.lua;
  text += "\nlocal t = os.clock() - t0\nif t < best then best = t end\nspent = spent + t\nruns = runs + 1\nend\n"
          "print(string.format('%.17g %.17g', best, result))\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  bool ok = false;
  if (written) {
    const std::string command = std::string("lua5.4 ") + path + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      ok = std::fscanf(pipe, "%lf %lf", seconds, result) == 2;
      ok = pclose(pipe) == 0 && ok;
    }
  }
  unlink(path);
  return ok;
}

// The process's processor time, as Lua's os.clock counts it.
inline double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs program state.range(0) and reports "x_lua", our best processor time over
// Lua's for the same program.
inline void Run(benchmark::State& state, bool vm) {
  Prepare(vm);
  const int index = static_cast<int>(state.range(0));
  const Program& program = kPrograms[index];
  state.SetLabel(program.name);
  GameValue result{};
  double best = 0;
  for (auto _ : state) {
    const double start = ProcessSeconds();
    if (!Script_Execute(index, g_self, g_self, 0, &result, nullptr)) {
      state.SkipWithError(Code_LastErrorText());
      break;
    }
    const double seconds = ProcessSeconds() - start;
    if (best == 0 || seconds < best) best = seconds;
  }
  const double ours = result.Real();
  Value_Free(&result);
  double lua_seconds = 0, lua_result = 0;
  if (state.iterations() > 0 && RunLua(program, &lua_seconds, &lua_result)) {
    if (lua_result != ours) {
      state.SkipWithError("Lua's result differs");
      return;
    }
    state.counters["x_lua"] = best / lua_seconds;
  }
}

}  // namespace scriptbench
