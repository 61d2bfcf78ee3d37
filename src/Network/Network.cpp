/*
 * Keeps a fixed table of network slots, polls the sockets and servers in it, and passes what they
 * report to game objects as networking events. Event code may free the socket or server being
 * served, so freed objects are closed at once but deleted only when the last NetworkBusy holder
 * ends. Each event fills a map, publishes its id as the async load value and runs the event on the
 * matching instances. Events may nest.
 */
#include "Network/Network.h"

#include <string>
#include <vector>

#include "Base/ProcessReset.h"
#include "Host/Socket.h"
#include "Network/DPlay.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"
#include "Object/Event.h"
#include "Object/Object.h"
#include "Run/Instance.h"
#include "Support/DataStructures.h"

namespace {

// in_use is separate from the pointers because a slot is reserved first and given its socket or
// server later.
struct SocketSlot {
  bool in_use = false;
  jxSocket* socket = nullptr;
  jxServer* server = nullptr;
};

constexpr const char* kDefaultBroadcastTo = "255.255.255.255";

// The socket table and the networking event's state.
struct NetworkState {
  SocketSlot socket_slots[kNetworkSlots];
  // Removed while the table was being served; deleted when the outermost holder ends.
  std::vector<jxSocket*> dead_sockets;
  std::vector<jxServer*> dead_servers;
  // The number of live NetworkBusy holders; deletion waits until it falls to 0.
  int32_t busy = 0;
  // The shared event map, -1 until the first event creates it.
  int32_t event_map = -1;
  // Above 0 while an event is running, which is how a nested event is recognised.
  int32_t event_depth = 0;
  std::string broadcast_to = kDefaultBroadcastTo;
  void (*observer)(int32_t map) = nullptr;
  int32_t socket_last_error = 0;  // the sockets' last error code
};
NetworkState g_networkState;

// A flood of datagrams must not keep one frame going for ever.
constexpr int32_t kMostDatagramsPerRead = 4096;

bool NetIdValid(int32_t id) { return id >= 0 && id < kNetworkSlots; }

void DeleteDeadSockets() {
  // Deleting may not remove more, but take the lists first all the same.
  std::vector<jxSocket*> sockets;
  sockets.swap(g_networkState.dead_sockets);
  std::vector<jxServer*> servers;
  servers.swap(g_networkState.dead_servers);
  for (jxSocket* s : sockets) delete s;
  for (jxServer* s : servers) delete s;
}

// Closes the socket but only queues it for deletion, since a caller further up the stack may still
// be using it. Its server, if it has one, is told before the close.
void ReleaseToDead(jxSocket* socket) {
  if (socket == nullptr) return;
  if (socket->server) socket->server->Forget(socket);
  socket->Close();
  g_networkState.dead_sockets.push_back(socket);
}

void ReleaseToDead(jxServer* server) {
  if (server == nullptr) return;
  server->Close();
  g_networkState.dead_servers.push_back(server);
}

// The map of the event: the shared one, or for an event raised inside another
// one a map of its own, so that the outer event's map stays as it was.
int32_t NetEventMap(bool* temporary) {
  *temporary = g_networkState.event_depth > 0;
  // The remembered id is looked up again each time: if that map has been destroyed since, a new
  // one is made and remembered in its place.
  if (!*temporary && DS_Maps().Get(g_networkState.event_map) != nullptr) {
    DS_Maps().Get(g_networkState.event_map)->Clear();
    return g_networkState.event_map;
  }
  const int32_t id = DS_AllocMapSlot();
  DS_Maps().slots[static_cast<size_t>(id)] = new CDS_Map(8);
  // A nested event's map is not remembered here; RaiseNetworkEvent destroys it after the event.
  if (!*temporary) g_networkState.event_map = id;
  return id;
}

// Every instance of the objects that have the networking event, in list order,
// itself as other. An instance made inside one of these events waits for the next.
void PerformNetworkEvent(int32_t map) {
  int32_t& async_load = Event_AsyncLoad();
  // Saved and put back at the end, so that code of an outer event finds its own map again after a
  // nested one.
  const int32_t previous = async_load;
  async_load = map;
  ++g_networkState.event_depth;
  if (g_networkState.observer) g_networkState.observer(map);
  // The stamp is the counter's value before the increment; an instance stamped with the raised
  // counter fails the `<=` test below.
  const uint64_t stamp = Instance_DispatchCounter()++;
  // The shared pointer keeps this set of lists alive for the whole loop, even if the current lists
  // are replaced by an event.
  const std::shared_ptr<const ObjectEventLists> lists = ObjectLists_Current();
  for (int32_t object_index : lists->Get(EV_OTHER, kNetworkEventSub)) {
    GameObject* obj = Object_Data(object_index);
    if (obj == nullptr) continue;
    for (ObjectInstanceNode* n = obj->instances.head; n;) {
      // Read before the event runs, because the event may take this node out of the list.
      ObjectInstanceNode* next = n->next;
      Instance* inst = n->value;
      if (inst && !inst->marked && !inst->deactivated && inst->created_stamp <= stamp)
        Event_Perform(inst, inst, inst->object_index, EV_OTHER, kNetworkEventSub);
      n = next;
    }
  }
  --g_networkState.event_depth;
  async_load = previous;
}

void RaiseNetworkEvent(const std::vector<DSMapPair>& pairs) {
  bool temporary = false;
  const int32_t map = NetEventMap(&temporary);
  for (const DSMapPair& p : pairs) {
    // A text pointer, even to an empty string, makes a string entry; null selects the number.
    if (p.text) DS_MapAddString(map, p.key, p.text);
    else DS_MapAddReal(map, p.key, p.real);
  }
  PerformNetworkEvent(map);
  // The shared map is kept with its contents until the next outermost event clears it.
  if (temporary) DS_DestroyMap(map);
}

}  // namespace

NetworkBusy::NetworkBusy() { ++g_networkState.busy; }

NetworkBusy::~NetworkBusy() {
  // Holders may nest; only the one that brings the count to 0 deletes, when no holder's loop can
  // still be using the objects.
  if (--g_networkState.busy == 0) DeleteDeadSockets();
}

// Takes the lowest free id and marks it used with both pointers null, so a caller must fill it in
// or free it. Returns -1 when the table is full.
int32_t Network_AllocSlot() {
  for (int32_t id = 0; id < kNetworkSlots; ++id) {
    if (!g_networkState.socket_slots[id].in_use) {
      g_networkState.socket_slots[id] = SocketSlot{true, nullptr, nullptr};
      return id;
    }
  }
  return -1;
}

// From here the slot owns the socket: Network_FreeSlot closes it and has it deleted.
void Network_SetSlotSocket(int32_t id, jxSocket* socket) {
  if (NetIdValid(id)) g_networkState.socket_slots[id].socket = socket;
}

void Network_SetSlotServer(int32_t id, jxServer* server) {
  if (NetIdValid(id)) g_networkState.socket_slots[id].server = server;
}

void Network_FreeSlot(int32_t id) {
  if (!NetIdValid(id) || !g_networkState.socket_slots[id].in_use) return;
  // The entry is copied and cleared before anything is closed, so the id already reads as free
  // during the closing and a repeated call for it returns at once.
  SocketSlot slot = g_networkState.socket_slots[id];
  g_networkState.socket_slots[id] = SocketSlot{};
  // With no outer holder the objects are deleted as this function ends; under one, such as
  // Network_Process, they wait for it.
  NetworkBusy hold;
  ReleaseToDead(slot.server);
  ReleaseToDead(slot.socket);
}

// Returns the id that was freed, or -1 if no slot holds the socket.
int32_t Network_FreeSlotBySocket(jxSocket* socket) {
  for (int32_t id = 0; id < kNetworkSlots; ++id) {
    if (g_networkState.socket_slots[id].in_use && g_networkState.socket_slots[id].socket == socket) {
      Network_FreeSlot(id);
      return id;
    }
  }
  return -1;
}

bool Network_SlotInUse(int32_t id) { return NetIdValid(id) && g_networkState.socket_slots[id].in_use; }
jxSocket* Network_SlotSocket(int32_t id) { return Network_SlotInUse(id) ? g_networkState.socket_slots[id].socket : nullptr; }
jxServer* Network_SlotServer(int32_t id) { return Network_SlotInUse(id) ? g_networkState.socket_slots[id].server : nullptr; }

void Network_Process() {
  // Keeps a socket or server freed by its own event in memory until the whole pass is over.
  NetworkBusy hold;
  for (int32_t id = 0; id < kNetworkSlots; ++id) {
    if (!g_networkState.socket_slots[id].in_use) continue;
    if (jxServer* server = g_networkState.socket_slots[id].server) server->Process();
    // The server's events may have freed or refilled the id.
    if (!g_networkState.socket_slots[id].in_use) continue;
    jxSocket* socket = g_networkState.socket_slots[id].socket;
    // A socket without a receive buffer is not read at all.
    if (socket == nullptr || socket->data.empty()) continue;
    if (socket->IsStream()) {
      // A stream is read once per pass, and the bytes received are handed on for splitting into
      // packets.
      const int32_t n = socket->ReadAll();
      socket->ProcessPackets(n, nullptr);
    } else {
      // Datagram by datagram; an empty one is read and raises nothing.
      for (int32_t i = 0; i < kMostDatagramsPerRead && !socket->IsClosed(); ++i) {
        const int32_t n = socket->Recv(socket->data.data(), static_cast<int32_t>(socket->data.size()));
        if (n < 0) break;
        socket->ProcessDatagram(socket->data.data(), n);
      }
    }
  }
}

// Serves only the servers; sockets held directly in slots are not read.
void Network_PollServers() {
  NetworkBusy hold;
  for (int32_t id = 0; id < kNetworkSlots; ++id)
    if (g_networkState.socket_slots[id].in_use && g_networkState.socket_slots[id].server) g_networkState.socket_slots[id].server->Process();
}

void Network_RaiseConnectionEvent(int32_t server_id, int32_t socket_id, bool connected) {
  const jxSocket* socket = connected ? Network_SlotSocket(socket_id) : nullptr;
  // A copy, because the event receives a raw pointer to the text and its code may free the socket.
  // On a disconnect the text is empty.
  const std::string ip = socket ? socket->ip : std::string();
  RaiseNetworkEvent({{"type", static_cast<double>(connected ? eNetwork_Connect : eNetwork_Disconnect), nullptr},
         {"id", static_cast<double>(server_id), nullptr},
         {"socket", static_cast<double>(socket_id), nullptr},
         {"ip", 0, ip.c_str()}});
}

void Network_RaiseDataEvent(int32_t socket_id, int32_t buffer_id, int32_t size, const char* ip) {
  RaiseNetworkEvent({{"type", static_cast<double>(eNetwork_Data), nullptr},
         {"id", static_cast<double>(socket_id), nullptr},
         {"buffer", static_cast<double>(buffer_id), nullptr},
         {"size", static_cast<double>(size), nullptr},
         {"ip", 0, ip ? ip : ""}});
}

int32_t Network_EventMap() { return g_networkState.event_map; }

void Network_SetEventObserver(void (*observer)(int32_t map)) { g_networkState.observer = observer; }

// Null, or text that HostSocket_Address finds no address for, brings back the default.
void Network_SetBroadcastAddress(const char* dotted) {
  g_networkState.broadcast_to = (dotted && HostSocket_Address(dotted) != kHostNoAddress) ? dotted : kDefaultBroadcastTo;
}

const char* Network_BroadcastAddress() { return g_networkState.broadcast_to.c_str(); }

void Network_Shutdown() {
  NetworkBusy hold;
  // The outer hold gathers all the closed objects, so nothing is deleted before every slot has
  // been freed.
  for (int32_t id = 0; id < kNetworkSlots; ++id) Network_FreeSlot(id);
}

void Network_Reset() {
  Network_Shutdown();
  // The dead lists hold plain pointers, so they must be emptied before the state is overwritten;
  // otherwise the objects would leak.
  DeleteDeadSockets();
  g_networkState = NetworkState{};
  DPlay_Reset();
}

TDL_PROCESS_RESET(Tables, 110, Network_Reset);

// The code is stored with the network state, so Network_Reset sets it back to 0.
int32_t& jxSocket_LastError() { return g_networkState.socket_last_error; }
