// The HLSL front end's helper program (tindral-hlsl): the runner starts it by
// exec and sends it shader texts on its standard input, so that a text which
// crashes or hangs the front end ends this process, never the game's.
#include <unistd.h>

#include "Graphics/ShaderCompile.h"

int main() { return ShaderCompile_ServeFrontEnd(STDIN_FILENO); }
