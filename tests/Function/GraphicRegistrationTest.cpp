// The graphic family's registration: all 242 entries, as one block right
// after the math family, in the order of its groups and of each group's table,
// with their argument counts.
#include <gtest/gtest.h>

#include <string>

#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Core/Function.h"
#include "Function/Function_Graphic.h"
#include "Runner/StartUp.h"

namespace builtintest {
namespace {

// Checks the function table that start-up fills for the graphic built-ins. The fixture installs
// InitGraphicFunctions as the start-up hook of the Graphic family and runs InitTDLFunctions, so
// the tests see the table as start-up builds it, not as a direct call would. The tests then go
// through Function_Find, from name to id, and Function_Entry, from id to entry. They rely on ids
// being consecutive in registration order: display_get_width opens the family's block and
// surface_copy_part closes it, so a change at either end of the list affects all the tests here.
class GraphicRegistration : public ::testing::Test {
 protected:
  // The order matters: output is silenced and captured before start-up runs, and the family's hook
  // is set before InitTDLFunctions, which does the registering.
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    StartUp_SetFamily(BuiltinFamily::Graphic, InitGraphicFunctions);
    InitTDLFunctions();
  }
  // The console holds a pointer to log_, a member of this fixture, so the capture is taken away
  // here, before the fixture and its string are destroyed. Echo goes back on for the tests that
  // follow.
  void TearDown() override {
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  // Receives the console text written during a test. It must outlive the capture that SetUp
  // starts.
  std::string log_;
};

// The expected list is written out in full, so moving, renaming or dropping a built-in, or
// changing its argument count, has to be repeated here on purpose.
TEST_F(GraphicRegistration, WholeFamilyInGroupAndTableOrder) {
  // Each pair is a name and its argument count, and the sequence of pairs is part of the check.
  // Where a name has both spellings, the color form stands directly before the colour form; the
  // twin test below depends on that adjacency.
  ExpectRegisteredInOrder({
      // Display.
      {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_colordepth", 0},
      {"display_get_frequency", 0}, {"display_get_orientation", 0}, {"display_set_size", 2},
      {"display_set_colordepth", 1}, {"display_set_frequency", 1}, {"display_set_all", 4},
      {"display_test_all", 4}, {"display_reset", 2}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
      {"display_mouse_set", 2},
      {"draw_enable_drawevent", 1},
      // Window.
      {"window_set_visible", 1}, {"window_get_visible", 0}, {"window_set_fullscreen", 1},
      {"window_get_fullscreen", 0}, {"window_set_showborder", 1}, {"window_get_showborder", 0},
      {"window_set_showicons", 1}, {"window_get_showicons", 0}, {"window_set_stayontop", 1},
      {"window_get_stayontop", 0}, {"window_set_sizeable", 1}, {"window_get_sizeable", 0},
      {"window_set_caption", 1}, {"window_get_caption", 0}, {"window_set_cursor", 1}, {"window_get_cursor", 0},
      {"window_set_color", 1}, {"window_set_colour", 1}, {"window_get_color", 0}, {"window_get_colour", 0},
      {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4}, {"window_center", 0},
      {"window_default", 0}, {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0},
      {"window_get_height", 0}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0}, {"window_mouse_set", 2},
      {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1}, {"window_view_mouse_set", 3},
      {"window_views_mouse_get_x", 0}, {"window_views_mouse_get_y", 0}, {"window_views_mouse_set", 2},
      // Screen capture.
      {"screen_save", 1}, {"screen_save_part", 5}, {"draw_getpixel", 2}, {"draw_getpixel_ext", 2},
      // Colour and draw state.
      {"draw_set_color", 1}, {"draw_set_colour", 1}, {"draw_set_alpha", 1}, {"draw_get_color", 0},
      {"draw_get_colour", 0}, {"draw_get_alpha", 0}, {"make_color", 3}, {"make_colour", 3},
      {"make_color_rgb", 3}, {"make_colour_rgb", 3}, {"make_color_hsv", 3}, {"make_colour_hsv", 3},
      {"color_get_red", 1}, {"colour_get_red", 1}, {"color_get_green", 1}, {"colour_get_green", 1},
      {"color_get_blue", 1}, {"colour_get_blue", 1}, {"color_get_hue", 1}, {"colour_get_hue", 1},
      {"color_get_saturation", 1}, {"colour_get_saturation", 1}, {"color_get_value", 1},
      {"colour_get_value", 1}, {"merge_color", 3}, {"merge_colour", 3}, {"draw_set_blend_mode", 1},
      {"draw_set_blend_mode_ext", 2}, {"draw_set_color_write_enable", 4}, {"draw_set_alpha_test", 1},
      {"draw_set_alpha_test_ref_value", 1}, {"draw_get_alpha_test", 0}, {"draw_get_alpha_test_ref_value", 0},
      {"draw_clear", 1}, {"draw_clear_alpha", 2},
      // Shapes and primitives.
      {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5}, {"draw_rectangle", 5}, {"draw_roundrect", 5},
      {"draw_triangle", 7}, {"draw_circle", 4}, {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5},
      {"draw_healthbar", 11}, {"draw_path", 4}, {"draw_point_color", 3}, {"draw_point_colour", 3},
      {"draw_line_color", 6}, {"draw_line_colour", 6}, {"draw_line_width_color", 7},
      {"draw_line_width_colour", 7}, {"draw_rectangle_color", 9}, {"draw_rectangle_colour", 9},
      {"draw_roundrect_color", 7}, {"draw_roundrect_colour", 7}, {"draw_triangle_color", 10},
      {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6},
      {"draw_ellipse_color", 7}, {"draw_ellipse_colour", 7}, {"draw_set_circle_precision", 1},
      {"draw_primitive_begin", 1}, {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0},
      {"draw_vertex", 2}, {"draw_vertex_color", 4}, {"draw_vertex_colour", 4}, {"draw_vertex_texture", 4},
      {"draw_vertex_texture_color", 6},
      // Textures.
      {"sprite_get_uvs", 2}, {"background_get_uvs", 2}, {"font_get_uvs", 2}, {"sprite_get_texture", 2},
      {"background_get_texture", 1}, {"font_get_texture", 1}, {"texture_exists", 1},
      {"texture_set_interpolation", 1}, {"texture_set_interpolation_ext", 2}, {"texture_set_blending", 1},
      {"texture_set_repeat", 1}, {"texture_set_repeat_ext", 2}, {"texture_get_width", 1},
      {"texture_get_height", 1}, {"texture_preload", 1}, {"texture_set_priority", 2},
      // Text.
      {"draw_set_font", 1}, {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"string_width", 1},
      {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3}, {"draw_text", 3},
      {"draw_text_ext", 5}, {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8},
      {"draw_text_color", 8}, {"draw_text_colour", 8}, {"draw_text_transformed_color", 11},
      {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10}, {"draw_text_ext_colour", 10},
      {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13},
      // Sprites and backgrounds.
      {"draw_self", 0}, {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11},
      {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8},
      {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4},
      {"draw_sprite_tiled_ext", 8}, {"draw_background", 3}, {"draw_background_ext", 8},
      {"draw_background_stretched", 5}, {"draw_background_stretched_ext", 7}, {"draw_background_part", 7},
      {"draw_background_part_ext", 11}, {"draw_background_general", 15}, {"draw_background_tiled", 3},
      {"draw_background_tiled_ext", 7},
      {"shader_enable_corner_id", 1},
      // Tiles.
      {"tile_get_x", 1}, {"tile_get_y", 1}, {"tile_get_left", 1}, {"tile_get_top", 1}, {"tile_get_width", 1},
      {"tile_get_height", 1}, {"tile_get_depth", 1}, {"tile_get_visible", 1}, {"tile_get_xscale", 1},
      {"tile_get_yscale", 1}, {"tile_get_blend", 1}, {"tile_get_alpha", 1}, {"tile_get_background", 1},
      {"tile_set_visible", 2}, {"tile_set_background", 2}, {"tile_set_region", 5}, {"tile_set_position", 3},
      {"tile_set_depth", 2}, {"tile_set_scale", 3}, {"tile_set_blend", 2}, {"tile_set_alpha", 2},
      {"tile_add", 8}, {"tile_find", 3}, {"tile_exists", 1}, {"tile_delete", 1}, {"tile_delete_at", 3},
      {"tile_layer_hide", 1}, {"tile_layer_show", 1}, {"tile_layer_delete", 1}, {"tile_layer_shift", 3},
      {"tile_layer_find", 3}, {"tile_layer_delete_at", 3}, {"tile_layer_depth", 2},
      // Surfaces.
      {"surface_create", 2}, {"surface_free", 1}, {"surface_exists", 1}, {"surface_get_width", 1},
      {"surface_get_height", 1}, {"surface_get_texture", 1}, {"surface_set_target", 1},
      {"surface_set_target_ext", 2}, {"surface_reset_target", 0}, {"draw_surface", 3}, {"draw_surface_ext", 8},
      {"draw_surface_stretched", 5}, {"draw_surface_stretched_ext", 7}, {"draw_surface_part", 7},
      {"draw_surface_part_ext", 11}, {"draw_surface_general", 15}, {"draw_surface_tiled", 3},
      {"draw_surface_tiled_ext", 7}, {"surface_save", 2}, {"surface_save_part", 6}, {"surface_getpixel", 3},
      {"surface_getpixel_ext", 3}, {"surface_copy", 4}, {"surface_copy_part", 8},
  });
}

// One block of 242 under 242 names: nothing of another family in between, and
// no name of it registered twice.
TEST_F(GraphicRegistration, OneBlockOf242AfterTheMathFamily) {
  // The ids start at -1 and the lookups are asserted, so a missing name ends the test here and the
  // arithmetic and the loop below never run on an unset id.
  int32_t first = -1, last = -1, math = -1;
  ASSERT_TRUE(Function_Find("display_get_width", &first));
  ASSERT_TRUE(Function_Find("surface_copy_part", &last));
  ASSERT_TRUE(Function_Find("abs", &math));
  // Both ends belong to the block, hence the + 1: if the first id were 100, the last would have to
  // be 341. An entry of another family in between would make the span larger than 242.
  EXPECT_EQ(last - first + 1, 242);
  // This shows that abs, standing for the math family, comes before the block. It does not check
  // that the two families touch.
  EXPECT_LT(math, first);
  // Goes from id to name and back to id. A name registered twice resolves to a single id, so at
  // least one of its two entries fails to find itself.
  for (int32_t id = first; id <= last; ++id) {
    // The entry is asserted before its name is read, because the lookup and the failure message
    // both go through the pointer.
    const FunctionEntry* e = Function_Entry(id);
    ASSERT_NE(e, nullptr) << id;
    int32_t found = -1;
    ASSERT_TRUE(Function_Find(e->name, &found));
    EXPECT_EQ(found, id) << e->name << " is also registered earlier";
  }
}

// A color name and its colour twin are two entries of one routine.
TEST_F(GraphicRegistration, ColorAndColourTwinsShareOneRoutine) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(Function_Find("display_get_width", &first));
  ASSERT_TRUE(Function_Find("surface_copy_part", &last));
  int twins = 0;
  // Stops one short of the last entry because the body reads the entry at id + 1, which must still
  // lie inside the family's block.
  for (int32_t id = first; id < last; ++id) {
    const std::string name = Function_Entry(id)->name;
    // The colour spelling does not contain the letters "color", so the second entry of a pair is
    // skipped here and a pair is counted once, from its first entry.
    const size_t at = name.find("color");
    if (at == std::string::npos) continue;
    std::string twin = name;
    // Replaces the five letters of "color" where they were found: draw_line_width_color becomes
    // draw_line_width_colour.
    twin.replace(at, 5, "colour");
    const FunctionEntry* next = Function_Entry(id + 1);
    // Some names contain "color" but have no twin after them: display_get_colordepth,
    // display_set_colordepth, draw_set_color_write_enable and draw_vertex_texture_color. They are
    // passed over without an error.
    if (twin != next->name) continue;
    ++twins;
    // Comparing the routine pointers proves that the two spellings cannot behave differently,
    // without calling either.
    EXPECT_EQ(next->routine, Function_Entry(id)->routine) << name;
  }
  // The fixed count keeps the loop honest. A twin that was dropped, misspelt or moved away from
  // its partner is skipped above without a failure, and shows up here as a number below 27.
  EXPECT_EQ(twins, 27);
}

}  // namespace
}  // namespace builtintest
