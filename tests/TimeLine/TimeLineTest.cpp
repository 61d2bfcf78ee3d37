// Time lines: the TMLN reader, the table, moment searches and the time-line phase.
#include <gtest/gtest.h>

#include <limits>

#include "../Object/EventTestWorld.h"

namespace {

using eventtest::Actions;
using eventtest::Trace;

// tlA (0): moments 0, 1, 2, 5, 10 (h1..h5); slot 1 empty; tlB (2): moments 5, 10 (h6, h7).
const char* kTimeLines = R"({
  "OBJT": [{"name": "objRunner"}],
  "TMLN": [
    {"name": "tlA", "moments": [{"time": 0, "code": 1}, {"time": 1, "code": 2}, {"time": 2, "code": 3},
                                {"time": 5, "code": 4}, {"time": 10, "code": 5}]},
    null,
    {"name": "tlB", "moments": [{"time": 5, "code": 6}, {"time": 10, "code": 7}]}
  ]
})";

class TimeLineTest : public eventtest::EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    Load(kTimeLines);
  }
  // An instance running time line tl from position p at speed s.
  Instance* Runner(int32_t tl, float p, float s, bool loop = false) {
    Instance* inst = Make(0);
    inst->timeline_index = tl;
    inst->timeline_position = p;
    inst->timeline_speed = s;
    inst->timeline_running = 1;
    inst->timeline_loop = loop;
    return inst;
  }
  // The handler numbers of the trace.
  static std::vector<int> Ran() {
    std::vector<int> out;
    // A trace line begins like "h6 self=", so skipping one character leaves the number, and atoi
    // stops at the space.
    for (const std::string& line : Trace()) out.push_back(std::atoi(line.c_str() + 1));
    return out;
  }
};

TEST_F(TimeLineTest, ReadsTheTable) {
  ASSERT_EQ(TimeLine_Count(), 3);
  CTimeLine* a = TimeLine_Data(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->self, a);
  ASSERT_EQ(a->MomentCount(), 5);
  EXPECT_EQ(a->MomentTime(3), 5);
  EXPECT_EQ(a->MomentEvent(4)->code->index, 5);
  // Moment indexes outside the list answer 0 or null instead of failing.
  EXPECT_EQ(a->MomentTime(5), 0);
  EXPECT_EQ(a->MomentEvent(-1), nullptr);
  // The null entry keeps its slot, which is why tlB is at 2 and the count is 3.
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(-1), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(3), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(2), "tlB");
  EXPECT_EQ(TimeLine_Find("tlB"), 2);
  EXPECT_EQ(TimeLine_Find("TLB"), -1);
  EXPECT_EQ(TimeLine_Add(), -1);
  EXPECT_TRUE(TimeLine_Prepare());
}

TEST_F(TimeLineTest, DeleteMovesLaterEntriesDown) {
  EXPECT_FALSE(TimeLine_Delete(1));  // empty slot
  EXPECT_FALSE(TimeLine_Delete(7));
  EXPECT_TRUE(TimeLine_Delete(0));
  EXPECT_EQ(TimeLine_Count(), 2);
  EXPECT_EQ(TimeLine_Find("tlA"), -1);
  // Removing slot 0 moves the empty slot to 0 and tlB from 2 to 1, so an index kept from before
  // the deletion now means another entry.
  EXPECT_EQ(TimeLine_Find("tlB"), 1);
}

TEST_F(TimeLineTest, MomentSearches) {
  const CTimeLine* b = TimeLine_Data(2);  // moments 5, 10
  // The two searches give the ends of a range of moment indexes. With nothing at or after p the
  // first is the count, and with nothing at or before p the last is -1: 10.25 gives 2 and 1, and
  // -3 gives 0 and -1.
  struct Case {
    double p;
    int first, last;
  } cases[] = {{0, 0, -1}, {4.5, 0, -1}, {5, 0, 0}, {5.5, 1, 0}, {10, 1, 1}, {10.25, 2, 1}, {-3, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(b->FirstAtOrAfter(c.p), c.first) << "first at or after " << c.p;
    EXPECT_EQ(b->LastAtOrBefore(c.p), c.last) << "last at or before " << c.p;
  }
  // With no moments the range runs from 0 to -1, so a loop over it does nothing.
  CTimeLine empty;
  EXPECT_EQ(empty.FirstAtOrAfter(3), 0);
  EXPECT_EQ(empty.LastAtOrBefore(3), -1);
}

TEST_F(TimeLineTest, RemoveMomentOnlyAtItsExactTime) {
  CTimeLine* b = TimeLine_Data(2);
  // 7 lies between two moments and 11 past the last; neither removes a neighbour.
  b->RemoveMoment(7);
  b->RemoveMoment(11);
  EXPECT_EQ(b->MomentCount(), 2);
  b->RemoveMoment(5);
  ASSERT_EQ(b->MomentCount(), 1);
  EXPECT_EQ(b->MomentTime(0), 10);
  // The event moves down together with its time: the moment at 10 still runs code 7.
  EXPECT_EQ(b->MomentEvent(0)->code->index, 7);
}

// One frame of one instance: time line tl from position p at speed s, the handlers expected in
// order, and the position afterwards.
struct PhaseCase {
  const char* name;
  int32_t tl;
  float p, s;
  bool loop;
  std::vector<int> ran;
  float after;
};

TEST_F(TimeLineTest, PhaseRunsTheMomentsPassed) {
  // Forwards a frame covers [p, p + s): from 0 at speed 6 it passes 0, 1, 2 and 5, and a moment
  // exactly at p + s waits for the next frame. Backwards it starts with the moment at p and goes
  // down. Looping only resets the position: 9 + 3 = 12 is past 10, so it becomes 0, but the moment
  // at 0 does not run in that frame.
  const PhaseCase cases[] = {
      {"moment 0 runs in the first frame", 0, 0, 1, false, {1}, 1},
      {"high speed runs every moment passed, in order", 0, 0, 6, false, {1, 2, 3, 4}, 6},
      {"10 lies in [9, 11)", 2, 9, 2, false, {7}, 11},
      {"11 is not reached from 9.5 at speed 1", 2, 9.5f, 1, false, {7}, 10.5f},
      {"past the end without looping", 0, 11, 1, false, {}, 12},
      {"past the end with looping starts over", 0, 9, 3, true, {5}, 0},
      {"backwards: the moment at 10 runs on the way to 9", 2, 10, -1, false, {7}, 9},
      {"backwards at high speed, decreasing", 0, 10, -9.5f, false, {5, 4, 3, 2}, 0.5f},
      {"backwards below 0 with looping goes to the last moment", 2, 5, -6, true, {6}, 10},
  };
  for (const PhaseCase& c : cases) {
    Trace().clear();
    Instance* inst = Runner(c.tl, c.p, c.s, c.loop);
    Event_TimeLinePhase();
    EXPECT_EQ(Ran(), c.ran) << c.name;
    EXPECT_FLOAT_EQ(inst->timeline_position, c.after) << c.name;
    // The instance stays in the world, so without this its moments would turn up in the next
    // case's trace.
    inst->timeline_running = 0;
  }
}

TEST_F(TimeLineTest, PhasePassesOverInstancesThatDoNotRun) {
  // Each instance here has a single reason to be passed over: stopped, speed 0, index -1, an empty
  // slot, an index past the table, marked, or a NaN speed.
  Instance* stopped = Runner(0, 0, 1);
  stopped->timeline_running = 0;
  Runner(0, 0, 0);
  Runner(-1, 0, 1);
  Runner(1, 0, 1);  // empty slot
  Runner(5, 0, 1);
  Runner(0, 0, 1)->marked = 1;
  Instance* nan = Runner(0, 5, std::numeric_limits<float>::quiet_NaN());
  Event_TimeLinePhase();
  EXPECT_TRUE(Trace().empty());
  // Adding NaN would turn the position into NaN, so a position still at 5 shows that no step was
  // taken. The moment at 5 did not run either.
  EXPECT_EQ(nan->timeline_position, 5.0f) << "a NaN speed neither runs moments nor moves";
}

TEST_F(TimeLineTest, MomentRunsWithTheTimeLineAsEventObject) {
  Instance* inst = Runner(2, 5, 1);
  Event_TimeLinePhase();
  ASSERT_EQ(Trace().size(), 1u);
  // The event number is the moment's time, 5, and not its index, which is 0; the object is the
  // time line's slot, 2.
  EXPECT_EQ(Trace()[0], "h6 self=" + std::to_string(inst->id) + " other=" + std::to_string(inst->id) +
                            " ev=100000,5 obj=2");
  EXPECT_EQ(Error_EventContext().event_kind, 0);
}

TEST_F(TimeLineTest, InstancesMadeByAMomentWaitForTheNextFrame) {
  Runner(0, 0, 1);
  Instance* made = nullptr;
  Actions()[1] = [&](Instance*, Instance*) {
    // The new instance runs handler 1 itself in the second frame, and the check keeps it from
    // making another one then.
    if (!made) made = Runner(0, 0, 1);
  };
  Event_TimeLinePhase();
  EXPECT_EQ(Ran(), std::vector<int>{1});
  Trace().clear();
  Event_TimeLinePhase();
  // The first instance has moved on to time 1 and runs h2, then the new one runs h1 from time 0.
  EXPECT_EQ(Ran(), (std::vector<int>{2, 1}));
}

TEST_F(TimeLineTest, AMomentMayDeleteItsTimeLine) {
  Runner(0, 0, 6);
  // At speed 6 the frame would also run h3 and h4. After the deletion in h2 it must stop, since
  // the moments it was walking belong to a time line that is gone.
  Actions()[2] = [](Instance*, Instance*) { TimeLine_Delete(0); };
  Event_TimeLinePhase();
  EXPECT_EQ(Ran(), (std::vector<int>{1, 2}));
}

TEST_F(TimeLineTest, NoMomentRunsWhileARoomChangeIsPending) {
  Instance* inst = Runner(0, 0, 6);
  // Room 0 counts as a pending change too. Both the phase and a direct call to perform a moment
  // have to hold back.
  Run_Flags().new_room = 0;
  Event_TimeLinePhase();
  Event_PerformTimeLine(inst, inst, 0, 0);
  EXPECT_TRUE(Trace().empty());
}

// ---- Hostile bytes

uint32_t Word(const std::vector<uint8_t>& b, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void Put(std::vector<uint8_t>& b, uint64_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

TEST_F(TimeLineTest, HostileBytesFailWithAClearError) {
  struct Patch {
    const char* name;
    // The chunk begins with the entry count and then the record offsets. A record holds its name
    // offset at 0 and its moment count at 4, and the first moment's action list offset is at 12.
    // The list itself is a count followed by action offsets.
    std::function<void(std::vector<uint8_t>&, uint32_t record, const ChunkView& chunk)> apply;
    const char* error_part;
  } patches[] = {
      {"list count past the chunk", [](auto& b, uint32_t, const ChunkView& c) { Put(b, c.offset, 5000); },
       "runs past its chunk"},
      {"record outside", [](auto& b, uint32_t, const ChunkView& c) { Put(b, c.offset + 4, 0xfffffff0u); },
       "the record"},
      {"name outside", [](auto& b, uint32_t r, const ChunkView&) { Put(b, r, 0xfffffff0u); }, "the name"},
      {"moment count too large", [](auto& b, uint32_t r, const ChunkView&) { Put(b, r + 4, 0x20000000u); },
       "the moment list"},
      {"action list outside", [](auto& b, uint32_t r, const ChunkView&) { Put(b, r + 12, 0xffffff00u); },
       "action list"},
      {"action outside",
       [](auto& b, uint32_t r, const ChunkView&) { Put(b, Word(b, r + 12) + 4, static_cast<uint32_t>(b.size() - 8)); },
       "an action lies outside"},
  };
  for (const auto& p : patches) {
    // Fresh bytes for each patch, so that exactly one field is wrong.
    std::vector<uint8_t> bytes = eventtest::Build(kTimeLines);
    const ChunkView chunk = eventtest::FindChunk(bytes, "TMLN");
    p.apply(bytes, Word(bytes, chunk.offset + 4), chunk);
    std::string error;
    EXPECT_FALSE(TimeLine_Load(ContainerView(bytes.data(), bytes.size()), chunk, &error)) << p.name;
    EXPECT_NE(error.find(p.error_part), std::string::npos) << p.name << ": " << error;
    // SetUp had loaded three entries, so a count of 0 shows that a failed load also drops the
    // earlier table.
    EXPECT_EQ(TimeLine_Count(), 0) << p.name;
  }
}

}  // namespace
