// The byte-code VM's loop: the jump from word to word, and where each handler
// (VMLoop.h) sends the run on.
#include <cstddef>
#include <cstdint>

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
    case Go::kStop: return nullptr;                                               \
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
    case Go::kBlockEnter: goto block_enter;                                 \
    case Go::kBlockJump: goto block_jump;                                   \
    case Go::kBlockWent: goto block_went;                                   \
    case Go::kGiveWay: goto give_way;                                       \
  }                                                                         \
  __builtin_unreachable()

// The loop: the labels' table for a null run (they are fixed when the
// program is linked, so the table is a constant and needs no first run), else
// the run to its end.
const VMLabels* Loop(VMRun* run, GameValue* result) {
  // In the order of VMPlainHandler, VMFormKind and VMBlockCode.
  static const VMLabels kLabels = {
      {&&op_none, &&op_operator, &&op_conv, &&op_push, &&op_pop, &&op_pushloc, &&op_poploc, &&op_pushel, &&op_popel,
       &&op_popz, &&op_dup, &&op_branch, &&op_pushenv, &&op_popenv, &&op_call, &&op_ret, &&op_exit, &&op_break},
      &&fused_local_slot, &&local_lent, &&local_cell,
      {&&fused_argument, &&fused_argument_alone, &&fused_argument_ret, &&fused_argument_store, &&fused_argument_k,
       &&fused_argument_branch, &&fused_argument_lt_branch, &&fused_pair, &&fused_switch},
      {&&call_script_0, &&call_script_1, &&call_script_2, &&call_script_3, &&call_script},
      {&&fused_block_0, &&fused_block_1, &&fused_block_2, &&fused_block_3, &&fused_block_4, &&fused_block_5,
       &&fused_block_6, &&fused_block_7, &&fused_block_8},
      &&fused_block_vars,
      {{&&call_builtin_0, &&call_builtin_1, &&call_builtin_2, &&call_builtin_3, &&call_builtin},
       {&&call_builtin_drop_0, &&call_builtin_drop_1, &&call_builtin_drop_2, &&call_builtin_drop_3,
        &&call_builtin_drop},
       {&&call_builtin_ret_0, &&call_builtin_ret_1, &&call_builtin_ret_2, &&call_builtin_ret_3, &&call_builtin_ret}},
      &&end_of_code, &&op_debug,
      {
      &&block_add, &&block_sub, &&block_mul, &&block_div, &&block_mod,
      &&block_lt, &&block_le, &&block_eq, &&block_ne, &&block_ge, &&block_gt,
      &&block_index, &&block_truth, &&block_get,
      &&block_load, &&block_load_array, &&block_mark, &&block_load_var,
      &&block_store, &&block_put, &&block_branch,
      &&block_jlt, &&block_jle, &&block_jeq, &&block_jne, &&block_jge, &&block_jgt,
      &&block_store_on, &&block_put_on, &&block_chain,
      &&block_add_set, &&block_sub_set, &&block_mul_set,
      &&block_cjlt, &&block_cjle, &&block_cjeq, &&block_cjne, &&block_cjge, &&block_cjgt,
      &&block_sjlt, &&block_sjle, &&block_sjeq, &&block_sjne, &&block_sjge, &&block_sjgt,
      &&block_add_get_set, &&block_put_loop, &&block_sum_loop, &&block_mod_k,
      &&block_bin2_add_add, &&block_bin2_add_sub, &&block_bin2_add_mul, &&block_bin2_sub_add, &&block_bin2_sub_sub, &&block_bin2_sub_mul, &&block_bin2_mul_add, &&block_bin2_mul_sub, &&block_bin2_mul_mul,
      &&block_get2, &&block_put2, &&block_put2_on,
      &&block_update_add, &&block_update_sub, &&block_update_mul, &&block_update_div,
      &&block_update_on_add, &&block_update_on_sub, &&block_update_on_mul, &&block_update_on_div,
      &&block_if_branch, &&block_if_jlt, &&block_if_jle, &&block_if_jeq, &&block_if_jne, &&block_if_jge, &&block_if_jgt,
      &&block_argument, &&block_return,
      &&block_two_add_add, &&block_two_add_sub, &&block_two_add_mul, &&block_two_sub_add, &&block_two_sub_sub, &&block_two_sub_mul, &&block_two_mul_add, &&block_two_mul_sub, &&block_two_mul_mul,
      &&block_switch, &&block_quotient, &&block_get_k, &&block_put_k, &&block_put_k_on, &&block_stack, &&block_get_set, &&block_get_k_set,
      &&block_get_add, &&block_get_sub,
      }};
  // A null run leaves here before any state is built, so `result` may be null too. A real run
  // comes back through Go::kStop with nullptr, so only this call gives the caller a table.
  if (run == nullptr) return &kLabels;
  // Both caches live in this call's frame, so a run started inside another run has its own pair
  // and starts without the outer one's entries.
  LocalCache locals{run};
  VarCache vars;
  // The epsilon is fetched once per call of Loop and handed over with the table, ahead of the
  // first word.
  VMLoop s{run, result, locals, vars, Math_Epsilon(), kLabels};
  // This has to come before the first Next: the jump that follows goes through s.next, which needs
  // a loaded run.
  s.Load();
  // From here on control moves only by jumps. VM_GO either jumps or returns, and ends in
  // __builtin_unreachable, so a new Go value without a case in the macro would be undefined
  // behaviour, not a fall into the next label.
  VM_GO(s.Next());

// The order of these label lines is free, since none runs on into the next. The order inside
// kLabels is not: it is matched to enums declared elsewhere, so a new label goes into both places
// with care.
end_of_code: VM_GO(s.EndOfCode());
// This label has no entry in kLabels and is entered by its Go value alone. The same holds for
// pushed_real, tail_truth, tail_real, call_checked, call_real, ret_value, ret_general,
// block_enter, block_jump, block_went and give_way.
grow_stack: VM_GO(s.GrowStack());
op_debug: VM_GO(s.OpDebug());
op_none: VM_GO(s.OpNone());
op_push: VM_GO(s.OpPush());
op_pop: VM_GO(s.OpPop());
// Besides its table entry this label has a Go value, as op_call has, so another handler can hand
// its word on to the plain one.
op_pushloc: VM_GO(s.OpPushloc());
op_poploc: VM_GO(s.OpPoploc());
op_pushel: VM_GO(s.OpPushel());
op_popel: VM_GO(s.OpPopel());
op_popz: VM_GO(s.OpPopz());
// For a compound assignment the generator writes the number of copied parts less one from bit 8
// up: a row and a column are two parts, giving 0x100, and a lone index gives 0.
op_dup: VM_GO(s.OpDup());
// CodeGen::Branch counts a distance in words from the branch word itself and keeps its low 24
// bits, so a jump three words back is written as 0xFFFFFD and has to be read as signed.
op_branch: VM_GO(s.OpBranch());
op_conv: VM_GO(s.OpConv());
op_operator: VM_GO(s.OpOperator());
// The generator puts a break word after an array index that is no constant in range. With rows
// 32000 apart, an unchecked column 32000 of row 0 would be the same combined index as column 0 of
// row 1.
op_break: VM_GO(s.OpBreak());
pushed_real: VM_GO(s.PushedReal());
tail_truth: VM_GO(s.TailTruth());
tail_real: VM_GO(s.TailReal());
// The generator aims pushenv at the loop's popenv, and popenv back at the body's first word. A
// `break` goes to a separate unwind word after them, which the normal way out jumps over.
op_pushenv: VM_GO(s.OpPushenv());
op_popenv: VM_GO(s.OpPopenv());
op_call: VM_GO(s.OpCall());
// The table keeps these five in the order 0, 1, 2, 3 and then -1, the instance for the calls
// outside the numbered four.
call_script_0: VM_GO(s.CallScript<0>());
call_script_1: VM_GO(s.CallScript<1>());
call_script_2: VM_GO(s.CallScript<2>());
call_script_3: VM_GO(s.CallScript<3>());
call_script: VM_GO(s.CallScript<-1>());
// There is just the -1 instance, so whatever handler returns kCallChecked goes on without a count
// fixed in its template.
call_checked: VM_GO(s.CallChecked<-1>());
// The table holds three rows of five, by the result's use and then by the number:
// call_builtin_drop_2 is row 1, column 2. A call with more arguments than kCodeArgumentCount gets
// no mark for its use, even when its result is dropped or returned.
call_builtin_0: VM_GO((s.CallBuiltin<0, VM_RESULT_USED>()));
call_builtin_1: VM_GO((s.CallBuiltin<1, VM_RESULT_USED>()));
call_builtin_2: VM_GO((s.CallBuiltin<2, VM_RESULT_USED>()));
call_builtin_3: VM_GO((s.CallBuiltin<3, VM_RESULT_USED>()));
call_builtin: VM_GO((s.CallBuiltin<-1, VM_RESULT_USED>()));
// The generator marks a call that is a whole statement this way, yet still writes the popz after
// it. The mark states what the next word does and does not replace it.
call_builtin_drop_0: VM_GO((s.CallBuiltin<0, VM_RESULT_DROPPED>()));
call_builtin_drop_1: VM_GO((s.CallBuiltin<1, VM_RESULT_DROPPED>()));
call_builtin_drop_2: VM_GO((s.CallBuiltin<2, VM_RESULT_DROPPED>()));
call_builtin_drop_3: VM_GO((s.CallBuiltin<3, VM_RESULT_DROPPED>()));
call_builtin_drop: VM_GO((s.CallBuiltin<-1, VM_RESULT_DROPPED>()));
// This is for `return f(x)`, where the ret word still follows the call in the code.
call_builtin_ret_0: VM_GO((s.CallBuiltin<0, VM_RESULT_RETURNED>()));
call_builtin_ret_1: VM_GO((s.CallBuiltin<1, VM_RESULT_RETURNED>()));
call_builtin_ret_2: VM_GO((s.CallBuiltin<2, VM_RESULT_RETURNED>()));
call_builtin_ret_3: VM_GO((s.CallBuiltin<3, VM_RESULT_RETURNED>()));
call_builtin_ret: VM_GO((s.CallBuiltin<-1, VM_RESULT_RETURNED>()));
call_real: VM_GO(s.CallReal());
op_ret: VM_GO(s.OpRet());
ret_value: VM_GO(s.RetValue());
ret_general: VM_GO(s.RetGeneral());
// The generator writes one and the same word for `exit` and for a `break` or `continue` outside
// any loop, so those end the run here too.
op_exit: VM_GO(s.OpExit());
fused_local_slot: VM_GO(s.FusedLocalSlot());
// Arguments are pushed last to first, which decides what may be lent. In f(s, g()) the call g() is
// over before s is read, so s is lent; in f(g(), s) it runs after the read and could store into s,
// so s is not.
local_lent: VM_GO(s.LentLocalSlot());
local_cell: VM_GO(s.LocalArrayCell());
fused_argument: VM_GO(s.FusedArgument());
fused_argument_alone: VM_GO(s.FusedArgumentAlone());
fused_argument_store: VM_GO(s.FusedArgumentStore());
// CodeGen::FormKind leaves this form only to add, sub and mul on two `.v` values whose result is
// not stored in a local; otherwise the form is removed and the plain words run.
fused_pair: VM_GO(s.FusedPair());
fused_argument_ret: VM_GO(s.FusedArgumentRet());
// Only add and mul arrive here, because the generator turns a subtraction round: `argument0 - 1`
// comes as an add with k = -1.
fused_argument_k: VM_GO(s.FusedArgumentK());
// The true instance is for `<` alone and the false one for the other five comparisons. For `if
// (argument0 < 2)` the generator writes a bf, so on_true is the word after the branch and on_false
// the branch's target.
fused_argument_branch: VM_GO(s.FusedArgumentBranch<false>());
fused_argument_lt_branch: VM_GO(s.FusedArgumentBranch<true>());
// One record covers a run of at least two whole constant cases, and a default ends the run. With
// cases 1, 2, default, 3 the first two are tested as one step, while 3 keeps its plain compare and
// branch.
fused_switch: VM_GO(s.FusedSwitch());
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
// s.bop already stands on this op when its fields are read: kBlockNext steps before it jumps, and
// kBlockOp jumps without a step. A handler that moved s.bop and then returned kBlockNext would
// skip an op.
block_load: VM_GO(s.BlockLoadReal(FrameLocalAt(s.run, s.bop->c, s.bop->a)));
// This differs from block_load only in where the value is looked up: through the run's variable
// cache, not in the frame. Both then share BlockLoadReal.
block_load_var: VM_GO(s.BlockLoadReal(s.vars.Find(s.run, static_cast<uint32_t>(s.bop->b), s.bop->a)));
block_load_array: VM_GO(s.BlockLoadArray());
block_mark: VM_GO(s.BlockMark());
// The template arguments are the first operator, the second (0 for none) and a flag. The `_set`
// and `bin2` labels pass true, the plain and `two` labels false, so block_bin2_add_mul and
// block_two_add_mul differ in the flag alone.
block_add: VM_GO((s.BlockArith<VM_ADD, 0, false>()));
block_sub: VM_GO((s.BlockArith<VM_SUB, 0, false>()));
block_mul: VM_GO((s.BlockArith<VM_MUL, 0, false>()));
block_div: VM_GO(s.BlockDiv());
block_mod: VM_GO(s.BlockMod());
// In the table the second operator changes fastest, over add, sub, mul: sub then mul stands at 1 *
// 3 + 2 = 5. The `two` group below keeps the same order.
block_bin2_add_add: VM_GO((s.BlockArith<VM_ADD, VM_ADD, true>()));
block_bin2_add_sub: VM_GO((s.BlockArith<VM_ADD, VM_SUB, true>()));
block_bin2_add_mul: VM_GO((s.BlockArith<VM_ADD, VM_MUL, true>()));
block_bin2_sub_add: VM_GO((s.BlockArith<VM_SUB, VM_ADD, true>()));
block_bin2_sub_sub: VM_GO((s.BlockArith<VM_SUB, VM_SUB, true>()));
block_bin2_sub_mul: VM_GO((s.BlockArith<VM_SUB, VM_MUL, true>()));
block_bin2_mul_add: VM_GO((s.BlockArith<VM_MUL, VM_ADD, true>()));
block_bin2_mul_sub: VM_GO((s.BlockArith<VM_MUL, VM_SUB, true>()));
block_bin2_mul_mul: VM_GO((s.BlockArith<VM_MUL, VM_MUL, true>()));
block_two_add_add: VM_GO((s.BlockArith<VM_ADD, VM_ADD, false>()));
block_two_add_sub: VM_GO((s.BlockArith<VM_ADD, VM_SUB, false>()));
block_two_add_mul: VM_GO((s.BlockArith<VM_ADD, VM_MUL, false>()));
block_two_sub_add: VM_GO((s.BlockArith<VM_SUB, VM_ADD, false>()));
block_two_sub_sub: VM_GO((s.BlockArith<VM_SUB, VM_SUB, false>()));
block_two_sub_mul: VM_GO((s.BlockArith<VM_SUB, VM_MUL, false>()));
block_two_mul_add: VM_GO((s.BlockArith<VM_MUL, VM_ADD, false>()));
block_two_mul_sub: VM_GO((s.BlockArith<VM_MUL, VM_SUB, false>()));
block_two_mul_mul: VM_GO((s.BlockArith<VM_MUL, VM_MUL, false>()));
block_mod_k: VM_GO(s.BlockModK());
// Each family of comparisons has the table order lt, le, eq, ne, ge, gt, here and in the jump,
// chain, step and `if` groups. A change to one entry's place has to be matched by the code that
// picks from it.
block_lt: VM_GO(s.BlockCompare<VM_SLT>());
block_le: VM_GO(s.BlockCompare<VM_SLE>());
block_eq: VM_GO(s.BlockCompare<VM_SEQ>());
block_ne: VM_GO(s.BlockCompare<VM_SNE>());
block_ge: VM_GO(s.BlockCompare<VM_SGE>());
block_gt: VM_GO(s.BlockCompare<VM_SGT>());
block_index: VM_GO(s.BlockIndex());
block_truth: VM_GO(s.BlockTruth());
// The first argument is false just for the `_k` labels. BlockPut below takes that flag second,
// with its `_on` flag first, so the two must not be mixed up.
block_get: VM_GO(s.BlockGet<true>());
block_get_k: VM_GO(s.BlockGet<false>());
block_get_set: VM_GO((s.BlockGet<true, true>()));
block_get_k_set: VM_GO((s.BlockGet<false, true>()));
block_get_add: VM_GO((s.BlockGet<true, false, VM_ADD>()));
block_get_sub: VM_GO((s.BlockGet<true, false, VM_SUB>()));
block_get2: VM_GO(s.BlockGet2());
block_put2: VM_GO(s.BlockPut2<false>());
block_put2_on: VM_GO(s.BlockPut2<true>());
block_update_add: VM_GO((s.BlockUpdate<VM_ADD, false>()));
block_update_sub: VM_GO((s.BlockUpdate<VM_SUB, false>()));
block_update_mul: VM_GO((s.BlockUpdate<VM_MUL, false>()));
block_update_div: VM_GO((s.BlockUpdate<VM_DIV, false>()));
block_update_on_add: VM_GO((s.BlockUpdate<VM_ADD, true>()));
block_update_on_sub: VM_GO((s.BlockUpdate<VM_SUB, true>()));
block_update_on_mul: VM_GO((s.BlockUpdate<VM_MUL, true>()));
block_update_on_div: VM_GO((s.BlockUpdate<VM_DIV, true>()));
// The 0 stands where the others name a comparison, as it does in BlockCompareJump for
// block_branch.
block_if_branch: VM_GO(s.BlockIf<0>());
block_if_jlt: VM_GO(s.BlockIf<VM_SLT>());
block_if_jle: VM_GO(s.BlockIf<VM_SLE>());
block_if_jeq: VM_GO(s.BlockIf<VM_SEQ>());
block_if_jne: VM_GO(s.BlockIf<VM_SNE>());
block_if_jge: VM_GO(s.BlockIf<VM_SGE>());
block_if_jgt: VM_GO(s.BlockIf<VM_SGT>());
block_argument: VM_GO(s.BlockArgument());
block_stack: VM_GO(s.BlockStack());
// For a returned computation the generator still writes the ret word, and the statement's `after`
// is that word.
block_return: VM_GO(s.BlockReturn());
block_store_on: VM_GO(s.BlockStore<true>());
block_chain: VM_GO(s.BlockChain());
block_put_on: VM_GO((s.BlockPut<true, true>()));
block_put_k_on: VM_GO((s.BlockPut<true, false>()));
block_add_set: VM_GO((s.BlockArith<VM_ADD, 0, true>()));
block_sub_set: VM_GO((s.BlockArith<VM_SUB, 0, true>()));
block_mul_set: VM_GO((s.BlockArith<VM_MUL, 0, true>()));
block_put_loop: VM_GO(s.BlockPutLoop());
block_sum_loop: VM_GO(s.BlockSumLoop());
block_add_get_set: VM_GO(s.BlockAddGetSet());
block_store: VM_GO(s.BlockStore<false>());
block_put: VM_GO((s.BlockPut<false, true>()));
block_put_k: VM_GO((s.BlockPut<false, false>()));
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
block_branch: VM_GO(s.BlockCompareJump<0>());
block_switch: VM_GO(s.BlockSwitch());
block_quotient: VM_GO(s.BlockQuotient());
// In a condition's last op the generator sets d to the place of the branch word and c to the
// branch's target, the latter only once every label is resolved.
block_jlt: VM_GO(s.BlockCompareJump<VM_SLT>());
block_jle: VM_GO(s.BlockCompareJump<VM_SLE>());
block_jeq: VM_GO(s.BlockCompareJump<VM_SEQ>());
block_jne: VM_GO(s.BlockCompareJump<VM_SNE>());
block_jge: VM_GO(s.BlockCompareJump<VM_SGE>());
block_jgt: VM_GO(s.BlockCompareJump<VM_SGT>());
block_jump: VM_GO(s.BlockJump());
block_went: VM_GO(s.BlockWent());
give_way: VM_GO(s.GiveWayNow());
}

#undef VM_GO
#undef VM_SLOW
#undef VM_ROOM
#undef VM_HANDLER

// Label addresses can be taken only inside the function that holds the labels, hence the call with
// a null run. The table is static, so the reference stays valid for the whole program.
const VMLabels& Labels() { return *Loop(nullptr, nullptr); }
}  // namespace vm

// The flag is copied at this call, so the process flags have to be set before it, and a later
// change shows only after another call.
void VM_Init() { g_codeState.vm.trace = Flags_Process().trace != 0; }
