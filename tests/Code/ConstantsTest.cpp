/*
 * Checks the table of named constants that scripts can use. Code_Constant_Init fills it with a
 * built-in set and a platform set, and later additions override earlier ones. Code_Constant_Find
 * asks the resource finders before the table, so a sprite or script may hide a constant, while the
 * case-blind lookup goes to the table alone. Since table and finders are global, each test starts
 * from a freshly filled table. Constants given as text pass through a name check and a number
 * parser, and a bad name is reported in a dialog.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Constants.h"
#include "Host/Dialog.h"
#include "Host/Null/ScriptedDialog.h"
#include "Runner/CommandLine.h"
#include "Script/Script.h"

namespace {

class Constants : public ::testing::Test {
 protected:
  // Freeing first removes whatever an earlier test added, so the counts below start from the plain
  // sets.
  void SetUp() override {
    Code_Constant_Free();
    Code_Constant_Init();
  }
  void TearDown() override {
    Code_Constant_Free();
    // A finder left behind would hide constants in later tests, so each kind is cleared.
    for (int k = 0; k < RESOURCE_KIND_COUNT; ++k)
      Code_Constant_SetResourceFinder(static_cast<CodeResourceKind>(k), nullptr);
    Script_Free();
  }
  // For numeric constants only: the value must be real even when the name is missing, in which
  // case 0 comes back. Callers tell a true 0 from a miss by found.
  static double Lookup(const char* name, bool* found) {
    GameValue v{};
    *found = Code_Constant_Find(name, &v);
    EXPECT_TRUE(v.IsReal()) << name;
    return v.Real();
  }
};

// Values as the language documents them.
struct Expected {
  const char* name;
  double value;
};
// Values are compared exactly. pi is the single-precision value widened to double, not the nearest
// double. Colours hold red in the lowest byte: c_orange is 255 + 160 * 256 + 64 * 65536 = 4235519.
const Expected kExpected[] = {
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
    {"true", 1}, {"false", 0}, {"pi", 3.1415927410125732},
    {"pr_pointlist", 1}, {"pr_trianglefan", 6},
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752},
    {"c_fuchsia", 16711935}, {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280},
    {"c_ltgray", 12632256}, {"c_maroon", 128}, {"c_navy", 8388608}, {"c_olive", 32896},
    {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    {"bm_normal", 0}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_src_colour", 3},
    {"bm_inv_src_color", 4}, {"bm_dest_color", 9}, {"bm_inv_dest_colour", 10},
    {"bm_src_alpha_sat", 11},
    {"se_none", 0}, {"se_flanger", 4}, {"se_equalizer", 64},
    {"fa_left", 0}, {"fa_center", 1}, {"fa_bottom", 2},
    {"mb_any", -1}, {"mb_middle", 3},
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16},
    {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8}, {"vk_tab", 9}, {"vk_pause", 19},
    {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_up", 38}, {"vk_right", 39}, {"vk_down", 40},
    {"vk_home", 36}, {"vk_end", 35}, {"vk_delete", 46}, {"vk_insert", 45}, {"vk_pageup", 33},
    {"vk_pagedown", 34}, {"vk_f1", 112}, {"vk_f7", 118}, {"vk_f12", 123}, {"vk_numpad0", 96},
    {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106}, {"vk_subtract", 109},
    {"vk_add", 107}, {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_rshift", 161},
    {"vk_lcontrol", 162}, {"vk_rcontrol", 163}, {"vk_lalt", 164}, {"vk_ralt", 165},
    {"gp_face1", 32769}, {"gp_start", 32778}, {"gp_padr", 32784}, {"gp_axisrv", 32788},
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_alarm", 2}, {"ev_step", 3}, {"ev_collision", 4},
    {"ev_keyboard", 5}, {"ev_mouse", 6}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9},
    {"ev_keyrelease", 10},
    {"ev_left_button", 0}, {"ev_no_button", 3}, {"ev_mouse_leave", 11},
    {"ev_global_release", 13}, {"ev_joystick1_left", 16}, {"ev_joystick1_down", 19},
    {"ev_joystick1_button1", 21}, {"ev_joystick1_button8", 28}, {"ev_joystick2_left", 31},
    {"ev_joystick2_down", 34}, {"ev_joystick2_button1", 36}, {"ev_joystick2_button8", 43},
    {"ev_global_left_button", 50}, {"ev_global_middle_release", 58},
    {"ev_mouse_wheel_up", 60}, {"ev_mouse_wheel_down", 61},
    {"ev_outside", 0}, {"ev_no_more_health", 9}, {"ev_user0", 10}, {"ev_user15", 25},
    {"ev_close_button", 30}, {"ev_step_normal", 0}, {"ev_step_end", 2}, {"ev_gui", 64},
    {"ty_real", 0}, {"ty_string", 1}, {"dll_cdecl", 0}, {"dll_stdcall", 1},
    {"fa_readonly", 1}, {"fa_volumeid", 8}, {"fa_archive", 32},
    {"cr_default", 0}, {"cr_none", -1}, {"cr_beam", -4}, {"cr_size_nesw", -6},
    {"cr_size_all", -22},
    {"pt_shape_pixel", 0}, {"pt_shape_snow", 13}, {"ps_distr_invgaussian", 2},
    {"ps_shape_line", 3}, {"ps_force_quadratic", 2}, {"ps_deflect_horizontal", 1},
    {"ps_change_motion", 2}, {"ef_explosion", 0}, {"ef_snow", 11},
    {"display_portrait_flipped", 3},
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_frequency", 18},
    {"phy_debug_render_shapes", 1}, {"phy_debug_render_collision_pairs", 64},
    {"audio_falloff_none", 0}, {"audio_falloff_exponent_distance_clamped", 6},
    {"audio_old_system", 0}, {"audio_new_system", 1},
    {"ov_friends", 0}, {"ov_achievements", 5}, {"lb_sort_descending", 2},
    {"lb_disp_time_ms", 3},
    // The platform set: this runner reports Windows.
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_linux", 6},
    {"os_win8native", 9}, {"os_llvm_win32", 65536}, {"os_llvm_winphone", 65543},
    {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_ie_mobile", 10}, {"of_challenge_tie", 2},
    {"leaderboard_type_time_mins_secs", 1}, {"achievement_our_info", 1002},
    {"achievement_challenge_launched", 1011}, {"achievement_filter_friends_only", 1},
    {"achievement_type_achievement_score", 1}, {"asset_unknown", -1}, {"asset_script", 6},
    {"asset_timeline", 8}, {"ds_type_map", 1}, {"ds_type_queue", 4},
};

TEST_F(Constants, BuiltInValues) {
  for (const Expected& e : kExpected) {
    // Starts as the opposite of the expected answer, so a lookup that never sets it fails the
    // test.
    bool found = false;
    const double value = Lookup(e.name, &found);
    EXPECT_TRUE(found) << e.name;
    EXPECT_EQ(value, e.value) << e.name;
  }
}

TEST_F(Constants, NamesTheTableDoesNotHave) {
  // Near misses: other letter case, numbers just past the end of a series, and a spelling whose
  // sibling bm_inv_dest_colour does exist. The empty name is a plain miss too.
  for (const char* name : {"bm_inv_dest_color", "C_RED", "c_Red", "ev_joystick1_button9",
                           "vk_f13", "gp_axisrh2", "", "os_type"}) {
    bool found = true;
    EXPECT_EQ(Lookup(name, &found), 0) << name;
    EXPECT_FALSE(found) << name;
  }
}

TEST_F(Constants, CountsOfTheBuiltInAndPlatformSets) {
  const int32_t all = Code_Constant_Count();
  // The table is emptied and refilled with the platform set alone, so the difference counts the
  // built-in set: 436 in all, less 73, is 363. Adding or removing a constant means changing these
  // numbers.
  Code_Constant_Free();
  Code_Constant_AddPlatform();
  const int32_t platform = Code_Constant_Count();
  EXPECT_EQ(all - platform, 363);
  EXPECT_EQ(platform, 73);
}

// "-steam" leaves the external calls out, and with them their calling conventions.
TEST_F(Constants, SteamLeavesOutTheCallingConventions) {
  Runner_ResetFlags();
  // The first argument stands for the program name. The flag must be set before
  // Code_Constant_Init, which reads it while filling the table.
  Runner_ParseArguments({"runner", "-steam"});
  Code_Constant_Free();
  Code_Constant_Init();
  // The flags are global and the table is already filled, so they can go back at once.
  Runner_ResetFlags();
  const int32_t all = Code_Constant_Count();
  for (const char* name : {"dll_cdecl", "dll_stdcall"}) {
    bool found = true;
    Lookup(name, &found);
    EXPECT_FALSE(found) << name;
  }
  bool found = false;
  EXPECT_EQ(Lookup("ty_string", &found), 1);
  EXPECT_TRUE(found);
  Code_Constant_Free();
  Code_Constant_AddPlatform();
  // Two names fewer than the usual 363; ty_string from the same family stays.
  EXPECT_EQ(all - Code_Constant_Count(), 361);
}

TEST_F(Constants, CaseBlindLookupIgnoresOnlyAsciiCase) {
  GameValue v{};
  EXPECT_TRUE(Code_Constant_FindNoCase("C_RED", &v));
  EXPECT_EQ(v.Real(), 255);
  EXPECT_TRUE(Code_Constant_FindNoCase("Vk_Enter", &v));
  EXPECT_EQ(v.Real(), 13);
  // The whole name has to match; the beginning of c_red is not enough.
  EXPECT_FALSE(Code_Constant_FindNoCase("c_re", &v));
}

TEST_F(Constants, TheLastAdditionWins) {
  // Overrides a built-in value and then the override itself, so the newest of three entries is
  // found.
  Code_Constant_AddReal("c_red", 7);
  Code_Constant_AddReal("c_red", 8);
  bool found = false;
  EXPECT_EQ(Lookup("c_red", &found), 8);
  GameValue s = Value_String("text");
  Code_Constant_Add("greeting", &s);
  // The caller's text is freed before the lookup, so the table must not depend on it.
  Value_Free(&s);
  GameValue v{};
  ASSERT_TRUE(Code_Constant_Find("greeting", &v));
  EXPECT_STREQ(v.Text(), "text");
  Value_Free(&v);
}

TEST_F(Constants, ResourcesHideConstantsInTheirOrder) {
  // A finder returns the resource's index, or -1 when it does not know the name, which lets the
  // search go on.
  Code_Constant_SetResourceFinder(RESOURCE_SPRITE, [](const char* name) -> int32_t {
    return std::string(name) == "c_red" || std::string(name) == "shared" ? 4 : -1;
  });
  Code_Constant_SetResourceFinder(RESOURCE_ROOM, [](const char* name) -> int32_t {
    return std::string(name) == "shared" ? 9 : -1;
  });
  auto* script = new CScript;
  script->name = "scrMove";
  Script_SetForTest(2, script);
  // Scripts take part in the lookup once this has been called; scrMove is then found as its index,
  // 2.
  Script_InstallLookup();  // scripts are found as the built-in table finds them
  bool found = false;
  EXPECT_EQ(Lookup("c_red", &found), 4);
  EXPECT_EQ(Lookup("shared", &found), 4);  // sprites come before rooms
  EXPECT_EQ(Lookup("scrMove", &found), 2);
  EXPECT_TRUE(found);
  GameValue v{};
  EXPECT_TRUE(Code_Constant_FindNoCase("c_red", &v));
  EXPECT_EQ(v.Real(), 255);  // resources are not consulted
}

TEST_F(Constants, ValueTexts) {
  // The whole text has to be a number, apart from blanks around it: "12abc" gives 0, not 12. A
  // leading $ means hex, so "$1f" is 1 * 16 + 15 = 31. Forms the C library's strtod would take,
  // such as "0x10", "inf" and "nan", give 0 as well.
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"100005", 100005}, {" 42 ", 42},    {"-3.5", -3.5},  {"1e3", 1000},
               {"$FF", 255},       {"$1f", 31},     {"$", 0},        {"$G1", 0},
               {"abc", 0},         {"", 0},         {"12abc", 0},    {"0x10", 0},
               {"inf", 0},         {"nan", 0},      {".25", 0.25},   {"-", 0}};
  for (const Case& k : cases)
    EXPECT_EQ(Code_Constant_ValueOfText(k.text), k.value) << "\"" << k.text << "\"";
  EXPECT_EQ(Code_Constant_ValueOfText(nullptr), 0);
}

TEST_F(Constants, AddFromTextTrimsAndChecksTheName) {
  ScriptedDialogBackend dialogs;
  Dialog_SetBackend(&dialogs);
  // The message shows the name after trimming, followed by two spaces. A blank or null name
  // therefore leaves three spaces in a row.
  struct Case {
    const char* name;
    bool ok;
    const char* message;
  } cases[] = {
      {"  inst_door\t", true, nullptr},
      {"_x9", true, nullptr},
      {"9lives", false, "Constant name 9lives  is not valid."},
      {"   ", false, "Constant name   is not valid."},
      {"a-b", false, "Constant name a-b  is not valid."},
      {nullptr, false, "Constant name   is not valid."},
  };
  for (const Case& k : cases) {
    // Each case must see its own dialogs only.
    dialogs.Clear();
    EXPECT_EQ(Code_Constant_AddFromText(k.name, "100007"), k.ok) << (k.name ? k.name : "null");
    if (k.ok) {
      EXPECT_TRUE(dialogs.Records().empty());
    } else {
      // Stops the test if there is no record, since the next line reads the first one.
      ASSERT_EQ(dialogs.Records().size(), 1u) << k.name;
      EXPECT_EQ(dialogs.Records()[0].text, k.message);
    }
  }
  bool found = false;
  // Found without its surrounding blanks, so the trimmed name is what was stored.
  EXPECT_EQ(Lookup("inst_door", &found), 100007);
  EXPECT_TRUE(found);
  // The backend is a local variable and this fixture's TearDown does not detach it.
  Dialog_SetBackend(nullptr);
}

TEST_F(Constants, ValidNames) {
  EXPECT_TRUE(Code_Constant_IsValidName("a"));
  EXPECT_TRUE(Code_Constant_IsValidName("_"));
  EXPECT_TRUE(Code_Constant_IsValidName("Abc_123"));
  EXPECT_FALSE(Code_Constant_IsValidName(""));
  EXPECT_FALSE(Code_Constant_IsValidName(nullptr));
  EXPECT_FALSE(Code_Constant_IsValidName("a b"));
  // Letters outside ASCII are refused; here they are the UTF-8 bytes of an accented word.
  EXPECT_FALSE(Code_Constant_IsValidName("\xc3\xa9t\xc3\xa9"));
}

}  // namespace
