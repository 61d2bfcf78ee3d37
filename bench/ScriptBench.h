// The script programs of the benchmarks of both executors, with the same
// programs in Lua 5.4 (Debian's lua5.4, run in the same benchmark): an
// arithmetic loop, string building, array fill and sum, a prime sieve and
// fib(25) through a script that calls itself, then programs written as games
// write scripts (instance and global variables, with, instance arrays, a 2D
// grid, a text built a character at a time, string parsing, maps and lists,
// pair tests, a switch state machine, recursion with locals and several
// arguments, real arithmetic, built-in variables and calls), and a second set
// of programs not written after any of those (ScriptWidePrograms.h), timed and
// reported apart. Both sides count
// processor time (what os.clock gives) and keep their best run, so that other work on the
// machine weighs on neither. Lua's results must equal ours, else the benchmark
// fails. Without lua5.4 the ratios are left out.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Core/Code.h"
#include "Code/CodeExec.h"
#include "Base/Console.h"
#include "Core/Constants.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Run/Instance.h"
#include "Runner/CommandLine.h"
#include "Runner/StartUp.h"
#include "Script/Script.h"
#include "Core/CodeEngine.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "ScriptPrograms.h"
#include "ScriptWidePrograms.h"

namespace scriptbench {


inline bool g_ready = false;
inline Instance* g_self = nullptr;
inline const char* g_engine = "";

// The script slots of a set's programs and of the events of its instance programs.
struct SetSlots {
  std::vector<int> program, create, step;
};
inline SetSlots g_slots[2];

inline int AddScript(int* slot, const std::string& name, const char* text) {
  auto* script = new CScript();
  script->has_text = true;
  script->source = text;
  script->name = name;
  Script_SetForTest(*slot, script);
  return (*slot)++;
}

// The runner's start-up as far as script text needs it; the programs take
// the first slots, the helpers the ones after them. One executable runs one engine.
inline void Prepare(bool vm) {
  if (g_ready) return;
  g_ready = true;
  g_engine = vm ? "VM" : "tree";
  Console_SetEcho(false);
  Runner_Flags().use_vm = vm ? 1 : 0;
  Runner_InstallModules();
  Error_State().dialog_enabled = false;
  CRC32_Init();
  Code_Constant_Init();
  Variable_BuiltIn_Init();
  Variable_Global_Init();
  InitTDLFunctions();
  int slot = 0;
  for (const Program& p : kPrograms) g_slots[0].program.push_back(AddScript(&slot, std::string("bench_") + p.name, p.script));
  for (const Program& p : kWidePrograms) {
    g_slots[1].program.push_back(AddScript(&slot, std::string("bench_") + p.name, p.script));
    g_slots[1].create.push_back(p.create ? AddScript(&slot, std::string("bench_") + p.name + "_create", p.create) : -1);
    g_slots[1].step.push_back(p.step ? AddScript(&slot, std::string("bench_") + p.name + "_step", p.step) : -1);
  }
  for (const Helper& h : kHelpers) AddScript(&slot, h.name, h.script);
  for (const Helper& h : kWideHelpers) AddScript(&slot, h.name, h.script);
  for (int i = 0; i < Script_Count(); ++i) {
    if (!Script_Data(i)->Prepare()) {
      std::fprintf(stderr, "compile failed: %s: %s\n", Script_GetName(i), Code_LastErrorText());
      std::exit(1);
    }
  }
  g_self = new Instance(0.0f, 0.0f, Instance_TakeId(), 0, false);
}

// The instances of a program over instances, in the room's list (where
// `with (all)` finds them), made at its first run (the benchmark library runs
// a benchmark more than once); the create event sets them up at each run.
inline const std::vector<Instance*>& MakeInstances(const Program& p) {
  static std::map<const Program*, std::vector<Instance*>> made_for;
  auto [at, fresh] = made_for.try_emplace(&p);
  std::vector<Instance*>& made = at->second;
  for (int k = 0; fresh && k < p.instances; ++k) {
    auto* inst = new Instance(static_cast<float>((k * 37) % 640), static_cast<float>((k * 53) % 480), Instance_TakeId(),
                              0, false);
    Instance_Add(inst);
    Instance_RoomList().Insert(inst);
    made.push_back(inst);
  }
  return made;
}

// One event's code run on every instance, as the room runs an event; false on an error.
inline bool RunEvent(int slot, const std::vector<Instance*>& instances) {
  for (Instance* inst : instances) {
    GameValue ignored{};
    const bool ok = Script_Execute(slot, inst, inst, 0, &ignored, nullptr);
    Value_Free(&ignored);
    if (!ok) return false;
  }
  return true;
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

// The ratios to Lua of one set, one per program, and their geometric mean,
// printed at the end of the run.
struct Ratios {
  const char* set;
  std::map<std::string, double> last;  // a program's last measurement
  explicit Ratios(const char* name) : set(name) {}
  void Add(const char* name, double ratio) { last[name] = ratio; }
  ~Ratios() {
    if (last.empty()) return;
    double log_sum = 0;
    std::printf("%s over Lua, %s:\n", g_engine, set);
    for (const auto& [name, ratio] : last) {
      std::printf("  %-16s %6.2f\n", name.c_str(), ratio);
      log_sum += std::log(ratio);
    }
    std::printf("x_lua geometric mean over %zu programs of the %s: %.3f\n", last.size(), set,
                std::exp(log_sum / static_cast<double>(last.size())));
  }
};
inline Ratios g_ratios[2] = {Ratios("first set"), Ratios("second set")};

// Runs program state.range(0) of the first set (or the second, `wide`) and
// reports "x_lua", our best processor time over Lua's for the same program.
inline void Run(benchmark::State& state, bool vm, bool wide = false) {
  Prepare(vm);
  const int index = static_cast<int>(state.range(0));
  const Program& program = wide ? kWidePrograms[index] : kPrograms[index];
  const SetSlots& slots = g_slots[wide ? 1 : 0];
  const int slot = slots.program[static_cast<size_t>(index)];
  const std::vector<Instance*>& instances = MakeInstances(program);
  state.SetLabel(program.name);
  GameValue result{};
  double best = 0;
  for (auto _ : state) {
    const double start = ProcessSeconds();
    bool ok = true;
    if (!instances.empty()) {
      ok = RunEvent(slots.create[static_cast<size_t>(index)], instances);
      for (int frame = 0; ok && frame < program.frames; ++frame)
        ok = RunEvent(slots.step[static_cast<size_t>(index)], instances);
    }
    Value_Free(&result);
    if (!ok || !Script_Execute(slot, g_self, g_self, 0, &result, nullptr)) {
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
      std::fprintf(stderr, "%s: ours %.17g, Lua's %.17g\n", program.name, ours, lua_result);
      state.SkipWithError("Lua's result differs");
      return;
    }
    state.counters["x_lua"] = best / lua_seconds;
    g_ratios[wide ? 1 : 0].Add(program.name, best / lua_seconds);
  }
}

}  // namespace scriptbench
