// The 3D primitive builder: one primitive at a time in the 36-byte vertex,
// split at the kind's limit without losing connectivity, handed to the batch
// or, while a model is being recorded, to the active graphics recorder. Also
// the ready-made shapes: block, cylinder, cone, ellipsoid, wall and floor.
#pragma once

#include <cstdint>

#include "Graphics/Batcher.h"

using Vertex3D = VertexNormalTextured;

class GraphicsRecorder;
struct D3DTexture;

constexpr int32_t kPrim3DVertexCapacity = 1000;

// texture: a texture id, -1 for none, or a page-item reference (its page, with
// the coordinates mapped into the item's rectangle). Anything else draws
// untextured.
void Prim3D_Begin(int32_t kind, int64_t texture);
void Prim3D_End();
void Prim3D_Vertex(float x, float y, float z);
void Prim3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void Prim3D_VertexTexture(float x, float y, float z, float u, float v);
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, float alpha);
// Vertices collected since the last begin or split (tests).
int32_t Prim3D_Count();
const Vertex3D* Prim3D_Vertices();

// The recorder that takes finished primitives instead of the batch (null: the batch).
void Prim3D_SetRecorder(GraphicsRecorder* recorder);
GraphicsRecorder* Prim3D_Recorder();
// Whether a vertex took the draw colour since the flag was last cleared.
bool Prim3D_UsedDrawColour();
void Prim3D_ClearUsedDrawColour();

// The device record a texture argument draws with (none for -1 or an unknown value).
D3DTexture* Prim3D_TextureRecord(int64_t texture);

void Shape3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void Shape3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void Shape3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void Shape3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
void Shape3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
void Shape3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
