// Splitting received bytes into packets: framed payloads, raw chunks, and the
// framed packets a stream gathers across reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Buffer/Buffer.h"
#include "Base/Console.h"
#include "NetTestUtil.h"
#include "Network/Network.h"
#include "Network/jxSocket.h"

using nettest::Frame;

namespace {

// Builds a header announcing any length, without the payload to match. It keeps the first two
// words of an empty frame and appends the length low byte first: 1000 becomes e8 03 00 00.
std::string Header(uint32_t length) {
  std::string h = Frame("").substr(0, 8);
  for (int i = 0; i < 4; ++i) h += static_cast<char>(length >> (8 * i));
  return h;
}

// A row feeds its reads one after another to the same socket, so a stream may carry bytes from one
// read to the next.
struct SplitCase {
  const char* name;
  int32_t type;                    // 0 stream, 1 datagram
  std::vector<std::string> reads;  // each one read, split in turn
  std::vector<std::string> chunks; // the data events' bytes, in order
};

// The same bytes are judged by socket type. With 1000 announced and 20 present, a stream holds
// them until the rest comes, while a datagram, which no later read can complete, is delivered raw
// with its header: 12 + 20 = 32 bytes. The cuts fall on both sides of the header's end: 5 is
// inside the 12 bytes, 14 leaves two bytes of payload.
std::vector<SplitCase> Cases() {
  const std::string thousand(1000, 'k');
  // One byte more than a stream may hold, so it is not waited for; the header and "abc" come out
  // as one raw chunk at once.
  const std::string big = Header(kMostHeldPacket + 1) + "abc";
  return {
      {"two packets and a raw tail", 0, {Frame("first") + Frame(std::string("se\0nd", 5)) + "tail!"},
       {"first", std::string("se\0nd", 5), "tail!"}},
      {"empty payload raises nothing", 0, {Frame("")}, {}},
      {"empty payload between two", 0, {Frame("a") + Frame("") + Frame("b")}, {"a", "b"}},
      {"raw bytes only", 0, {"just some bytes"}, {"just some bytes"}},
      {"1000 announced, 20 present: nothing yet", 0, {Header(1000) + thousand.substr(0, 20)}, {}},
      {"1000 announced, the rest later", 0, {Header(1000) + thousand.substr(0, 20), thousand.substr(20)}, {thousand}},
      {"header split across reads", 0, {Frame("split").substr(0, 5), Frame("split").substr(5)}, {"split"}},
      {"packet then the start of the next", 0, {Frame("one") + Frame("two").substr(0, 14), Frame("two").substr(14)},
       {"one", "two"}},
      {"announcement past the limit is raw", 0, {big}, {big}},
      {"datagram: 1000 announced, 20 present is raw", 1, {Header(1000) + thousand.substr(0, 20)},
       {Header(1000) + thousand.substr(0, 20)}},
      {"datagram: framed then raw", 1, {Frame("abc") + "xyz"}, {"abc", "xyz"}},
      {"datagram: a partial header is raw", 1, {Frame("abc").substr(0, 6)}, {Frame("abc").substr(0, 6)}},
  };
}

// Calls the socket directly, so no built-ins need registering.
class PacketSplit : public ::testing::Test {
 protected:
  void SetUp() override { Console_SetEcho(false); }
};

// Every row gets a new socket and Recorder, so neither held bytes nor events pass from one row to
// the next. The sockets are never opened, as splitting needs only the bytes.
TEST_F(PacketSplit, Table) {
  for (const SplitCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    nettest::Recorder rec;
    const int32_t id = Network_AllocSlot();
    auto* s = new jxSocket(c.type);
    s->id = id;
    s->ip = "10.1.2.3";
    Network_SetSlotSocket(id, s);
    for (const std::string& read : c.reads) {
      // A copy of exactly the read's bytes, so an over-read reaches the sanitizer.
      std::vector<uint8_t> bytes(read.begin(), read.end());
      s->ProcessPackets(static_cast<int32_t>(bytes.size()), bytes.data());
    }
    std::vector<std::string> got;
    for (const nettest::Event& e : rec.events) {
      got.push_back(e.bytes);
      EXPECT_EQ(e.type, 3);
      EXPECT_EQ(e.id, id);
      EXPECT_EQ(e.size, static_cast<int32_t>(e.bytes.size()));
      EXPECT_EQ(e.ip, "10.1.2.3");
    }
    // Compares the number and order of the chunks as well as their bytes, so an event too many
    // fails too.
    EXPECT_EQ(got, c.chunks);
    Network_FreeSlot(id);
  }
}

// Each chunk's buffer exists only while its event runs.
TEST_F(PacketSplit, BuffersLiveForTheirEventOnly) {
  nettest::Recorder rec;
  const int32_t id = Network_AllocSlot();
  auto* s = new jxSocket(eSocket_TCP);
  s->id = id;
  Network_SetSlotSocket(id, s);
  const std::string bytes = Frame("one") + Frame("two");
  s->ProcessPackets(static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
  // Asserted before the loop, which would otherwise pass without checking anything if no event
  // came.
  ASSERT_EQ(rec.events.size(), 2u);
  for (const nettest::Event& e : rec.events) {
    EXPECT_TRUE(e.buffer_existed);
    // buffer_existed was set while the event ran; looking up the same id now must find nothing.
    EXPECT_EQ(Buffer_Get(e.buffer), nullptr) << e.buffer;
  }
}

// A socket outside the table has no id to name in an event.
TEST_F(PacketSplit, SocketWithoutIdRaisesNothing) {
  // Both a framed and a raw chunk are fed, so both ways of raising a data event are covered.
  nettest::Recorder rec;
  jxSocket s(eSocket_TCP);
  const std::string bytes = Frame("x") + "raw";
  s.ProcessPackets(static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_TRUE(rec.events.empty());
}

// Destroying the socket inside its first event stops the split; nothing is
// touched after (the sanitizer watches).
TEST_F(PacketSplit, DestroyedInsideItsEvent) {
  nettest::Recorder rec;
  const int32_t id = Network_AllocSlot();
  auto* s = new jxSocket(eSocket_TCP);
  s->id = id;
  Network_SetSlotSocket(id, s);
  // Frees the slot while ProcessPackets of that same socket is still running further up the stack.
  rec.also = [&](const nettest::Event&) { Network_FreeSlot(id); };
  // Three chunks are waiting, and only "one" may be delivered; "two" and the tail are dropped
  // along with the socket.
  const std::string bytes = Frame("one") + Frame("two") + "tail";
  {
    // Held for the whole split and released before the checks, as it is in the inner scope.
    NetworkBusy hold;
    s->ProcessPackets(static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
  }
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].bytes, "one");
  EXPECT_FALSE(Network_SlotInUse(id));
}

}  // namespace
