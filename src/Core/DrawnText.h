// The "#" line break of drawn text, read as UTF-8 code points.
#pragma once

#include <cstdint>

// In place: "#" becomes a carriage return, "\#" becomes "#"; returns the number
// of characters written.
int32_t String_HashToNewline(char* text);
