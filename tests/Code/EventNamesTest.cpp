/*
 * Checks the tables and functions that turn event numbers into readable text. Keys, mouse, other
 * and async events each have their own number range with gaps, and a number in a gap gives
 * <unknown>. The description and the short name are built on top of these tables and choose one by
 * the event kind. Collision events need an object name, which comes from a hook that is global and
 * must be removed after use.
 */
#include "Core/EventNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  int32_t code;
  const char* name;
};

TEST(EventNames, KeyNames) {
  // The unknown codes sit just outside the named ranges: 47 and 58 around the digits, 64 and 91
  // around the letters, 108 in a gap of the keypad signs, 124 after F12. They catch a range check
  // that is off by one.
  const NameCase cases[] = {
      {0, "<no key>"},       {1, "<any key>"},    {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
      {16, "<Shift>"},       {17, "<Ctrl>"},      {18, "<Alt>"},      {27, "<Escape>"},  {32, "<Space>"},
      {33, "<Page Up>"},     {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},    {37, "<Left>"},
      {38, "<Up>"},          {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},  {46, "<Delete>"},
      {106, "Keypad *"},     {107, "Keypad +"},   {109, "Keypad -"},  {110, "Keypad ."}, {111, "Keypad /"},
      {48, "0-key"},         {57, "9-key"},       {65, "A-key"},      {90, "Z-key"},     {96, "Keypad-0"},
      {105, "Keypad-9"},     {112, "F1"},         {123, "F12"},       {2, "<unknown>"},  {47, "<unknown>"},
      {58, "<unknown>"},     {64, "<unknown>"},   {91, "<unknown>"},  {108, "<unknown>"}, {124, "<unknown>"},
      {-1, "<unknown>"},     {97 + 1000, "<unknown>"},
  };
  for (const NameCase& c : cases) EXPECT_STREQ(Event_KeyName(c.code), c.name) << "key " << c.code;
}

TEST(EventNames, MouseNames) {
  // Codes 20 and 35 stand between the directions and the buttons of each joystick and have no
  // name.
  const NameCase cases[] = {
      {0, "Left Button"},           {1, "Right Button"},          {2, "Middle Button"},
      {3, "No Button"},             {4, "Left Pressed"},          {5, "Right Pressed"},
      {6, "Middle Pressed"},        {7, "Left Released"},         {8, "Right Released"},
      {9, "Middle Released"},       {10, "Mouse Enter"},          {11, "Mouse Leave"},
      {12, "<unknown>"},            {13, "<unknown>"},            {16, "Joystick 1 Left"},
      {17, "Joystick 1 Right"},     {18, "Joystick 1 Up"},        {19, "Joystick 1 Down"},
      {20, "<unknown>"},            {21, "Joystick 1 Button 1"},  {28, "Joystick 1 Button 8"},
      {29, "<unknown>"},            {31, "Joystick 2 Left"},      {32, "Joystick 2 Right"},
      {33, "Joystick 2 Up"},        {34, "Joystick 2 Down"},      {35, "<unknown>"},
      {36, "Joystick 2 Button 1"},  {43, "Joystick 2 Button 8"},  {44, "<unknown>"},
      {50, "Glob Left Button"},     {51, "Glob Right Button"},    {52, "Glob Middle Button"},
      {53, "Glob Left Pressed"},    {54, "Glob Right Pressed"},   {55, "Glob Middle Pressed"},
      {56, "Glob Left Released"},   {57, "Glob Right Released"},  {58, "Glob Middle Released"},
      {59, "<unknown>"},            {60, "Mouse Wheel Up"},       {61, "Mouse Wheel Down"},
      {62, "<unknown>"},
  };
  for (const NameCase& c : cases) EXPECT_STREQ(Event_MouseName(c.code), c.name) << "mouse " << c.code;
  for (int i = 1; i <= 8; ++i) {
    // The buttons count from 1, so joystick 1 has codes 21 to 28 and joystick 2 has 36 to 43. The
    // table above checks only the ends of these ranges; this loop covers what lies between.
    EXPECT_EQ(std::string(Event_MouseName(20 + i)), "Joystick 1 Button " + std::to_string(i));
    EXPECT_EQ(std::string(Event_MouseName(35 + i)), "Joystick 2 Button " + std::to_string(i));
  }
}

TEST(EventNames, OtherAndAsyncNames) {
  // The numbered names count from the start of their range: code 25 is User Defined 15 because the
  // range starts at 10, and code 47 is Outside View 7 because it starts at 40.
  const NameCase other[] = {
      {0, "Outside Room"},   {1, "Intersect Boundary"}, {2, "Game Start"},       {3, "Game End"},
      {4, "Room Start"},     {5, "Room End"},           {6, "No More Lives"},    {7, "Animation End"},
      {8, "End Of Path"},    {9, "No More Health"},     {10, "User Defined 0"},  {25, "User Defined 15"},
      {26, "<unknown>"},     {30, "Close Button"},      {40, "Outside View 0"},  {47, "Outside View 7"},
      {48, "<unknown>"},     {50, "Boundary View 0"},   {57, "Boundary View 7"}, {58, "<unknown>"},
      {-3, "<unknown>"},
  };
  for (const NameCase& c : other) EXPECT_STREQ(Event_OtherName(c.code), c.name) << "other " << c.code;
  // These codes have a lookup of their own, so 0 is unknown here although it is Outside Room in
  // the table above.
  const NameCase async[] = {
      {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},      {63, "Dialog"},   {64, "<unknown>"},
      {67, "Cloud"},        {68, "Networking"},   {69, "Steam"},     {70, "Social"},   {71, "Push"},
      {72, "<unknown>"},    {0, "<unknown>"},
  };
  for (const NameCase& c : async) EXPECT_STREQ(Event_AsyncName(c.code), c.name) << "async " << c.code;
  // Only 1 and 2 have a suffix. The plain step and an unknown number both give an empty string, so
  // the result can be put before "Step" without a check.
  EXPECT_STREQ(Event_StepSuffix(0), "");
  EXPECT_STREQ(Event_StepSuffix(1), "Begin");
  EXPECT_STREQ(Event_StepSuffix(2), "End");
  EXPECT_STREQ(Event_StepSuffix(3), "");
}

// Knows a single object, so the same hook serves for both a found and a missing name.
const char* TestObjectName(int32_t index) { return index == 4 ? "obj_enemy" : nullptr; }

struct EventCase {
  int32_t kind;
  int32_t sub;
  const char* description;
  const char* short_name;
};

TEST(EventNames, DescriptionsAndShortNames) {
  Event_SetObjectNameHook(TestObjectName);
  // Kind 7 is split by its number: 59 is still looked up as an other event, while from 60 on the
  // text says Web Event and the async names are used. For kind 4 the number is an object index
  // that goes to the hook. The blank before Step and the missing one after Event are part of the
  // expected text.
  const EventCase cases[] = {
      {0, 0, "Create Event", "Create"},
      {1, 0, "Destroy Event", "Destroy"},
      {2, 11, "Alarm Event for alarm 11", "Alarm 11"},
      {3, 0, " Step Event0", "Step"},
      {3, 1, " Step Event1", "BeginStep"},
      {3, 2, " Step Event2", "EndStep"},
      {4, 4, " Step Eventobj_enemy", "obj_enemy"},
      {4, 99, " Step Event<undefined>", "<undefined>"},
      {5, 65, "Keyboard Event for A-key Key", "A-key"},
      {5, 37, "Keyboard Event for <Left> Key", "<Left>"},
      {6, 60, "Mouse Event for Mouse Wheel Up", "Mouse Wheel Up"},
      {7, 12, "Other Event: User Defined 2", "User Defined 2"},
      {7, 59, "Other Event: <unknown>", "<unknown>"},
      {7, 62, "Web Event: HTTP", "HTTP"},
      {7, 60, "Web Event: Image Loaded", "Image Loaded"},
      {8, 0, "Draw Event", "Draw"},
      {9, 112, "Key Press Event for F1 Key", "press F1"},
      {10, 32, "Key Release Event for <Space> Key", "release <Space>"},
      {11, 0, "<Unknown Event>", "<Unknown Event>"},
      {-1, 0, "<Unknown Event>", "<Unknown Event>"},
      {100000, 3, "<Unknown Event>", "<Unknown Event>"},
  };
  for (const EventCase& c : cases) {
    EXPECT_STREQ(Event_GetDescription(c.kind, c.sub), c.description) << "kind " << c.kind << " sub " << c.sub;
    EXPECT_STREQ(Event_GetShortName(c.kind, c.sub), c.short_name) << "kind " << c.kind << " sub " << c.sub;
  }
  Event_SetObjectNameHook(nullptr);
  // With the hook removed, the object that had a name a moment ago becomes <undefined>, so a
  // missing hook is treated like a missing name.
  EXPECT_STREQ(Event_GetShortName(4, 4), "<undefined>");
}

TEST(EventNames, LongObjectNameIsCutToTheBuffer) {
  // Static, because a lambda can serve as a plain function pointer only if it captures nothing,
  // and because the characters it returns must stay valid after it returns.
  static const std::string longName(2000, 'n');
  Event_SetObjectNameHook([](int32_t) { return longName.c_str(); });
  // 511 characters and a terminator fill 512. The short name is nothing but the object name, while
  // the description spends part of that room on its leading text, and both stop at the same
  // length.
  EXPECT_EQ(std::string(Event_GetDescription(4, 0)).size(), 511u);
  EXPECT_EQ(std::string(Event_GetShortName(4, 0)).size(), 511u);
  Event_SetObjectNameHook(nullptr);
}

}  // namespace
