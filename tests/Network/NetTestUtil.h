// Helpers of the networking tests: the events seen through the observer, calls
// of the built-ins, framing, ports of the runner's servers, and waits that end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Value.h"

namespace nettest {

struct Event {
  int32_t type = 0;
  int32_t id = -1;
  int32_t socket = -1;
  int32_t buffer = -1;
  int32_t size = -1;
  std::string ip;
  std::string bytes;  // the data event's buffer, read while the event ran
  bool buffer_existed = false;
};

// Records every networking event from now on; `also` runs inside each one.
class Recorder {
 public:
  Recorder();
  ~Recorder();
  std::vector<Event> events;
  std::function<void(const Event&)> also;
};

GameValue R(double d);
GameValue S(const std::string& text);
struct Result {
  double real = 0;
  bool is_text = false;
  std::string text;
  std::string error;  // the run-time error's message, "" for none
};
Result Call(const char* name, std::vector<GameValue> args);

// {0xdeadc0de, 12, length} and the payload.
std::string Frame(const std::string& payload);
// A new buffer holding the bytes.
int32_t BufferOf(const std::string& bytes);
// The port a server id listens on.
int32_t PortOf(int32_t server_id);
// Runs Network_Process until done() or about 5 s passed.
bool ProcessUntil(const std::function<bool()>& done);

}  // namespace nettest
