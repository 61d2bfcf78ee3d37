// The visitor of instance lists that the world service (Services/World.h) and
// the object table hand each instance to.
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
