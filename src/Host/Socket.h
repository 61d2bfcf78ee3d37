// IPv4 sockets of the host system as plain handles (-1: none). Every handle
// made here is non-blocking and closed on exec, and every send passes
// MSG_NOSIGNAL, so a peer that goes away never stops the process. Results
// follow the socket calls' own: 0 or the call's result, -1 on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A stream (TCP) or datagram (UDP) handle; -1 when none can be made.
int32_t HostSocket_New(bool datagram);
// Closes *handle and sets it to -1; the close's result, or -1 without a handle.
int32_t HostSocket_Close(int32_t* handle);
// Stops both directions before a close.
void HostSocket_Shutdown(int32_t handle);

// A server's handle: the address reused at once, TCP_NODELAY on a stream, no
// linger. The first failing option's result, else 0.
int32_t HostSocket_PrepareServer(int32_t handle, bool stream);
// False when the handle could not be made non-blocking.
bool HostSocket_SetNonBlocking(int32_t handle);
// TCP_NODELAY on an accepted or connecting stream.
void HostSocket_SetNoDelay(int32_t handle);
// SO_BROADCAST on a datagram handle.
void HostSocket_SetBroadcast(int32_t handle);
// SO_RCVTIMEO and SO_SNDTIMEO in milliseconds (below 0 counts as 0); 0 or -1.
int32_t HostSocket_SetTimeouts(int32_t handle, int32_t read_ms, int32_t write_ms);
// Binds to every local IPv4 address at the port.
int32_t HostSocket_Bind(int32_t handle, int32_t port);
// Binds to 127.0.0.1 only at the port.
int32_t HostSocket_BindLoopback(int32_t handle, int32_t port);
// The local port a handle is bound to (the system's choice for port 0); -1 when none.
int32_t HostSocket_LocalPort(int32_t handle);
int32_t HostSocket_Listen(int32_t handle, int32_t backlog);
// A new non-blocking handle (TCP_NODELAY) with the peer's dotted address in
// *peer; -1 when there is none, with *would_block true when none was waiting.
int32_t HostSocket_Accept(int32_t handle, std::string* peer, bool* would_block);

// All of the bytes, waiting for room up to the handle's send time-out (or
// `default_wait_ms` when it has none); a datagram goes in one send. The bytes
// sent, 0 for an empty datagram sent, or -1 when none could be.
int32_t HostSocket_Send(int32_t handle, const void* data, int32_t length, bool stream, int32_t default_wait_ms);
// One non-blocking receive: bytes, 0 when the peer closed, -1 when nothing
// is waiting, -2 on an error.
int32_t HostSocket_Recv(int32_t handle, void* buffer, int32_t size);
// One datagram with its sender's dotted address; as HostSocket_Recv.
int32_t HostSocket_RecvFrom(int32_t handle, void* buffer, int32_t size, std::string* sender);
// One datagram to an address (network order): 0 when sent whole, -2 when the
// send fails, -3 when short.
int32_t HostSocket_SendTo(int32_t handle, uint32_t address, int32_t port, const void* data, int32_t length);
// A new stream handle connected to the address within `wait_ms`: 0 with the
// handle in *handle, or -1 (no handle left behind).
int32_t HostSocket_Connect(int32_t* handle, uint32_t address, int32_t port, int32_t wait_ms);

// Waits up to `wait_us` microseconds for any of the handles to be readable
// (or closed, or failed); ready[i] tells which. The count ready, 0 for none.
int32_t HostSocket_WaitReadable(const int32_t* handles, size_t count, uint8_t* ready, int64_t wait_us);

// The IPv4 address (network order) of a name: "localhost" is 127.0.0.1, dotted
// numbers are used as they are, anything else asks the system's resolver.
// When the resolver was asked, *resolver_code gets 0 or its failure as the
// positive code scripts know (11001 no such name ...).
bool HostSocket_Resolve(const char* name, uint32_t* address, int32_t* resolver_code);
// A dotted text's address (network order), or kHostNoAddress when it is not
// one; 255.255.255.255 gives the same value.
constexpr uint32_t kHostNoAddress = 0xFFFFFFFFu;
uint32_t HostSocket_Address(const char* dotted);
std::string HostSocket_DottedText(uint32_t address);
