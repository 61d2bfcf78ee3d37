// The asynchronous side's process state (the HTTP transport keeps its own),
// in one object; Async_Reset puts it back. Private to Async/.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "Async/AsyncRequest.h"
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
  Requests requests;
  Dialogs dialogs;
};

AsyncState& Async_State();
