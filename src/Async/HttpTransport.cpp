/*
 * Carries GET and POST requests on worker threads and hands their results back to the main thread.
 * StartRequest builds an HttpRequest and either gives it a worker or marks it waiting. The worker
 * fills in the result and sets its ended flag last; HTTP_Poll sees the flag, joins the thread,
 * settles the request and lets StartWaiting use the freed slot. The running list is touched only
 * by the calling side, never by a worker, so HTTP_Poll and the starting calls belong on one
 * thread.
 */
#include "Async/HttpTransport.h"

#include <atomic>
#include <thread>
#include <vector>

#include "Async/AsyncState.h"
#include "Base/Console.h"

namespace {

class HttpRequest : public AsyncRequest {
 public:
  HttpRequest(const char* url_text, AsyncCompleteFn complete, AsyncCleanupFn cleanup, void* user_data)
      : AsyncRequest(url_text, complete, cleanup, user_data) {}
  // A std::thread destroyed while joinable ends the process, and the worker still writes to this
  // object, so deleting a running request waits for its worker.
  ~HttpRequest() override {
    if (worker.joinable()) worker.join();
  }

  bool post = false;
  std::string host;        // what the per-host limit counts it by
  std::string body;        // a POST's bytes
  std::string error_text;  // the worker's last failure, logged at the poll
  int64_t max_body = 0;
  std::thread worker;
  std::atomic<bool> ended{false};
  int exit_code = 0;
};

AsyncState::Http& Http() { return Async_State().http; }

// Runs on the worker. The release store comes last and pairs with the acquire load in HTTP_Poll; a
// field written after it could be read half-made.
void RunRequest(HttpRequest* r) {
  HttpOutcome outcome = HTTP_Perform(r->url, r->post, r->body, r->max_body);
  r->status = outcome.http_status;
  r->buffer = std::move(outcome.body);
  r->length = static_cast<int32_t>(r->buffer.size());
  r->error_text = std::move(outcome.error);
  r->exit_code = outcome.answered ? 0 : -1;
  r->ended.store(true, std::memory_order_release);
}

int32_t RunningFor(const std::string& host) {
  int32_t n = 0;
  for (AsyncRequest* running : Http().running)
    if (static_cast<HttpRequest*>(running)->host == host) ++n;
  return n;
}

// False when every slot is taken, or every slot its host may hold.
bool StartWorker(HttpRequest* r) {
  if (static_cast<int32_t>(Http().running.size()) >= kHttpMaxRunning) return false;
  if (RunningFor(r->host) >= kHttpMaxPerHost) return false;
  // Leaving the waiting state keeps StartWaiting from picking this request a second time.
  r->state = kAsyncMade;
  try {
    r->worker = std::thread(RunRequest, r);
  } catch (const std::system_error& e) {
    RunnerConsole().Output("Create Http Thread: %s\n", e.what());
    AsyncRequest_Remove(r);
    // The request has been removed here, so a caller must not touch it after true.
    return true;
  }
  Http().running.push_back(r);
  return true;
}

bool StartRequest(const char* url, bool post, const char* body, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup,
           void* user) {
  HostHttp_Init();
  auto* r = new HttpRequest(url != nullptr ? url : "", on_complete, on_cleanup, user);
  r->post = post;
  r->host = HTTP_HostOf(r->url);
  r->max_body = Http().settings.max_body;
  if (post && body != nullptr) r->body = body;
  if (StartWorker(r)) return true;
  r->state = post ? kAsyncPostWaiting : kAsyncGetWaiting;
  return false;
}

// Starts the waiting requests, the one made first (nearest the list's end)
// first, while slots are free; one whose host holds its share waits on.
void StartWaiting() {
  // Gathered before starting, because StartWorker may remove a request from the list being walked.
  // With 7 running, 4 of them to one host, an older request to that host is passed over and a
  // younger one to another host starts.
  std::vector<HttpRequest*> waiting;
  for (AsyncRequest* r = AsyncRequest_Head(); r != nullptr; r = r->next)
    if (r->active && (r->state == kAsyncPostWaiting || r->state == kAsyncGetWaiting))
      waiting.push_back(static_cast<HttpRequest*>(r));
  for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
    if (static_cast<int32_t>(Http().running.size()) >= kHttpMaxRunning) return;
    StartWorker(*it);
  }
}

}  // namespace

HttpSettings& HTTP_Settings() { return Http().settings; }

HttpOutcome HTTP_Perform(const std::string& url, bool post, const std::string& body, int64_t max_body) {
  return HostHttp_Perform(url, post, body, max_body, Http().settings, kHttpAgent);
}

bool HTTP_Get(const char* url, const char*, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup, void* user) {
  return StartRequest(url, false, nullptr, on_complete, on_cleanup, user);
}

bool HTTP_Post(const char* url, const char* body, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup,
               void* user) {
  return StartRequest(url, true, body, on_complete, on_cleanup, user);
}

void HTTP_Poll() {
  for (size_t i = 0; i < Http().running.size(); ++i) {
    HttpRequest* r = static_cast<HttpRequest*>(Http().running[i]);
    if (!r->ended.load(std::memory_order_acquire)) continue;
    // The worker's flag is its last act, so this join is short.
    r->worker.join();
    if (!r->error_text.empty()) RunnerConsole().Output("HttpError:%s\n", r->error_text.c_str());
    // An entry moved into this place waits for the next poll.
    Http().running[i] = Http().running.back();
    Http().running.pop_back();
    // Only whether an answer came counts here, not its HTTP status.
    if (r->exit_code == 0) {
      r->state = kAsyncFinished;
    } else {
      AsyncRequest_Remove(r);
    }
    if (static_cast<int32_t>(Http().running.size()) < kHttpMaxRunning) StartWaiting();
  }
}

int32_t HTTP_RunningCount() { return static_cast<int32_t>(Http().running.size()); }

// From "Me:pw@Host:81/x" after the scheme comes "host:81". The last '@' is the one cut at, so a
// password holding '@' goes whole.
std::string HTTP_HostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  std::string host = url.substr(start, end - start);
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return host;
}

// The settings go back after the joins, since workers read them while running. The requests
// themselves are not deleted here.
void HTTP_Reset() {
  for (AsyncRequest* running : Http().running) {
    HttpRequest* r = static_cast<HttpRequest*>(running);
    if (r->worker.joinable()) r->worker.join();
  }
  Http().running.clear();
  Http().settings = HttpSettings();
}
