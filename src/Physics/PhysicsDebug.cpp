/*
 * Turns physics shapes, joints and failed checks into calls on the runner's drawing sink and error
 * report. Two paths lead to the sink: PhysicsWorld::DrawDebug lets the engine walk its world and
 * call back into PhysicsDebugRender, while PhysicsObject::DebugDraw walks one body's fixtures and
 * joints itself. The sink, the fallback colour and the report switch sit in the debug part of
 * Physics_State, which PhysicsDebug_Reset puts back to its defaults.
 */
#include "Physics/PhysicsDebug.h"

#include <cmath>
#include <string>

#include "Core/ScriptError.h"
#include "Physics/PhysicsDebugRender.h"
#include "Physics/PhysicsObject.h"
#include "Physics/PhysicsState.h"
#include "Physics/PhysicsWorld.h"

namespace {

PhysicsModuleState::Debug& Debug() { return Physics_State().debug; }

// The colour lives in the module state and not in this object, so PhysicsDebug_Reset resets it
// too.
class DefaultDraw final : public IPhysicsDraw {
 public:
  void SetColour(uint32_t colour) override { Debug().default_colour = colour; }
  uint32_t Colour() const override { return Debug().default_colour; }
  void Line(float, float, float, float) override {}
  void Triangle(float, float, float, float, float, float, bool) override {}
  void Ellipse(float, float, float, float, bool) override {}
};

}  // namespace

void Physics_InstallAssertReport() { Debug().report_installed = true; }
bool Physics_AssertReportInstalled() { return Debug().report_installed; }

bool Physics_Check(bool condition, const char* text) {
  if (condition) return true;
  if (Debug().report_installed) {
    // The message is cut to 1023 characters, so a text of that length or more loses its closing
    // space; a null text reports just the space.
    std::string message = std::string(text ? text : "") + " ";
    if (message.size() > 1023) message.resize(1023);
    Error_ReportRuntime(message.c_str(), false);
  }
  return false;
}

void Physics_SetDraw(IPhysicsDraw* draw) { Debug().draw = draw; }
IPhysicsDraw& Physics_Draw() {
  static DefaultDraw default_draw;  // stateless
  return Debug().draw ? *Debug().draw : default_draw;
}
bool Physics_DrawInstalled() { return Debug().draw != nullptr; }

// Red takes the low byte, so (255, 128, 0) gives 0x0080FF; the masks keep a component from
// spilling into its neighbour.
uint32_t Physics_MakeColour(int32_t r, int32_t g, int32_t b) {
  return (static_cast<uint32_t>(r) & 0xFF) | ((static_cast<uint32_t>(g) & 0xFF) << 8) |
         ((static_cast<uint32_t>(b) & 0xFF) << 16);
}

void PhysicsDebug_Reset() {
  Debug() = PhysicsModuleState::Debug();
}

// ---- The world's debug view --------------------------------------------------------------

float PhysicsDebugRender::Px(float metres) const { return metres * (1.0f / world_->pixel_to_metre); }

void PhysicsDebugRender::Colour(const b2Color& c) const {
  Physics_Draw().SetColour(Physics_MakeColour(static_cast<int32_t>(c.r * 256.0f), static_cast<int32_t>(c.g * 256.0f),
                                              static_cast<int32_t>(c.b * 256.0f)));
}

void PhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  Colour(colour);
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& p = v[i];
    // The modulo joins the last vertex to the first: with count 4 the last line runs from v[3] to
    // v[0].
    const b2Vec2& q = v[(i + 1) % count];
    Physics_Draw().Line(Px(p.x), Px(p.y), Px(q.x), Px(q.y));
  }
}

void PhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  Colour(colour);
  // A fan around v[0], which fills the shape because the engine's polygons are convex; 5 vertices
  // give the triangles 0-1-2, 0-2-3 and 0-3-4.
  for (int32 i = 1; i + 1 < count; ++i)
    Physics_Draw().Triangle(Px(v[0].x), Px(v[0].y), Px(v[i].x), Px(v[i].y), Px(v[i + 1].x), Px(v[i + 1].y), false);
}

void PhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
  Colour(colour);
  Physics_Draw().Ellipse(Px(c.x - r), Px(c.y - r), Px(c.x + r), Px(c.y + r), true);
}

// The axis is dropped, so a filled circle does not show its body's rotation.
void PhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
  Colour(colour);
  Physics_Draw().Ellipse(Px(c.x - r), Px(c.y - r), Px(c.x + r), Px(c.y + r), false);
}

void PhysicsDebugRender::DrawSegment(const b2Vec2& p, const b2Vec2& q, const b2Color& colour) {
  Colour(colour);
  Physics_Draw().Line(Px(p.x), Px(p.y), Px(q.x), Px(q.y));
}

void PhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  // Axis length in metres, scaled by Px like everything else; x is drawn in red, y in blue.
  constexpr float kAxis = 0.4f;
  const b2Vec2 p = xf.p;
  const b2Vec2 x = p + kAxis * xf.q.GetXAxis();
  const b2Vec2 y = p + kAxis * xf.q.GetYAxis();
  Physics_Draw().SetColour(255);
  Physics_Draw().Line(Px(p.x), Px(p.y), Px(x.x), Px(x.y));
  Physics_Draw().SetColour(0xFF0000);
  Physics_Draw().Line(Px(p.x), Px(p.y), Px(y.x), Px(y.y));
}

void PhysicsWorld::DrawDebug(int32_t script_flags) {
  // The bits are translated one by one because the script's values differ from the engine's: 4
  // means centre of mass here but bounding boxes there. A value of 3 shows shapes and joints; 16
  // and 32 have no effect.
  const uint32_t f = static_cast<uint32_t>(script_flags) & 0xFF;
  uint32_t flags = 0;
  if (f & 1) flags |= b2Draw::e_shapeBit;
  if (f & 2) flags |= b2Draw::e_jointBit;
  if (f & 4) flags |= b2Draw::e_centerOfMassBit;
  if (f & 8) flags |= b2Draw::e_aabbBit;
  if (f & 64) flags |= b2Draw::e_pairBit;
  // Made on the first call and then kept, since the world stores only the raw pointer given to
  // SetDebugDraw.
  if (!debug_) {
    debug_ = std::make_unique<PhysicsDebugRender>(this);
    world_->SetDebugDraw(debug_.get());
  }
  debug_->SetFlags(flags);
  world_->DebugDraw();
  debug_->SetFlags(0);
}

// ---- An instance's outline -----------------------------------------------------------------

void PhysicsObject::DebugDraw(float factor) const {
  // The outline uses whatever colour the sink has at the moment; factor turns the engine's world
  // metres into the sink's units.
  if (!body) return;
  IPhysicsDraw& d = Physics_Draw();
  const b2Vec2 origin = body->GetPosition();
  for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      const float r = shape->m_radius;
      d.Ellipse((origin.x - r) * factor, (origin.y - r) * factor, (origin.x + r) * factor, (origin.y + r) * factor,
                true);
      continue;
    }
    b2Vec2 v[b2_maxPolygonVertices];
    // Stays 0 for a shape that is neither polygon nor edge, so the loop below draws nothing for
    // it.
    int32 count = 0;
    if (shape->GetType() == b2Shape::e_polygon) {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      count = poly->m_count;
      for (int32 i = 0; i < count; ++i) v[i] = poly->m_vertices[i];
    } else if (shape->GetType() == b2Shape::e_edge) {
      const auto* edge = static_cast<const b2EdgeShape*>(shape);
      v[0] = edge->m_vertex1;
      v[1] = edge->m_vertex2;
      count = 2;
    }
    for (int32 i = 0; i < count; ++i) {
      // Vertices are stored relative to the body. With the body at (2, 0) and turned a quarter,
      // vertex (1, 0) lands on (2, 1).
      const b2Vec2 p = b2Mul(body->GetTransform(), v[i]);
      const b2Vec2 q = b2Mul(body->GetTransform(), v[(i + 1) % count]);
      d.Line(p.x * factor, p.y * factor, q.x * factor, q.y * factor);
    }
  }
  for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
    b2Joint* j = e->joint;
    const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
    switch (j->GetType()) {
      case e_revoluteJoint: {
        const float ax = a.x * factor, ay = a.y * factor;
        // The 2 is added after scaling, so the cross keeps its size at every factor.
        d.Line(ax - 2.0f, ay - 2.0f, ax + 2.0f, ay + 2.0f);
        d.Line(ax - 2.0f, ay + 2.0f, ax + 2.0f, ay - 2.0f);
        break;
      }
      case e_prismaticJoint:
        d.Line(a.x * factor, a.y * factor, origin.x * factor, origin.y * factor);
        break;
      case e_distanceJoint:
        d.Line(a.x * factor, a.y * factor, b.x * factor, b.y * factor);
        break;
      case e_pulleyJoint: {
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
        // A joint is in the lists of both its bodies, so this body may be either end; it draws its
        // own rope, and the other one appears when the other body is drawn.
        const bool is_a = j->GetBodyA() == body;
        const b2Vec2 mine = is_a ? a : b, ground = is_a ? ga : gb;
        d.Line(mine.x * factor, mine.y * factor, ground.x * factor, ground.y * factor);
        d.Line(ga.x * factor, ga.y * factor, gb.x * factor, gb.y * factor);
        break;
      }
      default:
        break;
    }
  }
}
