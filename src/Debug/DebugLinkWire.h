// The debugger link's wire: little-endian words, strings with their zero, the
// reply being built, the bounded reading of a request, and the splitting of a
// connection's byte stream into command packets.
//
// A stream is reassembled across reads: a command packet, or a framed data
// packet, whose bytes have not all arrived waits for them (up to
// kDebugMostPacketBytes). A packet that announces more than that, or bytes that
// start no packet, are dropped. Nothing here reads past the bytes it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDebugTag = 0xbe11c0deu;
constexpr uint32_t kDebugHeaderWord = 44;
constexpr int32_t kDebugCommandSize = 44;
// Commands 7, 9 and 11 carry their own length; a list starts at byte 20.
constexpr int32_t kDebugListStart = 20;
// The most bytes one command or framed packet of the link may hold.
constexpr uint32_t kDebugMostPacketBytes = 1u << 20;

// ---- Replies ----

class DebugWriter {
 public:
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void F64(double v);
  // u32 length with the zero, the bytes and the zero.
  void String(const char* text);
  void String(const std::string& text) { String(text.c_str()); }
  // u32 n, the n bytes, zeros up to a multiple of 4.
  void Block(const void* bytes, uint32_t n);
  // A u32 0 whose place is returned, filled in later by Patch.
  size_t Placeholder();
  void Patch(size_t at, uint32_t v);
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
};

// ---- Requests ----

// Reads a packet's bytes; every read checks what is left and fails once past it.
class DebugRequest {
 public:
  DebugRequest(const uint8_t* bytes, size_t size, size_t start) : p_(bytes), size_(size), at_(start) {}
  bool U32(uint32_t* out);
  // A string: u32 n (with its zero, 1 or more), then n bytes; the text is what
  // comes before the first zero among them.
  bool String(std::string* out);
  size_t Left() const { return at_ <= size_ ? size_ - at_ : 0; }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t at_;
};

uint32_t Debug_ReadU32(const uint8_t* p);

// The parsed list of a command 7 (ids), 11 (array handles) or 9 (request ids
// with expressions): the items that arrived whole, at most the count.
std::vector<uint32_t> Debug_ReadWordList(const uint8_t* packet, size_t size);
struct DebugEvaluation {
  uint32_t request = 0;
  std::string text;
};
std::vector<DebugEvaluation> Debug_ReadEvaluations(const uint8_t* packet, size_t size);

// ---- The stream ----

enum class DebugUnitKind { Command, Packet, Dropped };
struct DebugUnit {
  DebugUnitKind kind = DebugUnitKind::Dropped;
  std::vector<uint8_t> bytes;  // a command's whole packet, or a framed packet's payload
};

class DebugLinkParser {
 public:
  void Feed(const uint8_t* bytes, size_t count);
  // The next whole unit, taken out of the held bytes; false when what is held
  // (maybe nothing) waits for more.
  bool Next(DebugUnit* out);
  size_t Held() const { return held_.size(); }
  void Clear() { held_.clear(); }

 private:
  std::vector<uint8_t> held_;
};
