// What every operator of script text does to values, shared by constant
// folding and the tree interpreter, and the folding pass itself.
#pragma once

#include <cstdint>

#include "Core/Value.h"

class CCode;
struct CodeNode;

// The operator's result replaces the operand; false with the error recorded at
// the position ("Wrong type of arguments to unary operator." ...).
bool Code_UnaryOperator(const CCode* code, int32_t position, int32_t op, GameValue* value);
// The result replaces left; false with the error recorded at the position.
bool Code_BinaryOperator(const CCode* code, int32_t position, int32_t op, GameValue* left,
                         const GameValue* right);

// A "var" declares at most this many names in one compile; more is the error
// "Too many local variables.".
constexpr int32_t kCodeMaxLocalDeclarations = 10000;

// Phase 4: evaluates operations on constants, marks declared locals, turns
// variables of a constant target into plain variables and constant case labels
// into constant cases. Clears the code error flag; false with the error recorded.
bool Code_Fold(const CCode* code, CodeNode* root);
