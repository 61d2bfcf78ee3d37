/*
 * Keeps the game's options in one process-wide state and fills them from the container's options
 * chunk, with the ini section steering orientations and process flags instead. A load works on a
 * copy that replaces the options only after every constant has been read, so a failure changes
 * nothing but the error text. A successful load also passes the abort setting to the error state
 * and the colour to the graphics service. The constants stay in the options until
 * Code_Constant_Prepare hands them to the constant table.
 */
#include "Option/Options.h"

#include <algorithm>

#include "Base/IniFile.h"
#include "Base/ProcessReset.h"
#include "Base/Number.h"
#include "Core/ScriptError.h"
#include "Core/Constants.h"
#include "Core/Container.h"
#include "Base/Flags.h"
#include "Services/Graphics.h"
#include "Services/Physics.h"

namespace {

// The module's process state: the game's options and the last load error.
struct OptionsModuleState {
  GameOptions options;
  // A successful load does not clear this, so check the result of Options_Load before reading it.
  std::string last_error;
};

OptionsModuleState& Option_State() {
  static OptionsModuleState state;
  return state;
}

// Index of the word that counts the constants; their offset pairs start at the next word, 36.
constexpr size_t kConstantListWord = 35;

// The record's words; the caller has checked that they lie inside the chunk.
struct Record {
  const ContainerView& c;
  uint32_t offset;
  // The offset is widened to 64 bits before the addition, so a high one cannot wrap round.
  uint32_t Word(size_t index) const {
    uint32_t w = 0;
    c.ReadU32(uint64_t{offset} + index * 4, &w);
    return w;
  }
  int32_t Int(size_t index) const { return static_cast<int32_t>(Word(index)); }
  uint8_t Flag(size_t index) const { return Word(index) != 0 ? 1 : 0; }
};

bool Fail(const std::string& message) {
  Option_State().last_error = message;
  return false;
}

// A constant's text; nullopt for offset 0.
bool ReadText(const ContainerView& c, uint32_t offset, std::optional<std::string>* out) {
  std::string text;
  bool is_null = false;
  // A null string is a success without text; on a failed read the target stays untouched.
  if (!c.ReadStringCopy(offset, &text, &is_null)) return false;
  if (is_null) out->reset();
  else out->emplace(std::move(text));
  return true;
}

// The index is the word's position in the chunk, so the gaps at 24, 25 and 30 must stay.
void ReadWords(const Record& r, GameOptions& o, int32_t format_version) {
  o.full_screen = Flags_Process().in_window ? 0 : r.Flag(0);
  o.option1 = r.Flag(1);
  o.use_new_audio = r.Flag(2);
  o.option3 = r.Flag(3);
  o.show_cursor = r.Flag(4);
  o.option5 = r.Int(5);
  o.option6 = r.Flag(6);
  o.option7 = r.Flag(7);
  o.window_colour = r.Int(8);
  o.change_resolution = r.Flag(9);
  o.colour_depth = r.Int(10);
  o.resolution = r.Int(11);
  o.frequency = r.Int(12);
  o.option13 = r.Flag(13);
  o.option14 = r.Int(14);
  o.alt_enter_full_screen = r.Flag(15);
  o.option16 = r.Flag(16);
  o.option17 = r.Flag(17);
  o.option18 = r.Flag(18);
  o.option19 = r.Flag(19);
  o.option20 = r.Flag(20);
  o.option21 = r.Int(21);
  o.pause_when_inactive = r.Flag(22);
  o.option23 = r.Flag(23);
  o.image_offset = r.Word(26);
  o.option27 = r.Flag(27);
  o.option28 = r.Flag(28);
  o.option29 = r.Flag(29);
  o.option31 = r.Flag(31);
  o.every_error_aborts = r.Flag(32);
  o.unset_reads_zero = r.Flag(33);
  // For older formats the staged copy keeps the value it already had.
  if (format_version >= 5) o.option34 = r.Flag(34);
}

}  // namespace

GameOptions& Options_Get() { return Option_State().options; }

void Options_SetDefaults() {
  GameOptions defaults;
  defaults.use_new_audio = Option_State().options.use_new_audio;
  defaults.option34 = Option_State().options.option34;
  Option_State().options = std::move(defaults);
  // What the command line chose holds over the game's defaults.
  Error_State().dialog_enabled = !Flags_Process().no_error_dialog;
  Error_State().abort_all = false;
}

bool Options_Load(const ContainerView& container, uint32_t offset, uint32_t size,
                  int32_t format_version) {
  if (!container.Contains(offset, size)) return Fail("The options chunk lies outside the game data");
  // The fixed part is 36 words, 144 bytes; this must hold before the count in word 35 is read.
  if (size < (kConstantListWord + 1) * 4) return Fail("The options chunk is too short");
  Record record{container, offset};
  uint32_t count = record.Word(kConstantListWord);
  // Two constants need 144 + 2 * 8 = 160 bytes. The sum is 64-bit because a count of 0x20000000
  // times 8 would wrap to 0 in 32 bits and pass the check.
  uint64_t needed = (kConstantListWord + 1) * 4 + static_cast<uint64_t>(count) * 8;
  if (needed > size) return Fail("The options chunk's constant list runs past its end");

  // Starting from the current options keeps what the chunk may not give, such as the version
  // numbers when no constant names them.
  GameOptions staged = Option_State().options;
  ReadWords(record, staged, format_version);
  staged.constant_names.assign(count, std::nullopt);
  staged.constant_values.assign(count, std::nullopt);
  for (uint32_t i = 0; i < count; ++i) {
    // Each constant takes two words, name then value: constant 0 has words 36 and 37, constant 1
    // has 38 and 39.
    size_t word = kConstantListWord + 1 + 2 * static_cast<size_t>(i);
    if (!ReadText(container, record.Word(word), &staged.constant_names[i]) ||
        !ReadText(container, record.Word(word + 1), &staged.constant_values[i])) {
      return Fail("An options constant lies outside the game data");
    }
    const auto& name = staged.constant_names[i];
    // A missing value counts as empty text, so the number parser gets a real string. If a version
    // name occurs twice, the later one wins.
    const char* value = staged.constant_values[i] ? staged.constant_values[i]->c_str() : "";
    if (name && *name == "VersionMajor") staged.version_major = Number_LeadingInt(value);
    if (name && *name == "VersionMinor") staged.version_minor = Number_LeadingInt(value);
  }
  Option_State().options = std::move(staged);
  // The staged copy has been moved from, so these lines read the stored options.
  Error_State().abort_all = Option_State().options.every_error_aborts != 0;
  Services_Graphics().SetWindowColour(Option_State().options.window_colour);
  return true;
}

const std::string& Options_LastError() { return Option_State().last_error; }

int32_t Options_ConstantCount() { return static_cast<int32_t>(Option_State().options.constant_names.size()); }

// The pointer goes stale once the options are loaded, defaulted or reset.
const char* Options_ConstantName(int32_t index) {
  if (index < 0 || index >= Options_ConstantCount()) return nullptr;
  const auto& n = Option_State().options.constant_names[static_cast<size_t>(index)];
  return n ? n->c_str() : nullptr;
}

// The names' count bounds this index too, because Options_Load sizes both lists alike.
const char* Options_ConstantValue(int32_t index) {
  if (index < 0 || index >= Options_ConstantCount()) return nullptr;
  const auto& v = Option_State().options.constant_values[static_cast<size_t>(index)];
  return v ? v->c_str() : nullptr;
}

void Options_ReadIni(IniFile& ini) {
  const char* kSection = "DEFAULT";
  // An orientation is allowed unless its key is present and reads 0.
  auto allowed = [&](const char* key) {
    return ini.FindKey(kSection, key) == nullptr || ini.ReadInt(kSection, key, 1) != 0;
  };
  bool landscape = allowed("OrientLandscape");
  bool landscape_flipped = allowed("OrientLandscapeFlipped");
  bool portrait = allowed("OrientPortrait");
  bool portrait_flipped = allowed("OrientPortraitFlipped");
  // The two unflipped orientations come first here, unlike the order read above; all four are
  // bools, so the compiler would not catch a swap.
  Services_Graphics().SetAllowedOrientations(landscape, portrait, landscape_flipped, portrait_flipped);
  // Testing for the key first lets a missing one leave the flag as it was, instead of switching it
  // off. Trace and ParticleLimit follow the same rule.
  if (ini.FindKey(kSection, "Debug")) {
    if (ini.ReadInt(kSection, "Debug", 0) != 0) {
      Flags_EnableDebugMode();
      Services_Physics().InstallAssertReport();
    } else {
      Flags_Process().debug_mode = 0;
    }
  }
  if (ini.FindKey(kSection, "Trace")) {
    Flags_Process().trace = ini.ReadInt(kSection, "Trace", 0) != 0 ? 1 : 0;
  }
  if (ini.FindKey(kSection, "ParticleLimit")) {
    // A negative limit becomes 0.
    Flags_Process().particle_limit = std::max(0, ini.ReadInt(kSection, "ParticleLimit", 0));
  }
}

// Unlike Options_SetDefaults, this also clears use_new_audio, option34 and the last error.
void Options_Reset() { Option_State() = OptionsModuleState(); }

TDL_PROCESS_RESET(World, 60, Options_Reset);

// A constant without a name or value is passed on as null, not skipped. Those added before a
// failure are not taken back here.
bool Code_Constant_Prepare() {
  const int32_t count = Options_ConstantCount();
  for (int32_t i = 0; i < count; ++i)
    if (!Code_Constant_AddFromText(Options_ConstantName(i), Options_ConstantValue(i)))
      return false;
  return true;
}
