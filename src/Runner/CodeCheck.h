// The check that the compiled code table and the container were built from the
// same list of code units.
//
// A game of compiled code carries an empty CODE chunk, so the names each code
// index should have are derived from the records that use it: a script is
// "tdl_Script_<name>", an object event "tdl_Object_<object>_<Kind>_<number>",
// a room's or room instance's creation code "tdl_RoomCC_<room>_<index>_Create".
// When the container does list its code entries, their names are compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExpectedCodeName {
  int32_t index;
  std::string name;
};

// The names the loaded scripts, objects and rooms expect, by code index.
std::vector<ExpectedCodeName> CodeCheck_ExpectedNames();
// Compares the expected names with the installed table; false with *error
// naming the first differing entry. True when the game's code is not compiled.
bool CodeCheck_Compare(const std::vector<ExpectedCodeName>& expected, std::string* error);
// Runs the check for the loaded game; a mismatch shows its message and fails.
bool CodeCheck_Prepare();
