// What a newcomer sees first: every program answers "--help" (and the tools no
// arguments) with one screen of usage and exit code 0; the game started without
// a sound card or a desktop says so in its own one line, with nothing from the
// libraries on standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace {

struct Answer {
  int status = -1;
  std::string out, err;
};

// Runs the build's program with the arguments (already quoted for the shell),
// standard input from /dev/null.
Answer Ask(const std::string& program, const std::string& args) {
  testutil::TempDir dir;
  Answer a;
  a.out = testutil::RunCommand(testutil::ShellQuote(testutil::BuildDir() + "/" + program) + " " + args +
                                   " </dev/null 2>" + testutil::ShellQuote(dir.File("err")),
                               &a.status);
  a.err = testutil::ReadFile(dir.File("err"));
  return a;
}

void ExpectUsage(const std::string& program, const Answer& a) {
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out.rfind("usage: " + program + " ", 0), 0u) << a.out;
  EXPECT_EQ(a.err, "");
  std::istringstream lines(a.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_LE(count, 24) << "one screen";
}

struct HelpCase {
  const char* program;
  bool none_is_help;  // run without arguments, it prints its usage too
};

const HelpCase kPrograms[] = {
    {"runner", false},      {"tindral", false},   {"scriptrun", true}, {"shadercheck", true},
    {"callbuiltin", false}, {"valuetool", true}, {"formdump", true},  {"formwrite", true},
    {"particlerange", true},
};

TEST(Help, EveryProgramPrintsItsUsageAndExitsZero) {
  for (const HelpCase& c : kPrograms) {
    SCOPED_TRACE(c.program);
    ExpectUsage(c.program, Ask(c.program, "--help"));
    ExpectUsage(c.program, Ask(c.program, "-h"));
    if (c.none_is_help) ExpectUsage(c.program, Ask(c.program, ""));
  }
}

TEST(Help, TheExecutablesAnswerItAfterOtherOptionsButNotAsAFileName) {
  for (const char* program : {"runner", "tindral"}) {
    SCOPED_TRACE(program);
    ExpectUsage(program, Ask(program, "-noaudio --help"));
  }
  // "-game --help" names a file called "--help": no usage, the load fails.
  Answer named = Ask("runner", "-noaudio -game --help");
  EXPECT_EQ(named.out.find("usage:"), std::string::npos) << named.out;
  EXPECT_EQ(named.status, 1);
}

TEST(Help, CallbuiltinWithoutArgumentsStillReadsItsCalls) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("calls"), "abs -2\n");
  int status = -1;
  std::string out = testutil::RunCommand(testutil::ShellQuote(testutil::BuildDir() + "/callbuiltin") + " <" +
                                             testutil::ShellQuote(dir.File("calls")),
                                         &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "2\n");
}

TEST(QuietStart, NoSoundCardAndNoDesktopGiveOurOneLineAndNothingOnStandardError) {
  // A player's first start has no cache folder yet; the GL driver keeps its
  // shaders there too.
  for (const bool cache_there : {false, true}) {
    SCOPED_TRACE(cache_there ? "the cache folder there" : "a fresh account");
    testutil::TempDir dir;
    // OpenAL Soft on ALSA with a device no machine has: the open fails as it does
    // without a sound card.
    testutil::WriteFile(dir.File("alsoft.conf"),
                        "[general]\ndrivers = alsa\n[alsa]\ndevice = no_such_device_anywhere\n");
    const std::string home = dir.File("home");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    if (cache_there) {
      ASSERT_EQ(mkdir((home + "/.cache").c_str(), 0700), 0);
    }
    const std::string err = dir.File("err"), out = dir.File("out");
    const std::string command =
        "exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER -u ALSOFT_DRIVERS "
        "-u ALSOFT_LOGLEVEL -u MESA_SHADER_CACHE_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME ALSOFT_CONF=" +
        testutil::ShellQuote(dir.File("alsoft.conf")) + " HOME=" + testutil::ShellQuote(home) +
        " XDG_CACHE_HOME=" + testutil::ShellQuote(home + "/.cache") + " " +
        testutil::ShellQuote(testutil::BuildDir() + "/tindral") + " 2>" + testutil::ShellQuote(err);
    const int pid = testutil::Spawn({"/bin/sh", "-c", command}, out);
    ASSERT_GT(pid, 0);
    const bool reached = testutil::WaitForText(out, "Entering main loop.");
    kill(pid, SIGTERM);
    int wstatus = 0;
    EXPECT_TRUE(testutil::WaitGuarded(pid, &wstatus));
    ASSERT_TRUE(reached);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    const std::string log = testutil::ReadFile(out);
    const std::string line = "No audio device could be opened: running without sound\n";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said once";
    EXPECT_EQ(testutil::ReadFile(err), "");
  }
}

}  // namespace
