/*
 * Gives scripts their sockets and servers as network_* routines, all working through one shared
 * table of ids whose slots hold a socket or a server. Each routine writes a default result first,
 * so an early return after a failed check already carries its answer. Arguments are checked next,
 * then the id is looked up, and the socket or server does the work. The packet, raw and UDP sends
 * share one path that turns an id, a buffer and a size into a socket and a byte range.
 */
#include "Function/Function_Network.h"

#include <string>

#include "Buffer/Buffer.h"
#include "Base/Console.h"
#include "Function/BuiltinArgs.h"
#include "Network/Network.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"

namespace {

constexpr const char* kBluetooth = "Error: Bluetooth not yet implemented";

// 'r' a number, 's' a text; the count is the number of letters.
bool NetArgsOk(int argc, const GameValue* args, const char* kinds) {
  // The string's length is the expected count, so "rsr" wants exactly 3 arguments and "rsrrr" 5. A
  // wrong count returns before any argument is read.
  const int expected = static_cast<int>(std::char_traits<char>::length(kinds));
  if (argc != expected) {
    Builtin_ReportError("Illegal argument count");
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    // The count check above keeps both indexes in range. Any letter but 'r' demands a text.
    if (kinds[i] == 'r' ? !args[i].IsReal() : !args[i].IsString()) {
      Builtin_ReportError("Illegal argument type");
      return false;
    }
  }
  return true;
}

// Ids, ports and sizes use the truncating conversion, so 2.7 means 2 here, where the rounding one
// would give 3.
int32_t NetInt(int argc, const GameValue* args, int i) { return Builtin_ArgTruncated(argc, args, i); }

// The socket an id speaks through: its own, or its server's listening socket.
jxSocket* SpeakerOf(int32_t id) {
  // The slot's own socket comes first and the server is asked only when there is none. An id with
  // neither gives null, which the callers test.
  if (jxSocket* s = Network_SlotSocket(id)) return s;
  if (jxServer* server = Network_SlotServer(id)) return server->Listener();
  return nullptr;
}

// The first `size` bytes of a buffer; false when the size leaves the buffer.
bool BytesOf(IBuffer* b, int32_t size, const uint8_t** bytes) {
  // A size equal to the buffer's is allowed: for 16 bytes, 0 and 16 pass while 17 and -1 fail. The
  // pointer handed out is the buffer's own storage, not a copy, and stays unset on failure.
  if (size < 0 || size > b->size) return false;
  *bytes = b->data;
  return true;
}

// Returns void so that a routine can leave with it in one statement, keeping the -1 already
// stored.
void NoFreeId() { RunnerConsole().Output("Error: all %d socket ids are in use\n", kNetworkSlots); }

BUILTIN_ROUTINE(F_NetworkCreateSocket) {
  Builtin_SetReal(result, -1);
  if (!NetArgsOk(argc, args, "r")) return;
  const int32_t type = NetInt(argc, args, 0);
  if (type == eSocket_Bluetooth) Builtin_ReportError(kBluetooth);
  // The slot is found before the socket is built, so a full table leaves nothing to clean up.
  const int32_t id = Network_AllocSlot();
  if (id < 0) return NoFreeId();
  auto* s = new jxSocket(type);
  s->id = id;
  s->AllocateBuffer(kSocketDataBufferSize);
  // UDP needs no connection, so a script can send right after this call; that type gets its handle
  // now.
  if (type == eSocket_UDP) s->CreateHandle();
  Network_SetSlotSocket(id, s);
  Builtin_SetReal(result, id);
}

BUILTIN_ROUTINE(F_NetworkCreateServer) {
  Builtin_SetReal(result, -1);
  if (!NetArgsOk(argc, args, "rrr")) return;
  const double most = args[2].Real();
  // Tested on the untruncated number: 0.5 fails, while 1.9 passes and is cut to 1 below. Writing
  // it as a negated range makes NaN fail too.
  if (!(most >= 1 && most <= kServerMostClients)) return Builtin_ReportError("Illegal number of clients for server");
  const int32_t type = NetInt(argc, args, 0);
  if (type == eSocket_Bluetooth) Builtin_ReportError(kBluetooth);
  const int32_t id = Network_AllocSlot();
  if (id < 0) return NoFreeId();
  auto* server = new jxServer();
  // The server enters its slot before Init, so a failed Init is undone by freeing the slot, with
  // the result still -1.
  Network_SetSlotServer(id, server);
  if (server->Init(type, NetInt(argc, args, 1), NetInt(argc, args, 2)) != 0) return Network_FreeSlot(id);
  server->SetId(id);
  Builtin_SetReal(result, id);
}

BUILTIN_ROUTINE(F_NetworkConnect) {
  Builtin_SetReal(result, 0);
  if (!NetArgsOk(argc, args, "rsr")) return;
  // The handshake's waits serve the game's servers, whose events may destroy this socket.
  NetworkBusy hold;
  // The guard lives until the routine returns, so it covers this lookup as well as the whole of
  // Connect. An id without a socket gives -1, a failed argument check 0.
  jxSocket* s = Network_SlotSocket(NetInt(argc, args, 0));
  Builtin_SetReal(result, s ? s->Connect(args[1].Text(), NetInt(argc, args, 2)) : -1);
}

BUILTIN_ROUTINE(F_NetworkConnectRaw) {
  Builtin_SetReal(result, 0);
  if (!NetArgsOk(argc, args, "rsr")) return;
  jxSocket* s = Network_SlotSocket(NetInt(argc, args, 0));
  Builtin_SetReal(result, s ? s->ConnectRaw(args[1].Text(), NetInt(argc, args, 2)) : -1);
}

// The socket and the bytes of a send; null when the id or the buffer is wrong.
jxSocket* SendParts(int argc, const GameValue* args, int id_arg, int buffer_arg, int size_arg,
                    const uint8_t** bytes, int32_t* size) {
  // The positions are parameters because UDP puts its host and port between id and buffer: 0, 1, 2
  // for packet and raw sends, 0, 3, 4 for UDP.
  jxSocket* s = SpeakerOf(NetInt(argc, args, id_arg));
  IBuffer* b = Buffer_Get(NetInt(argc, args, buffer_arg));
  if (s == nullptr || b == nullptr) return nullptr;
  *size = NetInt(argc, args, size_arg);
  return BytesOf(b, *size, bytes) ? s : nullptr;
}

BUILTIN_ROUTINE(F_NetworkSendPacket) {
  Builtin_SetReal(result, -1);
  if (!NetArgsOk(argc, args, "rrr")) return;
  const uint8_t* bytes = nullptr;
  int32_t size = 0;
  if (jxSocket* s = SendParts(argc, args, 0, 1, 2, &bytes, &size)) Builtin_SetReal(result, s->SendPacket(bytes, size));
}

BUILTIN_ROUTINE(F_NetworkSendRaw) {
  Builtin_SetReal(result, -1);
  if (!NetArgsOk(argc, args, "rrr")) return;
  const uint8_t* bytes = nullptr;
  int32_t size = 0;
  if (jxSocket* s = SendParts(argc, args, 0, 1, 2, &bytes, &size)) Builtin_SetReal(result, s->Send(bytes, size));
}

BUILTIN_ROUTINE(F_NetworkSendBroadcast) {
  Builtin_SetReal(result, 0);
  if (!NetArgsOk(argc, args, "rrrr")) return;
  IBuffer* b = Buffer_Get(NetInt(argc, args, 2));
  if (b == nullptr) return Builtin_ReportError("Illegal Buffer ID");
  jxSocket* s = SpeakerOf(NetInt(argc, args, 0));
  if (s == nullptr) return;
  const uint8_t* bytes = nullptr;
  const int32_t size = NetInt(argc, args, 3);
  // Failures differ here: a missing buffer or socket leaves 0, a size outside the buffer gives -1.
  Builtin_SetReal(result, BytesOf(b, size, &bytes) ? s->Broadcast(NetInt(argc, args, 1), bytes, size) : -1);
}

BUILTIN_ROUTINE(F_NetworkSendUdp) {
  Builtin_SetReal(result, -1);
  if (!NetArgsOk(argc, args, "rsrrr")) return;
  const uint8_t* bytes = nullptr;
  int32_t size = 0;
  if (jxSocket* s = SendParts(argc, args, 0, 3, 4, &bytes, &size))
    Builtin_SetReal(result, s->SendPacketTo(args[1].Text(), NetInt(argc, args, 2), bytes, size));
}

BUILTIN_ROUTINE(F_NetworkResolve) {
  Builtin_SetText(result, "");
  if (!NetArgsOk(argc, args, "s")) return;
  Builtin_SetText(result, jxSocket_ResolveToText(args[0].Text()));
}

BUILTIN_ROUTINE(F_NetworkReceivePacket) {
  Builtin_SetReal(result, 0);
  if (!NetArgsOk(argc, args, "rrr")) return;
  if (Buffer_Get(NetInt(argc, args, 1)) == nullptr) Builtin_ReportError("Illegal Buffer ID");
}

BUILTIN_ROUTINE(F_NetworkDestroy) {
  Builtin_SetReal(result, -1);
  if (!NetArgsOk(argc, args, "r")) return;
  Network_FreeSlot(NetInt(argc, args, 0));
}

BUILTIN_ROUTINE(F_NetworkSetTimeout) {
  Builtin_SetReal(result, 0);
  if (!NetArgsOk(argc, args, "rrr")) return;
  if (jxSocket* s = SpeakerOf(NetInt(argc, args, 0)))
    Builtin_SetReal(result, s->SetTimeouts(NetInt(argc, args, 1), NetInt(argc, args, 2)));
}

// The number in each row has to agree with the letters its routine checks, as 5 does with "rsrrr".
constexpr BuiltinEntry kNetworkBuiltins[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_receive_packet", F_NetworkReceivePacket, 3},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
};

}  // namespace

void InitNetworkingFunctions() {
  Network_Shutdown();
  Builtin_RegisterTable(kNetworkBuiltins);
}
