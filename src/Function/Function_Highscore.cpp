/*
 * Connects game code to the score table and keeps the settings of the highscore window. The table
 * itself belongs to the Score functions, while the settings and the two text hooks live in the
 * shared function state. Drawing goes through those hooks, so Highscore_SetText must be called
 * before draw_highscore can draw, and again after Highscore_Reset.
 */
#include "Function/Function_Highscore.h"
#include "Function/FunctionState.h"

#include <cmath>
#include <cstdio>

#include "Base/Console.h"
#include "IO/Score.h"
#include "Run/RunValues.h"
#include "Services/Input.h"

namespace {

FunctionModuleState::Highscore& Highscore() { return Function_State().highscore; }

int32_t HighscoreRounded(int argc, const GameValue* args, int i) { return Builtin_RoundToInt32(Builtin_ArgReal(argc, args, i)); }

// A flag: true from 0.5 (a NaN is false).
bool Flag(int argc, const GameValue* args, int i) { return Builtin_ArgReal(argc, args, i) >= 0.5; }

// A copy of a string argument, or absent when it holds no text.
void StoreText(int argc, const GameValue* args, int i, bool* has, std::string* text) {
  // A non-string argument clears has, while an empty string sets it, so the two stay distinct
  // although both leave text empty.
  const char* t = Builtin_ArgText(argc, args, i);
  *has = t != nullptr;
  *text = t ? t : "";
}


}  // namespace

// Input is cleared last, so keys pressed before the call do not reach the game afterwards.
BUILTIN_ROUTINE(F_HighscoreShow) {
  Score_Show(HighscoreRounded(argc, args, 0));
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_HighscoreSetBackground) { Highscore().settings.background = HighscoreRounded(argc, args, 0); }
BUILTIN_ROUTINE(F_HighscoreSetBorder) { Highscore().settings.border = Flag(argc, args, 0); }

// The font is stored for Highscore_Settings even though the console says there is no
// implementation.
BUILTIN_ROUTINE(F_HighscoreSetFont) {
  StoreText(argc, args, 0, &Highscore().settings.has_font, &Highscore().settings.font);
  Highscore().settings.font_size = HighscoreRounded(argc, args, 1);
  RunnerConsole().Output("Function F_HighscoreSetFont has no implementation.\n\n");
}

BUILTIN_ROUTINE(F_HighscoreSetStrings) {
  StoreText(argc, args, 0, &Highscore().settings.has_caption, &Highscore().settings.caption);
  bool has_nobody;
  std::string nobody;
  // The name for empty entries goes to the score table, not to the settings, hence the local copy.
  // Null stands for a non-string argument.
  StoreText(argc, args, 1, &has_nobody, &nobody);
  Score_SetNobodyName(has_nobody ? nobody.c_str() : nullptr);
  StoreText(argc, args, 2, &Highscore().settings.has_escape, &Highscore().settings.escape);
}

BUILTIN_ROUTINE(F_HighscoreSetColors) {
  Highscore().settings.back_colour = HighscoreRounded(argc, args, 0);
  Highscore().settings.new_colour = HighscoreRounded(argc, args, 1);
  Highscore().settings.other_colour = HighscoreRounded(argc, args, 2);
}

// Stores arguments 1 to 6 before showing with argument 0. Back colour, caption and escape text
// keep their earlier values.
BUILTIN_ROUTINE(F_HighscoreShowExt) {
  Highscore().settings.background = HighscoreRounded(argc, args, 1);
  Highscore().settings.border = Flag(argc, args, 2);
  Highscore().settings.new_colour = HighscoreRounded(argc, args, 3);
  Highscore().settings.other_colour = HighscoreRounded(argc, args, 4);
  StoreText(argc, args, 5, &Highscore().settings.has_font, &Highscore().settings.font);
  Highscore().settings.font_size = HighscoreRounded(argc, args, 6);
  Score_Show(HighscoreRounded(argc, args, 0));
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_HighscoreClear) { Score_Clear(); }

BUILTIN_ROUTINE(F_HighscoreAdd) {
  const char* name = Builtin_ArgText(argc, args, 0);
  // An empty name and a non-string one are treated alike: both are passed as null.
  Score_Add(name && *name ? name : nullptr, HighscoreRounded(argc, args, 1));
}

BUILTIN_ROUTINE(F_HighscoreAddCurrent) {
  Score_Add("DEFAULT", Run_Values().score);
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_HighscoreValue) { Builtin_SetReal(result, Score_GetValue(HighscoreRounded(argc, args, 0))); }

BUILTIN_ROUTINE(F_HighscoreName) {
  const char* name = Score_GetName(HighscoreRounded(argc, args, 0));
  Builtin_SetText(result, name ? name : "");
}

BUILTIN_ROUTINE(F_DrawHighscore) {
  if (!Highscore().text.draw || !Highscore().text.width) return;
  int32_t left = HighscoreRounded(argc, args, 0), top = HighscoreRounded(argc, args, 1);
  // The difference is rounded, not the edges: 10.4 to 110.6 gives 100, where rounded edges would
  // give 101.
  int32_t width = Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 2) - Builtin_ArgReal(argc, args, 0));
  // Each row takes a tenth of the height, so 204 gives rows of 20.
  int32_t row = Builtin_RoundToInt32((Builtin_ArgReal(argc, args, 3) - Builtin_ArgReal(argc, args, 1)) / 10.0);
  double y = top;
  for (int32_t entry = 1; entry <= kScoreEntries; ++entry) {
    const char* name = Score_GetName(entry);
    Highscore().text.draw(left, y, name ? name : "");
    char value[32];
    std::snprintf(value, sizeof value, "%d", Score_GetValue(entry));
    // Right-aligns the score: with left 10, width 100 and a text 24 wide it starts at 86.
    Highscore().text.draw(static_cast<double>(left) + width - Highscore().text.width(value), y, value);
    y += row;
  }
}


void Highscore_SetText(const HighscoreText& text) { Highscore().text = text; }
bool Highscore_TextInstalled() { return Highscore().text.draw != nullptr && Highscore().text.width != nullptr; }

const HighscoreSettings& Highscore_Settings() { return Highscore().settings; }

// Drops the text hooks as well as the settings.
void Highscore_Reset() {
  Highscore().settings = HighscoreSettings();
  Highscore().text = HighscoreText();
}
