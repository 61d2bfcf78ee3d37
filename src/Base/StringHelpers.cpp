/*
 * Builds C strings in memory-manager blocks. Joining and trimming compose their result in a
 * std::string before they touch the destination, so a source may lie in the block being grown,
 * freed or overwritten. The two conversions make a new terminated block each time and take null as
 * empty text.
 */
#include "Base/StringHelpers.h"

#include <cstring>
#include <string>

#include "Platform/MemoryManager.h"

namespace {

// The cast gives the same answer where plain char is unsigned: byte 0xE9 reads as -23 and is
// trimmed.
bool IsTrimmed(char c) { return static_cast<signed char>(c) <= 32; }

}  // namespace

char* String_ConcatMany(char* buffer, const char* t1, const char* t2, const char* t3,
                        const char* t4, const char* t5, const char* t6, const char* t7,
                        const char* t8, const char* t9, const char* t10) {
  const char* texts[] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
  // Joined aside first: a text may be the buffer that is about to be written.
  std::string joined;
  bool any = false;
  for (const char* t : texts) {
    if (t && *t) {
      joined += t;
      any = true;
    }
  }
  if (!any) return nullptr;
  // Callers must go on with the returned pointer, as growing may yield another block.
  char* out = buffer ? static_cast<char*>(MEM_GROW(buffer, joined.size() + 1))
                     : static_cast<char*>(MEM_ALLOC(joined.size() + 1, 0));
  if (!out) return nullptr;
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return out;
}

void String_AssignTrimmed(char** holder, const char* text) {
  if (!text) {
    MEM_FREE(*holder);
    *holder = nullptr;
    return;
  }
  size_t begin = 0;
  size_t end = std::strlen(text);
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  // Copied before the block is freed, since text may point into it. For "  ab " begin is 2 and end
  // 4.
  std::string trimmed(text + begin, end - begin);
  // Written in place only with room for the terminator and no other holder, whose text would
  // change too.
  if (!*holder || MemoryManager::GetSize(*holder) < trimmed.size() + 1 || MemoryManager::IsShared(*holder)) {
    MEM_FREE(*holder);
    *holder = static_cast<char*>(MEM_ALLOC(trimmed.size() + 1, 0));
  } else {
    MemoryManager::ForgetNote(*holder);  // what the note measured is written over
  }
  std::memcpy(*holder, trimmed.c_str(), trimmed.size() + 1);
}

char16_t* String_ToWide(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  auto* out = static_cast<char16_t*>(MEM_ALLOC(2 * n + 2, 1));
  for (size_t i = 0; i < n; ++i) {
    // 0x41 becomes 0x0041 and 0xE9 becomes 0xFFE9; taking the low byte restores either.
    out[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
  }
  out[n] = 0;
  return out;
}

char* String_WideToNarrow(const char16_t* text) {
  size_t n = 0;
  if (text) {
    while (text[n]) ++n;
  }
  auto* out = static_cast<char*>(MEM_ALLOC(n + 1, 1));
  // 0x20AC keeps only 0xAC; a unit such as 0x0100 becomes a zero byte, which ends the narrow text
  // there.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
  out[n] = '\0';
  return out;
}
