#include "Async/Async.h"

#include "Async/AsyncRequest.h"
#include "Async/HttpTransport.h"

void Async_Reset() {
  HTTP_Reset();
  AsyncRequest_Reset();
}
