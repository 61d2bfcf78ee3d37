// The highscore built-ins of the interaction family: add, read, clear and draw
// the table (IO/Score.h), and the settings of a highscore window that this
// platform never shows (highscore_show only clears input).
#pragma once

#include <cstdint>
#include <string>

#include "Function/BuiltinArgs.h"

// The highscore entries of the interaction family (registered in their place
// by InitInteractionFunctions).
BUILTIN_ROUTINE(F_HighscoreShow);
BUILTIN_ROUTINE(F_HighscoreSetBackground);
BUILTIN_ROUTINE(F_HighscoreSetBorder);
BUILTIN_ROUTINE(F_HighscoreSetFont);
BUILTIN_ROUTINE(F_HighscoreSetStrings);
BUILTIN_ROUTINE(F_HighscoreSetColors);
BUILTIN_ROUTINE(F_HighscoreShowExt);
BUILTIN_ROUTINE(F_HighscoreClear);
BUILTIN_ROUTINE(F_HighscoreAdd);
BUILTIN_ROUTINE(F_HighscoreAddCurrent);
BUILTIN_ROUTINE(F_HighscoreValue);
BUILTIN_ROUTINE(F_HighscoreName);
BUILTIN_ROUTINE(F_DrawHighscore);

// How draw_highscore draws a text and measures its width with the current
// font, colour and alignment; the text drawing installs it. Without one
// draw_highscore draws nothing.
struct HighscoreText {
  void (*draw)(double x, double y, const std::string& text) = nullptr;
  double (*width)(const std::string& text) = nullptr;
};
void Highscore_SetText(const HighscoreText& text);
bool Highscore_TextInstalled();

// The window settings (nothing reads them on this platform but the tests).
struct HighscoreSettings {
  int32_t background = -1;
  bool border = true;
  int32_t back_colour = 255 | (251 << 8) | (240 << 16);
  int32_t new_colour = 0x0000FF;  // c_red
  int32_t other_colour = 0;       // c_black
  bool has_font = true;
  std::string font = "Times New Roman";
  int32_t font_size = 12;
  bool has_caption = true;
  std::string caption = "Top Ten Players";
  bool has_escape = true;
  std::string escape = "press <Escape> to close";
};
const HighscoreSettings& Highscore_Settings();
// The start state of the settings (the table itself goes back with IO's reset).
void Highscore_Reset();
