// The physics body an instance asks its room's world for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/ScriptError.h"
#include "InstanceFakes.h"
#include "Object/Object.h"
#include "Object/ObjectPhysics.h"

namespace insttest {
namespace {

// Checks what Object_CreatePhysicsBody hands to a physics world for an instance. A test sets the
// shape and points on the shared object, makes an instance of it through a small object table, and
// lets a recording world capture the resulting fixture. Point coordinates are multiplied by the
// world's scale and the instance's image scale before they arrive. Both the object table and the
// sprite service are global, so SetUp installs them before an instance is made and TearDown
// removes them.
constexpr int32_t kObjIndex = 1;
constexpr int32_t kPhysicsSprite = 4;

// Does not own the object: the fixture's unique_ptr does, and TearDown resets this pointer before
// that owner is destroyed.
GameObject* g_object = nullptr;

// The one object kObjIndex, with its own defaults; no instance lists.
class OneObject final : public IObjectTable {
 public:
  GameObject* Find(int32_t i) override { return i == kObjIndex ? g_object : nullptr; }
  void Defaults(const GameObject* o, InstanceObjectDefaults* out) override {
    out->sprite_index = o->sprite_index;
    out->mask_index = o->mask_index;
    out->depth = o->depth;
    out->flags = o->flags;
  }
  void AddInstance(GameObject*, Instance*) override {}
  void RemoveInstance(GameObject*, Instance*) override {}
  void VisitInstances(int32_t, InstanceVisitor) override {}
};

class RecordingWorld : public IInstancePhysicsWorld {
 public:
  float Scale() const override { return 0.1f; }
  // Returns the position of the new entry as the fixture's id. The offsets are checked here
  // because they are not recorded, and each test expects them to be 0.
  int32_t AttachFixture(const PhysicsFixtureDesc& f, Instance* inst, float xo, float yo) override {
    fixtures.push_back(f);
    owners.push_back(inst);
    EXPECT_EQ(xo, 0.0f);
    EXPECT_EQ(yo, 0.0f);
    return static_cast<int32_t>(fixtures.size()) - 1;
  }
  std::vector<PhysicsFixtureDesc> fixtures;
  std::vector<Instance*> owners;
};

class InstancePhysics : public ::testing::Test {
 protected:
  void SetUp() override {
    Error_Reset();
    // Set after Error_Reset, so the value holds whatever the reset does to this switch; the circle
    // error loop repeats the same order.
    Error_State().dialog_enabled = false;
    Error_State().abort_all = false;
    Services_SetSprites(&sprites);
    sprites.Add(kPhysicsSprite, 16, 16, 8, 8);
    object = std::make_unique<GameObject>(kObjIndex);
    object->SetName("objCrate");
    object->sprite_index = kPhysicsSprite;
    object->is_physics = 1;
    // These fractions are exact in binary and differ from one another, so the circle test can
    // compare them with EXPECT_EQ and would notice two swapped fields.
    object->density = 0.5f;
    object->restitution = 0.25f;
    object->friction = 0.75f;
    object->linear_damping = 0.125f;
    object->angular_damping = 0.0625f;
    object->group = -3;
    object->sensor = 1;
    object->awake = 1;
    object->kinematic = 1;
    g_object = object.get();
    Instance_SetObjectTable(&objects_);
  }
  void TearDown() override {
    // Instances made in a test body are locals and are gone by now, so they are destroyed while
    // the table is still installed.
    Instance_SetObjectTable(nullptr);
    Services_SetSprites(nullptr);
    g_object = nullptr;
    Error_Reset();
  }
  std::unique_ptr<Instance> Make(float xscale, float yscale) {
    auto inst = std::make_unique<Instance>(0.0f, 0.0f, 100001, kObjIndex, false);
    // The scales are set straight on the fields, before the body is created, because the fixture's
    // size is worked out from them at that moment.
    inst->image_xscale = xscale;
    inst->image_yscale = yscale;
    return inst;
  }

  FakeSprites sprites;
  std::unique_ptr<GameObject> object;
  OneObject objects_;
  RecordingWorld world;
};

TEST_F(InstancePhysics, CircleRadiusFromTheSecondPointScaled) {
  object->shape = 0;
  object->points = {{0, 0}, {20, 0}};
  auto inst = Make(-2, -2);
  Object_CreatePhysicsBody(inst.get(), &world);
  ASSERT_EQ(world.fixtures.size(), 1u);
  const PhysicsFixtureDesc& f = world.fixtures[0];
  EXPECT_EQ(f.shape, PhysicsFixtureDesc::kCircle);
  EXPECT_FLOAT_EQ(f.radius, 4.0f) << "20 pixels × 0.1 × |-2|";
  EXPECT_EQ(f.density, 0.5f);
  EXPECT_EQ(f.restitution, 0.25f);
  EXPECT_EQ(f.friction, 0.75f);
  EXPECT_EQ(f.linear_damping, 0.125f);
  EXPECT_EQ(f.angular_damping, 0.0625f);
  EXPECT_EQ(f.group, -3);
  EXPECT_TRUE(f.sensor);
  EXPECT_TRUE(f.awake);
  EXPECT_TRUE(f.kinematic);
  EXPECT_EQ(world.owners[0], inst.get());
  EXPECT_FALSE(Error_State().occurred);
}

struct CircleErrorCase {
  const char* name;
  std::vector<ObjectPoint> points;
  float xscale, yscale;
  const char* message;
  float radius;
};

TEST_F(InstancePhysics, CircleErrorsReportAndStillAttach) {
  const CircleErrorCase cases[] = {
      {"one point", {{5, 5}}, 1, 1, "Corrupt shape data for objCrate\n", 0.0f},
      {"uneven scale", {{0, 0}, {10, 0}}, 1, 2,
       "Image scale for physics object using circle collision should not vary across axes: objCrate\n", 1.0f},
  };
  for (const auto& c : cases) {
    Error_Reset();
    Error_State().dialog_enabled = false;
    // Emptied for each case, so that index 0 is the fixture of this case and the size check proves
    // exactly one was attached.
    world.fixtures.clear();
    object->shape = 0;
    object->points = c.points;
    auto inst = Make(c.xscale, c.yscale);
    Object_CreatePhysicsBody(inst.get(), &world);
    EXPECT_STREQ(Error_LastTextValue(), c.message) << c.name;
    ASSERT_EQ(world.fixtures.size(), 1u) << c.name;
    // An error does not stop the attachment. With one point there is nothing to take a radius
    // from, so it is 0; with uneven scales the x scale is used, 10 × 0.1 × 1 = 1, where the y
    // scale would give 2.
    EXPECT_FLOAT_EQ(world.fixtures[0].radius, c.radius) << c.name;
  }
}

TEST_F(InstancePhysics, MirroredPolygonsKeepTheirWinding) {
  object->shape = 2;
  object->points = {{0, 0}, {10, 0}, {10, 20}};
  struct Case {
    const char* name;
    float xscale, yscale;
    std::vector<PhysicsFixturePoint> expected;
  };
  const Case cases[] = {
      {"plain", 1, 1, {{0, 0}, {1, 0}, {1, 2}}},
      {"mirrored", -1, 1, {{-1, 2}, {-1, 0}, {0, 0}}},
      {"both flipped", -1, -2, {{0, 0}, {-1, 0}, {-1, -4}}},
  };
  for (const auto& c : cases) {
    world.fixtures.clear();
    auto inst = Make(c.xscale, c.yscale);
    // A single negative scale turns the outline's winding round, so the points arrive in reverse
    // order: (0,0), (-1,0), (-1,2) becomes (-1,2), (-1,0), (0,0). Two negative scales cancel out
    // and the order stays, with (10,20) going to (-1,-4).
    Object_CreatePhysicsBody(inst.get(), &world);
    ASSERT_EQ(world.fixtures.size(), 1u) << c.name;
    const auto& pts = world.fixtures[0].points;
    ASSERT_EQ(pts.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_FLOAT_EQ(pts[i].x, c.expected[i].x) << c.name << " point " << i;
      EXPECT_FLOAT_EQ(pts[i].y, c.expected[i].y) << c.name << " point " << i;
    }
  }
}

TEST_F(InstancePhysics, NothingWithoutPhysicsObjectSpriteOrWorld) {
  object->shape = 1;
  object->points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  auto inst = Make(1, 1);
  // Each of the three calls has just one obstacle, a null world, a missing sprite or is_physics at
  // 0, and the earlier one is undone before the next. Otherwise one obstacle could hide that
  // another is no longer honoured.
  Object_CreatePhysicsBody(inst.get(), nullptr);
  inst->sprite_index = 99;
  Object_CreatePhysicsBody(inst.get(), &world);
  inst->sprite_index = kPhysicsSprite;
  object->is_physics = 0;
  Object_CreatePhysicsBody(inst.get(), &world);
  EXPECT_TRUE(world.fixtures.empty());
  object->is_physics = 1;
  object->shape = 7;  // unknown shape: a fixture without a shape
  Object_CreatePhysicsBody(inst.get(), &world);
  ASSERT_EQ(world.fixtures.size(), 1u);
  EXPECT_EQ(world.fixtures[0].shape, PhysicsFixtureDesc::kNoShape);
}

}  // namespace
}  // namespace insttest
