// The game's compiled code: the table of its code units in code-entry order,
// generated from game/manifest.json together with the container (GameCode.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/NativeCode.h"

// All code units of the game, one slot per code index; slots whose function is
// not written yet are empty (their events are left out of the embedded container).
const NativeCodeTable& GameCode_Table();
// How many slots hold a function.
int32_t GameCode_WrittenCount();

// The container embedded in the executable (read-only; the loader copies it).
const uint8_t* GameContainer_Data();
size_t GameContainer_Size();
