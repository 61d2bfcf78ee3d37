// HTTP on the host system: one GET or POST run to its end on the calling
// thread. TLS follows the URL's scheme with certificates verified, only http
// and https are reached (redirects included), and a body larger than the cap
// fails the read instead of growing without bound.
#pragma once

#include <cstdint>
#include <string>

// Every wait on a server is bounded: the connect, the whole request (headers
// and body, redirects included) and its transfer rate. A request cut at one of
// them fails like any other and frees its slot.
struct HttpSettings {
  int64_t max_body = int64_t{64} << 20;  // bytes of a response body kept at most
  std::string ca_file;                   // extra trusted certificates (empty: the system's)
  long connect_timeout_s = 30;
  long total_timeout_s = 300;            // the whole request's deadline
  long min_rate_bytes = 256;             // a transfer slower than this many bytes a second ...
  long min_rate_window_s = 30;           // ... over this many seconds fails
  int32_t max_redirects = 10;
};

// What one request gave: the status the server gave (0 for none), the body
// (empty unless read whole), and the failure for the log. `answered` is false
// when the request could not be sent or got no answer.
struct HttpOutcome {
  bool answered = false;
  int32_t http_status = 0;
  std::string body;
  std::string error;
};

// Prepares the library once, on the main thread, before the first worker.
void HostHttp_Init();
HttpOutcome HostHttp_Perform(const std::string& url, bool post, const std::string& body, int64_t max_body,
                             const HttpSettings& settings, const char* agent);
