// The vertex-format family (8 built-ins, in the shaders group) and the
// vertex-buffer family (18 built-ins, in the buffers group).
#pragma once

void InitVertexFormatFunctions();
void InitVertexBufferFunctions();
