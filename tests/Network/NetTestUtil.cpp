/*
 * Lets networking tests call built-ins by name and see the events they cause. A Recorder points
 * the file-wide g_recorder at itself and installs Observe, which turns the event's map into an
 * Event while the event still runs and appends it to the recorder's list. The other helpers build
 * framed bytes and buffers, ask the system for a server's port, and pump Network_Process until a
 * condition holds. Only one Recorder can be in use at a time, because they share that pointer.
 */
#include "NetTestUtil.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Buffer/Buffer.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Network/Network.h"
#include "Network/jxServer.h"
#include "Network/jxSocket.h"
#include "Support/DataStructures.h"

namespace nettest {

namespace {

Recorder* g_recorder = nullptr;

// A missing key reads as -999, so a test comparing ids or sizes fails visibly instead of matching
// a default.
double RealOf(CDS_Map* map, const char* key) {
  GameValue k = Value_String(key);
  MapEntry* e = map->Find(&k);
  Value_Free(&k);
  return e ? e->value.Real() : -999;
}

std::string TextOf(CDS_Map* map, const char* key) {
  GameValue k = Value_String(key);
  MapEntry* e = map->Find(&k);
  Value_Free(&k);
  return e && e->value.IsString() ? e->value.Text() : "<none>";
}

// Type 3 events carry a buffer and a size, the others a socket; the fields that don't apply keep
// the -1 of Event. The bytes are copied here because the buffer is gone once the event has ended.
void Observe(int32_t map_id) {
  CDS_Map* map = DS_Maps().Get(map_id);
  if (g_recorder == nullptr || map == nullptr) return;
  Event e;
  e.type = static_cast<int32_t>(RealOf(map, "type"));
  e.id = static_cast<int32_t>(RealOf(map, "id"));
  e.ip = TextOf(map, "ip");
  if (e.type == 3) {
    e.buffer = static_cast<int32_t>(RealOf(map, "buffer"));
    e.size = static_cast<int32_t>(RealOf(map, "size"));
    if (IBuffer* b = Buffer_Get(e.buffer)) {
      e.buffer_existed = true;
      e.bytes.assign(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size));
    }
  } else {
    e.socket = static_cast<int32_t>(RealOf(map, "socket"));
  }
  // Recorded before `also` runs, so events raised inside the callback land after this one. The
  // callback gets the local copy, since a nested push_back may move the vector's elements.
  g_recorder->events.push_back(e);
  if (g_recorder->also) g_recorder->also(e);
}

}  // namespace

Recorder::Recorder() {
  g_recorder = this;
  Network_SetEventObserver(Observe);
}

Recorder::~Recorder() {
  Network_SetEventObserver(nullptr);
  g_recorder = nullptr;
}

GameValue R(double d) { return Value_Real(d); }
GameValue S(const std::string& text) { return Value_String(text.c_str()); }

// Takes over the argument values and frees them on both paths, so a GameValue passed in must not
// be used again. An unknown name fails the test and returns a default Result.
Result Call(const char* name, std::vector<GameValue> args) {
  Result out;
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << "no built-in " << name;
  } else {
    Error_Reset();
    Error_State().dialog_enabled = false;
    std::vector<GameValue*> pointers;
    for (GameValue& v : args) pointers.push_back(&v);
    GameValue result{};
    Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(args.size()), pointers.data());
    // The text is copied into std::string before Value_Free releases the result.
    out.is_text = result.IsString();
    out.real = result.Real();
    out.text = result.Text();
    if (Error_State().occurred) {
      // An error without a message becomes "?", so an empty error field still means that none
      // occurred.
      std::string report = Error_State().last_text ? Error_State().last_text : "";
      out.error = report.empty() ? "?" : report;
    }
    Value_Free(&result);
    Error_Reset();
  }
  for (GameValue& v : args) Value_Free(&v);
  return out;
}

std::string Frame(const std::string& payload) {
  std::string out(12, '\0');
  const uint32_t words[3] = {kPacketMagic, 12, static_cast<uint32_t>(payload.size())};
  // Writes each word low byte first, whatever the host's order: 12 becomes 0c 00 00 00.
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(4 * w + i)] = static_cast<char>(words[w] >> (8 * i));
  return out + payload;
}

// Empty input still makes a one-byte buffer, so its size is then 1 and not 0.
int32_t BufferOf(const std::string& bytes) {
  const int32_t id = Buffer_Create(bytes.empty() ? 1 : static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
  if (!bytes.empty()) std::memcpy(Buffer_Get(id)->data, bytes.data(), bytes.size());
  return id;
}

// Tests open servers on port 0 and let the system choose, so the real port has to come from the
// listener's handle. Gives -1 if there is no server or listener.
int32_t PortOf(int32_t server_id) {
  jxServer* server = Network_SlotServer(server_id);
  if (server == nullptr || server->Listener() == nullptr) return -1;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(server->Listener()->handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  return ntohs(sa.sin_port);
}

// Runs one network pass before the first check, and checks once more after the deadline.
bool ProcessUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    Network_Process();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace nettest
