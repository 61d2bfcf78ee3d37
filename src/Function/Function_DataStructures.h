// The ds_* built-ins (InitDSFunctions registers all 118 in their fixed order),
// the direct-call grid forms of compiled game code, and the queue entry points
// through which the platform services drain their callback queue.
//
// Ids and integer arguments are rounded to the nearest integer, halves to even,
// except ds_list_find_index's id and ds_grid_sort's id and column, which are
// truncated. A missing structure reports "Data structure with index does not
// exist." and leaves the result untouched.
#pragma once

#include <cstdint>

#include "Function/BuiltinArgs.h"

void InitDSFunctions();

// A new grid in the first free slot; its id.
int32_t F_DsGridCreate(int32_t width, int32_t height);
// Copies the value into a cell; out of bounds writes a line on the output console.
void F_DsGridSet(int32_t id, int32_t x, int32_t y, const GameValue* value);
// The cell, or null (missing grid, or out of bounds with a console line).
GameValue* F_DsGridGet(int32_t id, int32_t x, int32_t y);

// Queue by id: a negative id does nothing and gives 0.
void DS_QueueDequeueInto(int32_t id, GameValue* out);
int32_t DS_QueueSize(int32_t id);
void DS_QueueClear(int32_t id);
