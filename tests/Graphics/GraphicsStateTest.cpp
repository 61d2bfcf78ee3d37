// The process reset puts every part of the graphics module's state back: each
// part is changed through its own functions on an open display (a target
// pushed, a batch and a primitive left open), then the process is reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Graphics/Batcher.h"
#include "Graphics/D3DState.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsRecorder.h"
#include "Graphics/Light.h"
#include "Graphics/Model.h"
#include "Graphics/Primitive3D.h"
#include "Graphics/RenderState.h"
#include "Graphics/Surface.h"
#include "Graphics/VertexFormat.h"
#include "GraphicsTestUtil.h"
#include "Runner/ProcessState.h"

namespace {

// Takes a snapshot of the graphics modules as name and value pairs at three points: before
// anything is touched, after the changes, and after the process reset. Observe reads the state
// through the modules' own functions and builds its list in a fixed order, so entry i means the
// same thing in each snapshot. The test holds the second against the first to show that the
// changes reached enough state, then the third against the first to show that the reset undid
// them. The first has to be taken before the display is opened, as it is the standard for the
// last.
struct Observed {
  const char* name;
  // A double holds a 32-bit integer or a float exactly, so one field serves flags, colours, counts
  // and coordinates, and they can be compared with ==.
  double value;
};

// A further piece of state is covered by one more entry here: the test walks the lists by index
// and prints the name on a mismatch.
std::vector<Observed> Observe() {
  DeviceMatrix world{};
  Graphics_GetMatrix(2, &world);
  const ViewArea view = Graphics_GetViewArea();
  const Port port = Graphics_GetPort();
  const DrawRegion region = Graphics_DrawRegion();
  return {
      {"draw colour", static_cast<double>(Graphics_GetColour())},
      {"alpha", Graphics_GetAlpha()},
      {"draw region left", static_cast<double>(region.left)},
      {"draw region right", static_cast<double>(region.right)},
      {"user primitive vertices", static_cast<double>(Draw_PrimitiveCount())},
      {"draw calls", static_cast<double>(Graphics_DrawCallCount())},
      {"world matrix m11", world.m[0]},
      {"world matrix m41", world.m[12]},
      {"view area x", view.x},
      {"port width", static_cast<double>(port.w)},
      {"orthographic", static_cast<double>(Graphics_GetOrthographic())},
      {"custom 2D projection", static_cast<double>(Graphics_GetCustom2DProjection())},
      {"depth", Graphics_GetDepth()},
      {"alpha test", static_cast<double>(Graphics_GetAlphaTest())},
      {"alpha test ref", static_cast<double>(Graphics_GetAlphaTestRef())},
      {"perspective", static_cast<double>(Graphics_GetPerspective())},
      {"3D mode", static_cast<double>(Graphics_Get3DMode())},
      {"default interpolation", static_cast<double>(Graphics_GetDefaultInterpolation())},
      {"ambient light", static_cast<double>(Light_Tables().ambient)},
      {"models", static_cast<double>(Model_TableSize())},
      {"vertex formats", static_cast<double>(VertexFormat_Count())},
      {"surfaces", static_cast<double>(Surface_Count())},
      {"texture switches", static_cast<double>(D3DTexture_SwitchCount())},
      {"texture records", static_cast<double>(D3DTexture_All().size())},
      {"render target depth", static_cast<double>(RenderTarget_Depth())},
      {"3D primitive vertices", static_cast<double>(Prim3D_Count())},
      {"z test recorded", static_cast<double>(D3DState_Recorded().ztest)},
      {"z enable told", static_cast<double>(D3DState_Get(D3DRS_ZENABLE))},
      {"buffers made", static_cast<double>(GraphicsRecorder_BuffersMade())},
  };
}

TEST(GraphicsState, TheProcessResetPutsEveryPartBack) {
  const std::vector<Observed> fresh = Observe();

  RecordingHost host;
  ASSERT_TRUE(OpenRecordingDisplay(&host, 64, 48));
  Graphics_SetScreenSize(64, 48);
  ASSERT_TRUE(Graphics_BeginFrame());
  Graphics_SetColour(0x123456);
  Graphics_SetAlpha(0.5f);
  Graphics_SetDrawRegion(1, 2, 3, 4);
  DeviceMatrix moved{};
  Matrix_Identity(&moved);
  // Entry 12 is what Observe reports as m41, so the change lands in a value that is watched.
  moved.m[12] = 7.0f;
  Graphics_SetMatrix(2, moved);
  Graphics_SetViewArea(5, 6, 30, 20, 0);
  Graphics_SetPort(1, 1, 20, 10);
  Graphics_SetCustom2DProjection(true);
  Graphics_SetDepth(3.0f);
  Graphics_SetAlphaTest(true);
  Graphics_SetAlphaTestRef(40);
  Graphics_SetPerspective(true);
  Graphics_Set3DMode(true);
  Graphics_SetDefaultInterpolation(false);
  Light_StoreAmbient(0x00FF00);
  ASSERT_GE(Model_Create(), 0);
  ASSERT_TRUE(VertexFormat_Begin());
  ASSERT_TRUE(VertexFormat_AddElement(1, 0));
  ASSERT_GE(VertexFormat_End(), 0);
  D3DState_SetKind(1, 0);
  const int32_t surface = Surface_Create(8, 8);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(Surface_SetTarget(surface));
  Draw_Rectangle(0, 0, 4, 4, false);
  // Neither this primitive nor the 3D one below is ended, so both still hold vertices when the
  // reset comes.
  ASSERT_TRUE(Draw_PrimitiveBegin(kPrimTriangleList, -1));
  Draw_Vertex(1, 1);
  Prim3D_Begin(kPrimTriangleList, -1);
  Prim3D_Vertex(1, 2, 3);

  const std::vector<Observed> changed = Observe();
  int32_t differing = 0;
  // Each comparison adds 0 or 1. With 29 entries in the list, at most 9 may stay equal before the
  // check below fails.
  for (size_t i = 0; i < fresh.size(); ++i) differing += fresh[i].value != changed[i].value;
  EXPECT_GE(differing, 20) << "the changes above reach too few parts to show the reset";

  // The host is still in scope here, so the pointer given to the display stays valid during the
  // reset.
  Runner_ResetProcessState();
  const std::vector<Observed> after = Observe();
  ASSERT_EQ(after.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i)
    EXPECT_EQ(after[i].value, fresh[i].value) << after[i].name << " (was " << changed[i].value << " before the reset)";
}

}  // namespace
