// The sprite service: sprites, backgrounds, fonts and particles as the core
// reaches them, over the modules that hold them.
#include "Runner/SpriteService.h"

#include "Background/Background.h"
#include "Font/Font.h"
#include "Particle/Particle.h"
#include "Sprite/Sprite.h"

namespace {

// Translates the service's pose into the sprite module's own type, field by field, so the core
// need not know CollisionPose. A field added to SpritePose reaches the collision tests only when
// it is copied here too.
CollisionPose PoseFrom(const SpritePose& p) {
  CollisionPose c;
  c.frame = p.frame;
  c.box = {p.bbox_left, p.bbox_top, p.bbox_right, p.bbox_bottom};
  c.x = p.x;
  c.y = p.y;
  c.xscale = p.xscale;
  c.yscale = p.yscale;
  c.angle = p.angle;
  return c;
}

// What the world's collision code and the start-up ask of sprites and
// backgrounds, the fonts' texture steps and the particle engine's start-up, step and shut-down.
class SpriteService : public ISpriteService {
 public:
  bool Info(int32_t sprite, SpriteMaskInfo* out) override {
    const CSprite* s = Sprite_Data(sprite);
    // When there is no sprite data the caller's struct is left as it was, so it may be read only
    // after a true result.
    if (!s) return false;
    *out = SpriteMaskInfo{s->bbox_left, s->bbox_top, s->bbox_right, s->bbox_bottom, s->xorigin, s->yorigin,
                          s->width,     s->height,   s->frame_count, s->precise};
    return true;
  }
  bool PointCollision(int32_t sprite, const SpritePose& pose, int32_t px, int32_t py) override {
    const CSprite* s = Sprite_Data(sprite);
    // A sprite without data collides with nothing: the null test short-circuits before the pose is
    // converted. The rectangle, ellipse and line tests follow the same pattern.
    return s && s->PointCollision(PoseFrom(pose), px, py);
  }
  bool RectangleCollision(int32_t sprite, const SpritePose& pose, const IntRect& r) override {
    const CSprite* s = Sprite_Data(sprite);
    return s && s->RectangleCollision(PoseFrom(pose), FrameBox{r.left, r.top, r.right, r.bottom});
  }
  bool EllipseCollision(int32_t sprite, const SpritePose& pose, const IntRect& r) override {
    const CSprite* s = Sprite_Data(sprite);
    return s && s->EllipseCollision(PoseFrom(pose), FrameBox{r.left, r.top, r.right, r.bottom});
  }
  bool LineCollision(int32_t sprite, const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
    const CSprite* s = Sprite_Data(sprite);
    return s && s->LineCollision(PoseFrom(pose), x1, y1, x2, y2);
  }
  bool PreciseCollision(int32_t sprite1, const SpritePose& pose1, int32_t sprite2, const SpritePose& pose2) override {
    const CSprite* a = Sprite_Data(sprite1);
    const CSprite* b = Sprite_Data(sprite2);
    // The second sprite is passed by reference, so both pointers must be tested before the call.
    // Each sprite is tested in its own pose.
    return a && b && a->PreciseCollision(PoseFrom(pose1), *b, PoseFrom(pose2));
  }
  bool BackgroundSize(int32_t background, int32_t* width, int32_t* height) override {
    const CBackground* b = Background_Data(background);
    // As with Info, width and height are written only when the background exists.
    if (!b) return false;
    *width = b->width;
    *height = b->height;
    return true;
  }
  void InitBackgroundTextures() override { Background_InitTextures(); }
  void InitSpriteTextures() override { Sprite_InitTextures(); }
  void InitFontTextures() override { Font_InitTextures(); }
  // Runner_Init calls this before the graphics device exists, so it is kept apart from
  // CreateParticleTextures, which Runner_StartUp calls after InitGraphics and BeginFrame.
  void InitParticles() override { Particle_ResetAll(); }
  void CreateParticleTextures() override { Particle_CreateShapeTextures(); }
  void UpdateParticles() override { ParticleSystem_UpdateAll(); }
  void FreeParticles() override { Particle_Shutdown(); }
  void FreeSprites() override { Sprite_Free(); }
  void FreeBackgrounds() override { Background_Free(); }
  void FreeFonts() override {
    // The default font is freed by a call of its own, so both are needed to release the fonts.
    Font_Free();
    Text_FreeDefaultFont();
  }
};

SpriteService g_spriteService;

}  // namespace

// The reference is to a static object without fields of its own; callers share it and must not
// delete it.
ISpriteService& SpriteService_Instance() { return g_spriteService; }
