// Names used by the game's hud code (see GameNames.h). One name a list entry,
// appended at the end of its list.
#pragma once

#define TDL_IV_HUD(V)
#define TDL_GV_HUD(V)
#define TDL_BF_HUD(V)
#define TDL_BV_HUD(V)
