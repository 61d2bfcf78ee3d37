// Listing of byte code and the mapping from code offsets to source lines.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Code/CodeState.h"
#include "Core/Function.h"
#include "Core/VMCode.h"
#include "Variable/Variable.h"

namespace {

// Output through the console's printf, counting the columns written.
class Columns {
 public:
  explicit Columns(tagIConsole& console) : console_(console) {}
  template <typename... Args>
  void Put(const char* format, Args... args) {
    char text[512];
    int n = std::snprintf(text, sizeof text, format, args...);
    if (n < 0) return;
    // The finished text goes out as an argument, so a percent sign in a name or string literal is
    // not read as a format again.
    console_.Output("%s", text);
    column_ += n;
  }
  void PadTo(int column) {
    while (column_ < column) Put("%s", " ");
  }

 private:
  tagIConsole& console_;
  int column_ = 0;
};

// Bits 7 and 5 of the opcode decide how many type suffixes follow its name: 0x80 with 0x20 clear
// gives one, both clear give two, any other mix gives none.
bool IsOneType(uint8_t op) { return (op & 0xA0) == 0x80; }
bool IsTwoType(uint8_t op) { return (op & 0xA0) == 0; }

}  // namespace

int32_t VM_ListInstruction(const VMBuffer& code, int32_t offset, tagIConsole& console,
                           const VMStringTable* strings) {
  // Returning the size ends VM_ListBuffer's loop; one to three bytes left over at the end print
  // nothing.
  if (!code.data || offset < 0 || (offset & 3) || offset + 4 > code.size) return code.size;
  const uint32_t* at = code.data + offset / 4;
  uint32_t word = at[0];
  uint8_t op = VM_Op(word);
  uint8_t type = VM_TypeByte(word);
  int32_t operand_bytes = VM_HasOperand(word) ? VM_OperandSize(type) : 0;
  // An operand cut off by the end of the buffer is listed as far as it goes.
  bool whole = offset + 4 + operand_bytes <= code.size;

  Columns out(console);
  out.Put("%08x : ", static_cast<uint32_t>(offset));
  int32_t shown = whole ? 4 + operand_bytes : 4;
  const auto* bytes = reinterpret_cast<const uint8_t*>(at);
  for (int32_t i = 0; i < shown; ++i) out.Put("%02x", bytes[i]);
  // The offset takes 11 columns and a word with an 8-byte operand 24 more, so even then one space
  // is left before the name.
  out.PadTo(36);
  out.Put("%s", VM_OpcodeName(op));
  if (IsOneType(op)) {
    out.Put("%s", VM_TypeSuffix(type));
  } else if (IsTwoType(op)) {
    out.Put("%s", VM_TypeSuffix(type));
    out.Put("%s", VM_TypeSuffix(static_cast<uint8_t>(type >> 4)));
  }
  out.PadTo(46);

  if (VM_HasOperand(word)) {
    // Operand words are read only when they lie wholly inside the buffer, else they count as 0.
    // The low word comes first: lo 1 and hi 2 make the long 8589934593.
    uint32_t lo = whole && operand_bytes >= 4 ? at[1] : 0;
    uint32_t hi = whole && operand_bytes == 8 ? at[2] : 0;
    switch (type & 0x0F) {
      case VMT_DOUBLE: {
        uint64_t bits = (static_cast<uint64_t>(hi) << 32) | lo;
        double d;
        std::memcpy(&d, &bits, 8);
        out.Put("%f", d);
        break;
      }
      case VMT_FLOAT: {
        float f;
        std::memcpy(&f, &lo, 4);
        out.Put("%f", static_cast<double>(f));
        break;
      }
      case VMT_INT: {
        auto v = static_cast<int32_t>(lo);
        // Only a call's id below kScriptIdBase is looked up as a built-in; other ints, and ids
        // without an entry, print as numbers.
        const FunctionEntry* builtin =
            op == VM_CALL && v < kScriptIdBase ? Function_Entry(v) : nullptr;
        if (builtin)
          out.Put("%s", builtin->name);
        else
          out.Put("%d", v);
        break;
      }
      case VMT_LONG:
        out.Put("%lld", static_cast<long long>((static_cast<uint64_t>(hi) << 32) | lo));
        break;
      case VMT_BOOL:
        out.Put("%s", lo ? "true" : "false");
        break;
      case VMT_VAR:
        out.Put("$%s$", Code_Variable_Name(static_cast<int32_t>(lo & kVMVarIdMask)));
        break;
      case VMT_STRING: {
        auto index = static_cast<int32_t>(lo);
        bool known = strings && index >= 0 && static_cast<size_t>(index) < strings->size();
        if (known)
          out.Put("\"%s\"", (*strings)[static_cast<size_t>(index)].c_str());
        else
          out.Put("\"<string %d>\"", index);
        break;
      }
      case VMT_IMMEDIATE:
        // The value sits in the low 16 bits of the instruction word itself and is sign-extended:
        // 0xFFFF prints as -1.
        out.Put("%d", static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
        break;
      default:
        break;
    }
  } else if (VM_IsBranch(word)) {
    // The distance counts words from the branch's own offset, not from the next instruction: at
    // 0x10 a distance of -2 leads to 0x08.
    int64_t target = static_cast<int64_t>(offset) + 4 * static_cast<int64_t>(VM_BranchDistance(word));
    out.Put("0x%08x", static_cast<uint32_t>(target));
  }
  out.Put("%s", "\n");
  return whole ? offset + 4 + operand_bytes : code.size;
}

void VM_ListBuffer(const VMBuffer& code, tagIConsole& console, const VMStringTable* strings) {
  for (int32_t offset = 0; offset < code.size;)
    offset = VM_ListInstruction(code, offset, console, strings);
}

std::optional<VMDebugRecord> VM_FindDebugInfo(const VMBuffer* debug, int32_t code_offset) {
  if (!debug || !debug->data || debug->size < 8) return std::nullopt;
  // Each record is two 32-bit words, code offset then source position; a partial record at the end
  // is ignored.
  int32_t count = debug->size / 8;
  auto record = [&](int32_t i) {
    return VMDebugRecord{static_cast<int32_t>(debug->data[2 * i]),
                         static_cast<int32_t>(debug->data[2 * i + 1])};
  };
  if (record(0).code_offset > code_offset) return std::nullopt;
  std::optional<VMDebugRecord> found;
  // The scan runs to the end, so the last match in table order wins. With offsets 0, 8 and 20,
  // code offset 12 gets the record at 8.
  for (int32_t i = 0; i < count; ++i)
    if (record(i).code_offset <= code_offset) found = record(i);
  return found;
}

int32_t VM_FindSourceLine(const VMDebugRecord* record, const char* source, std::string* name) {
  if (!record || !source) return -1;
  auto length = static_cast<int64_t>(std::strlen(source));
  int64_t p = record->source_pos;
  if (p > length) p = length - 1;
  if (p < 0) return -1;
  int64_t lines = 0;
  // Walking back from the position, each newline adds a line until one is followed by a directive,
  // which restarts the numbering.
  for (int64_t i = p; i >= 1; --i) {
    if (source[i] != '\n') continue;
    const char* directive = source + i + 1;
    if (std::strncmp(directive, "#line ", 6) != 0) {
      ++lines;
      continue;
    }
    const char* s = directive + 6;
    const char* name_end = s;
    while (*name_end && !std::isspace(static_cast<unsigned char>(*name_end))) ++name_end;
    // The name is written only when a directive is found; otherwise the caller's string keeps its
    // contents.
    if (name) name->assign(s, name_end);
    // Read as a 32-bit number: a longer digit run clamps rather than wrapping.
    long long number = std::strtoll(name_end, nullptr, 10);
    int64_t line = std::clamp<long long>(number, INT32_MIN, INT32_MAX) + lines - 1;
    return static_cast<int32_t>(std::clamp<int64_t>(line, INT32_MIN, INT32_MAX));
  }
  return static_cast<int32_t>(std::min<int64_t>(lines + 1, INT32_MAX));
}

const char* VM_SourceLineText(const VMDebugRecord* record, const char* source) {
  if (!record || !source) return "<unknown source line>";
  int32_t chars = UTF8_Length(source);
  int32_t p = record->source_pos;
  if (p > chars) p = chars - 1;
  const char* cursor = source;
  const char* line_start = source;
  for (int32_t i = 0; i < p && *cursor; ++i) {
    if (UTF8_Decode(&cursor) == '\n') line_start = cursor;
  }
  // The text is built in a buffer shared through g_codeState, so the next call overwrites what an
  // earlier one returned.
  char* out = g_codeState.listing.source_line;
  const char* end = g_codeState.listing.source_line + 255;
  cursor = line_start;
  while (*cursor) {
    const char* before = cursor;
    uint32_t c = UTF8_Decode(&cursor);
    // A line ends at either kind of line break: script texts written here end lines with '\n'.
    if (c == '\r' || c == '\n' || cursor == before) break;
    char encoded[4];
    char* e = encoded;
    UTF8_Encode(&e, c);
    // A character that no longer fits ends the copy whole, so the text is never cut inside a UTF-8
    // sequence, and the byte at end stays free for the terminator.
    if (e - encoded > end - out) break;
    std::memcpy(out, encoded, static_cast<size_t>(e - encoded));
    out += e - encoded;
  }
  *out = '\0';
  return g_codeState.listing.source_line;
}
