// The with-iteration of compiled code and the engines.
#include "Code/WithIterator.h"

#include <vector>

#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Services/InstanceVisitor.h"
#include "Services/World.h"

namespace {

// Instance ids start here; below are object indices.
constexpr int32_t kFirstInstanceId = 100000;

}  // namespace

namespace {

// Builds the list from the candidates in visiting order reversed: an empty entry,
// then every candidate but the last; the last becomes self.
int32_t WithBuildList(WithIterator* it, Instance** self, Instance** other,
                      const std::vector<Instance*>& candidates) {
  // With no candidates the list stays null and the cursor 0, as WithIterator_Init set them, so
  // WithIterator_Next answers false at once and self and other keep their values.
  if (candidates.empty()) return 0;
  const size_t n = candidates.size();
  it->list = static_cast<Instance**>(
      MemoryManager::Alloc(sizeof(Instance*) * n, __FILE__, __LINE__, 1));
  it->list[0] = nullptr;
  // With candidates A, B, C the list becomes {null, A, B} and self is C. The cursor starts at 3,
  // so the later steps give B, then A, then meet the empty entry and stop.
  for (size_t i = 1; i < n; ++i) it->list[i] = candidates[i - 1];
  it->cursor = static_cast<int32_t>(n);
  *self = candidates[n - 1];
  *other = it->saved_self;
  return static_cast<int32_t>(n);
}

// One pass with the given self; the list holds only the empty entry.
int32_t WithSinglePass(WithIterator* it, Instance** self, Instance** other, Instance* new_self) {
  it->list = static_cast<Instance**>(
      MemoryManager::Alloc(sizeof(Instance*), __FILE__, __LINE__, 1));
  it->list[0] = nullptr;
  it->cursor = 1;
  *self = new_self;
  *other = it->saved_self;
  return 1;
}

std::vector<Instance*> LiveRoomInstances() {
  std::vector<Instance*> out;
  Services_World().VisitRoomInstances([&](Instance* inst) {
    // The candidates are gathered before the first pass, so an instance that appears during the
    // passes is not visited.
    if (inst && inst->IsLive()) out.push_back(inst);
    return true;
  });
  return out;
}

std::vector<Instance*> LiveObjectInstances(int32_t object_index) {
  std::vector<Instance*> out;
  IWorldService& world = Services_World();
  world.VisitObjectInstances(object_index, [&](Instance* inst) {
    if (inst && inst->IsLive()) out.push_back(inst);
    return true;
  });
  // Changed instances come from a visit that takes no object index, so the index is compared here.
  world.VisitChangedInstances([&](Instance* inst) {
    if (inst && inst->IsLive() && inst->object_index == object_index) out.push_back(inst);
    return true;
  });
  return out;
}

}  // namespace

int32_t WithIterator_Init(WithIterator* it, Instance** self, Instance** other, int32_t target) {
  // Both are saved before the helpers run, because those read saved_self and saved_other after
  // self may have been replaced.
  it->saved_self = *self;
  it->saved_other = *other;
  it->list = nullptr;
  it->cursor = 0;
  switch (target) {
    case TARGET_SELF:
    case TARGET_UNQUALIFIED:
      return WithSinglePass(it, self, other, it->saved_self);
    case TARGET_OTHER:
      return WithSinglePass(it, self, other, it->saved_other);
    case TARGET_ALL:
      return WithBuildList(it, self, other, LiveRoomInstances());
    case TARGET_NOONE:
    case TARGET_GLOBAL:
    case TARGET_LOCAL:
      return -1;
    default:
      break;
  }
  if (target < 0) return 0;
  // 100005 is looked up as a single instance, while 7 selects the instances of object 7.
  if (target >= kFirstInstanceId) {
    Instance* inst = Services_World().FindInstance(target);
    if (inst == nullptr || !inst->IsLive()) return 0;
    return WithSinglePass(it, self, other, inst);
  }
  return WithBuildList(it, self, other, LiveObjectInstances(target));
}

bool WithIterator_Next(WithIterator* it, Instance** self) {
  if (it->list == nullptr || it->cursor <= 0) return false;
  --it->cursor;
  Instance* next = it->list[it->cursor];
  // Entry 0 is empty in both kinds of list, so self keeps the last instance visited when the
  // passes end.
  if (next == nullptr) return false;
  *self = next;
  return true;
}

// Works after any result of WithIterator_Init, also 0 or -1, where there is no list to free.
// Clearing the list keeps a second call from freeing it again.
void WithIterator_Free(WithIterator* it, Instance** self, Instance** other) {
  if (it->list) MemoryManager::Free(it->list);
  it->list = nullptr;
  it->cursor = 0;
  *self = it->saved_self;
  *other = it->saved_other;
}

