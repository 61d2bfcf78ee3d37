/*
 * Holds the one state object that requests, dialogs and HTTP share, and polls or resets them
 * together.
 */
#include "Async/Async.h"

#include "Async/AsyncRequest.h"
#include "Async/AsyncState.h"
#include "Async/Dialogs.h"
#include "Async/HttpTransport.h"
#include "Base/ProcessReset.h"

namespace {

AsyncState g_asyncState;

}  // namespace

AsyncState& Async_State() { return g_asyncState; }

void Async_Poll() {
  HTTP_Poll();
  Dialog_Poll();
}

void Async_Reset() {
  // The workers stop before the requests they fill go.
  HTTP_Reset();
  AsyncState& st = g_asyncState;
  // The queue holds plain pointers to requests that the list owns, so it empties before they are
  // deleted.
  st.dialogs.shown.reset();
  st.dialogs.queue.clear();
  while (st.requests.head != nullptr) {
    AsyncRequest* r = st.requests.head;
    st.requests.head = r->next;
    delete r;
  }
  // This also returns shown_id to -1; a stale 0 would make the first new dialog, with id 0, look
  // already shown.
  st = AsyncState{};
}

TDL_PROCESS_RESET(Runner, 130, Async_Reset);
