// The tile built-ins as a script drives them over a growing room: n tiles
// added one by one, then every layer built-in once over them. Both stay
// linear in the tile count (the reported complexity is O(N)).
#include <benchmark/benchmark.h>

#include "Background/Background.h"
#include "Core/Function.h"
#include "Function/Function_Graphic.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"

namespace {

int32_t Id(const char* name) {
  static bool registered = false;
  if (!registered) {
    InitGraphicFunctions();
    Background_CreateEmpty();
    registered = true;
  }
  int32_t id = -1;
  Function_Find(name, &id);
  return id;
}

double Call(int32_t id, std::initializer_list<double> values) {
  GameValue args[8];
  GameValue* pointers[8];
  int n = 0;
  for (double v : values) {
    args[n] = Value_Real(v);
    pointers[n] = &args[n];
    ++n;
  }
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, n, pointers);
  return result.Real();
}

void BM_TileAddThenLayers(benchmark::State& state) {
  const int32_t add = Id("tile_add"), hide = Id("tile_layer_hide"), shift = Id("tile_layer_shift"),
                depth = Id("tile_layer_depth"), find = Id("tile_layer_find"), del = Id("tile_layer_delete");
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Room_SetLive({new CRoom()}, 0);
    for (int i = 0; i < n; ++i) Call(add, {0, 0, 0, 16, 16, (i % 100) * 16.0, (i / 100) * 16.0, static_cast<double>(i % 4)});
    Call(hide, {1});
    Call(shift, {2, 3, 3});
    Call(depth, {3, 1});
    benchmark::DoNotOptimize(Call(find, {1, -5, -5}));
    Call(del, {1});
    Call(del, {0});
    Room_DeleteLiveRooms();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_TileAddThenLayers)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace
