// The display and window groups of the graphic family: the desktop's display
// mode and cursor, the device reset request, and the game window's state,
// caption, cursor, colour, placement and mouse. The setters without a back end
// on this platform do nothing and their getters answer constants.
#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Display.h"
#include "Graphics/Window.h"
#include "Run/RunValues.h"

namespace {

// Most routines here are single steps: script arguments are converted, a Display_ or Window_
// function does the work, and getters copy its answer into result. Names without a back end share
// three stubs, one that leaves result untouched and two that answer 0 or 1. Mode changes all pass
// through DisplayChangeMode, which resets the display straight away, while display_reset stores
// its settings and raises a flag in Run_Values(). The two registration functions are separate
// because another group registers between them.
BUILTIN_ROUTINE(F_WindowNoBackend) {}
// Shared by the display orientation and by the window getters whose setters do nothing, so those
// switches read as off whatever a script has set.
BUILTIN_ROUTINE(F_DisplayAnswerZero) { Builtin_SetReal(result, 0); }
// Serves window_get_visible: its setter is a stub too, so the window is reported as visible even
// after a script asks to hide it.
BUILTIN_ROUTINE(F_DisplayAnswerOne) { Builtin_SetReal(result, 1); }

// ---- Display ----

BUILTIN_ROUTINE(F_DisplayGetWidth) { Builtin_SetReal(result, Display_GetWidth()); }
BUILTIN_ROUTINE(F_DisplayGetHeight) { Builtin_SetReal(result, Display_GetHeight()); }
BUILTIN_ROUTINE(F_DisplayGetColourDepth) { Builtin_SetReal(result, Display_GetColourDepth()); }
BUILTIN_ROUTINE(F_DisplayGetFrequency) { Builtin_SetReal(result, Display_GetFrequency()); }

// The system is asked with only the fields above 0, and the display is reset
// whether it accepted the change or not.
void DisplayChangeMode(GameValue& result, int32_t w, int32_t h, int32_t hz, int32_t bits) {
  // Negative fields are turned into 0, which marks them as not requested: display_set_size(800,
  // -1) asks for 800, 0, 0, 0, so just the width is requested.
  const bool accepted = Display_ChangeSettings(w > 0 ? w : 0, h > 0 ? h : 0, hz > 0 ? hz : 0, bits > 0 ? bits : 0);
  // The answer is the system's reply to the request; the reset that follows has no influence on
  // it.
  Builtin_SetBool(result, accepted);
  Graphics_ResetDisplay();
}

BUILTIN_ROUTINE(F_DisplaySetSize) {
  // The two trailing zeros leave frequency and colour depth out of the request.
  DisplayChangeMode(result, Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1), 0, 0);
}
// Depth is the last parameter and frequency the one before it. All four are int32_t, so a swapped
// pair would compile without a warning.
BUILTIN_ROUTINE(F_DisplaySetColourDepth) { DisplayChangeMode(result, 0, 0, 0, Builtin_ArgRounded(argc, args, 0)); }
BUILTIN_ROUTINE(F_DisplaySetFrequency) { DisplayChangeMode(result, 0, 0, Builtin_ArgRounded(argc, args, 0), 0); }
BUILTIN_ROUTINE(F_DisplaySetAll) {
  // The script's order is width, height, frequency, depth, the same as the helper's.
  DisplayChangeMode(result, Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                Builtin_ArgRounded(argc, args, 2), Builtin_ArgRounded(argc, args, 3));
}

BUILTIN_ROUTINE(F_DisplayTestAll) {
  const int32_t w = Builtin_ArgRounded(argc, args, 0), h = Builtin_ArgRounded(argc, args, 1);
  const int32_t hz = Builtin_ArgRounded(argc, args, 2), bits = Builtin_ArgRounded(argc, args, 3);
  // The same clamping as in DisplayChangeMode, so the mode tested is the mode display_set_all
  // would ask for. No reset follows, because this call is a question and not a change. Keep the
  // two in step.
  Builtin_SetBool(result, Display_TestSettings(w > 0 ? w : 0, h > 0 ? h : 0, hz > 0 ? hz : 0, bits > 0 ? bits : 0));
}

BUILTIN_ROUTINE(F_DisplayReset) {
  // Just the low 8 bits of the sample count are kept: 260 becomes 4 and -1 becomes 255.
  Display_SetMultisample(Builtin_ArgTruncated(argc, args, 0) & 255);
  // Truncation comes before the comparison, so 0.9 becomes 0 and leaves vsync off, while 1 turns
  // it on.
  Display_SetVsync(Builtin_ArgTruncated(argc, args, 1) > 0);
  // Raised after both settings are stored, so whoever acts on the flag finds the new values in
  // place.
  Run_Values().graphics_reset = 1;
}

BUILTIN_ROUTINE(F_DisplayMouseGetX) { Builtin_SetReal(result, Display_GetMouseX()); }
BUILTIN_ROUTINE(F_DisplayMouseGetY) { Builtin_SetReal(result, Display_GetMouseY()); }
BUILTIN_ROUTINE(F_DisplayMouseSet) {
  // Both coordinates are rounded to whole pixels and set in one call, so the pointer does not pass
  // through a half-updated position.
  Display_SetMousePos(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1));
}

// ---- Window ----

BUILTIN_ROUTINE(F_WindowSetFullScreen) { Window_SetFullScreen(Builtin_ArgFlag(argc, args, 0)); }
BUILTIN_ROUTINE(F_WindowGetFullScreen) { Builtin_SetBool(result, Window_GetFullScreen()); }

// A number, or a string without a text, gives the empty caption.
BUILTIN_ROUTINE(F_WindowSetCaption) { Window_SetCaption(Builtin_ArgTextOrEmpty(argc, args, 0)); }
BUILTIN_ROUTINE(F_WindowGetCaption) { Builtin_SetText(result, Window_GetCaption()); }

BUILTIN_ROUTINE(F_WindowSetCursor) {
  // Read once, because the shape and the visibility both depend on it.
  const int32_t kind = Builtin_ArgRounded(argc, args, 0);
  Window_SetCursor(kind);
  // A kind of -1 hides the cursor, and another kind shows it again, so a script needs no separate
  // call to bring it back.
  Window_SetCursorShown(kind != -1);
}
BUILTIN_ROUTINE(F_WindowGetCursor) { Builtin_SetReal(result, Window_GetCursor()); }

BUILTIN_ROUTINE(F_WindowSetColour) { Window_SetColour(Builtin_ArgRounded(argc, args, 0)); }
BUILTIN_ROUTINE(F_WindowGetColour) { Builtin_SetReal(result, Window_GetColour()); }

BUILTIN_ROUTINE(F_WindowSetPosition) {
  Window_SetPosition(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1));
}
BUILTIN_ROUTINE(F_WindowSetSize) { Window_SetSize(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1)); }
BUILTIN_ROUTINE(F_WindowSetRectangle) {
  // Position and size go over together, which spares the window the state between a move and a
  // resize.
  Window_SetRectangle(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                      Builtin_ArgRounded(argc, args, 2), Builtin_ArgRounded(argc, args, 3));
}
BUILTIN_ROUTINE(F_WindowCenter) { Window_Center(); }

BUILTIN_ROUTINE(F_WindowGetX) { Builtin_SetReal(result, Window_GetX()); }
BUILTIN_ROUTINE(F_WindowGetY) { Builtin_SetReal(result, Window_GetY()); }
BUILTIN_ROUTINE(F_WindowGetWidth) { Builtin_SetReal(result, Window_GetWidth()); }
BUILTIN_ROUTINE(F_WindowGetHeight) { Builtin_SetReal(result, Window_GetHeight()); }

BUILTIN_ROUTINE(F_WindowMouseGetX) { Builtin_SetReal(result, Window_MouseGetX()); }
BUILTIN_ROUTINE(F_WindowMouseGetY) { Builtin_SetReal(result, Window_MouseGetY()); }
BUILTIN_ROUTINE(F_WindowMouseSet) { Window_MouseSet(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1)); }

BUILTIN_ROUTINE(F_WindowViewMouseGetX) {
  // The argument picks the view whose mouse position is wanted; it is rounded, so 0.9 means view
  // 1.
  Builtin_SetReal(result, Window_ViewMouseGetX(Builtin_ArgRounded(argc, args, 0)));
}
BUILTIN_ROUTINE(F_WindowViewMouseGetY) {
  Builtin_SetReal(result, Window_ViewMouseGetY(Builtin_ArgRounded(argc, args, 0)));
}
// The views form takes no argument and passes a fixed 0 to the room-position lookup.
BUILTIN_ROUTINE(F_WindowViewsMouseGetX) { Builtin_SetReal(result, Window_GetMouseRoomX(0)); }
BUILTIN_ROUTINE(F_WindowViewsMouseGetY) { Builtin_SetReal(result, Window_GetMouseRoomY(0)); }

}  // namespace

void RegisterDisplayFunctions() {
  // The counts match the arguments the routines read. Colour depth is registered under one
  // spelling, unlike the window colour, which has both.
  static const BuiltinEntry kRows[] = {
      {"display_get_width", F_DisplayGetWidth, 0},
      {"display_get_height", F_DisplayGetHeight, 0},
      {"display_get_colordepth", F_DisplayGetColourDepth, 0},
      {"display_get_frequency", F_DisplayGetFrequency, 0},
      {"display_get_orientation", F_DisplayAnswerZero, 0},
      {"display_set_size", F_DisplaySetSize, 2},
      {"display_set_colordepth", F_DisplaySetColourDepth, 1},
      {"display_set_frequency", F_DisplaySetFrequency, 1},
      {"display_set_all", F_DisplaySetAll, 4},
      {"display_test_all", F_DisplayTestAll, 4},
      {"display_reset", F_DisplayReset, 2},
      {"display_mouse_get_x", F_DisplayMouseGetX, 0},
      {"display_mouse_get_y", F_DisplayMouseGetY, 0},
      {"display_mouse_set", F_DisplayMouseSet, 2},
  };
  // The array has static storage, so its rows stay at one address for the whole run.
  Builtin_RegisterTable(kRows);
}

void RegisterWindowFunctions() {
  // Names without a back end are still registered, with their argument counts, so scripts that use
  // them can be resolved. When a setter gains a real routine, its constant getter has to change
  // with it, or scripts would read back a value that ignores what they set.
  static const BuiltinEntry kRows[] = {
      {"window_set_visible", F_WindowNoBackend, 1},
      {"window_get_visible", F_DisplayAnswerOne, 0},
      {"window_set_fullscreen", F_WindowSetFullScreen, 1},
      {"window_get_fullscreen", F_WindowGetFullScreen, 0},
      {"window_set_showborder", F_WindowNoBackend, 1},
      {"window_get_showborder", F_DisplayAnswerZero, 0},
      {"window_set_showicons", F_WindowNoBackend, 1},
      {"window_get_showicons", F_DisplayAnswerZero, 0},
      {"window_set_stayontop", F_WindowNoBackend, 1},
      {"window_get_stayontop", F_DisplayAnswerZero, 0},
      {"window_set_sizeable", F_WindowNoBackend, 1},
      {"window_get_sizeable", F_DisplayAnswerZero, 0},
      {"window_set_caption", F_WindowSetCaption, 1},
      {"window_get_caption", F_WindowGetCaption, 0},
      {"window_set_cursor", F_WindowSetCursor, 1},
      {"window_get_cursor", F_WindowGetCursor, 0},
      {"window_set_color", F_WindowSetColour, 1},
      {"window_set_colour", F_WindowSetColour, 1},
      {"window_get_color", F_WindowGetColour, 0},
      {"window_get_colour", F_WindowGetColour, 0},
      {"window_set_position", F_WindowSetPosition, 2},
      {"window_set_size", F_WindowSetSize, 2},
      {"window_set_rectangle", F_WindowSetRectangle, 4},
      {"window_center", F_WindowCenter, 0},
      {"window_default", F_WindowNoBackend, 0},
      {"window_get_x", F_WindowGetX, 0},
      {"window_get_y", F_WindowGetY, 0},
      {"window_get_width", F_WindowGetWidth, 0},
      {"window_get_height", F_WindowGetHeight, 0},
      {"window_mouse_get_x", F_WindowMouseGetX, 0},
      {"window_mouse_get_y", F_WindowMouseGetY, 0},
      {"window_mouse_set", F_WindowMouseSet, 2},
      {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
      {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
      {"window_view_mouse_set", F_WindowNoBackend, 3},
      {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
      {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
      {"window_views_mouse_set", F_WindowNoBackend, 2},
  };
  Builtin_RegisterTable(kRows);
}
