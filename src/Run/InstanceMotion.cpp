// The setters that keep the motion and image fields consistent, and the motion
// step. Values are formed in double precision and stored as single.
#include <algorithm>
#include <cmath>

#include "Core/Value.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/InstanceMath.h"

namespace {

// Beyond this the add/subtract-360 steps would take too long (or never end).
constexpr float kAngleLoopLimit = 1.0e6f;

// A sprite the service has no information for counts as having no frames.
int32_t FrameCount(int32_t sprite) {
  SpriteMaskInfo info;
  return Services_Sprites().Info(sprite, &info) ? info.frames : 0;
}

}  // namespace

int32_t Instance_Nearest(double v) { return Real_ToInt32(Real_RoundEven(v)); }

// The distance is strict and works from both sides: 1.99995 becomes 2, while 2.001 stays as it is.
// A NaN fails the comparison and comes back unchanged.
double Instance_Snap(double v) {
  double n = Real_RoundEven(v);
  return std::fabs(v - n) < kInstanceSnap ? n : v;
}

int32_t Instance_Trunc(double v) { return Real_ToInt32(v); }

float Instance_ReduceAngle(float d) {
  if (!std::isfinite(d)) return 0.0f;
  if (std::fabs(d) < kAngleLoopLimit) {
    while (d < 0.0f) d += 360.0f;
    while (d > 360.0f) d -= 360.0f;
    // The loops let exactly 360 through, and a tiny negative angle can round up to 360 when 360 is
    // added; the remainder turns both into 0.
    return static_cast<float>(std::fmod(static_cast<double>(d), 360.0));
  }
  // Floats this large are whole numbers, so the remainder is exact.
  double r = std::fmod(static_cast<double>(d), 360.0);
  // fmod keeps the sign of its first argument: -1000000 leaves -280, which becomes 80 here.
  if (r < 0.0) r += 360.0;
  return static_cast<float>(r);
}

void Instance::SetPosition(float nx, float ny) {
  if (nx == x && ny == y) return;
  x = nx;
  y = ny;
  bbox_dirty = 1;
}

// A frame position the new sprite does not have restarts at 0. With 4 frames, 3.7 truncates to 3
// and stays, but 4.2 is reset.
void Instance::SetSpriteIndex(int32_t sprite) {
  sprite_index = sprite;
  if (Instance_Trunc(image_index) >= FrameCount(sprite)) image_index = 0.0f;
  bbox_dirty = 1;
}

void Instance::SetMaskIndex(int32_t mask) {
  if (mask == mask_index) return;
  mask_index = mask;
  bbox_dirty = 1;
}

void Instance::SetImageXScale(float value) {
  if (value == image_xscale) return;
  image_xscale = value;
  bbox_dirty = 1;
}

void Instance::SetImageYScale(float value) {
  if (value == image_yscale) return;
  image_yscale = value;
  bbox_dirty = 1;
}

void Instance::SetImageAngle(float value) {
  if (value == image_angle) return;
  image_angle = value;
  bbox_dirty = 1;
}

void Instance::SetDirection(float d) {
  direction = Instance_ReduceAngle(d);
  ComputeVelocity();
}

void Instance::SetSpeed(float s) {
  if (s == speed) return;
  speed = s;
  ComputeVelocity();
}

// Changing one component rebuilds both direction and speed from the pair, where SetSpeed and
// SetDirection go the other way and rebuild the pair.
void Instance::SetHSpeed(float v) {
  if (v == hspeed) return;
  hspeed = v;
  ComputeDirection();
}

void Instance::SetVSpeed(float v) {
  if (v == vspeed) return;
  vspeed = v;
  ComputeDirection();
}

// Adds a vector of length s to the velocity. Vertical speed is positive downward, so the sine is
// subtracted: direction 90 with s 2 lowers vspeed by 2.
void Instance::AddMotion(float dir, float s) {
  double t = static_cast<double>(dir) * kInstancePi / 180.0;
  hspeed = static_cast<float>(static_cast<double>(hspeed) + std::cos(t) * static_cast<double>(s));
  vspeed = static_cast<float>(static_cast<double>(vspeed) - std::sin(t) * static_cast<double>(s));
  ComputeDirection();
}

int32_t Instance::GetAlarm(int32_t i) const {
  return (i >= 0 && i < kInstanceAlarmCount) ? alarm[i] : -1;
}

void Instance::SetAlarm(int32_t i, int32_t value) {
  if (i >= 0 && i < kInstanceAlarmCount) alarm[i] = value;
}

int32_t Instance::GetImageNumber() const { return FrameCount(sprite_index); }

void Instance::SetPathPosition(float p) { path_position = std::clamp(p, 0.0f, 1.0f); }

void Instance::SetPathPositionPrevious(float p) { path_positionprevious = std::clamp(p, 0.0f, 1.0f); }

void Instance::SetPathSpeed(float s) { path_speed = s; }

// Derives direction and speed from the components. For hspeed 3 and vspeed 4, atan2 gives about
// 53.13 degrees, stored as 306.87 because angles run anticlockwise on a downward y axis, and speed
// becomes 5. With both components zero, direction falls to 0 and the earlier heading is lost.
void Instance::ComputeDirection() {
  if (hspeed == 0.0f) {
    direction = vspeed > 0.0f ? 270.0f : (vspeed < 0.0f ? 90.0f : 0.0f);
  } else {
    float a = static_cast<float>(std::atan2(static_cast<double>(vspeed), static_cast<double>(hspeed)) *
                                 180.0 / kInstancePi);
    direction = a <= 0.0f ? -a : static_cast<float>(360.0 - static_cast<double>(a));
  }
  // Snapping can lift 359.99995 to 360, so the remainder must come after it to keep direction
  // below 360.
  direction = static_cast<float>(Instance_Snap(direction));
  direction = static_cast<float>(std::fmod(static_cast<double>(direction), 360.0));
  double h = hspeed, v = vspeed;
  float sum = static_cast<float>(v * v + h * h);
  speed = static_cast<float>(Instance_Snap(std::sqrt(static_cast<double>(sum))));
  bbox_dirty = 1;
}

void Instance::ComputeVelocity() {
  float t = static_cast<float>(static_cast<double>(direction) * kInstancePi / 180.0);
  double s = speed;
  hspeed = static_cast<float>(std::cos(static_cast<double>(t)) * s);
  vspeed = static_cast<float>(-(std::sin(static_cast<double>(t)) * s));
  // The cosine of 90 degrees is not exactly zero in floating point. Snapping clears such
  // leftovers, so speed 4 at direction 90 gives hspeed 0 and vspeed -4.
  hspeed = static_cast<float>(Instance_Snap(hspeed));
  vspeed = static_cast<float>(Instance_Snap(vspeed));
  bbox_dirty = 1;
}

void Instance::ApplyFrictionGravity() {
  if (friction != 0.0f) {
    double s = speed, f = friction;
    // Friction pulls speed toward zero from either sign: with friction 0.5, 3 becomes 2.5 and -3
    // becomes -2.5. A speed of 0.3 would cross to -0.2, so it stops at 0 instead.
    float n = static_cast<float>(s > 0.0 ? s - f : s + f);
    // The components follow only a speed that changed: a still instance, or one
    // whose friction is lost in rounding, keeps its hspeed and vspeed as they are.
    if ((speed > 0.0f && n < 0.0f) || (speed < 0.0f && n > 0.0f)) {
      speed = 0.0f;
      ComputeVelocity();
    } else if (speed != 0.0f && n != speed) {
      speed = n;
      ComputeVelocity();
    }
  }
  // Gravity acts on the velocity friction has already reduced, and AddMotion then rebuilds speed
  // and direction.
  if (gravity != 0.0f) AddMotion(gravity_direction, gravity);
}
