#include "Network/jxServer.h"

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Base/Console.h"
#include "Host/Socket.h"
#include "Network/Network.h"
#include "Network/jxSocket.h"

namespace {

constexpr int32_t kServerReceiveSize = 65536;
// A flood of datagrams must not keep one poll going for ever.
constexpr int32_t kMostDatagramsPerPoll = 4096;
// Nor may a flood of stream bytes from one client (1 MiB a poll).
constexpr int32_t kMostClientReadsPerPoll = 16;

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void WriteAckWords(uint8_t* p, const uint32_t* words, int n) {
  for (int w = 0; w < n; ++w)
    for (int i = 0; i < 4; ++i) p[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
}

// Takes as long whichever byte differs, so the time of a refusal tells a
// guesser nothing about how much of the key was right.
bool SameBytes(const uint8_t* a, const std::string& b) {
  uint8_t diff = 0;
  for (size_t i = 0; i < b.size(); ++i) diff |= static_cast<uint8_t>(a[i] ^ static_cast<uint8_t>(b[i]));
  return diff == 0;
}

}  // namespace

jxServer::jxServer() : receive_(kServerReceiveSize) {}

jxServer::~jxServer() {
  // A debugger server's connections are its own (they are in no table).
  if (debugger_ != nullptr) {
    for (jxSocket* c : clients_) delete c;
    clients_.clear();
  }
  for (jxSocket* c : graveyard_) delete c;
  Close();
  delete listen_;
}

int32_t jxServer::Init(int32_t type, int32_t port, int32_t max_clients, jxDebugHandler* debugger) {
  max_clients_ = max_clients;
  type_ = type;
  if (type != eSocket_TCP && type != eSocket_UDP) return -1;
  // The debugger link takes commands: over TCP, from this machine only.
  if (debugger != nullptr && type != eSocket_TCP) return -1;
  auto* s = new jxSocket(type);
  if (s->Open() != 0 || s->handle < 0) {
    RunnerConsole().Output("Error: Can't open main server socket\n");
    delete s;
    return -1;
  }
  int32_t r = debugger != nullptr ? HostSocket_BindLoopback(s->handle, port) : s->Bind(port);
  if (r < 0) {
    RunnerConsole().Output("cannot bind port ");
    delete s;
    return r;
  }
  if (type == eSocket_TCP) {
    r = s->Listen(5);
    if (r < 0) {
      RunnerConsole().Output("cannot listen on selected port");
      delete s;
      return r;
    }
  }
  listen_ = s;
  debugger_ = debugger;
  return 0;
}

int32_t jxServer::Port() const { return listen_ ? HostSocket_LocalPort(listen_->handle) : -1; }

void jxServer::SetId(int32_t id) {
  id_ = id;
  if (listen_) listen_->id = id;
}

void jxServer::Close() {
  if (closed_) return;
  closed_ = true;
  if (listen_) listen_->Close();
  for (jxSocket* c : clients_) c->server = nullptr;
  clients_.clear();
}

void jxServer::Forget(jxSocket* connection) {
  auto it = std::find(clients_.begin(), clients_.end(), connection);
  if (it == clients_.end()) return;
  clients_.erase(it);
  if (connection->state == eSocket_AwaitingHello) --awaiting_count_;
  else --client_count_;
  connection->server = nullptr;
}

bool jxServer::Watching(const jxSocket* connection) const {
  return std::find(clients_.begin(), clients_.end(), connection) != clients_.end();
}

void jxServer::Process() {
  if (closed_ || listen_ == nullptr || listen_->handle < 0) return;
  ++depth_;
  if (type_ == eSocket_TCP) ProcessTCP();
  else ProcessUDP();
  if (--depth_ == 0) {
    for (jxSocket* c : graveyard_) delete c;
    graveyard_.clear();
  }
}

void jxServer::DropLateHellos() {
  const int64_t now = NowMs();
  std::vector<jxSocket*> late;
  for (jxSocket* c : clients_)
    if (c->state == eSocket_AwaitingHello && now >= c->hello_by_ms) late.push_back(c);
  for (jxSocket* c : late) {
    RunnerConsole().Output("Client(%d) Hello timed out: %s\n", c->id, c->ip.c_str());
    Drop(c, false);
  }
}

void jxServer::DropOldestAwaiting() {
  jxSocket* oldest = nullptr;
  for (jxSocket* c : clients_)
    if (c->state == eSocket_AwaitingHello && (oldest == nullptr || c->hello_by_ms < oldest->hello_by_ms)) oldest = c;
  if (oldest == nullptr) return;
  RunnerConsole().Output("Client(%d) Dropped for a newer connection before its hello: %s\n", oldest->id,
                         oldest->ip.c_str());
  Drop(oldest, false);
}

void jxServer::ProcessTCP() {
  DropLateHellos();
  std::vector<int32_t> handles;
  std::vector<jxSocket*> owners;
  handles.push_back(listen_->handle);
  owners.push_back(listen_);
  for (jxSocket* c : clients_) {
    if (c->handle < 0) continue;
    handles.push_back(c->handle);
    owners.push_back(c);
  }
  std::vector<uint8_t> ready(handles.size());
  if (HostSocket_WaitReadable(handles.data(), handles.size(), ready.data(), 100) <= 0) return;
  for (size_t i = 0; i < handles.size(); ++i) {
    // An event may have closed the server or dropped a connection.
    if (closed_) return;
    if (!ready[i]) continue;
    if (owners[i] == listen_) AcceptOne();
    else if (Watching(owners[i])) ReadClient(owners[i]);
  }
}

void jxServer::AcceptOne() {
  std::string peer;
  const int32_t h = listen_->Accept(&peer);
  if (h < 0) return;
  auto* c = new jxSocket(h, type_);
  c->ip = peer;
  if (client_count_ >= max_clients_) {
    RunnerConsole().Output("Client Refused: %s\n", peer.c_str());
    if (c->Send(kRefusal, sizeof kRefusal) != static_cast<int32_t>(sizeof kRefusal))
      RunnerConsole().Output("send error");
    c->Disconnect();
    delete c;
    return;
  }
  // Room among the connections yet to say hello: the one waiting longest goes.
  if (awaiting_count_ >= kServerMostAwaitingHello) DropOldestAwaiting();
  int32_t id = -1;
  if (debugger_ == nullptr) {
    id = Network_AllocSlot();
    if (id < 0) {
      delete c;
      return;
    }
    Network_SetSlotSocket(id, c);
  }
  c->id = id;
  c->server = this;
  c->state = eSocket_AwaitingHello;
  ++awaiting_count_;
  clients_.push_back(c);
  RunnerConsole().Output("Client(%d) Conected: %s\n", id, peer.c_str());
  c->hello_by_ms = NowMs() + kHelloDeadlineMs;
  if (c->Send(kGreeting, kGreetingSize) != kGreetingSize) {
    // Not greeted, never admitted: its id and place go at once.
    RunnerConsole().Output("send error");
    Drop(c, false);
  }
}

void jxServer::ReadClient(jxSocket* c) {
  for (int32_t reads = 0; reads < kMostClientReadsPerPoll; ++reads) {
    const int32_t n = c->Recv(receive_.data(), kServerReceiveSize);
    if (n == -1) return;  // nothing more waiting
    if (n <= 0) {
      RunnerConsole().Output("Client(%d) Disconnected: %s\n", c->id, c->ip.c_str());
      Drop(c, true);
      return;
    }
    ProcessPacket(c, receive_.data(), n);
    if (closed_ || !Watching(c)) return;
  }
}

void jxServer::ProcessPacket(jxSocket* c, const uint8_t* bytes, int32_t length) {
  if (c->state != eSocket_AwaitingHello) {
    if (debugger_ != nullptr) return debugger_->Received(c, bytes, length);
    return c->ProcessPackets(length, bytes);
  }
  std::vector<uint8_t>& held = c->Held();
  held.insert(held.end(), bytes, bytes + length);
  // The key is judged only whole: a part of it is never answered.
  const size_t k = key_.size();
  if (held.size() < k) return;
  if (!SameBytes(held.data(), key_)) {
    RunnerConsole().Output("Client(%d) Wrong key: %s\n", c->id, c->ip.c_str());
    return Drop(c, false);
  }
  if (!jxSocket_HelloMatches(held.data() + k, held.size() - k)) return Drop(c, false);
  if (held.size() < k + kHelloSize) return;
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(k + kHelloSize));
  if (client_count_ >= max_clients_) {
    // Others said hello first and took the places meanwhile.
    RunnerConsole().Output("Client Refused: %s\n", c->ip.c_str());
    c->Send(kRefusal, sizeof kRefusal);
    return Drop(c, false);
  }
  --awaiting_count_;
  ++client_count_;
  uint8_t ack[kAckSize];
  WriteAckWords(ack, kAckWords, 3);
  c->Send(ack, kAckSize);
  c->state = eSocket_Connected;
  if (debugger_ != nullptr) {
    // The rest of the read is dropped, as the link's protocol has it.
    held.clear();
    return;
  }
  const int32_t id = c->id;
  Network_RaiseConnectionEvent(id_, id, true);
  // What the client sent after its hello is its first data.
  if (!closed_ && Watching(c)) c->ProcessHeld();
}

void jxServer::Drop(jxSocket* c, bool event) {
  const bool admitted = c->state == eSocket_Connected;
  Forget(c);
  c->Disconnect();
  c->state = eSocket_Closed;
  if (debugger_ != nullptr) {
    // Only the debugger that said hello is told: a stranger's connection
    // coming and going changes nothing of the session.
    if (admitted) debugger_->Closed(c);
    if (depth_ > 0) graveyard_.push_back(c);
    else delete c;
    return;
  }
  const int32_t id = Network_FreeSlotBySocket(c);
  if (event) Network_RaiseConnectionEvent(id_, id, false);
}

void jxServer::ProcessUDP() {
  uint8_t ready = 0;
  if (HostSocket_WaitReadable(&listen_->handle, 1, &ready, 100) <= 0) return;
  // Read until nothing waits: an empty datagram is taken like any other.
  for (int32_t i = 0; i < kMostDatagramsPerPoll && !closed_; ++i) {
    std::string sender;
    const int32_t n = listen_->RecvFrom(receive_.data(), kServerReceiveSize, &sender);
    if (n < 0) return;
    listen_->ip = sender;
    listen_->ProcessDatagram(receive_.data(), n);
  }
}
