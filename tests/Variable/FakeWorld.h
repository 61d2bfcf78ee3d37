// A small game world for the variable tests: instances by id in a 512-bucket
// table, a room list, per-object lists and the changed and activation lists.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Platform/HashTable.h"
#include "Run/Instance.h"
#include "Variable/Variable.h"
#include "Services/World.h"

namespace vartest {

class FakeWorld : public NullWorldService {
 public:
  FakeWorld();
  ~FakeWorld() override;

  // A new instance in the id table (and in the room and its object's list unless
  // told otherwise). With slots when the slot count is above 0, else with a list.
  Instance* Make(int32_t id, int32_t object_index, bool in_room = true, bool in_object = true);
  void AddToChanged(Instance* inst) { changed_.push_back(inst); }
  void AddToActivation(Instance* inst) { activation_.push_back(inst); }

  Instance* FindInstance(int32_t id) override { return ids_.Find(id); }
  void VisitRoomInstances(InstanceVisitor visit) override;
  void VisitObjectInstances(int32_t object_index, InstanceVisitor visit) override;
  void VisitChangedInstances(InstanceVisitor visit) override;
  void VisitActivationInstances(InstanceVisitor visit) override;

  Hash<Instance>& Ids() { return ids_; }

 private:
  Hash<Instance> ids_{512};
  std::vector<Instance*> all_;
  std::vector<Instance*> room_;
  std::map<int32_t, std::vector<Instance*>> objects_;
  std::vector<Instance*> changed_;
  std::vector<Instance*> activation_;
};

// Installs a fake world for the life of the object and puts the empty one back.
class WorldScope {
 public:
  WorldScope() { Services_SetWorld(&world); }
  ~WorldScope() { Services_SetWorld(nullptr); }
  FakeWorld world;
};

// A console that keeps what is written to it.
class StringConsole : public tagIConsole {
 public:
  bool Open(int, int) override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  std::string text;
};

// Live memory-manager blocks and bytes at construction, to compare at the end.
struct MemoryMark {
  MemoryMark();
  bool Same() const;
  std::string Describe() const;
  int64_t blocks;
  int64_t bytes;
};

}  // namespace vartest
