// What the game's compiled code uses of the runner: its variables by slot, the
// globals, dot access on targets, built-in variables, built-ins through the
// registry and direct calls of the game's own scripts.
//
// Instance variables are slots of every instance (iv::), globals cells of the
// global holder (gv::); built-ins (bf::) and built-in variables (bv::) are
// records whose ids the loader fills by name after the container is read.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "Code/WithIterator.h"
#include "Core/NativeCode.h"
#include "Core/Value.h"
#include "GameNames.h"

struct Instance;

#define TDL_ENUM_ENTRY(name) name,
namespace iv {
enum : int32_t { TDL_INSTANCE_VARIABLES(TDL_ENUM_ENTRY) kCount };
}
namespace gv {
enum : int32_t { TDL_GLOBAL_VARIABLES(TDL_ENUM_ENTRY) kCount };
}
namespace bf {
enum : int32_t { TDL_BUILTINS(TDL_ENUM_ENTRY) kCount };
}
namespace bv {
enum : int32_t { TDL_BUILTIN_VARIABLES(TDL_ENUM_ENTRY) kCount };
}
#undef TDL_ENUM_ENTRY

// Makes the runner ready for the game's code: the slot count of every instance,
// the global slots and the name records the loader resolves. Run before the
// container loads (the game's main, the tests' world).
void GameCode_Install();

namespace tdl {

// A script value that frees what it holds.
class Val {
 public:
  Val() : v_{} {}
  Val(double d) : v_(Value_Real(d)) {}  // NOLINT: values convert as in the language
  Val(int d) : v_(Value_Real(d)) {}     // NOLINT
  Val(const char* text) : v_(Value_String(text)) {}  // NOLINT
  explicit Val(const GameValue& v) : v_{} { Value_Copy(&v_, &v); }
  Val(const Val& o) : v_{} { Value_Copy(&v_, &o.v_); }
  Val(Val&& o) noexcept : v_(o.v_) { o.v_ = GameValue{}; }
  Val& operator=(const Val& o);
  Val& operator=(Val&& o) noexcept;
  ~Val() { Value_Free(&v_); }

  double Real() const { return v_.Real(); }
  const char* Text() const { return v_.Text(); }
  bool IsReal() const { return v_.IsReal(); }
  bool IsString() const { return v_.IsString(); }
  GameValue* get() { return &v_; }
  const GameValue& value() const { return v_; }

 private:
  GameValue v_;
};

// ---- Instance variables -------------------------------------------------------------
// The slot cell of self to write (a scratch cell when the instance carries no
// slots), and the one to read, which makes no page for a cell never written.
GameValue* Slot(Instance* self, int32_t v);
const GameValue* SlotRead(Instance* self, int32_t v);
inline double R(Instance* self, int32_t v) { return SlotRead(self, v)->Real(); }
void Set(Instance* self, int32_t v, double d);
void SetText(Instance* self, int32_t v, const char* text);
void SetValue(Instance* self, int32_t v, const GameValue& value);
// Element k of a one-index array slot (the compiled array checks apply).
GameValue ReadElement(Instance* self, int32_t v, int32_t k);
// Element [row, column] written, the array grown as needed.
void WriteElement(Instance* self, int32_t v, int32_t row, int32_t column, const GameValue& value);

// ---- Dot access on a target (object index, instance id, -3 all) ----------------------
double DotR(double target, int32_t v);
Val DotValue(double target, int32_t v);
void DotSet(double target, int32_t v, double d);
void DotSetValue(double target, int32_t v, const GameValue& value);
// Built-in variables through a target.
double DotB(double target, int32_t bvar, int32_t index = 0);
void DotSetB(double target, int32_t bvar, double d, int32_t index = 0);

// ---- Globals -------------------------------------------------------------------------
GameValue* GSlot(int32_t g);
inline double G(int32_t g) { return GSlot(g)->Real(); }
void SetG(int32_t g, double d);
void SetGText(int32_t g, const char* text);
void SetGValue(int32_t g, const GameValue& value);
GameValue ReadGElement(int32_t g, int32_t row, int32_t column);
void WriteGElement(int32_t g, int32_t row, int32_t column, double d);

// ---- Built-in variables of an instance ------------------------------------------------
double B(Instance* self, int32_t bvar, int32_t index = 0);
Val BValue(Instance* self, int32_t bvar, int32_t index = 0);
void SetB(Instance* self, int32_t bvar, double d, int32_t index = 0);

// ---- Calls -----------------------------------------------------------------------------
// A built-in through the registry; a built-in that is not registered gives real 0.
Val Call(int32_t builtin, Instance* self, Instance* other, std::initializer_list<Val> args = {});
inline double CallR(int32_t builtin, Instance* self, Instance* other, std::initializer_list<Val> args = {}) {
  return Call(builtin, self, other, args).Real();
}
// Whether the built-in is registered (its id resolved).
bool Known(int32_t builtin);
// One of the game's scripts, called directly.
Val Script(NativeScriptFunction script, Instance* self, Instance* other, std::initializer_list<Val> args = {});

// with (target) { body }: the body runs with each instance of the target as self
// and the caller's self as other (no pass for noone).
void With(double target, Instance* self, Instance* other,
          const std::function<void(Instance* self, Instance* other)>& body);

// ---- Instances -------------------------------------------------------------------------
// The ids of the live instances of the object and of its children, gathered
// before any of them runs code.
std::vector<int32_t> LiveIds(int32_t object);
// The live instance with the id, or the first live one of an object; null when
// there is none.
Instance* FindLive(double target);

// The script's argument k, real 0 when not passed.
inline const GameValue& Arg(int32_t argc, GameValue** args, int32_t k) {
  static const GameValue zero{};
  return (k < argc && args && args[k]) ? *args[k] : zero;
}
inline double ArgR(int32_t argc, GameValue** args, int32_t k) { return Arg(argc, args, k).Real(); }

// ---- The language's operators ------------------------------------------------------------
// v *= f on a copy: a non-real stops the game with the language's message.
double MulAssign(const GameValue& v, double f);
// v *= w with both values checked.
double MulAssign(const GameValue& v, const GameValue& w);
double DivAssign(const GameValue& v, double f);
inline bool True(double d) { return d > 0.5; }
inline int32_t Int(double d) { return Real_ToInt32(d); }
inline bool Eq(double a, double b) { return Real_Equal(a, b); }
inline bool Lt(double a, double b) { return Real_Less(a, b); }
inline bool Gt(double a, double b) { return Real_Greater(a, b); }
inline bool Le(double a, double b) { return !Real_Greater(a, b); }
inline bool Ge(double a, double b) { return !Real_Less(a, b); }
// floor() as the language gives it: a whole number, NaN or out of range giving
// the 32-bit integer minimum.
inline double Floor(double d) { return Real_ToInt32(std::floor(d)); }
// a mod b on reals.
double Mod(double a, double b);
// abs() as compiled code calls it directly (double precision).
double Abs(double d);
double Sign(double d);
double DegToRad(double d);

}  // namespace tdl
