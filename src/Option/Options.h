// The game's options: the words of the container's options chunk (OPTN) with
// their defaults, the named constants it carries, and the "DEFAULT" section of
// "options.ini".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ContainerView;
class IniFile;

struct GameOptions {
  uint8_t full_screen = 0;          // word 0 (kept 0 with "-inawindow")
  uint8_t option1 = 0;
  uint8_t use_new_audio = 0;        // word 2; not reset
  uint8_t option3 = 0;
  uint8_t show_cursor = 1;          // word 4
  int32_t option5 = 100;
  uint8_t option6 = 0;
  uint8_t option7 = 0;
  int32_t window_colour = 0xffffff; // word 8, 0xBBGGRR
  uint8_t change_resolution = 0;    // word 9
  int32_t colour_depth = 0;         // word 10: 1 = 16 bits, 2 = 32 bits
  int32_t resolution = 0;           // word 11: 1..6 = 320x240 .. 1600x1200
  int32_t frequency = 0;            // word 12: 1..5 = 60, 70, 85, 100, 120 Hz
  uint8_t option13 = 0;
  int32_t option14 = 0;
  uint8_t alt_enter_full_screen = 1;  // word 15
  uint8_t option16 = 1;
  uint8_t option17 = 1;
  uint8_t option18 = 1;
  uint8_t option19 = 1;
  uint8_t option20 = 1;
  int32_t option21 = 0;
  uint8_t pause_when_inactive = 0;  // word 22
  uint8_t option23 = 1;
  uint32_t image_offset = 0;        // word 26, a container offset (0: none)
  uint8_t option27 = 0;
  int32_t option28 = 255;           // 0 or 1 once read
  uint8_t option29 = 1;
  uint8_t option31 = 0;
  uint8_t every_error_aborts = 0;   // word 32
  uint8_t unset_reads_zero = 0;     // word 33: variables read before set give 0
  uint8_t option34 = 0;             // read from format version 5 on; not reset

  // The constants: names and values (nullopt where the offset was 0).
  std::vector<std::optional<std::string>> constant_names;
  std::vector<std::optional<std::string>> constant_values;
  // From the constants "VersionMajor" and "VersionMinor".
  int32_t version_major = 0;
  int32_t version_minor = 0;
};
GameOptions& Options_Get();

// The defaults (words 2 and 34 keep their values), an empty constant list and
// the error dialog shown again.
void Options_SetDefaults();
// The start state: every option at its default, no error, no hooks.
void Options_Reset();

// Reads the options chunk's data (`size` bytes at `offset` of the container).
// Checks every word, count and string against the chunk and the container;
// false (the options left as they were) with Options_LastError() set when
// something lies outside them.
bool Options_Load(const ContainerView& container, uint32_t offset, uint32_t size,
                  int32_t format_version);
const std::string& Options_LastError();

// The constants for the constant table.
int32_t Options_ConstantCount();
const char* Options_ConstantName(int32_t index);   // null for none or out of range
const char* Options_ConstantValue(int32_t index);
// Adds them to the constant table in order; the first bad one fails.
bool Code_Constant_Prepare();

// Section "DEFAULT" of "options.ini": orientations, "Debug" and "Trace".
void Options_ReadIni(IniFile& ini);
// The window colour and the orientations go to the graphics service.
