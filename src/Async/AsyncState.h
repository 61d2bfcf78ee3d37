// The asynchronous side's process state, in one object; Async_Reset puts it back. Private to Async/.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Async/AsyncRequest.h"
#include "Async/HttpTransport.h"
#include "Host/Dialog.h"

class DialogRequest;

struct AsyncState {
  // AsyncRequest.cpp: every request, newest first, and the next id.
  struct Requests {
    AsyncRequest* head = nullptr;
    int32_t next_id = 0;
  };
  // Dialogs.cpp: oldest first; the front is the one on screen. The requests
  // themselves belong to the request list.
  struct Dialogs {
    std::deque<DialogRequest*> queue;
    std::unique_ptr<PendingDialog> shown;
    int32_t shown_id = -1;
  };
  // HttpTransport.cpp: the transport's settings and the requests whose worker
  // runs (each an HTTP request; the request list owns them).
  struct Http {
    HttpSettings settings;
    std::vector<AsyncRequest*> running;
  };
  Requests requests;
  Dialogs dialogs;
  Http http;
};

AsyncState& Async_State();
