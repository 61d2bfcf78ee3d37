// The byte-code VM's loop: the jump from word to word, and where each handler
// (VMLoop.h) sends the run on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Core/Code.h"
#include "Code/CodeExec.h"
#include "Core/Function.h"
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
#include "Code/VMLoop.h"
#include "Code/VMLoopBlocks.h"
#include "Code/VMLoopCalls.h"
#include "Code/VMLoopFused.h"
#include "Code/VMLoopWords.h"

namespace vm {

// Each word ends with its own jump to the next (GCC's labels as values), which
// the processor predicts far better than one shared switch. A handler returns
// where the run goes on (Go); inlined, each return becomes its jump, and the
// target read at the return (VMLoop::Next) keeps one jump per return. The hint
// names the next word as the common way on: without it the compiler weighs the
// cases alike, the hot handlers look rare, and their registers go elsewhere.
#define VM_GO(...)                                                          \
  switch (static_cast<Go>(__builtin_expect(static_cast<long>(__VA_ARGS__), \
                                           static_cast<long>(Go::kNext)))) { \
    case Go::kNext: goto* s.next;                                           \
    case Go::kStop: return;                                                 \
    case Go::kGrowStack: goto grow_stack;                                   \
    case Go::kBlockOp: goto* s.bop->label;                                  \
    case Go::kBlockNext: ++s.bop; goto* s.bop->label;                       \
    case Go::kPushedReal: goto pushed_real;                                 \
    case Go::kTailTruth: goto tail_truth;                                   \
    case Go::kTailReal: goto tail_real;                                     \
    case Go::kOpCall: goto op_call;                                         \
    case Go::kOpPushloc: goto op_pushloc;                                   \
    case Go::kCallChecked: goto call_checked;                               \
    case Go::kCallReal: goto call_real;                                     \
    case Go::kRetValue: goto ret_value;                                     \
    case Go::kRetGeneral: goto ret_general;                                 \
    case Go::kBranchOnTruth: goto fused_branch_on_truth;                    \
    case Go::kBlockEnter: goto block_enter;                                 \
    case Go::kBlockJump: goto block_jump;                                   \
    case Go::kBlockWent: goto block_went;                                   \
  }                                                                         \
  __builtin_unreachable()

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
    table[VM_PUSHEL] = &&op_pushel;
    table[VM_POPEL] = &&op_popel;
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
    g_label_argument_store = &&fused_argument_store;
    g_label_pair = &&fused_pair;
    g_label_argument_branch = &&fused_argument_branch;
    g_label_argument_lt_branch = &&fused_argument_lt_branch;
    g_label_call_script = &&call_script;
    g_label_argument_ret = &&fused_argument_ret;
    g_label_element = &&fused_element;
    g_label_block[0] = &&fused_block_0;
    g_label_block[1] = &&fused_block_1;
    g_label_block[2] = &&fused_block_2;
    g_label_block[3] = &&fused_block_3;
    g_label_block[4] = &&fused_block_4;
    g_label_block[5] = &&fused_block_5;
    g_label_block[6] = &&fused_block_6;
    g_label_block[7] = &&fused_block_7;
    g_label_block[8] = &&fused_block_8;
    static_assert(kBlockLocals == 8, "a label for each count of locals");
    g_label_block_vars = &&fused_block_vars;
    g_label_case = &&fused_case;
    g_label_switch = &&fused_switch;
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
    g_block_labels[BOP_GET2] = &&block_get2;
    g_block_labels[BOP_PUT2] = &&block_put2;
    g_block_labels[BOP_PUT2_ON] = &&block_put2_on;
    g_labels_ready = true;
    table_ready = true;
  }
  if (run->thread == nullptr) {
    // A run entered before anything was decoded: its locals' slots now.
    const VMDecoded* d = EnterDecoded(run);
    if (d != nullptr && run->frames.empty() && run->local_nodes == nullptr) {
      run->local_ids = d->local_ids.data();
      run->local_count = static_cast<int32_t>(d->local_ids.size());
      EnterLocals(run);
    }
  }
  LocalCache locals{run};
  VarCache vars;
  VMLoop s{run, result, locals, vars, Math_Epsilon()};
  s.Load();
  if (run->stopped) return;
  VM_GO(s.Next());

end_of_code: VM_GO(s.EndOfCode());
grow_stack: VM_GO(s.GrowStack());
op_debug: VM_GO(s.OpDebug());
op_none: VM_GO(s.OpNone());
op_push: VM_GO(s.OpPush());
op_pop: VM_GO(s.OpPop());
op_pushloc: VM_GO(s.OpPushloc());
op_poploc: VM_GO(s.OpPoploc());
op_pushel: VM_GO(s.OpPushel());
op_popel: VM_GO(s.OpPopel());
op_popz: VM_GO(s.OpPopz());
op_dup: VM_GO(s.OpDup());
op_branch: VM_GO(s.OpBranch());
op_conv: VM_GO(s.OpConv());
op_operator: VM_GO(s.OpOperator());
op_break: VM_GO(s.OpBreak());
pushed_real: VM_GO(s.PushedReal());
tail_truth: VM_GO(s.TailTruth());
tail_real: VM_GO(s.TailReal());
op_pushenv: VM_GO(s.OpPushenv());
op_popenv: VM_GO(s.OpPopenv());
op_call: VM_GO(s.OpCall());
call_script: VM_GO(s.CallScript());
call_checked: VM_GO(s.CallChecked());
call_builtin: VM_GO(s.CallBuiltin());
call_real: VM_GO(s.CallReal());
op_ret: VM_GO(s.OpRet());
ret_value: VM_GO(s.RetValue());
ret_general: VM_GO(s.RetGeneral());
op_exit: VM_GO(s.OpExit());
fused_local: VM_GO(s.FusedLocal());
fused_local_slot: VM_GO(s.FusedLocalSlot());
fused_argument: VM_GO(s.FusedArgument());
fused_argument_alone: VM_GO(s.FusedArgumentAlone());
fused_argument_store: VM_GO(s.FusedArgumentStore());
fused_pair: VM_GO(s.FusedPair());
fused_argument_ret: VM_GO(s.FusedArgumentRet());
fused_argument_k: VM_GO(s.FusedArgumentK());
fused_argument_branch: VM_GO(s.FusedArgumentBranch<false>());
fused_argument_lt_branch: VM_GO(s.FusedArgumentBranch<true>());
fused_case: VM_GO(s.FusedCase());
fused_switch: VM_GO(s.FusedSwitch());
fused_branch_on_truth: VM_GO(s.FusedBranchOnTruth());
fused_element: VM_GO(s.FusedElement());
fused_expr: VM_GO(s.FusedExpr());
fused_block_vars: VM_GO(s.FusedBlockVars());
fused_block_0: VM_GO(s.FusedBlock<0>());
fused_block_1: VM_GO(s.FusedBlock<1>());
fused_block_2: VM_GO(s.FusedBlock<2>());
fused_block_3: VM_GO(s.FusedBlock<3>());
fused_block_4: VM_GO(s.FusedBlock<4>());
fused_block_5: VM_GO(s.FusedBlock<5>());
fused_block_6: VM_GO(s.FusedBlock<6>());
fused_block_7: VM_GO(s.FusedBlock<7>());
fused_block_8: VM_GO(s.FusedBlock<8>());
block_enter: VM_GO(s.BlockEnter<-1>());
block_load: VM_GO(s.BlockLoad());
block_load_var: VM_GO(s.BlockLoadVar());
block_load_array: VM_GO(s.BlockLoadArray());
block_mark: VM_GO(s.BlockMark());
block_add: VM_GO(s.BlockArith<VM_ADD>());
block_sub: VM_GO(s.BlockArith<VM_SUB>());
block_mul: VM_GO(s.BlockArith<VM_MUL>());
block_div: VM_GO(s.BlockDiv());
block_mod: VM_GO(s.BlockMod());
block_bin2_add_add: VM_GO(s.BlockBin2<VM_ADD, VM_ADD>());
block_bin2_add_sub: VM_GO(s.BlockBin2<VM_ADD, VM_SUB>());
block_bin2_add_mul: VM_GO(s.BlockBin2<VM_ADD, VM_MUL>());
block_bin2_sub_add: VM_GO(s.BlockBin2<VM_SUB, VM_ADD>());
block_bin2_sub_sub: VM_GO(s.BlockBin2<VM_SUB, VM_SUB>());
block_bin2_sub_mul: VM_GO(s.BlockBin2<VM_SUB, VM_MUL>());
block_bin2_mul_add: VM_GO(s.BlockBin2<VM_MUL, VM_ADD>());
block_bin2_mul_sub: VM_GO(s.BlockBin2<VM_MUL, VM_SUB>());
block_bin2_mul_mul: VM_GO(s.BlockBin2<VM_MUL, VM_MUL>());
block_mod_k: VM_GO(s.BlockModK());
block_lt: VM_GO(s.BlockCompare<VM_SLT>());
block_le: VM_GO(s.BlockCompare<VM_SLE>());
block_eq: VM_GO(s.BlockCompare<VM_SEQ>());
block_ne: VM_GO(s.BlockCompare<VM_SNE>());
block_ge: VM_GO(s.BlockCompare<VM_SGE>());
block_gt: VM_GO(s.BlockCompare<VM_SGT>());
block_int: VM_GO(s.BlockInt());
block_index: VM_GO(s.BlockIndex());
block_truth: VM_GO(s.BlockTruth());
block_get: VM_GO(s.BlockGet());
block_get2: VM_GO(s.BlockGet2());
block_put2: VM_GO(s.BlockPut2());
block_put2_on: VM_GO(s.BlockPut2On());
block_store_on: VM_GO(s.BlockStoreOn());
block_chain: VM_GO(s.BlockChain());
block_sequence: VM_GO(s.BlockSequence());
block_put_on: VM_GO(s.BlockPutOn());
block_add_set: VM_GO(s.BlockArithSet<VM_ADD>());
block_sub_set: VM_GO(s.BlockArithSet<VM_SUB>());
block_mul_set: VM_GO(s.BlockArithSet<VM_MUL>());
block_get_at: VM_GO(s.BlockGetAt());
block_put_loop: VM_GO(s.BlockPutLoop());
block_sum_loop: VM_GO(s.BlockSumLoop());
block_add_get_set: VM_GO(s.BlockAddGetSet());
block_put_at_on: VM_GO(s.BlockPutAtOn());
block_store: VM_GO(s.BlockStore());
block_put: VM_GO(s.BlockPut());
block_put_at: VM_GO(s.BlockPutAt());
block_cjlt: VM_GO(s.BlockChainTest<VM_SLT>());
block_cjle: VM_GO(s.BlockChainTest<VM_SLE>());
block_cjeq: VM_GO(s.BlockChainTest<VM_SEQ>());
block_cjne: VM_GO(s.BlockChainTest<VM_SNE>());
block_cjge: VM_GO(s.BlockChainTest<VM_SGE>());
block_cjgt: VM_GO(s.BlockChainTest<VM_SGT>());
block_sjlt: VM_GO(s.BlockStepTest<VM_SLT>());
block_sjle: VM_GO(s.BlockStepTest<VM_SLE>());
block_sjeq: VM_GO(s.BlockStepTest<VM_SEQ>());
block_sjne: VM_GO(s.BlockStepTest<VM_SNE>());
block_sjge: VM_GO(s.BlockStepTest<VM_SGE>());
block_sjgt: VM_GO(s.BlockStepTest<VM_SGT>());
block_branch: VM_GO(s.BlockBranch());
block_jlt: VM_GO(s.BlockCompareJump<VM_SLT>());
block_jle: VM_GO(s.BlockCompareJump<VM_SLE>());
block_jeq: VM_GO(s.BlockCompareJump<VM_SEQ>());
block_jne: VM_GO(s.BlockCompareJump<VM_SNE>());
block_jge: VM_GO(s.BlockCompareJump<VM_SGE>());
block_jgt: VM_GO(s.BlockCompareJump<VM_SGT>());
block_jump: VM_GO(s.BlockJump());
block_went: VM_GO(s.BlockWent());
}

#undef VM_GO
#undef VM_SLOW
#undef VM_ROOM
#undef VM_HANDLER
}  // namespace vm

void VM_Init() { g_codeState.vm.trace = Flags_Process().trace != 0; }
