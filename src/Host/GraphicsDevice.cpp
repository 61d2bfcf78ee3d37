/*
 * Gives access to the current graphics device, falling back to the host state's null device, and
 * holds two small mappings for draws and vertex layouts.
 */
#include "Host/GraphicsDevice.h"

#include "Host/HostState.h"

void HostDevice_Set(IGraphicsDevice* device) { Host_State().device = device; }
IGraphicsDevice& HostDevice() {
  HostState& s = Host_State();
  return s.device != nullptr ? *s.device : s.null_device;
}
bool HostDevice_Installed() { return Host_State().device != nullptr; }
IGraphicsDevice& HostDevice_Null() { return Host_State().null_device; }

// Vertices needed for count primitives: 4 strip triangles take 6, 4 separate ones 12. Zero
// primitives or an unknown kind give 0.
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

// Texture coordinates 1 to 7 go to locations 5 to 11, since 4 is the second colour. Whatever has
// no place of its own shares 15.
int32_t HostDevice_AttributeLocation(uint32_t usage, uint32_t index) {
  switch (usage) {
    case kDeclPosition:
    case kDeclPositionT: return index == 0 ? 0 : 15;
    case kDeclColor: return index == 0 ? 1 : index == 1 ? 4 : 15;
    case kDeclTexCoord: return index == 0 ? 2 : index <= 7 ? static_cast<int32_t>(4 + index) : 15;
    case kDeclNormal: return index == 0 ? 3 : 15;
    case kDeclBlendWeight: return index == 0 ? 12 : 15;
    case kDeclTangent: return index == 0 ? 13 : 15;
    case kDeclBinormal: return index == 0 ? 14 : 15;
    default: return 15;
  }
}
