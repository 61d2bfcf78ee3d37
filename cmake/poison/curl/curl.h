// Found first on the core library's include path: the core reaches libcurl only
// through the host layer's interfaces in src/Host/.
#error "<curl/curl.h> belongs to the host layer (src/Host/): the core library cannot include libcurl"
