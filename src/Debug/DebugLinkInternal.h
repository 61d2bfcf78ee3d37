// The debugger link's process state (DebugLink.cpp), private to the link's files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Debug/DebugLinkWire.h"

class jxServer;
class jxSocket;
struct GameArray;
struct Instance;
class DebugLinkHandler;

struct DebugLinkState {
  std::unique_ptr<jxServer> server;
  std::unique_ptr<DebugLinkHandler> handler;
  bool running = false;           // the link began: console lines are kept
  bool output_made = false;       // the output block exists
  std::string output;             // console text not yet fetched
  int32_t ip_socket = -1;         // DebuggerCreateIPSocket's socket
  bool ip_socket_ok = false;
  std::unique_ptr<Instance> debug_instance;  // self and other of evaluations
  std::vector<const GameArray*> arrays;      // by handle less one
  std::unordered_map<const GameArray*, uint32_t> array_handles;
  std::string key_file;  // where this run's key is, removed when the link ends
};
DebugLinkState& DebugLink_State();
