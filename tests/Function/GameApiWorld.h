// The game-API built-in tests' world: the room test world with a small game
// (a solid base object, its child and grandchild, a plain object; three rooms),
// the game and miscellaneous families registered, and a caller that passes
// self and other.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "../Room/RoomTestWorld.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Game.h"

namespace gameapitest {

// objBase 0 (solid; create h0, destroy h1, user event 3 h4, step h5);
// objChild 1 (parent 0; step h6); objGrand 2 (parent 1; step h7);
// objPlain 3 (create h2, destroy h3). Rooms 0, 1 and 2, in that order.
inline const char* kGame = R"({
  "OBJT": [
    {"name": "objBase", "sprite": 0, "solid": 1,
     "events": {"create": [{"sub": 0, "code": 0}], "destroy": [{"sub": 0, "code": 1}],
                "other": [{"sub": 13, "code": 4}], "step": [{"sub": 0, "code": 5}]}},
    {"name": "objChild", "sprite": 0, "parent": 0, "events": {"step": [{"sub": 0, "code": 6}]}},
    {"name": "objGrand", "sprite": 0, "parent": 1, "events": {"step": [{"sub": 0, "code": 7}]}},
    {"name": "objPlain", "sprite": 0,
     "events": {"create": [{"sub": 0, "code": 2}], "destroy": [{"sub": 0, "code": 3}]}}
  ],
  "ROOM": [{"name": "room0"}, {"name": "room1"}, {"name": "room2"}]
})";

using Result = builtintest::CallResult;

class GameWorld : public roomtest::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    LoadRooms(kGame);
    Object_LinkParents();
    Run_StartRoom(0, true);
    int32_t id;
    if (!Function_Find("instance_create", &id)) {
      InitGameFunctions();
      InitMiscGameFunctions();
    }
    eventtest::Trace().clear();
  }

  // Calls the built-in with self and other; the result starts as real 0.
  Result Call(const char* name, Instance* self, std::vector<GameValue> args, Instance* other = nullptr) {
    return builtintest::CallInEvent(name, self, other ? other : self, std::move(args));
  }

  // A clean error state that keeps the event being performed (calls nest in handlers).
  static void Clean() {
    const ErrorEventContext context = Error_EventContext();
    Error_Reset();
    Error_EventContext() = context;
    Error_State().dialog_enabled = false;
  }

  static GameValue R(double d) { return Value_Real(d); }
  static GameValue S(const char* text) { return Value_String(text); }

  // Ends the event phase as the frame does: activation and object changes applied.
  static void EndPhase() { Room_ApplyInstanceChanges(); }
};

}  // namespace gameapitest
