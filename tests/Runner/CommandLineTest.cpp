/*
 * Checks the path from command-line text to tokens to runner flags. The tokenizer is walked by
 * handing each returned position back in, the storage area is tried at its size limit, and the
 * option table goes in both as an argument list and as one joined line, with the same flags
 * expected from each. Flags, error state and console log files outlive a test, so the tests that
 * parse options share a fixture that resets them before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Code/Error.h"
#include "Option/Options.h"
#include "Runner/CommandLine.h"
#include "Services/Physics.h"

namespace {

// Collects tokens by restarting at the position the last call returned. CommandLine_Token() gives
// only the latest token, so each is copied before the next call.
std::vector<std::string> AllTokens(const char* text) {
  std::vector<std::string> out;
  int32_t pos = 0;
  while (text[pos] != '\0') {
    int32_t next = CommandLine_NextToken(pos, text);
    // A call that does not move would otherwise repeat forever.
    if (next == pos) break;
    pos = next;
    out.emplace_back(CommandLine_Token());
  }
  return out;
}

struct TokenCase {
  const char* name;
  const char* text;
  std::vector<std::string> tokens;
};

// In "   a   " the first call stops at index 4, on a blank and not on the end, so a second call
// runs and yields the empty token; the empty line never enters the loop. Literals such as "ab\x80"
// "cd" are written in two pieces because a hex escape would take the following c and d as digits.
const TokenCase kTokenCases[] = {
    {"plain words", "runner -game a.win", {"runner", "-game", "a.win"}},
    {"quoted blank kept", "ab\"c d\"e", {"abc de"}},
    {"unmatched quote runs to end", "a \"b c  d", {"a", "b c  d"}},
    {"high byte splits", "ab\x80" "cd", {"ab", "cd"}},
    {"byte 255 splits", "ab\xff" "cd", {"ab", "cd"}},
    {"high bytes kept in quotes", "\"a\xc3\xa9 b\"", {"a\xc3\xa9 b"}},
    {"control bytes split", "a\tb\x01" "c\x1f" "d", {"a", "b", "c", "d"}},
    {"quotes alone give empty token", "x \"\" y", {"x", "", "y"}},
    {"leading and trailing blanks", "   a   ", {"a", ""}},
    {"empty line", "", {}},
};

TEST(CommandLineTokenizer, Table) {
  for (const TokenCase& c : kTokenCases) {
    EXPECT_EQ(AllTokens(c.text), c.tokens) << c.name;
  }
}

// The position returned is that of the stopping byte itself: "ab" fills indexes 2 and 3, so 4 is
// the blank, which the next call skips. At the end, or with null text, the position comes back
// unchanged and the token is emptied.
TEST(CommandLineTokenizer, ReturnsPositionOfStoppingByte) {
  const char* text = "  ab cd";
  EXPECT_EQ(CommandLine_NextToken(0, text), 4);
  EXPECT_STREQ(CommandLine_Token(), "ab");
  EXPECT_EQ(CommandLine_NextToken(4, text), 7);
  EXPECT_STREQ(CommandLine_Token(), "cd");
  EXPECT_EQ(CommandLine_NextToken(7, text), 7);
  EXPECT_STREQ(CommandLine_Token(), "");
  EXPECT_EQ(CommandLine_NextToken(3, nullptr), 3);
  EXPECT_STREQ(CommandLine_Token(), "");
}

// The position must pass all 5000 bytes although 4095 are kept; otherwise the remaining 905 would
// come out as a token of their own before "next".
TEST(CommandLineTokenizer, LongTokenIsCutTo4095AndFullyConsumed) {
  std::string text(5000, 'x');
  text += " next";
  int32_t pos = CommandLine_NextToken(0, text.c_str());
  EXPECT_EQ(pos, 5000);
  EXPECT_EQ(std::strlen(CommandLine_Token()), 4095u);
  CommandLine_NextToken(pos, text.c_str());
  EXPECT_STREQ(CommandLine_Token(), "next");
}

TEST(CommandLineArea, HoldsMarkerUntilStored) {
  CommandLine_ResetArea();
  const char* area = CommandLine_Area();
  EXPECT_STREQ(area, "jexogames_command_line_array_starts_here_No_Really!!__It DOES!!");
  // Everything behind the marker up to the area's full size has to be zero; ASSERT stops at the
  // first byte that is not.
  for (size_t i = std::strlen(kCommandLineMarker); i < kCommandLineAreaSize; ++i) {
    ASSERT_EQ(area[i], 0) << "byte " << i;
  }
}

TEST(CommandLineArea, KeepsAtMost8191Bytes) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {10, 10}, {8191, 8191}, {8192, 8191}, {20000, 8191}};
  for (const Case& c : cases) {
    CommandLine_ResetArea();
    std::string line(c.length, 'q');
    // Varies every seventh byte (index 0 is 'a', 7 is 'h', 28 is 'c'), so text copied from a wrong
    // offset does not compare equal as a plain run of 'q' would.
    for (size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>('a' + i % 26);
    CommandLine_Store(line.c_str());
    EXPECT_EQ(std::strlen(CommandLine_Area()), c.kept) << "length " << c.length;
    EXPECT_EQ(std::string(CommandLine_Area()), line.substr(0, c.kept)) << "length " << c.length;
    EXPECT_EQ(CommandLine_Copy(), line.substr(0, c.kept)) << "length " << c.length;
  }
  CommandLine_ResetArea();
}

// Each awkward argument needs quoting by the join: unquoted, the blank, the tab and the high bytes
// would split a token, and the empty argument would vanish.
TEST(CommandLineArea, JoinedArgumentsTokenizeBack) {
  std::vector<std::string> args = {"/usr/bin/runner", "-game", "my game.win", "", "\xc3\xa9t\xc3\xa9",
                                   "tab\there"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::string line = CommandLine_Join(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(AllTokens(line.c_str()), args) << line;
}

// ---------------------------------------------------------------------------

struct Expect {
  // The defaults describe a run with no options, so a table row lists only its leading members;
  // the order of the members therefore matters to every row.
  uint8_t debug = 0;
  bool game_known = false;
  const char* game = "";
  uint8_t record = 0;
  uint8_t playback = 0;
  const char* record_file = "";
  bool dialog = true;
};

struct PrecedenceCase {
  const char* name;
  const char* data_win;  // game file known before the options, or null
  std::vector<std::string> args;
  Expect expect;
};

// The rows fix the order rules: "-debug" counts only while no game is known, the first game stays,
// and the last record or playback name wins while both flags remain set. "-game" takes the next
// argument unseen, so in "-game -debug" the game is called "-debug" and debug stays 0.
const PrecedenceCase kPrecedence[] = {
    {"game then debug", nullptr, {"runner", "-game", "a.win", "-debug"}, {0, true, "a.win"}},
    {"debug then game", nullptr, {"runner", "-debug", "-game", "a.win"}, {1, true, "a.win"}},
    {"data.win wins over game and debug", "/p/data.win",
     {"runner", "-debug", "-game", "b.win"}, {0, true, "/p/data.win"}},
    {"first game kept", nullptr, {"runner", "-game", "a", "-game", "b"}, {0, true, "a"}},
    {"record then playback", nullptr, {"runner", "-record", "r1", "-playback", "p2"},
     {0, false, "", 1, 1, "p2"}},
    {"playback then record", nullptr, {"runner", "-playback", "p1", "-record", "r2"},
     {0, false, "", 1, 1, "r2"}},
    {"wrong case ignored", nullptr, {"runner", "-Debug", "-GAME", "x"}, {0, false, ""}},
    {"argument taken whatever it is", nullptr, {"runner", "-game", "-debug"}, {0, true, "-debug"}},
    {"game at end of line is empty but known", nullptr, {"runner", "-game"}, {0, true, ""}},
    {"empty game still blocks debug", nullptr, {"runner", "-game", "", "-debug"}, {0, true, ""}},
    {"noerrors clears the dialog", nullptr, {"runner", "-noerrors"},
     {0, false, "", 0, 0, "", false}},
    {"program name alone", nullptr, {"runner"}, {}},
};

class Precedence : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    // The log file names are not part of Reset(), so both consoles are cleared here.
    Console_SetLogFile(true, "");
    Console_SetLogFile(false, "");
  }
  static void Reset() {
    Runner_ResetFlags();
    Error_State().dialog_enabled = true;
  }
  static void Check(const PrecedenceCase& c, const std::string& how) {
    const RunnerFlags& f = Runner_Flags();
    std::string where = std::string(c.name) + " (" + how + ")";
    EXPECT_EQ(f.debug_mode, c.expect.debug) << where;
    // The overlay value follows debug mode: 2 with it, 0 without.
    EXPECT_EQ(f.debug_overlay, c.expect.debug ? 2 : 0) << where;
    EXPECT_EQ(Runner_GameFileKnown(), c.expect.game_known) << where;
    EXPECT_EQ(Runner_GameFile(), c.expect.game) << where;
    EXPECT_EQ(f.record, c.expect.record) << where;
    EXPECT_EQ(f.playback, c.expect.playback) << where;
    EXPECT_EQ(f.record_file, c.expect.record_file) << where;
    EXPECT_EQ(Error_State().dialog_enabled, c.expect.dialog) << where;
  }
};

TEST_F(Precedence, TableOverArgumentsAndOverOneLine) {
  for (const PrecedenceCase& c : kPrecedence) {
    Reset();
    if (c.data_win) Runner_SetGameFile(c.data_win);
    Runner_ParseArguments(c.args);
    Check(c, "arguments");

    // Without this second reset the game kept from the first pass would block the one on the line.
    Reset();
    if (c.data_win) Runner_SetGameFile(c.data_win);
    // The join takes non-const char pointers, so they point into a copy that must stay alive and
    // unresized until the line is built.
    std::vector<std::string> copy = c.args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    std::string line = CommandLine_Join(static_cast<int>(argv.size()), argv.data());
    Runner_ParseCommandLine(line.c_str());
    Check(c, "line: " + line);
  }
}

TEST_F(Precedence, SimpleFlags) {
  struct Case {
    const char* option;
    uint8_t RunnerFlags::*field;
    uint8_t expected;
  } cases[] = {
      {"-trace", &RunnerFlags::trace, 1},
      {"-ext", &RunnerFlags::skip_extension_calls, 1},
      {"-oldexec", &RunnerFlags::use_vm, 0},
      {"-noaudio", &RunnerFlags::no_audio, 1},
      {"-inawindow", &RunnerFlags::in_window, 1},
      {"-steam", &RunnerFlags::steam, 1},
      {"-software", &RunnerFlags::software_vertex, 1},
      {"-intel", &RunnerFlags::intel_clear_quads, 1},
      {"-intel", &RunnerFlags::intel_flush, 1},
      {"-vanillaGFX", &RunnerFlags::no_adapter_detection, 1},
  };
  for (const Case& c : cases) {
    Reset();
    RunnerFlags before = Runner_Flags();
    // The default has to differ from the expected value, or the check after parsing would pass for
    // an option that does nothing. For "-oldexec", which expects 0, the default must be nonzero.
    EXPECT_NE(before.*c.field, c.expected) << c.option << " default";
    Runner_ParseArguments({"runner", c.option});
    EXPECT_EQ(Runner_Flags().*c.field, c.expected) << c.option;
  }
}

// The game's chunks reset the options (the dialog on among them): what the
// command line asked for still holds after that, and without it the dialog is on.
TEST_F(Precedence, NoErrorsHoldsOverTheGamesDefaults) {
  for (const bool asked : {false, true}) {
    Reset();
    Runner_ParseArguments(asked ? std::vector<std::string>{"runner", "-noerrors"} : std::vector<std::string>{"runner"});
    Options_SetDefaults();
    EXPECT_EQ(Error_State().dialog_enabled, !asked) << asked;
  }
}

// The bool selects the console: false pairs with "-output", true with "-debugoutput".
TEST_F(Precedence, OutputFilesReachTheConsoles) {
  Runner_ParseArguments({"runner", "-output", "/tmp/game.log", "-debugoutput", "/tmp/runner.log"});
  EXPECT_EQ(Runner_Flags().output_file_given, 1);
  EXPECT_EQ(Runner_Flags().debug_output_file_given, 1);
  EXPECT_EQ(Console_LogFile(false), "/tmp/game.log");
  EXPECT_EQ(Console_LogFile(true), "/tmp/runner.log");
}

int g_assertInstalls = 0;

struct AssertCounting : NullPhysicsService {
  void InstallAssertReport() override { ++g_assertInstalls; }
};

// A game named first makes "-debug" ineffective, so the count stays 0; after a reset, "-debug"
// alone raises it to 1.
TEST_F(Precedence, DebugInstallsPhysicsAssertReport) {
  g_assertInstalls = 0;
  // Static, so a pointer held by the services cannot outlive the object.
  static AssertCounting physics;
  Services_SetPhysics(&physics);
  Runner_ParseArguments({"runner", "-game", "x", "-debug"});
  EXPECT_EQ(g_assertInstalls, 0);
  Reset();
  Runner_ParseArguments({"runner", "-debug"});
  EXPECT_EQ(g_assertInstalls, 1);
  Services_SetPhysics(nullptr);
}

}  // namespace
