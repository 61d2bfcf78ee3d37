// Objects with physics settings: their instances get a body made from the
// object's shape when they are created in a room with a world, and persistent
// ones change bodies (or lose theirs) as they change rooms.
#include <string>

#include "Physics/PhysicsFixture.h"
#include "PhysicsWorld.h"
#include "Room/Command.h"
#include "Services/Sprites.h"

namespace phystest {
namespace {

// Sprite 0 exists.
class OneSprite final : public NullSpriteService {
 public:
  // The bounding box is inclusive, so a sprite 16 pixels wide ends at 15. Any index other than 0
  // fails and leaves the output untouched.
  bool Info(int32_t sprite, SpriteMaskInfo* out) override {
    if (sprite != 0) return false;
    out->width = out->height = 16;
    out->bbox_right = out->bbox_bottom = 15;
    out->frames = 1;
    return true;
  }
};

// The crate is a square of 16 pixels, 1.6 m at r0's scale of 0.1, and r0 places it under the id
// the tests look up. The rooms differ on purpose: r1 has no world, and r2 has half the scale of r0
// and no gravity.
const char* kRooms = R"({
  "GEN8": {"room_order": [0, 1, 2], "last_instance_id": 100001},
  "OBJT": [
    {"name": "objCrate", "sprite": 0, "persistent": 1,
     "physics": {"enabled": 1, "shape": 1, "density": 0.5, "friction": 0.75, "group": -2,
                 "points": [[0, 0], [16, 0], [16, 16], [0, 16]]}},
    {"name": "objBall", "sprite": 0,
     "physics": {"enabled": 1, "shape": 0, "density": 0, "kinematic": 1, "points": [[8, 8], [8, 0]]}}
  ],
  "ROOM": [
    {"name": "r0", "speed": 60, "physics": 1, "pixels_to_metres": 0.1,
     "instances": [{"x": 100, "y": 100, "object": 0, "id": 100001}]},
    {"name": "r1", "speed": 60},
    {"name": "r2", "speed": 60, "physics": 1, "pixels_to_metres": 0.05, "gravity_y": 0}
  ],
  "CODE": null, "VARI": null, "FUNC": null
})";

class ObjectSetupTest : public PhysicsWorldTest {
 protected:
  // The sprite service goes in after the base has installed the runner's modules and before Start
  // creates the first instances.
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    Services_SetSprites(&sprites_);
  }
  // The base ends the game and destroys the instances first. The service is cleared last, so the
  // global does not keep pointing at a member of a dead fixture.
  void TearDown() override {
    PhysicsWorldTest::TearDown();
    Services_SetSprites(nullptr);
  }
  // The room changes during the tick, not in the command call. A failed ASSERT here returns from
  // this helper only, and the calling test goes on.
  void Go(int32_t room) {
    Command_GotoRoom(room);
    Run_Tick();
    ASSERT_EQ(Room_CurrentIndex(), room);
  }
  OneSprite sprites_;
};

TEST_F(ObjectSetupTest, InstancesOfPhysicsObjectsGetTheirObjectsShape) {
  Start(kRooms, {});
  Instance* crate = Instance_Find(100001);
  ASSERT_NE(Physics_BodyOf(crate), nullptr);
  const b2Body* body = crate->physics->body;
  EXPECT_EQ(body->GetType(), b2_dynamicBody);
  const b2Fixture* f = body->GetFixtureList();
  ASSERT_EQ(f->GetShape()->GetType(), b2Shape::e_polygon);
  // The cast holds only because the shape's type was asserted just above.
  const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
  EXPECT_EQ(poly->m_count, 4);
  EXPECT_NEAR(poly->m_centroid.x, 0.8f, 1e-5);  // 8 pixels at 0.1
  EXPECT_FLOAT_EQ(f->GetFriction(), 0.75f);
  EXPECT_EQ(f->GetFilterData().groupIndex, -2);
  // The set-up's template took an id and stays in the table.
  ASSERT_NE(PhysicsFixture_Find(1), nullptr);
  EXPECT_FLOAT_EQ(PhysicsFixture_Find(1)->density, 0.5f);
  EXPECT_EQ(Call("physics_fixture_create", {}).real, 2);

  Instance* ball = Make(1, 50, 50);
  ASSERT_NE(Physics_BodyOf(ball), nullptr);
  EXPECT_EQ(ball->physics->body->GetType(), b2_kinematicBody);
  EXPECT_FLOAT_EQ(ball->physics->body->GetFixtureList()->GetShape()->m_radius, 0.8f);
}

TEST_F(ObjectSetupTest, PersistentInstancesChangeWorldsWithTheirRooms) {
  Start(kRooms, {});
  Instance* crate = Instance_Find(100001);
  ASSERT_NE(Physics_BodyOf(crate), nullptr);
  for (int i = 0; i < 3; ++i) Run_Frame();
  Go(1);
  // Looked up again by id after each change of room, so the test does not depend on the instance
  // keeping its address.
  crate = Instance_Find(100001);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->physics, nullptr);  // no world here
  for (int i = 0; i < 3; ++i) Run_Frame();
  Go(2);
  crate = Instance_Find(100001);
  ASSERT_NE(Physics_BodyOf(crate), nullptr);
  EXPECT_EQ(crate->physics->world, World());
  // The new body uses r2's scale: an x of 100 pixels is 5 m here, where it was 10 m in r0.
  EXPECT_NEAR(crate->physics->body->GetPosition().x, crate->x * 0.05f, 1e-4);
  for (int i = 0; i < 3; ++i) Run_Frame();
  Go(0);
  for (int i = 0; i < 3; ++i) Run_Frame();
  // A body left over from the first visit, or a second crate made from r0's own instance list,
  // would raise this count to 2.
  EXPECT_EQ(World()->world()->GetBodyCount(), 1);
}

}  // namespace
}  // namespace phystest
