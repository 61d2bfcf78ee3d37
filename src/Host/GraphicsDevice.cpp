#include "Host/GraphicsDevice.h"

namespace {
IGraphicsDevice* g_device = nullptr;
}  // namespace

void HostDevice_Set(IGraphicsDevice* device) { g_device = device; }
IGraphicsDevice* HostDevice() { return g_device; }

uint32_t HostDevice_VertexCount(uint32_t kind, uint32_t count) {
  if (count == 0) return 0;
  switch (kind) {
    case kPrimPointList: return count;
    case kPrimLineList: return count * 2;
    case kPrimLineStrip: return count + 1;
    case kPrimTriangleList: return count * 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return count + 2;
    default: return 0;
  }
}
