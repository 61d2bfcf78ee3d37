#include "Graphics/GraphicsState.h"

#include "Base/ProcessReset.h"
#include "Graphics/Display.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/Shader.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"

GraphicsState g_graphicsState;

// Each part goes back where its release falls in the shut-down: the batch and
// the tables before the device (its release flushes and pops the targets), the
// caches of what the device was told after it, the window last.
void Graphics_ResetState() {
  GraphicsState& st = g_graphicsState;
  st.surface = SurfaceTableState{};
  Texture_Reset();
  st.models.clear();
  st.prim3d = Prim3DBuildState{};
  st.recorder_buffers_made = 0;
  st.lights = LightTables{};
  st.batcher = BatcherState{};
  Shader_Reset();
  st.vertex_format = VertexFormatTableState{};
  st.draw = DrawState{};
  // Frees the texture records through the device, then drops the device.
  Display_Reset();
  GraphicsService_Instance().Release();
  st.d3d_texture = D3DTextureState{};
  st.d3d_state = D3DShadowState{};
  st.render_state = RenderCacheState{};
  Window_Reset();
}

TDL_PROCESS_RESET(Graphics, 10, Graphics_ResetState);
