/*
 * Gives scripts their global built-in variables, such as room, score, view_xview and argument0.
 * The table kRows joins each name to a getter and, where it can be written, a setter;
 * GlobalBuiltins_Install hands over the function that registers the table. A getter converts a
 * field to a script value, and a setter converts the script value to the field's type and stores
 * it. The fields lie in the current room, the run values, the script arguments and the input
 * service. Without a current room, room fields read as 0 or empty and writes to them are dropped.
 * The working directory kept here is set once per run.
 */
#include "Room/GlobalBuiltins.h"

#include <time.h>

#include <cmath>
#include <optional>
#include <string>

#include "Base/ProcessReset.h"
#include "Base/Timing.h"
#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Value.h"
#include "Object/Event.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomModuleState.h"
#include "Room/RoomTable.h"
#include "Room/Transition.h"
#include "Room/FrameLoop.h"
#include "Run/RunValues.h"
#include "Run/LoadGame.h"
#include "Base/Paths.h"
#include "Services/Input.h"
#include "Services/Sprites.h"
#include "Run/BuiltinVariables.h"

namespace {

GlobalBuiltinsState& BuiltinsState() { return Room_State().builtins; }

// ---- Value conversions --------------------------------------------------------

bool PutReal(GameValue* out, double d) {
  // Returns true so that a getter can convert, store and report success in one statement. Every
  // number reaches the script as a double.
  Value_SetReal(out, d);
  return true;
}

bool PutText(GameValue* out, const std::string& text) {
  // Passed as a C string, so a text holding a zero byte is cut off at that byte.
  Value_SetString(out, text.c_str());
  return true;
}

// Rounded: to the nearest 32-bit integer, halves to even.
int32_t Rounded(const GameValue* v) { return Real_ToInt32(Real_RoundEven(v->Real())); }
// Flag: 1 when the rounded value is 1 or more.
uint8_t Flag(const GameValue* v) { return Rounded(v) >= 1 ? 1 : 0; }
// Narrowing to float loses digits: 0.1 stored in a layer reads back as about 0.1000000015.
float Single(const GameValue* v) { return static_cast<float>(v->Real()); }
// Text: the value's own text, none for a value without text.
std::string Text(const GameValue* v) { return v->IsString() ? v->Text() : std::string(); }

// Layer i and view i: an index outside 0..7 selects number 0.
int32_t LayerIndex(int32_t index) { return (index < 0 || index >= kRoomLayerCount) ? 0 : index; }

// Null without a current room, which the accessors below test for. An index out of range is not an
// error: writing layer 8 or -1 changes layer 0.
RoomBackground* Layer(int32_t index) {
  CRoom* room = Room_Current();
  return room ? room->backgrounds[LayerIndex(index)] : nullptr;
}

// Views share the layers' bound, so kRoomLayerCount has to fit both arrays of the room.
RoomView* View(int32_t index) {
  CRoom* room = Room_Current();
  return room ? room->views[LayerIndex(index)] : nullptr;
}

// ---- Field accessors by member pointer -------------------------------------------

template <typename T, T RoomBackground::*F>
bool GetLayer(Instance*, int32_t index, GameValue* out) {
  // T has to be the member's exact type, because F is declared with it. Each use in kRows makes a
  // separate plain function, which is what the table's function pointers need.
  RoomBackground* b = Layer(index);
  return PutReal(out, b ? static_cast<double>(b->*F) : 0.0);
}

template <uint8_t RoomBackground::*F>
bool SetLayerFlag(Instance*, int32_t index, const GameValue* v) {
  // Stored as 0 or 1 only. 0.5 rounds to the even 0 and clears the flag, 0.6 rounds to 1 and sets
  // it, and a negative value clears it.
  if (RoomBackground* b = Layer(index)) b->*F = Flag(v);
  return true;
}

template <float RoomBackground::*F>
bool SetLayerFloat(Instance*, int32_t index, const GameValue* v) {
  if (RoomBackground* b = Layer(index)) b->*F = Single(v);
  return true;
}

bool SetLayerIndex(Instance*, int32_t index, const GameValue* v) {
  // Any number is stored, whether or not such a background exists; for one that does not,
  // GetLayerSize answers 0.
  if (RoomBackground* b = Layer(index)) b->index = Rounded(v);
  return true;
}

bool GetLayerBlend(Instance*, int32_t index, GameValue* out) {
  RoomBackground* b = Layer(index);
  // Read as a signed number, unlike background_color: the bits 0xFF000000 give -16777216 here and
  // 4278190080 there.
  return PutReal(out, b ? static_cast<double>(static_cast<int32_t>(b->blend)) : 0.0);
}

bool SetLayerBlend(Instance*, int32_t index, const GameValue* v) {
  // The cast keeps the 32 bits, so a negative number read by GetLayerBlend can be written back
  // unchanged.
  if (RoomBackground* b = Layer(index)) b->blend = static_cast<uint32_t>(Rounded(v));
  return true;
}

// The size of layer i's background resource, 0 when it does not exist.
template <bool Width>
bool GetLayerSize(Instance*, int32_t index, GameValue* out) {
  RoomBackground* b = Layer(index);
  int32_t w = 0, h = 0;
  // Both sizes are cleared again on failure, in case the service had filled in one of them. The
  // result is the resource's own size; the layer's xscale and yscale do not enter into it.
  if (!b || !Services_Sprites().BackgroundSize(b->index, &w, &h)) w = h = 0;
  return PutReal(out, Width ? w : h);
}

template <typename T, T RoomView::*F>
bool GetView(Instance*, int32_t index, GameValue* out) {
  RoomView* view = View(index);
  return PutReal(out, view ? static_cast<double>(view->*F) : 0.0);
}

template <int32_t RoomView::*F>
bool SetViewInt(Instance*, int32_t index, const GameValue* v) {
  // Halves go to the even number: 2.5 is stored as 2 and 3.5 as 4. Sizes and positions are not
  // checked against the room.
  if (RoomView* view = View(index)) view->*F = Rounded(v);
  return true;
}

bool SetViewVisible(Instance*, int32_t index, const GameValue* v) {
  if (RoomView* view = View(index)) view->visible = Flag(v);
  return true;
}

bool SetViewAngle(Instance*, int32_t index, const GameValue* v) {
  // Kept as given and not brought into one turn, so 450 reads back as 450.
  if (RoomView* view = View(index)) view->angle = Single(v);
  return true;
}

// ---- Arguments ------------------------------------------------------------------------

bool GetArgumentRelative(Instance*, int32_t, GameValue* out) { return PutReal(out, Code_ArgumentRelative() ? 1 : 0); }

bool GetArgument(Instance*, int32_t index, GameValue* out) {
  // The index must lie below both the number of arguments passed and the size of the storage. In a
  // script called with two arguments, argument[2] is already an aborting error, and the result is
  // set to 0.
  if (index < 0 || index >= Code_ArgumentCount() || index >= kCodeArgumentCount) {
    Error_ReportRuntime("illegal access of argument, argument is not provided to script", true);
    return PutReal(out, 0.0);
  }
  // Makes the result a plain number first, so the copy does not meet whatever the caller had left
  // in it.
  Value_SetReal(out, 0.0);
  Value_Copy(out, &Code_Arguments()[index]);
  return true;
}

bool SetArgument(Instance*, int32_t index, const GameValue* v) {
  // Writing is more lenient than reading: a bad index selects argument 0, and the number of
  // arguments passed is not looked at. With two arguments, writing argument[5] stores the value,
  // but reading it back is still an error because the count stays 2.
  if (index < 0 || index >= kCodeArgumentCount) index = 0;
  Value_SetElement(&Code_Arguments()[index], v, -1);
  return true;
}

template <int N>
bool GetArgumentN(Instance*, int32_t index, GameValue* out) {
  Value_SetReal(out, 0.0);
  // N picks the argument and index the element inside it, for arguments used as arrays. The count
  // of passed arguments is not checked here, unlike in GetArgument. The table uses N from 0 to 15,
  // so the argument storage needs at least 16 slots.
  Value_GetElement(out, &Code_Arguments()[N], index);
  return true;
}

template <int N>
bool SetArgumentN(Instance*, int32_t index, const GameValue* v) {
  // The same slot and element as GetArgumentN, so a value written through one of the names
  // argument0 to argument15 is read back from there.
  Value_SetElement(&Code_Arguments()[N], v, index);
  return true;
}

bool GetArgumentCount(Instance*, int32_t, GameValue* out) { return PutReal(out, Code_ArgumentCount()); }

// ---- Game ------------------------------------------------------------------------------

bool GetDebugMode(Instance*, int32_t, GameValue* out) {
  // Comes from the loaded game's own settings, not from the process flag that makes the frame loop
  // open the debug form.
  return PutReal(out, LoadGame_Data().general.DebugMode() ? 1 : 0);
}

bool GetRoom(Instance*, int32_t, GameValue* out) { return PutReal(out, Room_CurrentIndex()); }
bool SetRoom(Instance*, int32_t, const GameValue* v) {
  // Only asks for the change. Until the frame loop acts on it, reading room still gives the room
  // the code runs in.
  Run_GotoRoom(Rounded(v));
  return true;
}
bool GetRoomFirst(Instance*, int32_t, GameValue* out) { return PutReal(out, Room_First()); }
bool GetRoomLast(Instance*, int32_t, GameValue* out) { return PutReal(out, Room_Last()); }

bool GetTransitionKind(Instance*, int32_t, GameValue* out) { return PutReal(out, Transition_Kind()); }
bool SetTransitionKind(Instance*, int32_t, const GameValue* v) {
  Transition_Kind() = Rounded(v);
  RunnerConsole().Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  // Whatever was assigned, the kind is 0 afterwards, the same value that Run_GotoRoom sets.
  Transition_Kind() = 0;
  return true;
}
bool GetTransitionSteps(Instance*, int32_t, GameValue* out) { return PutReal(out, Transition_GetSteps()); }
bool SetTransitionSteps(Instance*, int32_t, const GameValue* v) {
  Transition_SetSteps(Rounded(v));
  return true;
}

bool GetScore(Instance*, int32_t, GameValue* out) { return PutReal(out, Run_Values().score); }
bool SetScore(Instance*, int32_t, const GameValue* v) {
  // Stored without any event, unlike lives and health below.
  Run_Values().score = Rounded(v);
  return true;
}

bool GetLives(Instance*, int32_t, GameValue* out) { return PutReal(out, Run_Values().lives); }
bool SetLives(Instance*, int32_t, const GameValue* v) {
  int32_t old = Run_Values().lives;
  Run_Values().lives = Rounded(v);
  // Sent only when the value drops from above 0 to 0 or less: 1 to 0 sends it, while 0 to -1 does
  // not, nor does 0 assigned to the -1 that StartGame sets. The new value is stored first, so the
  // event's code reads it and can assign lives without setting off the event again, unless it
  // first raises the value above 0.
  if (old > 0 && Run_Values().lives <= 0) Event_PerformAll(EV_OTHER, 6);
  return true;
}

bool GetHealth(Instance*, int32_t, GameValue* out) { return PutReal(out, Run_Values().health); }
bool SetHealth(Instance*, int32_t, const GameValue* v) {
  double old = Run_Values().health;
  Run_Values().health = v->Real();
  // Health is not rounded, so the event waits for a true 0 or less: going from 100 to 0.4 sends
  // nothing, and going from 0.4 to 0 sends it. Lives would already have rounded 0.4 to 0.
  if (old > 0 && Run_Values().health <= 0) Event_PerformAll(EV_OTHER, 9);
  return true;
}

bool GetGameId(Instance*, int32_t, GameValue* out) { return PutReal(out, LoadGame_Data().general.game_id); }
bool GetGameGuid(Instance*, int32_t, GameValue* out) { return PutText(out, ""); }

bool GetWorkingDirectory(Instance*, int32_t, GameValue* out) {
  return PutText(out, GlobalBuiltins_WorkingDirectory());
}
bool GetTempDirectory(Instance*, int32_t, GameValue* out) { return PutText(out, TempDir_Get()); }
bool GetProgramDirectory(Instance*, int32_t, GameValue* out) {
  std::string dir = Paths_ExecutableFolder();
  // Drops one trailing separator, so /opt/game/ becomes /opt/game. The working directory, in
  // contrast, keeps its separator, and scripts that join paths have to allow for both forms.
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return PutText(out, dir);
}

// ---- The room --------------------------------------------------------------------------

template <typename T, T CRoom::*F>
bool GetRoomField(Instance*, int32_t, GameValue* out) {
  CRoom* room = Room_Current();
  // Without a room this gives 0 even for room_speed, although the frame loop then paces itself at
  // 60.
  return PutReal(out, room ? static_cast<double>(room->*F) : 0.0);
}

template <uint8_t CRoom::*F>
bool SetRoomFlag(Instance*, int32_t, const GameValue* v) {
  if (CRoom* room = Room_Current()) room->*F = Flag(v);
  return true;
}

bool GetRoomCaption(Instance*, int32_t, GameValue* out) {
  CRoom* room = Room_Current();
  return PutText(out, room ? room->caption : std::string());
}
bool SetRoomCaption(Instance*, int32_t, const GameValue* v) {
  // A value without text is passed on as null and is not turned into digits, so assigning 5 does
  // not make the caption "5".
  if (CRoom* room = Room_Current()) room->SetCaption(v->IsString() ? v->Text() : nullptr);
  return true;
}

bool SetRoomSpeed(Instance*, int32_t, const GameValue* v) {
  int32_t speed = Rounded(v);
  // Tested after rounding: 0.5 becomes 0 and is refused, 0.6 becomes 1 and is accepted. A refusal
  // is a non-aborting error that keeps the old speed, and the only case in which a setter here
  // returns false.
  if (speed < 1) {
    Error_ReportRuntime("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  // Takes effect with the next tick's wait, because the frame loop asks the room for its speed
  // each time.
  if (CRoom* room = Room_Current()) room->speed = speed;
  return true;
}

bool SetBackgroundColour(Instance*, int32_t, const GameValue* v) {
  // Stored as raw 32 bits, so a negative number comes back from background_color as a large
  // positive one: -1 reads as 4294967295.
  if (CRoom* room = Room_Current()) room->colour = static_cast<uint32_t>(Rounded(v));
  return true;
}

// ---- Input -----------------------------------------------------------------------------

bool GetMouseX(Instance*, int32_t, GameValue* out) { return PutReal(out, Services_Input().MouseRoomX()); }
bool GetMouseY(Instance*, int32_t, GameValue* out) { return PutReal(out, Services_Input().MouseRoomY()); }

template <int32_t (IInputService::*Get)() const>
bool GetInputInt(Instance*, int32_t, GameValue* out) {
  // The service is looked up at each call, so the table holds only the member to call and never a
  // service object.
  return PutReal(out, (Services_Input().*Get)());
}

template <void (IInputService::*Set)(int32_t)>
bool SetInputInt(Instance*, int32_t, const GameValue* v) {
  (Services_Input().*Set)(Rounded(v));
  return true;
}

bool GetLastChar(Instance*, int32_t, GameValue* out) {
  // A 16-bit character takes at most three bytes in UTF-8, which leaves one for the closing zero:
  // 0x20AC becomes E2 82 AC. UTF8_Encode moves the cursor past what it wrote, and without a last
  // character the text stays empty.
  char text[4] = {0, 0, 0, 0};
  char* cursor = text;
  uint16_t c = Services_Input().KeyboardLastChar();
  if (c != 0) UTF8_Encode(&cursor, c);
  *cursor = 0;
  return PutText(out, text);
}
bool SetLastChar(Instance*, int32_t, const GameValue* v) {
  const char* text = v->IsString() ? v->Text() : "";
  // An empty text or a value without text leaves the last character as it was. The cast keeps a
  // byte above 127 from turning negative where char is signed.
  if (text[0] != 0) Services_Input().SetKeyboardLastChar(static_cast<uint8_t>(text[0]));
  return true;
}

bool GetKeyboardString(Instance*, int32_t, GameValue* out) {
  return PutText(out, Services_Input().KeyboardString());
}
bool SetKeyboardString(Instance*, int32_t, const GameValue* v) {
  // A value without text empties the string, where keyboard_lastchar would ignore it.
  Services_Input().SetKeyboardString(Text(v));
  return true;
}

// ---- Run values --------------------------------------------------------------------------

bool GetCursorSprite(Instance*, int32_t, GameValue* out) { return PutReal(out, Run_Values().cursor_sprite); }
bool SetCursorSprite(Instance*, int32_t, const GameValue* v) {
  Run_Values().cursor_sprite = Rounded(v);
  return true;
}

template <uint8_t RunValues::*F>
bool GetRunFlag(Instance*, int32_t, GameValue* out) {
  return PutReal(out, (Run_Values().*F) ? 1 : 0);
}
template <uint8_t RunValues::*F>
bool SetRunFlag(Instance*, int32_t, const GameValue* v) {
  Run_Values().*F = Flag(v);
  return true;
}
bool SetShowScore(Instance* inst, int32_t index, const GameValue* v) {
  // Raised on every assignment, even when the flag keeps its value. The rows for show_lives and
  // show_health use the plain setter and do not raise it.
  Run_Values().captions_changed = 1;
  return SetRunFlag<&RunValues::show_score>(inst, index, v);
}

template <std::optional<std::string> RunValues::*F>
bool GetCaption(Instance*, int32_t, GameValue* out) {
  // A caption that was never set and one set to an empty text look the same to a script.
  return PutText(out, (Run_Values().*F).value_or(std::string()));
}
template <std::optional<std::string> RunValues::*F>
bool SetCaption(Instance*, int32_t, const GameValue* v) {
  const char* text = v->IsString() ? v->Text() : nullptr;
  // Assigning a number removes the caption, while assigning an empty text keeps one that is set
  // but empty. Code that reads the optional itself can tell the two apart.
  Run_Values().*F = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
  return true;
}

bool GetFps(Instance*, int32_t, GameValue* out) { return PutReal(out, Run_Timing().fps); }
bool GetFpsReal(Instance*, int32_t, GameValue* out) { return PutReal(out, Run_Timing().fps_real); }
bool GetCurrentTime(Instance*, int32_t, GameValue* out) {
  // Divided as integers before the conversion, so the result is whole milliseconds: 1,234,999
  // microseconds give 1234.
  return PutReal(out, static_cast<double>(Timing_Microseconds() / 1000));
}

// The local date and time, read anew for every variable.
template <int Field>
bool GetDate(Instance*, int32_t, GameValue* out) {
  time_t now = time(nullptr);
  struct tm t {};
  // Fills the local struct instead of the shared one that localtime returns, so other users of the
  // C library's buffer are not disturbed.
  localtime_r(&now, &t);
  // Field indexes this list, so its order has to match the GetDate rows in kRows. The C library
  // counts years from 1900 and months from 0, hence the additions: 124 and 0 become 2024 and 1.
  // Weekdays run from 0 for Sunday. Since each variable reads the clock for itself, a day and an
  // hour read around midnight may belong to different dates.
  const int values[] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
  return PutReal(out, values[Field]);
}

// ---- Event and error state -------------------------------------------------------------------

template <int32_t ErrorEventContext::*F>
bool GetEventField(Instance*, int32_t, GameValue* out) {
  return PutReal(out, Error_EventContext().*F);
}

bool GetZero(Instance*, int32_t, GameValue* out) { return PutReal(out, 0.0); }

bool GetErrorOccurred(Instance*, int32_t, GameValue* out) { return PutReal(out, Error_State().occurred ? 1 : 0); }
bool SetErrorOccurred(Instance*, int32_t, const GameValue* v) {
  // Compared directly and not rounded: 0.5 sets this flag, although Flag would turn 0.5 into 0.
  Error_State().occurred = v->Real() >= 0.5;
  return true;
}
bool GetErrorLast(Instance*, int32_t, GameValue* out) { return PutText(out, Error_LastTextValue()); }
bool SetErrorLast(Instance*, int32_t, const GameValue* v) {
  Error_SetLastText(v->IsString() ? v->Text() : nullptr);
  return true;
}

// ---- view_surface_id -----------------------------------------------------------------------

bool SetViewSurface(Instance*, int32_t index, const GameValue* v) {
  if (RoomView* view = View(index)) view->surface_id = Rounded(v);
  return true;
}

// One variable of the table. A null setter marks a variable that scripts can read but not write.
struct Row {
  const char* name;
  BuiltinGetter get;
  BuiltinSetter set;
};

using BG = RoomBackground;
using RV = RoomView;
using IG = IInputService;

// The game family in registration order.
const Row kRows[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    {"argument0", GetArgumentN<0>, SetArgumentN<0>},
    {"argument1", GetArgumentN<1>, SetArgumentN<1>},
    {"argument2", GetArgumentN<2>, SetArgumentN<2>},
    {"argument3", GetArgumentN<3>, SetArgumentN<3>},
    {"argument4", GetArgumentN<4>, SetArgumentN<4>},
    {"argument5", GetArgumentN<5>, SetArgumentN<5>},
    {"argument6", GetArgumentN<6>, SetArgumentN<6>},
    {"argument7", GetArgumentN<7>, SetArgumentN<7>},
    {"argument8", GetArgumentN<8>, SetArgumentN<8>},
    {"argument9", GetArgumentN<9>, SetArgumentN<9>},
    {"argument10", GetArgumentN<10>, SetArgumentN<10>},
    {"argument11", GetArgumentN<11>, SetArgumentN<11>},
    {"argument12", GetArgumentN<12>, SetArgumentN<12>},
    {"argument13", GetArgumentN<13>, SetArgumentN<13>},
    {"argument14", GetArgumentN<14>, SetArgumentN<14>},
    {"argument15", GetArgumentN<15>, SetArgumentN<15>},
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_guid", GetGameGuid, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"room_width", GetRoomField<int32_t, &CRoom::width>, nullptr},
    {"room_height", GetRoomField<int32_t, &CRoom::height>, nullptr},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomField<int32_t, &CRoom::speed>, SetRoomSpeed},
    {"room_persistent", GetRoomField<uint8_t, &CRoom::persistent>, SetRoomFlag<&CRoom::persistent>},
    {"background_color", GetRoomField<uint32_t, &CRoom::colour>, SetBackgroundColour},
    {"background_showcolor", GetRoomField<uint8_t, &CRoom::show_colour>, SetRoomFlag<&CRoom::show_colour>},
    {"background_visible", GetLayer<uint8_t, &BG::visible>, SetLayerFlag<&BG::visible>},
    {"background_foreground", GetLayer<uint8_t, &BG::foreground>, SetLayerFlag<&BG::foreground>},
    {"background_index", GetLayer<int32_t, &BG::index>, SetLayerIndex},
    {"background_x", GetLayer<float, &BG::x>, SetLayerFloat<&BG::x>},
    {"background_y", GetLayer<float, &BG::y>, SetLayerFloat<&BG::y>},
    {"background_width", GetLayerSize<true>, nullptr},
    {"background_height", GetLayerSize<false>, nullptr},
    {"background_htiled", GetLayer<uint8_t, &BG::htiled>, SetLayerFlag<&BG::htiled>},
    {"background_vtiled", GetLayer<uint8_t, &BG::vtiled>, SetLayerFlag<&BG::vtiled>},
    {"background_xscale", GetLayer<float, &BG::xscale>, SetLayerFloat<&BG::xscale>},
    {"background_yscale", GetLayer<float, &BG::yscale>, SetLayerFloat<&BG::yscale>},
    {"background_hspeed", GetLayer<float, &BG::hspeed>, SetLayerFloat<&BG::hspeed>},
    {"background_vspeed", GetLayer<float, &BG::vspeed>, SetLayerFloat<&BG::vspeed>},
    {"background_blend", GetLayerBlend, SetLayerBlend},
    {"background_alpha", GetLayer<float, &BG::alpha>, SetLayerFloat<&BG::alpha>},
    {"view_enabled", GetRoomField<uint8_t, &CRoom::views_enabled>, SetRoomFlag<&CRoom::views_enabled>},
    {"view_current", [](Instance*, int32_t, GameValue* out) { return PutReal(out, Run_Values().current_view); },
     nullptr},
    {"view_visible", GetView<uint8_t, &RV::visible>, SetViewVisible},
    {"view_xview", GetView<int32_t, &RV::xview>, SetViewInt<&RV::xview>},
    {"view_yview", GetView<int32_t, &RV::yview>, SetViewInt<&RV::yview>},
    {"view_wview", GetView<int32_t, &RV::wview>, SetViewInt<&RV::wview>},
    {"view_hview", GetView<int32_t, &RV::hview>, SetViewInt<&RV::hview>},
    {"view_xport", GetView<int32_t, &RV::xport>, SetViewInt<&RV::xport>},
    {"view_yport", GetView<int32_t, &RV::yport>, SetViewInt<&RV::yport>},
    {"view_wport", GetView<int32_t, &RV::wport>, SetViewInt<&RV::wport>},
    {"view_hport", GetView<int32_t, &RV::hport>, SetViewInt<&RV::hport>},
    {"view_angle", GetView<float, &RV::angle>, SetViewAngle},
    {"view_hborder", GetView<int32_t, &RV::hborder>, SetViewInt<&RV::hborder>},
    {"view_vborder", GetView<int32_t, &RV::vborder>, SetViewInt<&RV::vborder>},
    {"view_hspeed", GetView<int32_t, &RV::hspeed>, SetViewInt<&RV::hspeed>},
    {"view_vspeed", GetView<int32_t, &RV::vspeed>, SetViewInt<&RV::vspeed>},
    {"view_object", GetView<int32_t, &RV::object>, SetViewInt<&RV::object>},
    {"view_surface_id", GetView<int32_t, &RV::surface_id>, SetViewSurface},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetInputInt<&IG::MouseButton>, SetInputInt<&IG::SetMouseButton>},
    {"mouse_lastbutton", GetInputInt<&IG::MouseLastButton>, SetInputInt<&IG::SetMouseLastButton>},
    {"keyboard_key", GetInputInt<&IG::KeyboardKey>, SetInputInt<&IG::SetKeyboardKey>},
    {"keyboard_lastkey", GetInputInt<&IG::KeyboardLastKey>, SetInputInt<&IG::SetKeyboardLastKey>},
    {"keyboard_lastchar", GetLastChar, SetLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetRunFlag<&RunValues::show_score>, SetShowScore},
    {"show_lives", GetRunFlag<&RunValues::show_lives>, SetRunFlag<&RunValues::show_lives>},
    {"show_health", GetRunFlag<&RunValues::show_health>, SetRunFlag<&RunValues::show_health>},
    {"caption_score", GetCaption<&RunValues::caption_score>, SetCaption<&RunValues::caption_score>},
    {"caption_lives", GetCaption<&RunValues::caption_lives>, SetCaption<&RunValues::caption_lives>},
    {"caption_health", GetCaption<&RunValues::caption_health>, SetCaption<&RunValues::caption_health>},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetDate<0>, nullptr},
    {"current_month", GetDate<1>, nullptr},
    {"current_day", GetDate<2>, nullptr},
    {"current_weekday", GetDate<3>, nullptr},
    {"current_hour", GetDate<4>, nullptr},
    {"current_minute", GetDate<5>, nullptr},
    {"current_second", GetDate<6>, nullptr},
    {"event_type", GetEventField<&ErrorEventContext::event_kind>, nullptr},
    {"event_number", GetEventField<&ErrorEventContext::event_number>, nullptr},
    {"event_object", GetEventField<&ErrorEventContext::object_index>, nullptr},
    {"event_action", GetEventField<&ErrorEventContext::action_number>, nullptr},
    {"secure_mode", GetZero, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"instance_count", BuiltinVar_GetInstanceCount, nullptr},
    {"instance_id", BuiltinVar_GetInstanceId, nullptr},
};

}  // namespace


void GlobalBuiltins_Register() {
  for (const Row& row : kRows) Variable_BuiltIn_Add(row.name, row.get, row.set, false);
  // The platform's own variables follow the table; without a registrar only the table is added.
  if (BuiltinsState().platform_registrar) BuiltinsState().platform_registrar();
}

// Only remembers the function. It has to be set before GlobalBuiltins_Register runs, or its
// variables are missing from that registration.
void GlobalBuiltins_SetPlatformRegistrar(void (*registrar)()) { BuiltinsState().platform_registrar = registrar; }

// Registers nothing yet: the variable module receives the function and calls it when it builds its
// global variables.
void GlobalBuiltins_Install() { Variable_BuiltIn_SetGlobalRegistrar(GlobalBuiltins_Register); }

void SetWorkingDirectory(const std::string& game_file) {
  // The first call wins; later ones do nothing until GlobalBuiltins_ResetWorkingDirectory or a
  // full reset clears the flag.
  if (BuiltinsState().working_directory_set) return;
  BuiltinsState().working_directory_set = true;
  size_t cut = game_file.find_last_of('/');
  // A backslash is looked for only when there is no forward slash. /data/games/a.bin gives
  // /data/games/ with its separator, and a.bin alone gives the current folder.
  if (cut == std::string::npos) cut = game_file.find_last_of('\\');
  // A bare file name lies in the current folder.
  BuiltinsState().working_directory = cut == std::string::npos ? std::string("./") : game_file.substr(0, cut + 1);
  const std::string hashes(73, '#');
  RunnerConsole().Output("%s\n", hashes.c_str());
  RunnerConsole().Output("####!!!!$$$$$$ pwd - %s\n", BuiltinsState().working_directory.c_str());
  RunnerConsole().Output("%s\n", hashes.c_str());
}

// Returns the stored string itself, so a caller that needs the folder beyond a reset has to copy
// it. It is empty until SetWorkingDirectory has run.
const std::string& GlobalBuiltins_WorkingDirectory() { return BuiltinsState().working_directory; }

void GlobalBuiltins_ResetWorkingDirectory() {
  BuiltinsState().working_directory.clear();
  BuiltinsState().working_directory_set = false;
}

// Forgets the platform registrar as well as the working directory, so both have to be set again
// before the next registration.
void GlobalBuiltins_Reset() { BuiltinsState() = GlobalBuiltinsState{}; }

TDL_PROCESS_RESET(World, 50, GlobalBuiltins_Reset);
