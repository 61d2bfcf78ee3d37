/*
 * Lets tests call built-ins by name, complete asynchronous requests without the runner's event
 * phase, and talk to a local HTTP server. The waiting helpers alternate HTTP_Poll with
 * CompleteFinished, which copies each result map into plain values before destroying it, so tests
 * can inspect results after the requests are gone. Servers run as child processes tied to the
 * lifetime of their objects.
 */
#include "AsyncTestUtil.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Async/AsyncRequest.h"
#include "Async/HttpTransport.h"
#include "Code/Function.h"
#include "Support/DataStructures.h"
#include "TestUtil.h"

namespace asynctest {

GameValue R(double d) {
  GameValue v{};
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}

GameValue S(const std::string& text) {
  GameValue v{};
  Value_SetString(&v, text.c_str());
  return v;
}

// Releases the values in args even when the name is unknown, so the caller must not free or reuse
// what they held. An unknown name records a test failure and returns 0.
double Call(const char* name, std::vector<GameValue> args, std::string* text) {
  int32_t id = -1;
  double real = 0;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << "no built-in " << name;
  } else {
    std::vector<GameValue*> pointers;
    // These point into args, which must not grow or shrink until the call is over.
    for (GameValue& v : args) pointers.push_back(&v);
    GameValue result{};
    Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(args.size()), pointers.data());
    if (result.IsReal()) real = result.real;
    // The text is copied out before Value_Free releases the result that owns it.
    if (text != nullptr) *text = result.IsString() ? result.Text() : std::string("<real>");
    Value_Free(&result);
  }
  for (GameValue& v : args) Value_Free(&v);
  return real;
}

namespace {

Result ReadMap(int32_t index) {
  Result out;
  CDS_Map* map = DS_Maps().Get(index);
  if (map == nullptr) return out;
  map->ForEach([&](const MapEntry* e) {
    Value v;
    v.is_text = e->value.IsString();
    if (v.is_text) v.text = e->value.Text();
    else v.real = e->value.real;
    out[e->key.Text()] = v;
  });
  return out;
}

}  // namespace

std::vector<Completed> CompleteFinished() {
  std::vector<Completed> out;
  // Each taken request belongs to this loop, which must clean it up and delete it.
  while (AsyncRequest* r = AsyncRequest_TakeFinished()) {
    Completed c;
    int32_t index = -1;
    if (r->Result(&index, &c.event) && index >= 0) {
      // The copy has to come before DS_DestroyMap; a request that gives no map is still reported,
      // with an empty one.
      c.map = ReadMap(index);
      DS_DestroyMap(index);
    }
    r->CleanUp();
    delete r;
    out.push_back(c);
  }
  return out;
}

// May return more than count, since a whole batch is added at once, or fewer after the time limit,
// so callers should check the size.
std::vector<Completed> WaitForResults(size_t count) {
  std::vector<Completed> out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (out.size() < count && std::chrono::steady_clock::now() < until) {
    HTTP_Poll();
    for (Completed& c : CompleteFinished()) out.push_back(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out;
}

std::vector<Completed> WaitUntilIdle() {
  std::vector<Completed> out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    HTTP_Poll();
    for (Completed& c : CompleteFinished()) out.push_back(c);
    if (HTTP_RunningCount() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out;
}

Child::~Child() {
  // The pid is still -1 if Start was never called, and then there is no group to end.
  if (pid_ > 0) testutil::EndProcessGroup(pid_);
}

// Call once per object: a second call would overwrite the pid, and the destructor would end only
// the later process.
void Child::Start(const std::vector<std::string>& argv, const std::string& log) {
  pid_ = testutil::Spawn(argv, log);
}

HttpServer::HttpServer(const std::string& folder, const std::string& address) : address_(address) {
  // Loopback requests must not go through a proxy of the environment.
  setenv("no_proxy", "127.0.0.1,127.0.0.2,127.0.0.3,localhost", 1);
  const std::string port_file = folder + "/http-" + address + ".port";
  const std::string log = folder + "/http-" + address + ".log";
  child_.Start({"/usr/bin/python3", testutil::SourceDir() + "/tests/Async/http_server.py", port_file, address}, log);
  // The port is known only once the server has written its file, so the constructor waits here and
  // Url can be used as soon as it returns.
  port_ = testutil::WaitForPortFile(port_file, log);
  // A zero port fails the test with the server's log as the message, but does not stop it.
  EXPECT_NE(port_, 0) << testutil::ReadFile(log);
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + path;
}

}  // namespace asynctest
