/*
 * Keeps the option flags and the game file's name in the shared base state, so one assignment
 * resets both.
 */
#include "Base/Flags.h"

#include "Base/BaseState.h"
#include "Base/ProcessReset.h"

RunnerFlags& Flags_Process() { return Base_State().flags.flags; }

void Flags_EnableDebugMode() {
  RunnerFlags& flags = Flags_Process();
  flags.debug_mode = 1;
  // Replaces the whole byte rather than adding a bit: an overlay of 9 (panel and switch) becomes
  // 2.
  flags.debug_overlay = kOverlayFrameRate;
}

bool Flags_GameFileKnown() { return Base_State().flags.game_file_known; }

const std::string& Flags_GameFile() { return Base_State().flags.game_file; }

void Flags_SetGameFile(const std::string& name) {
  FlagsState& s = Base_State().flags;
  s.game_file = name;
  s.game_file_known = true;
}

void Flags_ForgetGameFile() {
  FlagsState& s = Base_State().flags;
  s.game_file.clear();
  s.game_file_known = false;
}

void Flags_Reset() { Base_State().flags = FlagsState(); }

TDL_PROCESS_RESET(Runner, 30, Flags_Reset);
