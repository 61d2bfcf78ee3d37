// Shared pieces of the container writer and reader (internal to the library):
// the error type both sides throw inside and catch at their public functions,
// blob codecs, the JSON access helpers and the layout constants both sides
// must agree on.
#pragma once

#include <json-c/json.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace container::detail {

// Thrown inside the library only; the public functions turn it into an error text.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void Fail(const std::string& text);

// Alignments of the layout.
constexpr size_t kRecordAlign = 4;
constexpr size_t kPageAlign = 128;  // texture page images
constexpr size_t kCodePageBytes = 512;
constexpr int kDefaultVersion = 13;
constexpr int kActionWords = 15;

// The general chunk's word that starts the room order, by format version.
int Gen8_RoomOrderWord(int version);

std::string Base64_Encode(const uint8_t* data, size_t size);
bool Base64_Decode(const std::string& text, std::vector<uint8_t>& out);
bool Hex_Decode(const std::string& text, std::vector<uint8_t>& out);

// Length of a PNG image at the start of the bytes (through its IEND chunk), 0
// when the bytes do not hold a complete PNG.
size_t Png_Length(const uint8_t* data, size_t size);

// The Windows-1252 code page (byte value to UTF-16 unit).
const uint16_t* CodePage_Windows1252();

// Float fields that JSON cannot hold (infinities, NaN) travel as "bits:0x........".
std::string Float_BitsText(uint32_t bits);

// A value of the description with its path (for error texts).
class Node {
 public:
  Node(json_object* j, std::string path) : j_(j), path_(std::move(path)) {}
  json_object* json() const { return j_; }
  const std::string& path() const { return path_; }
  bool IsNull() const { return j_ == nullptr; }
  bool IsArray() const { return j_ && json_object_is_type(j_, json_type_array); }
  bool IsObject() const { return j_ && json_object_is_type(j_, json_type_object); }
  bool IsString() const { return j_ && json_object_is_type(j_, json_type_string); }
  bool IsInt() const { return j_ && json_object_is_type(j_, json_type_int); }

  bool Has(const char* key) const;
  Node At(const char* key) const;
  Node At(size_t index) const;
  size_t Length() const;  // array length (0 for null); fails on other kinds

  // A 32-bit word: any integer from -2^31 to 2^32-1 (booleans give 0 and 1).
  uint32_t Word(const char* key, uint32_t def) const;
  int32_t I32(const char* key, int32_t def) const { return static_cast<int32_t>(Word(key, static_cast<uint32_t>(def))); }
  uint16_t Half(const char* key, uint16_t def) const;  // -32768 .. 65535
  uint8_t Byte(const char* key, uint8_t def) const;
  uint64_t U64(const char* key, uint64_t def) const;
  uint32_t F32Bits(const char* key, float def) const;
  // Value conversions of this node itself.
  uint32_t AsWord() const;
  uint16_t AsHalf() const;
  uint32_t AsF32Bits() const;
  std::string AsString() const;
  // Fails when the object has keys outside the list (catches misspellings).
  void OnlyKeys(std::initializer_list<const char*> keys) const;

  [[noreturn]] void Error(const std::string& text) const;

 private:
  json_object* j_;
  std::string path_;
};

// Builders of description values.
json_object* J_Int(int64_t v);
json_object* J_U64(uint64_t v);
json_object* J_Str(const std::string& s);
json_object* J_Float(uint32_t bits);
json_object* J_Bool(bool b);
json_object* J_Word(uint32_t v);  // false, true or the integer
json_object* J_Blob(const uint8_t* data, size_t size);

}  // namespace container::detail
