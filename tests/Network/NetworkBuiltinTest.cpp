// The network_* and mplay_* built-ins: registration, argument checks, the
// socket table's ids, and a client of the game talking to its own server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_Network.h"
#include "NetTestUtil.h"
#include "Network/Network.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"
#include "Runner/StartUp.h"
#include "Services/Platform.h"

using nettest::Call;
using nettest::Event;
using nettest::R;
using nettest::S;

namespace {

// Registers the built-ins before each test, so Call can find them by name, and collects console
// output in log_. The capture is dropped in TearDown, before log_ is destroyed. The fixture leaves
// the socket table alone, while several tests expect id 0 first and so count on an empty table at
// their start.
class NetworkBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    InitBufferFunctions();
    InitNetworkingFunctions();
    InitDPlayFunctions();
  }
  void TearDown() override { Console_SetCapture(nullptr); }
  std::string log_;
};

// Collects "name/argument count" for the built-ins whose name starts with the prefix; rfind with
// position 0 can match only at the start. Walking the ids upwards keeps registration order in the
// result.
std::vector<std::string> Names(const char* prefix) {
  std::vector<std::string> out;
  for (int32_t id = 0; id < Function_Count(); ++id) {
    const FunctionEntry* e = Function_Entry(id);
    if (e && std::string(e->name).rfind(prefix, 0) == 0)
      out.push_back(std::string(e->name) + "/" + std::to_string(e->argument_count));
  }
  return out;
}

// The network family is compared whole, so a renamed, moved or added function fails here. The
// mplay family is checked by its size and by the entries at positions 0, 3, 19 and 28.
TEST_F(NetworkBuiltins, RegisteredInOrderWithCounts) {
  EXPECT_EQ(Names("network_"),
            (std::vector<std::string>{"network_create_socket/1", "network_create_server/3", "network_connect/3",
                                      "network_connect_raw/3", "network_send_packet/3", "network_send_raw/3",
                                      "network_send_broadcast/4", "network_send_udp/5", "network_resolve/1",
                                      "network_receive_packet/3", "network_destroy/1", "network_set_timeout/3"}));
  const std::vector<std::string> mplay = Names("mplay_");
  ASSERT_EQ(mplay.size(), 29u);
  EXPECT_EQ(mplay.front(), "mplay_init_ipx/0");
  EXPECT_EQ(mplay[3], "mplay_init_serial/5");
  EXPECT_EQ(mplay[19], "mplay_message_send/3");
  EXPECT_EQ(mplay.back(), "mplay_ipaddress/0");
}

// The runner's modules install both families (DPlay's before the networking
// one) and the frame's network step and shut-down reach the socket table.
TEST(NetworkInstall, FamiliesAndPlatformHooks) {
  // Uses no fixture, so that the functions found below come from the runner's own module
  // installation and not from the fixture's Init calls.
  Console_SetEcho(false);
  Runner_InstallModules();
  InitTDLFunctions();
  int32_t mplay = -1, network = -1;
  ASSERT_TRUE(Function_Find("mplay_init_ipx", &mplay));
  ASSERT_TRUE(Function_Find("network_create_socket", &network));
  // Ids are handed out in registration order, so the lower id shows which family was installed
  // first.
  EXPECT_LT(mplay, network);

  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(1), R(0), R(1)}).real);
  const int32_t sock = static_cast<int32_t>(Call("network_create_socket", {R(1)}).real);
  const int32_t buf = nettest::BufferOf("ping");
  ASSERT_EQ(Call("network_send_udp", {R(sock), S("127.0.0.1"), R(nettest::PortOf(server)), R(buf), R(4)}).real, 0);
  // Pumps through the platform hook instead of ProcessUntil, which would call Network_Process
  // directly and leave the hook untested. 2500 turns of 2 ms bound the wait to about 5 s.
  for (int i = 0; i < 2500 && rec.events.empty(); ++i) {
    Services_Platform().ProcessNetwork();
    if (rec.events.empty()) usleep(2000);
  }
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].bytes, "ping");
  // Neither socket was destroyed by the test, so the two free slots below are the work of the
  // shut-down hook.
  Services_Platform().DestroyNetwork();
  EXPECT_FALSE(Network_SlotInUse(server));
  EXPECT_FALSE(Network_SlotInUse(sock));
}

// Runs a table of bad calls and checks both the returned number and the error report. The rows
// share one socket table and run in order: each failed server must leave id 0 free, because the
// last row expects to get it.
TEST_F(NetworkBuiltins, ArgumentChecksGiveTheInitialResult) {
  const int32_t buf = nettest::BufferOf("abc");
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    double real;
    const char* error;  // part of the report, "" for none
  };
  std::vector<Case> cases;
  cases.push_back({"network_create_socket", {}, -1, "Illegal argument count"});
  cases.push_back({"network_create_socket", {S("0")}, -1, "Illegal argument type"});
  cases.push_back({"network_connect", {R(0), R(1), R(2)}, 0, "Illegal argument type"});
  cases.push_back({"network_send_packet", {R(0), R(buf)}, -1, "Illegal argument count"});
  cases.push_back({"network_send_udp", {R(0), S("x"), R(1), R(buf), S("3")}, -1, "Illegal argument type"});
  // The client limit is refused at 0, at 1015 and at 0.5; 1014, the largest accepted, is used in
  // ServerOnATakenPortFailsAndFreesTheId.
  cases.push_back({"network_create_server", {R(0), R(0), R(0)}, -1, "Illegal number of clients for server"});
  cases.push_back({"network_create_server", {R(0), R(0), R(1015)}, -1, "Illegal number of clients for server"});
  cases.push_back({"network_create_server", {R(0), R(0), R(0.5)}, -1, "Illegal number of clients for server"});
  cases.push_back({"network_create_server", {R(2), R(0), R(1)}, -1, "Error: Bluetooth not yet implemented"});
  // From here on, ids that name no socket give a failure result without a run-time error. The
  // result depends on the function: sends, connect and destroy give -1, while broadcast, receive
  // and set_timeout give 0.
  cases.push_back({"network_send_packet", {R(64), R(buf), R(3)}, -1, ""});
  cases.push_back({"network_send_raw", {R(5), R(buf), R(3)}, -1, ""});
  cases.push_back({"network_send_broadcast", {R(64), R(1), R(buf), R(3)}, 0, ""});
  // No socket 0 exists at this point, yet the report is about the buffer, so a bad buffer id is an
  // error even when the socket is missing too.
  cases.push_back({"network_send_broadcast", {R(0), R(1), R(99), R(3)}, 0, "Illegal Buffer ID"});
  cases.push_back({"network_receive_packet", {R(0), R(99), R(3)}, 0, "Illegal Buffer ID"});
  cases.push_back({"network_receive_packet", {R(0), R(buf), R(3)}, 0, ""});
  cases.push_back({"network_set_timeout", {R(7), R(1), R(1)}, 0, ""});
  cases.push_back({"network_destroy", {R(70)}, -1, ""});
  cases.push_back({"network_connect", {R(9), S("127.0.0.1"), R(1)}, -1, ""});
  // Unlike the server of type 2 above, this reports the error and still returns a usable id. It
  // has to stay last: it occupies id 0, which earlier rows need free.
  cases.push_back({"network_create_socket", {R(2)}, 0, "Error: Bluetooth not yet implemented"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments are moved into Call, which frees them, so a row can run only once.
    nettest::Result r = Call(c.name, std::move(c.args));
    EXPECT_FALSE(r.is_text);
    EXPECT_EQ(r.real, c.real);
    // An empty expectation demands that no error was reported; otherwise the text only has to
    // occur somewhere in the report.
    if (*c.error) EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    else EXPECT_EQ(r.error, "");
  }
  EXPECT_TRUE(Network_SlotInUse(0)) << "the Bluetooth socket took the id the failed servers left free";
  EXPECT_FALSE(Network_SlotInUse(1));
}

// With a 3-byte buffer, the sizes -1, 4 and 1e9 are refused and 3 goes through. The refused sends
// come first, so a datagram that had slipped out to the server would show up as an extra event or
// as the wrong first bytes.
TEST_F(NetworkBuiltins, SizeOutsideTheBufferSendsNothing) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(1), R(0), R(1)}).real);
  const int32_t port = nettest::PortOf(server);
  const int32_t sock = static_cast<int32_t>(Call("network_create_socket", {R(1)}).real);
  const int32_t buf = nettest::BufferOf("abc");
  for (double size : {-1.0, 4.0, 1e9}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Call("network_send_udp", {R(sock), S("127.0.0.1"), R(port), R(buf), R(size)}).real, -1);
    EXPECT_EQ(Call("network_send_broadcast", {R(sock), R(port), R(buf), R(size)}).real, -1);
  }
  // A UDP send reports success as 0, not as a byte count; the packet sends on TCP below return the
  // count.
  EXPECT_EQ(Call("network_send_udp", {R(sock), S("127.0.0.1"), R(port), R(buf), R(3)}).real, 0);
  EXPECT_TRUE(nettest::ProcessUntil([&] { return !rec.events.empty(); }));
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].bytes, "abc");
}

// Id 0 is given out again after its destruction although 1 is still taken, so the search starts
// from the lowest id each time. The loop then fills the table up to kNetworkSlots - 1.
TEST_F(NetworkBuiltins, IdsLowestFirstAndAllInUseFailsClearly) {
  EXPECT_EQ(Call("network_create_socket", {R(0)}).real, 0);
  EXPECT_EQ(Call("network_create_socket", {R(1)}).real, 1);
  Call("network_destroy", {R(0)});
  EXPECT_EQ(Call("network_create_socket", {R(0)}).real, 0);
  for (int32_t id = 2; id < kNetworkSlots; ++id) ASSERT_EQ(Call("network_create_socket", {R(1)}).real, id);
  // Sockets and servers draw from the same ids, so both fail once the table is full, and the
  // console says why.
  EXPECT_EQ(Call("network_create_socket", {R(0)}).real, -1);
  EXPECT_EQ(Call("network_create_server", {R(0), R(0), R(1)}).real, -1);
  EXPECT_NE(log_.find("socket ids are in use"), std::string::npos) << log_;
  // The Bluetooth error is still reported when no id is left, but the result is then -1 and not an
  // id.
  nettest::Result r = Call("network_create_socket", {R(2)});
  EXPECT_EQ(r.real, -1);
  EXPECT_NE(r.error.find("Bluetooth"), std::string::npos);
}

// Dotted addresses come back unchanged, and localhost gives its IPv4 form. The last error is read
// once, after the loop, so a row added at the end can change what that check sees.
TEST_F(NetworkBuiltins, ResolveNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"localhost", "127.0.0.1"}, {"10.0.0.7", "10.0.0.7"}, {"255.255.255.255", "255.255.255.255"}, {"", ""}};
  for (const auto& [name, text] : cases) {
    nettest::Result r = Call("network_resolve", {S(name)});
    EXPECT_TRUE(r.is_text) << name;
    EXPECT_EQ(r.text, text) << name;
  }
  EXPECT_GT(jxSocket_LastError(), 0) << "the resolver's code is positive";
}

// The second server asks for the port the first one already holds. It must give back the id it
// reserved, which the third call proves by getting 1. That call also covers 1014, the highest
// client limit accepted.
TEST_F(NetworkBuiltins, ServerOnATakenPortFailsAndFreesTheId) {
  const int32_t first = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(1)}).real);
  ASSERT_EQ(first, 0);
  EXPECT_EQ(Call("network_create_server", {R(0), R(nettest::PortOf(first)), R(1)}).real, -1);
  EXPECT_FALSE(Network_SlotInUse(1));
  EXPECT_EQ(Call("network_create_server", {R(0), R(0), R(1014)}).real, 1);
}

TEST_F(NetworkBuiltins, TimeoutsReachTheHandle) {
  // A UDP socket has a handle from its creation, so the options can be read back without
  // connecting.
  const int32_t sock = static_cast<int32_t>(Call("network_create_socket", {R(1)}).real);
  EXPECT_EQ(Call("network_set_timeout", {R(sock), R(500), R(1000)}).real, 0);
  timeval rcv{}, snd{};
  socklen_t len = sizeof rcv;
  const int h = Network_SlotSocket(sock)->handle;
  ASSERT_EQ(getsockopt(h, SOL_SOCKET, SO_RCVTIMEO, &rcv, &len), 0);
  ASSERT_EQ(getsockopt(h, SOL_SOCKET, SO_SNDTIMEO, &snd, &len), 0);
  // Converts the system's seconds and microseconds back to milliseconds: 500 is stored as 0 s and
  // 500000 us, 1000 as 1 s and 0 us. The first time argument sets receiving, the second sending.
  EXPECT_EQ(rcv.tv_sec * 1000 + rcv.tv_usec / 1000, 500);
  EXPECT_EQ(snd.tv_sec * 1000 + snd.tv_usec / 1000, 1000);
  // A TCP client has no handle before it connects: the system refuses.
  const int32_t tcp = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  EXPECT_EQ(Call("network_set_timeout", {R(tcp), R(500), R(1000)}).real, -1);
}

// The game connects to its own server: the connect event runs inside
// network_connect; packets go both ways; destroying the client disconnects it.
TEST_F(NetworkBuiltins, ClientOfItsOwnServer) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(2)}).real);
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  const int32_t greet = nettest::BufferOf("welcome");
  // Answers from inside the connect event, which names the new connection in e.socket. The
  // greeting is therefore sent while network_connect is still running and waits for the client to
  // be processed later.
  rec.also = [&](const Event& e) {
    if (e.type == 1) Call("network_send_packet", {R(e.socket), R(greet), R(7)});
  };
  EXPECT_EQ(Call("network_connect", {R(client), S("localhost"), R(nettest::PortOf(server))}).real, 0);
  ASSERT_EQ(rec.events.size(), 1u) << "the connect event ran inside the call";
  EXPECT_EQ(rec.events[0].type, 1);
  const int32_t conn = rec.events[0].socket;
  EXPECT_EQ(Network_SlotSocket(client)->ip, "127.0.0.1");

  // The explicit length keeps the zero byte: 2 + 1 + 6 = 9 bytes. A plain literal would end at
  // "to".
  const int32_t buf = nettest::BufferOf(std::string("to\0server", 9));
  // The packet send counts its 12-byte header, 12 + 9 = 21; the raw send counts the 2 payload
  // bytes alone.
  EXPECT_EQ(Call("network_send_packet", {R(client), R(buf), R(9)}).real, 21);
  EXPECT_EQ(Call("network_send_raw", {R(client), R(buf), R(2)}).real, 2);
  // Four events are the connect, the client's welcome, the framed packet and the raw "to".
  EXPECT_TRUE(nettest::ProcessUntil([&] { return rec.events.size() >= 4; }));
  std::vector<std::pair<int32_t, std::string>> data;
  for (size_t i = 1; i < rec.events.size(); ++i) data.push_back({rec.events[i].id, rec.events[i].bytes});
  // The client's welcome and the server's two chunks, in whichever id order.
  std::sort(data.begin(), data.end());
  std::vector<std::pair<int32_t, std::string>> want = {
      {client, "welcome"}, {conn, std::string("to\0server", 9)}, {conn, "to"}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(data, want);

  // From here the new callback replaces the greeting and looks at the slot during the disconnect
  // event, when the connection's id must already be free.
  rec.events.clear();
  bool free_inside = false;
  rec.also = [&](const Event& e) {
    if (e.type == 2) free_inside = !Network_SlotInUse(e.socket);
  };
  Call("network_destroy", {R(client)});
  EXPECT_TRUE(nettest::ProcessUntil([&] { return !rec.events.empty(); }));
  // Just one event: destroying the client raises none for the client itself, only the server's
  // notice that its connection is gone.
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].type, 2);
  EXPECT_EQ(rec.events[0].socket, conn);
  EXPECT_EQ(rec.events[0].ip, "");
  EXPECT_TRUE(free_inside);
}

// A packet larger than one read of the server arrives whole, in one event.
TEST_F(NetworkBuiltins, PacketLargerThanOneReadArrivesWhole) {
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(1)}).real);
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  ASSERT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(nettest::PortOf(server))}).real, 0);
  std::string payload(100000, '\0');
  // The i / 251 term stops the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
  // is 1792 + 1, which is 1 in the low byte. Pieces joined in the wrong order or place would
  // therefore differ.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
  const int32_t buf = nettest::BufferOf(payload);
  EXPECT_EQ(Call("network_send_packet", {R(client), R(buf), R(100000)}).real, 100012);
  // Event 0 is the connect, so the whole packet has to be event 1; if each read raised its own
  // event, the count below would be higher.
  EXPECT_TRUE(nettest::ProcessUntil([&] { return rec.events.size() >= 2; }));
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[1].size, 100000);
  // Compared inside EXPECT_TRUE so that a failure does not print 100000 bytes.
  EXPECT_TRUE(rec.events[1].bytes == payload);
}

// Destroying the server, or the connection, inside their own events leaves
// nothing behind that is used afterwards (the sanitizer watches).
TEST_F(NetworkBuiltins, DestroyInsideEvents) {
  for (bool destroy_server : {true, false}) {
    SCOPED_TRACE(destroy_server ? "server" : "connection");
    nettest::Recorder rec;
    const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(2)}).real);
    const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
    ASSERT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(nettest::PortOf(server))}).real, 0);
    // at() throws if the connect event is missing, instead of reading past an empty vector.
    const int32_t conn = rec.events.at(0).socket;
    rec.events.clear();
    // Runs for each data event, so in the server round the second packet destroys an id that is
    // already free; the result is ignored.
    rec.also = [&](const Event& e) {
      if (e.type == 3) Call("network_destroy", {R(destroy_server ? server : conn)});
    };
    // Two packets in one send, so that they arrive in one read.
    const int32_t buf = nettest::BufferOf(nettest::Frame("abcd") + nettest::Frame("efgh"));
    // Each frame is 12 + 4 bytes, so 32 covers both. A raw send keeps them as they are, without a
    // further header.
    Call("network_send_raw", {R(client), R(buf), R(32)});
    nettest::ProcessUntil([&] { return !rec.events.empty(); });
    // Further passes give a late or repeated event the chance to appear before the count is
    // checked.
    for (int i = 0; i < 20; ++i) Network_Process();
    // A destroyed connection stops at once; a destroyed server's connection
    // still delivers what it had read.
    EXPECT_EQ(rec.events.size(), destroy_server ? 2u : 1u);
    EXPECT_EQ(Network_SlotInUse(conn), destroy_server) << "a destroyed server's connections keep their ids";
    // Frees what the round left, so that the next one does not inherit its sockets. One of these
    // ids is already free, which only gives an ignored result.
    Call("network_destroy", {R(server)});
    Call("network_destroy", {R(conn)});
    Call("network_destroy", {R(client)});
  }
}

// The listener is a plain jxSocket outside the table, so Network_Process does not serve it. The
// system completes the TCP connection through the backlog, and the client then waits in vain for
// the greeting and gets -1.
TEST_F(NetworkBuiltins, HandshakeWithAServerThatDoesNotGreet) {
  // A UDP-less plain listener that accepts and says nothing: the wait ends.
  jxSocket listener(eSocket_TCP);
  ASSERT_EQ(listener.Open(), 0);
  ASSERT_EQ(listener.Bind(0), 0);
  ASSERT_EQ(listener.Listen(1), 0);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(listener.handle, reinterpret_cast<sockaddr*>(&sa), &len);
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  EXPECT_EQ(Call("network_connect", {R(client), S("127.0.0.1"), R(ntohs(sa.sin_port))}).real, -1);
  EXPECT_EQ(Network_SlotSocket(client)->handle, -1) << "a failed handshake leaves no handle";
  // Only the handle is gone; the id still belongs to the caller, which is why the raw connect
  // below can reuse it.
  EXPECT_TRUE(Network_SlotInUse(client));
  // Nobody listens on the listener's port once it is closed: refused at once.
  const int32_t port = ntohs(sa.sin_port);
  listener.Close();
  EXPECT_EQ(Call("network_connect_raw", {R(client), S("127.0.0.1"), R(port)}).real, -1);
}

// A server at its client limit refuses with "TD:BYE"; with no id free it closes
// the connection at once. Neither raises an event or counts the client.
TEST_F(NetworkBuiltins, FullServerAndFullTable) {
  // Two refusals are kept apart. The first server allows one client and turns the second away; the
  // other allows five, so there only the full table can be the cause.
  nettest::Recorder rec;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(1)}).real);
  const int32_t port = nettest::PortOf(server);
  const int32_t first = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  const int32_t second = static_cast<int32_t>(Call("network_create_socket", {R(0)}).real);
  ASSERT_EQ(Call("network_connect", {R(first), S("127.0.0.1"), R(port)}).real, 0);
  EXPECT_EQ(Call("network_connect", {R(second), S("127.0.0.1"), R(port)}).real, -1);
  EXPECT_NE(log_.find("Client Refused: 127.0.0.1\n"), std::string::npos) << log_;
  // The refused client leaves no trace on the server: the count is still 1, and the only event is
  // the first client's connect.
  EXPECT_EQ(Network_SlotServer(server)->ClientCount(), 1);
  EXPECT_EQ(rec.events.size(), 1u);

  // Created before the table is filled, as a server needs an id of its own.
  const int32_t roomy = static_cast<int32_t>(Call("network_create_server", {R(0), R(0), R(5)}).real);
  // Takes every remaining id, until creation returns -1. `second` kept its id through the refusal
  // and is used again for the next connect.
  while (Call("network_create_socket", {R(1)}).real >= 0) {
  }
  EXPECT_EQ(Call("network_connect", {R(second), S("127.0.0.1"), R(nettest::PortOf(roomy))}).real, -1);
  EXPECT_EQ(Network_SlotServer(roomy)->ClientCount(), 0);
  EXPECT_EQ(rec.events.size(), 1u);
}

// The mplay functions give fixed answers without raising an error, even when a call leaves out its
// arguments. `text` says which kind of answer is due; a text answer must also read as 0 when taken
// as a number.
TEST_F(NetworkBuiltins, MultiplayerAnswers) {
  struct Case {
    const char* name;
    std::vector<GameValue> args;
    bool text;
    double real;
    const char* expected_text;
  };
  std::vector<Case> cases;
  cases.push_back({"mplay_init_ipx", {}, false, 0, ""});
  cases.push_back({"mplay_init_serial", {R(1), R(2), R(3), R(4), R(5)}, false, 0, ""});
  cases.push_back({"mplay_init_tcpip", {}, false, 0, ""});  // a missing argument reads nothing
  cases.push_back({"mplay_connect_status", {}, false, 0, ""});
  cases.push_back({"mplay_session_name", {R(0)}, true, 0, ""});
  cases.push_back({"mplay_data_read", {R(3)}, false, 0, ""});
  cases.push_back({"mplay_message_value", {}, false, 0, ""});
  cases.push_back({"mplay_message_id", {}, false, 0, ""});
  cases.push_back({"mplay_message_name", {}, true, 0, "(unknown)"});
  cases.push_back({"mplay_ipaddress", {}, true, 0, ""});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    nettest::Result r = Call(c.name, std::move(c.args));
    EXPECT_EQ(r.is_text, c.text);
    EXPECT_EQ(r.real, c.real);
    EXPECT_EQ(r.text, c.expected_text);
    EXPECT_EQ(r.error, "");
  }
}

}  // namespace
