/*
 * Converts values between their JSON, text and binary forms for both directions of the container
 * library: base64 and hex codecs, PNG measuring, a code-page table and checked access to json-c
 * values. A Node pairs a borrowed json-c pointer with the path that led to it; At extends the path
 * and Error prints it in front of the message. Node errors leave as a Failure thrown by Fail,
 * while the codecs report bad input by returning false or 0. The J_ builders work the other way
 * and return new references that the caller must attach to a parent or release.
 */
#include "libcontainer/ContainerCommon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace container::detail {

void Fail(const std::string& text) { throw Failure(text); }

// Gives the index of the room count, which is also where the optional header words stop. The steps
// match the two-word values at 26 and 28 and the single word 30. Version 12 returns 30: words 0 to
// 29 are header, word 30 is the count and the room numbers start at word 31.
int Gen8_RoomOrderWord(int version) {
  if (version < 8) return 9;
  if (version <= 9) return 25;
  switch (version) {
    case 10: return 26;
    case 11: return 28;
    case 12: return 30;
    case 13: return 31;
    default: return 25;
  }
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four letters, with = for a missing second or
// third byte. The two bytes 0x68 0x69 give "aGk=".
std::string Base64_Encode(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    uint32_t v = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) v |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) v |= data[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < size ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < size ? kB64[v & 63] : '=';
  }
  return out;
}

// strchr also finds the terminating zero of kB64, so a zero character has to be ruled out or it
// would decode as 64.
static int B64Value(char c) {
  const char* p = std::strchr(kB64, c);
  return (c != 0 && p) ? static_cast<int>(p - kB64) : -1;
}

// Drops blanks and line breaks first, then needs whole groups of four. Empty text succeeds with no
// bytes; after a false return the content of out must not be used.
bool Base64_Decode(const std::string& text, std::vector<uint8_t>& out) {
  std::string s;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') s += c;
  if (s.size() % 4 != 0) return false;
  out.clear();
  for (size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; k++) {
      char c = s[i + k];
      // Padding is accepted only as the third or fourth letter of the last group. For "aGk=" pad
      // ends as 1, so two bytes are written below.
      if (c == '=' && i + 4 == s.size() && k >= 2) {
        v[k] = 0;
        pad++;
      } else {
        if (pad) return false;  // data after padding
        v[k] = B64Value(c);
        if (v[k] < 0) return false;
      }
    }
    uint32_t w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<uint8_t>(w >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(w >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(w));
  }
  return true;
}

// high holds the first digit of a pair, or -1 between pairs. Blanks may therefore stand even
// inside a pair, and an odd digit count fails at the end: "4 1" gives 0x41, "414" gives false.
bool Hex_Decode(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

size_t Png_Length(const uint8_t* data, size_t size) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(data, sig, 8) != 0) return 0;
  size_t pos = 8;
  // A PNG chunk takes 12 bytes (length, type, checksum) besides its data. The length test below
  // keeps pos within size, so this subtraction cannot wrap. Checksums are not verified.
  while (size - pos >= 12) {
    uint32_t len = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) |
                   (uint32_t(data[pos + 2]) << 8) | data[pos + 3];
    if (len > size - pos - 12) return 0;
    bool end = std::memcmp(data + pos + 4, "IEND", 4) == 0;
    pos += 12 + static_cast<size_t>(len);
    if (end) return pos;
  }
  return 0;
}

const uint16_t* CodePage_Windows1252() {
  static uint16_t table[256];
  static bool made = false;
  if (!made) {
    static const uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // The table starts as the identity and then gets 128 to 159 replaced: byte 0x80 becomes
    // 0x20AC, while 0x81, 0x8D, 0x8F, 0x90 and 0x9D keep their own value.
    for (int i = 0; i < 256; i++) table[i] = static_cast<uint16_t>(i);
    for (int i = 0; i < 32; i++) table[128 + i] = high[i];
    made = true;
  }
  return table;
}

std::string Float_BitsText(uint32_t bits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "bits:0x%08x", bits);
  return buf;
}

// --- Node ---

void Node::Error(const std::string& text) const { Fail((path_.empty() ? std::string("description") : path_) + ": " + text); }

// A key whose value is JSON null counts as present here, although At gives a null node for it.
bool Node::Has(const char* key) const {
  json_object* v = nullptr;
  return IsObject() && json_object_object_get_ex(j_, key, &v);
}

// A missing key, a JSON null and a key below a null node all give a null node, so lookups can be
// chained and the default applied at the end. A non-null value that is no object fails.
Node Node::At(const char* key) const {
  if (j_ != nullptr && !IsObject()) Error("expected an object");
  json_object* v = nullptr;
  if (j_) json_object_object_get_ex(j_, key, &v);
  return Node(v, path_.empty() ? std::string(key) : path_ + "." + key);
}

// Unlike the lookup by key, this fails on a null node.
Node Node::At(size_t index) const {
  if (!IsArray()) Error("expected an array");
  return Node(json_object_array_get_idx(j_, index), path_ + "[" + std::to_string(index) + "]");
}

size_t Node::Length() const {
  if (j_ == nullptr) return 0;
  if (!IsArray()) Error("expected an array");
  return json_object_array_length(j_);
}

static int64_t IntOf(const Node& n, int64_t lo, int64_t hi) {
  json_object* j = n.json();
  int64_t v;
  // Booleans count as 1 and 0 because J_Word writes those two values as booleans.
  if (json_object_is_type(j, json_type_boolean)) {
    v = json_object_get_boolean(j) ? 1 : 0;
  } else if (json_object_is_type(j, json_type_int)) {
    v = json_object_get_int64(j);
    if (v == INT64_MAX) {
      // Values past INT64_MAX come back clamped; such a value is out of every range here.
      n.Error("integer out of range");
    }
  } else {
    n.Error("expected an integer");
  }
  if (v < lo || v > hi) n.Error("value " + std::to_string(v) + " out of range [" + std::to_string(lo) + ", " + std::to_string(hi) + "]");
  return v;
}

// The range joins the signed and unsigned readings of a word, so -1 and 4294967295 both give
// 0xFFFFFFFF.
uint32_t Node::AsWord() const { return static_cast<uint32_t>(IntOf(*this, INT32_MIN, UINT32_MAX)); }
uint16_t Node::AsHalf() const { return static_cast<uint16_t>(IntOf(*this, INT16_MIN, UINT16_MAX)); }

uint32_t Node::Word(const char* key, uint32_t def) const {
  Node n = At(key);
  return n.IsNull() ? def : n.AsWord();
}

uint16_t Node::Half(const char* key, uint16_t def) const {
  Node n = At(key);
  return n.IsNull() ? def : n.AsHalf();
}

uint8_t Node::Byte(const char* key, uint8_t def) const {
  Node n = At(key);
  return n.IsNull() ? def : static_cast<uint8_t>(IntOf(n, INT8_MIN, UINT8_MAX));
}

// Does not go through IntOf, whose INT64_MAX test would refuse large unsigned values. A negative
// number keeps its two's complement bits, so -1 sets all 64; booleans are refused.
uint64_t Node::U64(const char* key, uint64_t def) const {
  Node n = At(key);
  if (n.IsNull()) return def;
  if (!n.IsInt()) n.Error("expected an integer");
  // json-c keeps integers above INT64_MAX as unsigned; below 0 they are signed.
  if (json_object_get_int64(n.j_) < 0) return static_cast<uint64_t>(json_object_get_int64(n.j_));
  return json_object_get_uint64(n.j_);
}

// Takes a number, or the bits text that J_Float writes for infinities and NaN: "bits:0x7f800000"
// gives exactly that pattern. The digits must run to the end of the text and fit 32 bits.
uint32_t Node::AsF32Bits() const {
  if (IsString()) {
    std::string s = json_object_get_string(j_);
    if (s.rfind("bits:", 0) == 0) {
      char* end = nullptr;
      unsigned long long v = std::strtoull(s.c_str() + 5, &end, 16);
      if (end && *end == 0 && end != s.c_str() + 5 && v <= UINT32_MAX) return static_cast<uint32_t>(v);
    }
    Error("expected a number or \"bits:0x...\"");
  }
  double d;
  if (json_object_is_type(j_, json_type_double)) d = json_object_get_double(j_);
  else if (json_object_is_type(j_, json_type_int)) d = static_cast<double>(json_object_get_int64(j_));
  else Error("expected a number");
  // The limit is the largest finite float. It is tested before the cast because converting a
  // double beyond the range of float is undefined.
  if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) Error("number out of the range of a 32-bit float");
  float f = static_cast<float>(d);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

uint32_t Node::F32Bits(const char* key, float def) const {
  Node n = At(key);
  if (n.IsNull()) {
    uint32_t bits;
    std::memcpy(&bits, &def, 4);
    return bits;
  }
  return n.AsF32Bits();
}

// Copies by the stored length, so zero bytes inside the string survive.
std::string Node::AsString() const {
  if (!IsString()) Error("expected a string");
  return std::string(json_object_get_string(j_), static_cast<size_t>(json_object_get_string_len(j_)));
}

void Node::OnlyKeys(std::initializer_list<const char*> keys) const {
  if (!IsObject()) Error("expected an object");
  std::set<std::string> allowed(keys.begin(), keys.end());
  json_object_object_foreach(j_, key, val) {
    (void)val;
    if (!allowed.count(key)) Error(std::string("unknown key \"") + key + "\"");
  }
}

// --- builders ---

json_object* J_Int(int64_t v) { return json_object_new_int64(v); }
json_object* J_U64(uint64_t v) { return json_object_new_uint64(v); }
json_object* J_Str(const std::string& s) { return json_object_new_string_len(s.data(), static_cast<int>(s.size())); }
json_object* J_Bool(bool b) { return json_object_new_boolean(b); }
// Words above INT32_MAX come out negative, 0xFFFFFFFF as -1; AsWord maps them back to the same
// bits.
json_object* J_Word(uint32_t v) {
  if (v == 0 || v == 1) return J_Bool(v == 1);
  return J_Int(static_cast<int32_t>(v));
}

// Widening a finite float to double is exact, so AsF32Bits can narrow the value back to the same
// bits.
json_object* J_Float(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  if (!std::isfinite(f)) return J_Str(Float_BitsText(bits));
  return json_object_new_double(static_cast<double>(f));
}

json_object* J_Blob(const uint8_t* data, size_t size) {
  json_object* o = json_object_new_object();
  json_object_object_add(o, "base64", J_Str(Base64_Encode(data, size)));
  return o;
}

}  // namespace container::detail
