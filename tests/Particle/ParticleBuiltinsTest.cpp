// The particle built-ins: their registration, argument conversions, and
// arguments no script should pass.
#include <cmath>
#include <cstring>
#include <limits>

#include "Base/Flags.h"
#include "ParticleFixture.h"

namespace {

using ParticleBuiltins = ParticleTest;

// One expected registration: the script-visible name and its argument count. A row's index matters
// too, because the registration test pairs row i with the i-th function added.
struct Row {
  const char* name;
  int32_t count;
};

// Written from the table of the particle built-ins, in registration order.
const Row kParticleFamily[] = {
    {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
    {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
    {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
    {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
    {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_color1", 2},
    {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_color", 4}, {"part_type_alpha1", 2},
    {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_alpha", 4}, {"part_type_blend", 2},
    {"part_system_create", 0}, {"part_system_destroy", 1}, {"part_system_exists", 1}, {"part_system_clear", 1},
    {"part_system_draw_order", 2}, {"part_system_depth", 2}, {"part_system_position", 3},
    {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
    {"part_system_drawit", 1}, {"part_particles_create", 5}, {"part_particles_create_color", 6},
    {"part_particles_clear", 1}, {"part_particles_count", 1}, {"part_emitter_create", 1},
    {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1}, {"part_emitter_exists", 2},
    {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4}, {"part_emitter_stream", 4},
    {"part_attractor_create", 1}, {"part_attractor_destroy", 2}, {"part_attractor_destroy_all", 1},
    {"part_attractor_exists", 2}, {"part_attractor_clear", 2}, {"part_attractor_position", 4},
    {"part_attractor_force", 6}, {"part_destroyer_create", 1}, {"part_destroyer_destroy", 2},
    {"part_destroyer_destroy_all", 1}, {"part_destroyer_exists", 2}, {"part_destroyer_clear", 2},
    {"part_destroyer_region", 7}, {"part_deflector_create", 1}, {"part_deflector_destroy", 2},
    {"part_deflector_destroy_all", 1}, {"part_deflector_exists", 2}, {"part_deflector_clear", 2},
    {"part_deflector_region", 6}, {"part_deflector_kind", 3}, {"part_deflector_friction", 3},
    {"part_changer_create", 1}, {"part_changer_destroy", 2}, {"part_changer_destroy_all", 1},
    {"part_changer_exists", 2}, {"part_changer_clear", 2}, {"part_changer_region", 7}, {"part_changer_kind", 3},
    {"part_changer_types", 4}, {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
};

// Calls InitParticleFunctions directly instead of through the fixture's Call, which would register
// the family a second time because its own flag is still unset here. A new built-in needs a row at
// its registration position, and the literal 82 changed in the assertions and the loop.
TEST_F(ParticleBuiltins, RegisteredInTheTablesOrderAndNumber) {
  static_assert(std::size(kParticleFamily) == 82);
  // Taken before registering, so functions already in the global table shift the starting index
  // without disturbing the comparison.
  const int32_t first = Function_Count();
  InitParticleFunctions();
  ASSERT_EQ(Function_Count() - first, 82);
  for (int32_t i = 0; i < 82; ++i) {
    const FunctionEntry* e = Function_Entry(first + i);
    // Stops the test on a null entry, since the next lines dereference it.
    ASSERT_NE(e, nullptr) << i;
    EXPECT_STREQ(e->name, kParticleFamily[i].name) << i;
    EXPECT_EQ(e->argument_count, kParticleFamily[i].count) << kParticleFamily[i].name;
  }
  // Two names share one routine each.
  auto routine = [&](const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    return Function_Entry(id)->routine;
  };
  // Both names take four arguments in the table above, so one routine can serve either.
  EXPECT_EQ(routine("part_type_color"), routine("part_type_color3"));
  EXPECT_EQ(routine("part_type_alpha"), routine("part_type_alpha3"));
  // The counter-check: alpha2 takes three arguments and must have a routine of its own, which
  // shows that the comparison can tell routines apart.
  EXPECT_NE(routine("part_type_alpha"), routine("part_type_alpha2"));
}

// Covers the conversions from script reals: integers and handles round to nearest with ties going
// to the even number, while a flag is true from 0.5 upwards. Results are read back from the type's
// own data where possible, so the stored value is what gets checked.
TEST_F(ParticleBuiltins, ArgumentsRoundHalvesToEvenAndFlagsFromAHalf) {
  // The handle must be 0 because the checks below look the type up as ParticleType_Data(0).
  const double t = Call("part_type_create", {});
  EXPECT_EQ(t, 0);
  // The two ties go in opposite directions: 9.5 rises to 10 and 10.5 falls to 10. Rounding halves
  // up would give 11 for the maximum.
  Call("part_type_life", {t, 9.5, 10.5});
  EXPECT_EQ(ParticleType_Data(0)->life_min, 10);
  EXPECT_EQ(ParticleType_Data(0)->life_max, 10);
  struct Case {
    double flag;
    bool additive;
  } cases[] = {{0.5, true}, {0.49, false}, {1, true}, {-1, false}, {NAN, false}};
  // Minus one and NaN are the telling cases: a plain non-zero test would take both for true.
  for (const Case& c : cases) {
    Call("part_type_blend", {t, c.flag});
    EXPECT_EQ(ParticleType_Data(0)->additive, c.additive) << c.flag;
  }
  Call("part_type_shape", {0.5, 3});  // 0.5 rounds to 0
  EXPECT_EQ(ParticleType_Data(0)->shape, 3);
  EXPECT_EQ(Call("part_type_exists", {t}), 1);
  // Only type 0 was created, so the rounded handle 2 finds nothing.
  EXPECT_EQ(Call("part_type_exists", {1.5}), 0);  // 2
  const double s = Call("part_system_create", {});
  Call("part_particles_create", {s, 1, 2, t, 2.5});  // 2
  EXPECT_EQ(Call("part_particles_count", {s}), 2);
  // The old handle is used again on purpose: creating an emitter must report -1 and the system
  // must no longer exist.
  Call("part_system_destroy", {s});
  EXPECT_EQ(Call("part_emitter_create", {s}), -1);  // on a destroyed system
  EXPECT_EQ(Call("part_system_exists", {s}), 0);
}

// Arguments a script may pass by mistake: nothing crashes, nothing grows without bound.
TEST_F(ParticleBuiltins, BadNumbersAreRefusedOrBounded) {
  // A low limit lets the huge counts below reach the ceiling at once, so the bound is really
  // exercised.
  Flags_Process().particle_limit = 500;
  const double inf = std::numeric_limits<double>::infinity();
  const double t = Call("part_type_create", {});
  const double s = Call("part_system_create", {});
  const double e = Call("part_emitter_create", {s});
  // The two values near 2147483648 lie just outside the 32-bit integer range, one on each side.
  // The final 3 is an ordinary number, so the type is left with usable settings after the loop.
  const std::vector<double> odd = {NAN, inf, -inf, -1, 1e300, -1e300, 2147483648.0, -2147483649.0, 3};
  for (double v : odd) {
    // Both names get the same lists, so the five-argument built-in also sees a sixth value and the
    // six-argument one is also called with five.
    for (const char* name : {"part_particles_create", "part_particles_create_color"}) {
      Call(name, {v, 0, 0, t, 10});
      Call(name, {s, v, v, v, v});
      Call(name, {s, 0, 0, t, v, v});
    }
    Call("part_emitter_region", {s, e, v, v, v, v, v, v});
    Call("part_emitter_burst", {s, e, t, v});
    Call("part_emitter_burst", {v, v, v, v});
    Call("part_emitter_stream", {s, e, t, v});
    Call("part_type_life", {t, v, v});
    // The type spawns itself, here on each step and below on death, so particles multiply from
    // update to update and the limit has to hold against growth as well as single large requests.
    Call("part_type_step", {t, v, t});
    Call("part_type_death", {t, v, t});
    Call("part_type_shape", {t, v});
    Call("part_type_sprite", {t, v, 1, 1, 1});
    Call("part_type_size", {t, v, v, v, v});
    Call("part_type_orientation", {t, v, v, v, v, 1});
    Call("part_type_speed", {t, v, v, v, v});
    Call("part_attractor_create", {v});
    Call("part_system_depth", {s, v});
    Call("part_system_position", {s, v, v});
    Call("part_system_update", {s});
    Call("part_system_drawit", {s});
    Call("part_changer_types", {s, v, v, v});
    Call("part_type_destroy", {v});
    EXPECT_LE(Call("part_particles_count", {s}), 500) << v;
  }
  // The last pass left the type asking for three of its own kind per step and per death. Further
  // updates let that compound before the count is checked again.
  for (int i = 0; i < 5; ++i) Call("part_system_update", {s});
  EXPECT_LE(Call("part_particles_count", {s}), 500);
  EXPECT_EQ(Call("part_system_exists", {NAN}), 0);
  // The effect built-ins wait for the effects and do nothing until then.
  Call("effect_create_above", {0, 10, 10, 1, 0xFF});
  Call("effect_clear", {});
}

// The effect built-ins hand their arguments to the effects' hooks: kind, size
// and colour rounded, the position in single precision, below or above.
struct EffectCall {
  bool below;
  int32_t kind;
  float x, y;
  int32_t size, colour;
};
// The hooks below are lambdas without captures, so what they record has to live outside the test
// body. It also outlasts the test, which is why the test empties it first.
std::vector<EffectCall>& EffectCalls() {
  static std::vector<EffectCall> calls;
  return calls;
}
int g_effect_clears = 0;

// Installs recording hooks, calls the three effect built-ins, then compares what arrived with the
// rounded and narrowed arguments.
TEST_F(ParticleBuiltins, EffectsReachTheirHooks) {
  EffectCalls().clear();
  g_effect_clears = 0;
  ParticleEffectHooks hooks;
  hooks.create = [](bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    EffectCalls().push_back({below, kind, x, y, size, colour});
  };
  hooks.clear = [] { ++g_effect_clears; };
  Particle_SetEffectHooks(hooks);
  ASSERT_TRUE(Particle_EffectHooksInstalled());
  // Both ties round to even: kind 2.5 becomes 2 and size 1.5 becomes 2. The coordinates are exact
  // in single precision, so they must arrive unchanged.
  Call("effect_create_below", {2.5, 10.25, -3.5, 1.5, 255});
  Call("effect_create_above", {11, 0.1, 0, NAN, 0xFF00});
  Call("effect_clear", {});
  // Has to pass before the two entries are indexed below.
  ASSERT_EQ(EffectCalls().size(), 2u);
  const EffectCall& a = EffectCalls()[0];
  EXPECT_TRUE(a.below);
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.x, 10.25f);
  EXPECT_EQ(a.y, -3.5f);
  EXPECT_EQ(a.size, 2);
  EXPECT_EQ(a.colour, 255);
  const EffectCall& b = EffectCalls()[1];
  EXPECT_FALSE(b.below);
  EXPECT_EQ(b.kind, 11);
  // 0.1 has no exact binary form, so this equality holds for the value narrowed to float, not for
  // the double that was passed.
  EXPECT_EQ(b.x, 0.1f);
  EXPECT_EQ(b.size, INT32_MIN);  // NaN: the effects take it for the medium size
  EXPECT_EQ(g_effect_clears, 1);
}

}  // namespace
