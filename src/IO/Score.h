// The highscore table: ten entries, entry 1 the best, read from "hiscore.dat"
// in the save area at start-up and written back at shut-down when it changed.
//
// "hiscore.dat" (little-endian): "HISC", u32 total length, then ten entries of
// u32 name length (0 for no name), the name's bytes, i32 value. Every field is
// checked against the bytes that remain; a damaged file is reported on the
// runner's log and leaves the entries it could not supply as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kScoreEntries = 10;
constexpr uint32_t kScoreMaxNameBytes = 256;

struct HighscoreEntry {
  bool has_name = false;
  std::string name;
  int32_t value = 0;
};

// Every entry "<nobody>" with 0.
void Score_Init();
// Every entry the nobody name (absent: an empty name) with 0; the changed flag
// is not touched, so a table that was only cleared is not written back.
void Score_Clear();
void Score_SetNobodyName(const char* name);  // null: absent
// Entries 1..10; others are outside the table: reads give 0 and null, writes
// do nothing.
void Score_SetEntry(int32_t entry, const char* name, int32_t value);
int32_t Score_GetValue(int32_t entry);
const char* Score_GetName(int32_t entry);
// Inserts the score before the first entry it beats (an equal score goes
// below); nothing when it beats none. Null name: no name.
void Score_Add(const char* name, int32_t value);
// The position of the last insertion (0 before any).
int32_t Score_LastInsertion();
bool Score_Changed();
// Does nothing on this platform.
void Score_Show(int32_t number);

// The file's bytes for the table, and the table read from bytes (false when
// the data is not a whole, well-formed table; what was read before the fault
// is kept).
std::vector<uint8_t> Score_Serialise();
bool Score_Deserialise(const std::vector<uint8_t>& data);

void Score_LoadAtStart();
void Score_SaveAtEnd();
// Writes the table to a full path; the changed flag is cleared either way.
bool Score_Write(const std::string& path);

// The start state (tests): Score_Init, no insertion, not changed, the nobody name "<nobody>".
void Score_Reset();
