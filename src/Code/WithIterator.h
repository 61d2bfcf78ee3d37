// The with-iteration: one iterator per with-statement, on the caller's stack
// (compiled code and the engines).
#pragma once

#include <cstdint>

#include "Core/NativeCode.h"

struct Instance;

struct WithIterator {
  Instance* saved_self = nullptr;
  Instance* saved_other = nullptr;
  Instance** list = nullptr;  // memory-manager block, or null
  int32_t cursor = 0;         // position after the next entry to visit
};

// Saves self and other and prepares the passes: the result is the number of passes
// (-1 for noone, global and local; 0 when none). When above 0, self is the first
// instance to visit and other the saved self.
int32_t WithIterator_Init(WithIterator* it, Instance** self, Instance** other, int32_t target);
// Steps to the next instance to visit; false when the passes are done.
bool WithIterator_Next(WithIterator* it, Instance** self);
// Frees the list and puts back the saved self and other.
void WithIterator_Free(WithIterator* it, Instance** self, Instance** other);

