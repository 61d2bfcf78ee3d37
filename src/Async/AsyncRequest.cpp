#include "Async/AsyncRequest.h"

namespace {

AsyncRequest* g_head = nullptr;
int32_t g_nextId = 0;

}  // namespace

AsyncRequest::AsyncRequest(const char* url_text, AsyncCompleteFn complete, AsyncCleanupFn cleanup, void* user_data)
    : on_complete(complete),
      on_cleanup(cleanup),
      user(user_data),
      has_url(url_text != nullptr),
      url(url_text != nullptr ? url_text : ""),
      id(g_nextId++) {
  next = g_head;
  g_head = this;
}

AsyncRequest::~AsyncRequest() = default;

bool AsyncRequest::Result(int32_t* async_load, int32_t* sub) {
  if (on_complete == nullptr) return false;
  *sub = on_complete(this, user, async_load);
  return true;
}

void AsyncRequest::CleanUp() {
  if (on_cleanup != nullptr) on_cleanup(this);
}

int32_t AsyncRequest_NextId() { return g_nextId; }

AsyncRequest* AsyncRequest_Head() { return g_head; }

AsyncRequest* AsyncRequest_Find(int32_t id) {
  for (AsyncRequest* r = g_head; r != nullptr; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

namespace {

void Unlink(AsyncRequest* request) {
  for (AsyncRequest** link = &g_head; *link != nullptr; link = &(*link)->next) {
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
  for (AsyncRequest* r = g_head; r != nullptr; r = r->next) {
    if (r->active && r->state == kAsyncFinished) {
      Unlink(r);
      return r;
    }
  }
  return nullptr;
}

int32_t AsyncRequest_Count() {
  int32_t n = 0;
  for (AsyncRequest* r = g_head; r != nullptr; r = r->next) ++n;
  return n;
}

void AsyncRequest_Reset() {
  while (g_head != nullptr) {
    AsyncRequest* r = g_head;
    g_head = r->next;
    delete r;
  }
  g_nextId = 0;
}
