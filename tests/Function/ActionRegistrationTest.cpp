// The action family's registration: its 136 entries as one block between the
// math and file families, in the order of its table with their argument counts;
// and the routines that two names or the no-op rows share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Function/Function_Action.h"
#include "Runner/StartUp.h"

namespace {

// An expected entry, held against the function table that InitTDLFunctions fills. The position
// counts as much as the contents: ids are given out in registration order, so row i of the list
// belongs to the id of the first row plus i. Adding, removing or moving an action therefore means
// changing the list at the same place.
struct Row {
  const char* name;
  int32_t count;
};

// Written from the family's table, in registration order.
const Row kActionFamily[] = {
    {"action_path_old", 3}, {"action_set_sprite", 2}, {"action_draw_font", 1}, {"action_draw_font_old", 6},
    {"action_fill_color", 1}, {"action_fill_colour", 1}, {"action_line_color", 1}, {"action_line_colour", 1},
    {"action_highscore", 0}, {"action_set_relative", 1}, {"action_move", 2}, {"action_set_motion", 2},
    {"action_set_hspeed", 1}, {"action_set_vspeed", 1}, {"action_set_gravity", 2}, {"action_set_friction", 1},
    {"action_move_point", 3}, {"action_move_to", 2}, {"action_move_start", 0}, {"action_move_random", 2},
    {"action_snap", 2}, {"action_wrap", 1}, {"action_reverse_xdir", 0}, {"action_reverse_ydir", 0},
    {"action_move_contact", 3}, {"action_bounce", 2}, {"action_path", 4}, {"action_path_end", 0},
    {"action_path_position", 1}, {"action_path_speed", 1}, {"action_linear_step", 4}, {"action_potential_step", 4},
    {"action_kill_object", 0}, {"action_create_object", 3}, {"action_create_object_motion", 5}, {"action_create_object_random", 6},
    {"action_change_object", 2}, {"action_kill_position", 2}, {"action_sprite_set", 3}, {"action_sprite_transform", 4},
    {"action_sprite_color", 2}, {"action_sprite_colour", 2}, {"action_sound", 2}, {"action_end_sound", 1},
    {"action_if_sound", 1}, {"action_another_room", 2}, {"action_current_room", 1}, {"action_previous_room", 1},
    {"action_next_room", 1}, {"action_if_previous_room", 0}, {"action_if_next_room", 0}, {"action_set_alarm", 2},
    {"action_sleep", 2}, {"action_set_timeline", 2}, {"action_set_timeline_position", 1}, {"action_set_timeline_speed", 1},
    {"action_timeline_set", 4}, {"action_timeline_start", 0}, {"action_timeline_pause", 0}, {"action_timeline_stop", 0},
    {"action_message", 1}, {"action_show_info", 0}, {"action_show_video", 3}, {"action_end_game", 0},
    {"action_restart_game", 0}, {"action_save_game", 1}, {"action_load_game", 1}, {"action_replace_sprite", 3},
    {"action_replace_sound", 2}, {"action_replace_background", 2}, {"action_if_empty", 3}, {"action_if_collision", 3},
    {"action_if", 1}, {"action_if_number", 3}, {"action_if_object", 3}, {"action_if_question", 1},
    {"action_if_dice", 1}, {"action_if_mouse", 1}, {"action_if_aligned", 2}, {"action_execute_script", 6},
    {"action_inherited", 0}, {"action_if_variable", 3}, {"action_draw_variable", 3}, {"action_set_score", 1},
    {"action_if_score", 2}, {"action_draw_score", 3}, {"action_highscore_show", 11}, {"action_highscore_clear", 0},
    {"action_set_life", 1}, {"action_if_life", 2}, {"action_draw_life", 3}, {"action_draw_life_images", 3},
    {"action_set_health", 1}, {"action_if_health", 2}, {"action_draw_health", 6}, {"action_set_caption", 6},
    {"action_partsyst_create", 1}, {"action_partsyst_destroy", 0}, {"action_partsyst_clear", 0}, {"action_parttype_create_old", 6},
    {"action_parttype_create", 6}, {"action_parttype_color", 6}, {"action_parttype_colour", 6}, {"action_parttype_life", 3},
    {"action_parttype_speed", 6}, {"action_parttype_gravity", 3}, {"action_parttype_secondary", 5}, {"action_partemit_create", 6},
    {"action_partemit_destroy", 1}, {"action_partemit_burst", 3}, {"action_partemit_stream", 3}, {"action_cd_play", 2},
    {"action_cd_stop", 0}, {"action_cd_pause", 0}, {"action_cd_resume", 0}, {"action_cd_present", 0},
    {"action_cd_playing", 0}, {"action_set_cursor", 2}, {"action_webpage", 1}, {"action_draw_sprite", 4},
    {"action_draw_background", 4}, {"action_draw_text", 3}, {"action_draw_text_transformed", 6}, {"action_draw_rectangle", 5},
    {"action_draw_gradient_hor", 6}, {"action_draw_gradient_vert", 6}, {"action_draw_ellipse", 5}, {"action_draw_ellipse_gradient", 6},
    {"action_draw_line", 4}, {"action_draw_arrow", 5}, {"action_color", 1}, {"action_colour", 1},
    {"action_font", 2}, {"action_fullscreen", 1}, {"action_snapshot", 1}, {"action_effect", 6},
};

// Registers the functions before each test and looks them up by name, while the console output
// goes into log_ instead of the test's own output.
class ActionRegistration : public ::testing::Test {
 protected:
  // Echo and capture are set before InitTDLFunctions, so that anything it prints is already
  // caught.
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    InitTDLFunctions();
  }
  void TearDown() override {
    // The console holds a pointer to log_, a member that dies with the fixture, so it has to let
    // go of it here.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  // Returns -1 for an unknown name after noting the failure, so the test carries on. An ASSERT is
  // not possible here, since it needs a function that returns nothing.
  static int32_t Id(const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    return id;
  }
  std::string log_;
};

TEST_F(ActionRegistration, AllEntriesInTableOrderAsOneBlock) {
  // The loop below runs to a fixed 136. This stops the test if the list has another length, which
  // would mean reading past its end or leaving rows unchecked.
  ASSERT_EQ(sizeof kActionFamily / sizeof kActionFamily[0], 136u);
  // Only this id is looked up by name; the rest of the block is reached by counting on from it.
  const int32_t first = Id("action_path_old");
  // Both sides are collected and compared once, so a shifted or missing entry shows in its
  // surroundings instead of as a long run of single failures.
  std::vector<std::string> got, expected;
  for (int32_t i = 0; i < 136; ++i) {
    const FunctionEntry* e = Function_Entry(first + i);
    got.push_back(e ? std::string(e->name) + "/" + std::to_string(e->argument_count) : "<none>");
    expected.push_back(std::string(kActionFamily[i].name) + "/" + std::to_string(kActionFamily[i].count));
  }
  EXPECT_EQ(got, expected);
  // No other family's entry inside the block; the math family before, the file family after.
  const FunctionEntry* before = Function_Entry(first - 1);
  // The last row is at first + 135, so this is the first entry past the block.
  const FunctionEntry* after = Function_Entry(first + 136);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  // Searching at position 0 only, npos means that the name does not begin with "action_". If a
  // neighbour did, the family would have an entry that the list does not know.
  EXPECT_EQ(std::string(before->name).rfind("action_", 0), std::string::npos) << before->name;
  EXPECT_EQ(std::string(after->name).rfind("action_", 0), std::string::npos) << after->name;
  // These two show only the order of the families: abs is somewhere before the block and
  // file_text_open_read somewhere after it, not necessarily right beside it.
  EXPECT_LT(Id("abs"), first);
  EXPECT_GT(Id("file_text_open_read"), first);
}

// Two names share a routine if their entries hold the same function pointer, so a change to one
// spelling reaches the other.
TEST_F(ActionRegistration, SpellingPairsAndTheNoOpRowsShareOneRoutine) {
  const char* pairs[][2] = {{"action_sprite_color", "action_sprite_colour"},
                            {"action_parttype_color", "action_parttype_colour"},
                            {"action_color", "action_colour"}};
  for (const auto& p : pairs) {
    // The names of a pair have neighbouring ids, with color just before colour.
    EXPECT_EQ(Id(p[1]), Id(p[0]) + 1) << "the color name first: " << p[0];
    EXPECT_EQ(Function_Entry(Id(p[0]))->routine, Function_Entry(Id(p[1]))->routine) << p[0];
  }
  // One no-op row serves as the reference, and the other seven must hold the same pointer. The
  // fill and line colour names belong here and not among the pairs above, because they do nothing
  // in either spelling.
  const BuiltinRoutine nothing = Function_Entry(Id("action_path_old"))->routine;
  for (const char* name : {"action_draw_font", "action_draw_font_old", "action_fill_color", "action_fill_colour",
                           "action_line_color", "action_line_colour", "action_highscore"})
    EXPECT_EQ(Function_Entry(Id(name))->routine, nothing) << name;
  // The counter-check: without it the test would also pass if every action had been registered
  // with the same routine.
  EXPECT_NE(Function_Entry(Id("action_move"))->routine, nothing);
}

}  // namespace
