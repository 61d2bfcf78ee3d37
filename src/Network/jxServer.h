// A polled, non-blocking TCP or UDP server: the network built-ins' servers and
// the debugger link's. A TCP
// server greets each connection it accepts, admits it when its hello arrives
// (acknowledgement, then the connect event) and hands what it sends after that
// to the socket layer's splitting; a UDP server splits every datagram it reads.
// A connection that has not sent its whole hello within kHelloDeadlineMs is
// dropped without an event. Connections still waiting for their hello are
// counted apart from the client places (at most kServerMostAwaitingHello of
// them; a new one pushes out the oldest), so connections that never say hello
// cannot keep a real client out; the place is taken when the hello comes.
// One poll reads at most 1 MiB from each client, as it reads at most 4096
// datagrams: a flooding peer cannot hold the frame.
// Connections take ids of the socket table; the server only watches them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class jxSocket;

constexpr int32_t kServerMostClients = 1014;
constexpr int32_t kHelloDeadlineMs = 5000;
constexpr int32_t kServerMostAwaitingHello = 8;

// The debugger server's side of its connections (the debugger link): a
// debugger server listens on 127.0.0.1 only, its connections take no entry of
// the socket table and raise no events, and what they send after their hello
// goes to the handler. A connection the handler is told is closed is deleted
// once the outermost poll is over, so a poll nested in a command (a script
// stopped at a breakpoint) never frees one that is still being read.
class jxDebugHandler {
 public:
  virtual ~jxDebugHandler() = default;
  virtual void Received(jxSocket* connection, const uint8_t* bytes, int32_t length) = 0;
  virtual void Closed(jxSocket* connection) = 0;
};

class jxServer {
 public:
  jxServer();
  ~jxServer();
  jxServer(const jxServer&) = delete;
  jxServer& operator=(const jxServer&) = delete;

  // Opens, binds (every local address) and listens; 0, -1 for another type or
  // no socket, else the negative bind or listen result.
  int32_t Init(int32_t type, int32_t port, int32_t max_clients, jxDebugHandler* debugger = nullptr);
  void SetId(int32_t id);
  // Connections must send these bytes first, before their hello (the
  // debugger link's per-run key); a connection whose first bytes differ is
  // closed. Empty (the default): the hello comes first.
  void RequireKey(std::string key) { key_ = std::move(key); }
  // One poll: accepts, refuses, reads and answers; events run inside it.
  void Process();
  // Closes the listening socket; the connections keep their ids.
  void Close();
  // Stops watching a connection (destroyed by a script, or gone).
  void Forget(jxSocket* connection);

  jxSocket* Listener() const { return listen_; }
  // Connections admitted by their hello.
  int32_t ClientCount() const { return client_count_; }
  // Connections greeted whose hello has not come yet.
  int32_t AwaitingCount() const { return awaiting_count_; }
  int32_t Id() const { return id_; }
  bool IsClosed() const { return closed_; }
  // The port the listening socket is bound to; -1 without one.
  int32_t Port() const;

 private:
  void ProcessTCP();
  void ProcessUDP();
  void AcceptOne();
  void DropLateHellos();
  void DropOldestAwaiting();
  void ReadClient(jxSocket* connection);
  void ProcessPacket(jxSocket* connection, const uint8_t* bytes, int32_t length);
  // A connection that went away or failed its hello: out of the set and the
  // table, with the disconnect event when `event`.
  void Drop(jxSocket* connection, bool event);
  bool Watching(const jxSocket* connection) const;

  jxSocket* listen_ = nullptr;
  std::vector<jxSocket*> clients_;
  std::vector<uint8_t> receive_;
  int32_t id_ = -1;
  int32_t type_ = 0;
  int32_t max_clients_ = kServerMostClients;
  int32_t client_count_ = 0;
  int32_t awaiting_count_ = 0;
  bool closed_ = false;
  jxDebugHandler* debugger_ = nullptr;
  std::string key_;
  int32_t depth_ = 0;                 // polls in progress (nested in a command)
  std::vector<jxSocket*> graveyard_;  // debugger connections to delete after them
};
