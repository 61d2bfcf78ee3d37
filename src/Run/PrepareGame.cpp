// The fixed preparation order run after the chunks are read.
#include "Code/Console.h"
#include "Run/CodeCheck.h"
#include "Run/LoadGame.h"

namespace {

constexpr int kStepCount = static_cast<int>(PrepareStep::Count);
bool (*g_steps[kStepCount])() = {};

struct StepRow {
  PrepareStep step;
  const char* log;      // null: not logged
  const char* failure;  // null: cannot fail
};

// The sound hardware runs under the sounds' log line, just before them.
const StepRow kOrder[] = {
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
  if (step < PrepareStep::Count) g_steps[static_cast<int>(step)] = run;
}

bool PrepareGame() {
  // Code binds by position: a table built from another list would run the wrong code.
  if (!CodeCheck_Prepare()) return false;
  for (const StepRow& row : kOrder) {
    if (row.log) RunnerConsole().Output("%s", row.log);
    bool (*run)() = g_steps[static_cast<int>(row.step)];
    bool ok = run ? run() : true;
    if (!ok && row.failure) {
      ShowMessage(row.failure);
      return false;
    }
  }
  RunnerConsole().Output("InitGraphics() \n");
  RunnerConsole().Output("Finished PrepareGame() \n");
  return true;
}
