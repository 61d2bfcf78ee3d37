// The handles of jxSocket on the host's sockets (Host/Socket.h), name
// resolution and the texts of the errors, given in the codes and words that
// scripts know.
#include <cerrno>

#include "Base/Console.h"
#include "Host/Socket.h"
#include "Network/Network.h"
#include "Network/jxSocket.h"

namespace {

// The table is read both ways: from errno to the script's code, and from that code to its text.
struct SocketErrorRow {
  // Zero marks a row that no errno reaches; such a row is found by its code alone.
  int errno_value;
  int32_t code;
  const char* text;
};

// EAGAIN and EWOULDBLOCK are one value on Linux.
const SocketErrorRow kSocketErrors[] = {
    {EINTR, 10004, "Error (WSAEINTR): interrupted system call\r\n"},
    {EBADF, 10009, "Error (WSAEBADF): bad file number\r\n"},
    {EACCES, 10013, "Error (WSAEACCES): permission denied\r\n"},
    {EFAULT, 10014, "Error (WSAEFAULT): bad address\r\n"},
    {EINVAL, 10022, "Error (WSAEINVAL): invalid argument\r\n"},
    {EMFILE, 10024, "Error (WSAEMFILE): too many open files\r\n"},
    {EWOULDBLOCK, 10035, "Error (WSAEWOULDBLOCK): operation would block\r\n"},
    {EINPROGRESS, 10036, "Error (WSAEINPROGRESS): operation now in progress\r\n"},
    {EALREADY, 10037, "Error (WSAEALREADY): operation already in progress\r\n"},
    {ENOTSOCK, 10038, "Error (WSAENOTSOCK): socket operation on non-socket\r\n"},
    {EDESTADDRREQ, 10039, "Error (WSAEDESTADDRREQ): destination address required\r\n"},
    {EMSGSIZE, 10040, "Error (WSAEMSGSIZE): message too long\r\n"},
    {EPROTOTYPE, 10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\r\n"},
    {ENOPROTOOPT, 10042, "Error (WSAENOPROTOOPT): bad protocol option\r\n"},
    {EPROTONOSUPPORT, 10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\r\n"},
    {EOPNOTSUPP, 10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\r\n"},
    {ETIMEDOUT, 10060, "Error (WSAETIMEDOUT): Connection timed out.\r\n"},
    {ECONNREFUSED, 10061, "Error (WSAECONNREFUSED): Connection refused.\r\n"},
    {0, 10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\r\n"},
};

}  // namespace

// ---- The layer ----------------------------------------------------------------------


int32_t jxSocket_ErrorCode(int errno_value) {
  // The test for non-zero keeps errno 0 from matching the last row: with no error the answer is 0,
  // not 10108.
  for (const SocketErrorRow& row : kSocketErrors)
    if (row.errno_value != 0 && row.errno_value == errno_value) return row.code;
  return 0;
}

// Code 0 stands in no row, so the result of a failed jxSocket_ErrorCode lookup gives the empty
// text here.
const char* jxSocket_ErrorText(int32_t code) {
  for (const SocketErrorRow& row : kSocketErrors)
    if (row.code == code) return row.text;
  return "";
}

void jxSocket_LogLastError() {
  // errno is read at this point, so the call must come straight after the one that failed, before
  // anything else can change it. An errno outside the table becomes code 0, then the empty text,
  // and nothing is logged.
  const char* text = jxSocket_ErrorText(jxSocket_ErrorCode(errno));
  if (*text) RunnerConsole().Output("%s", text);
}

bool jxSocket_Resolve(const char* name, uint32_t* address) {
  // The resolver writes its failure into the shared last error, which SendTo and ConnectRaw then
  // return.
  return HostSocket_Resolve(name, address, &jxSocket_LastError());
}

// A name that does not resolve gives an empty string; the reason is left in jxSocket_LastError.
std::string jxSocket_ResolveToText(const char* name) {
  uint32_t address = 0;
  return jxSocket_Resolve(name, &address) ? HostSocket_DottedText(address) : std::string();
}

// ---- Handles ------------------------------------------------------------------------

int32_t jxSocket::CreateHandle() {
  // The old handle is closed before the member is overwritten, since its number would otherwise be
  // lost with nothing left to close it.
  HostSocket_Close(&handle);
  handle = HostSocket_New(type == eSocket_UDP);
  return handle < 0 ? -1 : 0;
}

int32_t jxSocket::Open() {
  // The type is checked before the old handle is closed, so a wrong type leaves the socket as it
  // was.
  if (type != eSocket_TCP && type != eSocket_UDP) return -1;
  HostSocket_Close(&handle);
  handle = HostSocket_New(type == eSocket_UDP);
  if (handle < 0) {
    RunnerConsole().Output("Error: Can't create socket\n");
    return -1;
  }
  int r = HostSocket_PrepareServer(handle, type == eSocket_TCP);
  if (r != 0) return r;
  // A failure here is only logged, and the socket still opens.
  if (!HostSocket_SetNonBlocking(handle)) RunnerConsole().Output("Error: Can't put sopcket into ASYNC mode\n");
  // The stored time-outs belong to the object, not to the handle, so each new handle must be given
  // them again. Their result is the result of Open.
  return SetTimeouts(read_timeout, write_timeout);
}

int32_t jxSocket::SetTimeouts(int32_t read_ms, int32_t write_ms) {
  return HostSocket_SetTimeouts(handle, read_ms, write_ms);
}

int32_t jxSocket::Bind(int32_t port) {
  int r = HostSocket_Bind(handle, port);
  if (r < 0) RunnerConsole().Output("Error: Can't bind port\n");
  return r;
}

int32_t jxSocket::Listen(int32_t backlog) {
  int r = HostSocket_Listen(handle, backlog);
  if (r < 0) RunnerConsole().Output("Error: Can't listen to socket\n");
  return r;
}

// Having no connection waiting is an ordinary answer when polling: the result is negative, but
// would_block keeps it out of the log.
int32_t jxSocket::Accept(std::string* peer) {
  bool would_block = false;
  const int32_t h = HostSocket_Accept(handle, peer, &would_block);
  if (h < 0 && !would_block) jxSocket_LogLastError();
  return h;
}

// Ends the connection before giving up the handle; -1 tells that there was none.
int32_t jxSocket::Disconnect() {
  if (handle < 0) return -1;
  HostSocket_Shutdown(handle);
  return HostSocket_Close(&handle);
}

// The result is that of closing the broadcast handle; what Disconnect returns is dropped.
int32_t jxSocket::Close() {
  closed_ = true;
  Disconnect();
  return HostSocket_Close(&broadcast_handle);
}

// ---- Transfer -----------------------------------------------------------------------

int32_t jxSocket::Send(const void* bytes, int32_t length) {
  return HostSocket_Send(handle, bytes, length, IsStream(), kSocketWaitMs);
}

int32_t jxSocket::Recv(void* buffer, int32_t size) {
  const int32_t n = HostSocket_Recv(handle, buffer, size);
  // On a stream zero bytes means that the peer has finished sending. On a datagram socket it is
  // just an empty datagram, so the flag stays as it is.
  if (n == 0 && IsStream()) peer_closed_ = true;
  return n;
}

int32_t jxSocket::RecvFrom(void* buffer, int32_t size, std::string* sender) {
  return HostSocket_RecvFrom(handle, buffer, size, sender);
}

int32_t jxSocket::SendTo(const char* name, int32_t port, const void* bytes, int32_t length) {
  uint32_t address = 0;
  // A failed lookup returns the resolver's code in place of a send result, and nothing is sent.
  if (!jxSocket_Resolve(name, &address)) return jxSocket_LastError();
  return HostSocket_SendTo(handle, address, port, bytes, length);
}

int32_t jxSocket::Broadcast(int32_t port, const void* bytes, int32_t length) {
  // Broadcasts have a datagram handle of their own, made at the first use and kept until Close, so
  // a TCP socket can broadcast without touching its connection.
  if (broadcast_handle < 0) {
    broadcast_handle = HostSocket_New(true);
    if (broadcast_handle < 0) return -1;
    HostSocket_SetBroadcast(broadcast_handle);
  }
  return HostSocket_SendTo(broadcast_handle, HostSocket_Address(Network_BroadcastAddress()), port, bytes, length);
}

// ---- Connections ----------------------------------------------------------------------

int32_t jxSocket::ConnectRaw(const char* name, int32_t port) {
  uint32_t address = 0;
  // The name is resolved before the old connection is dropped, so a failed lookup leaves the
  // connection, ip and the held data alone.
  if (!jxSocket_Resolve(name, &address)) return jxSocket_LastError();
  ip = HostSocket_DottedText(address);
  // Every connect makes a new handle, with the system's default time-outs.
  Disconnect();
  // Data held from the old connection must not be read as part of the new one, so the buffer and
  // its position are reset together.
  held_.clear();
  held_pos_ = 0;
  peer_closed_ = false;
  // The outcome is stored and returned as one value, so the caller and jxSocket_LastError agree.
  jxSocket_LastError() = HostSocket_Connect(&handle, address, port, kSocketWaitMs);
  return jxSocket_LastError();
}
