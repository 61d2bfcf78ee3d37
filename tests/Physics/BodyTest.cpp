// Instance bodies: the body type from the first template, offsets, moving and
// turning, fixtures by number, the overlap test, and the shapes and values the
// physics engine would refuse, which are refused before it sees them.
#include <cmath>
#include <limits>
#include <string>

#include "Physics/PhysicsFixture.h"
#include "PhysicsWorld.h"
#include "Services/Physics.h"

namespace phystest {
namespace {

// Drives instance bodies through the script-level calls and then looks at the Box2D body behind
// inst->physics. Each test calls Start first, makes a fixture template and an instance, and binds
// the one to the other, which creates the body on the first binding. Run_Frame steps the world and
// writes the body's pose back to the instance. Instances count in pixels and bodies in units of
// ten pixels, so x 100 is 10.0 on the body. These numbers select variables in SetVariable and
// GetVariable and have to agree with the service's own.
constexpr int32_t kPositionX = 53, kLinearVelocityX = 56, kAngularVelocity = 55, kMass = 65;

bool SetVar(Instance* inst, int32_t id, double value) {
  GameValue v = Value_Real(value);
  return Services_Physics().SetVariable(inst, id, 0, &v);
}
// The start value of -999 comes back if the service leaves the value alone, so an unanswered
// variable cannot pass for a real 0.
double Var(Instance* inst, int32_t id) {
  GameValue v = Value_Real(-999);
  Services_Physics().GetVariable(inst, id, 0, &v);
  return v.Real();
}

// A positive density makes the body dynamic even when the template is marked kinematic. That mark
// counts only at density 0, and a negative density is treated like 0.
TEST_F(PhysicsWorldTest, FirstTemplateDecidesTheBodyType) {
  Start();
  struct Case {
    double density;
    bool kinematic;
    b2BodyType type;
  } cases[] = {{0, false, b2_staticBody}, {0, true, b2_kinematicBody}, {0.5, false, b2_dynamicBody},
               {0.5, true, b2_dynamicBody}, {-1, false, b2_staticBody}};
  for (const Case& c : cases) {
    const int32_t f = BoxTemplate(4, 4, c.density);
    if (c.kinematic) Call("physics_fixture_set_kinematic", {double(f)});
    // A fresh instance each round, because only the first binding creates the body and so decides
    // its type; the answer 0 confirms that it was the first.
    Instance* inst = Make(4, 0, 0);
    ASSERT_EQ(Bind(f, inst), 0);
    EXPECT_EQ(inst->physics->body->GetType(), c.type) << c.density << " " << c.kinematic;
  }
}

// The first binding fixes the offset between instance and body for good; later ones add a fixture
// but leave both as they are.
TEST_F(PhysicsWorldTest, OffsetComesFromTheFirstBinding) {
  Start();
  Instance* inst = Make(4, 100, 100);
  const int32_t f = BoxTemplate(4, 4, 0);
  ASSERT_EQ(Call("physics_fixture_bind_ext", {double(f), -1, 16, 0}, inst).real, 0);
  // The offset is taken off before scaling: (100 - 16) * 0.1 = 8.4.
  EXPECT_NEAR(inst->physics->body->GetPosition().x, 8.4f, 1e-5);
  EXPECT_NEAR(inst->physics->body->GetPosition().y, 10.0f, 1e-5);
  // The answer is the new fixture's number, 1. The offsets of -30 and 5 have no effect on the
  // body, which stays at 8.4.
  ASSERT_EQ(Call("physics_fixture_bind_ext", {double(f), -1, -30, 5}, inst).real, 1);
  EXPECT_NEAR(inst->physics->body->GetPosition().x, 8.4f, 1e-5);
  EXPECT_FLOAT_EQ(inst->physics->offset_x, 16.0f);
  Run_Frame();
  // The way back adds the offset again, 84 + 16 = 100, so a frame does not make the instance
  // drift.
  EXPECT_NEAR(inst->x, 100.0f, 1e-4);
  EXPECT_NEAR(inst->y, 100.0f, 1e-4);
}

// Box2D ignores velocities set on a static body, so the type has to change before a linear
// velocity can take hold.
TEST_F(PhysicsWorldTest, VelocityOnAStaticBodyMakesItKinematic) {
  Start();
  Instance* still = Make(4, 100, 100);
  Instance* moved = Make(4, 200, 100);
  const int32_t f = BoxTemplate(4, 4, 0);
  Bind(f, still);
  Bind(f, moved);
  // A linear velocity of 0 is no reason to change the type, and neither is an angular velocity of
  // 90; the body stays static and does not turn.
  SetVar(still, kLinearVelocityX, 0);
  SetVar(still, kAngularVelocity, 90);
  EXPECT_EQ(still->physics->body->GetType(), b2_staticBody);
  EXPECT_EQ(still->physics->body->GetAngularVelocity(), 0.0f);
  SetVar(moved, kLinearVelocityX, 60);  // pixels per second
  EXPECT_EQ(moved->physics->body->GetType(), b2_kinematicBody);
  Run_Frame();
  // 60 pixels per second move the instance by one pixel in a frame, so the step here is a sixtieth
  // of a second.
  EXPECT_NEAR(moved->x, 201.0f, 1e-3);
  EXPECT_FLOAT_EQ(still->x, 100.0f);
}

TEST_F(PhysicsWorldTest, FixtureNumbersAreNeverReused) {
  Start();
  Instance* inst = Make(4, 100, 100);
  const int32_t a = BoxTemplate(4, 4, 1), b = BoxTemplate(4, 4, 2);
  // Gives the second template a friction of its own, so that the reads below show which fixture a
  // number stands for.
  Call("physics_fixture_set_friction", {double(b), 0.75});
  ASSERT_EQ(Bind(a, inst), 0);
  ASSERT_EQ(Bind(b, inst), 1);
  // The first call answers 1 because fixture 0 was there, the second 0 because it is gone. Fixture
  // 1 keeps its number, so scripts can hold on to it.
  EXPECT_EQ(Call("physics_remove_fixture", {-1, 0}, inst).real, 1);
  EXPECT_EQ(Call("physics_remove_fixture", {-1, 0}, inst).real, 0);
  EXPECT_FLOAT_EQ(Call("physics_get_friction", {1}, inst).real, 0.75f);
  EXPECT_EQ(Call("physics_get_friction", {0}, inst).real, 0);
  // Number 0 is free again but is not handed out; the count goes on to 2.
  EXPECT_EQ(Bind(a, inst), 2);
  // The template can go; the bound fixture keeps its values.
  Call("physics_fixture_delete", {double(b)});
  EXPECT_FLOAT_EQ(Call("physics_get_friction", {1}, inst).real, 0.75f);
  Call("physics_set_density", {1, 3}, inst);
  EXPECT_FLOAT_EQ(Call("physics_get_density", {1}, inst).real, 3.0f);
  // Each box reaches 4 pixels either side of its centre, so it is 0.8 units wide with an area of
  // 0.64. Fixture 1 now has density 3 and fixture 2 has 1, which gives 0.64 * 4 = 2.56; the
  // removed fixture no longer counts.
  EXPECT_NEAR(Var(inst, kMass), (0.8 * 0.8) * (3 + 1), 1e-4);  // mass recomputed
}

// The first three arguments are a trial pose for the caller's shapes, and the last says what to
// test them against: -1 for the caller itself, -3 for all, or an instance id.
TEST_F(PhysicsWorldTest, OverlapTestPlacesTheShapesWithoutMovingTheBody) {
  Start();
  Instance* a = Make(4, 100, 100);
  Instance* b = Make(4, 200, 100);
  // Boxes 20 pixels wide, so two upright ones touch at centre distances up to 20. Against the one
  // at 200, x 185 overlaps and 170 does not. At 176 the distance is 24: too far upright, but
  // turned by 45 degrees the corner reaches 14.14, and 14.14 + 10 is just enough.
  const int32_t f = BoxTemplate(10, 10, 0);
  Bind(f, a);
  Bind(f, b);
  struct Case {
    double x, y, angle;
    double target;
    double result;
  } cases[] = {{100, 100, 0, -1, 1}, {185, 100, 0, double(b->id), 1}, {170, 100, 0, double(b->id), 0},
               {176, 100, 45, double(b->id), 1}, {176, 100, 0, double(b->id), 0}, {185, 100, 0, -3, 1},
               {500, 500, 0, -3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("physics_test_overlap", {c.x, c.y, c.angle, c.target}, a).real, c.result)
        << c.x << "," << c.y << " " << c.angle;
  }
  // The trial poses must leave no trace on the real body.
  EXPECT_NEAR(a->physics->body->GetPosition().x, 10.0f, 1e-6);
}

// Shapes the engine would stop the process on are refused at binding.
TEST_F(PhysicsWorldTest, UnusableShapesAreRefusedAtBinding) {
  Start();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The shape function fills the template directly and so gets round the checks of the script
  // calls; binding is then the only place left to refuse it.
  struct Case {
    const char* name;
    std::function<void(PhysicsFixture*)> shape;
    std::string message;
  } cases[] = {
      {"no shape", [](PhysicsFixture*) {}, "No fixture shape data present for objLone"},
      {"polygon without points", [](PhysicsFixture* f) { f->SetPolygonShape(); },
       "Too few vertices in polygon shape fixture for objLone"},
      {"polygon of two points",
       [](PhysicsFixture* f) {
         f->SetPolygonShape();
         f->AddPoint(0, 0);
         f->AddPoint(1, 0);
       },
       "Too few vertices in polygon shape fixture for objLone"},
      {"anticlockwise polygon",
       [](PhysicsFixture* f) {
         // With y pointing down the screen, going down first and then right turns anticlockwise.
         f->SetPolygonShape();
         f->AddPoint(0, 0);
         f->AddPoint(0, 1);
         f->AddPoint(1, 1);
       },
       "ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise"},
      {"points closer than the engine tells apart",
       [](PhysicsFixture* f) {
         // These points are in the right order, so they pass the clockwise test and are refused
         // only for lying too close together.
         f->SetPolygonShape();
         f->AddPoint(0, 0);
         f->AddPoint(0.001f, 0);
         f->AddPoint(0.001f, 0.001f);
       },
       "Unusable fixture shape for objLone"},
      {"flat box", [](PhysicsFixture* f) { f->SetBoxShape(1, 0); }, "Unusable fixture shape for objLone"},
      {"inside-out box", [](PhysicsFixture* f) { f->SetBoxShape(-1, 1); }, "Unusable fixture shape for objLone"},
      {"circle of no number", [nan](PhysicsFixture* f) { f->SetCircleShape(nan); },
       "Unusable fixture shape for objLone"},
      {"edge of no length", [](PhysicsFixture* f) { f->SetEdgeShape(1, 1, 1, 1); },
       "Unusable fixture shape for objLone"},
  };
  for (const Case& c : cases) {
    // Starts the template ids again at 1, which the text about fixture 1 depends on.
    PhysicsFixture_Reset();
    PhysicsFixture* f = PhysicsFixture_Create();
    f->density = 1;
    c.shape(f);
    Instance* inst = Make(4, 0, 0);
    const CallOut out = Call("physics_fixture_bind", {double(f->id), -1}, inst);
    EXPECT_EQ(out.real, -1) << c.name;
    EXPECT_EQ(out.message, c.message) << c.name;
    // A refusal must come before any physics data is attached, so the instance is not left with a
    // body that has no fixture.
    EXPECT_EQ(inst->physics, nullptr) << c.name;
  }
  // A step after all the refusals shows that the world itself is still usable.
  Run_Frame();
}

TEST_F(PhysicsWorldTest, PolygonPointsMustStayConvexAndClockwise) {
  Start();
  // accepted lists the expected answer per point; left empty, it means that the first eight are
  // taken. The order can only be judged from the third point on, so the anticlockwise, collinear
  // and repeated cases all fail there. The ninth point of the last case would keep the outline
  // convex, so its number is the only reason to refuse it.
  struct Case {
    std::vector<std::pair<double, double>> points;
    std::vector<bool> accepted;
  } cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {true, true, true, true}},
      {{{0, 0}, {0, 10}, {10, 10}}, {true, true, false}},
      {{{0, 0}, {5, 0}, {10, 0}}, {true, true, false}},
      {{{0, 0}, {10, 0}, {10, 0}}, {true, true, false}},
      {{{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 3}, {-1, 2}, {-1, 1}, {-0.5, 0.2}}, {}},
  };
  for (const Case& c : cases) {
    const int32_t f = static_cast<int32_t>(Call("physics_fixture_create", {}).real);
    Call("physics_fixture_set_polygon_shape", {double(f)});
    for (size_t i = 0; i < c.points.size(); ++i) {
      const CallOut out = Call("physics_fixture_add_point", {double(f), c.points[i].first, c.points[i].second});
      const bool ok = !out.error;
      if (i < c.accepted.size()) EXPECT_EQ(ok, c.accepted[i]) << f << " point " << i;
      else EXPECT_EQ(ok, i < 8) << f << " point " << i;  // a ninth point is always refused
    }
  }
  // A good polygon binds and has its 4 vertices.
  Instance* inst = Make(4, 50, 50);
  // Template 1 is the square of the first case.
  ASSERT_EQ(Call("physics_fixture_bind", {1, -1}, inst).real, 0);
  EXPECT_EQ(static_cast<const b2PolygonShape*>(inst->physics->body->GetFixtureList()->GetShape())->m_count, 4);
}

TEST_F(PhysicsWorldTest, ValuesTheEngineWouldRefuseAreSkipped) {
  Start();
  Instance* inst = Make(4, 100, 100);
  ASSERT_EQ(Bind(BoxTemplate(10, 10, 1), inst), 0);
  b2Body* body = inst->physics->body;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The mass case asks for mass 1 and inertia 1 with the centre 100 pixels away. Box2D subtracts
  // mass times the squared distance from the inertia, which makes it negative.
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* report;
  } cases[] = {
      {"physics_set_density", {0, -1}, "b2IsValid(density) && density >= 0.0f "},
      {"physics_set_density", {0, nan}, "b2IsValid(density) && density >= 0.0f "},
      {"physics_set_friction", {0, -0.5}, "b2IsValid(friction) && friction >= 0.0f "},
      {"physics_mass_properties", {1, 100, 0, 1}, "m_I > 0.0f "},
      {"physics_apply_force", {0, 0, nan, 0}, "force.IsValid() "},
      {"physics_world_gravity", {nan, 0}, "gravity.IsValid() "},
  };
  // The run without the report handler has to come first, since the second installs it. In both
  // the bad value is skipped; only the message differs.
  for (bool debug : {false, true}) {
    if (debug) Physics_InstallAssertReport();
    for (const Case& c : cases) {
      const CallOut out = Call(c.name, c.args, inst);
      EXPECT_EQ(out.message, debug ? c.report : "") << c.name << " debug " << debug;
    }
    EXPECT_FLOAT_EQ(Call("physics_get_density", {0}, inst).real, 1.0f);
    EXPECT_FLOAT_EQ(Call("physics_get_friction", {0}, inst).real, 0.2f);
    // The box is 2 units wide, so its area of 4 at density 1 gives mass 4. The refused mass
    // setting has not changed it.
    EXPECT_NEAR(body->GetMass(), 4.0f, 1e-5);
    SetVar(inst, kPositionX, nan);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 10.0f);
  }
  // A sound mass setting goes through.
  EXPECT_FALSE(Call("physics_mass_properties", {2, 0, 0, 1}, inst).error);
  EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
  // A NaN that had slipped into force, gravity or position would spread into y within these
  // frames.
  for (int i = 0; i < 3; ++i) Run_Frame();
  EXPECT_TRUE(std::isfinite(inst->y));
}

TEST_F(PhysicsWorldTest, PositionAndRotationVariablesMoveTheBody) {
  Start();
  Instance* inst = Make(4, 100, 100);
  ASSERT_EQ(Bind(BoxTemplate(10, 10, 0), inst), 0);
  b2Body* body = inst->physics->body;
  // Asleep before the change, so the new pose has to reach the instance even from a body that was
  // at rest.
  body->SetAwake(false);
  SetVar(inst, kPositionX, 250);
  EXPECT_FLOAT_EQ(body->GetPosition().x, 25.0f);
  SetVar(inst, 52, 90);  // phy_rotation turns clockwise on screen: the body's angle, not negated
  EXPECT_NEAR(body->GetAngle(), kPhysicsPi / 2, 1e-6);
  EXPECT_NEAR(Var(inst, 52), 90.0, 1e-4);
  Run_Frame();
  EXPECT_NEAR(inst->x, 250.0f, 1e-3);
  // image_angle counts the other way round from phy_rotation, hence the changed sign.
  EXPECT_NEAR(inst->image_angle, -90.0f, 1e-3);
}

}  // namespace
}  // namespace phystest
