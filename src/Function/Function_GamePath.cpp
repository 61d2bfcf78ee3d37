// Path and motion-planning built-ins: following a path, stepping towards a
// goal around obstacles, recording such walks into paths, and motion grids.
#include "Function/Function_Game.h"
#include "Motion/MotionCommands.h"
#include "Motion/MotionGrid.h"
#include "Object/Object.h"
#include "Path/Path.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"

namespace {

// The path argument of the recording built-ins: null after the error.
CPath* PathArgument(int argc, const GameValue* args) {
  // Reads argument 0, so it suits only built-ins that take the path first. Callers must return on
  // null, which leaves their result untouched.
  CPath* path = Path_Data(Builtin_ArgRounded(argc, args, 0));
  if (!path) Builtin_ReportError("Trying to assign to a non-existing path.");
  return path;
}

BUILTIN_ROUTINE(F_PathStart) {
  // The arguments are reordered: script argument 2 goes last, and argument 3 is inverted on the
  // way, so a true flag in the script arrives as false. The 1.0 and 0.0 are fixed here and cannot
  // be set by the script.
  Path_StartInstance(self, Builtin_ArgRounded(argc, args, 0), Builtin_ArgSingle(argc, args, 1), 1.0f, 0.0f,
                     !Builtin_ArgSingleFlag(argc, args, 3), Builtin_ArgRounded(argc, args, 2));
}

// Ending a path goes through the same entry as starting one, with -1 in place of a path index.
BUILTIN_ROUTINE(F_PathEnd) { Path_StartInstance(self, -1, 0.0f, 1.0f, 0.0f, false, 0); }

BUILTIN_ROUTINE(F_MpLinearStep) {
  if (!self) return;
  // This form takes all instances as the target and lets the script choose the last flag. The
  // object form below names its target in argument 3 instead and fixes the flag to true. The
  // potential steps and the recorded paths are paired in the same way.
  Builtin_SetBool(result, Command_LinearStep(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                                             Builtin_ArgSingle(argc, args, 2), kBuiltinTargetAll, Builtin_ArgFlag(argc, args, 3)));
}

BUILTIN_ROUTINE(F_MpLinearStepObject) {
  if (!self) return;
  Builtin_SetBool(result, Command_LinearStep(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                                             Builtin_ArgSingle(argc, args, 2), Builtin_ArgRounded(argc, args, 3), true));
}

BUILTIN_ROUTINE(F_MpPotentialSettings) {
  // No instance is passed, so these settings are not tied to the caller.
  Command_PotentialSettings(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                            Builtin_ArgSingle(argc, args, 2), Builtin_ArgFlag(argc, args, 3));
}

BUILTIN_ROUTINE(F_MpPotentialStep) {
  // Without an instance no step is taken and the result is not set, as in the linear steps.
  if (!self) return;
  Builtin_SetBool(result, Command_PotentialStep(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                                                Builtin_ArgSingle(argc, args, 2), kBuiltinTargetAll,
                                                Builtin_ArgFlag(argc, args, 3)));
}

BUILTIN_ROUTINE(F_MpPotentialStepObject) {
  if (!self) return;
  Builtin_SetBool(result, Command_PotentialStep(self, Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1),
                                                Builtin_ArgSingle(argc, args, 2), Builtin_ArgRounded(argc, args, 3),
                                                true));
}

BUILTIN_ROUTINE(F_MpLinearPath) {
  CPath* path = PathArgument(argc, args);
  if (!path) return;
  // The path fills argument 0, so the values that the step form reads from 0 to 2 are read from 1
  // to 3 here, and the flag from 4. Unlike the steps, self is passed on without a test.
  Builtin_SetBool(result, Command_LinearPath(self, path, Builtin_ArgSingle(argc, args, 1),
                                             Builtin_ArgSingle(argc, args, 2), Builtin_ArgSingle(argc, args, 3),
                                             kBuiltinTargetAll, Builtin_ArgFlag(argc, args, 4)));
}

BUILTIN_ROUTINE(F_MpLinearPathObject) {
  CPath* path = PathArgument(argc, args);
  if (!path) return;
  // Argument 4 is the target here, where the form for all instances has its flag.
  Builtin_SetBool(result, Command_LinearPath(self, path, Builtin_ArgSingle(argc, args, 1),
                                             Builtin_ArgSingle(argc, args, 2), Builtin_ArgSingle(argc, args, 3),
                                             Builtin_ArgRounded(argc, args, 4), true));
}

BUILTIN_ROUTINE(F_MpPotentialPath) {
  CPath* path = PathArgument(argc, args);
  if (!path) return;
  // One more number is read than for a linear path, which moves the flag, or the target in the
  // object form, from argument 4 to argument 5.
  Builtin_SetBool(result, Command_PotentialPath(self, path, Builtin_ArgSingle(argc, args, 1),
                                                Builtin_ArgSingle(argc, args, 2), Builtin_ArgSingle(argc, args, 3),
                                                Builtin_ArgSingle(argc, args, 4), kBuiltinTargetAll,
                                                Builtin_ArgFlag(argc, args, 5)));
}

BUILTIN_ROUTINE(F_MpPotentialPathObject) {
  CPath* path = PathArgument(argc, args);
  if (!path) return;
  Builtin_SetBool(result, Command_PotentialPath(self, path, Builtin_ArgSingle(argc, args, 1),
                                                Builtin_ArgSingle(argc, args, 2), Builtin_ArgSingle(argc, args, 3),
                                                Builtin_ArgSingle(argc, args, 4), Builtin_ArgRounded(argc, args, 5),
                                                true));
}

// Shorthand for the grid built-ins, whose grid ids, cells and coordinates are nearly all read as
// rounded integers.
int32_t R(int argc, const GameValue* args, int i) { return Builtin_ArgRounded(argc, args, i); }

BUILTIN_ROUTINE(F_MpGridCreate) {
  // The six values are passed in script order, and the grid's id comes back as a real; the other
  // grid built-ins take that id as their first number.
  Builtin_SetReal(result, MotionGrid_Create(R(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3),
                                            R(argc, args, 4), R(argc, args, 5)));
}
BUILTIN_ROUTINE(F_MpGridDestroy) { MotionGrid_Destroy(R(argc, args, 0)); }
BUILTIN_ROUTINE(F_MpGridClearAll) { MotionGrid_ClearAll(R(argc, args, 0)); }
BUILTIN_ROUTINE(F_MpGridClearCell) { MotionGrid_ClearCell(R(argc, args, 0), R(argc, args, 1), R(argc, args, 2)); }
BUILTIN_ROUTINE(F_MpGridClearRectangle) {
  MotionGrid_ClearRectangle(R(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3), R(argc, args, 4));
}
BUILTIN_ROUTINE(F_MpGridAddCell) { MotionGrid_AddCell(R(argc, args, 0), R(argc, args, 1), R(argc, args, 2)); }
BUILTIN_ROUTINE(F_MpGridAddRectangle) {
  MotionGrid_AddRectangle(R(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3), R(argc, args, 4));
}

// The grid argument is rounded for self and other, truncated otherwise, and
// precise is a flag or a single flag alike; -3 and objects take instances
// that are not live too.
BUILTIN_ROUTINE(F_MpGridAddInstances) {
  // The target is rounded before the branch is chosen, so the same reading of it decides between
  // keyword, id and object.
  const int32_t target = Builtin_ArgRounded(argc, args, 1);
  if (target == kBuiltinTargetSelf || target == kBuiltinTargetOther) {
    MotionGrid_AddInstance(R(argc, args, 0), target == kBuiltinTargetSelf ? self : other, Builtin_ArgFlag(argc, args, 2));
    return;
  }
  // For example, a grid argument of 2.6 means grid 3 in the branch above and grid 2 from here on.
  const int32_t grid = Builtin_ArgTruncated(argc, args, 0);
  const bool precise = Builtin_ArgSingleFlag(argc, args, 2);
  if (target == kBuiltinTargetAll) {
    // The whole room list is added with no test for live instances, so self is included when it is
    // in the list.
    for (Instance* inst = Instance_RoomList().head; inst; inst = inst->next) MotionGrid_AddInstance(grid, inst, precise);
  } else if (target >= kBuiltinTargetFirstId) {
    Instance* inst = Instance_Find(target);
    // An id is the one case on this side that requires a live instance; an unknown or dead one
    // adds nothing.
    if (inst && inst->IsLive()) MotionGrid_AddInstance(grid, inst, precise);
  } else if (GameObject* object = Object_Data(target)) {
    // Stops at the first empty entry, as the object search for distances does.
    for (ObjectInstanceNode* n = object->all_instances.head; n && n->value; n = n->next)
      MotionGrid_AddInstance(grid, n->value, precise);
  }
}

BUILTIN_ROUTINE(F_MpGridPath) {
  // The grid comes first here and the path second, so PathArgument, which reads argument 0, cannot
  // be used. The error text is the same, and the result stays unset when the path is missing.
  CPath* path = Path_Data(R(argc, args, 1));
  if (!path) {
    Builtin_ReportError("Trying to assign to a non-existing path.");
    return;
  }
  // The grid and the four values after the path are rounded integers, unlike the single-precision
  // goals of the linear and potential paths.
  Builtin_SetBool(result, MotionGrid_Path(R(argc, args, 0), path, R(argc, args, 2), R(argc, args, 3), R(argc, args, 4),
                                          R(argc, args, 5), Builtin_ArgFlag(argc, args, 6)));
}

BUILTIN_ROUTINE(F_MpGridDraw) { MotionGrid_Draw(R(argc, args, 0)); }

// The counts must match the highest index each routine reads: mp_grid_path reads up to argument 6
// and so has a count of 7.
const BuiltinEntry kPathRows[] = {
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4},
    {"mp_linear_path", F_MpLinearPath, 5},
    {"mp_linear_path_object", F_MpLinearPathObject, 5},
    {"mp_potential_path", F_MpPotentialPath, 6},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
};

}  // namespace

size_t GamePathRows(const BuiltinEntry** rows) {
  *rows = kPathRows;
  // The length is worked out from the array, so a new row needs no other change here. The caller
  // gets a pointer to the static table and must not free it.
  return sizeof kPathRows / sizeof kPathRows[0];
}
