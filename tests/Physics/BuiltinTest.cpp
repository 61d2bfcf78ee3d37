// The physics built-ins: their registration, the fixed error texts and
// results of misuse, and the conversions they make on the way in.
#include <string>

#include "Physics/PhysicsFixture.h"
#include "PhysicsWorld.h"
#include "Room/Command.h"
#include "Services/Physics.h"
#include "Function/Function_Physics.h"

namespace phystest {
namespace {

// Calls the physics built-ins by name, as a script would, and checks their message, error flag and
// result. This first test pins the table itself: the 48 names have consecutive ids in exactly this
// order, each with its argument count. The later tests build a world with Start where they need
// one, then go through tables of misuse. Their expected texts are compared whole, so a changed
// word or space in a message breaks them.
TEST_F(PhysicsWorldTest, FamilyRegistersInOrderWithItsCounts) {
  InitPhysicsFunctions();
  const std::pair<const char*, int32_t> rows[] = {
      {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
      {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
      {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
      {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2},
      {"physics_fixture_set_friction", 2}, {"physics_fixture_set_collision_group", 2},
      {"physics_fixture_set_sensor", 2}, {"physics_fixture_set_linear_damping", 2},
      {"physics_fixture_set_angular_damping", 2}, {"physics_fixture_set_circle_shape", 2},
      {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_polygon_shape", 1},
      {"physics_fixture_set_edge_shape", 5}, {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2},
      {"physics_fixture_bind_ext", 4}, {"physics_fixture_delete", 1}, {"physics_apply_force", 4},
      {"physics_apply_impulse", 4}, {"physics_apply_local_force", 4}, {"physics_apply_local_impulse", 4},
      {"physics_apply_torque", 1}, {"physics_mass_properties", 4}, {"physics_draw_debug", 0},
      {"physics_test_overlap", 4}, {"physics_remove_fixture", 2}, {"physics_get_friction", 1},
      {"physics_get_density", 1}, {"physics_get_restitution", 1}, {"physics_set_friction", 2},
      {"physics_set_density", 2}, {"physics_set_restitution", 2}, {"physics_joint_distance_create", 7},
      {"physics_joint_revolute_create", 11}, {"physics_joint_prismatic_create", 13},
      {"physics_joint_pulley_create", 14}, {"physics_joint_gear_create", 5}, {"physics_joint_enable_motor", 2},
      {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3}, {"physics_joint_delete", 1},
  };
  int32_t first = -1;
  // The ids are measured from the first physics function, so families registered earlier may grow
  // without breaking the test.
  ASSERT_TRUE(Function_Find(rows[0].first, &first));
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(rows[i].first, &id)) << rows[i].first;
    EXPECT_EQ(id, first + static_cast<int32_t>(i)) << rows[i].first;
    EXPECT_EQ(Function_ArgCount(id), rows[i].second) << rows[i].first;
  }
  // The last row has id first + 47. A count of first + 48 means that nothing is registered behind
  // it and that the table above is complete.
  EXPECT_EQ(Function_Count(), first + 48);
}

// Start is left out on purpose, so there is neither a room nor a world.
TEST_F(PhysicsWorldTest, WithoutARoomTheWorldBuiltinsSaySo) {
  InitPhysicsFunctions();
  // Makes sure that no room is left over, since the texts below depend on there being none.
  ASSERT_EQ(Room_Current(), nullptr);
  // The routines that create or tune a world complain about the room, while draw_debug and
  // pause_enable complain about the missing world even though the room is missing too.
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* message;
  } cases[] = {
      {"physics_world_create", {0.1}, "No room is available to create a physics world for"},
      {"physics_world_gravity", {0, 1}, "No room is available to create a physics world for"},
      {"physics_world_update_speed", {30}, "No room is available to create a physics world for"},
      {"physics_world_draw_debug", {1}, "The current room does not have a physics world representation"},
      {"physics_pause_enable", {1}, "physics_pause_enable() The current room does not have a physics world "
                                    "representation"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args).message, c.message) << c.name;
}

// Goes through wrong instances, fixtures, joints and argument counts. The answer matters as much
// as the text, because some routines give -1 or 0 on failure and others write no result at all.
TEST_F(PhysicsWorldTest, MisuseReportsItsTextAndAnswersItsResult) {
  Start();
  // Never bound, so it has no physics data; body below is its bound counterpart.
  Instance* bare = Make(4, 10, 10);
  Instance* body = Make(4, 300, 300);
  const int32_t box = BoxTemplate(4, 4, 1);
  ASSERT_EQ(Bind(box, body), 0);
  // Expected where a routine leaves the result alone: Call has to hand in this value for it to
  // come back.
  constexpr double kUntouched = -12345;
  const std::string no_body = "The instance does not have an associated physics representation";
  // self is the calling instance, which also decides which check fires. A gear joint with unknown
  // joints reports the joint when body calls it, but the missing physics data when bare does, so
  // bodies are checked before joints. Asking a bound instance for the friction of a fixture it
  // lacks is no error and answers 0, while an instance without a body reports one and answers -1.
  struct Case {
    const char* name;
    std::vector<double> args;
    Instance* self;
    std::string message;
    double result;
  } cases[] = {
      {"physics_apply_force", {0, 0, 1, 1}, bare, no_body, kUntouched},
      {"physics_apply_torque", {1}, bare, no_body, kUntouched},
      {"physics_mass_properties", {1, 0, 0, 1}, bare, no_body, kUntouched},
      {"physics_get_friction", {0}, bare, no_body, -1},
      {"physics_get_friction", {5}, body, "", 0},
      {"physics_set_restitution", {0, 0.5}, bare, no_body, 0},
      {"physics_fixture_set_density", {999, 1}, nullptr, "The physics fixture does not exist", kUntouched},
      {"physics_fixture_bind", {999, -1}, body, "The physics fixture does not exist", -1},
      {"physics_fixture_bind", {double(box), 123456}, body, "  is not valid.", -1},
      {"physics_remove_fixture", {123456, 0}, body, "  is not valid.", -1},
      {"physics_remove_fixture", {-1, 0}, bare, "", -1},
      {"physics_test_overlap", {0, 0, 0, 123456}, body, "physics_test_overlap:   is not valid.", 0},
      {"physics_test_overlap", {0, 0, 0, -1}, bare, no_body, 0},
      {"physics_fixture_add_point", {double(box), 1, 1}, nullptr,
       "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points", kUntouched},
      {"physics_joint_get_value", {99, 0}, nullptr, "A joint does not exist", kUntouched},
      {"physics_joint_delete", {99}, nullptr, "A joint does not exist", kUntouched},
      {"physics_joint_gear_create", {-1, -1, 98, 99, 1}, body, "A joint does not exist", -1},
      {"physics_joint_distance_create", {123456, -1, 0, 0, 0, 0, 0}, body, "Unable to find instance: 123456", -1},
      {"physics_joint_distance_create", {-1, double(body->id), 0, 0, 0, 0, 0}, bare,
       "physics_joint_distance_create: An instance does not have an associated physics representation", -1},
      {"physics_joint_revolute_create", {-1, double(body->id), 0, 0, 0, 0, 0, 0, 0, 0, 0}, bare,
       "physics_joint_revolute_create: An instance does not have an associated physics representation", -1},
      {"physics_joint_prismatic_create", {-1, double(body->id), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, bare,
       "physics_joint_prismatic_create: An instance does not have an associated physics representation", -1},
      {"physics_joint_pulley_create", {-1, double(body->id), 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, bare,
       "physics_joint_pulley_create: An instance does not have an associated physics representation", -1},
      {"physics_joint_gear_create", {-1, double(body->id), 1, 2, 1}, bare,
       "physics_joint_gear_create: An instance does not have an associated physics representation", -1},
      {"physics_world_gravity", {1}, nullptr, "Illegal argument count", kUntouched},
  };
  for (const Case& c : cases) {
    const CallOut out = Call(c.name, c.args, c.self);
    EXPECT_EQ(out.message, c.message) << c.name;
    // The flag and the text must agree: an empty message means that no error was raised.
    EXPECT_EQ(out.error, !c.message.empty()) << c.name;
    EXPECT_EQ(out.real, c.result) << c.name;
  }
  // A string where a number goes.
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("physics_world_update_speed", &id));
  // Call takes only doubles, so the string argument is built by hand and passed straight to the
  // function.
  GameValue arg = Value_String("60");
  GameValue* args[] = {&arg};
  GameValue result = Value_Real(0);
  // The log grows throughout the test; remembering its length lets the check below read only what
  // this call adds.
  const size_t before = log_.size();
  Function_CallBuiltin(id, nullptr, nullptr, &result, 1, args);
  EXPECT_EQ(MessageIn(log_.substr(before)), "Illegal argument type");
  EXPECT_EQ(World()->update_speed, 60);
  // Both values belong to the test, and the string one holds storage that has to be released.
  Value_Free(&arg);
  Value_Free(&result);
}

// Here the room stays and only its world goes, which separates these texts from those given
// without a room. The fixture is bound beforehand, so one case can show what becomes of an
// existing body.
TEST_F(PhysicsWorldTest, WithoutAWorldTheRoutinesThatNeedOneSaySo) {
  Start();
  Instance* body = Make(4, 300, 300);
  const int32_t box = BoxTemplate(4, 4, 1);
  ASSERT_EQ(Bind(box, body), 0);
  Services_Physics().DeleteWorld(Room_Current()->world);
  // Cleared by hand, and only after the deletion, which still reads the pointer. Left set, it
  // would lead the built-ins to a world that is gone.
  Room_Current()->world = nullptr;
  const std::string no_world = "The current room does not have a physics world representation";
  // Binding and removing share one text and answer -1, while the others leave the result alone.
  // Setting a circle or an edge shape also needs the world, although it only changes a template.
  struct Case {
    const char* name;
    std::vector<double> args;
    std::string message;
    double result;
  } cases[] = {
      {"physics_world_gravity", {0, 1}, no_world, -12345},
      {"physics_world_update_iterations", {3}, no_world, -12345},
      {"physics_world_draw_debug", {1}, no_world, -12345},
      {"physics_draw_debug", {}, no_world, -12345},
      {"physics_pause_enable", {1}, "physics_pause_enable() " + no_world, -12345},
      {"physics_fixture_bind", {double(box), -1}, "Cannot bind a fixture if no physics world exists for the current room",
       -1},
      {"physics_remove_fixture", {-1, 0}, "Cannot bind a fixture if no physics world exists for the current room", -1},
      {"physics_fixture_set_circle_shape", {double(box), 5}, no_world, -12345},
      {"physics_fixture_set_edge_shape", {double(box), 0, 0, 5, 5}, no_world, -12345},
      // Its body went with its world: it has none now.
      {"physics_apply_impulse", {0, 0, 1, 1}, "The instance does not have an associated physics representation",
       -12345},
  };
  for (const Case& c : cases) {
    const CallOut out = Call(c.name, c.args, body);
    EXPECT_EQ(out.message, c.message) << c.name;
    EXPECT_EQ(out.real, c.result) << c.name;
  }
  // The template keeps its box.
  EXPECT_EQ(PhysicsFixture_Find(box)->shape, PhysicsFixture::kBox);
  // The instance keeps its physics data, but deleting the world has cleared the body pointer in
  // it. That lets physics_apply_impulse report a missing body where it would otherwise follow a
  // dangling pointer.
  EXPECT_EQ(body->physics->body, nullptr);
}

// Covers how script numbers become the stored types: rounding, wrapping, pixel scaling and the
// switch point of flags.
TEST_F(PhysicsWorldTest, ConversionsOnTheWayIn) {
  Start();
  EXPECT_EQ(Call("physics_fixture_create", {}).real, 1);
  EXPECT_EQ(Call("physics_fixture_create", {}).real, 2);
  Call("physics_fixture_delete", {1});
  Call("physics_fixture_delete", {1});  // an id not held is ignored
  // Id 1 is free but is not given out again, so an old id held by a script cannot come to mean a
  // newer template.
  EXPECT_EQ(Call("physics_fixture_create", {}).real, 3);
  // Groups are rounded to the nearest whole number, halves to the even one, and then cut to 16
  // bits. 70000 - 65536 = 4464; 32767.6 rounds to 32768, one past the largest value, and wraps to
  // -32768; 2.5 becomes 2.
  struct Group {
    double in;
    int16_t stored;
  } groups[] = {{70000, 4464}, {-3, -3}, {32767.6, -32768}, {2.5, 2}};
  for (const Group& g : groups) {
    Call("physics_fixture_set_collision_group", {3, g.in});
    EXPECT_EQ(PhysicsFixture_Find(3)->group, g.stored) << g.in;
  }
  Call("physics_world_update_speed", {59.6});
  EXPECT_EQ(World()->update_speed, 60);
  Call("physics_world_update_iterations", {4.5});
  // The half goes to the even neighbour here as well, so 4.5 gives 4 and not 5.
  EXPECT_EQ(World()->iterations, 4);
  Call("physics_fixture_set_circle_shape", {3, 20});
  // The radius is stored in world units, so 20 pixels become 2.
  EXPECT_FLOAT_EQ(PhysicsFixture_Find(3)->radius, 20 * 0.1f);
  Call("physics_fixture_set_awake", {3, 0.4});
  // A flag is not simply "anything but 0": 0.4 counts as off, and 0.6 below counts as on.
  EXPECT_FALSE(PhysicsFixture_Find(3)->awake);
  Call("physics_fixture_set_sensor", {3, 0.6});
  EXPECT_TRUE(PhysicsFixture_Find(3)->sensor);
  Call("physics_pause_enable", {1});
  EXPECT_TRUE(World()->paused);
}

// The second argument of physics_fixture_bind can be an object, which takes in its children, or -3
// for all instances, or -1 for the caller. The answer is the number of the new fixture, or -1 if
// nothing was bound.
TEST_F(PhysicsWorldTest, BindTargetsSelfAllAnObjectAndOneInstance) {
  Start();
  const int32_t box = BoxTemplate(4, 4, 1);
  std::vector<Instance*> made;
  // Objects 0 and 5 take turns, which gives three instances of the parent and two of the child.
  for (int i = 0; i < 5; ++i) made.push_back(Make(i % 2 == 0 ? 0 : 5, 50.0f * i, 0));
  Command_DestroyInstance(Make(0, 500, 0));  // marked: never bound
  EXPECT_EQ(Call("physics_fixture_bind", {double(box), 0}).real, 0);  // objA and its child objChild
  for (Instance* i : made) EXPECT_NE(Physics_BodyOf(i), nullptr);
  // Five bodies for six instances made: the one marked for destruction got none.
  EXPECT_EQ(World()->world()->GetBodyCount(), 5);
  EXPECT_EQ(Call("physics_fixture_bind", {double(box), -3}).real, 1);  // second fixtures
  // The second round adds fixtures to the existing bodies, so the number of bodies stays the same
  // while the answer rises to 1.
  EXPECT_EQ(World()->world()->GetBodyCount(), 5);
  Instance* one = Make(4, 0, 0);
  // Fixture numbers count per instance: this new one starts at 0 again although the others already
  // have two.
  EXPECT_EQ(Call("physics_fixture_bind", {double(box), -1}, one).real, 0);
  EXPECT_EQ(Call("physics_fixture_bind", {double(box), 3}).real, -1);  // no instance of objD
}

}  // namespace
}  // namespace phystest
