// The lexer of script text: turns a code object's text into a flat list of
// tokens (names, keywords, numbers, strings, operators), each with the byte
// offset where it starts, for name resolution and the parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;

// Token kinds. Several spellings share one kind ("begin" and "{", "and" and "&&" ...).
enum CodeTokenKind : int32_t {
  TOKEN_END = -2,
  TOKEN_ERROR = -1,
  TOKEN_NAME = 0,
  TOKEN_NUMBER = 1,
  TOKEN_STRING = 2,
  TOKEN_BEGIN = 11,
  TOKEN_END_BLOCK = 12,
  TOKEN_IF = 13,
  TOKEN_THEN = 14,
  TOKEN_ELSE = 15,
  TOKEN_WHILE = 16,
  TOKEN_DO = 17,
  TOKEN_FOR = 18,
  TOKEN_UNTIL = 19,
  TOKEN_REPEAT = 20,
  TOKEN_EXIT = 21,
  TOKEN_BREAK = 22,
  TOKEN_CONTINUE = 23,
  TOKEN_WITH = 24,
  TOKEN_RETURN = 25,
  TOKEN_SWITCH = 26,
  TOKEN_CASE = 27,
  TOKEN_DEFAULT = 28,
  TOKEN_VAR = 29,
  TOKEN_GLOBALVAR = 30,
  TOKEN_ASSIGN = 101,
  TOKEN_ADD_ASSIGN = 102,
  TOKEN_SUB_ASSIGN = 103,
  TOKEN_MUL_ASSIGN = 104,
  TOKEN_DIV_ASSIGN = 105,
  TOKEN_OPEN = 106,
  TOKEN_CLOSE = 107,
  TOKEN_SEMICOLON = 108,
  TOKEN_COMMA = 109,
  TOKEN_OPEN_INDEX = 110,
  TOKEN_CLOSE_INDEX = 111,
  TOKEN_DOT = 112,
  TOKEN_COLON = 113,
  TOKEN_OR_ASSIGN = 114,
  TOKEN_AND_ASSIGN = 115,
  TOKEN_XOR_ASSIGN = 116,
  TOKEN_AND = 201,
  TOKEN_OR = 202,
  TOKEN_NOT = 203,
  TOKEN_LESS = 204,
  TOKEN_LESS_EQUAL = 205,
  TOKEN_EQUAL = 206,
  TOKEN_NOT_EQUAL = 207,
  TOKEN_GREATER_EQUAL = 208,
  TOKEN_GREATER = 209,
  TOKEN_PLUS = 210,
  TOKEN_MINUS = 211,
  TOKEN_TIMES = 212,
  TOKEN_DIVIDE = 213,
  TOKEN_DIV = 214,
  TOKEN_MOD = 215,
  TOKEN_XOR = 216,
  TOKEN_BIT_OR = 217,
  TOKEN_BIT_AND = 218,
  TOKEN_BIT_XOR = 219,
  TOKEN_BIT_NOT = 220,
  TOKEN_SHIFT_LEFT = 221,
  TOKEN_SHIFT_RIGHT = 222,
};

// The operators that compare their operands (`=` compares inside an expression).
inline bool Token_IsComparison(int32_t op) {
  return op == TOKEN_ASSIGN || (op >= TOKEN_LESS && op <= TOKEN_GREATER);
}

struct CodeToken {
  int32_t kind = TOKEN_END;
  std::string text;       // names, keywords, numbers and strings; empty otherwise
  int32_t position = 0;   // byte offset of the first character (strings: after the quote)
};
using CodeTokenList = std::vector<CodeToken>;

// The longest word the lexer takes; a longer one is an error.
constexpr int32_t kCodeMaxWordLength = 511;

// Phase 1. Clears the code error flag; false with the error recorded
// ("Unexpected symbol." at the character, "Name too long." at the word).
bool Code_Lex(const CCode* code, CodeTokenList* out);
void CodeTokenList_Free(CodeTokenList* list);
// Shut-down: the lexer keeps nothing that needs freeing.
void Code_Compiler_Free();

// Records a compile or run error of the code object at a byte position.
void Code_ErrorAt(const CCode* code, int32_t position, const char* message);
bool Code_ErrorRaised();
