// The splash and dialog built-ins of the interaction family: splash settings
// (kept, never shown), messages, questions, errors, text and number input, the
// login form and file dialogs, modal or asynchronous (Async/Dialogs.h); and the
// message-styling, menu and picker built-ins that only log a line.
#pragma once

#include <cstdint>
#include <string>

#include "Function/BuiltinArgs.h"

BUILTIN_ROUTINE(F_SplashSetCaption);
BUILTIN_ROUTINE(F_SplashSetFullscreen);
BUILTIN_ROUTINE(F_SplashSetBorder);
BUILTIN_ROUTINE(F_SplashSetSize);
BUILTIN_ROUTINE(F_SplashSetAdapt);
BUILTIN_ROUTINE(F_SplashSetTop);
BUILTIN_ROUTINE(F_SplashSetColor);
BUILTIN_ROUTINE(F_SplashSetMain);
BUILTIN_ROUTINE(F_SplashSetScale);
BUILTIN_ROUTINE(F_SplashSetCursor);
BUILTIN_ROUTINE(F_SplashSetInterrupt);
BUILTIN_ROUTINE(F_SplashSetStopKey);
BUILTIN_ROUTINE(F_SplashSetStopMouse);
BUILTIN_ROUTINE(F_SplashShowVideo);
BUILTIN_ROUTINE(F_SplashShowImage);
BUILTIN_ROUTINE(F_SplashShowText);
BUILTIN_ROUTINE(F_ShowImage);
BUILTIN_ROUTINE(F_ShowVideo);
BUILTIN_ROUTINE(F_ShowText);
BUILTIN_ROUTINE(F_ShowMessage);
BUILTIN_ROUTINE(F_ShowQuestion);
BUILTIN_ROUTINE(F_ShowMessageAsync);
BUILTIN_ROUTINE(F_ShowQuestionAsync);
BUILTIN_ROUTINE(F_ShowError);
BUILTIN_ROUTINE(F_ShowInfo);
BUILTIN_ROUTINE(F_LoadInfo);
BUILTIN_ROUTINE(F_ShowMessageExt);
BUILTIN_ROUTINE(F_MessageBackground);
BUILTIN_ROUTINE(F_MessageButton);
BUILTIN_ROUTINE(F_MessageAlpha);
BUILTIN_ROUTINE(F_MessageTextFont);
BUILTIN_ROUTINE(F_MessageButtonFont);
BUILTIN_ROUTINE(F_MessageInputFont);
BUILTIN_ROUTINE(F_MessageMouseColor);
BUILTIN_ROUTINE(F_MessageInputColor);
BUILTIN_ROUTINE(F_MessagePosition);
BUILTIN_ROUTINE(F_MessageSize);
BUILTIN_ROUTINE(F_MessageCaption);
BUILTIN_ROUTINE(F_ShowMenu);
BUILTIN_ROUTINE(F_ShowMenuPos);
BUILTIN_ROUTINE(F_GetInteger);
BUILTIN_ROUTINE(F_GetIntegerAsync);
BUILTIN_ROUTINE(F_GetString);
BUILTIN_ROUTINE(F_GetStringAsync);
BUILTIN_ROUTINE(F_GetLoginAsync);
BUILTIN_ROUTINE(F_GetColor);
BUILTIN_ROUTINE(F_GetOpenFilename);
BUILTIN_ROUTINE(F_GetSaveFilename);
BUILTIN_ROUTINE(F_GetOpenFilenameExt);
BUILTIN_ROUTINE(F_GetSaveFilenameExt);
BUILTIN_ROUTINE(F_GetDirectory);
BUILTIN_ROUTINE(F_GetDirectoryAlt);

// The caption of the script dialogs, copied once from the window's caption.
void FunctionDialog_MakeCaption();
// A value as a message shows it: a string with "#" made a line break (and "\#"
// a plain "#"), a whole real in "%d" form, another in "%.2f".
std::string FunctionDialog_MessageText(const GameValue& v);

struct SplashSettings {
  std::string caption;
  bool has_caption = false;
  bool full_screen = false, main_window = false, border = false, adapt = false, top = false, cursor = false,
       interrupt = false, stop_key = false, stop_mouse = false;
  int32_t width = 0, height = 0, color = 0;
  double scale = 0;
};
const SplashSettings& FunctionDialog_Splash();
void FunctionDialog_Reset();
