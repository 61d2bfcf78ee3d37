// How the variable layer reaches the game world: instances by id, the instances
// of an object, of the current room, and the two per-phase lists of instances
// whose object changed or that were (de)activated.
//
// The room, object and instance modules own these lists; they install one object
// implementing IVariableWorld with Variable_SetWorld. Until then the world is
// empty: no instance is found and every list is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

struct Instance;

// A non-owning reference to a callable bool(Instance*) that returns false to stop
// the walk. Cheap to pass by value; never store it past the call.
class InstanceVisitor {
 public:
  template <typename F,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InstanceVisitor>>>
  InstanceVisitor(F&& f)  // NOLINT: implicit on purpose, lambdas pass straight in
      : ctx_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* ctx, Instance* inst) -> bool {
          return (*static_cast<std::remove_reference_t<F>*>(ctx))(inst);
        }) {}

  bool operator()(Instance* inst) const { return call_(ctx_, inst); }

 private:
  void* ctx_;
  bool (*call_)(void*, Instance*);
};

class IVariableWorld {
 public:
  virtual ~IVariableWorld() = default;
  // The instance of that id in the instance-id table, or null.
  virtual Instance* FindInstance(int32_t id) = 0;
  // Each visits its list in order, every instance (live or not), until the
  // visitor returns false.
  virtual void VisitRoomInstances(InstanceVisitor visit) = 0;
  // The object's own instance list; nothing when no object has that index.
  virtual void VisitObjectInstances(int32_t object_index, InstanceVisitor visit) = 0;
  // Instance_ChangedList: instances whose object changed during this phase.
  virtual void VisitChangedInstances(InstanceVisitor visit) = 0;
  // Instance_ActivationList: instances (de)activated during this phase.
  virtual void VisitActivationInstances(InstanceVisitor visit) = 0;
};

// Installs the world (not owned); null puts back the empty world.
void Variable_SetWorld(IVariableWorld* world);
IVariableWorld& Variable_World();
// Whether a module installed its world (it is not the empty one).
bool Variable_HasWorld();
