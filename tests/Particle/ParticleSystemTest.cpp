// Particle systems: the table, creating particles, the step's order, motion,
// spawning and its limit, and the depths the room asks for.
#include <cmath>
#include <functional>

#include "Base/Flags.h"
#include "Runner/HostServices.h"
#include "Runner/StartUp.h"
#include "Services/Sprites.h"
#include "ParticleFixture.h"

namespace {

using ParticleSystems = ParticleTest;

TEST_F(ParticleSystems, ADestroyedSystemIsReusedAndBadNumbersAreIgnored) {
  EXPECT_EQ(ParticleSystem_Create(), 0);
  EXPECT_EQ(ParticleSystem_Create(), 1);
  // A depth other than the default on the neighbour shows at the end that reusing slot 0 left slot
  // 1 alone.
  ParticleSystem_Depth(1, 50);
  ParticleSystem_Destroy(0);
  EXPECT_FALSE(ParticleSystem_Exists(0));
  EXPECT_EQ(Particles_Count(0), 0);
  // Here 0 is the slot just destroyed and 2 is one past the end of the table; the other two are
  // negative. Each call has to return without touching a system.
  for (int32_t bad : {-1, 0, 2, INT32_MIN}) {
    ParticleSystem_Update(bad);
    ParticleSystem_Draw(bad);
    ParticleSystem_Depth(bad, 3);
    EXPECT_EQ(Emitter_Create(bad), -1) << bad;
    EXPECT_EQ(Particles_Count(bad), 0) << bad;
  }
  EXPECT_EQ(ParticleSystem_Create(), 0);
  // The reused slot starts at the default depth, whatever was set on its number while it was
  // destroyed.
  EXPECT_EQ(ParticleSystem_Data(0)->depth, 0.0f);
  EXPECT_EQ(ParticleSystem_Data(1)->depth, 50.0f);
}

TEST_F(ParticleSystems, CreatingReportsAMissingSystemOrType) {
  const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  // Each of these three calls asks for 3 particles but logs a single line: the system or type is
  // looked up once per call, not once per particle.
  Particles_Create(s + 1, 0, 0, t, 3);
  Particles_Create(s, 0, 0, t + 1, 3);
  Particles_CreateColour(s, 0, 0, -1, 0xFF, 3);
  EXPECT_EQ(log_,
            "part_particles_create :: particle system does not exist!\n"
            "part_particles_create :: particle type does not exist!\n"
            "part_particles_create :: particle type does not exist!\n");
  Particles_CreateColour(s, 7, 8, t, 0x0000FF, 3);
  ASSERT_EQ(Particles_Count(s), 3);
  EXPECT_EQ(ParticleSystem_Data(s)->particles[2].colour, 0x0000FF);
  EXPECT_EQ(ParticleSystem_Data(s)->particles[2].x, 7.0f);
  // A negative number creates nothing here. The one-in-n chance belongs to emitters and to step
  // and death spawns.
  Particles_Create(s, 0, 0, t, -5);
  EXPECT_EQ(Particles_Count(s), 3);
  Particles_Clear(s);
  EXPECT_EQ(Particles_Count(s), 0);
}

// Each case sets up a system where one step's result depends on the order
// age, move, deflect, change, destroy, appearance, streams.
TEST_F(ParticleSystems, TheStepRunsItsPartsInOrder) {
  struct Case {
    const char* name;
    // The setup gets an empty system and a fresh type numbered 0, so a second type made inside it
    // is number 1. The checks rely on these numbers.
    std::function<void(int32_t s, int32_t t)> setup;
    std::function<void(const std::vector<Particle>&)> check;
  } cases[] = {
      {"a life of 1 dies in ageing, before it moves",
       [](int32_t s, int32_t t) {
         const int32_t child = ParticleType_Create();
         ParticleType_Life(t, 1, 1);
         ParticleType_Death(t, 1, child);
         // A speed of 5 makes the order visible: had the particle moved before dying, its child
         // would stand at x = 5.
         ParticleType_Speed(t, 5, 5, 0, 0);
         Particles_Create(s, 0, 0, t, 1);
       },
       [](const std::vector<Particle>& ps) {
         // The death spawn stands where the parent was made: the parent never moved.
         ASSERT_EQ(ps.size(), 1u);
         EXPECT_EQ(ps[0].type, 1);
         EXPECT_EQ(ps[0].age, 0);
         EXPECT_FLOAT_EQ(ps[0].x, 0.0f);
       }},
      {"moving comes before deflecting",
       [](int32_t s, int32_t t) {
         ParticleType_Speed(t, 10, 10, 0, 0);
         ParticleType_Direction(t, 270, 270, 0, 0);  // down
         Particles_Create(s, 0, 0, t, 1);
         const int32_t d = Deflector_Create(s);
         // Before the move the particle is at y = 0, outside this region from 5 to 20; after it,
         // at y = 10, inside. Deflecting first would leave it at 10, still heading down.
         Deflector_Region(s, d, -5, 5, 5, 20);  // reached only after the move
       },
       [](const std::vector<Particle>& ps) {
         ASSERT_EQ(ps.size(), 1u);
         EXPECT_NEAR(ps[0].y, -10.0f, 1e-4);  // bounced back from 10
         EXPECT_NEAR(ps[0].direction, 90.0f, 1e-4);
       }},
      {"deflecting comes before changing",
       [](int32_t s, int32_t t) {
         const int32_t other = ParticleType_Create();
         ParticleType_Speed(t, 10, 10, 0, 0);
         ParticleType_Direction(t, 270, 270, 0, 0);
         Particles_Create(s, 0, 0, t, 1);
         const int32_t d = Deflector_Create(s);
         Deflector_Region(s, d, -5, 5, 5, 20);
         const int32_t c = Changer_Create(s);  // where the move took it, not where the bounce left it
         // The bounce throws the particle from y = 10 to -10, out of this region, so it keeps type
         // 0. A changer that ran before the deflector would find it at 10 and turn it into type 1.
         Changer_Region(s, c, -5, 5, 5, 20, kRegionRectangle);
         Changer_Types(s, c, t, other);
       },
       [](const std::vector<Particle>& ps) {
         ASSERT_EQ(ps.size(), 1u);
         EXPECT_EQ(ps[0].type, 0);
       }},
      {"streams come after destroying",
       [](int32_t s, int32_t t) {
         Particles_Create(s, 10, 10, t, 1);
         const int32_t d = Destroyer_Create(s);
         Destroyer_Region(s, d, 0, 20, 0, 20, kRegionRectangle);
         const int32_t e = Emitter_Create(s);
         // The emitter's region is the single point (10, 10), well inside the destroyer's.
         // Streaming before destroying would lose the two new particles as well and leave the list
         // empty.
         Emitter_Region(s, e, 10, 10, 10, 10, kRegionRectangle, kDistrLinear);
         Emitter_Stream(s, e, t, 2);
       },
       [](const std::vector<Particle>& ps) {
         ASSERT_EQ(ps.size(), 2u);  // the old one destroyed, the two streamed ones alive
         EXPECT_EQ(ps[0].age, 0);
         EXPECT_EQ(ps[1].age, 0);
       }},
      {"appearance comes after changing: the new type's alpha applies at once",
       [](int32_t s, int32_t t) {
         const int32_t other = ParticleType_Create();
         ParticleType_Alpha1(other, 0.25f);
         Particles_Create(s, 10, 10, t, 1);
         const int32_t c = Changer_Create(s);
         Changer_Region(s, c, 0, 20, 0, 20, kRegionRectangle);
         Changer_Types(s, c, t, other);
         // This kind leaves the look alone, so the alpha of 0.25 can come only from the appearance
         // pass reading the particle's new type.
         Changer_Kind(s, c, kChangeMotion);
       },
       [](const std::vector<Particle>& ps) {
         ASSERT_EQ(ps.size(), 1u);
         EXPECT_FLOAT_EQ(ps[0].alpha, 0.25f);
         EXPECT_EQ(ps[0].age, 1);
       }},
      {"step spawns are made in ageing and move in the same step",
       [](int32_t s, int32_t t) {
         const int32_t child = ParticleType_Create();
         ParticleType_Speed(child, 3, 3, 0, 0);
         ParticleType_Step(t, 1, child);
         Particles_Create(s, 0, 0, t, 1);
       },
       [](const std::vector<Particle>& ps) {
         ASSERT_EQ(ps.size(), 2u);
         EXPECT_EQ(ps[1].age, 0);  // not aged: the pass saw only the particles it began with
         // The child was made at 0 during ageing, and the move pass that follows covers it too: 0
         // + 3 = 3.
         EXPECT_FLOAT_EQ(ps[1].x, 3.0f);
       }},
  };
  for (const auto& c : cases) {
    // Both tables are emptied so that each case starts from system 0 and type 0 again.
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    c.setup(s, t);
    ParticleSystem_Update(s);
    SCOPED_TRACE(c.name);
    // A failed ASSERT inside a check returns from that lambda only, so the remaining cases still
    // run. The trace above names the case in the failure message.
    c.check(ParticleSystem_Data(s)->particles);
  }
}

TEST_F(ParticleSystems, GravityTurnsAStandingParticleDown) {
  MakeStill(100);
  // The particle has no speed of its own, so gravity alone sets its motion: 0.5 towards 270.
  // Screen y grows downwards, which takes y from 10 to 10.5, while yprevious keeps the place
  // before the move.
  ParticleType_Gravity(type_, 0.5f, 270);
  Particles_Create(system_, 10, 10, type_, 1);
  ParticleSystem_Update(system_);
  const Particle& p = Live()[0];
  EXPECT_NEAR(p.speed, 0.5f, 1e-6);
  EXPECT_NEAR(p.direction, 270.0f, 1e-3);
  EXPECT_NEAR(p.y, 10.5f, 1e-5);
  EXPECT_NEAR(p.x, 10.0f, 1e-5);
  EXPECT_EQ(p.yprevious, 10.0f);
}

TEST_F(ParticleSystems, IncrementsAndWigglesMoveAParticle) {
  MakeStill(100);
  // Both increments apply before the move: speed 2 + 1 = 3, direction 0 + 90 = 90.
  ParticleType_Speed(type_, 2, 2, 1, 0);
  ParticleType_Direction(type_, 0, 0, 90, 0);
  Particles_Create(system_, 0, 0, type_, 1);
  ParticleSystem_Update(system_);
  // Speed 3 in direction 90 (up the screen).
  EXPECT_NEAR(Live()[0].x, 0.0f, 1e-5);
  EXPECT_NEAR(Live()[0].y, -3.0f, 1e-5);
  // The living particle reads its increment from the type at each step, so this setting reaches it
  // at once: 3 - 10 would be -7 and is held at 0.
  ParticleType_Speed(type_, 0, 0, -10, 0);
  ParticleSystem_Update(system_);
  EXPECT_EQ(Live()[0].speed, 0.0f);  // never below 0
}

// A type that spawns its own kind every step doubles the list each step: the
// step ends, and the system stops at its limit.
TEST_F(ParticleSystems, SelfSpawningStopsAtTheLimit) {
  Flags_Process().particle_limit = 1000;
  ASSERT_EQ(Particles_Limit(), 1000);
  MakeStill(1000000);
  // If the ageing pass also visited the particles it has just made, each would spawn another
  // within the same step, and the list would grow to the limit at once instead of doubling.
  ParticleType_Step(type_, 1, type_);
  Particles_Create(system_, 0, 0, type_, 1);
  size_t expected = 1;
  for (int step = 0; step < 12; ++step) {
    ParticleSystem_Update(system_);
    // Doubling from 1 gives 512 after nine steps. The tenth would give 1024 and is cut to 1000, so
    // the last two steps run with no room at all.
    expected = std::min<size_t>(expected * 2, 1000);
    ASSERT_EQ(Live().size(), expected) << "step " << step;
  }
  EXPECT_NE(log_.find("part_particles_create :: the particle systems hold their limit of 1000 particles\n"),
            std::string::npos)
      << log_;
  // Said once, not once a step.
  EXPECT_EQ(log_.find("hold their limit"), log_.rfind("hold their limit"));

  // The limit counts every system: a second one finds no room.
  const int32_t s = ParticleSystem_Create();
  Particles_Create(s, 0, 0, type_, 5);
  EXPECT_EQ(Particles_Count(s), 0);
  EXPECT_EQ(Particles_LiveTotal(), 1000);

  // A huge death spawn fills the room there is and no more.
  Particles_Clear(system_);
  const int32_t dying = ParticleType_Create();
  ParticleType_Life(dying, 1, 1);
  ParticleType_Death(dying, INT32_MAX, type_);
  Particles_Create(s, 0, 0, dying, 3);
  ParticleSystem_Update(s);
  // Room is 1000 - 3 = 997. The first death spawn takes all of it, the other two find none, and
  // then the three parents are removed.
  EXPECT_EQ(Particles_Count(s), 997);  // the three dying ones held their places while they spawned
  EXPECT_EQ(Particles_LiveTotal(), 997);
}

// The count of live particles follows every way particles come and go.
TEST_F(ParticleSystems, TheLiveCountFollowsEveryRemoval) {
  const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleType_Life(t, 2, 2);
  // The steps build on one another: each starts from the particles the one before left, so their
  // order cannot be changed without new totals.
  struct Step {
    const char* name;
    std::function<void()> act;
    int32_t live;
  } steps[] = {
      {"create", [&] { Particles_Create(a, 0, 0, t, 10), Particles_CreateColour(b, 0, 0, t, 0, 5); }, 15},
      {"ageing", [&] { ParticleSystem_Update(a), ParticleSystem_Update(a); }, 5},
      {"clear particles", [&] { Particles_Clear(b); }, 0},
      {"again", [&] { Particles_Create(a, 0, 0, t, 4), Particles_Create(b, 0, 0, t, 6); }, 10},
      {"clear system", [&] { ParticleSystem_Clear(a); }, 6},
      {"destroyer", [&] {
         const int32_t d = Destroyer_Create(b);
         // One update takes b's particles only to age 1 of 2, so it is the destroyer that removes
         // all six, not ageing.
         Destroyer_Region(b, d, -1, 1, -1, 1, kRegionRectangle);
         ParticleSystem_Update(b);
       }, 0},
      {"destroy system", [&] { Particles_Create(b, 0, 0, t, 3), ParticleSystem_Destroy(b); }, 0},
      {"destroy all", [&] { Particles_Create(a, 0, 0, t, 3), ParticleSystem_DestroyAll(); }, 0},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(Particles_LiveTotal(), step.live) << step.name;
  }
}

TEST_F(ParticleSystems, TheLimitComesFromTheOptionsWithinBounds) {
  struct Case {
    // Zero and negative options give the default of 1000000, a positive one is used as it is, and
    // anything above 10000000 is cut to that.
    int32_t option, limit;
  } cases[] = {{0, 1000000}, {-3, 1000000}, {50, 50}, {INT32_MAX, 10000000}};
  for (const Case& c : cases) {
    Flags_Process().particle_limit = c.option;
    EXPECT_EQ(Particles_Limit(), c.limit) << c.option;
  }
}

TEST_F(ParticleSystems, ANegativeNumberSpawnsWithChanceOneIn) {
  MakeStill(1);
  const int32_t child = ParticleType_Create();
  ParticleType_Death(type_, -4, child);
  Particles_Create(system_, 0, 0, type_, 8000);
  ParticleSystem_Update(system_);
  // 2000 expected; the bounds are about six standard deviations.
  EXPECT_GT(Live().size(), 1770u);
  EXPECT_LT(Live().size(), 2230u);
  for (const Particle& p : Live()) ASSERT_EQ(p.type, child);
}

TEST_F(ParticleSystems, OnlyAutomaticSystemsStepWithTheFrame) {
  const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), t = ParticleType_Create();
  Particles_Create(a, 0, 0, t, 1);
  Particles_Create(b, 0, 0, t, 1);
  // Switching this off takes the system out of UpdateAll only, hence the ages 2 and 0 after two
  // frames.
  ParticleSystem_AutoUpdate(b, false);
  ParticleSystem_UpdateAll();
  ParticleSystem_UpdateAll();
  EXPECT_EQ(ParticleSystem_Data(a)->particles[0].age, 2);
  EXPECT_EQ(ParticleSystem_Data(b)->particles[0].age, 0);
  ParticleSystem_Update(b);  // by hand it steps all the same
  EXPECT_EQ(ParticleSystem_Data(b)->particles[0].age, 1);
}

TEST_F(ParticleSystems, DepthsTheRoomWalks) {
  // This value means that no depth is left. With no system there is nothing to draw, and a walk
  // downwards ends on the same value.
  EXPECT_EQ(ParticleSystem_HighestDepth(), -1000000000.0f);
  const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create(),
                d = ParticleSystem_Create();
  ParticleSystem_Depth(a, 100);
  // A difference of 0.005 is enough to make a separate depth: depths are compared as they are, not
  // rounded to whole numbers.
  ParticleSystem_Depth(b, 100.005f);
  ParticleSystem_Depth(c, -20);
  ParticleSystem_Depth(d, 500);
  ParticleSystem_AutoDraw(d, false);  // the room never draws it
  struct Case {
    float below, next;
  } cases[] = {{1e30f, 100.005f}, {100.005f, 100}, {100, -20}, {-20, -1000000000.0f}};
  EXPECT_EQ(ParticleSystem_HighestDepth(), 100.005f);
  // The walk passes the last depth back in to get the next lower one. The comparison is strict;
  // otherwise 100 would return 100 and the walk would never end.
  for (const Case& k : cases) EXPECT_EQ(ParticleSystem_HighestDepthBelow(k.below), k.next) << k.below;
  // Comparisons with NaN are false, so this system is never the next depth. Below 100 only c was
  // left, and the walk ends there.
  ParticleSystem_Depth(c, NAN);
  EXPECT_EQ(ParticleSystem_HighestDepthBelow(100), -1000000000.0f);
  ParticleSystem_Destroy(b);
  EXPECT_EQ(ParticleSystem_HighestDepth(), 100.0f);
  ParticleSystem_Clear(a);  // back to depth 0
  EXPECT_EQ(ParticleSystem_HighestDepth(), 0.0f);
  ParticleSystem_Depth(ParticleSystem_Create(), 7);
  EXPECT_EQ(ParticleSystem_HighestDepth(), 7.0f);
}

// The executables reach the particles through the sprites service: the
// start-up's reset, the frame's particle phase and the shut-down.
TEST_F(ParticleSystems, TheSpritesServiceRunsTheParticles) {
  Runner_InstallHostServices();
  Runner_InstallModules();
  MakeStill(100);
  Particles_Create(system_, 0, 0, type_, 1);
  Services_Sprites().UpdateParticles();
  EXPECT_EQ(Live()[0].age, 1);
  // The reset drops systems and types alike, so the numbers in system_ and type_ are stale
  // afterwards and MakeStill has to run again.
  Services_Sprites().InitParticles();
  EXPECT_FALSE(ParticleSystem_Exists(system_));
  EXPECT_FALSE(ParticleType_Exists(type_));
  MakeStill(100);
  Services_Sprites().FreeParticles();
  // The tables themselves are empty now; they do not just hold destroyed entries.
  EXPECT_EQ(ParticleSystem_Count(), 0);
  EXPECT_EQ(ParticleType_Count(), 0);
}

}  // namespace
