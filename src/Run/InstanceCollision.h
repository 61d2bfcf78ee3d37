// Collision helpers beside the instance's own tests (Instance::ContainsPoint,
// CollideRectangle, CollideEllipse, CollideLine, CollideInstance, ComputeBBox).
#pragma once

#include <cstdint>

#include "Run/InstanceObjects.h"

// Whether the point lies in the ellipse inscribed in the box (centre and radii
// by integer halves, truncating).
bool Ellipse_ContainsPoint(const IntRect& box, int32_t px, int32_t py);
