// HTTP on libcurl, loaded at the first request rather than by every start
// of the program: only the few calls below are used, through pointers.
#include "Host/Http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <climits>
#include <mutex>

namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlLibrary {
  void* handle = nullptr;
  std::string failure;  // why it did not load
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
  CURLcode (*easy_perform)(CURL* curl) = nullptr;
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode code) = nullptr;
  void (*easy_cleanup)(CURL* curl) = nullptr;
  curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
  void (*slist_free_all)(curl_slist* list) = nullptr;
};

// Loaded once for the process (the library stays mapped until exit).
std::once_flag g_curlLoad;
CurlLibrary g_curl;

// Looks up one symbol and stores it through out. The failure text is written only while empty, so
// it names the first symbol that was missing.
template <typename Fn>
bool Bind(void* handle, const char* name, Fn* out, std::string* failure) {
  *out = reinterpret_cast<Fn>(dlsym(handle, name));
  if (*out == nullptr && failure->empty()) *failure = std::string(kCurlLibrary) + " has no " + name;
  return *out != nullptr;
}

// Runs once, under Curl()'s call_once. The table is built in a local and moved into g_curl at the
// end, and a failed load is remembered, so later requests report the same failure without trying
// again.
void LoadCurl() {
  CurlLibrary lib;
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a request;
  // RTLD_LOCAL keeps the library's names out of later symbol lookups.
  lib.handle = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (lib.handle == nullptr) {
    const char* why = dlerror();
    lib.failure = std::string(kCurlLibrary) + " could not be loaded (" + (why ? why : "not found") + ")";
    g_curl = std::move(lib);
    return;
  }
  std::string& f = lib.failure;
  // The && chain stops at the first missing symbol and leaves the later pointers null. The failure
  // text is then set, so Curl() returns null and the partly filled table is not handed out.
  const bool all = Bind(lib.handle, "curl_global_init", &lib.global_init, &f) &&
                   Bind(lib.handle, "curl_easy_init", &lib.easy_init, &f) &&
                   Bind(lib.handle, "curl_easy_setopt", &lib.easy_setopt, &f) &&
                   Bind(lib.handle, "curl_easy_perform", &lib.easy_perform, &f) &&
                   Bind(lib.handle, "curl_easy_getinfo", &lib.easy_getinfo, &f) &&
                   Bind(lib.handle, "curl_easy_strerror", &lib.easy_strerror, &f) &&
                   Bind(lib.handle, "curl_easy_cleanup", &lib.easy_cleanup, &f) &&
                   Bind(lib.handle, "curl_slist_append", &lib.slist_append, &f) &&
                   Bind(lib.handle, "curl_slist_free_all", &lib.slist_free_all, &f);
  // Global set-up has to come before the first easy handle, and call_once keeps two threads from
  // running it together.
  if (all) lib.global_init(CURL_GLOBAL_DEFAULT);
  g_curl = std::move(lib);
}

// The library, or null when it is not there (g_curl.failure says why).
const CurlLibrary* Curl() {
  std::call_once(g_curlLoad, LoadCurl);
  return g_curl.failure.empty() ? &g_curl : nullptr;
}

// What the write callback needs across calls: max_body limits the whole body, not one chunk, and
// over_cap lets the caller tell an oversized body from other write errors.
struct BodySink {
  std::string* body;
  int64_t max_body;
  bool over_cap = false;
};

// libcurl calls this for each piece of the body, and a return value other than the piece's size
// ends the transfer with CURLE_WRITE_ERROR. With max_body 10 and 8 bytes held, room is 2, so a
// piece of 4 is refused whole and over_cap is set; a piece of 2 still fits.
size_t KeepBodyBytes(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  const int64_t room = sink->max_body - static_cast<int64_t>(sink->body->size());
  if (static_cast<int64_t>(n) > room) {
    sink->over_cap = true;
    return 0;  // fails the transfer
  }
  sink->body->append(data, n);
  return n;
}


// Failures after the server answered: the body could not be read whole.
bool IsReadFailure(CURLcode code) {
  switch (code) {
    case CURLE_WRITE_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    // A timeout can also strike before any reply, so the caller pairs this test with a response
    // code above 0.
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
      return true;
    default:
      return false;
  }
}

// Chooses the WinINet call name that starts the error text, by the stage that failed: an
// unresolved host reads "InternetConnect: ...", while a TLS failure or too many redirects falls to
// "HttpSendRequest: ...".
const char* StepOf(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "InternetCanonicalizeUrl";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return "InternetConnect";
    default:
      return "HttpSendRequest";
  }
}

}  // namespace

// Loads the library ahead of the first request. The result is dropped here because a failure is
// kept and reported by HostHttp_Perform.
void HostHttp_Init() { Curl(); }

HttpOutcome HostHttp_Perform(const std::string& url, bool post, const std::string& body, int64_t max_body,
                             const HttpSettings& settings, const char* agent) {
  HttpOutcome out;
  const CurlLibrary* lib = Curl();
  if (lib == nullptr) {
    out.error = "InternetOpen: " + g_curl.failure;
    return out;
  }
  CURL* curl = lib->easy_init();
  if (curl == nullptr) {
    out.error = "HttpOpenRequest: out of memory";
    return out;
  }
  char detail[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  headers = lib->slist_append(headers, "Cache-Control: no-cache");
  headers = lib->slist_append(headers, "Pragma: no-cache");
  if (post) {
    headers = lib->slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = lib->slist_append(headers, "Accept: */*");
    lib->easy_setopt(curl, CURLOPT_POST, 1L);
    // The explicit size lets a body with zero bytes in it go out whole. libcurl does not copy the
    // data set below, so body must stay unchanged until easy_perform returns.
    lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    lib->easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  } else {
    // A header name with nothing after the colon makes libcurl drop the Accept line it would send
    // by itself.
    headers = lib->slist_append(headers, "Accept:");  // a GET names no accept types
    lib->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib->easy_setopt(curl, CURLOPT_USERAGENT, agent);
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // The line above limits the first URL; this one limits redirect targets, so a redirect cannot
  // lead to another scheme such as file.
  lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // easy_setopt is variadic and reads a long here, so the cast is needed for a narrower type.
  lib->easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(settings.max_redirects));
  lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // With no file named, libcurl's default certificate store stays in use.
  if (!settings.ca_file.empty()) lib->easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_s);
  lib->easy_setopt(curl, CURLOPT_TIMEOUT, settings.total_timeout_s);
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.min_rate_bytes);
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.min_rate_window_s);
  // Stops early when the server announces a larger length; KeepBodyBytes enforces the cap when the
  // length is not known beforehand.
  lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
  lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  BodySink sink{&out.body, max_body};
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBodyBytes);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  const CURLcode code = lib->easy_perform(curl);
  long http_code = 0;
  lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_code);
  // The code stays 0 when no response arrived, for example after a failed connection.
  out.http_status = http_code > 0 && http_code <= INT32_MAX ? static_cast<int32_t>(http_code) : 0;
  const char* why = detail[0] != '\0' ? detail : lib->easy_strerror(code);
  // CURLE_OK means the transfer finished, not that the status was a success: a 404 also arrives
  // here, with its status and body kept.
  if (code == CURLE_OK) {
    out.answered = true;
  } else if (http_code > 0 && IsReadFailure(code)) {
    // The cap shows up in two ways: the callback's refusal comes back as a write error with
    // over_cap set, an announced length as CURLE_FILESIZE_EXCEEDED.
    const bool too_large = sink.over_cap || code == CURLE_FILESIZE_EXCEEDED;
    out.error = std::string("InternetReadFile: ") + (too_large ? "response larger than allowed" : why);
    // A partial body is dropped, yet answered is set, so the caller can tell a broken reply from
    // no reply.
    out.body.clear();
    out.answered = true;
  } else {
    out.error = std::string(StepOf(code)) + ": " + why;
    out.body.clear();
  }
  // The handle refers to this list without copying it, so it is freed only after the transfer.
  lib->slist_free_all(headers);
  lib->easy_cleanup(curl);
  return out;
}

