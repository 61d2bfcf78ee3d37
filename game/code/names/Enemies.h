// Names used by the game's enemies code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_ENEMIES(V)
#define TDL_GV_ENEMIES(V)
#define TDL_BF_ENEMIES(V)
#define TDL_BV_ENEMIES(V)
