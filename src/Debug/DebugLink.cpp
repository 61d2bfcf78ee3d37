// The debugger link's server, its connection and the command operations.
#include "Debug/DebugLink.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/Messages.h"
#include "Base/ProcessReset.h"
#include "Core/Code.h"
#include "Core/Function.h"
#include "Code/VMDebug.h"
#include "Debug/DebugDump.h"
#include "Debug/DebugLinkInternal.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"
#include "Run/Instance.h"
#include "Run/RunValues.h"

// The connection's bytes: joined across reads, split into commands, each run
// with its reply sent in one call.
class DebugLinkHandler final : public jxDebugHandler {
 public:
  void Received(jxSocket* connection, const uint8_t* bytes, int32_t length) override {
    if (connection != connection_) {
      connection_ = connection;
      parser_.Clear();
    }
    parser_.Feed(bytes, length > 0 ? static_cast<size_t>(length) : 0);
    DebugUnit unit;
    // A command may poll the link again (a script stopped at a break): what it
    // reads is joined to the same parser, and the connection may go meanwhile.
    while (connection_ == connection && parser_.Next(&unit)) {
      if (unit.kind != DebugUnitKind::Command) continue;
      DebugWriter w;
      if (!Debug_RunCommand(unit.bytes.data(), unit.bytes.size(), w)) continue;
      if (connection_ != connection) break;
      connection->Send(w.Bytes().data(), static_cast<int32_t>(w.Size()));
    }
  }
  void Closed(jxSocket* connection) override {
    if (connection == connection_) {
      connection_ = nullptr;
      parser_.Clear();
    }
    // A debugger that went away never leaves the game stopped.
    Debug_ClearBreakpoints();
    Debug_SetPaused(false);
  }

 private:
  jxSocket* connection_ = nullptr;
  DebugLinkParser parser_;
};

namespace {

constexpr uint32_t kNone = 0xffffffffu;

DebugLinkState& State() { return DebugLink_State(); }

void ResetDebugLink() {
  Debug_RemoveKeyFile();
  Console_SetDebuggerSink(nullptr);
  VM_SetDebugWait(nullptr);
  State() = DebugLinkState();
}

void WaitAtBreak() { Debug_WaitWhilePaused(); }

// The folder of the key file: the user's runtime folder (private to the user
// by its rules), else the temporary folder (the file is made 0600 there).
std::string KeyFolder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* dir = std::getenv(name);
    if (dir != nullptr && dir[0] == '/') return dir;
  }
  return "/tmp";
}

// A new random key for this run, written as hex into a new file only the user
// can read; the key, or "" (with the reason on the log) when it cannot be made.
std::string MakeKey(std::string* path) {
  uint8_t raw[kDebugKeyBytes / 2];
  size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      RunnerConsole().Output("Debugger link: no random key (%s)\n", std::strerror(errno));
      return "";
    }
    got += static_cast<size_t>(n);
  }
  std::string key;
  for (uint8_t b : raw) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    key += hex;
  }
  std::string name = KeyFolder() + "/tindral-debug-XXXXXX";
  // mkstemp makes the file new (never through a link someone left) with 0600.
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    RunnerConsole().Output("Debugger link: cannot make the key file %s (%s)\n", name.c_str(), std::strerror(errno));
    return "";
  }
  const std::string line = key + "\n";
  const bool written = fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                       write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  if (!written) {
    RunnerConsole().Output("Debugger link: cannot write the key file %s\n", name.c_str());
    unlink(name.c_str());
    return "";
  }
  *path = name;
  return key;
}

void DebuggerCreateIPSocket() {
  RunnerConsole().Output("DebuggerCreateIPSocket\n");
  int32_t id = -1;
  if (!Function_Find("network_create_socket", &id)) return;
  GameValue type = Value_Real(1.0);
  GameValue* args[] = {&type};
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, 1, args);
  State().ip_socket = Real_ToInt32(result.Real());
  State().ip_socket_ok = State().ip_socket >= 0;
  Value_Free(&result);
}

void BeginReply(DebugWriter& w) {
  w.U32(kDebugTag);
  w.U32(kDebugHeaderWord);
}

void SendInstances(const uint8_t* packet, size_t size, DebugWriter& w) {
  const std::vector<uint32_t> ids = Debug_ReadWordList(packet, size);
  w.U32(static_cast<uint32_t>(ids.size()));
  for (uint32_t id : ids) {
    const Instance* inst = Instance_Find(static_cast<int32_t>(id));
    if (inst == nullptr) {
      w.U32(kNone);
      continue;
    }
    w.U32(id);
    VM_DebugWriteInstance(w, inst);
  }
}

void SendEvaluations(const uint8_t* packet, size_t size, DebugWriter& w) {
  const std::vector<DebugEvaluation> items = Debug_ReadEvaluations(packet, size);
  w.U32(static_cast<uint32_t>(items.size()));
  for (const DebugEvaluation& item : items) {
    GameValue result{};
    Debug_ExecuteScript(item.text.c_str(), &result);
    w.U32(item.request);
    VM_DebugWriteValue(&result, w);
    Value_Free(&result);
  }
}

void SendArrays(const uint8_t* packet, size_t size, DebugWriter& w) {
  const std::vector<uint32_t> handles = Debug_ReadWordList(packet, size);
  w.U32(static_cast<uint32_t>(handles.size()));
  for (uint32_t handle : handles) {
    w.U32(handle);
    const GameArray* a = Debug_ArrayOfHandle(handle);
    if (a == nullptr || a->rows == nullptr) {
      w.U32(0);
      continue;
    }
    w.U32(static_cast<uint32_t>(a->row_count));
    for (int32_t r = 0; r < a->row_count; ++r) {
      const GameArrayRow& row = a->rows[r];
      w.U32(static_cast<uint32_t>(row.length));
      for (int32_t c = 0; c < row.length; ++c) VM_DebugWriteValue(&row.items[c], w);
    }
  }
}

}  // namespace

// Kept for the process: the debug instance and the server live until it ends.
DebugLinkState& DebugLink_State() {
  static DebugLinkState* state = new DebugLinkState();
  return *state;
}
TDL_PROCESS_RESET(Services, 60, ResetDebugLink);

// ---- The server ----

bool Debug_StartServer(int32_t port) {
  DebugLinkState& s = State();
  if (s.server) return s.server->Listener() != nullptr;
  s.handler = std::make_unique<DebugLinkHandler>();
  s.server = std::make_unique<jxServer>();
  s.running = true;
  Console_SetDebuggerSink(Debug_AppendOutput);
  VM_SetDebugging(true);
  VM_SetDebugWait(WaitAtBreak);
  // Any local process can reach a loopback port: only one that can read the
  // user's key file may send commands.
  std::string key_file;
  const std::string key = MakeKey(&key_file);
  const bool listening = !key.empty() && s.server->Init(eSocket_TCP, port, 1, s.handler.get()) == 0;
  if (listening) {
    s.server->RequireKey(key);
    s.key_file = key_file;
    RunnerConsole().Output("Debugger link on 127.0.0.1:%d\n", s.server->Port());
    RunnerConsole().Output("Debugger key in %s\n", key_file.c_str());
  } else if (!key_file.empty()) {
    unlink(key_file.c_str());
  }
  DebuggerCreateIPSocket();
  return listening;
}

bool Debug_ServerExists() { return State().server != nullptr; }

int32_t Debug_ServerPort() { return State().server ? State().server->Port() : -1; }

const std::string& Debug_KeyFile() { return State().key_file; }

void Debug_RemoveKeyFile() {
  std::string& path = DebugLink_State().key_file;
  if (!path.empty()) unlink(path.c_str());
  path.clear();
}

void Debug_Poll() {
  jxServer* server = State().server.get();
  if (server == nullptr) return;
  VM_RemoveBreakpoints();
  server->Process();
  VM_InsertBreakpoints();
}

void Debug_InitRemoteInterface() {}

// ---- Operations ----

bool Debug_RunCommand(const uint8_t* packet, size_t size, DebugWriter& w) {
  if (size < 12) return false;
  const uint32_t command = Debug_ReadU32(packet + 8);
  const uint32_t word3 = size >= 16 ? Debug_ReadU32(packet + 12) : 0;
  switch (command) {
    case 1:
      BeginReply(w);
      w.U32(Run_Flags().paused ? 1 : 0);
      Debug_WriteOutput(w);
      return true;
    case 2:
      BeginReply(w);
      w.U32(2);
      w.U32(kTagVersion);
      w.U32(1);
      Debug_WriteCode(w);
      Debug_WriteObjects(w);
      Debug_WriteScripts(w);
      Debug_WriteNames(w);
      return true;
    case 3: Debug_SetPaused(true); return false;
    case 4: Debug_SetPaused(false); return false;
    case 5: Debug_BreakOrStep(false); return false;
    case 6: Debug_BreakOrStep(true); return false;
    case 8:
      if (size >= 17 && packet[16] != 0) VM_SetBreakpoint(word3);
      else VM_ClearBreakpoint(word3);
      return false;
    case 10:
      BeginReply(w);
      if (Run_Flags().paused) VM_DebugWriteSnapshot(w);
      return true;
    case 7:
    case 9:
    case 11: {
      BeginReply(w);
      w.U32(command);
      const size_t length_at = w.Placeholder();
      if (command == 7) SendInstances(packet, size, w);
      else if (command == 9) SendEvaluations(packet, size, w);
      else SendArrays(packet, size, w);
      w.Patch(length_at, static_cast<uint32_t>(w.Size()));
      return true;
    }
    default: return false;  // skipped as a 44-byte packet
  }
}

void Debug_SetPaused(bool paused) {
  Run_Flags().paused = paused ? 1 : 0;
  VM_SetStep(false, nullptr, -1);
}

void Debug_BreakOrStep(bool step) {
  if (!step) {
    VM_SetBreakRequest(true);
    return;
  }
  const VMDebugFrame frame = VM_DebugCurrentFrame();
  if (frame.running) VM_SetStep(true, VM_CodeSource(frame.code), VM_CodeLine(frame.code, frame.pc));
  else VM_SetStep(true, nullptr, -1);
  Run_Flags().paused = 0;
}

void Debug_ClearBreakpoints() { VM_ClearAllBreakpoints(); }

int32_t Debug_WaitWhilePaused() {
  VM_SetBreakRequest(false);
  Run_Flags().paused = 1;
  // A quit (the window closed, SIGTERM) ends the wait too: the frame finishes
  // and the game ends as usual.
  while (Run_Flags().paused && Run_Flags().running) {
    ProcessMessages();
    if (State().server) State().server->Process();
    if (VM_BreakRequest()) return 1;
    // Nothing arrives between polls sooner than this: the core is not spun.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

void Debug_ExecuteScript(const char* text, GameValue* result) {
  DebugLinkState& s = State();
  if (!s.debug_instance) s.debug_instance = std::make_unique<Instance>(0.0f, 0.0f, 0, 0, false);
  Value_SetReal(result, 0.0);
  ErrorState& e = Error_State();
  const bool dialog = e.dialog_enabled;
  const bool evaluating = e.debug_evaluating;
  e.dialog_enabled = false;
  e.debug_evaluating = true;
  const std::string source = text ? text : "";
  bool ok = false;
  {
    CCode code(source.c_str(), true);
    if (code.Compile("execute_debug_script")) {
      Instance* self = s.debug_instance.get();
      Code_Execute_Value(self, self, &code, result);
      ok = !e.code_error_flag;
    }
  }
  if (!ok) Value_SetString(result, "Unable to evaluate");
  e.code_error_flag = false;
  e.dialog_enabled = dialog;
  e.debug_evaluating = evaluating;
}

void Debug_AppendOutput(const char* text) {
  DebugLinkState& s = State();
  if (!s.running || text == nullptr) return;
  s.output_made = true;
  const size_t n = std::strlen(text);
  if (s.output.size() + n > static_cast<size_t>(kDebugOutputBlock - 2)) return;
  s.output.append(text, n);
}

void Debug_WriteOutput(DebugWriter& w) {
  DebugLinkState& s = State();
  w.String(s.output);
  s.output.clear();
}
