// Game objects: the templates of instances, read from the OBJT chunk.
//
// Offers the object record (flags, sprite, mask, depth, parent, physics
// properties, events per kind and sub-kind, the lists of its live instances),
// the object table keyed by object index, the parent chains, and the
// per-event-kind object lists that the event phases walk so that a phase visits
// only objects that handle it (inherited handlers count).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Object/Event.h"
#include "Core/Container.h"

class CEvent;
struct Instance;

// Object flag bits.
enum : uint32_t { OBJECT_SOLID = 1u, OBJECT_VISIBLE = 2u, OBJECT_PERSISTENT = 4u };

// Parent index that the container uses for "no parent".
constexpr int32_t kObjectNoParent = -100;

// One of an object's instance lists: a doubly linked list whose nodes come from
// the memory manager. Walkers take the next node before acting on a value.
struct ObjectInstanceNode {
  ObjectInstanceNode* next;
  ObjectInstanceNode* prev;
  Instance* value;
};
struct ObjectInstanceList {
  ObjectInstanceNode* head = nullptr;
  ObjectInstanceNode* tail = nullptr;
  int32_t count = 0;

  void Append(Instance* inst);
  // Removes the first node holding the instance; false when none does.
  bool Remove(Instance* inst);
  void Clear();
};

// The events of one kind, indexed by sub-kind (null where the object has none).
struct ObjectEventSlots {
  int32_t count = 0;
  std::vector<CEvent*> events;
};

struct ObjectPoint {
  float x = 0, y = 0;
};

struct GameObject {
  explicit GameObject(int32_t index);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // Back to an empty object: no sprite, parent, mask or events, visible only.
  // The instance list nodes are freed; the instances are left alone.
  void Reset();

  void SetName(const char* text);
  void SetNameOwned(std::string text);
  const char* Name() const { return name.c_str(); }

  // The object's own event, parents not searched.
  CEvent* GetEvent(int32_t kind, int32_t sub) const;
  // Along the parent chain; a collision with an object also finds handlers for
  // its ancestors.
  CEvent* FindEvent(int32_t kind, int32_t sub) const;
  // FindEvent, also telling which object holds the handler.
  CEvent* FindEventHolder(int32_t kind, int32_t sub, int32_t* holder) const;
  bool HasEvent(int32_t kind, int32_t sub) const { return FindEvent(kind, sub) != nullptr; }
  // Whether `ancestor` lies on this object's parent chain (the object itself not).
  bool IsChildOf(int32_t ancestor) const;

  // The event slot at (kind, sub), made when missing; null for a bad kind or a
  // negative sub-kind.
  CEvent* MakeEvent(int32_t kind, int32_t sub);

  void AddInstance(Instance* inst);
  void RemoveInstance(Instance* inst);

  bool Solid() const { return (flags & OBJECT_SOLID) != 0; }
  bool Visible() const { return (flags & OBJECT_VISIBLE) != 0; }
  bool Persistent() const { return (flags & OBJECT_PERSISTENT) != 0; }

  uint32_t flags = OBJECT_VISIBLE;
  int32_t sprite_index = -1;
  int32_t depth = 0;
  int32_t parent_index = -1;
  int32_t mask_index = -1;
  std::string name;
  int32_t index = 0;

  uint8_t is_physics = 0;
  uint8_t sensor = 0;
  int32_t shape = 0;
  int32_t group = 0;
  float density = 0, restitution = 0, linear_damping = 0, angular_damping = 0, friction = 0;
  uint8_t awake = 0;
  uint8_t kinematic = 0;
  int32_t point_count = 0;
  std::vector<ObjectPoint> points;

  GameObject* parent = nullptr;
  ObjectEventSlots events[kEventKindCount];
  ObjectInstanceList instances;      // its own live instances
  ObjectInstanceList all_instances;  // and those of every object descending from it

  // The first own event along the chain from this object, with its holder.
  CEvent* FindOwn(int32_t kind, int32_t sub, int32_t* holder) const;
};

// ---- The object table --------------------------------------------------------

// A fresh empty table, count 0 (also the loader's clearing step).
void Object_InitTable();
// Reads the OBJT chunk: a pointer list of object records (0 for an empty slot).
// The table is emptied first. False with *error naming the record when a count,
// offset, string or sub-kind does not fit; the table is then left empty.
bool Object_Load(const ContainerView& view, const ChunkView& chunk, int32_t version,
                 std::string* error);
// Compiles every object's events; false at the first failure.
bool Object_Prepare();
void Object_LinkParents();

int32_t Object_Count();
// Bit 31 of the sprite words that carried it as a marker (the debug overlay).
uint32_t Object_DebugMarker();
bool Object_Exists(int32_t index);
GameObject* Object_Data(int32_t index);
// The name, or "<undefined>".
const char* Object_GetName(int32_t index);
// The first object in table order with exactly this name, else -1.
int32_t Object_Find(const char* name);
// A new object named "__newobject<n>" at n = the count.
int32_t Object_Add();
// Takes the object out of the table (true, also when there is none). Its record
// stays alive until the table goes, for walks and events under way; its own
// instances lose their object, and they and its descendants' instances leave
// its ancestors' lists; its children lose their parent link.
bool Object_Delete(int32_t index);
// Gives the object a parent (none for a negative index): the instances of the
// object and of its descendants leave the old ancestors' lists of all instances
// and join the new ones'. The caller has checked that the parent exists and
// makes no cycle.
void Object_SetParent(int32_t index, int32_t parent);
// Frees the list nodes unlinked during the phase (between the phases only).
void Object_FreeParkedNodes();
void Object_FreeAll();
// Every object in table order (bucket by bucket, each head to tail).
std::vector<GameObject*> Object_TableOrder();

// Installs the OBJT reader, the table's clearing step, the objects' preparation
// step with the container loader, and Object_GetName as the messages' object
// name lookup.
void Object_InstallLoader();

// ---- Per-event-kind object lists ----------------------------------------------

// One build of the lists. A build never changes: a handler that rebuilds them
// makes a new one, so a phase walking the one it took needs no copy.
struct ObjectEventLists {
  static constexpr int32_t kSubKinds = 256;
  std::vector<int32_t> by_event[kEventKindCount][kSubKinds];
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // The object indices listed under (kind, sub); empty outside the built entries.
  const std::vector<int32_t>& Get(int32_t kind, int32_t sub) const;
};

void ObjectLists_Build();
void ObjectLists_Free();
// The lists as last built (never null); hold it while walking one of them.
std::shared_ptr<const ObjectEventLists> ObjectLists_Current();
// The same of the current build (valid until the next build).
const std::vector<int32_t>& ObjectLists_Get(int32_t kind, int32_t sub);
// The collision pairs {a, b}, each stored once.
const std::vector<std::pair<int32_t, int32_t>>& ObjectLists_CollisionPairs();
