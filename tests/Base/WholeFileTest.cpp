#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Error.h"
#include "Base/WholeFile.h"
#include "TestUtil.h"
#include "WriteGate.h"

namespace {

TEST(WholeFile, ReadsARegularFileUpToItsLimit) {
  testutil::TempDir dir;
  std::string text("a\0b\nc", 5);
  testutil::WriteFile(dir.File("f"), text);
  struct Case {
    size_t limit;
    bool ok;
  } cases[] = {{5, true}, {SIZE_MAX, true}, {4, false}, {0, false}};
  for (const Case& c : cases) {
    std::string s = "old";
    std::vector<uint8_t> v = {1, 2};
    EXPECT_EQ(File_ReadWhole(dir.File("f"), c.limit, &s), c.ok) << c.limit;
    EXPECT_EQ(File_ReadWhole(dir.File("f"), c.limit, &v), c.ok) << c.limit;
    EXPECT_EQ(s, c.ok ? text : "") << c.limit;
    EXPECT_EQ(v, c.ok ? std::vector<uint8_t>(text.begin(), text.end()) : std::vector<uint8_t>()) << c.limit;
  }
  testutil::WriteFile(dir.File("empty"), "");
  std::string s = "old";
  EXPECT_TRUE(File_ReadWhole(dir.File("empty"), 0, &s));
  EXPECT_EQ(s, "");
}

// A file that ends where its size says is read into a buffer of that size:
// games read their small settings files often, and a larger buffer zeroed at
// each read cost a frame its fresh pages.
TEST(WholeFile, ASmallFileTakesABufferOfItsSize) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("small.ini"), std::string(355, 'x'));
  std::string s;
  std::vector<uint8_t> v;
  ASSERT_TRUE(File_ReadWhole(dir.File("small.ini"), SIZE_MAX, &s));
  ASSERT_TRUE(File_ReadWhole(dir.File("small.ini"), SIZE_MAX, &v));
  EXPECT_EQ(s, std::string(355, 'x'));
  EXPECT_EQ(v.size(), 355u);
  EXPECT_LT(s.capacity(), 4096u);
  EXPECT_LT(v.capacity(), 4096u);
}

// The read calls this thread has made, from the kernel's own count (a
// constant number of them is spent reading the count).
bool ReadCalls(long long* count) {
  int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  const size_t at = text.find("syscr: ");
  if (at == std::string::npos) return false;
  *count = std::atoll(text.c_str() + at + 7);
  return true;
}

// A regular file that ends where its size says is read with one read call: a
// settings file is opened inside a frame, and each call is time the frame pays.
// An empty file takes the one read that finds nothing.
TEST(WholeFile, AFileEndingAtItsSizeTakesOneReadCall) {
  long long before = 0, after = 0;
  if (!ReadCalls(&before)) GTEST_SKIP() << "no read count for this thread";
  ASSERT_TRUE(ReadCalls(&after));
  const long long spent_counting = after - before;
  testutil::TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, size_t{407}, size_t{4096}, size_t{65536 + 3}}) {
    std::string bytes(size, 'x');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    testutil::WriteFile(dir.File("f"), bytes);
    std::string s;
    std::vector<uint8_t> v;
    ASSERT_TRUE(ReadCalls(&before));
    ASSERT_TRUE(File_ReadWhole(dir.File("f"), SIZE_MAX, &s));
    ASSERT_TRUE(ReadCalls(&after));
    EXPECT_EQ(after - before - spent_counting, 1) << size;
    ASSERT_TRUE(ReadCalls(&before));
    ASSERT_TRUE(File_ReadWhole(dir.File("f"), size, &v));
    ASSERT_TRUE(ReadCalls(&after));
    EXPECT_EQ(s, bytes) << size;
    EXPECT_EQ(v, std::vector<uint8_t>(bytes.begin(), bytes.end())) << size;
    // At its limit there is no room for a byte more: one more call shows the end.
    EXPECT_EQ(after - before - spent_counting, size > 0 ? 2 : 1) << size;
  }
}

// Each refusal says why; a FIFO is refused at once, never waited on.
TEST(WholeFile, RefusesWhatIsNoRegularFileAndSaysWhy) {
  testutil::TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  testutil::WriteFile(dir.File("plain"), "abc");
  ASSERT_EQ(symlink(dir.File("plain").c_str(), dir.File("link").c_str()), 0);
  const struct {
    std::string name;
    size_t limit;
    int flags;
    const char* why;  // null: read
  } cases[] = {
      {"/dev/zero", SIZE_MAX, 0, "it is not a regular file"},
      {dir.path(), SIZE_MAX, 0, "it is a folder"},
      {dir.File("absent"), SIZE_MAX, 0, "it does not exist"},
      {dir.File("fifo"), SIZE_MAX, 0, "it is not a regular file"},
      {dir.File("plain/x"), SIZE_MAX, 0, "a part of its path is not a folder"},
      {dir.File("plain"), 2, 0, "it is too large (3 bytes, at most 2)"},
      {dir.File("link"), SIZE_MAX, kWholeFile_NoFinalLink, "it is a symbolic link"},
      {dir.File("link"), SIZE_MAX, 0, nullptr},
      {dir.File("plain"), SIZE_MAX, kWholeFile_NoFinalLink, nullptr},
  };
  for (const auto& c : cases) {
    std::string s = "old";
    std::string why = "old";
    EXPECT_EQ(File_ReadWhole(c.name, c.limit, &s, &why, c.flags), c.why == nullptr) << c.name;
    EXPECT_EQ(why, c.why ? c.why : "") << c.name;
    EXPECT_EQ(s, c.why ? "" : "abc") << c.name;
  }
}

// A file whose size says nothing of its bytes (as those of /proc, which stat
// as empty) is read to its end, and refused once it passes the limit.
TEST(WholeFile, ReadsAFileLongerThanItsStatedSize) {
  std::string s, why;
  ASSERT_TRUE(File_ReadWhole("/proc/self/status", SIZE_MAX, &s, &why)) << why;
  EXPECT_EQ(s.compare(0, 5, "Name:"), 0) << s;
  EXPECT_NE(s.find("\nPid:"), std::string::npos) << s;
  std::vector<uint8_t> v;
  EXPECT_FALSE(File_ReadWhole("/proc/self/status", 10, &v, &why));
  EXPECT_EQ(why, "it grew past 10 bytes while being read");
  EXPECT_TRUE(v.empty());
}

// Temporaries of the writer left in `folder`.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    if (n.find(".tmp-") != std::string::npos) names.push_back(n);
  }
  return names;
}

// Saves given one after another land in that order: a reader of the process
// sees the last at once, and the file ends holding it, whole, with nothing
// left beside it; a python configparser reads it.
TEST(WholeFileSoon, SavesLandInOrderAndReadersSeeTheLast) {
  testutil::TempDir dir;
  const std::string path = dir.File("score.ini");
  testutil::WriteFile(path, "[save1]\nscore=1\n");
  for (int i = 2; i <= 13; ++i) {
    const std::string text = "[save1]\nscore=" + std::to_string(i) + "\n[pad]\nx=" + std::string(i * 50, 'x') + "\n";
    ASSERT_TRUE(File_WriteWholeSoon(path, text.data(), text.size()));
    if (i % 4 == 0) {
      std::string read;
      ASSERT_TRUE(File_ReadWhole(path, 1 << 20, &read));
      EXPECT_EQ(read, text) << "a read waits for the saves given before it";
    }
  }
  int status = -1;
  const std::string out = testutil::RunCommand(
      "/usr/bin/python3 -c \"import sys, configparser; c = configparser.ConfigParser(); c.read(sys.argv[1]); "
      "print(c.get('save1', 'score'), len(c.get('pad', 'x')))\" " + path, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "13 650\n");
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// What the disk holds now, whatever saves are on their way.
std::string OnDisk(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// A read of a file whose save is still on its way gives the newest bytes given
// for it, whether the writer holds that save already or it waits behind
// another, without waiting for the disk; the limit still holds. Another
// file is not taken for it.
TEST(WholeFileSoon, AReadOfAPendingSaveGivesItsNewestBytesAtOnce) {
  const struct {
    const char* name;
    std::vector<std::string> saves;  // the first is held by the writer
  } cases[] = {
      {"held", {"[a]\nk=held\n"}},
      {"queued", {"[a]\nk=1\n", "[a]\nk=22\n", "[a]\nk=333\n"}},
      {"emptied", {"[a]\nk=1\n", ""}},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    const std::string path = dir.File("score.ini");
    testutil::WriteFile(path, "old");
    WriteGate gate;
    for (const std::string& bytes : c.saves) ASSERT_TRUE(File_WriteWholeSoon(path, bytes.data(), bytes.size()));
    gate.AwaitWriter();
    const std::string& newest = c.saves.back();
    std::string text = "stale";
    std::vector<uint8_t> bytes = {1};
    std::string why = "unset";
    EXPECT_TRUE(File_SavePending(path)) << c.name;
    EXPECT_FALSE(File_SavePending(dir.File("score.ini2"))) << c.name;
    EXPECT_TRUE(File_ReadWhole(path, newest.size(), &text, &why)) << c.name;
    EXPECT_EQ(text, newest) << c.name;
    EXPECT_EQ(why, "") << c.name;
    EXPECT_TRUE(File_ReadWhole(path, SIZE_MAX, &bytes)) << c.name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), newest) << c.name;
    if (!newest.empty()) {
      EXPECT_FALSE(File_ReadWhole(path, newest.size() - 1, &text, &why)) << c.name;
      EXPECT_EQ(text, "") << c.name;
      EXPECT_EQ(why, "it is too large (" + std::to_string(newest.size()) + " bytes, at most " +
                         std::to_string(newest.size() - 1) + ")")
          << c.name;
    }
    EXPECT_EQ(OnDisk(path), "old") << c.name << ": the save is still held";
    gate.Open();
    File_AwaitWrites();
    EXPECT_FALSE(gate.OpenedByGuard()) << c.name << ": a read waited for the save";
    EXPECT_FALSE(File_SavePending(path)) << c.name;
    EXPECT_EQ(testutil::ReadFile(path), newest) << c.name;
    EXPECT_TRUE(Temporaries(dir.path()).empty()) << c.name;
  }
}

// Two saves of one file under different spellings of its path, the later
// queued behind the earlier: a read by either spelling gives the later one's
// bytes, which the file holds once both land. A link named as another file is
// replaced by the save, not written through, so it stays another file.
TEST(WholeFileSoon, AReadOfAPendingSaveTakesTheNewestUnderAnySpelling) {
  const struct {
    const char* later;  // the second save's path after the folder's
    bool same_file;
  } cases[] = {
      {"/./score.ini", true},      {"//score.ini", true}, {"/sub/../score.ini", true},
      {"/here/score.ini", true},  // here: a link to the folder
      {"/alias.ini", false},      // a link to score.ini
      {"/score.ini2", false},
  };
  for (const auto& c : cases) {
    testutil::TempDir dir;
    const std::string path = dir.File("score.ini"), later = dir.path() + c.later;
    testutil::WriteFile(path, "old");
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.path().c_str(), dir.File("here").c_str()), 0);
    ASSERT_EQ(symlink("score.ini", dir.File("alias.ini").c_str()), 0);
    WriteGate gate;
    ASSERT_TRUE(File_WriteWholeSoon(path, "first", 5));
    ASSERT_TRUE(File_WriteWholeSoon(later, "second", 6));
    gate.AwaitWriter();
    const std::string want = c.same_file ? "second" : "first";
    std::string text;
    EXPECT_TRUE(File_SavePending(path)) << c.later;
    EXPECT_TRUE(File_ReadWhole(path, SIZE_MAX, &text)) << c.later;
    EXPECT_EQ(text, want) << c.later;
    EXPECT_TRUE(File_ReadWhole(later, SIZE_MAX, &text)) << c.later;
    EXPECT_EQ(text, "second") << c.later;
    gate.Open();
    File_AwaitWrites();
    EXPECT_FALSE(gate.OpenedByGuard()) << c.later << ": a read waited for the saves";
    EXPECT_EQ(testutil::ReadFile(path), want) << c.later;
    EXPECT_EQ(testutil::ReadFile(later), "second") << c.later;
  }
}

// A process that ends (exit, or the fatal error's exit) with a save still on
// its way leaves the file in place first; one killed right after the save
// leaves the old file or the new one, whole, never a mix.
TEST(WholeFileSoon, TheExitWaitsForAPendingSaveAndAKillLeavesAWholeFile) {
  testutil::TempDir dir;
  const std::string big(1 << 20, 'b');
  enum class End { Exit, Fatal, Kill };
  const struct {
    const char* name;
    End end;
  } cases[] = {{"exit", End::Exit}, {"fatal", End::Fatal}, {"kill", End::Kill}};
  for (const auto& c : cases) {
    const std::string path = dir.File(std::string(c.name) + ".ini");
    testutil::WriteFile(path, "old");
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      File_WriteWholeSoon(path, big.data(), big.size());
      // Read straight after the save: the new bytes, whether or not on disk yet.
      std::string read;
      if (!File_ReadWhole(path, SIZE_MAX, &read) || read != big) _exit(3);
      if (c.end == End::Fatal) Error_ExitFatal();
      if (c.end == End::Kill) raise(SIGKILL);
      std::exit(0);
    }
    int status = 0;
    ASSERT_TRUE(testutil::WaitGuarded(child, &status)) << c.name;
    const std::string after = testutil::ReadFile(path);
    if (c.end == End::Kill) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
      EXPECT_TRUE(after == "old" || after == big) << c.name << ": " << after.size() << " bytes";
    } else {
      EXPECT_TRUE(after == big) << c.name << ": " << after.size() << " bytes";
      EXPECT_TRUE(Temporaries(dir.path()).empty()) << c.name;
    }
  }
}

// The save keeps its own copy of the bytes: the caller may change or free its
// buffer as soon as the call returns, and the file holds what was given.
TEST(WholeFileSoon, TheCallerMayReuseItsBufferAtOnce) {
  testutil::TempDir dir;
  std::vector<std::string> paths;
  std::string buffer;
  for (int i = 0; i < 6; ++i) {
    paths.push_back(dir.File("f" + std::to_string(i)));
    buffer.assign(static_cast<size_t>(1000 + i), static_cast<char>('a' + i));
    ASSERT_TRUE(File_WriteWholeSoon(paths.back(), buffer.data(), buffer.size()));
    buffer.assign(buffer.size(), '!');
  }
  buffer.clear();
  buffer.shrink_to_fit();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(testutil::ReadFile(paths[static_cast<size_t>(i)]),
              std::string(static_cast<size_t>(1000 + i), static_cast<char>('a' + i)))
        << i;
}

// A save gives the writer thread the write call in use when it is given: a
// failure put in for one save fails that save however late the thread takes
// it, and not the next one.
long FailEverything(int, const void*, unsigned long) {
  errno = ENOSPC;
  return -1;
}

TEST(WholeFileSoon, TheWriteCallIsTheOneInUseWhenTheSaveIsGiven) {
  testutil::TempDir dir;
  const std::string failed = dir.File("failed"), kept = dir.File("kept");
  testutil::WriteFile(failed, "old");
  std::string log;
  Console_SetCapture(&log);
  File_SetWriteFunction(FailEverything);
  EXPECT_TRUE(File_WriteWholeSoon(failed, "new", 3));
  File_SetWriteFunction(nullptr);
  EXPECT_TRUE(File_WriteWholeSoon(kept, "next", 4));
  File_AwaitWrites();
  Console_SetCapture(nullptr);
  EXPECT_EQ(testutil::ReadFile(failed), "old");
  EXPECT_EQ(testutil::ReadFile(kept), "next");
  EXPECT_NE(log.find("Could not save file " + failed + ": it could not be written"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not save file " + kept), std::string::npos) << log;
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// A step the writer thread fails keeps the old file, removes the temporary,
// and is logged; the failure is not a reason to stop the next saves.
TEST(WholeFileSoon, ALateFailureKeepsTheOldFileAndIsLogged) {
  testutil::TempDir dir;
  const std::string path = dir.File("taken");
  std::filesystem::create_directories(path + "/inside");  // no file renames over it
  std::string log;
  Console_SetCapture(&log);
  EXPECT_TRUE(File_WriteWholeSoon(path, "abc", 3));
  File_AwaitWrites();
  Console_SetCapture(nullptr);
  EXPECT_NE(log.find("Could not save file " + path + ": it could not be renamed into place"), std::string::npos)
      << log;
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
  EXPECT_TRUE(Temporaries(dir.path()).empty());
  const std::string next = dir.File("next");
  EXPECT_TRUE(File_WriteWholeSoon(next, "x", 1));
  EXPECT_EQ(testutil::ReadFile(next), "x");
}

}  // namespace
