// The byte-code generator: one walk of the folded code tree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Code.h"
#include "Core/Function.h"
#include "Code/CodeLex.h"
#include "Code/CodeTree.h"
#include "Code/VM.h"
#include "Core/VMCode.h"
#include "Code/VMDecode.h"
#include "Code/VMGenBlock.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kGenTypeStackSize = 1024;
// A plain variable's reference with its target in the word, not an instance's.
constexpr uint32_t kPlainShape = kVMVarNoIndex | kVMVarTargetInWord | kVMVarInstanceTarget;
constexpr uint32_t kPlainInWordRef = kVMVarNoIndex | kVMVarTargetInWord;
constexpr uint32_t kLocalInWord = static_cast<uint16_t>(TARGET_LOCAL);

struct CodeLabel {
  const char* name = "";
  int32_t offset = -1;
  std::vector<int32_t> patches;
  bool resolved = false;
  int32_t uses = 0;
};

int32_t GenSlotSize(uint8_t type) {
  switch (type) {
    case VMT_VAR: return 16;
    case VMT_DOUBLE:
    case VMT_LONG: return 8;
    default: return 4;
  }
}

class CodeGen {
 public:
  explicit CodeGen(CCode* code) : code_(code), out_(16) {}

  void Program(const CodeNode& root) {
    if (root.kind != NODE_BLOCK) return;
    for (const CodeNode& statement : root.children) Statement(statement);
  }

  void Expression(const CodeNode& root) {
    Expr(root);
    To(VMT_VAR);
    Pop();
  }

  // The debug records {code offset, source position} of the statements, one
  // per code offset, for the error report's line; null without code.
  VMBuffer* FinishDebug() const {
    if (lines_.empty()) return nullptr;
    const size_t bytes = lines_.size() * sizeof(uint32_t);
    auto* words = static_cast<uint32_t*>(MEM_ALLOC(bytes, 0));
    if (words == nullptr) return nullptr;
    std::memcpy(words, lines_.data(), bytes);
    return new VMBuffer(words, static_cast<int32_t>(bytes), true);
  }

  // The code buffer, or null when nothing was written.
  VMBuffer* Finish() {
    out_.Finish();
    if (out_.size == 0 || out_.Overflowed()) return nullptr;
    auto* buffer = new VMBuffer(out_.data, out_.size, true);
    FinishBlocks();
    if (!forms_.at.empty() || !forms_.blocks.empty() || !forms_.jumps.empty() || !forms_.operands.empty()) {
      ResolveForms();
      buffer->forms = std::make_shared<const vm::VMForms>(std::move(forms_));
    }
    out_.data = nullptr;  // the new buffer owns the block now
    out_.owned = false;
    return buffer;
  }

 private:
  // ---- Type stack ----
  void Push(uint8_t type) {
    if (types_.size() < static_cast<size_t>(kGenTypeStackSize)) types_.push_back(type);
  }
  uint8_t Pop() {
    if (types_.empty()) return static_cast<uint8_t>(VMT_IMMEDIATE);
    const uint8_t t = types_.back();
    types_.pop_back();
    return t;
  }

  // ---- Emitting ----
  static uint32_t OneType(uint8_t op, uint8_t type) {
    return static_cast<uint32_t>(op) << 24 | static_cast<uint32_t>(type) << 16;
  }
  static uint32_t TwoTypes(uint8_t op, uint8_t left, uint8_t right) {
    return static_cast<uint32_t>(op) << 24 | static_cast<uint32_t>(left) << 20 | static_cast<uint32_t>(right) << 16;
  }
  void Word(uint32_t w) { out_.Emit({w}); }
  int32_t Here() const { return out_.WriteOffset() / 4; }

  // ---- Sites: the forms the VM runs as one step, noted where they are written ----
  // A block statement written from `start` up to here: a store's, or a
  // condition's whose branch to `target` is the next word.
  void AddBlock(vm::VMBlockStatement record, int32_t start, CodeLabel* target) {
    record.pc = start;
    if (record.stack_in > 0) {
      // Past the statement's last call, whose result it takes from the stack
      // (the call hands it on to no operator).
      record.pc = call_end_;
      auto& at = forms_.operand_at;
      at.erase(std::remove_if(at.begin() + call_records_, at.end(), [this](const auto& r) { return r.first == call_at_; }),
               at.end());
    }
    if (target == nullptr) {
      record.after = Here();
      record.ops.back().c = Here();
    } else {
      record.ops.back().d = Here();
      block_targets_.push_back({forms_.blocks.size(), target});
    }
    forms_.blocks.push_back(std::move(record));
  }

  // The block statements' branch targets, now that every label is resolved,
  // the statements in the order of their words, and the `b` words.
  void FinishBlocks() {
    for (const auto& [index, label] : block_targets_) {
      if (label->resolved) forms_.blocks[index].ops.back().c = label->offset / 4;
      else forms_.blocks[index].ops.clear();  // (every label is resolved by the end)
    }
    std::vector<vm::VMBlockStatement>& blocks = forms_.blocks;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](const vm::VMBlockStatement& b) { return b.ops.empty(); }),
                 blocks.end());
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const vm::VMBlockStatement& a, const vm::VMBlockStatement& b) { return a.pc < b.pc; });
    for (const auto& [at, label] : jumps_)
      if (label->resolved) forms_.jumps.push_back({at, label->offset / 4});
  }


  static bool IsAddSubMul(uint8_t op) { return op == VM_ADD || op == VM_SUB || op == VM_MUL; }

  // An operator word; add, sub or mul on two `.v` values runs as a form of its
  // own unless its result is stored (see FormKind).
  void Operator(uint8_t opcode, uint8_t left, uint8_t right) {
    int32_t pair = -1;
    if (left == VMT_VAR && right == VMT_VAR && IsAddSubMul(opcode)) {
      vm::VMFused f;
      f.op = opcode;
      pair = Fused(vm::FORM_PAIR, f);
    }
    tail_op_at_ = Here();
    Word(TwoTypes(opcode, left, right));
    tail_at_ = Here();
    tail_record_ = -1;
    Operated(pair);
  }

  // ---- Operand records (VMOperand): what follows a read that hands on its real, and an operator's tail ----
  int32_t OperandRecord(int32_t at) {
    forms_.operands.emplace_back();
    const auto index = static_cast<int32_t>(forms_.operands.size() - 1);
    forms_.operand_at.emplace_back(at, index);
    return index;
  }
  vm::VMOperand& Operand(int32_t i) { return forms_.operands[static_cast<size_t>(i)]; }
  void RealRead(int32_t at) {
    real_read_at_ = at;
    real_read_end_ = Here();
  }
  // The last word of a read that hands on its real, when it was the last written; else -1.
  int32_t RealReadJustWritten() const { return real_read_end_ == Here() ? real_read_at_ : -1; }
  // The record of the operator just written (made if need be), -1 when it is not the last word.
  int32_t TailRecord() {
    if (tail_at_ != Here()) return -1;
    if (tail_record_ < 0) tail_record_ = OperandRecord(tail_op_at_);
    return tail_record_;
  }
  void StoreTail(int32_t record, uint8_t kind, int32_t store_at) {
    if (record < 0) return;
    vm::VMOperand& o = Operand(record);
    o.tail = kind;
    o.store = out_.WordAt(store_at * 4);
    o.store_ref = out_.WordAt(store_at * 4 + 4);
    o.after = Here();
  }

  // A read that hands on its real (its last word at left_at), a right operand
  // written alone in [right_at, right_end) and the operator just written after
  // it: their record at the read's last word (see PushedReal), which is also
  // the operator's. A string added to a string local waits for its store.
  void OperandForm(int32_t left_at, uint8_t left_type, const CodeNode& right, int32_t right_at, int32_t right_end,
                   uint8_t opcode) {
    const int32_t length = right_end - right_at;
    if (left_at < 0 || left_type != VMT_VAR || right_end != Here() - 1 || length <= 0) return;
    const int32_t record = TailRecord();
    if (record < 0) return;
    const uint32_t w = out_.WordAt(right_at * 4);
    const uint32_t operand = length > 1 ? out_.WordAt(right_at * 4 + 4) : 0;
    const uint32_t left = out_.WordAt(left_at * 4);
    const bool left_local = VM_Op(left) == VM_PUSHLOC;
    if (right.kind == NODE_CONSTANT && right.value.IsString()) {
      if (opcode == VM_ADD && left_local && w >> 16 == (static_cast<uint32_t>(VM_PUSH) << 8 | VMT_STRING)) {
        text_record_ = record;
        text_ref_ = operand;
        text_left_at_ = left_at;
      }
      return;
    }
    const bool arithmetic = opcode == VM_ADD || opcode == VM_SUB || opcode == VM_MUL || opcode == VM_DIV ||
                            opcode == VM_MOD || opcode == VM_REM || (opcode >= VM_SLT && opcode <= VM_SGT);
    if (!arithmetic) return;
    vm::VMOperand& o = Operand(record);
    if (right.kind == NODE_CONSTANT) {
      const uint32_t high = w >> 16;
      if (high != 0xC00Fu && high != 0xC002u && high != 0xC000u) return;  // push.e, push.i, push.d
      o.right = vm::OPERAND_CONSTANT;
      o.k = right.value.Real();
    } else if (right.kind == NODE_PLAIN_VARIABLE && length == 2 && VM_Op(w) == VM_PUSHLOC) {
      o.right = vm::OPERAND_SLOT;
    } else if (right.kind == NODE_PLAIN_VARIABLE && length == 2 && w >> 16 == 0xC005u &&
               (operand & kPlainShape) == kPlainInWordRef && (w & 0xFFFFu) != kLocalInWord) {
      o.right = vm::OPERAND_VAR;
    } else {
      return;
    }
    o.word = w;
    o.ref = operand;
    o.op = opcode;
    o.next = Here();
    forms_.operand_at.emplace_back(left_at, record);
    // The read goes on into the record: no longer alone.
    if (VM_IsLocalAlone(left)) out_.ClearBits(left_at * 4, kVMLocalAlone);
    if (argument_form_ >= 0 && forms_.at[static_cast<size_t>(argument_form_)].pc == left_at &&
        forms_.at[static_cast<size_t>(argument_form_)].kind == vm::FORM_ARGUMENT_ALONE)
      ArgumentTakenAs(vm::FORM_ARGUMENT);
  }

  // An argument on the left, a whole constant (not a zero divisor) on the right.
  static bool OperandsFused(const CodeNode& left, const CodeNode& right, uint8_t opcode) {
    const bool fusable = opcode == VM_ADD || opcode == VM_SUB || opcode == VM_MUL || opcode == VM_DIV ||
                         opcode == VM_MOD || (opcode >= VM_SLT && opcode <= VM_SGT);
    if (!fusable || !IsArgument(left)) return false;
    double k = 0.0;
    return WholeConstant(right, &k) && !((opcode == VM_DIV || opcode == VM_MOD) && k == 0.0);
  }

  // ---- Forms: the sequences the VM runs as one step, recorded as they are written ----
  int32_t Form(uint8_t kind, int32_t index) {
    forms_.at.push_back({Here(), kind, index});
    return static_cast<int32_t>(forms_.at.size() - 1);
  }

  int32_t Fused(uint8_t kind, const vm::VMFused& f) {
    forms_.fused.push_back(f);
    const auto index = static_cast<int32_t>(forms_.fused.size() - 1);
    Form(kind, index);
    return index;
  }

  // The record of `left op right` at the left's read (see OperandsFused), -1
  // for none. Its kind waits for its tail (FormKind).
  int32_t ExprForm(const CodeNode& left, const CodeNode& right, uint8_t opcode) {
    if (!OperandsFused(left, right, opcode)) return -1;
    vm::VMFused f;
    WholeConstant(right, &f.k);
    f.a = vm::ArgumentOf(left.op);
    f.op = opcode;
    return Fused(vm::FORM_ARGUMENT_K, f);
  }

  // A form's operator is written: what the words right after it do with the
  // result (a store, a branch, a call, a return) joins it.
  void Operated(int32_t fused) {
    if (fused < 0) return;
    forms_.fused[static_cast<size_t>(fused)].next = Here();
    open_ = fused;
    open_at_ = Here();
  }

  // A script argument's read: pushed alone, unless what comes after makes it
  // more; none where an operator's form on it starts at the same word.
  void ArgumentForm(const CodeNode& node) {
    const bool taken = !forms_.at.empty() && forms_.at.back().pc == Here();
    argument_form_ = taken ? -1 : Form(vm::FORM_ARGUMENT_ALONE, vm::ArgumentOf(node.op));
    argument_end_ = -1;
  }
  // The argument read just written, when the word about to be written is the next.
  bool ArgumentJustRead() const { return argument_form_ >= 0 && argument_end_ == Here(); }
  void ArgumentTakenAs(uint8_t kind) { forms_.at[static_cast<size_t>(argument_form_)].kind = kind; }
  // The argument just read is stored into a local: a record of its own, whose
  // store the caller fills in.
  int32_t ArgumentStored() {
    vm::VMFormAt& at = forms_.at[static_cast<size_t>(argument_form_)];
    vm::VMFused f;
    f.a = at.index;
    forms_.fused.push_back(f);
    at.kind = vm::FORM_ARGUMENT_STORE;
    at.index = static_cast<int32_t>(forms_.fused.size() - 1);
    return at.index;
  }

  // An operator form's handler, now that its tail is known: a script argument
  // and a constant (`argument0 - 1`, `argument0 < 2` and its branch) have
  // handlers of their own, for a script's calls and its base case, and so has
  // add, sub or mul on the two values on top whose result is not stored. Any
  // other is the operand records' (the argument's read hands its real on to
  // them), FORM_COUNT for none.
  void FormKind(vm::VMFormAt* at) {
    vm::VMFused& f = forms_.fused[static_cast<size_t>(at->index)];
    const bool arithmetic = IsAddSubMul(f.op);
    if (f.a >= 0 && f.branch != 0) {
      at->kind = f.op == VM_SLT ? vm::FORM_ARGUMENT_LT_BRANCH : vm::FORM_ARGUMENT_BRANCH;
    } else if (f.a >= 0 && f.store < 0 && arithmetic) {
      at->kind = vm::FORM_ARGUMENT_K;
      // x - k is x + (-k) to the last bit: one operator fewer to tell apart.
      if (f.op == VM_SUB) {
        f.op = VM_ADD;
        f.k = -f.k;
      }
    } else if (f.a >= 0) {
      at->kind = vm::FORM_ARGUMENT;
      at->index = f.a;
    } else {
      at->kind = f.store < 0 && arithmetic ? vm::FORM_PAIR : vm::FORM_COUNT;
    }
  }

  // Branch targets and a switch's way on, once every label is resolved: the
  // generator's own branch words give them.
  void ResolveForms() {
    auto target = [this](int32_t branch_pc) { return branch_pc + VM_BranchDistance(out_.WordAt(branch_pc * 4)); };
    for (vm::VMFused& f : forms_.fused) {
      if (f.branch == 0) continue;
      f.target = target(f.branch_pc);
      f.on_true = f.branch == VM_BT ? f.target : f.next;
      f.on_false = f.branch == VM_BT ? f.next : f.target;
    }
    // An argument's test whose branch leads to the argument's return (a base case) runs it too.
    std::unordered_map<int32_t, int32_t> returned;  // word -> the argument returned there
    for (vm::VMFormAt& at : forms_.at) {
      if (at.kind == vm::FORM_ARGUMENT_K || at.kind == vm::FORM_PAIR) FormKind(&at);
      if (at.kind == vm::FORM_ARGUMENT_RET) returned.emplace(at.pc, at.index);
    }
    std::erase_if(forms_.at, [](const vm::VMFormAt& at) { return at.kind == vm::FORM_COUNT; });
    for (const vm::VMFormAt& at : forms_.at) {
      if (at.kind != vm::FORM_ARGUMENT_BRANCH && at.kind != vm::FORM_ARGUMENT_LT_BRANCH) continue;
      vm::VMFused& f = forms_.fused[static_cast<size_t>(at.index)];
      for (const int32_t to : {f.on_true, f.on_false})
        if (auto found = returned.find(to); found != returned.end() && found->second == f.a) f.ret_at = to;
    }
    for (vm::VMCaseTest& test : forms_.case_tests) test.target = target(test.target);
    for (vm::VMOperand& o : forms_.operands)
      if (o.tail == vm::TAIL_BRANCH) o.target = target(o.target);
  }

  // Where two or more tests of whole constants follow in a row (no default
  // between), the switch's tests from the first run as one (see VMSwitch). `tests`
  // holds each case's test (by child) as {its first word, its branch's}.
  void SwitchForms(const CodeNode& node, const std::vector<std::pair<int32_t, int32_t>>& tests) {
    double k = 0.0;
    for (size_t i = 1; i < node.children.size(); ++i) {
      if (node.children[i].kind != NODE_CONSTANT_CASE || !WholeConstant(node.children[i].children[0], &k)) continue;
      vm::VMSwitch s;
      s.local = static_cast<int32_t>(static_cast<uint32_t>(node.children[0].op) & kVMVarIdMask);
      s.tests_at = static_cast<int32_t>(forms_.case_tests.size());
      // One record for the run: its later tests are reached only through its first.
      const size_t first = i;
      for (; i < node.children.size(); ++i) {
        const CodeNode& child = node.children[i];
        if (child.kind == NODE_DEFAULT) break;
        if (child.kind != NODE_CONSTANT_CASE) continue;
        if (!WholeConstant(child.children[0], &k)) break;
        forms_.case_tests.push_back({k, tests[i].second});  // the branch's word until resolved
        s.after = tests[i].second + 1;
        ++s.count;
      }
      if (s.count < 2) {
        forms_.case_tests.resize(static_cast<size_t>(s.tests_at));
        continue;
      }
      forms_.switches.push_back(s);
      forms_.at.push_back({tests[first].first, vm::FORM_SWITCH, static_cast<int32_t>(forms_.switches.size() - 1)});
    }
  }

  // Converts the value on top to type t.
  void To(uint8_t t) {
    const uint8_t s = Pop();
    // A local read converted to an index is the conversion's to run (its own handler looks back).
    if (s == VMT_VAR && t == VMT_INT && alone_at_ >= 0 && alone_at_ == Here() - 2)
      out_.ClearBits(alone_at_ * 4, kVMLocalAlone);
    if (s == VMT_VAR && t == VMT_INT && ArgumentJustRead()) ArgumentTakenAs(vm::FORM_ARGUMENT);
    if (s == VMT_VAR && t == VMT_INT) {
      // A read that hands on its real converts it itself (see OPERAND_INDEX).
      conv_at_ = Here();
      conv_record_ = -1;
      if (const int32_t left_at = RealReadJustWritten(); left_at >= 0) {
        conv_record_ = OperandRecord(left_at);
        Operand(conv_record_).right = vm::OPERAND_INDEX;
        Operand(conv_record_).next = Here() + 1;
      }
    }
    if (s != t) Word(TwoTypes(VM_CONV, t, s));
    Push(t);
  }

  // An index check about to be written: right after the index's conversion,
  // the conversion runs it when it passes.
  void CheckAfterConversion() {
    if (conv_at_ < 0 || conv_at_ != Here() - 1) return;
    if (conv_record_ < 0) conv_record_ = OperandRecord(conv_at_);
    else forms_.operand_at.emplace_back(conv_at_, conv_record_);
    Operand(conv_record_).checked = true;
  }

  void PushInt(int32_t value) {
    if (value >= -32768 && value <= 32767) {
      Word(OneType(VM_PUSH, VMT_IMMEDIATE) | (static_cast<uint32_t>(value) & 0xFFFFu));
    } else {
      Word(OneType(VM_PUSH, VMT_INT));
      out_.EmitInt(value);
    }
  }

  void Branch(uint8_t op, CodeLabel* label) {
    const int32_t at = out_.WriteOffset();
    if (op == VM_B) jumps_.push_back({at / 4, label});
    if (op == VM_BT || op == VM_BF) {
      // A truth an operator gives, branched on: the operator's tail.
      if (const int32_t t = TailRecord(); t >= 0) {
        Operand(t).tail = vm::TAIL_BRANCH;
        Operand(t).branch = op;
        Operand(t).target = Here();  // the branch's word until resolved
        Operand(t).after = Here() + 1;
      }
      if (open_at_ == Here() && forms_.fused[static_cast<size_t>(open_)].op >= VM_SLT &&
          forms_.fused[static_cast<size_t>(open_)].op <= VM_SGT) {
        vm::VMFused& f = forms_.fused[static_cast<size_t>(open_)];
        f.branch = op;
        f.branch_pc = Here();
        f.next = Here() + 1;
      }
    }
    if (label->resolved) {
      Word(static_cast<uint32_t>(op) << 24 | (static_cast<uint32_t>((label->offset - at) / 4) & 0x00FFFFFFu));
    } else {
      Word(static_cast<uint32_t>(op) << 24);
      label->patches.push_back(at);
    }
  }

  void Resolve(CodeLabel* label) {
    label->offset = out_.WriteOffset();
    label->resolved = true;
    for (int32_t at : label->patches) out_.PatchDistance(at, (label->offset - at) / 4);
    label->patches.clear();
  }

  CodeLabel* NewLabel(const char* name) {
    labels_.push_back(std::make_unique<CodeLabel>());
    labels_.back()->name = name;
    return labels_.back().get();
  }

  // ---- Expressions ----
  void Constant(const CodeNode& node) {
    if (node.value.IsString()) {
      code_->vm_strings.emplace_back(node.value.Text());
      Word(OneType(VM_PUSH, VMT_STRING));
      out_.EmitInt(static_cast<int32_t>(code_->vm_strings.size() - 1));
      Push(VMT_STRING);
      return;
    }
    const double d = node.value.Real();
    const int64_t n = Real_ToInt64(d);
    if (d != static_cast<double>(n) || n == INT64_MIN) {
      Word(OneType(VM_PUSH, VMT_DOUBLE));
      out_.EmitDouble(d);
      Push(VMT_DOUBLE);
    } else if (n >= INT32_MIN && n <= INT32_MAX) {
      PushInt(static_cast<int32_t>(n));
      Push(VMT_INT);
    } else {
      Word(OneType(VM_PUSH, VMT_LONG));
      out_.EmitLong(n);
      Push(VMT_LONG);
    }
  }

  // Whether evaluating node runs no code of its own: its calls (if any) are of
  // built-ins that only read their arguments and make their results.
  static bool RunsNoCode(const CodeNode& node) {
    return !AnyNode(node, [](const CodeNode& n) {
      if (n.kind != NODE_CALL) return false;
      const FunctionEntry* entry = n.op >= 0 && n.op < kScriptIdBase ? Function_Entry(n.op) : nullptr;
      return entry == nullptr || entry->reach == BuiltinReach::kAnything;
    });
  }

  // use: what the word after the call does with its result (kVMCallResultKnown).
  void Call(const CodeNode& node, VMCallUse use = VM_RESULT_USED) {
    const int32_t argc = node.count();
    // A built-in that only reads its arguments may be lent a local's text: the
    // arguments are pushed last to first, and one whose later arguments hold
    // no call has nothing run between its read and the call that could store
    // into a local.
    const FunctionEntry* entry = node.op >= 0 && node.op < kScriptIdBase ? Function_Entry(node.op) : nullptr;
    const bool lends = entry != nullptr && entry->reach != BuiltinReach::kAnything;
    for (int32_t i = argc - 1; i >= 0; --i) {
      const CodeNode& arg = node.children[static_cast<size_t>(i)];
      if (lends && IsLocal(arg)) {
        bool quiet = true;
        for (int32_t j = 0; j < i && quiet; ++j) quiet = !HasCall(node.children[static_cast<size_t>(j)]);
        ReadVariable(arg, quiet);
      } else {
        Expr(arg);
      }
      To(VMT_VAR);
    }
    // A script call of one value an operator form gives: the form makes the call.
    if (argc == 1 && open_at_ == Here() &&
        static_cast<uint32_t>(node.op) - static_cast<uint32_t>(kScriptIdBase) <
            static_cast<uint32_t>(kExtensionIdBase - kScriptIdBase)) {
      forms_.fused[static_cast<size_t>(open_)].call = true;
      forms_.fused[static_cast<size_t>(open_)].call_index = node.op - kScriptIdBase;
    }
    // (A count the call cannot pass, which the word reports when it runs, is written as it stands.)
    const uint32_t known = argc > kCodeArgumentCount         ? 0u
                           : use == VM_RESULT_DROPPED    ? kVMCallResultKnown
                           : use == VM_RESULT_RETURNED ? kVMCallResultKnown | kVMCallResultReturned
                                                       : 0u;
    call_at_ = Here();
    call_records_ = static_cast<std::ptrdiff_t>(forms_.operand_at.size());
    Word(OneType(VM_CALL, VMT_INT) | (static_cast<uint32_t>(argc) & 0xFFFFu) | known);
    out_.EmitInt(node.op);
    call_end_ = Here();
    // A built-in's result hands on its real (see CallBuiltin).
    if (node.op >= 0 && node.op < kScriptIdBase) RealRead(call_at_);
    for (int32_t i = 0; i < argc; ++i) Pop();
    Push(VMT_VAR);
  }

  static bool InRangeConstant(const CodeNode& node) {
    if (node.kind != NODE_CONSTANT || node.value.IsString()) return false;
    const double d = node.value.Real();
    return d > -1.0 && d < static_cast<double>(kArrayRowStride);
  }

  // One array index as an `.i`, checked to lie in 0..31999 unless it is a
  // constant that does: a row or column outside it would address another cell
  // of the combined index (or, at -1, the whole value). A read's check only
  // marks the index for the fast paths; the read reports a failed index.
  void Index(const CodeNode& node, bool read) {
    Expr(node);
    To(VMT_INT);
    if (InRangeConstant(node)) return;
    CheckAfterConversion();
    Word(OneType(VM_BREAK, VMT_IMMEDIATE) | (read ? kVMBreakReadIndexCheck : kVMBreakIndexCheck));
  }

  // The variable reference and word bits of a variable node; pushes its target
  // and index when they do not go in the word. Returns the reference. With
  // `element` given, an element access the element words reach pushes only
  // its indices (the column as `.i` when `int_column`) and sets *element.
  uint32_t Address(const CodeNode& node, uint32_t* word_bits, bool* element = nullptr, bool int_column = false,
                   bool read = false) {
    uint32_t ref = static_cast<uint32_t>(node.op) & kVMVarIdMask;
    *word_bits = 0;
    if (element != nullptr) *element = false;
    if (node.kind == NODE_PLAIN_VARIABLE) {
      ref |= kVMVarNoIndex;
      if (TargetInWord(node.target)) {
        ref |= kVMVarTargetInWord;
        int32_t t = node.target;
        if (t >= kInstanceIdBase) {
          ref |= kVMVarInstanceTarget;
          t -= kInstanceIdBase;
        }
        *word_bits = static_cast<uint32_t>(t) & 0xFFFFu;
      } else {
        PushInt(node.target);  // (the store word takes it: nothing for the type stack)
      }
      return ref;
    }
    if (element != nullptr && (ElementAccess(node) || (int_column && CompoundElement(node)))) {
      *element = true;
      const auto target = static_cast<int32_t>(node.children[0].value.Real());
      *word_bits = static_cast<uint32_t>(target) & 0xFFu;
      // The row is converted and checked before the column is computed, as
      // each index is in order; the column is the element word's to check.
      if (node.count() == 3) {
        Index(node.children[1], read);
        Pop();
        *word_bits |= kVMElementRow;
      }
      Expr(node.children.back());
      uint8_t t = types_.empty() ? static_cast<uint8_t>(VMT_IMMEDIATE) : types_.back();
      if (t != VMT_INT && (t != VMT_VAR || int_column)) {
        To(VMT_INT);
        t = VMT_INT;
      }
      // A compound's copy of the column is read before the store's word would
      // check it: checked here, as the row is.
      if (int_column && !InRangeConstant(node.children.back())) {
        CheckAfterConversion();
        Word(OneType(VM_BREAK, VMT_IMMEDIATE) | kVMBreakIndexCheck);
      }
      Pop();
      if (t == VMT_VAR) *word_bits |= kVMElementColumnVar;
      return ref;
    }
    Expr(node.children[0]);
    To(VMT_INT);
    Pop();
    const int32_t indices = node.count() - 1;
    if (indices <= 0) {
      ref |= kVMVarNoIndex;
      return ref;
    }
    Index(node.children[1], read);
    if (indices >= 2) {
      Word(OneType(VM_PUSH, VMT_INT));
      out_.EmitInt(kArrayRowStride);
      Word(TwoTypes(VM_MUL, VMT_INT, VMT_INT));
      Index(node.children[2], read);
      Pop();
      Word(TwoTypes(VM_ADD, VMT_INT, VMT_INT));
    }
    Pop();
    return ref;
  }

  // A `var` local read or written by its slot: each local of the code gets the
  // next number on its first use. (Past the word's 16 bits the plain words stay.)
  static constexpr int32_t kMaxSlots = 32768;
  bool SlotOf(const CodeNode& node, uint32_t* slot, uint32_t* ref) {
    if (node.kind != NODE_PLAIN_VARIABLE || node.target != TARGET_LOCAL) return false;
    auto found = slots_.find(node.op);
    if (found == slots_.end()) {
      if (static_cast<int32_t>(slots_.size()) >= kMaxSlots) return false;
      found = slots_.emplace(node.op, static_cast<int32_t>(slots_.size())).first;
    }
    *slot = static_cast<uint32_t>(found->second);
    *ref = (static_cast<uint32_t>(node.op) & kVMVarIdMask) | kVMVarNoIndex | kVMVarTargetInWord;
    return true;
  }

  // A local array's cell by a local index, its words from start to the
  // array's push or pop at `at`: its record at the target's push (OPERAND_CELL).
  void CellRecord(const CodeNode& node, int32_t start, int32_t at) {
    if (node.kind != NODE_VARIABLE || node.count() != 2 || !IsConstantTarget(node.children[0], TARGET_LOCAL) ||
        !IsLocal(node.children[1]) || VM_Op(out_.WordAt(start * 4 + 4)) != VM_PUSHLOC)
      return;
    vm::VMOperand& o = Operand(OperandRecord(start));
    o.right = vm::OPERAND_CELL;
    o.word = out_.WordAt(start * 4 + 4);
    o.ref = out_.WordAt(start * 4 + 8);
    o.store = out_.WordAt(at * 4);
    o.store_ref = out_.WordAt(at * 4 + 4);
    o.next = at + 2;
  }

  void ReadVariable(const CodeNode& node, bool lent = false) {
    uint32_t slot = 0, local = 0;
    const bool argument = IsArgument(node);
    if (argument) ArgumentForm(node);
    if (SlotOf(node, &slot, &local)) {
      alone_at_ = Here();
      Word(OneType(VM_PUSHLOC, VMT_VAR) | kVMLocalAlone | (lent ? kVMLocalLent : 0u) | slot);
      out_.EmitInt(static_cast<int32_t>(local));
      Push(VMT_VAR);
      RealRead(alone_at_);
      return;
    }
    uint32_t bits = 0;
    bool element = false;
    const int32_t start = Here();
    const uint32_t ref = Address(node, &bits, &element, false, true);
    const int32_t at = Here();
    Word(OneType(element ? VM_PUSHEL : VM_PUSH, VMT_VAR) | bits);
    out_.EmitInt(static_cast<int32_t>(ref));
    CellRecord(node, start, at);
    Push(VMT_VAR);
    // (An element a plain push reads with its indices on the stack pushes its real itself.)
    if (element || node.kind == NODE_PLAIN_VARIABLE) RealRead(at);
    if (argument) argument_end_ = Here();
  }

  void Store(const CodeNode& variable, uint8_t value_type) {
    uint32_t slot = 0, local = 0;
    // An operator form's result stored into a local: the form stores it.
    std::vector<int32_t> storing;
    if (value_type == VMT_VAR && IsLocal(variable) && open_at_ == Here()) storing.push_back(open_);
    if (value_type == VMT_VAR && ArgumentJustRead() && SlotOf(variable, &slot, &local))
      storing.push_back(ArgumentStored());
    for (const int32_t i : storing)
      forms_.fused[static_cast<size_t>(i)].store = static_cast<int32_t>(static_cast<uint32_t>(variable.op) & kVMVarIdMask);
    // An operator's result stored into a local or a plain variable of self or
    // a global: the operator's tail.
    uint8_t tail_kind = vm::TAIL_PUSH;
    if (value_type == VMT_VAR && variable.kind == NODE_PLAIN_VARIABLE && TargetInWord(variable.target) &&
        variable.target < kInstanceIdBase)
      tail_kind = variable.target != TARGET_LOCAL ? vm::TAIL_VAR : SlotOf(variable, &slot, &local) ? vm::TAIL_SLOT : vm::TAIL_PUSH;
    const int32_t tail = tail_kind != vm::TAIL_PUSH ? TailRecord() : -1;
    const int32_t store_at = Here();
    if (SlotOf(variable, &slot, &local)) {
      Word(TwoTypes(VM_POPLOC, value_type, VMT_VAR) | slot);
      out_.EmitInt(static_cast<int32_t>(local));
    } else {
      uint32_t bits = 0;
      bool element = false;
      const uint32_t ref = Address(variable, &bits, &element);
      Word(TwoTypes(element ? VM_POPEL : VM_POP, value_type, VMT_VAR) | bits);
      out_.EmitInt(static_cast<int32_t>(ref));
      CellRecord(variable, store_at, Here() - 2);
    }
    for (const int32_t i : storing) forms_.fused[static_cast<size_t>(i)].next = Here();
    StoreTail(tail, tail_kind, store_at);
    // `s = s + "text"` back into the string local s: the text goes on its end (see OPERAND_TEXT).
    if (tail >= 0 && tail == text_record_ && tail_kind != vm::TAIL_VAR &&
        (out_.WordAt(text_left_at_ * 4 + 4) & kVMVarIdMask) == (Operand(tail).store_ref & kVMVarIdMask)) {
      Operand(tail).right = vm::OPERAND_TEXT;
      Operand(tail).ref = text_ref_;
      forms_.operand_at.emplace_back(text_left_at_, tail);
    }
  }

  void Unary(const CodeNode& node) {
    Expr(node.children[0]);
    uint8_t t = types_.empty() ? static_cast<uint8_t>(VMT_IMMEDIATE) : types_.back();
    switch (node.op) {
      case TOKEN_NOT:
        if (t == VMT_DOUBLE || t == VMT_FLOAT || t == VMT_INT || t == VMT_LONG || t == VMT_VAR) To(VMT_BOOL);
        t = types_.back();
        Word(TwoTypes(VM_NOT, 0, t));
        break;
      case TOKEN_MINUS: Word(TwoTypes(VM_NEG, 0, t)); break;
      case TOKEN_BIT_NOT:
        if (t == VMT_DOUBLE || t == VMT_FLOAT || t == VMT_VAR) To(VMT_INT);
        t = types_.back();
        Word(TwoTypes(VM_NOT, 0, t));
        break;
      default: break;
    }
  }

  // The operand conversion a binary operator's token asks for.
  void OperandConversion(int32_t op) {
    switch (op) {
      case TOKEN_AND:
      case TOKEN_OR:
      case TOKEN_XOR: To(VMT_BOOL); break;
      case TOKEN_PLUS:
      case TOKEN_MINUS:
      case TOKEN_TIMES:
      case TOKEN_DIVIDE:
      case TOKEN_DIV:
      case TOKEN_MOD:
        if (!types_.empty() && types_.back() == VMT_BOOL) To(VMT_INT);
        break;
      case TOKEN_BIT_OR:
      case TOKEN_BIT_AND:
      case TOKEN_BIT_XOR:
      case TOKEN_SHIFT_LEFT:
      case TOKEN_SHIFT_RIGHT: To(VMT_INT); break;
      default: break;
    }
  }

  static uint8_t Wider(uint8_t left, uint8_t right) {
    return GenSlotSize(left) < GenSlotSize(right) ? right : left;
  }

  static bool IsInteger(uint8_t t) { return t == VMT_INT || t == VMT_LONG || t == VMT_BOOL; }

  void Binary(const CodeNode& node) {
    const uint8_t opcode = BinaryOpcode(node.op);
    const int32_t expr = ExprForm(node.children[0], node.children[1], opcode);
    Expr(node.children[0]);
    OperandConversion(node.op);
    const int32_t left_at = RealReadJustWritten();
    const int32_t right_at = Here();
    Expr(node.children[1]);
    OperandConversion(node.op);
    // `/` divides as reals even when both sides are integers: (k & 3) / 8 is 0.25.
    if (node.op == TOKEN_DIVIDE && types_.size() >= 2 && IsInteger(types_.back()) &&
        IsInteger(types_[types_.size() - 2]))
      To(VMT_DOUBLE);
    const int32_t right_end = Here();
    const uint8_t r = Pop();
    const uint8_t l = Pop();
    Operator(opcode, l, r);
    OperandForm(left_at, l, node.children[1], right_at, right_end, opcode);
    Operated(expr);
    Push(IsComparison(opcode) ? static_cast<uint8_t>(VMT_BOOL) : Wider(l, r));
  }

  void Expr(const CodeNode& node) {
    switch (node.kind) {
      case NODE_CONSTANT: Constant(node); break;
      case NODE_CALL: Call(node); break;
      case NODE_VARIABLE:
      case NODE_PLAIN_VARIABLE: ReadVariable(node); break;
      case NODE_UNARY: Unary(node); break;
      case NODE_BINARY: Binary(node); break;
      default:
        // Nothing else is an expression after parsing; keep the stack balanced.
        PushInt(0);
        Push(VMT_INT);
        break;
    }
  }

  // ---- Statements ----
  // The conversion of a compound assignment's value for its operator.
  void CompoundOperand(uint8_t opcode) {
    const uint8_t t = types_.empty() ? static_cast<uint8_t>(VMT_IMMEDIATE) : types_.back();
    if (opcode == VM_OR || opcode == VM_AND || opcode == VM_XOR) {
      if (t != VMT_INT && t != VMT_LONG) To(VMT_INT);
    } else if (t == VMT_BOOL) {
      To(VMT_INT);
    }
  }

  // A compound's value and its operator on the target's value just read
  // (the read's last word at left_at when it hands on its real, else -1).
  void CompoundOperator(const CodeNode& value, uint8_t opcode, int32_t left_at, int32_t expr) {
    const int32_t right_at = Here();
    Expr(value);
    CompoundOperand(opcode);
    const int32_t right_end = Here();
    const uint8_t r = Pop();
    Pop();
    Operator(opcode, VMT_VAR, r);
    OperandForm(left_at, VMT_VAR, value, right_at, right_end, opcode);
    Operated(expr);
  }

  void Assign(const CodeNode& node) {
    const CodeNode& variable = node.children[0];
    const CodeNode& value = node.children[1];
    if (node.op == TOKEN_ASSIGN) {
      // The target and index are evaluated before the value. Without a call on
      // either side the order shows nowhere, and the value goes first (the
      // layout the fast stores take).
      if (variable.kind == NODE_PLAIN_VARIABLE || (!HasCall(value) && !HasCall(variable))) {
        Expr(value);
        Store(variable, Pop());
        return;
      }
      uint32_t bits = 0;
      bool element = false;
      const uint32_t ref = Address(variable, &bits, &element);
      Expr(value);
      const uint8_t t = Pop();
      const bool stacked =
          element || (ref & (kVMVarNoIndex | kVMVarTargetInWord)) != (kVMVarNoIndex | kVMVarTargetInWord);
      Word(TwoTypes(element ? VM_POPEL : VM_POP, t, stacked ? VMT_INT : VMT_VAR) | bits);
      out_.EmitInt(static_cast<int32_t>(ref));
      return;
    }
    const uint8_t opcode = CompoundOpcode(node.op);
    uint32_t slot = 0, local = 0;
    const int32_t expr = ExprForm(variable, value, opcode);
    if (SlotOf(variable, &slot, &local)) {
      // `s += x` on a string local: the read lends the text to the append
      // (kVMLocalLent), so that no share is taken only to be dropped again.
      // Nothing the value runs can store into a local of this run.
      ReadVariable(variable, opcode == VM_ADD && value.kind != NODE_CONSTANT && RunsNoCode(value));
      CompoundOperator(value, opcode, RealReadJustWritten(), expr);
      Store(variable, VMT_VAR);
      return;
    }
    // The target and index are evaluated once: a copy of them addresses the
    // read, the originals the write of the same cell.
    // (An element's column as `.i`, so that the copy is of integers.)
    uint32_t bits = 0;
    bool element = false;
    const uint32_t ref = Address(variable, &bits, &element, true);
    if (element && ElementOperatorBits(opcode) != 0) {
      // The element's own words: the read keeps the indices, the store applies
      // the operator.
      Word(OneType(VM_PUSHEL, VMT_VAR) | bits | kVMElementKeep);
      out_.EmitInt(static_cast<int32_t>(ref));
      Push(VMT_VAR);
      Expr(value);
      CompoundOperand(opcode);
      const uint8_t r = Pop();
      Pop();
      Word(TwoTypes(VM_POPEL, r, VMT_INT) | bits | ElementOperatorBits(opcode));
      out_.EmitInt(static_cast<int32_t>(ref));
      return;
    }
    const uint8_t push = element ? VM_PUSHEL : VM_PUSH, pop = element ? VM_POPEL : VM_POP;
    const int32_t parts = element ? ((bits & kVMElementRow) ? 2 : 1)
                                  : ((ref & kVMVarNoIndex) ? 0 : 1) + ((ref & kVMVarTargetInWord) ? 0 : 1);
    if (parts > 0) Word(OneType(VM_DUP, VMT_INT) | static_cast<uint32_t>(parts - 1) << 8);
    const bool argument = IsArgument(variable);
    if (argument) ArgumentForm(variable);
    const int32_t read_at = Here();
    Word(OneType(push, VMT_VAR) | bits);
    out_.EmitInt(static_cast<int32_t>(ref));
    if (argument) argument_end_ = Here();
    // A plain variable's or an element word's read hands on its real.
    if (parts == 0 || element) RealRead(read_at);
    Push(VMT_VAR);
    CompoundOperator(value, opcode, RealReadJustWritten(), expr);
    // The result stored into a plain variable of self or a global: the operator's tail.
    const bool plain =
        parts == 0 && !element && (ref & kPlainShape) == kPlainInWordRef && (bits & 0xFFFFu) != kLocalInWord;
    const int32_t tail = plain ? TailRecord() : -1;
    const int32_t store_at = Here();
    // (With parts, the value on top of the target and index it goes to.)
    Word(TwoTypes(pop, VMT_VAR, parts > 0 ? VMT_INT : VMT_VAR) | bits);
    out_.EmitInt(static_cast<int32_t>(ref));
    StoreTail(tail, vm::TAIL_VAR, store_at);
  }

  // A condition and the branch to on_false when it does not hold.
  void Condition(const CodeNode& node, CodeLabel* on_false, bool body_follows = false, uint8_t branch = VM_BF) {
    const int32_t start = Here();
    BlockBuilder block;
    // (An argument and a constant or a local compared have a form of their own,
    // which a script's base case returns from at once.)
    const bool argument_form = node.kind == NODE_BINARY && IsArgument(node.children[0]) &&
                               OperandsFused(node.children[0], node.children[1], BinaryOpcode(node.op));
    const bool whole = !argument_form && block.Condition(node, body_follows, branch == VM_BT);
    Expr(node);
    To(VMT_BOOL);
    Pop();
    if (whole) AddBlock(std::move(block.record), start, on_false);
    Branch(branch, on_false);
  }

  // Loop labels: continue target, break target, and the switch values open
  // when the loop began (a continue drops the ones opened since).
  void OpenLoop(CodeLabel* continue_label, CodeLabel* break_label) {
    continues_.push_back({continue_label, switches_.size()});
    breaks_.push_back(break_label);
  }
  void CloseLoop() {
    continues_.pop_back();
    breaks_.pop_back();
  }

  void If(const CodeNode& node) {
    CodeLabel* else_label = NewLabel("Else");
    Condition(node.children[0], else_label, true);
    Statement(node.children[1]);
    if (node.count() > 2) {
      CodeLabel* end = NewLabel("End");
      Branch(VM_B, end);
      Resolve(else_label);
      Statement(node.children[2]);
      Resolve(end);
    } else {
      Resolve(else_label);
    }
  }

  // The test before the first pass and after each, there with the jump back
  // (none for a whole constant of 1 or more).
  void While(const CodeNode& node) {
    CodeLabel* body = NewLabel("Body");
    CodeLabel* end = NewLabel("End");
    const CodeNode& test = node.children[0];
    double k = 0.0;
    const bool tested = !WholeConstant(test, &k) || k < 1.0;
    CodeLabel* repeat = tested ? NewLabel("Repeat") : body;
    if (tested) Condition(test, end);
    Resolve(body);
    OpenLoop(repeat, end);
    // A switch that ends the body leaves it straight for the loop's head.
    const CodeNode* body_end = &node.children[1];
    while (body_end->kind == NODE_BLOCK && !body_end->children.empty()) body_end = &body_end->children.back();
    const auto outer = std::exchange(tail_switch_, {body_end, repeat});
    Statement(node.children[1]);
    tail_switch_ = outer;
    CloseLoop();
    if (tested) {
      Resolve(repeat);
      Line(node.position);
      Condition(test, body, false, VM_BT);
    } else {
      Branch(VM_B, body);
    }
    Resolve(end);
  }

  void Do(const CodeNode& node) {
    CodeLabel* repeat = NewLabel("Repeat");
    CodeLabel* test = NewLabel("Repeat");
    CodeLabel* end = NewLabel("End");
    Resolve(repeat);
    OpenLoop(test, end);
    Statement(node.children[0]);
    CloseLoop();
    Resolve(test);
    Condition(node.children[1], repeat);
    Resolve(end);
  }

  void For(const CodeNode& node) {
    CodeLabel* start = NewLabel("Start");
    CodeLabel* repeat = NewLabel("Repeat");
    CodeLabel* end = NewLabel("End");
    Statement(node.children[0]);
    Resolve(start);
    Condition(node.children[1], end);
    OpenLoop(repeat, end);
    Statement(node.children[3]);
    CloseLoop();
    Resolve(repeat);
    Statement(node.children[2]);
    Branch(VM_B, start);
    Resolve(end);
  }

  void Repeat(const CodeNode& node) {
    CodeLabel* repeat = NewLabel("Repeat");
    CodeLabel* next = NewLabel("Repeat");
    CodeLabel* end = NewLabel("End");
    Expr(node.children[0]);
    To(VMT_INT);
    Word(OneType(VM_DUP, VMT_INT));
    Word(OneType(VM_PUSH, VMT_INT));
    out_.EmitInt(0);
    Word(TwoTypes(VM_SLE, VMT_INT, VMT_INT));
    Branch(VM_BT, end);
    Resolve(repeat);
    OpenLoop(next, end);
    Statement(node.children[1]);
    CloseLoop();
    Resolve(next);
    Word(OneType(VM_PUSH, VMT_INT));
    out_.EmitInt(1);
    Word(TwoTypes(VM_SUB, VMT_INT, VMT_INT));
    Word(OneType(VM_DUP, VMT_INT));
    Word(TwoTypes(VM_CONV, VMT_BOOL, VMT_INT));
    Branch(VM_BT, repeat);
    Resolve(end);
    Word(OneType(VM_POPZ, VMT_INT));
    Pop();
  }

  void With(const CodeNode& node) {
    CodeLabel* popenv = NewLabel("PopEnv");
    CodeLabel* start = NewLabel("Start");
    CodeLabel* end = NewLabel("End");
    Expr(node.children[0]);
    To(VMT_INT);
    Pop();
    Branch(VM_PUSHENV, popenv);
    Resolve(start);
    OpenLoop(popenv, end);
    Statement(node.children[1]);
    CloseLoop();
    Resolve(popenv);
    Branch(VM_POPENV, start);
    if (end->uses > 0) {
      CodeLabel* cleanup = NewLabel("CleanUpEnd");
      Branch(VM_B, cleanup);
      Resolve(end);
      Word(kVMPopEnvUnwind);
      Resolve(cleanup);
    } else {
      Resolve(end);
    }
  }

  // A switch on a local whose cases are all constants reads the local again
  // for each case instead of keeping a copy on the stack: nothing runs between
  // the tests, so each reads the value the first read would, and every test is
  // the plain compare and branch of an `if` on the local.
  static bool SwitchOnLocal(const CodeNode& node) {
    const CodeNode& value = node.children[0];
    if (value.kind != NODE_PLAIN_VARIABLE || value.target != TARGET_LOCAL) return false;
    bool any = false;
    for (size_t i = 1; i < node.children.size(); ++i) {
      if (node.children[i].kind == NODE_CASE) return false;
      any = any || node.children[i].kind == NODE_CONSTANT_CASE;
    }
    return any;  // without a case the value is still read once
  }

  void Switch(const CodeNode& node) {
    const bool on_local = SwitchOnLocal(node);
    uint8_t a = kNoSwitchValue;
    if (!on_local) {
      Expr(node.children[0]);
      a = Pop();
    }
    const bool tail = tail_switch_.first == &node && on_local;
    CodeLabel* end = tail ? tail_switch_.second : NewLabel("End");
    breaks_.push_back(end);
    switches_.push_back(a);
    // One label per case or default, in order; null for statements.
    std::vector<CodeLabel*> labels(node.children.size(), nullptr);
    // On a local: each case's test (see SwitchForms).
    std::vector<std::pair<int32_t, int32_t>> tests(node.children.size(), {-1, -1});
    for (size_t i = 1; i < node.children.size(); ++i) {
      const CodeNode& child = node.children[i];
      if (on_local && child.kind == NODE_CONSTANT_CASE) {
        // A local and a constant compared and branched on.
        BlockBuilder block;
        const bool whole = block.CaseTest(node.children[0], child.children[0]);
        tests[i].first = Here();
        Expr(node.children[0]);
        Expr(child.children[0]);
        const uint8_t c = Pop();
        const uint8_t v = Pop();
        Operator(VM_SEQ, v, c);
        labels[i] = NewLabel("Switch Clause");
        tests[i].second = Here();
        if (whole) AddBlock(std::move(block.record), tests[i].first, labels[i]);
        Branch(VM_BT, labels[i]);
      } else if (child.kind == NODE_CASE || child.kind == NODE_CONSTANT_CASE) {
        Word(OneType(VM_DUP, a));
        Expr(child.children[0]);
        const uint8_t c = Pop();
        Operator(VM_SEQ, a, c);
        labels[i] = NewLabel("Switch Clause");
        Branch(VM_BT, labels[i]);
      } else if (child.kind == NODE_DEFAULT) {
        labels[i] = NewLabel("Switch Default");
        Branch(VM_B, labels[i]);
      }
    }
    Branch(VM_B, end);
    if (on_local) SwitchForms(node, tests);
    size_t pending = 1;  // the first label not yet resolved
    for (size_t i = 1; i < node.children.size(); ++i) {
      if (labels[i] != nullptr) continue;
      for (; pending < i; ++pending)
        if (labels[pending] != nullptr) Resolve(labels[pending]);
      pending = i + 1;
      Statement(node.children[i]);
    }
    for (; pending < node.children.size(); ++pending)
      if (labels[pending] != nullptr) Resolve(labels[pending]);
    if (!tail) Resolve(end);
    if (a != kNoSwitchValue) Word(OneType(VM_POPZ, a));
    switches_.pop_back();
    breaks_.pop_back();
  }

  void Break() {
    // Outside any loop or switch, break ends the program as exit does.
    if (breaks_.empty()) {
      Word(0x9E020000u);
      return;
    }
    ++breaks_.back()->uses;
    Branch(VM_B, breaks_.back());
  }

  void Continue() {
    // Outside any loop, continue ends the program as exit does.
    if (continues_.empty()) {
      Word(0x9E020000u);
      return;
    }
    // The switch values opened inside the loop stay on the stack otherwise.
    for (size_t i = switches_.size(); i > continues_.back().switches; --i)
      if (switches_[i - 1] != kNoSwitchValue) Word(OneType(VM_POPZ, switches_[i - 1]));
    Branch(VM_B, continues_.back().label);
  }

  void Line(int32_t position) {
    const auto offset = static_cast<uint32_t>(out_.WriteOffset());
    const auto pos = static_cast<uint32_t>(position < 0 ? 0 : position);
    if (!lines_.empty() && lines_[lines_.size() - 2] == offset) {
      lines_.back() = pos;
      return;
    }
    lines_.push_back(offset);
    lines_.push_back(pos);
  }

  void Statement(const CodeNode& node) {
    if (node.kind != NODE_BLOCK) Line(node.position);
    switch (node.kind) {
      case NODE_CALL:
        Call(node, VM_RESULT_DROPPED);
        Pop();
        Word(OneType(VM_POPZ, VMT_VAR));
        break;
      case NODE_ASSIGN: {
        const int32_t start = Here();
        BlockBuilder block;
        const bool whole = block.Assignment(node);
        Assign(node);
        if (whole) AddBlock(std::move(block.record), start, nullptr);
        break;
      }
      case NODE_IF: If(node); break;
      case NODE_WHILE: While(node); break;
      case NODE_DO: Do(node); break;
      case NODE_FOR: For(node); break;
      case NODE_REPEAT: Repeat(node); break;
      case NODE_WITH: With(node); break;
      case NODE_SWITCH: Switch(node); break;
      case NODE_EXIT: Word(0x9E020000u); break;
      case NODE_RETURN: {
        // A script's returned computation of its arguments, or of what calls
        // give, runs as one block, its end the return. (One operator on a
        // local or an argument and a constant or a local has a form of its
        // own that returns, and so have computations of locals alone.)
        const CodeNode& value = node.children[0];
        const int32_t start = Here();
        BlockBuilder block;
        const bool whole = value.kind != NODE_CALL && (AnyNode(value, IsArgument) || HasCall(value)) &&
                           !(value.kind == NODE_BINARY &&
                             OperandsFused(value.children[0], value.children[1], BinaryOpcode(value.op))) &&
                           block.Return(value);
        if (value.kind == NODE_CALL)
          Call(value, VM_RESULT_RETURNED);
        else
          Expr(value);
        To(VMT_VAR);
        Pop();
        if (whole) AddBlock(std::move(block.record), start, nullptr);
        if (open_at_ == Here()) forms_.fused[static_cast<size_t>(open_)].ret = true;
        if (ArgumentJustRead()) ArgumentTakenAs(vm::FORM_ARGUMENT_RET);
        Word(OneType(VM_RET, VMT_VAR));
        break;
      }
      case NODE_BREAK: Break(); break;
      case NODE_CONTINUE: Continue(); break;
      case NODE_GLOBALVAR:
        for (const CodeNode& entry : node.children) Variable_Global_Declare(entry.op);
        break;
      case NODE_BLOCK:
        for (const CodeNode& statement : node.children) Statement(statement);
        break;
      default: break;
    }
  }

  struct ContinueTarget {
    CodeLabel* label;
    size_t switches;
  };

  CCode* code_;
  VMWriteBuffer out_;
  std::vector<uint8_t> types_;
  std::vector<std::unique_ptr<CodeLabel>> labels_;
  std::vector<ContinueTarget> continues_;
  std::vector<CodeLabel*> breaks_;
  std::vector<uint8_t> switches_;  // the type each open switch keeps on the stack
  static constexpr uint8_t kNoSwitchValue = 0xFF;  // a switch on a local keeps none
  std::vector<uint32_t> lines_;  // pairs {code offset, source position}
  std::unordered_map<int32_t, int32_t> slots_;  // local id -> slot
  vm::VMForms forms_;
  std::vector<std::pair<size_t, CodeLabel*>> block_targets_;  // a block condition's branch target
  std::vector<std::pair<int32_t, CodeLabel*>> jumps_;          // each `b` word, by its place
  // The argument's test whose result the word at open_at_ takes (see Operated).
  int32_t open_ = -1, open_at_ = -1;
  // The last argument read's form and the word after it.
  int32_t argument_form_ = -1, argument_end_ = -1;
  std::pair<const CodeNode*, CodeLabel*> tail_switch_{};  // a `while` body's last statement, its head
  // The last read that hands on its real (its last word and the word after),
  // the last operator word (the word after it, its operand record or -1),
  // the last index conversion and its record, and a string added to a string
  // local waiting for its store (see OperandForm).
  int32_t real_read_at_ = -1, real_read_end_ = -1;
  int32_t call_at_ = -1, call_end_ = -1;  // the last call word written
  std::ptrdiff_t call_records_ = 0;       // operand records made before it
  int32_t tail_op_at_ = -1, tail_at_ = -1, tail_record_ = -1;
  int32_t conv_at_ = -1, conv_record_ = -1;
  int32_t text_record_ = -1, text_left_at_ = -1;
  uint32_t text_ref_ = 0;
  int32_t alone_at_ = -1;  // the last local read written alone (kVMLocalAlone)
};

}  // namespace

void CodeGen_Generate(CCode* code) {
  delete code->code;
  code->code = nullptr;
  delete code->debug;
  code->debug = nullptr;
  code->vm_strings.clear();
  if (code->root == nullptr || code->kind == CODE_CONSTANT) return;
  CodeGen gen(code);
  if (code->kind == CODE_PROGRAM) {
    gen.Program(*code->root);
  } else {
    gen.Expression(*code->root);
  }
  code->code = gen.Finish();
  if (code->code != nullptr) code->debug = gen.FinishDebug();
}
