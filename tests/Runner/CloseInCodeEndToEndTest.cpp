// A game whose code never ends (an endless loop in its create event) still
// ends on SIGTERM: the loop pumps the messages, sees the close and the runner
// leaves with exit code 0, its saves in their files. Byte code and the tree
// interpreter ("-oldexec"), each kind of loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "libcontainer/ContainerWriter.h"

namespace {

// debug_flags 0: the game lets -debug start the debugger link.
std::string LoopGameText(const std::string& text, int debug_flags = 1) {
  // The script becomes the value of a JSON string, so a bare quote would end that value early:
  // ini_open("kept.ini") has to arrive as ini_open(\"kept.ini\").
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    // A line break is replaced by the two characters \n, and the continue keeps the raw one out,
    // since JSON allows no raw line break in a string. Other control characters, a tab for
    // instance, pass through unescaped, so scripts given here must not hold them.
    if (c == '\n') {
      escaped += "\\n";
      continue;
    }
    escaped += c;
  }
  return R"({"GEN8": {"debug_flags": )" + std::to_string(debug_flags) +
         R"(, "room_order": [0], "window_width": 64, "window_height": 48},
  "OBJT": [{"name": "objLoop", "events": {"create": [{"sub": 0, "text": ")" +
         escaped + R"("}]}}],
  "ROOM": [{"name": "roomOnly", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
  "CODE": null, "VARI": null, "FUNC": null})";
}

// Returns the text of the first file with this name at any depth below the folder. With the error
// code form, a folder that can't be opened gives the end iterator instead of throwing, so that
// case and a missing file both return "".
std::string FindSaved(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return testutil::ReadFile(it->path().string());
  return "";
}

TEST(CloseInCode, SigtermEndsAnEndlessLoopWithExitZero) {
  struct Case {
    const char* name;
    const char* loop;
  } const loops[] = {
      {"while", "while (true) { n += 1; }"},
      {"do until", "do { n += 1; } until (false);"},
      {"for", "for (n = 0; true; n += 1) { }"},
      {"repeat", "repeat (2000000000) { n += 1; }"},
  };
  // The empty string stands for the default engine: *engine is then the terminating zero, and no
  // extra argument is passed.
  for (const char* engine : {"", "-oldexec"}) {
    for (const Case& c : loops) {
      const std::string what = std::string(c.name) + (*engine ? " on the tree interpreter" : " on the VM");
      SCOPED_TRACE(what);
      // A new folder for each case keeps a kept.ini from an earlier case from satisfying the
      // checks.
      testutil::TempDir dir;
      const std::string game = dir.File("loop.win"), log = dir.File("out.txt");
      // The order matters: the ini file is closed before "looping" is printed, so the save has
      // been made by the time the run reaches that text. The last message can appear only if the
      // loop is left.
      const std::string text = std::string("var n; n = 0;\n") +
                               "ini_open(\"kept.ini\"); ini_write_real(\"s\", \"k\", 7); ini_close();\n"
                               "show_debug_message(\"looping\");\n" +
                               c.loop + "\nshow_debug_message(\"after the loop\");\n";
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(container::Container_WriteFromText(LoopGameText(text), ".", bytes, error)) << error;
      testutil::WriteFile(game, std::string(bytes.begin(), bytes.end()));
      std::vector<std::string> argv = {testutil::BuildDir() + "/runner"};
      if (*engine) argv.push_back(engine);
      argv.push_back("-game");
      argv.push_back(game);
      const testutil::SpawnedRun run =
          testutil::RunUntilText(argv, log, {"XDG_DATA_HOME=" + dir.path()}, "looping\n", 100);
      ASSERT_TRUE(run.reached) << run.out;
      EXPECT_TRUE(run.exited) << run.out;
      EXPECT_EQ(run.code, 0) << run.out;
      // Exit code 0 alone would also fit a game that ended by itself; this line ties the exit to
      // the close request.
      EXPECT_NE(run.out.find("Close requested\n"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("after the loop"), std::string::npos) << run.out;
      // The save given before the loop is in its file.
      const std::string kept = FindSaved(dir.path(), "kept.ini");
      // rfind with position 0 matches only at the very start, so an empty result from FindSaved
      // fails here too.
      EXPECT_EQ(kept.rfind("[s]", 0), 0u) << kept;
      EXPECT_NE(kept.find("k=7"), std::string::npos) << kept;
    }
  }
}

// A -debug run closed while its code loops leaves no debugger key file behind.
TEST(CloseInCode, TheDebuggerKeyFileGoesWithTheRun) {
  testutil::TempDir dir;
  const std::string keys = dir.File("keys");
  std::filesystem::create_directory(keys);
  const std::string game = dir.File("loop.win"), log = dir.File("out.txt");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(container::Container_WriteFromText(
      LoopGameText("var n; n = 0;\nshow_debug_message(\"looping\");\nwhile (true) { n += 1; }\n", 0), ".", bytes,
      error))
      << error;
  testutil::WriteFile(game, std::string(bytes.begin(), bytes.end()));
  const testutil::SpawnedRun run =
      testutil::RunUntilText({testutil::BuildDir() + "/runner", "-debug", "-game", game}, log,
                             {"XDG_DATA_HOME=" + dir.path(), "XDG_RUNTIME_DIR=" + keys, "TINDRAL_DEBUGGER_PORT=0"},
                             "looping\n", 100);
  ASSERT_TRUE(run.reached) << run.out;
  EXPECT_TRUE(run.exited) << run.out;
  // Without this check, a run that never made a key file would pass the empty folder test below.
  EXPECT_NE(run.out.find("Debugger key in " + keys + "/tindral-debug-"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Close requested\n"), std::string::npos) << run.out;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(keys)) left.push_back(entry.path().string());
  // The message is built only when the check fails, so front() is reached only with an entry
  // present.
  EXPECT_TRUE(left.empty()) << left.front() << "\n" << run.out;
}

}  // namespace
