// Pre-decoding: each word's handler, and the sequences (a local and a constant,
// an operator, a store or branch) and whole statements over real locals that the
// loop runs as one step. Every such form falls back to the plain words. They
// come as the generator recorded them (VMBuffer::forms): a block from its
// record of the statements, the others at their words with their operands;
// no form is found by reading the words. Words from a file, which no
// generator recorded, run plain.
#include "Code/VMDecode.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Code.h"
#include "Core/Function.h"
#include "Code/VMCall.h"
#include "Code/VMRun.h"
#include "Variable/Variable.h"

namespace vm {

constexpr uint32_t kLocalLow = static_cast<uint16_t>(TARGET_LOCAL);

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

// Calls reg on each register field of an op (read or written) and array on
// its array field.
template <typename Reg, typename Arr>
void ForOperands(VMBlockStatement::Op* o, Reg reg, Arr array) {
  switch (o->code) {
    case BOP_INDEX:
    case BOP_TRUTH: reg(&o->d); reg(&o->a); break;
    case BOP_GET2: reg(&o->c); [[fallthrough]];
    case BOP_GET:
    case BOP_PUT:
    case BOP_PUT_ON: reg(&o->d); array(&o->a); reg(&o->b); break;
    case BOP_PUT2:
    case BOP_PUT2_ON: reg(&o->d); array(&o->a); reg(&o->b); reg(&o->e); break;
    case BOP_BRANCH:
    case BOP_IF_BRANCH:
    case BOP_RETURN:
    case BOP_SWITCH: reg(&o->a); break;
    case BOP_ARGUMENT:
    case BOP_STACK: reg(&o->d); break;
    case BOP_CHAIN:
    case BOP_SEQUENCE: break;
    default:
      if (o->code >= BOP_UPDATE && o->code < BOP_IF_BRANCH) {
        reg(&o->d); array(&o->a); reg(&o->b);
      } else if (o->code == BOP_STORE || o->code == BOP_STORE_ON || (o->code >= BOP_JLT && o->code <= BOP_JGT) ||
                 (o->code > BOP_IF_BRANCH && o->code <= BOP_IF_JGT)) {
        reg(&o->a); reg(&o->b);
      } else {
        reg(&o->d); reg(&o->a); reg(&o->b);  // the operators
      }
      break;
  }
}

// Whether an operator of ops from `from` on reads register r (one computed
// register is written once: a field of r is a read).
bool ReadFrom(const std::vector<VMBlockStatement::Op>& ops, size_t from, int32_t r) {
  bool read = false;
  for (size_t i = from; i < ops.size() && !read; ++i) {
    VMBlockStatement::Op o = ops[i];
    ForOperands(&o, [&](const int32_t* x) { read = read || *x == r; }, [](const int32_t*) {});
  }
  return read;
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
  for (VMBlockStatement::Op o : s.ops) {
    ForOperands(&o, [&](int32_t* r) { *r = reg(*r); }, [&](int32_t* a) { *a = arrays[static_cast<size_t>(*a)]; });
    b->ops.push_back(o);
  }
  b->k.insert(b->k.end(), s.k.begin(), s.k.end());
  b->temps += s.temps;
  b->max_depth = std::max(b->max_depth, s.max_depth);
  return true;
}

// Where each word of the code starts a block statement (its index in
// forms.blocks) and where each `b` word goes, -1 for none.
struct BlockPlaces {
  std::vector<int32_t> statement_at, jump_to, switch_at;
};

// The block of the generator's statement `index` (see VMBlock). After a store
// it goes on with the statement after it, or, past a `b` there (a loop's
// step), with the statement at the jump's target.
bool DecodeBlock(const VMForms& forms, size_t index, const BlockPlaces& places, int32_t n, VMDecoded* d) {
  const VMLabels& L = Labels();
  constexpr int32_t kMaxStatements = 24;
  const VMBlockStatement* s = &forms.blocks[index];
  const int32_t pc = s->pc;
  VMBlockStatement b;
  if (s->ops.empty() || !AppendStatement(&b, *s) || !b.Fits()) return false;
  std::vector<int32_t> met{pc};  // the statements' first words
  for (int32_t statements = 1; statements < kMaxStatements; ++statements) {
    const uint8_t last = b.ops.back().code;
    const bool update = last >= BOP_UPDATE && last < BOP_UPDATE_ON;
    VMBlockStatement more = b;
    int32_t next = -1;
    if (s->body_follows && (last == BOP_BRANCH || (last >= BOP_JLT && last <= BOP_JGT))) {
      // An `if`: on into its body, which starts past the branch word.
      next = b.ops.back().d + 1;
      more.ops.back().code = static_cast<uint8_t>(last == BOP_BRANCH ? BOP_IF_BRANCH : last - BOP_JLT + BOP_IF_JLT);
      more.ops.push_back({BOP_SEQUENCE, next, 0, 0, 0});
    } else {
      if (last != BOP_STORE && last != BOP_PUT && last != BOP_PUT2 && !update) break;
      const int32_t after = s->after;
      if (after < 0 || after >= n) break;
      uint8_t on = last == BOP_STORE ? BOP_STORE_ON : last == BOP_PUT ? BOP_PUT_ON : BOP_PUT2_ON;
      if (update) on = static_cast<uint8_t>(last - BOP_UPDATE + BOP_UPDATE_ON);
      more.ops.back().code = on;
      next = after;
      if (places.jump_to[static_cast<size_t>(after)] >= 0) {
        next = places.jump_to[static_cast<size_t>(after)];
        more.ops.push_back({BOP_CHAIN, next, 0, 0, after});
      } else {
        more.ops.push_back({BOP_SEQUENCE, next, 0, 0, 0});
      }
    }
    if (next < 0 || next >= n || places.statement_at[static_cast<size_t>(next)] < 0) break;
    if (std::find(met.begin(), met.end(), next) != met.end()) break;
    met.push_back(next);
    // A switch on a local ends the block, which goes on at the clause it finds.
    if (const int32_t at = places.switch_at[static_cast<size_t>(next)]; at >= 0) {
      int32_t r = 0;
      if (!more.Variable(kLocalLow, forms.switches[static_cast<size_t>(at)].local, &r)) break;
      more.ops.push_back({BOP_SWITCH, next, r, 0, 0});
      more.max_depth = std::max(more.max_depth, 2);  // (its tests' pushes)
      if (more.Fits()) b = std::move(more);
      break;
    }
    const VMBlockStatement& following = forms.blocks[static_cast<size_t>(places.statement_at[static_cast<size_t>(next)])];
    if (following.ops.empty() || !AppendStatement(&more, following) || !more.Fits()) break;
    b = std::move(more);
    s = &following;
  }
  // The block's argument reads first, after its slots from the stack: each
  // gives way before anything is changed, and a loop's step then meets its
  // test at once (SJLT below).
  std::stable_partition(b.ops.begin(), b.ops.end(), [](const VMBlockStatement::Op& o) { return o.code == BOP_ARGUMENT; });
  std::stable_partition(b.ops.begin(), b.ops.end(), [](const VMBlockStatement::Op& o) { return o.code == BOP_STACK; });
  // A division by a power of two is the product by its inverse to the last
  // bit, and no divisor to check.
  for (VMBlockStatement::Op& o : b.ops) {
    if (o.code != BOP_DIV || o.b > -100) continue;
    int exponent = 0;
    const double k = b.k[static_cast<size_t>(-100 - o.b)];
    if (std::fabs(std::frexp(k, &exponent)) != 0.5 || exponent < -1020 || exponent > 1020 ||
        b.ids.size() + b.k.size() + static_cast<size_t>(b.temps) >= static_cast<size_t>(kBlockTemps))
      continue;
    b.k.push_back(1.0 / k);
    o.code = BOP_MUL;
    o.b = -100 - static_cast<int32_t>(b.k.size() - 1);
  }
  // An ADD, SUB or MUL whose result waits for the second of a BIN2_SET moves down
  // to it past the operators between, when those have no effect but their
  // results and do not read it (one that gives way restarts the statement).
  auto binary = [](uint8_t code) { return code == BOP_ADD || code == BOP_SUB || code == BOP_MUL; };
  auto pure = [](uint8_t code) { return code <= BOP_TRUTH; };
  auto unary = [](uint8_t code) { return code == BOP_INDEX || code == BOP_TRUTH; };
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
  // (A block with no nodes to find, such as a script's computation of its
  // arguments, starts at its body.)
  if (local_count + array_count > 0) d->block_ops.push_back({L.block_ops[BOP_MARK], 0, 0, 0, 0});
  block.body_at = static_cast<int32_t>(d->block_ops.size());
  block.local_count = local_count;
  int32_t statement = pc;
  auto sense = [pc](const VMBlockStatement::Op& o) {
    return o.e | (o.c == pc ? kBackWhenTaken : 0) | (o.d + 1 == pc ? kBackOtherwise : 0);
  };
  // Where each statement after a SEQUENCE starts among the ops, and the `if`
  // branches that may skip to one of them.
  std::vector<std::pair<int32_t, size_t>> starts;
  std::vector<size_t> ifs;
  for (size_t i = 0; i < b.ops.size(); ++i) {
    const VMBlockStatement::Op& o = b.ops[i];
    // The next statement's first word is known to its operators: nothing to do
    // between the two.
    if (o.code == BOP_SEQUENCE) {
      statement = o.d;
      starts.emplace_back(o.d, d->block_ops.size());
      continue;
    }
    if (o.code >= BOP_IF_BRANCH && o.code <= BOP_IF_JGT) {
      VMBlockOp x{L.block_ops[o.code], o.d, reg(o.a), o.code == BOP_IF_BRANCH ? 0 : reg(o.b), o.c, sense(o), statement};
      x.g = -1;
      ifs.push_back(d->block_ops.size());
      d->block_ops.push_back(x);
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
    // Two operators, the second alone reading the first's result (its left
    // operand, or either of an add's or a product's): as one.
    if (next != nullptr && binary(o.code) && binary(next->code) &&
        next->a != next->b && (next->a == o.d || (next->b == o.d && next->code != BOP_SUB)) &&
        !ReadFrom(b.ops, i + 2, o.d)) {
      const int32_t code = BOP_BIN2 + (o.code - BOP_ADD) * 3 + (next->code - BOP_ADD);
      d->block_ops.push_back({L.block_ops[code], reg(next->d), reg(o.a), reg(o.b),
                              reg(next->a == o.d ? next->b : next->a), 0, statement});
      ++i;
      continue;
    }
    // A sum into a local of it and a cell.
    if (next != nullptr && o.code == BOP_GET && next->code == BOP_ADD && i + 2 < b.ops.size() &&
        b.ops[i + 2].code == BOP_STORE_ON && b.ops[i + 2].b == next->d && (next->a == o.d) != (next->b == o.d)) {
      VMBlockOp x{L.block_ops[BOP_ADD_GET_SET], 0, local_count + o.a, reg(o.b), 0, 0, statement};
      x.g = reg(b.ops[i + 2].a);
      x.h = reg(next->a == o.d ? next->b : next->a);
      d->block_ops.push_back(x);
      i += 2;
      continue;
    }
    // A cell at a sum or difference that only it reads (`c[pc + 1]`, `st[sp - 1]`).
    if (next != nullptr && (o.code == BOP_ADD || o.code == BOP_SUB) && next->code == BOP_GET && next->b == o.d &&
        !ReadFrom(b.ops, i + 2, o.d)) {
      d->block_ops.push_back({L.block_ops[o.code == BOP_ADD ? BOP_GET_ADD : BOP_GET_SUB], reg(next->d),
                              local_count + next->a, reg(o.a), reg(o.b), 0, statement});
      ++i;
      continue;
    }
    if (next != nullptr && o.code == BOP_CHAIN && next->code >= BOP_JLT && next->code <= BOP_JGT) {
      d->block_ops.push_back({L.block_ops[next->code - BOP_JLT + BOP_CJLT], next->d, reg(next->a), reg(next->b),
                              next->c, sense(*next), o.c});
      ++i;
      continue;
    }
    VMBlockStatement::Op m = o;
    ForOperands(&m, [&](int32_t* r) { *r = reg(*r); }, [&](int32_t* a) { *a += local_count; });
    VMBlockOp x{L.block_ops[o.code], m.d, m.a, m.b, m.c, m.e, statement};
    // A cell at a constant column in range: no check.
    const double column = o.b <= -100 ? b.k[static_cast<size_t>(-100 - o.b)] : -1.0;
    if ((o.code == BOP_GET || o.code == BOP_PUT || o.code == BOP_PUT_ON) && column > -1.0 && column < kArrayRowStride)
      x.label = L.block_ops[o.code == BOP_GET ? BOP_GET_K : o.code == BOP_PUT ? BOP_PUT_K : BOP_PUT_K_ON];
    if (o.code == BOP_GET && next != nullptr && next->code == BOP_STORE_ON && next->b == o.d) {
      x.label = L.block_ops[x.label == L.block_ops[BOP_GET] ? BOP_GET_SET : BOP_GET_K_SET];
      x.d = reg(b.ops[++i].a);  // the store's local, its node in the same slot
    }
    if (o.code == BOP_CHAIN) statement = o.d;
    if (o.code == BOP_BRANCH || (o.code >= BOP_JLT && o.code <= BOP_JGT)) x.e = sense(o);
    if (o.code == BOP_MOD && o.b <= -100) {
      const double k = b.k[static_cast<size_t>(-100 - o.b)];
      if (const uint64_t inverse = RealModInverse(k)) {
        x.label = L.block_ops[BOP_MOD_K];
        x.c = static_cast<int32_t>(k);
        x.g = static_cast<int32_t>(static_cast<uint32_t>(inverse));
        x.h = static_cast<int32_t>(static_cast<uint32_t>(inverse >> 32));
      }
    }
    d->block_ops.push_back(x);
  }
  for (const size_t at : ifs) {
    VMBlockOp& x = d->block_ops[at];
    for (const auto& [start, op] : starts)
      if (start == x.c && op > at) {
        x.g = static_cast<int32_t>(op) - block.ops_at;
        break;
      }
  }
  // `for (...) a[i] = x;` and `for (...) t += a[i];`: see BOP_PUT_LOOP.
  const size_t body_at = static_cast<size_t>(block.body_at);
  if (d->block_ops.size() == body_at + 2) {
    VMBlockOp& x = d->block_ops[body_at];
    const VMBlockOp& step = d->block_ops[body_at + 1];
    const bool loop = step.label == L.block_ops[BOP_SJLT] && step.e == kBackOtherwise && step.h == step.g &&
                      step.k != step.g && step.a == step.g && step.b != step.g && x.f == pc &&
                      step.g < local_count && x.b == step.g;
    if (loop && x.label == L.block_ops[BOP_PUT_ON]) x.label = L.block_ops[BOP_PUT_LOOP];
    if (loop && x.label == L.block_ops[BOP_ADD_GET_SET] && x.h == x.g && x.g != step.g && x.g != step.k &&
        x.g != step.b)
      x.label = L.block_ops[BOP_SUM_LOOP];
  }
  // The first statement's ops put back the slots it took when they give way.
  for (size_t i = body_at; i < d->block_ops.size(); ++i)
    if (d->block_ops[i].f == pc) d->block_ops[i].back = forms.blocks[index].stack_in;
  d->block_t.resize(d->block_t.size() + static_cast<size_t>(local_count), 0.0);
  d->block_t.insert(d->block_t.end(), b.k.begin(), b.k.end());
  d->block_t.resize(d->block_t.size() + static_cast<size_t>(b.temps), 0.0);
  d->words[static_cast<size_t>(pc)].label = variables ? L.block_vars : L.block[local_count];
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

// The slots of the locals the records name: the frame slot its layout gave
// each, else the next number past them (a slot in the frame's list, which
// checks the id).
void GiveSlots(VMDecoded* d) {
  const VMLabels& L = Labels();
  std::unordered_map<int32_t, int32_t> slots;
  for (size_t s = 0; s < d->local_ids.size(); ++s)
    if (d->local_ids[s] != -1) slots.emplace(d->local_ids[s], static_cast<int32_t>(s));
  auto slot_of = [&slots, next = static_cast<int32_t>(d->local_ids.size())](int32_t id) mutable {
    const auto [at, made] = slots.try_emplace(id, next);
    next += made ? 1 : 0;
    return at->second;
  };
  for (VMFused& f : d->fused)
    if (f.store >= 0) f.store_slot = slot_of(f.store);
  for (VMSwitch& s : d->switches) s.slot = slot_of(s.local);
  for (VMBlockOp& o : d->block_ops)
    if (o.label == L.block_ops[BOP_LOAD] ||
        (o.label == L.block_ops[BOP_LOAD_ARRAY] && o.b == static_cast<int32_t>(kLocalLow)))
      o.c = slot_of(o.a);
}

// The handler of a form the generator recorded (see VMForms) and its record.
void GiveForm(const VMFormAt& at, int32_t n, VMDecoded* d) {
  if (at.pc < 0 || at.pc >= n || at.kind >= FORM_COUNT) return;
  const auto index = static_cast<size_t>(at.index);
  VMThreadWord t(Labels().form[at.kind], at.index);
  if (at.kind == FORM_SWITCH) {
    if (index >= d->switches.size()) return;
    t.cases = &d->switches[index];
  } else if (at.kind > FORM_ARGUMENT_RET) {
    if (index >= d->fused.size()) return;
    t.record = &d->fused[index];
  }
  d->words[static_cast<size_t>(at.pc)] = t;
}

std::shared_ptr<VMDecoded> Decode(const VMBuffer& buffer) {
  const VMLabels& L = Labels();
  auto d = std::make_shared<VMDecoded>();
  const int32_t n = buffer.size / 4;
  const uint32_t* const w = buffer.data;
  d->text.assign(w, w + n);
  d->text.resize(static_cast<size_t>(n + kEndWords), 0u);
  d->plain = g_codeState.vm.plain;
  d->debug = g_codeState.vm.debug;
  // The debugger's form: every word alone, each through the check before it.
  d->words.assign(static_cast<size_t>(n + kEndWords), VMThreadWord(L.end, 0));
  for (int32_t i = 0; i < n; ++i) d->words[static_cast<size_t>(i)].label = d->debug ? L.debug : L.Of(w[i]);
  LayLocals(w, n, &d->local_ids);
  if (d->plain || d->debug) return d;
  // Words over a file's code entry were noted by no generator: they run as
  // written, each word its own handler, with no operand records.
  const bool from_file = !buffer.owned && buffer.forms == nullptr;
  const VMForms none;
  const VMForms& forms = buffer.forms != nullptr ? *static_cast<const VMForms*>(buffer.forms.get()) : none;
  // A local read the generator wrote alone has a handler of its own; then the
  // forms it recorded, each at its first word (a switch over the blocks, a
  // block over the rest); the words between run as written.
  for (int32_t pc = 0; pc < n && !from_file; pc += WordLength(w[pc])) {
    if (VM_IsLocalLent(w[pc])) d->words[static_cast<size_t>(pc)].label = L.local_lent;
    else if (VM_IsLocalAlone(w[pc])) d->words[static_cast<size_t>(pc)].label = L.local_slot;
  }
  d->fused = forms.fused;
  d->switches = forms.switches;
  d->case_tests = forms.case_tests;
  d->operands = forms.operands;
  for (const VMFormAt& at : forms.at) GiveForm(at, n, d.get());
  // The block statements, by their first words, and where each `b` word goes.
  const std::vector<int32_t> nowhere(static_cast<size_t>(n), -1);
  BlockPlaces places{nowhere, nowhere, nowhere};
  for (const VMFormAt& at : forms.at)
    if (at.kind == FORM_SWITCH && at.pc >= 0 && at.pc < n && static_cast<size_t>(at.index) < forms.switches.size())
      places.switch_at[static_cast<size_t>(at.pc)] = at.index;
  for (size_t i = 0; i < forms.blocks.size(); ++i) {
    const int32_t at = forms.blocks[i].pc;
    if (at >= 0 && at < n) places.statement_at[static_cast<size_t>(at)] = static_cast<int32_t>(i);
  }
  for (const VMBlockJump& j : forms.jumps)
    if (j.at >= 0 && j.at < n && j.to >= 0 && j.to <= n) places.jump_to[static_cast<size_t>(j.at)] = j.to;
  // (A switch's first test runs as the switch.)
  for (size_t i = 0; i < forms.blocks.size(); ++i)
    if (const int32_t pc = forms.blocks[i].pc; pc >= 0 && pc < n && places.switch_at[static_cast<size_t>(pc)] < 0)
      DecodeBlock(forms, i, places, n, d.get());
  // Script calls (of at most 16 arguments) have a handler of their own, which
  // takes the script's number, and so have calls of built-ins, which take the
  // built-in's, by what the generator said becomes of the result (a file's
  // words say nothing).
  for (int32_t pc = 0; pc < n; pc += WordLength(w[pc])) {
    VMThreadWord& t = d->words[static_cast<size_t>(pc)];
    if (t.label != L.plain[PH_CALL] || pc + 1 >= n || (w[pc] >> 16) != (VM_CALL << 8 | VMT_INT)) continue;
    const uint32_t id = w[pc + 1];
    if (id - static_cast<uint32_t>(kScriptIdBase) < static_cast<uint32_t>(kExtensionIdBase - kScriptIdBase) &&
        static_cast<uint32_t>(VM_CallCount(w[pc])) <= static_cast<uint32_t>(kCodeArgumentCount))
      t = {L.call_script[CallKind(w[pc])], static_cast<int32_t>(id) - kScriptIdBase};
    else if (id < static_cast<uint32_t>(kScriptIdBase))
      t = {L.call_builtin[from_file ? VM_RESULT_USED : VM_CallUse(w[pc])][CallKind(w[pc])], static_cast<int32_t>(id)};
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
    d->words[static_cast<size_t>(b.pc)].block = &b;
  }
  // A block's ways on past the `b` words they meet (a break, the jump over
  // an else).
  for (VMBlockOp& o : d->block_ops) {
    o.c_to = PastJumps(places.jump_to, o.c, n, &o.c_hops);
    o.d_to = PastJumps(places.jump_to, o.d + 1, n, &o.d_hops);
  }
  for (VMSwitch& s : d->switches) {
    s.tests = d->case_tests.data() + s.tests_at;
    s.after_to = PastJumps(places.jump_to, s.after, n, &s.after_hops);
  }
  GiveSlots(d.get());
  for (const auto& [pc, record] : forms.operand_at) {
    if (pc < 0 || pc >= n || static_cast<size_t>(record) >= d->operands.size()) continue;
    VMThreadWord& t = d->words[static_cast<size_t>(pc)];
    t.operand = &d->operands[static_cast<size_t>(record)];
    // A local array's cell record at its target's push (a `push.e`) has a handler of its own.
    if (t.operand->right == OPERAND_CELL && t.label == L.plain[PH_PUSH] && ((w[pc] >> 16) & 0x0F) == VMT_IMMEDIATE)
      t.label = L.local_cell;
  }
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
