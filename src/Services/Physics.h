// What the runner's core asks of physics: a room's world (made, copied, deleted
// and stepped), the bodies of its instances, and the phy_* built-in variables.
// The null service makes no world; without one the frame loop moves instances
// itself.
#pragma once

#include <cstdint>

#include "Core/Value.h"

class CRoom;
class PhysicsObject;
class PhysicsWorld;
struct Instance;

class IPhysicsService {
 public:
  virtual ~IPhysicsService() = default;
  virtual PhysicsWorld* CreateWorld(float pixels_to_metres, int32_t speed, int32_t gravity_x,
                                    int32_t gravity_y) = 0;
  virtual PhysicsWorld* CopyWorld(const PhysicsWorld* world) = 0;
  virtual void DeleteWorld(PhysicsWorld* world) = 0;
  // PhysicsWorld::Update of the room's world (the room has one).
  virtual void Update(CRoom* room, int32_t speed, bool some_path) = 0;
  virtual void CreateBody(Instance* inst, CRoom* room) = 0;  // Instance::CreatePhysicsBody
  virtual void SetupPhysics(Instance* inst) = 0;             // Instance::SetupPhysics
  // Deletes an instance's physics object.
  virtual void DeleteObject(PhysicsObject* physics) = 0;
  // The phy_* built-in variables by built-in id; false when the instance has
  // no body (or the room no world).
  virtual bool GetVariable(Instance* inst, int32_t var_id, int32_t index, GameValue* out) = 0;
  virtual bool SetVariable(Instance* inst, int32_t var_id, int32_t index, const GameValue* value) = 0;
  // Debug mode: the physics engine's assertion report (Physics_InstallAssertReport).
  virtual void InstallAssertReport() = 0;
};

class NullPhysicsService : public IPhysicsService {
 public:
  PhysicsWorld* CreateWorld(float, int32_t, int32_t, int32_t) override { return nullptr; }
  PhysicsWorld* CopyWorld(const PhysicsWorld*) override { return nullptr; }
  void DeleteWorld(PhysicsWorld*) override {}
  void Update(CRoom*, int32_t, bool) override {}
  void CreateBody(Instance*, CRoom*) override {}
  void SetupPhysics(Instance*) override {}
  void DeleteObject(PhysicsObject*) override {}
  bool GetVariable(Instance*, int32_t, int32_t, GameValue*) override { return false; }
  bool SetVariable(Instance*, int32_t, int32_t, const GameValue*) override { return false; }
  void InstallAssertReport() override {}
};

// Installs the physics (not owned); null puts back the null service.
void Services_SetPhysics(IPhysicsService* physics);
IPhysicsService& Services_Physics();
