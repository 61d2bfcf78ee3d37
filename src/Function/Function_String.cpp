#include "Function/Function_String.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Number.h"
#include "Function/FunctionState.h"
#include "Platform/MemoryManager.h"

namespace {

// Measures or writes a formatted number. Through vsnprintf, whose truncation the
// compiler does not second-guess: the caller sizes the buffer from the measure.
int FormatInto(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}



// ---- Bounded UTF-8 ---------------------------------------------------------------

// Decodes the code point at *cursor and steps past it (the caller has checked
// that the text has not ended). A sequence cut short by the terminator reads its
// missing bytes as 0 and stops at the terminator.
uint32_t DecodeAt(const char** cursor) { return UTF8_Decode(cursor); }

// Steps over one code point, never past the terminator.
void StepOver(const char** cursor) { UTF8_Decode(cursor); }

// The bytes from s up to end (at most) that are plain ASCII, 8 at a time: each
// of them is one code point, so the walks below skip them without decoding.
const char* AsciiRun(const char* s, const char* end) {
  // 32 bytes a step while they last: a long text is read at memory speed.
  while (end - s >= 32) {
    uint64_t w[4];
    std::memcpy(w, s, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080u) break;
    s += 32;
  }
  while (end - s >= 8) {
    uint64_t w;
    std::memcpy(&w, s, 8);
    if (w & 0x8080808080808080u) break;
    s += 8;
  }
  return s;
}

// The code points from s up to end.
int64_t CountPoints(const char* s, const char* end) {
  const char* p = AsciiRun(s, end);
  int64_t n = p - s;
  while (p < end && *p) {
    StepOver(&p);
    ++n;
  }
  return n;
}

// What a walk knows of a text: its byte length and code points, and the last
// point a walk reached in it. Kept as a note on the text's block (whatever
// writes into a block in place forgets or updates its note), so that a script
// reading a long text point by point does not measure or walk it from its
// start every time, whether values share the text or one holds it alone.
// An append in place keeps the byte length in the note of its block.
struct TextMeasure {
  int64_t bytes = 0;
  int64_t points = 0;
  int64_t at_point = 0;  // a code-point boundary: its index ...
  int64_t at_byte = 0;   // ... and its byte offset
};

constexpr size_t kNotedLength = 256;
static_assert(kNotedLength >= kTextNotedBytes, "appends and emptying skip the notes of smaller blocks");

bool NotedMeasure(const char* s, TextMeasure* m) {
  MemoryManager::BlockNote note;
  if (MemoryManager::GetNote(s, &note)) {
    *m = {note.word[0], note.word[1], note.word[2], note.word[3]};
    if (m->points < 0) {  // a text built by appends: its length kept, its points not yet counted
      m->points = CountPoints(s, s + m->bytes);
      m->at_point = m->at_byte = 0;
      Function_State().text_bytes_walked += m->bytes;
      MemoryManager::SetNote(s, {{m->bytes, m->points, 0, 0}});
    }
    return true;
  }
  // A short text costs less to measure again than to note (and would push the
  // notes of long ones out).
  // (Only a block of the manager's: its release forgets the note.)
  if (strnlen(s, kNotedLength) < kNotedLength || !MemoryManager::IsHeaded(s)) return false;
  m->bytes = static_cast<int64_t>(std::strlen(s));
  m->points = CountPoints(s, s + m->bytes);
  Function_State().text_bytes_walked += m->bytes;
  MemoryManager::SetNote(s, {{m->bytes, m->points, 0, 0}});
  return true;
}

int64_t CodePointCount(const char* s) {
  if (!s) return 0;
  if (TextMeasure m; NotedMeasure(s, &m)) return m.points;
  const char* end = s + std::strlen(s);
  Function_State().text_bytes_walked += end - s;
  return CountPoints(s, end);
}

// Steps over count code points, never past the terminator.
const char* SkipCodePoints(const char* s, int64_t count) {
  if (count <= 0) return s;
  if (TextMeasure m; NotedMeasure(s, &m)) {
    if (m.bytes == m.points) return s + std::min(count, m.bytes);  // plain ASCII
    count = std::min(count, m.points);
    int64_t point = 0;
    const char* p = s;
    if (m.at_point <= count) {
      point = m.at_point;
      p = s + m.at_byte;
    }
    const char* from = p;
    for (; point < count; ++point) StepOver(&p);
    Function_State().text_bytes_walked += p - from;
    MemoryManager::SetNote(s, {{m.bytes, m.points, point, p - s}});
    return p;
  }
  // Only the bytes up to the wanted point are read: a text read point by point
  // from its start does not measure the whole text each time.
  const char* ascii = AsciiRun(s, s + strnlen(s, static_cast<size_t>(count)));
  count -= ascii - s;
  const char* from = s;
  s = ascii;
  for (int64_t i = 0; i < count && *s; ++i) StepOver(&s);
  Function_State().text_bytes_walked += s - from;
  return s;
}

// The byte length of a text (0 for null).
int64_t ByteLength(const char* s) {
  if (!s) return 0;
  if (TextMeasure m; NotedMeasure(s, &m)) return m.bytes;
  const int64_t bytes = static_cast<int64_t>(std::strlen(s));
  Function_State().text_bytes_walked += bytes;
  return bytes;
}

// Appends a code point in its 1- to 4-byte form. A code point 0 writes a zero
// byte, which ends the text there (Builtin_SetText cuts at it).
void AppendCodePoint(std::string* out, uint32_t cp) {
  char bytes[4];
  char* end = bytes;
  UTF8_Encode(&end, cp);
  out->append(bytes, static_cast<size_t>(end - bytes));
}

// Decodes up to count code points at *cursor and re-encodes them onto out
// (count < 0: to the end).
void CopyCodePoints(const char** cursor, int64_t count, std::string* out) {
  while (**cursor && count != 0) {
    AppendCodePoint(out, DecodeAt(cursor));
    if (count > 0) --count;
  }
}

// Knuth-Morris-Pratt failure table: fail[i] is the length of the longest proper
// border of pattern[0..i]. Searching with it reads each text item once.
template <typename T>
std::vector<int32_t> BorderTable(const std::vector<T>& pattern) {
  std::vector<int32_t> fail(pattern.size(), 0);
  size_t k = 0;
  for (size_t i = 1; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = static_cast<size_t>(fail[k - 1]);
    if (pattern[i] == pattern[k]) ++k;
    fail[i] = static_cast<int32_t>(k);
  }
  return fail;
}

// A needle compared code point by code point, as the text is walked: a match
// starts on a code-point boundary of the text and its next n code points decode
// to the needle's. Linear in the text and the needle, whatever their content.
class CodePointSearch {
 public:
  explicit CodePointSearch(const char* needle) {
    while (needle && *needle) code_.push_back(DecodeAt(&needle));
    fail_ = BorderTable(code_);
  }

  int64_t Length() const { return static_cast<int64_t>(code_.size()); }

  // The first match at or after `from` (a code-point boundary): its address,
  // and its code-point index counted from `from`; null when there is none.
  const char* Find(const char* from, int64_t* out_index) const {
    if (code_.empty()) return nullptr;
    const size_t n = code_.size();
    size_t k = 0;
    int64_t index = 0;  // code points read from `from`
    for (const char* p = from; *p;) {
      uint32_t cp = DecodeAt(&p);
      ++index;
      while (k > 0 && cp != code_[k]) k = static_cast<size_t>(fail_[k - 1]);
      if (cp == code_[k]) ++k;
      if (k == n) {
        // Walk again to the match's start: no more than was just read.
        int64_t start = index - static_cast<int64_t>(n);
        const char* at = from;
        for (int64_t i = 0; i < start; ++i) StepOver(&at);
        if (out_index) *out_index = start;
        return at;
      }
    }
    return nullptr;
  }

 private:
  std::vector<uint32_t> code_;
  std::vector<int32_t> fail_;
};

bool IsEmpty(const char* s) { return !s || !*s; }

bool IsAsciiLetter(uint32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'); }
bool IsAsciiDigit(uint32_t cp) { return cp >= '0' && cp <= '9'; }

// The code points of s that pass the filter, in order.
std::string Filter(const char* s, bool (*keep)(uint32_t)) {
  std::string out;
  if (!s) return out;
  while (*s) {
    uint32_t cp = DecodeAt(&s);
    if (keep(cp)) AppendCodePoint(&out, cp);
  }
  return out;
}

std::string ChangeCase(const char* s, bool upper) {
  std::string out;
  if (!s) return out;
  while (*s) {
    uint32_t cp = DecodeAt(&s);
    if (upper && cp >= 'a' && cp <= 'z') cp -= 32;
    if (!upper && cp >= 'A' && cp <= 'Z') cp += 32;
    AppendCodePoint(&out, cp);
  }
  return out;
}

void ReportTooLong(const char* builtin) {
  Builtin_ReportError(std::string(builtin) + " : result is too long");
}

}  // namespace

// ---- Text helpers ---------------------------------------------------------------

int64_t String_BytesWalked() { return Function_State().text_bytes_walked; }

int32_t String_Find(const char* needle, const char* text) {
  if (IsEmpty(needle) || IsEmpty(text)) return -1;
  int64_t index = -1;
  return CodePointSearch(needle).Find(text, &index) ? static_cast<int32_t>(index) : -1;
}

std::string String_Substring(const char* s, int64_t start, int64_t count) {
  std::string out;
  if (!s || start < 0 || count <= 0) return out;
  s = SkipCodePoints(s, start);
  CopyCodePoints(&s, count, &out);
  return out;
}

std::string String_DeleteAt(const char* s, int64_t index, int64_t count) {
  if (!s) return std::string();
  int64_t b = index - 1, length = CodePointCount(s);
  if (b < 0 || b >= length || count <= 0) return std::string(s);
  int64_t end = b + std::min(count, length - b);
  const char* p = s;
  const char* cut = s;
  for (int64_t i = 0; i < end; ++i) {
    if (i == b) cut = p;
    StepOver(&p);
  }
  std::string out(s, static_cast<size_t>(cut - s));
  CopyCodePoints(&p, -1, &out);
  return out;
}

namespace {
// Bytes that replacing every match in the re-encoded rest r makes.
size_t ReplacedSize(const char* r, const CodePointSearch& search, size_t replacement) {
  size_t size = 0;
  while (*r) {
    const char* m = search.Find(r, nullptr);
    if (!m) break;
    size += static_cast<size_t>(m - r) + replacement;
    if (size > kBuiltinMaxTextBytes) return size;
    r = m;
    for (int64_t i = 0; i < search.Length() && *r; ++i) StepOver(&r);
  }
  return size + std::strlen(r);
}
}  // namespace

bool String_Replace(const char* s, const char* substr, const char* newstr, bool all,
                    std::string* out) {
  out->clear();
  if (!s) return true;
  if (IsEmpty(substr) || !*s) {
    out->assign(s);
    return true;
  }
  const CodePointSearch search(substr);
  int64_t b = -1;
  if (!search.Find(s, &b)) {
    out->assign(s);
    return true;
  }
  std::string_view replacement = newstr ? newstr : "";
  const int64_t n = search.Length();
  // The text before the match and after it are decoded and re-encoded; the
  // re-encoded rest reads the same again, so later rounds work on it in place.
  // Each round searches on from the end of the last match, so the whole walk
  // reads the text a bounded number of times.
  const char* p = s;
  CopyCodePoints(&p, b, out);
  out->append(replacement);
  for (int64_t i = 0; i < n && *p; ++i) StepOver(&p);
  std::string rest;
  CopyCodePoints(&p, -1, &rest);
  const char* r = rest.c_str();
  size_t total = out->size() + (all ? ReplacedSize(r, search, replacement.size())
                                    : std::strlen(r));
  // Measured first, so that a result too long to make is refused before it is built.
  if (total > kBuiltinMaxTextBytes) return false;
  out->reserve(total);
  while (all && *r) {
    const char* m = search.Find(r, nullptr);
    if (!m) break;
    out->append(r, static_cast<size_t>(m - r));
    out->append(replacement);
    r = m;
    for (int64_t i = 0; i < n && *r; ++i) StepOver(&r);
  }
  out->append(r);
  return true;
}

std::string String_KeepAscii(const char* s) { return Filter(s, [](uint32_t cp) { return cp < 0x80; }); }

double String_ToReal(const char* s) {
  if (!s) return 0.0;
  // Trim: every byte of 32 or below, read as a signed character, is blank.
  const char* begin = s;
  const char* end = s + std::strlen(s);
  while (begin < end && static_cast<signed char>(*begin) <= 32) ++begin;
  while (end > begin && static_cast<signed char>(end[-1]) <= 32) --end;
  return Number_DecimalValue(begin, Number_DecimalLength(begin, static_cast<size_t>(end - begin)));
}

// ---- Conversions ----------------------------------------------------------------

BUILTIN_ROUTINE(F_Real) {
  const GameValue& v = Builtin_Arg(argc, args, 0);
  double d = 0.0;
  if (v.IsReal()) d = v.real;
  else if (v.IsString()) d = String_ToReal(String_KeepAscii(v.str).c_str());
  Builtin_SetReal(result, d);
}

BUILTIN_ROUTINE(F_String) {
  char* text = Value_ToNewText(&Builtin_Arg(argc, args, 0));
  Value_Free(&result);
  result.kind = VALUE_STRING;
  result.str = text;
}

BUILTIN_ROUTINE(F_StringFormat) {
  const GameValue& v = Builtin_Arg(argc, args, 0);
  if (v.IsString()) {
    Builtin_SetText(result, v.Text());
    return;
  }
  int64_t precision = Real_ToInt32(Builtin_ArgReal(argc, args, 2));
  int64_t width = static_cast<int64_t>(Real_ToInt32(Builtin_ArgReal(argc, args, 1))) - precision;
  // A negative width aligns left; a negative precision counts as none given.
  const int64_t limit = static_cast<int64_t>(kBuiltinMaxTextBytes);
  if (width > limit || width < -limit || precision > limit) {
    ReportTooLong("string_format");
    Builtin_SetText(result, "");
    return;
  }
  int w = static_cast<int>(width), p = static_cast<int>(precision);
  double x = v.Real();
  int size = FormatInto(nullptr, 0, "%*.*f", w, p, x);
  if (size < 0 || static_cast<size_t>(size) > kBuiltinMaxTextBytes) {
    ReportTooLong("string_format");
    Builtin_SetText(result, "");
    return;
  }
  std::string text(static_cast<size_t>(size) + 1, '\0');
  FormatInto(text.data(), text.size(), "%*.*f", w, p, x);
  text.resize(static_cast<size_t>(size));
  Builtin_SetText(result, text);
}

// Values up to 127 (negative ones too) give one 7-bit byte, up to 0x7FF two
// bytes, 0x10000 to 0x10FFFF four bytes, anything else above three bytes from
// its low 16 bits.
BUILTIN_ROUTINE(F_Chr) {
  int32_t u = Real_ToInt32(Builtin_ArgReal(argc, args, 0));
  if (u <= 0x7F) {
    const char byte = static_cast<char>(u & 0x7F);
    return Builtin_SetText(result, std::string_view(&byte, byte != 0 ? 1 : 0));
  }
  uint32_t cp = static_cast<uint32_t>(u) & 0xFFFFu;
  std::string out;
  if (u <= 0x7FF) {
    AppendCodePoint(&out, cp);
  } else if (u >= 0x10000 && u <= 0x10FFFF) {
    AppendCodePoint(&out, static_cast<uint32_t>(u));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  Builtin_SetText(result, out);
}

BUILTIN_ROUTINE(F_AnsiChar) {
  char byte = static_cast<char>(Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 0)) & 0xFF);
  Builtin_SetText(result, byte ? std::string_view(&byte, 1) : std::string_view());
}

BUILTIN_ROUTINE(F_Ord) {
  const char* s = Builtin_ArgText(argc, args, 0);
  Builtin_SetReal(result, IsEmpty(s) ? 0.0 : static_cast<double>(DecodeAt(&s)));
}

// ---- Measuring and searching ----------------------------------------------------

BUILTIN_ROUTINE(F_StringLength) {
  Builtin_SetReal(result, static_cast<double>(CodePointCount(Builtin_ArgText(argc, args, 0))));
}

BUILTIN_ROUTINE(F_StringByteLength) {
  Builtin_SetReal(result, static_cast<double>(ByteLength(Builtin_ArgText(argc, args, 0))));
}

BUILTIN_ROUTINE(F_StringPos) {
  int32_t at = String_Find(Builtin_ArgText(argc, args, 0), Builtin_ArgText(argc, args, 1));
  Builtin_SetReal(result, at + 1);
}

// Overlapping byte matches count, as if the search resumed one byte after each
// match's start; the border table finds every one in a single pass.
BUILTIN_ROUTINE(F_StringCount) {
  const char* needle = Builtin_ArgText(argc, args, 0);
  const char* s = Builtin_ArgText(argc, args, 1);
  double count = 0;
  if (!IsEmpty(needle) && !IsEmpty(s)) {
    const std::vector<char> pattern(needle, needle + std::strlen(needle));
    const std::vector<int32_t> fail = BorderTable(pattern);
    const size_t n = pattern.size();
    size_t k = 0;
    for (const char* p = s; *p; ++p) {
      while (k > 0 && *p != pattern[k]) k = static_cast<size_t>(fail[k - 1]);
      if (*p == pattern[k]) ++k;
      if (k == n) {
        ++count;
        k = static_cast<size_t>(fail[k - 1]);
      }
    }
  }
  Builtin_SetReal(result, count);
}

// ---- Extracting -----------------------------------------------------------------

namespace {
// A string argument with a text, at position i of a call of exactly n arguments.
const char* PresentText(int argc, const GameValue* args, int n, int i) {
  return argc == n ? Builtin_ArgText(argc, args, i) : nullptr;
}
}  // namespace

// The extractors set their empty default only where they give it: read a
// character at a time in a loop, one block per call is what they cost.
BUILTIN_ROUTINE(F_StringCopy) {
  const char* s = PresentText(argc, args, 3, 0);
  if (!s || !args[1].IsReal() || !args[2].IsReal()) {
    Builtin_SetText(result, "");
    return;
  }
  int32_t index = Builtin_RoundToInt32(args[1].real);
  int32_t count = Builtin_RoundToInt32(args[2].real);
  int64_t start = std::max<int64_t>(index, 1) - 1;
  int64_t n = std::max<int64_t>(count, 0);
  int64_t length = CodePointCount(s);
  if (start + n > length) n = length - start;
  if (n < 0) {
    Builtin_SetText(result, "");
    Builtin_ReportError("string_copy(" + std::string(s) + ", " + std::to_string(index) + ", " +
                        std::to_string(count) + "): Index is out of bounds");
    return;
  }
  Builtin_SetText(result, String_Substring(s, start, n));
}

BUILTIN_ROUTINE(F_StringCharAt) {
  const char* s = PresentText(argc, args, 2, 0);
  if (!s || !args[1].IsReal()) {
    Builtin_SetText(result, "");
    return;
  }
  int64_t p = std::max<int64_t>(static_cast<int64_t>(Builtin_RoundToInt32(args[1].real)) - 1, 0);
  // An ASCII character (or the end) is its own one byte: nothing to decode.
  const char* at = SkipCodePoints(s, p);
  if (static_cast<unsigned char>(*at) < 0x80) {
    Builtin_SetText(result, std::string_view(at, *at != '\0' ? 1 : 0));
    return;
  }
  Builtin_SetText(result, String_Substring(at, 0, 1));
}

BUILTIN_ROUTINE(F_StringByteAt) {
  Builtin_SetReal(result, 0.0);
  const char* s = PresentText(argc, args, 2, 0);
  if (!s || !args[1].IsReal()) return;
  int64_t length = ByteLength(s);
  if (length == 0) return;  // no byte to give
  int64_t p = static_cast<int64_t>(Builtin_RoundToInt32(args[1].real)) - 1;
  p = std::clamp<int64_t>(p, 0, length - 1);
  Builtin_SetReal(result, static_cast<signed char>(s[p]));
}

// ---- Changing -------------------------------------------------------------------

BUILTIN_ROUTINE(F_StringSetByteAt) {
  const char* s = Builtin_ArgText(argc, args, 0);
  std::string copy = s ? s : "";
  if (argc == 3 && args[0].IsString() && args[1].IsReal() && args[2].IsReal()) {
    int64_t p = static_cast<int64_t>(Builtin_RoundToInt32(args[1].real)) - 1;
    if (p >= 0 && p < static_cast<int64_t>(copy.size())) {
      char byte = static_cast<char>(static_cast<uint64_t>(Real_ToInt64(args[2].real)) & 0xFF);
      copy[static_cast<size_t>(p)] = byte;
      if (byte == 0) copy.resize(static_cast<size_t>(p));
    } else {
      Builtin_ReportError("string_set_byte_at : index beyond end of string");
    }
  }
  Builtin_SetText(result, copy);
}

BUILTIN_ROUTINE(F_StringDelete) {
  const char* s = Builtin_ArgText(argc, args, 0);
  int64_t index = Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 1));
  int64_t count = Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 2));
  Builtin_SetText(result, String_DeleteAt(s, index, count));
}

BUILTIN_ROUTINE(F_StringInsert) {
  Builtin_SetText(result, "");
  const char* substr = Builtin_ArgText(argc, args, 0);
  const char* s = Builtin_ArgText(argc, args, 1);
  if (!substr || !s) return;
  if (!*substr) {
    Builtin_SetText(result, s);
    return;
  }
  if (std::strlen(s) + std::strlen(substr) > kBuiltinMaxTextBytes) {
    ReportTooLong("string_insert");
    return;
  }
  int64_t length = CodePointCount(s);
  int64_t p = static_cast<int64_t>(Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 2))) - 1;
  p = std::clamp<int64_t>(p, 0, length);
  std::string out;
  const char* cursor = s;
  CopyCodePoints(&cursor, p, &out);
  out.append(substr);
  CopyCodePoints(&cursor, -1, &out);
  Builtin_SetText(result, out);
}

BUILTIN_ROUTINE(F_StringLower) { Builtin_SetText(result, ChangeCase(Builtin_ArgText(argc, args, 0), false)); }
BUILTIN_ROUTINE(F_StringUpper) { Builtin_SetText(result, ChangeCase(Builtin_ArgText(argc, args, 0), true)); }

BUILTIN_ROUTINE(F_StringRepeat) {
  Builtin_SetText(result, "");
  const char* s = Builtin_ArgText(argc, args, 0);
  int32_t n = Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 1));
  if (IsEmpty(s) || n < 1) return;
  size_t length = std::strlen(s);
  if (length > kBuiltinMaxTextBytes / static_cast<size_t>(n)) {
    ReportTooLong("string_repeat");
    return;
  }
  std::string out;
  out.reserve(length * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) out.append(s, length);
  Builtin_SetText(result, out);
}

BUILTIN_ROUTINE(F_StringLetters) {
  Builtin_SetText(result, Filter(Builtin_ArgText(argc, args, 0), IsAsciiLetter));
}

BUILTIN_ROUTINE(F_StringDigits) {
  Builtin_SetText(result, argc == 1 ? Filter(Builtin_ArgText(argc, args, 0), IsAsciiDigit) : "");
}

BUILTIN_ROUTINE(F_StringLettersDigits) {
  Builtin_SetText(result, Filter(Builtin_ArgText(argc, args, 0),
                                 [](uint32_t cp) { return IsAsciiLetter(cp) || IsAsciiDigit(cp); }));
}

namespace {
void ReplaceBuiltin(GameValue& result, int argc, const GameValue* args, bool all,
                    const char* name) {
  std::string out;
  if (!String_Replace(Builtin_ArgText(argc, args, 0), Builtin_ArgText(argc, args, 1),
                      Builtin_ArgText(argc, args, 2), all, &out)) {
    ReportTooLong(name);
    out.clear();
  }
  Builtin_SetText(result, out);
}
}  // namespace

BUILTIN_ROUTINE(F_StringReplace) { ReplaceBuiltin(result, argc, args, false, "string_replace"); }

BUILTIN_ROUTINE(F_StringReplaceAll) {
  ReplaceBuiltin(result, argc, args, true, "string_replace_all");
}
