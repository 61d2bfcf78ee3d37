// Effects: ready-made particle bursts started with one call (effect_create_below,
// effect_create_above), twelve kinds in three sizes, on two particle systems of
// their own (below the instances at depth 100000, above them at -100000) with
// 35 particle types, all made on the first effect. Their lives and speeds follow
// a time scale, so that an effect lasts as long in seconds at any room speed.
#pragma once

#include <cstdint>

// Kinds (ef_*).
enum EffectKind : int32_t {
  kEffectExplosion = 0,
  kEffectRing,
  kEffectEllipse,
  kEffectFirework,
  kEffectSmoke,
  kEffectSmokeUp,
  kEffectStar,
  kEffectSpark,
  kEffectFlare,
  kEffectCloud,
  kEffectRain,
  kEffectSnow,
  kEffectKindCount
};
constexpr int32_t kEffectTypeCount = 35;
constexpr float kEffectBelowDepth = 100000.0f, kEffectAboveDepth = -100000.0f;

// Hands the particle engine the effects behind Effect_Create and Effect_Clear
// (both executables, at start-up).
void Effect_Install();

// The two systems made when missing (a system the game destroyed is made again),
// then the 35 types unless they exist.
void Effect_Prepare();
// 30 / room speed or 30 / fps when both are above 30 (whichever keeps the
// effect's length in seconds), else 1.
float Effect_TimeScale();
// The systems' numbers (-1 before the first effect), and the effect's type
// number i (0 to 34, in the order of creation; -1 before the first effect).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
int32_t Effect_Type(int32_t i);

// One routine per kind, on the system given; size 0 small, 2 large, else medium.
void Effect_Explosion(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Ring(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Ellipse(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Firework(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Smoke(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_SmokeUp(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Star(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Spark(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Flare(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Cloud(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Rain(int32_t system, float x, float y, int32_t size, int32_t colour);
void Effect_Snow(int32_t system, float x, float y, int32_t size, int32_t colour);
