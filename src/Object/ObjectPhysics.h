// The physics body of an instance as its object describes it: the fixture
// (circle or polygon, scaled by the instance's image scale) handed to the
// room's physics world (Run/InstancePhysics.h), null when the room has none.
#pragma once

#include "Run/InstancePhysics.h"

struct Instance;

// The fixture of the object's shape, attached to the world; needs a physics
// object, an existing sprite and a world.
void Object_CreatePhysicsBody(Instance* inst, IInstancePhysicsWorld* world);
