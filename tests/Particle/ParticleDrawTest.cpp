// Drawing particle systems on the recording device: where a shape's quad
// lands, its vertex colour, the draw order and the blending.
#include <cstring>
#include <set>

#include "../Graphics/GraphicsTestUtil.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Sprite/Sprite.h"
#include "ParticleFixture.h"

namespace {

// Adds a recording display to the particle fixture. Draws pass through the batcher to a device
// that stores them, so tests read back vertices, textures and render states instead of pixels.
class ParticleDraw : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    // Pushes out anything still batched from opening the display before the records are cleared.
    // Otherwise it would turn up in the first test's draws.
    Graphics_Flush();
    host_.device->draws.clear();
    host_.device->calls.clear();
  }
  // Every vertex drawn since the last call.
  std::vector<VertexTextured> Drawn() {
    // Shapes wait in the batcher until a flush, so without this the last batch would be missing
    // from the result.
    Graphics_Flush();
    std::vector<VertexTextured> out;
    for (const auto& d : host_.device->draws) {
      // The device keeps vertices as raw bytes, so the count is the byte size divided by the size
      // of one vertex, and each vertex is copied out.
      const size_t n = d.vertices.size() / sizeof(VertexTextured);
      for (size_t i = 0; i < n; ++i) {
        VertexTextured v;
        std::memcpy(&v, d.vertices.data() + i * sizeof(VertexTextured), sizeof v);
        out.push_back(v);
      }
    }
    host_.device->draws.clear();
    return out;
  }
  RecordingHost host_;
};

// The truncation applies to the sum of particle and system position, not to the particle alone. In
// the second case -3.5 + 5 = 1.5 gives centre 1, whereas truncating -3.5 first would give 2.
TEST_F(ParticleDraw, AShapeCoversSixtyFourPixelsAroundItsTruncatedPlace) {
  struct Case {
    float x, y, size, xscale, angle;
    // Expected edges are the centre plus or minus half the scaled 64-pixel side. For the second
    // case the width is 64 * 0.5 * 2 = 64 and the height 64 * 0.5 = 32, hence 1 - 32 = -31 and 5 -
    // 16 = -11.
    float left, top, right, bottom;
  } cases[] = {
      {10.7f, 20.2f, 1, 1, 0, -17, -7, 47, 57},        // centre (15, 25) with the system at (5, 5)
      {-3.5f, 0, 0.5f, 2, 0, -31, -11, 33, 21},        // centre (1, 5): 64 x 32
      {0, 0, 1, 1, 90, 5 - 32, 5 - 32, 5 + 32, 5 + 32},  // a quarter turn keeps the square
  };
  for (const Case& c : cases) {
    // Each case starts with empty tables, so no particle or type setting carries over from the one
    // before.
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleSystem_Position(s, 5, 5);
    // Equal minimum and maximum with no change per step take chance out of the size; the angle
    // below is fixed in the same way.
    ParticleType_Size(t, c.size, c.size, 0, 0);
    ParticleType_Scale(t, c.xscale, 1);
    ParticleType_Orientation(t, c.angle, c.angle, 0, 0, false);
    // Script colours keep red in the low byte, while the vertex colour checked below has it in
    // bits 16 to 23. Alpha 0.5 becomes 127, or 0x7F, in the top byte.
    ParticleType_Colour1(t, 0x0000FF);
    ParticleType_Alpha1(t, 0.5f);
    Particles_Create(s, c.x, c.y, t, 1);
    ParticleSystem_Draw(s);
    const std::vector<VertexTextured> v = Drawn();
    ASSERT_EQ(v.size(), 6u) << c.x;
    // Only the bounding box is compared, so the order of the six vertices, two triangles, does not
    // matter.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const VertexTextured& p : v) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
      EXPECT_EQ(p.colour, 0x7FFF0000u) << c.x;  // red at alpha 127
    }
    EXPECT_NEAR(left, c.left, 1e-3) << c.x;
    EXPECT_NEAR(top, c.top, 1e-3) << c.x;
    EXPECT_NEAR(right, c.right, 1e-3) << c.x;
    EXPECT_NEAR(bottom, c.bottom, 1e-3) << c.x;
  }
}

// The two types differ in their red value, 1 and 2, which lets a vertex tell which particle it
// belongs to.
TEST_F(ParticleDraw, OrderAndBlending) {
  const int32_t s = ParticleSystem_Create(), old_type = ParticleType_Create(), new_type = ParticleType_Create();
  ParticleType_Colour1(old_type, 0x000001);
  ParticleType_Colour1(new_type, 0x000002);
  ParticleType_Blend(new_type, true);
  Particles_Create(s, 0, 0, old_type, 1);
  Particles_Create(s, 0, 0, new_type, 1);
  struct Case {
    bool old_to_new;
    uint32_t first_red;
  } cases[] = {{true, 1}, {false, 2}};
  for (const Case& c : cases) {
    ParticleSystem_DrawOrder(s, c.old_to_new);
    // Cleared for each direction, so the search for the additive state below cannot match a call
    // from the previous case.
    host_.device->calls.clear();
    ParticleSystem_Draw(s);
    const std::vector<VertexTextured> v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ((v[0].colour >> 16) & 0xFF, c.first_red) << c.old_to_new;
    // Vertex 6 opens the second quad. The reds add up to 3, so 3 - first_red is the other
    // particle's value.
    EXPECT_EQ((v[6].colour >> 16) & 0xFF, 3 - c.first_red) << c.old_to_new;
    // Additive for the additive particle only, and normal again at the end.
    EXPECT_FALSE(host_.device->CallsStartingWith("SetRenderState 20 2").empty()) << c.old_to_new;
    EXPECT_EQ(host_.device->render_states[20], 6u) << c.old_to_new;
  }
  // Shapes of one blending go into one batch.
  Particles_Clear(s);
  Particles_Create(s, 0, 0, old_type, 50);
  ParticleSystem_Draw(s);
  // Flushes directly rather than through Drawn(), which would clear the draw records that the next
  // checks read.
  Graphics_Flush();
  ASSERT_EQ(host_.device->draws.size(), 1u);
  EXPECT_EQ(host_.device->draws[0].vertices.size(), 50 * 6 * sizeof(VertexTextured));
}

TEST_F(ParticleDraw, SkippedParticlesAndTheRoomsDepthQuery) {
  const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  Particles_Create(s, 0, 0, t, 1);
  // Valid shapes run from 0 to 13. The particle already exists at this point, so the check also
  // relies on the shape being looked up from the type when drawing.
  ParticleType_Shape(t, 14);  // no such shape
  ParticleSystem_Draw(s);
  EXPECT_TRUE(Drawn().empty());
  ParticleType_Shape(t, 13);
  ParticleType_Sprite(t, 40, true, false, false);  // no such sprite: the shape is drawn
  ParticleSystem_Depth(s, 100.005f);
  const int32_t other = ParticleSystem_Create();
  ParticleSystem_Depth(other, 100);
  Particles_Create(other, 0, 0, t, 2);
  ParticleSystem_DrawAtDepth(100);  // both lie within 0.01
  // One particle in the first system and two in the other make three quads of six vertices.
  EXPECT_EQ(Drawn().size(), 18u);
  ParticleSystem_AutoDraw(other, false);
  ParticleSystem_DrawAtDepth(100);
  // With automatic drawing off, the depth query passes over the other system and its two
  // particles; the first system's single quad remains.
  EXPECT_EQ(Drawn().size(), 6u);
}

// A sprite particle's frame: fixed, counted by its age, or stretched over its
// life, from its random first frame when the type asks for one.
TEST_F(ParticleDraw, SpriteFramesByAgeAndLife) {
  // Ten by two pixels cut into five frames. All are white, so frames are told apart by their
  // texture and not by their content.
  std::vector<uint32_t> strip(10 * 2, 0xFFFFFFFFu);
  const int32_t index = Sprite_CreateEmpty();
  CSprite* sprite = Sprite_Data(index);
  ASSERT_NE(sprite, nullptr);
  ASSERT_TRUE(sprite->LoadFromPixels(strip.data(), 10, 2, 5, false, false, false, 1, 1, true));
  ASSERT_EQ(sprite->textures.size(), 5u);
  // Gives the index of the frame whose texture was drawn, or -1 when there was not exactly one
  // draw or its texture belongs to no frame.
  auto frame_drawn = [&]() {
    Graphics_Flush();
    int32_t frame = -1;
    if (host_.device->draws.size() == 1)
      for (int32_t f = 0; f < 5; ++f)
        if (Texture_Get(sprite->textures[f])->texture == host_.device->draws[0].texture) frame = f;
    host_.device->draws.clear();
    return frame;
  };
  struct Case {
    bool animate, stretch, random;
    int32_t steps;
    // By age the frame is steps modulo 5, so 7 gives 2. Stretched over the life of 10 it is steps
    // * 5 / 10 rounded down: 5 gives 2 and 9 gives 4. Without animation it stays 0, even when
    // stretching is on.
    int32_t frame;  // without the random offset
  } cases[] = {
      {false, false, false, 7, 0}, {true, false, false, 7, 2},  {true, true, false, 5, 2},
      {true, true, false, 9, 4},   {true, false, true, 3, 3},   {false, true, true, 3, 0},
  };
  for (const Case& c : cases) {
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
    const int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Life(t, 10, 10);
    ParticleType_Sprite(t, index, c.animate, c.stretch, c.random);
    Particles_Create(s, 0, 0, t, 1);
    // The step counts stay below the life of 10, so the particle is still there to be drawn.
    for (int i = 0; i < c.steps; ++i) ParticleSystem_Update(s);
    ASSERT_EQ(Particles_Count(s), 1);
    // Read back from the particle, because the random start is not known in advance; the expected
    // frame adds it and wraps at 5.
    const int32_t offset = ParticleSystem_Data(s)->particles[0].frame_offset;
    EXPECT_EQ(offset != 0, c.random);  // 0 is one draw in 10000
    host_.device->draws.clear();
    ParticleSystem_Draw(s);
    EXPECT_EQ(frame_drawn(), (c.frame + offset) % 5)
        << c.animate << c.stretch << c.random << " after " << c.steps;
  }
}

// The shape textures come from built-in images 1 to 14, one per shape, and
// go with the shut-down.
TEST_F(ParticleDraw, EachShapeDrawsWithItsOwnBuiltinImage) {
  // A table of 15 images: 0 unused, 1 to 14 tiny raw images.
  std::vector<uint8_t> table(4 + 15 * 8);
  // Writes a 32-bit value at a byte position. It looks the table up afresh on each call, so it
  // stays valid after the resizes below.
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&table[at], &v, 4); };
  put(0, 15);
  for (uint32_t i = 1; i <= 14; ++i) {
    // Taken before the table grows, so it marks where this image starts: 4 + 15 * 8 = 124 for the
    // first, then 32 bytes further for each one after.
    const uint32_t offset = static_cast<uint32_t>(table.size());
    const uint32_t header[4] = {0x20574152u /* "RAW " */, 2, 2, 0};
    table.resize(table.size() + 16 + 2 * 2 * 4, static_cast<uint8_t>(i));
    std::memcpy(&table[offset], header, sizeof header);
    // The entry holds the length, a 16-byte header plus 16 bytes of pixels, followed by the
    // offset.
    put(4 + i * 8, 16 + 16);
    put(8 + i * 8, offset);
  }
  Graphics_SetBuiltinImages(table.data(), table.size());
  const int32_t before = Texture_Count();
  Particle_CreateShapeTextures();
  const int32_t s = ParticleSystem_Create();
  for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, shape);
    Particles_Create(s, 0, 0, t, 1);
  }
  // Uses type 3 as shape 3, which holds because the loop creates its types in shape order starting
  // from handle 0.
  Particles_Create(s, 0, 0, 3, 1);  // shape 3 again, after shape 13
  ParticleSystem_Draw(s);
  Graphics_Flush();
  // Each change of texture ends a batch: 14 for the shapes and one more for the repeated shape,
  // which cannot join its earlier batch without upsetting the draw order.
  ASSERT_EQ(host_.device->draws.size(), 15u);
  std::set<DeviceHandle> textures;
  for (int32_t i = 0; i < 14; ++i) textures.insert(host_.device->draws[i].texture);
  EXPECT_EQ(textures.size(), 14u);
  EXPECT_EQ(textures.count(0), 0u);
  EXPECT_EQ(host_.device->draws[14].texture, host_.device->draws[3].texture);
  int32_t live = 0;
  // Counting from the earlier total leaves out textures that existed before the shape textures
  // were made.
  for (int32_t id = before; id < Texture_Count(); ++id) live += Texture_Exists(id) ? 1 : 0;
  EXPECT_EQ(live, 14);
  Particle_Shutdown();
  for (int32_t id = before; id < Texture_Count(); ++id) EXPECT_FALSE(Texture_Exists(id)) << id;
}

}  // namespace
