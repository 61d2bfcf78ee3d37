/*
 * Script built-ins that read and write variables by name and reach the console, the window, the
 * program priority and the clipboard. The variable routines are templates over scope and number of
 * indices: they fold the indices into one element number, turn the name into an id and hand both
 * to the global or the instance accessors. The table at the end binds script names to routines,
 * and InitProcessFunctions registers them in table order.
 */
#include "Function/Function_Process.h"

#include <string>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Host/Clipboard.h"
#include "Base/Flags.h"
#include "Support/ProcessServices.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"

namespace {

// Serves both as the exclusive upper bound of an index and as the stride between rows, so [2, 5]
// becomes element 2 * 32000 + 5 = 64005.
constexpr int32_t kIndexLimit = 32000;

int32_t ProcessRounded(int argc, const GameValue* args, int i) { return Builtin_RoundToInt32(Builtin_ArgReal(argc, args, i)); }

int32_t VariableId(int argc, const GameValue* args) {
  const char* name = Builtin_ArgText(argc, args, 0);
  return Code_Variable_Find(name ? name : "");
}

// The element addressed by `dims` index arguments after the name (0 for the
// plain forms); false after reporting an index of 32000 or more. Negative
// indices pass on for the element access to report.
bool Element(int argc, const GameValue* args, int dims, int32_t* element) {
  int64_t row = 0, column = 0;
  // The last index is the column, so a single index leaves row at 0; with two, argument 1 is the
  // row and argument 2 the column.
  if (dims >= 1) column = ProcessRounded(argc, args, dims);
  if (dims == 2) row = ProcessRounded(argc, args, 1);
  if (row >= kIndexLimit || column >= kIndexLimit) {
    Builtin_ReportError("Array index >= 32000");
    return false;
  }
  // A very negative row times 32000 leaves the 32-bit range, hence the 64-bit sum and the clamp
  // below. The top needs none: 31999 * 32000 + 31999 = 1023999999 still fits.
  int64_t e = row * kIndexLimit + column;
  *element = e < INT32_MIN ? INT32_MIN : static_cast<int32_t>(e);
  return true;
}

// The local form fails when there is no instance and leaves out untouched, so callers pass in an
// initialised value.
bool ReadNamed(Instance* self, bool global, int32_t id, int32_t element, GameValue* out) {
  if (global) return Variable_Global_Read(id, element, out);
  return self && Variable_GetBuiltin(self, id, element, out);
}

template <bool kGlobal, int kDims>
BUILTIN_ROUTINE(F_VariableGet) {
  int32_t element = 0;
  if (!Element(argc, args, kDims, &element)) return;
  GameValue value{};
  ReadNamed(self, kGlobal, VariableId(argc, args), element, &value);
  // Frees what result held before the plain assignment overwrites it. The local value is not freed
  // afterwards, since result now owns it.
  Value_Free(&result);
  result = value;  // the read value becomes the result as a whole
}

template <bool kGlobal>
BUILTIN_ROUTINE(F_VariableExists) {
  GameValue value{};
  // Existence is tested by really reading element 0; the value read is released again and just the
  // outcome is kept.
  bool ok = ReadNamed(self, kGlobal, VariableId(argc, args), 0, &value);
  Value_Free(&value);
  Builtin_SetReal(result, ok ? 1 : 0);
}

template <bool kGlobal, int kDims>
BUILTIN_ROUTINE(F_VariableSet) {
  int32_t element = 0;
  if (!Element(argc, args, kDims, &element)) return;
  int32_t id = VariableId(argc, args);
  // The value follows the name and the indices: argument 1 in the plain form, 3 with two indices.
  const GameValue& value = Builtin_Arg(argc, args, kDims + 1);
  if (kGlobal) Variable_Global_Write(id, element, &value);
  else if (self) Variable_SetBuiltin(self, id, element, &value);
}

BUILTIN_ROUTINE(F_WindowHandle) { Builtin_SetReal(result, Support_WindowHandle()); }

BUILTIN_ROUTINE(F_ShowDebugMessage) {
  const char* text = Builtin_ArgText(argc, args, 0);
  OutputConsole().Output("%s\n", text ? text : "");
}

BUILTIN_ROUTINE(F_ShowDebugOverlay) {
  // The table gives this row -1 instead of a fixed count, so the count is checked here; a call
  // without exactly one real changes nothing.
  if (argc != 1 || !args[0].IsReal()) return;
  uint8_t& flags = Flags_Process().debug_overlay;
  // Touches the frame-rate bit alone and keeps the other overlay bits. The test is strict: 0.5
  // itself switches the bit off.
  flags = static_cast<uint8_t>(args[0].real > 0.5 ? (flags | kOverlayFrameRate) : (flags & ~kOverlayFrameRate));
}

BUILTIN_ROUTINE(F_SetProgramPriority) { Support_SetProgramPriority(ProcessRounded(argc, args, 0)); }

BUILTIN_ROUTINE(F_SetApplicationTitle) {
  const GameValue& title = Builtin_Arg(argc, args, 0);
  if (title.IsString()) Support_SetWindowTitle(title.Text());
}

BUILTIN_ROUTINE(F_ClipboardHasText) { Builtin_SetReal(result, Clipboard_Backend().HasText() ? 1 : 0); }

BUILTIN_ROUTINE(F_ClipboardSetText) {
  const char* text = Builtin_ArgText(argc, args, 0);
  Clipboard_Backend().SetText(text ? text : "");
  Builtin_SetReal(result, 0);
}

BUILTIN_ROUTINE(F_ClipboardGetText) { Builtin_SetText(result, Clipboard_Backend().GetText()); }

struct ProcessRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;
};

const ProcessRow kProcessRows[] = {
    {"window_handle", F_WindowHandle, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, -1},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
    {"variable_global_exists", F_VariableExists<true>, 1},
    {"variable_global_get", F_VariableGet<true, 0>, 1},
    {"variable_global_array_get", F_VariableGet<true, 1>, 2},
    {"variable_global_array2_get", F_VariableGet<true, 2>, 3},
    {"variable_global_set", F_VariableSet<true, 0>, 2},
    {"variable_global_array_set", F_VariableSet<true, 1>, 3},
    {"variable_global_array2_set", F_VariableSet<true, 2>, 4},
    {"variable_local_exists", F_VariableExists<false>, 1},
    {"variable_local_get", F_VariableGet<false, 0>, 1},
    {"variable_local_array_get", F_VariableGet<false, 1>, 2},
    {"variable_local_array2_get", F_VariableGet<false, 2>, 3},
    {"variable_local_set", F_VariableSet<false, 0>, 2},
    {"variable_local_array_set", F_VariableSet<false, 1>, 3},
    {"variable_local_array2_set", F_VariableSet<false, 2>, 4},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

}  // namespace

void InitProcessFunctions() {
  for (const ProcessRow& row : kProcessRows) Function_Register(row.name, row.routine, row.argument_count);
}
