// Hostile peers: clients of the game's TCP servers whose hello never comes are
// dropped at the deadline, a client that floods the server is read at most
// 1 MiB a poll, and a well-behaved client is served all the while; a server
// that streams without pause cannot make a connect keep what it sends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Base/Console.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_Network.h"
#include "NetTestUtil.h"
#include "Network/Network.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"
#include "TestUtil.h"

using nettest::Call;
using nettest::R;
using nettest::S;

namespace {

class HostilePeers : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    InitBufferFunctions();
    InitNetworkingFunctions();
  }
  void TearDown() override { Console_SetCapture(nullptr); }
  std::string log_;
};

// Polls the sockets until done() or the guard of `seconds` passes.
bool ProcessFor(double seconds, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    Network_Process();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Reads until the peer closes; what came (the greeting first).
std::string ReadToClose(int fd) {
  std::string got;
  char bytes[256];
  ssize_t n;
  while ((n = recv(fd, bytes, sizeof bytes, 0)) > 0) got.append(bytes, static_cast<size_t>(n));
  return got;
}

// Whether the peer has closed the connection (without waiting for it).
bool PeerClosed(int fd) {
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

size_t Occurrences(const std::string& text, const char* what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string HelloBytes() {
  std::string hello(kHelloSize, '\0');
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 4; ++i) hello[static_cast<size_t>(4 * w + i)] = static_cast<char>(kHelloWords[w] >> (8 * i));
  return hello;
}

TEST_F(HostilePeers, SilentConnectionsKeepNoClientOutAndGoAtTheHelloDeadline) {
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(4)}).real);
  const int32_t port = nettest::PortOf(server);
  jxServer* s = Network_SlotServer(server);
  // More connections that say nothing than may wait at once, more than the places.
  int idle[kServerMostAwaitingHello + 2];
  size_t accepted = 0;
  for (int& fd : idle) {
    ASSERT_GE(fd = testutil::ConnectLoopback(port), 0);
    ++accepted;
    ASSERT_TRUE(ProcessFor(60, [&] { return Occurrences(log_, "Conected") == accepted; })) << log_;
    char greeting[kGreetingSize];
    ASSERT_EQ(recv(fd, greeting, sizeof greeting, MSG_WAITALL), static_cast<ssize_t>(kGreetingSize));
  }
  ASSERT_TRUE(ProcessFor(60, [&] { return s->AwaitingCount() == kServerMostAwaitingHello; })) << log_;
  EXPECT_EQ(s->ClientCount(), 0) << "a connection takes a place only with its hello";
  // A real client gets in at once, beside them.
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  EXPECT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(port)}).real, 0) << log_;
  EXPECT_EQ(s->ClientCount(), 1);
  // The ones waiting longest made room; the newest still waits.
  EXPECT_TRUE(PeerClosed(idle[0]));
  EXPECT_NE(log_.find("Dropped for a newer connection"), std::string::npos) << log_;
  const int newest = idle[kServerMostAwaitingHello + 1];
  EXPECT_FALSE(PeerClosed(newest));
  EXPECT_LE(s->AwaitingCount(), kServerMostAwaitingHello);
  // At the deadline the rest go, with nothing more said to them.
  ASSERT_TRUE(ProcessFor(60, [&] { return s->AwaitingCount() == 0; })) << log_;
  EXPECT_NE(log_.find("Hello timed out"), std::string::npos) << log_;
  EXPECT_EQ(s->ClientCount(), 1);
  for (int fd : idle) {
    EXPECT_EQ(ReadToClose(fd), "");
    close(fd);
  }
}

TEST_F(HostilePeers, AHelloAfterThePlacesFilledIsRefused) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(1)}).real);
  const int32_t port = nettest::PortOf(server);
  jxServer* s = Network_SlotServer(server);
  // Both are greeted while the one place is free; the first hello takes it.
  int first, second;
  ASSERT_GE(first = testutil::ConnectLoopback(port), 0);
  ASSERT_GE(second = testutil::ConnectLoopback(port), 0);
  ASSERT_TRUE(ProcessFor(60, [&] { return s->AwaitingCount() == 2; })) << log_;
  const std::string hello = HelloBytes();
  ASSERT_EQ(send(first, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
  ASSERT_TRUE(ProcessFor(60, [&] { return s->ClientCount() == 1; })) << log_;
  ASSERT_EQ(send(second, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
  ASSERT_TRUE(ProcessFor(60, [&] { return s->AwaitingCount() == 0; })) << log_;
  EXPECT_EQ(s->ClientCount(), 1);
  EXPECT_EQ(ReadToClose(second), std::string(kGreeting, kGreetingSize) + std::string(kRefusal, sizeof kRefusal));
  EXPECT_NE(log_.find("Client Refused: 127.0.0.1\n"), std::string::npos) << log_;
  // One connect event: the first client's.
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].type, 1);
  EXPECT_FALSE(PeerClosed(first));
  close(first);
  close(second);
}

TEST_F(HostilePeers, AFloodingClientIsReadAMebibyteAPoll) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(8)}).real);
  const int32_t port = nettest::PortOf(server);
  int fd = testutil::ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ProcessFor(60, [&] { return Network_SlotServer(server)->AwaitingCount() == 1; }));
  // The hello, then bytes without end.
  char greeting[kGreetingSize];
  ASSERT_EQ(recv(fd, greeting, sizeof greeting, MSG_WAITALL), static_cast<ssize_t>(sizeof greeting));
  uint8_t hello[kHelloSize] = {};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 4; ++i) hello[4 * w + i] = static_cast<uint8_t>(kHelloWords[w] >> (8 * i));
  ASSERT_EQ(send(fd, hello, sizeof hello, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof hello));
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::string block(65536, 'x');
    while (!stop.load()) {
      if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) <= 0) break;
    }
  });
  // Each poll returns with at most 1 MiB read, however fast the bytes come.
  size_t most = 0, total = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (total < (size_t{8} << 20) && std::chrono::steady_clock::now() < until) {
    rec.events.clear();
    Network_Process();
    size_t read = 0;
    for (const nettest::Event& e : rec.events) read += e.bytes.size();
    most = std::max(most, read);
    total += read;
  }
  // Meanwhile a real client connects.
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  EXPECT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(port)}).real, 0) << log_;
  stop = true;
  shutdown(fd, SHUT_RDWR);
  flood.join();
  close(fd);
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, size_t{1} << 20);
}

// A loopback server that, once a client connects, sends `first` and then
// bytes without a pause, until the client goes or `cap` bytes went.
class StreamingServer {
 public:
  StreamingServer(std::string first, size_t cap) : first_(std::move(first)), cap_(cap) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_, 1) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
      return;
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~StreamingServer() {
    shutdown(listen_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listen_);
  }
  int32_t Port() const { return port_; }
  // What went out, once the client has gone (or the cap was reached).
  size_t Sent() {
    if (thread_.joinable()) thread_.join();
    return sent_;
  }

 private:
  void Run() {
    const int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    const std::string start = first_ + std::string((size_t{1} << 20) - first_.size(), 'x');
    if (send(fd, start.data(), start.size(), MSG_NOSIGNAL) > 0) sent_ += start.size();
    // Several writers keep the stream full: the reader never finds it empty.
    // Later blocks are all filler, nothing in them looks like an answer.
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
      writers.emplace_back([this, fd] {
        const std::string block(size_t{1} << 20, 'x');
        while (sent_.load() < cap_) {
          const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL);
          if (n <= 0) break;
          sent_ += static_cast<size_t>(n);
        }
      });
    for (std::thread& t : writers) t.join();
    close(fd);
  }

  std::string first_;
  size_t cap_;
  int listen_ = -1;
  int32_t port_ = -1;
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

TEST_F(HostilePeers, AConnectToAServerThatNeverPausesKeepsOnlyTheHandshakesBytes) {
  // The stream stops by itself after 256 MiB, so that a connect that keeps
  // reading ends too; the system's buffers between the two hold a few MiB.
  const size_t cap = size_t{256} << 20;
  const size_t buffers = size_t{16} << 20;
  const struct {
    const char* what;
    std::string first;
  } cases[] = {
      {"no greeting at all", ""},
      {"a greeting, then filler where the acknowledgement belongs", std::string(kGreeting, kGreetingSize)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StreamingServer server(c.first, cap);
    ASSERT_GT(server.Port(), 0);
    const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
    EXPECT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(server.Port())}).real, -1);
    // The client read what the handshake needs and closed: the stream stalled
    // in the system's buffers instead of flowing into the runner's memory.
    EXPECT_LT(server.Sent(), buffers);
    Call("network_destroy", {R(client)});
  }
}

TEST_F(HostilePeers, DataSentWithTheAcknowledgementIsLeftToTheFrames) {
  // A server that answers the hello with its acknowledgement and 1 MiB of data
  // in one send: the connect takes the acknowledgement alone, and every byte
  // after it arrives through the socket's events, in order.
  std::string payload(size_t{1} << 20, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  std::atomic<bool> heard_hello{false};
  std::atomic<bool> done{false};
  std::thread server([&] {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    const timeval guard{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    send(fd, kGreeting, kGreetingSize, MSG_NOSIGNAL);
    char hello[kHelloSize];
    if (recv(fd, hello, sizeof hello, MSG_WAITALL) == static_cast<ssize_t>(sizeof hello)) {
      heard_hello = true;
      std::string answer(kAckSize, '\0');
      for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i) answer[static_cast<size_t>(4 * w + i)] = static_cast<char>(kAckWords[w] >> (8 * i));
      answer += payload;
      send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    // Open until the test has read everything (or gives up).
    for (int i = 0; i < 6000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(fd);
  });
  nettest::Recorder rec;
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  EXPECT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(ntohs(sa.sin_port))}).real, 0) << log_;
  EXPECT_TRUE(heard_hello.load());
  ASSERT_NE(Network_SlotSocket(client), nullptr);
  EXPECT_EQ(Network_SlotSocket(client)->Held().size(), 0u) << "the connect kept bytes beyond the handshake";
  std::string got;
  ProcessFor(60, [&] {
    got.clear();
    for (const nettest::Event& e : rec.events)
      if (e.type == 3 && e.id == client) got += e.bytes;
    return got.size() >= payload.size();
  });
  done = true;
  server.join();
  close(listener);
  EXPECT_EQ(got.size(), payload.size());
  EXPECT_TRUE(got == payload) << "the data after the acknowledgement came changed or out of order";
}

}  // namespace
