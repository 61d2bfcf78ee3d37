// The OpenGL device on SDL's offscreen driver and Mesa's software renderer.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "Graphics/D3DState.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/RenderState.h"
#include "Graphics/Window.h"
#include "Host/SDL/SDLHost.h"
#include "OffscreenGL.h"

namespace {

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

DeviceMatrix Identity() {
  DeviceMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

class GLDeviceTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 64, kH = 48;
  void SetUp() override {
    ASSERT_TRUE(OpenOffscreenDevice(kW, kH, &host_, &device_));
    HostDevice_Set(device_.get());
    // The states the runner leaves for 2D drawing.
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetRenderState(D3DRS_CULLMODE, 1);
  }
  void TearDown() override {
    HostDevice_Set(nullptr);
    device_.reset();
    host_.reset();
  }
  // The view and projection room drawing uses: the room's top-left at the
  // top-left pixel, shifted by half a pixel as the original platform wants.
  void SetRoomProjection() {
    DeviceMatrix view = Identity();
    view.m[12] = -kW / 2.0f;
    view.m[13] = -kH / 2.0f;
    view.m[14] = 16000.0f;
    DeviceMatrix projection{};
    projection.m[0] = 2.0f / kW;
    projection.m[5] = 2.0f / -kH;
    projection.m[10] = 1.0f / (32000.0f - 1.0f);
    projection.m[14] = 1.0f / (1.0f - 32000.0f);
    projection.m[15] = 1.0f;
    projection.m[12] -= 1.0f / kW;
    projection.m[13] += 1.0f / kH;
    device_->SetTransform(kTransformWorld, Identity());
    device_->SetTransform(kTransformView, view);
    device_->SetTransform(kTransformProjection, projection);
  }
  void Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
    const Vertex v[4] = {{x0, y0, 0, colour, 0, 0}, {x1, y0, 0, colour, 1, 0},
                         {x0, y1, 0, colour, 0, 1}, {x1, y1, 0, colour, 1, 1}};
    ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(Vertex), kFvfXYZ | kFvfDiffuse | kFvfTex1),
              kDeviceOk);
  }
  uint32_t Pixel(const std::vector<uint8_t>& rgba, int32_t x, int32_t y) {
    uint32_t p;
    std::memcpy(&p, &rgba[(static_cast<size_t>(y) * kW + x) * 4], 4);
    return p;  // 0xAARRGGBB from the bytes B, G, R, A
  }
  std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> out;
    EXPECT_EQ(device_->ReadPixels(device_->BackBuffer(), 0, 0, kW, kH, &out), kDeviceOk);
    return out;
  }
  std::unique_ptr<IDisplayHost> host_;
  std::unique_ptr<IGraphicsDevice> device_;
};

// The window (and with it the context) may go before the device, as at a
// process's exit: the device's end then makes no GL call, which would abort,
// for any of its objects (a user shader's program among them).
TEST_F(GLDeviceTest, ADeviceOutlivingItsWindowEndsWithoutAGLCall) {
  DeviceShaderDesc desc;
  desc.vertex_text = "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n";
  desc.fragment_text = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  DeviceHandle shader = 0, texture = 0;
  std::string log;
  ASSERT_EQ(device_->CreateShader(desc, &shader, &log), kDeviceOk) << log;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, false, kFormatA8R8G8B8, kPoolManaged, &texture), kDeviceOk);
  HostDevice_Set(nullptr);
  host_.reset();
  device_.reset();  // a GL call here aborts the test program
}

TEST_F(GLDeviceTest, AClearReadsBackAsExactlyThatColour) {
  for (uint32_t colour : {0xFF336699u, 0x80FF0001u, 0x00000000u}) {
    ASSERT_EQ(device_->Clear(kClearTarget | kClearZBuffer | kClearStencil, colour, 1.0f, 0), kDeviceOk);
    const std::vector<uint8_t> pixels = ReadBack();
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(Pixel(pixels, x, y), colour) << std::hex << colour << " at " << x << "," << y;
  }
}

TEST_F(GLDeviceTest, AQuadCoversExactlyThePixelsOfTheOriginalRules) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  struct Case {
    float x0, y0, x1, y1;
  };
  const Case cases[] = {{10, 10, 20, 20}, {0, 0, 1, 1}, {5, 30, 64, 48}, {10.4f, 3.6f, 12.4f, 5.6f},
                        {10.6f, 3.4f, 12.6f, 5.4f}};
  for (const Case& c : cases) {
    device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    Quad(c.x0, c.y0, c.x1, c.y1, 0xFFFF0000u);
    const std::vector<uint8_t> pixels = ReadBack();
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        // Pixel centres lie on whole coordinates and the projection moves
        // everything half a pixel up and left: pixel x is covered when x + 0.5
        // lies in [x0, x1), the top and left edges included.
        const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
        const bool inside_centre = cx >= c.x0 && cx < c.x1 && cy >= c.y0 && cy < c.y1;
        ASSERT_EQ(Pixel(pixels, x, y), inside_centre ? 0xFFFF0000u : 0xFF000000u)
            << "quad " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(GLDeviceTest, TexturesKeepTheirRowsAndByteOrder) {
  SetRoomProjection();
  // 2 x 2 BGRA: blue, green / red, white-ish; row 0 is the top row.
  const uint8_t texels[] = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0xFF};
  DeviceHandle texture = 0;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, false, kFormatA8R8G8B8, kPoolManaged, &texture), kDeviceOk);
  ASSERT_EQ(device_->WriteTexture(texture, 0, 0, 0, 2, 2, texels, 8), kDeviceOk);
  device_->SetTexture(0, texture);
  D3DState_SetStageBlend(true);
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(4, 4, 8, 8, 0xFFFFFFFFu);  // each texel 2 x 2 pixels, point sampled
  const std::vector<uint8_t> pixels = ReadBack();
  EXPECT_EQ(Pixel(pixels, 4, 4), 0xFF0000FFu);
  EXPECT_EQ(Pixel(pixels, 7, 4), 0xFF00FF00u);
  EXPECT_EQ(Pixel(pixels, 4, 7), 0xFFFF0000u);
  EXPECT_EQ(Pixel(pixels, 7, 7), 0xFF302010u);
  // Vertex colour modulates: half-grey halves the texel.
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(4, 4, 8, 8, 0xFF808080u);
  EXPECT_NEAR(static_cast<int>(ReadBack()[(4 * kW + 4) * 4]), 0x80, 1);
  device_->SetTexture(0, 0);
  device_->Release(texture);
}

// Opaque white vertices take the texture as it is, every byte of every texel
// (alpha too) kept exactly; a vertex short of white still modulates.
TEST_F(GLDeviceTest, WhiteVerticesDrawTheTexelsExactly) {
  SetRoomProjection();
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  D3DState_SetStageBlend(true);
  const uint8_t texels[] = {0x01, 0x7F, 0x80, 0x00, 0xFE, 0x02, 0x55, 0x80,
                            0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0x01};
  DeviceHandle texture = 0;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, false, kFormatA8R8G8B8, kPoolManaged, &texture), kDeviceOk);
  ASSERT_EQ(device_->WriteTexture(texture, 0, 0, 0, 2, 2, texels, 8), kDeviceOk);
  device_->SetTexture(0, texture);
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(4, 4, 8, 8, 0xFFFFFFFFu);
  std::vector<uint8_t> pixels = ReadBack();
  const int32_t at[4][2] = {{4, 4}, {7, 4}, {4, 7}, {7, 7}};
  for (int k = 0; k < 4; ++k)
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(pixels[(at[k][1] * kW + at[k][0]) * 4 + b], texels[k * 4 + b]) << "texel " << k << " byte " << b;
  // Blue 0xFE: the white texel's blue is 0xFE, its other bytes as they were.
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(4, 4, 8, 8, 0xFFFFFFFEu);
  EXPECT_EQ(Pixel(ReadBack(), 4, 7), 0xFFFFFFFEu);
  device_->SetTexture(0, 0);
  device_->Release(texture);
}

TEST_F(GLDeviceTest, CullingFollowsTheOriginalWindingAfterTheFlip) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  // Clockwise on screen (y down): right, then down-left.
  const Vertex clockwise[3] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0}, {40, 0, 0, 0xFFFFFFFFu, 0, 0}, {0, 40, 0, 0xFFFFFFFFu, 0, 0}};
  struct Case {
    uint32_t cull;
    bool drawn;
  };
  const Case cases[] = {{1, true}, {2, false}, {3, true}};  // none, clockwise culled, counter-clockwise culled
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_CULLMODE, c.cull);
    device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    device_->DrawPrimitiveUP(kPrimTriangleList, 1, clockwise, sizeof(Vertex), kFvfXYZ | kFvfDiffuse | kFvfTex1);
    EXPECT_EQ(Pixel(ReadBack(), 5, 5) == 0xFFFFFFFFu, c.drawn) << "cull mode " << c.cull;
  }
}

TEST_F(GLDeviceTest, AlphaTestAndBlendingFollowTheirStates) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  device_->SetRenderState(D3DRS_ALPHAFUNC, 5);  // greater
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(0, 0, 8, 8, 0x80FFFFFFu);   // equal: discarded
  Quad(8, 0, 16, 8, 0x81FFFFFFu);  // greater: kept
  std::vector<uint8_t> pixels = ReadBack();
  EXPECT_EQ(Pixel(pixels, 2, 2), 0xFF000000u);
  EXPECT_EQ(Pixel(pixels, 10, 2), 0x81FFFFFFu);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DRS_SRCBLEND, 5);
  device_->SetRenderState(D3DRS_DESTBLEND, 6);
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(0, 0, 8, 8, 0x80FFFFFFu);
  pixels = ReadBack();
  EXPECT_NEAR(pixels[(2 * kW + 2) * 4], 0x80, 1);
}

// Each comparison is its own program: every one keeps exactly the alphas it should.
TEST_F(GLDeviceTest, EveryAlphaComparisonKeepsTheRightPixels) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  struct Case {
    uint32_t func;
    bool below, equal, above;  // alpha 0x7F, 0x80, 0x81 against 0x80
  };
  const Case cases[] = {{1, false, false, false}, {2, true, false, false}, {3, false, true, false},
                        {4, true, true, false},   {5, false, false, true}, {6, true, false, true},
                        {7, false, true, true},   {8, true, true, true},   {0, true, true, true}};
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    Quad(0, 0, 8, 8, 0x7FFFFFFFu);
    Quad(8, 0, 16, 8, 0x80FFFFFFu);
    Quad(16, 0, 24, 8, 0x81FFFFFFu);
    const std::vector<uint8_t> pixels = ReadBack();
    EXPECT_EQ(Pixel(pixels, 2, 2), c.below ? 0x7FFFFFFFu : 0xFF000000u) << "function " << c.func;
    EXPECT_EQ(Pixel(pixels, 10, 2), c.equal ? 0x80FFFFFFu : 0xFF000000u) << "function " << c.func;
    EXPECT_EQ(Pixel(pixels, 18, 2), c.above ? 0x81FFFFFFu : 0xFF000000u) << "function " << c.func;
  }
  // Switching the test off again draws everything.
  device_->SetRenderState(D3DRS_ALPHAFUNC, 1);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(0, 0, 8, 8, 0x7FFFFFFFu);
  EXPECT_EQ(Pixel(ReadBack(), 2, 2), 0x7FFFFFFFu);
}

TEST_F(GLDeviceTest, StageOpsSelectTheTextureOrModulateIt) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  const uint8_t texel[] = {0x00, 0x00, 0xFF, 0x80};  // BGRA: red, alpha 0x80
  DeviceHandle texture = 0;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, false, kFormatA8R8G8B8, kPoolManaged, &texture), kDeviceOk);
  ASSERT_EQ(device_->WriteTexture(texture, 0, 0, 0, 1, 1, texel, 4), kDeviceOk);
  device_->SetTexture(0, texture);
  struct Case {
    uint32_t colour_op, alpha_op;
    uint32_t expected;
  };
  // Vertex colour: grey 0x80 with alpha 0x80; 0xFF x 0x80 / 255 rounds to 0x80, 0x80 x 0x80 to 0x40.
  const Case cases[] = {{2, 2, 0x80FF0000u}, {4, 2, 0x80800000u}, {2, 4, 0x40FF0000u}, {4, 4, 0x40800000u}};
  for (const Case& c : cases) {
    device_->SetTextureStageState(0, kStageColorOp, c.colour_op);
    device_->SetTextureStageState(0, kStageAlphaOp, c.alpha_op);
    device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    Quad(0, 0, 8, 8, 0x80808080u);
    const uint32_t got = Pixel(ReadBack(), 2, 2);
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), 1)
          << "ops " << c.colour_op << "/" << c.alpha_op << " byte " << shift / 8;
  }
  device_->SetTexture(0, 0);
  device_->Release(texture);
}

TEST_F(GLDeviceTest, TableAndVertexFogMixTowardsTheFogColour) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  auto set_float = [this](uint32_t state, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    device_->SetRenderState(state, bits);
  };
  device_->SetRenderState(D3DRS_FOGCOLOR, 0x000000FFu);  // blue
  // The room projection puts z = 0 at eye depth 16000, projected depth about one half.
  struct Case {
    uint32_t table, vertex;
    float start, end;
  };
  const Case cases[] = {{3, 0, 0.0f, 1.0f}, {0, 3, 0.0f, 32000.0f}};
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_FOGENABLE, 1);
    device_->SetRenderState(D3DRS_FOGTABLEMODE, c.table);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertex);
    set_float(D3DRS_FOGSTART, c.start);
    set_float(D3DRS_FOGEND, c.end);
    device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    const uint32_t got = Pixel(ReadBack(), 2, 2);
    EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), 0x80, 1) << "table " << c.table << " vertex " << c.vertex;
    EXPECT_EQ(got & 0xFF, 0xFFu);
  }
  device_->SetRenderState(D3DRS_FOGENABLE, 0);
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  Quad(0, 0, 8, 8, 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(ReadBack(), 2, 2), 0xFFFFFFFFu);
}

TEST_F(GLDeviceTest, RenderTargetsResolveIntoTheirTextures) {
  DeviceHandle texture = 0, surface = 0, level0 = 0;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, true, kFormatA8R8G8B8, kPoolDefault, &texture), kDeviceOk);
  ASSERT_EQ(device_->CreateRenderTarget(8, 8, kFormatA8R8G8B8, 4, &surface), kDeviceOk);
  ASSERT_EQ(device_->SetRenderTarget(0, surface), kDeviceOk);
  device_->Clear(kClearTarget, 0xFF00FF00u, 1.0f, 0);
  ASSERT_EQ(device_->GetSurfaceLevel(texture, &level0), kDeviceOk);
  ASSERT_EQ(device_->StretchRect(surface, level0), kDeviceOk);
  std::vector<uint8_t> out;
  ASSERT_EQ(device_->ReadPixels(level0, 7, 7, 1, 1, &out), kDeviceOk);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0xFF, 0, 0xFF}));
  ASSERT_EQ(device_->ReadPixels(surface, 0, 0, 1, 1, &out), kDeviceOk);  // multisampled: resolved to read
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0xFF, 0, 0xFF}));
  device_->SetRenderTarget(0, device_->BackBuffer());
  device_->Release(level0);
  device_->Release(surface);
  device_->Release(texture);
}

// Four areas of uneven size, colour and alpha, so that a flip, a shift or a
// lost alpha shows.
uint32_t PatternAt(int32_t x, int32_t y) {
  static const uint32_t kColours[4] = {0xFF2040A0u, 0x80102030u, 0x40C0B0A0u, 0xFF00FF00u};
  return kColours[(x >= 40 ? 1 : 0) + (y >= 16 ? 2 : 0)];
}

void FillPattern(IGraphicsDevice* device, DeviceHandle surface, int32_t w, int32_t h) {
  ASSERT_EQ(device->SetRenderTarget(0, surface), kDeviceOk);
  for (int32_t i = 0; i < 4; ++i) {
    DeviceViewport port;
    port.x = i % 2 ? 40 : 0;
    port.y = i / 2 ? 16 : 0;
    port.width = i % 2 ? w - 40 : 40;
    port.height = i / 2 ? h - 16 : 16;
    device->SetViewport(port);
    device->Clear(kClearTarget, PatternAt(port.x, port.y), 1.0f, 0);
  }
}

// The present's copy reaches the window the right way up: the back buffer's
// top row at the window's top, each pixel's colour as it is.
TEST_F(GLDeviceTest, ThePresentCopiesTheBackBufferToTheWindowUpright) {
  FillPattern(device_.get(), device_->BackBuffer(), kW, kH);
  device_->PrepareToPresent();
  std::vector<uint32_t> window(static_cast<size_t>(kW) * kH);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, window.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  int32_t wrong = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      // GL counts the window's rows from the bottom; its alpha may not be kept.
      const uint32_t shown = window[static_cast<size_t>(kH - 1 - y) * kW + x] & 0xFFFFFFu;
      if (shown != (PatternAt(x, y) & 0xFFFFFFu) && wrong++ == 0)
        ADD_FAILURE() << std::hex << "window at " << std::dec << x << "," << y << ": " << std::hex << shown;
    }
  EXPECT_EQ(wrong, 0);
}

std::vector<uint32_t> ReadAll(IGraphicsDevice* device, DeviceHandle surface, int32_t w, int32_t h) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(device->ReadPixels(surface, 0, 0, w, h, &bytes), kDeviceOk);
  std::vector<uint32_t> pixels(bytes.size() / 4);
  if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
  return pixels;
}

// The copy of a surface to the back buffer is made late, or never; whatever
// comes after it, every surface must read back as if it had been made at once.
TEST_F(GLDeviceTest, AScreenCopyToTheBackBufferReadsAsIfMadeAtOnce) {
  using Picture = std::function<uint32_t(int32_t, int32_t)>;
  const Picture pattern = PatternAt;
  const auto with_square = [](uint32_t colour) {
    return Picture([colour](int32_t x, int32_t y) {
      return x >= 10 && x < 20 && y >= 10 && y < 20 ? colour : PatternAt(x, y);
    });
  };
  const auto solid = [](uint32_t colour) { return Picture([colour](int32_t, int32_t) { return colour; }); };
  struct Surfaces {
    DeviceHandle texture, source, other;
  };
  struct Case {
    const char* name;
    std::function<void(const Surfaces&)> act;
    Picture back, source;  // no source picture: it was released
  };
  const Case cases[] = {
      {"nothing", [](const Surfaces&) {}, pattern, pattern},
      {"a draw on the back buffer",
       [this](const Surfaces&) {
         device_->SetRenderTarget(0, device_->BackBuffer());
         Quad(10, 10, 20, 20, 0xFFFF0000u);
       },
       with_square(0xFFFF0000u), pattern},
      {"a depth clear of the back buffer",
       [this](const Surfaces&) {
         device_->SetRenderTarget(0, device_->BackBuffer());
         device_->Clear(kClearZBuffer | kClearStencil, 0, 1.0f, 0);
       },
       pattern, pattern},
      {"a whole clear of the source",
       [this](const Surfaces& s) {
         device_->SetRenderTarget(0, s.source);
         device_->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);
       },
       pattern, solid(0xFF0000FFu)},
      {"a clear of part of the source",
       [this](const Surfaces& s) {
         device_->SetRenderTarget(0, s.source);
         DeviceViewport port;
         port.x = port.y = 10;
         port.width = port.height = 10;
         device_->SetViewport(port);
         device_->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);
       },
       pattern, with_square(0xFF0000FFu)},
      {"a draw on the source",
       [this](const Surfaces& s) {
         device_->SetRenderTarget(0, s.source);
         Quad(10, 10, 20, 20, 0xFFFF0000u);
       },
       pattern, with_square(0xFFFF0000u)},
      {"a write to the source's texture",
       [this](const Surfaces& s) {
         std::vector<uint8_t> white(10 * 10 * 4, 0xFF);
         ASSERT_EQ(device_->WriteTexture(s.texture, 0, 10, 10, 10, 10, white.data(), 40), kDeviceOk);
       },
       pattern, with_square(0xFFFFFFFFu)},
      {"part of the back buffer copied onto the source",
       [this](const Surfaces& s) {
         ASSERT_EQ(device_->StretchRectPart(device_->BackBuffer(), {40, 16, 10, 10}, s.source, {10, 10, 10, 10}),
                   kDeviceOk);
       },
       pattern, with_square(PatternAt(40, 16))},
      {"a smaller surface stretched over the back buffer, then the source cleared",
       [this](const Surfaces& s) {
         ASSERT_EQ(device_->StretchRect(s.other, device_->BackBuffer()), kDeviceOk);
         device_->SetRenderTarget(0, s.source);
         device_->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);
       },
       solid(0xFF00FF00u), solid(0xFF0000FFu)},
      {"two presents, then the source cleared",
       [this](const Surfaces& s) {
         ASSERT_EQ(device_->Present(), kDeviceOk);
         ASSERT_EQ(device_->Present(), kDeviceOk);
         device_->SetRenderTarget(0, s.source);
         device_->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);
       },
       pattern, solid(0xFF0000FFu)},
      {"the source released",
       [this](const Surfaces& s) {
         device_->SetRenderTarget(0, device_->BackBuffer());
         device_->Release(s.source);
         device_->Release(s.texture);
       },
       pattern, nullptr},
  };
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surfaces s{};
    ASSERT_EQ(device_->CreateTexture(kW, kH, 1, true, kFormatA8R8G8B8, kPoolDefault, &s.texture), kDeviceOk);
    ASSERT_EQ(device_->GetSurfaceLevel(s.texture, &s.source), kDeviceOk);
    // Half the size: copied over the back buffer it is stretched.
    ASSERT_EQ(device_->CreateRenderTarget(kW / 2, kH / 2, kFormatA8R8G8B8, 0, &s.other), kDeviceOk);
    ASSERT_EQ(device_->SetRenderTarget(0, s.other), kDeviceOk);
    device_->Clear(kClearTarget, 0xFF00FF00u, 1.0f, 0);
    ASSERT_EQ(device_->SetRenderTarget(0, device_->BackBuffer()), kDeviceOk);
    device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    FillPattern(device_.get(), s.source, kW, kH);
    ASSERT_EQ(device_->StretchRect(s.source, device_->BackBuffer()), kDeviceOk);
    c.act(s);
    const std::vector<uint32_t> back = ReadAll(device_.get(), device_->BackBuffer(), kW, kH);
    std::vector<uint32_t> source;
    if (c.source) source = ReadAll(device_.get(), s.source, kW, kH);
    ASSERT_EQ(back.size(), static_cast<size_t>(kW * kH));
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        ASSERT_EQ(back[y * kW + x], c.back(x, y)) << std::hex << "back buffer at " << std::dec << x << "," << y;
        if (c.source) {
          ASSERT_EQ(source[y * kW + x], c.source(x, y)) << std::hex << "source at " << std::dec << x << "," << y;
        }
      }
    device_->SetRenderTarget(0, device_->BackBuffer());
    device_->Release(s.other);
    if (c.source) {
      device_->Release(s.source);
      device_->Release(s.texture);
    }
  }
}

// A quad whose every vertex has alpha 0 over a known picture: where blending
// weighs the source by that alpha, the picture stays exactly as it was; every
// state that makes the draw change pixels (or depth) shows its own result.
TEST_F(GLDeviceTest, ADrawOfAlphaZeroChangesExactlyWhatItsStatesSay) {
  constexpr uint32_t kSource = 0x00E0C0A0u;  // alpha 0
  constexpr uint32_t kTexel = 0xFF336699u;
  constexpr uint32_t kRed = 0xFFFF0000u;
  DeviceHandle texture = 0;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, false, kFormatA8R8G8B8, kPoolManaged, &texture), kDeviceOk);
  const std::vector<uint32_t> texels(4, kTexel);
  ASSERT_EQ(device_->WriteTexture(texture, 0, 0, 0, 2, 2, reinterpret_cast<const uint8_t*>(texels.data()), 8),
            kDeviceOk);
  const auto channel_min = [](uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= std::min((a >> shift) & 0xFF, (b >> shift) & 0xFF) << shift;
    return out;
  };
  struct Case {
    const char* name;
    uint32_t src, dst, op;     // blending; op 0: blending off
    bool textured, texture_alpha_alone, depth_written;
    std::function<uint32_t(uint32_t)> inside;  // the pixel inside the quad, from the picture's
  };
  const auto same = [](uint32_t p) { return p; };
  const Case cases[] = {
      {"source alpha over the target", 5, 6, 1, false, false, false, same},
      {"source alpha added to the target", 5, 2, 1, false, false, false, same},
      {"both source alphas", 12, 1, 1, false, false, false, same},
      {"a texture modulated by the vertices' alpha", 5, 6, 1, true, false, false, same},
      {"a texture whose own alpha is taken", 5, 6, 1, true, true, false, [&](uint32_t) { return kTexel; }},
      {"the smaller of source and target", 5, 6, 4, false, false, false,
       [&](uint32_t p) { return channel_min(kSource, p); }},
      {"blending off", 5, 6, 0, false, false, false, [&](uint32_t) { return kSource; }},
      // The quad writes its depth, which keeps a later red quad off its pixels.
      {"depth written", 5, 6, 1, false, false, true, same},
  };
  SetRoomProjection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillPattern(device_.get(), device_->BackBuffer(), kW, kH);
    device_->SetViewport(DeviceViewport{0, 0, kW, kH, 0.0f, 1.0f});
    device_->Clear(kClearZBuffer, 0, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.op != 0);
    device_->SetRenderState(D3DRS_SRCBLEND, c.src);
    device_->SetRenderState(D3DRS_DESTBLEND, c.dst);
    device_->SetRenderState(D3DRS_BLENDOP, c.op != 0 ? c.op : 1);
    device_->SetRenderState(D3DRS_ZENABLE, c.depth_written);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, c.depth_written);
    device_->SetRenderState(D3DRS_ZFUNC, 2);  // less: an equal depth is kept off
    const uint32_t op = c.texture_alpha_alone ? kStageOpSelectArg1 : kStageOpModulate;
    device_->SetTextureStageState(0, kStageColorOp, op);
    device_->SetTextureStageState(0, kStageAlphaOp, op);
    device_->SetTexture(0, c.textured ? texture : 0);
    Quad(10, 10, 30, 30, kSource);
    device_->SetTexture(0, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    if (c.depth_written) Quad(0, 0, kW, kH, kRed);
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    const std::vector<uint8_t> pixels = ReadBack();
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
        const uint32_t outside = c.depth_written ? kRed : PatternAt(x, y);
        ASSERT_EQ(Pixel(pixels, x, y), inside ? c.inside(PatternAt(x, y)) : outside)
            << std::hex << "pixel " << std::dec << x << "," << y;
      }
  }
  device_->Release(texture);
}

// Long lists reach the renderer in pieces: every primitive is still drawn,
// where it belongs, and in order.
TEST_F(GLDeviceTest, LongListsDrawEveryTriangleInOrder) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  // A one-pixel quad of its own colour on every pixel: 18432 vertices.
  std::vector<Vertex> cells;
  const auto colour_of = [](int32_t x, int32_t y) {
    return 0xFF000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x * y & 0xFF);
  };
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const float x0 = static_cast<float>(x), y0 = static_cast<float>(y), x1 = x0 + 1, y1 = y0 + 1;
      const uint32_t c = colour_of(x, y);
      for (const auto& [vx, vy] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}})
        cells.push_back({vx, vy, 0, c, 0, 0});
    }
  ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(cells.size() / 3), cells.data(),
                                     sizeof(Vertex), kFvfXYZ | kFvfDiffuse | kFvfTex1),
            kDeviceOk);
  std::vector<uint32_t> pixels = ReadAll(device_.get(), device_->BackBuffer(), kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(pixels[y * kW + x], colour_of(x, y)) << x << "," << y;
  // 101 whole-target quads of different colours, 606 vertices: the last one shows.
  std::vector<Vertex> layers;
  for (uint32_t i = 0; i <= 100; ++i) {
    const uint32_t c = 0xFF000000u | i * 0x020301u;
    const float w = kW, h = kH;
    for (const auto& [vx, vy] : {std::pair{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, 0.0f}, {w, h}, {0.0f, h}})
      layers.push_back({vx, vy, 0, c, 0, 0});
  }
  ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(layers.size() / 3), layers.data(),
                                     sizeof(Vertex), kFvfXYZ | kFvfDiffuse | kFvfTex1),
            kDeviceOk);
  pixels = ReadAll(device_.get(), device_->BackBuffer(), kW, kH);
  for (int32_t i : {0, kW * kH / 2 + 7, kW * kH - 1}) EXPECT_EQ(pixels[i], 0xFF000000u | 100u * 0x020301u) << i;
}

// 2D drawing has w = 1 at every vertex and skips perspective correction; a
// perspective projection must still map the texture perspective-correct.
// A quad from (-1, z 1) to (1, z 3), half red and half blue: its middle, x 0
// at z 2, lies on the screen's centre column, where a plain interpolation
// across the screen would put it a third of the way from the left.
TEST_F(GLDeviceTest, APerspectiveProjectionMapsTexturesPerspectiveCorrect) {
  const uint8_t texels[] = {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF};  // red, blue
  DeviceHandle texture = 0;
  ASSERT_EQ(device_->CreateTexture(2, 1, 1, false, kFormatA8R8G8B8, kPoolManaged, &texture), kDeviceOk);
  ASSERT_EQ(device_->WriteTexture(texture, 0, 0, 0, 2, 1, texels, 8), kDeviceOk);
  device_->SetTexture(0, texture);
  D3DState_SetStageBlend(true);
  // x and y over z, z from near 1 to far 10 into 0 to w.
  DeviceMatrix projection{};
  projection.m[0] = projection.m[5] = 1.0f;
  projection.m[10] = 10.0f / 9.0f;
  projection.m[11] = 1.0f;
  projection.m[14] = -10.0f / 9.0f;
  device_->SetTransform(kTransformWorld, Identity());
  device_->SetTransform(kTransformView, Identity());
  device_->SetTransform(kTransformProjection, projection);
  const Vertex quad[4] = {{-1, -0.5f, 1, 0xFFFFFFFFu, 0, 0}, {1, -0.5f, 3, 0xFFFFFFFFu, 1, 0},
                          {-1, 0.5f, 1, 0xFFFFFFFFu, 0, 1}, {1, 0.5f, 3, 0xFFFFFFFFu, 1, 1}};
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleStrip, 2, quad, sizeof(Vertex), kFvfXYZ | kFvfDiffuse | kFvfTex1),
            kDeviceOk);
  const std::vector<uint8_t> pixels = ReadBack();
  EXPECT_EQ(Pixel(pixels, kW / 2 - 4, kH / 2), 0xFFFF0000u);
  EXPECT_EQ(Pixel(pixels, kW / 2 + 4, kH / 2), 0xFF0000FFu);
  EXPECT_EQ(Pixel(pixels, kW / 3 + 2, kH / 2), 0xFFFF0000u);
  device_->SetTexture(0, 0);
  device_->Release(texture);
}

// Long frames reach the renderer's threads in parts as they are drawn: layers
// blended over each other in a few long calls, the parts ending anywhere,
// leave a surface exactly like the same layers drawn one at a time, each
// waited for; and that surface, drawn at once as a texture, shows whole.
TEST_F(GLDeviceTest, BlendedLayersDrawnInLongCallsMatchLayersDrawnOneByOne) {
  SetRoomProjection();
  D3DState_SetStageBlend(false);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device_->SetRenderState(D3DRS_SRCBLEND, 5);
  device_->SetRenderState(D3DRS_DESTBLEND, 6);
  // Each layer covers the target in 2 x 2 cells (4608 vertices), faint
  // enough that the first still shows through the last; 5 layers are 23040
  // vertices.
  constexpr int32_t kLayers = 5, kCell = 2;
  const auto layer = [](int32_t i) {
    static const uint32_t kColours[kLayers] = {0x20FF0000u, 0x2800FF00u, 0x300000FFu, 0x38FFFFFFu, 0x40000000u};
    std::vector<Vertex> v;
    for (int32_t y = 0; y < kH; y += kCell)
      for (int32_t x = 0; x < kW; x += kCell) {
        const float x0 = static_cast<float>(x), y0 = static_cast<float>(y), x1 = x0 + kCell, y1 = y0 + kCell;
        for (const auto& [vx, vy] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}})
          v.push_back({vx, vy, 0, kColours[i], 0, 0});
      }
    return v;
  };
  DeviceHandle textures[2] = {}, surfaces[2] = {};
  for (int32_t k = 0; k < 2; ++k) {
    ASSERT_EQ(device_->CreateTexture(kW, kH, 1, true, kFormatA8R8G8B8, kPoolDefault, &textures[k]), kDeviceOk);
    ASSERT_EQ(device_->GetSurfaceLevel(textures[k], &surfaces[k]), kDeviceOk);
    ASSERT_EQ(device_->SetRenderTarget(0, surfaces[k]), kDeviceOk);
    device_->Clear(kClearTarget, 0xFF204060u, 1.0f, 0);
  }
  // One by one, read back after each layer.
  ASSERT_EQ(device_->SetRenderTarget(0, surfaces[0]), kDeviceOk);
  for (int32_t i = 0; i < kLayers; ++i) {
    const std::vector<Vertex> v = layer(i);
    ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(Vertex),
                                       kFvfXYZ | kFvfDiffuse | kFvfTex1),
              kDeviceOk);
    ReadAll(device_.get(), surfaces[0], kW, kH);
  }
  const std::vector<uint32_t> expected = ReadAll(device_.get(), surfaces[0], kW, kH);
  // The same layers in calls of 1, 2, 3, ... layers.
  ASSERT_EQ(device_->SetRenderTarget(0, surfaces[1]), kDeviceOk);
  for (int32_t first = 0, n = 1; first < kLayers; first += n, ++n) {
    std::vector<Vertex> v;
    for (int32_t i = first; i < std::min(first + n, kLayers); ++i) {
      const std::vector<Vertex> one = layer(i);
      v.insert(v.end(), one.begin(), one.end());
    }
    ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(Vertex),
                                       kFvfXYZ | kFvfDiffuse | kFvfTex1),
              kDeviceOk);
  }
  // Drawn onto the back buffer as a texture, texel for pixel, without blending.
  ASSERT_EQ(device_->SetRenderTarget(0, device_->BackBuffer()), kDeviceOk);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  device_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  device_->SetTexture(0, textures[1]);
  D3DState_SetStageBlend(true);
  Quad(0, 0, kW, kH, 0xFFFFFFFFu);
  device_->SetTexture(0, 0);
  const std::vector<uint32_t> long_calls = ReadAll(device_.get(), surfaces[1], kW, kH);
  const std::vector<uint32_t> shown = ReadAll(device_.get(), device_->BackBuffer(), kW, kH);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kW * kH));
  EXPECT_NE(expected[0], 0xFF204060u);
  for (int32_t p = 0; p < kW * kH; ++p) {
    ASSERT_EQ(long_calls[p], expected[p]) << std::hex << "surface at " << std::dec << p % kW << "," << p / kW;
    ASSERT_EQ(shown[p], expected[p]) << std::hex << "back buffer at " << std::dec << p % kW << "," << p / kW;
  }
  for (int32_t k = 0; k < 2; ++k) {
    device_->Release(surfaces[k]);
    device_->Release(textures[k]);
  }
}

TEST(GLRunnerTest, TheServiceOpensItsWindowAndPresentsTheScreen) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  GraphicsService service;
  ASSERT_TRUE(service.CreateWindow(80, 60));
  ASSERT_TRUE(service.InitDevice(80, 60, kWindowKeepAspect));
  EXPECT_STREQ(HostDevice().Name(), "opengl");
  Window_SetColour(0x0000FF);  // red around the image
  for (int frame = 0; frame < 2; ++frame) {
    service.BeginFrame();
    HostDevice().Clear(kClearTarget, 0xFF2040A0u, 1.0f, 0);  // into the screen texture
    EXPECT_EQ(Graphics_GetPixel(3, 4), 0xA04020u);  // 0xBBGGRR
    service.EndFrame(true);
  }
  std::vector<uint8_t> back;
  ASSERT_EQ(HostDevice().ReadPixels(HostDevice().BackBuffer(), 0, 0, 80, 60, &back), kDeviceOk);
  for (int32_t i : {0, 80 * 30 + 40, 80 * 60 - 1}) {
    uint32_t p;
    std::memcpy(&p, &back[static_cast<size_t>(i) * 4], 4);
    EXPECT_EQ(p, 0xFF2040A0u) << "pixel " << i;
  }
  service.Release();
}

// The copied and the drawn blit give the back buffer exactly the screen's pixels.
TEST(GLRunnerTest, TheBackBufferHoldsTheScreenWhetherCopiedOrDrawn) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  GraphicsService service;
  ASSERT_TRUE(service.CreateWindow(80, 60));
  ASSERT_TRUE(service.InitDevice(80, 60, 0));
  for (const bool drawn : {false, true}) {
    service.BeginFrame();
    // Four areas of different colours and alphas, so a flip, a shift or a
    // lost alpha shows.
    const uint32_t colours[4] = {0xFF2040A0u, 0x80102030u, 0x40C0B0A0u, 0xFF00FF00u};
    for (int32_t i = 0; i < 4; ++i) {
      DeviceViewport port;
      port.x = (i % 2) * 50;
      port.y = (i / 2) * 20;
      port.width = i % 2 ? 30 : 50;
      port.height = i / 2 ? 40 : 20;
      HostDevice().SetViewport(port);
      HostDevice().Clear(kClearTarget, colours[i], 1.0f, 0);
    }
    // An alpha test that passes everything: the same picture, but no copy.
    D3DState_Set(D3DRS_ALPHAFUNC, 8);
    D3DState_Set(D3DRS_ALPHATESTENABLE, drawn ? 1 : 0);
    std::vector<uint8_t> screen, back;
    ASSERT_EQ(HostDevice().ReadPixels(Display_State().screen->surface, 0, 0, 80, 60, &screen), kDeviceOk);
    service.EndFrame(true);
    D3DState_Set(D3DRS_ALPHATESTENABLE, 0);
    ASSERT_EQ(HostDevice().ReadPixels(HostDevice().BackBuffer(), 0, 0, 80, 60, &back), kDeviceOk);
    EXPECT_EQ(back, screen) << (drawn ? "drawn" : "copied");
    uint32_t corner;
    std::memcpy(&corner, &back[(59 * 80 + 79) * 4], 4);
    EXPECT_EQ(corner, 0xFF00FF00u) << (drawn ? "drawn" : "copied");
  }
  service.Release();
}

// What a frame presents stays in the back buffer through the next frame's
// drawing on the screen, and through a second present with nothing drawn.
TEST(GLRunnerTest, EachPresentedFrameStaysInTheBackBufferUntilTheNextOne) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  GraphicsService service;
  ASSERT_TRUE(service.CreateWindow(80, 60));
  ASSERT_TRUE(service.InitDevice(80, 60, 0));
  IGraphicsDevice* device = &HostDevice();
  const auto back_at = [device](int32_t x, int32_t y) {
    std::vector<uint8_t> out;
    EXPECT_EQ(device->ReadPixels(device->BackBuffer(), x, y, 1, 1, &out), kDeviceOk);
    uint32_t p = 0;
    if (out.size() == 4) std::memcpy(&p, out.data(), 4);
    return p;
  };
  service.BeginFrame();
  FillPattern(device, Display_State().screen->surface, 80, 60);
  service.EndFrame(true);
  service.BeginFrame();
  device->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);  // the whole screen
  EXPECT_EQ(Graphics_GetPixel(5, 5), 0xFF0000u);       // 0xBBGGRR
  for (const auto& [x, y] : {std::pair{0, 0}, {79, 0}, {0, 59}, {79, 59}, {40, 16}})
    EXPECT_EQ(back_at(x, y), PatternAt(x, y)) << "during the next frame, at " << x << "," << y;
  service.EndFrame(true);
  EXPECT_EQ(back_at(79, 59), 0xFF0000FFu);
  service.EndFrame(true);  // a present with no frame
  EXPECT_EQ(back_at(79, 59), 0xFF0000FFu);
  EXPECT_EQ(Graphics_GetPixel(79, 59), 0xFF0000u);
  service.Release();
}

}  // namespace
