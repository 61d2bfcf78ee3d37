/*
 * Keeps the run's instances: their variable cells, their binding to an object, the depth-ordered
 * room list, the table by id and the lists of changes waiting to be applied. The shared state sits
 * in Run_State().instances. An instance is bound to its object on construction; a later
 * ChangeObject switches its fields at once but queues the list work, which ApplyObjectChange
 * finishes. The destructor leaves the pending and object lists but not the id table or the room
 * list, so those have to be dealt with by whoever deletes an instance.
 */
#include "Run/Instance.h"

#include <algorithm>

#include "Core/Code.h"
#include "Platform/HashTable.h"
#include "Platform/MemoryManager.h"
#include "Run/InstanceObjects.h"
#include "Run/RunModuleState.h"
#include "Services/Physics.h"
#include "Run/InstanceMath.h"
#include "Variable/Variable.h"
#include "Services/InstanceVisitor.h"

namespace {

constexpr int32_t kInstanceBuckets = 512;

RunModuleState::Instances& Instances() { return Run_State().instances; }

// Makes the table on first use. The look-ups and removals below test the pointer themselves, so
// they do not create a table just to find it empty.
Hash<Instance>& Ids() {
  if (!Instances().ids) Instances().ids = new Hash<Instance>(kInstanceBuckets);
  return *Instances().ids;
}

int32_t SpriteFrames(int32_t sprite) {
  SpriteMaskInfo info;
  return Services_Sprites().Info(sprite, &info) ? info.frames : 0;
}

// Mask, depth, flags and sprite of the object; image_index restarts when the
// sprite has fewer frames.
void TakeFromObject(Instance* inst, const GameObject* object) {
  InstanceObjectDefaults d;
  Instance_ObjectTable().Defaults(object, &d);
  inst->mask_index = d.mask_index;
  inst->depth = static_cast<float>(d.depth);
  // Flag bits: 1 solid, 2 visible, 4 persistent. Flags of 5 give a solid, persistent, invisible
  // instance.
  inst->solid = (d.flags & 1u) ? 1 : 0;
  inst->visible = (d.flags & 2u) ? 1 : 0;
  inst->persistent = (d.flags & 4u) ? 1 : 0;
  inst->sprite_index = d.sprite_index;
  // Needs the new sprite_index already in place. A sprite without info counts as 0 frames, so an
  // index of 0 or more restarts too.
  if (Instance_Trunc(inst->image_index) >= SpriteFrames(inst->sprite_index)) inst->image_index = 0.0f;
  inst->bbox_dirty = 1;
}

}  // namespace

// ---- Slots ----------------------------------------------------------------------

const GameValue* InstanceSlots::Peek(int32_t i) const {
  static const GameValue zero{};
  // As unsigned, a negative index becomes a huge one, so one comparison rejects both ends of the
  // range.
  if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(count_)) return nullptr;
  const GameValue* cell = Find(i);
  // A cell that Find does not have reads as the shared default value, so a read allocates no page.
  // The result may be that shared cell and must not be modified or freed.
  return cell ? cell : &zero;
}

// Overwrites the table entry without looking at it; call it only for a page that is not there yet,
// or the old cells leak.
GameValue* InstanceSlots::MakePage(int32_t p) {
  pages_[p] = static_cast<GameValue*>(MEM_ALLOC(sizeof(GameValue) * static_cast<size_t>(PageSize(p)), 1));
  return pages_[p];
}

void InstanceSlots::Make(int32_t count) {
  Free();
  if (count <= 0) return;
  // Set before PageCount() is asked, which sizes the table from it. Only the table is allocated
  // here; cells come with MakePage. The entries must start as null, because CopyFrom tests them
  // right after Make.
  count_ = count;
  pages_ = static_cast<GameValue**>(MEM_ALLOC(sizeof(GameValue*) * static_cast<size_t>(PageCount()), 1));
}

void InstanceSlots::Free() {
  if (!pages_) return;
  // The cells are released before their page, since a value may own memory of its own. This has to
  // run while pages_ and count_ still describe the pages.
  ForEachPage([](GameValue* cells, int32_t n) {
    for (int32_t i = 0; i < n; ++i) Value_Free(&cells[i]);
    MEM_FREE(cells);
  });
  MEM_FREE(pages_);
  pages_ = nullptr;
  count_ = 0;
}

// Keeps this side's count and copies the cells both sides have. With 10 slots here and 6 in the
// source, cells 0 to 5 are copied and existing cells 6 to 9 go back to the default value.
void InstanceSlots::CopyFrom(const InstanceSlots& source) {
  if (&source == this) return;
  const int32_t both = count_ < source.count_ ? count_ : source.count_;
  for (int32_t p = 0; p < PageCount(); ++p) {
    const int32_t first = p << kPageShift;
    // The test keeps the index inside the source's table; a source without slots gives both = 0,
    // and its null table is not touched.
    GameValue* from = first < both ? source.pages_[p] : nullptr;
    // A page missing on both sides already reads as defaults, so it stays unmade. If only the
    // source lacks it, the cells here are reset.
    if (!from && !pages_[p]) continue;
    GameValue* to = pages_[p] ? pages_[p] : MakePage(p);
    const int32_t n = PageSize(p);
    for (int32_t i = 0; i < n; ++i) {
      Value_Free(&to[i]);  // a deep copy wants a cell that holds no array
      to[i] = GameValue{};
      if (from && first + i < both) Value_CopyDeep(&to[i], &from[i]);
    }
  }
}

// ---- Life ---------------------------------------------------------------------

Instance::Instance(float x0, float y0, int32_t id0, int32_t object_index0, bool add_to_object) {
  created_stamp = Instances().dispatch_counter;
  SetObjectIndex(object_index0, add_to_object);
  x = xstart = xprevious = x0;
  y = ystart = yprevious = y0;
  id = id0;
  image_index = 0.0f;
  image_speed = 1.0f;
  image_xscale = 1.0f;
  image_yscale = 1.0f;
  image_angle = 0.0f;
  image_alpha = 1.0f;
  image_blend = 0xFFFFFF;
  direction = speed = hspeed = vspeed = friction = gravity = 0.0f;
  gravity_direction = 270.0f;
  for (int32_t& a : alarm) a = -1;
  // Variables live either in slots, when the game has a slot count, or in a list. CopyFrom and the
  // destructor handle both forms.
  int32_t slot_count = Variable_SlotCount();
  if (slot_count > 0) slots.Make(slot_count);
  else vars = new CVariableList();
  bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
  marked = deactivated = 0;
  creation_code = nullptr;
  pending_object = nullptr;
  was_outside = 0;
  bbox_dirty = 1;
  path_index = -1;
  path_position = path_positionprevious = path_speed = 0.0f;
  path_scale = 1.0f;
  path_orientation = 0.0f;
  path_endaction = 0;
  timeline_index = -1;
  timeline_position = 0.0f;
  timeline_speed = 1.0f;
  timeline_running = timeline_loop = 0;
}

Instance::~Instance() {
  // No pending list keeps an instance that is gone.
  if (pending) InstancePending_Forget(this);
  if (object) Instance_ObjectTable().RemoveInstance(object, this);
  // A change of object not applied yet: the instance still stands in the old
  // object's lists.
  if (pending_object && pending_object != object) Instance_ObjectTable().RemoveInstance(pending_object, this);
  // The physics object goes with the instance; CopyFrom does not copy this pointer, so two
  // instances do not end up deleting the same one.
  if (physics) Services_Physics().DeleteObject(physics);
  physics = nullptr;
  delete vars;
  vars = nullptr;
  slots.Free();
}

// Takes over the source's state including its id, but not its physics object, list links, pending
// places or creation stamp. Neither the id table nor the room list is updated, so a caller that
// needs them to match must see to it.
void Instance::CopyFrom(Instance* source, bool add_to_object) {
  if (!source || source == this) return;
  // Must come before object is overwritten below, while the old object is still known.
  if (object) Instance_ObjectTable().RemoveInstance(object, this);
  carried_over = 0;
  id = source->id;
  sprite_index = source->sprite_index;
  image_index = source->image_index;
  image_speed = source->image_speed;
  image_xscale = source->image_xscale;
  image_yscale = source->image_yscale;
  image_angle = source->image_angle;
  image_alpha = source->image_alpha;
  image_blend = source->image_blend;
  mask_index = source->mask_index;
  depth = source->depth;
  precise = source->precise;
  x = source->x;
  y = source->y;
  xstart = source->xstart;
  ystart = source->ystart;
  xprevious = source->xprevious;
  yprevious = source->yprevious;
  direction = source->direction;
  speed = source->speed;
  friction = source->friction;
  gravity_direction = source->gravity_direction;
  gravity = source->gravity;
  hspeed = source->hspeed;
  vspeed = source->vspeed;
  bbox_dirty = source->bbox_dirty;
  bbox_left = source->bbox_left;
  bbox_top = source->bbox_top;
  bbox_right = source->bbox_right;
  bbox_bottom = source->bbox_bottom;
  visible = source->visible;
  solid = source->solid;
  persistent = source->persistent;
  object_index = source->object_index;
  object = source->object;
  if (add_to_object && object) Instance_ObjectTable().AddInstance(object, this);
  std::copy(std::begin(source->alarm), std::end(source->alarm), std::begin(alarm));
  if (vars) {
    if (source->vars) vars->CopyFrom(*source->vars);
    else vars->Clear();
  } else if (slots.Has() || source->slots.Has()) {
    // Both sides normally carry the game's slot count; copy what both have.
    if (!slots.Has()) slots.Make(source->slots.Count());
    slots.CopyFrom(source->slots);
  }
  marked = source->marked;
  deactivated = source->deactivated;
  path_index = source->path_index;
  path_position = source->path_position;
  path_positionprevious = source->path_positionprevious;
  path_speed = source->path_speed;
  path_scale = source->path_scale;
  path_orientation = source->path_orientation;
  path_endaction = source->path_endaction;
  path_xstart = source->path_xstart;
  path_ystart = source->path_ystart;
  timeline_index = source->timeline_index;
  timeline_position = source->timeline_position;
  timeline_speed = source->timeline_speed;
  timeline_running = source->timeline_running;
  timeline_loop = source->timeline_loop;
  creation_code = source->creation_code;
  was_outside = source->was_outside;
}

// ---- Object binding ---------------------------------------------------------------

void Instance::SetObjectIndex(int32_t index, bool add_to_object) {
  IObjectTable& table = Instance_ObjectTable();
  if (object) table.RemoveInstance(object, this);
  // -1 is stored as 0, but the lookup below still uses the index as given.
  object_index = index == -1 ? 0 : index;
  object = table.Find(index);
  // Without an object the sprite, mask, depth and flags stay as they were.
  if (!object) return;
  if (add_to_object) table.AddInstance(object, this);
  TakeFromObject(this, object);
}

void Instance::ChangeObject(int32_t index) {
  InstancePending_Add(Instances().changed, this);
  // Only the first change of a round records the old object, the one whose lists still hold the
  // instance. Going from object 3 to 5 and then 8 keeps 3 here, so ApplyObjectChange removes it
  // from 3 and adds it to 8; it is never listed under 5.
  if (!pending_object) pending_object = object;
  object_index = index;
  object = Instance_ObjectTable().Find(index);
  if (!object) return;
  TakeFromObject(this, object);
  InstancePending_Add(Instances().depth, this);
}

void Instance::ApplyObjectChange() {
  IObjectTable& table = Instance_ObjectTable();
  if (pending_object) table.RemoveInstance(pending_object, this);
  pending_object = nullptr;
  if (object) table.AddInstance(object, this);
  // The new object may have brought another depth, so the instance is taken out and inserted again
  // at its new place. A deactivated one is not put into the room list.
  if (!deactivated) {
    InstanceList& list = Instance_RoomList();
    list.Remove(this);
    list.Insert(this);
  }
}

// ---- Room lists -------------------------------------------------------------------

// The place is before the first instance, from the head, whose depth is larger.
// The list's comparable depths ascend (NaN ones stand anywhere and never stop the
// walk), so that place is also found from the tail: past every larger depth and
// the NaN ones between them, up to the first depth that is not larger. Both walks
// step in turn and the first to finish decides, so a burst at the front or at the
// back of the list costs a step each.
void InstanceList::Insert(Instance* inst) {
  // The instance must not be in a list already, as its links are overwritten. Equal depths keep
  // insertion order: with depths 0, 10, 10, 20 and a new 10, the tail walk passes 20, stops at the
  // second 10 and inserts before 20.
  count += 1;
  const float d = inst->depth;
  Instance* at = nullptr;  // insert before; null: at the tail
  // False only for NaN, which goes to the tail without a walk.
  if (d == d) {
    Instance* fwd = head;
    Instance* back = tail;
    Instance* larger = nullptr;  // the tail walk's leftmost larger depth so far
    for (;;) {
      // Tested before back is read: both walks run out at the same step, and in an empty list both
      // start null, so back is valid past this point.
      if (!fwd || fwd->sorted_depth > d) {
        at = fwd;
        break;
      }
      if (back->sorted_depth > d) {
        larger = back;
      } else if (back->sorted_depth <= d) {
        at = larger;
        break;
      }
      fwd = fwd->next;
      back = back->prev;
    }
  }
  inst->next = at;
  inst->prev = at ? at->prev : tail;
  if (inst->prev) inst->prev->next = inst;
  else head = inst;
  if (at) at->prev = inst;
  else tail = inst;
  // The walks compare this copy, not depth, so a later write to depth does not upset the list's
  // order until the instance is inserted again.
  inst->sorted_depth = d;
}

bool InstanceList::Remove(Instance* inst) {
  // An instance that is not in the list leaves it (and its count) alone.
  if (!inst->prev && head != inst) return true;
  if (inst->prev) inst->prev->next = inst->next;
  else head = inst->next;
  if (inst->next) inst->next->prev = inst->prev;
  else tail = inst->prev;
  inst->next = inst->prev = nullptr;
  count -= 1;
  return true;
}

InstanceList& Instance_RoomList() {
  RunModuleState::Instances& s = Instances();
  return s.room_list ? *s.room_list : s.own_room_list;
}

// The pointer is kept, so the list must outlive its use here; null goes back to the built-in list.
void Instance_SetRoomList(InstanceList* list) { Instances().room_list = list; }

// ---- Dispatch counter and ids ---------------------------------------------------------

uint64_t& Instance_DispatchCounter() { return Instances().dispatch_counter; }

int32_t Instance_LastId() { return Instances().last_id; }
void Instance_SetLastId(int32_t last) { Instances().last_id = last; }

int32_t Instance_TakeId() {
  // The counter only grows; at the top of the range it stays there.
  if (Instances().last_id < INT32_MAX) Instances().last_id += 1;
  return Instances().last_id;
}

// ---- Instance-id table ------------------------------------------------------------------

void Instance_Add(Instance* inst) {
  if (inst) Ids().Insert(inst->id, inst);
}

bool Instance_Remove(Instance* inst) {
  // Looks under the instance's current id, so remove it before the id is changed. The instance
  // itself is not deleted.
  return inst && Instances().ids && Instances().ids->DeleteValue(inst->id, inst, HASH_KEEP_VALUE);
}

Instance* Instance_Find(int32_t id) { return Instances().ids ? Instances().ids->Find(id) : nullptr; }

int32_t Instance_Count() { return Instances().ids ? Instances().ids->Count() : 0; }

void Instance_DestroyAll() {
  if (!Instances().ids) return;
  // Deleting an instance only touches its object's lists, never the table.
  std::vector<Instance*> all;
  Hash<Instance>::Iterator it;
  for (Instance* inst = Instances().ids->First(it); inst; inst = Instances().ids->Next(it)) all.push_back(inst);
  // Emptied before the deletions, so the table holds no pointer to a deleted instance while
  // destructors run.
  Instances().ids->Clear(HASH_KEEP_VALUE);
  // Sorting by address brings repeats together, so an instance entered twice is deleted once.
  // Deletion therefore follows addresses, not creation order.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (Instance* inst : all) delete inst;
  Instances().own_room_list = InstanceList();
}

void Instance_ClearTable() {
  // Forgets the entries only; the instances live on and belong to whoever else holds them.
  if (Instances().ids) Instances().ids->Clear(HASH_KEEP_VALUE);
}

// ---- Pending lists ------------------------------------------------------------------------

InstancePendingList& Instance_ChangedList() { return Instances().changed; }
InstancePendingList& Instance_ActivationList() { return Instances().activation; }
InstancePendingList& Instance_DepthList() { return Instances().depth; }

InstancePendingList& InstancePendingList::operator=(InstancePendingList&& other) noexcept {
  if (this == &other) return *this;
  // Clears the bits of the instances listed here before their entries are dropped. which_ is not
  // moved, so a non-empty source must use the same which_, or the moved instances' bits and
  // positions would not match this list.
  clear();
  items_.swap(other.items_);
  live_ = other.live_;
  other.live_ = 0;
  return *this;
}

bool InstancePendingList::Contains(const Instance* inst) const {
  // A copied record may carry the bit of a place that is not its own.
  if (!inst || !(inst->pending & (1u << which_))) return false;
  // The bit says the instance is listed and pending_at says where; only the entry there pointing
  // back proves it. This takes constant time however long the list is.
  const size_t at = static_cast<size_t>(inst->pending_at[which_]);
  return at < items_.size() && items_[at] == inst;
}

bool InstancePendingList::Add(Instance* inst) {
  if (!inst || Contains(inst)) return false;
  inst->pending = static_cast<uint8_t>(inst->pending | (1u << which_));
  // The position is the size before the push, which is the index the new entry gets.
  inst->pending_at[which_] = static_cast<int32_t>(items_.size());
  items_.push_back(inst);
  live_ += 1;
  return true;
}

void InstancePendingList::Remove(const Instance* inst) {
  if (!Contains(inst)) return;
  Instance* listed = items_[static_cast<size_t>(inst->pending_at[which_])];
  // Leaves a hole instead of erasing, so the positions stored in the other instances stay right.
  items_[static_cast<size_t>(inst->pending_at[which_])] = nullptr;
  listed->pending = static_cast<uint8_t>(listed->pending & ~(1u << which_));
  live_ -= 1;
  if (live_ == 0) items_.clear();
  else if (items_.size() >= 64 && live_ < items_.size() / 2) Compact();
}

// Slides live entries down in their order and rewrites their positions: A, hole, B becomes A, B,
// and B's position goes from 2 to 1. The write index never passes the read index, so no unread
// entry is lost.
void InstancePendingList::Compact() {
  size_t to = 0;
  for (Instance* inst : items_) {
    if (!inst) continue;
    inst->pending_at[which_] = static_cast<int32_t>(to);
    items_[to++] = inst;
  }
  items_.resize(to);
}

void InstancePendingList::clear() {
  // Writes to every listed instance, so each must still be alive; the destructor's call to
  // InstancePending_Forget sees to that.
  for (Instance* inst : items_)
    if (inst) inst->pending = static_cast<uint8_t>(inst->pending & ~(1u << which_));
  items_.clear();
  live_ = 0;
}

std::vector<Instance*> InstancePendingList::Snapshot() const {
  std::vector<Instance*> out;
  out.reserve(live_);
  for (Instance* inst : *this) out.push_back(inst);
  return out;
}

std::vector<Instance*> InstancePendingList::Take() {
  std::vector<Instance*> out = Snapshot();
  // Emptied before the caller handles the result, so a change queued during that handling is
  // accepted as a new entry for the next round.
  clear();
  return out;
}

bool InstancePending_Contains(const InstancePendingList& list, const Instance* inst) { return list.Contains(inst); }

bool InstancePending_Add(InstancePendingList& list, Instance* inst) { return list.Add(inst); }

void InstancePending_Remove(InstancePendingList& list, const Instance* inst) { list.Remove(inst); }

void InstancePending_Forget(const Instance* inst) {
  // A zero mask means no list holds the instance. A further pending list would need its own
  // removal below.
  if (!inst || !inst->pending) return;
  InstancePending_Remove(Instances().changed, inst);
  InstancePending_Remove(Instances().activation, inst);
  InstancePending_Remove(Instances().depth, inst);
}

void Instance_RunOnTemporary(CCode* code) {
  // The temporary has id 0 and object 0's defaults but joins neither the object's list, the id
  // table nor the room list. Its variables go away with it on return.
  Instance temp(0.0f, 0.0f, 0, 0, false);
  Code_Execute_Report(&temp, &temp, code, nullptr);
}

void Instance_Reset() {
  // Comes first because it finds the instances through the table deleted next. The assignment then
  // puts the counters, pending lists and room list back to their defaults.
  Instance_DestroyAll();
  delete Instances().ids;
  Instances() = RunModuleState::Instances();
}
