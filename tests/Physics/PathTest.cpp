// Instances that follow paths in a physics room: the path moves them, their
// non-dynamic bodies follow (also while the world is paused), dynamic ones do
// not, and a room speed of 0 moves nothing.
#include "PhysicsWorld.h"
#include "Services/World.h"

namespace phystest {
namespace {

// The room's world, with paths that move an instance 10 pixels right a frame.
class SlidingPaths final : public IWorldService {
 public:
  explicit SlidingPaths(IWorldService* base) : base_(base) {}
  Instance* FindInstance(int32_t id) override { return base_->FindInstance(id); }
  void VisitRoomInstances(InstanceVisitor v) override { base_->VisitRoomInstances(v); }
  void VisitObjectInstances(int32_t o, InstanceVisitor v) override { base_->VisitObjectInstances(o, v); }
  void VisitChangedInstances(InstanceVisitor v) override { base_->VisitChangedInstances(v); }
  void VisitActivationInstances(InstanceVisitor v) override { base_->VisitActivationInstances(v); }
  bool RoomSize(int32_t* w, int32_t* h, bool* v) const override { return base_->RoomSize(w, h, v); }
  WorldView View(int32_t v) const override { return base_->View(v); }
  bool AdvancePath(Instance* inst) const override {
    inst->x += 10;
    return false;
  }

 private:
  IWorldService* base_;
};

TEST_F(PhysicsWorldTest, PathsMoveNonDynamicBodiesEvenWhilePaused) {
  Start();
  IWorldService* room_world = &Services_World();
  SlidingPaths paths(room_world);
  Services_SetWorld(&paths);
  World()->SetGravity(0, 0);
  Instance* kinematic = Make(4, 100, 100);
  Instance* dynamic = Make(4, 100, 200);
  const int32_t k = BoxTemplate(4, 4, 0);
  Call("physics_fixture_set_kinematic", {double(k)});
  ASSERT_EQ(Bind(k, kinematic), 0);
  ASSERT_EQ(Bind(BoxTemplate(4, 4, 1), dynamic), 0);
  kinematic->path_index = 0;
  dynamic->path_index = 0;
  struct Case {
    const char* name;
    bool paused;
    int32_t room_speed;
    float kinematic_x, dynamic_x;  // after the frame
  } cases[] = {
      {"running", false, 60, 110, 100},  // the sync puts the dynamic one back on its body
      {"paused", true, 60, 120, 110},    // no sync: the path's move stays
      {"room speed 0", false, 0, 120, 110},
  };
  for (const Case& c : cases) {
    World()->paused = c.paused;
    World()->Update(c.room_speed, true);
    EXPECT_NEAR(kinematic->x, c.kinematic_x, 1e-3) << c.name;
    EXPECT_NEAR(kinematic->physics->body->GetPosition().x, c.kinematic_x * 0.1f, 1e-4) << c.name;
    EXPECT_NEAR(dynamic->x, c.dynamic_x, 1e-3) << c.name;
    EXPECT_NEAR(dynamic->physics->body->GetPosition().x, 10.0f, 1e-4) << c.name;
  }
  Services_SetWorld(room_world);
}

}  // namespace
}  // namespace phystest
