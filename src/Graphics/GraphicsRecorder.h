// A graphics recorder: the 3D primitives of one model drawn with one texture,
// kept as three plain lists (triangles, lines, points) of 36-byte vertices and
// drawn later from buffers made once, one draw call per list, without the
// batch. Draw-colour vertices can be given another colour afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics/Primitive3D.h"

struct D3DTexture;

class GraphicsRecorder {
 public:
  enum List { kTriangles = 0, kLines = 1, kPoints = 2 };
  struct VertexList {
    std::vector<Vertex3D> vertices;  // size() is the capacity
    int32_t count = 0;
    std::unique_ptr<D3DVertexBuffer> buffer;  // none until first drawn
  };

  GraphicsRecorder() = default;
  GraphicsRecorder(const GraphicsRecorder&) = delete;
  GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;
  ~GraphicsRecorder() { Destroy(); }

  void AddPrimitive(int32_t kind, int32_t count, const Vertex3D* vertices);
  // add 0 changes nothing (null); -1 trims the list to its count (null); a
  // positive add makes room, advances the count and returns the first new vertex.
  Vertex3D* Grow(List list, int32_t add);
  void Recolour(uint32_t colour);
  void Draw(float x, float y, float z);
  void ReleaseBuffers();
  void Destroy();

  int32_t recorded_colour = -2;
  int32_t texture_key = -1;
  D3DTexture* texture = nullptr;
  VertexList lists[3];
};

// Buffers made since the process reset (tests: a recording is uploaded once).
int32_t GraphicsRecorder_BuffersMade();
