/*
 * Tests how a game container is found, read and prepared, from calling the loader in this process
 * up to starting the built runner as a command. The bytes come from RunnableContainer and reach
 * RunnerLoadGame as a file in a temporary folder or as a block in memory. The checks then read
 * what LoadGame_Data returns and the console text captured in log_. Loader, flags, paths, services
 * and prepare steps are process-wide, so the fixtures clear them between tests. The preparation
 * tests put stubs in place of the steps, each adding one letter to a shared string, so that the
 * order of the calls can be compared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/IniFile.h"
#include "Base/Console.h"
#include "Host/Dialog.h"
#include "Host/Null/ScriptedDialog.h"
#include "ContainerFixture.h"
#include "Run/LoadGame.h"
#include "Runner/CommandLine.h"
#include "Base/Paths.h"
#include "Services/Input.h"
#include "Services/Platform.h"
#include "Services/Sound.h"
#include "TestUtil.h"

namespace {

// Copies by iterator range, so zero bytes inside the container survive; building from a C string
// would stop at the first one.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A container the bare runner can load: a general chunk, a help chunk and strings.
std::vector<uint8_t> RunnableContainer() {
  fixture::Form f;
  uint32_t gen = f.Begin("GEN8");
  std::vector<uint32_t> w(32, 0);
  w[0] = 0x0D01;
  w[15] = 64, w[16] = 48;
  for (uint32_t x : w) f.U32(x);
  // Byte 40 is word 10 of the 32 written above. It stays zero until the string has been written
  // and its position is known.
  f.Patch32(gen + 40, f.String("RunnableGame"));
  f.End();
  f.Chunk("HELP", {});
  f.Chunk("STRG", {0});
  return f.Finish();
}

class LoadGameFiles : public ::testing::Test {
 protected:
  // The capture appends to log_, so a test that loads more than once clears the log itself before
  // looking for the second load's lines.
  void SetUp() override {
    LoadGame_Reset();
    Runner_ResetFlags();
    Paths_Reset();
    Console_SetEcho(false);
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    // The console holds a pointer to log_, a member of this fixture, so it has to be released
    // before the fixture is destroyed.
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    // The embedded container is registered by pointer to a test's own vector, which is already
    // gone here; leaving it set would carry it into the next test.
    LoadGame_SetEmbeddedContainer(nullptr, 0);
    Services_SetPlatform(nullptr);
    Services_SetInput(nullptr);
    Services_SetSound(nullptr);
    Runner_ResetFlags();
    Paths_Reset();
    LoadGame_Reset();
  }
  std::string log_;
  testutil::TempDir dir_;
};

TEST_F(LoadGameFiles, ReadsTheGameFileWithOptionsIniAndDebugInfo) {
  testutil::WriteFile(dir_.File("game.win"), Bytes(RunnableContainer()));
  testutil::WriteFile(dir_.File("options.ini"), "[DEFAULT]\nTrace=1\n");
  // Debug info: STRG, DBGI with one entry of two words, SCPT with one source text.
  fixture::Form dbg;
  dbg.Begin("STRG");
  dbg.U32(1);
  // Remember where the string's offset belongs, write a zero there, and patch it once the string
  // has a position.
  uint32_t slot = dbg.Pos();
  dbg.U32(0);
  uint32_t text = dbg.String("x = 1;");
  // The STRG entry points four bytes before the position String returned, while the SCPT entry
  // below stores that position itself.
  dbg.Patch32(slot, text - 4);
  dbg.End();
  uint32_t dbgi = dbg.Begin("DBGI");
  // The payload starts with the count 1 and the entry's offset, which take 8 bytes, so the entry
  // lies at dbgi + 8: its own count 2, then the words 11 and 22.
  dbg.U32(1), dbg.U32(dbgi + 8), dbg.U32(2), dbg.U32(11), dbg.U32(22);
  dbg.End();
  uint32_t scpt = dbg.Begin("SCPT");
  dbg.U32(1), dbg.U32(scpt + 8), dbg.U32(text);
  dbg.End();
  // A chunk the debug reader has no use for: the load must still succeed, and its one word shows
  // up in the log as a size of 4.
  dbg.Chunk("XTRA", {5});
  // The debug file is found by the game file's name with its extension replaced, so both must
  // share the stem "game".
  testutil::WriteFile(dir_.File("game.jxdebug"), Bytes(dbg.Finish()));
  // Input, platform and sound each see options.ini once, in that order.
  static int hooks = 0;
  // Each hook appends its digit, so the calls give 1, 12, 123; a missing, repeated or misplaced
  // call gives another number. The reset matters when the test is repeated in one process, because
  // the variable is static.
  hooks = 0;
  struct Keys : NullInputService {
    void ReadVirtualKeys(IniFile&) override { hooks = hooks * 10 + 1; }
  };
  struct Options : NullPlatformService {
    void ReadOptions(IniFile&) override { hooks = hooks * 10 + 2; }
  };
  struct Sound : NullSoundService {
    void ReadOptions(IniFile&) override { hooks = hooks * 10 + 3; }
  };
  // Static, because the services are registered by pointer and stay registered until TearDown,
  // after this body's locals have ended.
  static Keys keys;
  static Options options;
  static Sound sound;
  Services_SetInput(&keys);
  Services_SetPlatform(&options);
  Services_SetSound(&sound);

  Runner_SetGameFile(dir_.File("game.win"));
  ASSERT_TRUE(RunnerLoadGame()) << log_;
  const GameData& d = LoadGame_Data();
  EXPECT_EQ(d.game_file, dir_.File("game.win"));
  EXPECT_EQ(d.block.size(), RunnableContainer().size());
  EXPECT_EQ(Runner_Flags().trace, 1);
  EXPECT_EQ(hooks, 123);
  ASSERT_TRUE(d.debug.loaded) << log_;
  ASSERT_EQ(d.debug.debug_words.size(), 1u);
  EXPECT_EQ(d.debug.debug_words[0].count, 2u);
  ASSERT_EQ(d.debug.source_texts.size(), 1u);
  EXPECT_EQ(d.debug.source_texts[0], "x = 1;");
  // Each line is searched from the start of the log, so this proves that the lines are present but
  // not their order.
  for (const std::string& line :
       {"RunnerLoadGame() - " + dir_.File("game.win") + "\n", "Checking if INIFile " + dir_.File("options.ini") + " Exists\n",
        std::string("Process Chunk: XTRA   4\n"), "Reading File " + dir_.File("game.win") + "\n",
        "Loaded File " + dir_.File("game.win") + "\n", std::string("IFF wad found\n")})
    EXPECT_NE(log_.find(line), std::string::npos) << line << "\n" << log_;
  EXPECT_TRUE(LoadGameData_Prepass() && LoadGameData()) << log_;
}

TEST_F(LoadGameFiles, DebugWordsNotOnAWordAreRefused) {
  for (uint32_t shift : {0u, 2u}) {
    fixture::Form dbg;
    uint32_t dbgi = dbg.Begin("DBGI");
    // The payload is 20 bytes. With shift 2 the entry would begin at byte 10, still inside it, and
    // its count would read as 0, so the bounds are kept and only the alignment can cause the
    // refusal.
    dbg.U32(1), dbg.U32(dbgi + 8 + shift), dbg.U32(1), dbg.U32(0), dbg.U32(0);
    dbg.End();
    EXPECT_EQ(DebugInfo_Load(dbg.Finish()), shift == 0) << shift << "\n" << log_;
    // Nothing is reset between the two passes, so the second one also shows that a refused load
    // does not leave the flag set by the first.
    EXPECT_EQ(LoadGame_Data().debug.loaded, shift == 0) << shift;
  }
}

TEST_F(LoadGameFiles, MissingPiecesAreLoggedOrFail) {
  // No options.ini; a broken debug-info file is ignored; a missing game file fails.
  testutil::WriteFile(dir_.File("game.win"), Bytes(RunnableContainer()));
  testutil::WriteFile(dir_.File("game.jxdebug"), "FORM\x50\0\0\0junk");
  Runner_SetGameFile(dir_.File("game.win"));
  ASSERT_TRUE(RunnerLoadGame()) << log_;
  EXPECT_NE(log_.find("!!!!No INI File " + dir_.File("options.ini") + "\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Ignoring the debug information"), std::string::npos) << log_;
  EXPECT_FALSE(LoadGame_Data().debug.loaded);

  LoadGame_Reset();
  log_.clear();
  Runner_SetGameFile(dir_.File("absent.win"));
  EXPECT_FALSE(RunnerLoadGame());
  EXPECT_NE(log_.find("FAILED to load File " + dir_.File("absent.win") + ": it does not exist\n"), std::string::npos)
      << log_;
}

TEST_F(LoadGameFiles, AGameFileThatCannotBeReadIsReportedWithTheReason) {
  // Opening a FIFO for reading waits for a writer, and there is none here, so the file's type has
  // to be checked before it is opened or this test would hang.
  ASSERT_EQ(mkfifo(dir_.File("fifo.win").c_str(), 0600), 0);
  testutil::WriteFile(dir_.File("plain"), "x");
  testutil::WriteFile(dir_.File("huge.win"), "FORM");
  // The size is 4294967297, two above the limit; cut to 32 bits it would be 1 and pass for a tiny
  // file.
  ASSERT_EQ(truncate(dir_.File("huge.win").c_str(), 0x100000001LL), 0);  // sparse: costs no disk
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {dir_.File("absent.win"), "it does not exist"},
      {dir_.path(), "it is a folder"},
      {"/dev/zero", "it is not a regular file"},
      {dir_.File("fifo.win"), "it is not a regular file"},
      {dir_.File("plain/game.win"), "a part of its path is not a folder"},
      {dir_.File("huge.win"), "it is too large (4294967297 bytes, at most 4294967295)"},
  };
  for (const auto& c : cases) {
    LoadGame_Reset();
    Paths_Reset();
    log_.clear();
    Runner_SetGameFile(c.name);
    EXPECT_FALSE(RunnerLoadGame()) << c.name;
    EXPECT_NE(log_.find("FAILED to load File " + c.name + ": " + c.reason + "\n"), std::string::npos)
        << c.name << "\n" << log_;
    EXPECT_TRUE(LoadGame_Data().block.empty()) << c.name;
  }
}

TEST_F(LoadGameFiles, AnUnreadableGameFileIsReportedWithTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  testutil::WriteFile(dir_.File("locked.win"), Bytes(RunnableContainer()));
  chmod(dir_.File("locked.win").c_str(), 0);
  Runner_SetGameFile(dir_.File("locked.win"));
  EXPECT_FALSE(RunnerLoadGame());
  EXPECT_NE(log_.find("FAILED to load File " + dir_.File("locked.win") +
                      ": it is not readable (permission denied)\n"),
            std::string::npos)
      << log_;
}

TEST_F(LoadGameFiles, WithoutAFileTheDialogIsAsked) {
  Runner_ForgetGameFile();
  EXPECT_FALSE(RunnerLoadGame());
  EXPECT_NE(log_.find("No game file found"), std::string::npos) << log_;
  EXPECT_EQ(LoadGame_Run(), 1);

  // Static, since a member function of a local class cannot use the enclosing function's automatic
  // variables.
  static std::string chosen;
  chosen = dir_.File("picked.win");
  testutil::WriteFile(chosen, Bytes(RunnableContainer()));
  struct Picker : NullPlatformService {
    bool AskForGameFile(std::string* path) override {
      *path = chosen;
      return true;
    }
  };
  static Picker picker;
  Services_SetPlatform(&picker);
  log_.clear();
  EXPECT_TRUE(RunnerLoadGame()) << log_;
  EXPECT_NE(log_.find("RunnerLoadGame() - " + chosen + "\n"), std::string::npos) << log_;
}

TEST_F(LoadGameFiles, EmbeddedContainerWinsAndIsCopied) {
  // This file could not load, so success below can only come from the embedded container.
  testutil::WriteFile(dir_.File("game.win"), "not a container");
  Runner_SetGameFile(dir_.File("game.win"));
  std::vector<uint8_t> embedded = RunnableContainer();
  LoadGame_SetEmbeddedContainer(embedded.data(), embedded.size());
  ASSERT_TRUE(RunnerLoadGame()) << log_;
  EXPECT_EQ(LoadGame_Data().game_file, GetExecutablePath());
  EXPECT_EQ(LoadGame_Data().block, embedded);
  // Equal bytes at another address: the loader owns its block and does not depend on the caller's
  // buffer after the load.
  EXPECT_NE(LoadGame_Data().block.data(), embedded.data());
}

// ---- Preparation -------------------------------------------------------------

class Prepare : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    order_.clear();
  }
  void TearDown() override {
    // A null function removes the stub, so none of them stays installed for later tests.
    for (int i = 0; i < static_cast<int>(PrepareStep::Count); ++i)
      PrepareGame_SetStep(static_cast<PrepareStep>(i), nullptr);
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  std::string log_;
  // Static because the steps are plain function pointers: their lambdas can capture nothing, not
  // even the fixture.
  static std::string order_;
};
std::string Prepare::order_;

TEST_F(Prepare, StepsRunInTheirOrderAndTheFirstFailureStops) {
  struct Row {
    PrepareStep step;
    bool (*ok)();
    bool (*fail)();
    const char* message;
  };
// Expands to two lambdas separated by a comma, which fill the ok and fail fields of a Row. Both
// record the letter, so a failing step also appears in order_.
#define STEP(tag) [] { order_ += tag; return true; }, [] { order_ += tag; return false; }
  Row rows[] = {
      {PrepareStep::Extensions, STEP("E"), "Failed to prepare extension packages."},
      {PrepareStep::Constants, STEP("C"), "Failed to define the constants."},
      {PrepareStep::Scripts, STEP("S"), "Failed to compile the scripts."},
      {PrepareStep::TimeLines, STEP("T"), "Failed to compile the actions in the time lines."},
      {PrepareStep::Objects, STEP("O"), "Failed to compile the actions in the objects."},
      {PrepareStep::Rooms, STEP("R"), "Failed to compile the creation code of the rooms."},
      {PrepareStep::SoundHardware, STEP("H"), nullptr},
      {PrepareStep::Sounds, STEP("D"), "Failed to prepare the sounds."},
      {PrepareStep::Audio, STEP("A"), nullptr},
  };
#undef STEP
  for (const Row& r : rows) PrepareGame_SetStep(r.step, r.ok);
  ASSERT_TRUE(PrepareGame());
  EXPECT_EQ(order_, "ECSTORHDA");
  const char* lines[] = {"Extension_Prepare() \n", "Code_Constant_Prepare() \n", "Script_Prepare() \n",
                         "TimeLine_Prepare() \n", "Object_Prepare() \n", "Room_Prepare() \n",
                         "Sound_Prepare() \n", "InitGraphics() \n", "Finished PrepareGame() \n"};
  size_t at = 0;
  for (const char* line : lines) {
    // Searching from the previous match makes the check one of order as well as presence.
    size_t next = log_.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << log_;
    at = next;
  }
  // Each failing step in turn: its message, and nothing after it runs.
  ScriptedDialogBackend dialogs;
  Dialog_SetBackend(&dialogs);
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Puts back the step that the previous pass made fail, so that exactly one fails in each pass.
    for (const Row& r : rows) PrepareGame_SetStep(r.step, r.ok);
    PrepareGame_SetStep(rows[i].step, rows[i].fail);
    order_.clear();
    log_.clear();
    dialogs.Clear();
    bool ok = PrepareGame();
    // The rows without a message, SoundHardware and Audio, may fail without stopping the
    // preparation.
    if (!rows[i].message) {
      EXPECT_TRUE(ok) << "step " << i;
      continue;
    }
    EXPECT_FALSE(ok) << rows[i].message;
    // The failing step's letter is the last one: when Scripts fails, i is 2 and the order is
    // "ECS".
    EXPECT_EQ(order_, std::string("ECSTORHDA").substr(0, i + 1)) << rows[i].message;
    ASSERT_EQ(dialogs.Records().size(), 1u) << rows[i].message;
    EXPECT_EQ(dialogs.Records()[0].text, rows[i].message);
    EXPECT_EQ(log_.find("Finished PrepareGame()"), std::string::npos) << rows[i].message;
  }
  Dialog_SetBackend(nullptr);
}

// ---- The runner executable ------------------------------------------------------

TEST(LoadGameRunner, GoodContainerLoadsCorruptOneExitsWithOne) {
  testutil::TempDir dir;
  std::vector<uint8_t> good = RunnableContainer();
  testutil::WriteFile(dir.File("good.win"), Bytes(good));
  std::vector<uint8_t> bad = good;
  // The container now ends 3 bytes before the sizes written in it say, and it must be refused
  // before its first chunk is processed.
  bad.resize(bad.size() - 3);
  testutil::WriteFile(dir.File("bad.win"), Bytes(bad));
  std::vector<uint8_t> unknown = good;
  // The last chunk is 12 bytes long, made of a 4-byte tag, a 4-byte size and one word, so its tag
  // starts 12 bytes before the end.
  std::copy_n("ZZZZ", 4, unknown.begin() + (unknown.size() - 12));  // the STRG chunk becomes ZZZZ
  testutil::WriteFile(dir.File("unknown.win"), Bytes(unknown));
  std::string runner = testutil::ShellQuote(testutil::BuildDir() + "/runner");
  struct Case {
    const char* file;
    int status;
    const char* must_show;
    bool chunks_read;
  } cases[] = {
      // Prepared, but with no room in its order the game cannot start.
      {"good.win", 1, "Finished PrepareGame() \n", true},
      {"bad.win", 1, "Failed to load the game\n", false},
      {"unknown.win", 1, "unknown Chunk ZZZZ:", true},
  };
  for (const Case& c : cases) {
    int status = -1;
    std::string out = testutil::RunCommand(
        "cd " + testutil::ShellQuote(dir.path()) + " && " + runner + " -game " + c.file + " 2>&1", &status);
    EXPECT_EQ(status, c.status) << c.file << "\n" << out;
    EXPECT_NE(out.find(c.must_show), std::string::npos) << c.file << "\n" << out;
    // All the cases exit with 1, so this line tells how far each got: the short file is refused up
    // front, the unknown chunk only after GEN8 has been processed.
    EXPECT_EQ(out.find("Process Chunk: GEN8   ") != std::string::npos, c.chunks_read) << c.file << "\n" << out;
  }
}

}  // namespace
