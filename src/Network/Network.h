// The socket table: 64 entries indexed by the scripts' socket ids, each holding
// a client socket, a connection that a server accepted, or a server; the
// per-frame step that serves them; and the networking event (other event 68)
// with its map in async_load.
//
// A socket or server removed while the table is being served (from inside a
// networking event) leaves the table at once, its id free again, but its object
// is deleted only when the outermost step that might still touch it ends.
#pragma once

#include <cstdint>

class jxSocket;
class jxServer;

constexpr int32_t kNetworkSlots = 64;
constexpr int32_t kNetworkEventSub = 68;

enum NetworkEventType : int32_t {
  eNetwork_Connect = 1,
  eNetwork_Disconnect = 2,
  eNetwork_Data = 3,
};

// The per-frame step: every server accepts, reads and answers its clients, and
// every plain socket reads what has arrived, in id order.
void Network_Process();
// Every server in id order (the handshake's waits run it).
void Network_PollServers();

// The lowest free id marked in use with neither socket nor server; -1 when all
// 64 are in use.
int32_t Network_AllocSlot();
// Enters a socket or a server into an id that Network_AllocSlot gave.
void Network_SetSlotSocket(int32_t id, jxSocket* socket);
void Network_SetSlotServer(int32_t id, jxServer* server);
// Frees an id in use: its server and socket are closed and deleted.
void Network_FreeSlot(int32_t id);
// The same for the entry holding this socket; its id, or -1 when none holds it.
int32_t Network_FreeSlotBySocket(jxSocket* socket);
// What an id in use holds (null for a free id or one outside 0 to 63).
jxSocket* Network_SlotSocket(int32_t id);
jxServer* Network_SlotServer(int32_t id);
bool Network_SlotInUse(int32_t id);

// Fill the event map and run the event on every instance that has it.
void Network_RaiseConnectionEvent(int32_t server_id, int32_t socket_id, bool connected);
void Network_RaiseDataEvent(int32_t socket_id, int32_t buffer_id, int32_t size, const char* ip);
// Called with the event's map while each networking event runs, before the
// instances perform it (null: none). Tests and tools watch the events with it.
void Network_SetEventObserver(void (*observer)(int32_t map));
// The map every networking event reuses (-1 until the first event).
int32_t Network_EventMap();

// Holds deletions back while the table is being served; the outermost holder
// deletes what was removed meanwhile.
class NetworkBusy {
 public:
  NetworkBusy();
  ~NetworkBusy();
  NetworkBusy(const NetworkBusy&) = delete;
  NetworkBusy& operator=(const NetworkBusy&) = delete;
};

// The destination of broadcasts, dotted (255.255.255.255 unless a test sets a
// loopback address).
void Network_SetBroadcastAddress(const char* dotted);
const char* Network_BroadcastAddress();

// Frees every id (the runner's shut-down).
void Network_Shutdown();
// Shut-down, the event map forgotten, the broadcast destination back, the
// observer removed, the multiplayer state emptied (process reset).
void Network_Reset();
