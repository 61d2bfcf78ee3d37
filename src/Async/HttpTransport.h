// The HTTP transport of the asynchronous requests: each GET or POST runs on a
// worker thread of its own, at most kHttpMaxRunning at once and at most
// kHttpMaxPerHost of them to one host, so that a slow host cannot hold every
// slot; the main thread polls them once per frame, and a request that waits
// starts when a slot it may take frees, oldest first. TLS follows the URL's scheme with certificates verified,
// only http and https are reached (redirects included), and a body larger than
// the cap fails the read instead of growing without bound (a larger announced
// length fails it at once).
#pragma once

#include <cstdint>
#include <string>

#include "Async/AsyncRequest.h"
#include "Host/Http.h"

constexpr int32_t kHttpMaxRunning = 8;
constexpr int32_t kHttpMaxPerHost = 4;
constexpr const char* kHttpAgent = "Tindral HTTP";

// The settings every request runs with (Host/Http.h).
HttpSettings& HTTP_Settings();

// One request run to its end on the calling thread with those settings, on
// the host's HTTP (Host/Http.h). Each worker thread runs one; the response fuzzer
// calls it directly against a loopback peer.
HttpOutcome HTTP_Perform(const std::string& url, bool post, const std::string& body, int64_t max_body);

// Start a request; true when a thread was started (or its start failed and the
// request was dropped), false when the request waits for a slot. The url must
// be given; the GET's second argument is not used.
bool HTTP_Get(const char* url, const char* unused, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup,
              void* user);
bool HTTP_Post(const char* url, const char* body, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup,
               void* user);
// Finishes the workers that ended: a request that was answered becomes
// finished, one that could not be sent is dropped without an event.
void HTTP_Poll();
int32_t HTTP_RunningCount();
// The host part of a URL that the per-host limit counts by: the name or
// address with its port, in lower case, without a user or password.
std::string HTTP_HostOf(const std::string& url);
// Waits for every worker and forgets them (the process reset).
void HTTP_Reset();
