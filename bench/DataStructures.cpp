// The data-structure built-ins as scripts call them, against python's list and
// dict doing the same work in one run (bench/ds_python_baseline.py):
//   list add/find: 100,000 adds, then 1,000 finds spread over the list;
//   map set/get: 100,000 string keys added, then each looked up;
//   grid regions: a 1000 x 1000 grid, add to every cell, set a quarter, sum all;
//   map walk (ours alone): every key of a 100,000-key map, first then next.
// Each benchmark prints "vs_python": python's best seconds over ours, both the
// best of their rounds, so that each side runs on memory its heap already has
// (above 1 means faster than python).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Core/Function.h"
#include "Function/Function_DataStructures.h"
#include "Support/DataStructures.h"

namespace {

constexpr int kKeys = 100000;
constexpr int kFinds = 1000;
constexpr int kSide = 1000;

const std::map<std::string, double>& PythonSeconds() {
  static std::map<std::string, double> seconds = [] {
    std::map<std::string, double> out;
    std::string command = std::string("python3 ") + TINDRAL_SOURCE_DIR + "/bench/ds_python_baseline.py " +
                          std::to_string(kKeys) + " " + std::to_string(kFinds) + " " + std::to_string(kSide);
    if (FILE* p = popen(command.c_str(), "r")) {
      char name[64];
      double s;
      while (std::fscanf(p, "%63s %lf", name, &s) == 2) out[name] = s;
      pclose(p);
    }
    return out;
  }();
  return seconds;
}

int32_t Id(const char* name) {
  static bool registered = false;
  if (!registered) {
    InitDSFunctions();
    registered = true;
  }
  int32_t id = -1;
  Function_Find(name, &id);
  return id;
}

// Calls a built-in by id with the arguments; returns the result's real.
double Call(int32_t id, std::initializer_list<GameValue> values) {
  GameValue args[8];
  GameValue* pointers[8];
  int n = 0;
  for (const GameValue& v : values) {
    args[n] = v;
    pointers[n] = &args[n];
    ++n;
  }
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, n, pointers);
  double r = result.Real();
  Value_Free(&result);
  return r;
}

void Compare(benchmark::State& state, const char* task, double our_best) {
  auto it = PythonSeconds().find(task);
  if (it != PythonSeconds().end() && our_best > 0) state.counters["vs_python"] = it->second / our_best;
}

using Clock = std::chrono::steady_clock;
// The best round so far.
void Best(double* best, Clock::time_point since) {
  double s = std::chrono::duration<double>(Clock::now() - since).count();
  if (*best == 0 || s < *best) *best = s;
}

void BM_ListAddFind(benchmark::State& state) {
  int32_t create = Id("ds_list_create"), add = Id("ds_list_add"), find = Id("ds_list_find_index"),
          destroy = Id("ds_list_destroy");
  PythonSeconds();
  double best = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    double l = Call(create, {});
    for (int i = 0; i < kKeys; ++i) Call(add, {Value_Real(l), Value_Real(i)});
    for (int j = 0; j < kFinds; ++j) benchmark::DoNotOptimize(Call(find, {Value_Real(l), Value_Real(j * (kKeys / kFinds))}));
    Call(destroy, {Value_Real(l)});
    Best(&best, start);
  }
  Compare(state, "list_add_find", best);
}
BENCHMARK(BM_ListAddFind)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MapSetGet(benchmark::State& state) {
  int32_t create = Id("ds_map_create"), set = Id("ds_map_replace"), get = Id("ds_map_find_value"),
          destroy = Id("ds_map_destroy");
  std::vector<GameValue> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(Value_String(("key_" + std::to_string(i)).c_str()));
  PythonSeconds();
  double best = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    double m = Call(create, {});
    for (int i = 0; i < kKeys; ++i) Call(set, {Value_Real(m), keys[static_cast<size_t>(i)], Value_Real(i)});
    double total = 0;
    for (int i = 0; i < kKeys; ++i) total += Call(get, {Value_Real(m), keys[static_cast<size_t>(i)]});
    benchmark::DoNotOptimize(total);
    Call(destroy, {Value_Real(m)});
    Best(&best, start);
  }
  Compare(state, "map_set_get", best);
  for (GameValue& k : keys) Value_Free(&k);
}
BENCHMARK(BM_MapSetGet)->Unit(benchmark::kMillisecond)->Iterations(3);

// A script's walk over every key of a 100,000-key map, first then next after
// next: each step finds its key directly, so the walk is linear. (No python
// counterpart: a dict is walked without looking each key up.)
void BM_MapWalk(benchmark::State& state) {
  int32_t create = Id("ds_map_create"), set = Id("ds_map_replace"), first = Id("ds_map_find_first"),
          next = Id("ds_map_find_next"), destroy = Id("ds_map_destroy");
  double m = Call(create, {});
  for (int i = 0; i < kKeys; ++i) {
    GameValue key = Value_String(("key_" + std::to_string(i)).c_str());
    Call(set, {Value_Real(m), key, Value_Real(i)});
    Value_Free(&key);
  }
  for (auto _ : state) {
    int walked = 0;
    GameValue key{};
    GameValue* arg[2];
    GameValue map_id = Value_Real(m);
    arg[0] = &map_id;
    Function_CallBuiltin(first, nullptr, nullptr, &key, 1, arg);
    while (key.IsString()) {
      ++walked;
      GameValue following{};
      arg[1] = &key;
      Function_CallBuiltin(next, nullptr, nullptr, &following, 2, arg);
      Value_Free(&key);
      key = following;
    }
    Value_Free(&key);
    if (walked != kKeys) state.SkipWithError("the walk missed keys");
  }
  Call(destroy, {Value_Real(m)});
}
BENCHMARK(BM_MapWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridRegions(benchmark::State& state) {
  int32_t create = Id("ds_grid_create"), add = Id("ds_grid_add_region"), set = Id("ds_grid_set_region"),
          sum = Id("ds_grid_get_sum"), destroy = Id("ds_grid_destroy");
  PythonSeconds();
  double best = 0;
  const double last = kSide - 1, half = kSide / 2 - 1;
  for (auto _ : state) {
    auto start = Clock::now();
    double g = Call(create, {Value_Real(kSide), Value_Real(kSide)});
    Call(add, {Value_Real(g), Value_Real(0), Value_Real(0), Value_Real(last), Value_Real(last), Value_Real(1)});
    Call(set, {Value_Real(g), Value_Real(0), Value_Real(0), Value_Real(half), Value_Real(half), Value_Real(5)});
    benchmark::DoNotOptimize(Call(sum, {Value_Real(g), Value_Real(0), Value_Real(0), Value_Real(last), Value_Real(last)}));
    Call(destroy, {Value_Real(g)});
    Best(&best, start);
  }
  Compare(state, "grid_regions", best);
}
BENCHMARK(BM_GridRegions)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same map work on the class itself, without the built-in call around each
// operation: what the structure costs apart from the call's argument copies.
void BM_MapSetGetDirect(benchmark::State& state) {
  std::vector<GameValue> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(Value_String(("key_" + std::to_string(i)).c_str()));
  PythonSeconds();
  double best = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto* m = new CDS_Map();
    for (int i = 0; i < kKeys; ++i) {
      GameValue v = Value_Real(i);
      m->Replace(&keys[static_cast<size_t>(i)], &v);
    }
    double total = 0;
    for (int i = 0; i < kKeys; ++i) total += m->Find(&keys[static_cast<size_t>(i)])->value.real;
    benchmark::DoNotOptimize(total);
    delete m;
    Best(&best, start);
  }
  Compare(state, "map_set_get", best);
  for (GameValue& k : keys) Value_Free(&k);
}
BENCHMARK(BM_MapSetGetDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
