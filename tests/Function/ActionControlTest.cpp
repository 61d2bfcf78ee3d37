// The action library's control, test, room and game actions: alarms and time
// lines, scripts and inherited events, the test blocks and their comparison
// codes, messages, room changes, resource replacement by the file rules, the
// cursor and web pages (only web and mail addresses, never a shell).
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "../IO/FileArea.h"
#include "ActionWorld.h"
#include "Base/Error.h"
#include "Core/NativeCode.h"
#include "Graphics/Window.h"
#include "IO/IO.h"
#include "Room/RoomLive.h"
#include "Run/RunValues.h"
#include "Script/Script.h"
#include "Sprite/Sprite.h"
#include "TestUtil.h"

namespace {

using actiontest::ActionWorld;
using actiontest::Says;

// The tests call actions by name through Call, which hands back the result's kind, real and text
// along with the error and fatal flags and the report. Says looks for a message in that report.
// The file area supplies the program folder for the replacement tests.
class ActionControl : public ActionWorld, protected FileArea {
 protected:
  void SetUp() override {
    ActionWorld::SetUp();
    EnterFileArea();
  }
  void TearDown() override {
    // Tests put scripts and sprites in global tables, so these are emptied before the next test.
    // The file area and the world are then left in the reverse order of SetUp.
    Script_Clear();
    Sprite_Reset();
    LeaveFileArea();
    ActionWorld::TearDown();
  }
  Instance* Self(float x = 10, float y = 20) { return Make(1, x, y); }
  // The mode stays set for the actions that follow until another call changes it, so a test that
  // needs absolute values afterwards must turn it off.
  void SetRelative(bool on) { Call("action_set_relative", nullptr, {R(on ? 1 : 0)}); }
};

TEST_F(ActionControl, AlarmsAbsoluteAndRelative) {
  Instance* self = Self();
  SetRelative(true);
  Call("action_set_alarm", self, {R(30), R(0)});
  // An unset alarm holds -1. Adding to it blindly would give 29.
  EXPECT_EQ(self->alarm[0], 30) << "an alarm that is not set takes the value";
  Call("action_set_alarm", self, {R(30), R(0)});
  EXPECT_EQ(self->alarm[0], 60) << "a set alarm is added to";
  // Neither 12 nor -1 is a valid alarm here. The loop at the end checks that these calls changed
  // no other alarm.
  Call("action_set_alarm", self, {R(5), R(12)});
  Call("action_set_alarm", self, {R(5), R(-1)});
  SetRelative(false);
  Call("action_set_alarm", self, {R(7), R(0)});
  EXPECT_EQ(self->alarm[0], 7);
  for (int i = 1; i < kInstanceAlarmCount; ++i) EXPECT_EQ(self->alarm[i], -1) << i;
}

TEST_F(ActionControl, TimeLines) {
  Instance* self = Self();
  // A start of 0 runs the time line, while 1 and 2 leave it stopped. The loop value is rounded and
  // compared with 1, so 0.6 loops but 2 does not.
  struct Case {
    double start, loop;
    bool running, looping;
  } cases[] = {{0, 1, true, true}, {1, 0, false, false}, {0, 0.6, true, true}, {2, 2, false, false}};
  for (const Case& c : cases) {
    Call("action_timeline_set", self, {R(3), R(4.5), R(c.start), R(c.loop)});
    EXPECT_EQ(self->timeline_index, 3);
    EXPECT_FLOAT_EQ(self->timeline_position, 4) << "rounded, halves to even";
    EXPECT_EQ(self->timeline_running != 0, c.running) << c.start;
    EXPECT_EQ(self->timeline_loop != 0, c.looping) << c.loop;
  }
  Call("action_timeline_stop", self, {});
  EXPECT_FLOAT_EQ(self->timeline_position, 0);
  EXPECT_FALSE(self->timeline_running);
  Call("action_timeline_start", self, {});
  EXPECT_TRUE(self->timeline_running);
  Call("action_timeline_pause", self, {});
  EXPECT_FALSE(self->timeline_running);
  // The time line was paused just before, so this shows that setting one also starts it.
  Call("action_set_timeline", self, {R(2), R(6)});
  EXPECT_EQ(self->timeline_index, 2);
  EXPECT_FLOAT_EQ(self->timeline_position, 6);
  EXPECT_TRUE(self->timeline_running);
  SetRelative(true);
  // Relative mode adds to the position set above: 6 + 3 = 9.
  Call("action_set_timeline_position", self, {R(3)});
  EXPECT_FLOAT_EQ(self->timeline_position, 9);
  // A known speed is written directly so that the relative change has a fixed result, 1 + 0.5 =
  // 1.5.
  self->timeline_speed = 1;
  Call("action_set_timeline_speed", self, {R(0.5)});
  EXPECT_FLOAT_EQ(self->timeline_speed, 1.5);
}

TEST_F(ActionControl, CompareVariables) {
  // Every ordered comparison with NaN is false. "At most" can therefore not be computed as the
  // opposite of "greater", which would answer true.
  const double nan = std::nan("");
  struct Case {
    const char* name;
    GameValue a, b;
    // Code 0 tests equality, 1 less, 2 greater, 3 at most and 4 at least. Code 7 stands for the
    // codes outside that list, which fall back to equality.
    double op;
    bool answer, error;
  } cases[] = {
      {"real and string", R(3), S("3"), 0, false, true},
      {"2 <= 2", R(2), R(2), 3, true, false},
      {"op 7 tests equality", R(2), R(3), 7, false, false},
      {"op 7 equal", R(2), R(2), 7, true, false},
      {"abc < abd", S("abc"), S("abd"), 1, true, false},
      {"ab < abc", S("ab"), S("abc"), 1, true, false},
      {"b > a", S("b"), S("a"), 2, true, false},
      {"unsigned bytes", S("\xC3\xA9"), S("z"), 2, true, false},
      {"3 >= 3", R(3), R(3), 4, true, false},
      {"exact", R(0.1 + 0.2), R(0.3), 0, false, false},
      {"NaN less", R(nan), R(1), 1, false, false},
      {"NaN greater", R(nan), R(1), 2, false, false},
      {"NaN at most", R(nan), R(1), 3, false, false},
      {"NaN at least", R(nan), R(1), 4, false, false},
      {"NaN equal", R(nan), R(nan), 0, false, false},
  };
  // Strings compare byte by byte as unsigned values: 0xC3 is 195 and sorts after 'z' at 122, where
  // a signed char would make it -61. Reals compare without a tolerance, so 0.1 + 0.2 is not equal
  // to 0.3.
  for (Case& c : cases) {
    const auto r = Call("action_if_variable", nullptr, {c.a, c.b, R(c.op)});
    EXPECT_EQ(r.real, c.answer ? 1 : 0) << c.name;
    // Mixing a real with a string is reported as an error and also answers 0.
    EXPECT_EQ(Says(r, "Cannot compare arguments."), c.error) << c.name << r.report;
  }
}

TEST_F(ActionControl, TestBlocks) {
  // The position 100 fits the grid of 20 five times, but leaves 4 over on the grid of 32.
  Instance* self = Self(100, 100);
  // These three boxes supply both the count of 3 for the number tests and the solid obstacle at
  // 300, 300 for the place tests.
  for (int i = 0; i < 3; ++i) Make(0, 300, 300);
  struct Case {
    const char* name;
    const char* action;
    // For action_if_number these are the object, the number and the comparison code. The number is
    // not rounded, so 3.0000001 differs from a count of 3. In action_if_aligned a grid step of 0
    // or less leaves that axis untested.
    std::vector<double> args;
    double answer;
  } cases[] = {
      {"count 3 equals 3", "action_if_number", {0, 3, 0}, 1},
      {"count 3 against 3.0000001", "action_if_number", {0, 3.0000001, 0}, 0},
      {"count below", "action_if_number", {0, 4, 1}, 1},
      {"count above", "action_if_number", {0, 2, 2}, 1},
      {"count not above", "action_if_number", {0, 3, 2}, 0},
      {"dice of 1", "action_if_dice", {1}, 1},
      {"dice of 0.5", "action_if_dice", {0.5}, 1},
      {"no button held", "action_if_mouse", {0}, 1},
      {"left not held", "action_if_mouse", {1}, 0},
      {"free place", "action_if_empty", {0, 0, 0}, 1},
      {"on a solid box", "action_if_empty", {300, 300, 0}, 0},
      {"on any box", "action_if_empty", {300, 300, 1}, 0},
      {"collision at the boxes", "action_if_collision", {300, 300, 1}, 1},
      {"object there", "action_if_object", {0, 305, 305}, 1},
      {"object not here", "action_if_object", {0, 100, 100}, 0},
      {"aligned to 20", "action_if_aligned", {20, 20}, 1},
      {"not aligned to 32", "action_if_aligned", {32, 0}, 0},
      {"no grid", "action_if_aligned", {0, -1}, 1},
      {"first room has no previous", "action_if_previous_room", {}, 0},
      {"first room has a next", "action_if_next_room", {}, 1},
  };
  for (const Case& c : cases) {
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    const auto r = Call(c.action, self, args);
    EXPECT_EQ(r.real, c.answer) << c.name;
    EXPECT_FALSE(r.error) << c.name << r.report;
  }
  // Relative mode measures the test positions from self.
  SetRelative(true);
  // Self stands at 100, so 200 reaches the boxes at 300, and 205 in the next call gives 305.
  EXPECT_EQ(Call("action_if_empty", self, {R(200), R(200), R(1)}).real, 0);
  EXPECT_EQ(Call("action_if_object", self, {R(0), R(205), R(205)}).real, 1);
  // A dice of two sides: 1001 in 2000.
  int hits = 0;
  SetRelative(false);
  for (int i = 0; i < 400; ++i) hits += Call("action_if_dice", self, {R(2)}).real == 1 ? 1 : 0;
  // About 200 hits are expected in 400 throws with a standard deviation of 10. The limits lie 8
  // deviations away, so chance will practically not fail the test.
  EXPECT_GT(hits, 120);
  EXPECT_LT(hits, 280);
}

TEST_F(ActionControl, IfHandsBackTheValue) {
  // The value comes back as it was given, with neither 0.75 nor the string reduced to true or
  // false.
  auto r = Call("action_if", nullptr, {R(0.75)});
  EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.real, 0.75);
  r = Call("action_if", nullptr, {S("yes")});
  EXPECT_EQ(r.kind, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(r.text, "yes");
}

// RecordMessage is a plain function without access to the fixture, so it passes the text on
// through this global.
std::string g_shown;
int RecordMessage(const char* text) {
  g_shown = text;
  return 1;
}

TEST_F(ActionControl, MessageShowsTextOrExponentForm) {
  // The copy keeps the other hooks as they were and replaces just the message box. The saved host
  // goes back at the end, since it is shared by the whole process.
  const ErrorHost saved = Error_Host();
  ErrorHost host = saved;
  host.message_box = RecordMessage;
  Error_SetHost(host);
  // A real is shown in exponent form with six decimals. In a text '#' becomes a carriage return,
  // while a backslash before it keeps the '#' itself.
  struct Case {
    const char* name;
    GameValue value;
    const char* shown;
  } cases[] = {
      {"a real", R(0.5), "5.000000e-01"},
      {"a big real", R(-1e300), "-1.000000e+300"},
      {"a text with a line break", S("a#b\\#c"), "a\rb#c"},
  };
  for (Case& c : cases) {
    // The marker tells a box that was never opened from one that showed an empty text.
    g_shown = "<none>";
    const auto r = Call("action_message", nullptr, {c.value});
    EXPECT_EQ(r.real, 1) << c.name;
    EXPECT_EQ(g_shown, c.shown) << c.name;
  }
  g_shown = "<none>";
  // The zeroed value claims to be a string but has no text pointer, and the action must cope with
  // that.
  GameValue textless{};
  textless.kind = VALUE_STRING;
  EXPECT_EQ(Call("action_message", nullptr, {textless}).real, 1);
  EXPECT_EQ(g_shown, "<none>") << "a string without a text shows nothing";
  Error_SetHost(saved);
}

TEST_F(ActionControl, RoomChanges) {
  struct Case {
    const char* name;
    const char* action;
    std::vector<double> args;
    // The expected request in new_room, which is a room index or one of the ROOM_CHANGE codes. The
    // current room is 0, so next gives 1. The two impossible moves request an abort and also raise
    // a fatal error.
    int32_t pending;
    const char* fatal;
  } cases[] = {
      {"another room, transition ignored", "action_another_room", {2, 5}, 2, nullptr},
      {"next", "action_next_room", {3}, 1, nullptr},
      {"current", "action_current_room", {0}, 0, nullptr},
      {"previous from the first", "action_previous_room", {0}, ROOM_CHANGE_ABORT,
       "Moving to previous room before the first room."},
      {"missing room", "action_another_room", {9, 0}, ROOM_CHANGE_ABORT, "Unexisting room number: 9"},
      {"end", "action_end_game", {}, ROOM_CHANGE_END_GAME, nullptr},
      {"restart", "action_restart_game", {}, ROOM_CHANGE_RESTART, nullptr},
  };
  for (const Case& c : cases) {
    // The request is cleared for each case, so one that a previous case left behind cannot pass
    // for this one's result.
    Run_Flags().new_room = ROOM_CHANGE_NONE;
    std::vector<GameValue> args;
    for (double d : c.args) args.push_back(R(d));
    const auto r = Call(c.action, nullptr, args);
    EXPECT_EQ(Run_Flags().new_room, c.pending) << c.name;
    if (c.fatal) {
      EXPECT_TRUE(r.fatal) << c.name;
      EXPECT_TRUE(Says(r, c.fatal)) << c.name << r.report;
    } else {
      EXPECT_FALSE(r.error) << c.name << r.report;
    }
  }
  // The flags are global, and a request left here would still be pending in the next test.
  Run_Flags().new_room = ROOM_CHANGE_NONE;
}

// ---- Scripts and inherited events --------------------------------------------------------

GameValue* ArgumentsScript(Instance*, Instance*, GameValue* result, int32_t argc, GameValue** args) {
  // The answer lists the argument count and then each argument, strings by their text and reals as
  // "r". The test can so check number and order in one comparison.
  std::string text = std::to_string(argc);
  for (int32_t i = 0; i < argc; ++i) text += "/" + std::string(args[i]->IsString() ? args[i]->Text() : "r");
  // The result may already own a string, so it is freed before it is overwritten.
  Value_Free(result);
  *result = Value_String(text.c_str());
  return result;
}
// The script keeps a pointer to this entry, so it needs static lifetime.
const NativeCodeEntry kScript = {"scr_args", nullptr, ArgumentsScript};

TEST_F(ActionControl, ExecuteScriptAlwaysPassesFive) {
  auto* s = new CScript();
  s->name = "scr_args";
  s->native = &kScript;
  Script_SetForTest(0, s);
  // The index 0.4 rounds to script 0. The remaining five values are the script's arguments.
  auto r = Call("action_execute_script", nullptr, {R(0.4), S("a"), R(2), S("c"), R(4), S("e")});
  EXPECT_EQ(r.text, "5/a/r/c/r/e");
  // These are an index without a script, a negative one, and one far beyond 32 bits. Each gives an
  // ordinary error, not a fatal one.
  for (double missing : {1.0, -1.0, 1e12}) {
    r = Call("action_execute_script", nullptr, {R(missing), R(0), R(0), R(0), R(0), R(0)});
    EXPECT_TRUE(Says(r, "Trying to execute non-existing script.")) << missing << r.report;
    EXPECT_FALSE(r.fatal);
  }
}

TEST_F(ActionControl, InheritedRunsTheParentsEvent) {
  // The callback runs inside Make, when the new instance's event reaches handler 4. The inherited
  // call then runs handler 1 for the same self and other, which is the order the log must show.
  eventtest::Actions()[4] = [this](Instance* self, Instance*) { Call("action_inherited", self, {}); };
  Make(2, 0, 0);
  EXPECT_EQ(Short(), (std::vector<std::string>{"h4 self=100101 other=100101", "h1 self=100101 other=100101"}));
}

// ---- Replacing resources, the cursor, web pages --------------------------------------------

TEST_F(ActionControl, ReplaceChecksTheResourceThenTheFileByTheFileRules) {
  // A real sprite is needed for the file cases, because the resource is checked first and a
  // missing one would hide the file message. The cases with a missing resource name an existing
  // file for the opposite reason.
  const int32_t sprite = Sprite_CreateEmpty();
  Put(program_ + "here.txt", "not an image");
  struct Case {
    const char* name;
    const char* action;
    double index;
    const char* file;
    const char* message;
  } cases[] = {
      {"missing sprite", "action_replace_sprite", 99, "here.txt", "Trying to replace non-existing resource."},
      {"missing sound", "action_replace_sound", 99, "here.txt", "Trying to replace non-existing resource."},
      {"missing background", "action_replace_background", -1, "here.txt", "Trying to replace non-existing resource."},
      {"missing file", "action_replace_sprite", static_cast<double>(sprite), "absent.png", "File does not exist."},
      {"outside the folders", "action_replace_sprite", static_cast<double>(sprite), "/etc/passwd",
       "File does not exist."},
      {"climbing out", "action_replace_sprite", static_cast<double>(sprite), "../../../../../../etc/passwd",
       "File does not exist."},
  };
  for (const Case& c : cases) {
    const auto r = Call(c.action, nullptr, {R(c.index), S(c.file), R(1)});
    EXPECT_TRUE(Says(r, c.message)) << c.name << r.report;
    EXPECT_FALSE(r.fatal) << c.name;
  }
  // The file holds no image, so the test asks just that the existence check lets it through and
  // leaves the loading result open.
  const auto r = Call("action_replace_sprite", nullptr, {R(sprite), S("here.txt"), R(1)});
  EXPECT_FALSE(Says(r, "File does not exist.")) << "a file in the program folder passes the test";
}

TEST_F(ActionControl, CursorAction) {
  Call("action_set_cursor", nullptr, {R(3), R(0)});
  EXPECT_EQ(Run_Values().cursor_sprite, 3);
  EXPECT_FALSE(Window_CursorShown());
  EXPECT_EQ(Window_GetCursor(), -1);
  // 0.5 counts as on here, although rounding halves to even would turn it into 0. Sprite -1 means
  // no cursor sprite.
  Call("action_set_cursor", nullptr, {R(-1), R(0.5)});
  EXPECT_EQ(Run_Values().cursor_sprite, -1);
  EXPECT_TRUE(Window_CursorShown());
  EXPECT_EQ(Window_GetCursor(), 0);
}

// A stand-in xdg-open first on PATH records each call's arguments.
class ActionWebpage : public ActionControl {
 protected:
  void SetUp() override {
    ActionControl::SetUp();
    log_file_ = dir_.File("args.log");
    // Each argument goes on its own line and END closes the call, so an address split into several
    // arguments would show up as extra lines.
    testutil::WriteFile(dir_.File("xdg-open"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " +
                                                   testutil::ShellQuote(log_file_) + "; done\nprintf 'END\\n' >> " +
                                                   testutil::ShellQuote(log_file_) + "\n");
    // The search along PATH needs the execute permission to run the script.
    chmod(dir_.File("xdg-open").c_str(), 0755);
    // getenv returns null for an unset variable, and a string must not be built from null.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    ActionControl::TearDown();
  }
  testutil::TempDir dir_;
  std::string log_file_, old_path_;
};

TEST_F(ActionWebpage, OnlyWebAndMailAddressesOpenAsOneArgument) {
  const char* refused[] = {"file:///etc/passwd", "/usr/bin/xterm", "-e sh", "calc.exe", "javascript:alert(1)", ""};
  for (const char* address : refused) {
    const auto r = Call("action_webpage", nullptr, {S(address)});
    EXPECT_TRUE(Says(r, "Failed to open the webpage.")) << address << r.report;
    EXPECT_FALSE(r.fatal) << address;
  }
  EXPECT_TRUE(Says(Call("action_webpage", nullptr, {R(1)}), "Failed to open the webpage.")) << "a real is no address";
  // The space, the semicolon and the $( ) would each be acted on by a shell. Seeing them unchanged
  // in the log proves that none took part.
  const auto r = Call("action_webpage", nullptr, {S("https://example.org/a b;$(touch x)")});
  EXPECT_FALSE(r.error) << r.report;
  // The opener runs on its own, so the log may still be missing or half written here. END is the
  // last thing it writes.
  ASSERT_TRUE(testutil::WaitForText(log_file_, "END\n"));
  EXPECT_EQ(testutil::ReadFile(log_file_), "https://example.org/a b;$(touch x)\nEND\n")
      << "one argument, never through a shell; the refused ones started nothing";
}

}  // namespace
