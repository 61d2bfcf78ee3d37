// The per-event-kind object lists the event phases walk.
#include <algorithm>

#include "Object/Object.h"
#include "Object/ObjectState.h"

namespace {

constexpr int32_t kSubKinds = ObjectEventLists::kSubKinds;

std::shared_ptr<const ObjectEventLists>& Lists() { return Object_State().lists; }

// The highest sub-kind listed for each kind (-1: none; collisions use the pairs).
constexpr int32_t kLastSub[kEventKindCount] = {0, 0, 12, 16, -1, 128, 128, 128, 0, 128, 128, -1};

// Collects the pairs of object indices where at least one side has a collision event for the
// other. If 1 and 2 handle each other and 1 is visited first, only (1, 2) is stored, because the
// search ignores order; if only 2 handles 1, the pair is (2, 1).
void BuildPairs(const std::vector<GameObject*>& objects, ObjectEventLists* lists) {
  const int32_t count = Object_Count();
  for (const GameObject* obj : objects) {
    const int32_t i = obj->index;
    for (int32_t j = 0; j < count; ++j) {
      if (!obj->FindEvent(EV_COLLISION, j)) continue;
      const std::pair<int32_t, int32_t> key{std::min(i, j), std::max(i, j)};
      const bool stored = std::any_of(lists->pairs.begin(), lists->pairs.end(), [&](const auto& p) {
        return std::min(p.first, p.second) == key.first && std::max(p.first, p.second) == key.second;
      });
      if (!stored) lists->pairs.emplace_back(i, j);
    }
  }
}

const ObjectEventLists& Empty() {
  static const ObjectEventLists kEmpty;
  return kEmpty;
}

}  // namespace

// Out-of-range numbers give an empty list, so callers need not check them first.
const std::vector<int32_t>& ObjectEventLists::Get(int32_t kind, int32_t sub) const {
  if (kind < 0 || kind >= kEventKindCount || sub < 0 || sub >= kSubKinds) return Empty().by_event[0][0];
  return by_event[kind][sub];
}

void ObjectLists_Build() {
  std::vector<GameObject*> objects;
  for (int32_t i = 0; i < Object_Count(); ++i)
    if (GameObject* obj = Object_Data(i)) objects.push_back(obj);
  auto lists = std::make_shared<ObjectEventLists>();
  for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
    // The bound is inclusive: kind 3 tries sub-kinds 0 to 16, and -1 skips the loop. Entries of
    // kLastSub must stay below kSubKinds, since by_event is indexed unchecked here.
    for (int32_t sub = 0; sub <= kLastSub[kind]; ++sub) {
      for (const GameObject* obj : objects)
        if (obj->FindEvent(kind, sub)) lists->by_event[kind][sub].push_back(obj->index);
    }
  }
  BuildPairs(objects, lists.get());
  // Swapped in only when complete; a walk holding the old set through ObjectLists_Current keeps it
  // alive and unchanged.
  Lists() = std::move(lists);
}

void ObjectLists_Free() { Lists().reset(); }

std::shared_ptr<const ObjectEventLists> ObjectLists_Current() {
  // Before the first build: an empty set that is never freed.
  if (!Lists()) return std::shared_ptr<const ObjectEventLists>(std::shared_ptr<void>(), &Empty());
  return Lists();
}

// The reference lasts only as long as its set, so hold ObjectLists_Current across anything that
// may rebuild or free the lists.
const std::vector<int32_t>& ObjectLists_Get(int32_t kind, int32_t sub) {
  return (Lists() ? *Lists() : Empty()).Get(kind, sub);
}

const std::vector<std::pair<int32_t, int32_t>>& ObjectLists_CollisionPairs() {
  return (Lists() ? *Lists() : Empty()).pairs;
}
