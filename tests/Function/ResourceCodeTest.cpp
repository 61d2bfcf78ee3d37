// The resource family's script, path, time line and object groups in a live
// room: presets, argument forms, messages, and what a deleted or re-parented
// resource leaves behind (run under AddressSanitizer: a dangling record fails).
#include <cmath>

#include "GameApiWorld.h"
#include "Function/Function_Resource.h"
#include "Path/Path.h"
#include "Code/VM.h"
#include "Script/Script.h"
#include "Core/CodeEngine.h"
#include "TimeLine/TimeLine.h"

namespace {

using gameapitest::GameWorld;

// Base fixture for the script, path, time line and object tests. It adds the resource family to
// the world that GameWorld sets up and clears the scripts and paths a test may have left.
class ResourceCode : public GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    int32_t id;
    // Looking a name up first keeps the family from being entered a second time when the function
    // table already holds it. The id itself is not used.
    if (!Function_Find("object_name", &id)) InitResourceFunctions();
  }
  // Runs in the reverse order of SetUp: the scripts and paths made on top of the world go first,
  // then the world.
  void TearDown() override {
    Script_Clear();
    Path_Free();
    GameWorld::TearDown();
  }
  // The instance count of an object (its descendants' instances counted).
  double Number(int32_t object) { return Call("instance_number", nullptr, {R(object)}).real; }
  // Destroys the instance and deletes it as the end of the frame does.
  void Destroy(Instance* inst) {
    // The instance is passed as the caller, since instance_destroy without arguments acts on the
    // instance that calls it. The two steps after it complete the removal, so a test may look at
    // the lists as soon as this returns.
    Call("instance_destroy", inst, {});
    Room_Current()->RemoveMarked();
    EndPhase();
  }
};

// ---- Scripts ---------------------------------------------------------------------

GameValue* RecordingScript(Instance*, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  // Reports its argument count, the count the runtime reads, and the last argument.
  std::string text = std::to_string(argc) + "/" + std::to_string(Code_ArgumentCount());
  // The last argument shows where the list was cut. A real is written as the word "real", so a
  // string placed at a known position is recognised in the result.
  if (argc > 0) text += "/" + std::string(args[argc - 1]->IsString() ? args[argc - 1]->Text() : "real");
  // The slot's old value is released before the new string is assigned over it, so that a string
  // already held there is not lost.
  Value_Free(result);
  *result = Value_String(text.c_str());
  return result;
}
// Hands the slot back untouched, so what the caller reads is the value script_execute put there
// before the call.
GameValue* SilentScript(Instance*, Instance*, GameValue* result, int32_t, GameValue**) { return result; }

// At namespace scope because each CScript keeps a pointer to its entry here; the entries must
// outlive the scripts that SetUp makes.
const NativeCodeEntry kScriptCode[] = {{"scr_record", nullptr, RecordingScript},
                                       {"scr_silent", nullptr, SilentScript}};

// Installs two native scripts: index 0 reports its arguments and has source text, index 1 returns
// nothing and has no text. Indices from 2 upwards are therefore missing scripts in the tests
// below.
class ResourceScripts : public ResourceCode {
 protected:
  void SetUp() override {
    ResourceCode::SetUp();
    for (int i = 0; i < 2; ++i) {
      auto* s = new CScript();
      s->name = i == 0 ? "scr_record" : "scr_silent";
      s->native = &kScriptCode[i];
      // Only the first script gets text, so script_get_text is tried on a script with text, on one
      // without, and on a missing one.
      if (i == 0) {
        s->has_text = true;
        s->source = "return argument_count;";
      }
      // The script is handed over here and not deleted by the fixture; TearDown calls
      // Script_Clear.
      Script_SetForTest(i, s);
    }
  }
};

TEST_F(ResourceScripts, NamesTextsAndExistence) {
  // Each row gives the complete expected result: a string result must have real 0, and a real
  // result must have empty text. The index 1.4 must reach script 1, and the indices 7, 9 and 2
  // name no script.
  struct Case {
    const char* name;
    double index;
    uint32_t kind;
    double real;
    const char* text;
  } cases[] = {
      {"script_name", 0, VALUE_STRING, 0, "scr_record"},
      {"script_get_name", 1.4, VALUE_STRING, 0, "scr_silent"},
      {"script_name", 7, VALUE_STRING, 0, "<undefined>"},
      {"script_exists", 1, VALUE_REAL, 1, ""},
      {"script_exists", 2, VALUE_REAL, 0, ""},
      {"script_get_text", 0, VALUE_STRING, 0, "return argument_count;"},
      {"script_get_text", 1, VALUE_STRING, 0, ""},
      {"script_get_text", 9, VALUE_STRING, 0, ""},
  };
  for (const Case& c : cases) {
    const auto r = Call(c.name, nullptr, {R(c.index)});
    EXPECT_EQ(r.kind, c.kind) << c.name << " " << c.index;
    EXPECT_EQ(r.real, c.real) << c.name << " " << c.index;
    EXPECT_EQ(r.text, c.text) << c.name << " " << c.index;
    // A missing script is an ordinary answer for these getters ("<undefined>", 0 or empty text)
    // and must not raise an error.
    EXPECT_FALSE(r.error) << c.name;
  }
}

TEST_F(ResourceScripts, ExecuteCapsTheArgumentsAndRestoresTheCount) {
  // A count that none of the calls below would leave behind by chance, so the later check shows
  // that it was restored.
  Code_ArgumentCount() = 3;
  std::vector<GameValue> args{R(0)};
  // Builds 20 values: the script index and 19 arguments. With a cap of 15 the script gets the
  // values 1 to 15, so its last one, args[14], is the string made at i == 15.
  for (int i = 1; i < 20; ++i) args.push_back(i == 15 ? S("fifteenth") : R(i));
  auto r = Call("script_execute", nullptr, std::move(args));
  // The three parts are the argc passed to the script, the count read through Code_ArgumentCount,
  // and the last argument. The first two must agree after the cap.
  EXPECT_EQ(r.text, "15/15/fifteenth");
  EXPECT_EQ(Code_ArgumentCount(), 3) << "the caller's count comes back";
  r = Call("script_execute", nullptr, {R(0), S("a")});
  EXPECT_EQ(r.text, "1/1/a") << "a string result is the script's";
  // Script 1 leaves its result slot alone, so the real 0 checked here comes from script_execute
  // and not from the script.
  r = Call("script_execute", nullptr, {R(1), R(2)});
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.real, 0) << "nothing returned reads as real 0";
}

// The three refused forms share one message. The string "0" is refused although script 0 exists,
// so a string index is not converted to a number.
TEST_F(ResourceScripts, ExecuteRefusesWhatIsNoScript) {
  struct Case {
    const char* name;
    std::vector<GameValue> args;
  };
  std::vector<Case> cases;
  cases.push_back({"no argument", {}});
  cases.push_back({"string index", {S("0")}});
  cases.push_back({"missing script", {R(5), R(1)}});
  // The loop variable is not const because each argument list is moved into its call; a case can
  // be used once.
  for (Case& c : cases) {
    const auto r = Call("script_execute", nullptr, std::move(c.args));
    EXPECT_TRUE(r.error) << c.name;
    EXPECT_NE(r.report.find("Trying to execute non-existing script."), std::string::npos) << c.name << r.report;
  }
}

// ---- Paths -----------------------------------------------------------------------

class ResourcePaths : public ResourceCode {
 protected:
  // A new path through the points, straight and open.
  int32_t MakePath(std::vector<std::pair<float, float>> points) {
    const int32_t p = static_cast<int32_t>(Call("path_add", nullptr, {}).real);
    // Closing is switched off explicitly, as a closed path would also count the leg from the last
    // point back to the first. The three-point path of the next test measures 20 open, but about
    // 34.14 closed.
    Call("path_set_closed", nullptr, {R(p), R(0)});
    for (const auto& [x, y] : points) Call("path_add_point", nullptr, {R(p), R(x), R(y), R(100)});
    return p;
  }
  // Serves the getters that take a path and one number. That number is a point index for the
  // path_get_point_ functions and a position from 0 to 1 for path_get_x, path_get_y and
  // path_get_speed.
  double Get(const char* name, int32_t p, double arg) { return Call(name, nullptr, {R(p), R(arg)}).real; }
};

TEST_F(ResourcePaths, ReadsPointsAndPositions) {
  // Two legs of 10 give a length of 20. Position 0.25 is therefore 5 along the first leg, which is
  // where the expected x of 5 comes from.
  const int32_t p = MakePath({{0, 0}, {10, 0}, {10, 10}});
  const int32_t empty = static_cast<int32_t>(Call("path_add", nullptr, {}).real);
  EXPECT_EQ(Call("path_get_name", nullptr, {R(p)}).text, "__newpath" + std::to_string(p));
  // The rows cover three kinds of bad input. A point index outside the path reads 0, a missing
  // path reads -1, and a position outside 0 to 1 is held at the nearer end: -0.5 gives the start
  // and 1.5 gives (10, 10). A path without points still answers, with speed 100 and x 0.
  struct Case {
    const char* name;
    int32_t path;
    double arg;
    double expect;
  } cases[] = {
      {"path_get_point_x", p, 1, 10},   {"path_get_point_y", p, 2, 10},     {"path_get_point_x", p, 5, 0},
      {"path_get_point_speed", p, -1, 0}, {"path_get_point_x", 99, 0, -1}, {"path_get_x", p, -0.5, 0},
      {"path_get_x", p, 1.5, 10},       {"path_get_y", p, 1.5, 10},         {"path_get_x", p, 0.25, 5},
      {"path_get_speed", empty, 0.5, 100}, {"path_get_x", empty, 0.5, 0},   {"path_get_speed", 99, 0.5, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.name, c.path, c.arg), c.expect) << c.name << " " << c.arg;
  EXPECT_EQ(Call("path_get_length", nullptr, {R(p)}).real, 20);
  EXPECT_EQ(Call("path_get_number", nullptr, {R(p)}).real, 3);
  EXPECT_EQ(Call("path_get_closed", nullptr, {R(p)}).real, 0);
  EXPECT_EQ(Call("path_get_length", nullptr, {R(99)}).real, -1);
}

TEST_F(ResourcePaths, SettingsAreBoundedAndPointsInsertOnlyInRange) {
  const int32_t p = MakePath({{0, 0}, {10, 0}});
  // Precision is held within 0 to 8, so 12 becomes 8 and -3 becomes 0. A kind of 2 reads back as
  // 0, and 0.5 already counts as true for closed.
  struct Case {
    const char* setter;
    double value;
    const char* getter;
    double expect;
  } cases[] = {
      {"path_set_precision", 12, "path_get_precision", 8}, {"path_set_precision", -3, "path_get_precision", 0},
      {"path_set_kind", 2, "path_get_kind", 0},            {"path_set_kind", 1, "path_get_kind", 1},
      {"path_set_closed", 0.5, "path_get_closed", 1},
  };
  for (const Case& c : cases) {
    Call(c.setter, nullptr, {R(p), R(c.value)});
    EXPECT_EQ(Call(c.getter, nullptr, {R(p)}).real, c.expect) << c.setter << " " << c.value;
  }
  // The path has two points, so index 2 equals the count and is still accepted. It then holds (0,
  // 0), (10, 0) and (7, 8).
  Call("path_insert_point", nullptr, {R(p), R(2), R(7), R(8), R(50)});
  EXPECT_EQ(Get("path_get_point_x", p, 2), 7) << "at the count the point is appended";
  // The count is now 3, so index 4 would leave a gap and the call is ignored.
  Call("path_insert_point", nullptr, {R(p), R(4), R(1), R(1), R(1)});
  EXPECT_EQ(Call("path_get_number", nullptr, {R(p)}).real, 3) << "past the count nothing";
  Call("path_change_point", nullptr, {R(p), R(0), R(-1), R(-2), R(3)});
  EXPECT_EQ(Get("path_get_point_speed", p, 0), 3);
  // Removing point 1 moves (7, 8) down from index 2 to index 1, which the next check reads.
  Call("path_delete_point", nullptr, {R(p), R(1)});
  EXPECT_EQ(Get("path_get_point_x", p, 1), 7);
  Call("path_clear_points", nullptr, {R(p)});
  EXPECT_EQ(Call("path_get_number", nullptr, {R(p)}).real, 0);
}

TEST_F(ResourcePaths, ReshapesAboutTheCentre) {
  const int32_t square = MakePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The centre is (5, 5) and y grows downwards, so 90 degrees turns the square counter-clockwise
  // on the screen. The point (0, 0) lies at (-5, -5) from the centre, turns to (-5, 5) and lands
  // on (0, 10).
  Call("path_rotate", nullptr, {R(square), R(90)});
  const double expect[4][2] = {{0, 10}, {0, 0}, {10, 0}, {10, 10}};
  for (int i = 0; i < 4; ++i) {
    // The rotation goes through sine and cosine, whose results for 90 degrees are not exact, so a
    // small tolerance is allowed here. The other reshapes are compared exactly.
    EXPECT_NEAR(Get("path_get_point_x", square, i), expect[i][0], 1e-4) << i;
    EXPECT_NEAR(Get("path_get_point_y", square, i), expect[i][1], 1e-4) << i;
  }
  // The steps from here on build on each other, so their order matters. The centre is (5, 2): the
  // mirror turns x into 10 - x and the flip turns y into 4 - y, leaving the points (10, 4) and (0,
  // 0).
  const int32_t line = MakePath({{0, 0}, {10, 4}});
  Call("path_mirror", nullptr, {R(line)});
  EXPECT_EQ(Get("path_get_point_x", line, 0), 10);
  EXPECT_EQ(Get("path_get_point_y", line, 0), 0);
  EXPECT_EQ(Get("path_get_point_x", line, 1), 0);
  EXPECT_EQ(Get("path_get_point_y", line, 1), 4);
  Call("path_flip", nullptr, {R(line)});
  EXPECT_EQ(Get("path_get_point_y", line, 0), 4);
  // The shift gives (15, 0) and (5, -4), which puts the centre's x at 10. Doubling x about it then
  // takes 15 to 20 and 5 to 0.
  Call("path_shift", nullptr, {R(line), R(5), R(-4)});
  EXPECT_EQ(Get("path_get_point_x", line, 0), 15);
  EXPECT_EQ(Get("path_get_point_y", line, 0), 0);
  Call("path_rescale", nullptr, {R(line), R(2), R(1)});
  EXPECT_EQ(Get("path_get_point_x", line, 0), 20) << "x doubles about the centre 10";
  // The first point, with x 20, becomes the last one, so it is now read at index 1.
  Call("path_reverse", nullptr, {R(line)});
  EXPECT_EQ(Get("path_get_point_x", line, 1), 20);
}

TEST_F(ResourcePaths, CopiesAppendsDeletesAndTheirMessages) {
  // A 3-4-5 triangle's long side, so the copy's length must be exactly 5.
  const int32_t a = MakePath({{0, 0}, {3, 4}});
  const int32_t copy = static_cast<int32_t>(Call("path_duplicate", nullptr, {R(a)}).real);
  EXPECT_EQ(copy, a + 1);
  EXPECT_EQ(Call("path_get_length", nullptr, {R(copy)}).real, 5);
  // Source and target are the same list, which grows while it is being read. The two points must
  // be added once, giving 4.
  Call("path_append", nullptr, {R(a), R(a)});
  EXPECT_EQ(Call("path_get_number", nullptr, {R(a)}).real, 4) << "a path appended to itself";
  // Index 42 is a path that does not exist. For path_append the message tells which side is
  // missing: the target is the first argument and the source the second. Assigning a path to
  // itself is refused with the same message as a missing target.
  struct Case {
    const char* name;
    std::vector<double> args;
    double real;
    const char* message;
  } cases[] = {
      {"path_append", {static_cast<double>(a), 42}, 0, "Appending a non-existing path."},
      {"path_append", {42, static_cast<double>(a)}, 0, "Appending to non-existing path."},
      {"path_assign", {static_cast<double>(a), static_cast<double>(a)}, 0, "Error assigning a path."},
      {"path_assign", {42, static_cast<double>(a)}, 0, "Error assigning a path."},
      {"path_duplicate", {42}, 0, "Trying to duplicate non-existing path."},
      {"path_delete", {42}, 0, "Trying to delete non-existing path."},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    const auto r = Call(c.name, nullptr, std::move(args));
    EXPECT_EQ(r.real, c.real) << c.name;
    EXPECT_NE(r.report.find(c.message), std::string::npos) << c.name << ": " << r.report;
  }
  EXPECT_EQ(Call("path_get_number", nullptr, {R(a)}).real, 4) << "a failed append changes nothing";
  // The first argument is the target: the copy had two points and now takes the four of the other
  // path.
  Call("path_assign", nullptr, {R(copy), R(a)});
  EXPECT_EQ(Call("path_get_number", nullptr, {R(copy)}).real, 4);

  // An instance following a path that is deleted stops finding it.
  Instance* walker = Command_CreateInstance(3, 0, 0);
  Call("path_start", walker, {R(a), R(2), R(0), R(1)});
  ASSERT_EQ(walker->path_index, a);
  EXPECT_EQ(Call("path_delete", nullptr, {R(a)}).real, 1);
  // The path is gone, so advancing the walker must report false instead of reading the deleted
  // path's points.
  EXPECT_FALSE(Path_AdvanceInstance(walker));
  EXPECT_EQ(Call("path_exists", nullptr, {R(a)}).real, 0);
  EXPECT_EQ(Call("path_get_name", nullptr, {R(a)}).text, "<undefined>");
  // The deleted index stays empty and is not filled by a later path, so a second deletion finds
  // nothing and returns 0.
  EXPECT_EQ(Call("path_delete", nullptr, {R(a)}).real, 0);
}

// ---- Time lines -------------------------------------------------------------------

class ResourceTimeLines : public ResourceCode {
 protected:
  // Loads two time lines from a built TMLN chunk. The code numbers tie the moments to the test
  // actions: the moment of tlA at time 0 runs the action stored under 8.
  void SetUp() override {
    ResourceCode::SetUp();
    bytes_ = eventtest::Build(R"({"TMLN": [
        {"name": "tlA", "moments": [{"time": 0, "code": 8}, {"time": 5, "code": 9}, {"time": 10, "code": 10}]},
        {"name": "tlB", "moments": [{"time": 1, "code": 11}]}]})");
    std::string error;
    ASSERT_TRUE(TimeLine_Load(ContainerView(bytes_.data(), bytes_.size()), eventtest::FindChunk(bytes_, "TMLN"),
                              &error))
        << error;
  }
  // A member and not a local of SetUp, so the bytes stay in place behind the view for the whole
  // test.
  std::vector<uint8_t> bytes_;
};

TEST_F(ResourceTimeLines, NamesMomentsAndMessages) {
  EXPECT_EQ(Call("timeline_get_name", nullptr, {R(1)}).text, "tlB");
  EXPECT_EQ(Call("timeline_name", nullptr, {R(2)}).text, "<undefined>");
  const auto add = Call("timeline_add", nullptr, {});
  EXPECT_EQ(add.real, -1);
  EXPECT_EQ(TimeLine_Count(), 2) << "no time line is made";
  // Step 3 lies between the moments at 0 and 5. Clearing needs an exact step, so all three moments
  // remain.
  Call("timeline_moment_clear", nullptr, {R(0), R(3)});
  EXPECT_EQ(TimeLine_Data(0)->MomentCount(), 3) << "a step between two moments";
  // Step 5 matches the middle moment. The one at time 10 moves down to index 1.
  Call("timeline_moment_clear", nullptr, {R(0), R(5)});
  EXPECT_EQ(TimeLine_Data(0)->MomentCount(), 2);
  EXPECT_EQ(TimeLine_Data(0)->MomentTime(1), 10);
  const auto moment_add = Call("timeline_moment_add", nullptr, {R(0), R(1), S("x")});
  // The deprecated function writes a line to the console log and raises no error, so both places
  // are checked.
  EXPECT_NE(log_.find("timeline_moment_add :: deprecated function\n"), std::string::npos) << log_;
  EXPECT_FALSE(moment_add.error);
  const auto missing = Call("timeline_delete", nullptr, {R(7)});
  EXPECT_EQ(missing.real, 0);
  EXPECT_NE(missing.report.find("Trying to delete non-existing timeline."), std::string::npos) << missing.report;
  // Deleting a time line closes the gap, so tlB takes index 0. A deleted path, in contrast, leaves
  // its index empty.
  EXPECT_EQ(Call("timeline_delete", nullptr, {R(0)}).real, 1);
  EXPECT_EQ(Call("timeline_get_name", nullptr, {R(0)}).text, "tlB") << "later time lines move down";
}

// A moment that deletes its own time line, or clears itself, finishes safely.
TEST_F(ResourceTimeLines, AMomentMayDeleteItsOwnTimeLine) {
  Instance* inst = Command_CreateInstance(3, 0, 0);
  // Places the instance exactly on the moment at time 0 of tlA, so that the next time line phase
  // runs action 8.
  inst->timeline_index = 0;
  inst->timeline_running = 1;
  inst->timeline_speed = 1;
  inst->timeline_position = 0;
  int ran = 0;
  eventtest::Actions()[8] = [&](Instance*, Instance*) {
    ++ran;
    // First the moment that is running is cleared, then the time line that held it is deleted.
    // Both happen while the phase is still inside that moment's code.
    Call("timeline_moment_clear", nullptr, {R(0), R(0)});
    Call("timeline_delete", nullptr, {R(0)});
    // Work after the deletion reads the running code's state.
    eventtest::Trace().push_back("after");
  };
  Event_TimeLinePhase();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(eventtest::Trace().back(), "after");
  EXPECT_EQ(TimeLine_Count(), 1);
  // Index 0 now means tlB, whose one moment has code 11. A second run of action 8 would mean that
  // the deleted time line was still in use.
  inst->timeline_position = 0;
  Event_TimeLinePhase();  // index 0 is now tlB
  EXPECT_EQ(ran, 1);
}

// The same with a moment compiled from text, whose code the byte-code machine
// is still running when the deletion comes.
TEST_F(ResourceTimeLines, ACompiledMomentMayDeleteItsTimeLineAndItself) {
  // Selects the byte-code machine for the text compiled below. The last line of the test sets the
  // engine back to null, so that later tests do not inherit it.
  Code_SetEngine(&Code_VMEngine());
  auto* ev = new CEvent();
  // The first two calls remove the moment being run and its time line. The two timeline_exists
  // calls make the machine read on in its code after that removal.
  ev->LoadText("timeline_moment_clear(0, 20); timeline_delete(0); timeline_exists(0); timeline_exists(1);");
  ASSERT_TRUE(ev->Compile("tlA", "moment", 0)) << Code_LastErrorText();
  // The time line takes the event over and the test does not delete it. Time 20 is free in tlA, so
  // the script's timeline_moment_clear(0, 20) hits exactly this event.
  TimeLine_Data(0)->AddMoment(20, ev);
  Instance* inst = Command_CreateInstance(3, 0, 0);
  inst->timeline_index = 0;
  inst->timeline_running = 1;
  inst->timeline_speed = 1;
  inst->timeline_position = 20;
  Event_TimeLinePhase();
  EXPECT_EQ(TimeLine_Count(), 1);
  EXPECT_EQ(Call("timeline_get_name", nullptr, {R(0)}).text, "tlB");
  Code_SetEngine(nullptr);
}

// ---- Objects ----------------------------------------------------------------------

TEST_F(ResourceCode, ObjectGettersAndSetters) {
  // Object 0 has no parent and reads -100, while object 1 has object 0 as its parent. Index 9 does
  // not exist and reads -1 as a depth.
  struct Get {
    const char* name;
    double index;
    double expect;
  } gets[] = {
      {"object_get_solid", 0, 1},   {"object_get_solid", 3, 0},      {"object_get_visible", 0, 1},
      {"object_get_sprite", 0, 0},  {"object_get_parent", 1, 0},     {"object_get_parent", 0, -100},
      {"object_get_mask", 0, -1},   {"object_get_persistent", 0, 0}, {"object_get_physics", 0, 0},
      {"object_get_depth", 9, -1},  {"object_exists", 2, 1},         {"object_exists", 9, 0},
  };
  for (const Get& g : gets) EXPECT_EQ(Call(g.name, nullptr, {R(g.index)}).real, g.expect) << g.name << " " << g.index;
  EXPECT_EQ(Call("object_get_name", nullptr, {R(1)}).text, "objChild");
  EXPECT_EQ(Call("object_name", nullptr, {R(9)}).text, "<undefined>");

  // All rows work on object 3. Depth is cut towards zero (2.7 to 2, -2.7 to -2), and a flag is
  // true from 0.5, so 0.4 is false. Sprite 77 and mask -5 are stored as given, but a negative
  // parent such as -5 is stored as -1.
  struct Set {
    const char* setter;
    double value;
    const char* getter;
    double expect;
  } sets[] = {
      {"object_set_depth", 2.7, "object_get_depth", 2},      {"object_set_depth", -2.7, "object_get_depth", -2},
      {"object_set_solid", 0.5, "object_get_solid", 1},      {"object_set_visible", 0.4, "object_get_visible", 0},
      {"object_set_persistent", 1, "object_get_persistent", 1}, {"object_set_sprite", 77, "object_get_sprite", 77},
      {"object_set_mask", -5, "object_get_mask", -5},        {"object_set_parent", -5, "object_get_parent", -1},
  };
  for (const Set& s : sets) {
    Call(s.setter, nullptr, {R(3), R(s.value)});
    EXPECT_EQ(Call(s.getter, nullptr, {R(3)}).real, s.expect) << s.setter << " " << s.value;
  }
  // The world has the objects 0 to 3, so the new one gets index 4, which also ends its default
  // name.
  EXPECT_EQ(Call("object_add", nullptr, {}).real, 4);
  EXPECT_EQ(Call("object_get_name", nullptr, {R(4)}).text, "__newobject4");
  Call("object_event_add", nullptr, {R(0), R(0), R(0), S("x")});
  EXPECT_NE(log_.find("object_event_add :: deprecated function\n"), std::string::npos);
  // Event type 3 is the step event. The call is accepted but removes nothing.
  Call("object_event_clear", nullptr, {R(0), R(3), R(0)});
  EXPECT_NE(Object_Data(0)->GetEvent(EV_STEP, 0), nullptr) << "the event stays";
}

TEST_F(ResourceCode, AncestryAndParentChecks) {
  // The chain is 2, then 1, then 0. An object is not its own ancestor, the relation does not hold
  // downwards (1 has no ancestor 2), and a missing object gives -1 and not 0.
  struct Ancestor {
    double ind, par, expect;
  } ancestors[] = {{2, 0, 1}, {2, 1, 1}, {1, 2, 0}, {2, 2, 0}, {0, 0, 0}, {9, 0, -1}, {2, 3, 0}};
  for (const Ancestor& a : ancestors)
    EXPECT_EQ(Call("object_is_ancestor", nullptr, {R(a.ind), R(a.par)}).real, a.expect) << a.ind << " " << a.par;

  // Object 0 may become neither its own parent nor a child of 2, because 2 already descends from
  // it and a walk up the parents would not end. Index 8 names no object.
  struct Refused {
    double ind, par;
    const char* message;
  } refused[] = {{0, 0, "Creating a cycle in the parent relation."},
                 {0, 2, "Creating a cycle in the parent relation."},
                 {0, 8, "Setting a non-existing parent."}};
  for (const Refused& r : refused) {
    const auto out = Call("object_set_parent", nullptr, {R(r.ind), R(r.par)});
    EXPECT_NE(out.report.find(r.message), std::string::npos) << r.ind << " " << r.par << out.report;
    EXPECT_EQ(Call("object_get_parent", nullptr, {R(0)}).real, -100) << "the old parent stays";
  }
  // The indices 3.9 and 2.7 act as 3 and 2. Object 3 then sits below the entire chain, so 0
  // becomes its ancestor through 2 and 1.
  Call("object_set_parent", nullptr, {R(3.9), R(2.7)});
  EXPECT_EQ(Call("object_get_parent", nullptr, {R(3)}).real, 2) << "both truncated";
  EXPECT_EQ(Call("object_is_ancestor", nullptr, {R(3), R(0)}).real, 1);
}

// A new parent moves the instances between the ancestors' lists: counts follow
// it, and an instance destroyed afterwards leaves no list pointing at it.
TEST_F(ResourceCode, ANewParentMovesTheInstancesBetweenTheLists) {
  Instance* grand = Command_CreateInstance(2, 0, 0);
  Command_CreateInstance(3, 0, 0);
  ASSERT_EQ(Number(0), 1);
  // The instance of object 2 leaves the lists of 0 and 1 and joins that of 3, which already counts
  // one instance of its own.
  Call("object_set_parent", nullptr, {R(2), R(3)});
  EXPECT_EQ(Number(0), 0);
  EXPECT_EQ(Number(1), 0);
  EXPECT_EQ(Number(3), 2);
  // Empties the trace so that the comparison sees this step phase alone.
  eventtest::Trace().clear();
  Event_StepPhase(EV_STEP_NORMAL);
  EXPECT_EQ(Joined(Short()), "h7 self=" + std::to_string(grand->id) + " other=" + std::to_string(grand->id) + "\n")
      << "the grandchild's own step; no inherited base step";
  // The destruction must take the instance out of its new ancestor's list; the counts after it
  // would show a record left in either place.
  Destroy(grand);
  EXPECT_EQ(Number(3), 1);
  EXPECT_EQ(Number(0), 0);
  Call("object_set_parent", nullptr, {R(2), R(-1)});
  EXPECT_EQ(Call("object_get_parent", nullptr, {R(2)}).real, -1);
}

// Changing a parent inside a walk of the old ancestor's list lets the walk go on.
TEST_F(ResourceCode, ANewParentDuringAWalkOfTheOldAncestor) {
  Command_CreateInstance(1, 0, 0);
  Command_CreateInstance(1, 0, 0);
  Command_CreateInstance(0, 0, 0);
  int visited = 0;
  Instance_ObjectTable().VisitInstances(0, [&](Instance*) {
    // The change is made at the first visit only. It takes both instances of object 1 out of the
    // very list being walked.
    if (++visited == 1) Call("object_set_parent", nullptr, {R(1), R(-1)});
    return true;
  });
  // How many instances the walk still visits is left open; what must hold is that it ends and that
  // the counts are right afterwards.
  EXPECT_GE(visited, 1);
  EndPhase();
  EXPECT_EQ(Number(0), 1);
  EXPECT_EQ(Number(1), 2);
}

// Deleting an object: its instances and its children's leave the ancestors'
// lists, so destroying them later leaves nothing dangling.
TEST_F(ResourceCode, DeletingAnObjectLeavesNoDanglingRecord) {
  Instance* child = Command_CreateInstance(1, 0, 0);
  Instance* grand = Command_CreateInstance(2, 0, 0);
  Command_CreateInstance(0, 0, 0);
  ASSERT_EQ(Number(0), 3);
  // Object 1 is the link between 2 and 0. Without it the instance of 2 no longer counts for 0, so
  // only the base's own instance is left of the three.
  EXPECT_EQ(Call("object_delete", nullptr, {R(1)}).real, 1);
  EXPECT_EQ(Number(0), 1) << "the child's and the grandchild's instances left the base's list";
  EXPECT_EQ(Number(2), 1);
  EXPECT_EQ(Call("object_get_parent", nullptr, {R(2)}).real, 1) << "the parent index stays as stored";
  // Object 2 still stores parent 1, but the walk upwards ends at the missing object and does not
  // reach 0.
  EXPECT_EQ(Call("object_is_ancestor", nullptr, {R(2), R(0)}).real, 0);
  EXPECT_EQ(child->object, nullptr);
  Destroy(child);
  Destroy(grand);
  EXPECT_EQ(Number(0), 1);
  EXPECT_EQ(Number(2), 0);
  eventtest::Trace().clear();
  Event_StepPhase(EV_STEP_NORMAL);
  // The one entry belongs to the instance of object 0, the last one alive.
  EXPECT_EQ(Short().size(), 1u) << Joined(Short());
  const auto again = Call("object_delete", nullptr, {R(1)});
  EXPECT_EQ(again.real, 0);
  EXPECT_NE(again.report.find("Trying to delete non-existing object."), std::string::npos);
}

// A deactivated instance of a deleted object comes back into no live list of
// its old ancestors.
TEST_F(ResourceCode, ADeactivatedInstanceOfADeletedObjectComesBackSafely) {
  Instance* child = Command_CreateInstance(1, 0, 0);
  // Deactivation takes the instance off the live lists, so the deletion of its object has to deal
  // with an instance it does not meet there.
  Call("instance_deactivate_object", nullptr, {R(1)});
  EndPhase();
  ASSERT_TRUE(child->deactivated);
  EXPECT_EQ(Call("object_delete", nullptr, {R(1)}).real, 1);
  Call("instance_activate_all", nullptr, {});
  EndPhase();
  ASSERT_FALSE(child->deactivated);
  EXPECT_EQ(Number(0), 0);
  eventtest::Trace().clear();
  Event_StepPhase(EV_STEP_NORMAL);
  // The instance is active again but its object is gone, so no step event may run for it.
  EXPECT_TRUE(Short().empty()) << Joined(Short());
  Destroy(child);
  EXPECT_EQ(Number(0), 0);
  EXPECT_EQ(Instance_ObjectTable().Find(1), nullptr);
}

// Deleting the object of the instance whose event is running.
TEST_F(ResourceCode, AnObjectMayBeDeletedFromItsOwnEvent) {
  Instance* a = Command_CreateInstance(1, 0, 0);
  // A second instance of the same object, so that the step phase still has one to come when the
  // first one's event deletes the object.
  Command_CreateInstance(1, 0, 0);
  eventtest::Actions()[6] = [&](Instance*, Instance*) { Call("object_delete", nullptr, {R(1)}); };
  Event_StepPhase(EV_STEP_NORMAL);
  EndPhase();
  // This also proves that the step did run action 6, as nothing else in this test deletes the
  // object.
  EXPECT_FALSE(Object_Exists(1));
  Destroy(a);
  EXPECT_EQ(Number(0), 0);
}

}  // namespace
