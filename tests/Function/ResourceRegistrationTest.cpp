// The resource family's registration: all 178 entries as one block, in the
// order of its groups and of each group's table, with their argument counts;
// no name entered twice.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Core/Function.h"
#include "Function/Function_Resource.h"
#include "Runner/StartUp.h"

namespace builtintest {
namespace {

// Fixture that registers the family through the start-up path and not by a direct call, so that
// the order and the ids checked below are those of the start-up.
class ResourceRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    // The capture writes into log_, so anything registration prints stays out of the test output.
    Console_SetCapture(&log_);
    // The family's routine has to be set before the next line, because InitTDLFunctions is what
    // runs the families and builds the table.
    StartUp_SetFamily(BuiltinFamily::Resource, InitResourceFunctions);
    InitTDLFunctions();
  }
  void TearDown() override {
    // The console holds a pointer to log_, which ends with the fixture, so the capture is taken
    // away before that. Echo is then switched on again for the tests that follow.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  std::string log_;
};

// The expected table as pairs of name and argument count. Its order is part of the check: moving a
// row fails the test just as a wrong count does. A count of -1 stands for a variable number of
// arguments, as script_execute passes its extra ones on to the script. The group sizes 41, 21, 10,
// 16, 5, 33, 7, 23, 20 and 2 add up to 178, so a new function means changing its group's count and
// the totals in the tests below.
const std::pair<const char*, int32_t> kFamily[] = {
    // Sprites (41).
    {"sprite_name", 1}, {"sprite_exists", 1}, {"sprite_get_name", 1}, {"sprite_get_number", 1},
    {"sprite_get_width", 1}, {"sprite_get_height", 1}, {"sprite_get_transparent", 1}, {"sprite_get_smooth", 1},
    {"sprite_get_preload", 1}, {"sprite_get_xoffset", 1}, {"sprite_get_yoffset", 1}, {"sprite_get_bbox_mode", 1},
    {"sprite_get_bbox_left", 1}, {"sprite_get_bbox_right", 1}, {"sprite_get_bbox_top", 1},
    {"sprite_get_bbox_bottom", 1}, {"sprite_get_precise", 1}, {"sprite_collision_mask", 9},
    {"sprite_set_cache_size", 2}, {"sprite_set_cache_size_ext", 3}, {"font_set_cache_size", 2},
    {"sprite_get_tpe", 2}, {"sprite_set_offset", 3}, {"sprite_set_bbox_mode", 2}, {"sprite_set_bbox", 5},
    {"sprite_set_precise", 2}, {"sprite_set_alpha_from_sprite", 2}, {"sprite_add", 6},
    {"sprite_create_from_screen", 8}, {"sprite_add_from_screen", 7}, {"sprite_create_from_surface", 9},
    {"sprite_add_from_surface", 8}, {"sprite_replace", 7}, {"sprite_add_sprite", 1}, {"sprite_replace_sprite", 2},
    {"sprite_save_strip", 2}, {"sprite_delete", 1}, {"sprite_duplicate", 1}, {"sprite_assign", 2},
    {"sprite_merge", 2}, {"sprite_save", 3},
    // Backgrounds (21).
    {"background_name", 1}, {"background_exists", 1}, {"background_get_name", 1}, {"background_get_width", 1},
    {"background_get_height", 1}, {"background_get_transparent", 1}, {"background_get_smooth", 1},
    {"background_get_preload", 1}, {"background_set_alpha_from_background", 2}, {"background_create_color", 3},
    {"background_replace", 4}, {"background_create_from_screen", 6}, {"background_create_from_surface", 7},
    {"background_create_gradient", 5}, {"background_add", 3}, {"background_add_background", 1},
    {"background_replace_background", 2}, {"background_delete", 1}, {"background_duplicate", 1},
    {"background_assign", 2}, {"background_save", 2},
    // Sounds (10).
    {"sound_name", 1}, {"sound_exists", 1}, {"sound_get_name", 1}, {"sound_get_kind", 1},
    {"sound_get_preload", 1}, {"sound_discard", 1}, {"sound_restore", 1}, {"sound_add", 3},
    {"sound_replace", 4}, {"sound_delete", 1},
    // Fonts (16).
    {"font_name", 1}, {"font_exists", 1}, {"font_get_name", 1}, {"font_get_fontname", 1}, {"font_get_size", 1},
    {"font_get_bold", 1}, {"font_get_italic", 1}, {"font_get_first", 1}, {"font_get_last", 1}, {"font_add", 6},
    {"font_replace", 7}, {"font_add_sprite", 4}, {"font_add_sprite_ext", 4}, {"font_replace_sprite", 5},
    {"font_replace_sprite_ext", 5}, {"font_delete", 1},
    // Scripts (5).
    {"script_name", 1}, {"script_exists", 1}, {"script_get_name", 1}, {"script_get_text", 1},
    {"script_execute", -1},
    // Paths (33).
    {"path_name", 1}, {"path_exists", 1}, {"path_get_name", 1}, {"path_get_length", 1}, {"path_get_kind", 1},
    {"path_get_closed", 1}, {"path_get_precision", 1}, {"path_get_number", 1}, {"path_get_point_x", 2},
    {"path_get_point_y", 2}, {"path_get_point_speed", 2}, {"path_get_x", 2}, {"path_get_y", 2},
    {"path_get_speed", 2}, {"path_set_kind", 2}, {"path_set_closed", 2}, {"path_set_precision", 2},
    {"path_add", 0}, {"path_duplicate", 1}, {"path_assign", 2}, {"path_append", 2}, {"path_delete", 1},
    {"path_add_point", 4}, {"path_insert_point", 5}, {"path_change_point", 5}, {"path_delete_point", 2},
    {"path_clear_points", 1}, {"path_reverse", 1}, {"path_mirror", 1}, {"path_flip", 1}, {"path_rotate", 2},
    {"path_rescale", 3}, {"path_shift", 3},
    // Time lines (7).
    {"timeline_name", 1}, {"timeline_exists", 1}, {"timeline_get_name", 1}, {"timeline_add", 0},
    {"timeline_delete", 1}, {"timeline_moment_clear", 2}, {"timeline_moment_add", 3},
    // Objects (23).
    {"object_name", 1}, {"object_exists", 1}, {"object_get_name", 1}, {"object_get_sprite", 1},
    {"object_get_solid", 1}, {"object_get_visible", 1}, {"object_get_depth", 1}, {"object_get_persistent", 1},
    {"object_get_mask", 1}, {"object_get_parent", 1}, {"object_get_physics", 1}, {"object_is_ancestor", 2},
    {"object_set_sprite", 2}, {"object_set_solid", 2}, {"object_set_visible", 2}, {"object_set_depth", 2},
    {"object_set_persistent", 2}, {"object_set_mask", 2}, {"object_set_parent", 2}, {"object_add", 0},
    {"object_delete", 1}, {"object_event_clear", 3}, {"object_event_add", 4},
    // Rooms (20).
    {"room_name", 1}, {"room_exists", 1}, {"room_get_name", 1}, {"room_set_width", 2}, {"room_set_height", 2},
    {"room_set_caption", 2}, {"room_set_persistent", 2}, {"room_set_code", 2}, {"room_set_background_color", 3},
    {"room_set_background", 12}, {"room_set_view", 16}, {"room_set_view_enabled", 2}, {"room_add", 0},
    {"room_duplicate", 1}, {"room_assign", 2}, {"room_instance_add", 4}, {"room_instance_clear", 1},
    {"room_tile_add", 9}, {"room_tile_add_ext", 12}, {"room_tile_clear", 1},
    // Assets (2).
    {"asset_get_index", 1}, {"asset_get_type", 1},
};

TEST_F(ResourceRegistration, WholeFamilyInGroupAndTableOrder) {
  // Checks the expected table itself before it is compared, so that a row lost or added here is
  // reported as a wrong size and not as a wrong registration.
  ASSERT_EQ(std::size(kFamily), 178u);
  builtintest::ExpectRegisteredInOrder({std::begin(kFamily), std::end(kFamily)});
}

// Checks two things that the ordered comparison does not state by itself: the block of 178 ids has
// no repeated name, and the older _name spelling leads to the same routine as _get_name.
TEST_F(ResourceRegistration, NoNameTwiceAndPairsShareTheirRoutine) {
  int32_t first = -1;
  // sprite_name is the first entry of the family, so its id is the start of the block. Every other
  // id in the test is counted from it.
  ASSERT_TRUE(Function_Find("sprite_name", &first));
  std::set<std::string> names;
  for (int32_t id = first; id < first + 178; ++id) {
    const FunctionEntry* e = Function_Entry(id);
    // A fatal check, because the entry is read through this pointer in the next line.
    ASSERT_NE(e, nullptr);
    // Inserting into a set reports false in its second member when the name is already there,
    // which points out the repeated name at once.
    EXPECT_TRUE(names.insert(e->name).second) << e->name;
  }
  // The entry after the family belongs to the next family.
  const FunctionEntry* next = Function_Entry(first + 178);
  // There may be no entry after the block when nothing is registered behind this family, so a null
  // pointer is accepted. If there is an entry, its name must not be one of the 178.
  if (next) {
    EXPECT_EQ(names.count(next->name), 0u) << next->name;
  }
  // The nine groups that have both spellings. The two asset functions have no such pair and are
  // left out.
  for (const char* kind : {"sprite", "background", "sound", "font", "script", "path", "timeline", "object", "room"}) {
    int32_t a = -1, b = -1;
    // Both lookups are fatal checks: without them a missing name would leave the id at -1 and the
    // comparison would ask for an entry that does not exist.
    ASSERT_TRUE(Function_Find((std::string(kind) + "_name").c_str(), &a)) << kind;
    ASSERT_TRUE(Function_Find((std::string(kind) + "_get_name").c_str(), &b)) << kind;
    // Comparing the routine pointers proves that the two names cannot drift apart, which equal
    // results for a few inputs would not show.
    EXPECT_EQ(Function_Entry(a)->routine, Function_Entry(b)->routine) << kind;
  }
}

}  // namespace
}  // namespace builtintest
