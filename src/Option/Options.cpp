#include "Option/Options.h"

#include <cstring>

#include "Base/IniFile.h"
#include "Base/Number.h"
#include "Code/Error.h"
#include "Runner/CommandLine.h"

namespace {

GameOptions g_options;
std::string g_lastError;
void (*g_setWindowColour)(int32_t) = nullptr;
void (*g_setOrientations)(bool, bool, bool, bool) = nullptr;

constexpr size_t kConstantListWord = 35;

uint32_t Word(const uint8_t* record, size_t index) {
  const uint8_t* p = record + index * 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t Int(const uint8_t* record, size_t index) {
  return static_cast<int32_t>(Word(record, index));
}
uint8_t Flag(const uint8_t* record, size_t index) { return Word(record, index) != 0 ? 1 : 0; }

bool Fail(const std::string& message) {
  g_lastError = message;
  return false;
}

// The zero-terminated text at `offset` of the container; nullopt for offset 0.
bool ReadString(const uint8_t* container, size_t size, uint32_t offset,
                std::optional<std::string>* out) {
  if (offset == 0) {
    out->reset();
    return true;
  }
  if (offset >= size) return false;
  const void* end = std::memchr(container + offset, 0, size - offset);
  if (!end) return false;
  out->emplace(reinterpret_cast<const char*>(container + offset),
               static_cast<const uint8_t*>(end) - (container + offset));
  return true;
}

void ReadWords(const uint8_t* r, GameOptions& o, int32_t format_version) {
  o.full_screen = Runner_Flags().in_window ? 0 : Flag(r, 0);
  o.option1 = Flag(r, 1);
  o.use_new_audio = Flag(r, 2);
  o.option3 = Flag(r, 3);
  o.show_cursor = Flag(r, 4);
  o.option5 = Int(r, 5);
  o.option6 = Flag(r, 6);
  o.option7 = Flag(r, 7);
  o.window_colour = Int(r, 8);
  o.change_resolution = Flag(r, 9);
  o.colour_depth = Int(r, 10);
  o.resolution = Int(r, 11);
  o.frequency = Int(r, 12);
  o.option13 = Flag(r, 13);
  o.option14 = Int(r, 14);
  o.alt_enter_full_screen = Flag(r, 15);
  o.option16 = Flag(r, 16);
  o.option17 = Flag(r, 17);
  o.option18 = Flag(r, 18);
  o.option19 = Flag(r, 19);
  o.option20 = Flag(r, 20);
  o.option21 = Int(r, 21);
  o.pause_when_inactive = Flag(r, 22);
  o.option23 = Flag(r, 23);
  o.image_offset = Word(r, 26);
  o.option27 = Flag(r, 27);
  o.option28 = Flag(r, 28);
  o.option29 = Flag(r, 29);
  o.option31 = Flag(r, 31);
  o.every_error_aborts = Flag(r, 32);
  o.unset_reads_zero = Flag(r, 33);
  if (format_version >= 5) o.option34 = Flag(r, 34);
}

}  // namespace

GameOptions& Options_Get() { return g_options; }

void Options_SetDefaults() {
  GameOptions defaults;
  defaults.use_new_audio = g_options.use_new_audio;
  defaults.option34 = g_options.option34;
  g_options = std::move(defaults);
  Error_State().dialog_enabled = true;
  Error_State().abort_all = false;
}

bool Options_Load(const uint8_t* record, size_t size, const uint8_t* container,
                  size_t container_size, int32_t format_version) {
  if (!record || size < (kConstantListWord + 1) * 4) {
    return Fail("The options chunk is too short");
  }
  uint32_t count = Word(record, kConstantListWord);
  uint64_t needed = (kConstantListWord + 1) * 4 + static_cast<uint64_t>(count) * 8;
  if (needed > size) return Fail("The options chunk's constant list runs past its end");

  GameOptions staged = g_options;
  ReadWords(record, staged, format_version);
  staged.constant_names.assign(count, std::nullopt);
  staged.constant_values.assign(count, std::nullopt);
  for (uint32_t i = 0; i < count; ++i) {
    size_t word = kConstantListWord + 1 + 2 * static_cast<size_t>(i);
    if (!ReadString(container, container_size, Word(record, word), &staged.constant_names[i]) ||
        !ReadString(container, container_size, Word(record, word + 1),
                    &staged.constant_values[i])) {
      return Fail("An options constant lies outside the game data");
    }
    const auto& name = staged.constant_names[i];
    const char* value = staged.constant_values[i] ? staged.constant_values[i]->c_str() : "";
    if (name && *name == "VersionMajor") staged.version_major = Number_LeadingInt(value);
    if (name && *name == "VersionMinor") staged.version_minor = Number_LeadingInt(value);
  }
  g_options = std::move(staged);
  Error_State().abort_all = g_options.every_error_aborts != 0;
  if (g_setWindowColour) g_setWindowColour(g_options.window_colour);
  return true;
}

const std::string& Options_LastError() { return g_lastError; }

int32_t Options_ConstantCount() { return static_cast<int32_t>(g_options.constant_names.size()); }

const char* Options_ConstantName(int32_t index) {
  if (index < 0 || index >= Options_ConstantCount()) return nullptr;
  const auto& n = g_options.constant_names[static_cast<size_t>(index)];
  return n ? n->c_str() : nullptr;
}

const char* Options_ConstantValue(int32_t index) {
  if (index < 0 || index >= Options_ConstantCount()) return nullptr;
  const auto& v = g_options.constant_values[static_cast<size_t>(index)];
  return v ? v->c_str() : nullptr;
}

void Options_ReadIni(IniFile& ini) {
  const char* kSection = "DEFAULT";
  auto allowed = [&](const char* key) {
    return ini.FindKey(kSection, key) == nullptr || ini.ReadInt(kSection, key, 1) != 0;
  };
  bool landscape = allowed("OrientLandscape");
  bool landscape_flipped = allowed("OrientLandscapeFlipped");
  bool portrait = allowed("OrientPortrait");
  bool portrait_flipped = allowed("OrientPortraitFlipped");
  if (g_setOrientations) g_setOrientations(landscape, portrait, landscape_flipped, portrait_flipped);
  if (ini.FindKey(kSection, "Debug")) {
    if (ini.ReadInt(kSection, "Debug", 0) != 0) {
      Runner_EnableDebugMode();
    } else {
      Runner_Flags().debug_mode = 0;
    }
  }
  if (ini.FindKey(kSection, "Trace")) {
    Runner_Flags().trace = ini.ReadInt(kSection, "Trace", 0) != 0 ? 1 : 0;
  }
}

void Options_SetWindowColourHook(void (*set_colour)(int32_t)) { g_setWindowColour = set_colour; }

void Options_SetOrientationHook(void (*set_allowed)(bool, bool, bool, bool)) {
  g_setOrientations = set_allowed;
}
