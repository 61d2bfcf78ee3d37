/*
 * Turns an event's kind and sub-number into readable text. The two composing functions, one for a
 * long description and one for a short name, switch on the kind and hand the sub-number to the
 * key, mouse, other, async, step or object lookup. Those lookups try a fixed table first, then
 * number ranges formatted on the spot, then a placeholder. Formatted text goes into buffers in
 * g_coreState.events, one per function, so a composer can read a lookup's buffer while it fills
 * its own.
 */
#include "Core/EventNames.h"

#include <cstdio>

#include "Core/CoreState.h"

namespace {

// One row of a name table. The name is a string literal, so a pointer taken from a row stays valid
// for the whole run, unlike the formatted names.
struct NamedCode {
  int32_t code;
  const char* name;
};

// Letters, digits, keypad digits and function keys are absent here because Event_KeyName computes
// them from their code ranges.
constexpr NamedCode kKeyNames[] = {
    {0, "<no key>"},     {1, "<any key>"},    {8, "<Backspace>"}, {9, "<Tab>"},       {13, "<Enter>"},
    {16, "<Shift>"},     {17, "<Ctrl>"},      {18, "<Alt>"},      {27, "<Escape>"},   {32, "<Space>"},
    {33, "<Page Up>"},   {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},     {37, "<Left>"},
    {38, "<Up>"},        {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},   {46, "<Delete>"},
    {106, "Keypad *"},   {107, "Keypad +"},   {109, "Keypad -"},  {110, "Keypad ."},  {111, "Keypad /"},
};

// The gaps at 21 to 28 and 36 to 43 are the numbered joystick buttons, which Event_MouseName
// formats itself.
constexpr NamedCode kMouseNames[] = {
    {0, "Left Button"},         {1, "Right Button"},         {2, "Middle Button"},
    {3, "No Button"},           {4, "Left Pressed"},         {5, "Right Pressed"},
    {6, "Middle Pressed"},      {7, "Left Released"},        {8, "Right Released"},
    {9, "Middle Released"},     {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},    {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},
    {19, "Joystick 1 Down"},    {31, "Joystick 2 Left"},     {32, "Joystick 2 Right"},
    {33, "Joystick 2 Up"},      {34, "Joystick 2 Down"},     {50, "Glob Left Button"},
    {51, "Glob Right Button"},  {52, "Glob Middle Button"},  {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"}, {56, "Glob Left Released"},
    {57, "Glob Right Released"}, {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},
    {61, "Mouse Wheel Down"},
};

constexpr NamedCode kOtherNames[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"},    {3, "Game End"},
    {4, "Room Start"},   {5, "Room End"},           {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"},  {9, "No More Health"},     {30, "Close Button"},
};

// The same number means different things per table: 60 is "Image Loaded" here but "Mouse Wheel Up"
// among the mouse names, so the event kind must choose the table.
constexpr NamedCode kAsyncNames[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},   {63, "Dialog"}, {67, "Cloud"},
    {68, "Networking"},   {69, "Steam"},        {70, "Social"}, {71, "Push"},
};

// N is deduced from the array, so a row added to a table is searched without changing a count. The
// scan is linear, and null tells the caller to go on to its ranges or placeholder.
template <size_t N>
const char* FindName(const NamedCode (&table)[N], int32_t code) {
  for (const NamedCode& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

constexpr const char* kUnknown = "<unknown>";

}  // namespace

const char* Event_KeyName(int32_t key) {
  if (const char* name = FindName(kKeyNames, key)) return name;
  // These codes equal the ASCII digits and capital letters, so the code itself is printed as the
  // character: 65 gives "A-key".
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    std::snprintf(g_coreState.events.key_name, sizeof g_coreState.events.key_name, "%c-key", static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    std::snprintf(g_coreState.events.key_name, sizeof g_coreState.events.key_name, "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // 112 gives "F1" and 123 gives "F12".
    std::snprintf(g_coreState.events.key_name, sizeof g_coreState.events.key_name, "F%d", key - 111);
  } else {
    return kUnknown;
  }
  // Computed names share one buffer: after key 65 and then key 66, both returned pointers read
  // "B-key". Describing a keyboard event with a computed key name overwrites it too.
  return g_coreState.events.key_name;
}

const char* Event_MouseName(int32_t sub) {
  if (const char* name = FindName(kMouseNames, sub)) return name;
  // Buttons count from 1 on both joysticks: 21 gives "Joystick 1 Button 1" and 43 gives "Joystick
  // 2 Button 8".
  if (sub >= 21 && sub <= 28) {
    std::snprintf(g_coreState.events.mouse_name, sizeof g_coreState.events.mouse_name, "Joystick 1 Button %d", sub - 20);
  } else if (sub >= 36 && sub <= 43) {
    std::snprintf(g_coreState.events.mouse_name, sizeof g_coreState.events.mouse_name, "Joystick 2 Button %d", sub - 35);
  } else {
    return kUnknown;
  }
  return g_coreState.events.mouse_name;
}

const char* Event_OtherName(int32_t sub) {
  if (const char* name = FindName(kOtherNames, sub)) return name;
  // User events and views count from 0, unlike joystick buttons: 10 gives "User Defined 0", 25
  // gives "User Defined 15" and 47 gives "Outside View 7".
  if (sub >= 10 && sub <= 25) {
    std::snprintf(g_coreState.events.other_name, sizeof g_coreState.events.other_name, "User Defined %d", sub - 10);
  } else if (sub >= 40 && sub <= 47) {
    std::snprintf(g_coreState.events.other_name, sizeof g_coreState.events.other_name, "Outside View %d", sub - 40);
  } else if (sub >= 50 && sub <= 57) {
    std::snprintf(g_coreState.events.other_name, sizeof g_coreState.events.other_name, "Boundary View %d", sub - 50);
  } else {
    return kUnknown;
  }
  return g_coreState.events.other_name;
}

// Returns literals only, so its result is never overwritten. Numbers between the rows, such as 64,
// give the placeholder.
const char* Event_AsyncName(int32_t sub) {
  const char* name = FindName(kAsyncNames, sub);
  return name != nullptr ? name : kUnknown;
}

// The suffix is put before "Step" in the short name: 1 gives "BeginStep", 2 gives "EndStep", and
// any other number plain "Step".
const char* Event_StepSuffix(int32_t sub) {
  if (sub == 1) return "Begin";
  if (sub == 2) return "End";
  return "";
}

const char* Event_KindName(int32_t kind) {
  static const char* const kKinds[] = {"Create",  "Destroy", "Alarm", "Step",     "Collision",  "Keyboard",
                                       "Mouse",   "Other",   "Draw",  "KeyPress", "KeyRelease", "Trigger"};
  // The kind is used directly as the array index, so the order of the names is fixed and both ends
  // must be checked first.
  if (kind < 0 || kind >= static_cast<int32_t>(sizeof kKinds / sizeof kKinds[0])) return kUnknown;
  return kKinds[kind];
}

// Only stores the pointer. Core_ResetState clears it, so it has to be installed again after a
// reset.
void Event_SetObjectNameHook(EventObjectNameLookup hook) { g_coreState.events.object_name = hook; }

const char* Event_ObjectName(int32_t index) {
  // A missing hook and a hook that returns null end in the same text, so callers can pass the
  // result to "%s" without a test.
  const char* name = g_coreState.events.object_name != nullptr ? g_coreState.events.object_name(index) : nullptr;
  return name != nullptr ? name : "<undefined>";
}

// Kinds outside 0 to 10 get "<Unknown Event>", including 11, which Event_KindName calls "Trigger".
// Text longer than the buffer is cut and still ends in a zero byte.
const char* Event_GetDescription(int32_t kind, int32_t sub) {
  char* out = g_coreState.events.description;
  const size_t size = sizeof g_coreState.events.description;
  switch (kind) {
    case 0: std::snprintf(out, size, "Create Event"); break;
    case 1: std::snprintf(out, size, "Destroy Event"); break;
    case 2: std::snprintf(out, size, "Alarm Event for alarm %d", sub); break;
    case 3: std::snprintf(out, size, " Step Event%d", sub); break;
    case 4: std::snprintf(out, size, " Step Event%s", Event_ObjectName(sub)); break;
    case 5: std::snprintf(out, size, "Keyboard Event for %s Key", Event_KeyName(sub)); break;
    case 6: std::snprintf(out, size, "Mouse Event for %s", Event_MouseName(sub)); break;
    case 7:
      // Kind 7 covers two families split at 60: 59 goes to the other names, 60 and above to the
      // async names. Event_GetShortName must split at the same number.
      if (sub < 60) {
        std::snprintf(out, size, "Other Event: %s", Event_OtherName(sub));
      } else {
        std::snprintf(out, size, "Web Event: %s", Event_AsyncName(sub));
      }
      break;
    case 8: std::snprintf(out, size, "Draw Event"); break;
    case 9: std::snprintf(out, size, "Key Press Event for %s Key", Event_KeyName(sub)); break;
    case 10: std::snprintf(out, size, "Key Release Event for %s Key", Event_KeyName(sub)); break;
    default: std::snprintf(out, size, "<Unknown Event>"); break;
  }
  return out;
}

// Has a buffer apart from the description's, so both texts of one event can be held at once. For
// example, kind 9 with key 32 gives "press <Space>".
const char* Event_GetShortName(int32_t kind, int32_t sub) {
  char* out = g_coreState.events.short_name;
  const size_t size = sizeof g_coreState.events.short_name;
  switch (kind) {
    case 0: std::snprintf(out, size, "Create"); break;
    case 1: std::snprintf(out, size, "Destroy"); break;
    case 2: std::snprintf(out, size, "Alarm %d", sub); break;
    case 3: std::snprintf(out, size, "%sStep", Event_StepSuffix(sub)); break;
    case 4: std::snprintf(out, size, "%s", Event_ObjectName(sub)); break;
    case 5: std::snprintf(out, size, "%s", Event_KeyName(sub)); break;
    case 6: std::snprintf(out, size, "%s", Event_MouseName(sub)); break;
    case 7: std::snprintf(out, size, "%s", sub < 60 ? Event_OtherName(sub) : Event_AsyncName(sub)); break;
    case 8: std::snprintf(out, size, "Draw"); break;
    case 9: std::snprintf(out, size, "press %s", Event_KeyName(sub)); break;
    case 10: std::snprintf(out, size, "release %s", Event_KeyName(sub)); break;
    default: std::snprintf(out, size, "<Unknown Event>"); break;
  }
  return out;
}
