// Sockets on POSIX: the socket calls, their options, waits and the resolver.
#include "Host/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The resolver's failures as the positive codes scripts know.
int32_t ResolverCode(int eai) {
  // Codes without a case of their own share the default.
  switch (eai) {
    case EAI_AGAIN: return 11002;
    case EAI_BADFLAGS: return 10022;
    case EAI_FAMILY: return 10047;
    case EAI_MEMORY: return 8;
    case EAI_NONAME: return 11001;
    case EAI_SERVICE: return 10109;
    case EAI_SOCKTYPE: return 10044;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
    default: return 11003;
  }
}

// The address is already in network byte order, as inet_addr gives it, while the port comes in
// host order and is swapped here. Only the low 16 bits of the port survive the cast: 65616 becomes
// 80.
sockaddr_in SockAddressOf(uint32_t address, int32_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  return sa;
}

// The handle's send time-out in milliseconds; a handle without one (the
// system's default is to wait for ever) waits `default_ms`.
int SendWaitMs(int fd, int default_ms) {
  timeval tv{};
  socklen_t len = sizeof tv;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &len) != 0) return default_ms;
  // One second and 500000 microseconds give 1500. A result of 0, which includes a time-out under
  // one millisecond, falls back to the default.
  long ms = tv.tv_sec * 1000L + tv.tv_usec / 1000L;
  return ms > 0 ? static_cast<int>(ms) : default_ms;
}

// True means poll reported something, which may be an error or a hang-up as well as the event
// asked for, so callers must still check the operation itself. A signal restarts the wait with the
// full time.
bool WaitForHandle(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

int32_t HostSocket_New(bool datagram) {
  // Handles are non-blocking from birth, which lets HostSocket_Connect bound its own wait.
  return socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                datagram ? IPPROTO_UDP : IPPROTO_TCP);
}

int32_t HostSocket_Close(int32_t* handle) {
  // The handle becomes -1 after the close, so a second call returns here instead of closing a
  // descriptor number the system may have handed out again.
  if (*handle < 0) return -1;
  int r = close(*handle);
  *handle = -1;
  return r;
}

void HostSocket_Shutdown(int32_t handle) { shutdown(handle, SHUT_RDWR); }

int32_t HostSocket_PrepareServer(int32_t handle, bool stream) {
  // A server restarted on its port must not wait for the old connections.
  int one = 1;
  setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (stream) {
    int r = setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (r != 0) return r;
  }
  // A zeroed linger switches lingering off: close returns at once and the system goes on
  // delivering queued data.
  linger off{};
  return setsockopt(handle, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

bool HostSocket_SetNonBlocking(int32_t handle) {
  // The flags are read first so that the others set on the handle are kept.
  int flags = fcntl(handle, F_GETFL, 0);
  return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

void HostSocket_SetNoDelay(int32_t handle) {
  int one = 1;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void HostSocket_SetBroadcast(int32_t handle) {
  int one = 1;
  setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
}

int32_t HostSocket_SetTimeouts(int32_t handle, int32_t read_ms, int32_t write_ms) {
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000. Negative values
  // become 0, which the system takes as no time-out; for the write side SendWaitMs then uses its
  // caller's default.
  auto tv = [](int32_t ms) {
    timeval t{};
    if (ms < 0) ms = 0;
    t.tv_sec = ms / 1000;
    t.tv_usec = (ms % 1000) * 1000;
    return t;
  };
  timeval r = tv(read_ms), w = tv(write_ms);
  if (setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0) return -1;
  if (setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w) != 0) return -1;
  return 0;
}

int32_t HostSocket_Bind(int32_t handle, int32_t port) {
  sockaddr_in sa = SockAddressOf(htonl(INADDR_ANY), port);
  return bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

int32_t HostSocket_BindLoopback(int32_t handle, int32_t port) {
  sockaddr_in sa = SockAddressOf(htonl(INADDR_LOOPBACK), port);
  return bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

// Port in host order, or -1. After a bind to port 0 this tells which port the system chose.
int32_t HostSocket_LocalPort(int32_t handle) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (handle < 0 || getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  return ntohs(sa.sin_port);
}

int32_t HostSocket_Listen(int32_t handle, int32_t backlog) { return listen(handle, backlog); }

int32_t HostSocket_Accept(int32_t handle, std::string* peer, bool* would_block) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // On Linux an accepted handle does not inherit these flags from the listening one, so they are
  // asked for again.
  int h = accept4(handle, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  *would_block = h < 0 && errno == EAGAIN;
  if (h < 0) return -1;
  HostSocket_SetNoDelay(h);
  *peer = HostSocket_DottedText(sa.sin_addr.s_addr);
  return h;
}

// Returns the bytes taken by the system, or -1 if there were none. A stream is sent piece by piece
// until everything is out, an error comes or a wait runs out, so the result can be less than
// length. A datagram goes out in one send. Each wait may take the whole wait_ms, so a slow peer
// can hold the call longer than that in total.
int32_t HostSocket_Send(int32_t handle, const void* data, int32_t length, bool stream, int32_t default_wait_ms) {
  if (handle < 0 || length < 0) return -1;
  const auto* p = static_cast<const uint8_t*>(data);
  int32_t sent = 0;
  const int wait_ms = SendWaitMs(handle, default_wait_ms);
  while (sent < length) {
    // MSG_NOSIGNAL turns a broken connection into an error instead of SIGPIPE. MSG_DONTWAIT leaves
    // the waiting to WaitForHandle, where it is bounded.
    ssize_t n = send(handle, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int32_t>(n);
      if (!stream) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForHandle(handle, POLLOUT, wait_ms)) continue;
    break;
  }
  if (length == 0) {
    // An empty datagram is still a datagram.
    if (!stream && send(handle, p, 0, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return -1;
    return 0;
  }
  return sent > 0 ? sent : -1;
}

// Returns the byte count, -1 when nothing has arrived yet, -2 on failure, and 0 when a stream's
// peer has finished sending. Refusing a size of 0 keeps that last meaning clear.
int32_t HostSocket_Recv(int32_t handle, void* buffer, int32_t size) {
  if (handle < 0 || size <= 0) return -2;
  ssize_t n;
  do n = recv(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  return static_cast<int32_t>(n);
}

// Shares the results of HostSocket_Recv, except that 0 here is an empty datagram. The sender is
// written only on success, and a datagram longer than size loses its tail.
int32_t HostSocket_RecvFrom(int32_t handle, void* buffer, int32_t size, std::string* sender) {
  if (handle < 0 || size < 0) return -2;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t n;
  do n = recvfrom(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  while (n < 0 && errno == EINTR);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  *sender = HostSocket_DottedText(sa.sin_addr.s_addr);
  return static_cast<int32_t>(n);
}

int32_t HostSocket_SendTo(int32_t handle, uint32_t address, int32_t port, const void* data, int32_t length) {
  if (length < 0) return -2;
  sockaddr_in sa = SockAddressOf(address, port);
  // One attempt without waiting, so a full send buffer also ends as -2; -3 marks a datagram only
  // partly taken.
  ssize_t n = sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (n < 0) return -2;
  return n < length ? -3 : 0;
}

int32_t HostSocket_Connect(int32_t* handle, uint32_t address, int32_t port, int32_t wait_ms) {
  sockaddr_in sa = SockAddressOf(address, port);
  *handle = HostSocket_New(false);
  if (*handle < 0) return -1;
  HostSocket_SetNoDelay(*handle);
  // A connect that does not finish within the wait fails instead of holding
  // the game for the system's two minutes.
  int r = connect(*handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  // EINPROGRESS is the normal answer of a non-blocking connect, so it starts the wait instead of
  // failing.
  if (r != 0 && errno == EINPROGRESS) {
    r = -1;
    if (WaitForHandle(*handle, POLLOUT, wait_ms)) {
      int error = 0;
      socklen_t len = sizeof error;
      // The handle turns writable when the attempt fails, too; SO_ERROR tells the two outcomes
      // apart.
      if (getsockopt(*handle, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) r = 0;
    }
  }
  if (r != 0) {
    // This also sets the caller's handle to -1, so a failed connect leaves nothing to close.
    HostSocket_Close(handle);
    return -1;
  }
  return 0;
}

// Fills ready with one 0 or 1 per handle. The flags are cleared before the wait, so a time-out or
// a failed call leaves them all 0. poll skips negative handles, which therefore stay 0.
int32_t HostSocket_WaitReadable(const int32_t* handles, size_t count, uint8_t* ready, int64_t wait_us) {
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    fds[i] = pollfd{handles[i], POLLIN, 0};
    ready[i] = 0;
  }
  // The remainder is turned into nanoseconds: 1500000 microseconds give 1 second and 500000000
  // nanoseconds.
  const timespec wait{static_cast<time_t>(wait_us / 1000000), static_cast<long>(wait_us % 1000000) * 1000};
  const int r = ppoll(fds.data(), fds.size(), &wait, nullptr);
  if (r <= 0) return 0;
  // Hang-ups and errors count as readable, so the caller's next read finds out about them.
  for (size_t i = 0; i < count; ++i) ready[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
  return r;
}

bool HostSocket_Resolve(const char* name, uint32_t* address, int32_t* resolver_code) {
  if (name == nullptr) name = "";
  if (std::strcmp(name, "localhost") == 0) name = "127.0.0.1";
  in_addr_t numeric = inet_addr(name);
  if (numeric != INADDR_NONE) {
    *address = numeric;
    return true;
  }
  addrinfo* list = nullptr;
  int r = getaddrinfo(name, nullptr, nullptr, &list);
  *resolver_code = r == 0 ? 0 : ResolverCode(r);
  if (r != 0) return false;
  // The first IPv4 result; a name with only other families does not resolve.
  bool found = false;
  for (addrinfo* a = list; a && !found; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      found = true;
    }
  }
  freeaddrinfo(list);
  if (!found) *resolver_code = ResolverCode(EAI_NONAME);
  return found;
}

// Network byte order; text that is no address gives INADDR_NONE.
uint32_t HostSocket_Address(const char* dotted) { return inet_addr(dotted); }

std::string HostSocket_DottedText(uint32_t address) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return text;
}
