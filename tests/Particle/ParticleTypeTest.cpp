// Particle types: the table, a new particle's start, and its alpha, colour
// and size over its life.
#include <cmath>

#include "Particle/ParticleInternal.h"
#include "ParticleFixture.h"

namespace {

using ParticleTypes = ParticleTest;

TEST_F(ParticleTypes, ADestroyedSlotIsReusedAndBadNumbersChangeNothing) {
  const int32_t a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  ParticleType_Life(b, 5, 6);
  ParticleType_Destroy(b);
  EXPECT_FALSE(ParticleType_Exists(b));
  ParticleType_Life(b, 7, 8);  // a destroyed type takes no settings
  // The slot's data can still be read after destruction and shows the default life of 100, neither
  // the 5 set before nor the 7 tried after.
  EXPECT_EQ(ParticleType_Data(b)->life_min, 100);
  // Three types were made, so 3 is the first number past the end.
  for (int32_t bad : {-1, 3, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(ParticleType_Exists(bad)) << bad;
    ParticleType_Life(bad, 1, 1);
    ParticleType_Destroy(bad);
  }
  EXPECT_EQ(ParticleType_Create(), b);  // the destroyed one's number
  EXPECT_EQ(ParticleType_Data(b)->life_min, 100);
  // The gap at 1 is filled by now, so this create extends the table.
  EXPECT_EQ(ParticleType_Create(), 3);
  EXPECT_EQ(ParticleType_Count(), 4);
}

TEST_F(ParticleTypes, AShapeClearsTheSpriteButASpriteKeepsTheShape) {
  const int32_t t = ParticleType_Create();
  ParticleType_Shape(t, 7);
  // The shape set before stays stored beneath the sprite. In the other direction, setting a shape
  // puts the sprite back to -1.
  ParticleType_Sprite(t, 3, false, true, true);
  EXPECT_EQ(ParticleType_Data(t)->shape, 7);
  EXPECT_EQ(ParticleType_Data(t)->sprite, 3);
  EXPECT_FALSE(ParticleType_Data(t)->animate);
  ParticleType_Shape(t, 2);
  EXPECT_EQ(ParticleType_Data(t)->sprite, -1);
  EXPECT_EQ(ParticleType_Data(t)->shape, 2);
}

// alpha at an age of a life, by the type's three alphas.
TEST_F(ParticleTypes, AlphaOverLife) {
  struct Case {
    // The first half of the life blends a1 into a2, the second half a2 into a3. At age 25 of 100
    // the first blend is half done: 1 + (0.5 - 1) x 0.5 = 0.75.
    float a1, a2, a3;
    int32_t life, age;
    float alpha;
  } cases[] = {
      {1, 0.5f, 0, 100, 25, 0.75f},  // part_type_alpha2 (1, 0): three quarters a quarter through
      {1, 0.5f, 0, 100, 0, 1},
      {1, 0.5f, 0, 100, 50, 0.5f},
      {1, 0.5f, 0, 100, 100, 0},
      {0, 0.3f, 0, 10, 5, 0.3f},     // the cloud's 0, 0.3, 0: the middle
      {0, 0.3f, 0, 10, 8, 0.12f},    // (2 - 1.6) x 0.3
      {0.2f, 0.6f, 1, 0, 3, 0.6f},   // no life: the middle alpha
  };
  for (const Case& c : cases) {
    const int32_t t = ParticleType_Create();
    ParticleType_Alpha3(t, c.a1, c.a2, c.a3);
    // The particle is filled by hand instead of through Particle_Initialise, so its age and life
    // are exactly those of the case and no random draw is involved.
    Particle p;
    p.type = t;
    // A life of 0 must not be divided by; that case takes the middle alpha whatever the age.
    p.life = c.life;
    p.age = c.age;
    Particle_UpdateAppearance(&p);
    EXPECT_NEAR(p.alpha, c.alpha, 1e-6) << c.a1 << "," << c.a2 << "," << c.a3 << " age " << c.age << "/" << c.life;
  }
  const int32_t t = ParticleType_Create();
  ParticleType_Alpha2(t, 1, 0);
  // Two alphas are stored as three, with their average in the middle: (1 + 0) / 2 = 0.5. A single
  // alpha fills the later places too.
  EXPECT_FLOAT_EQ(ParticleType_Data(t)->alpha[1], 0.5f);
  ParticleType_Alpha1(t, 0.4f);
  EXPECT_FLOAT_EQ(ParticleType_Data(t)->alpha[2], 0.4f);
}

// The colour at an age: one colour stays, two blend over the life, three
// blend through the middle colour; the ranges draw at the start only.
TEST_F(ParticleTypes, ColourOverLife) {
  struct Case {
    const char* name;
    void (*set)(int32_t t);
    int32_t life, age;
    // Colours hold red in the lowest byte, so red 0x10, green 0x20 and blue 0x30 read 0x302010.
    // Half of 0xFF is 127.5 and comes out as 0x80. Three quarters through a three-colour life is
    // halfway from the second colour to the third: 0x0000FF and 0x00FF00 give 0x008080.
    int32_t colour;
  } cases[] = {
      {"one, at the start", [](int32_t t) { ParticleType_Colour1(t, 0x123456); }, 10, 0, 0x123456},
      {"one, kept later", [](int32_t t) { ParticleType_Colour1(t, 0x123456); }, 10, 5, 0x777777},
      {"two, start", [](int32_t t) { ParticleType_Colour2(t, 0x000000, 0x0000FF); }, 10, 0, 0x000000},
      {"two, half", [](int32_t t) { ParticleType_Colour2(t, 0x000000, 0x0000FF); }, 10, 5, 0x000080},
      {"two, past the end", [](int32_t t) { ParticleType_Colour2(t, 0x000000, 0x0000FF); }, 10, 30, 0x0000FF},
      {"three, a quarter", [](int32_t t) { ParticleType_Colour3(t, 0, 0x0000FF, 0x00FF00); }, 100, 25, 0x000080},
      {"three, three quarters", [](int32_t t) { ParticleType_Colour3(t, 0, 0x0000FF, 0x00FF00); }, 100, 75,
       0x008080},
      {"three, past the end", [](int32_t t) { ParticleType_Colour3(t, 0, 0x0000FF, 0x00FF00); }, 100, 250,
       0x00FF00},
      {"rgb", [](int32_t t) { ParticleType_ColourRGB(t, 0x10, 0x10, 0x20, 0x20, 0x30, 0x30); }, 10, 0, 0x302010},
      {"hsv, grey", [](int32_t t) { ParticleType_ColourHSV(t, 0, 0, 0, 0, 200, 200); }, 10, 0, 0xC8C8C8},
      {"mix of one colour", [](int32_t t) { ParticleType_ColourMix(t, 0x405060, 0x405060); }, 10, 0, 0x405060},
  };
  for (const Case& c : cases) {
    const int32_t t = ParticleType_Create();
    c.set(t);
    Particle p;
    p.type = t;
    p.life = c.life;
    p.age = c.age;
    // None of the cases sets this grey, so finding it afterwards proves that the update left the
    // colour alone, as a single colour does after age 0.
    p.colour = 0x777777;
    Particle_UpdateColour(&p);
    EXPECT_EQ(p.colour, c.colour) << c.name;
  }
}

TEST_F(ParticleTypes, SizeGrowsByItsIncrementAndStopsAtZero) {
  const int32_t t = ParticleType_Create();
  ParticleType_Size(t, 0.5f, 0.5f, -0.3f, 0);
  Particle p;
  Particle_Initialise(0, 0, t, &p);
  EXPECT_FLOAT_EQ(p.size, 0.5f);
  // The steps go 0.5 - 0.3 = 0.2, then -0.1 held at 0, then 0 again: the size does not fall below
  // 0 and a vanished particle stays vanished.
  const float expected[] = {0.2f, 0.0f, 0.0f};
  for (float e : expected) {
    Particle_UpdateAppearance(&p);
    EXPECT_NEAR(p.size, e, 1e-6);
  }
}

TEST_F(ParticleTypes, ANewParticleDrawsItsRangesAndTruncatesItsLife) {
  const int32_t t = ParticleType_Create();
  ParticleType_Life(t, 10, 20);
  ParticleType_Speed(t, 3, 1, 0, 0);  // backwards: always the minimum
  ParticleType_Direction(t, 90, 180, 0, 0);
  bool saw10 = false, saw19 = false;
  for (int i = 0; i < 2000; ++i) {
    Particle p;
    Particle_Initialise(4, 5, t, &p);
    ASSERT_GE(p.life, 10);
    // The life is drawn as a real number from 10 up to 20 and cut to a whole one, so 19.9 becomes
    // 19. Both ends are awaited below, since a constant life would also pass these two bounds.
    ASSERT_LE(p.life, 19);
    saw10 |= p.life == 10;
    saw19 |= p.life == 19;
    ASSERT_EQ(p.speed, 3.0f);
    ASSERT_GE(p.direction, 90.0f);
    ASSERT_LT(p.direction, 180.0f);
    ASSERT_TRUE(p.alive);
    ASSERT_EQ(p.xprevious, 4.0f);
    ASSERT_EQ(p.frame_offset, 0);  // no random frame asked for
    ASSERT_GE(p.seed, 0);
    ASSERT_LT(p.seed, 100000);
  }
  EXPECT_TRUE(saw10 && saw19);
  Particle untouched;
  untouched.x = 99;
  // Type 77 does not exist. The call must return before it writes anything, so the x of 99
  // survives and the particle is not marked alive.
  Particle_Initialise(1, 1, 77, &untouched);
  EXPECT_FALSE(untouched.alive);
  EXPECT_EQ(untouched.x, 99.0f);
}

TEST_F(ParticleTypes, AFixedSeedGivesTheSameParticles) {
  const int32_t t = ParticleType_Create();
  ParticleType_Speed(t, 0, 5, 0, 0);
  ParticleType_ColourRGB(t, 0, 255, 0, 255, 0, 255);
  // The last argument asks for a random first frame; without it frame_offset would be 0 in both
  // runs and comparing it would show nothing.
  ParticleType_Sprite(t, 0, true, false, true);
  auto draw = [&] {
    // The seed is set again before each batch, so both batches take the same random numbers in the
    // same order. One more or one fewer draw per particle would still pass here but would change
    // every later particle of a seeded run.
    Random_SetSeed(77);
    std::vector<Particle> out(50);
    for (Particle& p : out) Particle_Initialise(0, 0, t, &p);
    return out;
  };
  const std::vector<Particle> a = draw(), b = draw();
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].speed, b[i].speed) << i;
    EXPECT_EQ(a[i].colour, b[i].colour) << i;
    EXPECT_EQ(a[i].frame_offset, b[i].frame_offset) << i;
    EXPECT_EQ(a[i].seed, b[i].seed) << i;
  }
  // Guards against a pass with constant output: within one batch the numbers must move on.
  EXPECT_NE(a[0].speed, a[1].speed);
}

TEST_F(ParticleTypes, RangesStayInsideAndBackwardsOnesGiveTheMinimum) {
  // The 7 is there as a distribution number outside 0 to 2; it has to keep to the range as well.
  for (int32_t distribution : {0, 1, 2, 7}) {
    for (int i = 0; i < 5000; ++i) {
      const float v = Particle_RandomRange(0, 10, distribution);
      ASSERT_GE(v, 0.0f) << distribution;
      ASSERT_LE(v, 10.0f) << distribution;
    }
    EXPECT_EQ(Particle_RandomRange(4, 4, distribution), 4.0f);
    // With the maximum below the minimum the result is the minimum, 4, and not a value between 2
    // and 4.
    EXPECT_EQ(Particle_RandomRange(4, 2, distribution), 4.0f);
  }
}

// The wiggle's triangle wave over one period.
TEST_F(ParticleTypes, WiggleIsATriangleWave) {
  struct Case {
    int32_t age, seed, period, k;
    // The phase is (age + seed x k) mod period, and w = 4 x phase / period runs from 0 to 4. Up to
    // w = 2 the value is w - 1, beyond that 3 - w: 1.8 gives 0.8 and 3.5 gives -0.5.
    float value;
  } cases[] = {
      {0, 0, 16, 1, -1}, {4, 0, 16, 1, 0}, {8, 0, 16, 1, 1}, {12, 0, 16, 1, 0}, {16, 0, 16, 1, -1},
      {0, 2, 16, 2, 0},              // the seed shifts it: (0 + 2 x 2) mod 16 = 4
      {5, 1, 20, 4, 0.8f},           // (5 + 4) mod 20 = 9: w = 1.8
      {0, 99999, 24, 3, -0.5f},      // 299997 mod 24 = 21: w = 3.5
      {INT32_MAX, 99999, 24, 3, -1.0f / 3.0f},  // no overflow: 4 mod 24
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Particle_Wiggle(c.age, c.seed, c.period, c.k), c.value, 1e-6) << c.age << " " << c.seed;
}

// The step's fixed-period wiggles give what the general one gives.
TEST_F(ParticleTypes, FixedWigglesMatchTheGeneralOne) {
  for (int32_t seed : {0, 1, 777, 99999, 2000000}) {
    // The ages at the top of int32 test the sum of age and seed x k, which no longer fits in 32
    // bits there.
    for (int32_t age : {0, 1, 5, 23, 24, 1000, INT32_MAX - 1, INT32_MAX}) {
      // The extra parentheses keep the comma in the template arguments from splitting the macro's
      // arguments. The floats are compared exactly, so both versions must round alike.
      ASSERT_EQ((ParticleWiggle<24, 3>(age, seed)), Particle_Wiggle(age, seed, 24, 3)) << age << " " << seed;
      ASSERT_EQ((ParticleWiggle<20, 4>(age, seed)), Particle_Wiggle(age, seed, 20, 4)) << age << " " << seed;
      ASSERT_EQ((ParticleWiggle<16, 2>(age, seed)), Particle_Wiggle(age, seed, 16, 2)) << age << " " << seed;
      ASSERT_EQ((ParticleWiggle<16, 1>(age, seed)), Particle_Wiggle(age, seed, 16, 1)) << age << " " << seed;
    }
  }
}

TEST_F(ParticleTypes, VelocityToDirectionOnTheScreen) {
  struct Case {
    // Screen y points down while directions turn anticlockwise from the right, so a negative vy
    // gives 90 (up), and (1, 1), right and down, gives 315.
    float vx, vy, direction, speed;
  } cases[] = {
      {1, 0, 0, 1}, {0, -2, 90, 2}, {-1, 0, 180, 1}, {0, 3, 270, 3}, {1, 1, 315, std::sqrt(2.0f)}, {-1, -1, 135,
                                                                                                      std::sqrt(2.0f)},
  };
  for (const Case& c : cases) {
    float direction = 42, speed = -1;
    Particle_VectorToDirection(c.vx, c.vy, &direction, &speed);
    EXPECT_NEAR(direction, c.direction, 1e-4) << c.vx << "," << c.vy;
    EXPECT_NEAR(speed, c.speed, 1e-6) << c.vx << "," << c.vy;
  }
  float direction = 42, speed = -1;
  // A zero vector has no angle: the speed is written as 0 while the direction variable keeps the
  // 42 it came in with.
  Particle_VectorToDirection(0, 0, &direction, &speed);
  EXPECT_EQ(speed, 0.0f);
  EXPECT_EQ(direction, 42.0f);  // a standing particle keeps its direction
}

}  // namespace
