// The sound, audio, CD and MCI built-ins, registered in their fixed order.
// The sound_ family drives the legacy sound system and does nothing while the
// newer system runs or audio is off.
#pragma once

void InitSoundFunctions();
