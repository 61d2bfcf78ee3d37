#include "Async/HttpTransport.h"

#include <curl/curl.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "Base/Console.h"

namespace {

class HttpRequest : public AsyncRequest {
 public:
  HttpRequest(const char* url_text, AsyncCompleteFn complete, AsyncCleanupFn cleanup, void* user_data)
      : AsyncRequest(url_text, complete, cleanup, user_data) {}
  ~HttpRequest() override {
    if (worker.joinable()) worker.join();
  }

  bool post = false;
  std::string body;        // a POST's bytes
  std::string error_text;  // the worker's last failure, logged at the poll
  int64_t max_body = 0;
  std::thread worker;
  std::atomic<bool> ended{false};
  int exit_code = 0;
};

HttpSettings g_settings;
std::vector<HttpRequest*> g_running;
std::once_flag g_curlInit;

struct BodySink {
  std::string* body;
  int64_t max_body;
  bool over_cap = false;
};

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
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
      return true;
    default:
      return false;
  }
}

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

void RunRequest(HttpRequest* r) {
  HttpOutcome outcome = HTTP_Perform(r->url, r->post, r->body, r->max_body);
  r->status = outcome.http_status;
  r->buffer = std::move(outcome.body);
  r->length = static_cast<int32_t>(r->buffer.size());
  r->error_text = std::move(outcome.error);
  r->exit_code = outcome.answered ? 0 : -1;
  r->ended.store(true, std::memory_order_release);
}

// False when every slot is taken.
bool StartWorker(HttpRequest* r) {
  if (static_cast<int32_t>(g_running.size()) >= kHttpMaxRunning) return false;
  r->state = kAsyncMade;
  try {
    r->worker = std::thread(RunRequest, r);
  } catch (const std::system_error& e) {
    RunnerConsole().Output("Create Http Thread: %s\n", e.what());
    AsyncRequest_Remove(r);
    return true;
  }
  g_running.push_back(r);
  return true;
}

bool StartRequest(const char* url, bool post, const char* body, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup,
           void* user) {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto* r = new HttpRequest(url != nullptr ? url : "", on_complete, on_cleanup, user);
  r->post = post;
  r->max_body = g_settings.max_body;
  if (post && body != nullptr) r->body = body;
  if (StartWorker(r)) return true;
  r->state = post ? kAsyncPostWaiting : kAsyncGetWaiting;
  return false;
}

// The waiting request made first: the one nearest the list's end.
void StartWaiting() {
  HttpRequest* oldest = nullptr;
  for (AsyncRequest* r = AsyncRequest_Head(); r != nullptr; r = r->next)
    if (r->active && (r->state == kAsyncPostWaiting || r->state == kAsyncGetWaiting))
      oldest = static_cast<HttpRequest*>(r);
  if (oldest != nullptr) StartWorker(oldest);
}

}  // namespace

HttpSettings& HTTP_Settings() { return g_settings; }

HttpOutcome HTTP_Perform(const std::string& url, bool post, const std::string& body, int64_t max_body) {
  HttpOutcome out;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    out.error = "HttpOpenRequest: out of memory";
    return out;
  }
  char detail[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  if (post) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Accept: */*");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  } else {
    headers = curl_slist_append(headers, "Accept:");  // a GET names no accept types
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kHttpAgent);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(g_settings.max_redirects));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!g_settings.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_settings.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, g_settings.connect_timeout_s);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, g_settings.total_timeout_s);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, g_settings.min_rate_bytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_settings.min_rate_window_s);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  BodySink sink{&out.body, max_body};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBodyBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  const CURLcode code = curl_easy_perform(curl);
  long http_code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_code);
  out.http_status = http_code > 0 && http_code <= INT32_MAX ? static_cast<int32_t>(http_code) : 0;
  const char* why = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  if (code == CURLE_OK) {
    out.answered = true;
  } else if (http_code > 0 && IsReadFailure(code)) {
    const bool too_large = sink.over_cap || code == CURLE_FILESIZE_EXCEEDED;
    out.error = std::string("InternetReadFile: ") + (too_large ? "response larger than allowed" : why);
    out.body.clear();
    out.answered = true;
  } else {
    out.error = std::string(StepOf(code)) + ": " + why;
    out.body.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return out;
}

bool HTTP_Get(const char* url, const char*, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup, void* user) {
  return StartRequest(url, false, nullptr, on_complete, on_cleanup, user);
}

bool HTTP_Post(const char* url, const char* body, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup,
               void* user) {
  return StartRequest(url, true, body, on_complete, on_cleanup, user);
}

void HTTP_Poll() {
  for (size_t i = 0; i < g_running.size(); ++i) {
    HttpRequest* r = g_running[i];
    if (!r->ended.load(std::memory_order_acquire)) continue;
    r->worker.join();
    if (!r->error_text.empty()) RunnerConsole().Output("HttpError:%s\n", r->error_text.c_str());
    // An entry moved into this place waits for the next poll.
    g_running[i] = g_running.back();
    g_running.pop_back();
    if (r->exit_code == 0) {
      r->state = kAsyncFinished;
    } else {
      AsyncRequest_Remove(r);
    }
    if (static_cast<int32_t>(g_running.size()) < kHttpMaxRunning) StartWaiting();
  }
}

int32_t HTTP_RunningCount() { return static_cast<int32_t>(g_running.size()); }

void HTTP_Reset() {
  for (HttpRequest* r : g_running)
    if (r->worker.joinable()) r->worker.join();
  g_running.clear();
  g_settings = HttpSettings();
}
