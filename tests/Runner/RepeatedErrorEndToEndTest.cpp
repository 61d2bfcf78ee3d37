// A non-aborting error inside a loop, run by the runner with its reports going
// to a file ("-output"): the file holds the first reports and then counts, not
// a report for every pass. Byte code and the tree interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "libcontainer/ContainerWriter.h"

namespace {

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(RepeatedError, ALoopsReportsEndInCountsInTheOutputFile) {
  const char* json = R"({"GEN8": {"debug_flags": 1, "room_order": [0], "window_width": 64, "window_height": 48},
  "OBJT": [{"name": "objRepeat", "events": {"create": [{"sub": 0, "text":
    "repeat (2500) { gamepad_set_axis_deadzone(0, 5); }\nshow_debug_message(\"loop done\");\ngame_end();\n"}]}}],
  "ROOM": [{"name": "roomOnly", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
  "CODE": null, "VARI": null, "FUNC": null})";
  for (const char* engine : {"", "-oldexec "}) {
    SCOPED_TRACE(*engine ? "the tree interpreter" : "the VM");
    testutil::TempDir dir;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
    testutil::WriteFile(dir.File("repeat.win"), std::string(bytes.begin(), bytes.end()));
    int status = -1;
    const std::string out = testutil::RunCommand(
        "timeout -k 5 120 " + testutil::ShellQuote(testutil::BuildDir() + "/runner") + " -noerrors " + engine +
            "-output " + testutil::ShellQuote(dir.File("game.log")) + " -game " +
            testutil::ShellQuote(dir.File("repeat.win")) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    const std::string log = testutil::ReadFile(dir.File("game.log"));
    EXPECT_EQ(CountOf(log, "ERROR!!! :: "), 10u) << log;
    EXPECT_EQ(CountOf(log, "Axis dead zone is outside the accepted range"), 10u) << log;
    EXPECT_EQ(CountOf(log, "The same error again: from here on its repeats are counted, not shown\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "The same error 100 times in a row so far\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "The same error 1000 times in a row so far\n"), 1u) << log;
    // The row ends with the run, after the loop's last line.
    const size_t done = log.find("loop done\n"), total = log.find("The same error 2500 times in a row in all\n");
    ASSERT_NE(done, std::string::npos) << log;
    ASSERT_NE(total, std::string::npos) << log;
    EXPECT_LT(done, total) << log;
  }
}

}  // namespace
