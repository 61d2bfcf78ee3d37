// Hostile clients of the game's TCP servers: connections that never finish
// their hello are dropped at the deadline, and a client that floods the server
// is read at most 1 MiB a poll; a well-behaved client is served all the while.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Base/Console.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_Network.h"
#include "NetTestUtil.h"
#include "Network/Network.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"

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

// A plain blocking TCP connection to the loopback port; -1 when it fails.
int RawConnect(int32_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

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

TEST_F(HostilePeers, IdleConnectionsAreDroppedAtTheHelloDeadline) {
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(4)}).real);
  const int32_t port = nettest::PortOf(server);
  jxServer* s = Network_SlotServer(server);
  // Four connections that say nothing take every place.
  int idle[4];
  for (int& fd : idle) ASSERT_GE(fd = RawConnect(port), 0);
  ASSERT_TRUE(ProcessFor(60, [&] { return s->ClientCount() == 4; }));
  const auto start = std::chrono::steady_clock::now();
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  EXPECT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(port)}).real, -1) << "the server is full";
  // At the deadline they go, and a real client gets in.
  ASSERT_TRUE(ProcessFor(60, [&] { return s->ClientCount() == 0; })) << log_;
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(waited, kHelloDeadlineMs / 1000.0 + 2);
  EXPECT_NE(log_.find("Hello timed out"), std::string::npos) << log_;
  EXPECT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(port)}).real, 0) << log_;
  EXPECT_EQ(s->ClientCount(), 1);
  // The dropped connections see the close.
  for (int fd : idle) {
    char bytes[64];
    ssize_t n;
    do n = recv(fd, bytes, sizeof bytes, 0);
    while (n > 0);
    EXPECT_EQ(n, 0);
    close(fd);
  }
}

TEST_F(HostilePeers, AFloodingClientIsReadAMebibyteAPoll) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(8)}).real);
  const int32_t port = nettest::PortOf(server);
  int fd = RawConnect(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ProcessFor(60, [&] { return Network_SlotServer(server)->ClientCount() == 1; }));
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

}  // namespace
