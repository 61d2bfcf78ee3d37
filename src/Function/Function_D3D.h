// The 3D family (Init3DFunctions): render settings, projections, matrices,
// the world-transform stack, frustum tests, 3D primitives and shapes, lights
// and models.
#pragma once

#include "Host/GraphicsDevice.h"

void Init3DFunctions();
// The shader lights' source (Shader_SetLightsSource).
void FunctionD3D_Install();

// The transform matrix_build makes (angles in radians, already negated).
void Matrix_BuildTransform(DeviceMatrix* out, float x, float y, float z, float a, float b, float c, float xs,
                           float ys, float zs);
// The six planes {a, b, c, d} from view x projection, and the sphere test against them.
void Frustum_Build();
bool Frustum_TestSphere(float x, float y, float z, float r);
const float (&Frustum_Planes())[6][4];

// Back to the start planes (the process reset).
void FunctionD3D_Reset();
