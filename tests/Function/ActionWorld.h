// The action library tests' world: the room test world with a small game whose
// objects answer the create, no-more-lives and no-more-health events, the
// action family registered, and a caller that passes self.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "../Room/RoomTestWorld.h"
#include "Core/Code.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Action.h"
#include "Function/Function_Game.h"

namespace actiontest {

// objBase 0 (solid; create h0); objPlain 1 (create h1, no more lives h2, no
// more health h3); objChild 2 (parent 1; create h4). Rooms 0, 1 and 2.
inline const char* kGame = R"({
  "OBJT": [
    {"name": "objBase", "sprite": 0, "solid": 1, "events": {"create": [{"sub": 0, "code": 0}]}},
    {"name": "objPlain", "sprite": 0,
     "events": {"create": [{"sub": 0, "code": 1}], "other": [{"sub": 6, "code": 2}, {"sub": 9, "code": 3}]}},
    {"name": "objChild", "sprite": 0, "parent": 1, "events": {"create": [{"sub": 0, "code": 4}]}}
  ],
  "ROOM": [{"name": "room0"}, {"name": "room1"}, {"name": "room2"}]
})";

using Result = builtintest::CallResult;

class ActionWorld : public roomtest::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    LoadRooms(kGame);
    Object_LinkParents();
    Run_StartRoom(0, true);
    int32_t id;
    if (!Function_Find("action_move", &id)) InitActionFunctions();
    Code_ArgumentRelative() = false;
    eventtest::Trace().clear();
  }
  void TearDown() override {
    Code_ArgumentRelative() = false;
    RoomWorld::TearDown();
  }

  // Calls the action with self (and other); the result starts as real 0.
  Result Call(const char* name, Instance* self, std::vector<GameValue> args) {
    return builtintest::CallInEvent(name, self, self, std::move(args));
  }

  static void Clean() {
    const ErrorEventContext context = Error_EventContext();
    Error_Reset();
    Error_EventContext() = context;
    Error_State().dialog_enabled = false;
  }

  static GameValue R(double d) { return Value_Real(d); }
  static GameValue S(const char* text) { return Value_String(text); }
  static GameValue S(const std::string& text) { return Value_String(text.c_str()); }

  Instance* Make(int32_t object, float x, float y) { return Command_CreateInstance(object, x, y); }
};

// Whether the report carries the message.
inline bool Says(const Result& r, const std::string& message) {
  return r.error && r.report.find(message) != std::string::npos;
}

}  // namespace actiontest
