// The motion commands: snapping, moving towards a point, moving into contact or
// out of collision, bouncing, and the step planners that walk an instance
// towards a goal around obstacles (straight line and potential field).
//
// "Free" is the place test of Room/Command.h: Command_PlaceEmpty when `all`
// asks for every instance, else Command_PlaceFree (solid instances only).
// Planner obstacles: obj -3 with all every instance, -3 without all the solid
// ones, anything else the instances of that object or id.
#pragma once

#include <cstdint>

struct Instance;

void Command_MoveSnap(Instance* inst, float hsnap, float vsnap);
void Command_MoveTowardsPoint(Instance* inst, float x, float y, float speed);
// One-pixel steps along the direction (degrees, counter-clockwise, y down), at
// most maxdist rounded (1000 when maxdist <= 0): the contact move steps while
// the next place is free and does nothing from a place that is not; the
// outside move steps until the place is free (true then).
void Command_MoveContact(Instance* inst, float direction, float maxdist, bool all);
bool Command_MoveOutside(Instance* inst, float direction, float maxdist, bool all);
void Command_MoveBounce(Instance* inst, bool advanced, bool all);

bool Command_PlanFree(Instance* inst, float x, float y, int32_t obj, bool all);
bool Command_LinearStep(Instance* inst, float x, float y, float stepsize, int32_t obj, bool all);

struct PotentialSettings {
  float maxrot = 30.0f;
  float rotstep = 10.0f;
  float ahead = 3.0f;
  bool onspot = true;
};
// maxrot, rotstep and ahead below 1 are stored as 1.
void Command_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot);
const PotentialSettings& Command_GetPotentialSettings();
bool Command_PotentialStep(Instance* inst, float x, float y, float stepsize, int32_t obj, bool all);
bool Command_PotentialTry(float direction, Instance* inst, float stepsize, int32_t obj, bool all);

float Command_PointDirection(float x1, float y1, float x2, float y2);
float Command_AngleDifference(float a, float b);

// Back to the start settings (30, 10, 3, on).
void MotionCommands_Reset();

class CPath;
// Walk the planner from the instance's place, recording each place into the
// path (cleared, straight, open, speed 100), until the goal (true) or no
// progress (linear) or a length beyond factor times the straight distance
// (potential); the instance's position and direction are put back.
bool Command_LinearPath(Instance* inst, CPath* path, float x, float y, float stepsize, int32_t obj, bool all);
bool Command_PotentialPath(Instance* inst, CPath* path, float x, float y, float stepsize, float factor, int32_t obj,
                           bool all);
