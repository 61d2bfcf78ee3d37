// Names of events: the long description used in messages and the short name used
// in the names event code is compiled under. Texts live in static buffers that the
// next call of the same function overwrites.
#pragma once

#include <cstdint>

const char* Event_GetDescription(int32_t kind, int32_t sub);
const char* Event_GetShortName(int32_t kind, int32_t sub);

const char* Event_KeyName(int32_t key);
const char* Event_MouseName(int32_t sub);
const char* Event_OtherName(int32_t sub);
const char* Event_AsyncName(int32_t sub);
const char* Event_StepSuffix(int32_t sub);
// The kind's name in compiled code's function names ("Create", "KeyPress" ...),
// "<unknown>" outside the twelve kinds.
const char* Event_KindName(int32_t kind);

// Name of an object by index (Object_GetName), installed by the objects module;
// without it every object reads "<undefined>".
using EventObjectNameLookup = const char* (*)(int32_t index);
void Event_SetObjectNameHook(EventObjectNameLookup hook);
const char* Event_ObjectName(int32_t index);
