// Asynchronous requests: anything a script starts now and learns the result of
// later (an HTTP reply, an image from a URL, a dialog's answer, a cloud or Steam
// result). Every request sits in one list, newest first; its producer fills in
// the result and marks it finished, and the frame's asynchronous phase hands
// each finished request to its completion routine, which builds the async_load
// map and names the event to raise.
#pragma once

#include <cstdint>
#include <string>

#include "Object/Event.h"

class AsyncRequest;
// Builds the result map (its index through *map_index, left -1 for none) and
// gives the asynchronous event's subtype (below 60 raises nothing).
using AsyncCompleteFn = int32_t (*)(AsyncRequest* request, void* user, int32_t* map_index);
using AsyncCleanupFn = void (*)(AsyncRequest* request);

enum AsyncRequestState : int32_t {
  kAsyncMade = 1,
  kAsyncOpened = 5,
  kAsyncFinished = 7,
  kAsyncPostWaiting = 8,
  kAsyncGetWaiting = 9,
};

class AsyncRequest : public EventAsyncRequest {
 public:
  // Takes the next id and goes to the head of the list. A null url gives none.
  AsyncRequest(const char* url, AsyncCompleteFn on_complete, AsyncCleanupFn on_cleanup, void* user);
  ~AsyncRequest() override;
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;

  bool Result(int32_t* async_load, int32_t* sub) override;
  void CleanUp() override;

  // The first `length` bytes of the result.
  std::string Text() const { return buffer.substr(0, static_cast<size_t>(length)); }

  AsyncRequest* next = nullptr;
  bool active = true;
  int32_t state = kAsyncMade;
  AsyncCompleteFn on_complete;
  AsyncCleanupFn on_cleanup;
  void* user;
  bool has_url;
  std::string url;
  int32_t id;
  int32_t status = 200;
  std::string buffer;  // the result's bytes
  int32_t length = 0;
};

// The id the next request will take; ids rise by one per request of any kind.
int32_t AsyncRequest_NextId();
AsyncRequest* AsyncRequest_Head();
// The request with this id that is still in the list, or null.
AsyncRequest* AsyncRequest_Find(int32_t id);
// Unlinks the request and deletes it without calling its routines (HTTP_Remove).
void AsyncRequest_Remove(AsyncRequest* request);
// Unlinks the first active finished request from the head and gives it to the
// caller (the asynchronous phase deletes it); null when none has finished.
AsyncRequest* AsyncRequest_TakeFinished();
int32_t AsyncRequest_Count();

// Whether a resource name is a URL the run-time loaders fetch (http:// or https://).
bool Resource_IsUrl(const char* name);
