// Pre-decoding: each word's handler, and the sequences (a local and a constant,
// an operator, a store or branch) and whole statements over real locals that the
// loop runs as one step. Every such form falls back to the plain words. A form
// is taken only where the generator noted it (VMBuffer::sites): the words there
// give its operands, and a noted site they do not fit is listed as unfused. A
// block is lowered from the generator's record of its statements
// (VMBuffer::blocks), which the words are not read for. Words from a file,
// which no generator noted, run plain.
#include "Code/VMDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "Core/Code.h"
#include "Core/Function.h"
#include "Code/VMCall.h"
#include "Code/VMRun.h"
#include "Variable/Variable.h"

namespace vm {


constexpr int32_t kOperandWordsOf[16] = {2, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kPlainRef = (1u << 31) | (1u << 29);
constexpr uint32_t kRefShapeBits = (1u << 31) | (1u << 29) | (1u << 30);
constexpr uint32_t kLocalLow = static_cast<uint16_t>(TARGET_LOCAL);

// A block's first word: one label for each count of locals, another for a
// block holding instance or global variables.
bool IsBlockLabel(const void* label) {
  const VMLabels& L = Labels();
  if (label == L.block_vars) return true;
  for (const void* of_count : L.block)
    if (label == of_count) return true;
  return false;
}

int32_t WordLength(uint32_t word) {
  return 1 + (VM_HasOperand(word) ? kOperandWordsOf[(word >> 16) & 0x0F] : 0);
}

// A `call.i` of a script with at most 16 arguments (n of them, when given).
bool ScriptCallAt(const uint32_t* w, int32_t i, int32_t n, int32_t arguments = -1) {
  if (i + 1 >= n || (w[i] >> 16) != (static_cast<uint32_t>(VM_CALL) << 8 | VMT_INT)) return false;
  const uint32_t count = w[i] & 0xFFFFu;
  if (count > static_cast<uint32_t>(kCodeArgumentCount)) return false;
  if (arguments >= 0 && count != static_cast<uint32_t>(arguments)) return false;
  return w[i + 1] - static_cast<uint32_t>(kScriptIdBase) < static_cast<uint32_t>(kExtensionIdBase - kScriptIdBase);
}

// The id of the plain local a `push.v` at i reads, else -1.
int32_t PushedLocal(const uint32_t* w, int32_t i, int32_t n) {
  if (i + 1 >= n || (w[i] >> 16) != 0xC005u || (w[i] & 0xFFFFu) != kLocalLow) return -1;
  if ((w[i + 1] & kRefShapeBits) != kPlainRef) return -1;
  return static_cast<int32_t>(w[i + 1] & kVMVarIdMask);
}


// The number of the script argument a `push.v` at i reads, else -1.
int32_t PushedArgument(const uint32_t* w, int32_t i, int32_t n) {
  if (i + 1 >= n || (w[i] >> 16) != 0xC005u) return -1;
  if ((w[i] & 0xFFFFu) != static_cast<uint16_t>(TARGET_UNQUALIFIED)) return -1;
  if ((w[i + 1] & kRefShapeBits) != kPlainRef) return -1;
  return ArgumentOf(static_cast<int32_t>(w[i + 1] & kVMVarIdMask));
}

bool FusableOp(uint32_t op) {
  return (op >= VM_MUL && op <= VM_MOD && op != VM_REM) || op == VM_ADD || op == VM_SUB ||
         (op >= VM_SLT && op <= VM_SGT);
}
bool CompareOp(uint32_t op) { return op >= VM_SLT && op <= VM_SGT; }

// After the operator at m: a store into a plain local, or a branch on a truth.
void FuseTail(const uint32_t* w, int32_t m, int32_t n, VMFused* f) {
  f->next = m + 1;
  if (m + 1 >= n) return;
  const uint32_t t = w[m + 1];
  if (!CompareOp(f->op)) {
    if (m + 2 < n && (t >> 16) == 0x4155u && (t & 0xFFFFu) == kLocalLow && (w[m + 2] & kRefShapeBits) == kPlainRef) {
      f->store = static_cast<int32_t>(w[m + 2] & kVMVarIdMask);
      f->store_pc = m + 1;
      f->next = m + 3;
    }
    return;
  }
  const uint32_t op = t >> 24;
  if (op != VM_BT && op != VM_BF) return;
  const int32_t target = m + 1 + VM_BranchDistance(t);
  if (target < 0 || target > n) return;
  f->branch = static_cast<uint8_t>(op);
  f->branch_pc = m + 1;
  f->target = target;
  f->next = m + 2;
  f->on_true = op == VM_BT ? target : m + 2;
  f->on_false = op == VM_BT ? m + 2 : target;
}

bool VMBlockStatement::Variable(uint32_t scope, int32_t id, int32_t* r) {
  for (size_t j = 0; j < ids.size(); ++j) {
    if (ids[j] != id || (scope == kLocalLow) != (scopes[j] == kLocalLow)) continue;
    if (scopes[j] != scope) return false;
    *r = -1 - static_cast<int32_t>(j);
    return true;
  }
  ids.push_back(id);
  scopes.push_back(scope);
  *r = -static_cast<int32_t>(ids.size());
  return true;
}

int32_t VMBlockStatement::Array(uint32_t scope, int32_t id) {
  for (size_t j = 0; j < arrays.size(); ++j) {
    if (arrays[j] != id || (scope == kLocalLow) != (array_scopes[j] == kLocalLow)) continue;
    return array_scopes[j] == scope ? static_cast<int32_t>(j) : -1;
  }
  arrays.push_back(id);
  array_scopes.push_back(scope);
  return static_cast<int32_t>(arrays.size() - 1);
}

// Whether an operator of ops from `from` on reads register r.
bool ReadFrom(const std::vector<VMBlockStatement::Op>& ops, size_t from, int32_t r) {
  for (size_t i = from; i < ops.size(); ++i) {
    const VMBlockStatement::Op& o = ops[i];
    switch (o.code) {
      case BOP_INT:
      case BOP_INDEX:
      case BOP_TRUTH:
      case BOP_BRANCH:
        if (o.a == r) return true;
        break;
      case BOP_GET:
      case BOP_STORE:
      case BOP_STORE_ON:
        if (o.b == r) return true;
        break;
      case BOP_GET2:
        if (o.b == r || o.c == r) return true;
        break;
      case BOP_PUT:
      case BOP_PUT_ON:
        if (o.d == r || o.b == r) return true;
        break;
      case BOP_PUT2:
      case BOP_PUT2_ON:
        if (o.d == r || o.b == r || o.e == r) return true;
        break;
      case BOP_CHAIN:
      case BOP_SEQUENCE: break;
      default:  // the operators and the compare-and-branch words read a and b
        if (o.a == r || o.b == r) return true;
        break;
    }
  }
  return false;
}

// The statement s added to the block b being made, its registers renumbered
// into b's; false when one of its variables is one of b's by another target.
bool AppendStatement(VMBlockStatement* b, const VMBlockStatement& s) {
  std::vector<int32_t> vars(s.ids.size()), arrays(s.arrays.size());
  for (size_t j = 0; j < s.ids.size(); ++j)
    if (!b->Variable(s.scopes[j], s.ids[j], &vars[j])) return false;
  for (size_t j = 0; j < s.arrays.size(); ++j)
    if ((arrays[j] = b->Array(s.array_scopes[j], s.arrays[j])) < 0) return false;
  const auto k_base = static_cast<int32_t>(b->k.size());
  const int32_t t_base = b->temps;
  auto reg = [&](int32_t r) {
    if (r >= 0) return r + t_base;
    if (r <= -100) return r - k_base;
    return vars[static_cast<size_t>(-1 - r)];
  };
  auto array = [&](int32_t a) { return arrays[static_cast<size_t>(a)]; };
  for (VMBlockStatement::Op o : s.ops) {
    switch (o.code) {
      case BOP_INT:
      case BOP_INDEX:
      case BOP_TRUTH: o.d = reg(o.d); o.a = reg(o.a); break;
      case BOP_GET: o.d = reg(o.d); o.a = array(o.a); o.b = reg(o.b); break;
      case BOP_GET2: o.d = reg(o.d); o.a = array(o.a); o.b = reg(o.b); o.c = reg(o.c); break;
      case BOP_STORE: o.a = reg(o.a); o.b = reg(o.b); break;
      case BOP_PUT: o.d = reg(o.d); o.a = array(o.a); o.b = reg(o.b); break;
      case BOP_PUT2: o.d = reg(o.d); o.a = array(o.a); o.b = reg(o.b); o.e = reg(o.e); break;
      case BOP_BRANCH: o.a = reg(o.a); break;
      case BOP_JLT:
      case BOP_JLE:
      case BOP_JEQ:
      case BOP_JNE:
      case BOP_JGE:
      case BOP_JGT: o.a = reg(o.a); o.b = reg(o.b); break;
      default: o.d = reg(o.d); o.a = reg(o.a); o.b = reg(o.b); break;  // the operators
    }
    b->ops.push_back(o);
  }
  b->k.insert(b->k.end(), s.k.begin(), s.k.end());
  b->temps += s.temps;
  b->max_depth = std::max(b->max_depth, s.max_depth);
  return true;
}

// Where each word of the code starts a block statement (its index in
// forms.statements) and where each `b` word goes, -1 for none.
struct BlockPlaces {
  std::vector<int32_t> statement_at, jump_to;
};

// The block of the generator's statement `index` (see VMBlock). After a store
// it goes on with the statement after it, or, past a `b` there (a loop's
// step), with the statement at the jump's target.
bool DecodeBlock(const VMBlockForms& forms, size_t index, const BlockPlaces& places, int32_t n, VMDecoded* d) {
  const VMLabels& L = Labels();
  constexpr int32_t kMaxStatements = 4;
  const VMBlockStatement* s = &forms.statements[index];
  const int32_t pc = s->pc;
  VMBlockStatement b;
  if (s->ops.empty() || !AppendStatement(&b, *s) || !b.Fits()) return false;
  for (int32_t statements = 1; statements < kMaxStatements; ++statements) {
    const uint8_t last = b.ops.back().code;
    if (last != BOP_STORE && last != BOP_PUT && last != BOP_PUT2) break;
    const int32_t after = s->after;
    if (after < 0 || after >= n) break;
    VMBlockStatement more = b;
    more.ops.back().code = last == BOP_STORE ? BOP_STORE_ON : last == BOP_PUT ? BOP_PUT_ON : BOP_PUT2_ON;
    int32_t next = after;
    if (places.jump_to[static_cast<size_t>(after)] >= 0) {
      next = places.jump_to[static_cast<size_t>(after)];
      more.ops.push_back({BOP_CHAIN, next, 0, 0, after});
    } else {
      more.ops.push_back({BOP_SEQUENCE, next, 0, 0, 0});
    }
    if (next < 0 || next >= n || places.statement_at[static_cast<size_t>(next)] < 0) break;
    const VMBlockStatement& following = forms.statements[static_cast<size_t>(places.statement_at[static_cast<size_t>(next)])];
    if (following.ops.empty() || !AppendStatement(&more, following) || !more.Fits()) break;
    b = std::move(more);
    s = &following;
  }
  // An ADD, SUB or MUL whose result waits for the second of a BIN2_SET moves down
  // to it past the operators between, when those have no effect but their
  // results and do not read it (one that gives way restarts the statement).
  auto binary = [](uint8_t code) { return code == BOP_ADD || code == BOP_SUB || code == BOP_MUL; };
  auto pure = [](uint8_t code) { return code <= BOP_TRUTH; };
  auto unary = [](uint8_t code) { return code == BOP_INT || code == BOP_INDEX || code == BOP_TRUTH; };
  for (size_t i = 0; i + 2 < b.ops.size(); ++i) {
    if (!binary(b.ops[i].code)) continue;
    const int32_t r = b.ops[i].d;
    size_t j = i + 1;
    while (j < b.ops.size() && pure(b.ops[j].code) && b.ops[j].a != r && (unary(b.ops[j].code) || b.ops[j].b != r))
      ++j;
    if (j == i + 1 || j + 1 >= b.ops.size() || !binary(b.ops[j].code)) continue;
    const VMBlockStatement::Op& second = b.ops[j];
    const bool takes = second.a == r || (second.b == r && second.code != BOP_SUB);
    if (!takes || b.ops[j + 1].code != BOP_STORE_ON || b.ops[j + 1].b != second.d) continue;
    const VMBlockStatement::Op first = b.ops[i];
    b.ops.erase(b.ops.begin() + static_cast<std::ptrdiff_t>(i));
    b.ops.insert(b.ops.begin() + static_cast<std::ptrdiff_t>(j - 1), first);
  }
  const auto local_count = static_cast<int32_t>(b.ids.size());
  const auto const_count = static_cast<int32_t>(b.k.size());
  // Locals, constants and computed values into one register file.
  auto reg = [&](int32_t r) {
    if (r >= 0) return local_count + const_count + r;
    if (r <= -100) return local_count + (-100 - r);
    return -1 - r;
  };
  VMBlock block;
  block.pc = pc;
  block.depth = b.max_depth;
  block.ops_at = static_cast<int32_t>(d->block_ops.size());
  block.t_at = static_cast<int32_t>(d->block_t.size());
  const auto array_count = static_cast<int32_t>(b.arrays.size());
  // Each operator that may give way knows its statement's first word (f).
  bool variables = false;
  for (int32_t j = 0; j < local_count; ++j) {
    const uint32_t scope = b.scopes[static_cast<size_t>(j)];
    variables = variables || scope != kLocalLow;
    d->block_ops.push_back({L.block_ops[scope == kLocalLow ? BOP_LOAD : BOP_LOAD_VAR], j,
                            b.ids[static_cast<size_t>(j)], static_cast<int32_t>(scope), 0, 0, pc});
  }
  for (int32_t j = 0; j < array_count; ++j) {
    const uint32_t scope = b.array_scopes[static_cast<size_t>(j)];
    variables = variables || scope != kLocalLow;
    d->block_ops.push_back({L.block_ops[BOP_LOAD_ARRAY], local_count + j, b.arrays[static_cast<size_t>(j)],
                            static_cast<int32_t>(scope), 0, 0, pc});
  }
  d->block_ops.push_back({L.block_ops[BOP_MARK], 0, 0, 0, 0});
  block.body_at = static_cast<int32_t>(d->block_ops.size());
  block.local_count = local_count;
  int32_t statement = pc;
  auto sense = [pc](const VMBlockStatement::Op& o) {
    return o.e | (o.c == pc ? kBackWhenTaken : 0) | (o.d + 1 == pc ? kBackOtherwise : 0);
  };
  for (size_t i = 0; i < b.ops.size(); ++i) {
    const VMBlockStatement::Op& o = b.ops[i];
    // The next statement's first word is known to its operators: nothing to do
    // between the two.
    if (o.code == BOP_SEQUENCE) {
      statement = o.d;
      continue;
    }
    const VMBlockStatement::Op* next = i + 1 < b.ops.size() ? &b.ops[i + 1] : nullptr;
    // A loop's step, chained into its test.
    if (next != nullptr && (o.code == BOP_ADD || o.code == BOP_SUB) && next->code == BOP_STORE_ON &&
        next->b == o.d && i + 3 < b.ops.size() && b.ops[i + 2].code == BOP_CHAIN && b.ops[i + 3].code >= BOP_JLT &&
        b.ops[i + 3].code <= BOP_JGT) {
      const VMBlockStatement::Op& chain = b.ops[i + 2];
      const VMBlockStatement::Op& test = b.ops[i + 3];
      VMBlockOp x{L.block_ops[test.code - BOP_JLT + BOP_SJLT], test.d, reg(test.a), reg(test.b), test.c,
                  sense(test) | (o.code == BOP_SUB ? kStepSubtracts : 0), chain.c};
      x.g = reg(next->a);
      x.h = reg(o.a);
      x.k = reg(o.b);
      d->block_ops.push_back(x);
      i += 3;
      continue;
    }
    // Two operators and a store, but not a loop's step (above).
    if (next != nullptr && binary(o.code) && binary(next->code) && i + 2 < b.ops.size() &&
        (next->a == o.d || (next->b == o.d && next->code != BOP_SUB)) && b.ops[i + 2].code == BOP_STORE_ON &&
        b.ops[i + 2].b == next->d &&
        !(i + 4 < b.ops.size() && b.ops[i + 3].code == BOP_CHAIN && b.ops[i + 4].code >= BOP_JLT &&
          b.ops[i + 4].code <= BOP_JGT)) {
      const int32_t code = BOP_BIN2_SET + (o.code - BOP_ADD) * 3 + (next->code - BOP_ADD);
      d->block_ops.push_back({L.block_ops[code], reg(b.ops[i + 2].a), reg(o.a), reg(o.b),
                              reg(next->a == o.d ? next->b : next->a), 0, statement});
      i += 2;
      continue;
    }
    // An operator whose result only the next one takes: the two as one.
    if (next != nullptr && (o.code == BOP_ADD || o.code == BOP_SUB || o.code == BOP_MUL) &&
        next->code == BOP_STORE_ON && next->b == o.d) {
      d->block_ops.push_back(
          {L.block_ops[o.code - BOP_ADD + BOP_ADD_SET], reg(next->a), reg(o.a), reg(o.b), 0, 0, statement});
      ++i;
      continue;
    }
    // A sum into a local of it and a cell.
    if (next != nullptr && o.code == BOP_INDEX && next->code == BOP_GET && next->b == o.d && i + 3 < b.ops.size() &&
        !ReadFrom(b.ops, i + 4, o.d) &&
        b.ops[i + 2].code == BOP_ADD && b.ops[i + 3].code == BOP_STORE_ON && b.ops[i + 3].b == b.ops[i + 2].d &&
        (b.ops[i + 2].a == next->d) != (b.ops[i + 2].b == next->d)) {
      const VMBlockStatement::Op& add = b.ops[i + 2];
      VMBlockOp x{L.block_ops[BOP_ADD_GET_SET], 0, local_count + next->a, reg(o.a), 0, 0, statement};
      x.g = reg(b.ops[i + 3].a);
      x.h = reg(add.a == next->d ? add.b : add.a);
      d->block_ops.push_back(x);
      i += 3;
      continue;
    }
    // The check and the cell as one, which leaves the checked index unwritten:
    // only where nothing after reads it (a copy the words made of it would).
    if (next != nullptr && o.code == BOP_INDEX && next->b == o.d &&
        (next->code == BOP_GET || next->code == BOP_PUT || next->code == BOP_PUT_ON) && !ReadFrom(b.ops, i + 2, o.d)) {
      const uint8_t code = next->code == BOP_GET ? BOP_GET_AT : next->code == BOP_PUT ? BOP_PUT_AT : BOP_PUT_AT_ON;
      d->block_ops.push_back(
          {L.block_ops[code], reg(next->d), local_count + next->a, reg(o.a), next->c, next->e, statement});
      ++i;
      continue;
    }
    if (next != nullptr && o.code == BOP_CHAIN && next->code >= BOP_JLT && next->code <= BOP_JGT) {
      d->block_ops.push_back({L.block_ops[next->code - BOP_JLT + BOP_CJLT], next->d, reg(next->a), reg(next->b),
                              next->c, sense(*next), o.c});
      ++i;
      continue;
    }
    VMBlockOp x{L.block_ops[o.code], o.d, o.a, o.b, o.c, o.e, statement};
    if (o.code == BOP_CHAIN) statement = o.d;
    switch (o.code) {
      case BOP_GET: x.d = reg(o.d); x.a = local_count + o.a; x.b = reg(o.b); break;
      case BOP_STORE:
      case BOP_STORE_ON: x.a = reg(o.a); x.b = reg(o.b); break;
      case BOP_PUT:
      case BOP_PUT_ON: x.d = reg(o.d); x.a = local_count + o.a; x.b = reg(o.b); break;
      case BOP_GET2: x.d = reg(o.d); x.a = local_count + o.a; x.b = reg(o.b); x.c = reg(o.c); break;
      case BOP_PUT2:
      case BOP_PUT2_ON: x.d = reg(o.d); x.a = local_count + o.a; x.b = reg(o.b); x.e = reg(o.e); break;
      case BOP_BRANCH: x.a = reg(o.a); x.e = sense(o); break;
      case BOP_JLT:
      case BOP_JLE:
      case BOP_JEQ:
      case BOP_JNE:
      case BOP_JGE:
      case BOP_JGT: x.a = reg(o.a); x.b = reg(o.b); x.e = sense(o); break;
      case BOP_CHAIN:
      case BOP_SEQUENCE: break;
      default: x.d = reg(o.d); x.a = reg(o.a); x.b = reg(o.b); break;
    }
    if (o.code == BOP_MOD && o.b <= -100) {
      const double k = b.k[static_cast<size_t>(-100 - o.b)];
      if (k == std::trunc(k) && std::fabs(k) >= 1.0 && std::fabs(k) < 2147483648.0) {
        x.label = L.block_ops[BOP_MOD_K];
        x.c = static_cast<int32_t>(k);
      }
    }
    d->block_ops.push_back(x);
  }
  // `for (...) a[i] = x;` and `for (...) t += a[i];`: see BOP_PUT_LOOP.
  const size_t body_at = static_cast<size_t>(block.body_at);
  if (d->block_ops.size() == body_at + 2) {
    VMBlockOp& x = d->block_ops[body_at];
    const VMBlockOp& step = d->block_ops[body_at + 1];
    const bool loop = step.label == L.block_ops[BOP_SJLT] && step.e == kBackOtherwise && step.h == step.g &&
                      step.k != step.g && step.a == step.g && step.b != step.g && x.f == pc &&
                      step.g < local_count && x.b == step.g;
    if (loop && x.label == L.block_ops[BOP_PUT_AT_ON]) x.label = L.block_ops[BOP_PUT_LOOP];
    if (loop && x.label == L.block_ops[BOP_ADD_GET_SET] && x.h == x.g && x.g != step.g && x.g != step.k &&
        x.g != step.b)
      x.label = L.block_ops[BOP_SUM_LOOP];
  }
  d->block_t.resize(d->block_t.size() + static_cast<size_t>(local_count), 0.0);
  d->block_t.insert(d->block_t.end(), b.k.begin(), b.k.end());
  d->block_t.resize(d->block_t.size() + static_cast<size_t>(b.temps), 0.0);
  d->words[static_cast<size_t>(pc)].label = variables ? L.block_vars : L.block[local_count];
  d->words[static_cast<size_t>(pc)].aux = static_cast<int32_t>(d->blocks.size());
  d->blocks.push_back(block);
  return true;
}

// Where a run of the generator's `b` words from pc leads and how many it
// passes (none when the word at pc is no `b`); at most a few, and never round
// a loop of them.
int32_t PastJumps(const std::vector<int32_t>& jump_to, int32_t pc, int32_t n, int32_t* hops) {
  constexpr int32_t kMaxHops = 4;
  *hops = 0;
  int32_t at = pc;
  while (*hops < kMaxHops && at >= 0 && at < n && jump_to[static_cast<size_t>(at)] >= 0) {
    const int32_t to = jump_to[static_cast<size_t>(at)];
    if (to > n || to == pc) break;
    at = to;
    ++*hops;
  }
  return *hops == 0 ? pc : at;
}

// A switch on a local (see VMSwitch): from pc, the tests that read the same
// local, each `push.v local; push.e k` (or `push.i k`), `seq.i.v` and `bt`.
bool DecodeSwitch(const uint32_t* w, int32_t pc, int32_t n, VMDecoded* d) {
  const VMLabels& L = Labels();
  const int32_t local = PushedLocal(w, pc, n);
  if (local < 0) return false;
  const size_t first = d->case_tests.size();
  int32_t at = pc;
  while (PushedLocal(w, at, n) == local) {
    int32_t m = at + 2;
    VMCaseTest test;
    if (m < n && (w[m] >> 16) == 0xC00Fu) {
      test.k = static_cast<int16_t>(w[m] & 0xFFFFu);
      m += 1;
    } else if (m + 1 < n && (w[m] >> 16) == 0xC002u) {
      test.k = static_cast<int32_t>(w[m + 1]);
      m += 2;
    } else {
      break;
    }
    if (m + 1 >= n || (w[m] & 0x00FF0000u) != 0x00520000u || (w[m] >> 24) != VM_SEQ || VM_HasOperand(w[m]) ||
        (w[m + 1] >> 24) != VM_BT)
      break;
    test.target = m + 1 + VM_BranchDistance(w[m + 1]);
    if (test.target < 0 || test.target > n) break;
    d->case_tests.push_back(test);
    at = m + 2;
  }
  const auto count = static_cast<int32_t>(d->case_tests.size() - first);
  if (count < 2) {
    d->case_tests.resize(first);
    return false;
  }
  VMSwitch record;
  record.local = local;
  record.count = count;
  record.after = at;
  record.tests_at = static_cast<int32_t>(first);
  d->words[static_cast<size_t>(pc)] = {L.switch_cases, static_cast<int32_t>(d->switches.size())};
  d->switches.push_back(record);
  return true;
}

// The id of the local a word names by id (not by slot), else -1: a plain
// `.v` push or pop of a local, an element word of a local's array, or a push
// or pop whose target is on the stack once a local target was pushed (an
// element of a local's array; any other variable met so only costs a slot).
int32_t NamedLocal(const uint32_t* w, int32_t i, int32_t n, bool local_target_pushed) {
  const uint32_t word = w[i];
  if (i + 1 >= n || WordLength(word) != 2) return -1;
  const uint32_t op = word >> 24, ref = w[i + 1];
  const auto id = static_cast<int32_t>(ref & kVMVarIdMask);
  if (op == VM_PUSHEL || op == VM_POPEL) return VM_ElementTarget(word) == TARGET_LOCAL ? id : -1;
  if (!(op == VM_POP || (op == VM_PUSH && ((word >> 16) & 0x0F) == VMT_VAR))) return -1;
  if ((ref & kVMVarTargetInWord) == 0) return local_target_pushed ? id : -1;
  return (ref & kVMVarInstanceTarget) == 0 && (word & 0xFFFFu) == kLocalLow ? id : -1;
}

// The generator's slots, read off its slot words, then the next free numbers
// for the locals the words name by id, in the order met; none past
// kMaxFrameLocals (those stay in the frame's list).
void LayLocals(const uint32_t* w, int32_t n, std::vector<int32_t>* out) {
  std::vector<int32_t>& ids = *out;
  ids.clear();
  std::unordered_set<int32_t> placed;
  for (int32_t i = 0; i + 1 < n; i += WordLength(w[i])) {
    if (!VM_IsSlotWord(w[i])) continue;
    const auto slot = static_cast<int32_t>(w[i] & 0xFFFFu);
    const auto id = static_cast<int32_t>(w[i + 1] & kVMVarIdMask);
    if (slot >= kMaxFrameLocals || placed.count(id) != 0) continue;
    if (static_cast<int32_t>(ids.size()) <= slot) ids.resize(static_cast<size_t>(slot) + 1, -1);
    if (ids[static_cast<size_t>(slot)] != -1) continue;
    ids[static_cast<size_t>(slot)] = id;
    placed.insert(id);
  }
  bool local_target_pushed = false;
  for (int32_t i = 0; i < n && static_cast<int32_t>(ids.size()) < kMaxFrameLocals; i += WordLength(w[i])) {
    if ((w[i] >> 16) == 0xC00Fu && static_cast<int16_t>(w[i] & 0xFFFFu) == TARGET_LOCAL) local_target_pushed = true;
    const int32_t id = NamedLocal(w, i, n, local_target_pushed);
    if (id < 0 || !placed.insert(id).second) continue;
    ids.push_back(id);
  }
}

// Each local of a code by its slot: the frame slot its layout gave it, else
// the slot its slot words name, else the next free number (a slot in the
// frame's list).
class LocalSlots {
 public:
  LocalSlots(const std::vector<int32_t>& ids, const uint32_t* w, int32_t n) {
    for (size_t s = 0; s < ids.size(); ++s)
      if (ids[s] != -1) slots_.emplace(ids[s], static_cast<int32_t>(s));
    next_ = static_cast<int32_t>(ids.size());
    for (int32_t i = 0; i + 1 < n; i += WordLength(w[i])) {
      if (!VM_IsSlotWord(w[i])) continue;
      const auto slot = static_cast<int32_t>(w[i] & 0xFFFFu);
      slots_.emplace(static_cast<int32_t>(w[i + 1] & kVMVarIdMask), slot);
      next_ = std::max(next_, slot + 1);
    }
  }
  int32_t Of(int32_t id) {
    auto found = slots_.find(id);
    if (found == slots_.end()) found = slots_.emplace(id, next_++).first;
    return found->second;
  }

 private:
  std::unordered_map<int32_t, int32_t> slots_;
  int32_t next_ = 0;
};

// The slots of the locals the records name (see LocalSlots).
void GiveSlots(const uint32_t* original, int32_t n, VMDecoded* d) {
  const VMLabels& L = Labels();
  LocalSlots slots(d->local_ids, original, n);
  for (VMFused& f : d->fused) {
    if (f.a >= 0 && !f.a_argument) f.a_slot = slots.Of(f.a);
    if (f.b >= 0) f.b_slot = slots.Of(f.b);
    if (f.store >= 0) f.store_slot = slots.Of(f.store);
  }
  for (VMElement& e : d->elements) {
    e.index_slot = slots.Of(e.index);
    e.array_slot = slots.Of(e.array);
  }
  for (VMSwitch& s : d->switches) s.slot = slots.Of(s.local);
  for (VMBlockOp& o : d->block_ops)
    if (o.label == L.block_ops[BOP_LOAD] ||
        (o.label == L.block_ops[BOP_LOAD_ARRAY] && o.b == static_cast<int32_t>(kLocalLow)))
      o.c = slots.Of(o.a);
}

// A local array's element indexed by a local: `push.e local-target; push.v j;
// conv.v.i; break index-check; push.v a[]` (or a pop of a `.v`, `.i` or `.d`).
bool DecodeElement(const uint32_t* w, int32_t pc, int32_t n, VMDecoded* d) {
  const VMLabels& L = Labels();
  if ((w[pc] >> 16) != 0xC00Fu || static_cast<int16_t>(w[pc] & 0xFFFFu) != TARGET_LOCAL || pc + 6 >= n ||
      PushedLocal(w, pc + 1, n) < 0 || w[pc + 3] != (0x03000000u | VMT_INT << 20 | VMT_VAR << 16) ||
      !VM_IsIndexCheck(w[pc + 4]) || (w[pc + 6] & (kVMVarNoIndex | kVMVarTargetInWord)) != 0)
    return false;
  VMElement e;
  e.index = PushedLocal(w, pc + 1, n);
  e.array = static_cast<int32_t>(w[pc + 6] & kVMVarIdMask);
  e.next = pc + 7;
  const uint32_t x = w[pc + 5];
  const uint32_t type = (x >> 20) & 0x0F;
  if ((x >> 24) == VM_POP && ((x >> 16) & 0x0F) == VMT_VAR &&
      (type == VMT_VAR || type == VMT_INT || type == VMT_DOUBLE)) {
    e.write_type = static_cast<uint8_t>(type);
  } else if ((x >> 16) != 0xC005u) {
    return false;
  }
  d->words[static_cast<size_t>(pc)] = {L.element, static_cast<int32_t>(d->elements.size())};
  d->elements.push_back(e);
  return true;
}

// A script argument read alone: pushed at once, returned, or stored into a
// `.v` local by its slot (a script taking its arguments).
void ArgumentAlone(const uint32_t* w, const uint32_t* original, int32_t pc, int32_t n, int32_t a, VMDecoded* d) {
  const VMLabels& L = Labels();
  const uint32_t x = pc + 3 < n ? w[pc + 2] : 0xFFFFFFFFu;
  const bool alone = (x >> 16) != 0xC00Fu && (x >> 16) != 0xC002u && (x >> 16) != 0xC005u &&
                     x != (0x03000000u | VMT_INT << 20 | VMT_VAR << 16);
  const void* label = alone ? L.argument_alone : L.argument;
  if (pc + 2 < n && w[pc + 2] == (static_cast<uint32_t>(VM_RET) << 24 | VMT_VAR << 16)) label = L.argument_ret;
  if (pc + 3 < n && original[pc + 2] >> 16 == (VM_POPLOC << 8 | VMT_VAR << 4 | VMT_VAR) &&
      (w[pc + 3] & kRefShapeBits) == kPlainRef)
    label = L.argument_store;
  d->words[static_cast<size_t>(pc)] = {label, a};
}

// The operator of a local or argument at pc with a whole constant or a local
// after it, else -1; its constant or right local goes into f.
int32_t OperatorAfter(const uint32_t* w, int32_t pc, int32_t n, VMFused* f) {
  const int32_t j = pc + 2;
  if (j >= n) return -1;
  uint32_t types = 0x00520000u;
  int32_t m = -1;
  if ((w[j] >> 16) == 0xC00Fu) {
    f->k = static_cast<int16_t>(w[j] & 0xFFFFu);
    m = j + 1;
  } else if ((w[j] >> 16) == 0xC002u && j + 1 < n) {
    f->k = static_cast<int32_t>(w[j + 1]);
    m = j + 2;
  } else if (PushedLocal(w, j, n) >= 0) {
    f->b = PushedLocal(w, j, n);
    types = 0x00550000u;
    m = j + 2;
  }
  if (m >= 0 && (m >= n || (w[m] & 0x00FF0000u) != types || !FusableOp(w[m] >> 24))) return -1;
  // A constant divisor of zero is reported by the general operators.
  if (m >= 0 && f->b < 0 && (w[m] >> 24 == VM_DIV || w[m] >> 24 == VM_MOD) && f->k == 0.0) return -1;
  return m;
}

// The forms that begin with a local's or an argument's read, or with an
// operator on two `.v` values; the kind made, SITE_KINDS for none.
uint32_t DecodeFused(const uint32_t* w, const uint32_t* original, int32_t pc, int32_t n, uint32_t noted,
                     VMDecoded* d) {
  const VMLabels& L = Labels();
  VMFused f;
  int32_t m = -1;  // the operator's word
  uint32_t kind = SITE_EXPR;
  int32_t a = PushedLocal(w, pc, n);
  if (a < 0) {
    a = PushedArgument(w, pc, n);
    f.a_argument = a >= 0;
  }
  if (a >= 0) {
    if (noted & (1u << SITE_EXPR)) m = OperatorAfter(w, pc, n, &f);
    if (m < 0) {
      if (!f.a_argument || (noted & (1u << SITE_ARGUMENT)) == 0) return SITE_KINDS;
      ArgumentAlone(w, original, pc, n, a, d);
      return SITE_ARGUMENT;
    }
    f.a = a;
  } else if ((noted & (1u << SITE_PAIR)) && (w[pc] & 0x00FF0000u) == 0x00550000u && FusableOp(w[pc] >> 24) &&
             !VM_HasOperand(w[pc])) {
    m = pc;  // two `.v` slots on top
    kind = SITE_PAIR;
  } else {
    return SITE_KINDS;
  }
  f.op = static_cast<uint8_t>(w[m] >> 24);
  FuseTail(w, m, n, &f);
  // A script argument and a constant (`argument0 - 1`, `argument0 < 2` and its
  // branch) have handlers of their own: a script's calls and its base case.
  const void* label = L.expr;
  if (f.a_argument && f.b < 0) {
    if (f.branch != 0) {
      label = L.argument_branch;
    } else if (f.store < 0 && (f.op == VM_ADD || f.op == VM_SUB || f.op == VM_MUL)) {
      label = L.argument_k;
    }
  } else if (f.a < 0 && f.store < 0 && (f.op == VM_ADD || f.op == VM_SUB || f.op == VM_MUL)) {
    label = L.pair;
  }
  // x - k is x + (-k) to the last bit: one operator fewer to tell apart.
  if (label == L.argument_k && f.op == VM_SUB) {
    f.op = VM_ADD;
    f.k = -f.k;
  }
  if (label == L.argument_k || label == L.pair) {
    f.call = ScriptCallAt(w, f.next, n, 1);
    if (f.call) f.call_index = static_cast<int32_t>(w[f.next + 1]) - kScriptIdBase;
    f.ret = f.next < n && w[f.next] == (static_cast<uint32_t>(VM_RET) << 24 | VMT_VAR << 16);
  }
  d->words[static_cast<size_t>(pc)] = {label, static_cast<int32_t>(d->fused.size())};
  d->fused.push_back(f);
  return kind;
}

// A block made at a word, as DecodeAt tells it: tried after a switch and
// before the other forms.
constexpr uint32_t kBlockMade = SITE_KINDS + 1;

// The form the generator noted at pc (its sites there, and its block
// statement `block` when not -1) that the words give, first by kind; the kind
// made, kBlockMade for a block, SITE_KINDS for none.
uint32_t DecodeAt(const uint32_t* w, const uint32_t* original, int32_t pc, int32_t n, uint32_t noted, int32_t block,
                  const BlockPlaces& places, const VMBlockForms* forms, VMDecoded* d) {
  if ((noted & (1u << SITE_SWITCH)) && DecodeSwitch(w, pc, n, d)) return SITE_SWITCH;
  if (block >= 0 && DecodeBlock(*forms, static_cast<size_t>(block), places, n, d)) return kBlockMade;
  if ((noted & (1u << SITE_ELEMENT)) && DecodeElement(w, pc, n, d)) return SITE_ELEMENT;
  return DecodeFused(w, original, pc, n, noted, d);
}

std::shared_ptr<VMDecoded> Decode(const VMBuffer& buffer) {
  const VMLabels& L = Labels();
  auto d = std::make_shared<VMDecoded>();
  const int32_t n = buffer.size / 4;
  // The forms below are found in the words as the plain local words would
  // read; the words run as written (a slot word keeps its own handler).
  std::vector<uint32_t> view(buffer.data, buffer.data + n);
  for (int32_t i = 0; i < n; i += WordLength(view[static_cast<size_t>(i)]))
    if (VM_IsSlotWord(view[static_cast<size_t>(i)])) view[static_cast<size_t>(i)] = VM_PlainLocalWord(view[static_cast<size_t>(i)]);
  const uint32_t* w = view.data();
  const uint32_t* const original = buffer.data;
  d->words.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) d->words[static_cast<size_t>(i)].label = L.Of(original[i]);
  d->plain = g_codeState.vm.plain;
  d->debug = g_codeState.vm.debug;
  LayLocals(original, n, &d->local_ids);
  // The debugger's form: every word alone, each through the check before it.
  if (d->debug)
    for (int32_t i = 0; i < n; ++i) d->words[static_cast<size_t>(i)].label = L.debug;
  // Words over a file's code entry were noted by no generator: they run as
  // written, each word its own handler, with no look past it.
  const bool from_file = !buffer.owned && buffer.sites.empty() && buffer.blocks == nullptr;
  d->lookahead = d->plain || d->debug || from_file ? 0 : n;
  if (d->plain || d->debug) {
    d->text.assign(original, original + n);
    d->text.resize(static_cast<size_t>(n + kEndWords), 0u);
    d->words.resize(static_cast<size_t>(n + kEndWords), VMThreadWord(L.end, 0));
    return d;
  }
  // A local read the generator wrote alone has a handler of its own. Then the
  // forms the generator noted, each tried where it said; the words between
  // run as written.
  for (int32_t pc = 0; pc < n && !from_file; pc += WordLength(original[pc]))
    if (VM_IsLocalAlone(original[pc])) d->words[static_cast<size_t>(pc)].label = L.local_slot;
  std::vector<uint32_t> marks(static_cast<size_t>(n), 0u);
  for (const VMSite& site : buffer.sites)
    if (site.at >= 0 && site.at < n && site.kind < SITE_KINDS) marks[static_cast<size_t>(site.at)] |= 1u << site.kind;
  // The generator's block statements and `b` words by their places.
  const VMBlockForms* forms = buffer.blocks.get();
  BlockPlaces places;
  places.statement_at.assign(static_cast<size_t>(n), -1);
  places.jump_to.assign(static_cast<size_t>(n), -1);
  if (forms != nullptr) {
    for (size_t i = 0; i < forms->statements.size(); ++i) {
      const int32_t at = forms->statements[i].pc;
      if (at >= 0 && at < n) places.statement_at[static_cast<size_t>(at)] = static_cast<int32_t>(i);
    }
    for (const VMBlockJump& j : forms->jumps)
      if (j.at >= 0 && j.at < n && j.to >= 0 && j.to <= n) places.jump_to[static_cast<size_t>(j.at)] = j.to;
  }
  for (int32_t pc = 0; pc < n; pc += WordLength(w[pc])) {
    const uint32_t noted = marks[static_cast<size_t>(pc)];
    const int32_t block = places.statement_at[static_cast<size_t>(pc)];
    if (noted == 0 && block < 0) continue;
    const uint32_t made = DecodeAt(w, original, pc, n, noted, block, places, forms, d.get());
    // A noted form tried before the one made (every one, when none was) is one the words did not give.
    const uint32_t tried = made == kBlockMade ? SITE_SWITCH + 1 : made;
    for (uint32_t kind = 0; kind < tried; ++kind)
      if (noted & (1u << kind)) d->unfused.push_back({pc, static_cast<uint8_t>(kind)});
  }
  // Script calls have a handler of their own, which takes the script's number,
// and so have calls of built-ins, which take the built-in's.
  for (int32_t pc = 0; pc < n; pc += WordLength(w[pc])) {
    VMThreadWord& t = d->words[static_cast<size_t>(pc)];
    if (t.label == L.plain[PH_CALL] && ScriptCallAt(w, pc, n))
      t = {L.call_script[CallKind(w[pc])], static_cast<int32_t>(w[pc + 1]) - kScriptIdBase};
    else if (t.label == L.plain[PH_CALL] && pc + 1 < n && (w[pc] >> 16) == (VM_CALL << 8 | VMT_INT) &&
             w[pc + 1] < static_cast<uint32_t>(kScriptIdBase))
      t = {L.call_builtin[CallKind(w[pc])], static_cast<int32_t>(w[pc + 1])};
  }
  // The blocks' parts are in place now: from indices to pointers.
  for (VMBlock& b : d->blocks) {
    b.ops = d->block_ops.data() + b.ops_at;
    b.body = d->block_ops.data() + b.body_at;
    b.t = d->block_t.data() + b.t_at;
    b.node_count = std::max(b.body_at - b.ops_at - 1, 0);  // its loads, then the mark
    b.frame_only = b.body_at > b.ops_at;
    for (const VMBlockOp* o = b.ops; o < b.body; ++o)
      if (o->label == L.block_ops[BOP_LOAD_VAR] ||
          (o->label == L.block_ops[BOP_LOAD_ARRAY] && o->b != static_cast<int32_t>(kLocalLow)))
        b.frame_only = false;
  }
  for (VMThreadWord& t : d->words)
    if (IsBlockLabel(t.label)) t.block = &d->blocks[static_cast<size_t>(t.aux)];
  // A block's ways on, and a switch's when no case is equal, past the `b`
  // words they meet (a break, the jump over an else, a switch's default).
  for (VMBlockOp& o : d->block_ops) {
    o.c_to = PastJumps(places.jump_to, o.c, n, &o.c_hops);
    o.d_to = PastJumps(places.jump_to, o.d + 1, n, &o.d_hops);
  }
  for (VMSwitch& s : d->switches) {
    s.tests = d->case_tests.data() + s.tests_at;
    s.after_to = PastJumps(places.jump_to, s.after, n, &s.after_hops);
  }
  for (VMThreadWord& t : d->words)
    if (t.label == L.switch_cases) t.cases = &d->switches[static_cast<size_t>(t.aux)];
  for (const VMThreadWord& t : d->words) {
    if (t.label != L.argument_branch) continue;
    VMFused& f = d->fused[static_cast<size_t>(t.aux)];
    for (const int32_t to : {f.on_true, f.on_false}) {
      if (to < n && d->words[static_cast<size_t>(to)].label == L.argument_ret &&
          d->words[static_cast<size_t>(to)].aux == f.a)
        f.ret_at = to;
    }
  }
  for (VMThreadWord& t : d->words)
    if (t.label == L.argument_k || t.label == L.argument_branch || t.label == L.pair)
      t.record = &d->fused[static_cast<size_t>(t.aux)];
  for (VMThreadWord& t : d->words)
    if (t.label == L.argument_branch && t.record->op == VM_SLT) t.label = L.argument_lt_branch;
  d->text.assign(original, original + n);
  d->text.resize(static_cast<size_t>(n + kEndWords), 0u);
  d->words.resize(static_cast<size_t>(n + kEndWords), VMThreadWord(L.end, 0));
  GiveSlots(original, n, d.get());
  return d;
}

// The buffer's pre-decoded form, made on its first run.
const VMDecoded* Decoded(VMBuffer* buffer) {
  if (buffer == nullptr) return nullptr;
  // A change of mode decodes again (code that is running keeps its form alive).
  if (!buffer->decoded || !DecodedFitsMode(static_cast<const VMDecoded*>(buffer->decoded.get())))
    buffer->decoded = Decode(*buffer);
  return static_cast<const VMDecoded*>(buffer->decoded.get());
}

}  // namespace vm

