// Found first on the core library's include path: the core reaches freealut only
// through the host layer's interfaces in src/Host/.
#error "<alut.h> belongs to the host layer (src/Host/): the core library cannot include freealut"
