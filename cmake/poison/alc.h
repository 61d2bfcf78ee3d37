// Found first on the core library's include path: the core reaches OpenAL Soft only
// through the host layer's interfaces in src/Host/.
#error "<alc.h> belongs to the host layer (src/Host/): the core library cannot include OpenAL Soft"
