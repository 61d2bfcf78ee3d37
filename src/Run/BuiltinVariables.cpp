/*
 * Keeps the table of built-in variables, in which a variable's id is its position, and carries out
 * reads and writes by id. Variable_BuiltIn_Init empties the table, adds the instance rows, lets
 * the registrar add the globals and hands the table to the variable layer, so the registrar must
 * be set before it runs. Variable_GetBuiltin and Variable_SetBuiltin then call the entry's getter
 * or setter, and pass ids from kBuiltinVariableLimit up to the user variables. A getter or setter
 * that needs an instance returns false without one. The table, its count, the registrar and the
 * value sources share the run module's state.
 */
#include "Run/BuiltinVariables.h"

#include <cmath>
#include <cstring>

#include "Base/Console.h"
#include "Base/ProcessReset.h"
#include "Platform/MemoryManager.h"
#include "Run/Instance.h"
#include "Run/InstanceObjects.h"
#include "Run/InstanceVariables.h"
#include "Services/Graphics.h"
#include "Services/Physics.h"
#include "Run/InstanceMath.h"
#include "Variable/Variable.h"
#include "Run/RunModuleState.h"

namespace {

constexpr int32_t kNoone = -4;

RunModuleState::Builtins& BuiltinState() { return Run_State().builtins; }

// ---- Value conversions of the setters ----

float AsFloat(const GameValue* v) { return static_cast<float>(v->Real()); }
// Rounded: to single precision, then to the nearest integer.
int32_t AsRounded(const GameValue* v) { return Instance_Nearest(static_cast<double>(AsFloat(v))); }
// Truth: 1 when the rounded value is not 0.
uint8_t AsTruth(const GameValue* v) { return AsRounded(v) != 0 ? 1 : 0; }
// Flag: 1 when the value rounded from double precision is 1 or more.
uint8_t AsFlag(const GameValue* v) { return Real_RoundEven(v->Real()) >= 1.0 ? 1 : 0; }

// Returns true so that a getter can be one expression: with a null instance, "i && Put(...)" is
// false and leaves the output untouched.
bool Put(GameValue* out, double d) {
  Value_SetReal(out, d);
  return true;
}

// ---- Field accessors by member pointer ----

template <float Instance::*F>
bool GetFloat(Instance* i, int32_t, GameValue* out) {
  return i && Put(out, i->*F);
}
// For members that can change without anything else being told; those with dependent state go
// through SetBy instead.
template <float Instance::*F>
bool SetFloat(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  i->*F = AsFloat(v);
  return true;
}
template <int32_t Instance::*F>
bool GetInt(Instance* i, int32_t, GameValue* out) {
  return i && Put(out, i->*F);
}
template <int32_t Instance::*F>
bool SetRounded(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  i->*F = AsRounded(v);
  return true;
}
// Reads back exactly 0 or 1, whatever non-zero byte the member holds.
template <uint8_t Instance::*F>
bool GetByte(Instance* i, int32_t, GameValue* out) {
  return i && Put(out, (i->*F) ? 1.0 : 0.0);
}
template <uint8_t Instance::*F>
bool SetTruth(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  i->*F = AsTruth(v);
  return true;
}
// Differs from SetTruth on negative values: -1 rounds to a non-zero number and is true there, but
// it is below 1 and so false here.
template <uint8_t Instance::*F>
bool SetFlag(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  i->*F = AsFlag(v);
  return true;
}
template <int32_t Instance::*F>
bool GetBox(Instance* i, int32_t, GameValue* out) {
  if (!i) return false;
  // The stored edges count only while bbox_dirty is clear, so the box is worked out again before
  // any of the four is read.
  if (i->bbox_dirty) i->ComputeBBox();
  return Put(out, i->*F);
}

// ---- Setters through the instance's own operations ----

// Each as a store of a real (see BuiltinField), which the setter runs.
void StoreX(Instance* i, double d) { i->SetPosition(static_cast<float>(d), i->y); }
// SetPosition takes both coordinates, so each of these two stores passes the other one back as it
// stands.
void StoreY(Instance* i, double d) { i->SetPosition(i->x, static_cast<float>(d)); }
// Gives a member function taking a float the plain (Instance*, double) shape that SetBy and
// BuiltinField expect.
template <void (Instance::*Op)(float)>
void StoreThrough(Instance* i, double d) {
  (i->*Op)(static_cast<float>(d));
}
void StoreDepth(Instance* i, double d) {
  const auto depth = static_cast<float>(d);
  // Compared after narrowing to float, so storing the same number again is seen as no change. With
  // 0.1 stored twice, the second store finds the same float and queues nothing, while a comparison
  // in double would differ each time. On a real change the member is set at once and the instance
  // joins the pending depth list.
  if (depth != i->depth) {
    i->depth = depth;
    InstancePending_Add(Instance_DepthList(), i);
  }
}
// Hands the store the full double; the narrowing to float is the store's own work.
template <void (*Store)(Instance*, double)>
bool SetBy(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  Store(i, v->Real());
  return true;
}
template <void (Instance::*Op)(int32_t)>
bool SetRoundedThrough(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  (i->*Op)(AsRounded(v));
  return true;
}

// An element index outside 0 to 11 means alarm 0.
int32_t AlarmIndex(int32_t index) { return index >= 0 && index < kInstanceAlarmCount ? index : 0; }

bool GetAlarm(Instance* i, int32_t index, GameValue* out) {
  return i && Put(out, i->GetAlarm(AlarmIndex(index)));
}
bool SetAlarm(Instance* i, int32_t index, const GameValue* v) {
  if (!i) return false;
  i->SetAlarm(AlarmIndex(index), AsRounded(v));
  return true;
}

// Reads -1 while the animation runs, that is while image_speed is not 0, and the current
// image_index when it stands still.
bool GetImageSingle(Instance* i, int32_t, GameValue* out) {
  return i && Put(out, i->image_speed != 0.0f ? -1.0 : static_cast<double>(i->image_index));
}
// A negative value starts the animation at speed 1 and keeps image_index; any other value picks
// that image and stops. Writing 3 therefore reads back 3, and writing -5 reads back -1.
bool SetImageSingle(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  if (v->Real() < 0.0) {
    i->image_speed = 1.0f;
  } else {
    i->image_index = AsFloat(v);
    i->image_speed = 0.0f;
  }
  return true;
}

bool GetImageNumber(Instance* i, int32_t, GameValue* out) { return i && Put(out, i->GetImageNumber()); }

// A measure of the sprite times a scale; 0 when the sprite does not exist.
template <int32_t SpriteMaskInfo::*M, float Instance::*Scale>
bool GetSpriteMeasure(Instance* i, int32_t, GameValue* out) {
  if (!i) return false;
  SpriteMaskInfo s;
  // A missing sprite still counts as a successful read, with 0 as its value; false is kept for a
  // missing instance.
  if (!Services_Sprites().Info(i->sprite_index, &s)) return Put(out, 0.0);
  // The scale keeps its sign, so a sprite 32 wide at an image_xscale of -2 measures -64.
  return Put(out, static_cast<double>(s.*M) * static_cast<double>(i->*Scale));
}

bool GetImageBlend(Instance* i, int32_t, GameValue* out) { return i && Put(out, i->image_blend); }
// The value passes through single precision first, which holds whole numbers exactly up to
// 16777216. A 24-bit colour such as 16777215 therefore survives, while 16777217 becomes 16777216.
bool SetImageBlend(Instance* i, int32_t, const GameValue* v) {
  if (!i) return false;
  // A colour is unsigned: round in 64 bits and keep the low 32.
  i->image_blend = static_cast<uint32_t>(Real_ToInt64(Real_RoundEven(AsFloat(v))));
  return true;
}

// Needs no instance, and reads -1 as long as no source function is set.
bool GetAsyncLoad(Instance*, int32_t, GameValue* out) {
  int32_t (*async_load)() = BuiltinState().sources.async_load;
  return Put(out, async_load ? async_load() : -1);
}
bool GetDisplayAA(Instance*, int32_t, GameValue* out) { return Put(out, Services_Graphics().MultisampleLevels()); }
bool GetDeltaTime(Instance*, int32_t, GameValue* out) {
  int64_t (*delta_time)() = BuiltinState().sources.delta_time;
  // Without a source function the value is 0.
  return Put(out, static_cast<double>(delta_time ? delta_time() : 0));
}
bool GetWebGL(Instance*, int32_t, GameValue* out) { return Put(out, 1.0); }

// ---- Physics: handed to the physics module by built-in id ----

// The body variables need the instance's physics body; the contact variables
// (75 and on) ask the room's world, which the physics module checks.
constexpr int32_t kFirstContactVariable = 75;

// Id is written by hand in each row and has to equal the row's position in kInstanceRows:
// phy_rotation is the 53rd row and carries 52. A row added or removed ahead of the physics rows
// shifts the positions but not these numbers.
template <int32_t Id>
bool GetPhysics(Instance* i, int32_t index, GameValue* out) {
  if (!i || (Id < kFirstContactVariable && !i->physics)) return false;
  return Services_Physics().GetVariable(i, Id, index, out);
}
template <int32_t Id>
bool SetPhysics(Instance* i, int32_t index, const GameValue* v) {
  // The settable rows, 52 to 64, are all body variables, so a body is required here without the
  // exception the getter makes.
  if (!i || !i->physics) return false;
  return Services_Physics().SetVariable(i, Id, index, v);
}

struct Row {
  const char* name;
  BuiltinGetter get;
  // Null makes the variable read-only.
  BuiltinSetter set;
  // Left empty for rows whose value is not a plain float member; the null member pointer then
  // makes Field answer false.
  BuiltinField field{};
};

// A float member written as it is given, or through a store.
template <float Instance::*F>
constexpr Row Member(const char* name) {
  // No store and a true flag: the member may be written directly.
  return {name, GetFloat<F>, SetFloat<F>, {F, nullptr, true}};
}
template <float Instance::*F, void (*Store)(Instance*, double)>
constexpr Row Stored(const char* name) {
  // The field names the same store that the setter runs, so a caller working from the field can
  // have the same side effects as one going through SetBy.
  return {name, GetFloat<F>, SetBy<Store>, {F, Store, false}};
}
template <float Instance::*F, void (Instance::*Op)(float)>
constexpr Row Through(const char* name) {
  return Stored<F, StoreThrough<Op>>(name);
}

// The instance family in id order.
const Row kInstanceRows[kInstanceBuiltinCount] = {
    Stored<&Instance::x, StoreX>("x"),
    Stored<&Instance::y, StoreY>("y"),
    Member<&Instance::xprevious>("xprevious"),
    Member<&Instance::yprevious>("yprevious"),
    Member<&Instance::xstart>("xstart"),
    Member<&Instance::ystart>("ystart"),
    Through<&Instance::hspeed, &Instance::SetHSpeed>("hspeed"),
    Through<&Instance::vspeed, &Instance::SetVSpeed>("vspeed"),
    Through<&Instance::direction, &Instance::SetDirection>("direction"),
    Through<&Instance::speed, &Instance::SetSpeed>("speed"),
    Member<&Instance::friction>("friction"),
    Member<&Instance::gravity>("gravity"),
    Member<&Instance::gravity_direction>("gravity_direction"),
    {"object_index", GetInt<&Instance::object_index>, nullptr},
    {"id", GetInt<&Instance::id>, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetByte<&Instance::solid>, SetTruth<&Instance::solid>},
    {"visible", GetByte<&Instance::visible>, SetTruth<&Instance::visible>},
    {"persistent", GetByte<&Instance::persistent>, SetTruth<&Instance::persistent>},
    Stored<&Instance::depth, StoreDepth>("depth"),
    {"bbox_left", GetBox<&Instance::bbox_left>, nullptr},
    {"bbox_right", GetBox<&Instance::bbox_right>, nullptr},
    {"bbox_top", GetBox<&Instance::bbox_top>, nullptr},
    {"bbox_bottom", GetBox<&Instance::bbox_bottom>, nullptr},
    {"sprite_index", GetInt<&Instance::sprite_index>, SetRoundedThrough<&Instance::SetSpriteIndex>},
    Member<&Instance::image_index>("image_index"),
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteMeasure<&SpriteMaskInfo::width, &Instance::image_xscale>, nullptr},
    {"sprite_height", GetSpriteMeasure<&SpriteMaskInfo::height, &Instance::image_yscale>, nullptr},
    {"sprite_xoffset", GetSpriteMeasure<&SpriteMaskInfo::xorigin, &Instance::image_xscale>, nullptr},
    {"sprite_yoffset", GetSpriteMeasure<&SpriteMaskInfo::yorigin, &Instance::image_yscale>, nullptr},
    Through<&Instance::image_xscale, &Instance::SetImageXScale>("image_xscale"),
    Through<&Instance::image_yscale, &Instance::SetImageYScale>("image_yscale"),
    Through<&Instance::image_angle, &Instance::SetImageAngle>("image_angle"),
    Member<&Instance::image_alpha>("image_alpha"),
    {"image_blend", GetImageBlend, SetImageBlend},
    Member<&Instance::image_speed>("image_speed"),
    {"mask_index", GetInt<&Instance::mask_index>, SetRoundedThrough<&Instance::SetMaskIndex>},
    {"path_index", GetInt<&Instance::path_index>, nullptr},
    Through<&Instance::path_position, &Instance::SetPathPosition>("path_position"),
    Through<&Instance::path_positionprevious, &Instance::SetPathPositionPrevious>("path_positionprevious"),
    Through<&Instance::path_speed, &Instance::SetPathSpeed>("path_speed"),
    Member<&Instance::path_scale>("path_scale"),
    Member<&Instance::path_orientation>("path_orientation"),
    {"path_endaction", GetInt<&Instance::path_endaction>, SetRounded<&Instance::path_endaction>},
    {"timeline_index", GetInt<&Instance::timeline_index>, SetRounded<&Instance::timeline_index>},
    Member<&Instance::timeline_position>("timeline_position"),
    Member<&Instance::timeline_speed>("timeline_speed"),
    {"timeline_running", GetByte<&Instance::timeline_running>, SetFlag<&Instance::timeline_running>},
    {"timeline_loop", GetByte<&Instance::timeline_loop>, SetFlag<&Instance::timeline_loop>},
    {"async_load", GetAsyncLoad, nullptr},
    {"phy_rotation", GetPhysics<52>, SetPhysics<52>},
    {"phy_position_x", GetPhysics<53>, SetPhysics<53>},
    {"phy_position_y", GetPhysics<54>, SetPhysics<54>},
    {"phy_angular_velocity", GetPhysics<55>, SetPhysics<55>},
    {"phy_linear_velocity_x", GetPhysics<56>, SetPhysics<56>},
    {"phy_linear_velocity_y", GetPhysics<57>, SetPhysics<57>},
    {"phy_speed_x", GetPhysics<58>, SetPhysics<58>},
    {"phy_speed_y", GetPhysics<59>, SetPhysics<59>},
    {"phy_angular_damping", GetPhysics<60>, SetPhysics<60>},
    {"phy_linear_damping", GetPhysics<61>, SetPhysics<61>},
    {"phy_bullet", GetPhysics<62>, SetPhysics<62>},
    {"phy_fixed_rotation", GetPhysics<63>, SetPhysics<63>},
    {"phy_active", GetPhysics<64>, SetPhysics<64>},
    {"phy_mass", GetPhysics<65>, nullptr},
    {"phy_inertia", GetPhysics<66>, nullptr},
    {"phy_com_x", GetPhysics<67>, nullptr},
    {"phy_com_y", GetPhysics<68>, nullptr},
    {"phy_speed", GetPhysics<69>, nullptr},
    {"phy_dynamic", GetPhysics<70>, nullptr},
    {"phy_kinematic", GetPhysics<71>, nullptr},
    {"phy_sleeping", GetPhysics<72>, nullptr},
    {"phy_position_xprevious", GetPhysics<73>, nullptr},
    {"phy_position_yprevious", GetPhysics<74>, nullptr},
    {"phy_collision_points", GetPhysics<75>, nullptr},
    {"phy_collision_x", GetPhysics<76>, nullptr},
    {"phy_collision_y", GetPhysics<77>, nullptr},
    {"phy_col_normal_x", GetPhysics<78>, nullptr},
    {"phy_col_normal_y", GetPhysics<79>, nullptr},
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebGL, nullptr},
};

// The table as the variable layer reaches it.
class RegisteredBuiltins final : public IBuiltinVariableTable {
 public:
  bool Get(Instance* inst, int32_t id, int32_t index, GameValue* out) override {
    return Variable_GetBuiltin(inst, id, index, out);
  }
  bool Set(Instance* inst, int32_t id, int32_t index, const GameValue* value) override {
    return Variable_SetBuiltin(inst, id, index, value);
  }
  bool Accessors(int32_t id, BuiltinGetter* getter, BuiltinSetter* setter) override {
    // Three answers are possible. An id outside the built-in range gives false; one inside it but
    // not registered gives true with both pointers null; a registered one gives its getter, and a
    // setter only when it is settable.
    if (id < 0 || id >= kBuiltinVariableLimit) return false;
    *getter = nullptr;
    *setter = nullptr;
    if (id >= BuiltinState().count) return true;
    const BuiltinVarEntry& e = BuiltinState().table[id];
    *getter = e.getter;
    if (e.settable) *setter = e.setter;
    return true;
  }
  bool Field(int32_t id, BuiltinField* field) override {
    // The output is written only on success, so on false the caller's field keeps its old content.
    if (id < 0 || id >= BuiltinState().count || BuiltinState().table[id].field.member == nullptr) return false;
    *field = BuiltinState().table[id].field;
    return true;
  }
  const char* Name(int32_t id) override { return Variable_BuiltIn_Name(id); }
  int32_t Find(const char* name) override { return Variable_BuiltIn_Find(name); }
  // Empties the whole table, not only the names, so that later lookups find nothing until the
  // variables are registered again.
  void FreeNames() override { Variable_BuiltIn_Free(); }
};

// Holds no data of its own; it lives as long as the program because the variable layer is given
// its address.
RegisteredBuiltins g_registered;

}  // namespace

// The new id is the count at the time of the call, so the order of calls fixes the ids. A full
// table shows a message and stays unchanged. The last parameter is ignored, and the entry's field
// is left for the caller to fill.
void Variable_BuiltIn_Add(const char* name, BuiltinGetter getter, BuiltinSetter setter, bool) {
  if (BuiltinState().count >= kBuiltinVarMax) {
    ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  BuiltinVarEntry& e = BuiltinState().table[BuiltinState().count];
  // A null name is stored as an empty string, so Variable_BuiltIn_Find can compare every entry
  // without a null check.
  const char* text = name ? name : "";
  size_t n = std::strlen(text) + 1;
  // The table owns this copy, and Variable_BuiltIn_Free releases it; the caller's text need not
  // outlive the call.
  e.name = static_cast<char*>(MEM_ALLOC(n, 0));
  std::memcpy(e.name, text, n);
  e.getter = getter;
  e.setter = setter;
  e.settable = setter ? 1 : 0;
  BuiltinState().count += 1;
}

int32_t Variable_BuiltIn_Find(const char* name) {
  if (!name) return -1;
  // Names are compared exactly, and the lowest id wins when a name was added twice.
  for (int32_t i = 0; i < BuiltinState().count; ++i) {
    if (std::strcmp(BuiltinState().table[i].name, name) == 0) return i;
  }
  return -1;
}

const char* Variable_BuiltIn_Name(int32_t id) {
  // An unknown id gives a readable text rather than null. For a known id the pointer is the
  // table's own and lasts until the table is freed.
  if (id < 0 || id >= BuiltinState().count) return "<unknown built-in variable>";
  return BuiltinState().table[id].name;
}

int32_t Variable_BuiltIn_Count() { return BuiltinState().count; }

const BuiltinVarEntry* Variable_BuiltIn_Entry(int32_t id) {
  return (id >= 0 && id < BuiltinState().count) ? &BuiltinState().table[id] : nullptr;
}

void Variable_BuiltIn_Free() {
  // The names go first, while the count and pointers still stand. A second call finds a count of 0
  // and frees nothing.
  for (int32_t i = 0; i < BuiltinState().count; ++i) MEM_FREE(BuiltinState().table[i].name);
  // Clearing the entries also clears their field, which Variable_BuiltIn_Add does not write; a
  // leftover would attach an instance member to whichever variable takes the slot next.
  for (BuiltinVarEntry& e : BuiltinState().table) e = BuiltinVarEntry();
  BuiltinState().count = 0;
}

// Must run on an empty table, since only then does each row's position become its id, on which the
// physics rows rely.
void Variable_BuiltIn_RegisterInstance() {
  for (const Row& row : kInstanceRows) {
    const int32_t id = BuiltinState().count;
    Variable_BuiltIn_Add(row.name, row.get, row.set, false);
    // A refused addition leaves the count as it was, and then there is no new entry to give the
    // field to.
    if (id < BuiltinState().count) BuiltinState().table[id].field = row.field;
  }
}

void Variable_BuiltIn_SetGlobalRegistrar(void (*registrar)()) { BuiltinState().global_registrar = registrar; }

void Variable_BuiltIn_Init() {
  // Starting from an empty table lets this run repeatedly without adding a second set and puts the
  // instance rows back at id 0.
  Variable_BuiltIn_Free();
  Variable_BuiltIn_RegisterInstance();
  // The globals come after the instance family, so their number never moves an instance id.
  if (BuiltinState().global_registrar) BuiltinState().global_registrar();
  Variable_SetBuiltinTable(&g_registered);
}

bool Variable_GetBuiltin(Instance* inst, int32_t id, int32_t index, GameValue* out) {
  // User variables live on an instance, so one is required here. The getters below check for
  // themselves, because some, such as delta_time, work without one.
  if (id >= kBuiltinVariableLimit) return inst && Variable_GetUser(inst, id, index, out);
  if (id < 0 || id >= BuiltinState().count || !BuiltinState().table[id].getter) return false;
  return BuiltinState().table[id].getter(inst, index, out);
}

bool Variable_SetBuiltin(Instance* inst, int32_t id, int32_t index, const GameValue* value) {
  if (id >= kBuiltinVariableLimit) return inst && Variable_SetUser(inst, id, index, value);
  // The settable mark is set only when there is a setter, so this check also keeps a read-only
  // variable from calling a null pointer.
  if (id < 0 || id >= BuiltinState().count || !BuiltinState().table[id].settable) return false;
  return BuiltinState().table[id].setter(inst, index, value);
}

void Variable_BuiltIn_SetSources(const InstanceBuiltinSources& sources) {
  BuiltinState().sources = sources;
}

bool BuiltinVar_GetInstanceCount(Instance*, int32_t, GameValue* out) {
  return Put(out, Instance_RoomList().count);
}

bool BuiltinVar_GetInstanceId(Instance*, int32_t index, GameValue* out) {
  InstanceList& list = Instance_RoomList();
  // An index outside the list still reads successfully, as the id -4.
  if (index < 0 || index >= list.count) return Put(out, kNoone);
  Instance* at = list.head;
  // Walks from the head, so index 2 takes two steps and reading every id in turn costs quadratic
  // time. The null check stops the walk if the links end before the count does.
  for (int32_t i = 0; at && i < index; ++i) at = at->next;
  return Put(out, at ? at->id : kNoone);
}

// Goes further than the emptying in Variable_BuiltIn_Init, which keeps the registrar and the
// sources. After this both must be set again, the registrar before the next Init, or no globals
// are added.
void Variable_BuiltIn_Reset() {
  Variable_BuiltIn_Free();
  BuiltinState().global_registrar = nullptr;
  BuiltinState().sources = InstanceBuiltinSources();
}

// Just after the variable layer's own tables (Variable_ResetState).
TDL_PROCESS_RESET(Tables, 91, Variable_BuiltIn_Reset);
