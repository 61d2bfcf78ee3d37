// Found first on the core library's include path: the core reaches SDL2 only
// through the host layer's interfaces in src/Host/.
#error "<SDL2/SDL_opengl.h> belongs to the host layer (src/Host/): the core library cannot include SDL2"
