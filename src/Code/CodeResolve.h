// Name resolution: decides what every name of a token list stands for (a
// function, a constant or a variable) and turns number and string literals
// into values, before the parser looks at the grammar.
#pragma once

#include <cstdint>
#include <vector>

#include "Code/CodeLex.h"
#include "Core/Value.h"

enum : int32_t {
  RESOLVED_UNKNOWN_FUNCTION = -1,
  RESOLVED_CONSTANT = 5,
  RESOLVED_FUNCTION = 6,
  RESOLVED_VARIABLE = 7,
};

struct ResolvedToken {
  int32_t kind = TOKEN_END;  // 5, 6, 7, -1, or the lexer's kind
  int32_t index = 0;         // function id (6) or variable id (7)
  GameValue value{};         // the constant (5); owns its string
  int32_t position = 0;

  ResolvedToken() = default;
  ~ResolvedToken() { Value_Free(&value); }
  ResolvedToken(ResolvedToken&& from) noexcept
      : kind(from.kind), index(from.index), value(from.value), position(from.position) {
    from.value = GameValue{};
  }
  ResolvedToken& operator=(ResolvedToken&&) = delete;
  ResolvedToken(const ResolvedToken&) = delete;
  ResolvedToken& operator=(const ResolvedToken&) = delete;
};
using ResolvedTokenList = std::vector<ResolvedToken>;

// The real a number's text spells, digit by digit in double precision
// ("$" starts hexadecimal digits; the fraction adds digit × 0.1, × 0.01 ...).
double Code_NumberValue(const char* text);

// Phase 2. Clears the code error flag; false after "Unknown function or script: ".
bool Code_Resolve(const CCode* code, const CodeTokenList& tokens, ResolvedTokenList* out);
void ResolvedTokenList_Free(ResolvedTokenList* list);
