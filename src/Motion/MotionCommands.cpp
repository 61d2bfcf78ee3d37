/*
 * Moves one instance at a time: snapping, contact moves, bounces and goal-seeking steps. Places
 * are tested through Free or Command_PlanFree, and results go back through the instance's own
 * setters. The potential planner reads its limits from the settings shared in Motion_State. The
 * two path commands run the step planners on the real instance, record where it goes, and put it
 * back before they return.
 */
#include "Motion/MotionCommands.h"

#include <cmath>

#include "Core/Value.h"
#include "Motion/MotionState.h"
#include "Path/Path.h"
#include "Room/Command.h"
#include "Run/Instance.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kDefaultSteps = 1000;

PotentialSettings& Potential() { return Motion_State().potential; }

bool Free(Instance* inst, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(inst, x, y) : Command_PlaceFree(inst, x, y);
}

// The single-precision unit step of a direction in degrees.
void UnitStep(float direction, float* dx, float* dy) {
  // Screen y grows downwards, hence the minus on the sine: direction 90 gives dx near 0 and dy =
  // -1, a step up.
  const float radians = static_cast<float>(static_cast<double>(direction) * kPi / 180.0);
  *dx = static_cast<float>(std::cos(radians));
  *dy = static_cast<float>(-std::sin(radians));
}

// A positive maxdist that rounds to 0, such as 0.3, gives no steps at all; only zero or less
// selects the default.
int32_t StepCount(float maxdist) {
  return maxdist <= 0.0f ? kDefaultSteps : Real_ToInt32(Real_RoundEven(maxdist));
}

// The differences are taken in double and narrowed once at the end, so large coordinates lose less
// precision.
float Distance(const Instance* inst, float x, float y) {
  const double dx = static_cast<double>(x) - inst->x, dy = static_cast<double>(y) - inst->y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Turns the instance towards the place and moves it there.
void StepTo(Instance* inst, float x, float y) {
  // The direction is worked out before the move; afterwards both points would coincide and the
  // answer would be 0.
  inst->SetDirection(Command_PointDirection(inst->x, inst->y, x, y));
  inst->SetPosition(x, y);
}

}  // namespace

void Command_MoveSnap(Instance* inst, float hsnap, float vsnap) {
  if (!inst) return;
  float x = inst->x, y = inst->y;
  // With hsnap 16, x = 37 becomes round(2.3125) * 16 = 32. An axis whose snap is zero or negative
  // keeps its value.
  if (hsnap > 0.0f) x = static_cast<float>(Real_RoundEven(static_cast<double>(x) / hsnap) * hsnap);
  if (vsnap > 0.0f) y = static_cast<float>(Real_RoundEven(static_cast<double>(y) / vsnap) * vsnap);
  inst->SetPosition(x, y);
}

void Command_MoveTowardsPoint(Instance* inst, float x, float y, float speed) {
  if (!inst) return;
  // The offset to the point is set first, and SetSpeed comes last so that the requested speed has
  // the final word over the distance.
  inst->SetHSpeed(x - inst->x);
  inst->SetVSpeed(y - inst->y);
  inst->SetSpeed(speed);
}

void Command_MoveContact(Instance* inst, float direction, float maxdist, bool all) {
  if (!inst || !Free(inst, inst->x, inst->y, all)) return;
  float dx, dy;
  UnitStep(direction, &dx, &dy);
  const int32_t steps = StepCount(maxdist);
  for (int32_t i = 0; i < steps; ++i) {
    // The next place is tested before the move, so the instance is never put on a place that
    // failed the test.
    const float nx = inst->x + dx, ny = inst->y + dy;
    if (!Free(inst, nx, ny, all)) break;
    inst->SetPosition(nx, ny);
  }
}

bool Command_MoveOutside(Instance* inst, float direction, float maxdist, bool all) {
  if (!inst) return false;
  if (Free(inst, inst->x, inst->y, all)) return true;
  float dx, dy;
  UnitStep(direction, &dx, &dy);
  const int32_t steps = StepCount(maxdist);
  for (int32_t i = 0; i < steps; ++i) {
    // Here the move comes before the test, since the starting place is known to be taken. When the
    // steps run out the instance stays at the last place tried; it is not put back.
    inst->SetPosition(inst->x + dx, inst->y + dy);
    if (Free(inst, inst->x, inst->y, all)) return true;
  }
  return false;
}

// An instance that overlaps something first goes back to its previous place, and the probes then
// look one step ahead from there. The simple form flips speed components; the advanced form
// estimates the surface from the free angles on both sides of the heading.
void Command_MoveBounce(Instance* inst, bool advanced, bool all) {
  if (!inst) return;
  bool collided = false;
  if (!Free(inst, inst->x, inst->y, all)) {
    inst->SetPosition(inst->xprevious, inst->yprevious);
    collided = true;
  }
  const float X = inst->x, Y = inst->y;
  if (!advanced) {
    // Probes x alone, y alone and both together. With speeds (4, 3) and a wall to the right only h
    // fails, giving (-4, 3); when just the combined step is blocked, as at a corner, both
    // components flip.
    const float hs = inst->hspeed, vs = inst->vspeed;
    const bool h = Free(inst, X + hs, Y, all);
    const bool v = Free(inst, X, Y + vs, all);
    const bool d = Free(inst, X + hs, Y + vs, all);
    if (!h) {
      inst->SetHSpeed(-hs);
      if (!v) inst->SetVSpeed(-vs);
    } else if (!v) {
      inst->SetVSpeed(-vs);
    } else if (!d) {
      inst->SetHSpeed(-hs);
      inst->SetVSpeed(-vs);
    }
    return;
  }
  // The search works in steps of 10 degrees around the rounded heading, so 47 is treated as 50.
  const double t = Real_RoundEven(inst->direction / 10.0) * 10.0;
  const float s = inst->speed;
  auto free_at = [&](double angle) {
    const double r = angle * kPi / 180.0;
    return Free(inst, static_cast<float>(X + std::cos(r) * s), static_cast<float>(Y - std::sin(r) * s), all);
  };
  // a goes down from the heading and b goes up, each stopping at its first free angle. The heading
  // t itself is not probed; a blocked probe on either side counts as a collision.
  double a = t;
  for (int k = 1; k <= 35; ++k) {
    a = t - 10.0 * k;
    if (free_at(a)) break;
    collided = true;
  }
  double b = t;
  bool b_free = false;
  for (int k = 1; k <= 35; ++k) {
    b = t + 10.0 * k;
    if (free_at(b)) {
      b_free = true;
      break;
    }
    collided = true;
  }
  // Nothing was hit: both neighbouring angles were free and no step back was needed, so the exact
  // direction is kept.
  if (b_free && !collided) return;
  // Mirrors the heading about the free span. Heading 320 onto a flat floor finds a = 180 and b =
  // 360, giving 180 + 360 + 180 - 320 = 400, the same angle as 40. If no angle is free, a and b
  // are t - 350 and t + 350, and the result is a plain reversal, t + 180.
  inst->SetDirection(static_cast<float>(a + b + 180.0 - t));
}

// `all` matters only for obj -3; with any other value it is ignored.
bool Command_PlanFree(Instance* inst, float x, float y, int32_t obj, bool all) {
  if (obj == kTargetAll) return Free(inst, x, y, all);
  return !Command_PlaceMeeting(inst, obj, x, y);
}

// True means the goal lies within one step, even when the goal place is taken and the instance
// therefore stays where it is.
bool Command_LinearStep(Instance* inst, float x, float y, float stepsize, int32_t obj, bool all) {
  if (!inst) return false;
  if (inst->x == x && inst->y == y) return true;
  const float dist = Distance(inst, x, y);
  bool reached = false;
  float gx = x, gy = y;
  if (stepsize >= dist) {
    reached = true;
  } else {
    // Moves the fraction stepsize / dist of the way: from (0, 0) to (30, 40) with step 10 the
    // distance is 50 and the next place is (6, 8).
    gx = static_cast<float>(inst->x + (static_cast<double>(x) - inst->x) * stepsize / dist);
    gy = static_cast<float>(inst->y + (static_cast<double>(y) - inst->y) * stepsize / dist);
  }
  // There is no way round an obstacle here: a blocked step leaves the instance unmoved, which
  // Command_LinearPath takes as its sign to stop.
  if (Command_PlanFree(inst, gx, gy, obj, all)) StepTo(inst, gx, gy);
  return reached;
}

// maxrot is also a divisor in Command_PotentialPath, where the floor of 1 caps the standing-still
// limit at 361 steps.
void Command_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot) {
  // Also catches NaN: a zero or NaN rotation step would never end the search.
  Potential().maxrot = maxrot >= 1.0f ? maxrot : 1.0f;
  Potential().rotstep = rotstep >= 1.0f ? rotstep : 1.0f;
  Potential().ahead = ahead >= 1.0f ? ahead : 1.0f;
  Potential().onspot = onspot;
}

// This refers to the live settings, so later changes and resets show through it.
const PotentialSettings& Command_GetPotentialSettings() { return Potential(); }

// Takes one heading if the turn is within maxrot and two places are clear. On refusal neither
// position nor direction is set. The instance must not be null; Command_PotentialStep checks that
// before calling.
bool Command_PotentialTry(float direction, Instance* inst, float stepsize, int32_t obj, bool all) {
  if (Command_AngleDifference(direction, inst->direction) > Potential().maxrot) return false;
  float c, s;
  UnitStep(direction, &c, &s);  // s is already -sin
  // The look-ahead place only gets tested. With ahead 3 and step 4 the places 12 and 4 pixels away
  // must both be clear, and the instance moves 4.
  const float ax = inst->x + c * Potential().ahead * stepsize, ay = inst->y + s * Potential().ahead * stepsize;
  const float px = inst->x + c * stepsize, py = inst->y + s * stepsize;
  if (!Command_PlanFree(inst, ax, ay, obj, all) || !Command_PlanFree(inst, px, py, obj, all)) return false;
  inst->SetDirection(direction);
  inst->SetPosition(px, py);
  return true;
}

bool Command_PotentialStep(Instance* inst, float x, float y, float stepsize, int32_t obj, bool all) {
  if (!inst) return false;
  if (inst->x == x && inst->y == y) return true;
  // A goal within one step is taken directly, without the turn limit or the look-ahead; the answer
  // is true even if that place is blocked.
  if (stepsize >= Distance(inst, x, y)) {
    if (Command_PlanFree(inst, x, y, obj, all)) StepTo(inst, x, y);
    return true;
  }
  const float g = Command_PointDirection(inst->x, inst->y, x, y);
  // Tries headings by growing deviation from the goal direction, clockwise first: with rotstep 10
  // that is g, then g - 10, g + 10, up to 170 on either side. The first that passes is taken.
  for (float m = 0.0f; m < 180.0f; m += Potential().rotstep) {
    if (Command_PotentialTry(g - m, inst, stepsize, obj, all)) return false;
    if (Command_PotentialTry(g + m, inst, stepsize, obj, all)) return false;
  }
  // No heading worked, perhaps because the open ones lie beyond maxrot. Turning in place brings
  // others within the limit for the next call.
  if (Potential().onspot) inst->SetDirection(inst->direction + Potential().maxrot);
  return false;
}

float Command_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
  // atan2 with y pointing down measures clockwise, so the sign is turned round: an offset of (10,
  // 10) gives a = 45 and the result 315, while (10, -10) gives -45 and the result 45.
  const float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / kPi);
  return a <= 0.0f ? -a : 360.0f - a;
}

float Command_AngleDifference(float a, float b) {
  // fmod instead of repeated steps: the same angle for any input, without a
  // loop that a huge angle would make endless.
  auto wrap = [](float v) {
    float w = std::fmod(v, 360.0f);
    if (w < 0.0f) w += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in single precision, which has to
    // count as 0.
    return w >= 360.0f ? 0.0f : w;
  };
  // The shorter way round: 350 and 10 differ by 340, so the answer is 20.
  float d = std::fabs(wrap(b) - wrap(a));
  return d > 180.0f ? 360.0f - d : d;
}

void MotionCommands_Reset() { Potential() = PotentialSettings(); }

namespace {

constexpr float kPlanSpeed = 100.0f;

void StartRecord(CPath* path) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
}

void Restore(Instance* inst, float x, float y, float direction) {
  inst->SetPosition(x, y);
  inst->SetDirection(direction);
}

}  // namespace

bool Command_LinearPath(Instance* inst, CPath* path, float x, float y, float stepsize, int32_t obj, bool all) {
  // Written as !(stepsize > 0) so that NaN is refused too. The path is left untouched on this
  // return.
  if (!inst || !path || !(stepsize > 0.0f)) return false;
  const float ox = inst->x, oy = inst->y, odir = inst->direction;
  StartRecord(path);
  for (;;) {
    path->AddPoint(inst->x, inst->y, kPlanSpeed);
    const float bx = inst->x, by = inst->y;
    if (Command_LinearStep(inst, x, y, stepsize, obj, all)) {
      path->AddPoint(x, y, kPlanSpeed);
      Restore(inst, ox, oy, odir);
      return true;
    }
    // A step that changed nothing would repeat for ever, so the walk ends. This also covers steps
    // too small to alter the coordinates. The points recorded so far stay in the path.
    if (inst->x == bx && inst->y == by) break;
  }
  Restore(inst, ox, oy, odir);
  return false;
}

bool Command_PotentialPath(Instance* inst, CPath* path, float x, float y, float stepsize, float factor, int32_t obj,
                           bool all) {
  if (!inst || !path || !(factor >= 1.0f) || !(stepsize > 0.0f)) return false;
  // Taken before the walk starts, because the steps move this very instance: a distance of 200
  // with factor 1.5 allows a length of 300.
  const float maxlen = Distance(inst, x, y) * factor;
  const float ox = inst->x, oy = inst->y, odir = inst->direction;
  StartRecord(path);
  path->AddPoint(inst->x, inst->y, kPlanSpeed);
  // Turning on the spot adds no length: a walk that has not moved for a whole
  // turn (or cannot turn at all) gives up instead of going on for ever.
  const int32_t still_limit = static_cast<int32_t>(std::ceil(360.0 / Potential().maxrot)) + 1;
  int32_t still = 0;
  for (;;) {
    const float bx = inst->x, by = inst->y;
    if (Command_PotentialStep(inst, x, y, stepsize, obj, all)) {
      path->AddPoint(x, y, kPlanSpeed);
      Restore(inst, ox, oy, odir);
      return true;
    }
    path->AddPoint(inst->x, inst->y, kPlanSpeed);
    still = inst->x == bx && inst->y == by ? still + 1 : 0;
    if (path->GetLength() > maxlen || still >= still_limit) break;
  }
  Restore(inst, ox, oy, odir);
  return false;
}
