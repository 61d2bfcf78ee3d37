/*
 * Checks how the runner turns names and environment into places on disk: file names with "@"
 * become paths in folders, and the save area, program folder, script names, temporary folder and
 * game file are worked out from settings. The unflatten tests work on real files in throwaway
 * folders, while the path tests mostly walk tables of cases. The path functions share process-wide
 * state and keep a folder once it is built, so a test sets the environment, flags and identity
 * first, resets the paths, and only then asks. Tests that change this state reset it again at
 * their end, so that nothing reaches the next test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Runner/CommandLine.h"
#include "Base/Paths.h"
#include "Runner/Runner.h"
#include "Runner/Unflatten.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a symbolic link to a regular file does not count as a file.
bool IsFile(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
// True for anything that has a directory entry, even a link whose target is gone, because lstat
// does not follow it.
bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------

TEST(Unflatten, MovesIntoSpelledFolders) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("a@b@c.txt"), "abc");
  testutil::WriteFile(dir.File("top@f"), "top");
  testutil::WriteFile(dir.File("plain.txt"), "plain");
  File_UnflattenFolder(dir.path());
  EXPECT_EQ(testutil::ReadFile(dir.File("a/b/c.txt")), "abc");
  EXPECT_EQ(testutil::ReadFile(dir.File("top/f")), "top");
  EXPECT_FALSE(Exists(dir.File("a@b@c.txt")));
  EXPECT_TRUE(IsFile(dir.File("plain.txt")));
}

// The folder pass skips files without write permission and names that begin with a dot. "w@x" lies
// beside them to show that the pass did run, and the missing folder "r" shows that a skipped file
// leaves no empty folder behind.
TEST(Unflatten, FolderPassLeavesReadOnlyAndHiddenFiles) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("r@o"), "read-only");
  chmod(dir.File("r@o").c_str(), 0444);
  testutil::WriteFile(dir.File(".h@x"), "hidden");
  testutil::WriteFile(dir.File("w@x"), "writable");
  File_UnflattenFolder(dir.path());
  EXPECT_TRUE(IsFile(dir.File("r@o")));
  EXPECT_FALSE(Exists(dir.File("r")));
  EXPECT_TRUE(IsFile(dir.File(".h@x")));
  EXPECT_EQ(testutil::ReadFile(dir.File("w/x")), "writable");
}

struct HostileCase {
  const char* name;
  const char* file;
};

// Read with "@" as the separator, each name spells a path that must be refused: "@etc@x" is
// /etc/x, "a@..@..@z" is a/../../z, which climbs out of the folder, and "a@@z" has an empty
// component.
const HostileCase kHostile[] = {
    {"absolute", "@etc@x"},
    {"parent folder", "..@y"},
    {"parent deeper", "a@..@..@z"},
    {"current folder", "a@.@z"},
    {"empty middle", "a@@z"},
    {"empty last", "a@"},
    {"backslash component", "a\\b@z"},
};

TEST(Unflatten, RefusesHostileNames) {
  testutil::TempDir dir;
  for (const HostileCase& c : kHostile) {
    // The case's name is the file's content, so reading it back shows that the refused file is
    // still in place and unchanged.
    testutil::WriteFile(dir.File(c.file), c.name);
    EXPECT_FALSE(File_UnflattenName(dir.path(), c.file)) << c.name;
    EXPECT_EQ(testutil::ReadFile(dir.File(c.file)), c.name) << c.name;
  }
  // The folder pass meets the same names again, all still present, and must leave them too.
  File_UnflattenFolder(dir.path());
  for (const HostileCase& c : kHostile) {
    EXPECT_TRUE(IsFile(dir.File(c.file))) << c.name << " after the folder pass";
  }
  // The machine may have an /etc/x of its own; only one holding this test's content counts as a
  // failure.
  EXPECT_FALSE(Exists("/etc/x") && testutil::ReadFile("/etc/x") == "absolute");
  // "..@y" would have landed here, one level above the temporary folder.
  EXPECT_FALSE(Exists(fs::path(dir.path()).parent_path().string() + "/y"));
}

TEST(Unflatten, NeverOverwritesAnExistingTarget) {
  testutil::TempDir dir;
  fs::create_directory(dir.File("t"));
  testutil::WriteFile(dir.File("t/exists"), "old");
  testutil::WriteFile(dir.File("t@exists"), "new");
  EXPECT_FALSE(File_UnflattenName(dir.path(), "t@exists"));
  EXPECT_EQ(testutil::ReadFile(dir.File("t/exists")), "old");
  EXPECT_EQ(testutil::ReadFile(dir.File("t@exists")), "new");
}

TEST(Unflatten, FollowsNoLinksAndMovesOnlyRegularFiles) {
  testutil::TempDir dir;
  testutil::TempDir outside;
  // "s" leads to another folder, so moving "s@f" to s/f would put the file outside the tree.
  fs::create_directory_symlink(outside.path(), dir.File("s"));
  testutil::WriteFile(dir.File("s@f"), "via link");
  EXPECT_FALSE(File_UnflattenName(dir.path(), "s@f"));
  EXPECT_FALSE(Exists(outside.File("f")));

  testutil::WriteFile(dir.File("target"), "t");
  // The link's target is a regular file, yet the entry "l@x" is itself a link and so is not moved.
  fs::create_symlink(dir.File("target"), dir.File("l@x"));
  EXPECT_FALSE(File_UnflattenName(dir.path(), "l@x"));
  EXPECT_FALSE(Exists(dir.File("l/x")));

  fs::create_directory(dir.File("d@e"));
  EXPECT_FALSE(File_UnflattenName(dir.path(), "d@e"));
  EXPECT_FALSE(File_UnflattenName(dir.path(), "no-at-sign"));
}

// ---------------------------------------------------------------------------

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // A null value removes the variable for the object's life. The old value is copied into a string
  // because setenv may invalidate the pointer getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was unset before is unset again, not left as an empty string.
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  bool had_;
  std::string old_;
};

// A null in one of the three folder fields means that the variable is unset while the case runs.
struct SaveCase {
  const char* name;
  const char* data_home;
  const char* config_home;
  const char* home;
  const char* game;
  bool roaming;
  const char* expected;  // null: no save area
};

const SaveCase kSaveCases[] = {
    {"data home", "/d", "/c", "/h", "Tindral", false, "/d/Tindral/"},
    {"roaming uses config home", "/d", "/c", "/h", "Tindral", true, "/c/Tindral/"},
    {"data home falls back to HOME", nullptr, "/c", "/h", "G", false, "/h/.local/share/G/"},
    {"config home falls back to HOME", "/d", nullptr, "/h", "G", true, "/h/.config/G/"},
    {"relative XDG value ignored", "rel", nullptr, "/h", "G", false, "/h/.local/share/G/"},
    {"separators cleaned", "/d", nullptr, "/h", "a/b\\c", false, "/d/a_b_c/"},
    {"parent name replaced", "/d", nullptr, "/h", "..", false, "/d/game/"},
    {"empty name replaced", "/d", nullptr, "/h", "", false, "/d/game/"},
    {"no home at all", nullptr, nullptr, nullptr, "G", false, nullptr},
};

TEST(SaveDirectory, FromEnvironment) {
  for (const SaveCase& c : kSaveCases) {
    ScopedEnv a("XDG_DATA_HOME", c.data_home);
    ScopedEnv b("XDG_CONFIG_HOME", c.config_home);
    ScopedEnv h("HOME", c.home);
    // The save directory is kept once built; without this reset every later row would get the
    // first row's answer.
    Paths_Reset();
    Paths_SetGameIdentity(c.game, c.roaming);
    const char* got = GetSaveDirectory();
    if (c.expected) {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_STREQ(got, c.expected) << c.name;
    } else {
      EXPECT_EQ(got, nullptr) << c.name;
    }
  }
  Paths_Reset();
}

// A null answer is not remembered: the same call succeeds once the identity is set. After that the
// path stays, even when a new identity would lead to another folder.
TEST(SaveDirectory, UnknownNameGivesNullAndIsNotKept) {
  ScopedEnv a("XDG_DATA_HOME", "/d");
  Paths_Reset();
  EXPECT_EQ(GetSaveDirectory(), nullptr);
  Paths_SetGameIdentity("Later", false);
  ASSERT_NE(GetSaveDirectory(), nullptr);
  EXPECT_STREQ(GetSaveDirectory(), "/d/Later/");
  // Kept once built.
  Paths_SetGameIdentity("Other", true);
  EXPECT_STREQ(GetSaveDirectory(), "/d/Later/");
  Paths_Reset();
}

TEST(ProgramDirectory, FromGameFile) {
  struct Case {
    const char* game;
    const char* expected;
  } cases[] = {
      {"/games/t/data.win", "/games/t/"},
      {"rel/dir/g.win", "rel/dir/"},
      {"win\\style\\g.win", "win\\style/"},
      {"g.win", "./"},
      {"", "./"},
  };
  for (const Case& c : cases) {
    Runner_ResetFlags();
    Runner_SetGameFile(c.game);
    Paths_Reset();
    EXPECT_STREQ(GetProgramDirectory(), c.expected) << c.game;
    // A later change of game file must not move a program folder that has already been asked for.
    Runner_SetGameFile("/elsewhere/x.win");
    EXPECT_STREQ(GetProgramDirectory(), c.expected) << c.game << " is built once";
  }
  Runner_ResetFlags();
  Paths_Reset();
}

// A script's file name as a name inside the save area or the program folder:
// dots resolved by the text alone, and an absolute name taken only when it lies
// in one of the two folders, below it, component by component.
TEST(ScriptNames, RelativeToTheSaveAreaOrTheProgramFolder) {
  char cwd[4096];
  // Rows whose game file is relative need the working directory, since the absolute script names
  // they are tested with must lie below it.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  struct Case {
    const char* game;  // the game file, whose folder is the program folder
    std::string name;
    const char* relative;  // null: refused
  } cases[] = {
      {"/games/t/data.win", "a.ini", "a.ini"},
      {"/games/t/data.win", "sub\\b.ini", "sub/b.ini"},
      {"/games/t/data.win", "./x/../y//z.ini", "y/z.ini"},
      {"/games/t/data.win", "x/..", nullptr},
      {"/games/t/data.win", "../a.ini", nullptr},
      {"/games/t/data.win", "x/../../a.ini", nullptr},
      {"/games/t/data.win", ".", nullptr},
      {"/games/t/data.win", "", nullptr},
      {"/games/t/data.win", "/d/G/score.ini", "score.ini"},
      {"/games/t/data.win", "/d/G//sub/./s.ini", "sub/s.ini"},
      {"/games/t/data.win", "\\d\\G\\w.ini", "w.ini"},
      {"/games/t/data.win", "/d/G", nullptr},
      {"/games/t/data.win", "/d/G/", nullptr},
      {"/games/t/data.win", "/d/Gx/a.ini", nullptr},
      {"/games/t/data.win", "/d/G/../G2/a.ini", nullptr},
      {"/games/t/data.win", "/d/G/x/../../G/a.ini", "a.ini"},
      {"/games/t/data.win", "/../d/G/a.ini", nullptr},
      {"/games/t/data.win", "/games/t/\\score.ini", "score.ini"},
      {"/games/t/data.win", "/games/t/../t/a.ini", "a.ini"},
      {"/games/t/data.win", "/games/tt/a.ini", nullptr},
      {"/games/t/data.win", "/games/t/x/..", nullptr},
      {"/games/t/data.win", "/etc/passwd", nullptr},
      {"rel/data.win", here + "/rel/a.ini", "a.ini"},
      {"rel/data.win", here + "/rel/../rel/b/c.ini", "b/c.ini"},
      {"rel/data.win", here + "/relx/a.ini", nullptr},
      {"/data.win", "/x/y.ini", "x/y.ini"},
      {"/data.win", "/", nullptr},
  };
  // With the identity "G" set below, this makes /d/G/ the save area for every row.
  ScopedEnv data("XDG_DATA_HOME", "/d");
  for (const Case& c : cases) {
    Runner_ResetFlags();
    Runner_SetGameFile(c.game);
    Paths_Reset();
    Paths_SetGameIdentity("G", false);
    // A value no row expects, so an accepted name must really have been written.
    std::string relative = "old";
    EXPECT_EQ(Paths_ScriptRelativeName(c.name, &relative), c.relative != nullptr) << c.game << " " << c.name;
    if (c.relative) {
      EXPECT_EQ(relative, c.relative) << c.game << " " << c.name;
    }
  }
  Runner_ResetFlags();
  Paths_Reset();
}

TEST(ExecutablePath, IsThisProgram) {
  std::string exe = GetExecutablePath();
  // Holds only while the test binary has this file name.
  EXPECT_EQ(fs::path(exe).filename(), "test_Runner");
  EXPECT_EQ(Paths_ExecutableFolder(), fs::path(exe).parent_path().string() + "/");
}

TEST(TempDir, PrivateFolderRemovedWithoutFollowingLinks) {
  testutil::TempDir base;
  testutil::TempDir outside;
  testutil::WriteFile(outside.File("keep.txt"), "keep");
  // Must be set before TempDir_Create, which takes its parent folder from it.
  ScopedEnv t("TMPDIR", base.path().c_str());
  ASSERT_TRUE(TempDir_Create());
  std::string path = TempDir_Get();
  EXPECT_EQ(path.rfind(base.path() + "/td_ttt_", 0), 0u) << path;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::create_directory(path + "/sub");
  testutil::WriteFile(path + "/sub/f", "x");
  // One link at the top and one in a subfolder, both leading outside: removal has to delete the
  // links themselves at either depth, and keep.txt surviving shows that it did not go through
  // them.
  fs::create_directory_symlink(outside.path(), path + "/link");
  fs::create_directory_symlink(outside.path(), path + "/sub/link2");
  TempDir_Remove();
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(TempDir_Get(), "");
  EXPECT_EQ(testutil::ReadFile(outside.File("keep.txt")), "keep");
  TempDir_Remove();  // nothing to remove: no harm
}

TEST(DataWin, RecordedOnlyWhenItOpens) {
  testutil::TempDir dir;
  Runner_ResetFlags();
  EXPECT_FALSE(Runner_RecordDataWin(dir.File("data.win").c_str()));
  EXPECT_FALSE(Runner_GameFileKnown());
  // A path that exists is not enough: a folder is refused like a missing file, and neither attempt
  // leaves a game file recorded.
  fs::create_directory(dir.File("folder.win"));
  EXPECT_FALSE(Runner_RecordDataWin(dir.File("folder.win").c_str()));
  EXPECT_FALSE(Runner_GameFileKnown());
  testutil::WriteFile(dir.File("data.win"), "FORM");
  EXPECT_TRUE(Runner_RecordDataWin(dir.File("data.win").c_str()));
  EXPECT_TRUE(Runner_GameFileKnown());
  EXPECT_EQ(Runner_GameFile(), dir.File("data.win"));
  Runner_ResetFlags();
}

}  // namespace
