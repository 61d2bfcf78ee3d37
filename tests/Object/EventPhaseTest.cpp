// The phase dispatchers: alarms, steps and new instances, keys, mouse,
// joysticks, outside and boundary events, collisions and asynchronous results.
#include <gtest/gtest.h>

#include "EventTestWorld.h"

namespace {

using eventtest::Actions;
using eventtest::Trace;

// The (kind, sub) pairs of the trace, in order.
std::vector<std::pair<int, int>> Events() {
  // Turns the recorded lines back into numbers. It relies on the format of Line, which puts "
  // ev=kind,number" in each of them.
  std::vector<std::pair<int, int>> out;
  for (const std::string& line : Trace()) {
    size_t at = line.find(" ev=");
    int kind = 0, sub = 0;
    std::sscanf(line.c_str() + at, " ev=%d,%d", &kind, &sub);
    out.emplace_back(kind, sub);
  }
  return out;
}
std::vector<int> Selves() {
  std::vector<int> out;
  // Skips the five characters of "self="; atoi then stops at the space after the id.
  for (const std::string& line : Trace()) out.push_back(std::atoi(line.c_str() + line.find("self=") + 5));
  return out;
}

// Unlike EventPerformTest, this fixture loads nothing itself: each test must call Load before
// Make.
class EventPhaseTest : public eventtest::EventWorld {};

TEST_F(EventPhaseTest, AlarmFiresInThePhaseItReachesZeroThenStops) {
  Load(R"({"OBJT": [{"name": "P", "events": {"alarm": [{"sub": 0, "code": 1}, {"sub": 11, "code": 2}]}},
                    {"name": "C", "parent": 0}, {"name": "U"}]})");
  Instance* p = Make(0);
  Instance* c = Make(1);
  Instance* u = Make(2);
  // Counts drop by one per phase and the event fires on reaching 0. Here 2 becomes 1 and then
  // fires in the second phase, while c's 1 fires at once through the handler inherited from P.
  p->alarm[0] = 2;
  c->alarm[11] = 1;
  u->alarm[0] = 1;  // no handler: does not count down
  Event_AlarmPhase();
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{2, 11}}));
  EXPECT_EQ(Selves(), std::vector<int>{c->id});
  EXPECT_EQ(p->alarm[0], 1);
  EXPECT_EQ(c->alarm[11], 0);
  EXPECT_EQ(u->alarm[0], 1);
  Trace().clear();
  Event_AlarmPhase();
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{2, 0}}));
  // A fired alarm rests at 0 for the remainder of that phase, and the next phase takes it to -1
  // without an event.
  EXPECT_EQ(c->alarm[11], -1);
  Trace().clear();
  Event_AlarmPhase();
  EXPECT_TRUE(Trace().empty());
  // p follows the same path one phase later: 2, 1, 0 with the event, then -1.
  EXPECT_EQ(p->alarm[0], -1);
}

TEST_F(EventPhaseTest, InstancesMadeDuringAPhaseWaitForTheNextOne) {
  Load(R"({"OBJT": [{"name": "P", "events": {"step": [{"sub": 0, "code": 1}, {"sub": 2, "code": 2}]}}]})");
  Instance* first = Make(0);
  Instance* second = Make(0);
  Instance* made = nullptr;
  // Made while the walk is on the first: listed after the second, so the walk reaches it.
  Actions()[1] = [&](Instance*, Instance*) {
    // The guard makes a single instance; without it each step event would add another.
    if (!made) made = Make(0, 5, 5);
  };
  Event_StepPhase(EV_STEP_NORMAL);
  ASSERT_NE(made, nullptr);
  // The walk passes over the new instance even though it is already linked in the list.
  EXPECT_EQ(Selves(), (std::vector<int>{first->id, second->id}));
  Trace().clear();
  // A new phase counts it as old, so all three get the end step event.
  Event_StepPhase(EV_STEP_END);
  EXPECT_EQ(Selves(), (std::vector<int>{first->id, second->id, made->id}));
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{3, 2}, {3, 2}, {3, 2}}));
}

TEST_F(EventPhaseTest, AHandlerMayDeleteTheObjectBeingWalked) {
  Load(R"({"OBJT": [{"name": "P", "events": {"step": [{"sub": 0, "code": 1}]}}]})");
  Instance* first = Make(0);
  Make(0);
  Make(0);
  // Three instances are listed when the first one's handler deletes their object in the middle of
  // the walk.
  Actions()[1] = [](Instance*, Instance*) { Object_Delete(0); };
  Event_StepPhase(EV_STEP_NORMAL);
  // The walk goes on over the old list, but the object is gone: nothing more runs.
  EXPECT_EQ(Selves(), std::vector<int>{first->id});
  EXPECT_FALSE(Object_Exists(0));
}

TEST_F(EventPhaseTest, KeyboardPhaseRaisesHeldPressedReleasedAndTheAnyKeys) {
  Load(R"({"OBJT": [{"name": "K", "events": {
      "keyboard": [{"sub": 0, "code": 1}, {"sub": 1, "code": 1}, {"sub": 65, "code": 1}, {"sub": 66, "code": 1}],
      "keypress": [{"sub": 0, "code": 1}, {"sub": 1, "code": 1}, {"sub": 65, "code": 1}],
      "keyrelease": [{"sub": 0, "code": 1}, {"sub": 1, "code": 1}, {"sub": 66, "code": 1}]}}]})");
  Make(0);
  // The three key sets are given separately, as pressed and released are not derived from held.
  // Kinds 5, 9 and 10 in the results are held, pressed and released.
  struct Frame {
    const char* name;
    std::vector<int> held, pressed, released;
    // Events for single keys come first. Then each kind raises sub 1 if some scanned key matched,
    // or sub 0 if none did: with A held but not newly pressed, that gives {5,1}, {9,0} and {10,0}.
    std::vector<std::pair<int, int>> expect;
  } frames[] = {
      {"A goes down", {65}, {65}, {}, {{5, 65}, {9, 65}, {5, 1}, {9, 1}, {10, 0}}},
      {"A held", {65}, {}, {}, {{5, 65}, {5, 1}, {9, 0}, {10, 0}}},
      {"A up, B released", {}, {}, {66}, {{10, 66}, {5, 0}, {9, 0}, {10, 1}}},
      {"keys below 8 are not scanned", {3}, {3}, {}, {{5, 0}, {9, 0}, {10, 0}}},
  };
  for (const Frame& f : frames) {
    // Starts from blank input so that no key carries over from the previous frame.
    input_ = eventtest::FakeInput();
    for (int k : f.held) input_.held[k] = true;
    for (int k : f.pressed) input_.pressed[k] = true;
    for (int k : f.released) input_.released[k] = true;
    Trace().clear();
    Event_KeyboardPhase();
    EXPECT_EQ(Events(), f.expect) << f.name;
  }
}

// A key's event may change keys not reached yet: the phase sees the change, as
// a walk over every code asking each key when it reaches it would.
TEST_F(EventPhaseTest, KeyboardPhaseSeesKeysChangedByAnEarlierKeysEvent) {
  Load(R"({"OBJT": [{"name": "K", "events": {
      "keyboard": [{"sub": 65, "code": 1}, {"sub": 66, "code": 1}, {"sub": 70, "code": 1}, {"sub": 40, "code": 1}],
      "keypress": [{"sub": 70, "code": 1}]}}]})");
  Make(0);
  input_ = eventtest::FakeInput();
  // Keys are visited in ascending code order, so 40 comes first although it is set last here.
  input_.held[65] = input_.held[66] = input_.held[40] = true;
  Actions()[1] = [&](Instance*, Instance*) {
    // The first key's event (40) lets go of 66 and presses 70.
    if (input_.held[65] && !input_.pressed[70]) {
      input_.held[66] = false;
      input_.held[70] = input_.pressed[70] = true;
    }
  };
  Trace().clear();
  Event_KeyboardPhase();
  // 66 was let go before the walk reached it and raises nothing, while 70 raises both its held and
  // its pressed event. No sub 0 or 1 appears, since this object does not handle them.
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{5, 40}, {5, 65}, {5, 70}, {9, 70}}));
}

const char* kMouseObject = R"({"OBJT": [{"name": "M", "sprite": 0, "events": {"mouse": [
    {"sub": 0, "code": 1}, {"sub": 3, "code": 1}, {"sub": 4, "code": 1}, {"sub": 7, "code": 1},
    {"sub": 10, "code": 1}, {"sub": 11, "code": 1}, {"sub": 12, "code": 1}, {"sub": 13, "code": 1},
    {"sub": 50, "code": 1}, {"sub": 53, "code": 1}, {"sub": 56, "code": 1}, {"sub": 60, "code": 1},
    {"sub": 61, "code": 1}, {"sub": 16, "code": 1}, {"sub": 23, "code": 1}, {"sub": 38, "code": 1}]}}]})";

TEST_F(EventPhaseTest, MousePhaseOrder) {
  Load(kMouseObject);
  Make(0, 10, 10);  // box 10..25
  // The frames run in order on one instance, which remembers whether the pointer was over it.
  // Reordering them would change where enter (10) and leave (11) are expected.
  struct Frame {
    const char* name;
    float x, y;
    bool held, pressed, released, wheel_up;
    std::vector<std::pair<int, int>> expect;
  } frames[] = {
      {"press over the instance", 12, 12, true, true, false, false, {{6, 0}, {6, 50}, {6, 4}, {6, 12}, {6, 53}, {6, 10}}},
      {"no button over it", 12, 12, false, false, false, true, {{6, 3}, {6, 60}}},
      {"release away from it", 50, 50, false, false, true, false, {{6, 13}, {6, 56}, {6, 11}}},
      {"away, nothing", 50, 50, false, false, false, false, {}},
  };
  for (const Frame& f : frames) {
    input_ = eventtest::FakeInput();
    input_.mx = f.x;
    input_.my = f.y;
    input_.mouse_held[1] = f.held;
    input_.mouse_pressed[1] = f.pressed;
    input_.mouse_released[1] = f.released;
    input_.wheel_up = f.wheel_up;
    Trace().clear();
    Event_MousePhase();
    EXPECT_EQ(Events(), f.expect) << f.name;
  }
  // The press gives the phase something to react to, so the empty trace comes from the window
  // being hidden.
  input_.visible = false;
  input_.mouse_pressed[1] = true;
  Trace().clear();
  Event_MousePhase();
  EXPECT_TRUE(Trace().empty()) << "a hidden window raises nothing";
}

TEST_F(EventPhaseTest, JoystickButtonsAndAxes) {
  Load(kMouseObject);
  // The mouse object is reused because joystick events share its kind, 6; its subs 16, 23 and 38
  // are the joystick ones.
  Make(0, 500, 500);  // not under the mouse: joystick events need no position
  struct Case {
    const char* name;
    bool ok0, ok1;
    JoystickState j0, j1;
    std::vector<std::pair<int, int>> expect;
  } cases[] = {
      {"button 3 alone", true, false, {32768, 32768, 4}, {}, {{6, 23}}},
      {"left on the first", true, false, {100, 32768, 0}, {}, {{6, 16}}},
      {"button 3 on the second", false, true, {}, {32768, 32768, 4}, {{6, 38}}},
      {"failed reads", false, false, {0, 0, 0xff}, {0, 0, 0xff}, {}},
  };
  for (const Case& c : cases) {
    input_ = eventtest::FakeInput();
    input_.joy_ok[0] = c.ok0;
    input_.joy_ok[1] = c.ok1;
    input_.joy[0] = c.j0;
    input_.joy[1] = c.j1;
    Trace().clear();
    Event_JoystickPhase();
    EXPECT_EQ(Events(), c.expect) << c.name;
  }
}

TEST_F(EventPhaseTest, OutsideOncePerExcursionBoundaryEveryFrame) {
  Load(R"({"OBJT": [{"name": "O", "events": {"other": [{"sub": 0, "code": 1}, {"sub": 1, "code": 2},
                                                     {"sub": 40, "code": 3}, {"sub": 51, "code": 4}]}}]})");
  // Without a sprite the instance is tested as a single point. The views are 60 and 50 wide, and
  // 50,50 raises nothing, so a point exactly on the edge of view 1 still counts as inside.
  Instance* point = Make(0, 50, 50);
  room_.views_enabled = true;
  room_.views[0] = {true, 0, 0, 60, 60};
  room_.views[1] = {true, 0, 0, 50, 50};
  // Steps build on each other: event 0 is raised on leaving the room and only again after a
  // return, whereas 1, 40 and 51 repeat in each phase while their condition holds.
  struct Step {
    const char* name;
    float x, y;
    std::vector<std::pair<int, int>> expect;
  } steps[] = {
      {"inside", 50, 50, {}},
      {"out", 150, 50, {{7, 0}, {7, 1}, {7, 40}, {7, 51}}},
      {"still out", 160, 50, {{7, 1}, {7, 40}, {7, 51}}},
      {"back on the edge", 100, 100, {{7, 40}, {7, 51}}},
      {"out again", -1, 0, {{7, 0}, {7, 1}, {7, 40}, {7, 51}}},
  };
  for (const Step& s : steps) {
    point->SetPosition(s.x, s.y);
    Trace().clear();
    Event_OutsidePhase();
    EXPECT_EQ(Events(), s.expect) << s.name;
  }
  // The point still stands at -1,0, so only the absent room can explain the silence.
  room_.present = false;
  Trace().clear();
  Event_OutsidePhase();
  EXPECT_TRUE(Trace().empty()) << "no room";
}

TEST_F(EventPhaseTest, InstanceMadeInOneViewWaitsForTheNextPart) {
  Load(R"({"OBJT": [{"name": "O", "events": {"other": [{"sub": 40, "code": 1}, {"sub": 41, "code": 2},
                                                     {"sub": 50, "code": 3}]}}]})");
  // 80,80 is outside both 50 by 50 views, so each view event handled here applies to it.
  Instance* first = Make(0, 80, 80);
  room_.views_enabled = true;
  room_.views[0] = {true, 0, 0, 50, 50};
  room_.views[1] = {true, 0, 0, 50, 50};
  Instance* made = nullptr;
  Actions()[1] = [&](Instance*, Instance*) {
    if (!made) made = Make(0, 90, 90);
  };
  Event_OutsidePhase();
  ASSERT_NE(made, nullptr);
  // Outside view 1 is the same part as view 0; boundary view 0 is the next one.
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{7, 40}, {7, 41}, {7, 50}, {7, 50}}));
  // The new instance at 90,90 is outside view 1 as well, yet sub 41 runs for the first instance
  // alone. It joins in at sub 50.
  EXPECT_EQ(Selves(), (std::vector<int>{first->id, first->id, first->id, made->id}));
}

TEST_F(EventPhaseTest, BoundaryUsesTheBoundingBoxOfASprite) {
  Load(R"({"OBJT": [{"name": "O", "sprite": 0, "events": {"other": [{"sub": 0, "code": 1}, {"sub": 1, "code": 2}]}}]})");
  Instance* inst = Make(0, 90, 40);  // box 90..105: crosses the right edge, still meets the room
  Event_OutsidePhase();
  // Only the boundary event is raised, since part of the box is still in the room.
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{7, 1}}));
  inst->SetPosition(-15, 40);  // box -15..0 still touches x = 0
  Trace().clear();
  Event_OutsidePhase();
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{7, 1}}));
  // One unit further left the box is -16..-1 and no longer touches the room, so the outside event
  // joins the boundary event.
  inst->SetPosition(-16, 40);
  Trace().clear();
  Event_OutsidePhase();
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{7, 0}, {7, 1}}));
}

TEST_F(EventPhaseTest, SolidCollisionMovesBackBeforeAndAfter) {
  Load(R"({"OBJT": [{"name": "A", "sprite": 0, "events": {"collision": [{"sub": 1, "code": 1}]}},
                    {"name": "B", "sprite": 0, "solid": 1, "events": {"collision": [{"sub": 0, "code": 2}]}}]})");
  // The boxes are 10..25 and 20..35, so they overlap on 20..25. One solid partner, B, is enough to
  // move both back.
  Instance* a = Make(0, 10, 10);
  Instance* b = Make(1, 20, 20);
  // The previous places overlap too: 5..20 against 19..34. That keeps the pair colliding after the
  // move back, which the second half of the test depends on.
  a->xprevious = a->yprevious = 5;
  a->hspeed = 1;
  b->xprevious = b->yprevious = 19;
  std::vector<std::string> seen;
  // Notes where the instance stands while its handler runs, not where it ends up.
  auto record = [&](Instance* self, Instance*) {
    seen.push_back(std::to_string(static_cast<int>(self->x)) + "," + std::to_string(static_cast<int>(self->y)));
  };
  Actions()[1] = record;
  Actions()[2] = record;
  Event_CollisionPhase();
  // A's event comes first with B's index as its number, then B's with A's index.
  EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{4, 1}, {4, 0}}));
  EXPECT_EQ(Selves(), (std::vector<int>{a->id, b->id}));
  EXPECT_EQ(seen, (std::vector<std::string>{"5,5", "19,19"})) << "moved back before the events";
  // Then moved by their speeds (a to 6,5), still overlapping: back again.
  EXPECT_EQ(room_.advanced, (std::vector<Instance*>{a, b}));
  // With a at 6 the boxes 6..21 and 19..34 still meet, so both return to their previous places and
  // the speed has no lasting effect.
  EXPECT_FLOAT_EQ(a->x, 5);
  EXPECT_FLOAT_EQ(b->x, 19);
}

TEST_F(EventPhaseTest, SolidCollisionFollowsBothPathsBeforeEitherMoves) {
  Load(R"({"OBJT": [{"name": "A", "sprite": 0, "solid": 1, "events": {"collision": [{"sub": 1, "code": 1}]}},
                    {"name": "B", "sprite": 0}]})");
  Instance* a = Make(0, 10, 10);
  Instance* b = Make(1, 20, 20);
  // The previous places equal the current ones, so moving back changes nothing and a later change
  // in x can only come from the speeds.
  a->xprevious = a->yprevious = 10;
  b->xprevious = b->yprevious = 20;
  a->hspeed = 3;
  b->hspeed = 4;
  std::vector<float> seen;  // where a and b stand as each follows its path
  // Each call records both positions, giving two pairs in all. If a moved by its speed before b
  // followed its path, the third value would be 13 and not 10.
  room_.on_advance = [&](Instance*) {
    seen.push_back(a->x);
    seen.push_back(b->x);
  };
  Event_CollisionPhase();
  EXPECT_EQ(seen, (std::vector<float>{10, 20, 10, 20}));
}

TEST_F(EventPhaseTest, NonSolidCollisionStaysPutAndNewInstancesWait) {
  Load(R"({"OBJT": [{"name": "A", "sprite": 0, "events": {"collision": [{"sub": 0, "code": 1}]}}]})");
  Instance* a1 = Make(0, 10, 10);
  Instance* a2 = Make(0, 12, 12);
  Instance* late = nullptr;
  Actions()[1] = [&](Instance*, Instance*) {
    // 11,11 overlaps both older instances, so the new one is left out because of its age and not
    // its place.
    if (!late) late = Make(0, 11, 11);
  };
  Event_CollisionPhase();
  // Each ordered pair of the two old instances, never the one made during the phase.
  EXPECT_EQ(Selves(), (std::vector<int>{a1->id, a2->id, a2->id, a1->id}));
  // Neither instance is solid, so there is no move back and no path step.
  EXPECT_FLOAT_EQ(a1->x, 10);
  EXPECT_TRUE(room_.advanced.empty());
}

// A finished request that reports a fixed map and event number and logs its clean-up in a list it
// does not own.
struct FakeRequest : EventAsyncRequest {
  int32_t map, sub;
  std::vector<std::string>* log;
  FakeRequest(int32_t m, int32_t s, std::vector<std::string>* l) : map(m), sub(s), log(l) {}
  bool Result(int32_t* async_load, int32_t* out) override {
    *async_load = map;
    *out = sub;
    return true;
  }
  void CleanUp() override { log->push_back("cleanup " + std::to_string(map)); }
};

std::vector<EventAsyncRequest*> g_requests;
std::vector<std::string> g_asyncLog;

// Platform services that log the asynchronous phase's calls and hand out g_requests.
class AsyncPlatform : public NullPlatformService {
 public:
  void ProcessCallbacks() override { g_asyncLog.push_back("callbacks"); }
  void PollHttp() override { g_asyncLog.push_back("poll"); }
  // Hands out requests from the front, each one once; null tells the phase that no more are
  // waiting.
  EventAsyncRequest* TakeFinishedRequest() override {
    if (g_requests.empty()) return nullptr;
    EventAsyncRequest* r = g_requests.front();
    g_requests.erase(g_requests.begin());
    return r;
  }
  void DeleteMap(int32_t m) override { g_asyncLog.push_back("delete map " + std::to_string(m)); }
};

TEST_F(EventPhaseTest, AsyncResultsRaiseTheirEventWithAsyncLoad) {
  Load(R"({"OBJT": [{"name": "H", "events": {"other": [{"sub": 62, "code": 1}, {"sub": 65, "code": 1}]}}]})");
  Make(0);
  // The log and the queue are globals, so the test fills them itself before use.
  g_asyncLog.clear();
  // Three requests, but only 62 is expected to raise an event: 65 raises none despite its handler,
  // and 12 has no handler.
  g_requests = {new FakeRequest(7, 62, &g_asyncLog), new FakeRequest(8, 65, &g_asyncLog),
                new FakeRequest(9, 12, &g_asyncLog)};
  // Static because the pointer stays installed until TearDown, which runs after this function's
  // locals are gone.
  static AsyncPlatform platform;
  Services_SetPlatform(&platform);
  Actions()[1] = [](Instance*, Instance*) { g_asyncLog.push_back("event async_load=" + std::to_string(Event_AsyncLoad())); };
  Event_AsyncPhase();
  // The map is deleted after its event, so the handler can still use it, and before the request's
  // clean-up. Both happen even when no event was raised.
  EXPECT_EQ(g_asyncLog, (std::vector<std::string>{"callbacks", "poll", "event async_load=7", "delete map 7",
                                                  "cleanup 7", "delete map 8", "cleanup 8", "delete map 9",
                                                  "cleanup 9"}));
  // The value is valid only during the event and returns to -1 afterwards.
  EXPECT_EQ(Event_AsyncLoad(), -1);
}

TEST_F(EventPhaseTest, PendingRoomChangeEndsAPhaseEarly) {
  Load(R"({"OBJT": [{"name": "P", "events": {"step": [{"sub": 0, "code": 1}], "alarm": [{"sub": 0, "code": 2}]}}]})");
  Instance* first = Make(0);
  Instance* second = Make(0);
  // The first instance requests a room change, so the walk must stop before the second.
  Actions()[1] = [](Instance*, Instance*) { Run_Flags().new_room = 1; };
  Event_StepPhase(EV_STEP_NORMAL);
  EXPECT_EQ(Selves(), std::vector<int>{first->id});
  // Alarms of instances not reached keep their count for later.
  second->alarm[0] = 3;
  // The change is still pending from the step phase, so this phase counts nothing down and 3 stays
  // 3.
  Event_AlarmPhase();
  EXPECT_EQ(second->alarm[0], 3);
}

}  // namespace
