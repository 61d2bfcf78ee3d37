/*
 * Flattens recorded strips and fans into plain lists, so that a model goes out in at most three
 * draw calls whatever mix of primitives built it. AddPrimitive writes through Grow into the vertex
 * lists; Draw uploads a list that has vertices but no buffer and reuses that buffer on later
 * calls. Recolour edits the vertices and drops the buffers, which makes the next Draw upload them
 * again.
 */
#include "Graphics/GraphicsRecorder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Graphics/D3DTexture.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/RenderState.h"

namespace {

std::unique_ptr<D3DVertexBuffer> GraphicsRecorder_MakeBuffer(const Vertex3D* vertices, int32_t count) {
  auto buffer = std::make_unique<D3DVertexBuffer>();
  if (!buffer->Create(kFormatNormalTextured, count, 0)) return nullptr;
  buffer->Fill(vertices, sizeof(Vertex3D) * static_cast<size_t>(count));
  buffer->write_pos = count;
  ++Graphics_State().recorder_buffers_made;
  return buffer;
}

}  // namespace

// The returned pointer holds only until the next growth or trim, since either may move the
// vertices.
Vertex3D* GraphicsRecorder::Grow(List list, int32_t add) {
  VertexList& l = lists[list];
  if (add == 0) return nullptr;
  if (add == -1) {
    l.vertices.resize(static_cast<size_t>(l.count));
    l.vertices.shrink_to_fit();
    return nullptr;
  }
  if (add < 0 || l.count > std::numeric_limits<int32_t>::max() - add) return nullptr;
  const size_t need = static_cast<size_t>(l.count) + static_cast<size_t>(add);
  if (need > l.vertices.size()) {
    // An empty list starts from add, as doubling zero would never reach need. With 6 vertices in 6
    // places, adding 3 needs 9 and gives 12.
    size_t capacity = l.vertices.empty() ? static_cast<size_t>(add) : l.vertices.size();
    while (capacity < need) capacity *= 2;
    l.vertices.resize(capacity);
  }
  Vertex3D* at = l.vertices.data() + l.count;
  l.count += add;
  return at;
}

void GraphicsRecorder::AddPrimitive(int32_t kind, int32_t count, const Vertex3D* v) {
  if (count <= 0) return;
  switch (kind) {
    case kPrimLineList:
      std::copy(v, v + count, Grow(kLines, count));
      break;
    case kPrimLineStrip: {
      if (count < 2) return;
      // Inner points are written twice: 4 points make 3 segments, 6 vertices.
      Vertex3D* out = Grow(kLines, 2 * (count - 1));
      for (int32_t i = 0; i + 1 < count; ++i) {
        *out++ = v[i];
        *out++ = v[i + 1];
      }
      break;
    }
    case kPrimTriangleList:
      std::copy(v, v + count, Grow(kTriangles, count));
      break;
    case kPrimTriangleStrip: {
      if (count < 3) return;
      Vertex3D* out = Grow(kTriangles, 3 * (count - 2));
      for (int32_t i = 0; i + 2 < count; ++i) {
        // Every odd triangle turns the other way in a strip: reversed, it keeps the strip's winding.
        if (i % 2 == 0) *out++ = v[i], *out++ = v[i + 1], *out++ = v[i + 2];
        else *out++ = v[i + 2], *out++ = v[i + 1], *out++ = v[i];
      }
      break;
    }
    case kPrimTriangleFan: {
      if (count < 3) return;
      Vertex3D* out = Grow(kTriangles, 3 * (count - 2));
      // Vertex 0 opens each triangle: 5 vertices give 0-1-2, 0-2-3 and 0-3-4.
      for (int32_t i = 1; i + 1 < count; ++i) *out++ = v[0], *out++ = v[i], *out++ = v[i + 1];
      break;
    }
    default:
      std::copy(v, v + count, Grow(kPoints, count));
      break;
  }
}

// Matches vertices by exact colour, so one that merely happens to have the recorded value changes
// too. The lowest bit is cleared (0xFF0000FF is stored as 0xFF0000FE), and recorded_colour must
// take that same value or the next call would find nothing to change.
void GraphicsRecorder::Recolour(uint32_t colour) {
  const uint32_t fresh = colour & ~1u;
  const uint32_t old = static_cast<uint32_t>(recorded_colour);
  for (VertexList& l : lists)
    for (int32_t i = 0; i < l.count; ++i)
      if (l.vertices[static_cast<size_t>(i)].colour == old) l.vertices[static_cast<size_t>(i)].colour = fresh;
  ReleaseBuffers();
  recorded_colour = static_cast<int32_t>(fresh);
}

void GraphicsRecorder::Draw(float x, float y, float z) {
  // Whatever is already batched goes out before the world matrix changes under it.
  Graphics_Flush();
  DeviceMatrix world, moved, translation;
  Graphics_GetMatrix(2, &world);
  Matrix_Identity(&translation);
  translation.m[12] = x;
  translation.m[13] = y;
  translation.m[14] = z;
  Matrix_Multiply(&moved, translation, world);
  Graphics_SetMatrix(2, moved);
  const bool repeat = Graphics_GetTextureRepeat();
  Graphics_SetTextureRepeat(true);
  // In the order of List, as k indexes both.
  static constexpr int32_t kKinds[3] = {kPrimTriangleList, kPrimLineList, kPrimPointList};
  for (int32_t k = 0; k < 3; ++k) {
    VertexList& l = lists[k];
    if (l.count <= 0) continue;
    if (!l.buffer) {
      Grow(static_cast<List>(k), -1);
      l.buffer = GraphicsRecorder_MakeBuffer(l.vertices.data(), l.count);
      // The buffer stays null after a failure, so the next Draw tries this list again.
      if (!l.buffer) continue;
    }
    Graphics_DrawVertexBuffer(kKinds[k], l.count, texture, l.buffer.get());
  }
  Graphics_SetTextureRepeat(repeat);
  // The state change above is sent with the next batch; the world matrix goes back at once.
  Graphics_RestoreMatrix(2, world);
}

// Only the buffers go; the vertices stay, and Draw can rebuild from them.
void GraphicsRecorder::ReleaseBuffers() {
  for (VertexList& l : lists) l.buffer.reset();
}

void GraphicsRecorder::Destroy() {
  ReleaseBuffers();
  for (VertexList& l : lists) {
    l.vertices.clear();
    l.vertices.shrink_to_fit();
    l.count = 0;
  }
}

int32_t GraphicsRecorder_BuffersMade() { return Graphics_State().recorder_buffers_made; }
