// The graphics module's process state, in one object: each source keeps its
// part here, and Graphics_ResetState puts the whole back (the process reset
// runs it). Private to Graphics/.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "Graphics/Batcher.h"
#include "Graphics/D3DState.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsRecorder.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/Light.h"
#include "Graphics/Model.h"
#include "Graphics/Primitive3D.h"
#include "Graphics/RenderState.h"
#include "Graphics/Shader.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Graphics/VertexFormat.h"
#include "Host/GraphicsDevice.h"

constexpr int32_t kBatchPoolMinimum = 16384;
constexpr DeviceMatrix kBatchIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Batcher.cpp: the open batch, the vertex buffer pool, the matrices.
struct BatcherState {
  struct Batch {
    D3DVertexBuffer* buffer = nullptr;
    int32_t primitive = -1;
    D3DTexture* texture = nullptr;
    int32_t stride = 0;
    uint8_t* mapped = nullptr;
  };
  Batch batch;
  std::vector<std::unique_ptr<D3DVertexBuffer>> pool;  // oldest first
  // Storage made present at the device's start, taken by the pool's first
  // buffers of its size.
  std::vector<VertexMemory> warm;
  uint64_t frame_counter = 10;
  int32_t pool_minimum = kBatchPoolMinimum;
  int32_t draw_calls = 0;
  // Batches drawn with another texture than the batch before (the overlay's count).
  int32_t texture_swaps = 0;
  const D3DTexture* last_batch_texture = nullptr;

  DeviceMatrix matrices[5] = {kBatchIdentity, kBatchIdentity, kBatchIdentity, kBatchIdentity, kBatchIdentity};
  DeviceMatrix world_stack[kTransformStackSize] = {};
  int32_t world_top = -1;

  ViewArea view;
  Port port;
  int32_t screen_w = 0, screen_h = 0;
  bool orthographic = true;
  bool custom_2d = false;
  bool half_pixel = true;
  float depth = 0.0f;

  std::vector<uint8_t> builtin_images;

  // The stage a user shader samples its base texture from (0 without one).
  uint32_t base_stage = 0;
};

constexpr int32_t kD3DShadowSamplers = 8;
constexpr int32_t kD3DShadowSamplerStates = 14;
constexpr uint32_t kD3DShadowUnknown = 0xFFFFFFFFu;

template <typename T, size_t N>
constexpr std::array<T, N> D3DShadowFilled(T value) {
  std::array<T, N> out{};
  for (T& v : out) v = value;
  return out;
}

// D3DState.cpp: what the device was last told, unknown until told.
struct D3DShadowState {
  using SamplerShadow = std::array<uint32_t, kD3DShadowSamplerStates>;
  std::array<uint32_t, kD3DRenderStateCount> shadow =
      D3DShadowFilled<uint32_t, kD3DRenderStateCount>(kD3DShadowUnknown);
  std::array<SamplerShadow, kD3DShadowSamplers> sampler_shadow = D3DShadowFilled<SamplerShadow, kD3DShadowSamplers>(
      D3DShadowFilled<uint32_t, kD3DShadowSamplerStates>(kD3DShadowUnknown));
  D3DStateRecorded recorded;
};

// D3DTexture.cpp: the texture records and the render-target stack.
struct D3DTextureState {
  struct StackLevel {
    DeviceHandle targets[4] = {};
    DeviceHandle depth = 0;
  };
  std::list<std::unique_ptr<D3DTexture>> records;  // newest first
  DeviceHandle last_bound = 0;
  int32_t switches = 0;
  StackLevel stack[kRenderTargetLevels];
  int32_t stack_depth = 0;
};

constexpr DrawRegion kDrawUnboundedRegion{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Draw.cpp: the drawing colour, the circle table, the user primitive.
struct DrawState {
  struct UserPrimitive {
    int32_t kind = 0;
    int32_t texture = -1;
    const TexturePageEntry* item = nullptr;
    float page_w = 1.0f, page_h = 1.0f;
    VertexTextured vertices[kPrimitiveVertexLimit];
    int32_t count = 0;
  };
  uint32_t colour = 0xFF000000u;
  int32_t alpha = 255;
  int32_t segments = 0;
  float cos[66] = {}, sin[66] = {};
  UserPrimitive user;
  DrawRegion region = kDrawUnboundedRegion;
};

// Primitive3D.cpp: the 3D primitive being built.
struct Prim3DBuildState {
  struct Building {
    int32_t kind = 0;
    D3DTexture* texture = nullptr;
    const TexturePageEntry* item = nullptr;
    float page_w = 1.0f, page_h = 1.0f;
    Vertex3D vertices[kPrim3DVertexCapacity];
    int32_t count = 0;
    int32_t limit = kPrim3DVertexCapacity;
  };
  Building prim;
  GraphicsRecorder* recorder = nullptr;
  bool used_draw_colour = false;
};

constexpr std::array<uint32_t, kRenderStateKinds> kRenderStateDefaults = {
    0, 0, 3, 1, 1, 0, 5, 6, 0, 4, 1, 5, 1, 0, 0, 0, 1,
    0 /* fog start 0.0 */, 0x3F800000 /* fog end 1.0 */,
    0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};

// RenderState.cpp: the cache of requested and applied states, and what the
// setters were last given.
struct RenderCacheState {
  struct Remembered {
    int32_t blend_source = 5, blend_destination = 6;
    uint32_t colour_write = 15;
    bool culling = false, hidden = true, zwrite = true, lighting = false, smooth = true;
    bool alpha_test = false;
    int32_t alpha_ref = 0, alpha_func = 5;
    bool fog = false;
    uint32_t fog_colour = 0;
    float fog_start = 0.0f, fog_end = 1.0f;
    bool texture_blending = true;
    std::array<bool, kTextureStages> interpolation{true, true, true, true, true, true, true, true};
    std::array<bool, kTextureStages> repeat{};
  };
  uint32_t dirty = 0;
  std::array<uint32_t, kRenderStateKinds> applied = kRenderStateDefaults;
  std::array<uint32_t, kRenderStateKinds> requested = kRenderStateDefaults;
  uint64_t sampler_dirty = 0;
  std::array<uint32_t, kSamplerEntries> sampler_applied{};
  std::array<uint32_t, kSamplerEntries> sampler_requested{};
  std::array<uint32_t, kRenderStateKinds> saved = kRenderStateDefaults;
  std::array<uint32_t, kSamplerEntries> sampler_saved{};
  Remembered set;
  bool default_interpolation = true;
  bool mode_3d = false;
  bool perspective = false;
  bool projection_ortho = true;
  float near_z = 1.0f, far_z = 32000.0f;
};

// Surface.cpp: the surfaces and the target stack's saved view.
struct SurfaceTableState {
  struct WindowSpaceSave {
    D3DStateRecorded states;
    DeviceMatrix view{}, projection{};
  };
  std::vector<SurfaceRecord> surfaces;
  int32_t targets[4] = {-1, -1, -1, -1};
  bool to_surface = false;
  Port saved_port{-1, -1, -1, -1};
  ViewArea saved_view;
  WindowSpaceSave window_save;
  D3DTexture* (*window_texture)() = nullptr;
};

// VertexFormat.cpp: the script's vertex formats and buffers.
struct VertexFormatTableState {
  std::vector<std::unique_ptr<VertexFormat>> formats;
  std::unique_ptr<VertexFormat> building;
  uint32_t next_bit = 1;
  std::vector<std::unique_ptr<VertexBuffer>> buffers;
};

// Shader.cpp: the shader table and the shader set for drawing.
struct ShaderTableState {
  std::vector<std::unique_ptr<ShaderRecord>> table;
  ShaderRecord* requested = nullptr;
  ShaderRecord* current = nullptr;
  bool pending = false;
  void (*lights)(ShaderLights* out) = nullptr;
};

// TextureTable.cpp: the texture slots.
struct TextureSlotState {
  std::vector<std::unique_ptr<TextureSlot>> slots;
  bool corner_ids = false;
  std::deque<int32_t> ahead;  // pages still to be made before they are drawn, in order
};

// GraphicsService.cpp: the room's drawing, handed down by the room module.
struct RoomDrawing {
  void (*draw)() = nullptr;
  void (*size_window)() = nullptr;
};

struct GraphicsState {
  SurfaceTableState surface;
  std::vector<std::unique_ptr<C3DModel>> models;     // Model.cpp
  Prim3DBuildState prim3d;
  int32_t recorder_buffers_made = 0;                 // GraphicsRecorder.cpp
  LightTables lights;                                // Light.cpp
  BatcherState batcher;
  VertexFormatTableState vertex_format;
  DrawState draw;
  D3DTextureState d3d_texture;
  D3DShadowState d3d_state;
  RenderCacheState render_state;
  ShaderTableState shader;
  TextureSlotState texture;
  RoomDrawing room_drawing;
  // GraphicsService.cpp: the installed service and the display host it holds
  // (released by Graphics_ResetState). Last, so that it goes first at exit.
  GraphicsService service;
};

extern GraphicsState g_graphicsState;  // the one definition: GraphicsState.cpp
inline GraphicsState& Graphics_State() { return g_graphicsState; }

// Releases what the state owns, in the shut-down's order (the device before
// its window), and puts it back as a fresh process has it.
void Graphics_ResetState();
