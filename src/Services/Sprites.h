// What the runner's core asks of the sprites, backgrounds, fonts and particles:
// a sprite's mask and its exact collision tests, a background's size, their
// textures at start-up, the particle systems' frame step, and their release at
// shut-down. The null service knows no sprite or background and does nothing.
#pragma once

#include <cstdint>

// What the bounding box and the collision tests use of a sprite.
struct SpriteMaskInfo {
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;  // within the frame
  int32_t xorigin = 0, yorigin = 0;
  int32_t width = 0, height = 0;
  int32_t frames = 0;
  bool precise = false;  // precise (per-pixel) collisions
};

// The placement of a sprite for its exact tests: frame (int)image_index, the
// instance's box, nearest(x), nearest(y), scale and angle.
struct SpritePose {
  int32_t frame = 0;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
};

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class ISpriteService {
 public:
  virtual ~ISpriteService() = default;
  // False when the sprite does not exist.
  virtual bool Info(int32_t sprite, SpriteMaskInfo* out) = 0;
  virtual bool PointCollision(int32_t sprite, const SpritePose& pose, int32_t px, int32_t py) = 0;
  virtual bool RectangleCollision(int32_t sprite, const SpritePose& pose, const IntRect& rect) = 0;
  virtual bool EllipseCollision(int32_t sprite, const SpritePose& pose, const IntRect& box) = 0;
  virtual bool LineCollision(int32_t sprite, const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2,
                             int32_t y2) = 0;
  virtual bool PreciseCollision(int32_t sprite1, const SpritePose& pose1, int32_t sprite2,
                                const SpritePose& pose2) = 0;
  // The width and height of a background; false when it does not exist.
  virtual bool BackgroundSize(int32_t background, int32_t* width, int32_t* height) = 0;
  // Start-up: the resources' textures (after the device exists) and the particles.
  virtual void InitBackgroundTextures() = 0;
  virtual void InitSpriteTextures() = 0;
  virtual void InitFontTextures() = 0;
  virtual void InitParticles() = 0;            // Particle_Init
  virtual void CreateParticleTextures() = 0;   // Particle_CreateShapeTextures
  virtual void UpdateParticles() = 0;          // Particle_UpdateAll, once per frame
  // Runner_Shutdown.
  virtual void FreeParticles() = 0;
  virtual void FreeSprites() = 0;
  virtual void FreeBackgrounds() = 0;
  virtual void FreeFonts() = 0;
};

class NullSpriteService : public ISpriteService {
 public:
  bool Info(int32_t, SpriteMaskInfo*) override { return false; }
  bool PointCollision(int32_t, const SpritePose&, int32_t, int32_t) override { return false; }
  bool RectangleCollision(int32_t, const SpritePose&, const IntRect&) override { return false; }
  bool EllipseCollision(int32_t, const SpritePose&, const IntRect&) override { return false; }
  bool LineCollision(int32_t, const SpritePose&, int32_t, int32_t, int32_t, int32_t) override { return false; }
  bool PreciseCollision(int32_t, const SpritePose&, int32_t, const SpritePose&) override { return false; }
  bool BackgroundSize(int32_t, int32_t*, int32_t*) override { return false; }
  void InitBackgroundTextures() override {}
  void InitSpriteTextures() override {}
  void InitFontTextures() override {}
  void InitParticles() override {}
  void CreateParticleTextures() override {}
  void UpdateParticles() override {}
  void FreeParticles() override {}
  void FreeSprites() override {}
  void FreeBackgrounds() override {}
  void FreeFonts() override {}
};

// Installs the sprites (not owned); null puts back the null service.
void Services_SetSprites(ISpriteService* sprites);
ISpriteService& Services_Sprites();
