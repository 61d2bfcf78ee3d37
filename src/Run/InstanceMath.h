// The numeric rules shared by the instance's motion, image and bounding-box code.
#pragma once

#include <cstdint>

// Degrees convert through the single-precision pi, widened.
constexpr double kInstancePi = 3.1415927410125732;
// Within this (the float 0.0001) of an integer, a motion value snaps to it.
constexpr double kInstanceSnap = static_cast<double>(0.0001f);

// v rounded to the nearest integer, halves to even (INT32_MIN out of range or NaN).
int32_t Instance_Nearest(double v);
// v, or the nearest integer when it lies within the snap distance.
double Instance_Snap(double v);
// The frame-count test's (int)v: truncated toward zero.
int32_t Instance_Trunc(double v);
// An angle in degrees reduced to 0 <= d < 360. Ordinary values follow the
// add/subtract-360 steps in single precision; huge ones reduce by fmod at once,
// and infinities and NaN give 0.
float Instance_ReduceAngle(float d);
