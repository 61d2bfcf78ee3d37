// The runner's servers and sockets against an independent python peer on
// 127.0.0.1 (tests/Network/peer.py): the handshake, the exact bytes of every
// event, and the bytes the runner puts on the wire.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "Base/Console.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_Network.h"
#include "NetTestUtil.h"
#include "Network/Network.h"
#include "Network/jxServer.h"
#include "TestUtil.h"

using nettest::Call;
using nettest::Event;
using nettest::R;
using nettest::S;

namespace {

// The peer, stopped when the test ends; Wait bounds its run.
class Peer {
 public:
  // Starts the script with its arguments; its output goes to the log, which failing checks print.
  Peer(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> argv = {"/usr/bin/python3", testutil::SourceDir() + "/tests/Network/peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = testutil::Spawn(argv, log);
  }
  // Runs only for a peer that Wait has not collected. Wait sets pid_ to -1, so a process id the
  // system may since have reused is not signalled.
  ~Peer() {
    if (pid_ > 0) testutil::EndProcessGroup(pid_);
  }
  // The exit status, or -1 when it did not end within about 5 s.
  int Wait() {
    // Polls without blocking, 2500 times 2 ms. It does not run the network, so a peer that needs
    // answers from the runner must be served by ProcessUntil before this is called. An end by
    // signal also gives -1.
    for (int i = 0; i < 2500 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }

 private:
  int pid_ = -1;
};

// Captured console text and the peer's files are kept per test: log_ is detached before it is
// destroyed, and dir_ holds the peer's output and log.
class PythonPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    InitBufferFunctions();
    InitNetworkingFunctions();
  }
  void TearDown() override { Console_SetCapture(nullptr); }
  std::string log_;
  testutil::TempDir dir_;
};

// Five events are due: the connect, two framed packets, the raw tail and the disconnect. The
// server is pumped until the disconnect arrives, and only then is the peer waited for.
TEST_F(PythonPeer, TcpHandshakePacketsTailAndClose) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(4)}).real);
  ASSERT_GE(server, 0);
  const int32_t port = nettest::PortOf(server);
  ASSERT_GT(port, 0);
  // Answer the connect with a packet, which the peer checks byte by byte.
  const int32_t reply = nettest::BufferOf(std::string("re\0ply", 6));
  rec.also = [&](const Event& e) {
    if (e.type == 1) Call("network_send_packet", {R(e.socket), R(reply), R(6)});
  };
  const std::string out = dir_.File("tcp.out");
  Peer peer({"tcp", std::to_string(port), out}, dir_.File("peer.log"));
  EXPECT_TRUE(nettest::ProcessUntil([&] { return !rec.events.empty() && rec.events.back().type == 2; }))
      << testutil::ReadFile(dir_.File("peer.log"));
  EXPECT_EQ(peer.Wait(), 0) << testutil::ReadFile(dir_.File("peer.log"));

  ASSERT_EQ(rec.events.size(), 5u);
  const Event& connect = rec.events[0];
  EXPECT_EQ(connect.type, 1);
  EXPECT_EQ(connect.id, server);
  EXPECT_EQ(connect.ip, "127.0.0.1");
  const int32_t client = connect.socket;
  EXPECT_NE(client, server);
  // The explicit length of 7 keeps the zero byte inside the second packet.
  const std::string expected[] = {"first packet", std::string("se\0cond", 7), "raw tail"};
  for (int i = 0; i < 3; ++i) {
    const Event& e = rec.events[static_cast<size_t>(1 + i)];
    EXPECT_EQ(e.type, 3);
    EXPECT_EQ(e.id, client);
    EXPECT_EQ(e.bytes, expected[i]);
    EXPECT_EQ(e.size, static_cast<int32_t>(expected[i].size()));
    EXPECT_EQ(e.ip, "127.0.0.1");
  }
  const Event& gone = rec.events[4];
  // Connect and disconnect name the server in id and the connection in socket; data events name
  // the connection in id.
  EXPECT_EQ(gone.type, 2);
  EXPECT_EQ(gone.id, server);
  EXPECT_EQ(gone.socket, client);
  EXPECT_EQ(gone.ip, "");
  EXPECT_FALSE(Network_SlotInUse(client));
  EXPECT_EQ(Network_SlotServer(server)->ClientCount(), 0);
  // The wire: the header words, then the payload.
  EXPECT_EQ(testutil::ReadFile(out), "deadc0de 12 6 726500706c79\n");
  // Must match the runner's console text letter for letter, including its spelling.
  EXPECT_NE(log_.find("Client(" + std::to_string(client) + ") Conected: 127.0.0.1\n"), std::string::npos) << log_;
  // The console still gives the address of the client that left, although the event's ip is empty.
  EXPECT_NE(log_.find("Client(" + std::to_string(client) + ") Disconnected: 127.0.0.1\n"), std::string::npos);
}

// A peer that fails the handshake is closed before it counts as a client: no event and a client
// count of 0.
TEST_F(PythonPeer, WrongHelloIsClosedWithoutEvent) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(2)}).real);
  ASSERT_GE(server, 0);
  const std::string out = dir_.File("bad.out");
  Peer peer({"bad", std::to_string(nettest::PortOf(server)), out}, dir_.File("peer.log"));
  // The result is not checked here, as a timeout shows up in the checks of the exit status and the
  // file.
  nettest::ProcessUntil([&] { return !testutil::ReadFile(out).empty(); });
  EXPECT_EQ(peer.Wait(), 0) << testutil::ReadFile(dir_.File("peer.log"));
  EXPECT_EQ(testutil::ReadFile(out), "closed\n");
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(Network_SlotServer(server)->ClientCount(), 0);
  // Ids go lowest first, so the connection would have taken the one right after the server's.
  EXPECT_FALSE(Network_SlotInUse(server + 1)) << "the connection's id is free again";
}

// Here the peer may finish before the server is pumped: it needs no reply, and the system queues
// its datagrams until ProcessUntil reads them. The events carry the server's own id, since UDP has
// no connection to name.
TEST_F(PythonPeer, UdpDatagramsOneEventEach) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(1), R(0), R(1)}).real);
  ASSERT_GE(server, 0);
  Peer peer({"udp", std::to_string(nettest::PortOf(server))}, dir_.File("peer.log"));
  EXPECT_EQ(peer.Wait(), 0) << testutil::ReadFile(dir_.File("peer.log"));
  nettest::ProcessUntil([&] { return rec.events.size() >= 3; });
  std::vector<std::string> got;
  for (const Event& e : rec.events) {
    got.push_back(e.bytes);
    EXPECT_EQ(e.id, server);
    EXPECT_EQ(e.ip, "127.0.0.1");
  }
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "xyz", "after"}));
}

// network_send_udp frames the payload; network_send_broadcast sends it bare,
// here to the loopback destination the test sets.
TEST_F(PythonPeer, UdpAndBroadcastBytesOnTheWire) {
  // The peer listens this time and writes the port it got to a file, so the test has to wait for
  // that file before it can send.
  const std::string out = dir_.File("udp.out");
  Peer peer({"listen-udp", out}, dir_.File("peer.log"));
  const int32_t port = testutil::WaitForPortFile(out + ".port", dir_.File("peer.log"));
  ASSERT_GT(port, 0) << testutil::ReadFile(dir_.File("peer.log"));
  // Has to be set before the broadcast is sent, so that it reaches the peer on the loopback
  // address.
  Network_SetBroadcastAddress("127.0.0.1");
  const int32_t sock = static_cast<int32_t>(Call("network_create_socket", {R(1)}).real);
  const int32_t buf = nettest::BufferOf("hi!");
  EXPECT_EQ(Call("network_send_udp", {R(sock), S("127.0.0.1"), R(port), R(buf), R(3)}).real, 0);
  EXPECT_EQ(Call("network_send_broadcast", {R(sock), R(port), R(buf), R(2)}).real, 0);
  // Waits for the second datagram's line, so that the whole file can then be compared.
  EXPECT_TRUE(testutil::WaitForText(out, "6869\n"));
  // The first line is the frame: dec0adde is the first word low byte first, 0c000000 is 12,
  // 03000000 is the length 3, and 686921 is "hi!". The broadcast sent 2 of the 3 bytes with no
  // header, hence 6869.
  EXPECT_EQ(testutil::ReadFile(out), "dec0adde0c00000003000000686921\n6869\n");
}

}  // namespace
