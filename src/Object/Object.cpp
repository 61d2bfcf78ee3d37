// The object record, the object table, parents and the instance lists.
#include "Object/Object.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

#include "Base/ProcessReset.h"
#include "Core/Code.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/EventNames.h"
#include "Object/ObjectState.h"
#include "Platform/HashTable.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/LoadGame.h"

namespace {

// Shorthand for this module's share of Object_State(), which is built on first use. Object_FreeAll
// assigns a fresh value over it, so don't keep its table pointer across that call.
ObjectModuleState::Objects& Objects() { return Object_State().objects; }

// Makes the table on first use. Object_Data and Object_TableOrder test the pointer themselves
// instead, so a mere lookup finds nothing rather than creating a table.
Hash<GameObject>& Table() {
  if (!Objects().table) Objects().table = std::make_unique<Hash<GameObject>>(512);
  return *Objects().table;
}

// Parent chains are walked by index; a cap keeps a cycle (from a bad file or a
// script) from hanging the walk.
int32_t ChainCap() { return Table().Count() + 1; }

// Checks only that sub is not negative. GetEvent compares it with the kind's own count, and
// MakeEvent grows the slots to fit, so neither wants a fixed upper limit here.
bool ValidSubKind(int32_t kind, int32_t sub) { return kind >= 0 && kind < kEventKindCount && sub >= 0; }

}  // namespace

// ---- Instance lists ------------------------------------------------------------

void ObjectInstanceList::Append(Instance* inst) {
  // The node comes as raw memory, so each of its three fields is set by hand. Nothing checks for
  // duplicates: an instance appended twice has two nodes, and Remove takes out one per call.
  auto* node = static_cast<ObjectInstanceNode*>(MEM_ALLOC(sizeof(ObjectInstanceNode), 1));
  node->value = inst;
  node->prev = tail;
  node->next = nullptr;
  if (tail) tail->next = node;
  else head = node;
  tail = node;
  count += 1;
}

// Frees the node at once, unlike LeaveAncestors, which parks the nodes it unlinks.
bool ObjectInstanceList::Remove(Instance* inst) {
  for (ObjectInstanceNode* n = head; n; n = n->next) {
    if (n->value != inst) continue;
    if (n->prev) n->prev->next = n->next;
    else head = n->next;
    if (n->next) n->next->prev = n->prev;
    else tail = n->prev;
    count -= 1;
    MEM_FREE(n);
    return true;
  }
  return false;
}

void ObjectInstanceList::Clear() {
  for (ObjectInstanceNode* n = head; n;) {
    ObjectInstanceNode* next = n->next;
    MEM_FREE(n);
    n = next;
  }
  head = tail = nullptr;
  count = 0;
}

// ---- GameObject -------------------------------------------------------------------

GameObject::GameObject(int32_t object_index) : index(object_index) { Reset(); }

// Events are raw owning pointers and list nodes come from the memory manager, so neither would go
// away with the members. Reset releases both.
GameObject::~GameObject() { Reset(); }

// Leaves index alone, because the constructor sets it just before calling this. The ancestors'
// lists are not touched either: an object taken out of a live chain must leave them first, as
// Object_Delete arranges.
void GameObject::Reset() {
  sprite_index = -1;
  parent_index = -1;
  mask_index = -1;
  flags = OBJECT_VISIBLE;
  depth = 0;
  parent = nullptr;
  name.clear();
  for (ObjectEventSlots& slots : events) {
    for (CEvent* ev : slots.events) delete ev;
    slots.events.clear();
    slots.count = 0;
  }
  instances.Clear();
  all_instances.Clear();
}

void GameObject::SetName(const char* text) { name = text ? text : ""; }
void GameObject::SetNameOwned(std::string text) { name = std::move(text); }

CEvent* GameObject::GetEvent(int32_t kind, int32_t sub) const {
  if (!ValidSubKind(kind, sub) || sub >= events[kind].count) return nullptr;
  return events[kind].events[sub];
}

// Growing fills the gap with nulls: sub-kind 5 in an empty kind gives a count of 6 with five null
// slots before the new event. Event pointers handed out earlier stay valid, since the vector moves
// only the pointers. The record owns the event until Reset deletes it.
CEvent* GameObject::MakeEvent(int32_t kind, int32_t sub) {
  if (!ValidSubKind(kind, sub)) return nullptr;
  ObjectEventSlots& slots = events[kind];
  if (sub >= slots.count) {
    slots.events.resize(static_cast<size_t>(sub) + 1, nullptr);
    slots.count = sub + 1;
  }
  if (!slots.events[sub]) slots.events[sub] = new CEvent();
  return slots.events[sub];
}

// Walks by parent_index through the table rather than by the parent link, so it also works before
// Object_LinkParents has run. The walk ends at a negative index or at a parent that is not in the
// table. *holder is written only when an event is found.
CEvent* GameObject::FindOwn(int32_t kind, int32_t sub, int32_t* holder) const {
  const GameObject* obj = this;
  for (int32_t steps = ChainCap(); obj && steps > 0; --steps) {
    if (CEvent* ev = obj->GetEvent(kind, sub)) {
      if (holder) *holder = obj->index;
      return ev;
    }
    obj = obj->parent_index >= 0 ? Object_Data(obj->parent_index) : nullptr;
  }
  return nullptr;
}

// The exact sub-kind is tried along this object's whole chain first, and only then the other
// object's ancestors, nearest first. Say object 7 has parent 3: a collision with 7 looks for a
// handler for 7 here and in all ancestors, then for 3 in the same way. An inherited handler for 7
// therefore wins over this object's own handler for 3.
CEvent* GameObject::FindEventHolder(int32_t kind, int32_t sub, int32_t* holder) const {
  if (CEvent* ev = FindOwn(kind, sub, holder)) return ev;
  if (kind != EV_COLLISION) return nullptr;
  // A handler for a collision with an object also serves its descendants.
  const GameObject* other = Object_Data(sub);
  if (!other) return nullptr;
  const GameObject* anc = other->parent_index >= 0 ? Object_Data(other->parent_index) : nullptr;
  for (int32_t steps = ChainCap(); anc && steps > 0; --steps) {
    if (CEvent* ev = FindOwn(kind, anc->index, holder)) return ev;
    anc = anc->parent_index >= 0 ? Object_Data(anc->parent_index) : nullptr;
  }
  return nullptr;
}

CEvent* GameObject::FindEvent(int32_t kind, int32_t sub) const { return FindEventHolder(kind, sub, nullptr); }

bool GameObject::IsChildOf(int32_t ancestor) const {
  const GameObject* obj = parent_index >= 0 ? Object_Data(parent_index) : nullptr;
  for (int32_t steps = ChainCap(); obj && steps > 0; --steps) {
    if (obj->index == ancestor) return true;
    obj = obj->parent_index >= 0 ? Object_Data(obj->parent_index) : nullptr;
  }
  return false;
}

// Uses the parent links, so these must be in place before instances are added. With C descending
// from B and B from A, an instance of C goes into C's own list and into the lists of all instances
// of C, B and A.
void GameObject::AddInstance(Instance* inst) {
  instances.Append(inst);
  GameObject* obj = this;
  for (int32_t steps = ChainCap(); obj && steps > 0; --steps) {
    obj->all_instances.Append(inst);
    obj = obj->parent;
  }
}

// Walks the same links as AddInstance. An ancestor that no longer lists the instance does no harm,
// since Remove then just returns false.
void GameObject::RemoveInstance(Instance* inst) {
  instances.Remove(inst);
  GameObject* obj = this;
  for (int32_t steps = ChainCap(); obj && steps > 0; --steps) {
    obj->all_instances.Remove(inst);
    obj = obj->parent;
  }
}

// ---- Reading the OBJT chunk ---------------------------------------------------------

namespace {

// A cursor over one object record. Each read checks the bounds through the view, and pos moves
// only after a successful read. A failed one writes the message with the slot number and returns
// false, so reads can be chained with || and stop at the first failure.
struct RecordReader {
  const ContainerView& view;
  uint64_t pos;
  int32_t slot;
  std::string* error;

  bool Fail(const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "OBJT[%d]: %s lies outside the container", slot, what);
    *error = text;
    return false;
  }
  bool U32(uint32_t* out, const char* what) {
    if (!view.ReadU32(pos, out)) return Fail(what);
    pos += 4;
    return true;
  }
  bool I32(int32_t* out, const char* what) {
    if (!view.ReadI32(pos, out)) return Fail(what);
    pos += 4;
    return true;
  }
  bool F32(float* out, const char* what) {
    if (!view.ReadF32(pos, out)) return Fail(what);
    pos += 4;
    return true;
  }
  // Flags are stored as 32-bit words but kept in one byte, so the word is reduced to 0 or 1; a
  // plain cast would turn 0x100 into 0.
  bool Flag(uint8_t* out, const char* what) {
    uint32_t w;
    if (!U32(&w, what)) return false;
    *out = w != 0;
    return true;
  }
};

// The defaults come first because older records lack the fields: below version 6 there is no
// physics block at all, and versions 6 to 8 have one without friction, awake and kinematic.
bool ReadPhysics(RecordReader& r, GameObject* obj, int32_t version) {
  obj->friction = 0.2f;
  obj->awake = 1;
  obj->kinematic = 0;
  if (version < 6) return true;
  uint32_t count;
  if (!r.Flag(&obj->is_physics, "the physics block") || !r.Flag(&obj->sensor, "the physics block") ||
      !r.I32(&obj->shape, "the physics block") || !r.F32(&obj->density, "the physics block") ||
      !r.F32(&obj->restitution, "the physics block") || !r.I32(&obj->group, "the physics block") ||
      !r.F32(&obj->linear_damping, "the physics block") || !r.F32(&obj->angular_damping, "the physics block") ||
      !r.U32(&count, "the physics block"))
    return false;
  // These three lie between the point count and the points, so they must be read here for the
  // cursor to reach the first point.
  if (version >= 9 && (!r.F32(&obj->friction, "the physics block") || !r.Flag(&obj->awake, "the physics block") ||
                       !r.Flag(&obj->kinematic, "the physics block")))
    return false;
  // Tested before the resize, so a bad count cannot ask for a huge allocation. A point takes 8
  // bytes and the product is formed in 64 bits: 0x20000000 points would wrap to 0 bytes in 32.
  if (count > 0x7fffffffu || !r.view.Contains(r.pos, uint64_t{count} * 8)) return r.Fail("the shape points");
  obj->point_count = static_cast<int32_t>(count);
  obj->points.resize(count);
  for (ObjectPoint& p : obj->points) {
    if (!r.F32(&p.x, "a shape point") || !r.F32(&p.y, "a shape point")) return false;
  }
  return true;
}

// The cursor reads only the kind count and the offset of each kind's list. The lists and events
// lie elsewhere and are read by absolute offset: an event is its sub-kind word followed by its
// actions, hence the + 4 below.
bool ReadEvents(RecordReader& r, GameObject* obj, int32_t object_slots) {
  uint32_t kinds;
  if (!r.U32(&kinds, "the event kind count")) return false;
  // Fewer kinds than 12 are accepted and leave the rest empty. With more, MakeEvent would return
  // null for the extra kinds and Event_LoadActions would be handed that null.
  if (kinds > static_cast<uint32_t>(kEventKindCount)) {
    *r.error = "OBJT[" + std::to_string(r.slot) + "]: " + std::to_string(kinds) +
               " event kinds (at most 12)";
    return false;
  }
  for (uint32_t kind = 0; kind < kinds; ++kind) {
    uint32_t list_offset;
    if (!r.U32(&list_offset, "an event kind's offset")) return false;
    if (list_offset == 0) continue;
    std::vector<uint32_t> list;
    if (!r.view.ReadPointerList(list_offset, &list)) return r.Fail("an event list");
    for (uint32_t ev_offset : list) {
      uint32_t sub;
      // A zero offset means "none" for a whole kind, but inside a list it is an error.
      if (ev_offset == 0 || !r.view.ReadU32(ev_offset, &sub)) return r.Fail("an event");
      // A sub-kind names an object (collisions) or a key, button or number below 256.
      const uint32_t limit = kind == EV_COLLISION ? static_cast<uint32_t>(object_slots) : 256u;
      // MakeEvent sizes the vector to sub + 1, so this limit also bounds the memory a file can
      // claim. A collision may name an object in a later slot, because the limit is the slot count
      // and not the number of records read so far.
      if (sub >= limit) {
        *r.error = "OBJT[" + std::to_string(r.slot) + "]: event " + std::to_string(kind) + " has sub-kind " +
                   std::to_string(sub) + " (below " + std::to_string(limit) + " allowed)";
        return false;
      }
      CEvent* ev = obj->MakeEvent(static_cast<int32_t>(kind), static_cast<int32_t>(sub));
      std::string why;
      if (!Event_LoadActions(ev, r.view, ev_offset + 4, &why)) {
        *r.error = "OBJT[" + std::to_string(r.slot) + "]: " + why;
        return false;
      }
    }
  }
  return true;
}

// The fixed words, the physics block and the event offsets follow one another under a single
// cursor. ReadPhysics must consume exactly its own fields for the version, or ReadEvents starts at
// the wrong word.
bool ReadRecord(const ContainerView& view, uint32_t offset, int32_t slot, int32_t version,
                int32_t object_slots, GameObject* obj, std::string* error) {
  RecordReader r{view, offset, slot, error};
  uint32_t name_offset, sprite_word, visible, solid, persistent;
  if (!r.U32(&name_offset, "the record") || !r.U32(&sprite_word, "the record") || !r.U32(&visible, "the record") ||
      !r.U32(&solid, "the record") || !r.I32(&obj->depth, "the record") || !r.U32(&persistent, "the record") ||
      !r.I32(&obj->parent_index, "the record") || !r.I32(&obj->mask_index, "the record"))
    return false;
  std::string name;
  if (!view.ReadStringCopy(name_offset, &name)) return r.Fail("the name");
  obj->SetNameOwned(std::move(name));
  // Bit 31 counts as a marker only when bits 28 to 30 are clear. 0x80000005 sets the marker and
  // gives sprite 5, while 0xFFFFFFFF has those bits set and stays -1, no sprite.
  if ((sprite_word & 0x70000000u) == 0) {
    Objects().debug_marker |= sprite_word & 0x80000000u;
    sprite_word &= 0x7fffffffu;
  }
  obj->sprite_index = static_cast<int32_t>(sprite_word);
  obj->flags = (solid ? OBJECT_SOLID : 0u) | (visible ? OBJECT_VISIBLE : 0u) | (persistent ? OBJECT_PERSISTENT : 0u);
  return ReadPhysics(r, obj, version) && ReadEvents(r, obj, object_slots);
}

// A parent chain that comes back to where it started.
bool InCycle(const GameObject* obj) {
  // True only when the object itself lies on the cycle. One whose chain merely leads into a cycle
  // runs out of steps and gives false, but Object_Load tests every object and so meets the cycle's
  // own members.
  const GameObject* p = obj->parent_index >= 0 ? Object_Data(obj->parent_index) : nullptr;
  for (int32_t steps = ChainCap(); p && steps > 0; --steps) {
    if (p == obj) return true;
    p = p->parent_index >= 0 ? Object_Data(p->parent_index) : nullptr;
  }
  return false;
}

bool ObjtReader(const ChunkContext& ctx) {
  std::string error;
  if (Object_Load(ctx.container, ctx.chunk, ctx.version, &error)) return true;
  LoadGame_SetError(error);
  return false;
}

}  // namespace

// Keeps the table itself and deletes the records in it, then drops the records Object_Delete had
// set aside. The debug marker survives this; Object_FreeAll resets it.
void Object_InitTable() {
  Object_FreeParkedNodes();
  if (Objects().table) Objects().table->Clear(HASH_DELETE_VALUE);
  Objects().deleted.clear();
  Objects().count = 0;
}

bool Object_Load(const ContainerView& view, const ChunkView& chunk, int32_t version, std::string* error) {
  Object_InitTable();
  std::vector<uint32_t> list;
  if (!Container_ReadChunkList(view, chunk, &list)) {
    *error = "the list of OBJT runs past its chunk";
    return false;
  }
  // Counts the empty slots too, since an object's index is its place in the list: five entries
  // with one zero give a count of 5 and four records. It is set before the records are read
  // because they need it as the limit for collision sub-kinds.
  Objects().count = static_cast<int32_t>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == 0) continue;
    auto* obj = new GameObject(static_cast<int32_t>(i));
    // Inserted before it is read, so the table already owns the record and Object_InitTable frees
    // it if reading fails.
    Table().Insert(static_cast<int32_t>(i), obj);
    if (!ReadRecord(view, list[i], static_cast<int32_t>(i), version, Objects().count, obj, error)) {
      Object_InitTable();
      return false;
    }
  }
  // Has to wait until all records are in, as a parent may sit in a later slot. It also precedes
  // the linking, so no cycle gets into the parent pointers.
  for (GameObject* obj : Object_TableOrder()) {
    if (InCycle(obj)) {
      *error = "OBJT[" + std::to_string(obj->index) + "]: the object is its own ancestor";
      Object_InitTable();
      return false;
    }
  }
  Object_LinkParents();
  return true;
}

// Only sets links and never clears one: an object whose parent index is negative, above 99999 or
// unknown keeps the link it had. Running it again is harmless.
void Object_LinkParents() {
  for (GameObject* obj : Object_TableOrder()) {
    if (obj->parent_index < 0 || obj->parent_index > 99999) continue;
    if (GameObject* p = Object_Data(obj->parent_index)) obj->parent = p;
  }
}

// The event context is filled in before each Compile so that an error report can name the object
// and event being compiled.
bool Object_Prepare() {
  std::vector<GameObject*> objects = Object_TableOrder();
  RunnerConsole().Output("Preparing %d objects:\n", Objects().count);
  ErrorEventContext& ctx = Error_EventContext();
  for (GameObject* obj : objects) {
    RunnerConsole().Output("\tObjects %d: %s\n", obj->index, obj->Name());
    ctx.object_index = obj->index;
    for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
      for (int32_t sub = 0; sub < obj->events[kind].count; ++sub) {
        CEvent* ev = obj->events[kind].events[sub];
        if (!ev) continue;
        ctx.event_kind = kind;
        ctx.event_number = sub;
        if (!ev->Compile(obj->Name(), Event_GetShortName(kind, sub), ctx.action_number)) return false;
      }
    }
  }
  Object_LinkParents();
  return true;
}

int32_t Object_Count() { return Objects().count; }
uint32_t Object_DebugMarker() { return Objects().debug_marker; }
bool Object_Exists(int32_t index) { return Object_Data(index) != nullptr; }
// A deleted object is no longer found here even though its record is still alive, which is how
// walks by index come to end at it.
GameObject* Object_Data(int32_t index) { return Objects().table ? Objects().table->Find(index) : nullptr; }

const char* Object_GetName(int32_t index) {
  const GameObject* obj = Object_Data(index);
  return obj ? obj->Name() : "<undefined>";
}

int32_t Object_Find(const char* name) {
  if (!name) return -1;
  for (GameObject* obj : Object_TableOrder())
    if (obj->name == name) return obj->index;
  return -1;
}

// The count is not lowered by Object_Delete, so a new object does not take over a deleted one's
// index.
int32_t Object_Add() {
  const int32_t index = Objects().count;
  auto* obj = new GameObject(index);
  obj->SetNameOwned("__newobject" + std::to_string(index));
  Table().Insert(index, obj);
  Objects().count += 1;
  return index;
}

namespace {

// Unlinks from every list of all instances along the chain from `ancestor` up
// the nodes of the instances in `gone`. The nodes are parked, not freed: a walk
// of that list may stand on one of them.
void LeaveAncestors(GameObject* ancestor, const std::unordered_set<const Instance*>& gone) {
  if (gone.empty()) return;
  for (int32_t steps = ChainCap(); ancestor && steps > 0; --steps) {
    ObjectInstanceList& list = ancestor->all_instances;
    for (ObjectInstanceNode* n = list.head; n;) {
      // An unlinked node keeps its own next and prev, so a walk standing on it can still move on
      // into the list.
      ObjectInstanceNode* next = n->next;
      if (gone.count(n->value)) {
        if (n->prev) n->prev->next = n->next;
        else list.head = n->next;
        if (n->next) n->next->prev = n->prev;
        else list.tail = n->prev;
        list.count -= 1;
        Objects().parked.push_back(n);
      }
      n = next;
    }
    ancestor = ancestor->parent;
  }
}

// The instances listed under the object: its own and its descendants'.
std::unordered_set<const Instance*> ListedUnder(const GameObject* obj) {
  std::unordered_set<const Instance*> out;
  for (ObjectInstanceNode* n = obj->all_instances.head; n; n = n->next) out.insert(n->value);
  return out;
}

}  // namespace

bool Object_Delete(int32_t index) {
  GameObject* obj = Object_Data(index);
  if (!obj) return true;
  // Nothing live may keep pointing at the record or at instances through it:
  // the ancestors' lists lose what was listed under it, instances their object.
  LeaveAncestors(obj->parent, ListedUnder(obj));
  // Cleared only after the ancestors' lists were emptied of these instances, because that walk
  // starts from this link. From here on RemoveInstance on this record stops at the record itself.
  obj->parent = nullptr;
  // Goes through the object's own instances only; those of descendants keep their object.
  for (ObjectInstanceNode* n = obj->instances.head; n; n = n->next) {
    if (!n->value) continue;
    if (n->value->object == obj) n->value->object = nullptr;
    // A change of object not yet applied would leave the freed record's lists.
    if (n->value->pending_object == obj) n->value->pending_object = nullptr;
  }
  // The children keep their parent_index, but once the entry is out of the table a lookup by that
  // index finds nothing, so inheritance by index ends there as well.
  for (GameObject* other : Object_TableOrder())
    if (other->parent == obj) other->parent = nullptr;
  // Takes out the entry without deleting the record, which then moves to the deleted list so that
  // code still holding a pointer to it can finish.
  Table().Delete(index, HASH_KEEP_VALUE);
  Objects().deleted.emplace_back(obj);
  // Must follow the removal so the new lists are built without the object. A phase under way goes
  // on with the build it holds.
  ObjectLists_Build();
  return true;
}

// Leaving the old ancestors comes before joining the new, since Append does not look for
// duplicates. If B and C both descend from A and the object moves from B to C, its instances leave
// B and A, then join C and A; without the first step A would list them twice.
void Object_SetParent(int32_t index, int32_t parent) {
  GameObject* obj = Object_Data(index);
  if (!obj) return;
  LeaveAncestors(obj->parent, ListedUnder(obj));
  GameObject* p = parent >= 0 ? Object_Data(parent) : nullptr;
  obj->parent_index = parent >= 0 ? parent : -1;
  obj->parent = p;
  // Relies on the caller having ruled out a cycle: if the walk up reached the object itself, it
  // would append to the very list it is reading and never come to its end.
  for (int32_t steps = ChainCap(); p && steps > 0; --steps) {
    for (ObjectInstanceNode* n = obj->all_instances.head; n; n = n->next) p->all_instances.Append(n->value);
    p = p->parent;
  }
  ObjectLists_Build();
}

void Object_FreeParkedNodes() {
  for (ObjectInstanceNode* n : Objects().parked) MEM_FREE(n);
  Objects().parked.clear();
}

// The parked nodes go before the state is replaced, because it holds them as plain pointers and
// assigning over it would lose them.
void Object_FreeAll() {
  ObjectLists_Free();
  Object_FreeParkedNodes();
  ObjectModuleState::Objects& s = Objects();
  if (s.table) s.table->Clear(HASH_DELETE_VALUE);
  s = ObjectModuleState::Objects();
}

// A copy of the pointers, so callers may change the table while going through it. The order
// follows the buckets and need not be by index.
std::vector<GameObject*> Object_TableOrder() {
  std::vector<GameObject*> out;
  if (!Objects().table) return out;
  Hash<GameObject>::Iterator it;
  for (GameObject* obj = Objects().table->First(it); obj; obj = Objects().table->Next(it)) out.push_back(obj);
  return out;
}

// ---- Hook-up with the loader, the messages and the instances ----------------------------

namespace {

void DefaultsOf(const GameObject* obj, InstanceObjectDefaults* out) {
  out->sprite_index = obj->sprite_index;
  out->mask_index = obj->mask_index;
  out->depth = obj->depth;
  out->flags = obj->flags;
}

// The table instances see: the objects of this module and their lists.
class LoadedObjects final : public IObjectTable {
 public:
  GameObject* Find(int32_t object_index) override { return Object_Data(object_index); }
  void Defaults(const GameObject* object, InstanceObjectDefaults* out) override { DefaultsOf(object, out); }
  void AddInstance(GameObject* object, Instance* inst) override { object->AddInstance(inst); }
  void RemoveInstance(GameObject* object, Instance* inst) override { object->RemoveInstance(inst); }
  // Stops as soon as the visitor returns false. The next node is read before the call, so the
  // visitor may take the current instance off the list.
  void VisitInstances(int32_t object_index, InstanceVisitor visit) override {
    GameObject* obj = Object_Data(object_index);
    if (!obj) return;
    // An object named as a target stands for its descendants' instances too.
    for (ObjectInstanceNode* n = obj->all_instances.head; n;) {
      ObjectInstanceNode* next = n->next;
      if (!visit(n->value)) return;
      n = next;
    }
  }
};

LoadedObjects g_loadedObjects;

// The objects go after the instances on them (Tables); the dispatcher's depth,
// pending load and last mouse position with the world (World).
void Object_ResetEvents() { Event_Reset(); }

}  // namespace

ObjectModuleState& Object_State() {
  static ObjectModuleState state;
  return state;
}

TDL_PROCESS_RESET(Tables, 30, Object_FreeAll);
TDL_PROCESS_RESET(World, 10, Object_ResetEvents);

// Run this before a container is loaded: the reader, the clearing step and the preparation step
// are reached through these registrations. The instance code is given the address of
// g_loadedObjects, which is a static object and so outlives the instances using it.
void Object_InstallLoader() {
  Chunk_RegisterReader("OBJT", ObjtReader);
  LoadGame_SetClearHook(ResourceTable::Objects, Object_InitTable);
  PrepareGame_SetStep(PrepareStep::Objects, Object_Prepare);
  Event_SetObjectNameHook(Object_GetName);
  Instance_SetObjectTable(&g_loadedObjects);
}
