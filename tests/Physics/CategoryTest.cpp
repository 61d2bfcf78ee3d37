// Collision categories: only instances of objects joined by a collision pair
// collide, with 32-bit categories and masks, and the 33rd object that needs a
// category of its own is reported and collides with nothing.
#include <string>

#include "PhysicsWorld.h"

namespace phystest {
namespace {

int Count(const std::string& prefix) {
  int n = 0;
  for (const std::string& line : Trace())
    if (line.rfind(prefix, 0) == 0) n += 1;
  return n;
}

TEST_F(PhysicsWorldTest, OnlyPairedObjectsCollide) {
  Start();
  const int32_t ground = BoxTemplate(200, 10, 0);
  const int32_t box = BoxTemplate(8, 8, 1);
  Instance* b = Make(1, 200, 200);  // objB ground
  Instance* d = Make(3, 200, 400);  // objD ground
  Instance* a = Make(0, 100, 150);  // objA: handles objB
  Instance* c = Make(2, 100, 350);  // objC: handles objD, which handles nothing
  Instance* lone = Make(4, 300, 150);  // in no pair
  for (Instance* g : {b, d}) ASSERT_EQ(Bind(ground, g), 0);
  for (Instance* i : {a, c, lone}) ASSERT_EQ(Bind(box, i), 0);
  EXPECT_EQ(lone->physics->category, -1);
  for (int i = 0; i < 90; ++i) Run_Frame();
  // Resting on their grounds (top at 190 and 390); the lone box fell through.
  EXPECT_NEAR(a->y, 182.0f, 0.5f);
  EXPECT_NEAR(c->y, 382.0f, 0.5f);
  EXPECT_GT(lone->y, 250.0f);
  EXPECT_GT(Count("h0 " + std::to_string(a->id) + " " + std::to_string(b->id)), 0);
  EXPECT_GT(Count("h1 " + std::to_string(b->id) + " " + std::to_string(a->id)), 0);
  EXPECT_GT(Count("h2 " + std::to_string(c->id) + " " + std::to_string(d->id)), 0);
  EXPECT_EQ(Trace().size(), static_cast<size_t>(Count("h0 ") + Count("h1 ") + Count("h2 ")));
}

TEST_F(PhysicsWorldTest, ChildWithItsParentsPairsSharesTheParentsCategory) {
  Start();
  const int32_t slot_a = World()->CategoryFor(0);
  EXPECT_EQ(World()->CategoryFor(5), slot_a);
  EXPECT_EQ(World()->Category(slot_a).owner, 0);
  EXPECT_EQ(World()->CategoryFor(4), -1);
}

// Objects obj0 .. obj31 each handle collisions with objT (32); objFree (33) is in no pair.
std::string ManyObjects(std::vector<std::string>* code) {
  std::string objects;
  for (int i = 0; i < 32; ++i) {
    objects += R"({"name": "obj)" + std::to_string(i) + R"(", "events": {"collision": [{"sub": 32, "code": )" +
               std::to_string(i) + "}]}},";
    code->push_back("tdl_Object_obj" + std::to_string(i) + "_Collision_32");
  }
  objects += R"({"name": "objT"}, {"name": "objFree"})";
  return R"({"GEN8": {"room_order": [0], "last_instance_id": 100000}, "OBJT": [)" + objects +
         R"(], "ROOM": [{"name": "r", "speed": 60, "physics": 1, "gravity_y": 10, "pixels_to_metres": 0.1}],
             "CODE": null, "VARI": null, "FUNC": null})";
}

TEST_F(PhysicsWorldTest, HighCategoriesKeepAllThirtyTwoBits) {
  std::vector<std::string> code;
  const std::string json = ManyObjects(&code);
  Start(json.c_str(), code);
  const int32_t ground = BoxTemplate(300, 10, 0);
  const int32_t box = BoxTemplate(8, 8, 1);
  Instance* t = Make(32, 200, 300);
  ASSERT_EQ(Bind(ground, t), 0);  // slot 0
  for (int i = 0; i < 29; ++i) ASSERT_EQ(Bind(ground, Make(i, 2000 + 700 * i, 0)), 0);  // slots 1 .. 29
  Instance* shelf = Make(29, 100, 150);  // slot 30, no pair with obj30
  ASSERT_EQ(Bind(ground, shelf), 0);
  Instance* high = Make(30, 100, 100);  // slot 31: bit 31
  ASSERT_EQ(Bind(box, high), 0);
  EXPECT_EQ(World()->Category(31).owner, 30);
  EXPECT_EQ(World()->Category(31).bit, 1u << 31);
  EXPECT_EQ(World()->Category(0).mask & (1u << 31), 1u << 31);
  EXPECT_EQ(log_.find("Unable to assign"), std::string::npos);

  // The 33rd: reported, bound anyway, and collides with nothing.
  Instance* late = Make(31, 300, 100);
  EXPECT_EQ(Bind(box, late), 0);
  EXPECT_NE(log_.find("Unable to assign a collision category for object obj31.\nConsider using parenting to "
                      "reduce collision overheads where possible."),
            std::string::npos);
  EXPECT_EQ(late->physics->category, -1);

  Trace().clear();
  for (int i = 0; i < 150; ++i) Run_Frame();
  EXPECT_NEAR(high->y, 282.0f, 0.5f);  // through the shelf, onto objT
  EXPECT_GT(late->y, 350.0f);          // through everything
  EXPECT_GT(Count("h30 " + std::to_string(high->id) + " " + std::to_string(t->id)), 0);
  EXPECT_EQ(Count("h31 "), 0);
  EXPECT_EQ(Count("h29 "), 0);
}

TEST_F(PhysicsWorldTest, SharedPositiveGroupJoinsUnpairedFixtures) {
  Start();
  struct Case {
    double group;
    bool lands;
  } cases[] = {{3, true}, {-3, false}, {0, false}};
  float x = 100;
  for (const Case& c : cases) {
    const int32_t ground = BoxTemplate(20, 10, 0);
    const int32_t box = BoxTemplate(8, 8, 1);
    Call("physics_fixture_set_collision_group", {double(ground), c.group});
    Call("physics_fixture_set_collision_group", {double(box), c.group});
    Instance* g = Make(4, x, 200);
    Instance* b = Make(4, x, 150);
    Bind(ground, g);
    Bind(box, b);
    for (int i = 0; i < 90; ++i) Run_Frame();
    if (c.lands) EXPECT_NEAR(b->y, 182.0f, 0.5f) << c.group;
    else EXPECT_GT(b->y, 250.0f) << c.group;
    x += 200;
  }
}

}  // namespace
}  // namespace phystest
