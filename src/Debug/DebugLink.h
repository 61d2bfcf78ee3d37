// The debugger link: the server end of the TCP connection over which a
// debugger pauses, steps and inspects the running game, and the operations
// behind its eleven commands.
//
// The link starts only when the start-up asks (a debug container run with
// "-debug"), listens on 127.0.0.1 only, serves only a client that knows this
// run's key (any local process can reach the port) and takes one debugger at
// a time. It is polled once per tick and from the wait of a script stopped at
// a break.
// Every command is checked against the bytes that arrived; code words and
// arrays come back only as handles the link gave out (VMDebug.h, DebugDump.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Debug/DebugLinkWire.h"

struct GameValue;

constexpr int32_t kDebuggerDefaultPort = 6502;
constexpr int32_t kDebugOutputBlock = 32768;
// The per-run key, in hex characters: a client sends them first, before its hello.
constexpr int32_t kDebugKeyBytes = 64;

// ---- The server ----

// Makes the server (TCP on 127.0.0.1 at the port, one client) with a new
// random key that a client must send before its hello, written to a file only
// the user can read (its path on the log: "Debugger key in PATH"), keeps console
// text for the debugger from now on, turns the VM's debugging on and makes the
// UDP socket of DebuggerCreateIPSocket. False when the server does not listen
// (the reason is on the log); the link is on either way.
bool Debug_StartServer(int32_t port);
bool Debug_ServerExists();
// The port the server listens on (the system's choice for port 0); -1 without one.
int32_t Debug_ServerPort();
// The key file of the listening server; "" without one.
const std::string& Debug_KeyFile();
// Removes the key file; every way out of the process runs it (the wiring).
void Debug_RemoveKeyFile();
// Lifts the break words out, polls the server, puts them back.
void Debug_Poll();
void Debug_InitRemoteInterface();

// ---- Operations ----

// Runs one whole command packet (its bytes as they came); the reply, when the
// command has one, goes into w. False when nothing is to be sent.
bool Debug_RunCommand(const uint8_t* packet, size_t size, DebugWriter& w);

void Debug_SetPaused(bool paused);
void Debug_BreakOrStep(bool step);
void Debug_ClearBreakpoints();
// Waits while paused (pumping messages and polling the link); 1 when a break
// was asked for meanwhile, 0 when the game resumed.
int32_t Debug_WaitWhilePaused();
// Evaluates an expression with the debug instance as self and other; the
// string "Unable to evaluate" when it does not compile or fails as it runs.
void Debug_ExecuteScript(const char* text, GameValue* result);

// Console text kept for the debugger (at most 32766 characters; a line that
// does not fit is dropped whole).
void Debug_AppendOutput(const char* text);
// Appends the kept text as a string and empties it.
void Debug_WriteOutput(DebugWriter& w);
