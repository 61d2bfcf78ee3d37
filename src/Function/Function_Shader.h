// The shader family's built-ins (shaders and texture stages).
#pragma once

void InitShaderFunctions();
