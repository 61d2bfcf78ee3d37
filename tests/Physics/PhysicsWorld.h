// A small game with a physics room, loaded through the real loader: objects
// whose collision events record what ran (and run a test's action), the
// physics service and built-ins installed, and a way to call the built-ins.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "Object/Object.h"
#include "Physics/PhysicsService.h"
#include "Physics/PhysicsDebug.h"
#include "Physics/PhysicsObject.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/FrameLoop.h"
#include "Run/Instance.h"
#include "Run/LoadGame.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "Runner/HostServices.h"
#include "Runner/StartUp.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "libcontainer/ContainerWriter.h"

namespace phystest {

constexpr int kHandlers = 40;

// Objects: 0 objA and 1 objB handle collisions with each other; 2 objC handles
// objD (3), which handles nothing; 4 objLone is in no pair; 5 objChild has
// objA as parent. Room 0 has physics (speed 60, scale 0.1, gravity (0, 10)),
// room 1 has none.
inline const char* kGame = R"({
  "GEN8": {"room_order": [0, 1], "last_instance_id": 100000},
  "OBJT": [
    {"name": "objA", "events": {"collision": [{"sub": 1, "code": 0}]}},
    {"name": "objB", "events": {"collision": [{"sub": 0, "code": 1}]}},
    {"name": "objC", "events": {"collision": [{"sub": 3, "code": 2}]}},
    {"name": "objD"},
    {"name": "objLone"},
    {"name": "objChild", "parent": 0}
  ],
  "ROOM": [
    {"name": "roomPhys", "speed": 60, "physics": 1, "gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
    {"name": "roomFlat", "speed": 60}
  ],
  "CODE": null, "VARI": null, "FUNC": null
})";

inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}
inline std::function<void(Instance*, Instance*)>* Actions() {
  static std::function<void(Instance*, Instance*)> actions[kHandlers];
  return actions;
}

template <int N>
void Handler(Instance* self, Instance* other) {
  Trace().push_back("h" + std::to_string(N) + " " + std::to_string(self ? self->id : -1) + " " +
                    std::to_string(other ? other->id : -1));
  if (Actions()[N]) Actions()[N](self, other);
}

template <int... N>
NativeEventFunction HandlerAt(int n, std::integer_sequence<int, N...>) {
  static const NativeEventFunction handlers[] = {Handler<N>...};
  return handlers[n];
}

// The compiled code of a game: code entry n (named as the game data names it)
// runs Handler<n>.
inline NativeCodeTable Table(const std::vector<std::string>& names) {
  static std::vector<std::string> kept;
  static std::vector<NativeCodeEntry> entries;
  kept = names;
  entries.clear();
  for (size_t n = 0; n < kept.size() && n < kHandlers; ++n)
    entries.push_back({kept[n].c_str(), HandlerAt(static_cast<int>(n), std::make_integer_sequence<int, kHandlers>()),
                       nullptr});
  NativeCodeTable t;
  t.entries = entries.data();
  t.count = static_cast<int32_t>(entries.size());
  t.compiled = true;
  return t;
}

inline const std::vector<std::string> kGameCode = {"tdl_Object_objA_Collision_1", "tdl_Object_objB_Collision_0",
                                                   "tdl_Object_objC_Collision_3"};

// Records what the physics drawing asks for, one line per primitive.
class RecordingDraw final : public IPhysicsDraw {
 public:
  void SetColour(uint32_t c) override { colour = c; }
  uint32_t Colour() const override { return colour; }
  void Line(float x1, float y1, float x2, float y2) override { Add("line", {x1, y1, x2, y2}); }
  void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) override {
    Add(outline ? "triangle outline" : "triangle", {x1, y1, x2, y2, x3, y3});
  }
  void Ellipse(float x1, float y1, float x2, float y2, bool outline) override {
    Add(outline ? "ellipse outline" : "ellipse", {x1, y1, x2, y2});
  }
  struct Item {
    std::string kind;
    uint32_t colour;
    std::vector<float> v;
  };
  std::vector<Item> items;
  uint32_t colour = 0;

 private:
  void Add(const char* kind, std::vector<float> v) { items.push_back({kind, colour, std::move(v)}); }
};

struct CallOut {
  double real = 0;
  bool error = false;
  std::string message;  // the first error's text
};

class PhysicsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    for (int i = 0; i < kHandlers; ++i) Actions()[i] = nullptr;
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    Error_Reset();
    Error_State().dialog_enabled = false;
    Runner_InstallModules();
    Runner_InstallPhysics();
    Variable_BuiltIn_Init();
    Run_Init();
    ProcessMessages();
    Physics_SetDraw(&draw_);
  }

  void TearDown() override {
    Run_EndGame();
    Room_FreeAll();
    Instance_DestroyAll();
    Run_FreeCarryList();
    ObjectLists_Free();
    Object_FreeAll();
    Function_Free();
    Variable_BuiltIn_Free();
    LoadGame_Reset();
    NativeCode_SetTable(NativeCodeTable());
    Run_Flags() = RunFlags();
    ProcessMessages();
    Error_Reset();
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    for (int i = 0; i < kHandlers; ++i) Actions()[i] = nullptr;
  }

  // Loads and starts the game in the physics room.
  void Start(const char* json = kGame, const std::vector<std::string>& code = kGameCode) {
    NativeCode_SetTable(Table(code));
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
    LoadGame_Data().block = bytes;
    ASSERT_TRUE(LoadGameData_Prepass()) << log_;
    ASSERT_TRUE(LoadGameData()) << log_;
    Variable_Global_Init();
    ASSERT_TRUE(PrepareGame()) << log_;
    ASSERT_TRUE(Run_Start()) << log_;
    ASSERT_NE(Room_Current(), nullptr);
    Trace().clear();
  }

  PhysicsWorld* World() { return Room_Current()->world; }
  Instance* Make(int32_t object, float x, float y) { return Room_Current()->CreateInstance(x, y, object); }

  // Calls a built-in with reals; the first error's message is kept.
  CallOut Call(const char* name, std::vector<double> args, Instance* self = nullptr, Instance* other = nullptr) {
    CallOut out;
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
      ADD_FAILURE() << "no built-in " << name;
      return out;
    }
    std::vector<GameValue> values;
    for (double d : args) values.push_back(Value_Real(d));
    std::vector<GameValue*> pointers;
    for (GameValue& v : values) pointers.push_back(&v);
    GameValue result = Value_Real(-12345);
    const size_t before = log_.size();
    Error_Reset();
    Error_State().dialog_enabled = false;
    Function_CallBuiltin(id, self, other, &result, static_cast<int>(values.size()), pointers.data());
    out.real = result.Real();
    if (Error_State().occurred) {
      out.error = true;
      out.message = MessageIn(log_.substr(before));
    }
    Value_Free(&result);
    Error_Reset();
    Error_State().dialog_enabled = false;
    return out;
  }

  // A fixture template made through the built-ins: a box of half extents
  // (hw, hh) pixels and the density.
  int32_t BoxTemplate(double hw, double hh, double density) {
    const int32_t f = static_cast<int32_t>(Call("physics_fixture_create", {}).real);
    Call("physics_fixture_set_box_shape", {double(f), hw, hh});
    Call("physics_fixture_set_density", {double(f), density});
    return f;
  }
  double Bind(int32_t fixture, Instance* inst) {
    return Call("physics_fixture_bind", {double(fixture), double(inst->id)}, inst).real;
  }

  // The message of the first run-time error report in the log text.
  static std::string MessageIn(const std::string& text) {
    const std::string rule(92, '#');
    size_t begin = text.find("\n\n\n");
    if (begin == std::string::npos) {
      // Error_Show's own line.
      const std::string tag = "ERROR!!! :: ";
      size_t t = text.find(tag);
      if (t == std::string::npos) return text;
      t += tag.size();
      return text.substr(t, text.find('\n', t) - t);
    }
    begin += 3;
    size_t end = text.find("\n" + rule, begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }

  std::string log_;
  RecordingDraw draw_;
};

}  // namespace phystest
