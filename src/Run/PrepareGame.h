// The fixed preparation order run after the chunks are read.
#pragma once

// ---- Preparation ------------------------------------------------------------

enum class PrepareStep {
  CodeCheck, Extensions, Constants, Scripts, TimeLines, Objects, Rooms, SoundHardware, Sounds, Audio, Count
};
// Installs a step (false fails PrepareGame; the sound hardware and audio steps
// cannot fail; the code check shows its own message). Without one a step succeeds.
void PrepareGame_SetStep(PrepareStep step, bool (*run)());
// Logs and runs the steps in their fixed order; the first failure shows its
// message and ends with false.
bool PrepareGame();

