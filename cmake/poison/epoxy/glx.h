// Found first on the core library's include path: the core reaches libepoxy (OpenGL) only
// through the host layer's interfaces in src/Host/.
#error "<epoxy/glx.h> belongs to the host layer (src/Host/): the core library cannot include libepoxy (OpenGL)"
