// The constant table and the built-in constants.
#include "Core/Constants.h"
#include "Base/ProcessReset.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Base/Number.h"
#include "Base/Console.h"
#include "Core/CoreState.h"
#include "Base/Flags.h"

namespace {

using ConstantEntry = CoreState::ConstantEntry;

// One row of the tables below. The rows last only for the AddAll call they are written in.
struct NamedValue {
  const char* name;
  double value;
};

// Rows enter the table in the order written. The order matters for equal names, because the
// lookups search from the end and the later one wins.
void AddAll(std::initializer_list<NamedValue> list) {
  for (const NamedValue& c : list) Code_Constant_AddReal(c.name, c.value);
}

// Names numbered from `first` in the order given.
void AddNumbered(double first, std::initializer_list<const char*> names) {
  // A name's position is its value, so inserting or moving a name renumbers those behind it.
  // Starting at 112, "vk_f1" gets 112 and "vk_f12" gets 123.
  double value = first;
  for (const char* name : names) Code_Constant_AddReal(name, value++);
}

void AddTargetsAndTruth() {
  // The f suffix rounds pi to single precision before it is widened, so scripts see about
  // 3.14159274 and not 3.14159265. The targets skip -6 between "global" and "local".
  AddAll({{"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5},
          {"local", -7}, {"true", 1}, {"false", 0},
          {"pi", static_cast<double>(3.14159265358979323846f)}});
}

void AddPrimitivesColoursBlends() {
  AddNumbered(1, {"pr_pointlist", "pr_linelist", "pr_linestrip", "pr_trianglelist",
                  "pr_trianglestrip", "pr_trianglefan"});
  // Colours keep red in the low byte and blue in the high one, the reverse of the usual web
  // notation. "c_orange", 0x40A0FF, is red 255, green 160 and blue 64.
  AddAll({{"c_aqua", 0xFFFF00}, {"c_black", 0x000000}, {"c_blue", 0xFF0000},
          {"c_dkgray", 0x404040}, {"c_fuchsia", 0xFF00FF}, {"c_gray", 0x808080},
          {"c_green", 0x008000}, {"c_lime", 0x00FF00}, {"c_ltgray", 0xC0C0C0},
          {"c_maroon", 0x000080}, {"c_navy", 0x800000}, {"c_olive", 0x008080},
          {"c_purple", 0x800080}, {"c_red", 0x0000FF}, {"c_silver", 0xC0C0C0},
          {"c_teal", 0x808000}, {"c_white", 0xFFFFFF}, {"c_yellow", 0x00FFFF},
          {"c_orange", 0x40A0FF}});
  // Two groups of names share the low numbers: "bm_add" and "bm_zero" are both 1, "bm_max" and
  // "bm_one" both 2. A number alone does not tell which group was meant.
  AddAll({{"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3},
          {"bm_zero", 1}, {"bm_one", 2}, {"bm_src_color", 3}, {"bm_src_colour", 3},
          {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4}, {"bm_src_alpha", 5},
          {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8},
          {"bm_dest_color", 9}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10},
          {"bm_src_alpha_sat", 11}});
}

void AddSoundAlignMouseKeys() {
  // Each effect is a bit of its own, so effects can be added together: chorus with reverb is 1 +
  // 16 = 17.
  AddAll({{"se_none", 0}, {"se_chorus", 1}, {"se_echo", 2}, {"se_flanger", 4},
          {"se_gargle", 8}, {"se_reverb", 16}, {"se_compressor", 32}, {"se_equalizer", 64}});
  // Horizontal and vertical alignment are numbered separately, each from 0 to 2, so "fa_center"
  // and "fa_middle" are both 1.
  AddAll({{"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1},
          {"fa_bottom", 2}});
  AddAll({{"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3}});
  // These are the Windows virtual-key codes, except that 0 and 1 stand for no key and any key.
  // "vk_enter" and "vk_return" are two names for 13.
  AddAll({{"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13},
          {"vk_shift", 16}, {"vk_control", 17}, {"vk_alt", 18}, {"vk_escape", 27},
          {"vk_space", 32}, {"vk_backspace", 8}, {"vk_tab", 9}, {"vk_pause", 19},
          {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39}, {"vk_up", 38},
          {"vk_down", 40}, {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46},
          {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34}});
  AddNumbered(112, {"vk_f1", "vk_f2", "vk_f3", "vk_f4", "vk_f5", "vk_f6", "vk_f7", "vk_f8",
                    "vk_f9", "vk_f10", "vk_f11", "vk_f12"});
  // The keypad digits run from 96 to 105, apart from the codes of the digit row.
  AddNumbered(96, {"vk_numpad0", "vk_numpad1", "vk_numpad2", "vk_numpad3", "vk_numpad4",
                   "vk_numpad5", "vk_numpad6", "vk_numpad7", "vk_numpad8", "vk_numpad9"});
  AddAll({{"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109}, {"vk_add", 107},
          {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162}, {"vk_lalt", 164},
          {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165}});
  // The twenty names run from 32769 to 32788, far above the key codes. The axes come last, from
  // 32785.
  AddNumbered(32769, {"gp_face1", "gp_face2", "gp_face3", "gp_face4", "gp_shoulderl",
                      "gp_shoulderr", "gp_shoulderlb", "gp_shoulderrb", "gp_select",
                      "gp_start", "gp_stickl", "gp_stickr", "gp_padu", "gp_padd", "gp_padl",
                      "gp_padr", "gp_axislh", "gp_axislv", "gp_axisrh", "gp_axisrv"});
}

// Adds twelve names over a span of thirteen numbers: four directions, one number left out, then
// eight buttons. With `first` 16 the directions are 16 to 19 and the buttons 21 to 28.
void AddJoystickEvents(const char* prefix, double first) {
  static const char* const kDirections[] = {"left", "right", "up", "down"};
  double value = first;
  // The joined string is a temporary that lives until the end of the full expression, so the
  // pointer from c_str stays valid during the call.
  for (const char* d : kDirections) Code_Constant_AddReal((prefix + std::string(d)).c_str(), value++);
  // Restarts the count from `first` instead of going on from the directions, which would put the
  // first button on the number left out.
  value = first + 5;
  for (int b = 1; b <= 8; ++b)
    Code_Constant_AddReal((prefix + std::string("button") + std::to_string(b)).c_str(), value++);
}

void AddEvents() {
  // The event types, 0 to 10. The groups after this one start again from 0 because they number the
  // cases within a type: "ev_create" and "ev_left_button" are both 0.
  AddNumbered(0, {"ev_create", "ev_destroy", "ev_alarm", "ev_step", "ev_collision",
                  "ev_keyboard", "ev_mouse", "ev_other", "ev_draw", "ev_keypress",
                  "ev_keyrelease"});
  AddNumbered(0, {"ev_left_button", "ev_right_button", "ev_middle_button", "ev_no_button",
                  "ev_left_press", "ev_right_press", "ev_middle_press", "ev_left_release",
                  "ev_right_release", "ev_middle_release", "ev_mouse_enter", "ev_mouse_leave",
                  "ev_global_press", "ev_global_release"});
  // The mouse group above ends at 13. The first joystick takes 16 to 28, the second 31 to 43, and
  // the global mouse buttons start at 50, so these ranges stay apart.
  AddJoystickEvents("ev_joystick1_", 16);
  AddJoystickEvents("ev_joystick2_", 31);
  AddNumbered(50, {"ev_global_left_button", "ev_global_right_button", "ev_global_middle_button",
                   "ev_global_left_press", "ev_global_right_press", "ev_global_middle_press",
                   "ev_global_left_release", "ev_global_right_release",
                   "ev_global_middle_release"});
  AddAll({{"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61}});
  // Ends with "ev_no_more_health" at 9, directly below the user events. One more name in this list
  // would share the number 10 with "ev_user0".
  AddNumbered(0, {"ev_outside", "ev_boundary", "ev_game_start", "ev_game_end", "ev_room_start",
                  "ev_room_end", "ev_no_more_lives", "ev_animation_end", "ev_end_of_path",
                  "ev_no_more_health"});
  // Gives "ev_user0" the number 10 and "ev_user15" 25, which stays below "ev_close_button" at 30.
  for (int u = 0; u <= 15; ++u)
    Code_Constant_AddReal(("ev_user" + std::to_string(u)).c_str(), 10 + u);
  AddAll({{"ev_close_button", 30}, {"ev_step_normal", 0}, {"ev_step_begin", 1},
          {"ev_step_end", 2}, {"ev_gui", 64}});
}

// The Steam flag is read while the table is being built, so it must be set before
// Code_Constant_Init. Changing it later neither adds nor removes the calling conventions.
void AddTypesFilesCursors() {
  AddAll({{"ty_real", 0}, {"ty_string", 1}});
  // Under Steam the external calls are not offered, nor their calling conventions.
  if (!Flags_Process().steam) AddAll({{"dll_cdecl", 0}, {"dll_stdcall", 1}});
  // File attributes are single bits that can be added: a read-only directory is 1 + 16 = 17. They
  // share the prefix "fa_" with the alignments but no name.
  AddAll({{"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8},
          {"fa_directory", 16}, {"fa_archive", 32}});
  // Cursor numbers run downwards from 0, and -5 has no name, so AddNumbered, which counts upwards
  // without gaps, does not fit.
  AddAll({{"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3},
          {"cr_beam", -4}, {"cr_size_nesw", -6}, {"cr_size_ns", -7}, {"cr_size_nwse", -8},
          {"cr_size_we", -9}, {"cr_uparrow", -10}, {"cr_hourglass", -11}, {"cr_drag", -12},
          {"cr_nodrop", -13}, {"cr_hsplit", -14}, {"cr_vsplit", -15}, {"cr_multidrag", -16},
          {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19}, {"cr_help", -20},
          {"cr_handpoint", -21}, {"cr_size_all", -22}});
}

void AddParticlesEffectsDisplay() {
  // Each family needs a call of its own, since the numbering starts again at 0. The shapes run
  // from 0 to 13.
  AddNumbered(0, {"pt_shape_pixel", "pt_shape_disk", "pt_shape_square", "pt_shape_line",
                  "pt_shape_star", "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere",
                  "pt_shape_flare", "pt_shape_spark", "pt_shape_explosion", "pt_shape_cloud",
                  "pt_shape_smoke", "pt_shape_snow"});
  AddNumbered(0, {"ps_distr_linear", "ps_distr_gaussian", "ps_distr_invgaussian"});
  AddNumbered(0, {"ps_shape_rectangle", "ps_shape_ellipse", "ps_shape_diamond", "ps_shape_line"});
  AddNumbered(0, {"ps_force_constant", "ps_force_linear", "ps_force_quadratic"});
  AddNumbered(0, {"ps_deflect_vertical", "ps_deflect_horizontal"});
  AddNumbered(0, {"ps_change_all", "ps_change_shape", "ps_change_motion"});
  AddNumbered(0, {"ef_explosion", "ef_ring", "ef_ellipse", "ef_firework", "ef_smoke",
                  "ef_smokeup", "ef_star", "ef_spark", "ef_flare", "ef_cloud", "ef_rain",
                  "ef_snow"});
  AddNumbered(0, {"display_landscape", "display_portrait", "display_landscape_flipped",
                  "display_portrait_flipped"});
}

void AddPhysicsAudioOverlays() {
  // The position in this list is the number of the joint value, from 0 to 18. A new name belongs
  // at the end, or the numbers after it shift.
  AddNumbered(0, {"phy_joint_anchor_1_x", "phy_joint_anchor_1_y", "phy_joint_anchor_2_x",
                  "phy_joint_anchor_2_y", "phy_joint_reaction_force_x",
                  "phy_joint_reaction_force_y", "phy_joint_reaction_torque",
                  "phy_joint_motor_speed", "phy_joint_angle", "phy_joint_motor_torque",
                  "phy_joint_max_motor_torque", "phy_joint_translation", "phy_joint_speed",
                  "phy_joint_motor_force", "phy_joint_max_motor_force", "phy_joint_length_1",
                  "phy_joint_length_2", "phy_joint_damping_ratio", "phy_joint_frequency"});
  // Bits that can be added to draw several things at once: shapes with joints is 1 + 2 = 3.
  AddAll({{"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2},
          {"phy_debug_render_coms", 4}, {"phy_debug_render_aabb", 8},
          {"phy_debug_render_obb", 16}, {"phy_debug_render_core_shapes", 32},
          {"phy_debug_render_collision_pairs", 64}});
  AddNumbered(0, {"audio_falloff_none", "audio_falloff_inverse_distance",
                  "audio_falloff_inverse_distance_clamped", "audio_falloff_linear_distance",
                  "audio_falloff_linear_distance_clamped", "audio_falloff_exponent_distance",
                  "audio_falloff_exponent_distance_clamped"});
  AddAll({{"audio_old_system", 0}, {"audio_new_system", 1}});
  AddNumbered(0, {"ov_friends", "ov_community", "ov_players", "ov_settings", "ov_gamegroup",
                  "ov_achievements"});
  AddAll({{"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2},
          {"lb_disp_none", 0}, {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2},
          {"lb_disp_time_ms", 3}});
}

// Plain byte ranges that do not depend on the C locale. Bytes above 127 are not letters here, so
// accented characters are refused in constant names.
bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Takes both cases, so 'b' and 'B' are 11. The -1 lets Code_Constant_ValueOfText tell a wrong
// character from the digit 0.
int HexDigit(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strips spaces and control characters, codes 0 to 32, from both ends; null gives an empty string.
// The unsigned casts matter where char is signed: bytes above 127 would be negative and be
// stripped as well.
std::string Trim(const char* text) {
  std::string s = text ? text : "";
  size_t begin = 0;
  while (begin < s.size() && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
  size_t end = s.size();
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  return s.substr(begin, end - begin);
}


// Folds only A to Z, so other bytes must match exactly. Comparing the lengths first keeps the loop
// inside both strings.
bool EqualNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// An installed finder has the last word, even when it finds nothing. The script lookup is asked
// only when no finder is set for scripts. `kind` indexes the finder array unchecked and must be
// below RESOURCE_KIND_COUNT.
int32_t FindResource(int kind, const char* name) {
  CodeResourceFind find = g_coreState.constants.resource_finders[kind];
  if (find) return find(name);
  // Scripts are found by the lookup the built-in table uses.
  IScriptLookup* scripts = g_coreState.functions.scripts;
  int32_t found = -1;
  if (kind == RESOURCE_SCRIPT && scripts != nullptr && scripts->Find(name, &found)) return found;
  return -1;
}

}  // namespace

// Appends without looking for an equal name. The entry starts as the real 0, so the copy goes into
// an initialised cell, and a null value leaves that 0 in place.
void Code_Constant_Add(const char* name, const GameValue* value) {
  ConstantEntry entry{name ? name : "", Value_Real(0.0)};
  if (value) Value_Copy(&entry.value, value);
  g_coreState.constants.table.push_back(std::move(entry));
}

void Code_Constant_AddReal(const char* name, double value) {
  const GameValue v = Value_Real(value);
  Code_Constant_Add(name, &v);
}

// Adds to whatever the table already holds, so calling it twice without Code_Constant_Free in
// between stores every built-in constant twice.
void Code_Constant_Init() {
  AddTargetsAndTruth();
  AddPrimitivesColoursBlends();
  AddSoundAlignMouseKeys();
  AddEvents();
  AddTypesFilesCursors();
  AddParticlesEffectsDisplay();
  AddPhysicsAudioOverlays();
  Code_Constant_AddPlatform();
}

void Code_Constant_AddPlatform() {
  // "os_win32" and "os_windows" are two names for 0. These rows only name the possible values;
  // nothing here records which system is running.
  AddAll({{"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1},
          {"os_psp", 2}, {"os_ios", 3}, {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6},
          {"os_winphone", 7}, {"os_tizen", 8}, {"os_win8native", 9}});
  // This second set starts at 65536, clear of the plain system numbers: "os_llvm_win32" is 65536
  // and "os_llvm_winphone" 65543.
  AddNumbered(65536, {"os_llvm_win32", "os_llvm_macosx", "os_llvm_psp", "os_llvm_ios",
                      "os_llvm_android", "os_llvm_symbian", "os_llvm_linux",
                      "os_llvm_winphone"});
  // "device_tablet" has the same number as "device_ios_ipad", so comparing with either gives the
  // same answer.
  AddAll({{"device_ios_unknown", -1}, {"device_ios_iphone", 0},
          {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3},
          {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2}});
  AddAll({{"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1},
          {"browser_firefox", 2}, {"browser_chrome", 3}, {"browser_safari", 4},
          {"browser_safari_mobile", 5}, {"browser_opera", 6}, {"browser_android_default", 7},
          {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10}});
  AddAll({{"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
          {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1}});
  // Ten names, from 1002 to 1011, numbered by their order in the list.
  AddNumbered(1002, {"achievement_our_info", "achievement_friends_info",
                     "achievement_leaderboard_info", "achievement_achievement_info",
                     "achievement_pic_loaded", "achievement_challenge_completed",
                     "achievement_challenge_completed_by_remote",
                     "achievement_challenge_received", "achievement_challenge_list_received",
                     "achievement_challenge_launched"});
  AddAll({{"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
          {"achievement_type_achievement_challenge", 0},
          {"achievement_type_achievement_score", 1}});
  AddAll({{"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2},
          {"asset_room", 3}, {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6},
          {"asset_font", 7}, {"asset_timeline", 8}});
  AddAll({{"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}});
}

// Accepts a letter or underscore followed by letters, digits and underscores: "lives_2" passes,
// "2lives" and "max lives" do not. Null and the empty string are refused before the first byte is
// looked at.
bool Code_Constant_IsValidName(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (!IsAsciiLetter(first) && first != '_') return false;
  for (const char* p = text + 1; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_') return false;
  }
  return true;
}

double Code_Constant_ValueOfText(const char* text) {
  const std::string s = Trim(text);
  // A dollar sign starts a hexadecimal number: "$1F" gives 1 * 16 + 15 = 31. A lone "$" has no
  // digits and goes on to the decimal test.
  if (s.size() > 1 && s[0] == '$') {
    double value = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      const int digit = HexDigit(static_cast<unsigned char>(s[i]));
      // One wrong character makes the whole text 0, so "$1G" does not give 1. The caller cannot
      // tell this from a real zero.
      if (digit < 0) return 0;
      // The sum is kept in a double, so a long number does not wrap as an integer would; above 2
      // to the power 53 it loses its lowest digits.
      value = value * 16 + digit;
    }
    return value;
  }
  // Only a whole plain decimal: "12abc" is no number.
  const size_t n = Number_DecimalLength(s.data(), s.size());
  return n == s.size() ? Number_DecimalValue(s.data(), n) : 0;
}

// Only the name decides the result. Value text that is no number still adds the constant, with the
// value 0.
bool Code_Constant_AddFromText(const char* name, const char* value_text) {
  const std::string trimmed = Trim(name);
  if (!Code_Constant_IsValidName(trimmed.c_str())) {
    ShowMessage(("Constant name " + trimmed + "  is not valid.").c_str());
    return false;
  }
  Code_Constant_AddReal(trimmed.c_str(), Code_Constant_ValueOfText(value_text));
  return true;
}

// Expects an initialised value, since it is released first; when nothing is found it holds 0.
// Resources are asked before the table, so a resource hides a constant of the same name.
bool Code_Constant_Find(const char* name, GameValue* value) {
  Value_Free(value);
  *value = Value_Real(0.0);
  if (name == nullptr) return false;
  // The kinds are asked in the order of their numbers, so when two resources share a name the
  // lower kind wins.
  for (int kind = 0; kind < RESOURCE_KIND_COUNT; ++kind) {
    const int32_t index = FindResource(kind, name);
    if (index >= 0) {
      *value = Value_Real(index);
      return true;
    }
  }
  // Goes from the newest entry to the oldest, so a constant added after the built-ins overrides
  // one of the same name. Testing before the decrement ends the loop at 0 without the unsigned
  // index wrapping.
  for (size_t i = g_coreState.constants.table.size(); i-- > 0;) {
    if (g_coreState.constants.table[i].name == name) {
      Value_Copy(value, &g_coreState.constants.table[i].value);
      return true;
    }
  }
  return false;
}

// Differs from Code_Constant_Find in more than letter case: it searches only the table, not the
// resources, and leaves `value` untouched when it finds nothing.
bool Code_Constant_FindNoCase(const char* name, GameValue* value) {
  if (name == nullptr) return false;
  for (size_t i = g_coreState.constants.table.size(); i-- > 0;) {
    if (EqualNoCase(g_coreState.constants.table[i].name, name)) {
      Value_Free(value);
      Value_Copy(value, &g_coreState.constants.table[i].value);
      return true;
    }
  }
  return false;
}

int32_t Code_Constant_Count() { return static_cast<int32_t>(g_coreState.constants.table.size()); }

// The values are released one by one before the table is cleared, as they may own text. The
// resource finders stay installed.
void Code_Constant_Free() {
  for (ConstantEntry& c : g_coreState.constants.table) Value_Free(&c.value);
  g_coreState.constants.table.clear();
  g_coreState.constants.table.shrink_to_fit();
}

// A kind outside the range is ignored. Passing null removes the finder, after which FindResource
// uses the script lookup for scripts and finds nothing for the other kinds.
void Code_Constant_SetResourceFinder(CodeResourceKind kind, CodeResourceFind find) {
  if (kind >= 0 && kind < RESOURCE_KIND_COUNT) g_coreState.constants.resource_finders[kind] = find;
}

TDL_PROCESS_RESET(Tables, 60, Code_Constant_Free);
