// Helpers of the asynchronous-request tests: calling built-ins by name,
// completing finished requests into plain key/value tables, and loopback
// servers started as child processes.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "Code/Value.h"

namespace asynctest {

struct Value {
  bool is_text = false;
  double real = 0;
  std::string text;
};
using Result = std::map<std::string, Value>;

struct Completed {
  int32_t event = 0;  // the subtype the completion gave
  Result map;
};

GameValue R(double d);
GameValue S(const std::string& text);
// Calls a registered built-in (the arguments are released); the result's real,
// or its text through *text.
double Call(const char* name, std::vector<GameValue> args, std::string* text = nullptr);

// Takes and completes every finished request, in the order the asynchronous
// phase would, deleting each.
std::vector<Completed> CompleteFinished();
// Polls the transport and completes until `count` results came or 20 s passed.
std::vector<Completed> WaitForResults(size_t count);
// Polls and completes until no transport worker runs (at most 20 s).
std::vector<Completed> WaitUntilIdle();

// A child process stopped and reaped when the object dies.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void Start(const std::vector<std::string>& argv, const std::string& log);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The python HTTP server of tests/Async/http_server.py on a loopback address
// (127.0.0.1 unless another is given).
class HttpServer {
 public:
  explicit HttpServer(const std::string& folder, const std::string& address = "127.0.0.1");
  // "http://<address>:<port>" followed by the path.
  std::string Url(const std::string& path) const;

 private:
  Child child_;
  std::string address_;
  int port_ = 0;
};

}  // namespace asynctest
