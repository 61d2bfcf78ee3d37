// The world's debug view: the physics engine's own drawing of the world, turned
// into the runner's drawing primitives in pixels.
#pragma once

#include <box2d/box2d.h>

class PhysicsWorld;

class PhysicsDebugRender final : public b2Draw {
 public:
  explicit PhysicsDebugRender(const PhysicsWorld* world) : world_(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& xf) override;
  // Points are an item the engine's older debug view did not have: not drawn.
  void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

 private:
  float Px(float metres) const;
  void Colour(const b2Color& c) const;
  const PhysicsWorld* world_;
};
