/*
 * Turns the debugger's byte stream into whole packets, reads bounded fields out of a packet and
 * builds reply bytes. Received bytes are appended by DebugLinkParser::Feed and taken out one unit
 * per call by Next, so a caller repeats Next until it returns false. A command unit keeps its
 * header, which is why the list readers start at a fixed byte inside it; a framed unit carries its
 * payload alone.
 */
#include "Debug/DebugLinkWire.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kFramedMagic = 0xdeadc0deu;
constexpr uint32_t kFramedHeaderWord = 12;
constexpr size_t kFramedHeaderSize = 12;

// Whether the held bytes begin (as far as they go) with these two words.
bool StartsWith(const std::vector<uint8_t>& held, uint32_t first, uint32_t second) {
  uint8_t head[8];
  for (int i = 0; i < 4; ++i) {
    head[i] = static_cast<uint8_t>(first >> (8 * i));
    head[4 + i] = static_cast<uint8_t>(second >> (8 * i));
  }
  // Comparing just the bytes held lets a partial header match, so Next waits instead of dropping
  // it. Both headers begin with the bytes de c0 on the wire; with two bytes held either one
  // matches, and the third byte (11 or ad) decides.
  const size_t n = held.size() < 8 ? held.size() : 8;
  return std::memcmp(held.data(), head, n) == 0;
}

bool HasListLength(uint32_t command) { return command == 7 || command == 9 || command == 11; }

}  // namespace

uint32_t Debug_ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// ---- DebugWriter ----

void DebugWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void DebugWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void DebugWriter::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U32(static_cast<uint32_t>(bits));
  U32(static_cast<uint32_t>(bits >> 32));
}

void DebugWriter::String(const char* text) {
  if (text == nullptr) text = "";
  const size_t n = std::strlen(text);
  U32(static_cast<uint32_t>(n + 1));
  bytes_.insert(bytes_.end(), text, text + n);
  bytes_.push_back(0);
}

void DebugWriter::Block(const void* bytes, uint32_t n) {
  U32(n);
  const auto* p = static_cast<const uint8_t*>(bytes);
  // The padding below counts the whole reply, not this block: from size 7, the length and 3 bytes
  // make 14, and two zeros bring it to 16.
  if (n > 0) bytes_.insert(bytes_.end(), p, p + n);
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
}

size_t DebugWriter::Placeholder() {
  const size_t at = bytes_.size();
  U32(0);
  return at;
}

void DebugWriter::Patch(size_t at, uint32_t v) {
  // A place without four bytes behind it is ignored, so Patch cannot grow the reply.
  if (at + 4 > bytes_.size()) return;
  for (int i = 0; i < 4; ++i) bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- DebugRequest ----

bool DebugRequest::U32(uint32_t* out) {
  if (Left() < 4) {
    // Moving past the end makes Left() 0, so every later read of this request fails too.
    at_ = size_ + 1;
    return false;
  }
  *out = Debug_ReadU32(p_ + at_);
  at_ += 4;
  return true;
}

bool DebugRequest::String(std::string* out) {
  uint32_t n = 0;
  if (!U32(&n)) return false;
  // The length counts the closing zero, so 0 is malformed. It is compared with Left() before the
  // bytes are touched.
  if (n == 0 || n > Left()) {
    at_ = size_ + 1;
    return false;
  }
  const auto* s = reinterpret_cast<const char*>(p_ + at_);
  out->assign(s, strnlen(s, n));
  at_ += n;
  return true;
}

namespace {

// A command's list: a count after its header, then entries, as many as the
// packet holds.
template <typename T, typename ReadEntry>
std::vector<T> ReadList(const uint8_t* packet, size_t size, ReadEntry read_entry) {
  std::vector<T> out;
  DebugRequest r(packet, size, kDebugListStart);
  uint32_t count = 0;
  if (!r.U32(&count)) return out;
  // The count just bounds the loop and reserves no memory: a count of 1000 over two whole entries
  // gives two.
  for (uint32_t i = 0; i < count; ++i) {
    T entry{};
    if (!read_entry(r, &entry)) break;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

std::vector<uint32_t> Debug_ReadWordList(const uint8_t* packet, size_t size) {
  return ReadList<uint32_t>(packet, size, [](DebugRequest& r, uint32_t* v) { return r.U32(v); });
}

std::vector<DebugEvaluation> Debug_ReadEvaluations(const uint8_t* packet, size_t size) {
  return ReadList<DebugEvaluation>(packet, size, [](DebugRequest& r, DebugEvaluation* e) {
    return r.U32(&e->request) && r.String(&e->text);
  });
}

// ---- DebugLinkParser ----

void DebugLinkParser::Feed(const uint8_t* bytes, size_t count) {
  if (count > 0) held_.insert(held_.end(), bytes, bytes + count);
}

bool DebugLinkParser::Next(DebugUnit* out) {
  const size_t n = held_.size();
  if (n == 0) return false;
  size_t take = 0;
  if (StartsWith(held_, kDebugTag, kDebugHeaderWord)) {
    if (n < 12) return false;
    const uint32_t command = Debug_ReadU32(held_.data() + 8);
    size_t length = kDebugCommandSize;
    if (HasListLength(command)) {
      if (n < 16) return false;
      const uint32_t declared = Debug_ReadU32(held_.data() + 12);
      // A length shorter than the header, or more than a command
      // may hold, is no list: the packet is skipped as a 44-byte one.
      if (declared < static_cast<uint32_t>(kDebugListStart) || declared > kDebugMostPacketBytes) {
        // Waiting for all 44 bytes keeps the tail of the skipped packet from being taken for the
        // start of a new one.
        if (n < length) return false;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(length));
        out->kind = DebugUnitKind::Dropped;
        out->bytes.clear();
        return true;
      }
      length = declared;
    }
    if (n < length) return false;
    out->kind = DebugUnitKind::Command;
    out->bytes.assign(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(length));
    take = length;
  } else if (StartsWith(held_, kFramedMagic, kFramedHeaderWord)) {
    if (n < kFramedHeaderSize) return false;
    const uint32_t payload = Debug_ReadU32(held_.data() + 8);
    // An oversized payload is not waited for: everything held goes now, and whatever arrives later
    // is judged afresh.
    if (payload > kDebugMostPacketBytes) {
      take = n;
      out->kind = DebugUnitKind::Dropped;
      out->bytes.clear();
    } else {
      // The limit above keeps this sum from wrapping. A payload of 0 is a valid packet with no
      // bytes.
      if (n < kFramedHeaderSize + payload) return false;
      out->kind = DebugUnitKind::Packet;
      out->bytes.assign(held_.begin() + kFramedHeaderSize,
                        held_.begin() + static_cast<std::ptrdiff_t>(kFramedHeaderSize + payload));
      take = kFramedHeaderSize + payload;
    }
  } else {
    // Bytes that start no packet: all of them go, as raw bytes would.
    take = n;
    out->kind = DebugUnitKind::Dropped;
    out->bytes.clear();
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(take));
  return true;
}
