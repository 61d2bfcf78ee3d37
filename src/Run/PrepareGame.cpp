// The fixed preparation order run after the chunks are read.
#include "Run/PrepareGame.h"

#include "Base/Console.h"
#include "Run/RunModuleState.h"

namespace {

constexpr int kStepCount = static_cast<int>(PrepareStep::Count);
auto& Steps() { return Run_State().prepare_steps; }

struct StepRow {
  PrepareStep step;
  const char* log;      // null: not logged
  const char* failure;  // null: cannot fail; "": the step shows its own message
};

// Code binds by position: the check that the compiled code and the data come
// from the same list runs first, since a mismatched table would run the wrong
// code. The sound hardware runs under the sounds' log line, just before them.
const StepRow kOrder[] = {
    {PrepareStep::CodeCheck, nullptr, ""},
    {PrepareStep::Extensions, "Extension_Prepare() \n", "Failed to prepare extension packages."},
    {PrepareStep::Constants, "Code_Constant_Prepare() \n", "Failed to define the constants."},
    {PrepareStep::Scripts, "Script_Prepare() \n", "Failed to compile the scripts."},
    {PrepareStep::TimeLines, "TimeLine_Prepare() \n", "Failed to compile the actions in the time lines."},
    {PrepareStep::Objects, "Object_Prepare() \n", "Failed to compile the actions in the objects."},
    {PrepareStep::Rooms, "Room_Prepare() \n", "Failed to compile the creation code of the rooms."},
    {PrepareStep::SoundHardware, "Sound_Prepare() \n", nullptr},
    {PrepareStep::Sounds, nullptr, "Failed to prepare the sounds."},
    {PrepareStep::Audio, nullptr, nullptr},
};

}  // namespace

void PrepareGame_SetStep(PrepareStep step, bool (*run)()) {
  if (step < PrepareStep::Count) Steps()[static_cast<int>(step)] = run;
}

bool PrepareGame() {
  for (const StepRow& row : kOrder) {
    if (row.log) RunnerConsole().Output("%s", row.log);
    bool (*run)() = Steps()[static_cast<int>(row.step)];
    bool ok = run ? run() : true;
    if (!ok && row.failure) {
      if (row.failure[0]) ShowMessage(row.failure);
      return false;
    }
  }
  RunnerConsole().Output("InitGraphics() \n");
  RunnerConsole().Output("Finished PrepareGame() \n");
  return true;
}
