// The game family's and the event and external-call rows' registration: names,
// order and argument counts against the tables of the built-ins, the start-up
// log line, and Steam mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Runner/CommandLine.h"
#include "Runner/StartUp.h"

namespace {

// One expected registration. The tests turn these rows into "name/count" strings and compare them
// with the entries read back from the function table, so both the order of the rows and the counts
// matter. A count of -1 is compared as it stands, like any other number.
struct FamilyRow {
  const char* name;
  int32_t count;
};

// Written from the tables of the built-ins, in registration order.
const FamilyRow kGameFamily[] = {
    {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
    {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact", 1}, {"move_contact_solid", 2},
    {"move_contact_all", 2}, {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_bounce", 1},
    {"move_bounce_solid", 1}, {"move_bounce_all", 1}, {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2},
    {"distance_to_point", 2}, {"distance_to_object", 1},
    {"path_start", 4}, {"path_end", 0}, {"mp_linear_step", 4}, {"mp_linear_step_object", 4},
    {"mp_potential_settings", 4}, {"mp_potential_step", 4}, {"mp_potential_step_object", 4},
    {"mp_linear_path", 5}, {"mp_linear_path_object", 5}, {"mp_potential_path", 6}, {"mp_potential_path_object", 6},
    {"mp_grid_create", 6}, {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 3},
    {"mp_grid_clear_rectangle", 5}, {"mp_grid_add_cell", 3}, {"mp_grid_add_rectangle", 5},
    {"mp_grid_add_instances", 3}, {"mp_grid_path", 7}, {"mp_grid_draw", 1},
    {"collision_point", 5}, {"collision_rectangle", 7}, {"collision_circle", 6}, {"collision_ellipse", 7},
    {"collision_line", 7},
    {"instance_create", 3}, {"instance_copy", 1}, {"instance_change", 2}, {"instance_destroy", 0},
    {"instance_exists", 1}, {"instance_number", 1}, {"instance_find", 2}, {"instance_nearest", 3},
    {"instance_furthest", 3}, {"instance_position", 3}, {"instance_place", 3}, {"instance_sprite", 1},
    {"position_empty", 2}, {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4},
    {"instance_deactivate_all", 1}, {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6},
    {"instance_activate_all", 0}, {"instance_activate_object", 1}, {"instance_activate_region", 5},
    {"room_goto", 1}, {"room_goto_previous", 0}, {"room_goto_next", 0}, {"room_restart", 0}, {"room_previous", 1},
    {"room_next", 1}, {"game_end", 0}, {"game_restart", 0}, {"game_save", -1}, {"game_load", -1},
    {"game_save_buffer", -1}, {"game_load_buffer", -1}, {"transition_define", 2}, {"transition_exists", 1},
    {"sleep", 1},
};

// Kept apart from the external rows because Steam mode drops only those, while these must still be
// there.
const FamilyRow kMiscEvents[] = {{"event_perform", 2}, {"event_user", 1}, {"event_perform_object", 3},
                           {"event_inherited", 0}};
// The counts are not uniform: numbered calls take one argument more than their number, so
// external_call8 takes 9, while the defines take their number plus 3 up to external_define4 (7)
// and only 3 from external_define5 on.
const FamilyRow kMiscExternal[] = {
    {"external_define", -1}, {"external_call", -1}, {"external_free", 1},  {"external_define0", 3},
    {"external_call0", 1},   {"external_define1", 4}, {"external_call1", 2}, {"external_define2", 5},
    {"external_call2", 3},   {"external_define3", 6}, {"external_call3", 4}, {"external_define4", 7},
    {"external_call4", 5},   {"external_define5", 3}, {"external_call5", 6}, {"external_define6", 3},
    {"external_call6", 7},   {"external_define7", 3}, {"external_call7", 8}, {"external_define8", 3},
    {"external_call8", 9},
};

// Every entry from `first` on, as "name/count" lines.
std::vector<std::string> Dump(int32_t first, int32_t n) {
  std::vector<std::string> out;
  // Reads consecutive ids, so a row missing, added or swapped in the middle shows up as a
  // difference in the list.
  for (int32_t id = first; id < first + n; ++id) {
    const FunctionEntry* e = Function_Entry(id);
    out.push_back(e ? std::string(e->name) + "/" + std::to_string(e->argument_count) : "<none>");
  }
  return out;
}

// Taking the array by reference lets the compiler deduce N, so no row count has to be passed and
// kept in step with the table.
template <size_t N>
std::vector<std::string> Expected(const FamilyRow (&rows)[N]) {
  std::vector<std::string> out;
  // Must build the same "name/count" form as Dump, since the two vectors are compared string by
  // string.
  for (const FamilyRow& r : rows) out.push_back(std::string(r.name) + "/" + std::to_string(r.count));
  return out;
}

// Captures the console text in log_ for the length of a test. Each test calls InitTDLFunctions
// itself, which lets the Steam test set its flag first.
class GameRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    // The console keeps a pointer to log_, so the capture has to start before InitTDLFunctions
    // prints its labels.
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    // Detached before the fixture and its log_ are destroyed; otherwise later console output would
    // be written to a dead string.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  std::string log_;
};

TEST_F(GameRegistration, GameFamilyComesFirstInTableOrder) {
  InitTDLFunctions();
  // Ties the table's size to the literal 83 passed to Dump, so a row added to the table fails here
  // with a clear number.
  ASSERT_EQ(sizeof kGameFamily / sizeof kGameFamily[0], 83u);
  EXPECT_EQ(Dump(0, 83), Expected(kGameFamily)) << "the highscore step registers nothing, so the game family starts at 0";
}

TEST_F(GameRegistration, MiscRowsEventsThenExternalCalls) {
  InitTDLFunctions();
  int32_t first = -1;
  // An assertion, not an expectation: without a valid first id the Dump below would start at -1.
  ASSERT_TRUE(Function_Find("event_perform", &first));
  std::vector<std::string> expected = Expected(kMiscEvents);
  for (const std::string& s : Expected(kMiscExternal)) expected.push_back(s);
  // 4 event rows and 21 external rows make 25 consecutive ids, so nothing else may be registered
  // between the two groups.
  EXPECT_EQ(Dump(first, 25), expected);
  int32_t math = -1;
  ASSERT_TRUE(Function_Find("abs", &math));
  EXPECT_LT(math, first) << "the misc family registers after the math family";
  // The game family fills ids 0 to 82, so math must start later, and misc later still.
  EXPECT_GT(math, 82);
}

TEST_F(GameRegistration, LabelsOnOneLineClosedByFini) {
  InitTDLFunctions();
  // One unbroken string, so a line break or other output between two labels fails as well as a
  // changed order. HighScore prints its label although it registers nothing.
  EXPECT_NE(log_.find("HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS.."
                      "Sound..DPlay..Physics..Gamepad..Buffers..Networking..Shaders..Jexo..Fini\n"),
            std::string::npos)
      << log_;
}

TEST_F(GameRegistration, SteamModeLeavesOutTheExternalCalls) {
  // Set before InitTDLFunctions, because the flag decides what gets registered.
  Runner_Flags().steam = 1;
  InitTDLFunctions();
  int32_t id;
  for (const FamilyRow& r : kMiscExternal) EXPECT_FALSE(Function_Find(r.name, &id)) << r.name;
  ASSERT_TRUE(Function_Find("event_inherited", &id));
  const FunctionEntry* next = Function_Entry(id + 1);
  // Looks at the entry after the last event row, where the external rows would normally begin. The
  // null test comes first since there may be no further entry; rfind with position 0 tests only
  // the start of the name.
  EXPECT_TRUE(next == nullptr || std::string(next->name).rfind("external", 0) != 0);
  // The game family must still be registered in this mode.
  EXPECT_TRUE(Function_Find("instance_create", &id));
}

}  // namespace
