#include <curl/curl.h>

#include <climits>
#include <mutex>

#include "Host/Http.h"

namespace {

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

}  // namespace

void HostHttp_Init() {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpOutcome HostHttp_Perform(const std::string& url, bool post, const std::string& body, int64_t max_body,
                             const HttpSettings& settings, const char* agent) {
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
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(settings.max_redirects));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_s);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.total_timeout_s);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.min_rate_bytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.min_rate_window_s);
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

