// Particles on screen through the OpenGL device (SDL's offscreen driver, Mesa's
// software renderer), checked by Pillow: a system's picture against a CPU
// composition of the same particles, and every built-in shape in its cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../IO/FileArea.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/Draw.h"
#include "OffscreenGL.h"
#include "Particle/Particle.h"
#include "TestUtil.h"

namespace {

constexpr int32_t kBackground = 0x5A3C28;  // r 40, g 60, b 90
const char* const kBackgroundRgb = "40 60 90";

class ParticlePicture : public FileAreaTest {
 protected:
  void Open(int32_t w, int32_t h) {
    w_ = w;
    h_ = h;
    ASSERT_TRUE(gl_.Open(w, h));
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    Particle_CreateShapeTextures();
    ASSERT_TRUE(Graphics_BeginFrame());
    Draw_ClearAlpha(kBackground, 1);
    WriteShapes();
  }
  void TearDown() override {
    Particle_Shutdown();
    gl_.Close();
    FileAreaTest::TearDown();
  }
  // Built-in images 1 to 14 as shape0.png to shape13.png, for Pillow.
  void WriteShapes() {
    const uint8_t* t = BuiltinImages_Data();
    for (int32_t i = 1; i <= kParticleShapeCount; ++i) {
      uint32_t bytes = 0, offset = 0;
      std::memcpy(&bytes, t + 4 + i * 8, 4);
      std::memcpy(&offset, t + 8 + i * 8, 4);
      ASSERT_GT(bytes, 0u) << i;
      ASSERT_LE(uint64_t{offset} + bytes, BuiltinImages_Size()) << i;
      testutil::WriteFile(shapes_.File("shape" + std::to_string(i - 1) + ".png"),
                          std::string(reinterpret_cast<const char*>(t + offset), bytes));
    }
  }
  // The screen as a PNG file in the save area; its full path.
  std::string Capture(const char* name) {
    std::vector<uint8_t> pixels = Graphics_GrabScreen(w_, h_, 0, 0, w_, h_);
    EXPECT_EQ(pixels.size(), static_cast<size_t>(w_) * h_ * 4);
    Graphics_SwapRedBlue(&pixels);
    EXPECT_TRUE(write_png_file(name, pixels.data(), w_, h_));
    return save_ + name;
  }
  static std::string Python(const std::string& args) {
    int status = -1;
    const std::string out = testutil::RunCommand(
        "/usr/bin/python3 " + testutil::ShellQuote(testutil::SourceDir() + "/tests/Particle/particle_pictures.py") +
            " " + args,
        &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  OffscreenGL gl_;
  testutil::TempDir shapes_;
  int32_t w_ = 0, h_ = 0;
};

TEST_F(ParticlePicture, ASystemMatchesTheCpuComposition) {
  Open(256, 128);
  struct Drawn {
    int32_t shape;
    float x, y;
    int32_t colour;
    float alpha, size;
    bool additive;
    float xscale = 1, yscale = 1;
  } const particles[] = {
      {1, 40, 40, 0x0000FF, 1.0f, 1, false},         // red disk
      {2, 70, 50, 0x00FF00, 0.5f, 1, false},         // half green square over it
      {4, 130, 64, 0xFFFFFF, 1.0f, 1, false},        // star
      {6, 150, 60, 0x00FFFF, 0.8f, 1, true},         // additive yellow ring over the star
      {7, 200, 64, 0xFF8040, 1.0f, 1, true},         // additive sphere
      {8, 220, 40, 0x80FFFF, 0.7f, 2, true},         // a flare twice the size, off the edge
      {13, 100, 90, 0xFFFFFF, 0.9f, 1, false},       // snow after additive ones
      {3, 60.7f, 100.9f, 0x40C0FF, 1.0f, 2, false},  // a line; the centre truncates
      {0, 5, 5, 0xFFFFFF, 1.0f, 1, false},           // the pixel
      {11, 180, 110, 0x808080, 0.8f, 1, false, 1, 0.5f},  // a cloud squashed to half its height
      {5, 20, 100, 0xFF00FF, 1.0f, 0.5f, false},     // a circle at half size
  };
  const int32_t ps = ParticleSystem_Create();
  std::ostringstream listing;
  listing << kBackgroundRgb << "\n";
  for (const Drawn& d : particles) {
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, d.shape);
    ParticleType_Size(t, d.size, d.size, 0, 0);
    ParticleType_Alpha1(t, d.alpha);
    ParticleType_Blend(t, d.additive);
    ParticleType_Scale(t, d.xscale, d.yscale);
    ParticleType_Life(t, 1000, 1000);
    Particles_CreateColour(ps, d.x, d.y, t, d.colour, 1);
    listing << d.shape << " " << static_cast<int32_t>(d.x) << " " << static_cast<int32_t>(d.y) << " " << d.colour
            << " " << d.alpha << " " << d.size << " " << (d.additive ? 1 : 0) << " " << d.xscale << " " << d.yscale
            << "\n";
  }
  ASSERT_EQ(Particles_Count(ps), static_cast<int32_t>(std::size(particles)));
  ParticleSystem_Draw(ps);
  const std::string screen = Capture("system.png");
  testutil::WriteFile(shapes_.File("particles.txt"), listing.str());

  const std::string out = Python("compose " + testutil::ShellQuote(shapes_.path()) + " " +
                                 testutil::ShellQuote(shapes_.File("particles.txt")) + " " +
                                 testutil::ShellQuote(screen));
  int worst = -1, over = -1, pixels = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "max %d over2 %d pixels %d", &worst, &over, &pixels), 3) << out;
  EXPECT_EQ(pixels, 256 * 128);
  // Blending in 8 bits rounds each step: a level or two where particles overlap.
  EXPECT_LE(worst, 3) << out;
  EXPECT_LE(over, pixels / 2000) << out;
}

TEST_F(ParticlePicture, EveryShapeShowsInItsCell) {
  constexpr int32_t kColumns = 7;
  Open(kColumns * 64, 2 * 64);
  const int32_t ps = ParticleSystem_Create();
  for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, shape);
    ParticleType_Life(t, 1000, 1000);
    Particles_Create(ps, static_cast<float>((shape % kColumns) * 64 + 32), static_cast<float>((shape / kColumns) * 64 + 32),
                     t, 1);
  }
  ParticleSystem_Draw(ps);
  const std::string screen = Capture("shapes.png");
  const std::string out = Python("cells " + testutil::ShellQuote(shapes_.path()) + " " + testutil::ShellQuote(screen) +
                                 " " + std::to_string(kColumns) + " " + testutil::ShellQuote(kBackgroundRgb));
  std::istringstream lines(out);
  int32_t cells = 0;
  for (std::string line; std::getline(lines, line);) {
    int cell = -1, differing = -1, stray = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "cell %d differing %d stray %d", &cell, &differing, &stray), 3) << line;
    EXPECT_EQ(cell, cells);
    // The pixel shape is its 2 x 2 pixels; every other shape covers far more.
    EXPECT_GE(differing, cell == 0 ? 4 : 100) << line;
    EXPECT_EQ(stray, 0) << line;
    ++cells;
  }
  EXPECT_EQ(cells, kParticleShapeCount) << out;
}

}  // namespace
