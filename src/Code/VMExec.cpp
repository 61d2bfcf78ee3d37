// The byte-code VM's loop: each word's handler, the fused sequences and the
// statements run as one step (their forms made in VMDecode.cpp), with the calls,
// returns and variable accesses the loop takes on its fast paths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Code/Code.h"
#include "Code/CodeExec.h"
#include "Code/Function.h"
#include "Code/VM.h"
#include "Code/VMCall.h"
#include "Code/VMDebug.h"
#include "Code/VMDecode.h"
#include "Code/VMInternal.h"
#include "Code/VMLocals.h"
#include "Code/VMRun.h"
#include "Code/VMVariable.h"
#include "Base/Flags.h"
#include "Base/Messages.h"
#include "Script/Script.h"
#include "Variable/Variable.h"

namespace vm {

constexpr uint32_t kLocalInWord = static_cast<uint16_t>(TARGET_LOCAL);
constexpr uint32_t kUnqualifiedInWord = static_cast<uint16_t>(TARGET_UNQUALIFIED);
constexpr uint32_t kIndexCheckWord = 0xFF0F0000u | kVMBreakIndexCheck;
constexpr uint32_t kConvVarToInt = 0x03000000u | VMT_INT << 20 | VMT_VAR << 16;

// The run's state lives in locals here; the helpers outside the loop read and
// write the run record, so it is written back before and read again after them.
#define VM_SAVE() (run->pc = pc, run->top = top)
// The running code's words and their decoded form, from the run. `size`
// bounds only the loop's look-ahead past the word at pc (a pushed real meeting
// its operator, a truth its branch, a result its store): the plain mode runs
// each word alone, so it sees none; so does the debugger's form.
#define VM_LOAD_CODE()        \
  do {                        \
    words = run->words;       \
    thread = run->thread;     \
    fused = run->fused;       \
    elements = run->elements; \
    size = (g_codeState.vm.plain || g_codeState.vm.debug) ? 0 : run->size; \
  } while (0)
#define VM_LOAD()             \
  do {                        \
    VM_LOAD_CODE();           \
    pc = run->pc;             \
    stack = run->stack;       \
    top = run->top;           \
    floor = run->floor;       \
    capacity = run->capacity; \
  } while (0)
// After a call or a return the running script's locals may be another list,
// after a local store the list the script took on it, and after a built-in
// any list may have been cleared by the code it ran; instance and global
// variables are found again.
#define VM_NEW_FRAME()                                   \
  do {                                                   \
    if (locals.Stale(run->locals)) locals.Reset(run->locals); \
    vars.NewGeneration();                                \
  } while (0)
#define VM_SLOW(call)         \
  do {                        \
    VM_SAVE();                \
    call;                     \
    VM_LOAD();                \
    VM_NEW_FRAME();           \
    if (run->stopped) return; \
  } while (0)

// `s += "text"` (or `s = s + "text"`) on a local: the words after `push.v s` are
// `push.s`, `add.s.v` and `pop.v.v` back into the same local.
inline bool AppendsConstant(const uint32_t* words, int32_t pc, int32_t size, uint32_t ref) {
  return pc + 4 < size && words[pc] == (0xC0000000u | VMT_STRING << 16) &&
         words[pc + 2] == (0x08000000u | VMT_VAR << 20 | VMT_STRING << 16) &&
         (words[pc + 3] == (0x41000000u | VMT_VAR << 20 | VMT_VAR << 16 | kLocalInWord) ||
          (words[pc + 3] >> 16) == (static_cast<uint32_t>(VM_POPLOC) << 8 | VMT_VAR << 4 | VMT_VAR)) &&
         words[pc + 4] == ref;
}

// A local read or written by its slot word: `pushloc.v` (or `poploc` of a `.v`).
constexpr uint32_t kPushSlotHigh = static_cast<uint32_t>(VM_PUSHLOC) << 8 | VMT_VAR;
constexpr uint32_t kPopSlotVarHigh = static_cast<uint32_t>(VM_POPLOC) << 8 | VMT_VAR << 4 | VMT_VAR;

// Each instruction ends with its own jump to the next (GCC's labels as values),
// which the processor predicts far better than one shared switch. The
// instructions with an operand step over it themselves (only opcodes with bit 6
// set have one), and those that push make sure of the stack's headroom first.
#define VM_NEXT                                            \
  do {                                                     \
    word = words[pc];                                      \
    goto* thread[pc++].label;                              \
  } while (0)
// Grows the stack and runs the instruction again when it lacks the headroom.
#define VM_ROOM()                                                \
  if (__builtin_expect(capacity - top < kHeadroomSlots, 0)) {    \
    --pc;                                                        \
    goto grow_stack;                                             \
  }
#define VM_SKIP_OPERAND() pc += kOperandWords[(word >> 16) & 0x0F]

void Execute(VMRun* run, GameValue* result) {
  static void* table[256];
  static bool table_ready = false;
  if (!table_ready) {
    for (void*& entry : table) entry = &&op_none;
    for (int32_t op = VM_MUL; op <= VM_SGT; ++op) table[op] = &&op_operator;
    table[VM_CONV] = &&op_conv;
    table[VM_PUSH] = &&op_push;
    table[VM_POP] = &&op_pop;
    table[VM_PUSHLOC] = &&op_pushloc;
    table[VM_POPLOC] = &&op_poploc;
    table[VM_POPZ] = &&op_popz;
    table[VM_DUP] = &&op_dup;
    table[VM_B] = &&op_branch;
    table[VM_BT] = &&op_branch;
    table[VM_BF] = &&op_branch;
    table[VM_PUSHENV] = &&op_pushenv;
    table[VM_POPENV] = &&op_popenv;
    table[VM_CALL] = &&op_call;
    table[VM_RET] = &&op_ret;
    table[VM_EXIT] = &&op_exit;
    table[VM_BREAK] = &&op_break;
    std::memcpy(g_op_labels, table, sizeof table);
    g_label_local = &&fused_local;
    g_label_local_slot = &&fused_local_slot;
    g_label_expr = &&fused_expr;
    g_label_argument = &&fused_argument;
    g_label_argument_k = &&fused_argument_k;
    g_label_argument_alone = &&fused_argument_alone;
    g_label_pair = &&fused_pair;
    g_label_argument_branch = &&fused_argument_branch;
    g_label_argument_lt_branch = &&fused_argument_lt_branch;
    g_label_call_script = &&call_script;
    g_label_argument_ret = &&fused_argument_ret;
    g_label_element = &&fused_element;
    g_label_block = &&fused_block;
    g_label_block_vars = &&fused_block_vars;
    g_label_case = &&fused_case;
    g_label_call_builtin = &&call_builtin;
    g_label_end = &&end_of_code;
    g_label_debug = &&op_debug;
    g_block_labels[BOP_ADD] = &&block_add;
    g_block_labels[BOP_SUB] = &&block_sub;
    g_block_labels[BOP_MUL] = &&block_mul;
    g_block_labels[BOP_DIV] = &&block_div;
    g_block_labels[BOP_MOD] = &&block_mod;
    g_block_labels[BOP_LT] = &&block_lt;
    g_block_labels[BOP_LE] = &&block_le;
    g_block_labels[BOP_EQ] = &&block_eq;
    g_block_labels[BOP_NE] = &&block_ne;
    g_block_labels[BOP_GE] = &&block_ge;
    g_block_labels[BOP_GT] = &&block_gt;
    g_block_labels[BOP_INT] = &&block_int;
    g_block_labels[BOP_INDEX] = &&block_index;
    g_block_labels[BOP_TRUTH] = &&block_truth;
    g_block_labels[BOP_GET] = &&block_get;
    g_block_labels[BOP_STORE] = &&block_store;
    g_block_labels[BOP_PUT] = &&block_put;
    g_block_labels[BOP_BRANCH] = &&block_branch;
    g_block_labels[BOP_JLT] = &&block_jlt;
    g_block_labels[BOP_JLE] = &&block_jle;
    g_block_labels[BOP_JEQ] = &&block_jeq;
    g_block_labels[BOP_JNE] = &&block_jne;
    g_block_labels[BOP_JGE] = &&block_jge;
    g_block_labels[BOP_JGT] = &&block_jgt;
    g_block_labels[BOP_STORE_ON] = &&block_store_on;
    g_block_labels[BOP_CHAIN] = &&block_chain;
    g_block_labels[BOP_PUT_ON] = &&block_put_on;
    g_block_labels[BOP_SEQUENCE] = &&block_sequence;
    g_block_labels[BOP_LOAD] = &&block_load;
    g_block_labels[BOP_LOAD_ARRAY] = &&block_load_array;
    g_block_labels[BOP_MARK] = &&block_mark;
    g_block_labels[BOP_CHECK] = &&block_check;
    g_block_labels[BOP_LOAD_VAR] = &&block_load_var;
    g_block_labels[BOP_ADD_SET] = &&block_add_set;
    g_block_labels[BOP_SUB_SET] = &&block_sub_set;
    g_block_labels[BOP_MUL_SET] = &&block_mul_set;
    g_block_labels[BOP_GET_AT] = &&block_get_at;
    g_block_labels[BOP_PUT_AT] = &&block_put_at;
    g_block_labels[BOP_PUT_AT_ON] = &&block_put_at_on;
    g_block_labels[BOP_CJLT] = &&block_cjlt;
    g_block_labels[BOP_CJLE] = &&block_cjle;
    g_block_labels[BOP_CJEQ] = &&block_cjeq;
    g_block_labels[BOP_CJNE] = &&block_cjne;
    g_block_labels[BOP_CJGE] = &&block_cjge;
    g_block_labels[BOP_CJGT] = &&block_cjgt;
    g_block_labels[BOP_SJLT] = &&block_sjlt;
    g_block_labels[BOP_SJLE] = &&block_sjle;
    g_block_labels[BOP_SJEQ] = &&block_sjeq;
    g_block_labels[BOP_SJNE] = &&block_sjne;
    g_block_labels[BOP_SJGE] = &&block_sjge;
    g_block_labels[BOP_SJGT] = &&block_sjgt;
    g_block_labels[BOP_ADD_GET_SET] = &&block_add_get_set;
    g_block_labels[BOP_PUT_LOOP] = &&block_put_loop;
    g_block_labels[BOP_SUM_LOOP] = &&block_sum_loop;
    g_block_labels[BOP_MOD_K] = &&block_mod_k;
    g_block_labels[BOP_BIN2_SET + 0] = &&block_bin2_add_add;
    g_block_labels[BOP_BIN2_SET + 1] = &&block_bin2_add_sub;
    g_block_labels[BOP_BIN2_SET + 2] = &&block_bin2_add_mul;
    g_block_labels[BOP_BIN2_SET + 3] = &&block_bin2_sub_add;
    g_block_labels[BOP_BIN2_SET + 4] = &&block_bin2_sub_sub;
    g_block_labels[BOP_BIN2_SET + 5] = &&block_bin2_sub_mul;
    g_block_labels[BOP_BIN2_SET + 6] = &&block_bin2_mul_add;
    g_block_labels[BOP_BIN2_SET + 7] = &&block_bin2_mul_sub;
    g_block_labels[BOP_BIN2_SET + 8] = &&block_bin2_mul_mul;
    g_labels_ready = true;
    table_ready = true;
  }
  if (run->thread == nullptr) EnterDecoded(run);
  const double& epsilon = Math_Epsilon();
  GameValue* const cells = Code_Arguments();
  const uint32_t* words;
  const VMThreadWord* thread;
  const VMFused* fused;
  const VMElement* elements;
  int32_t size, pc, top, floor, capacity;
  GameValue* stack;
  uint32_t word = 0;
  const uint32_t* operand = nullptr;
  // The fused forms' operands and results (see pushed_real).
  double fused_a = 0.0, fused_x = 0.0;
  bool fused_truth = false;
  const VMFused* fused_branch = nullptr;  // the record whose branch runs on fused_truth
  // A script call whose arguments were checked (see call_checked, call_real).
  int32_t call_n = 0, call_index = 0;
  double call_real = 0.0;
  uint64_t fused_head = kHeadVarReal;
  // A block's registers (see VMBlock).
  const VMBlock* block = nullptr;
  const VMBlockOp* bop = nullptr;
  double* bt = nullptr;  // block->t
  VM_LOAD();
  LocalCache locals;
  locals.Reset(run->locals);
  VarCache vars;
  if (run->stopped) return;
  VM_NEXT;

end_of_code:
  if (run->frames.empty()) {
    VM_SAVE();
    return;
  }
  VM_SLOW(Return(run, GameValue{}));
  VM_NEW_FRAME();
  VM_NEXT;

grow_stack:
  VM_SAVE();
  if (!Grow(run)) {
    StackOverflow(run->code);
    Stop(run);
    return;
  }
  VM_LOAD();
  VM_NEXT;

// The debugger's form sends every word here first: a break request, a step
// or a break word stops the run before the word (VMDebug.h), and the word then
// runs through its own handler.
op_debug:
  if (__builtin_expect(g_codeState.vm.debug_armed || VM_IsBreakWord(word), 0)) {
    VM_SAVE();
    DebugBeforeWord(run, pc - 1);
    VM_LOAD();
    VM_NEW_FRAME();
    if (run->stopped) return;
    word = words[pc - 1];
  }
  goto* table[word >> 24];

op_none:
  if (VM_HasOperand(word)) VM_SKIP_OPERAND();
  VM_NEXT;

op_push: {
  VM_ROOM();
  GameValue* slot = &stack[top];
  operand = words + pc;
  switch ((word >> 16) & 0x0F) {
    case VMT_IMMEDIATE:
      SetInt(slot, kHeadInt, static_cast<int16_t>(word & 0xFFFFu));
      ++top;
      break;
    case VMT_VAR: {
      ++pc;
      const uint32_t ref = operand[0];
      const auto id = static_cast<int32_t>(ref & kVMVarIdMask);
      if ((ref & kRefShape) == kPlainInWord) {
        if ((word & 0xFFFFu) == kLocalInWord) {
          VarNode* node = locals.Find(id);
          if (node != nullptr && node->value.kind == VALUE_REAL) {
            fused_a = node->value.real;
            goto pushed_real;
          }
          if (node != nullptr && node->value.kind == VALUE_STRING && AppendsConstant(words, pc, size, ref) &&
              AppendInPlace(&node->value, run->code, words[pc + 1])) {
            pc += 5;
            VM_NEXT;
          }
        } else if ((word & 0xFFFFu) == kUnqualifiedInWord) {
          const int32_t n = KnownArgumentOf(id);
          if (n >= 0 && cells[n].kind == VALUE_REAL) {
            fused_a = cells[n].real;
            goto pushed_real;
          }
        }
        // A built-in of self: no frame's state changes, so nothing is found again.
        if (const VarCache::Builtin* builtin = vars.SelfBuiltin(run, word & 0xFFFFu, id); builtin != nullptr) {
          if (GameValue v{}; ReadBuiltin(run, *builtin, &v)) {
            if (v.kind == VALUE_REAL) {
              fused_a = v.real;
              goto pushed_real;
            }
            *slot = v;
            slot->pad = VM_SlotTag(VMT_VAR);
            ++top;
            break;
          }
        } else if (const VarNode* node = vars.Find(run, word & 0xFFFFu, id);
                   node != nullptr && node->value.kind == VALUE_REAL) {
          // An instance or global variable holding a real.
          fused_a = node->value.real;
          goto pushed_real;
        }
      } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && top - 2 >= floor &&
                 HeadOf(&stack[top - 1]) == kHeadInt && HeadOf(&stack[top - 2]) == kHeadInt) {
        // An array's element: the index on top of the target.
        const GameValue* cell = LocalCell(ArrayHolder(run, &locals, &vars, LongOf(&stack[top - 2]), id),
                                          static_cast<int32_t>(LongOf(&stack[top - 1])), false);
        if (cell != nullptr) {
          stack[top - 1] = GameValue{};
          SetReal(&stack[top - 2], kHeadVarReal, cell->real);
          --top;
          break;
        }
      }
      VM_SLOW(PushVariable(run, word, ref));
      break;
    }
    case VMT_INT:
      ++pc;
      SetInt(slot, kHeadInt, static_cast<int32_t>(operand[0]));
      ++top;
      break;
    case VMT_DOUBLE: {
      pc += 2;
      double d;
      std::memcpy(&d, operand, 8);
      SetReal(slot, kHeadDouble, d);
      ++top;
      break;
    }
    case VMT_LONG: {
      pc += 2;
      int64_t n;
      std::memcpy(&n, operand, 8);
      VM_SetSlotLong(slot, VMT_LONG, n);
      ++top;
      break;
    }
    case VMT_BOOL:
      ++pc;
      SetInt(slot, kHeadBool, operand[0] != 0);
      ++top;
      break;
    case VMT_STRING: {
      ++pc;
      const char* text = nullptr;
      if (!run->code->StringOperand(operand[0], &text)) {
        VM_SLOW(VM_Error("Push :: Execution Engine - string operand names no text of this code"));
        break;
      }
      // An empty slot of the string chunk reads as the empty text.
      VM_SetSlotString(slot, String_Duplicate(text != nullptr ? text : ""));
      ++top;
      break;
    }
    default: VM_SKIP_OPERAND(); break;
  }
  VM_NEXT;
}

op_pop: {
  operand = words + pc;
  VM_SKIP_OPERAND();
  const uint32_t types = (word >> 16) & 0xFFu;
  if ((types & 0x0F) == VMT_IMMEDIATE) {
    VM_SLOW(VM_Error("Pop :: Execution Error - Instruction malformed"));
    VM_NEXT;
  }
  const uint32_t ref = operand[0];
  const uint32_t type = types >> 4;
  if ((types & 0x0F) == VMT_VAR && (type == VMT_VAR || type == VMT_INT || type == VMT_DOUBLE)) {
    const auto id = static_cast<int32_t>(ref & kVMVarIdMask);
    double d;
    if ((ref & kRefShape) == kPlainInWord && (word & 0xFFFFu) == kLocalInWord) {
      if (top > floor && NumberOf(&stack[top - 1], type, &d)) {
        VarNode* node = locals.Find(id);
        if (node == nullptr) node = NewLocal(run, &locals, id);
        if (node->value.kind == VALUE_REAL) {
          node->value.real = d;
          stack[--top] = GameValue{};
          VM_NEXT;
        }
      } else if (type == VMT_VAR && top > floor && HeadOf(&stack[top - 1]) == kHeadVarString) {
        // A `.v` string moves into the local instead of being copied there.
        VarNode* node = locals.Find(id);
        if (node == nullptr) node = NewLocal(run, &locals, id);
        {
          Value_SetReal(&node->value, 0.0);
          node->value = stack[--top];
          node->value.pad = 0;
          stack[top] = GameValue{};
          VM_NEXT;
        }
      }
    } else if ((ref & kRefShape) == kPlainInWord && top > floor && NumberOf(&stack[top - 1], type, &d)) {
      // An instance or global variable holding a real takes the new real in place.
      if (const VarCache::Builtin* builtin = vars.SelfBuiltin(run, word & 0xFFFFu, id); builtin != nullptr) {
        if (WriteBuiltin(run, *builtin, d)) {
          stack[--top] = GameValue{};
          VM_NEXT;
        }
      } else if (VarNode* node = vars.Find(run, word & 0xFFFFu, id); node != nullptr && node->value.kind == VALUE_REAL) {
        node->value.real = d;
        stack[--top] = GameValue{};
        VM_NEXT;
      }
    } else if ((ref & (kVMVarNoIndex | kVMVarTargetInWord)) == 0 && top - 3 >= floor &&
               HeadOf(&stack[top - 1]) == kHeadInt && HeadOf(&stack[top - 2]) == kHeadInt &&
               NumberOf(&stack[top - 3], type, &d)) {
      // An array's element: the index and target on top, the value below.
      GameValue* cell = LocalCell(ArrayHolder(run, &locals, &vars, LongOf(&stack[top - 2]), id),
                                  static_cast<int32_t>(LongOf(&stack[top - 1])), true);
      if (cell != nullptr) {
        cell->real = d;
        stack[top - 1] = GameValue{};
        stack[top - 2] = GameValue{};
        stack[top - 3] = GameValue{};
        top -= 3;
        VM_NEXT;
      }
    }
  }
  VM_SLOW(PopVariable(run, word, ref));
  VM_NEXT;
}

// A `var` local by its slot (see SlotLocal): what the plain word of the local
// does, without searching the script's list.
op_pushloc: {
  VM_ROOM();
  const uint32_t ref = words[pc++];
  if (VarNode* node = SlotLocal(run->locals, word, ref); node != nullptr) {
    if (node->value.kind == VALUE_REAL) {
      fused_a = node->value.real;
      goto pushed_real;
    }
    if (node->value.kind == VALUE_STRING && AppendsConstant(words, pc, size, ref) &&
        AppendInPlace(&node->value, run->code, words[pc + 1])) {
      pc += 5;
      VM_NEXT;
    }
  }
  VM_SLOW(PushVariable(run, VM_PlainLocalWord(word), ref));
  VM_NEXT;
}

op_poploc: {
  const uint32_t ref = words[pc++];
  const uint32_t type = (word >> 20) & 0x0F;
  if (((word >> 16) & 0x0F) == VMT_VAR && top > floor) {
    double d;
    if (NumberOf(&stack[top - 1], type, &d)) {
      VarNode* node = SlotLocal(run->locals, word, ref);
      if (node == nullptr) node = NewSlotLocal(run, &locals, word, ref);
      if (node->value.kind == VALUE_REAL) {
        node->value.real = d;
        stack[--top] = GameValue{};
        VM_NEXT;
      }
    } else if (type == VMT_VAR && HeadOf(&stack[top - 1]) == kHeadVarString) {
      // A `.v` string moves into the local instead of being copied there.
      VarNode* node = SlotLocal(run->locals, word, ref);
      if (node == nullptr) node = NewSlotLocal(run, &locals, word, ref);
      Value_SetReal(&node->value, 0.0);
      node->value = stack[--top];
      node->value.pad = 0;
      stack[top] = GameValue{};
      VM_NEXT;
    }
  }
  VM_SLOW(PopVariable(run, VM_PlainLocalWord(word), ref));
  VM_NEXT;
}

op_popz: {
  const uint8_t type = VM_TypeByte(word) & 0x0F;
  if (type <= VMT_STRING) {
    if (top <= floor || stack[top - 1].pad != VM_SlotTag(type)) {
      VM_SLOW(VM_Error("Popz :: Execution Engine - the stack does not hold the instruction's types"));
    } else if (const uint64_t h = HeadOf(&stack[--top]); h == kHeadVarReal || h == kHeadInt || h == kHeadDouble) {
      stack[top] = GameValue{};  // a number owns nothing (a switch's value, most often)
    } else {
      VM_FreeSlot(&stack[top]);
    }
  }
  VM_NEXT;
}

op_dup: {
  // One copy of one or two number slots (a switch's value, a compound
  // assignment's target and index): their bits are the copy.
  VM_ROOM();
  const uint32_t shape = word & 0xFFFFu;  // copies and group, each less one
  if ((shape == 0 || shape == 0x100) && top - 1 - static_cast<int32_t>(shape >> 8) >= floor) {
    const int32_t group = 1 + static_cast<int32_t>(shape >> 8);
    const uint64_t want = DupHead(VM_TypeByte(word) & 0x0F);
    bool plain = want != 0;
    for (int32_t g = 0; g < group && plain; ++g) plain = HeadOf(&stack[top - group + g]) == want;
    if (plain) {
      for (int32_t g = 0; g < group; ++g) CopyCell(&stack[top + g], &stack[top - group + g]);
      top += group;
      VM_NEXT;
    }
  }
  VM_SLOW(Dup(run, word));
  VM_NEXT;
}

op_branch: {
  // Messages may run code that writes the argument cells.
  if (__builtin_expect(CountBranchPumps(), 0)) VM_SLOW(ProcessMessages(); CellsTouched(run));
  const uint8_t op = VM_Op(word);
  if (op != VM_B) {
    if (top <= floor || HeadOf(&stack[top - 1]) != kHeadBool) {
      VM_SLOW(VM_Error("Branch :: Execution Engine - the stack does not hold the instruction's types"));
      VM_NEXT;
    }
    const bool truth = (LongOf(&stack[--top]) & 0xFF) != 0;
    stack[top] = GameValue{};
    if (truth != (op == VM_BT)) VM_NEXT;
  }
  pc = pc - 1 + VM_BranchDistance(word);
  VM_NEXT;
}

op_pushenv: {
  VM_ROOM();
  bool skip = false;
  VM_SLOW(skip = PushEnv(run));
  if (skip) pc = pc - 1 + VM_BranchDistance(word);
  VM_NEXT;
}

op_popenv: {
  bool again = false;
  VM_SLOW(again = PopEnv(run, VM_TypeByte(word) == 0xF0));
  if (again && VM_TypeByte(word) != 0xF0) pc = pc - 1 + VM_BranchDistance(word);
  VM_NEXT;
}

op_call: {
  VM_ROOM();
  operand = words + pc;
  // A script with byte code, called as it should be: entered here. Anything
  // else (and every error) takes the general call.
  const auto id = static_cast<int32_t>(operand[0]);
  const auto n = static_cast<int32_t>(word & 0xFFFFu);
  if (((word >> 16) & 0x0F) == VMT_INT &&
      static_cast<uint32_t>(id) - kScriptIdBase < static_cast<uint32_t>(kExtensionIdBase - kScriptIdBase) &&
      n <= kCodeArgumentCount && top - n >= floor && !g_codeState.vm.trace &&
      run->frames.size() < static_cast<size_t>(kVMMaxCallDepth)) {
    bool values = true;
    for (int32_t i = 0; i < n; ++i) values = values && stack[top - 1 - i].pad == VM_SlotTag(VMT_VAR);
    const CScript* script = values ? Script_Data(id - kScriptIdBase) : nullptr;
    CCode* code = script ? ByteCodeOf(script) : nullptr;
    if (code != nullptr) {
      ++pc;  // the operand of a `.i` call
      run->top = top;
      EnterScript(run, code, n, pc);
      VM_LOAD();
      VM_NEW_FRAME();
      VM_NEXT;
    }
  }
  VM_SKIP_OPERAND();
  VM_SLOW(Call(run, word, id));
  VM_NEXT;
}

// A `call.i` of a script (aux: its number) with at most 16 arguments: what
// op_call checks of the stack, then call_checked. Anything else goes to op_call.
call_script: {
  VM_ROOM();
  call_n = static_cast<int32_t>(word & 0xFFFFu);
  if (top - call_n < floor) goto op_call;
  if (call_n == 1) {
    if (stack[top - 1].pad != VM_SlotTag(VMT_VAR)) goto op_call;
  } else {
    for (int32_t i = 0; i < call_n; ++i)
      if (stack[top - 1 - i].pad != VM_SlotTag(VMT_VAR)) goto op_call;
  }
  call_index = thread[pc - 1].aux;
  goto call_checked;
}

// The call word (pc at its operand) of script call_index, its call_n arguments
// checked and the stack's headroom made sure of: entered here when the script
// has byte code and a call record is made, else op_call runs the word.
call_checked: {
  const CScript* script = !g_codeState.vm.trace && run->frames.Ready() ? Script_Data(call_index) : nullptr;
  CCode* code = script ? CalledByteCode(run, script) : nullptr;
  if (code == nullptr) goto op_call;
  run->top = top;
  if (!EnterScript(run, code, call_n, pc + 1)) VM_LOAD_CODE();  // past the operand
  pc = 0;
  top -= call_n;
  floor = top;
  if (locals.list != nullptr) locals.Reset(nullptr);  // the callee has none yet
  VM_NEXT;
}

// A `call.i` of a built-in (aux: its id): what Call does for one, without its
// checks of the word and its lookups. Anything but `.v` arguments on the frame
// (and every trace) goes to op_call.
call_builtin: {
  VM_ROOM();
  const auto n = static_cast<int32_t>(word & 0xFFFFu);
  if (n > kCodeArgumentCount || top - n < floor || g_codeState.vm.trace) goto op_call;
  for (int32_t i = 0; i < n; ++i)
    if (stack[top - 1 - i].pad != VM_SlotTag(VMT_VAR)) goto op_call;
  const FunctionEntry* entry = Function_Entry(thread[pc - 1].aux);
  if (entry == nullptr || entry->routine == nullptr) goto op_call;
  // The arguments move out of their slots in order (first on top): no copies.
  GameValue args[kCodeArgumentCount];
  for (int32_t i = 0; i < n; ++i) {
    args[i] = stack[top - 1 - i];
    args[i].pad = 0;
    stack[top - 1 - i] = GameValue{};
  }
  top -= n;
  ++pc;  // past the operand
  GameValue value{};
  VM_SAVE();
  entry->routine(value, run->self, run->other, n, args);
  CellsTouched(run);
  for (int32_t i = 0; i < n; ++i) Value_Free(&args[i]);
  PushValue(run, value);
  VM_LOAD();
  VM_NEW_FRAME();
  if (run->stopped) return;
  VM_NEXT;
}

// call_checked of a script of one argument, the real call_real, which the
// words would push just before the call word: entered with it in its cell at
// once. Anything else pushes it and goes to op_call.
call_real: {
  const CScript* script = !g_codeState.vm.trace && run->frames.Ready() ? Script_Data(call_index) : nullptr;
  if (script != nullptr && script->code == run->code) {
    // The running code calling itself (see CalledByteCode): its words stay.
    run->top = top;
    EnterScript<1>(run, run->code, 1, pc + 1, &call_real);
    pc = 0;
    floor = top;
    if (locals.list != nullptr) locals.Reset(nullptr);
    VM_NEXT;
  }
  CCode* code = script ? ByteCodeOf(script) : nullptr;
  if (code == nullptr) {
    SetReal(&stack[top], kHeadVarReal, call_real);
    ++top;
    word = words[pc - 1];
    goto op_call;
  }
  run->top = top;
  if (!EnterScript<0>(run, code, 1, pc + 1, &call_real)) VM_LOAD_CODE();  // past the operand
  pc = 0;
  floor = top;
  if (locals.list != nullptr) locals.Reset(nullptr);
  VM_NEXT;
}

op_ret:
  // A `.v` back to a calling script: returned here.
  if (((word >> 16) & 0x0F) == VMT_VAR && top > floor && stack[top - 1].pad == VM_SlotTag(VMT_VAR))
    goto ret_value;
  goto ret_general;

// `ret.v` with a `.v` on top of the frame: returned into the slot the script's
// frame starts at when a script called it.
ret_value:
  if (run->frames.empty()) {
    word = words[pc - 1];
    goto ret_general;
  }
  if (top - 1 != floor || run->with_count != run->with_floor) {
    const GameValue value = stack[--top];
    stack[top] = GameValue{};
    run->top = top;
    Unwind(run);
    // The value keeps its `.v` tag.
    stack[floor] = value;
    top = floor + 1;
  }
  // (top is floor + 1 now.)
  if (run->frames.back().words != nullptr) {
    run->top = top;
    LeaveScript<0>(run);
    VM_LOAD();
  } else {
    // Back into the same code: only where in it and its frame. (The run's top
    // is written where a helper needs it, as everywhere in the loop.)
    LeaveScript<1>(run);
    pc = run->pc;
    floor = run->floor;
  }
  VM_NEW_FRAME();
  VM_NEXT;

ret_general: {
  bool over = false;
  VM_SLOW(over = Ret(run, word, result));
  if (over) return;
  VM_NEW_FRAME();
  VM_NEXT;
}

op_exit:
  VM_SAVE();
  if (run->frames.empty()) {
    Unwind(run);
    return;
  }
  Return(run, GameValue{});
  VM_LOAD();
  if (run->stopped) return;
  VM_NEW_FRAME();
  VM_NEXT;

op_break:
  if (word == kIndexCheckWord && top > floor && HeadOf(&stack[top - 1]) == kHeadInt &&
      static_cast<uint64_t>(LongOf(&stack[top - 1])) < static_cast<uint64_t>(kArrayRowStride))
    VM_NEXT;
  VM_SKIP_OPERAND();
  VM_SLOW(Break(word, stack, top, floor));
  VM_NEXT;

op_conv: {
  const uint32_t from = (word >> 16) & 0x0F;
  const uint32_t to = (word >> 20) & 0x0F;
  GameValue* slot = &stack[top - 1];
  if (top > floor) {
    const uint64_t h = HeadOf(slot);
    if (from == VMT_VAR && h == kHeadVarReal) {
      if (to == VMT_INT) {
        const int32_t n = ToInt32(slot->real);
        SetInt(slot, kHeadInt, n);
        // An index check that passes goes with it.
        if (pc < size && words[pc] == kIndexCheckWord &&
            static_cast<uint32_t>(n) < static_cast<uint32_t>(kArrayRowStride))
          ++pc;
        VM_NEXT;
      }
      if (to == VMT_BOOL) {
        SetInt(slot, kHeadBool, slot->real > 0.5);
        VM_NEXT;
      }
    } else if (from == VMT_INT && h == kHeadInt) {
      if (to == VMT_VAR) {
        SetReal(slot, kHeadVarReal, static_cast<double>(LongOf(slot)));
        VM_NEXT;
      }
      if (to == VMT_BOOL) {
        SetInt(slot, kHeadBool, LongOf(slot) > 0);
        VM_NEXT;
      }
    }
  }
  VM_SLOW(GeneralOperator(run, word));
  VM_NEXT;
}

op_operator: {
  // Two numbers, not both integers: reals, done here.
  const uint8_t op = VM_Op(word);
  const uint32_t rt = (word >> 16) & 0x0F;
  const uint32_t lt = (word >> 20) & 0x0F;
  double a, b;
  if (lt == VMT_BOOL && rt == VMT_BOOL) {
    // `&&`, `||` and `^^` of two truths (as the general operators take them),
    // the result on to a branch after it.
    if ((op == VM_AND || op == VM_OR || op == VM_XOR) && top - 2 >= floor && HeadOf(&stack[top - 1]) == kHeadBool &&
        HeadOf(&stack[top - 2]) == kHeadBool) {
      const bool x = LongOf(&stack[top - 2]) != 0, y = LongOf(&stack[top - 1]) != 0;
      fused_truth = op == VM_AND ? (x && y) : op == VM_OR ? (x || y) : (x != y);
      top -= 2;
      goto tail_truth;
    }
    VM_SLOW(GeneralOperator(run, word));
    VM_NEXT;
  }
  if (lt == VMT_INT && rt == VMT_INT) {
    // Two `.i` (an array index being made): add, sub and mul wrap to 32 bits
    // as the general operators do.
    if ((op == VM_ADD || op == VM_SUB || op == VM_MUL) && top - 2 >= floor && HeadOf(&stack[top - 1]) == kHeadInt &&
        HeadOf(&stack[top - 2]) == kHeadInt) {
      const auto x = static_cast<uint64_t>(LongOf(&stack[top - 2]));
      const auto y = static_cast<uint64_t>(LongOf(&stack[top - 1]));
      const uint64_t r = op == VM_ADD ? x + y : op == VM_SUB ? x - y : x * y;
      stack[--top] = GameValue{};
      SetInt(&stack[top - 1], kHeadInt, static_cast<int32_t>(static_cast<uint32_t>(r)));
      VM_NEXT;
    }
    VM_SLOW(GeneralOperator(run, word));
    VM_NEXT;
  }
  if (top - 2 >= floor && !(lt == VMT_INT && rt == VMT_INT) && NumberOf(&stack[top - 1], rt, &b) &&
      NumberOf(&stack[top - 2], lt, &a)) {
    const double e = epsilon;
    int32_t truth = -1;
    double x = 0.0;
    bool done = true;
    switch (op) {
      case VM_ADD: x = a + b; break;
      case VM_SUB: x = a - b; break;
      case VM_MUL: x = a * b; break;
      // A divisor near zero goes to the general operators, which report it.
      case VM_DIV:
        if (std::fabs(b) < 1e-10) done = false;
        x = a / b;
        break;
      case VM_MOD:
        if (std::fabs(b) < 1e-10) {
          done = false;
        } else {
          x = RealMod(a, b);
        }
        break;
      case VM_SLT:
      case VM_SLE:
      case VM_SEQ:
      case VM_SNE:
      case VM_SGE:
      case VM_SGT: truth = EpsilonCompare(op, a - b, e); break;
      default: done = false; break;
    }
    if (done) {
      top -= 2;
      if (truth >= 0) {
        fused_truth = truth != 0;
        goto tail_truth;
      }
      fused_x = x;
      fused_head = (lt == VMT_VAR || rt == VMT_VAR) ? kHeadVarReal : kHeadDouble;
      goto tail_real;
    }
  }
  VM_SLOW(GeneralOperator(run, word));
  VM_NEXT;
}
// A plain push of a local real (aux: its id).
fused_local: {
  VM_ROOM();
  const VarNode* node = locals.Find(thread[pc - 1].aux);
  if (node == nullptr || node->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  SetReal(&stack[top], kHeadVarReal, node->value.real);
  ++top;
  ++pc;
  VM_NEXT;
}

// fused_local for a slot word.
fused_local_slot: {
  VM_ROOM();
  const VarNode* node = SlotLocal(run->locals, word, words[pc]);
  if (node == nullptr || node->value.kind != VALUE_REAL) goto op_pushloc;
  SetReal(&stack[top], kHeadVarReal, node->value.real);
  ++top;
  ++pc;
  VM_NEXT;
}

// A plain push of a script argument (aux: its number), read as the general push
// reads it.
fused_argument: {
  VM_ROOM();
  const GameValue& cell = cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  fused_a = cell.real;
  ++pc;
  goto pushed_real;
}

// fused_argument where no fused form can follow.
fused_argument_alone: {
  VM_ROOM();
  const GameValue& cell = cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  SetReal(&stack[top], kHeadVarReal, cell.real);
  ++top;
  ++pc;
  VM_NEXT;
}

// Add, sub or mul on two `.v` reals on top, the result left in their place:
// fused_expr's case.
fused_pair: {
  const VMFused& f = *thread[pc - 1].record;
  if (top - 2 < floor || HeadOf(&stack[top - 1]) != kHeadVarReal || HeadOf(&stack[top - 2]) != kHeadVarReal)
    goto* g_op_labels[word >> 24];
  const double x = AddSubMul(f.op, stack[top - 2].real, stack[top - 1].real);
  --top;
  SetReal(&stack[top - 1], kHeadVarReal, x);
  pc = f.next;
  if (f.ret) {
    ++pc;  // past the ret word, which ret_value reads if it needs it
    goto ret_value;
  }
  if (f.call) {
    word = words[pc];
    call_n = 1;
    call_index = static_cast<int32_t>(words[pc + 1]) - kScriptIdBase;
    ++pc;
    if (capacity - top < kHeadroomSlots) goto op_call;
    goto call_checked;
  }
  VM_NEXT;
}

// A script argument pushed and returned (aux: its number): fused_argument_alone
// and ret_value.
fused_argument_ret: {
  VM_ROOM();
  const GameValue& cell = cells[thread[pc - 1].aux];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  SetReal(&stack[top], kHeadVarReal, cell.real);
  ++top;
  ++pc;
  ++pc;  // past the ret word, which ret_value reads if it needs it
  goto ret_value;
}

// `argumentN op k` (add, sub or mul), the result pushed: fused_expr's case
// without its other shapes.
fused_argument_k: {
  const VMFused& f = *thread[pc - 1].record;
  if (capacity - top < kHeadroomSlots + 1) goto* g_op_labels[word >> 24];
  const GameValue& cell = cells[f.a];
  if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  const double x = AddSubMul(f.op, cell.real, f.k);
  pc = f.next;
  if (f.call) {
    // The one argument of a script call: see call_real (which reads the call
    // word itself only when it runs it).
    call_real = x;
    call_index = f.call_index;
    ++pc;
    goto call_real;
  }
  SetReal(&stack[top], kHeadVarReal, x);
  ++top;
  if (f.ret) {
    ++pc;  // past the ret word, which ret_value reads if it needs it
    goto ret_value;
  }
  VM_NEXT;
}

// `argumentN` compared with k and the branch on it: fused_expr's case. A
// script's base case is most often `argument0 < k`, which has a copy of its own.
#define ARGUMENT_BRANCH(truth_of_d)                                         \
  do {                                                                      \
    const VMFused& f = *thread[pc - 1].record;                              \
    /* The push's room, as the words one by one would make sure of it. */   \
    if (capacity - top < kHeadroomSlots + 1) goto* g_op_labels[word >> 24]; \
    const GameValue& cell = cells[f.a];                                     \
    if (cell.kind != VALUE_REAL) goto* g_op_labels[word >> 24];             \
    const double d = cell.real - f.k;                                       \
    const bool truth = (truth_of_d);                                        \
    if (CountFusedBranch()) {                                               \
      pc = truth ? f.on_true : f.on_false;                                  \
      if (pc == f.ret_at) {                                                 \
        /* The base case: fused_argument_ret on the cell just read, past */ \
        /* the push and the ret (which ret_value reads if it needs it). */  \
        SetReal(&stack[top], kHeadVarReal, cell.real);                      \
        ++top;                                                              \
        pc += 3;                                                            \
        goto ret_value;                                                     \
      }                                                                     \
      VM_NEXT;                                                              \
    }                                                                       \
    fused_truth = truth;                                                    \
    fused_branch = &f;                                                      \
    goto fused_branch_on_truth;                                             \
  } while (0)
fused_argument_branch:
  ARGUMENT_BRANCH(EpsilonCompare(f.op, d, epsilon));
fused_argument_lt_branch:
  ARGUMENT_BRANCH(EpsilonTest<VM_SLT>(d, epsilon));

// A switch's case test on the real the switch keeps on top: see DecodeCase.
fused_case: {
  const VMFused& f = *thread[pc - 1].record;
  if (capacity - top < kHeadroomSlots + 2 || top <= floor || HeadOf(&stack[top - 1]) != kHeadVarReal)
    goto* g_op_labels[word >> 24];
  fused_truth = EpsilonCompare(f.op, stack[top - 1].real - f.k, epsilon);
  fused_branch = &f;
  goto fused_branch_on_truth;
}

// The branch of a fused comparison on fused_truth. When the branch is due to
// pump messages it runs as itself, the truth pushed.
fused_branch_on_truth:
  if (CountFusedBranch()) {
    pc = fused_truth == (fused_branch->branch == VM_BT) ? fused_branch->target : fused_branch->next;
    VM_NEXT;
  }
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  pc = fused_branch->branch_pc;
  VM_NEXT;

// A local array's element by a local index: see VMElement. Anything but a plain
// real index in 0..31999 and a cell the array has (or a store just past its
// end) runs word by word.
fused_element: {
  const VMElement& x = elements[thread[pc - 1].aux];
  // Room for each push of the words, as each would check.
  if (capacity - top < kHeadroomSlots + 2) goto* g_op_labels[word >> 24];
  const VarNode* at = locals.Find(x.index);
  if (at == nullptr || at->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
  const int32_t n = ToInt32(at->value.real);
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kArrayRowStride)) goto* g_op_labels[word >> 24];
  if (x.write_type == 0xFF) {
    const GameValue* cell = LocalCell(locals.Find(x.array), n, false);
    if (cell == nullptr) goto* g_op_labels[word >> 24];
    SetReal(&stack[top], kHeadVarReal, cell->real);
    ++top;
    pc = x.next;
    VM_NEXT;
  }
  double d;
  if (top <= floor || !NumberOf(&stack[top - 1], x.write_type, &d)) goto* g_op_labels[word >> 24];
  GameValue* cell = LocalCell(locals.Find(x.array), n, true);
  if (cell == nullptr) goto* g_op_labels[word >> 24];
  cell->real = d;
  stack[--top] = GameValue{};
  pc = x.next;
  VM_NEXT;
}

// A statement as one step: see VMBlock. Its operators work on its registers; any case
// but the plain one runs the words one by one from the first.
// A block holding instance or global variables: their nodes are found again
// in each new generation of the variable cache.
fused_block_vars:
  block = thread[pc - 1].block;
  if (block->generation != vars.generation) block->serial = 0;
  goto block_enter;
fused_block:
  block = thread[pc - 1].block;
block_enter: {
  if (capacity - top < kHeadroomSlots + block->depth) goto* g_op_labels[word >> 24];
  bt = block->t;
  block->viewed = 0;
  bop = block->serial == locals.serial ? block->checks : block->ops;
  goto* bop->label;
}
#define BLOCK_NEXT \
  do {             \
    ++bop;         \
    goto* bop->label; \
  } while (0)
// The words from the first of the statement the operator belongs to.
#define BLOCK_GIVE_WAY        \
  do {                        \
    pc = bop->f;              \
    word = words[pc++];       \
    goto* g_op_labels[word >> 24]; \
  } while (0)
block_load: {
  VarNode* node = locals.Find(bop->a);
  if (node == nullptr || node->value.kind != VALUE_REAL) BLOCK_GIVE_WAY;
  block->nodes[bop->d] = node;
  bt[bop->d] = node->value.real;
  BLOCK_NEXT;
}
block_load_var: {
  VarNode* node = vars.Find(run, static_cast<uint32_t>(bop->b), bop->a);
  if (node == nullptr || node->value.kind != VALUE_REAL) BLOCK_GIVE_WAY;
  block->nodes[bop->d] = node;
  bt[bop->d] = node->value.real;
  BLOCK_NEXT;
}
block_load_array: {
  VarNode* node = locals.Find(bop->a);
  if (node == nullptr) BLOCK_GIVE_WAY;
  block->nodes[bop->d] = node;
  BLOCK_NEXT;
}
block_mark:
  block->serial = locals.serial;
  block->generation = vars.generation;
  bop += bop->e;
  BLOCK_NEXT;
block_check: {
  const VarNode* node = block->nodes[bop->d];
  if (node->value.kind != VALUE_REAL) BLOCK_GIVE_WAY;
  bt[bop->d] = node->value.real;
  BLOCK_NEXT;
}
block_add: bt[bop->d] = bt[bop->a] + bt[bop->b]; BLOCK_NEXT;
block_sub: bt[bop->d] = bt[bop->a] - bt[bop->b]; BLOCK_NEXT;
block_mul: bt[bop->d] = bt[bop->a] * bt[bop->b]; BLOCK_NEXT;
block_div:
  if (std::fabs(bt[bop->b]) < 1e-10) BLOCK_GIVE_WAY;
  bt[bop->d] = bt[bop->a] / bt[bop->b];
  BLOCK_NEXT;
block_mod:
  if (std::fabs(bt[bop->b]) < 1e-10) BLOCK_GIVE_WAY;
  bt[bop->d] = RealMod(bt[bop->a], bt[bop->b]);
  BLOCK_NEXT;
#define BLOCK_BIN2(name, op1, op2)                           \
  block_bin2_##name : {                                    \
    const double v = (bt[bop->a] op1 bt[bop->b]) op2 bt[bop->c]; \
    bt[bop->d] = v;                                        \
    block->nodes[bop->d]->value.real = v;                  \
    BLOCK_NEXT;                                            \
  }
BLOCK_BIN2(add_add, +, +)
BLOCK_BIN2(add_sub, +, -)
BLOCK_BIN2(add_mul, +, *)
BLOCK_BIN2(sub_add, -, +)
BLOCK_BIN2(sub_sub, -, -)
BLOCK_BIN2(sub_mul, -, *)
BLOCK_BIN2(mul_add, *, +)
BLOCK_BIN2(mul_sub, *, -)
BLOCK_BIN2(mul_mul, *, *)
#undef BLOCK_BIN2
block_mod_k: {
  // RealMod's whole-number case in 32 bits, the same remainder.
  const double a = bt[bop->a];
  if (a > -2147483648.0 && a < 2147483648.0) {
    const auto ia = static_cast<int32_t>(a);
    if (static_cast<double>(ia) == a) {
      const int32_t r = ia % bop->c;
      bt[bop->d] = r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
      BLOCK_NEXT;
    }
  }
  bt[bop->d] = RealMod(a, bt[bop->b]);
  BLOCK_NEXT;
}
block_lt: bt[bop->d] = EpsilonTest<VM_SLT>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_le: bt[bop->d] = EpsilonTest<VM_SLE>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_eq: bt[bop->d] = EpsilonTest<VM_SEQ>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_ne: bt[bop->d] = EpsilonTest<VM_SNE>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_ge: bt[bop->d] = EpsilonTest<VM_SGE>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_gt: bt[bop->d] = EpsilonTest<VM_SGT>(bt[bop->a] - bt[bop->b], epsilon); BLOCK_NEXT;
block_int: bt[bop->d] = ToInt32(bt[bop->a]); BLOCK_NEXT;
block_index: {
  const int32_t n = ToInt32(bt[bop->a]);
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(kArrayRowStride)) BLOCK_GIVE_WAY;
  bt[bop->d] = n;
  BLOCK_NEXT;
}
block_truth: bt[bop->d] = bt[bop->a] > 0.5; BLOCK_NEXT;
block_get: {
  const GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(bt[bop->b]), false);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  bt[bop->d] = cell->real;
  BLOCK_NEXT;
}
block_store_on:
  block->nodes[bop->a]->value.real = bt[bop->b];
  bt[bop->a] = bt[bop->b];
  BLOCK_NEXT;
// The branch word between two statements: the first is done, so from here a
// case that is not the plain one runs the words from the second's first.
block_chain:
  if (!CountFusedBranch()) {
    // The branch pumps messages: it runs as itself.
    pc = bop->c;
    VM_NEXT;
  }
  BLOCK_NEXT;
block_sequence:
  BLOCK_NEXT;
block_put_on: {
  GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(bt[bop->b]), true);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  cell->real = bt[bop->d];
  BLOCK_NEXT;
}
block_add_set: {
  const double v = bt[bop->a] + bt[bop->b];
  bt[bop->d] = v;
  block->nodes[bop->d]->value.real = v;
  BLOCK_NEXT;
}
block_sub_set: {
  const double v = bt[bop->a] - bt[bop->b];
  bt[bop->d] = v;
  block->nodes[bop->d]->value.real = v;
  BLOCK_NEXT;
}
block_mul_set: {
  const double v = bt[bop->a] * bt[bop->b];
  bt[bop->d] = v;
  block->nodes[bop->d]->value.real = v;
  BLOCK_NEXT;
}
block_get_at: {
  const double x = bt[bop->b];
  // ToInt32 and the index check: any x in (-1, 32000) truncates into 0..31999.
  if (!(x > -1.0 && x < kArrayRowStride)) BLOCK_GIVE_WAY;
  const auto n = static_cast<int32_t>(x);
  const GameValue* cell = BlockCell(block, bop->a, n, false);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  bt[bop->d] = cell->real;
  BLOCK_NEXT;
}
// The step after a loop's body: its two branches counted (a branch that pumps
// goes on in the step's operator), i moved on and written back, and the loop
// left once its test fails.
#define BLOCK_LOOP_STEP                                                          \
  if (!CountTwoFusedBranches()) {                                                \
    bop = step;                                                                  \
    goto* bop->label;                                                            \
  }                                                                              \
  i += by;                                                                       \
  bt[step->g] = i;                                                               \
  node->value.real = i;                                                          \
  if (!EpsilonTest<VM_SLT>(i - bound, e)) break
// The loops of BOP_PUT_LOOP. The loop's local i (slot g of the step) is kept in
// a register and written back each time round; the step, the bound and what is
// stored are registers the loop does not write. Anything but the plain case
// (a branch that pumps, a cell not in place) goes on in the two operators.
block_put_loop: {
  const VMBlockOp* step = bop + 1;
  VarNode* const node = block->nodes[step->g];
  const double by = bt[step->k], bound = bt[step->b], e = epsilon;
  const int32_t from = bop->d, array = bop->a;
  double i = bt[step->g];
  for (;;) {
    if (!(i > -1.0 && i < kArrayRowStride)) BLOCK_GIVE_WAY;
    GameValue* cell = BlockCell(block, array, static_cast<int32_t>(i), true);
    if (cell == nullptr) BLOCK_GIVE_WAY;
    cell->real = bt[from];
    BLOCK_LOOP_STEP;
  }
  bop = step;
  fused_truth = false;
  goto block_went;
}
block_sum_loop: {
  const VMBlockOp* step = bop + 1;
  VarNode* const node = block->nodes[step->g];
  VarNode* const sum_node = block->nodes[bop->g];
  const double by = bt[step->k], bound = bt[step->b], e = epsilon;
  const int32_t array = bop->a;
  double i = bt[step->g];
  double sum = bt[bop->g];
  for (;;) {
    if (!(i > -1.0 && i < kArrayRowStride)) BLOCK_GIVE_WAY;
    const GameValue* cell = BlockCell(block, array, static_cast<int32_t>(i), false);
    if (cell == nullptr) BLOCK_GIVE_WAY;
    sum += cell->real;
    bt[bop->g] = sum;
    sum_node->value.real = sum;
    BLOCK_LOOP_STEP;
  }
  bop = step;
  fused_truth = false;
  goto block_went;
}
#undef BLOCK_LOOP_STEP
block_add_get_set: {
  const double x = bt[bop->b];
  if (!(x > -1.0 && x < kArrayRowStride)) BLOCK_GIVE_WAY;
  const GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(x), false);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  const double v = bt[bop->h] + cell->real;
  bt[bop->g] = v;
  block->nodes[bop->g]->value.real = v;
  BLOCK_NEXT;
}
// A store into a cell at an index not checked yet. ToInt32 and the index
// check in one: any x in (-1, 32000) truncates into 0..31999.
#define BLOCK_PUT_AT                                                        \
  const double x = bt[bop->b];                                              \
  if (!(x > -1.0 && x < kArrayRowStride)) BLOCK_GIVE_WAY;                   \
  GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(x), true); \
  if (cell == nullptr) BLOCK_GIVE_WAY;                                      \
  cell->real = bt[bop->d]
block_put_at_on: {
  BLOCK_PUT_AT;
  BLOCK_NEXT;
}
#undef BLOCK_NEXT
block_store:
  block->nodes[bop->a]->value.real = bt[bop->b];
  pc = bop->c;
  VM_NEXT;
block_put: {
  GameValue* cell = BlockCell(block, bop->a, static_cast<int32_t>(bt[bop->b]), true);
  if (cell == nullptr) BLOCK_GIVE_WAY;
  cell->real = bt[bop->d];
  pc = bop->c;
  VM_NEXT;
}
block_put_at: {
  BLOCK_PUT_AT;
  pc = bop->c;
  VM_NEXT;
}
#undef BLOCK_PUT_AT
// A chain into a test that cannot give way: the words from the test's first are
// never run from here, so only the chain's branch is counted (or, when it pumps
// messages, run as itself).
#define BLOCK_CHAIN_INTO(test)                                \
  do {                                                        \
    if (!CountFusedBranch()) {                                \
      pc = bop->f;                                            \
      VM_NEXT;                                                \
    }                                                         \
    goto test;                                                \
  } while (0)
// The chain's branch and the test's, counted at once when neither pumps.
#define BLOCK_TWO_BRANCHES(slow)                                                      \
  do {                                                                                \
    if (!CountTwoFusedBranches()) goto slow;                                         \
  } while (0)
// A loop's step: the store that ends the statement before the chain.
#define BLOCK_STEP()                                                                           \
  do {                                                                                         \
    const double v = (bop->e & kStepSubtracts) ? bt[bop->h] - bt[bop->k] : bt[bop->h] + bt[bop->k]; \
    bt[bop->g] = v;                                                                            \
    block->nodes[bop->g]->value.real = v;                                                      \
  } while (0)
#define BLOCK_TEST(name, truth)                                 \
  block_cj##name : {                                            \
    BLOCK_TWO_BRANCHES(block_cj##name##_one_by_one);            \
    const double x = bt[bop->a] - bt[bop->b];                   \
    fused_truth = truth;                                        \
    goto block_went;                                            \
  }                                                             \
  block_cj##name##_one_by_one : BLOCK_CHAIN_INTO(block_j##name); \
  block_sj##name : {                                            \
    BLOCK_STEP();                                               \
    BLOCK_TWO_BRANCHES(block_cj##name##_one_by_one);            \
    const double x = bt[bop->a] - bt[bop->b];                   \
    fused_truth = truth;                                        \
    goto block_went;                                            \
  }
BLOCK_TEST(lt, EpsilonTest<VM_SLT>(x, epsilon))
BLOCK_TEST(le, EpsilonTest<VM_SLE>(x, epsilon))
BLOCK_TEST(eq, EpsilonTest<VM_SEQ>(x, epsilon))
BLOCK_TEST(ne, EpsilonTest<VM_SNE>(x, epsilon))
BLOCK_TEST(ge, EpsilonTest<VM_SGE>(x, epsilon))
BLOCK_TEST(gt, EpsilonTest<VM_SGT>(x, epsilon))
#undef BLOCK_TEST
#undef BLOCK_STEP
#undef BLOCK_TWO_BRANCHES
#undef BLOCK_CHAIN_INTO
#undef BLOCK_GIVE_WAY
block_branch:
  fused_truth = bt[bop->a] != 0.0;
  goto block_jump;
block_jlt: fused_truth = EpsilonTest<VM_SLT>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jle: fused_truth = EpsilonTest<VM_SLE>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jeq: fused_truth = EpsilonTest<VM_SEQ>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jne: fused_truth = EpsilonTest<VM_SNE>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jge: fused_truth = EpsilonTest<VM_SGE>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jgt: fused_truth = EpsilonTest<VM_SGT>(bt[bop->a] - bt[bop->b], epsilon); goto block_jump;
block_jump:
  if (CountFusedBranch()) goto block_went;
  // The branch pumps messages: it runs as itself, on the truth the words leave.
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  pc = bop->d;
  VM_NEXT;
// The branch, counted, on fused_truth.
block_went: {
  const bool taken = fused_truth == ((bop->e & 1) != 0);
  if (bop->e & (taken ? kBackWhenTaken : kBackOtherwise)) {
    // Back to its own start (a loop whose step and test it holds): nothing
    // else ran, so its nodes and registers hold.
    bop = block->body;
    goto* bop->label;
  }
  pc = taken ? bop->c : bop->d + 1;
  VM_NEXT;
}

// A sequence with its record: see VMFused.
fused_expr: {
  const VMFused& f = fused[thread[pc - 1].aux];
  double a, b;
  if (f.a >= 0) {
    // Room for both pushes, as each would check; else they run one by one.
    if (capacity - top < kHeadroomSlots + 1) goto* g_op_labels[word >> 24];
    if (f.a_argument) {
      if (cells[f.a].kind != VALUE_REAL) goto* g_op_labels[word >> 24];
      a = cells[f.a].real;
    } else {
      const VarNode* left = locals.Find(f.a);
      if (left == nullptr || left->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
      a = left->value.real;
    }
    if (f.b >= 0) {
      const VarNode* right = locals.Find(f.b);
      if (right == nullptr || right->value.kind != VALUE_REAL) goto* g_op_labels[word >> 24];
      b = right->value.real;
    } else {
      b = f.k;
    }
  } else {
    if (top - 2 < floor || HeadOf(&stack[top - 1]) != kHeadVarReal || HeadOf(&stack[top - 2]) != kHeadVarReal)
      goto* g_op_labels[word >> 24];
    a = stack[top - 2].real;
    b = stack[top - 1].real;
  }
  const double e = epsilon;
  bool truth;
  switch (f.op) {
    case VM_ADD: fused_x = a + b; goto fused_number;
    case VM_SUB: fused_x = a - b; goto fused_number;
    case VM_MUL: fused_x = a * b; goto fused_number;
    case VM_DIV:
      if (std::fabs(b) < 1e-10) goto* g_op_labels[word >> 24];
      fused_x = a / b;
      goto fused_number;
    case VM_MOD:
      if (std::fabs(b) < 1e-10) goto* g_op_labels[word >> 24];
      fused_x = RealMod(a, b);
      goto fused_number;
    default: truth = EpsilonCompare(f.op, a - b, e); break;
  }
  if (f.a < 0) top -= 2;
  if (f.branch != 0) {
    fused_truth = truth;
    fused_branch = &f;
    goto fused_branch_on_truth;
  }
  SetInt(&stack[top], kHeadBool, truth);
  ++top;
  pc = f.next;
  VM_NEXT;
fused_number:
  if (f.a < 0) top -= 2;
  if (f.store >= 0) {
    VarNode* into = locals.Find(f.store);
    if (into != nullptr && into->value.kind == VALUE_REAL) {
      into->value.real = fused_x;
      pc = f.next;
      VM_NEXT;
    }
    SetReal(&stack[top], kHeadVarReal, fused_x);
    ++top;
    pc = f.store_pc;
    VM_NEXT;
  }
  SetReal(&stack[top], kHeadVarReal, fused_x);
  ++top;
  pc = f.next;
  VM_NEXT;
}

// A `.v` real a local or an argument gave, not yet on the stack; pc is past the
// push. When a constant integer and an operator on the two follow (`i + 1`,
// `i < n`), they run here at once, and so does a branch on the comparison or a
// store of the result into a local; the state after is the same as after the
// instructions one by one.
pushed_real: {
  if (pc + 1 < size) {
    const uint32_t w1 = words[pc];
    int32_t next = pc + 1;
    double b;
    uint32_t types;  // of the operator: left `.v`, right `.i` or `.v`
    if ((w1 >> 16) == 0xC00Fu) {
      b = static_cast<int16_t>(w1 & 0xFFFFu);
      types = 0x00520000u;
    } else if ((w1 >> 16) == 0xC002u && pc + 2 < size) {
      b = static_cast<int32_t>(words[pc + 1]);
      types = 0x00520000u;
      next = pc + 2;
    } else if ((w1 >> 16) == kPushSlotHigh && pc + 2 < size) {
      const VarNode* node = SlotLocal(run->locals, w1, words[pc + 1]);
      if (node == nullptr || node->value.kind != VALUE_REAL) goto push_plain;
      b = node->value.real;
      types = 0x00550000u;
      next = pc + 2;
    } else if ((w1 >> 16) == 0xC005u && (w1 & 0xFFFFu) == kLocalInWord && pc + 2 < size &&
               (words[pc + 1] & kRefShape) == kPlainInWord) {
      const VarNode* node = locals.Find(static_cast<int32_t>(words[pc + 1] & kVMVarIdMask));
      if (node == nullptr || node->value.kind != VALUE_REAL) goto push_plain;
      b = node->value.real;
      types = 0x00550000u;
      next = pc + 2;
    } else if (w1 == kConvVarToInt) {
      // An index from a local: the conversion (and a check that passes) at once.
      const int32_t n = ToInt32(fused_a);
      SetInt(&stack[top], kHeadInt, n);
      ++top;
      ++pc;
      if (words[pc] == kIndexCheckWord && static_cast<uint32_t>(n) < static_cast<uint32_t>(kArrayRowStride)) ++pc;
      VM_NEXT;
    } else {
      goto push_plain;
    }
    const uint32_t w2 = words[next];
    if ((w2 & 0x00FF0000u) != types) goto push_plain;
    const double a = fused_a;
    const double e = epsilon;
    switch (w2 >> 24) {
      case VM_ADD: fused_x = a + b; break;
      case VM_SUB: fused_x = a - b; break;
      case VM_MUL: fused_x = a * b; break;
      // A divisor near zero is left to the general operators, which report it.
      case VM_DIV:
        if (std::fabs(b) < 1e-10) goto push_plain;
        fused_x = a / b;
        break;
      case VM_MOD:
        if (std::fabs(b) < 1e-10) goto push_plain;
        fused_x = RealMod(a, b);
        break;
      case VM_SLT: fused_truth = EpsilonTest<VM_SLT>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SLE: fused_truth = EpsilonTest<VM_SLE>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SEQ: fused_truth = EpsilonTest<VM_SEQ>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SNE: fused_truth = EpsilonTest<VM_SNE>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SGE: fused_truth = EpsilonTest<VM_SGE>(a - b, e); pc = next + 1; goto tail_truth;
      case VM_SGT: fused_truth = EpsilonTest<VM_SGT>(a - b, e); pc = next + 1; goto tail_truth;
      default: goto push_plain;
    }
    pc = next + 1;
    fused_head = kHeadVarReal;
    goto tail_real;
  }
push_plain:
  SetReal(&stack[top], kHeadVarReal, fused_a);
  ++top;
  VM_NEXT;
}

// A truth value to push, or to branch on at once when `bt` or `bf` follows (and
// no message pump is due on it).
tail_truth: {
  if (pc < size) {
    const uint32_t w = words[pc];
    const uint32_t op = w >> 24;
    if ((op == VM_BT || op == VM_BF) && CountFusedBranch()) {
      pc = fused_truth == (op == VM_BT) ? pc + VM_BranchDistance(w) : pc + 1;
      VM_NEXT;
    }
  }
  SetInt(&stack[top], kHeadBool, fused_truth);
  ++top;
  VM_NEXT;
}

// A number to push, or to store at once when `pop.v.v` into a local real follows.
tail_real: {
  if (fused_head == kHeadVarReal && pc + 1 < size) {
    const uint32_t w = words[pc];
    const uint32_t ref = words[pc + 1];
    const bool slot = (w >> 16) == kPopSlotVarHigh;
    if (slot || ((w >> 16) == 0x4155u && (w & 0xFFFFu) == kLocalInWord && (ref & kRefShape) == kPlainInWord)) {
      VarNode* node = slot ? SlotLocal(run->locals, w, ref) : locals.Find(static_cast<int32_t>(ref & kVMVarIdMask));
      if (node != nullptr && node->value.kind == VALUE_REAL) {
        node->value.real = fused_x;
        pc += 2;
        VM_NEXT;
      }
    }
  }
  SetReal(&stack[top], fused_head, fused_x);
  ++top;
  VM_NEXT;
}
}

#undef VM_NEXT
#undef VM_ROOM
#undef VM_SKIP_OPERAND

#undef VM_SAVE
#undef VM_LOAD
#undef VM_LOAD_CODE
#undef VM_SLOW
#undef VM_NEW_FRAME
}  // namespace vm

void VM_Init() { g_codeState.vm.trace = Flags_Process().trace != 0; }
