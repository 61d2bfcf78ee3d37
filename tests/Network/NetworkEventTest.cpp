// The networking event reaching instances: every instance of the objects with
// other event 68 performs it with async_load naming the one reused map.
#include <gtest/gtest.h>

#include "../Object/EventTestWorld.h"
#include "NetTestUtil.h"
#include "Network/Network.h"
#include "Network/jxSocket.h"
#include "Support/DataStructures.h"

namespace {

using eventtest::Actions;

// Text comes back in quotes and numbers without, so a number stored as a string would not pass. A
// missing map and a missing key give different markers, and numbers are cut to whole ones.
std::string MapText(int32_t map, const char* key) {
  CDS_Map* m = DS_Maps().Get(map);
  if (m == nullptr) return "<no map>";
  GameValue k = Value_String(key);
  MapEntry* e = m->Find(&k);
  Value_Free(&k);
  if (e == nullptr) return "<none>";
  return e->value.IsString() ? "\"" + std::string(e->value.Text()) + "\"" : std::to_string(int(e->value.Real()));
}

// Sockets here have no connection: NewSocket puts one in the table and Feed hands it bytes as if
// they had just been read. The id must match the slot, since a socket without one raises no event,
// and the ip is set by hand because no peer supplies it.
class NetworkEvent : public eventtest::EventWorld {
 protected:
  jxSocket* NewSocket() {
    const int32_t id = Network_AllocSlot();
    auto* s = new jxSocket(eSocket_TCP);
    s->id = id;
    s->ip = "10.0.0.9";
    Network_SetSlotSocket(id, s);
    return s;
  }
  static void Feed(jxSocket* s, const std::string& bytes) {
    s->ProcessPackets(static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
  }
};

// The framed "abc" and the raw "de" make two events, and each reaches both instances of A before
// the next one starts, which gives four rows. The instance of B has no such event and must not
// appear.
TEST_F(NetworkEvent, EveryInstanceSeesTheMapInAsyncLoad) {
  Load(R"({"OBJT": [{"name": "A", "events": {"other": [{"sub": 68, "code": 1}]}}, {"name": "B"}]})");
  Instance* first = Make(0);
  Instance* second = Make(0);
  Make(1);
  std::vector<std::string> seen;
  // Action 1 is what "code": 1 in the loaded object runs.
  Actions()[1] = [&](Instance* self, Instance* other) {
    const int32_t map = Event_AsyncLoad();
    seen.push_back(std::to_string(self->id) + (self == other ? " self-other " : " ? ") + std::to_string(map) +
                   " type=" + MapText(map, "type") + " id=" + MapText(map, "id") + " size=" + MapText(map, "size") +
                   " ip=" + MapText(map, "ip"));
  };
  jxSocket* s = NewSocket();
  Feed(s, nettest::Frame("abc") + "de");
  const int32_t map = Network_EventMap();
  ASSERT_GE(map, 0);
  const std::string id = std::to_string(s->id), m = std::to_string(map);
  const std::string a = std::to_string(first->id), b = std::to_string(second->id);
  // The same map id m in all four rows shows that the second event reused the first one's map, now
  // with size 2 in place of 3.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      a + " self-other " + m + " type=3 id=" + id + " size=3 ip=\"10.0.0.9\"",
                      b + " self-other " + m + " type=3 id=" + id + " size=3 ip=\"10.0.0.9\"",
                      a + " self-other " + m + " type=3 id=" + id + " size=2 ip=\"10.0.0.9\"",
                      b + " self-other " + m + " type=3 id=" + id + " size=2 ip=\"10.0.0.9\"",
                  }));
  // Outside an event async_load names no map, though the map itself still exists.
  EXPECT_EQ(Event_AsyncLoad(), -1);
  EXPECT_TRUE(DS_Maps().Exists(map)) << "the map lives on for the next event";
}

// An event raised inside another one has a map of its own: the outer event
// still reads its own keys, and async_load comes back to it.
TEST_F(NetworkEvent, NestedEventKeepsTheOuterMap) {
  Load(R"({"OBJT": [{"name": "A", "events": {"other": [{"sub": 68, "code": 1}]}}]})");
  Make(0);
  jxSocket* outer = NewSocket();
  jxSocket* inner = NewSocket();
  std::vector<std::string> seen;
  Actions()[1] = [&](Instance*, Instance*) {
    const int32_t map = Event_AsyncLoad();
    // Only the outer event has size 5, so the nested one does not feed again and the recursion
    // ends.
    const std::string size = MapText(map, "size");
    if (size == "5") Feed(inner, "xy");
    // Each row holds the size at the start, whether async_load still names the same map, and the
    // size read again. The inner event ends first and gives "2@12"; the outer one then finds its
    // map and its 5 unchanged and gives "5@15".
    seen.push_back(size + "@" + std::to_string(Event_AsyncLoad() == map) + MapText(map, "size"));
  };
  Feed(outer, "outer");
  EXPECT_EQ(seen, (std::vector<std::string>{"2@12", "5@15"}));
  EXPECT_EQ(Event_AsyncLoad(), -1);
}

}  // namespace
