#include "Code/CodeExec.h"
#include "Code/CodeExecReal.h"
#include "Code/VMDebug.h"

#include <alloca.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Code.h"
#include "Code/CodeLex.h"
#include "Code/CodeOperator.h"
#include "Code/CodeResolve.h"
#include "Code/CodeStack.h"
#include "Code/CodeState.h"
#include "Code/CodeTree.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Code/VM.h"
#include "Base/Messages.h"
#include "Run/Instance.h"
#include "Script/Script.h"
#include "Core/CodeEngine.h"
#include "Services/Platform.h"
#include "Services/World.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace tree {
namespace {

bool AssignLocalReal(CodeExecContext* ctx, const CodeNode* node, GameValue* result);
int32_t Call(CodeExecContext* ctx, const CodeNode* node, GameValue* result);
int32_t RunIf(CodeExecContext* ctx, const CodeNode* node, GameValue* result);
int32_t RunBlock(CodeExecContext* ctx, const CodeNode* node, GameValue* result);
int32_t RunAssignment(CodeExecContext* ctx, const CodeNode* node, GameValue* result);
int32_t EvalGeneral(CodeExecContext* ctx, const CodeNode* node, GameValue* result);
const GameValue* Lendable(CodeExecContext* ctx, const CodeNode& node);

// Code_EvalExpression in place, with calls (a script's return, the values of
// calls) going straight to the call.
inline int32_t Eval(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (node->numeric) {
    const CodeRealResult r = node->fast(ctx, node);
    if (r.ok) {
      if (result->kind != VALUE_REAL) {
        if (!result->IsReal()) Value_Free(result);
        result->kind = VALUE_REAL;
      }
      result->real = r.value;
      return CODE_STATUS_OK;
    }
  }
  if (node->kind == NODE_CALL) return Call(ctx, node, result);
  return EvalGeneral(ctx, node, result);
}

// A run's locals list, taken at its first local: the pool's next, so that a
// script call costs no list of its own. Runs nest, so they give theirs back
// in the order they took them.
CVariableList* TakeLocals() {
  CodeState::Tree& tree = g_codeState.tree;
  if (tree.locals_used == static_cast<int32_t>(tree.locals_pool.size()))
    tree.locals_pool.push_back(std::make_unique<CVariableList>());
  return tree.locals_pool[static_cast<size_t>(tree.locals_used++)].get();
}

// The slot of a local reached by id (through a target found at run time),
// -1 when it has none.
int32_t SlotOf(const CodeExecContext* ctx, int32_t id) {
  for (int32_t i = 0; i < ctx->slot_count; ++i)
    if (ctx->slot_ids[i] == id) return i;
  return -1;
}

}  // namespace

// A local reached by id: its cell, or its list node's value; null when the
// local does not exist.
[[gnu::noinline]] GameValue* FindLocal(CodeExecContext* ctx, int32_t id) {
  const int32_t slot = SlotOf(ctx, id);
  if (slot >= 0) {
    GameValue* cell = &ctx->cells[slot];
    return cell->kind == kCodeAbsentLocal ? nullptr : cell;
  }
  if (ctx->locals == nullptr) return nullptr;
  VarNode* found = ctx->locals->Find(id);
  return found != nullptr ? &found->value : nullptr;
}

// Makes a local the run does not hold yet (real 0): in its cell when it has
// a slot, else in the run's list.
[[gnu::noinline]] GameValue* NewLocalById(CodeExecContext* ctx, int32_t id) {
  ctx->any_local = true;
  const int32_t slot = SlotOf(ctx, id);
  if (slot >= 0) {
    GameValue* cell = &ctx->cells[slot];
    *cell = GameValue{};
    return cell;
  }
  if (ctx->locals == nullptr) ctx->locals = TakeLocals();
  return &ctx->locals->GetOrCreate(id)->value;
}

namespace {

// The local's value, made when absent.
GameValue* LocalForWrite(CodeExecContext* ctx, int32_t id, int32_t slot) {
  GameValue* found = LocalAt(ctx, id, slot);
  return found != nullptr ? found : NewLocal(ctx, id, slot);
}

// Gives back the list TakeLocals gave last, its values released.
void GiveBackLocals(CVariableList* locals) {
  if (locals == nullptr) return;
  locals->Clear();
  --g_codeState.tree.locals_used;
}

// A statement: the assignments of reals (most of the statements of loops)
// through their routines, the rest through the routine its kind was given.
inline int32_t Statement(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (node->kind == NODE_ASSIGN && AssignLocalReal(ctx, node, result)) return CODE_STATUS_OK;
  return node->run(ctx, node, result);
}

int32_t Fail(const CodeExecContext* ctx, int32_t position, const char* message) {
  Code_ErrorAt(ctx->code, position, message);
  return CODE_STATUS_ERROR;
}

// Replaces what dst holds with a copy of src.
void Assign(GameValue* dst, const GameValue* src) {
  if (!dst->IsReal()) Value_Free(dst);
  Value_Copy(dst, src);
}

void Clear(GameValue* v) {
  if (!v->IsReal()) Value_Free(v);
  v->kind = VALUE_REAL;
  v->real = 0.0;
}

struct Location {
  int32_t target = 0;
  int32_t id = 0;
  int32_t index = 0;
  int32_t slot = -1;  // a local's slot, if it has one
};

// An operand of Locate (a target or an index): a numeric node through its
// routine, anything else (or a numeric node whose leaf is not a plain real)
// the general way.
inline int32_t LocateOperand(CodeExecContext* ctx, const CodeNode& node, GameValue* v) {
  if (node.numeric && node.fast != nullptr) {
    const CodeRealResult r = node.fast(ctx, &node);
    if (r.ok) {
      Clear(v);
      v->real = r.value;
      return CODE_STATUS_OK;
    }
  }
  return Code_EvalExpression(ctx, &node, v);
}

int32_t Locate(CodeExecContext* ctx, const CodeNode* node, Location* at) {
  at->id = node->op;
  // A name without an index reaches the whole value (element -1), as compiled
  // code and the VM do: element 0 would turn every variable that text code
  // writes into a one-cell array, which native code then reads as an array.
  if (node->kind == NODE_PLAIN_VARIABLE) {
    at->target = node->target;
    at->index = -1;
    at->slot = at->target == TARGET_LOCAL ? node->slot : -1;
    return CODE_STATUS_OK;
  }
  GameValue v{};
  const CodeNode& target = node->children[0];
  if (LocateOperand(ctx, target, &v) != CODE_STATUS_OK) {
    Value_Free(&v);
    return CODE_STATUS_ERROR;
  }
  if (!v.IsReal()) {
    Value_Free(&v);
    return Fail(ctx, target.position, "Wrong type of variable index");
  }
  at->target = Rounded(v.real);
  at->slot = at->target == TARGET_LOCAL ? node->slot : -1;
  int32_t indices[2] = {0, 0};
  const int32_t count = node->count() - 1;
  for (int32_t i = 0; i < count; ++i) {
    const CodeNode& index = node->children[static_cast<size_t>(i) + 1];
    if (LocateOperand(ctx, index, &v) != CODE_STATUS_OK) {
      Value_Free(&v);
      return CODE_STATUS_ERROR;
    }
    if (!v.IsReal()) {
      Value_Free(&v);
      return Fail(ctx, index.position, "Wrong type of array index");
    }
    const int32_t n = Rounded(v.real);
    if (n < 0) return Fail(ctx, index.position, "Negative array index");
    if (n >= kArrayRowStride) return Fail(ctx, index.position, "Array index >= 32000");
    indices[i] = n;
  }
  at->index = count == 2 ? indices[0] * kArrayRowStride + indices[1] : (count == 1 ? indices[0] : -1);
  return CODE_STATUS_OK;
}

// A local's element into out, as the list's GetVar reads it; a plain read of
// a real without the general element copy.
bool ReadLocal(CodeExecContext* ctx, const Location& at, GameValue* out) {
  GameValue* local = LocalAt(ctx, at.id, at.slot);
  if (local != nullptr && at.index == -1 && local->IsReal()) {
    out->real = local->real;
    return true;
  }
  ArrayIndexError().failed = false;
  if (local == nullptr) return Variable_MissValue(out);
  return Value_GetElement(out, local, at.index);
}

bool ReadAt(CodeExecContext* ctx, const Location& at, GameValue* out) {
  Clear(out);
  switch (at.target) {
    case TARGET_LOCAL:
      if (!ctx->any_local) return false;
      return ReadLocal(ctx, at, out);
    case TARGET_UNQUALIFIED:
      if (Variable_Global_IsDeclared(at.id)) return Variable_Global_Read(at.id, at.index, out);
      return Variable_BuiltinTable().Get(ctx->self, at.id, at.index, out);
    case TARGET_GLOBAL: return Variable_Global_Read(at.id, at.index, out);
    case TARGET_NOONE: return false;
    case TARGET_OTHER: return Variable_BuiltinTable().Get(ctx->other, at.id, at.index, out);
    case TARGET_SELF: return Variable_BuiltinTable().Get(ctx->self, at.id, at.index, out);
    default: return Variable_GetOnTarget(at.target, at.id, at.index, out);
  }
}

bool WriteAt(CodeExecContext* ctx, const Location& at, const GameValue* value) {
  switch (at.target) {
    case TARGET_LOCAL: {
      GameValue* local = LocalForWrite(ctx, at.id, at.slot);
      // A real over a real: the general element write would copy and release.
      if (at.index == -1 && value->IsReal() && local->IsReal()) {
        local->real = value->real;
        return true;
      }
      ArrayIndexError().failed = false;
      Value_SetElement(local, value, at.index);
      return true;
    }
    case TARGET_UNQUALIFIED:
      if (Variable_Global_IsDeclared(at.id)) {
        Variable_Global_Write(at.id, at.index, value);
        return true;
      }
      return Variable_BuiltinTable().Set(ctx->self, at.id, at.index, value);
    case TARGET_GLOBAL:
      Variable_Global_Write(at.id, at.index, value);
      return true;
    case TARGET_NOONE: return false;
    case TARGET_OTHER: return Variable_BuiltinTable().Set(ctx->other, at.id, at.index, value);
    case TARGET_SELF: return Variable_BuiltinTable().Set(ctx->self, at.id, at.index, value);
    default: return Variable_SetOnTarget(at.target, at.id, at.index, value);
  }
}

int32_t UnknownVariable(const CodeExecContext* ctx, const Location& at, int32_t position) {
  std::string message = "Unknown variable ";
  message += Code_Variable_Name(at.id);
  if (at.index > 0) message += " or array index out of bounds";
  return Fail(ctx, position, message.c_str());
}

// The operators on two reals that cannot fail, as Code_BinaryOperator computes
// them; false leaves the others to it.
bool RealArithmetic(int32_t op, GameValue* left, double right) {
  const double a = left->real;
  switch (op) {
    case TOKEN_PLUS: left->real = a + right; return true;
    case TOKEN_MINUS: left->real = a - right; return true;
    case TOKEN_TIMES: left->real = a * right; return true;
    // Comparisons look at the difference, so that infinities compare as there.
    case TOKEN_LESS: left->real = a - right < 0 ? 1.0 : 0.0; return true;
    case TOKEN_LESS_EQUAL: left->real = a - right <= 0 ? 1.0 : 0.0; return true;
    case TOKEN_GREATER: left->real = a - right > 0 ? 1.0 : 0.0; return true;
    case TOKEN_GREATER_EQUAL: left->real = a - right >= 0 ? 1.0 : 0.0; return true;
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: left->real = a - right == 0 ? 1.0 : 0.0; return true;
    case TOKEN_NOT_EQUAL: left->real = a - right != 0 ? 1.0 : 0.0; return true;
    default: return false;
  }
}

[[gnu::noinline]] int32_t ReadVariable(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  Location at;
  if (Locate(ctx, node, &at) != CODE_STATUS_OK) return CODE_STATUS_ERROR;
  if (!ReadAt(ctx, at, result)) return UnknownVariable(ctx, at, node->position);
  return CODE_STATUS_OK;
}

int32_t StackOverflow(const CodeExecContext* ctx, int32_t position) {
  return Fail(ctx, position, "Stack overflow: recursion too deep.");
}

int32_t RunTree(CCode* code, Instance* self, Instance* other, GameValue* arguments, bool tree_calls,
                bool check_stack, GameValue* result);

// The code of script `index` when the general script call would walk its tree
// with the current self and other, else null (that call then runs it).
CCode* TreeScript(const CodeExecContext* ctx, int32_t index) {
  if (!ctx->tree_calls || ctx->self == nullptr || ctx->other == nullptr) return nullptr;
  const CScript* script = Script_Data(index);
  if (script == nullptr) return nullptr;
  CCode* code = script->code;
  if (code == nullptr || !code->compiled || code->kind != CODE_PROGRAM || code->root == nullptr) return nullptr;
  return code;
}

// Script_Execute of a script TreeScript gave, on the call's own argument
// values: they become the callee's cells (those past argc are clear).
int32_t CallTreeScript(CodeExecContext* ctx, const CodeNode* node, int32_t index, CCode* code,
                       GameValue* cells, int32_t argc, GameValue* result) {
  const CodeArgumentFrame caller = Code_SwapArguments({cells, argc});
  // As Code_Execute_Value runs code on the tree.
  Error_State().code_error_flag = false;
  Value_Free(result);
  // The call checked the stack a moment ago.
  const bool ok = RunTree(code, ctx->self, ctx->other, cells, true, false, result) != CODE_STATUS_ERROR;
  if (!ok) {
    Value_SetString(result, "ERROR");
    Script_ReportFailure(index);
  }
  Code_SwapArguments(caller);
  if (ok) return CODE_STATUS_OK;
  // The script's run recorded its error.
  if (!Code_ErrorRaised()) Fail(ctx, node->position, Code_LastErrorText());
  return CODE_STATUS_ERROR;
}

// A script call that TreeScript let run on the tree: the call's values are
// the callee's cells, those past the count reading 0.
[[gnu::noinline]] int32_t CallScript(CodeExecContext* ctx, const CodeNode* node, int32_t index, CCode* script,
                                     GameValue* result) {
  // The call cap is met at the call, as the machine stack's limit is, so the
  // report names the call whichever comes first (builds differ in frame size).
  if (g_codeState.tree.run_depth >= kCodeMaxRunDepth) return StackOverflow(ctx, node->position);
  static_assert(kCodeMaxArguments == kCodeArgumentCount, "a call's values are a script's cells");
  GameValue args[kCodeArgumentCount];
  static const GameValue kZeros[kCodeArgumentCount] = {};
  std::memcpy(static_cast<void*>(args), kZeros, sizeof kZeros);
  const int32_t argc = node->count() < kCodeMaxArguments ? node->count() : kCodeMaxArguments;
  int32_t status = CODE_STATUS_OK;
  // Arguments are evaluated last to first, in the order byte code pushes them,
  // so that both executors see the same effects of calls among them.
  for (int32_t i = argc - 1; i >= 0 && status == CODE_STATUS_OK; --i)
    status = Eval(ctx, &node->children[static_cast<size_t>(i)], &args[i]);
  if (status == CODE_STATUS_OK) status = CallTreeScript(ctx, node, index, script, args, argc, result);
  // The callee may have written any of its cells; mostly they hold reals, so
  // the kinds are looked at all together before any release.
  uint32_t held = 0;
  for (int32_t i = 0; i < kCodeArgumentCount; i += 4)
    held |= args[i].kind | args[i + 1].kind | args[i + 2].kind | args[i + 3].kind;
  if ((held & VALUE_KIND_MASK) != 0)
    for (GameValue& cell : args) Value_Free(&cell);
  return status;
}

// Frees the cells from first to argc, those the mask names lent aside. Mostly
// reals: one pass over the kinds before any release.
inline void FreeArguments(GameValue* args, int32_t first, int32_t argc, uint32_t lent) {
  uint32_t held = 0;
  for (int32_t i = first; i < argc; ++i) held |= args[i].kind & VALUE_KIND_MASK;
  if (held == 0) return;
  for (int32_t i = first; i < argc; ++i)
    if ((lent >> i & 1u) == 0) Value_Free(&args[i]);
}

// A built-in's call. One that runs no code and changes no argument cell (see
// BuiltinReach) reads a local or an argument cell holding a real or a text
// where it lies: nothing the other arguments do can change either, and a text
// read there costs no share and release.
[[gnu::noinline]] int32_t CallBuiltin(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  FunctionEntry* const entry = Function_Entry(node->op);
  const BuiltinReach reach = entry != nullptr ? entry->reach : BuiltinReach::kAnything;
  const bool lends = reach != BuiltinReach::kAnything;
  GameValue args[kCodeMaxArguments];
  const int32_t argc = node->count() < kCodeMaxArguments ? node->count() : kCodeMaxArguments;
  // Each cell is cleared just before its value goes in (a clearing pass of its
  // own becomes a string store that costs more than the call's other work);
  // cells from `first` up hold values.
  int32_t status = CODE_STATUS_OK;
  int32_t first = argc;
  uint32_t lent = 0;
  while (first > 0 && status == CODE_STATUS_OK) {
    --first;
    const CodeNode& arg = node->children[static_cast<size_t>(first)];
    if (lends) {
      if (const GameValue* held = Lendable(ctx, arg)) {
        args[first] = *held;
        lent |= 1u << first;
        continue;
      }
    }
    args[first] = GameValue{};
    status = Eval(ctx, &arg, &args[first]);
  }
  if (status == CODE_STATUS_OK) {
    Clear(result);
    if (entry != nullptr && entry->routine != nullptr) {
      ++entry->calls;
      entry->routine(*result, ctx->self, ctx->other, argc, args);
    }
  }
  FreeArguments(args, first, argc, lent);
  return status;
}

[[gnu::noinline]] int32_t Call(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (Code_StackExhausted()) return StackOverflow(ctx, node->position);
  const int32_t id = node->op;
  if (id < kScriptIdBase) return CallBuiltin(ctx, node, result);
  if (id < kExtensionIdBase) {
    if (CCode* const script = TreeScript(ctx, id - kScriptIdBase))
      return CallScript(ctx, node, id - kScriptIdBase, script, result);
  }
  GameValue args[kCodeMaxArguments];
  const int32_t argc = node->count() < kCodeMaxArguments ? node->count() : kCodeMaxArguments;
  int32_t status = CODE_STATUS_OK;
  int32_t first = argc;
  while (first > 0 && status == CODE_STATUS_OK) {
    --first;
    args[first] = GameValue{};
    status = Eval(ctx, &node->children[static_cast<size_t>(first)], &args[first]);
  }
  if (status == CODE_STATUS_OK) {
    if (id < kExtensionIdBase) {
      // The script's run recorded its error; a missing script has none yet.
      if (!Script_Execute(id - kScriptIdBase, ctx->self, ctx->other, argc, result, args)) {
        if (!Code_ErrorRaised()) Fail(ctx, node->position, Code_LastErrorText());
        status = CODE_STATUS_ERROR;
      }
    } else {
      Clear(result);
      if (!Services_Platform().CallExtension(id - kExtensionIdBase, ctx->self, ctx->other, argc, args, result)) {
        if (!Code_ErrorRaised()) Fail(ctx, node->position, Code_LastErrorText());
        status = CODE_STATUS_ERROR;
      }
    }
  }
  FreeArguments(args, first, argc, 0);
  return status;
}

bool Truth(double d) { return d > 0.5; }
// Loops test their condition in single precision: 0.4999999999 counts as 0.5.
bool LoopGoesOn(double d) { return static_cast<float>(d) >= 0.5f; }

// Every so many passes of any loop the window's messages are pumped, as the
// VM does on its branches: a loop that never ends can still be closed.
inline void CountLoopPass() {
  if (__builtin_expect(++g_codeState.tree.loop_passes % kVMBranchesPerPump == 0, 0)) ProcessMessagesInCode();
}

// Evaluates a condition that must be a real, the general way.
[[gnu::noinline]] int32_t ConditionGeneral(CodeExecContext* ctx, const CodeNode& node, double* out,
                                           const char* message) {
  GameValue v{};
  int32_t status = Eval(ctx, &node, &v);
  if (status == CODE_STATUS_OK && !v.IsReal()) status = Fail(ctx, node.position, message);
  *out = v.Real();
  Value_Free(&v);
  return status;
}

// Evaluates a condition that must be a real.
inline int32_t Condition(CodeExecContext* ctx, const CodeNode& node, double* out, const char* message) {
  if (node.numeric) {
    const CodeRealResult r = node.fast(ctx, &node);
    if (r.ok) {
      *out = r.value;
      return CODE_STATUS_OK;
    }
  }
  return ConditionGeneral(ctx, node, out, message);
}

int32_t RunBlock(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  for (const CodeNode& statement : node->children) {
    Clear(result);
    const int32_t s = Statement(ctx, &statement, result);
    if (s != CODE_STATUS_OK) return s;
  }
  return CODE_STATUS_OK;
}

// A loop's body: blocks without the general dispatch.
inline int32_t Body(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (node->kind == NODE_BLOCK) return RunBlock(ctx, node, result);
  return Statement(ctx, node, result);
}

[[gnu::noinline]] int32_t RunIf(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  double c = 0;
  const int32_t s = Condition(ctx, node->children[0], &c, "Expression expected");
  if (s != CODE_STATUS_OK) return s;
  if (Truth(c)) return Statement(ctx, &node->children[1], result);
  if (node->count() > 2) return Statement(ctx, &node->children[2], result);
  return CODE_STATUS_OK;
}

[[gnu::noinline]] int32_t RunWhile(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  for (;;) {
    CountLoopPass();
    double c = 0;
    const int32_t s = Condition(ctx, node->children[0], &c, "bool expression expected");
    if (s != CODE_STATUS_OK) return s;
    if (!LoopGoesOn(c)) return CODE_STATUS_OK;
    Clear(result);
    const int32_t body = Body(ctx, &node->children[1], result);
    if (body == CODE_STATUS_BREAK) return CODE_STATUS_OK;
    if (body != CODE_STATUS_OK && body != CODE_STATUS_CONTINUE) return body;
  }
}

[[gnu::noinline]] int32_t RunDo(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  for (;;) {
    CountLoopPass();
    const int32_t body = Body(ctx, &node->children[0], result);
    if (body == CODE_STATUS_BREAK) return CODE_STATUS_OK;
    if (body != CODE_STATUS_OK && body != CODE_STATUS_CONTINUE) return body;
    double c = 0;
    const int32_t s = Condition(ctx, node->children[1], &c, "bool expression expected");
    if (s != CODE_STATUS_OK) return s;
    if (LoopGoesOn(c)) return CODE_STATUS_OK;
  }
}

[[gnu::noinline]] int32_t RunFor(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  int32_t s = Statement(ctx, &node->children[0], result);
  if (s != CODE_STATUS_OK) return s;
  for (;;) {
    CountLoopPass();
    double c = 0;
    s = Condition(ctx, node->children[1], &c, "Expression expected");
    if (s != CODE_STATUS_OK) return s;
    if (!LoopGoesOn(c)) return CODE_STATUS_OK;
    const int32_t body = Body(ctx, &node->children[3], result);
    if (body == CODE_STATUS_BREAK) return CODE_STATUS_OK;
    if (body != CODE_STATUS_OK && body != CODE_STATUS_CONTINUE) return body;
    s = Statement(ctx, &node->children[2], result);
    if (s != CODE_STATUS_OK) return s;
  }
}

[[gnu::noinline]] int32_t RunRepeat(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  double c = 0;
  const int32_t s = Condition(ctx, node->children[0], &c, "Repeat count must be a number");
  if (s != CODE_STATUS_OK) return s;
  const int32_t times = Rounded(c);
  for (int32_t i = 0; i < times; ++i) {
    CountLoopPass();
    const int32_t body = Body(ctx, &node->children[1], result);
    if (body == CODE_STATUS_BREAK) return CODE_STATUS_OK;
    if (body != CODE_STATUS_OK && body != CODE_STATUS_CONTINUE) return body;
  }
  return CODE_STATUS_OK;
}

// Runs the body for one instance; false when the walk ends (status set).
bool WithBody(CodeExecContext* ctx, Instance* inst, const CodeNode& body, GameValue* result, int32_t* status) {
  if (inst == nullptr || !inst->IsLive()) return true;
  Instance* saved_self = ctx->self;
  Instance* saved_other = ctx->other;
  ctx->other = ctx->self;
  ctx->self = inst;
  const int32_t s = Code_RunStatement(ctx, &body, result);
  ctx->self = saved_self;
  ctx->other = saved_other;
  if (s == CODE_STATUS_OK || s == CODE_STATUS_CONTINUE) return true;
  *status = s == CODE_STATUS_BREAK ? CODE_STATUS_OK : s;
  return false;
}

[[gnu::noinline]] int32_t RunWith(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  double v = 0;
  const int32_t s = Condition(ctx, node->children[0], &v, "Object id expected");
  if (s != CODE_STATUS_OK) return s;
  const int32_t target = Rounded(v);
  const CodeNode& body = node->children[1];
  IWorldService& world = Services_World();
  int32_t status = CODE_STATUS_OK;
  switch (target) {
    case TARGET_LOCAL: return Fail(ctx, node->position, "Cannot use local in with statement.");
    case TARGET_GLOBAL: return Fail(ctx, node->position, "Cannot use global in with statement.");
    case TARGET_NOONE: return CODE_STATUS_OK;
    case TARGET_OTHER: WithBody(ctx, ctx->other, body, result, &status); return status;
    case TARGET_SELF:
    case TARGET_UNQUALIFIED: WithBody(ctx, ctx->self, body, result, &status); return status;
    default: break;
  }
  if (target >= kInstanceIdBase) {
    WithBody(ctx, world.FindInstance(target), body, result, &status);
    return status;
  }
  // The list is taken by ids first: the body may destroy instances, and each
  // one is found again before its turn.
  std::vector<int32_t> ids;
  auto collect = [&ids](Instance* inst) {
    ids.push_back(inst->id);
    return true;
  };
  if (target == TARGET_ALL) {
    world.VisitRoomInstances(collect);
  } else {
    world.VisitObjectInstances(target, collect);
  }
  for (int32_t id : ids) {
    if (!WithBody(ctx, world.FindInstance(id), body, result, &status)) return status;
  }
  return CODE_STATUS_OK;
}

// Same kind and equal: reals exactly, strings by text; other kinds never match.
inline bool CaseMatches(const GameValue& value, const GameValue& label) {
  if (value.Kind() != label.Kind()) return false;
  if (value.IsReal()) return value.real == label.real;
  if (value.IsString()) return std::strcmp(value.Text(), label.Text()) == 0;
  return false;
}

bool IsLabel(const CodeNode& node) {
  return node.kind == NODE_CASE || node.kind == NODE_CONSTANT_CASE || node.kind == NODE_DEFAULT;
}

// Runs a switch's statements from start, its labels passed over.
int32_t RunSwitchFrom(CodeExecContext* ctx, const CodeNode* start, const CodeNode* end, GameValue* result) {
  for (const CodeNode* child = start; child != end; ++child) {
    if (IsLabel(*child)) continue;
    if (child->kind == NODE_BREAK) return CODE_STATUS_OK;
    // As in a block: the value an earlier statement left holds no share of an
    // array into the next (its owner mark would move with it).
    Clear(result);
    const int32_t s = Statement(ctx, child, result);
    if (s == CODE_STATUS_BREAK) return CODE_STATUS_OK;
    if (s != CODE_STATUS_OK) return s;
  }
  return CODE_STATUS_OK;
}

// Where a switch of whole-number labels starts for the subject value (a child
// index, 0 for nowhere): the first label the walk in order would stop at.
inline int32_t JumpAt(const CodeSwitchJumps& jumps, double d) {
  if (d > -2147483649.0 && d < 2147483648.0) {
    const auto n = static_cast<int32_t>(d);
    // Only a whole number equals a label.
    const auto i = static_cast<uint64_t>(static_cast<int64_t>(n) - jumps.low);
    if (static_cast<double>(n) == d && i < jumps.starts.size()) return jumps.starts[i];
  }
  return jumps.otherwise;
}

// The start for any subject: a value that is not a real matches no real label.
inline int32_t JumpOf(const CodeSwitchJumps& jumps, const GameValue& value) {
  return value.IsReal() ? JumpAt(jumps, value.real) : jumps.otherwise;
}

[[gnu::noinline]] int32_t RunSwitch(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  GameValue value{};
  const CodeNode& subject = node->children[0];
  const CodeRealResult real = subject.numeric ? subject.fast(ctx, &subject) : CodeRealResult{0.0, false};
  if (real.ok && node->jumps) {
    const int32_t to = JumpAt(*node->jumps, real.value);
    const CodeNode* const children = node->children.data();
    return to == 0 ? CODE_STATUS_OK : RunSwitchFrom(ctx, children + to, children + node->children.size(), result);
  }
  if (real.ok) {
    value.real = real.value;
  } else if (Code_EvalExpression(ctx, &subject, &value) != CODE_STATUS_OK) {
    Value_Free(&value);
    return CODE_STATUS_ERROR;
  }
  const CodeNode* const end = node->children.data() + node->children.size();
  const CodeNode* start = nullptr;
  int32_t status = CODE_STATUS_OK;
  if (const CodeSwitchJumps* jumps = node->jumps.get()) {
    const int32_t to = JumpOf(*jumps, value);
    Value_Free(&value);
    return to == 0 ? CODE_STATUS_OK : RunSwitchFrom(ctx, node->children.data() + to, end, result);
  }
  for (const CodeNode* child = node->children.data() + 1; child != end && start == nullptr; ++child) {
    if (child->kind == NODE_DEFAULT) {
      start = child + 1;
    } else if (child->kind == NODE_CONSTANT_CASE) {
      if (CaseMatches(value, child->children[0].value)) start = child + 1;
    } else if (child->kind == NODE_CASE) {
      GameValue label{};
      if (Code_EvalExpression(ctx, &child->children[0], &label) != CODE_STATUS_OK) {
        Value_Free(&label);
        status = CODE_STATUS_ERROR;
        break;
      }
      if (CaseMatches(value, label)) start = child + 1;
      Value_Free(&label);
    }
  }
  Value_Free(&value);
  if (status != CODE_STATUS_OK || start == nullptr) return status;
  return RunSwitchFrom(ctx, start, end, result);
}

// The jumps of a switch whose labels are all whole-number real constants (or
// default) over a range not much wider than their count; null for any other.
std::unique_ptr<CodeSwitchJumps> MakeJumps(const CodeNode& node) {
  constexpr double kWidest = 1 << 20;
  int32_t labels = 0;
  double low = 0.0, high = 0.0;
  for (const CodeNode& child : node.children) {
    if (child.kind == NODE_CASE) return nullptr;  // evaluated in the walk
    if (child.kind != NODE_CONSTANT_CASE) continue;
    const GameValue& label = child.children[0].value;
    if (label.kind != VALUE_REAL || !(std::fabs(label.real) < kWidest) || label.real != std::floor(label.real))
      return nullptr;
    low = labels == 0 ? label.real : std::min(low, label.real);
    high = labels == 0 ? label.real : std::max(high, label.real);
    ++labels;
  }
  if (labels == 0 || high - low + 1.0 > 4.0 * labels + 16.0) return nullptr;
  auto jumps = std::make_unique<CodeSwitchJumps>();
  jumps->low = static_cast<int32_t>(low);
  jumps->starts.assign(static_cast<size_t>(high - low + 1.0), 0);
  for (int32_t k = 1; k < node.count(); ++k) {
    const CodeNode& child = node.children[static_cast<size_t>(k)];
    if (child.kind == NODE_DEFAULT) {
      // Every value the walk has not stopped for yet stops here.
      jumps->otherwise = k + 1;
      for (int32_t& start : jumps->starts)
        if (start == 0) start = k + 1;
      break;
    }
    if (child.kind != NODE_CONSTANT_CASE) continue;
    int32_t& start = jumps->starts[static_cast<size_t>(child.children[0].value.real - low)];
    if (start == 0) start = k + 1;
  }
  return jumps;
}

bool IsLocalTarget(const CodeNode& target) {
  return target.kind == NODE_CONSTANT && target.value.kind == VALUE_REAL &&
         target.value.real == static_cast<double>(TARGET_LOCAL);
}

// The value a plain read of a local or of argument0 .. argument15 gives when
// it is a real or a text, read where it lies; null for anything
// else (an array read marks its owner, a missing local is an error).
const GameValue* Lendable(CodeExecContext* ctx, const CodeNode& node) {
  const GameValue* value;
  if (node.numeric == REAL_LOCAL && node.kind == NODE_PLAIN_VARIABLE) {
    value = LocalNode(ctx, &node);
    if (value == nullptr) return nullptr;
  } else if (node.numeric == REAL_ARGUMENT) {
    value = &ctx->arguments[node.slot];
  } else {
    return nullptr;
  }
  return value->IsReal() || value->IsString() ? value : nullptr;
}

void SetRealResult(GameValue* result, double d) {
  if (result->kind != VALUE_REAL) Clear(result);
  result->real = d;
}

// A counting loop, `for (...; i < limit; i += step)` with i a local that has
// a cell, the limit a real constant or such a local and the step a real
// constant added or taken away: the test and the step work on the cell in
// place while both hold reals, as the test's and the step's routines would;
// anything else goes the general way, as in RunFor.
template <uint8_t CMP, int LIMIT>
[[gnu::noinline]] int32_t RunCountingFor(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  const CodeNode* children = node->children.data();
  int32_t s = Statement(ctx, &children[0], result);
  if (s != CODE_STATUS_OK) return s;
  const CodeNode& test = children[1];
  const CodeNode& step = children[2];
  const int32_t slot = test.children[0].slot;
  // a - b is a + -b exactly.
  const double delta = step.op == TOKEN_ADD_ASSIGN ? step.children[1].value.real : -step.children[1].value.real;
  for (;;) {
    CountLoopPass();
    const GameValue& counter = ctx->cells[slot];
    const RealResult limit = Fetch<LIMIT>(ctx, &test.children[1]);
    double c = 0;
    if (counter.kind == VALUE_REAL && limit.ok) {
      RealOp<CMP>(counter.real, limit.value, &c);
    } else {
      s = Condition(ctx, test, &c, "Expression expected");
      if (s != CODE_STATUS_OK) return s;
    }
    if (!LoopGoesOn(c)) return CODE_STATUS_OK;
    const int32_t body = Body(ctx, &children[3], result);
    if (body == CODE_STATUS_BREAK) return CODE_STATUS_OK;
    if (body != CODE_STATUS_OK && body != CODE_STATUS_CONTINUE) return body;
    GameValue& after = ctx->cells[slot];
    if (after.kind == VALUE_REAL) {
      after.real += delta;
      SetRealResult(result, after.real);
    } else {
      s = Statement(ctx, &step, result);
      if (s != CODE_STATUS_OK) return s;
    }
  }
}

template <int LIMIT>
CodeRunRoutine CountingForOf(uint8_t test) {
  switch (test) {
    case REAL_LESS: return &RunCountingFor<REAL_LESS, LIMIT>;
    case REAL_LESS_EQUAL: return &RunCountingFor<REAL_LESS_EQUAL, LIMIT>;
    case REAL_GREATER: return &RunCountingFor<REAL_GREATER, LIMIT>;
    case REAL_GREATER_EQUAL: return &RunCountingFor<REAL_GREATER_EQUAL, LIMIT>;
    case REAL_NOT_EQUAL: return &RunCountingFor<REAL_NOT_EQUAL, LIMIT>;
    default: return nullptr;
  }
}

// RunCountingFor for a for statement of that form, else null.
CodeRunRoutine CountingForFor(const CodeNode& node) {
  if (node.count() != 4) return nullptr;
  const CodeNode& test = node.children[1];
  const CodeNode& step = node.children[2];
  if (test.kind != NODE_BINARY || test.count() != 2 || ShapeOf(test.children[0]) != SHAPE_LOCAL) return nullptr;
  if (step.kind != NODE_ASSIGN || step.count() != 2 || (step.op != TOKEN_ADD_ASSIGN && step.op != TOKEN_SUB_ASSIGN))
    return nullptr;
  const CodeNode& counter = step.children[0];
  if (counter.kind != NODE_PLAIN_VARIABLE || ShapeOf(counter) != SHAPE_LOCAL ||
      counter.slot != test.children[0].slot || step.children[1].numeric != REAL_CONSTANT)
    return nullptr;
  switch (ShapeOf(test.children[1])) {
    case SHAPE_CONSTANT: return CountingForOf<SHAPE_CONSTANT>(test.numeric);
    case SHAPE_LOCAL: return CountingForOf<SHAPE_LOCAL>(test.numeric);
    default: return nullptr;
  }
}

int32_t RunExit(CodeExecContext*, const CodeNode*, GameValue*) { return CODE_STATUS_EXIT; }
int32_t RunBreak(CodeExecContext*, const CodeNode*, GameValue*) { return CODE_STATUS_BREAK; }
int32_t RunContinue(CodeExecContext*, const CodeNode*, GameValue*) { return CODE_STATUS_CONTINUE; }
int32_t RunNothing(CodeExecContext*, const CodeNode*, GameValue*) { return CODE_STATUS_OK; }

// A call returned (as a recursive script's is) goes straight to the call.
int32_t RunReturn(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (Eval(ctx, &node->children[0], result) != CODE_STATUS_OK) return CODE_STATUS_ERROR;
  return CODE_STATUS_EXIT;
}

int32_t RunGlobalVar(CodeExecContext*, const CodeNode* node, GameValue*) {
  for (const CodeNode& entry : node->children) Variable_Global_Declare(entry.op);
  return CODE_STATUS_OK;
}

int32_t RunCaseOutside(CodeExecContext* ctx, const CodeNode* node, GameValue*) {
  return Fail(ctx, node->position, "Case statement only allowed inside switch statement.");
}

int32_t RunDefaultOutside(CodeExecContext* ctx, const CodeNode* node, GameValue*) {
  return Fail(ctx, node->position, "Default statement only allowed inside switch statement.");
}

int32_t RunNoStatement(CodeExecContext* ctx, const CodeNode* node, GameValue*) {
  return Fail(ctx, node->position, "Statement expected.");
}

// The routine that runs a node of the kind as a statement.
CodeRunRoutine StatementRoutineFor(int32_t kind) {
  switch (kind) {
    case NODE_CALL: return &Call;
    case NODE_IF: return &RunIf;
    case NODE_WHILE: return &RunWhile;
    case NODE_DO: return &RunDo;
    case NODE_FOR: return &RunFor;
    case NODE_REPEAT: return &RunRepeat;
    case NODE_EXIT: return &RunExit;
    case NODE_BREAK: return &RunBreak;
    case NODE_CONTINUE: return &RunContinue;
    case NODE_RETURN: return &RunReturn;
    case NODE_WITH: return &RunWith;
    case NODE_SWITCH: return &RunSwitch;
    case NODE_CASE:
    case NODE_CONSTANT_CASE: return &RunCaseOutside;
    case NODE_DEFAULT: return &RunDefaultOutside;
    case NODE_VAR: return &RunNothing;
    case NODE_GLOBALVAR: return &RunGlobalVar;
    case NODE_ASSIGN: return &RunAssignment;
    case NODE_BLOCK: return &RunBlock;
    default: return &RunNoStatement;
  }
}

// Gives each local the code names a slot (the first kCodeLocalSlots distinct
// ones), marks the numeric nodes and gives them and the assignments of them
// their routines; returns whether the node is numeric.
bool MarkNumeric(CodeNode* node, std::vector<int32_t>* locals) {
  bool all = true;
  for (CodeNode& child : node->children) all = MarkNumeric(&child, locals) && all;
  const bool local = (node->kind == NODE_PLAIN_VARIABLE && node->target == TARGET_LOCAL) ||
                     (node->kind == NODE_VARIABLE && node->count() > 0 && IsLocalTarget(node->children[0]));
  node->slot = -1;
  if (local) {
    size_t i = 0;
    while (i < locals->size() && (*locals)[i] != node->op) ++i;
    if (i == locals->size() && i < static_cast<size_t>(kCodeLocalSlots)) locals->push_back(node->op);
    if (i < locals->size()) node->slot = static_cast<int32_t>(i);
  }
  MarkReal(node, local, all);
  node->jumps = node->kind == NODE_SWITCH ? MakeJumps(*node) : nullptr;
  const CodeRunRoutine counting = node->kind == NODE_FOR ? CountingForFor(*node) : nullptr;
  node->run = counting != nullptr ? counting : StatementRoutineFor(node->kind);
  return node->numeric != REAL_NONE;
}

// An assignment through its routine; false when the general path must run it
// (nothing changed then).
bool AssignLocalReal(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (node->fast == nullptr) return false;
  const RealResult r = node->fast(ctx, node);
  if (!r.ok) return false;
  SetRealResult(result, r.value);
  return true;
}

// Whether `+=` at the location goes on the end of a string local's text.
bool AppendsToLocal(CodeExecContext* ctx, const Location& at) {
  if (at.target != TARGET_LOCAL || at.index != -1) return false;
  const GameValue* local = LocalAt(ctx, at.id, at.slot);
  return local != nullptr && local->IsString();
}

// `s += t` on a string local (AppendsToLocal): t goes on the end of the
// local's own block instead of both texts being copied into a new one, so
// building a text piece by piece costs time in proportion to the pieces. The
// result then shares the local's text, as the write would leave it. False,
// with nothing changed, where the general path must run.
bool AppendToLocal(CodeExecContext* ctx, const Location& at, GameValue* result, const GameValue& value) {
  GameValue* local = LocalAt(ctx, at.id, at.slot);
  if (!value.IsString() || value.str == nullptr || value.str == local->str) return false;
  if (!Value_AppendText(local, value.str)) return false;
  Clear(result);
  Value_GetElement(result, local, -1);
  return true;
}

[[gnu::noinline]] int32_t RunAssignment(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (AssignLocalReal(ctx, node, result)) return CODE_STATUS_OK;
  Location at;
  if (Locate(ctx, &node->children[0], &at) != CODE_STATUS_OK) return CODE_STATUS_ERROR;
  if (node->op == TOKEN_ASSIGN) {
    // The value goes straight into result, which the write copies.
    if (Eval(ctx, &node->children[1], result) != CODE_STATUS_OK) return CODE_STATUS_ERROR;
    if (!WriteAt(ctx, at, result)) return Fail(ctx, node->position, "Cannot assign to the variable");
    return CODE_STATUS_OK;
  }
  // A compound assignment reads its cell before the value is evaluated, as
  // `a[i] = a[i] + f()` would, and writes the same cell. Evaluating a value
  // changes no local of the run (expressions assign nothing, and calls run
  // with locals of their own), so an append reads the local only if it must.
  const bool append = node->op == TOKEN_ADD_ASSIGN && AppendsToLocal(ctx, at);
  if (!append && !ReadAt(ctx, at, result)) return UnknownVariable(ctx, at, node->position);
  GameValue value{};
  if (Eval(ctx, &node->children[1], &value) != CODE_STATUS_OK) {
    Value_Free(&value);
    return CODE_STATUS_ERROR;
  }
  if (append) {
    if (AppendToLocal(ctx, at, result, value)) {
      Value_Free(&value);
      return CODE_STATUS_OK;
    }
    ReadAt(ctx, at, result);
  }
  int32_t status = CODE_STATUS_OK;
  if (!(result->IsReal() && value.IsReal() && RealArithmetic(CompoundOperator(node->op), result, value.real)) &&
      !Code_BinaryOperator(ctx->code, node->position, CompoundOperator(node->op), result, &value)) {
    status = CODE_STATUS_ERROR;
  }
  Value_Free(&value);
  if (status != CODE_STATUS_OK) return status;
  if (!WriteAt(ctx, at, result)) return Fail(ctx, node->position, "Cannot assign to the variable");
  return CODE_STATUS_OK;
}

// The general evaluation, below the numeric routines.
[[gnu::noinline]] int32_t EvalGeneral(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  switch (node->kind) {
    case NODE_CONSTANT:
      if (node->value.IsReal()) {
        Clear(result);
        result->real = node->value.real;
      } else {
        Assign(result, &node->value);
      }
      return CODE_STATUS_OK;
    case NODE_CALL: return Call(ctx, node, result);
    case NODE_PLAIN_VARIABLE:
      if (node->target == TARGET_LOCAL) {
        const GameValue* local = LocalNode(ctx, node);
        if (local != nullptr && local->IsReal()) {
          Clear(result);
          result->real = local->real;
          return CODE_STATUS_OK;
        }
      }
      // A built-in's plain read, as ReadAt makes it (globalvar never names one).
      if (node->target == TARGET_UNQUALIFIED && node->op >= 0 && node->op < kBuiltinVariableLimit) {
        Clear(result);
        if (Variable_BuiltinTable().Get(ctx->self, node->op, -1, result)) return CODE_STATUS_OK;
        return UnknownVariable(ctx, Location{TARGET_UNQUALIFIED, node->op, -1}, node->position);
      }
      return ReadVariable(ctx, node, result);
    case NODE_VARIABLE: return ReadVariable(ctx, node, result);
    case NODE_UNARY: {
      const CodeNode& operand = node->children[0];
      if (Code_EvalExpression(ctx, &operand, result) != CODE_STATUS_OK) return CODE_STATUS_ERROR;
      return Code_UnaryOperator(ctx->code, operand.position, node->op, result) ? CODE_STATUS_OK
                                                                               : CODE_STATUS_ERROR;
    }
    case NODE_BINARY: {
      const CodeNode& right = node->children[1];
      if (Eval(ctx, &node->children[0], result) != CODE_STATUS_OK) return CODE_STATUS_ERROR;
      GameValue r{};
      int32_t status = Eval(ctx, &right, &r);
      if (status == CODE_STATUS_OK && result->IsReal() && r.IsReal() && RealArithmetic(node->op, result, r.real))
        return CODE_STATUS_OK;
      if (status == CODE_STATUS_OK && !Code_BinaryOperator(ctx->code, right.position, node->op, result, &r))
        status = CODE_STATUS_ERROR;
      Value_Free(&r);
      return status;
    }
    default: return Fail(ctx, node->position, "(Sub-)expression expected.");
  }
}

}  // namespace
}  // namespace tree

int32_t Code_EvalExpression(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  if (node->numeric) {
    const tree::RealResult r = node->fast(ctx, node);
    if (r.ok) {
      tree::SetRealResult(result, r.value);
      return CODE_STATUS_OK;
    }
  }
  return tree::EvalGeneral(ctx, node, result);
}

int32_t Code_RunStatement(CodeExecContext* ctx, const CodeNode* node, GameValue* result) {
  return node->run(ctx, node, result);
}

int32_t Code_RunProgram(CodeExecContext* ctx, const CodeNode* root, GameValue* result) {
  if (root->kind == NODE_BLOCK) return tree::RunBlock(ctx, root, result);
  if (root->kind == NODE_EMPTY_PROGRAM) return CODE_STATUS_OK;
  return tree::Fail(ctx, root->position, "This is not a program.");
}

// ---- Compiling -------------------------------------------------------------------------

bool Code_CompileText(CCode* code) {
  CodeTokenList tokens;
  ResolvedTokenList resolved;
  auto* root = new CodeNode();
  bool ok = Code_Lex(code, &tokens) && Code_Resolve(code, tokens, &resolved);
  CodeTokenList_Free(&tokens);
  if (ok) {
    ok = code->kind == CODE_PROGRAM ? Code_ParseProgram(code, resolved, root)
                                    : Code_ParseExpression(code, resolved, root);
  }
  ResolvedTokenList_Free(&resolved);
  if (ok) ok = Code_Fold(code, root);
  if (ok) {
    std::vector<int32_t> locals;
    tree::MarkNumeric(root, &locals);
    if (!locals.empty()) root->local_ids = std::make_unique<std::vector<int32_t>>(std::move(locals));
  }
  if (!ok) {
    delete root;
    return false;
  }
  if (code->kind == CODE_EXPRESSION && root->kind == NODE_CONSTANT) {
    Value_Free(&code->constant);
    code->constant = root->value;
    root->value = GameValue{};
    code->kind = CODE_CONSTANT;
    delete root;
    root = nullptr;
  }
  CodeNode_Free(code->root, true);
  code->root = root;
  code->free_root = [](CodeNode* node) { CodeNode_Free(node, true); };
  if (VM_Enabled()) code->text = code->Source();
  return true;
}

namespace tree {
namespace {

class TreeEngine final : public ICodeEngine {
 public:
  void Init() override {}
  bool Compile(CCode* code) override { return Code_CompileText(code); }
  bool ExecuteByteCode(CCode* code, Instance*, Instance*, GameValue*) override {
    Code_RecordError(code, "Byte code cannot run: this runner has no byte-code VM.");
    return false;
  }
  bool Interpret(CCode* code, Instance* self, Instance* other, GameValue* result) override;
  // (A debugger may still know buffers the VM made before.)
  void ForgetBuffer(const VMBuffer* buffer) override { VM_ForgetBuffer(buffer); }
  void FreeTree(CodeNode* root) override { delete root; }
};

bool TreeInterprets();

bool TreeEngine::Interpret(CCode* code, Instance* self, Instance* other, GameValue* result) {
  // Script calls inside the run go straight to the scripts' trees when the
  // general call would walk them too (the flag and engine stay for the run).
  const bool tree_calls = !VM_Enabled() && TreeInterprets();
  return RunTree(code, self, other, Code_Arguments(), tree_calls, true, result) != CODE_STATUS_ERROR;
}

TreeEngine g_engine;

// Runs a code object's tree (the engine's Interpret) with the given argument
// cells: its status.
[[gnu::noinline]] int32_t RunTree(CCode* code, Instance* self, Instance* other, GameValue* arguments,
                                  bool tree_calls, bool check_stack, GameValue* result) {
  CodeExecContext ctx;
  ctx.self = self;
  ctx.other = other;
  ctx.code = code;
  ctx.arguments = arguments;
  ctx.tree_calls = tree_calls;
  if (code->root == nullptr) {
    Code_RecordError(code, "Internal Error: Executing code without a tree.");
    return CODE_STATUS_ERROR;
  }
  if (g_codeState.tree.run_depth >= kCodeMaxRunDepth || (check_stack && Code_StackExhausted()))
    return StackOverflow(&ctx, code->root->position);
  ++g_codeState.tree.run_depth;
  const CodeNode* root = code->root;
  if (root->local_ids) {
    ctx.slot_ids = root->local_ids->data();
    ctx.slot_count = static_cast<int32_t>(root->local_ids->size());
    // Only as many cells as the code has slots: runs nest thousands deep.
    ctx.cells = static_cast<GameValue*>(alloca(sizeof(GameValue) * static_cast<size_t>(ctx.slot_count)));
    for (int32_t i = 0; i < ctx.slot_count; ++i) ctx.cells[i].kind = kCodeAbsentLocal;
  }
  int32_t status;
  if (code->kind != CODE_PROGRAM) {
    status = Code_EvalExpression(&ctx, root, result);
  } else if (root->kind == NODE_BLOCK) {
    status = RunBlock(&ctx, root, result);  // as Code_RunProgram, one call less on every script call
  } else {
    status = Code_RunProgram(&ctx, root, result);
  }
  --g_codeState.tree.run_depth;
  for (int32_t i = 0; i < ctx.slot_count; ++i) {
    GameValue& cell = ctx.cells[i];
    if (cell.kind != VALUE_REAL && cell.kind != kCodeAbsentLocal) Value_FreeHeld(&cell);
  }
  GiveBackLocals(ctx.locals);
  return status;
}

// Whether the installed engine's Interpret is this interpreter's.
bool TreeInterprets() {
  const ICodeEngine* engine = &Code_Engine();
  return engine == &g_engine || engine == &Code_VMEngine();
}

}  // namespace
}  // namespace tree

ICodeEngine& Code_TreeEngine() { return tree::g_engine; }

void Code_TreeEngine_Reset() {
  g_codeState.tree.run_depth = 0;
  g_codeState.tree.loop_passes = 0;
  g_codeState.tree.locals_pool.clear();
  g_codeState.tree.locals_used = 0;
}

