// The 3D family: registration, the matrix and frustum built-ins against an
// independent reference, their error texts, and the light built-ins.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "D3DFixture.h"
#include "Graphics/Light.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "TestUtil.h"

namespace d3dtest {
namespace {

// Ids follow the order of registration, so row i must have the id of the first name plus i.
// Built-ins registered before the family do not matter, but the last check fails if any come after
// it. Whoever adds, removes or moves a name must change this table to match, and both uses of 93
// when the number of names changes.
TEST_F(D3DTest, FamilyRegistersNinetyThreeNamesInOrderWithTheirCounts) {
  const std::pair<const char*, int32_t> rows[] = {
      {"draw_enable_alphablend", 1}, {"Jexo_EnableAlphaBlend", 1}, {"draw_texture_flush", 0}, {"d3d_start", 0},
      {"d3d_end", 0}, {"d3d_set_perspective", 1}, {"d3d_set_hidden", 1}, {"d3d_set_depth", 1},
      {"d3d_set_lighting", 1}, {"d3d_set_shading", 1}, {"d3d_set_fog", 4}, {"d3d_set_culling", 1},
      {"d3d_set_zwriteenable", 1}, {"d3d_primitive_begin", 1}, {"d3d_primitive_begin_texture", 2},
      {"d3d_primitive_end", 0}, {"d3d_vertex", 3}, {"d3d_vertex_color", 5}, {"d3d_vertex_colour", 5},
      {"d3d_vertex_texture", 5}, {"d3d_vertex_texture_color", 7}, {"d3d_vertex_texture_colour", 7},
      {"d3d_vertex_normal", 6}, {"d3d_vertex_normal_color", 8}, {"d3d_vertex_normal_colour", 8},
      {"d3d_vertex_normal_texture", 8}, {"d3d_vertex_normal_texture_color", 10},
      {"d3d_vertex_normal_texture_colour", 10}, {"d3d_draw_block", 9}, {"d3d_draw_cylinder", 11},
      {"d3d_draw_cone", 11}, {"d3d_draw_ellipsoid", 10}, {"d3d_draw_wall", 9}, {"d3d_draw_floor", 9},
      {"d3d_set_projection", 9}, {"d3d_set_projection_ext", 13}, {"d3d_set_projection_ortho", 5},
      {"d3d_set_projection_perspective", 5}, {"matrix_get", 1}, {"matrix_set", 2}, {"matrix_build", 9},
      {"matrix_multiply", 2}, {"frustum_build", 0}, {"frustum_test_sphere", 4}, {"d3d_transform_vertex", 3},
      {"d3d_transform_set_identity", 0}, {"d3d_transform_set_translation", 3}, {"d3d_transform_set_scaling", 3},
      {"d3d_transform_set_rotation_x", 1}, {"d3d_transform_set_rotation_y", 1}, {"d3d_transform_set_rotation_z", 1},
      {"d3d_transform_set_rotation_axis", 4}, {"d3d_transform_add_translation", 3},
      {"d3d_transform_add_scaling", 3}, {"d3d_transform_add_rotation_x", 1}, {"d3d_transform_add_rotation_y", 1},
      {"d3d_transform_add_rotation_z", 1}, {"d3d_transform_add_rotation_axis", 4}, {"d3d_transform_stack_clear", 0},
      {"d3d_transform_stack_empty", 0}, {"d3d_transform_stack_push", 0}, {"d3d_transform_stack_pop", 0},
      {"d3d_transform_stack_top", 0}, {"d3d_transform_stack_discard", 0}, {"d3d_light_define_ambient", 1},
      {"d3d_light_define_direction", 5}, {"d3d_light_define_point", 6}, {"d3d_light_enable", 2},
      {"d3d_model_create", 0}, {"d3d_model_destroy", 1}, {"d3d_model_clear", 1}, {"d3d_model_load", 2},
      {"d3d_model_save", 2}, {"d3d_model_draw", 5}, {"d3d_model_primitive_begin", 2},
      {"d3d_model_primitive_end", 1}, {"d3d_model_vertex", 4}, {"d3d_model_vertex_color", 6},
      {"d3d_model_vertex_colour", 6}, {"d3d_model_vertex_texture", 6}, {"d3d_model_vertex_texture_color", 8},
      {"d3d_model_vertex_texture_colour", 8}, {"d3d_model_vertex_normal", 7},
      {"d3d_model_vertex_normal_color", 9}, {"d3d_model_vertex_normal_texture", 9},
      {"d3d_model_vertex_normal_texture_color", 11}, {"d3d_model_vertex_normal_texture_colour", 11},
      {"d3d_model_block", 9}, {"d3d_model_cylinder", 11}, {"d3d_model_cone", 11}, {"d3d_model_ellipsoid", 10},
      {"d3d_model_wall", 9}, {"d3d_model_floor", 9},
  };
  ASSERT_EQ(sizeof rows / sizeof rows[0], 93u);
  int32_t first = -1;
  ASSERT_TRUE(Function_Find(rows[0].first, &first));
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(rows[i].first, &id)) << rows[i].first;
    EXPECT_EQ(id, first + static_cast<int32_t>(i)) << rows[i].first;
    EXPECT_EQ(Function_ArgCount(id), rows[i].second) << rows[i].first;
  }
  EXPECT_EQ(Function_Count(), first + 93);
}

// matrix_build against the table the Python reference (check_matrix_build.py)
// computes from the product of the three rotation matrices in single precision.
TEST_F(D3DTest, MatrixBuildMatchesTheIndependentReference) {
  std::ifstream in(testutil::SourceDir() + "/tests/Graphics3D/reference/matrix_build.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // A row holds nine inputs, a bar and sixteen expected elements. With an input too few or too
    // many, the field read as the bar is not a bar, and the check below stops the test instead of
    // comparing shifted numbers.
    std::vector<double> inputs(9), expected(16);
    std::string bar;
    for (double& v : inputs) fields >> v;
    fields >> bar;
    for (double& v : expected) fields >> v;
    ASSERT_EQ(bar, "|");
    const CallOut out = CallReals("matrix_build", inputs);
    ASSERT_EQ(out.array.size(), 16u) << line;
    // The tolerance is 8e-6 for expected values up to 1 and grows with the value above that, since
    // single precision has a relative error. An expected 500 allows 0.004.
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(out.array[static_cast<size_t>(i)], expected[static_cast<size_t>(i)],
                  2e-6 * std::max(1.0, std::fabs(expected[static_cast<size_t>(i)])) * 4)
          << line << " element " << i;
    ++cases;
  }
  // An empty or cut-off table would otherwise pass without comparing anything.
  EXPECT_GE(cases, 40);
}

TEST_F(D3DTest, MatrixBuildRotatesTheXAxisOntoMinusY) {
  // Position and the first two angles are 0 and the scales are 1, so only the 90 degree turn about
  // z acts.
  const CallOut m = CallReals("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1});
  ASSERT_EQ(m.array.size(), 16u);
  // Row vector (1, 0, 0, 1) times the matrix.
  EXPECT_NEAR(m.array[0] + m.array[12], 0.0, 1e-6);
  // Elements 0 to 3 are the first row and 12 to 15 the translation row, so the x axis lands on row
  // 0 plus row 3, here (0, -1, 0).
  EXPECT_NEAR(m.array[1] + m.array[13], -1.0, 1e-6);
  EXPECT_NEAR(m.array[2] + m.array[14], 0.0, 1e-6);
}

// Each row makes one mistake and must give its exact text, set the error flag and abort. The
// mistakes are a wrong count, a string or number in the wrong place, a matrix kind of 3 or -1, and
// an array of the wrong length.
TEST_F(D3DTest, MatrixBuiltinsReportTheirErrorTexts) {
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // One element short of a 4 x 4 matrix, so the type is right and only the length is wrong.
  const std::vector<double> short_one(15, 1.0);
  struct Case {
    const char* name;
    std::vector<Arg> args;
    const char* message;
  } cases[] = {
      {"matrix_get", {}, "Illegal argument count"},
      {"matrix_get", {std::string("0")}, "Illegal argument type"},
      {"matrix_get", {3.0}, "Illegal matrix type"},
      {"matrix_get", {-1.0}, "Illegal matrix type"},
      {"matrix_set", {0.0}, "Illegal argument count"},
      {"matrix_set", {std::string("a"), identity}, "Illegal argument type"},
      {"matrix_set", {0.0, 5.0}, "Illegal argument type"},
      {"matrix_set", {3.0, identity}, "Illegal matrix type"},
      {"matrix_set", {0.0, short_one}, "Illegal matrix"},
      {"matrix_build", {0.0, 0.0}, "Illegal argument count or type"},
      {"matrix_build", {0.0, 0.0, 0.0, std::string("x"), 0.0, 0.0, 1.0, 1.0, 1.0}, "Illegal argument type"},
      {"matrix_multiply", {identity}, "Illegal argument count"},
      {"matrix_multiply", {identity, 1.0}, "Illegal argument type"},
      {"matrix_multiply", {identity, short_one}, "Illegal matrix"},
      {"frustum_build", {1.0}, "Illegal argument count or type"},
      {"frustum_test_sphere", {0.0, 0.0, 0.0}, "Illegal argument count"},
      {"frustum_test_sphere", {std::string("x"), 0.0, 0.0, 1.0}, "Illegal argument type"},
      {"d3d_transform_vertex", {0.0, 0.0}, "Illegal argument count or type"},
      {"d3d_transform_vertex", {0.0, std::string("y"), 0.0}, "Illegal argument type"},
  };
  for (const Case& c : cases) {
    const CallOut out = Call(c.name, c.args);
    EXPECT_TRUE(out.error) << c.name;
    EXPECT_TRUE(out.aborted) << c.name;
    // The newline pins the end of the message. Without it, "Illegal argument count" would also be
    // found inside "Illegal argument count or type".
    EXPECT_NE(out.log.find(std::string(c.message) + "\n"), std::string::npos) << c.name << ": " << out.log;
    // A wider text must not match the narrower one by accident.
    if (std::string(c.message) == "Illegal matrix") {
      EXPECT_EQ(out.log.find("Illegal matrix type"), std::string::npos) << c.name;
    }
  }
}

// Here a bad argument sets the error flag but lets the script go on, unlike the matrix built-ins,
// which abort.
TEST_F(D3DTest, AlphaBlendErrorsDoNotAbortAndTheValueIsStored) {
  CallOut out = Call("draw_enable_alphablend", {});
  EXPECT_TRUE(out.error);
  EXPECT_FALSE(out.aborted);
  EXPECT_NE(out.log.find("Illegal argument count"), std::string::npos);
  out = Call("draw_enable_alphablend", {std::string("yes")});
  EXPECT_FALSE(out.aborted);
  EXPECT_NE(out.log.find("Illegal argument type: true/false expected"), std::string::npos);
  // Both names write the same state. The 0 stored through this one first shows that the 1 checked
  // afterwards comes from the second call.
  CallReals("Jexo_EnableAlphaBlend", {0});
  EXPECT_EQ(RenderState_Requested(12), 0u);
  CallReals("draw_enable_alphablend", {1.4});
  EXPECT_EQ(RenderState_Requested(12), 1u);
}

TEST_F(D3DTest, MatrixSetGetAndMultiplyRoundTrip) {
  std::vector<double> a;
  // The values run from -3 to 4.5 in steps of 0.5. Single precision holds them exactly, so the
  // round trip can be compared without a tolerance.
  for (int i = 0; i < 16; ++i) a.push_back(i * 0.5 - 3);
  EXPECT_FALSE(Call("matrix_set", {2.0, a}).error);
  const CallOut got = CallReals("matrix_get", {2});
  ASSERT_EQ(got.array.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got.array[static_cast<size_t>(i)], a[static_cast<size_t>(i)]);
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Call("matrix_multiply", {a, identity}).array, a);
  // (A x B) applies A first: a translation then a scaling scales the translation.
  const std::vector<double> t = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  const std::vector<double> s = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  // The offsets 5, 6, 7 are scaled by 2, 3, 4 to 10, 18, 28. With the factors swapped, elements 12
  // to 14 would stay 5, 6, 7.
  const CallOut ts = Call("matrix_multiply", {t, s});
  ASSERT_EQ(ts.array.size(), 16u);
  EXPECT_EQ(ts.array[12], 10);
  EXPECT_EQ(ts.array[13], 18);
  EXPECT_EQ(ts.array[14], 28);
  // d3d_transform_vertex goes through the world matrix just set.
  Call("matrix_set", {2.0, ts.array});
  // Each coordinate is scaled and then moved: 1 * 2 + 10, 1 * 3 + 18 and 1 * 4 + 28.
  EXPECT_EQ(CallReals("d3d_transform_vertex", {1, 1, 1}).array, (std::vector<double>{12, 21, 32}));
}

// The first three checks need the plane table as it is before any frustum_build, so no call that
// fills it may come ahead of them.
TEST_F(D3DTest, FrustumBeforeAnyBuildAndAfterAPerspective) {
  // The start planes: a = b = c = -99999, d = 0.
  EXPECT_EQ(CallReals("frustum_test_sphere", {0, 0, 0, 1}).real, 1);
  // The distance is 3 * -99999, far below minus the radius, so the sphere is outside. The origin
  // gives a distance of 0, and an x of 0.00001 gives about -0.99999, just within a radius of 1.
  EXPECT_EQ(CallReals("frustum_test_sphere", {1, 1, 1, 1}).real, 0);
  EXPECT_EQ(CallReals("frustum_test_sphere", {0.00001, 0, 0, 1}).real, 1);
  // Looking from the origin along +z.
  CallReals("d3d_set_projection_ext", {0, 0, 0, 0, 0, 1, 0, 1, 0, 60, 1, 1, 1000});
  // The projection call changes only the matrices; the planes are computed from them here.
  CallReals("frustum_build", {});
  EXPECT_EQ(CallReals("frustum_test_sphere", {0, 0, 500, 1}).real, 1);
  EXPECT_EQ(CallReals("frustum_test_sphere", {0, 0, -500, 1}).real, 0);
  // Depth 2000 is beyond the far plane at 1000. In the next check, a view angle of 60 degrees
  // reaches only about 289 to each side at depth 500, so x 5000 is outside too.
  EXPECT_EQ(CallReals("frustum_test_sphere", {0, 0, 2000, 1}).real, 0);
  EXPECT_EQ(CallReals("frustum_test_sphere", {5000, 0, 500, 1}).real, 0);
  // The planes are unit planes: a sphere just reaching across the left plane counts as inside.
  const auto& planes = Frustum_Planes();
  // Only with a normal of length 1 is the plane equation a true distance that can be compared with
  // the sphere's radius.
  for (const auto& p : planes) EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-5);
  // The table does not follow later matrix changes.
  CallReals("d3d_set_projection_ext", {0, 0, 0, 0, 0, -1, 0, 1, 0, 60, 1, 1, 1000});
  // The view now looks along -z, yet the sphere at z 500 still counts as inside, because
  // frustum_build has not run again.
  EXPECT_EQ(CallReals("frustum_test_sphere", {0, 0, 500, 1}).real, 1);
}

TEST_F(D3DTest, FogStartAndEndAreTruncated) {
  CallReals("d3d_set_projection_ext", {0, 0, 0, 0, 0, 1, 0, 1, 0, 60, 1, 1, 1000});
  CallReals("d3d_set_fog", {1, 0xFF, 10.9, 200.2});
  // The fog states are read from the device, so whatever is still waiting has to be sent there
  // first.
  Graphics_Flush();
  float start, end;
  // The device keeps these two states as the raw bits of a float, so the bits are copied back and
  // not converted as integers. A start of 10.9 must give 10; rounding would give 11.
  std::memcpy(&start, &device_->render_states[36], 4);
  std::memcpy(&end, &device_->render_states[37], 4);
  EXPECT_EQ(start, 10.0f);
  EXPECT_EQ(end, 200.0f);
}

TEST_F(D3DTest, LightBuiltinsFillTheTablesAndTheDevice) {
  EXPECT_EQ(CallReals("d3d_light_define_direction", {0, 0, 0, 1, 0xFFFFFF}).real, -1);
  const LightTables& t = Light_Tables();
  // The table holds the direction towards the light, the reverse of the script's (0, 0, 1), with 1
  // in the fourth place. The device gets the direction of travel unchanged, as its z of 1 below
  // shows.
  EXPECT_EQ(std::vector<float>(t.direction[0], t.direction[0] + 4), (std::vector<float>{0, 0, -1, 1}));
  EXPECT_EQ(std::vector<float>(t.colour[0], t.colour[0] + 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(device_->lights[0].type, kLightDirectional);
  EXPECT_EQ(device_->lights[0].direction[2], 1.0f);
  EXPECT_EQ(device_->lights[0].diffuse.r, 1.0f);
  // The device light has an alpha of 0, while the table's colour for the same light has 1.
  EXPECT_EQ(device_->lights[0].diffuse.a, 0.0f);
  EXPECT_FALSE(device_->lights_on[0]) << "defining a light does not enable it";

  EXPECT_EQ(CallReals("d3d_light_define_point", {3, 10, 20, 30, 0, 0x0000FF}).real, -1);
  EXPECT_EQ(device_->lights[3].type, kLightPoint);
  EXPECT_EQ(device_->lights[3].attenuation0, 1.0f);
  // With a range of 0 the linear term is 0, which avoids dividing by the range. The second
  // definition, with range 50, gives 1 / 50.
  EXPECT_EQ(device_->lights[3].attenuation1, 0.0f);
  EXPECT_EQ(std::vector<float>(t.position[3], t.position[3] + 4), (std::vector<float>{10, 20, 30, 0}));
  // Script colours keep red in the lowest byte, so 0x0000FF is pure red.
  EXPECT_EQ(std::vector<float>(t.colour[3], t.colour[3] + 4), (std::vector<float>{1, 0, 0, 1}));
  CallReals("d3d_light_define_point", {3, 0, 0, 0, 50, 0x00FF00});
  EXPECT_EQ(device_->lights[3].attenuation1, 1.0f / 50);

  // An argument of 0.5 already counts as true.
  EXPECT_EQ(CallReals("d3d_light_enable", {3, 0.5}).real, -1);
  EXPECT_TRUE(device_->lights_on[3]);
  EXPECT_EQ(t.enabled[3], 1.0f);
  float colours[kLightCount][4];
  // The uniforms combine colour with the enabled flag. Light 3 is on and shows its green, while
  // light 0 keeps white in the table but goes out as zero.
  Light_UniformColours(colours);
  EXPECT_EQ(colours[3][1], 1.0f);
  EXPECT_EQ(colours[0][0], 0.0f) << "a disabled light's colour goes out as zero";

  EXPECT_EQ(CallReals("d3d_light_define_ambient", {0x102030}).real, -1);
  EXPECT_EQ(t.ambient, 0x102030u);
  // The table keeps the ambient colour in script order; the device state has red and blue swapped
  // and no alpha.
  EXPECT_EQ(device_->render_states[kRenderStateAmbient], 0x302010u);
  EXPECT_EQ(device_->material.ambient.r, 1.0f);
  EXPECT_EQ(device_->material.power, 1.0f);
  EXPECT_EQ(device_->material.emissive.r, 0.0f);
  float ambient[4];
  Light_UniformAmbient(ambient);
  // Red comes first in the uniform, and red is the lowest byte of 0x102030, which is 0x30.
  EXPECT_FLOAT_EQ(ambient[0], 0x30 / 255.0f);
  EXPECT_FLOAT_EQ(ambient[2], 0x10 / 255.0f);
  EXPECT_EQ(Call("d3d_light_define_ambient", {std::string("x")}).real, -1);
  EXPECT_EQ(t.ambient, 0x102030u) << "a string does nothing";
}

// What user shaders' light uniforms receive comes from the same tables.
TEST_F(D3DTest, ShadersTakeTheLightsFromTheTables) {
  CallReals("d3d_light_define_direction", {0, 0, 0, 1, 0xFFFFFF});
  CallReals("d3d_light_define_point", {3, 10, 20, 30, 50, 0x00FF00});
  CallReals("d3d_light_enable", {3, 1});
  CallReals("d3d_light_define_ambient", {0x102030});
  // Light_FillShaderLights writes the values of the moment into the caller's struct, so a later
  // change shows only after another call.
  ShaderLights lights;
  Light_FillShaderLights(&lights);
  EXPECT_EQ(std::vector<float>(lights.direction[0], lights.direction[0] + 4), (std::vector<float>{0, 0, -1, 1}));
  // The fourth component carries the light's range of 50.
  EXPECT_EQ(std::vector<float>(lights.pos_range[3], lights.pos_range[3] + 4), (std::vector<float>{10, 20, 30, 50}));
  EXPECT_EQ(std::vector<float>(lights.colour[3], lights.colour[3] + 4), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_EQ(lights.colour[0][0], 0.0f) << "light 0 is not enabled";
  EXPECT_EQ(lights.ambient, 0x102030u);
  // This flag follows d3d_set_lighting and not the single lights: light 3 is on here, but lighting
  // as a whole is not.
  EXPECT_FALSE(lights.enabled);
  CallReals("d3d_set_lighting", {1});
  Light_FillShaderLights(&lights);
  EXPECT_TRUE(lights.enabled);
}

TEST_F(D3DTest, LightIndexOutsideTheRangeIsReportedAndChangesNothing) {
  const std::string text = "Light index out of range - must be between 0 and 7 (inclusive)";
  const std::vector<std::pair<const char*, std::vector<double>>> cases = {
      {"d3d_light_enable", {8, 1}},
      {"d3d_light_enable", {-1, 1}},
      {"d3d_light_define_direction", {9, 0, 0, 1, 0xFF}},
      {"d3d_light_define_point", {-2, 0, 0, 0, 10, 0xFF}},
  };
  for (const auto& [name, args] : cases) {
    // The device records each call it gets, so an unchanged number of calls afterwards proves that
    // the bad index never reached it.
    const size_t calls = device_->calls.size();
    const CallOut out = CallReals(name, args);
    EXPECT_EQ(out.real, -1) << name;
    EXPECT_TRUE(out.error) << name;
    EXPECT_FALSE(out.aborted) << name;
    EXPECT_NE(out.log.find(text), std::string::npos) << name;
    EXPECT_EQ(device_->calls.size(), calls) << name;
  }
  // 7.9 truncates to 7.
  EXPECT_FALSE(CallReals("d3d_light_enable", {7.9, 1}).error);
  EXPECT_TRUE(device_->lights_on[7]);
}

TEST_F(D3DTest, ADirectionOfLengthZeroStoresNoNaN) {
  CallReals("d3d_light_define_direction", {1, 0, 0, 0, 0xFFFFFF});
  const LightTables& t = Light_Tables();
  // Scaling a zero vector to length 1 would divide 0 by 0. Both the table and the device must hold
  // plain zeros instead.
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(t.direction[1][c], 0.0f);
    EXPECT_EQ(device_->lights[1].direction[c], 0.0f);
  }
}

}  // namespace
}  // namespace d3dtest
