// An instance: one live copy of a game object in the current room.
//
// A plain record made with new and deleted with delete, with no virtual
// operations. Its fields keep the order of the record. Motion, image, path and
// time-line fields are single precision: every value written to them is rounded.
//
// The instance owns its slot array, its variable list and its physics object; it
// does not own its object, its creation code or its path. The room that lists it
// owns it, and unlinks it from the room list and the id table before deleting it.
//
// What the instance needs of objects comes through the object table of
// Run/InstanceObjects.h, which the object module installs; sprites and physics
// are services (Services/).
#pragma once

#include <cstdint>
#include <vector>

#include "Core/Value.h"

class CVariableList;
class CCode;
class IBuffer;
class PhysicsObject;
class IInstancePhysicsWorld;
struct GameObject;

constexpr int32_t kInstanceAlarmCount = 12;

// The variables of compiled code of one instance: a table of pages of cells, a
// page made zeroed when one of its cells is first written. The game has hundreds
// of instance variables and most instances write a handful, so a burst of new
// instances asks for little fresh memory. Reads of a page not made see zero.
class InstanceSlots {
 public:
  static constexpr int32_t kPageShift = 5;
  static constexpr int32_t kPageCells = 1 << kPageShift;

  InstanceSlots() = default;
  InstanceSlots(const InstanceSlots&) = delete;
  InstanceSlots& operator=(const InstanceSlots&) = delete;
  ~InstanceSlots() { Free(); }

  // Whether the instance carries slots at all (the game has compiled code).
  bool Has() const { return pages_ != nullptr; }
  int32_t Count() const { return count_; }
  // The cell to write, its page made when needed; null outside 0..Count()-1.
  GameValue* Cell(int32_t i) {
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(count_)) return nullptr;
    GameValue* page = pages_[i >> kPageShift];
    if (__builtin_expect(page == nullptr, 0)) page = MakePage(i >> kPageShift);
    return page + (i & (kPageCells - 1));
  }
  // The cell when its page is made; null when it is not (its value is zero)
  // or i is outside the slots.
  GameValue* Find(int32_t i) const {
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(count_)) return nullptr;
    GameValue* page = pages_[i >> kPageShift];
    return page ? page + (i & (kPageCells - 1)) : nullptr;
  }
  // The value to read: a zero cell for a page not made; null outside the slots.
  const GameValue* Peek(int32_t i) const;

  // `count` cells, all zero and no page made; drops what there was.
  void Make(int32_t count);
  void Free();
  // Deep copies of the source's cells, as far as both have cells.
  void CopyFrom(const InstanceSlots& source);
  // Each made page: f(first cell, number of cells in it).
  template <typename F>
  void ForEachPage(F f) const {
    for (int32_t p = 0; pages_ && p < PageCount(); ++p)
      if (pages_[p]) f(pages_[p], PageSize(p));
  }

 private:
  int32_t PageCount() const { return (count_ + kPageCells - 1) >> kPageShift; }
  int32_t PageSize(int32_t p) const {
    return count_ - (p << kPageShift) < kPageCells ? count_ - (p << kPageShift) : kPageCells;
  }
  GameValue* MakePage(int32_t p);
  GameValue** pages_ = nullptr;
  int32_t count_ = 0;
};

struct Instance {
  InstanceSlots slots;           // the compiled code's variables; none when the game carries no compiled code
  uint8_t bbox_dirty = 0;        // the bounding box must be recomputed before it is read
  uint8_t visible = 0;           // from the object
  uint8_t solid = 0;             // from the object
  uint8_t persistent = 0;        // from the object
  uint8_t marked = 0;            // marked for deletion; removed by the room after the phase
  uint8_t deactivated = 0;       // in the room's deactivated list; receives no events
  uint8_t destroy_done = 0;      // the destroy event has run (set before it runs)
  uint8_t carried_over = 0;      // persistent instance brought into a room, not yet met by its creation pass
  uint8_t created = 0;           // the create event and the creation code have run
  uint64_t created_stamp = 0;    // the dispatch counter when the instance was made
  int32_t id = 0;                // 100000 and up
  int32_t object_index = 0;
  GameObject* object = nullptr;  // null when the object index names none
  PhysicsObject* physics = nullptr;
  int32_t sprite_index = 0;
  float image_index = 0.0f;
  float image_speed = 0.0f;
  float image_xscale = 0.0f;
  float image_yscale = 0.0f;
  float image_angle = 0.0f;      // degrees, counter-clockwise
  float image_alpha = 0.0f;
  uint32_t image_blend = 0;      // 0xBBGGRR
  int32_t mask_index = 0;        // -1: the sprite's own mask
  uint8_t precise = 0;           // the mask sprite's precise flag at the last box computation
  float x = 0.0f, y = 0.0f;
  float xstart = 0.0f, ystart = 0.0f;
  float xprevious = 0.0f, yprevious = 0.0f;
  float direction = 0.0f;        // 0 <= direction < 360
  float speed = 0.0f;
  float friction = 0.0f;
  float gravity_direction = 0.0f;
  float gravity = 0.0f;
  float hspeed = 0.0f, vspeed = 0.0f;  // y grows downwards
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;  // inclusive
  int32_t alarm[kInstanceAlarmCount] = {};
  CVariableList* vars = nullptr;  // the variables when the game carries no compiled code, else null
  int32_t path_index = 0;
  float path_position = 0.0f;
  float path_positionprevious = 0.0f;
  float path_speed = 0.0f;
  float path_scale = 0.0f;
  float path_orientation = 0.0f;
  int32_t path_endaction = 0;
  float path_xstart = 0.0f, path_ystart = 0.0f;
  int32_t timeline_index = 0;
  float timeline_position = 0.0f;
  float timeline_speed = 0.0f;
  uint8_t timeline_running = 0;
  uint8_t timeline_loop = 0;
  uint8_t was_outside = 0;
  CCode* creation_code = nullptr;       // not owned
  GameObject* pending_object = nullptr;  // the object before a change not yet applied
  Instance* next = nullptr;             // links of the room list that holds the instance
  Instance* prev = nullptr;
  float depth = 0.0f;                   // larger is further back
  float sorted_depth = 0.0f;            // the depth the active list files it under
  uint8_t pending = 0;                  // bit n: listed in pending list n
  int32_t pending_at[3] = {};           // its place in each pending list it is in

  // A bare record: every field zero, owning nothing yet.
  Instance() = default;
  // A new instance of the object at (x, y), with the defaults of a fresh instance
  // and its variables made; stamped with the dispatch counter.
  Instance(float x, float y, int32_t id, int32_t object_index, bool add_to_object);
  // Leaves the object's lists and frees what the instance owns. The room unlinks
  // it from its list and the id table first.
  ~Instance();

  // Neither marked for destruction nor deactivated.
  bool IsLive() const { return !marked && !deactivated; }

  // ---- Life and object binding (Instance.cpp) ----
  void CopyFrom(Instance* source, bool add_to_object);
  void SetObjectIndex(int32_t object_index, bool add_to_object);
  void ChangeObject(int32_t object_index);
  void ApplyObjectChange();

  // ---- Setters and getters (InstanceMotion.cpp) ----
  void SetPosition(float x, float y);
  void SetSpriteIndex(int32_t sprite);
  void SetMaskIndex(int32_t mask);
  void SetImageXScale(float value);
  void SetImageYScale(float value);
  void SetImageAngle(float value);
  void SetDirection(float d);
  void SetSpeed(float s);
  void SetHSpeed(float v);
  void SetVSpeed(float v);
  void AddMotion(float dir, float s);
  int32_t GetAlarm(int32_t i) const;
  void SetAlarm(int32_t i, int32_t value);
  int32_t GetImageNumber() const;
  void SetPathPosition(float p);
  void SetPathPositionPrevious(float p);
  void SetPathSpeed(float s);
  void ComputeDirection();
  void ComputeVelocity();
  void ApplyFrictionGravity();

  // (The physics body the object describes: Object/ObjectPhysics.h.)

  // ---- Bounding box and collisions (InstanceCollision.cpp) ----
  void ComputeBBox();
  bool ContainsPoint(float px, float py, bool precise);
  bool CollideRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollideEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollideLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollideInstance(Instance* other, bool precise);

  // ---- The saved game's instance record (InstanceSerialise.cpp) ----
  // Recomputes a dirty bounding box first.
  void Serialise(IBuffer* buffer);
  // Into a fresh Instance(0, 0, 0, 0, false): binds the stored object, then the
  // stored fields overwrite what it gave. False when the buffer runs out.
  bool Deserialise(IBuffer* buffer);
};

// A room list: doubly linked through next and prev; the active list is kept in
// ascending sorted_depth (head the smallest).
struct InstanceList {
  Instance* head = nullptr;
  Instance* tail = nullptr;
  int32_t count = 0;

  // Files the instance after every instance of the same or smaller depth.
  void Insert(Instance* inst);
  // Unlinks it; always true.
  bool Remove(Instance* inst);
};

// ---- The dispatch counter ----------------------------------------------------

// Raised as each event phase starts; a new instance records its current value.
uint64_t& Instance_DispatchCounter();

// ---- Instance ids -------------------------------------------------------------

// The last instance id: a new instance takes the counter plus one and stores it
// back. The loader sets it from the general chunk (and a saved game restores it).
int32_t Instance_LastId();
void Instance_SetLastId(int32_t last);
// Last id + 1, stored back as the last id.
int32_t Instance_TakeId();

// The instance-id table: 512 buckets, ids to instances.
void Instance_Add(Instance* inst);
// Removes the node of exactly this instance (a copied id may be listed twice).
bool Instance_Remove(Instance* inst);
Instance* Instance_Find(int32_t id);
int32_t Instance_Count();
// Process shut-down: deletes every instance of the table and empties it.
void Instance_DestroyAll();
// Empties the table without deleting its instances (tests, room teardown).
void Instance_ClearTable();
// Back to the start state: every instance of the table deleted, the table, the
// pending lists and the own room list gone, the id and dispatch counters at 0.
void Instance_Reset();

// ---- Pending change lists, applied by the frame after each phase ---------------

// Each list holds an instance once, in the order of the adds. The instance keeps
// its place in each list it is in, so adding, finding and dropping one cost the
// same whatever the list's length. A dropped instance leaves a hole that the walk
// skips, and the holes are closed up once they are most of the list.
class InstancePendingList {
 public:
  static constexpr int32_t kLists = 3;
  explicit InstancePendingList(int32_t which) : which_(which) {}
  InstancePendingList(const InstancePendingList&) = delete;
  InstancePendingList& operator=(const InstancePendingList&) = delete;
  // Drops what this list holds and takes the other's entries (same list kind).
  InstancePendingList& operator=(InstancePendingList&& other) noexcept;
  ~InstancePendingList() = default;

  class const_iterator {
   public:
    const_iterator(Instance* const* at, Instance* const* end) : at_(at), end_(end) { Skip(); }
    Instance* operator*() const { return *at_; }
    const_iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return at_ != o.at_; }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    void Skip() {
      while (at_ != end_ && !*at_) ++at_;
    }
    Instance* const* at_;
    Instance* const* end_;
  };
  const_iterator begin() const { return {items_.data(), items_.data() + items_.size()}; }
  const_iterator end() const { return {items_.data() + items_.size(), items_.data() + items_.size()}; }
  bool empty() const { return live_ == 0; }
  size_t size() const { return live_; }

  bool Add(Instance* inst);
  bool Contains(const Instance* inst) const;
  void Remove(const Instance* inst);
  void clear();
  // The entries in order; the list is left empty.
  std::vector<Instance*> Take();
  // The entries in order; the list keeps them.
  std::vector<Instance*> Snapshot() const;

 private:
  void Compact();
  std::vector<Instance*> items_;
  size_t live_ = 0;
  int32_t which_;
};

InstancePendingList& Instance_ChangedList();
InstancePendingList& Instance_ActivationList();
InstancePendingList& Instance_DepthList();
// Add returns false when the instance was already there.
bool InstancePending_Add(InstancePendingList& list, Instance* inst);
bool InstancePending_Contains(const InstancePendingList& list, const Instance* inst);
// Drops the instance (when a list still names an instance that goes away).
void InstancePending_Remove(InstancePendingList& list, const Instance* inst);
// Drops the instance from all three lists.
void InstancePending_Forget(const Instance* inst);

// Runs code (library initialisation, room creation code) with a temporary
// instance, Instance(0, 0, 0, 0, false), as self and other; errors are
// reported, and changes the code queued for the instance go with it.
void Instance_RunOnTemporary(CCode* code);

// ---- The current room's instance list -----------------------------------------

// The active list of the current room. The instance module keeps one until the
// room module installs its own (null puts back the module's list).
InstanceList& Instance_RoomList();
void Instance_SetRoomList(InstanceList* list);
