// The system side of jxSocket: POSIX socket calls, name resolution and the
// texts of the errors, given in the codes and words that scripts know.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Base/Console.h"
#include "Network/Network.h"
#include "Network/jxSocket.h"

namespace {

// One value shared by all sockets. The resolver and ConnectRaw write it, and jxSocket_LastError
// hands out a reference, so callers can write it too.
int32_t g_socketLastError = 0;

// A row ties a system errno to the code and the text that scripts see; errno_value 0 marks a row
// reached by its code alone.
struct SocketErrorRow {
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

// The resolver's failures as the positive codes scripts know.
int32_t ResolverCode(int eai) {
  // Failures without a case of their own share 11003, so the result is never 0 and cannot be taken
  // for success.
  switch (eai) {
    case EAI_AGAIN: return 11002;
    case EAI_BADFLAGS: return 10022;
    case EAI_FAMILY: return 10047;
    case EAI_MEMORY: return 8;
    case EAI_NONAME: return 11001;
    case EAI_SERVICE: return 10109;
    case EAI_SOCKTYPE: return 10044;
#ifdef EAI_NODATA
    // EAI_NODATA is an extension that some systems' headers leave out; there the default takes its
    // place.
    case EAI_NODATA: return 11004;
#endif
    default: return 11003;
  }
}

// The address must already be in network order and is stored untouched, while the port comes in
// host order and is swapped here: 80 is stored as the bytes 0, 80.
sockaddr_in SockAddressOf(uint32_t address, int32_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  return sa;
}

std::string DottedText(uint32_t address) {
  // In network order the first octet lies first in memory, so reading byte by byte gives the right
  // text on a host of either byte order.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}

// The present flags are read first and kept, because F_SETFL replaces the whole set.
bool SetHandleNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int NewSocketHandle(int32_t type) {
  const bool udp = type == eSocket_UDP;
  // Both flags are set by the call that makes the socket, so no child process started in between
  // can inherit the handle. A type other than eSocket_UDP gets a TCP socket.
  return socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                udp ? IPPROTO_UDP : IPPROTO_TCP);
}

// The member becomes -1 whatever close returns. The system may give the same number to another
// file at once, and a second close would then hit that one.
int CloseSocketHandle(int32_t* h) {
  if (*h < 0) return -1;
  int r = close(*h);
  *h = -1;
  return r;
}

// The handle's send time-out in milliseconds; a handle without one (the
// system's default is to wait for ever) waits kSocketWaitMs.
int SendWaitMs(int fd) {
  timeval tv{};
  socklen_t len = sizeof tv;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &len) != 0) return kSocketWaitMs;
  // A time-out of 2 s and 500000 µs gives 2000 + 500 = 2500 ms.
  long ms = tv.tv_sec * 1000L + tv.tv_usec / 1000L;
  return ms > 0 ? static_cast<int>(ms) : kSocketWaitMs;
}

// True means that poll reported something, which may be an error or a hang-up as well as
// readiness, so the caller must still learn the outcome from its next call. A time-out and a
// failed poll both give false.
bool WaitForHandle(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

// ---- The layer ----------------------------------------------------------------------

int32_t& jxSocket_LastError() { return g_socketLastError; }

// The row with errno 0 is passed over, so no error gives 0 and not 10108; an errno without a row
// gives 0 too.
int32_t jxSocket_ErrorCode(int errno_value) {
  for (const SocketErrorRow& row : kSocketErrors)
    if (row.errno_value != 0 && row.errno_value == errno_value) return row.code;
  return 0;
}

const char* jxSocket_ErrorText(int32_t code) {
  for (const SocketErrorRow& row : kSocketErrors)
    if (row.code == code) return row.text;
  return "";
}

void jxSocket_LogLastError() {
  // errno must still be the one of the failed call, so nothing that could change it may come
  // between. An errno without a row has the empty text and is not logged.
  const char* text = jxSocket_ErrorText(jxSocket_ErrorCode(errno));
  if (*text) RunnerConsole().Output("%s", text);
}

bool jxSocket_Resolve(const char* name, uint32_t* address) {
  // strcmp and inet_addr need a real string, so null is taken as an empty one.
  if (name == nullptr) name = "";
  if (std::strcmp(name, "localhost") == 0) name = "127.0.0.1";
  in_addr_t numeric = inet_addr(name);
  if (numeric != INADDR_NONE) {
    *address = numeric;
    return true;
  }
  addrinfo* list = nullptr;
  int r = getaddrinfo(name, nullptr, nullptr, &list);
  // A successful lookup clears the error of an earlier one.
  g_socketLastError = r == 0 ? 0 : ResolverCode(r);
  if (r != 0) return false;
  // The first IPv4 result; a name with only other families does not resolve.
  bool found = false;
  for (addrinfo* a = list; a && !found; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      found = true;
    }
  }
  // The list is freed on the path without an IPv4 result too; the address has already been copied
  // out.
  freeaddrinfo(list);
  // getaddrinfo succeeded and the last error was cleared above, so the missing IPv4 address has to
  // be recorded here, as 11001.
  if (!found) g_socketLastError = ResolverCode(EAI_NONAME);
  return found;
}

std::string jxSocket_ResolveToText(const char* name) {
  uint32_t address = 0;
  return jxSocket_Resolve(name, &address) ? DottedText(address) : std::string();
}

// ---- Handles ------------------------------------------------------------------------

int32_t jxSocket::CreateHandle() {
  // Closing first keeps the old descriptor from leaking when the member is overwritten.
  CloseSocketHandle(&handle);
  handle = NewSocketHandle(type);
  return handle < 0 ? -1 : 0;
}

int32_t jxSocket::Open() {
  // An unknown type is refused before the old handle is touched.
  if (type != eSocket_TCP && type != eSocket_UDP) return -1;
  CloseSocketHandle(&handle);
  handle = NewSocketHandle(type);
  if (handle < 0) {
    RunnerConsole().Output("Error: Can't create socket\n");
    return -1;
  }
  // A server restarted on its port must not wait for the old connections.
  int one = 1;
  // This has to precede Bind, because the option is looked at when the port is bound.
  setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (type == eSocket_TCP) {
    // Small writes go out at once instead of being gathered into larger packets. The option exists
    // for TCP only, hence the test of the type.
    int r = setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (r != 0) return r;
  }
  // All zero means lingering is off: close returns at once and the system sends what is still
  // queued in the background.
  linger off{};
  int r = setsockopt(handle, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  if (r != 0) return r;
  if (!SetHandleNonBlocking(handle)) RunnerConsole().Output("Error: Can't put sopcket into ASYNC mode\n");
  // The stored time-outs are put on the new handle, and their result is the result of Open.
  return SetTimeouts(read_timeout, write_timeout);
}

// Send reads the write time-out back from the handle as its limit for waiting. Zero, and a
// negative value turned into zero, means no time-out to the system, and Send then uses
// kSocketWaitMs.
int32_t jxSocket::SetTimeouts(int32_t read_ms, int32_t write_ms) {
  auto tv = [](int32_t ms) {
    timeval t{};
    if (ms < 0) ms = 0;
    t.tv_sec = ms / 1000;
    // The microseconds must stay below one million, so whole seconds are split off: 1500 ms
    // becomes 1 s and 500000 µs.
    t.tv_usec = (ms % 1000) * 1000;
    return t;
  };
  timeval r = tv(read_ms), w = tv(write_ms);
  if (setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0) return -1;
  if (setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w) != 0) return -1;
  return 0;
}

int32_t jxSocket::Bind(int32_t port) {
  // INADDR_ANY binds the port on every local IPv4 address.
  sockaddr_in sa = SockAddressOf(htonl(INADDR_ANY), port);
  int r = bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (r < 0) RunnerConsole().Output("Error: Can't bind port\n");
  return r;
}

int32_t jxSocket::Listen(int32_t backlog) {
  int r = listen(handle, backlog);
  if (r < 0) RunnerConsole().Output("Error: Can't listen to socket\n");
  return r;
}

int32_t jxSocket::Accept(std::string* peer) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both flags
  // are asked for again.
  int h = accept4(handle, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (h < 0) {
    // EAGAIN only says that no connection is waiting, which is normal when polling, so it is not
    // logged.
    if (errno != EAGAIN) jxSocket_LogLastError();
    return -1;
  }
  int one = 1;
  setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *peer = DottedText(sa.sin_addr.s_addr);
  return h;
}

int32_t jxSocket::Disconnect() {
  if (handle < 0) return -1;
  // shutdown ends the connection in both directions; its failure on an unconnected socket does not
  // matter, as the handle is closed next.
  shutdown(handle, SHUT_RDWR);
  return CloseSocketHandle(&handle);
}

int32_t jxSocket::Close() {
  closed_ = true;
  Disconnect();
  // The result speaks of the broadcast handle alone: a socket that never broadcast gives -1 here
  // even if its connection closed well.
  return CloseSocketHandle(&broadcast_handle);
}

// ---- Transfer -----------------------------------------------------------------------

int32_t jxSocket::Send(const void* bytes, int32_t length) {
  // A stream is sent piece by piece until all is out, the wait runs out or an error comes; a
  // datagram goes out in one call.
  if (handle < 0 || length < 0) return -1;
  const auto* p = static_cast<const uint8_t*>(bytes);
  int32_t sent = 0;
  const int wait_ms = SendWaitMs(handle);
  while (sent < length) {
    // MSG_NOSIGNAL turns a broken connection into an error result; without it SIGPIPE would by
    // default end the process.
    ssize_t n = send(handle, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int32_t>(n);
      // Sending a remainder would make a second datagram, so one successful call is the end.
      if (!IsStream()) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full send buffer is waited on, and each wait has the whole limit again. If 600 of 1000
    // bytes fit, the loop waits for room and goes on with the other 400.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForHandle(handle, POLLOUT, wait_ms)) continue;
    break;
  }
  if (length == 0) {
    // An empty datagram is still a datagram.
    if (!IsStream() && send(handle, p, 0, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return -1;
    return 0;
  }
  // After a partial send the count is returned rather than an error, so the caller knows how much
  // went out; -1 means that nothing did.
  return sent > 0 ? sent : -1;
}

int32_t jxSocket::Recv(void* buffer, int32_t size) {
  // Size 0 is refused because recv would return 0 for it, which on a stream would look like the
  // peer's close.
  if (handle < 0 || size <= 0) return -2;
  ssize_t n;
  do n = recv(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  // -1 means nothing has arrived yet and the caller may try again; -2 is a real failure.
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  // An empty datagram also gives 0, so only a stream takes it as the end.
  if (n == 0 && IsStream()) peer_closed_ = true;
  return static_cast<int32_t>(n);
}

int32_t jxSocket::RecvFrom(void* buffer, int32_t size, std::string* sender) {
  if (handle < 0 || size < 0) return -2;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t n;
  do n = recvfrom(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  while (n < 0 && errno == EINTR);
  // As in Recv, -1 is nothing yet and -2 a failure; sender is written only when a datagram came.
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  *sender = DottedText(sa.sin_addr.s_addr);
  return static_cast<int32_t>(n);
}

int32_t jxSocket::SendTo(const char* name, int32_t port, const void* bytes, int32_t length) {
  uint32_t address = 0;
  // A positive result is the resolver's code, such as 11001. The others are 0 for a full send, -2
  // for a failure and -3 for a short send.
  if (!jxSocket_Resolve(name, &address)) return g_socketLastError;
  if (length < 0) return -2;
  sockaddr_in sa = SockAddressOf(address, port);
  ssize_t n = sendto(handle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (n < 0) return -2;
  return n < length ? -3 : 0;
}

int32_t jxSocket::Broadcast(int32_t port, const void* bytes, int32_t length) {
  // The handle is made at the first broadcast and reused until Close; the socket's own connection
  // is not involved.
  if (broadcast_handle < 0) {
    broadcast_handle = NewSocketHandle(eSocket_UDP);
    if (broadcast_handle < 0) return -1;
    int one = 1;
    // Linux refuses a send to a broadcast address unless the socket has this option.
    setsockopt(broadcast_handle, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  }
  if (length < 0) return -2;
  sockaddr_in sa = SockAddressOf(inet_addr(Network_BroadcastAddress()), port);
  ssize_t n = sendto(broadcast_handle, bytes, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (n < 0) return -2;
  return n < length ? -3 : 0;
}

// ---- Connections ----------------------------------------------------------------------

int32_t jxSocket::ConnectRaw(const char* name, int32_t port) {
  uint32_t address = 0;
  // Resolving comes before Disconnect, so a name that fails leaves the present connection
  // untouched.
  if (!jxSocket_Resolve(name, &address)) return g_socketLastError;
  sockaddr_in sa = SockAddressOf(address, port);
  ip = DottedText(address);
  // Every connect makes a new handle, with the system's default time-outs.
  Disconnect();
  // Data held from the old connection must not be taken for the new one's.
  held_.clear();
  held_pos_ = 0;
  peer_closed_ = false;
  handle = NewSocketHandle(eSocket_TCP);
  if (handle < 0) return g_socketLastError = -1;
  int one = 1;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A connect that does not finish within the wait fails instead of holding
  // the game for the system's two minutes.
  int r = connect(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  // On a non-blocking socket EINPROGRESS means the connect has only begun. r becomes -1 so that a
  // wait that runs out counts as a failure.
  if (r != 0 && errno == EINPROGRESS) {
    r = -1;
    if (WaitForHandle(handle, POLLOUT, kSocketWaitMs)) {
      int error = 0;
      socklen_t len = sizeof error;
      // A failed connect makes the handle writable too, so SO_ERROR decides whether it really
      // succeeded.
      if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) r = 0;
    }
  }
  g_socketLastError = r == 0 ? 0 : -1;
  // A failed connect leaves no half-open handle behind: the member is -1 again.
  if (r != 0) CloseSocketHandle(&handle);
  return g_socketLastError;
}
