// Names used by the game's front code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_FRONT(V)
#define TDL_GV_FRONT(V)
#define TDL_BF_FRONT(V)
#define TDL_BV_FRONT(V)
