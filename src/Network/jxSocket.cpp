// The portable part of jxSocket: the data buffer, framing, splitting and the
// client side of the handshake.
#include "Network/jxSocket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Buffer/Buffer.h"
#include "Host/Socket.h"
#include "Network/Network.h"

const char kGreeting[kGreetingSize] = "TD:Velmor-Connect";
const uint32_t kHelloWords[3] = {0x7444c1e0u, 0x4f4c4548u, 0x00000010u};
const uint32_t kAckWords[3] = {0x7444c1e0u, 0x214b4341u, 0x0000000cu};
const char kRefusal[6] = {'T', 'D', ':', 'B', 'Y', 'E'};

namespace {

uint32_t PacketReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PacketWriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// What the next bytes are: a chunk to deliver (possibly empty) and the bytes it
// uses up, or (wait) the start of a packet whose rest has not arrived.
struct SplitStep {
  bool wait = false;
  size_t offset = 0;
  uint32_t length = 0;
  size_t step = 0;
};

// The header's first eight bytes, which say that a packet starts.
bool StartsLikeHeader(const uint8_t* p, size_t n) {
  uint8_t head[8];
  PacketWriteU32(head, kPacketMagic);
  PacketWriteU32(head + 4, kPacketHeaderSize);
  return std::memcmp(p, head, n < 8 ? n : 8) == 0;
}

SplitStep NextSplitStep(const uint8_t* p, size_t n, bool stream) {
  SplitStep s;
  if (n >= 8 && StartsLikeHeader(p, 8)) {
    if (n < static_cast<size_t>(kPacketHeaderSize)) {
      s.wait = stream;
    } else {
      const uint32_t length = PacketReadU32(p + 8);
      const bool fits = uint64_t{length} + kPacketHeaderSize <= n;
      if (fits) {
        s.offset = kPacketHeaderSize;
        s.length = length;
        s.step = kPacketHeaderSize + size_t{length};
        return s;
      }
      s.wait = stream && length <= kMostHeldPacket;
    }
  } else if (n < 8 && stream && StartsLikeHeader(p, n)) {
    s.wait = true;
  }
  if (s.wait) return s;
  // Raw data: everything that is there, as it came.
  s.offset = 0;
  s.length = static_cast<uint32_t>(n);
  s.step = n;
  return s;
}

}  // namespace

jxSocket::jxSocket(int32_t socket_type) : type(socket_type) { jxSocket_LastError() = 0; }

jxSocket::jxSocket(int32_t socket_handle, int32_t socket_type) : handle(socket_handle), type(socket_type) {
  jxSocket_LastError() = 0;
}

jxSocket::~jxSocket() { Close(); }

void jxSocket::AllocateBuffer(int32_t size) { data.assign(static_cast<size_t>(size < 0 ? 0 : size), 0); }

int32_t jxSocket::ReadAll() {
  if (data.empty() || closed_) return 0;
  const int32_t size = static_cast<int32_t>(data.size());
  int32_t count = 0;
  while (count < size) {
    int32_t n = Recv(data.data() + count, size - count);
    if (n <= 0) break;
    count += n;
    // One datagram per read: the caller splits each by itself.
    if (!IsStream()) break;
  }
  return count;
}

int32_t jxSocket::SendPacket(const void* payload, int32_t length) {
  if (length < 0) return -1;
  send_block_.resize(static_cast<size_t>(length) + kPacketHeaderSize);
  PacketWriteU32(send_block_.data(), kPacketMagic);
  PacketWriteU32(send_block_.data() + 4, kPacketHeaderSize);
  PacketWriteU32(send_block_.data() + 8, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(send_block_.data() + kPacketHeaderSize, payload, static_cast<size_t>(length));
  return Send(send_block_.data(), length + kPacketHeaderSize);
}

int32_t jxSocket::SendPacketTo(const char* name, int32_t port, const void* payload, int32_t length) {
  if (length < 0) return -2;
  send_block_.resize(static_cast<size_t>(length) + kPacketHeaderSize);
  PacketWriteU32(send_block_.data(), kPacketMagic);
  PacketWriteU32(send_block_.data() + 4, kPacketHeaderSize);
  PacketWriteU32(send_block_.data() + 8, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(send_block_.data() + kPacketHeaderSize, payload, static_cast<size_t>(length));
  return SendTo(name, port, send_block_.data(), length + kPacketHeaderSize);
}

// ---- Splitting --------------------------------------------------------------------------

void jxSocket::RaiseChunk(const uint8_t* bytes, uint32_t length) {
  // Sockets outside the table (no id) raise nothing.
  if (length == 0 || id < 0) return;
  const int32_t buffer = Buffer_Create(static_cast<int32_t>(length), eBuffer_Fixed, 1);
  IBuffer* b = Buffer_Get(buffer);
  if (b == nullptr) return;
  std::memcpy(b->data, bytes, length);
  // The event may add to the held bytes or close the socket: nothing here
  // points into them any more.
  const std::string sender = ip;
  Network_RaiseDataEvent(id, buffer, static_cast<int32_t>(length), sender.c_str());
  Buffer_Delete(buffer);
}

void jxSocket::SplitHeld(bool stream) {
  if (splitting_) return;  // the outer split goes on with what was added
  splitting_ = true;
  while (!closed_ && held_pos_ < held_.size()) {
    const uint8_t* p = held_.data() + held_pos_;
    SplitStep s = NextSplitStep(p, held_.size() - held_pos_, stream);
    if (s.wait) break;
    held_pos_ += s.step;
    RaiseChunk(p + s.offset, s.length);
  }
  if (closed_) {
    held_.clear();
    held_pos_ = 0;
  } else if (held_pos_ > 0) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(held_pos_));
    held_pos_ = 0;
  }
  splitting_ = false;
}

void jxSocket::ProcessPackets(int32_t count, const uint8_t* bytes) {
  if (count <= 0) return ProcessHeld();
  if (bytes == nullptr) bytes = data.data();
  if (!IsStream()) return ProcessDatagram(bytes, count);
  held_.insert(held_.end(), bytes, bytes + count);
  SplitHeld(true);
}

void jxSocket::ProcessHeld() {
  if (IsStream()) SplitHeld(true);
}

void jxSocket::ProcessDatagram(const uint8_t* bytes, int32_t count) {
  // A datagram has no continuation: a copy, so that an event's own reads into
  // the same receive area cannot change it.
  std::vector<uint8_t> datagram(bytes, bytes + (count > 0 ? count : 0));
  size_t pos = 0;
  while (!closed_ && pos < datagram.size()) {
    SplitStep s = NextSplitStep(datagram.data() + pos, datagram.size() - pos, false);
    const size_t at = pos;
    pos += s.step;
    RaiseChunk(datagram.data() + at + s.offset, s.length);
  }
}

// ---- The handshake ------------------------------------------------------------------------

bool jxSocket::WaitForHeld(size_t want) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSocketWaitMs);
  uint8_t chunk[4096];
  for (;;) {
    // Only the bytes asked for: a peer that streams without pause leaves the
    // rest in the system's buffers, and the deadline holds whatever it sends.
    while (held_.size() < want) {
      const size_t ask = std::min(sizeof chunk, want - held_.size());
      int32_t n = Recv(chunk, static_cast<int32_t>(ask));
      if (n <= 0) break;
      held_.insert(held_.end(), chunk, chunk + n);
    }
    if (held_.size() >= want) return true;
    if (closed_ || peer_closed_ || handle < 0 || std::chrono::steady_clock::now() >= until) return false;
    // The game's own servers keep running, so it can connect to itself.
    Network_PollServers();
    if (closed_ || handle < 0) return false;
    uint8_t ready = 0;
    HostSocket_WaitReadable(&handle, 1, &ready, 1000);
  }
}

int32_t jxSocket::Connect(const char* name, int32_t port) {
  int32_t r = ConnectRaw(name, port);
  if (r != 0) return r;
  const bool greeted = WaitForHeld(kGreetingSize) && held_.size() == static_cast<size_t>(kGreetingSize) &&
                       std::memcmp(held_.data(), kGreeting, kGreetingSize) == 0;
  if (greeted) {
    held_.clear();
    uint8_t hello[kHelloSize] = {};
    for (int i = 0; i < 3; ++i) PacketWriteU32(hello + 4 * i, kHelloWords[i]);
    bool acked = Send(hello, kHelloSize) == kHelloSize && WaitForHeld(kAckSize);
    for (int i = 0; acked && i < 3; ++i) acked = PacketReadU32(held_.data() + 4 * i) == kAckWords[i];
    if (acked) {
      // What the server sent after the acknowledgement is the start of the data.
      held_.erase(held_.begin(), held_.begin() + kAckSize);
      return 0;
    }
  }
  held_.clear();
  held_pos_ = 0;
  Disconnect();
  return -1;
}

bool jxSocket_HelloMatches(const uint8_t* bytes, size_t count) {
  uint8_t hello[12];
  for (int i = 0; i < 3; ++i) PacketWriteU32(hello + 4 * i, kHelloWords[i]);
  return std::memcmp(bytes, hello, count < 12 ? count : 12) == 0;
}
