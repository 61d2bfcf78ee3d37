// The game code's access to the runner: slots, globals, dot access, built-in
// variables and calls.
#include "GameRuntime.h"

#include <vector>

#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Function/Function_Math.h"
#include "Run/Chunks.h"
#include "Run/Instance.h"
#include "Runner/StartUp.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace {

// Turns a list entry into one initializer, so x becomes {"x", -1}. The trailing comma lets the
// entries follow one another and the null record close the table.
#define TDL_NAME_RECORD(name) {#name, -1},
// Built-ins and built-in variables by name; the loader fills the ids. Each list
// ends with the null record.
CompiledNameRecord g_builtins[bf::kCount + 1] = {TDL_BUILTINS(TDL_NAME_RECORD){nullptr, -1}};
// kCount leaves out the closing null record, so the range check in VariableId never reaches it.
CompiledNameRecord g_variables[bv::kCount + 1] = {TDL_BUILTIN_VARIABLES(TDL_NAME_RECORD){nullptr, -1}};
#undef TDL_NAME_RECORD

// What a read or write of a missing slot reaches; cleared on every use.
GameValue g_scratch{};

// Every missing cell shares this one value, so a pointer from an earlier call shows an empty value
// after the next one. Use the result before asking for another cell.
GameValue* Scratch() {
  Value_Free(&g_scratch);
  g_scratch = GameValue{};
  return &g_scratch;
}

// The copy is made before the cell is freed because value may sit inside what the cell holds, such
// as an element of its own array. The last assignment passes the copy's content to the cell, so
// the copy must not be freed here.
void Assign(GameValue* cell, const GameValue& value) {
  if (cell == &value) return;
  GameValue copy{};
  Value_Copy(&copy, &value);
  Value_Free(cell);
  *cell = copy;
}

// Gives -1 both for an index outside the list and for a name the loader has not resolved; B and
// SetB test for that before they touch the table.
int32_t VariableId(int32_t bvar) { return bvar >= 0 && bvar < bv::kCount ? g_variables[bvar].id : -1; }

}  // namespace

// The ids go back to -1 first, so a repeated install keeps none from an earlier container. The
// tables are handed over before loading because the loader writes the ids into them, and the slot
// count has to match iv::kCount for the iv:: indices to fit.
void GameCode_Install() {
  Variable_SetSlotCount(iv::kCount);
  for (CompiledNameRecord& r : g_builtins) r.id = -1;
  for (CompiledNameRecord& r : g_variables) r.id = -1;
  StartUp_SetCompiledNames(g_variables, g_builtins, gv::kCount);
  Value_Free(&g_scratch);
  g_scratch = GameValue{};
}

namespace tdl {

Val& Val::operator=(const Val& o) {
  if (this != &o) {
    // The new content is copied while the old is still held, then the move assignment frees the
    // old and takes the copy.
    Val copy(o);
    *this = static_cast<Val&&>(copy);
  }
  return *this;
}

Val& Val::operator=(Val&& o) noexcept {
  if (this != &o) {
    Value_Free(&v_);
    v_ = o.v_;
    // Without this both objects would own the same content and their destructors would free it
    // twice.
    o.v_ = GameValue{};
  }
  return *this;
}

// A write through the scratch cell is lost, so setting a variable on a null instance has no
// lasting effect.
GameValue* Slot(Instance* self, int32_t v) {
  GameValue* cell = self && v < Variable_SlotCount() ? self->slots.Cell(v) : nullptr;
  return cell ? cell : Scratch();
}

// A cell never written reads as the same empty value that Arg gives for a missing argument.
const GameValue* SlotRead(Instance* self, int32_t v) {
  const GameValue* cell = self && v < Variable_SlotCount() ? self->slots.Peek(v) : nullptr;
  return cell ? cell : Scratch();
}

void Set(Instance* self, int32_t v, double d) { Value_SetReal(Slot(self, v), d); }
void SetText(Instance* self, int32_t v, const char* text) { Value_SetString(Slot(self, v), text); }
void SetValue(Instance* self, int32_t v, const GameValue& value) { Assign(Slot(self, v), value); }

GameValue ReadElement(Instance* self, int32_t v, int32_t k) { return Code_ReadElement(SlotRead(self, v), 0, k); }

void WriteElement(Instance* self, int32_t v, int32_t row, int32_t column, const GameValue& value) {
  // Row and column are packed into one key: row 2, column 5 gives 64005. The column must stay
  // below 32000, or it runs into the next row: row 0, column 32000 is the same key as row 1,
  // column 0. When no cell comes back, the write is dropped.
  if (GameValue* cell = Code_WriteElementRef(Slot(self, v), row * 32000 + column)) Assign(cell, value);
}

double DotR(double target, int32_t v) { return DotValue(target, v).Real(); }

// The result is returned as a Val so that a string or array it holds is freed by whoever receives
// it.
Val DotValue(double target, int32_t v) {
  Val out;
  Variable_GetSlot(Int(target), v, -1, out.get());
  return out;
}

void DotSet(double target, int32_t v, double d) {
  GameValue value = Value_Real(d);
  Variable_SetSlot(Int(target), v, -1, &value);
}

void DotSetValue(double target, int32_t v, const GameValue& value) { Variable_SetSlot(Int(target), v, -1, &value); }

double DotB(double target, int32_t bvar, int32_t index) {
  Val out;
  Variable_GetOnTarget(Int(target), VariableId(bvar), index, out.get());
  return out.Real();
}

void DotSetB(double target, int32_t bvar, double d, int32_t index) {
  GameValue value = Value_Real(d);
  Variable_SetOnTarget(Int(target), VariableId(bvar), index, &value);
}

// Before the holder has its cells, or for an index past its count, reads get the empty value and
// writes are dropped.
GameValue* GSlot(int32_t g) {
  GlobalHolder& holder = Variable_GlobalHolder();
  if (!holder.cells || g < 0 || g >= holder.count) return Scratch();
  return &holder.cells[g];
}

void SetG(int32_t g, double d) { Value_SetReal(GSlot(g), d); }
void SetGText(int32_t g, const char* text) { Value_SetString(GSlot(g), text); }
void SetGValue(int32_t g, const GameValue& value) { Assign(GSlot(g), value); }

GameValue ReadGElement(int32_t g, int32_t row, int32_t column) { return Code_ReadElement(GSlot(g), row, column); }

void WriteGElement(int32_t g, int32_t row, int32_t column, double d) {
  if (GameValue* cell = Code_WriteElementRef(GSlot(g), row * 32000 + column)) Value_SetReal(cell, d);
}

double B(Instance* self, int32_t bvar, int32_t index) { return BValue(self, bvar, index).Real(); }

Val BValue(Instance* self, int32_t bvar, int32_t index) {
  Val out;
  int32_t id = VariableId(bvar);
  if (self && id >= 0) Variable_BuiltinTable().Get(self, id, index, out.get());
  return out;
}

void SetB(Instance* self, int32_t bvar, double d, int32_t index) {
  int32_t id = VariableId(bvar);
  GameValue value = Value_Real(d);
  if (self && id >= 0) Variable_BuiltinTable().Set(self, id, index, &value);
}

bool Known(int32_t builtin) { return builtin >= 0 && builtin < bf::kCount && g_builtins[builtin].id >= 0; }

// The result starts as real 0, which is also what a caller gets when the built-in is unknown. The
// pointers refer straight to the values in the argument list, which live only until the caller's
// full expression ends.
Val Call(int32_t builtin, Instance* self, Instance* other, std::initializer_list<Val> args) {
  Val result(0.0);
  if (!Known(builtin)) return result;
  GameValue* pointers[16];
  int n = 0;
  for (const Val& a : args) {
    // The pointer array has 16 places; a 17th argument and later ones are not passed.
    if (n == 16) break;
    pointers[n++] = const_cast<GameValue*>(&a.value());
  }
  Function_CallBuiltin(g_builtins[builtin].id, self, other, result.get(), n, pointers);
  return result;
}

// Passes arguments as Call does but needs no id, so it works without the loader's records. A
// script that sets no result leaves real 0.
Val Script(NativeScriptFunction script, Instance* self, Instance* other, std::initializer_list<Val> args) {
  Val result(0.0);
  GameValue* pointers[16];
  int32_t n = 0;
  for (const Val& a : args) {
    if (n == 16) break;
    pointers[n++] = const_cast<GameValue*>(&a.value());
  }
  script(self, other, result.get(), n, pointers);
  return result;
}

// self and other are this function's own copies, which the iterator changes through their
// addresses, so the caller's variables stay as they were.
void With(double target, Instance* self, Instance* other, const std::function<void(Instance*, Instance*)>& body) {
  WithIterator it;
  // A positive count means self already names the first instance, hence the body runs before the
  // first step to the next.
  if (WithIterator_Init(&it, &self, &other, Int(target)) > 0) {
    do {
      if (self) body(self, other);  // with (other) from a call that has no other
    } while (WithIterator_Next(&it, &self));
  }
  WithIterator_Free(&it, &self, &other);
}

// Ids are kept rather than pointers because code run on one instance may destroy another; a caller
// can look each id up again with FindLive just before using it.
std::vector<int32_t> LiveIds(int32_t object) {
  std::vector<int32_t> ids;
  Services_World().VisitObjectInstances(object, [&ids](Instance* inst) {
    if (inst->IsLive()) ids.push_back(Int(B(inst, bv::id)));
    return true;
  });
  return ids;
}

// Targets from 100000 up are instance ids and smaller ones object indices: 100001 is looked up
// directly, while 12 visits that object's instances and stops at the first live one, where the
// visitor returns false.
Instance* FindLive(double target) {
  int32_t t = Int(target);
  if (t >= 100000) {
    Instance* inst = Services_World().FindInstance(t);
    return inst && inst->IsLive() ? inst : nullptr;
  }
  Instance* found = nullptr;
  Services_World().VisitObjectInstances(t, [&found](Instance* inst) {
    if (!inst->IsLive()) return true;
    found = inst;
    return false;
  });
  return found;
}

double Mod(double a, double b) { return F_Mod(a, b); }
double Abs(double d) { return F_Abs(d); }
double Sign(double d) { return F_Sign(d); }
double DegToRad(double d) { return F_DegToRad(d); }

// v is left unchanged; the caller has to store the returned product.
double MulAssign(const GameValue& v, double f) {
  if (!v.IsReal()) {
    Error_Fatal("invalid type for *=");
    return 0;
  }
  return v.real * f;
}

// w is tested first, then the other overload tests v, so neither operand is multiplied unless both
// are real.
double MulAssign(const GameValue& v, const GameValue& w) {
  if (!w.IsReal()) {
    Error_Fatal("invalid type for *=");
    return 0;
  }
  return MulAssign(v, w.real);
}

// Only the type of v is checked; a zero f follows the floating-point rules.
double DivAssign(const GameValue& v, double f) {
  if (!v.IsReal()) {
    Error_Fatal("invalid type for /=");
    return 0;
  }
  return v.real / f;
}

}  // namespace tdl
