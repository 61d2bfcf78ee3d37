// The lit and fogged variant of the GL device's shader, on SDL's offscreen
// driver and Mesa's software renderer, against a small reference of the
// original platform's lighting and fog formulas, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Graphics/Batcher.h"
#include "Graphics/D3DState.h"
#include "Graphics/Display.h"
#include "Graphics/Light.h"
#include "Host/SDL/SDLHost.h"
#include "OffscreenGL.h"

namespace {

// Cells of 4 pixels divide the target into 16 x 12, giving 192 separately checked points in one
// draw.
constexpr int32_t kW = 64, kH = 48, kCell = 4;

struct Rgb {
  double r, g, b;
};

// ---- The reference ----

struct RefLight {
  bool point;
  double x, y, z;  // a point light's position, or the direction the light travels
  // Lit reads the range only for point lights, so directional lights leave it at 0.
  double range;
  Rgb colour;
};

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Vertex lighting with a white material (diffuse and ambient 1, emissive 0),
// the vertex colour as the diffuse source, no specular.
Rgb Lit(double px, double py, double pz, double nx, double ny, double nz, Rgb diffuse, Rgb ambient,
        const std::vector<RefLight>& lights) {
  // The normal must not have length zero. The tests that use this function keep nz at -1.
  const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
  nx /= nl, ny /= nl, nz /= nl;
  // Ambient light is added once and is not multiplied by the vertex colour, because the material's
  // own ambient is white.
  Rgb c = ambient;
  for (const RefLight& l : lights) {
    double lx, ly, lz, atten = 1;
    if (l.point) {
      lx = l.x - px, ly = l.y - py, lz = l.z - pz;
      const double d = std::sqrt(lx * lx + ly * ly + lz * lz);
      // A light beyond its range adds nothing, so the brightness drops at the edge from half to
      // zero.
      if (d > l.range) continue;
      lx /= d, ly /= d, lz /= d;
      // The factor is 1 at the light and 0.5 at its range. A distance of 30 with a range of 60
      // gives 1 / 1.5, about 0.67.
      atten = 1 / (1 + d / l.range);
    } else {
      const double len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
      // The stored direction leads away from the light, while the dot product needs the way
      // towards it.
      lx = -l.x / len, ly = -l.y / len, lz = -l.z / len;
    }
    // A surface turned away from the light has a negative dot product and must not darken the sum.
    const double k = atten * std::max(0.0, nx * lx + ny * ly + nz * lz);
    c.r += k * diffuse.r * l.colour.r;
    c.g += k * diffuse.g * l.colour.g;
    c.b += k * diffuse.b * l.colour.b;
  }
  return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
}

// Linear fog: the factor of the surface's own colour at depth d.
double FogFactor(double d, double start, double end) { return Clamp01((end - d) / (end - start)); }

// ---- The device ----

struct Vertex {
  // The order of the fields has to match the vertex format passed with them: position, normal,
  // colour, one pair of texture coordinates. The struct's size is used as the stride.
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};

DeviceMatrix Identity() {
  DeviceMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// Render states are 32-bit integers, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class GLLightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenOffscreenDevice(kW, kH, &host_, &device_));
    HostDevice_Set(device_.get());
  }
  void TearDown() override {
    // The global pointer is cleared before the device goes, and the device goes before the host it
    // was opened with.
    HostDevice_Set(nullptr);
    device_.reset();
    host_.reset();
  }
  void States(bool lighting, bool fog) {
    // The depth test is off and cull mode 1 draws both sides, so neither can drop a test
    // primitive.
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    device_->SetRenderState(D3DRS_CULLMODE, 1);
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    device_->SetRenderState(D3DRS_LIGHTING, lighting ? 1 : 0);
    device_->SetRenderState(D3DRS_FOGENABLE, fog ? 1 : 0);
    // Both operations pass a single argument through, so the texture stage does not combine
    // colours and disturb the comparison.
    device_->SetTextureStageState(0, kStageColorOp, kStageOpSelectArg1);
    device_->SetTextureStageState(0, kStageAlphaOp, kStageOpSelectArg1);
  }
  // The room projection of 2D drawing: room pixels, z from -16000 to 16000.
  void RoomProjection() {
    DeviceMatrix view = Identity();
    view.m[12] = -kW / 2.0f;
    view.m[13] = -kH / 2.0f;
    // Moves z from -16000..16000 to 0..32000. The projection below then maps 1..32000 to a depth
    // of 0..1.
    view.m[14] = 16000.0f;
    DeviceMatrix projection{};
    projection.m[0] = 2.0f / kW;
    projection.m[5] = 2.0f / -kH;
    projection.m[10] = 1.0f / (32000.0f - 1.0f);
    projection.m[14] = 1.0f / (1.0f - 32000.0f);
    projection.m[15] = 1.0f;
    // Clip space is 2 units wide, so 1 / kW is half a pixel. The shift follows the Direct3D 9 rule
    // that pixel centres lie on whole coordinates.
    projection.m[12] -= 1.0f / kW;
    projection.m[13] += 1.0f / kH;
    device_->SetTransform(kTransformWorld, Identity());
    device_->SetTransform(kTransformView, view);
    device_->SetTransform(kTransformProjection, projection);
  }
  // A perspective projection, w = eye z, screen x and y = eye x / z and -eye y / z.
  void PerspectiveProjection(float n, float f) {
    DeviceMatrix projection{};
    projection.m[0] = 1.0f;
    projection.m[5] = -1.0f;
    // Together with element 14 this gives depth 0 at n and 1 at f after the division by w. Element
    // 11 copies the eye's z into w.
    projection.m[10] = f / (f - n);
    projection.m[11] = 1.0f;
    projection.m[14] = -n * f / (f - n);
    device_->SetTransform(kTransformWorld, Identity());
    device_->SetTransform(kTransformView, Identity());
    device_->SetTransform(kTransformProjection, projection);
  }
  void Points(const std::vector<Vertex>& v) {
    ASSERT_EQ(device_->DrawPrimitiveUP(kPrimPointList, static_cast<uint32_t>(v.size()), v.data(), sizeof(Vertex),
                                       kFvfXYZ | kFvfNormal | kFvfDiffuse | kFvfTex1),
              kDeviceOk);
  }
  std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> out;
    EXPECT_EQ(device_->ReadPixels(device_->BackBuffer(), 0, 0, kW, kH, &out), kDeviceOk);
    return out;
  }
  // The one drawn (opaque) pixel in the cell at (cx, cy); false when there is not exactly one.
  static bool CellPixel(const std::vector<uint8_t>& px, int cx, int cy, uint32_t* out) {
    // Targets are cleared with alpha 0, so an alpha of 0xFF marks a drawn pixel. Counting them
    // also catches a point that spread over two pixels or landed in a neighbouring cell.
    int found = 0;
    for (int y = cy * kCell; y < (cy + 1) * kCell; ++y)
      for (int x = cx * kCell; x < (cx + 1) * kCell; ++x) {
        uint32_t p;
        std::memcpy(&p, &px[(static_cast<size_t>(y) * kW + x) * 4], 4);
        if ((p >> 24) == 0xFF) {
          *out = p;
          ++found;
        }
      }
    return found == 1;
  }
  static void ExpectNear(uint32_t pixel, Rgb want, const char* what, int cx, int cy) {
    // Pixels are read as 0xAARRGGBB. One step of 255 is allowed per channel for rounding.
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    EXPECT_NEAR(r, want.r * 255, 1.0) << what << " red at cell " << cx << "," << cy;
    EXPECT_NEAR(g, want.g * 255, 1.0) << what << " green at cell " << cx << "," << cy;
    EXPECT_NEAR(b, want.b * 255, 1.0) << what << " blue at cell " << cx << "," << cy;
  }

  std::unique_ptr<IDisplayHost> host_;
  std::unique_ptr<IGraphicsDevice> device_;
};

// The components must lie within 0 to 255; a larger one would spill into the channel above it.
uint32_t Argb(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

TEST_F(GLLightingTest, LitPointsMatchTheLightingFormulas) {
  // Ambient 0x203040 in script order (red 0x40, green 0x30, blue 0x20).
  Light_StoreAmbient(0x203040);
  Light_StoreDirection(0, 1, 2, 3, 0x80C0FF);  // red 255, green 192, blue 128
  Light_StorePoint(1, 20, 10, -30, 60, 0xFFFFFF);
  Light_StorePoint(2, 60, 40, -5, 15, 0x0000FF);  // reaches only the cells near it
  Light_StoreDirection(3, 0, 0, 1, 0xFFFFFF);     // defined, never enabled
  Light_StoreEnable(0, true);
  Light_StoreEnable(1, true);
  Light_StoreEnable(2, true);
  States(true, false);
  RoomProjection();
  device_->Clear(kClearTarget, 0x00000000u, 1.0f, 0);
  std::vector<Vertex> points;
  // Repeats the lights stored above with their script colours turned round by hand. Light 3 is
  // left out on purpose: if a light that is not enabled contributed, the pixels would no longer
  // match.
  std::vector<RefLight> lights = {{false, 1, 2, 3, 0, {1, 192 / 255.0, 128 / 255.0}},
                                  {true, 20, 10, -30, 60, {1, 1, 1}},
                                  {true, 60, 40, -5, 15, {1, 0, 0}}};
  const Rgb ambient = {0x40 / 255.0, 0x30 / 255.0, 0x20 / 255.0};
  struct Expect {
    int cx, cy;
    Rgb colour;
  };
  std::vector<Expect> expected;
  for (int cy = 0; cy < kH / kCell; ++cy)
    for (int cx = 0; cx < kW / kCell; ++cx) {
      // The offset keeps the point away from the cell's borders. The depth varies between -5 and
      // 5, so distances to the point lights differ from cell to cell.
      const float x = cx * kCell + 1.5f, y = cy * kCell + 1.5f, z = static_cast<float>((cx * 7 + cy * 3) % 11) - 5;
      // The normals fan out from the middle of the grid and are mostly not of length 1, so the
      // shader has to normalise them. A constant nz of -1 keeps them from being zero.
      const float nx = (cx - 8) / 8.0f, ny = (cy - 6) / 6.0f, nz = -1.0f;
      const int r = (cx * 37) % 256, g = (cy * 53) % 256, b = 200;
      points.push_back({x, y, z, nx, ny, nz, Argb(r, g, b), 0, 0});
      expected.push_back({cx, cy, Lit(x, y, z, nx, ny, nz, {r / 255.0, g / 255.0, b / 255.0}, ambient, lights)});
    }
  Points(points);
  const std::vector<uint8_t> px = ReadBack();
  for (const Expect& e : expected) {
    uint32_t p = 0;
    ASSERT_TRUE(CellPixel(px, e.cx, e.cy, &p)) << "cell " << e.cx << "," << e.cy;
    ExpectNear(p, e.colour, "lit", e.cx, e.cy);
  }
}

TEST_F(GLLightingTest, ALitFlatQuadTakesOneColourAndUnlitDrawingIsUntouched) {
  Light_StoreAmbient(0x000000);
  Light_StoreDirection(0, 0, 0, 1, 0xFFFFFF);  // straight into the screen, onto a quad facing the eye
  Light_StoreEnable(0, true);
  RoomProjection();
  const uint32_t colour = Argb(200, 100, 50);
  // The normals have length 2. Without normalising, the blue of 50 would come out as 100.
  const Vertex quad[4] = {{8, 8, 0, 0, 0, -2, colour, 0, 0},
                          {40, 8, 0, 0, 0, -2, colour, 0, 0},
                          {8, 40, 0, 0, 0, -2, colour, 0, 0},
                          {40, 40, 0, 0, 0, -2, colour, 0, 0}};
  // With no ambient light and white light falling straight on the quad, the lit result equals the
  // vertex colour, so both rounds expect the same pixels.
  for (bool lighting : {true, false}) {
    States(lighting, false);
    device_->Clear(kClearTarget, 0x00000000u, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleStrip, 2, quad, sizeof(Vertex),
                                       kFvfXYZ | kFvfNormal | kFvfDiffuse | kFvfTex1),
              kDeviceOk);
    const std::vector<uint8_t> px = ReadBack();
    // Stays two pixels inside the quad's edges at 8 and 40, so edge rules do not matter.
    for (int y = 10; y < 38; ++y)
      for (int x = 10; x < 38; ++x) {
        uint32_t p;
        std::memcpy(&p, &px[(static_cast<size_t>(y) * kW + x) * 4], 4);
        // Lit: the normal is normalised, so the light gives the full vertex colour.
        ASSERT_EQ(p, colour) << "lighting " << lighting << " at " << x << "," << y;
      }
  }
  // Lighting on without a material: black and transparent (the material's diffuse alpha), as the original device
  // gives it.
  device_->SetMaterial(DeviceMaterial{});
  States(true, false);
  const Vertex plain[4] = {{8, 8, 0, 0, 0, -1, colour, 0, 0}, {40, 8, 0, 0, 0, -1, colour, 0, 0},
                           {8, 40, 0, 0, 0, -1, colour, 0, 0}, {40, 40, 0, 0, 0, -1, colour, 0, 0}};
  // Clears to an opaque colour other than black, so the zero pixel read below can only come from
  // the quad.
  device_->Clear(kClearTarget, 0xFF102030u, 1.0f, 0);
  ASSERT_EQ(device_->DrawPrimitiveUP(kPrimTriangleStrip, 2, plain, sizeof(Vertex), kFvfXYZ | kFvfNormal | kFvfTex1),
            kDeviceOk);
  const std::vector<uint8_t> px = ReadBack();
  uint32_t p;
  std::memcpy(&p, &px[(static_cast<size_t>(20) * kW + 20) * 4], 4);
  EXPECT_EQ(p, 0x00000000u);
}

TEST_F(GLLightingTest, TableFogByEyeDepthUnderAPerspectiveProjection) {
  States(false, true);
  const float start = 100, end = 500;
  // Table fog mode 3 is linear, the case FogFactor describes.
  device_->SetRenderState(D3DRS_FOGTABLEMODE, 3);
  device_->SetRenderState(D3DRS_FOGCOLOR, Argb(0, 128, 255));
  device_->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
  device_->SetRenderState(D3DRS_FOGEND, FloatBits(end));
  PerspectiveProjection(1, 1000);
  device_->Clear(kClearTarget, 0x00000000u, 1.0f, 0);
  std::vector<Vertex> points;
  std::vector<std::pair<std::pair<int, int>, Rgb>> expected;
  const Rgb fog = {0, 128 / 255.0, 1};
  for (int cy = 0; cy < kH / kCell; ++cy)
    for (int cx = 0; cx < kW / kCell; ++cx) {
      // Depths run from 50 up to at most 647, so the points lie before, within and behind the fog.
      // Cell (0, 0) at 50 keeps its colour, cell (2, 0) at 236 has a factor of 264 / 400 = 0.66,
      // and cell (5, 0) at 515 is all fog.
      const float depth = 50.0f + static_cast<float>((cx * 31 + cy * 17) % 200) * 3.0f;
      // Screen position (cell centre) back to the eye: x / z and -y / z in clip units.
      const float sx = (cx * kCell + 1.5f) / (kW / 2.0f) - 1, sy = 1 - (cy * kCell + 1.5f) / (kH / 2.0f);
      const int r = 255, g = (cx * 13) % 256, b = (cy * 19) % 256;
      // Multiplying by the depth cancels the later division by w, so each point stays in its cell
      // at any depth. The minus sign on y undoes the projection's flip.
      points.push_back({sx * depth, -sy * depth, depth, 0, 0, 0, Argb(r, g, b), 0, 0});
      const double f = FogFactor(depth, start, end);
      // The factor weights the surface's own colour, and the rest is filled up with the fog
      // colour.
      expected.push_back({{cx, cy},
                          {f * r / 255.0 + (1 - f) * fog.r, f * g / 255.0 + (1 - f) * fog.g,
                           f * b / 255.0 + (1 - f) * fog.b}});
    }
  Points(points);
  const std::vector<uint8_t> px = ReadBack();
  for (const auto& [cell, want] : expected) {
    uint32_t p = 0;
    ASSERT_TRUE(CellPixel(px, cell.first, cell.second, &p)) << "cell " << cell.first << "," << cell.second;
    ExpectNear(p, want, "fog", cell.first, cell.second);
  }
}

// An affine projection leaves w at 1, so w carries no eye depth. The fog range is then measured in
// projected depth between 0 and 1.
TEST_F(GLLightingTest, TableFogByProjectedDepthUnderAnAffineProjection) {
  States(false, true);
  // The room projection's depth: (z + 16000 - 1) / 31999; fog from 0.4 to 0.6 of it.
  const float start = 0.4f, end = 0.6f;
  device_->SetRenderState(D3DRS_FOGTABLEMODE, 3);
  device_->SetRenderState(D3DRS_FOGCOLOR, Argb(255, 255, 255));
  device_->SetRenderState(D3DRS_FOGSTART, FloatBits(start));
  device_->SetRenderState(D3DRS_FOGEND, FloatBits(end));
  RoomProjection();
  device_->Clear(kClearTarget, 0x00000000u, 1.0f, 0);
  std::vector<Vertex> points;
  std::vector<std::pair<std::pair<int, int>, double>> expected;
  for (int cy = 0; cy < kH / kCell; ++cy)
    for (int cx = 0; cx < kW / kCell; ++cx) {
      // Each cell gets its own z, from -4000 to 3640, which is a depth of about 0.375 to 0.614 and
      // so passes both ends of the fog. Cell (8, 4) has z 0, a depth of almost 0.5 and a factor of
      // about 0.5.
      const float z = -4000.0f + static_cast<float>(cx * 12 + cy) * 40.0f;
      points.push_back({cx * kCell + 1.5f, cy * kCell + 1.5f, z, 0, 0, 0, Argb(0, 0, 0), 0, 0});
      expected.push_back({{cx, cy}, FogFactor((z + 16000.0 - 1.0) / 31999.0, start, end)});
    }
  Points(points);
  const std::vector<uint8_t> px = ReadBack();
  for (const auto& [cell, f] : expected) {
    uint32_t p = 0;
    ASSERT_TRUE(CellPixel(px, cell.first, cell.second, &p)) << "cell " << cell.first << "," << cell.second;
    // The points are black and the fog white, so each channel directly shows the share of fog, 1 -
    // f.
    ExpectNear(p, {1 - f, 1 - f, 1 - f}, "fog", cell.first, cell.second);
  }
}

}  // namespace
