// The action library's control, test, room and game actions: alarms and time
// lines, pauses, scripts and inherited events; the test blocks; messages;
// room changes, ending, restarting, saving and loading the game; replacing
// resources from files; the cursor, web pages, full screen and snapshots.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Async/Dialogs.h"
#include "Background/Background.h"
#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Random.h"
#include "Base/Timing.h"
#include "Function/ActionInternal.h"
#include "Function/Function_Dialog.h"
#include "Function/Function_Game.h"
#include "Function/Function_Platform.h"
#include "Graphics/Window.h"
#include "File/FileLocations.h"
#include "IO/IO.h"
#include "Room/Command.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/SaveGame.h"
#include "Run/Instance.h"
#include "Run/RunValues.h"
#include "Script/Script.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Sound/Sound_Legacy.h"
#include "Sprite/Sprite.h"

namespace action {

// ---- Alarms, time lines, pauses, scripts ------------------------------------------------

BUILTIN_ROUTINE(A_SetAlarm) {
  // Without an instance there is nothing to set, so the routine returns quietly with no error. The
  // alarm and time line routines below do the same.
  if (!self) return;
  const int32_t alarm = Builtin_ArgRounded(argc, args, 1);
  int32_t value = Builtin_ArgRounded(argc, args, 0);
  // Relative mode adds only to an alarm that stands at zero or above. A negative alarm counts as
  // unset, so the amount is taken as it stands: an alarm at 10 with an argument of 5 becomes 15,
  // while one at -1 becomes 5, not 4.
  if (Relative() && self->GetAlarm(alarm) >= 0) value = AddWrapped(value, self->GetAlarm(alarm));
  self->SetAlarm(alarm, value);
}

BUILTIN_ROUTINE(A_Sleep) {
  // Argument 1 asks for a redraw. The frame has to be ended before the wait and a new one begun
  // straight after, so that code running after this action again has an open frame to draw in.
  if (Builtin_ArgFlag(argc, args, 1)) {
    Services_Graphics().DrawRoom();
    Services_Graphics().EndFrame(true);
    Services_Graphics().BeginFrame();
  }
  // Timing_Wait caps the wait at the three seconds of sleep.
  const int64_t duration = Real_ToInt64(Real_RoundEven(Builtin_ArgReal(argc, args, 0) * 1000.0));
  // The argument is in seconds and has been scaled by 1000 and rounded. Negative times and times
  // too short to count are skipped here: 0.0004 gives 0.4, which rounds to 0, so no wait is made.
  if (duration > 0) Timing_Wait(duration);
}

BUILTIN_ROUTINE(A_SetTimeline) {
  if (!self) return;
  self->timeline_index = Builtin_ArgRounded(argc, args, 0);
  // The position argument is rounded to a whole number before it is stored as a float, so a
  // position set here starts without a fraction.
  self->timeline_position = static_cast<float>(Builtin_ArgRounded(argc, args, 1));
  self->timeline_running = 1;
}

BUILTIN_ROUTINE(A_SetTimelinePosition) {
  if (!self) return;
  const int32_t position = Builtin_ArgRounded(argc, args, 0);
  // The sum is formed in double and narrowed once at the end. A fraction already in the position
  // survives a relative move, as only the argument is rounded: 2.5 moved by 3 gives 5.5.
  self->timeline_position = static_cast<float>(Relative() ? static_cast<double>(self->timeline_position) + position
                                                          : static_cast<double>(position));
}

BUILTIN_ROUTINE(A_SetTimelineSpeed) {
  if (self) self->timeline_speed = Amount(self->timeline_speed, argc, args, 0);
}

BUILTIN_ROUTINE(A_TimelineSet) {
  if (!self) return;
  self->timeline_index = Builtin_ArgRounded(argc, args, 0);
  self->timeline_position = static_cast<float>(Builtin_ArgRounded(argc, args, 1));
  // The two codes read in opposite ways. Argument 2 starts the time line only when it is 0, and
  // argument 3 makes it loop only when it is 1, so a 2 in either place means stopped or not
  // looping.
  self->timeline_running = Builtin_ArgRounded(argc, args, 2) == 0;
  self->timeline_loop = Builtin_ArgRounded(argc, args, 3) == 1;
}

BUILTIN_ROUTINE(A_TimelineStart) {
  if (self) self->timeline_running = 1;
}
BUILTIN_ROUTINE(A_TimelinePause) {
  if (self) self->timeline_running = 0;
}
// Stopping differs from pausing in that the position goes back to 0. The index is kept, so a later
// A_TimelineStart runs the same time line from its beginning.
BUILTIN_ROUTINE(A_TimelineStop) {
  if (!self) return;
  self->timeline_position = 0.0f;
  self->timeline_running = 0;
}

BUILTIN_ROUTINE(A_ExecuteScript) {
  const int32_t script = Builtin_ArgRounded(argc, args, 0);
  // An index outside the table is refused here rather than handed on.
  if (!Script_Exists(script)) return Builtin_ReportError("Trying to execute non-existing script.");
  // The script is handed exactly five arguments, taken from action arguments 1 to 5, because
  // argument 0 names the script. It works on copies that this routine owns and frees, apart from
  // the action's own argument values.
  constexpr int kPassed = 5;
  GameValue copies[kPassed] = {};
  for (int i = 0; i < kPassed; ++i) Value_Copy(&copies[i], &Builtin_Arg(argc, args, i + 1));
  GameValue local{};
  // A failed run is reported but does not return early. Leaving here would skip the frees below
  // and leak the copies and the local result.
  if (!Script_Execute(script, self, other, kPassed, &local, copies)) Builtin_ReportError(Code_LastErrorText());
  // The script's answer becomes the action's result: text stays text, and a value of any other
  // kind is read as a real. This must come before local is freed, since the text belongs to local.
  if (local.IsString()) Builtin_SetText(result, local.Text());
  else Builtin_SetReal(result, local.Real());
  Value_Free(&local);
  for (GameValue& v : copies) Value_Free(&v);
}

BUILTIN_ROUTINE(A_Inherited) { Event_Inherited(self, other); }

// ---- Tests -----------------------------------------------------------------------------

namespace {

// Argument 2 chooses the kind of test: nonzero asks Command_PlaceEmpty, zero asks
// Command_PlaceFree. A_IfEmpty and A_IfCollision share this helper, so they give opposite answers
// for the same arguments.
bool PlaceEmptyTest(Instance* self, int argc, GameValue* args) {
  const float x = PosX(self, argc, args, 0), y = PosY(self, argc, args, 1);
  return Builtin_ArgRounded(argc, args, 2) != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

}  // namespace

BUILTIN_ROUTINE(A_IfEmpty) { Builtin_SetBool(result, PlaceEmptyTest(self, argc, args)); }
BUILTIN_ROUTINE(A_IfCollision) { Builtin_SetBool(result, !PlaceEmptyTest(self, argc, args)); }

BUILTIN_ROUTINE(A_IfObject) {
  int32_t target = Builtin_ArgRounded(argc, args, 0);
  // The codes for self and other are turned into instance ids before the place test. Where the
  // matching instance is null, the code is passed on unchanged.
  if (target == kBuiltinTargetSelf && self) target = self->id;
  if (target == kBuiltinTargetOther && other) target = other->id;
  Builtin_SetBool(result, Command_PlaceMeeting(self, target, PosX(self, argc, args, 1), PosY(self, argc, args, 2)));
}

BUILTIN_ROUTINE(A_IfNumber) {
  const double n = F_InstanceNumberSelf(self, other, Builtin_ArgRounded(argc, args, 0));
  Builtin_SetBool(result, CompareByCode(n, Builtin_ArgReal(argc, args, 1), Builtin_ArgRounded(argc, args, 2)));
}

BUILTIN_ROUTINE(A_IfQuestion) {
  const GameValue& v = Builtin_Arg(argc, args, 0);
  // Only a string argument supplies a question. A number asks with an empty text, unlike in
  // A_Message, which prints numbers.
  const std::string text = v.IsString() ? FunctionDialog_MessageText(v) : std::string();
  const bool yes = Question_Modal("", text);
  // Input is cleared once the dialog has closed, so that keys and clicks gathered around it do not
  // carry over into the game.
  Services_Input().Clear();
  Builtin_SetBool(result, yes);
}

BUILTIN_ROUTINE(A_IfDice) {
  const double sides = Builtin_ArgReal(argc, args, 0);
  // One side or fewer succeeds without a draw. The test is written as a negation so that NaN also
  // ends here, which a plain "sides <= 1" would let through.
  if (!(sides > 1)) return Builtin_SetBool(result, true);
  // Scaling by 1000 lets a die have a fractional number of sides. Six sides give n = 6000, and a
  // draw of at most 1000 succeeds, about one time in six; 2.5 sides give n = 2500, about two times
  // in five.
  const int32_t n = Builtin_RoundToInt32(sides * 1000.0);
  Builtin_SetBool(result, static_cast<int64_t>(Random_Int(n)) <= 1000);
}

BUILTIN_ROUTINE(A_IfMouse) {
  const int32_t button = Builtin_ArgRounded(argc, args, 0);
  // Codes 1 to 3 ask about one button and also accept one just reported as released, so a short
  // click still counts. Other codes, 0 included, ask whether no button is reported at all.
  if (button >= 1 && button <= 3)
    return Builtin_SetBool(result, IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0));
  Builtin_SetBool(result, IO_GetMouseButton(0) == 0);
}

namespace {

bool Snapped(double v, double snap) { return snap <= 0 || std::fabs(v - Real_RoundEven(v / snap) * snap) < 0.001; }

}  // namespace

BUILTIN_ROUTINE(A_IfAligned) {
  if (!self) return Builtin_SetBool(result, false);
  Builtin_SetBool(result, Snapped(self->x, Builtin_ArgReal(argc, args, 0)) &&
                              Snapped(self->y, Builtin_ArgReal(argc, args, 1)));
}

BUILTIN_ROUTINE(A_If) {
  const GameValue& v = Builtin_Arg(argc, args, 0);
  // The argument is handed on with its kind kept, text as text and other values as reals. Whether
  // it counts as true is not decided here.
  if (v.IsString()) return Builtin_SetText(result, v.Text());
  Builtin_SetReal(result, v.Real());
}

namespace {

// -1, 0 or 1 at the first differing byte, unsigned; a prefix compares lower.
int CompareBytes(const char* a, const char* b) {
  const int d = std::strcmp(a, b);
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

}  // namespace

BUILTIN_ROUTINE(A_IfVariable) {
  // The answer is set to false before the kinds are compared, so a mismatch leaves a defined
  // result behind its error.
  Builtin_SetBool(result, false);
  const GameValue& variable = Builtin_Arg(argc, args, 0);
  const GameValue& value = Builtin_Arg(argc, args, 1);
  if (variable.Kind() != value.Kind()) return Builtin_ReportError("Cannot compare arguments.");
  // Both kinds are reduced to one signed number, which lets a single switch serve text and reals.
  // Comparing 3 with 5 gives -2, so codes 1 and 3 answer true.
  const double d = variable.IsString() ? CompareBytes(variable.Text(), value.Text()) : variable.Real() - value.Real();
  bool answer;
  switch (Builtin_ArgRounded(argc, args, 2)) {
    case 1: answer = d < 0; break;
    case 2: answer = d > 0; break;
    case 3: answer = d <= 0; break;
    case 4: answer = d >= 0; break;
    // Codes outside 1 to 4 test for equality with no tolerance, so 0.1 + 0.2 does not equal 0.3
    // here.
    default: answer = d == 0; break;
  }
  Builtin_SetBool(result, answer);
}

// Being anywhere but in the first room counts as having a previous room. The next test does the
// same with the last room.
BUILTIN_ROUTINE(A_IfPreviousRoom) { Builtin_SetBool(result, Room_CurrentIndex() != Room_First()); }
BUILTIN_ROUTINE(A_IfNextRoom) { Builtin_SetBool(result, Room_CurrentIndex() != Room_Last()); }

// ---- Messages and information --------------------------------------------------------------

BUILTIN_ROUTINE(A_Message) {
  // The result is 1 on every path, including the early return for a string value without text,
  // which shows no message.
  Builtin_SetReal(result, 1.0);
  const GameValue& v = Builtin_Arg(argc, args, 0);
  if (v.IsString() && v.str == nullptr) return;
  std::string text;
  if (v.IsString()) {
    text = FunctionDialog_MessageText(v);
  } else {
    char number[64];
    // Numbers are shown in exponent form, so 5 appears as 5.000000e+00. That form stays short even
    // for the largest double, so 64 bytes are ample.
    std::snprintf(number, sizeof number, "%e", v.Real());
    text = number;
  }
  ShowMessage(text.c_str());
  Services_Input().Clear();
}

BUILTIN_ROUTINE(A_ShowInfo) { Services_Input().Clear(); }

BUILTIN_ROUTINE(A_ShowVideo) {
  // The built-in writes its answer into a scratch value, which leaves the action's own result
  // untouched. The scratch value is freed because it may hold a string.
  GameValue scratch{};
  F_ShowVideo(scratch, self, other, argc, args);
  Value_Free(&scratch);
}

// ---- Rooms and the game ------------------------------------------------------------------
// The transition arguments are not used: these changes never run a transition.

BUILTIN_ROUTINE(A_PreviousRoom) { Command_GotoPreviousRoom(); }
BUILTIN_ROUTINE(A_NextRoom) { Command_GotoNextRoom(); }
BUILTIN_ROUTINE(A_CurrentRoom) { Command_RestartRoom(); }
BUILTIN_ROUTINE(A_AnotherRoom) { Command_GotoRoom(Builtin_ArgRounded(argc, args, 0)); }
BUILTIN_ROUTINE(A_EndGame) { Command_EndGame(); }
BUILTIN_ROUTINE(A_RestartGame) { Command_RestartGame(); }
BUILTIN_ROUTINE(A_SaveGame) { Game_SaveFile(Builtin_ArgTextOrEmpty(argc, args, 0)); }
BUILTIN_ROUTINE(A_LoadGame) { Game_LoadFile(Builtin_ArgTextOrEmpty(argc, args, 0)); }

// ---- Replacing resources ---------------------------------------------------------------------
// The file is looked up by the runner's file rules, as the replacement reads it.

namespace {

// The resource is checked before the file, so when both are missing only the first is reported.
// Callers must return on false before reading the resource's fields, because the pointer may be
// null.
bool ReplaceFileReady(bool resource_exists, const char* name) {
  if (!resource_exists) {
    Builtin_ReportError("Trying to replace non-existing resource.");
    return false;
  }
  if (!File_Exists(name)) {
    Builtin_ReportError("File does not exist.");
    return false;
  }
  return true;
}

}  // namespace

BUILTIN_ROUTINE(A_ReplaceSprite) {
  const int32_t index = Builtin_ArgRounded(argc, args, 0);
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 1);
  CSprite* s = Sprite_Data(index);
  if (!ReplaceFileReady(s != nullptr, name)) return;
  // The sprite's present flags and origin are handed back to the replacement, so only the file and
  // argument 2 come from the action.
  Sprite_Replace(index, name, Builtin_ArgRounded(argc, args, 2), s->precise, s->transparent, s->smooth, s->preload,
                 s->xorigin, s->yorigin);
}

BUILTIN_ROUTINE(A_ReplaceSound) {
  const int32_t index = Builtin_ArgRounded(argc, args, 0);
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 1);
  CSound* s = Sound_Data(index);
  if (!ReplaceFileReady(s != nullptr, name)) return;
  Sound_Replace(index, name, s->kind, s->preload != 0);
}

BUILTIN_ROUTINE(A_ReplaceBackground) {
  const int32_t index = Builtin_ArgRounded(argc, args, 0);
  const char* name = Builtin_ArgTextOrEmpty(argc, args, 1);
  CBackground* b = Background_Data(index);
  if (!ReplaceFileReady(b != nullptr, name)) return;
  Background_Replace(index, name, b->transparent, b->smooth, b->preload);
}

// ---- The window and the system ---------------------------------------------------------------

namespace {

constexpr int32_t kCursorDefault = 0;
constexpr int32_t kCursorNone = -1;

}  // namespace

BUILTIN_ROUTINE(A_SetCursor) {
  // The sprite index is stored without a check. Argument 1 governs only the window's own cursor,
  // so a sprite cursor can be set while the window's cursor is hidden.
  Run_Values().cursor_sprite = Builtin_ArgRounded(argc, args, 0);
  const bool show = Builtin_ArgFlag(argc, args, 1);
  Window_SetCursorShown(show);
  Window_SetCursor(show ? kCursorDefault : kCursorNone);
}

// Only web and mail addresses open, through the URL opener (never a shell):
// any other text could name a local program or document.
BUILTIN_ROUTINE(A_Webpage) {
  const char* address = Builtin_ArgTextOrEmpty(argc, args, 0);
  // Url_Open is reached only for an address that passed the first test. A refused address and a
  // failed opening give the same error.
  if (!Url_IsOpenable(address) || !Url_Open(address)) Builtin_ReportError("Failed to open the webpage.");
}

BUILTIN_ROUTINE(A_Fullscreen) {
  // Code 1 selects the window and code 2 full screen. Other codes, 0 included, switch to whichever
  // mode is not in use.
  switch (Builtin_ArgRounded(argc, args, 0)) {
    case 1: Window_SetFullScreen(false); break;
    case 2: Window_SetFullScreen(true); break;
    default: Window_SetFullScreen(!Window_GetFullScreen()); break;
  }
}

BUILTIN_ROUTINE(A_Snapshot) { Command_SaveScreen(Builtin_ArgTextOrEmpty(argc, args, 0)); }

}  // namespace action
