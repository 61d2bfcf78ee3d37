// Joints: ids across rooms, the value table by index, gear joints and what
// goes with a deleted joint, body or instance.
#include <cmath>
#include <string>

#include "Physics/PhysicsJoint.h"
#include "PhysicsWorld.h"
#include "Room/Command.h"

namespace phystest {
namespace {

// Gives each test one static and one dynamic body and drives joints through the script calls, so
// ids and values pass as doubles. A world must exist before Pair, and Pair must run before
// Revolute, which reads the ids of both instances. Where a script value can't show the result, the
// tests look up the engine's joint with PhysicsJoint_Find and inspect it directly.
class JointTest : public PhysicsWorldTest {
 protected:
  // A static anchor at (100, 100) and a dynamic box at (150, 100), both objLone.
  void Pair() {
    // Both pointers are overwritten, so a second call after a room change leaves the helpers
    // working on the new room's instances.
    ground_ = Make(4, 100, 100);
    box_ = Make(4, 150, 100);
    ASSERT_EQ(Bind(BoxTemplate(5, 5, 0), ground_), 0);
    ASSERT_EQ(Bind(BoxTemplate(5, 5, 1), box_), 0);
  }
  // The pivot is the ground's own centre, which leaves the box on a 50-pixel arm. Limits are given
  // in degrees; limit and motor are 0 or 1 switches.
  double Revolute(double lower, double upper, double limit, double torque, double speed, double motor) {
    return Call("physics_joint_revolute_create",
                {double(ground_->id), double(box_->id), 100, 100, lower, upper, limit, torque, speed, motor, 0})
        .real;
  }
  double Get(double joint, int index) { return Call("physics_joint_get_value", {joint, double(index)}).real; }
  void Set(double joint, int index, double value) { Call("physics_joint_set_value", {joint, double(index), value}); }
  Instance* ground_ = nullptr;
  Instance* box_ = nullptr;
};

TEST_F(JointTest, IdsCountAcrossRooms) {
  Start();
  Pair();
  // The exact number holds only if the id counter starts afresh for this test.
  EXPECT_EQ(Revolute(0, 0, 0, 0, 0, 0), 1);
  Command_GotoRoom(1);
  Run_Tick();
  ASSERT_EQ(Room_CurrentIndex(), 1);
  EXPECT_EQ(Call("physics_joint_get_value", {1, 0}).message, "A joint does not exist");  // went with its world
  ASSERT_FALSE(Call("physics_world_create", {0.1}).error);
  Pair();
  // The counter outlives the world, so an id kept from the first room can't name a joint made in
  // the second.
  EXPECT_EQ(Revolute(0, 0, 0, 0, 0, 0), 2);
}

TEST_F(JointTest, RevoluteLimitsInDegreesMotorInRadians) {
  Start();
  Pair();
  const double j = Revolute(-45, 45, 1, 100, 2, 1);
  ASSERT_GT(j, 0);
  EXPECT_NEAR(Get(j, 19), -45, 1e-4);
  EXPECT_NEAR(Get(j, 20), 45, 1e-4);
  EXPECT_EQ(Get(j, 21), 1);
  EXPECT_FLOAT_EQ(Get(j, 7), 2.0f);
  auto* rev = static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(static_cast<int32_t>(j))->joint);
  // The script's 45 degrees reach the engine as 45 * pi / 180 = 0.785398 radians.
  EXPECT_NEAR(rev->GetUpperLimit(), 0.785398, 1e-5);
  Set(j, 20, 60);
  EXPECT_NEAR(Get(j, 20), 60, 1e-4);
  // The upper limit is 60 by now. Box2D asserts that lower <= upper, so passing 90 on would stop a
  // debug build.
  Set(j, 19, 90);  // above the upper limit: refused, not handed to the engine
  EXPECT_NEAR(Get(j, 19), -45, 1e-4);
  // Index 10 can be written but reads as 0, so the new torque is checked on the engine's joint.
  Set(j, 10, 50);
  EXPECT_EQ(Get(j, 10), 0);
  EXPECT_FLOAT_EQ(rev->GetMaxMotorTorque(), 50.0f);
  Set(j, 21, 0.4);
  EXPECT_EQ(Get(j, 21), 0);
  EXPECT_EQ(Get(j, 11), 0);  // a prismatic value
  EXPECT_EQ(Get(j, 22), 0);
  EXPECT_EQ(Get(j, -1), 0);
  // Anchors are world metres.
  EXPECT_NEAR(Get(j, 0), 10.0, 1e-5);
  EXPECT_NEAR(Get(j, 1), 10.0, 1e-5);
}

TEST_F(JointTest, JointAngleIsInRadians) {
  Start();
  Pair();
  const double j = Revolute(0, 0, 0, 0, 0, 0);
  b2Body* b = box_->physics->body;
  // Turning the body directly, with no frame run, makes the angle exactly a quarter turn: 1.5708,
  // where degrees would read 90.
  b->SetTransform(b->GetPosition(), static_cast<float>(kPhysicsPi / 2));
  EXPECT_NEAR(Get(j, 8), 1.5708, 1e-4);
}

TEST_F(JointTest, DistanceJointKeepsFrequencyAndDampingRatio) {
  Start();
  Pair();
  const double j =
      Call("physics_joint_distance_create", {double(ground_->id), double(box_->id), 100, 100, 150, 100, 0}).real;
  ASSERT_GT(j, 0);
  EXPECT_NEAR(Get(j, 15), 5.0, 1e-5);  // metres
  // Box2D's joint holds stiffness and damping, not frequency and ratio, so both script values must
  // read back unchanged while the derived engine values become positive.
  Set(j, 18, 4);
  Set(j, 17, 0.5);
  EXPECT_FLOAT_EQ(Get(j, 18), 4.0f);
  EXPECT_FLOAT_EQ(Get(j, 17), 0.5f);
  auto* d = static_cast<b2DistanceJoint*>(PhysicsJoint_Find(static_cast<int32_t>(j))->joint);
  EXPECT_GT(d->GetStiffness(), 0.0f);
  EXPECT_GT(d->GetDamping(), 0.0f);
  // Zero stiffness alone would not make the joint rigid; Box2D holds a fixed length when the
  // minimum and maximum lengths are equal, so both must match the length.
  Set(j, 18, 0);  // rigid again
  EXPECT_EQ(d->GetStiffness(), 0.0f);
  EXPECT_FLOAT_EQ(d->GetMinLength(), d->GetLength());
  EXPECT_FLOAT_EQ(d->GetMaxLength(), d->GetLength());
  // The box starts level with the anchor and swings under gravity, so its distance is checked, not
  // its position.
  for (int i = 0; i < 30; ++i) Run_Frame();
  // Rigid: the box hangs at its length from the anchor.
  EXPECT_NEAR(std::hypot(box_->x - 100.0f, box_->y - 100.0f), 50.0f, 0.5f);
}

TEST_F(JointTest, PrismaticAndPulleyAnswerTheirValues) {
  Start();
  Pair();
  const double p = Call("physics_joint_prismatic_create",
                        {double(ground_->id), double(box_->id), 150, 100, 1, 0, -10, 10, 1, 5, 1, 1, 0})
                       .real;
  ASSERT_GT(p, 0);
  EXPECT_NEAR(Get(p, 11), 0.0, 1e-5);
  EXPECT_FLOAT_EQ(Get(p, 7), 1.0f);
  // As with the revolute torque, index 14 accepts a value but reads back 0.
  Set(p, 14, 7);
  EXPECT_EQ(Get(p, 14), 0);
  Instance* other = Make(4, 250, 150);
  ASSERT_EQ(Bind(BoxTemplate(5, 5, 1), other), 0);
  const double q = Call("physics_joint_pulley_create", {double(box_->id), double(other->id), 150, 50, 250, 50, 0, 0,
                                                        0, 0, 1, 100, 100, 0})
                       .real;
  ASSERT_GT(q, 0);
  // Each length runs from a pulley point to its body: 100 - 50 = 50 pixels is 5 metres, and 150 -
  // 50 = 100 pixels is 10.
  EXPECT_NEAR(Get(q, 15), 5.0, 1e-4);
  EXPECT_NEAR(Get(q, 16), 10.0, 1e-4);
  // A ratio the engine refuses.
  EXPECT_EQ(Call("physics_joint_pulley_create", {double(box_->id), double(other->id), 150, 50, 250, 50, 0, 0, 0, 0,
                                                 0, 100, 100, 0})
                .real,
            -1);
  // A body joined with itself.
  EXPECT_EQ(Call("physics_joint_distance_create", {-1, -1, 0, 0, 10, 10, 0}, box_).real, -1);
  // The box now hangs on both the prismatic and the pulley joint; stepping checks that the refused
  // joints left a world that still runs.
  for (int i = 0; i < 10; ++i) Run_Frame();
}

TEST_F(JointTest, GearJointsCoupleRevoluteOrPrismaticJointsOnly) {
  Start();
  Pair();
  Instance* wheel = Make(4, 200, 100);
  ASSERT_EQ(Bind(BoxTemplate(5, 5, 1), wheel), 0);
  const double r1 = Revolute(0, 0, 0, 0, 0, 0);
  const double r2 = Call("physics_joint_revolute_create",
                         {double(ground_->id), double(wheel->id), 200, 100, 0, 0, 0, 0, 0, 0, 0})
                        .real;
  const double d = Call("physics_joint_distance_create",
                        {double(ground_->id), double(wheel->id), 100, 100, 200, 100, 0})
                       .real;
  // Box2D's gear accepts only revolute and prismatic joints, so the distance joint must be refused
  // before the engine sees it.
  EXPECT_EQ(Call("physics_joint_gear_create", {double(box_->id), double(wheel->id), r1, d, 1}).real, -1);
  const double g = Call("physics_joint_gear_create", {double(box_->id), double(wheel->id), r1, r2, 2}).real;
  EXPECT_EQ(g, 4);  // the refused gear took no id
  for (int i = 0; i < 5; ++i) Run_Frame();
  // Deleting a joint the gear is built on takes the gear with it.
  EXPECT_FALSE(Call("physics_joint_delete", {r1}).error);
  // A Box2D gear keeps pointers to the two joints it couples, so it has to be destroyed before
  // either of them.
  EXPECT_EQ(PhysicsJoint_Find(static_cast<int32_t>(g)), nullptr);
  // Four joints were made; the gear and r1 are gone, leaving r2 and the distance joint.
  EXPECT_EQ(World()->world()->GetJointCount(), 2);
  for (int i = 0; i < 5; ++i) Run_Frame();
}

TEST_F(JointTest, JointsGoWithTheirInstances) {
  Start();
  Pair();
  Instance* wheel = Make(4, 200, 100);
  ASSERT_EQ(Bind(BoxTemplate(5, 5, 1), wheel), 0);
  const double r1 = Revolute(0, 0, 0, 0, 0, 0);
  const double r2 = Call("physics_joint_revolute_create",
                         {double(ground_->id), double(wheel->id), 200, 100, 0, 0, 0, 0, 0, 0, 0})
                        .real;
  const double g = Call("physics_joint_gear_create", {double(box_->id), double(wheel->id), r1, r2, 1}).real;
  ASSERT_GT(g, 0);
  // The ground holds both revolute joints; the gear hangs off the other two bodies.
  Room_Current()->DeleteInstance(ground_);
  // The lookup must forget all three ids as well, so a stale id gives an error and not a freed
  // joint.
  for (double id : {r1, r2, g})
    EXPECT_EQ(Call("physics_joint_delete", {id}).message, "A joint does not exist") << id;
  EXPECT_EQ(World()->world()->GetJointCount(), 0);
  for (int i = 0; i < 5; ++i) Run_Frame();
}

TEST_F(JointTest, MotorSwitchesOnRevoluteAndPrismaticOnly) {
  Start();
  Pair();
  const double j = Revolute(0, 0, 0, 10, 1, 0);
  auto* rev = static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(static_cast<int32_t>(j))->joint);
  // Put to sleep first, so that the later check shows that enabling the motor wakes the body.
  box_->physics->body->SetAwake(false);
  // Truncation would turn 0.6 into 0 and leave the motor off; 0.4 below rounds to 0 and switches
  // it off.
  Call("physics_joint_enable_motor", {j, 0.6});  // rounded to 1 first
  EXPECT_TRUE(rev->IsMotorEnabled());
  EXPECT_TRUE(box_->physics->body->IsAwake());
  Call("physics_joint_enable_motor", {j, 0.4});
  EXPECT_FALSE(rev->IsMotorEnabled());
}

}  // namespace
}  // namespace phystest
