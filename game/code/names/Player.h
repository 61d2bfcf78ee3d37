// Names used by the game's player code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_PLAYER(V)
#define TDL_GV_PLAYER(V)
#define TDL_BF_PLAYER(V)
#define TDL_BV_PLAYER(V)
