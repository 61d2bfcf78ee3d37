// Motion setters, angle reduction, friction and gravity, alarms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InstanceFakes.h"
#include "Run/InstanceMath.h"

namespace insttest {
namespace {

// Checks how an instance keeps its two descriptions of motion in step: hspeed and vspeed on one
// side, direction and speed on the other. Setting one pair recomputes the other, and friction,
// gravity and added motion work on the same state. Angles are in degrees, counterclockwise, while
// y grows downwards, so a negative vspeed means upward motion. Further tests cover the dirty flag
// of the box, alarm bounds, path limits and the frame reset on a sprite change.
class InstanceMotion : public ::testing::Test, public InstanceFixtureBase {
 protected:
  // Members are built after the base classes and destroyed before them, so what the fixture base
  // sets up outlasts this instance.
  Instance inst{0.0f, 0.0f, 100001, -5, false};
};

// Expected values from an independent model of the single-precision rules.
struct ComponentsCase {
  const char* name;
  float hspeed, vspeed;
  float direction, speed;
};

TEST_F(InstanceMotion, DirectionAndSpeedFromComponents) {
  const ComponentsCase cases[] = {
      {"right 3 up 4", 3.0f, -4.0f, 53.13010025024414f, 5.0f},
      {"down right", 1.0f, 1.0f, 315.0f, 1.4142135381698608f},
      {"left a little down", -2.0f, 0.5f, 194.0362548828125f, 2.0615527629852295f},
      {"straight down", 0.0f, 3.0f, 270.0f, 3.0f},
      {"straight up", 0.0f, -3.0f, 90.0f, 3.0f},
      {"up left", -1.0f, -1.0f, 135.0f, 1.4142135381698608f},
      {"small", 0.1f, 0.2f, 296.5650634765625f, 0.22360679507255554f},
  };
  for (const auto& c : cases) {
    Instance i(0.0f, 0.0f, 1, -5, false);
    // Direction and speed follow from both components, so they match the case only after the
    // second setter: 3 and -4 give atan2(4, 3) = 53.13 degrees and speed 5. The components must
    // read back exactly, not as values rebuilt from a rounded angle.
    i.SetHSpeed(c.hspeed);
    i.SetVSpeed(c.vspeed);
    EXPECT_EQ(i.direction, c.direction) << c.name;
    EXPECT_EQ(i.speed, c.speed) << c.name;
    EXPECT_EQ(i.hspeed, c.hspeed) << c.name;
    EXPECT_EQ(i.vspeed, c.vspeed) << c.name;
  }
}

TEST_F(InstanceMotion, HSpeedThenVSpeedSteps) {
  inst.SetHSpeed(3.0f);
  EXPECT_EQ(inst.direction, 0.0f);
  EXPECT_EQ(inst.speed, 3.0f);
  inst.SetVSpeed(-4.0f);
  EXPECT_NEAR(inst.direction, 53.1301, 1e-4);
  EXPECT_EQ(inst.speed, 5.0f);
}

struct VelocityCase {
  const char* name;
  float direction, speed;
  float hspeed, vspeed;
};

TEST_F(InstanceMotion, ComponentsFromDirectionAndSpeed) {
  const VelocityCase cases[] = {
      {"30 degrees", 30.0f, 10.0f, 8.660253524780273f, -5.0f},
      {"45 degrees", 45.0f, 1.0f, 0.7071067690849304f, -0.7071067690849304f},
      {"135 degrees", 135.0f, 2.5f, -1.7677669525146484f, -1.7677669525146484f},
      {"200 degrees", 200.0f, 7.0f, -6.577848434448242f, 2.39414119720459f},
      {"straight up snaps", 90.0f, 2.0f, 0.0f, -2.0f},
      {"left snaps", 180.0f, 3.0f, -3.0f, 0.0f},
      {"a tenth of a degree", 0.1f, 100.0f, 99.99984741210938f, -0.17453284561634064f},
  };
  for (const auto& c : cases) {
    Instance i(0.0f, 0.0f, 1, -5, false);
    i.SetDirection(c.direction);
    // With the direction in place this gives hspeed = speed × cos and vspeed = -speed × sin, so 30
    // degrees at speed 10 yields 8.66 and -5. At 90 and 180 degrees the rounding residue must
    // become exactly 0, while the genuine -0.17 at a tenth of a degree must stay.
    i.SetSpeed(c.speed);
    EXPECT_EQ(i.hspeed, c.hspeed) << c.name;
    EXPECT_EQ(i.vspeed, c.vspeed) << c.name;
    EXPECT_EQ(i.direction, c.direction) << c.name;
  }
}

TEST_F(InstanceMotion, SettersMarkTheBoxOnlyOnChange) {
  // Cleared by hand before each group, so that a 1 seen later can only come from the setters
  // called in between.
  inst.bbox_dirty = 0;
  inst.SetPosition(0.0f, 0.0f);
  EXPECT_EQ(inst.bbox_dirty, 0) << "same position";
  inst.SetPosition(0.0f, 1.0f);
  EXPECT_EQ(inst.bbox_dirty, 1) << "moved";
  inst.bbox_dirty = 0;
  inst.SetImageXScale(1.0f);
  inst.SetImageYScale(1.0f);
  inst.SetImageAngle(0.0f);
  inst.SetMaskIndex(inst.mask_index);
  EXPECT_EQ(inst.bbox_dirty, 0) << "unchanged image fields";
  inst.SetImageAngle(10.0f);
  EXPECT_EQ(inst.bbox_dirty, 1) << "angle";
  inst.bbox_dirty = 0;
  inst.SetSpriteIndex(inst.sprite_index);
  EXPECT_EQ(inst.bbox_dirty, 1) << "sprite index marks always";
}

struct AngleCase {
  const char* name;
  float in;
  float out;
};

TEST_F(InstanceMotion, DirectionIsReducedIntoRange) {
  const float inf = std::numeric_limits<float>::infinity();
  const AngleCase cases[] = {
      {"minus 30", -30.0f, 330.0f},
      {"720", 720.0f, 0.0f},
      {"360", 360.0f, 0.0f},
      {"359.5", 359.5f, 359.5f},
      {"minus 1080.5", -1080.5f, 359.5f},
      {"ten million", 1.0e7f, 280.0f},
      {"minus ten million", -1.0e7f, 80.0f},
      {"1e20", 1.0e20f, static_cast<float>(std::fmod(static_cast<double>(1.0e20f), 360.0))},
      {"max float", std::numeric_limits<float>::max(),
       static_cast<float>(std::fmod(static_cast<double>(std::numeric_limits<float>::max()), 360.0))},
      {"infinity", inf, 0.0f},
      {"minus infinity", -inf, 0.0f},
      {"nan", std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const auto& c : cases) {
    Instance i(0.0f, 0.0f, 1, -5, false);
    // A negative remainder is shifted up by 360: -1080.5 leaves -0.5 and becomes 359.5. Infinity
    // and NaN have no usable remainder and must give 0, which keeps direction within 0 up to but
    // not including 360.
    i.SetDirection(c.in);
    EXPECT_EQ(i.direction, c.out) << c.name;
    EXPECT_GE(i.direction, 0.0f) << c.name;
    EXPECT_LT(i.direction, 360.0f) << c.name;
  }
}

TEST_F(InstanceMotion, TinyNegativeAngleStaysBelow360) {
  // In single precision -1e-10 + 360 rounds to exactly 360, so shifting a negative angle up is not
  // enough to keep the upper bound.
  float d = Instance_ReduceAngle(-1.0e-10f);
  EXPECT_GE(d, 0.0f);
  EXPECT_LT(d, 360.0f);
}

struct FrictionCase {
  const char* name;
  float speed, friction;
  float after;
};

TEST_F(InstanceMotion, FrictionStopsAtZero) {
  const FrictionCase cases[] = {
      {"half forward", 0.5f, 1.0f, 0.0f},
      {"half backward", -0.5f, 1.0f, 0.0f},
      {"slows forward", 3.0f, 1.0f, 2.0f},
      {"slows backward", -3.0f, 1.0f, -2.0f},
      {"still stays still", 0.0f, 1.0f, 0.0f},
      {"negative friction speeds up", 2.0f, -0.5f, 2.5f},
  };
  for (const auto& c : cases) {
    Instance i(0.0f, 0.0f, 1, -5, false);
    i.SetDirection(0.0f);
    i.SetSpeed(c.speed);
    i.friction = c.friction;
    // Friction pulls speed towards 0 and may not cross it: 0.5 - 1 would reverse the motion, so
    // the result is 0. At direction 0 the cosine is 1, hence hspeed must equal the new speed.
    i.ApplyFrictionGravity();
    EXPECT_EQ(i.speed, c.after) << c.name;
    EXPECT_EQ(i.hspeed, c.after) << c.name;
  }
}

TEST_F(InstanceMotion, FrictionThatChangesNoSpeedLeavesTheComponents) {
  struct Case {
    const char* name;
    float hspeed, vspeed, friction;
  } cases[] = {
      {"still instance", 0.0f, 0.0f, 1.0f},
      {"friction lost in rounding", 3.3f, 1.1f, 1.0e-9f},
  };
  for (const Case& c : cases) {
    Instance i(0.0f, 0.0f, 1, -5, false);
    i.SetHSpeed(c.hspeed);
    i.SetVSpeed(c.vspeed);
    const float speed = i.speed;
    i.friction = c.friction;
    // Near the speed of 3.48 made by 3.3 and 1.1, floats lie about 2.4e-7 apart, so subtracting
    // 1e-9 changes nothing. The components must then stay untouched, because rebuilding them could
    // alter their last bits.
    i.ApplyFrictionGravity();
    EXPECT_EQ(i.speed, speed) << c.name;
    EXPECT_EQ(i.hspeed, c.hspeed) << c.name;
    EXPECT_EQ(i.vspeed, c.vspeed) << c.name;
    // EXPECT_EQ treats -0 and 0 as equal, so the sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(i.vspeed)) << c.name << ": no -0 from a recomputation";
  }
}

TEST_F(InstanceMotion, GravityAddsMotionDownwards) {
  inst.gravity = 0.5f;  // gravity_direction defaults to 270: down
  inst.ApplyFrictionGravity();
  EXPECT_NEAR(inst.hspeed, 0.0f, 1e-6f) << "cos of the single-precision right angle is not quite 0";
  EXPECT_FLOAT_EQ(inst.vspeed, 0.5f);
  EXPECT_EQ(inst.direction, 270.0f);
  EXPECT_FLOAT_EQ(inst.speed, 0.5f);
}

TEST_F(InstanceMotion, AddMotionSumsVectors) {
  inst.AddMotion(0.0f, 3.0f);
  inst.AddMotion(90.0f, 4.0f);
  EXPECT_FLOAT_EQ(inst.hspeed, 3.0f);
  EXPECT_FLOAT_EQ(inst.vspeed, -4.0f);
  EXPECT_NEAR(inst.direction, 53.1301, 1e-3);
  EXPECT_FLOAT_EQ(inst.speed, 5.0f);
}

TEST_F(InstanceMotion, AlarmsOutsideTheRange) {
  inst.SetAlarm(12, 5);
  inst.SetAlarm(-1, 5);
  // A write outside 0 to 11 must be dropped without touching a neighbouring alarm. Reading outside
  // the range gives -1, the same as an alarm that was not set.
  for (int32_t i = 0; i < kInstanceAlarmCount; ++i) EXPECT_EQ(inst.GetAlarm(i), -1) << "alarm " << i;
  EXPECT_EQ(inst.GetAlarm(12), -1);
  EXPECT_EQ(inst.GetAlarm(-1), -1);
  inst.SetAlarm(11, 7);
  EXPECT_EQ(inst.GetAlarm(11), 7);
}

TEST_F(InstanceMotion, PathPositionIsClamped) {
  inst.SetPathPosition(1.5f);
  inst.SetPathPositionPrevious(-0.5f);
  EXPECT_EQ(inst.path_position, 1.0f);
  EXPECT_EQ(inst.path_positionprevious, 0.0f);
  inst.SetPathPosition(0.25f);
  EXPECT_EQ(inst.path_position, 0.25f);
}

TEST_F(InstanceMotion, SpriteChangeRestartsAnImageBeyondItsFrames) {
  sprites.Add(3, 8, 8, 0, 0, 4);
  sprites.Add(4, 8, 8, 0, 0, 10);
  inst.image_index = 5.5f;
  // The longer sprite comes first because the switch to the 4-frame one resets image_index to 0
  // and would leave nothing to keep.
  inst.SetSpriteIndex(4);
  EXPECT_EQ(inst.image_index, 5.5f) << "frame 5 exists in a 10-frame sprite";
  inst.SetSpriteIndex(3);
  EXPECT_EQ(inst.image_index, 0.0f) << "frame 5 is past a 4-frame sprite";
  EXPECT_EQ(inst.GetImageNumber(), 4);
  inst.SetSpriteIndex(99);
  EXPECT_EQ(inst.GetImageNumber(), 0) << "missing sprite";
}

}  // namespace
}  // namespace insttest
