/*
 * Builds 3D primitives vertex by vertex and hands them either to a recorder or to the drawing
 * batch. The calls share one build state: Prim3D_Begin sets kind, texture and limit, the vertex
 * functions fill a fixed buffer, and Prim3D_End hands it on. A full buffer is handed on early, and
 * connected kinds continue from their last vertices. The shapes use the same state inside a frame
 * that gives them their own batch, so a shape drawn between a Begin and its End replaces the open
 * primitive.
 */
#include "Graphics/Primitive3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsRecorder.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"

namespace {

constexpr float kPi3D = 3.1415927f;

Prim3DBuildState& PrimSt() { return Graphics_State().prim3d; }

// Draw-colour vertices carry bit 0 clear, vertices with their own colour bit 0
// set, so a recording can tell them apart when it is recoloured.
uint32_t DrawColourMark() {
  PrimSt().used_draw_colour = true;
  return Graphics_GetDrawColourARGB() & ~1u;
}
uint32_t OwnColourMark(uint32_t colour, float alpha) {
  return Colour_BGRToARGB(colour | 1u, Colour_AlphaToByte(alpha));
}

void HandOnPrimitive3D() {
  if (PrimSt().prim.kind < 1 || PrimSt().prim.kind > 6) return;
  if (PrimSt().recorder) {
    PrimSt().recorder->AddPrimitive(PrimSt().prim.kind, PrimSt().prim.count, PrimSt().prim.vertices);
    return;
  }
  // Nine four-byte fields make up the 36 bytes of a Vertex3D; this number must follow any change
  // to the struct, as the copy below uses sizeof. If no space is returned, the vertices are
  // dropped.
  void* out = Graphics_AllocVerts(PrimSt().prim.kind, PrimSt().prim.texture, 36, PrimSt().prim.count);
  if (out && PrimSt().prim.count > 0) std::memcpy(out, PrimSt().prim.vertices, sizeof(Vertex3D) * PrimSt().prim.count);
}

// Hands on what is collected and starts again with the vertices that keep the shape connected.
void SplitOpenPrimitive() {
  // Must come first: the cases below overwrite the start of the same buffer.
  HandOnPrimitive3D();
  const int32_t n = PrimSt().prim.count;
  Vertex3D* v = PrimSt().prim.vertices;
  switch (PrimSt().prim.kind) {
    case kPrimLineStrip:
      v[0] = v[n - 1];
      PrimSt().prim.count = 1;
      break;
    case kPrimTriangleStrip: {
      const Vertex3D a = v[n - 2], b = v[n - 1];
      // Triangles in a strip alternate their winding, so the new strip has to go on at the same
      // parity. After 6 vertices the last two simply carry on. After 5 the first of them is
      // doubled, and the empty triangle this makes moves the next real one to an odd place.
      if (n % 2 == 0) {
        v[0] = a, v[1] = b;
        PrimSt().prim.count = 2;
      } else {
        v[0] = a, v[1] = a, v[2] = b;
        PrimSt().prim.count = 3;
      }
      break;
    }
    case kPrimTriangleFan:
      v[1] = v[n - 1];
      PrimSt().prim.count = 2;
      break;
    default:
      PrimSt().prim.count = 0;
      break;
  }
}

void AddVertex3D(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  if (PrimSt().prim.count >= PrimSt().prim.limit) SplitOpenPrimitive();
  if (PrimSt().prim.item) {
    // Maps 0 to 1 across the item onto its part of the page: with crop_w 64, x 128 and page_w 512,
    // u 0.5 gives (32 + 128) / 512 = 0.3125.
    u = (PrimSt().prim.item->crop_w * u + PrimSt().prim.item->x) / PrimSt().prim.page_w;
    v = (PrimSt().prim.item->crop_h * v + PrimSt().prim.item->y) / PrimSt().prim.page_h;
  }
  PrimSt().prim.vertices[PrimSt().prim.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

// The frame every shape draws in: its own batch, texture repetition on.
class ShapeFrame {
 public:
  // The first flush draws earlier vertices under their own repeat setting; the destructor likewise
  // flushes the shape before putting that setting back. Swapping either pair would draw vertices
  // with the wrong setting.
  ShapeFrame() : repeat_(Graphics_GetTextureRepeat()) {
    Graphics_Flush();
    Graphics_SetTextureRepeat(true);
  }
  ~ShapeFrame() {
    Graphics_Flush();
    Graphics_SetTextureRepeat(repeat_);
  }
  ShapeFrame(const ShapeFrame&) = delete;
  ShapeFrame& operator=(const ShapeFrame&) = delete;

 private:
  bool repeat_;
};

struct ShapeRing {
  int32_t steps;
  float cx, cy, rx, ry;
  // Step 0 and step steps are the same angle, so loops that include i == steps close the ring.
  // With 4 steps, step 1 is a quarter turn and gives the point (cx, cy + ry).
  float Cos(int32_t i) const { return std::cos(static_cast<float>(i) * 2.0f * kPi3D / static_cast<float>(steps)); }
  float Sin(int32_t i) const { return std::sin(static_cast<float>(i) * 2.0f * kPi3D / static_cast<float>(steps)); }
  float X(int32_t i) const { return cx + Cos(i) * rx; }
  float Y(int32_t i) const { return cy + Sin(i) * ry; }
};

ShapeRing MakeShapeRing(float x1, float y1, float x2, float y2, int32_t steps) {
  // Centre and radii come from the box: x1 10 and x2 30 give cx 20 and rx 10. The clamp also keeps
  // a step count of 0 from becoming a division by zero in Cos and Sin.
  return {std::clamp(steps, 3, 128), (x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2, (y2 - y1) / 2};
}

void ShapeBottomCap(const ShapeRing& r, float z1, int64_t texture) {
  const uint32_t c = DrawColourMark();
  Prim3D_Begin(kPrimTriangleFan, texture);
  AddVertex3D(r.cx, r.cy, z1, 0, 0, -1, c, 0, 0);
  // Runs backwards, giving the opposite winding to the cylinder's top cap, because this cap faces
  // down.
  for (int32_t i = r.steps; i >= 0; --i) AddVertex3D(r.X(i), r.Y(i), z1, 0, 0, -1, c, 0, 0);
  Prim3D_End();
}

}  // namespace

D3DTexture* Prim3D_TextureRecord(int64_t texture) {
  if (texture == -1) return nullptr;
  if (texture >= 0 && texture < kPageItemBase && Texture_Exists(static_cast<int32_t>(texture)))
    return Texture_Get(static_cast<int32_t>(texture));
  const TexturePageEntry* item = Texture_PageItem(texture);
  return item ? Texture_Get(item->page) : nullptr;
}

// Starts over: vertices of a primitive that was not ended are lost. A texture of -1, or a
// reference that resolves to nothing, leaves the texture null.
void Prim3D_Begin(int32_t kind, int64_t texture) {
  PrimSt().prim.kind = kind;
  PrimSt().prim.count = 0;
  // A full list is emptied with nothing carried over, so the limit of a triangle list has to be a
  // multiple of 3, or a triangle would be torn apart. Check this when changing
  // kPrim3DVertexCapacity.
  PrimSt().prim.limit = kind == kPrimTriangleList ? kPrim3DVertexCapacity - 1 : kPrim3DVertexCapacity;
  PrimSt().prim.item = nullptr;
  PrimSt().prim.texture = nullptr;
  if (texture == -1) return;
  if (texture >= 0 && texture < kPageItemBase && Texture_Exists(static_cast<int32_t>(texture))) {
    PrimSt().prim.texture = Texture_Get(static_cast<int32_t>(texture));
    return;
  }
  // A reference that names no page item draws untextured rather than reading through it.
  const TexturePageEntry* item = Texture_PageItem(texture);
  D3DTexture* page = item ? Texture_Get(item->page) : nullptr;
  if (!page) return;
  PrimSt().prim.item = item;
  PrimSt().prim.texture = page;
  PrimSt().prim.page_w = static_cast<float>(page->Width());
  PrimSt().prim.page_h = static_cast<float>(page->Height());
}

// Only the count is reset; kind, texture and limit stay until the next Begin.
void Prim3D_End() {
  HandOnPrimitive3D();
  PrimSt().prim.count = 0;
}

// The draw colour is read anew for each vertex, so it can change within a primitive.
void Prim3D_Vertex(float x, float y, float z) { AddVertex3D(x, y, z, 0, 0, 0, DrawColourMark(), 0, 0); }
void Prim3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  AddVertex3D(x, y, z, 0, 0, 0, OwnColourMark(colour, alpha), 0, 0);
}
void Prim3D_VertexTexture(float x, float y, float z, float u, float v) {
  AddVertex3D(x, y, z, 0, 0, 0, DrawColourMark(), u, v);
}
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  AddVertex3D(x, y, z, 0, 0, 0, OwnColourMark(colour, alpha), u, v);
}
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  AddVertex3D(x, y, z, nx, ny, nz, DrawColourMark(), 0, 0);
}
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour,
                               float alpha) {
  AddVertex3D(x, y, z, nx, ny, nz, OwnColourMark(colour, alpha), 0, 0);
}
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  AddVertex3D(x, y, z, nx, ny, nz, DrawColourMark(), u, v);
}
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, float alpha) {
  AddVertex3D(x, y, z, nx, ny, nz, OwnColourMark(colour, alpha), u, v);
}

int32_t Prim3D_Count() { return PrimSt().prim.count; }
const Vertex3D* Prim3D_Vertices() { return PrimSt().prim.vertices; }

// The recorder is held as a plain pointer and not owned, so it must outlive its use here. Null
// sends primitives to the batch.
void Prim3D_SetRecorder(GraphicsRecorder* recorder) { PrimSt().recorder = recorder; }
GraphicsRecorder* Prim3D_Recorder() { return PrimSt().recorder; }
bool Prim3D_UsedDrawColour() { return PrimSt().used_draw_colour; }
void Prim3D_ClearUsedDrawColour() { PrimSt().used_draw_colour = false; }

// ---- Shapes ----

void Shape3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float l) {
  ShapeFrame frame;
  const uint32_t c = DrawColourMark();
  Prim3D_Begin(kPrimTriangleList, texture);
  struct Corner {
    float x, y, z, u, v;
  };
  // Six corners make two triangles, with the ends of the diagonal given twice. Corners are not
  // shared between faces, so each face keeps its own normal; the block takes 36 vertices.
  auto face = [&](float nx, float ny, float nz, const Corner (&k)[6]) {
    for (const Corner& p : k) AddVertex3D(p.x, p.y, p.z, nx, ny, nz, c, p.u, p.v);
  };
  face(0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, l}, {x2, y2, z1, h, l}, {x2, y2, z1, h, l}, {x2, y1, z1, h, 0},
                  {x1, y1, z1, 0, 0}});
  face(0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, h, 0}, {x2, y2, z2, h, l}, {x2, y2, z2, h, l}, {x1, y2, z2, 0, l},
                 {x1, y1, z2, 0, 0}});
  face(0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, l}, {x2, y2, z2, h, l}, {x2, y2, z2, h, l}, {x2, y2, z1, h, 0},
                 {x1, y2, z1, 0, 0}});
  face(1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, l}, {x2, y1, z2, h, l}, {x2, y1, z2, h, l}, {x2, y1, z1, h, 0},
                 {x2, y2, z1, 0, 0}});
  face(0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, l}, {x1, y1, z2, h, l}, {x1, y1, z2, h, l}, {x1, y1, z1, h, 0},
                  {x2, y1, z1, 0, 0}});
  face(-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, l}, {x1, y2, z2, h, l}, {x1, y2, z2, h, l}, {x1, y2, z1, h, 0},
                  {x1, y1, z1, 0, 0}});
  Prim3D_End();
}

void Shape3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                      bool closed, int32_t steps) {
  ShapeFrame frame;
  const ShapeRing r = MakeShapeRing(x1, y1, x2, y2, steps);
  const uint32_t c = DrawColourMark();
  const float n = static_cast<float>(r.steps);
  if (closed) {
    Prim3D_Begin(kPrimTriangleFan, texture);
    AddVertex3D(r.cx, r.cy, z2, 0, 0, 1, c, 0, v);
    for (int32_t i = 0; i <= r.steps; ++i) AddVertex3D(r.X(i), r.Y(i), z2, 0, 0, 1, c, 0, v);
    Prim3D_End();
  }
  Prim3D_Begin(kPrimTriangleStrip, texture);
  for (int32_t i = 0; i <= r.steps; ++i) {
    // u runs from 0 to h once round: with 8 steps and h 2, step 4 gives 1. The last column repeats
    // the first position but needs u = h, so it has vertices of its own.
    const float u = static_cast<float>(i) * h / n;
    AddVertex3D(r.X(i), r.Y(i), z2, r.Cos(i), r.Sin(i), 0, c, u, v);
    AddVertex3D(r.X(i), r.Y(i), z1, r.Cos(i), r.Sin(i), 0, c, u, 0);
  }
  Prim3D_End();
  if (closed) ShapeBottomCap(r, z1, texture);
}

void Shape3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                  bool closed, int32_t steps) {
  ShapeFrame frame;
  const ShapeRing r = MakeShapeRing(x1, y1, x2, y2, steps);
  const uint32_t c = DrawColourMark();
  const float n = static_cast<float>(r.steps);
  Prim3D_Begin(kPrimTriangleStrip, texture);
  for (int32_t i = 0; i <= r.steps; ++i) {
    const float u = static_cast<float>(i) * h / n;
    AddVertex3D(r.cx, r.cy, z2, 0, 0, 1, c, u, v);
    AddVertex3D(r.X(i), r.Y(i), z1, r.Cos(i), r.Sin(i), 0, c, u, 0);
  }
  Prim3D_End();
  if (closed) ShapeBottomCap(r, z1, texture);
}

void Shape3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                       int32_t steps) {
  ShapeFrame frame;
  const ShapeRing r = MakeShapeRing(x1, y1, x2, y2, steps);
  const uint32_t c = DrawColourMark();
  const float cz = (z1 + z2) / 2, rz = (z2 - z1) / 2;
  // Half as many bands as steps, rounded up: 9 steps give 5 bands.
  const int32_t m = (r.steps + 1) / 2;
  const float fm = static_cast<float>(m), n = static_cast<float>(r.steps);
  for (int32_t k = 0; k < m; ++k) {
    // Angles are measured from the pole at z2: with 4 bands, band 1 spans a quarter to a half of
    // pi. In band 0 s1 is 0, so its first ring collapses into the pole.
    const float t1 = static_cast<float>(k) * kPi3D / fm, t2 = static_cast<float>(k + 1) * kPi3D / fm;
    const float s1 = std::sin(t1), c1 = std::cos(t1), s2 = std::sin(t2), c2 = std::cos(t2);
    const float v1 = static_cast<float>(k) * v / fm, v2 = static_cast<float>(k + 1) * v / fm;
    Prim3D_Begin(kPrimTriangleStrip, texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
      const float ci = r.Cos(i), si = r.Sin(i), u = static_cast<float>(i) * h / n;
      AddVertex3D(r.cx + ci * s1 * r.rx, r.cy + si * s1 * r.ry, cz + c1 * rz, ci * s1, si * s1, c1, c, u, v1);
      AddVertex3D(r.cx + ci * s2 * r.rx, r.cy + si * s2 * r.ry, cz + c2 * rz, ci * s2, si * s2, c2, c, u, v2);
    }
    Prim3D_End();
  }
}

void Shape3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeFrame frame;
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Without a length there is no normal, and dividing would give NaNs. The frame still flushes and
  // restores the repeat setting.
  if (length == 0.0f) return;
  const uint32_t c = DrawColourMark();
  // The wall's direction turned by a quarter: a wall from (0, 0) to (10, 0) gets the normal (0,
  // -1).
  const float nx = dy / length, ny = -dx / length;
  Prim3D_Begin(kPrimTriangleFan, texture);
  AddVertex3D(x1, y1, z1, nx, ny, 0, c, 0, 0);
  AddVertex3D(x2, y2, z1, nx, ny, 0, c, h, 0);
  AddVertex3D(x2, y2, z2, nx, ny, 0, c, h, v);
  AddVertex3D(x1, y1, z2, nx, ny, 0, c, 0, v);
  Prim3D_End();
}

void Shape3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeFrame frame;
  const uint32_t c = DrawColourMark();
  Prim3D_Begin(kPrimTriangleFan, texture);
  // The x1 edge lies at z1 and the x2 edge at z2, so different heights make a ramp.
  AddVertex3D(x1, y1, z1, 0, 0, 1, c, 0, 0);
  AddVertex3D(x1, y2, z1, 0, 0, 1, c, 0, v);
  AddVertex3D(x2, y2, z2, 0, 0, 1, c, h, v);
  AddVertex3D(x2, y1, z2, 0, 0, 1, c, h, 0);
  Prim3D_End();
}

