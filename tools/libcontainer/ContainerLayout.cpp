/*
 * Translates between the names used in descriptions and the bits, word numbers and indexes of the
 * binary records. The tables are constant, and a lookup by name scans its table from the start. An
 * unknown name gives 0 or -1 and an index outside a table gives an empty string, so a caller has
 * to test for these.
 */
#include "libcontainer/ContainerLayout.h"

#include <cstdlib>

namespace container::detail {

uint32_t Gen8_FlagBit(const std::string& name) {
  static const struct {
    const char* name;
    uint32_t bit;
  } flags[] = {{"fullscreen", 0x01},    {"vsync", 0x02},          {"software_vertex", 0x04},
               {"interpolate", 0x08},   {"keep_aspect", 0x10},    {"window_cursor", 0x20},
               {"resizable", 0x40},     {"steam", 0x1000},        {"roaming_save", 0x2000}};
  for (const auto& f : flags)
    if (name == f.name) return f.bit;
  return 0;
}

// The reader writes the option words not named here under their number when they are nonzero,
// apart from the image word. Naming another word therefore moves it out of the numbered set.
const std::vector<OptnNamedWord>& Optn_NamedWords() {
  static const std::vector<OptnNamedWord> words = {
      {"fullscreen", 0},           {"new_audio", 2},         {"show_cursor", 4},
      {"window_colour", 8},        {"change_resolution", 9}, {"colour_depth", 10},
      {"resolution", 11},          {"frequency", 12},        {"alt_enter_fullscreen", 15},
      {"pause_when_inactive", 22}, {"errors_abort", 32},     {"unset_variables_zero", 33}};
  return words;
}

static const char* const kKindNames[kEventKinds] = {"create", "destroy", "alarm",    "step",
                                                    "collision", "keyboard", "mouse", "other",
                                                    "draw",   "keypress", "keyrelease", "trigger"};

const char* Event_KindName(int kind) { return (kind >= 0 && kind < kEventKinds) ? kKindNames[kind] : ""; }

int Event_KindIndex(const std::string& name) {
  for (int k = 0; k < kEventKinds; k++)
    if (name == kKindNames[k]) return k;
  return -1;
}

// Leaves out words 0, 1, 2, 8 and 10, which have keys of their own in an action.
bool Action_IsExtraWord(int word) {
  return (word >= 3 && word <= 7) || word == 9 || (word >= 11 && word <= 14);
}

int Action_ExtraWordIndex(const std::string& key) {
  char* end = nullptr;
  long v = std::strtol(key.c_str(), &end, 10);
  // The whole key must be a number. The test on v itself also catches large values whose low 32
  // bits look valid, such as 4294967299, which casts to 3.
  if (key.empty() || !end || *end || !Action_IsExtraWord(static_cast<int>(v)) || v > 14) return -1;
  return static_cast<int>(v);
}

const char* Tpag_FieldName(size_t i) {
  static const char* const names[kTpagFields] = {"x",      "y",      "w",     "h",      "xoffset", "yoffset",
                                                 "crop_w", "crop_h", "width", "height", "page"};
  return i < kTpagFields ? names[i] : "";
}

}  // namespace container::detail
