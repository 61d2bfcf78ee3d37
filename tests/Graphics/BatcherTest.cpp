// The batcher on the recording device: what merges into one draw, what forces
// a draw, the pool's rest rule, matrices and the transform stack.
#include "Graphics/Batcher.h"
#include "Graphics/VertexFormat.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "GraphicsTestUtil.h"
#include "Platform/MemoryManager.h"

namespace {

class Batcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    Graphics_Flush();
    device().draws.clear();
  }
  RecordingDevice& device() { return *host_.device; }
  const std::vector<RecordingDevice::Draw>& Draws() {
    Graphics_Flush();
    return device().draws;
  }
  void* Reserve(int32_t primitive, int32_t count, uint32_t format = 16) {
    return Graphics_AllocVerts(primitive, nullptr, format, count);
  }
  RecordingHost host_;
};

TEST_F(Batcher, QuadsOnOneTextureShareOneDraw) {
  const int32_t id = Texture_Create(16, 16, false);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(Texture_Draw(id, 0, 0));
  ASSERT_TRUE(Texture_Draw(id, 20, 0));
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].kind, kPrimTriangleList);
  EXPECT_EQ(Draws()[0].count, 4u);
  EXPECT_EQ(Draws()[0].stride, 24u);
  EXPECT_EQ(Draws()[0].fvf, kFormatTextured);
  EXPECT_EQ(Draws()[0].texture, Texture_Get(id)->texture);
  EXPECT_EQ(Graphics_DrawCallCount(), 1);
}

TEST_F(Batcher, WhatEndsABatch) {
  struct Case {
    const char* name;
    void (*between)();
    int32_t primitive;
    size_t draws;
  };
  const Case cases[] = {
      {"same key", [] {}, kPrimTriangleList, 1},
      {"a strip is never continued", [] {}, kPrimTriangleStrip, 2},
      {"a fan is never continued", [] {}, kPrimTriangleFan, 2},
      {"a line strip is never continued", [] {}, kPrimLineStrip, 2},
      {"a pending render state", [] { Graphics_SetBlendMode(1); }, kPrimTriangleList, 2},
      {"a pending sampler state", [] { Graphics_SetTextureRepeat(!Graphics_GetTextureRepeat()); }, kPrimTriangleList, 2},
  };
  for (const Case& c : cases) {
    device().draws.clear();
    Reserve(c.primitive, 6);
    c.between();
    Reserve(c.primitive, 6);
    EXPECT_EQ(Draws().size(), c.draws) << c.name;
  }
}

TEST_F(Batcher, AnotherFormatOrTextureOpensANewBatch) {
  const int32_t id = Texture_Create(8, 8, false);
  Reserve(kPrimTriangleList, 3, 16);
  Reserve(kPrimTriangleList, 3, 24);
  Graphics_AllocVerts(kPrimTriangleList, Texture_Get(id), 24, 3);
  // A full format value is never continued, even with an equal key.
  Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 3);
  Graphics_AllocVerts(kPrimTriangleList, nullptr, kFormatColour, 3);
  EXPECT_EQ(Draws().size(), 5u);
}

TEST_F(Batcher, ReturnedVerticesAreNotDrawn) {
  Reserve(kPrimTriangleList, 9);
  Graphics_ReturnVerts(3);
  EXPECT_EQ(Batch_OpenBuffer()->write_pos, 6);
  Graphics_Flush();
  Reserve(kPrimLineList, 2);
  Graphics_ReturnVerts(50);  // never before the batch's start
  EXPECT_EQ(Batch_OpenBuffer()->write_pos, 6);
  device().draws.clear();
  Reserve(kPrimTriangleList, 9);
  Graphics_ReturnVerts(3);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].count, 2u);
}

TEST_F(Batcher, AReservationBeyondTheFreeRoomTakesAnotherBuffer) {
  Reserve(kPrimTriangleList, 16380);
  const D3DVertexBuffer* first = Batch_OpenBuffer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->capacity, 16384);
  Reserve(kPrimTriangleList, 6);
  EXPECT_NE(Batch_OpenBuffer(), first);
  EXPECT_EQ(Batch_OpenBuffer()->capacity, 16384);
  Reserve(kPrimPointList, 20000);
  EXPECT_EQ(Batch_OpenBuffer()->capacity, 20000);  // exactly the count when larger
  EXPECT_EQ(VertexPool_Size(), 3);
  EXPECT_EQ(Draws().size(), 3u);
}

TEST_F(Batcher, ABufferRestsThreeWholeFrames) {
  Reserve(kPrimTriangleList, 3);
  const D3DVertexBuffer* used = Batch_OpenBuffer();
  Graphics_Flush();
  VertexPool_NextFrame();  // frame F ends
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_NE(VertexPool_Find(3, kFormatColour), used) << "frame F+" << frame;
    VertexPool_NextFrame();
  }
  EXPECT_EQ(VertexPool_Find(3, kFormatColour), used) << "frame F+4";
  EXPECT_EQ(used->write_pos, 0);
}

// Pages of a buffer's storage in this process's memory, and whether all its
// bytes are zero.
struct Storage {
  size_t pages = 0, resident = 0;
  bool zero = true;
};

Storage StorageOf(const D3DVertexBuffer& buffer) {
  Storage s;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(buffer.memory.data()) & ~(page - 1);
  s.pages = (reinterpret_cast<uintptr_t>(buffer.memory.data()) + buffer.memory.size() - first + page - 1) / page;
  std::vector<unsigned char> in(s.pages);
  if (mincore(reinterpret_cast<void*>(first), s.pages * page, in.data()) != 0) return Storage{};
  for (unsigned char c : in) s.resident += c & 1u;
  for (uint8_t b : buffer.memory) s.zero = s.zero && b == 0;
  return s;
}

// The display's start made the storage of the first pool buffers of textured
// vertices present: each frame of a busy first room takes one without a page
// fault, all of it zero as a fresh buffer's is, and the rule that a buffer
// rests three frames holds as before.
TEST_F(Batcher, TheFirstTexturedBuffersComeWithTheirPagesPresent) {
  std::vector<const D3DVertexBuffer*> taken;
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_NE(Reserve(kPrimTriangleList, 3, 24), nullptr);
    const D3DVertexBuffer* buffer = Batch_OpenBuffer();
    ASSERT_NE(buffer, nullptr);
    for (const D3DVertexBuffer* earlier : taken) EXPECT_NE(buffer, earlier) << "frame " << frame;
    taken.push_back(buffer);
    Graphics_Flush();
    VertexPool_NextFrame();
  }
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i]->capacity, 16384) << "buffer " << i;
    const Storage s = StorageOf(*taken[i]);
    ASSERT_GT(s.pages, 1u) << "buffer " << i;
    EXPECT_EQ(s.resident, s.pages) << "buffer " << i << ": pages left to fault in";
    // The three vertices written.
    bool rest_zero = true;
    for (size_t b = 3 * 24; b < taken[i]->memory.size(); ++b) rest_zero = rest_zero && taken[i]->memory[b] == 0;
    EXPECT_TRUE(rest_zero) << "buffer " << i;
  }
  // The first is free again at F+4; the pool made no fifth.
  ASSERT_NE(Reserve(kPrimTriangleList, 3, 24), nullptr);
  EXPECT_EQ(Batch_OpenBuffer(), taken[0]);
  EXPECT_EQ(VertexPool_Size(), 4);
}

// Another size, or a format's storage beyond the warm ones, is made as before:
// mapped and untouched until written.
TEST_F(Batcher, OtherBuffersAreMadeUntouched) {
  struct Case {
    const char* name;
    uint32_t format;
    int32_t count;
  };
  const Case cases[] = {
      {"coloured, the pool's size", kFormatColour, 16384},
      {"textured, larger", kFormatTextured, 32768},
  };
  for (const Case& c : cases) {
    D3DVertexBuffer buffer;
    ASSERT_TRUE(buffer.Create(c.format, c.count, 0)) << c.name;
    const Storage s = StorageOf(buffer);
    EXPECT_EQ(s.resident, 0u) << c.name;
    EXPECT_TRUE(s.zero) << c.name;
  }
  // The warm storage goes to textured buffers of the pool's size, one each,
  // and no more than were made.
  std::vector<std::unique_ptr<D3DVertexBuffer>> textured;
  for (int i = 0; i < 5; ++i) {
    textured.push_back(std::make_unique<D3DVertexBuffer>());
    ASSERT_TRUE(textured.back()->Create(kFormatTextured, 16384, 0));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StorageOf(*textured[i]).resident, StorageOf(*textured[i]).pages) << i;
  EXPECT_EQ(StorageOf(*textured[4]).resident, 0u) << "a fifth";
}

TEST_F(Batcher, ABufferKeepsTakingBatchesForTheRestOfItsFrame) {
  Reserve(kPrimTriangleList, 3);
  const D3DVertexBuffer* used = Batch_OpenBuffer();
  Graphics_Flush();
  Reserve(kPrimLineList, 2);
  EXPECT_EQ(Batch_OpenBuffer(), used);
  EXPECT_EQ(used->lock_start, 3);
  EXPECT_EQ(VertexPool_Size(), 1);
}

TEST_F(Batcher, ManualClearsTakeANewBufferAfterEachBatch) {
  Display_State().manual_clear = 1;
  Reserve(kPrimTriangleList, 3);
  const D3DVertexBuffer* first = Batch_OpenBuffer();
  Graphics_Flush();
  Reserve(kPrimTriangleList, 3);
  EXPECT_NE(Batch_OpenBuffer(), first);
}

TEST_F(Batcher, EndOfFrameDrawsAndStampsThePool) {
  ASSERT_TRUE(Graphics_BeginFrame());
  Reserve(kPrimTriangleList, 3);
  const uint64_t counter = VertexPool_FrameCounter();
  const D3DVertexBuffer* used = Batch_OpenBuffer();
  ASSERT_TRUE(Graphics_EndFrame(false));
  EXPECT_EQ(used->frame, counter);
  EXPECT_EQ(VertexPool_FrameCounter(), counter + 1);
  EXPECT_EQ(Batch_OpenBuffer(), nullptr);
}

// A buffer's vertices not yet written read as zero, also when the buffer is
// made again after holding others.
TEST_F(Batcher, UnwrittenVerticesReadZero) {
  D3DVertexBuffer buffer;
  ASSERT_TRUE(buffer.Create(kFormatTextured, 3000, 0));
  ASSERT_EQ(buffer.memory.size(), 3000u * 24);
  const std::vector<uint8_t> ones(1000 * 24, 0xAB);
  buffer.Fill(ones.data(), ones.size());
  EXPECT_EQ(buffer.memory[999 * 24], 0xAB);
  auto zero_from = [&buffer](size_t at) {
    for (size_t i = at; i < buffer.memory.size(); ++i)
      if (buffer.memory[i] != 0) return false;
    return true;
  };
  EXPECT_TRUE(zero_from(ones.size()));
  for (int32_t count : {3000, 2000, 5000}) {
    ASSERT_TRUE(buffer.Create(kFormatTextured, count, 0));
    EXPECT_EQ(buffer.memory.size(), static_cast<size_t>(count) * 24);
    EXPECT_TRUE(zero_from(0)) << count;
    buffer.Fill(ones.data(), ones.size());
  }
}

// A new large buffer's pages are not in memory until vertices go there,
// whatever memory the C heap has spare: a frame that makes one pays only for
// what it writes.
TEST_F(Batcher, ALargeNewBufferIsNotTouchedUntilWritten) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto resident = [page](const uint8_t* data, size_t size) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const size_t pages = (reinterpret_cast<uintptr_t>(data) + size - first + page - 1) / page;
    std::vector<unsigned char> in(pages);
    if (mincore(reinterpret_cast<void*>(first), pages * page, in.data()) != 0) return size_t{0};
    size_t n = 0;
    for (unsigned char c : in) n += c & 1u;
    return n;
  };
  // The runner's heap with spare memory in it, written once: the heap's calloc
  // would take it and clear it all.
  MemoryManager::TuneHeap();
  constexpr size_t kSpare = size_t{3} << 20;
  void* spare = std::malloc(kSpare);
  std::memset(spare, 1, kSpare);
  std::free(spare);
  constexpr int32_t kVertices = 64 * 1024;  // 1.5 MB of textured vertices: 384 pages
  D3DVertexBuffer buffer;
  ASSERT_TRUE(buffer.Create(kFormatTextured, kVertices, 0));
  ASSERT_EQ(buffer.memory.size(), size_t{kVertices} * 24);
  EXPECT_EQ(resident(buffer.memory.data(), buffer.memory.size()), 0u) << "pages touched by making the buffer";
  const std::vector<uint8_t> ones(1000 * 24, 0xAB);
  buffer.Fill(ones.data(), ones.size());
  EXPECT_EQ(resident(buffer.memory.data(), buffer.memory.size()), (ones.size() + page - 1) / page)
      << "only the pages written are in memory";
  EXPECT_EQ(buffer.memory[buffer.memory.size() - 1], 0);
}

TEST_F(Batcher, TheVertexStrideOfAFormat) {
  EXPECT_EQ(Graphics_VertexStride(kFormatColour), 16);
  EXPECT_EQ(Graphics_VertexStride(kFormatTextured), 24);
  EXPECT_EQ(Graphics_VertexStride(kFormatNormalTextured), 36);
  EXPECT_EQ(Graphics_VertexStride(0x004 | 0x040), 20);
  // A user format's stride is its elements' (3 floats and a colour), and 0
  // for a format not made.
  EXPECT_EQ(Graphics_VertexStride(kUserFormatBase), 0);
  ASSERT_TRUE(VertexFormat_Begin());
  ASSERT_TRUE(VertexFormat_AddElement(kElementFloat3, kUsagePosition));
  ASSERT_TRUE(VertexFormat_AddElement(kElementColour, kUsageColour));
  EXPECT_EQ(VertexFormat_End(), kVertexFormatBase);
  EXPECT_EQ(Graphics_VertexStride(kUserFormatBase), 16);
  EXPECT_EQ(Graphics_VertexStride(kUserFormatBase + 1), 0);
}

TEST_F(Batcher, AWholeBufferDrawsItsCount) {
  D3DVertexBuffer buffer;
  ASSERT_TRUE(buffer.Create(kFormatColour, 6, 0));
  const VertexColour v[6] = {};
  buffer.Fill(v, sizeof(v) * 4);  // more than it holds: cut to its size
  Graphics_DrawVertexBuffer(kPrimTriangleList, 6, nullptr, &buffer);
  Graphics_DrawVertexBuffer(kPrimTriangleList, 0, nullptr, &buffer);
  Graphics_DrawVertexBuffer(kPrimTriangleList, 6, nullptr, nullptr);
  Graphics_DrawVertexBuffer(kPrimTriangleList, 600, nullptr, &buffer);  // no more than it holds
  ASSERT_EQ(device().draws.size(), 2u);
  EXPECT_EQ(device().draws[0].count, 2u);
  EXPECT_EQ(device().draws[1].count, 2u);
}

TEST_F(Batcher, TheTransformStackHolds51) {
  Transform_SetTranslation(1, 2, 3);
  for (int i = 0; i < kTransformStackSize; ++i) EXPECT_TRUE(TransformStack_Push()) << i;
  EXPECT_FALSE(TransformStack_Push());
  TransformStack_Clear();
  EXPECT_TRUE(TransformStack_Empty());
  Transform_SetScaling(2, 2, 2);
  DeviceMatrix before, after;
  Graphics_GetMatrix(2, &before);
  EXPECT_FALSE(TransformStack_Pop());
  EXPECT_FALSE(TransformStack_Top());
  EXPECT_FALSE(TransformStack_Discard());
  Graphics_GetMatrix(2, &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  ASSERT_TRUE(TransformStack_Push());
  Transform_SetIdentity();
  ASSERT_TRUE(TransformStack_Top());
  Graphics_GetMatrix(2, &after);
  EXPECT_EQ(after.m[0], 2.0f);
  EXPECT_TRUE(TransformStack_Pop());
  EXPECT_TRUE(TransformStack_Empty());
}

TEST_F(Batcher, AnAddedTransformAppliesAfterTheWorld) {
  Transform_SetTranslation(10, 0, 0);
  Transform_AddRotationZ(90);
  double x = 0, y = 0, z = 0;
  Transform_Vertex(&x, &y, &z);
  EXPECT_NEAR(x, 0.0, 1e-5);
  EXPECT_NEAR(y, -10.0, 1e-5);
  EXPECT_NEAR(z, 0.0, 1e-5);
  DeviceMatrix world, wv;
  Graphics_GetMatrix(2, &world);
  Graphics_GetMatrix(3, &wv);  // the view is the screen's
  DeviceMatrix view, expected;
  Graphics_GetMatrix(0, &view);
  Matrix_Multiply(&expected, world, view);
  EXPECT_EQ(std::memcmp(&wv, &expected, sizeof wv), 0);
}

TEST_F(Batcher, TheProjectionGetsTheHalfPixelCorrection) {
  Graphics_SetPort(0, 0, 640, 480);
  Graphics_SetProjectionOrtho(0, 0, 640, 480, 0);
  DeviceMatrix stored, plain;
  Graphics_GetMatrix(1, &stored);
  Matrix_Ortho(&plain, 640, -480, 1, 32000);
  EXPECT_EQ(stored.m[12], static_cast<float>(plain.m[12] - 1.0 / 640));
  EXPECT_EQ(stored.m[13], static_cast<float>(plain.m[13] + 1.0 / 480));
  EXPECT_EQ(stored.m[0], plain.m[0]);
  EXPECT_TRUE(Graphics_GetCustom2DProjection());
  EXPECT_TRUE(Graphics_GetOrthographic());
  // A drawn clear leaves the stored projection exactly as it was.
  Display_State().manual_clear = 1;
  device().draws.clear();
  Graphics_Clear(0x80FF0000u, 1.0f, 0, kClearTarget);
  DeviceMatrix after;
  Graphics_GetMatrix(1, &after);
  EXPECT_EQ(std::memcmp(&stored, &after, sizeof after), 0);
  EXPECT_TRUE(Graphics_HalfPixel());
  ASSERT_EQ(device().draws.size(), 1u);
  EXPECT_EQ(device().draws[0].kind, kPrimTriangleStrip);
  VertexColour v[4];
  std::memcpy(v, device().draws[0].vertices.data(), sizeof v);
  EXPECT_EQ(v[0].colour, 0x800000FFu);  // red and blue swapped
  EXPECT_EQ(v[3].x, 1.0f);
}

TEST_F(Batcher, TheNormalClearGoesToTheDevice) {
  device().calls.clear();
  Graphics_Clear(0xFF0000FFu, 1.0f, 0, kClearTarget | kClearZBuffer);
  Graphics_Clear(0, 1.0f, 0, 0);
  EXPECT_EQ(device().CallsStartingWith("Clear"), std::vector<std::string>{"Clear 3 FFFF0000 1 0"});
}

TEST_F(Batcher, ProjectionsRecordTheirFlags) {
  Graphics_SetProjectionExt(0, 0, -10, 0, 0, 0, 0, 1, 0, 60, 4.0f / 3, 1, 100);
  EXPECT_FALSE(Graphics_GetOrthographic());
  EXPECT_FALSE(Graphics_GetCustom2DProjection());
  Graphics_SetProjectionOrtho(0, 0, 64, 48, 0);
  EXPECT_TRUE(Graphics_GetCustom2DProjection());
  Graphics_SetProjectionPerspective(0, 0, 64, 48, 0);
  EXPECT_FALSE(Graphics_GetCustom2DProjection());
  EXPECT_FALSE(Graphics_GetOrthographic());
  Graphics_SetViewArea(0, 0, 64, 48, 0);  // not 3D: the ortho form, the custom flag untouched
  EXPECT_TRUE(Graphics_GetOrthographic());
  EXPECT_FALSE(Graphics_GetCustom2DProjection());
}

TEST_F(Batcher, ThePerspectiveFovMatrix) {
  DeviceMatrix m;
  Matrix_PerspectiveFov(&m, 1.5707964f, 2.0f, 1.0f, 11.0f);
  EXPECT_FLOAT_EQ(m.m[0], 0.5f);
  EXPECT_FLOAT_EQ(m.m[5], 1.0f);
  EXPECT_FLOAT_EQ(m.m[10], 1.1f);
  EXPECT_EQ(m.m[11], 1.0f);
  EXPECT_FLOAT_EQ(m.m[14], -1.1f);
  EXPECT_EQ(m.m[15], 0.0f);
  Matrix_LookAt(&m, {1, 2, 3}, {1, 2, 4}, {0, 1, 0});  // looking along +z
  EXPECT_FLOAT_EQ(m.m[0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[5], 1.0f);
  EXPECT_FLOAT_EQ(m.m[10], 1.0f);
  EXPECT_FLOAT_EQ(m.m[12], -1.0f);
  EXPECT_FLOAT_EQ(m.m[13], -2.0f);
  EXPECT_FLOAT_EQ(m.m[14], -3.0f);
}

TEST_F(Batcher, TheDepthOf2DVertices) {
  Graphics_SetDepth(20000);
  EXPECT_EQ(Graphics_GetDepth(), 0.0f);
  Graphics_Set3DMode(true);
  Graphics_SetDepth(20000);
  EXPECT_EQ(Graphics_GetDepth(), 16000.0f);
  Graphics_SetDepth(-20000);
  EXPECT_EQ(Graphics_GetDepth(), -16000.0f);
  EXPECT_TRUE(Graphics_GetPerspective());
}

TEST_F(Batcher, TheScreenSizeSetsPortAndView) {
  Graphics_SetScreenSize(5000, 40);  // clamped to the desktop
  EXPECT_EQ(Graphics_GetPort().w, 1920);
  EXPECT_EQ(Graphics_GetPort().h, 40);
  EXPECT_EQ(Graphics_GetViewArea().w, 1920.0f);
}

TEST_F(Batcher, BuiltinImagesOutsideTheTableGiveNoData) {
  // One entry of 8 bytes at offset 12, and a second whose bytes lie past the end.
  uint8_t table[24] = {2, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 0, 200, 0, 0, 0, 4, 0, 0, 0};
  Graphics_SetBuiltinImages(table, sizeof table);
  EXPECT_EQ(Graphics_CreateBuiltinTexture(2), nullptr);
  EXPECT_EQ(Graphics_CreateBuiltinTexture(17), nullptr);
  EXPECT_EQ(Graphics_CreateBuiltinTexture(1), nullptr);
  EXPECT_EQ(Graphics_CreateBuiltinTexture(-1), nullptr);
}

}  // namespace
