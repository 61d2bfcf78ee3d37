// Room and game-state requests, and event performing from built-ins.
#include <cmath>

#include "Base/Timing.h"
#include "GameApiWorld.h"

namespace {

using gameapitest::GameWorld;

// Empty on purpose: its own name groups the room tests into a suite, while the world comes from
// GameWorld. The tests rely on rooms 0, 1 and 2 following each other in that order.
class GameRoom : public GameWorld {};

// Each request only writes Run_Flags().new_room, and no room change is carried out between the
// calls, so a later request overwrites an earlier one. room_restart leaves plain room number 0
// there rather than the restart code that game_restart leaves.
TEST_F(GameRoom, LastRequestOfTheFrameWins) {
  Call("room_goto", nullptr, {R(2)});
  Call("room_goto", nullptr, {R(1)});
  EXPECT_EQ(Run_Flags().new_room, 1);
  Call("game_end", nullptr, {});
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_END_GAME);
  Call("game_restart", nullptr, {});
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_RESTART);
  Call("room_restart", nullptr, {});
  EXPECT_EQ(Run_Flags().new_room, 0);
  // The direct call form must leave the same code as the game_end built-in. The flag holds 0 from
  // room_restart at this point, so the code can only come from this call.
  F_GameEnd();
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_END_GAME);
}

// A bad room request does not leave the old value in place: it reports a fatal error and stores
// the abort code.
TEST_F(GameRoom, UnknownRoomAbortsTheGame) {
  const auto r = Call("room_goto", nullptr, {R(999)});
  EXPECT_TRUE(r.fatal);
  EXPECT_NE(r.report.find("Unexisting room number: 999"), std::string::npos) << r.report;
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
  // Cleared by hand because the first failure has already stored the abort code. Without this the
  // last check would pass even if room_goto_previous stored nothing.
  Run_Flags().new_room = ROOM_CHANGE_NONE;
  const auto p = Call("room_goto_previous", nullptr, {});
  EXPECT_NE(p.report.find("Moving to previous room before the first room."), std::string::npos);
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
}

// -1 stands for no neighbour, at either end of the room order and on both sides of a room that
// does not exist. The argument is rounded with halves to even, so 1.5 means room 2: its previous
// room is 1 and it has no next one.
TEST_F(GameRoom, PreviousAndNext) {
  struct Case {
    const char* name;
    double room;
    double previous, next;
  } cases[] = {{"first", 0, -1, 1}, {"middle", 1, 0, 2}, {"last", 2, 1, -1}, {"missing", 7, -1, -1},
               {"rounded 1.5", 1.5, 1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("room_previous", nullptr, {R(c.room)}).real, c.previous) << c.name;
    EXPECT_EQ(Call("room_next", nullptr, {R(c.room)}).real, c.next) << c.name;
  }
}

// Only the immediate return value is checked here. It is -1 whether the save is named by a number
// or by a string with a second argument.
TEST_F(GameRoom, GameStateRequestsReturnMinusOne) {
  EXPECT_EQ(Call("game_save", nullptr, {R(3)}).real, -1);
  EXPECT_EQ(Call("game_save", nullptr, {S("s"), R(1)}).real, -1);
  EXPECT_EQ(Call("game_load_buffer", nullptr, {R(0)}).real, -1);
}

// Transition 21 exists and 22 does not, which pins the upper edge of the predefined kinds.
// Defining one returns 1 only when the name can be found, as a script or as a built-in.
TEST_F(GameRoom, TransitionsAndSleep) {
  EXPECT_EQ(Call("transition_exists", nullptr, {R(21)}).real, 1);
  EXPECT_EQ(Call("transition_exists", nullptr, {R(22)}).real, 0);
  EXPECT_EQ(Call("transition_define", nullptr, {R(30), S("no_such_script_or_builtin")}).real, 0);
  EXPECT_EQ(Call("transition_define", nullptr, {R(30), S("room_goto")}).real, 1) << "built-ins are found too";
  // Zero and negative times must come back promptly. The limit is half a second in microseconds,
  // loose enough for a slow machine yet tight enough to catch a negative time turned into a huge
  // unsigned wait.
  for (double ms : {0.0, -5.0}) {
    const int64_t before = Timing_Microseconds();
    Call("sleep", nullptr, {R(ms)});
    EXPECT_LT(Timing_Microseconds() - before, 500000) << ms;
  }
}

class GameEvent : public GameWorld {};

// event_user adds 10 to its argument and performs event type 7, so user event 3 arrives as 7,13.
// No other instance is passed to Call, and the handler then sees self as other.
TEST_F(GameEvent, UserEventIsSubThirteenOfOther) {
  Instance* self = Command_CreateInstance(0, 0, 0);
  eventtest::Trace().clear();
  Call("event_user", self, {R(3)});
  ASSERT_EQ(eventtest::Trace().size(), 1u);
  EXPECT_NE(eventtest::Trace()[0].find("h4 self=100101 other=100101 ev=7,13"), std::string::npos)
      << eventtest::Trace()[0];
  // Names the same event directly by type and subtype, so the same handler runs again and the
  // trace grows to 2. Subtype 14 has no handler and must leave it at 2.
  Call("event_perform", self, {R(7), R(13)});
  EXPECT_EQ(eventtest::Trace().size(), 2u);
  Call("event_perform", self, {R(7), R(14)});
  EXPECT_EQ(eventtest::Trace().size(), 2u) << "no handler: nothing";
  const double nan = std::nan("");
  // Pairs of type and subtype: a type too large, a negative type, a subtype beyond 32 bits, and
  // not-a-number for both. Each must be rejected before it is used as a table index.
  const std::vector<std::vector<double>> outside = {{999, 5}, {-1, 0}, {7, 1e12}, {nan, nan}};
  for (const auto& a : outside) Call("event_perform", self, {R(a[0]), R(a[1])});
  Call("event_user", self, {R(nan)});
  Call("event_perform_object", self, {R(1e12), R(0), R(0)});
  EXPECT_EQ(eventtest::Trace().size(), 2u) << "types, subtypes and objects outside the tables perform nothing";
}

// Handlers 7, 6 and 5 belong to an object, its parent and its grandparent. Each event_inherited
// must start from the object whose handler is running, not from the object of the instance.
// Otherwise the call made in handler 6 would run handler 6 again instead of reaching 5. Self stays
// the same instance all the way up.
TEST_F(GameEvent, InheritedWalksUpOneLevelPerCall) {
  Instance* grand = Command_CreateInstance(2, 0, 0);
  struct Case {
    const char* name;
    bool child_inherits;
    const char* trace;
  } cases[] = {{"child stops", false, "h7 self=100101 other=100101\nh6 self=100101 other=100101\n"},
               {"child goes on",
                true,
                "h7 self=100101 other=100101\nh6 self=100101 other=100101\nh5 self=100101 other=100101\n"}};
  for (const Case& c : cases) {
    // The actions run inside the handlers, so the calls nest as they would in a game. They are set
    // again for each case because the one for handler 6 refers to that case's flag.
    eventtest::Actions()[7] = [&](Instance* self, Instance* other) { Call("event_inherited", self, {}, other); };
    eventtest::Actions()[6] = [&](Instance* self, Instance* other) {
      if (c.child_inherits) Call("event_inherited", self, {}, other);
    };
    eventtest::Trace().clear();
    Event_PerformOnInstance(grand, grand, EV_STEP, 0);
    EXPECT_EQ(Joined(Short()), c.trace) << c.name;
  }
  // The base object has no parent: event_inherited there does nothing.
  eventtest::Actions()[5] = [&](Instance* self, Instance* other) { Call("event_inherited", self, {}, other); };
  Instance* base = Command_CreateInstance(0, 0, 0);
  eventtest::Trace().clear();
  Event_PerformOnInstance(base, nullptr, EV_STEP, 0);
  EXPECT_EQ(eventtest::Trace().size(), 1u);
}

// The event is looked up in object 0 although the instance is of object 3, and the handler still
// runs with that instance as self.
TEST_F(GameEvent, PerformObjectRunsOnSelf) {
  Instance* plain = Command_CreateInstance(3, 0, 0);
  eventtest::Trace().clear();
  Call("event_perform_object", plain, {R(0), R(0), R(0)});
  EXPECT_EQ(Joined(Short()), "h0 self=100101 other=100101\n");
}

// The handler performs its own event again, nesting one level deeper each time. The first run
// comes from Event_PerformOnInstance and counts as a level, so the total equals kEventMaxDepth
// exactly.
TEST_F(GameEvent, SelfPerformingStopsAtTheDepthLimit) {
  Instance* self = Command_CreateInstance(0, 0, 0);
  int32_t runs = 0;
  eventtest::Actions()[5] = [&](Instance* s, Instance* o) {
    ++runs;
    // The bound of 100 ends the recursion if the depth limit fails to. The limit must therefore
    // stay below 100, or the failure message would not appear in the log.
    if (runs < 100) Call("event_perform", s, {R(3), R(0)}, o);
  };
  // Turned off before the recursion starts, so that the expected error is read from the log and
  // not shown in a dialog.
  Error_State().dialog_enabled = false;
  eventtest::Trace().clear();
  Event_PerformOnInstance(self, self, EV_STEP, 0);
  EXPECT_EQ(runs, kEventMaxDepth);
  EXPECT_NE(log_.find("PerformEvent recursion depth failure"), std::string::npos);
}

// A pending room change suppresses events for an ordinary instance. The same call goes through
// once the instance is persistent, so the flag on self decides and not the event.
TEST_F(GameEvent, NothingRunsWhileARoomChangeIsPending) {
  Instance* self = Command_CreateInstance(0, 0, 0);
  Run_Flags().new_room = 1;
  // Cleared after the instance has been created, so that its creation cannot add to the counts
  // below.
  eventtest::Trace().clear();
  Call("event_perform", self, {R(0), R(0)});
  EXPECT_TRUE(eventtest::Trace().empty());
  self->persistent = 1;
  Call("event_perform", self, {R(0), R(0)});
  EXPECT_EQ(eventtest::Trace().size(), 1u) << "the create event of a persistent self still runs";
}

}  // namespace
