#include "Async/Async.h"

#include "Async/AsyncRequest.h"
#include "Async/Dialogs.h"
#include "Async/HttpTransport.h"

void Async_Poll() {
  HTTP_Poll();
  Dialog_Poll();
}

void Async_Reset() {
  HTTP_Reset();
  Dialog_ResetQueue();
  AsyncRequest_Reset();
}
