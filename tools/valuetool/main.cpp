// valuetool: prints what the runtime's value routines make, for checks by other
// programs.
//
//   valuetool crc32 HEX          CRC32_Bytes of the bytes, 8 hex digits
//   valuetool crc32s HEX         CRC32_String of the bytes taken as a text
//   valuetool serialise VALUE    the bytes Value_Serialise writes, in hex
//   valuetool deserialise HEX    "ok VALUE" or "fail" (Value_Deserialise)
//   valuetool text VALUE         Value_ToText of the value
//
// VALUE: a real as strtod reads it; s<hex> a string of those bytes; ~ a string
// without text; [(v,v)(v)()] an array, one parenthesis per row; x<8 hex>/VALUE the
// value with that whole kind word; x<8 hex> alone a value of that kind word of
// which nothing but the kind is stored (a negative or unknown kind).
//
// Several arguments after the command give one line each, in order: a check can
// ask for all its cases in one run.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Buffer/Buffer.h"
#include "Core/Value.h"
#include "Platform/MemoryManager.h"
#include "Runner/Wiring.h"
#include "libtoolhelp/ToolHelp.h"

namespace {

bool ParseHex(const std::string& hex, std::vector<uint8_t>* out) {
  if (hex.size() % 2) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end;
    std::string two = hex.substr(i, 2);
    long b = std::strtol(two.c_str(), &end, 16);
    if (*end) return false;
    out->push_back(static_cast<uint8_t>(b));
  }
  return true;
}

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

class Parser {
 public:
  explicit Parser(const char* text) : p_(text) {}

  // Parses into v (real 0 on entry); false on a syntax error.
  bool Value(GameValue* v) {
    char c = *p_;
    if (c == '~') {
      ++p_;
      v->kind = VALUE_STRING;
      return true;
    }
    if (c == 's') return String(v);
    if (c == '[') return Array(v);
    if (c == 'x') return KindWord(v);
    char* end;
    double d = std::strtod(p_, &end);
    if (end == p_) return false;
    p_ = end;
    Value_SetReal(v, d);
    return true;
  }

  bool AtEnd() const { return *p_ == '\0'; }

 private:
  bool String(GameValue* v) {
    ++p_;
    size_t n = std::strspn(p_, "0123456789abcdefABCDEF");
    std::vector<uint8_t> bytes;
    if (!ParseHex(std::string(p_, n), &bytes)) return false;
    p_ += n;
    bytes.push_back(0);
    Value_SetString(v, reinterpret_cast<const char*>(bytes.data()));
    return true;
  }

  bool Array(GameValue* v) {
    ++p_;
    std::vector<std::vector<GameValue>> rows;
    bool ok = true;
    while (ok && *p_ == '(') {
      ++p_;
      rows.emplace_back();
      while (ok && *p_ != ')') {
        if (!rows.back().empty() && *p_++ != ',') {
          ok = false;
          break;
        }
        GameValue cell{};
        ok = Value(&cell);
        rows.back().push_back(cell);
      }
      if (ok) ++p_;
    }
    ok = ok && *p_++ == ']';
    // The cells move into the array as they are, empty rows included.
    v->kind = VALUE_ARRAY;
    v->arr = Array_New(v);
    GameArray* a = v->arr;
    if (!rows.empty()) {
      a->rows = static_cast<GameArrayRow*>(MEM_ALLOC(sizeof(GameArrayRow) * rows.size(), 1));
      a->row_count = static_cast<int32_t>(rows.size());
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].empty()) continue;
      a->rows[r].length = static_cast<int32_t>(rows[r].size());
      a->rows[r].items = static_cast<GameValue*>(MEM_ALLOC(sizeof(GameValue) * rows[r].size(), 1));
      std::memcpy(static_cast<void*>(a->rows[r].items), rows[r].data(), sizeof(GameValue) * rows[r].size());
    }
    return ok;
  }

  bool KindWord(GameValue* v) {
    ++p_;
    std::vector<uint8_t> bytes;
    if (std::strlen(p_) < 8 || !ParseHex(std::string(p_, 8), &bytes)) return false;
    uint32_t word = std::strtoul(std::string(p_, 8).c_str(), nullptr, 16);
    p_ += 8;
    if (*p_ != '/') {
      v->kind = word;
      return true;
    }
    ++p_;
    if (!Value(v)) return false;
    if ((word & VALUE_KIND_MASK) != v->Kind()) return false;
    v->kind = word;
    return true;
  }

  const char* p_;
};

std::string RealForm(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char area[64];
  std::snprintf(area, sizeof area, "%.17g", d);
  return area;
}

std::string Form(const GameValue& v) {
  auto word = static_cast<int32_t>(v.kind);
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "x%08x", v.kind);
  if (word < 0 || v.Kind() > VALUE_ARRAY) return prefix;
  std::string inner;
  if (v.IsReal()) {
    inner = RealForm(v.real);
  } else if (v.IsString()) {
    inner = v.str ? "s" + Hex(reinterpret_cast<const uint8_t*>(v.str), std::strlen(v.str)) : "~";
  } else {
    inner = "[";
    for (int32_t r = 0; v.arr && r < v.arr->row_count; ++r) {
      inner += "(";
      for (int32_t c = 0; c < v.arr->rows[r].length; ++c) {
        if (c > 0) inner += ",";
        inner += Form(v.arr->rows[r].items[c]);
      }
      inner += ")";
    }
    inner += "]";
  }
  if (v.kind & ~VALUE_KIND_MASK) return std::string(prefix) + "/" + inner;
  return inner;
}

bool ParseValue(const char* text, GameValue* v) {
  Parser parser(text);
  if (parser.Value(v) && parser.AtEnd()) return true;
  std::fprintf(stderr, "valuetool: cannot read the value '%s'\n", text);
  return false;
}

const char kUsage[] =
    "usage: valuetool crc32|crc32s|deserialise HEX... | serialise|text VALUE...\n"
    "Prints what the runtime's value routines make, one line per argument:\n"
    "  crc32 HEX          the CRC32 of the bytes, 8 hex digits\n"
    "  crc32s HEX         the CRC32 of the bytes taken as a text\n"
    "  serialise VALUE    the bytes a value serialises to, in hex\n"
    "  deserialise HEX    \"ok VALUE POSITION\" or \"fail\"\n"
    "  text VALUE         the value as text\n"
    "VALUE: a real; s<hex> a string of those bytes; ~ a string without text;\n"
    "[(v,v)(v)()] an array, one parenthesis per row; x<8 hex>/VALUE a kind word.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Run(const std::string& command, const char* argument) {
  if (command == "crc32" || command == "crc32s") {
    std::vector<uint8_t> bytes;
    if (!ParseHex(argument, &bytes)) return Usage();
    uint32_t crc;
    if (command == "crc32") {
      crc = CRC32_Bytes(bytes.data(), bytes.size());
    } else {
      bytes.push_back(0);
      crc = CRC32_String(reinterpret_cast<const char*>(bytes.data()));
    }
    std::printf("%08x\n", crc);
    return 0;
  }
  if (command == "deserialise") {
    std::vector<uint8_t> bytes;
    if (!ParseHex(argument, &bytes)) return Usage();
    Buffer_Standard buffer(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
    if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
    GameValue v{};
    if (!Value_Deserialise(&v, &buffer)) {
      std::puts("fail");
      return 0;
    }
    std::printf("ok %s %d\n", Form(v).c_str(), buffer.position);
    Value_Free(&v);
    return 0;
  }
  if (command == "serialise" || command == "text") {
    GameValue v{};
    bool ok = ParseValue(argument, &v);
    if (ok && command == "serialise") {
      Buffer_Standard buffer(64, eBuffer_Grow, 1);
      Value_Serialise(&v, &buffer);
      std::printf("%s\n", Hex(buffer.data, static_cast<size_t>(buffer.position)).c_str());
    } else if (ok) {
      char* text = Value_ToNewText(&v);
      std::printf("%s\n", text);
      MEM_FREE(text);
    }
    Value_Free(&v);
    return ok ? 0 : 2;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  Wiring_InstallProcess();
  if (toolhelp::Asked(argc, argv)) return toolhelp::Print(kUsage);
  if (argc < 3) return Usage();
  CRC32_Init();
  for (int i = 2; i < argc; ++i) {
    int rc = Run(argv[1], argv[i]);
    if (rc != 0) return rc;
  }
  return 0;
}
