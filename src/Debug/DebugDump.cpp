// The game state in the debugger's reply formats (DebugDump.h).
#include "Debug/DebugDump.h"

#include <box2d/box2d.h>

#include <cstring>
#include <functional>
#include <unordered_set>

#include "Core/Code.h"
#include "Core/Function.h"
#include "Code/VMDebug.h"
#include "Debug/DebugLink.h"
#include "Debug/DebugLinkInternal.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Physics/PhysicsObject.h"
#include "Run/Instance.h"
#include "Script/Script.h"
#include "Services/World.h"
#include "Support/DataStructures.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"

namespace {

// Arrays shown are remembered up to this many handles; then the table starts again.
constexpr size_t kMostArrayHandles = 1u << 20;
// Stands in two places: for an empty slot in a data-structure table, and for the code handle in a
// snapshot taken while no frame runs.
constexpr uint32_t kFree = 0xffffffffu;
// The events the description lists: create .. key release.
constexpr int32_t kDescribedEventKinds = 11;

// The cast keeps the bits, so a negative index such as -1 goes out as 0xffffffff.
uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

// Radians to degrees with pi in single precision, worked in double.
float Degrees(double radians) { return static_cast<float>(radians * 180.0 / 3.1415927410125732); }

// Reads a built-in variable by name as a script would see it. An unknown name or a failed read
// gives 0, so the caller still writes its word. The value is freed only after its number has been
// taken out.
float BuiltinReal(const Instance* inst, const char* name) {
  const int32_t id = Variable_BuiltinTable().Find(name);
  GameValue v{};
  if (id < 0 || !Variable_BuiltinTable().Get(const_cast<Instance*>(inst), id, 0, &v)) return 0.0f;
  const float out = static_cast<float>(v.Real());
  Value_Free(&v);
  return out;
}

// Writes 18 words whether or not there is a body: the zeros in the first branch stand for the
// fields below one for one. A field added below needs that loop's bound raised too, or every word
// after the physics block shifts for instances without a body.
void WritePhysics(DebugWriter& w, const Instance* inst) {
  const PhysicsObject* p = inst ? Physics_BodyOf(inst) : nullptr;
  const b2Body* b = p ? p->body : nullptr;
  if (b == nullptr) {
    for (int i = 0; i < 18; ++i) w.U32(0);
    return;
  }
  w.U32(b->IsEnabled() ? 1 : 0);
  w.U32(b->IsFixedRotation() ? 1 : 0);
  w.F32(Degrees(b->GetAngularVelocity()));
  // These six go through the built-in variables rather than the body, so they are the numbers the
  // game's own code gets. The order of the names is the order in the reply.
  for (const char* name : {"phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y",
                           "phy_position_x", "phy_position_y"})
    w.F32(BuiltinReal(inst, name));
  w.F32(Degrees(b->GetAngle()));
  w.U32(b->IsBullet() ? 1 : 0);
  w.F32(BuiltinReal(inst, "phy_com_x"));
  w.F32(BuiltinReal(inst, "phy_com_y"));
  w.U32(b->GetType() == b2_dynamicBody ? 1 : 0);
  w.U32(b->GetType() == b2_kinematicBody ? 1 : 0);
  // Box2D's inertia about the body's origin: the centre's inertia plus mass
  // times the centre's squared distance.
  w.F32(b->GetInertia());
  w.F32(b->GetMass());
  // Inverted against the body's own flag: 1 means asleep.
  w.U32(b->IsAwake() ? 0 : 1);
}

// Writes the cells from..to-1. With down set the last goes first: for 0..3 the order is cells 2,
// 1, 0, which puts a stack's top at the front.
void WriteCells(DebugWriter& w, const std::vector<GameValue>& items, int32_t from, int32_t to, bool down) {
  if (down) {
    for (int32_t i = to - 1; i >= from; --i) VM_DebugWriteValue(&items[static_cast<size_t>(i)], w);
  } else {
    for (int32_t i = from; i < to; ++i) VM_DebugWriteValue(&items[static_cast<size_t>(i)], w);
  }
}

// An entry's place in the reply is its slot number, so an empty slot must still send one word.
// Slots counted but past the end of the vector are treated as empty too. The callback writes only
// a live entry's contents.
template <typename T, typename F>
void WriteTable(DebugWriter& w, const DSTable<T>& table, F write) {
  w.U32(Word(table.count));
  for (int32_t i = 0; i < table.count; ++i) {
    const T* ds = static_cast<size_t>(i) < table.slots.size() ? table.slots[static_cast<size_t>(i)] : nullptr;
    if (ds == nullptr) w.U32(kFree);
    else write(*ds);
  }
}

// ---- Arrays that can still be reached ----

class Reach {
 public:
  // The wanted pointer is compared by address and not read through, so the search can be given an
  // array that may have been freed. One object serves a whole search: the found flag and the set
  // of visited arrays carry over from root to root.
  explicit Reach(const GameArray* wanted) : wanted_(wanted) {}
  bool Found() const { return found_; }
  // Goes down into nested arrays row by row. Once the array is found every further call returns at
  // once, which unwinds the recursion cheaply.
  void Value(const GameValue* v) {
    if (found_ || v == nullptr || !v->IsArray() || v->arr == nullptr) return;
    const GameArray* a = v->arr;
    if (a == wanted_) {
      found_ = true;
      return;
    }
    // Each array is entered once. Without this an array that holds itself, or two that hold each
    // other, would recurse without end.
    if (!seen_.insert(a).second) return;
    for (int32_t r = 0; r < a->row_count && a->rows; ++r)
      for (int32_t c = 0; c < a->rows[r].length; ++c) Value(&a->rows[r].items[c]);
  }
  void List(const CVariableList* list) {
    if (list == nullptr) return;
    for (const VarNode* n = list->All(); n && !found_; n = n->all_next) Value(&n->value);
  }
  void Cells(const GameValue* cells, int32_t count) {
    for (int32_t i = 0; cells && i < count && !found_; ++i) Value(&cells[i]);
  }
  // Only the cells in use: storage past them holds what was removed.
  void Items(const std::vector<GameValue>& items, int32_t from, int32_t to) {
    for (int32_t i = from; i < to && static_cast<size_t>(i) < items.size() && !found_; ++i)
      Value(&items[static_cast<size_t>(i)]);
  }

 private:
  const GameArray* wanted_;
  bool found_ = false;
  std::unordered_set<const GameArray*> seen_;
};

// Walks the roots in turn: globals in both their stores, the script arguments, the current frame's
// locals, the room's instances, then the data structures. A new kind of place that can hold a
// value must be added here, or arrays held only there are reported as gone.
bool Reachable(const GameArray* array) {
  Reach reach(array);
  reach.List(Variable_Global_List());
  reach.Cells(Variable_GlobalHolder().cells, Variable_GlobalHolder().count);
  reach.Cells(Code_Arguments(), kCodeArgumentCount);
  const VMDebugFrame frame = VM_DebugCurrentFrame();
  for (const VMLocalView& local : frame.locals) reach.Cells(local.value, 1);
  Services_World().VisitRoomInstances([&](Instance* inst) {
    reach.List(inst->vars);
    inst->slots.ForEachPage([&](const GameValue* cells, int32_t n) { reach.Cells(cells, n); });
    return !reach.Found();
  });
  for (const CDS_List* l : DS_Lists().slots)
    if (l) reach.Items(l->items, 0, l->count);
  for (const CDS_Stack* s : DS_Stacks().slots)
    if (s) reach.Items(s->items, 0, s->count);
  // A queue's live cells lie between head and tail, not from 0.
  for (const CDS_Queue* q : DS_Queues().slots)
    if (q) reach.Items(q->items, q->head, q->tail);
  for (const CDS_Priority* p : DS_Priorities().slots)
    if (p) reach.Items(p->values, 0, p->count);
  for (const CDS_Grid* g : DS_Grids().slots)
    for (int32_t x = 0; g && x < g->width && static_cast<size_t>(x) < g->columns.size(); ++x)
      reach.Items(g->columns[static_cast<size_t>(x)], 0, g->height);
  for (const CDS_Map* m : DS_Maps().slots)
    if (m) m->ForEach([&](const MapEntry* e) {
      // Keys are searched as well as values, since both are full values.
      reach.Value(&e->key);
      reach.Value(&e->value);
    });
  return reach.Found();
}

}  // namespace

// ---- Values, lists, instances ----

void VM_DebugWriteValue(const GameValue* value, DebugWriter& w) {
  // The kind word decides how the reader takes what follows, so each branch has to match it in
  // size: 8 bytes for a plain real, a string, or one word.
  w.U32(value->kind);
  if (value->kind == VALUE_REAL) {
    w.F64(value->real);
  } else if (value->kind == VALUE_STRING) {
    w.String(value->Text());
  } else if (value->IsArray()) {
    // Contents are not followed here, so nested or self-holding arrays cannot make a reply
    // endless. The debugger asks for the rows later by this handle.
    w.U32(Debug_ArrayHandle(value->arr));
  } else if (value->IsReal()) {
    uint64_t bits;
    std::memcpy(&bits, &value->real, 8);
    w.U32(static_cast<uint32_t>(bits));
  } else {
    // Kinds without a payload still send a word, so the reader can step over them.
    w.U32(0);
  }
}

void Debug_WriteVariableList(DebugWriter& w, const CVariableList* list) {
  // The number of variables is known only after the walk, so its place is reserved and patched at
  // the end. A null list stops after that one word.
  const size_t count_at = w.Placeholder();
  if (list == nullptr) return;
  uint32_t count = 0;
  for (int32_t b = 0; b < kVariableBuckets; ++b)
    for (const VarNode* n = list->Bucket(b); n; n = n->bucket_next) {
      w.U32(Word(n->id));
      VM_DebugWriteValue(&n->value, w);
      ++count;
    }
  w.Patch(count_at, count);
}

// Fields go out in a fixed order without tags, so the reader depends on the position of each. The
// variables come last because their length varies.
void VM_DebugWriteInstance(DebugWriter& w, const Instance* inst) {
  if (inst == nullptr) {
    // The record's 64 words, all zero, and no variables.
    for (int n = 0; n < 65; ++n) w.U32(0);
    return;
  }
  const Instance& i = *inst;
  w.U32(Word(i.id));
  w.U32(Word(i.object_index));
  for (float f : {i.x, i.y, i.direction, i.friction, i.gravity, i.gravity_direction, i.hspeed, i.vspeed, i.speed,
                  i.xprevious, i.yprevious})
    w.F32(f);
  w.U32(Word(i.sprite_index));
  w.F32(i.image_alpha);
  w.F32(i.image_angle);
  w.U32(i.image_blend);
  w.F32(i.image_index);
  w.U32(Word(i.GetImageNumber()));
  w.F32(i.image_speed);
  w.F32(i.image_xscale);
  w.F32(i.image_yscale);
  // The other fields take 52 words: 2 ids, 11 floats, 9 for the sprite and image, 7 for the path,
  // 18 for physics and 5 for the timeline. The 64 words of the null record therefore hold only
  // with 12 alarms.
  for (int32_t a = 0; a < kInstanceAlarmCount; ++a) w.U32(Word(i.alarm[a]));
  w.U32(Word(i.path_index));
  w.F32(i.path_position);
  w.F32(i.path_positionprevious);
  w.U32(Word(i.path_endaction));
  w.F32(i.path_scale);
  w.F32(i.path_speed);
  w.F32(i.path_orientation);
  WritePhysics(w, inst);
  w.U32(Word(i.timeline_index));
  w.U32(i.timeline_running);
  w.F32(i.timeline_speed);
  w.F32(i.timeline_position);
  w.U32(i.timeline_loop);
  Debug_WriteVariableList(w, i.vars);
}

// The sections follow each other without tags or lengths, so their order is part of the format.
// When no frame runs, a single word replaces the frame section and the rest follows as usual.
void VM_DebugWriteSnapshot(DebugWriter& w) {
  const VMDebugFrame frame = VM_DebugCurrentFrame();
  if (frame.running) {
    w.U32(VM_CodeHandle(frame.code));
    w.U32(Word(frame.pc));
    w.U32(Word(frame.self ? frame.self->id : 0));
    w.U32(Word(frame.other ? frame.other->id : 0));
    const size_t count_at = w.Placeholder();
    for (const VMLocalView& local : frame.locals) {
      w.U32(Word(local.id));
      VM_DebugWriteValue(local.value, w);
    }
    w.Patch(count_at, static_cast<uint32_t>(frame.locals.size()));
    VM_DebugWriteInstance(w, frame.self);
  } else {
    w.U32(kFree);
  }
  Debug_WriteVariableList(w, Variable_Global_List());
  // Writing the output also empties it, so text sent in a snapshot does not appear again in the
  // next status reply.
  Debug_WriteOutput(w);
  WriteTable(w, DS_Lists(), [&](const CDS_List& l) {
    w.U32(Word(l.count));
    WriteCells(w, l.items, 0, l.count, false);
  });
  WriteTable(w, DS_Stacks(), [&](const CDS_Stack& s) {
    w.U32(Word(s.count));
    WriteCells(w, s.items, 0, s.count, true);
  });
  WriteTable(w, DS_Maps(), [&](const CDS_Map& m) {
    const size_t count_at = w.Placeholder();
    uint32_t count = 0;
    m.ForEach([&](const MapEntry* e) {
      VM_DebugWriteValue(&e->key, w);
      VM_DebugWriteValue(&e->value, w);
      ++count;
    });
    w.Patch(count_at, count);
  });
  WriteTable(w, DS_Queues(), [&](const CDS_Queue& q) {
    // With head 3 and tail 5 the count is 2, and cells 3 and 4 follow, oldest first.
    w.U32(Word(q.tail - q.head));
    WriteCells(w, q.items, q.head, q.tail, false);
  });
  WriteTable(w, DS_Priorities(), [&](const CDS_Priority& p) {
    w.U32(Word(p.count));
    for (int32_t i = 0; i < p.count; ++i) {
      VM_DebugWriteValue(&p.values[static_cast<size_t>(i)], w);
      // The priority goes as a bare f64 without a kind word, unlike the value before it.
      w.F64(p.priorities[static_cast<size_t>(i)].Real());
    }
  });
  WriteTable(w, DS_Grids(), [&](const CDS_Grid& g) {
    w.U32(Word(g.width));
    w.U32(Word(g.height));
    // Column by column: a grid 2 wide and 3 high sends (0,0), (0,1), (0,2), then (1,0), (1,1),
    // (1,2).
    for (int32_t x = 0; x < g.width; ++x)
      for (int32_t y = 0; y < g.height; ++y) VM_DebugWriteValue(g.Cell(x, y), w);
  });
}

// ---- The game description ----

void Debug_WriteCode(DebugWriter& w) {
  w.U32(kTagCode);
  const CodeObjectListHead& list = CodeObjectList();
  // This count is taken from the list head and not patched afterwards, so it has to agree with the
  // length of the chain.
  w.U32(Word(list.count));
  for (const CCode* code = list.head; code; code = code->next) {
    w.U32(Word(code->index));
    w.String(code->name);
    // Code without byte code (compiled into the game) sends an empty block.
    if (code->code != nullptr && code->code->data != nullptr && code->native == nullptr) {
      // The handle is not part of this section; the objects and scripts sections carry the
      // handles.
      VM_CodeHandle(code);
      w.Block(code->code->data, static_cast<uint32_t>(code->code->size));
    } else {
      w.Block(nullptr, 0);
    }
  }
}

void Debug_WriteObjects(DebugWriter& w) {
  w.U32(kTagObjects);
  const size_t count_at = w.Placeholder();
  uint32_t count = 0;
  for (const GameObject* obj : Object_TableOrder()) {
    if (obj == nullptr) continue;
    ++count;
    w.U32(Word(obj->index));
    w.U32(obj->flags & (OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT));
    w.U32(Word(obj->sprite_index));
    w.U32(Word(obj->mask_index));
    w.U32(Word(obj->depth));
    // Any negative parent is sent as the one no-parent value.
    w.U32(Word(obj->parent_index < 0 ? kObjectNoParent : obj->parent_index));
    w.String(obj->name);
    for (int32_t kind = 0; kind < kDescribedEventKinds; ++kind) {
      const ObjectEventSlots& slots = obj->events[kind];
      uint32_t n = 0;
      // Counted in a pass of its own because the number precedes the entries. With events only in
      // slots 1 and 3, it sends 2 and then the entries numbered 1 and 3.
      for (const CEvent* ev : slots.events) n += ev != nullptr;
      w.U32(n);
      for (size_t sub = 0; sub < slots.events.size(); ++sub) {
        const CEvent* ev = slots.events[sub];
        if (ev == nullptr) continue;
        w.U32(static_cast<uint32_t>(sub));
        w.U32(Word(ev->code ? ev->code->index : -1));
        w.U32(VM_CodeHandle(ev->code));
        w.String(ev->code ? ev->code->name : std::string());
      }
    }
  }
  w.Patch(count_at, count);
}

void Debug_WriteScripts(DebugWriter& w) {
  w.U32(kTagScripts);
  const size_t count_at = w.Placeholder();
  uint32_t count = 0;
  for (int32_t i = 0; i < Script_Count(); ++i) {
    const CScript* s = Script_Data(i);
    if (s == nullptr) continue;
    // A script of the container's text has no code index but byte code of
    // its own: it is listed too, with index 0xffffffff.
    const uint32_t handle = VM_CodeHandle(s->code);
    // The script's own index wins, then that of its code, then -1. An entry with neither an index
    // nor a handle gives the debugger nothing to refer to and is left out of the patched count.
    const int32_t index = s->index >= 0 ? s->index : (s->code ? s->code->index : -1);
    if (index < 0 && handle == 0) continue;
    ++count;
    w.U32(Word(index));
    w.U32(handle);
    w.String(s->name);
  }
  w.Patch(count_at, count);
}

void Debug_WriteNames(DebugWriter& w) {
  w.U32(kTagNames);
  const int32_t functions = Function_Count();
  w.U32(Word(functions));
  for (int32_t id = 0; id < functions; ++id) {
    const FunctionEntry* f = Function_Entry(id);
    // The position is the function's id, so a missing entry sends an empty name to keep the later
    // ones in place.
    w.String(f ? f->name : "");
  }
  const int32_t builtins = Variable_BuiltIn_Count();
  w.U32(Word(builtins));
  for (int32_t id = 0; id < builtins; ++id) w.String(Variable_BuiltIn_Name(id));
  const int32_t users = Code_Variable_Count();
  w.U32(Word(users));
  for (int32_t i = 0; i < users; ++i) {
    const char* name = Code_Variable_Name(kUserVariableBase + i);
    // User variables carry their id explicitly, as looked up by name, rather than relying on
    // position.
    w.U32(Word(Code_Variable_Find(name)));
    w.String(name);
  }
  w.U32(kStringTableHandle);
  const int32_t strings = VM_ContainerStringCount();
  w.U32(Word(strings));
  for (int32_t i = 0; i < strings; ++i) {
    w.U32(Word(i));
    w.String(VM_ContainerString(i));
  }
}

// ---- Array handles ----

uint32_t Debug_ArrayHandle(const GameArray* array) {
  if (array == nullptr) return 0;
  DebugLinkState& s = DebugLink_State();
  auto it = s.array_handles.find(array);
  if (it != s.array_handles.end()) return it->second;
  // Starting again makes all earlier handles void: the array at hand then becomes handle 1.
  if (s.arrays.size() >= kMostArrayHandles) Debug_ForgetArrays();
  s.arrays.push_back(array);
  // Taken after the push, so the first array gets 1 and 0 stays free to mean none.
  const auto handle = static_cast<uint32_t>(s.arrays.size());
  s.array_handles.emplace(array, handle);
  return handle;
}

GameArray* Debug_ArrayOfHandle(uint32_t handle) {
  DebugLinkState& s = DebugLink_State();
  // Handles come from the debugger and may be stale or out of range, so the bounds are checked
  // before the lookup.
  if (handle == 0 || handle > s.arrays.size()) return nullptr;
  const GameArray* array = s.arrays[handle - 1];
  // The search runs on each request, because an array may have gone since its handle was given.
  return Reachable(array) ? const_cast<GameArray*>(array) : nullptr;
}

// Both tables go together: a handle left in the map would point at a place in the emptied vector.
void Debug_ForgetArrays() {
  DebugLinkState& s = DebugLink_State();
  s.arrays.clear();
  s.array_handles.clear();
}
