// The spawn schedule: wave rows in the spawn manager's grid, and the descriptors
// of the album pieces that golden fodders carry.
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

// Appends the row (time, type) at the bottom of the spawn manager's grid.
void AppendScheduleRow(Instance* self, Instance* other, const Val& time, const Val& type) {
  double rows = R(self, iv::maxEnemies);
  Call(bf::ds_grid_resize, self, other, {Val(*SlotRead(self, iv::enemyGrid)), 2, rows + 1});
  // The grid id and the row are cut to whole numbers.
  double grid = Int(R(self, iv::enemyGrid));
  double row = Int(rows);
  Call(bf::ds_grid_set, self, other, {grid, 0, row, time});
  Call(bf::ds_grid_set, self, other, {grid, 1, row, type});
  Set(self, iv::maxEnemies, R(self, iv::maxEnemies) + 1);
}

}  // namespace

GameValue* tdl_Script_AddEnemySpawn(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                    GameValue** args) {
  AppendScheduleRow(self, other, Val(Arg(argc, args, 0)), Val(Arg(argc, args, 1)));
  return result;
}

GameValue* tdl_Script_AddGoldenSpawn(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                     GameValue** args) {
  int32_t n = Int(R(self, iv::numberOfGoldens));
  WriteElement(self, iv::goldenCD, 0, n, Arg(argc, args, 0));
  WriteElement(self, iv::goldenPiece, 0, n, Arg(argc, args, 1));
  WriteElement(self, iv::goldenType, 0, n, Arg(argc, args, 3));
  Set(self, iv::numberOfGoldens, R(self, iv::numberOfGoldens) + 1);
  AppendScheduleRow(self, other, Val(ArgR(argc, args, 2) + 1), Val("golden"));
  return result;
}
