#include "Core/DrawnText.h"

#include <cstring>

#include "Core/Value.h"

int32_t String_HashToNewline(char* text) {
  if (!text) return 0;
  const char* read = text;
  char* write = text;
  char* last_backslash = nullptr;  // where the character just written is a backslash
  int32_t count = 0;
  while (*read) {
    const char* start = read;
    uint32_t c = UTF8_Decode(&read);
    if (read == start) break;
    if (c == '#') {
      if (last_backslash) {
        *last_backslash = '#';
        write = last_backslash + 1;
      } else {
        *write++ = '\r';
        ++count;
      }
      last_backslash = nullptr;
      continue;
    }
    // Written back as read: never longer than what was consumed.
    char* here = write;
    std::memmove(write, start, static_cast<size_t>(read - start));
    write += read - start;
    ++count;
    last_backslash = (c == '\\') ? here : nullptr;
  }
  *write = '\0';
  return count;
}
