// Emitters, attractors, destroyers, deflectors and changers.
#include <cmath>

#include "Base/Flags.h"
#include "ParticleFixture.h"

namespace {

using ParticleRegions = ParticleTest;

// A burst's particles by count, each inside its region's shape.
TEST_F(ParticleRegions, BurstsFillTheirShape) {
  struct Case {
    int32_t shape, distribution;
    // A plain function pointer is enough because the lambdas below capture nothing; one that
    // captured a variable would not convert to it.
    bool (*inside)(float x, float y);  // over the region 0..100 x 0..50
  } cases[] = {
      {kRegionRectangle, kDistrLinear, [](float x, float y) { return x >= 0 && x <= 100 && y >= 0 && y <= 50; }},
      {kRegionEllipse, kDistrLinear,
       [](float x, float y) {
         const float nx = (x - 50) / 50, ny = (y - 25) / 25;
         // Each offset from the centre is divided by the half width 50 or the half height 25,
         // which puts the rim at 1: (50, 0) gives 0 + 1 = 1 and passes, the corner (0, 0) gives 1
         // + 1 = 2 and fails. The extra 0.0001 absorbs float rounding for points on the rim.
         return nx * nx + ny * ny <= 1.0001f;
       }},
      {kRegionDiamond, kDistrGaussian,
       [](float x, float y) { return std::fabs(x - 50) / 50 + std::fabs(y - 25) / 25 <= 1.0001f; }},
      {kRegionLine, kDistrInvGaussian, [](float x, float y) { return std::fabs(y - x * 0.5f) < 1e-3f; }},
      {kRegionEllipse, kDistrInvGaussian,
       [](float x, float y) {
         const float nx = (x - 50) / 50, ny = (y - 25) / 25;
         return nx * nx + ny * ny <= 1.0001f;
       }},
  };
  for (const Case& c : cases) {
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    const int32_t e = Emitter_Create(s);
    Emitter_Region(s, e, 0, 100, 0, 50, c.shape, c.distribution);
    Emitter_Burst(s, e, t, 500);
    // The count is asserted first because the loop below would pass on an empty list without
    // testing a position. No update runs in between, so the positions are those the burst gave.
    ASSERT_EQ(Particles_Count(s), 500) << c.shape << "/" << c.distribution;
    for (const Particle& p : ParticleSystem_Data(s)->particles)
      ASSERT_TRUE(c.inside(p.x, p.y)) << c.shape << "/" << c.distribution << " at " << p.x << "," << p.y;
  }
}

TEST_F(ParticleRegions, ARegionWithoutWidthEmitsOnItsLine) {
  const int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), e = Emitter_Create(s);
  // Left and right are both 30, so x can come out only as 30 and is compared below without a
  // tolerance.
  Emitter_Region(s, e, 30, 30, 0, 10, kRegionRectangle, kDistrLinear);
  Emitter_Burst(s, e, t, 20);
  ASSERT_EQ(Particles_Count(s), 20);
  for (const Particle& p : ParticleSystem_Data(s)->particles) EXPECT_EQ(p.x, 30.0f);
  // The same region neither destroys, deflects nor changes.
  const int32_t d = Destroyer_Create(s);
  // The particles stand exactly on x = 30, the destroyer's left and right edge, and all 20 still
  // outlive the step.
  Destroyer_Region(s, d, 30, 30, 0, 10, kRegionRectangle);
  ParticleSystem_Update(s);
  EXPECT_EQ(Particles_Count(s), 20);
}

TEST_F(ParticleRegions, StreamsAndBurstsByCount) {
  struct Case {
    // A positive number is made in full on each step or burst, so 5 over 4 steps gives 20. Zero
    // makes none, and -n makes one particle with a chance of one in n.
    int32_t number;
    int32_t steps;
    // For 3000 tries at one in three the standard deviation is about 26, so bounds 130 either side
    // of 1000 lie about five deviations out. Tighter ones would let the test fail by chance.
    int32_t low, high;  // particles after the steps
  } cases[] = {
      {5, 4, 20, 20},
      {0, 4, 0, 0},
      {-3, 3000, 870, 1130},  // one in three: 1000 expected
  };
  for (const Case& c : cases) {
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), e = Emitter_Create(s);
    // The life must outlast the longest case of 3000 steps; particles dying on the way would lower
    // the count.
    ParticleType_Life(t, 100000, 100000);
    Emitter_Region(s, e, 0, 10, 0, 10, kRegionRectangle, kDistrLinear);
    Emitter_Stream(s, e, t, c.number);
    for (int i = 0; i < c.steps; ++i) ParticleSystem_Update(s);
    EXPECT_GE(Particles_Count(s), c.low) << c.number;
    EXPECT_LE(Particles_Count(s), c.high) << c.number;
    // The streamed particles go so that the bursts count from zero. The emitter keeps its stream,
    // but that runs only in an update and none follows, so the same bounds serve both ways of
    // emitting.
    Particles_Clear(s);
    for (int i = 0; i < c.steps; ++i) Emitter_Burst(s, e, t, c.number);
    EXPECT_GE(Particles_Count(s), c.low) << "burst " << c.number;
    EXPECT_LE(Particles_Count(s), c.high) << "burst " << c.number;
  }
}

TEST_F(ParticleRegions, ABurstStopsAtTheLimitAndAMissingTypeIsSaidOnce) {
  Flags_Process().particle_limit = 300;
  const int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), e = Emitter_Create(s);
  Emitter_Region(s, e, 0, 10, 0, 10, kRegionEllipse, kDistrLinear);
  // The largest int32 asks for far more than fits. The burst has to end at the 300 places there
  // are instead of counting through the whole number.
  Emitter_Burst(s, e, t, INT32_MAX);
  EXPECT_EQ(Particles_Count(s), 300);
  // Whatever the full burst logged is dropped here, so the exact comparison below sees the second
  // burst alone.
  log_.clear();
  Emitter_Burst(s, e, t + 1, 1000000);
  EXPECT_EQ(log_, "part_particles_create :: particle type does not exist!\n");
  EXPECT_EQ(Particles_Count(s), 300);
}

TEST_F(ParticleRegions, ObjectsAreNumberedPerSystemAndReused) {
  using Create = int32_t (*)(int32_t);
  using Destroy = void (*)(int32_t, int32_t);
  using Exists = bool (*)(int32_t, int32_t);
  // The five kinds of object share the same signatures, so one table of function pointers runs a
  // single script over them all.
  struct Case {
    const char* name;
    Create create;
    Destroy destroy;
    Exists exists;
    void (*destroy_all)(int32_t);
  } cases[] = {
      {"emitter", Emitter_Create, Emitter_Destroy, Emitter_Exists, Emitter_DestroyAll},
      {"attractor", Attractor_Create, Attractor_Destroy, Attractor_Exists, Attractor_DestroyAll},
      {"destroyer", Destroyer_Create, Destroyer_Destroy, Destroyer_Exists, Destroyer_DestroyAll},
      {"deflector", Deflector_Create, Deflector_Destroy, Deflector_Exists, Deflector_DestroyAll},
      {"changer", Changer_Create, Changer_Destroy, Changer_Exists, Changer_DestroyAll},
  };
  for (const Case& c : cases) {
    const int32_t s = ParticleSystem_Create();
    EXPECT_EQ(c.create(s), 0) << c.name;
    EXPECT_EQ(c.create(s), 1) << c.name;
    EXPECT_TRUE(c.exists(s, 1)) << c.name;
    // Freeing number 0 while 1 is still in use leaves a gap at the front. The next create has to
    // fill that gap and return 0, not append a 2.
    c.destroy(s, 0);
    EXPECT_FALSE(c.exists(s, 0)) << c.name;
    EXPECT_FALSE(c.exists(s, 2)) << c.name;
    EXPECT_FALSE(c.exists(s, -1)) << c.name;
    EXPECT_EQ(c.create(s), 0) << c.name;
    c.destroy_all(s);
    EXPECT_FALSE(c.exists(s, 1)) << c.name;
    // With number 1 gone as well, numbering starts from 0 again.
    EXPECT_EQ(c.create(s), 0) << c.name;
    ParticleSystem_Destroy(s);
    EXPECT_EQ(c.create(s), -1) << c.name;  // a destroyed system
    EXPECT_FALSE(c.exists(s, 0)) << c.name;
  }
}

TEST_F(ParticleRegions, AttractorsPull) {
  struct Case {
    const char* name;
    float force, distance;
    int32_t kind;
    bool additive;
    // The second step starts nearer the attractor and so pulls a little harder: the linear case
    // adds 2 x 51 / 100 = 1.02 and reaches 2.02, the quadratic one adds 4 x 0.51 x 0.51 = 1.04 and
    // reaches 2.04. The tolerance of 0.06 covers this.
    float x_after_one, x_after_two;  // a particle at 0 with the attractor at 50
  } cases[] = {
      {"linear, displacing", 2, 100, kForceLinear, false, 1, 2},        // 2 x (100 - 50) / 100
      {"constant, additive", 2, 100, kForceConstant, true, 2, 6},       // speed 2, then 4
      {"quadratic, displacing", 4, 100, kForceQuadratic, false, 1, 2},  // 4 x 0.25
      {"out of reach", 2, 40, kForceConstant, true, 0, 0},
      {"no force", 0, 100, kForceConstant, true, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    const int32_t a = Attractor_Create(s);
    Attractor_Position(s, a, 50, 0);
    // Displacing moves the particle by the force and leaves no speed behind. Additive puts the
    // force into the speed, which builds up: 2 in the first step and 4 in the second bring x to 2
    // and then 6.
    Attractor_Force(s, a, c.force, c.distance, c.kind, c.additive);
    Particles_Create(s, 0, 0, t, 1);
    ParticleSystem_Update(s);
    EXPECT_NEAR(ParticleSystem_Data(s)->particles[0].x, c.x_after_one, 0.03) << c.name;
    ParticleSystem_Update(s);
    EXPECT_NEAR(ParticleSystem_Data(s)->particles[0].x, c.x_after_two, 0.06) << c.name;
    EXPECT_NEAR(ParticleSystem_Data(s)->particles[0].y, 0.0f, 1e-4) << c.name;
  }
}

TEST_F(ParticleRegions, DeflectorsBounceAndBrake) {
  struct Case {
    int32_t kind;
    float direction, friction;
    // A vertical bounce turns the direction d into 360 - d, a horizontal one into 180 - d, brought
    // back into 0 to 360. Friction is subtracted from the speed and stops at 0: 0.5 - 0.2 = 0.3,
    // but 0.5 - 1 gives 0. The position still shows the full 0.5 travelled the other way from the
    // start, so friction does not shorten the bounce itself.
    float x, y, new_direction, speed;
  } cases[] = {
      {kDeflectVertical, 270, 1, 0, -0.5f, 90, 0},      // speed 0.5 stopped by friction 1
      {kDeflectHorizontal, 0, 0.2f, -0.5f, 0, 180, 0.3f},
      {kDeflectHorizontal, 200, 0, 0.5f, 0, 340, 0.5f},  // 180 - 200 + 360
  };
  for (const Case& c : cases) {
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Speed(t, 0.5f, 0.5f, 0, 0);
    ParticleType_Direction(t, c.direction, c.direction, 0, 0);
    const int32_t d = Deflector_Create(s);
    Deflector_Region(s, d, -1, 1, -1, 1);
    Deflector_Kind(s, d, c.kind);
    Deflector_Friction(s, d, c.friction);
    Particles_Create(s, 0, 0, t, 1);
    ParticleSystem_Update(s);
    const Particle& p = ParticleSystem_Data(s)->particles[0];
    EXPECT_NEAR(p.speed, c.speed, 1e-6) << c.kind << " " << c.direction;
    EXPECT_NEAR(p.direction, c.new_direction, 1e-4) << c.kind << " " << c.direction;
    // The slanted direction 200 moves along both axes, so for that case only speed and direction
    // are compared.
    if (c.direction == 270 || c.direction == 0) {
      EXPECT_NEAR(p.x, c.x, 1e-5) << c.kind << " " << c.direction;
      EXPECT_NEAR(p.y, c.y, 1e-5) << c.kind << " " << c.direction;
    }
  }
}

TEST_F(ParticleRegions, DestroyersByShape) {
  struct Case {
    int32_t shape;
    float x, y;
    bool destroyed;
  } cases[] = {
      {kRegionEllipse, 50, 50, true},    {kRegionEllipse, 2, 2, false},  {kRegionDiamond, 50, 90, true},
      {kRegionDiamond, 90, 90, false},   {kRegionRectangle, 2, 2, true}, {kRegionLine, 50, 50, false},
      {kRegionRectangle, 101, 50, false},
  };
  for (const Case& c : cases) {
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    const int32_t d = Destroyer_Create(s);
    // With centre 50 and half sizes 50, the point (2, 2) measures 0.96 squared twice, about 1.84,
    // and lies outside the ellipse. For the diamond (50, 90) gives 0 + 0.8, inside, and (90, 90)
    // gives 0.8 + 0.8, outside. The line shape destroys nothing, not even a particle on its
    // diagonal.
    Destroyer_Region(s, d, 0, 100, 0, 100, c.shape);
    Particles_Create(s, c.x, c.y, t, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(Particles_Count(s), c.destroyed ? 0 : 1) << c.shape << " at " << c.x << "," << c.y;
  }
}

TEST_F(ParticleRegions, ChangersByKind) {
  struct Case {
    int32_t kind;
    // The three flags say which group of values is taken afresh from the new type. The type number
    // itself changes for each kind.
    bool new_life, new_look, new_motion;
  } cases[] = {
      {kChangeAll, true, true, true},
      {kChangeShape, false, true, false},
      {kChangeMotion, false, false, true},
  };
  for (const Case& c : cases) {
    const int32_t s = ParticleSystem_Create(), from = ParticleType_Create(), to = ParticleType_Create();
    ParticleType_Life(from, 50, 50);
    ParticleType_Colour1(from, 0x111111);
    ParticleType_Size(from, 1, 1, 0, 0);
    ParticleType_Speed(from, 1, 1, 0, 0);
    ParticleType_Life(to, 500, 500);
    ParticleType_Colour1(to, 0x222222);
    ParticleType_Size(to, 3, 3, 0, 0);
    ParticleType_Speed(to, 0, 0, 0, 0);
    ParticleType_Direction(to, 90, 90, 0, 0);
    const int32_t k = Changer_Create(s);
    Changer_Region(s, k, 0, 100, 0, 100, kRegionRectangle);
    Changer_Types(s, k, from, to);
    Changer_Kind(s, k, c.kind);
    Particles_Create(s, 10, 10, from, 1);
    ParticleSystem_Update(s);
    const Particle& p = ParticleSystem_Data(s)->particles[0];
    EXPECT_EQ(p.type, to) << c.kind;
    EXPECT_EQ(p.life, c.new_life ? 500 : 50) << c.kind;
    // A new life starts again at age 0. Otherwise the particle keeps the age of 1 it reached
    // earlier in this same step.
    EXPECT_EQ(p.age, c.new_life ? 0 : 1) << c.kind;
    // A type with one colour sets it only at age 0. After a change of motion alone the age is 1,
    // so the old colour survives the appearance pass that follows.
    EXPECT_EQ(p.colour, c.new_look ? 0x222222 : 0x111111) << c.kind;
    EXPECT_EQ(p.size, c.new_look ? 3.0f : 1.0f) << c.kind;
    EXPECT_EQ(p.speed, c.new_motion ? 0.0f : 1.0f) << c.kind;
    EXPECT_FLOAT_EQ(p.x, 11.0f) << c.kind;  // changed where it stood after the move
  }
}

TEST_F(ParticleRegions, AChangerToAMissingTypeChangesNothing) {
  const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  const int32_t k = Changer_Create(s);
  Changer_Region(s, k, 0, 100, 0, 100, kRegionRectangle);
  // Only one type has been made, so number 9 does not exist.
  Changer_Types(s, k, t, 9);
  Particles_Create(s, 10, 10, t, 1);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_Data(s)->particles[0].type, t);
  // The rest of the step still ran: the particle aged as usual.
  EXPECT_EQ(ParticleSystem_Data(s)->particles[0].age, 1);
}

}  // namespace
