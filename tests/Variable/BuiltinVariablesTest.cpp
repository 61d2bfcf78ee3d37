// The built-in variable table: registration, lookups, the instance family's
// getters and setters, read-only entries, array forms and user variables.
#include <gtest/gtest.h>

#include <string>

#include "../Run/InstanceFakes.h"
#include "Host/Dialog.h"
#include "Host/Null/ScriptedDialog.h"
#include "Services/Physics.h"
#include "Run/BuiltinVariables.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace {

int32_t Id(const char* name) {
  int32_t id = Variable_BuiltIn_Find(name);
  // EXPECT is used because gtest's ASSERT macros need a function returning void. An unknown name
  // therefore fails the test but still returns -1 to the caller.
  EXPECT_GE(id, 0) << name;
  return id;
}

class BuiltinVariables : public ::testing::Test {
 protected:
  // The tables and services are process-wide, so each test builds them anew. The registrar is
  // cleared before Init, which would otherwise add the global family and change the entry count.
  void SetUp() override {
    Variable_SetSlotCount(0);
    Services_SetSprites(&sprites);
    Variable_BuiltIn_SetGlobalRegistrar(nullptr);
    Variable_BuiltIn_Init();
    inst = std::make_unique<Instance>(10.0f, 20.0f, 100123, -5, false);
    // With no mask set, the bounding box is worked out from the sprite.
    inst->mask_index = -1;
  }
  // The depth and room lists hold plain pointers to instances, so they are emptied here lest a
  // later test follow one to an instance that no longer exists. The sprite service is also a
  // member of the fixture and must be unhooked before it goes.
  void TearDown() override {
    inst.reset();
    Services_SetSprites(nullptr);
    Instance_DepthList().clear();
    Instance_RoomList() = InstanceList();
    Variable_BuiltIn_Free();
    Variable_SetBuiltinTable(nullptr);
  }
  // Reads through the getter. An index of -1 stands for access without an array element, and the
  // starting value of -999 makes a getter that writes nothing show up in the comparison.
  double Get(const char* name, int32_t index = -1) {
    GameValue out = Value_Real(-999);
    EXPECT_TRUE(Variable_GetBuiltin(inst.get(), Id(name), index, &out)) << name;
    double d = out.Real();
    Value_Free(&out);
    return d;
  }
  // Returns the setter's answer without checking it, so that tests can also expect a refusal.
  bool Set(const char* name, double value, int32_t index = -1) {
    GameValue v = Value_Real(value);
    return Variable_SetBuiltin(inst.get(), Id(name), index, &v);
  }

  insttest::FakeSprites sprites;
  std::unique_ptr<Instance> inst;
};

TEST_F(BuiltinVariables, InstanceFamilyIds) {
  struct Row {
    const char* name;
    int32_t id;
  };
  // Ids follow the order of registration. The rows are spread up to the last id, 82, so an entry
  // added or dropped in between shifts a later row and is noticed.
  const Row rows[] = {{"x", 0},          {"y", 1},           {"hspeed", 6},        {"speed", 9},
                      {"object_index", 13}, {"id", 14},     {"alarm", 15},        {"depth", 19},
                      {"bbox_left", 20}, {"bbox_bottom", 23}, {"sprite_index", 24}, {"image_single", 26},
                      {"image_blend", 36}, {"mask_index", 38}, {"path_index", 39}, {"timeline_loop", 50},
                      {"async_load", 51}, {"phy_rotation", 52}, {"phy_col_normal_y", 79},
                      {"display_aa", 80}, {"delta_time", 81}, {"webgl_enabled", 82}};
  for (const auto& r : rows) {
    EXPECT_EQ(Variable_BuiltIn_Find(r.name), r.id) << r.name;
    EXPECT_STREQ(Variable_BuiltIn_Name(r.id), r.name) << r.name;
  }
  // The highest id is 82 and the count 83, which makes 83 the first id without a name.
  EXPECT_EQ(Variable_BuiltIn_Count(), kInstanceBuiltinCount);
  EXPECT_EQ(Variable_BuiltIn_Find("nothing_like_it"), -1);
  EXPECT_EQ(Variable_BuiltIn_Find("X"), -1) << "names match exactly";
  EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
  EXPECT_STREQ(Variable_BuiltIn_Name(83), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_BuiltIn_Name(-1), "<unknown built-in variable>");
}

TEST_F(BuiltinVariables, HooksReachTheVariableLayer) {
  // Init also installs the table for the general variable lookup, so a built-in name gives its
  // fixed id there and not a user variable's.
  EXPECT_EQ(Code_Variable_Find("speed"), 9) << "names resolve to built-in ids";
  EXPECT_STREQ(Code_Variable_Name(82), "webgl_enabled");
}

TEST_F(BuiltinVariables, ReadOnlyEntries) {
  const char* read_only[] = {"object_index", "id", "bbox_left", "bbox_right", "bbox_top",
                             "bbox_bottom", "image_number", "sprite_width", "sprite_height",
                             "sprite_xoffset", "sprite_yoffset", "path_index", "async_load",
                             "phy_mass", "phy_speed", "display_aa", "delta_time", "webgl_enabled"};
  for (const char* name : read_only) {
    EXPECT_EQ(Variable_BuiltIn_Entry(Id(name))->settable, 0) << name;
    // The refusal is reported to the caller, and the check on id below shows that the member was
    // not changed.
    EXPECT_FALSE(Set(name, 5)) << name;
  }
  EXPECT_EQ(inst->id, 100123);
  EXPECT_EQ(Variable_BuiltIn_Entry(Id("x"))->settable, 1);
}

// Each setter convention: the stored value read back through the getter.
struct RuleCase {
  const char* name;
  const char* variable;
  double written;
  double read;
};

TEST_F(BuiltinVariables, SetterConventions) {
  // Two kinds of truth value appear here. visible and solid round to the nearest even integer and
  // test for nonzero, so 0.5 gives 0 and -1 gives 1. The timeline flags go by size instead: 0.6
  // gives 1, but -3 gives 0. Index values round half to even, so 2.5 becomes 2 and 3.5 becomes 4,
  // and a direction of -30 becomes 330.
  const RuleCase cases[] = {
      {"float rounds to single", "xstart", 0.1, static_cast<double>(0.1f)},
      {"x rounds to single", "x", 1.0 / 3.0, static_cast<double>(1.0f / 3.0f)},
      {"truth 0.4", "visible", 0.4, 0},
      {"truth 0.5 rounds to even", "visible", 0.5, 0},
      {"truth 0.6", "visible", 0.6, 1},
      {"truth -1", "visible", -1, 1},
      {"truth solid 2", "solid", 2, 1},
      {"flag 0.6", "timeline_running", 0.6, 1},
      {"flag 0.4", "timeline_running", 0.4, 0},
      {"flag -3", "timeline_running", -3, 0},
      {"flag 1.5", "timeline_loop", 1.5, 1},
      {"rounded 2.5 to even", "path_endaction", 2.5, 2},
      {"rounded 3.5 to even", "timeline_index", 3.5, 4},
      {"rounded -1.6", "timeline_index", -1.6, -2},
      {"blend is unsigned", "image_blend", 16777215, 16777215},
      {"path position clamps", "path_position", 3, 1},
      {"direction reduces", "direction", -30, 330},
      {"image angle", "image_angle", 45.5, 45.5},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Set(c.variable, c.written)) << c.name;
    EXPECT_EQ(Get(c.variable), c.read) << c.name;
  }
}

TEST_F(BuiltinVariables, StringsWriteAsZero) {
  // A nonzero start, so that the write of 0 can be seen. The text "7" is not parsed as a number.
  Set("friction", 3);
  GameValue s = Value_String("7");
  EXPECT_TRUE(Variable_SetBuiltin(inst.get(), Id("friction"), -1, &s));
  Value_Free(&s);
  EXPECT_EQ(inst->friction, 0.0f);
}

TEST_F(BuiltinVariables, MotionThroughTheBuiltins) {
  Set("hspeed", 3);
  Set("vspeed", -4);
  // The y axis points down, so (3, -4) heads up and to the right: the angle is atan2(4, 3), about
  // 53.13 degrees, and the length is 5.
  EXPECT_NEAR(Get("direction"), 53.1301, 1e-4);
  EXPECT_EQ(Get("speed"), 5);
  Set("speed", 2);
  Set("direction", 90);
  // Compared exactly: 2 × cos(90°) in floating point leaves a tiny remainder, which must not reach
  // hspeed.
  EXPECT_EQ(Get("hspeed"), 0);
  EXPECT_EQ(Get("vspeed"), -2);
}

TEST_F(BuiltinVariables, AlarmElementIndex) {
  struct Case {
    const char* name;
    int32_t index;
    int32_t slot;
  };
  // The alarm has slots 0 to 11. An index outside them, including the -1 of plain access, falls
  // back to slot 0 instead of failing.
  const Case cases[] = {{"alarm 3", 3, 3}, {"alarm 11", 11, 11}, {"index 15 means 0", 15, 0},
                        {"plain access means 0", -1, 0}, {"index 12 means 0", 12, 0}};
  for (const auto& c : cases) {
    // Filling the slots with -1 lets the count below prove that exactly one slot changed.
    for (int32_t& a : inst->alarm) a = -1;
    EXPECT_TRUE(Set("alarm", 7.5, c.index)) << c.name;
    EXPECT_EQ(inst->alarm[c.slot], 8) << c.name << ": rounded to even";
    EXPECT_EQ(Get("alarm", c.index), 8) << c.name;
    int32_t set = 0;
    for (int32_t a : inst->alarm) set += a != -1;
    EXPECT_EQ(set, 1) << c.name << ": one alarm written";
  }
}

// A built-in the table offers as a member of the instance is read and written
// through it exactly as through its getter and setter: after a write each way
// on two like instances, every built-in of the instance family reads alike on
// both (the couplings of speed and direction, the box after a move, the depth
// list), and the member holds what the getter reads.
TEST_F(BuiltinVariables, MembersReadAndWriteAsTheGetterAndSetter) {
  sprites.Add(4, 32, 16, 8, 4, 6);
  IBuiltinVariableTable& table = Variable_BuiltinTable();
  int members = 0;
  for (int32_t id = 0; id < kInstanceBuiltinCount; ++id) {
    BuiltinField field;
    // Built-ins that are computed have no field and are skipped; this test covers only those
    // backed by a member.
    if (!table.Field(id, &field)) continue;
    ++members;
    const char* name = Variable_BuiltIn_Name(id);
    ASSERT_NE(field.member, nullptr) << name;
    BuiltinGetter getter = nullptr;
    BuiltinSetter setter = nullptr;
    ASSERT_TRUE(table.Accessors(id, &getter, &setter)) << name;
    // A member can be written in two ways: through a store function, where a write has to do more
    // than assign, or by plain assignment when writes_member is set. With neither, the built-in
    // must have no setter.
    const bool writable = field.store != nullptr || field.writes_member;
    EXPECT_EQ(writable, setter != nullptr) << name << ": written only where the setter writes";
    // A positive fraction, a negative one and a value near zero, so that a rounding, clamping or
    // sign rule applied on only one of the two paths shows up as a difference.
    for (const double value : {37.3, -12.6, 1e-3}) {
      // The instances of the previous round have left scope, so the list must drop their pointers
      // before new ones are made.
      Instance_DepthList().clear();
      // Both get the same id and object, since those are built-ins too and are compared below.
      Instance a(10.0f, 20.0f, 100001, 4, false), b(10.0f, 20.0f, 100001, 4, false);  // alike, id too
      for (Instance* i : {&a, &b}) {
        i->sprite_index = 4;
        i->mask_index = -1;
        i->hspeed = 3;  // so that speed and direction have something to couple
        i->vspeed = -4;
        i->speed = 5;
        i->direction = 53.13f;
        GameValue box{};  // the box known before the write, so a move must mark it stale
        Variable_GetBuiltin(i, Id("bbox_left"), -1, &box);
      }
      if (writable) {
        GameValue v = Value_Real(value);
        ASSERT_TRUE(Variable_SetBuiltin(&a, id, -1, &v)) << name;
        // Instance a was written through the setter; b takes the direct path, so any effect the
        // setter has beyond the member must come from store.
        if (field.store != nullptr) {
          field.store(&b, value);
        } else {
          b.*field.member = static_cast<float>(value);
        }
      }
      GameValue read{};
      ASSERT_TRUE(Variable_GetBuiltin(&b, id, -1, &read)) << name;
      EXPECT_EQ(read.Real(), static_cast<double>(b.*field.member)) << name;
      Value_Free(&read);
      // One write can affect other built-ins, as hspeed does speed and direction, so the whole
      // family is compared and not just the one written. Entries that cannot be read here, such as
      // physics without a body, only have to fail on both.
      for (int32_t other = 0; other < kInstanceBuiltinCount; ++other) {
        GameValue va = Value_Real(-999), vb = Value_Real(-999);
        const bool ga = Variable_GetBuiltin(&a, other, -1, &va);
        const bool gb = Variable_GetBuiltin(&b, other, -1, &vb);
        EXPECT_EQ(ga, gb) << name << " = " << value << ", then " << Variable_BuiltIn_Name(other);
        if (ga && gb && va.kind == VALUE_REAL && vb.kind == VALUE_REAL) {
          EXPECT_EQ(va.real, vb.real) << name << " = " << value << ", then " << Variable_BuiltIn_Name(other);
        }
        Value_Free(&va);
        Value_Free(&vb);
      }
      int listed_a = 0, listed_b = 0;
      // Counts how often each instance is listed, so a path that forgets the list or enters an
      // instance twice is caught.
      for (Instance* i : Instance_DepthList()) listed_a += i == &a, listed_b += i == &b;
      EXPECT_EQ(listed_a, listed_b) << name << " = " << value << ": the depth list";
    }
  }
  // The last pair is gone as well, and its pointers must not stay in the list.
  Instance_DepthList().clear();
  // Without this the test would pass with nothing checked if the table offered no members at all.
  EXPECT_GE(members, 1);
  BuiltinField field;
  EXPECT_TRUE(table.Field(Id("x"), &field)) << "the position is a member";
  EXPECT_FALSE(table.Field(Id("bbox_left"), &field)) << "a box is computed, not a member";
}

TEST_F(BuiltinVariables, DepthJoinsTheDepthListOnce) {
  // Assigned directly, which bypasses the setter and leaves the depth list empty.
  inst->depth = 5;
  EXPECT_TRUE(Set("depth", 5));
  EXPECT_TRUE(Instance_DepthList().empty()) << "the same depth changes nothing";
  Set("depth", 6);
  Set("depth", -7.25);
  // Two changes of depth still give one entry; a second would make the instance be refiled twice.
  EXPECT_EQ(Instance_DepthList().size(), 1u);
  EXPECT_EQ(Get("depth"), -7.25);
  // The setter changes depth alone. sorted_depth keeps its old value until the list is worked
  // through.
  EXPECT_EQ(inst->sorted_depth, 0.0f) << "refiled later by the frame";
}

TEST_F(BuiltinVariables, ImageSingle) {
  // A negative value starts the animation at speed 1, while 3 fixes the image and sets the speed
  // to 0. The getter works back from the speed: it reads -1 while animating and the image index
  // when stopped.
  Set("image_single", -1);
  EXPECT_EQ(inst->image_speed, 1.0f);
  EXPECT_EQ(Get("image_single"), -1) << "animating";
  Set("image_single", 3);
  EXPECT_EQ(inst->image_index, 3.0f);
  EXPECT_EQ(inst->image_speed, 0.0f);
  EXPECT_EQ(Get("image_single"), 3);
}

TEST_F(BuiltinVariables, SpriteMeasuresAndBoxes) {
  // Sprite 4 is 32 by 16 with its origin at (8, 4) and 6 images. The measures are scaled with
  // their sign: width 32 × -2 = -64 and x offset 8 × -2 = -16.
  sprites.Add(4, 32, 16, 8, 4, 6);
  Set("sprite_index", 4.4);
  EXPECT_EQ(inst->sprite_index, 4);
  Set("image_xscale", -2);
  Set("image_yscale", 0.5);
  EXPECT_EQ(Get("image_number"), 6);
  EXPECT_EQ(Get("sprite_width"), -64);
  EXPECT_EQ(Get("sprite_height"), 8);
  EXPECT_EQ(Get("sprite_xoffset"), -16);
  EXPECT_EQ(Get("sprite_yoffset"), 2);
  // Box at x 10, y 20: left = nearest(-8 × -2 + 10) = 26, right = 32 × -2 + 26 - 1 = -39: swapped.
  EXPECT_EQ(Get("bbox_left"), -39);
  EXPECT_EQ(Get("bbox_right"), 26);
  // The y scale is positive, so nothing is swapped: top = -4 × 0.5 + 20 = 18 and bottom = 16 × 0.5
  // + 18 - 1 = 25.
  EXPECT_EQ(Get("bbox_top"), 18);
  EXPECT_EQ(Get("bbox_bottom"), 25);
  // Reading a side works out the box and clears the flag, so the other sides need no new
  // calculation.
  EXPECT_EQ(inst->bbox_dirty, 0);
  Set("sprite_index", 99);
  EXPECT_EQ(Get("sprite_width"), 0) << "missing sprite";
  EXPECT_EQ(Get("image_number"), 0);
}

TEST_F(BuiltinVariables, PhysicsWithoutABodyFailsAndKeepsTheValue) {
  GameValue out = Value_Real(42);
  EXPECT_FALSE(Variable_GetBuiltin(inst.get(), Id("phy_speed"), -1, &out));
  // A failed read must leave the caller's value as it was.
  EXPECT_EQ(out.Real(), 42);
  EXPECT_FALSE(Set("phy_rotation", 10));
}

// Physics whose every body answers id * 1000 + index and records writes in path_scale.
class TracePhysics : public NullPhysicsService {
 public:
  bool GetVariable(Instance*, int32_t id, int32_t index, GameValue* out) override {
    Value_SetReal(out, id * 1000 + index);
    return true;
  }
  bool SetVariable(Instance* inst, int32_t id, int32_t, const GameValue* v) override {
    inst->path_scale = static_cast<float>(id + v->Real());  // a trace the test can read
    return true;
  }
};

TEST_F(BuiltinVariables, PhysicsGoesToTheInstalledBody) {
  static TracePhysics physics;
  Services_SetPhysics(&physics);
  GameValue out = Value_Real(42);
  EXPECT_FALSE(Variable_GetBuiltin(inst.get(), Id("phy_mass"), -1, &out)) << "no body";
  EXPECT_FALSE(Set("phy_rotation", 1)) << "no body";
  // The contact entries do not need a body on the instance, unlike mass and rotation above.
  EXPECT_EQ(Get("phy_collision_x", 2), 76 * 1000 + 2) << "contacts ask the world";
  int body = 0;  // stands in for a body; only its address is used
  inst->physics = reinterpret_cast<PhysicsObject*>(&body);
  // Plain access passes the index on as -1, so the trace is 65 × 1000 - 1.
  EXPECT_EQ(Get("phy_mass"), 65 * 1000 - 1);
  EXPECT_TRUE(Set("phy_rotation", 3));
  // The service adds the id and the value: 52 + 3 = 55.
  EXPECT_EQ(inst->path_scale, 55.0f);
  EXPECT_FALSE(Set("phy_mass", 3)) << "read only";
  // The pointer leads to a local int and not to a real physics object, so it is cleared before
  // anything else can use it.
  inst->physics = nullptr;
  Services_SetPhysics(nullptr);
}

TEST_F(BuiltinVariables, FrameSources) {
  // The answer while no source has been set.
  EXPECT_EQ(Get("async_load"), -1);
  EXPECT_EQ(Get("webgl_enabled"), 1);
  InstanceBuiltinSources src;
  src.async_load = [] { return 12; };
  src.delta_time = []() -> int64_t { return 16667; };
  Variable_BuiltIn_SetSources(src);
  EXPECT_EQ(Get("async_load"), 12);
  EXPECT_EQ(Get("delta_time"), 16667);
  // No source was given for this one, so it reads 0.
  EXPECT_EQ(Get("display_aa"), 0);
  // TearDown does not reset the sources, so the test puts the empty ones back itself.
  Variable_BuiltIn_SetSources(InstanceBuiltinSources());
}

TEST_F(BuiltinVariables, UserVariablesAndBadIds) {
  GameValue v = Value_Real(9);
  // An id in this range names a user variable, stored on the instance, while 400 lies among the
  // built-ins but has no entry. Without an instance both kinds fail.
  EXPECT_TRUE(Variable_SetBuiltin(inst.get(), 100004, 0, &v));
  GameValue out = Value_Real(0);
  EXPECT_TRUE(Variable_GetBuiltin(inst.get(), 100004, 0, &out));
  EXPECT_EQ(out.Real(), 9);
  EXPECT_FALSE(Variable_GetBuiltin(inst.get(), 400, 0, &out)) << "no entry";
  EXPECT_FALSE(Variable_GetBuiltin(inst.get(), -2, 0, &out));
  EXPECT_FALSE(Variable_SetBuiltin(inst.get(), 400, 0, &v));
  EXPECT_FALSE(Variable_GetBuiltin(nullptr, 0, 0, &out)) << "no instance";
  EXPECT_FALSE(Variable_SetBuiltin(nullptr, 0, 0, &v));
  EXPECT_FALSE(Variable_GetBuiltin(nullptr, 100004, 0, &out));
}

TEST_F(BuiltinVariables, InstanceCountAndIds) {
  Instance a(0, 0, 100001, -5, false), b(0, 0, 100002, -5, false);
  b.depth = 1;
  Instance_RoomList().Insert(&a);
  Instance_RoomList().Insert(&b);
  struct Case {
    int32_t index;
    double id;
  };
  // The index counts along the room list. Outside it, on either side, the getter still succeeds
  // and answers -4.
  const Case cases[] = {{0, 100001}, {1, 100002}, {2, -4}, {-1, -4}};
  for (const auto& c : cases) {
    GameValue out = Value_Real(0);
    EXPECT_TRUE(BuiltinVar_GetInstanceId(nullptr, c.index, &out));
    EXPECT_EQ(out.Real(), c.id) << "index " << c.index;
  }
  GameValue count = Value_Real(0);
  EXPECT_TRUE(BuiltinVar_GetInstanceCount(nullptr, 0, &count));
  EXPECT_EQ(count.Real(), 2);
  // Both instances are locals and have to leave the room list before they go out of scope.
  Instance_RoomList().Remove(&a);
  Instance_RoomList().Remove(&b);
}

// Adds 500 entries on top of the 83 of the instance family, enough to overflow the table.
void RegisterMany() {
  for (int32_t i = 0; i < 500; ++i) {
    std::string name = "extra_" + std::to_string(i);
    Variable_BuiltIn_Add(name.c_str(), BuiltinVar_GetInstanceCount, nullptr);
  }
}

TEST_F(BuiltinVariables, GlobalFamilyFollowsAndTheTableOverflowsWithAMessage) {
  ScriptedDialogBackend dialogs;
  Dialog_SetBackend(&dialogs);
  Variable_BuiltIn_SetGlobalRegistrar(RegisterMany);
  // The second Init calls the registrar after the instance family, so extra_0 gets id 83. The
  // table holds 500 entries, so 417 of the extras fit, up to extra_416 at id 499, and the other 83
  // are dropped.
  Variable_BuiltIn_Init();
  Variable_BuiltIn_SetGlobalRegistrar(nullptr);
  // The dialog backend is local to this test, so it is unhooked once the messages have been
  // recorded.
  Dialog_SetBackend(nullptr);
  EXPECT_EQ(Variable_BuiltIn_Count(), kBuiltinVarMax);
  EXPECT_EQ(Variable_BuiltIn_Find("extra_0"), kInstanceBuiltinCount);
  EXPECT_EQ(Variable_BuiltIn_Find("extra_416"), kBuiltinVarMax - 1);
  EXPECT_EQ(Variable_BuiltIn_Find("extra_417"), -1) << "dropped";
  ASSERT_EQ(dialogs.Records().size(), 83u) << "one message per dropped entry";
  EXPECT_EQ(dialogs.Records()[0].text, "INTERNAL ERROR: Adding too many variables");
}

}  // namespace
