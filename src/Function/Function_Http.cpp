/*
 * Starts web requests for game code and turns each finished one into the map its event handler
 * reads. A routine checks the address, answers with the request's id and leaves the rest to the
 * transport, which is given Http_OnComplete to call at the end.
 */
#include "Function/Function_Http.h"

#include <cstring>

#include "Async/HttpTransport.h"
#include "Function/BuiltinArgs.h"
#include "Support/DataStructures.h"

namespace {

constexpr int32_t kHttpEvent = 62;

// Only these schemes, spelled exactly so, start a request.
bool IsHttpUrl(const char* url) {
  return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

BUILTIN_ROUTINE(F_HttpGet) {
  Builtin_SetReal(result, -1.0);
  const char* url = Builtin_ArgText(argc, args, 0);
  if (!IsHttpUrl(url)) return;
  // Taken before HTTP_Get, which starts the request that this id belongs to.
  Builtin_SetReal(result, AsyncRequest_NextId());
  HTTP_Get(url, nullptr, Http_OnComplete, nullptr, nullptr);
}

// A body that is not a string sends an empty body.
BUILTIN_ROUTINE(F_HttpPostString) {
  Builtin_SetReal(result, -1.0);
  const char* url = Builtin_ArgText(argc, args, 0);
  if (!IsHttpUrl(url)) return;
  Builtin_SetReal(result, AsyncRequest_NextId());
  HTTP_Post(url, Builtin_ArgTextOrEmpty(argc, args, 1), Http_OnComplete, nullptr, nullptr);
}

constexpr BuiltinEntry kHttpBuiltins[] = {
    // The file family's order puts the post form first.
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
};

}  // namespace

int32_t Http_OnComplete(AsyncRequest* request, void*, int32_t* map_index) {
  // The local copy must outlive the pairs, which only point into it.
  const std::string body = request->Text();
  // status depends on the length alone: a 404 reply with a body gives status 0 and http_status
  // 404, an empty one gives -1.
  const DSMapPair pairs[] = {
      {"id", static_cast<double>(request->id), nullptr},
      {"url", 0, request->url.c_str()},
      {"result", 0, body.c_str()},
      {"http_status", static_cast<double>(request->status), nullptr},
      {"status", request->length < 1 ? -1.0 : 0.0, nullptr},
  };
  *map_index = DS_CreateMapFromPairs(static_cast<int32_t>(std::size(pairs)), pairs);
  return kHttpEvent;
}

void InitHttpFunctions() { Builtin_RegisterTable(kHttpBuiltins); }
