// Contacts and collision events: one event per instance and pair per frame,
// the points counted over the frame's manifolds, the manifold cap, sensors
// once at the start of the overlap, and removing fixtures or instances from
// inside a collision event.
#include <algorithm>
#include <cmath>
#include <string>

#include "PhysicsWorld.h"
#include "Room/Command.h"
#include "Services/Physics.h"

namespace phystest {
namespace {

constexpr int32_t kPoints = 75, kPointX = 76, kPointY = 77, kNormalY = 79;

double ContactVar(Instance* inst, int32_t id, int32_t index = 0) {
  GameValue v = Value_Real(-999);
  Services_Physics().GetVariable(inst, id, index, &v);
  return v.Real();
}

int ContactCount(const std::string& prefix) {
  int n = 0;
  for (const std::string& line : Trace())
    if (line.rfind(prefix, 0) == 0) n += 1;
  return n;
}

class ContactTest : public PhysicsWorldTest {
 protected:
  // objA boxes (half size 10) resting on an objB ground whose top is at y = 190.
  void Resting(int boxes) {
    ground_ = Make(1, 200, 200);
    ASSERT_EQ(Bind(BoxTemplate(200, 10, 0), ground_), 0);
    const int32_t box = BoxTemplate(10, 10, 1);
    for (int i = 0; i < boxes; ++i) {
      Instance* b = Make(0, 60 + 40 * i, 180);
      ASSERT_EQ(Bind(box, b), 0);
      boxes_.push_back(b);
    }
  }
  Instance* ground_ = nullptr;
  std::vector<Instance*> boxes_;
};

TEST_F(ContactTest, RestingBoxGetsOneEventPerFrameWithThePointsOfEveryStep) {
  Start();
  World()->update_speed = 120;  // two steps, two manifolds a frame
  Resting(1);
  Instance* box = boxes_[0];
  std::vector<double> counts, ys, xs, normals;
  Actions()[0] = [&](Instance* self, Instance*) {
    counts.push_back(ContactVar(self, kPoints));
    for (int i = 0; i < 4; ++i) {
      xs.push_back(ContactVar(self, kPointX, i));
      ys.push_back(ContactVar(self, kPointY, i));
    }
    normals.push_back(ContactVar(self, kNormalY, 0));
    EXPECT_EQ(ContactVar(self, kPointX, 4), 0.0);  // past the last point
    EXPECT_EQ(ContactVar(self, kPointX, -1), 0.0);
  };
  for (int frame = 0; frame < 5; ++frame) {
    Trace().clear();
    Run_Frame();
    std::vector<std::string> got = Trace();
    std::sort(got.begin(), got.end());
    const std::vector<std::string> expect = {
        "h0 " + std::to_string(box->id) + " " + std::to_string(ground_->id),
        "h1 " + std::to_string(ground_->id) + " " + std::to_string(box->id)};
    EXPECT_EQ(got, expect) << frame;
  }
  ASSERT_EQ(counts.size(), 5u);
  for (double c : counts) EXPECT_EQ(c, 4.0);
  for (double y : ys) EXPECT_NEAR(y, 190.0, 0.5);
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(std::fabs(xs[i] - 60.0), 10.0, 0.5) << i;
  for (double n : normals) EXPECT_NEAR(std::fabs(n), 1.0, 1e-4);
  // Outside a physics collision event the contact variables read 0.
  EXPECT_EQ(ContactVar(box, kPoints), 0.0);
  EXPECT_EQ(ContactVar(box, kPointY, 0), 0.0);
}

TEST_F(ContactTest, NinthManifoldIsDroppedWithAWarning) {
  Start();
  World()->update_speed = 600;  // ten steps a frame
  Resting(1);
  double points = 0;
  Actions()[0] = [&](Instance* self, Instance*) { points = ContactVar(self, kPoints); };
  log_.clear();
  Run_Frame();
  EXPECT_EQ(ContactCount("h0 "), 1);
  EXPECT_EQ(ContactCount("h1 "), 1);
  EXPECT_EQ(points, 16.0);
  size_t warnings = 0;
  for (size_t at = log_.find("WARNING: Too many manifolds in collision\n"); at != std::string::npos;
       at = log_.find("WARNING: Too many manifolds in collision\n", at + 1))
    warnings += 1;
  EXPECT_EQ(warnings, 2u);
}

TEST_F(ContactTest, SensorReportsOnceWhenTheOverlapBegins) {
  Start();
  ground_ = Make(1, 200, 200);
  ASSERT_EQ(Bind(BoxTemplate(200, 10, 0), ground_), 0);
  const int32_t sensor = BoxTemplate(5, 5, 1);
  Call("physics_fixture_set_sensor", {double(sensor), 1});
  Instance* s = Make(0, 100, 150);
  ASSERT_EQ(Bind(sensor, s), 0);
  int begun_at = -1;
  for (int frame = 0; frame < 120; ++frame) {
    const size_t before = Trace().size();
    Run_Frame();
    if (Trace().size() != before && begun_at < 0) begun_at = frame;
  }
  EXPECT_GT(s->y, 260.0f);  // fell through
  EXPECT_GE(begun_at, 0);
  EXPECT_EQ(ContactCount("h0 "), 1);
  EXPECT_EQ(ContactCount("h1 "), 1);
}

// The engine lists the ground first in each pair, so the ground's event (h1)
// runs before the box's (h0).
TEST_F(ContactTest, RemovingAFixtureInAnEventDropsItsPendingPairs) {
  Start();
  Resting(3);
  Run_Frame();
  ASSERT_EQ(ContactCount("h0 "), 3);
  ASSERT_LT(Trace()[0].rfind("h1 ", 0), 1u);
  Trace().clear();
  std::vector<double> points_in_box;
  Actions()[1] = [&](Instance* self, Instance*) {
    EXPECT_EQ(Call("physics_remove_fixture", {-1, 0}, self).real, 1.0);
  };
  Actions()[0] = [&](Instance* self, Instance*) { points_in_box.push_back(ContactVar(self, kPoints)); };
  Run_Frame();
  // The pair being dispatched still gives the box its event; the others are dropped.
  EXPECT_EQ(ContactCount("h1 "), 1);
  EXPECT_EQ(ContactCount("h0 "), 1);
  ASSERT_EQ(points_in_box.size(), 1u);
  // The record's manifolds were kept; the freed fixture is no longer looked at.
  EXPECT_EQ(points_in_box[0], 2.0);
  Trace().clear();
  for (int i = 0; i < 60; ++i) Run_Frame();
  EXPECT_EQ(Trace().size(), 0u);  // the boxes fall through where the ground was
  for (Instance* b : boxes_) EXPECT_GT(b->y, 200.0f);
}

TEST_F(ContactTest, DeletingAnInstanceInAnEventIsSafe) {
  struct Case {
    const char* name;
    int deleting_handler;  // whose event deletes its other
    int ground_events, box_events;
  } cases[] = {
      // Each box goes before its own event; the other pairs go on.
      {"ground deletes the box", 1, 3, 0},
      // The ground goes: every pair still pending with it is dropped.
      {"box deletes the ground", 0, 1, 1},
  };
  for (const Case& c : cases) {
    Start();
    Resting(3);
    Run_Frame();
    Trace().clear();
    Actions()[c.deleting_handler] = [](Instance*, Instance* other) { Room_Current()->DeleteInstance(other); };
    Run_Frame();
    EXPECT_EQ(ContactCount("h1 "), c.ground_events) << c.name;
    EXPECT_EQ(ContactCount("h0 "), c.box_events) << c.name;
    EXPECT_EQ(World()->PendingContacts(), 0) << c.name;
    Actions()[c.deleting_handler] = nullptr;
    for (int i = 0; i < 5; ++i) Run_Frame();
    TearDown();
    SetUp();
    ground_ = nullptr;
    boxes_.clear();
  }
}

TEST_F(ContactTest, DestroyingBothInTheirEventsRaisesNoFurtherEvents) {
  Start();
  Resting(2);
  Actions()[0] = [](Instance* self, Instance*) { Command_DestroyInstance(self); };
  Run_Frame();
  EXPECT_EQ(ContactCount("h0 "), 2);
  Trace().clear();
  Run_Frame();
  EXPECT_EQ(ContactCount("h0 "), 0);
  EXPECT_EQ(World()->world()->GetBodyCount(), 1);  // the marked boxes went with their bodies
}

}  // namespace
}  // namespace phystest
