// The runner's one socket class: a TCP or UDP handle on the host's sockets
// (Host/Socket.h) with a data buffer for received bytes, the 12-byte framing
// of outgoing packets, the splitting of received bytes back into packets (each
// one a networking data event of the socket table, Network/Network.h) and the
// client side of the handshake that the servers of jxServer expect.
//
// Every handle is non-blocking and every send passes MSG_NOSIGNAL, so a peer
// that goes away never stops the process. A TCP stream keeps the start of a
// framed packet whose header announces more than has arrived and joins it with
// the bytes of later reads (up to kMostHeldPacket payload bytes); bytes that do
// not start with a header are delivered as they came, as one raw chunk. A
// datagram is split by itself and never waits for more. The handshake of a
// connect reads only the bytes it waits for, so a peer that streams without
// pause neither fills the memory nor holds the wait past its deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class jxServer;

enum SocketState : int32_t {
  eSocket_None = 0,
  eSocket_AwaitingHello = 1,
  eSocket_Connected = 2,
  eSocket_Closed = 3,
};

enum SocketType : int32_t { eSocket_TCP = 0, eSocket_UDP = 1, eSocket_Bluetooth = 2 };

// PacketHeader: u32 0xdeadc0de, u32 12, u32 payload length, little-endian.
constexpr uint32_t kPacketMagic = 0xdeadc0de;
constexpr int32_t kPacketHeaderSize = 12;
// The data buffer of a script socket.
constexpr int32_t kSocketDataBufferSize = 65536;
// The largest payload a stream gathers across reads; a header announcing more
// is not a packet, and its bytes are delivered raw.
constexpr uint32_t kMostHeldPacket = 16u << 20;
// How long a connect, the greeting and the acknowledgement may take.
constexpr int32_t kSocketWaitMs = 5000;

// The handshake: the server's greeting (17 characters and a zero), the client's
// hello (three fixed words and a zero word) and the server's acknowledgement.
constexpr int32_t kGreetingSize = 18;
extern const char kGreeting[kGreetingSize];
constexpr int32_t kHelloSize = 16;
extern const uint32_t kHelloWords[3];
constexpr int32_t kAckSize = 12;
extern const uint32_t kAckWords[3];
// Whether the bytes (the first 12 at most) agree with the hello's three words.
bool jxSocket_HelloMatches(const uint8_t* bytes, size_t count);
// The refusal a full server sends.
extern const char kRefusal[6];

class jxSocket {
 public:
  // No handle yet (a TCP client gets one when it connects).
  explicit jxSocket(int32_t type);
  // Around a handle that accept gave.
  jxSocket(int32_t handle, int32_t type);
  ~jxSocket();
  jxSocket(const jxSocket&) = delete;
  jxSocket& operator=(const jxSocket&) = delete;

  void AllocateBuffer(int32_t size);

  // ---- Handles (jxSocketHandles.cpp) ----
  // A datagram handle for type 1, else a stream handle; 0 or -1.
  int32_t CreateHandle();
  // The server's handle: TCP_NODELAY, no linger, non-blocking, the time-outs.
  int32_t Open();
  // SO_RCVTIMEO and SO_SNDTIMEO of the main handle in milliseconds; 0 or -1.
  int32_t SetTimeouts(int32_t read_ms, int32_t write_ms);
  // Binds to every local IPv4 address at the port.
  int32_t Bind(int32_t port);
  int32_t Listen(int32_t backlog);
  // A new non-blocking handle with the peer's dotted address in *ip; -1 when
  // there is none (after logging the error's text).
  int32_t Accept(std::string* ip);
  // Shuts the main handle down and closes it; its close result, or -1 without one.
  int32_t Disconnect();
  // Both handles; the socket is closed for good (nothing reads or sends again).
  int32_t Close();

  // ---- Transfer ----
  // All of the bytes, waiting for room up to the handle's send time-out; the
  // bytes sent, or -1 when none could be.
  int32_t Send(const void* data, int32_t length);
  // One non-blocking receive: bytes, 0 when the peer closed, -1 when nothing
  // is waiting, -2 on an error.
  int32_t Recv(void* buffer, int32_t size);
  // One datagram with its sender's dotted address; -1 when none is waiting.
  int32_t RecvFrom(void* buffer, int32_t size, std::string* sender);
  // Reads what is waiting into the data buffer (at most its size); the count.
  int32_t ReadAll();
  int32_t SendPacket(const void* payload, int32_t length);
  int32_t SendPacketTo(const char* name, int32_t port, const void* payload, int32_t length);
  // One datagram: 0 when sent whole, -2 when the send fails, -3 when short, the
  // resolver's code when the name does not resolve.
  int32_t SendTo(const char* name, int32_t port, const void* data, int32_t length);
  // One datagram to the broadcast destination (Network_BroadcastAddress) on a
  // handle of its own; -1 when that handle cannot be made, else as SendTo.
  int32_t Broadcast(int32_t port, const void* data, int32_t length);

  // Received stream bytes: joined to what an earlier read left and split into
  // packets, one data event each. A datagram socket splits them as one datagram.
  void ProcessPackets(int32_t count, const uint8_t* data);
  // One datagram, split by itself.
  void ProcessDatagram(const uint8_t* data, int32_t count);
  // Bytes kept for later (a packet not yet whole, or what followed the handshake).
  std::vector<uint8_t>& Held() { return held_; }
  // Splits the held bytes (a stream whose handshake left some).
  void ProcessHeld();

  // ---- Connections ----
  // 0, -1 when the connection fails, the resolver's code for an unknown name.
  int32_t ConnectRaw(const char* name, int32_t port);
  // ConnectRaw and the handshake; -1 when the handshake fails.
  int32_t Connect(const char* name, int32_t port);

  bool IsClosed() const { return closed_; }
  bool IsStream() const { return type != eSocket_UDP; }

  int32_t handle = -1;
  int32_t broadcast_handle = -1;
  int32_t type;
  int32_t state = eSocket_None;
  std::vector<uint8_t> data;  // the data buffer
  int32_t id = -1;
  std::string ip;  // the peer's dotted address
  int32_t read_timeout = 120;
  int32_t write_timeout = 120;
  jxServer* server = nullptr;  // the server that accepted this connection
  int64_t hello_by_ms = 0;     // when an accepted connection must have sent its hello

 private:
  // Waits (polling the servers of the process) until at least `want` bytes are
  // held, the peer closes or the time passes; false unless they came.
  bool WaitForHeld(size_t want);
  void SplitHeld(bool stream);
  void RaiseChunk(const uint8_t* bytes, uint32_t length);

  std::vector<uint8_t> held_;
  size_t held_pos_ = 0;
  bool splitting_ = false;
  bool closed_ = false;
  bool peer_closed_ = false;
  std::vector<uint8_t> send_block_;
};

// ---- The layer (jxSocketHandles.cpp) ----

// The IPv4 address (network order) of a name: "localhost" is 127.0.0.1, dotted
// numbers are used as they are, anything else asks the system's resolver. False
// with the resolver's code in the last error when it fails.
bool jxSocket_Resolve(const char* name, uint32_t* address);
// The dotted text of the resolved address, or "" when it does not resolve.
std::string jxSocket_ResolveToText(const char* name);
// The last error of the layer: the resolver's code after a resolve (a positive
// number in the form the scripts know), the connect result after a connect.
int32_t& jxSocket_LastError();
// Writes the text of the current system error to the runner's log (known codes only).
void jxSocket_LogLastError();
// The text for an error code of the scripts' form (10004, 10061 ...); "" for others.
const char* jxSocket_ErrorText(int32_t code);
// The scripts' code for a system errno value; 0 for one without a code.
int32_t jxSocket_ErrorCode(int errno_value);
