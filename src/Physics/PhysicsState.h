// The physics module's process state in one object: the fixture and joint
// tables and the debug drawing's hooks. The worlds belong to their rooms.
// Private to Physics/.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsFixture.h"
#include "Physics/PhysicsJoint.h"

struct PhysicsModuleState {
  // PhysicsFixture.cpp
  struct Fixtures {
    std::map<int32_t, std::unique_ptr<PhysicsFixture>> fixtures;
    int32_t last_id = 0;
  } fixtures;

  // PhysicsJoint.cpp
  struct Joints {
    std::map<int32_t, PhysicsJoint> joints;
    std::unordered_map<const b2Joint*, int32_t> by_joint;
    // The gear joints built on each joint.
    std::unordered_map<int32_t, std::vector<int32_t>> gears_on;
    int32_t last_id = 0;
  } joints;

  // PhysicsDebug.cpp
  struct Debug {
    bool report_installed = false;
    IPhysicsDraw* draw = nullptr;  // null: the default drawer, which only keeps its colour
    uint32_t default_colour = 0;
  } debug;
};

PhysicsModuleState& Physics_State();
