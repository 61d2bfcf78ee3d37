// The HTTP built-ins: http_get and http_post_string start a request of the
// HTTP transport and return its id at once; the reply arrives as the
// asynchronous HTTP event with async_load holding the result map. They belong
// to the file family's table.
#pragma once

#include <cstdint>

class AsyncRequest;

void InitHttpFunctions();
// The completion routine of both: the map {id, url, result, http_status, status}; 62.
int32_t Http_OnComplete(AsyncRequest* request, void* user, int32_t* map_index);
