// Joints between two instance bodies, by process-wide id (from 1, never
// reused). Every entry of the table refers to a live joint: when a joint goes
// (deleted, with either body, or with its world) its entry goes first, and so do
// the gear joints built on it, which the engine would otherwise leave pointing
// at the freed joint.
//
// The engine's distance joint has no frequency and damping ratio: the table
// keeps them and hands the engine the stiffness and damping they stand for
// (frequency 0 keeps the joint rigid). Its pulley has no maximum lengths: they
// are left out.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class PhysicsWorld;
class PhysicsObject;

struct PhysicsJoint {
  b2Joint* joint = nullptr;
  PhysicsWorld* world = nullptr;
  int32_t id = 0;
  float frequency = 0.0f;      // distance joints
  float damping_ratio = 0.0f;  // distance joints
  int32_t gear_joint1 = 0, gear_joint2 = 0;  // gear joints: the joints it couples

  void EnableMotor(bool on);
  float GetValue(int32_t index) const;
  void SetValue(int32_t index, float value);
};

PhysicsJoint* PhysicsJoint_Find(int32_t id);
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// False when the table holds no such id.
bool PhysicsJoint_Destroy(int32_t id);
// The entries of a world that is going away (the engine frees the joints).
void PhysicsJoint_ForgetWorld(const PhysicsWorld* world);
// Every entry gone and the id counter back to 0.
void PhysicsJoint_Reset();

// Makers: each wakes both bodies and answers the new joint's id, or -1 when a
// precondition of the engine does not hold.
int32_t PhysicsJoint_CreateDistance(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float ax, float ay,
                                    float bx, float by, bool collide);
int32_t PhysicsJoint_CreateRevolute(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float x, float y,
                                    float lower, float upper, bool limit, float max_torque, float speed,
                                    bool motor, bool collide);
int32_t PhysicsJoint_CreatePrismatic(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float x, float y,
                                     float axis_x, float axis_y, float lower, float upper, bool limit,
                                     float max_force, float speed, bool motor, bool collide);
int32_t PhysicsJoint_CreatePulley(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, float gax, float gay,
                                  float gbx, float gby, float ax, float ay, float bx, float by, float ratio,
                                  float max_a, float max_b, bool collide);
int32_t PhysicsJoint_CreateGear(PhysicsWorld* w, PhysicsObject* a, PhysicsObject* b, PhysicsJoint* j1,
                                PhysicsJoint* j2, float ratio);
