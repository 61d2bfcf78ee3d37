// The per-event-kind object lists the event phases walk.
#include <algorithm>

#include "Object/Object.h"
#include "Object/ObjectState.h"

namespace {

constexpr int32_t kSubKinds = ObjectModuleState::kSubKinds;

ObjectModuleState::Lists& Lists() { return Object_ModuleState().lists; }

// The highest sub-kind listed for each kind (-1: none; collisions use the pairs).
constexpr int32_t kLastSub[kEventKindCount] = {0, 0, 12, 16, -1, 128, 128, 128, 0, 128, 128, -1};

void BuildPairs(const std::vector<GameObject*>& objects) {
  Lists().pairs.clear();
  const int32_t count = Object_Count();
  for (const GameObject* obj : objects) {
    const int32_t i = obj->index;
    for (int32_t j = 0; j < count; ++j) {
      if (!obj->FindEvent(EV_COLLISION, j)) continue;
      const std::pair<int32_t, int32_t> key{std::min(i, j), std::max(i, j)};
      const bool stored = std::any_of(Lists().pairs.begin(), Lists().pairs.end(), [&](const auto& p) {
        return std::min(p.first, p.second) == key.first && std::max(p.first, p.second) == key.second;
      });
      if (!stored) Lists().pairs.emplace_back(i, j);
    }
  }
}

}  // namespace

void ObjectLists_Build() {
  std::vector<GameObject*> objects;
  for (int32_t i = 0; i < Object_Count(); ++i)
    if (GameObject* obj = Object_Data(i)) objects.push_back(obj);
  for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
    for (int32_t sub = 0; sub < kSubKinds; ++sub) Lists().by_event[kind][sub].clear();
    for (int32_t sub = 0; sub <= kLastSub[kind]; ++sub) {
      for (const GameObject* obj : objects)
        if (obj->FindEvent(kind, sub)) Lists().by_event[kind][sub].push_back(obj->index);
    }
  }
  BuildPairs(objects);
}

void ObjectLists_Free() {
  for (auto& kind : Lists().by_event)
    for (auto& list : kind) std::vector<int32_t>().swap(list);
  std::vector<std::pair<int32_t, int32_t>>().swap(Lists().pairs);
}

const std::vector<int32_t>& ObjectLists_Get(int32_t kind, int32_t sub) {
  static const std::vector<int32_t> kEmpty;
  if (kind < 0 || kind >= kEventKindCount || sub < 0 || sub >= kSubKinds) return kEmpty;
  return Lists().by_event[kind][sub];
}

const std::vector<std::pair<int32_t, int32_t>>& ObjectLists_CollisionPairs() { return Lists().pairs; }
