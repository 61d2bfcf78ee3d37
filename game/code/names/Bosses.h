// Names used by the game's bosses code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_BOSSES(V)
#define TDL_GV_BOSSES(V)
#define TDL_BF_BOSSES(V)
#define TDL_BV_BOSSES(V)
