/*
 * Keeps every asynchronous request in one linked list. A request links itself in when it is
 * constructed, and its producer later marks it finished. TakeFinished then unlinks it and passes
 * ownership to the caller, who gets the outcome through Result.
 */
#include "Async/AsyncRequest.h"

#include <cstring>

#include "Async/AsyncState.h"

namespace {

AsyncState::Requests& Requests() { return Async_State().requests; }

}  // namespace

AsyncRequest::AsyncRequest(const char* url_text, AsyncCompleteFn complete, AsyncCleanupFn cleanup, void* user_data)
    : on_complete(complete),
      on_cleanup(cleanup),
      user(user_data),
      has_url(url_text != nullptr),
      url(url_text != nullptr ? url_text : ""),
      id(Requests().next_id++) {
  next = Requests().head;
  Requests().head = this;
}

AsyncRequest::~AsyncRequest() = default;

bool AsyncRequest::Result(int32_t* async_load, int32_t* sub) {
  // Without a completion routine neither output is written, so the caller must check the return
  // value first.
  if (on_complete == nullptr) return false;
  *sub = on_complete(this, user, async_load);
  return true;
}

void AsyncRequest::CleanUp() {
  if (on_cleanup != nullptr) on_cleanup(this);
}

int32_t AsyncRequest_NextId() { return Requests().next_id; }

AsyncRequest* AsyncRequest_Head() { return Requests().head; }

AsyncRequest* AsyncRequest_Find(int32_t id) {
  for (AsyncRequest* r = Requests().head; r != nullptr; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

namespace {

void Unlink(AsyncRequest* request) {
  // Walking the links rather than the nodes lets the head be removed like any other entry. A
  // request that is not in the list is left alone.
  for (AsyncRequest** link = &Requests().head; *link != nullptr; link = &(*link)->next) {
    if (*link == request) {
      *link = request->next;
      request->next = nullptr;
      return;
    }
  }
}

}  // namespace

void AsyncRequest_Remove(AsyncRequest* request) {
  if (request == nullptr) return;
  Unlink(request);
  delete request;
}

AsyncRequest* AsyncRequest_TakeFinished() {
  // The newest request is at the head, so of two that finished in the same frame the later one is
  // taken first.
  for (AsyncRequest* r = Requests().head; r != nullptr; r = r->next) {
    if (r->active && r->state == kAsyncFinished) {
      Unlink(r);
      return r;
    }
  }
  return nullptr;
}

int32_t AsyncRequest_Count() {
  int32_t n = 0;
  for (AsyncRequest* r = Requests().head; r != nullptr; r = r->next) ++n;
  return n;
}

bool Resource_IsUrl(const char* name) {
  return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}
