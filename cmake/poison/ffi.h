// Found first on the core library's include path: the core calls native
// libraries only through the host layer's interface (src/Host/NativeLibrary.h).
#error "<ffi.h> belongs to the host layer (src/Host/): the core library cannot include libffi"
