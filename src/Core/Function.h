// The built-in function registry: every built-in is registered once at start-up
// under its name; code refers to it by its position in the table.
//
// Function ids: built-ins from 0, scripts from 100000, extension functions from 500000.
#pragma once

#include <cstdint>

#include "Core/Value.h"

struct Instance;

constexpr int32_t kScriptIdBase = 100000;
constexpr int32_t kExtensionIdBase = 500000;

// A built-in's routine: writes its result into `result`.
using BuiltinRoutine = void (*)(GameValue& result, Instance* self, Instance* other, int argc,
                                GameValue* args);

// What a built-in's routine may do beyond making its result. Below kAnything
// it runs no code and changes no variable, instance or argument cell, so a
// caller's knowledge of where its variables live holds across it, and the VM
// hands it its arguments where they lie on its stack.
enum class BuiltinReach : uint8_t {
  kAnything,
  // Keeps copies of argument values (an array among them shares its cells)
  // in structures of its own, hands back copies of what they hold, and frees
  // them: the data structures.
  kOwnData,
  // Reads its arguments and makes its result, nothing more.
  kValuesOnly,
};

struct FunctionEntry {
  char name[64];
  BuiltinRoutine routine;
  int32_t argument_count;  // -1 for any
  int32_t calls;           // -1 at registration; counted by the tree interpreter
  BuiltinReach reach;
};

// reach: see BuiltinReach; a family sets it for rows that qualify.
void Function_Register(const char* name, BuiltinRoutine routine, int32_t argument_count,
                       BuiltinReach reach = BuiltinReach::kAnything);
bool Function_Find(const char* name, int32_t* out_id);
int32_t Function_ArgCount(int32_t id);
GameValue* Function_CallBuiltin(int32_t id, Instance* self, Instance* other, GameValue* result,
                                int argc, GameValue** args);
void Function_Free();

int32_t Function_Count();
int32_t Function_Capacity();
// The registered built-ins, apart from the module's state object: every
// built-in call looks its entry up, inline.
struct FunctionTable {
  FunctionEntry* rows = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern FunctionTable g_functionTableState;

// The entry of a built-in id, or null outside the table.
inline FunctionEntry* Function_Entry(int32_t id) {
  if (id < 0 || id >= g_functionTableState.count) return nullptr;
  return &g_functionTableState.rows[id];
}

// The scripts' names, as the script module offers them; the null lookup (the
// default) knows no script. Extension functions are found through the platform
// service (Services/Platform.h).
class IScriptLookup {
 public:
  virtual ~IScriptLookup() = default;
  // The script index of a name; false when no script has it.
  virtual bool Find(const char* name, int32_t* out_index) = 0;
};
// Installs the lookup (not owned); null puts back "no scripts".
void Function_SetScriptLookup(IScriptLookup* lookup);

// The extension packages' functions, as the platform service offers them
// (installed with it); the null one (the default) has none.
class IExtensionFunctions {
 public:
  virtual ~IExtensionFunctions() = default;
  // An extension function's id by name (false when no package has it), and
  // its argument count (-100 when no package knows the id).
  virtual bool FindExtensionFunction(const char* name, int32_t* out_id) = 0;
  virtual int32_t ExtensionArgumentCount(int32_t id) = 0;
  // Calls an extension function (its own id, without the 500000); false with
  // Code_LastError set when it does not exist or its code failed.
  virtual bool CallExtension(int32_t id, Instance* self, Instance* other, int32_t argc, const GameValue* args,
                             GameValue* result) = 0;
};
// The null one: no package, no function.
class NoExtensions final : public IExtensionFunctions {
 public:
  bool FindExtensionFunction(const char* name, int32_t* out_id) override;
  int32_t ExtensionArgumentCount(int32_t id) override;
  bool CallExtension(int32_t id, Instance* self, Instance* other, int32_t argc, const GameValue* args,
                     GameValue* result) override;
};
// Installs them (not owned); null puts back "no extension functions".
void Function_SetExtensions(IExtensionFunctions* extensions);
