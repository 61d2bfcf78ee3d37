// The resource family's groups after the sprites and backgrounds, each kept in
// its own source; InitResourceFunctions registers them in the family's order.
#pragma once

#include <cstdint>

#include "Core/Value.h"

void Resource_RegisterSoundEntries();
void Resource_RegisterFontEntries();
void Resource_RegisterScriptEntries();
void Resource_RegisterPathEntries();
void Resource_RegisterTimeLineEntries();
void Resource_RegisterObjectEntries();
void Resource_RegisterRoomEntries();
void Resource_RegisterAssetEntries();

// The resource index every group takes first, rounded.
int32_t Resource_Index(int argc, const GameValue* args);
