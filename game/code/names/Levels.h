// Names used by the game's levels code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_LEVELS(V)
#define TDL_GV_LEVELS(V)
#define TDL_BF_LEVELS(V)
#define TDL_BV_LEVELS(V)
