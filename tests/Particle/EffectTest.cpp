// Effects: the time scale, each kind's particles by count and life at the
// three sizes, their settings, the two systems and the order of the draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Base/Random.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Effect/Effect.h"
#include "Function/Function_Particle.h"
#include "Graphics/GraphicsService.h"
#include "Services/Graphics.h"
#include "Particle/Particle.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/RunValues.h"

namespace {

class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    Effect_Install();
    SetRoom(30, 30, 640, 480);
  }
  // A current room of that speed and size, the frame rate measured as fps.
  static void SetRoom(int32_t speed, int32_t fps, int32_t width, int32_t height) {
    auto* room = new CRoom();
    room->speed = speed;
    room->width = width;
    room->height = height;
    Room_SetLive({room}, 0);
    Run_Timing().fps = fps;
  }
  // The live particles of the above system by type: count, least and greatest life.
  struct Seen {
    int32_t count = 0, life_lo = 0, life_hi = 0;
  };
  static std::map<int32_t, Seen> ByType(int32_t system) {
    std::map<int32_t, Seen> out;
    const ParticleSystem* ps = ParticleSystem_Data(system);
    if (!ps) return out;
    for (const Particle& p : ps->particles) {
      Seen& s = out[p.type];
      if (s.count == 0) s.life_lo = s.life_hi = p.life;
      ++s.count;
      s.life_lo = std::min(s.life_lo, p.life);
      s.life_hi = std::max(s.life_hi, p.life);
    }
    return out;
  }
};

TEST_F(Effects, TheTimeScaleFollowsRoomSpeedAndFrameRate) {
  struct Case {
    int32_t speed, fps;
    float f;
  } const cases[] = {
      {60, 60, 0.5f},                           // the speed holds
      {60, 40, 0.75f},                          // 1.5 is not below 1.2: the frame rate rules
      {60, 50, 0.5f},                           // exactly 1.2 lies below 1.2 in single precision
      {30, 60, 1.0f},  {20, 10, 1.0f},          // 30 or less: no scale
      {60, 30, 1.0f},                           // a frame rate of 30 or less: no scale
      {31, 31, static_cast<float>(30.0 / 31)},  // just above 30
      {100, 70, static_cast<float>(30.0 / 70)},
      {0, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SetRoom(c.speed, c.fps, 640, 480);
    EXPECT_EQ(Effect_TimeScale(), c.f) << c.speed << " at " << c.fps;
  }
  Room_DeleteLiveRooms();
  Run_Timing().fps = 60;
  EXPECT_EQ(Effect_TimeScale(), 1.0f) << "no room counts as speed 30";
}

// What one kind at one size makes: for each type used, its index among the 35,
// the particles and the type's life range at 30 frames a second.
struct MadeType {
  int32_t index, count, life_min, life_max;
};
struct KindCase {
  int32_t kind, size;
  std::vector<MadeType> made;
};

const std::vector<KindCase>& KindCases() {
  static const std::vector<KindCase> cases = {
      {kEffectExplosion, 0, {{0, 20, 10, 15}, {1, 1, 15, 15}}},
      {kEffectExplosion, 1, {{2, 20, 12, 17}, {3, 1, 17, 17}}},
      {kEffectExplosion, 2, {{4, 20, 15, 20}, {5, 1, 20, 20}}},
      {kEffectRing, 0, {{6, 1, 10, 12}}},
      {kEffectRing, 1, {{7, 1, 13, 15}}},
      {kEffectRing, 2, {{8, 1, 18, 20}}},
      {kEffectEllipse, 0, {{9, 1, 10, 12}}},
      {kEffectEllipse, 1, {{10, 1, 13, 15}}},
      {kEffectEllipse, 2, {{11, 1, 18, 20}}},
      {kEffectFirework, 0, {{13, 75, 15, 25}}},
      {kEffectFirework, 1, {{13, 150, 20, 30}}},
      {kEffectFirework, 2, {{13, 250, 30, 40}}},
      {kEffectSmoke, 0, {{15, 6, 25, 25}}},
      {kEffectSmoke, 1, {{16, 11, 30, 30}}},
      {kEffectSmoke, 2, {{17, 16, 50, 50}}},
      {kEffectSmokeUp, 0, {{18, 6, 25, 25}}},
      {kEffectSmokeUp, 1, {{19, 11, 30, 30}}},
      {kEffectSmokeUp, 2, {{20, 16, 50, 50}}},
      {kEffectStar, 0, {{21, 1, 20, 20}}},
      {kEffectStar, 1, {{22, 1, 25, 25}}},
      {kEffectStar, 2, {{23, 1, 30, 30}}},
      {kEffectSpark, 0, {{24, 1, 20, 20}}},
      {kEffectSpark, 1, {{25, 1, 25, 25}}},
      {kEffectSpark, 2, {{26, 1, 30, 30}}},
      {kEffectFlare, 0, {{27, 1, 20, 20}}},
      {kEffectFlare, 1, {{28, 1, 25, 25}}},
      {kEffectFlare, 2, {{29, 1, 30, 30}}},
      {kEffectCloud, 0, {{30, 1, 100, 100}}},
      {kEffectCloud, 1, {{31, 1, 100, 100}}},
      {kEffectCloud, 2, {{32, 1, 100, 100}}},
      // Rain lives 0.2 of the room's height (480), snow 0.5.
      {kEffectRain, 0, {{33, 2, 96, 96}}},
      {kEffectRain, 1, {{33, 5, 96, 96}}},
      {kEffectRain, 2, {{33, 9, 96, 96}}},
      {kEffectSnow, 0, {{34, 1, 240, 240}}},
      {kEffectSnow, 1, {{34, 3, 240, 240}}},
      {kEffectSnow, 2, {{34, 7, 240, 240}}},
  };
  return cases;
}

TEST_F(Effects, EachKindMakesItsParticlesWithTheirLivesAtEverySize) {
  // At 30 frames a second, then at 60 (f = 0.5: every life doubles).
  for (const int32_t speed : {30, 60}) {
    SetRoom(speed, speed, 640, 480);
    const int32_t scale = speed / 30;
    for (const KindCase& c : KindCases()) {
      for (const int32_t size : c.size == 1 ? std::vector<int32_t>{1, 5, -3} : std::vector<int32_t>{c.size}) {
        const std::string what = "kind " + std::to_string(c.kind) + " size " + std::to_string(size) + " at " +
                                 std::to_string(speed);
        Effect_Clear();
        Effect_Create(false, c.kind, 200, 150, size, 0x00FFFF);
        ASSERT_TRUE(ParticleSystem_Exists(Effect_AboveSystem())) << what;
        const auto seen = ByType(Effect_AboveSystem());
        EXPECT_EQ(seen.size(), c.made.size()) << what;
        EXPECT_EQ(Particles_Count(Effect_BelowSystem()), 0) << what;
        for (const MadeType& m : c.made) {
          const int32_t t = Effect_Type(m.index);
          const ParticleType* type = ParticleType_Data(t);
          ASSERT_NE(type, nullptr) << what;
          EXPECT_EQ(type->life_min, m.life_min * scale) << what;
          EXPECT_EQ(type->life_max, m.life_max * scale) << what;
          const auto it = seen.find(t);
          ASSERT_NE(it, seen.end()) << what << " type " << m.index;
          EXPECT_EQ(it->second.count, m.count) << what << " type " << m.index;
          // Lives run from the least to below the greatest (truncated draws).
          EXPECT_GE(it->second.life_lo, m.life_min * scale) << what;
          EXPECT_LE(it->second.life_hi, m.life_max > m.life_min ? m.life_max * scale - 1 : m.life_min * scale) << what;
        }
      }
    }
  }
}

TEST_F(Effects, TheTypesAreMadeOnceAndTheSystemsSitBelowAndAbove) {
  EXPECT_EQ(Effect_BelowSystem(), -1);
  EXPECT_EQ(Effect_Type(0), -1);
  const int32_t before = ParticleType_Create();  // a game's own type comes first
  Effect_Create(true, kEffectRing, 10, 10, 1, 0xFF);
  const int32_t below = Effect_BelowSystem(), above = Effect_AboveSystem();
  ASSERT_TRUE(ParticleSystem_Exists(below));
  ASSERT_TRUE(ParticleSystem_Exists(above));
  EXPECT_EQ(ParticleSystem_Data(below)->depth, kEffectBelowDepth);
  EXPECT_EQ(ParticleSystem_Data(above)->depth, kEffectAboveDepth);
  EXPECT_EQ(Particles_Count(below), 1);
  EXPECT_EQ(Particles_Count(above), 0);
  for (int32_t i = 0; i < kEffectTypeCount; ++i) EXPECT_EQ(Effect_Type(i), before + 1 + i) << i;
  EXPECT_EQ(ParticleType_Count(), before + 1 + kEffectTypeCount);

  // More effects make no more types; a kind out of range makes nothing.
  Effect_Create(false, kEffectStar, 10, 10, 0, 0xFF);
  Effect_Create(false, -1, 10, 10, 0, 0xFF);
  Effect_Create(false, kEffectKindCount, 10, 10, 0, 0xFF);
  EXPECT_EQ(ParticleType_Count(), before + 1 + kEffectTypeCount);
  EXPECT_EQ(Particles_Count(above), 1);

  // A system the game destroyed is made again by the next effect, at its depth.
  ParticleSystem_Destroy(above);
  Effect_Create(false, kEffectStar, 10, 10, 0, 0xFF);
  ASSERT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
  EXPECT_EQ(ParticleSystem_Data(Effect_AboveSystem())->depth, kEffectAboveDepth);
  EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 1);

  Effect_Clear();
  EXPECT_EQ(Particles_Count(below), 0);
  EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 0);
  EXPECT_TRUE(ParticleSystem_Exists(below)) << "clearing keeps the systems";
}

TEST_F(Effects, ClearingBeforeAnyEffectDoesNothing) {
  const int32_t mine = ParticleSystem_Create();
  const int32_t type = ParticleType_Create();
  Particles_Create(mine, 0, 0, type, 3);
  Effect_Clear();
  EXPECT_EQ(Particles_Count(mine), 3) << "a system of the game is not an effect system";
  EXPECT_EQ(Effect_BelowSystem(), -1);
}

TEST_F(Effects, SettingsOfTheKinds) {
  SetRoom(60, 60, 640, 480);  // f = 0.5
  Effect_Create(false, kEffectExplosion, 100, 80, 0, 0x0000FF);
  const ParticleSystem* ps = ParticleSystem_Data(Effect_AboveSystem());
  ASSERT_NE(ps, nullptr);
  const int32_t fire = Effect_Type(0), core = Effect_Type(1);
  for (const Particle& p : ps->particles) {
    if (p.type == fire) {
      // Small explosion at f = 0.5: lives 20 to 30 steps, speed 1.
      EXPECT_GE(p.life, 20);
      EXPECT_LT(p.life, 30);
      EXPECT_EQ(p.speed, 1.0f);
      EXPECT_EQ(p.colour, 0x0000FF);
      EXPECT_EQ(p.alpha, 0.6f);
    } else {
      EXPECT_EQ(p.type, core);
      EXPECT_EQ(p.colour, 0) << "the explosion's core is black";
      EXPECT_EQ(p.life, 30);
    }
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, 80.0f);
  }
  const ParticleType* t = ParticleType_Data(fire);
  EXPECT_EQ(t->shape, 10);
  EXPECT_EQ(t->speed_incr, -0.05f);
  EXPECT_EQ(t->size_incr, 0.025f);
  EXPECT_EQ(t->alpha[1], 0.3f);

  // The small star's size range runs backwards: always 0.4.
  Effect_Clear();
  for (int32_t i = 0; i < 5; ++i) Effect_Create(false, kEffectStar, 0, 0, 0, 0xFFFFFF);
  for (const Particle& p : ParticleSystem_Data(Effect_AboveSystem())->particles) EXPECT_EQ(p.size, 0.4f);

  // Ellipse and cloud are squashed; the cloud fades in and out.
  Effect_Create(false, kEffectEllipse, 0, 0, 2, 0xFFFFFF);
  Effect_Create(false, kEffectCloud, 0, 0, 2, 0xFFFFFF);
  EXPECT_EQ(ParticleType_Data(Effect_Type(11))->yscale, 0.5f);
  EXPECT_EQ(ParticleType_Data(Effect_Type(11))->size_incr, 0.3f);
  const ParticleType* cloud = ParticleType_Data(Effect_Type(32));
  EXPECT_EQ(cloud->yscale, 0.5f);
  EXPECT_EQ(cloud->size_min, 8.0f);
  EXPECT_EQ(cloud->alpha[0], 0.0f);
  EXPECT_EQ(cloud->alpha[1], 0.3f);
  EXPECT_EQ(cloud->alpha[2], 0.0f);

  // One firework type for every size: a large one after a small one changes the
  // gravity the small one's sparks feel.
  Effect_Create(false, kEffectFirework, 0, 0, 0, 0xFFFFFF);
  EXPECT_EQ(ParticleType_Data(Effect_Type(13))->grav_amount, 0.05f);
  Effect_Create(false, kEffectFirework, 0, 0, 2, 0xFFFFFF);
  EXPECT_EQ(ParticleType_Data(Effect_Type(13))->grav_amount, 0.085f);
  EXPECT_EQ(ParticleType_Data(Effect_Type(13))->grav_dir, 270.0f);

  // Rain falls along its lines; snow drifts with a wiggle.
  Effect_Create(false, kEffectRain, 0, 0, 1, 0xFFFFFF);
  Effect_Create(false, kEffectSnow, 0, 0, 1, 0xFFFFFF);
  const ParticleType* rain = ParticleType_Data(Effect_Type(33));
  EXPECT_TRUE(rain->ang_relative);
  EXPECT_EQ(rain->speed_min, 3.5f);
  EXPECT_EQ(rain->dir_min, 260.0f);
  EXPECT_EQ(rain->alpha[2], 0.4f);
  const ParticleType* snow = ParticleType_Data(Effect_Type(34));
  EXPECT_EQ(snow->shape, 13);
  EXPECT_EQ(snow->dir_wiggle, 20.0f);
  EXPECT_EQ(snow->speed_max, 1.5f);
}

TEST_F(Effects, ATypeIsSetAnewOnEveryEffect) {
  Effect_Create(false, kEffectRing, 0, 0, 0, 0xFFFFFF);
  const int32_t ring = Effect_Type(6);
  // A game that found the type's number and changed it.
  ParticleType_Gravity(ring, 3, 90);
  ParticleType_Colour2(ring, 0xFF0000, 0x00FF00);
  Effect_Create(false, kEffectRing, 0, 0, 0, 0xFFFFFF);
  const ParticleType* t = ParticleType_Data(ring);
  EXPECT_EQ(t->grav_amount, 0.0f);
  EXPECT_EQ(t->colour_mode, 0);
  EXPECT_EQ(t->shape, 6);
}

// Entering a room clears the effects, below and above the instances.
TEST_F(Effects, ClearingEmptiesBothSystems) {
  Effect_Create(true, kEffectCloud, 0, 0, 0, 0xFFFFFF);
  Effect_Create(false, kEffectCloud, 0, 0, 0, 0xFFFFFF);
  ASSERT_EQ(Particles_Count(Effect_BelowSystem()) + Particles_Count(Effect_AboveSystem()), 2);
  Effect_Clear();
  EXPECT_EQ(Particles_Count(Effect_BelowSystem()) + Particles_Count(Effect_AboveSystem()), 0);
}

// The three built-ins as scripts call them: kind and size round halves to even.
TEST_F(Effects, TheBuiltinsReachTheEffects) {
  InitParticleFunctions();
  auto call = [](const char* name, std::vector<double> reals) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    const FunctionEntry* entry = Function_Entry(id);
    ASSERT_EQ(entry->argument_count, static_cast<int32_t>(reals.size())) << name;
    std::vector<GameValue> args;
    for (double d : reals) args.push_back(Value_Real(d));
    GameValue result = Value_Real(0);
    entry->routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  };
  call("effect_create_below", {0.5, 10.5, 20.25, 1.5, 255});  // explosion, large
  const ParticleSystem* below = ParticleSystem_Data(Effect_BelowSystem());
  ASSERT_NE(below, nullptr);
  ASSERT_EQ(below->particles.size(), 21u);
  EXPECT_EQ(below->particles[0].type, Effect_Type(4));
  EXPECT_EQ(below->particles[0].x, 10.5f);
  EXPECT_EQ(below->particles[0].y, 20.25f);
  EXPECT_EQ(below->particles[0].colour, 255);
  call("effect_create_above", {2.5, 0, 0, 0.5, 0});  // ellipse, small
  EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 1);
  EXPECT_EQ(ParticleSystem_Data(Effect_AboveSystem())->particles[0].type, Effect_Type(9));
  call("effect_clear", {});
  EXPECT_EQ(Particles_Count(Effect_BelowSystem()), 0);
  EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 0);
}

// The scatter of smoke and the spread of rain and snow, replayed from the same
// seed: each particle's own position draws, then its initialisation's.
TEST_F(Effects, ScatterAndSpreadFollowTheDrawOrder) {
  struct Case {
    int32_t kind, size, count, spread;
  } const cases[] = {{kEffectSmoke, 0, 6, 10},   {kEffectSmokeUp, 1, 11, 30}, {kEffectSmoke, 2, 16, 60},
                     {kEffectRain, 2, 9, 0},     {kEffectSnow, 1, 3, 0}};
  Effect_Prepare();
  for (const Case& c : cases) {
    Effect_Clear();
    Random_SetSeed(1234);
    Effect_Create(false, c.kind, 300, 200, c.size, 0xFFFFFF);
    const ParticleSystem* ps = ParticleSystem_Data(Effect_AboveSystem());
    ASSERT_EQ(static_cast<int32_t>(ps->particles.size()), c.count) << c.kind;
    Random_SetSeed(1234);
    for (int32_t i = 0; i < c.count; ++i) {
      float x, y;
      if (c.spread) {
        const auto ry = static_cast<float>(Random_Int(c.spread));
        const auto rx = static_cast<float>(Random_Int(c.spread));
        x = 300 - static_cast<float>(c.spread / 2) + rx;
        y = 200 - static_cast<float>(c.spread / 2) + ry;
        EXPECT_GE(x, 300 - c.spread / 2) << c.kind;
        EXPECT_LT(x, 300 + c.spread / 2) << c.kind;
      } else {
        const double ry = Random_Real(20), rx = Random_Real(1);
        x = static_cast<float>(rx * 1.2 * 640) + (c.kind == kEffectSnow ? -60.0f : 0.0f);
        y = static_cast<float>(ry - 30);
        EXPECT_LT(y, -10.0f);
      }
      Particle skipped;
      Particle_Initialise(x, y, ps->particles[static_cast<size_t>(i)].type, &skipped);
      EXPECT_EQ(ps->particles[static_cast<size_t>(i)].x, x) << c.kind << " particle " << i;
      EXPECT_EQ(ps->particles[static_cast<size_t>(i)].y, y) << c.kind << " particle " << i;
      EXPECT_EQ(ps->particles[static_cast<size_t>(i)].seed, skipped.seed) << c.kind << " particle " << i;
    }
  }
}

}  // namespace
