// The sound, audio, CD and MCI built-ins, registered in their fixed order.
// The sound_ family drives the legacy sound system, which is not built: while
// the newer system runs or audio is off they do nothing, and otherwise every
// index names no legacy sound.
#pragma once

void InitSoundFunctions();
