// A container with a parent, its child and an unrelated object, loaded through
// the chunk pass, run through the dispatchers for two frames: the trace of
// handlers that ran.
#include <gtest/gtest.h>

#include "EventTestWorld.h"
#include "Run/LoadGame.h"

namespace {

using eventtest::Actions;
using eventtest::Trace;

// objParent: create h1, begin step h2, step h3, alarm 0 h4, user event 0 h5, end step h6.
// objChild (parent objParent): step h7, key press space h8.
// objUnrelated: step h9, alarm 0 h10.
const char* kGame = R"({
  "GEN8": {"room_order": []},
  "OBJT": [
    {"name": "objParent", "events": {"create": [{"sub": 0, "code": 1}],
       "step": [{"sub": 1, "code": 2}, {"sub": 0, "code": 3}, {"sub": 2, "code": 6}],
       "alarm": [{"sub": 0, "code": 4}], "other": [{"sub": 10, "code": 5}]}},
    {"name": "objChild", "parent": 0, "events": {"step": [{"sub": 0, "code": 7}], "keypress": [{"sub": 32, "code": 8}]}},
    {"name": "objUnrelated", "events": {"step": [{"sub": 0, "code": 9}], "alarm": [{"sub": 0, "code": 10}]}}
  ],
  "CODE": null, "VARI": null, "FUNC": null
})";

class FrameTraceTest : public eventtest::EventWorld {
 protected:
  void TearDown() override {
    EventWorld::TearDown();
    LoadGame_Reset();
  }
  static std::string L(int h, Instance* self, int kind, int sub, int obj) {
    return "h" + std::to_string(h) + " self=" + std::to_string(self->id) + " other=" + std::to_string(self->id) +
           " ev=" + std::to_string(kind) + "," + std::to_string(sub) + " obj=" + std::to_string(obj);
  }
  void Frame() {
    Event_StepPhase(EV_STEP_BEGIN);
    Event_AlarmPhase();
    Event_KeyboardPhase();
    Event_StepPhase(EV_STEP_NORMAL);
    Event_StepPhase(EV_STEP_END);
  }
};

TEST_F(FrameTraceTest, TwoFrames) {
  LoadGame_Data().block = eventtest::Build(kGame);
  ASSERT_TRUE(LoadGameData_Prepass() && LoadGameData()) << log_;
  // Its handler table is not named after the records, which PrepareGame rejects.
  ASSERT_TRUE(Object_Prepare()) << log_;
  ASSERT_EQ(Object_Count(), 3);
  ObjectLists_Build();

  Instance* p = Make(0);
  Instance* c = Make(1);
  Instance* u = Make(2);
  for (Instance* inst : {p, c, u}) Event_PerformOnInstance(inst, inst, EV_CREATE, 0);
  p->alarm[0] = 1;
  u->alarm[0] = 2;
  Instance* n = nullptr;
  Actions()[7] = [&](Instance*, Instance*) {
    if (!n) n = Make(0);
  };
  Actions()[8] = [](Instance*, Instance*) { Event_PerformAll(EV_OTHER, 10); };
  input_.pressed[32] = input_.held[32] = true;
  Frame();
  ASSERT_NE(n, nullptr);
  std::vector<std::string> expect = {
      L(1, p, 0, 0, 0), L(1, c, 0, 0, 0),                    // create: the child inherits
      L(2, p, 3, 1, 0), L(2, c, 3, 1, 0),                    // begin step
      L(4, p, 2, 0, 0),                                      // alarm 0 reached 0
      L(8, c, 9, 32, 1), L(5, p, 7, 10, 0), L(5, c, 7, 10, 0),  // key press, user event inside it
      L(3, p, 3, 0, 0), L(7, c, 3, 0, 1), L(9, u, 3, 0, 2),  // step: the child's own handler
      L(6, p, 3, 2, 0), L(6, n, 3, 2, 0), L(6, c, 3, 2, 0),  // end step: the new one takes part
  };
  EXPECT_EQ(Trace(), expect);

  Trace().clear();
  input_ = eventtest::FakeInput();
  Frame();
  expect = {
      L(2, p, 3, 1, 0), L(2, n, 3, 1, 0), L(2, c, 3, 1, 0),
      L(10, u, 2, 0, 2),
      L(3, p, 3, 0, 0), L(3, n, 3, 0, 0), L(7, c, 3, 0, 1), L(9, u, 3, 0, 2),
      L(6, p, 3, 2, 0), L(6, n, 3, 2, 0), L(6, c, 3, 2, 0),
  };
  EXPECT_EQ(Trace(), expect);
  EXPECT_EQ(p->alarm[0], -1);
  EXPECT_EQ(u->alarm[0], 0);
}

}  // namespace
