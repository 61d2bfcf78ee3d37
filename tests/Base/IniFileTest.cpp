/*
 * Tests the INI reader and writer first on strings alone, then through files in a temporary save
 * area. The string tests fix how text is parsed, which names and values can be written and in what
 * form, and that written text reads back the same. The file tests share a fixture that points the
 * data folder, the game identity and the game file at temporary folders, so relative names resolve
 * there. They check where names lead and that a failed or killed write leaves the old file whole.
 * Tests that kill a write or limit the file size do so in a forked child.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/IniFile.h"
#include "Base/Console.h"
#include "Runner/CommandLine.h"
#include "Base/Paths.h"
#include "Base/WholeFile.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

namespace {

struct Lookup {
  const char* section;
  const char* key;
  const char* expected;  // null: not found
};

// One text, parsed once, with the lookups made against the result.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Lookup> lookups;
};

// A key runs up to the next equals sign, even across a line end, so "x\r\nk=v" gives one key
// holding a line break and no key named k. Sections of the same name are not merged: in the
// duplicate case the later [a] answers alone, so "only" from the first is not found.
const ParseCase kParseCases[] = {
    {"comment after value", "[a]\r\nk = v ; note\r\n", {{"a", "k", "v"}}},
    {"nothing after equals is no entry", "[a]\nk=\nj=1\n", {{"a", "k", nullptr}, {"a", "j", "1"}}},
    {"quoted value keeps hash, loses trailing space", "[a]\nk = \"a # b \"\n", {{"a", "k", "a # b"}}},
    {"line without equals joins the next key", "[a]\r\nx\r\nk=v\r\n",
     {{"a", "x\r\nk", "v"}, {"a", "k", nullptr}}},
    {"LF comment keeps next line whole", "[a]\n# note\nk=v\n; other\nj=w", {{"a", "k", "v"}, {"a", "j", "w"}}},
    {"byte order mark", "\xEF\xBB\xBF[a]\nk=v", {{"a", "k", "v"}}},
    {"later duplicate section wins", "[a]\nonly=1\n[b]\nx=2\n[a]\nk=2\n",
     {{"a", "k", "2"}, {"a", "only", nullptr}, {"b", "x", "2"}}},
    {"text before the first section ignored", "k=v\n[a]\nj=1", {{"a", "j", "1"}, {"a", "k", nullptr}}},
    {"header without bracket ends reading", "[abc\nk=v", {{"abc", "k", nullptr}}},
    {"section name kept as is", "[ a b ]\nk=v", {{" a b ", "k", "v"}, {"a b", "k", nullptr}}},
    {"unquoted value stops at hash", "[a]\nk=ab#cd\n", {{"a", "k", "ab"}}},
    {"only a comment after equals", "[a]\nk = ;c\nj=2", {{"a", "k", nullptr}, {"a", "j", "2"}}},
    {"key loses blanks before equals", "[a]\nkey \t= v", {{"a", "key", "v"}}},
    {"unclosed quote ends at line end", "[a]\nk=\"abc\nj=2", {{"a", "k", "abc"}, {"a", "j", "2"}}},
    {"rest of line after closing quote ignored", "[a]\nk=\"x\" junk\nj=2", {{"a", "k", "x"}, {"a", "j", "2"}}},
    {"later duplicate key wins", "[a]\nk=1\nk=2\n", {{"a", "k", "2"}}},
    {"names are case-sensitive", "[A]\nK=v", {{"a", "K", nullptr}, {"A", "k", nullptr}, {"A", "K", "v"}}},
    {"equals at end of text", "[a]\nk=", {{"a", "k", nullptr}}},
};

TEST(IniParse, Table) {
  for (const ParseCase& c : kParseCases) {
    IniFile ini;
    ASSERT_TRUE(ini.LoadFromString(c.text.c_str())) << c.name;
    for (const Lookup& l : c.lookups) {
      // The null default separates a missing entry from an empty value, which would come back as
      // an empty string.
      const char* got = ini.ReadString(l.section, l.key, nullptr);
      if (l.expected) {
        ASSERT_NE(got, nullptr) << c.name << ": [" << l.section << "] " << l.key;
        EXPECT_STREQ(got, l.expected) << c.name << ": [" << l.section << "] " << l.key;
      } else {
        EXPECT_EQ(got, nullptr) << c.name << ": [" << l.section << "] " << l.key;
      }
    }
  }
}

// Entries ahead of the first header belong to no section and are dropped; no nameless section is
// made for them.
TEST(IniParse, NoSectionWhenNoHeader) {
  IniFile ini;
  ini.LoadFromString("k=v\nj=w\n");
  EXPECT_TRUE(ini.sections().empty());
}

// Sections and keys come out in the reverse of the order they were read: [a] with k1, k2, then
// [b], then [a] with z gives [a] z, [b], [a] k2, k1. The two [a] sections stay separate. Saved
// files depend on this order byte for byte.
TEST(IniWrite, ReversedOrderAndDuplicatesKept) {
  IniFile ini;
  ini.LoadFromString("[a]\r\nk1=1\r\nk2=2\r\n[b]\r\nx=9\r\n[a]\r\nz=3\r\n");
  EXPECT_EQ(ini.Write(), "[a]\r\nz=3\r\n[b]\r\nx=9\r\n[a]\r\nk2=2\r\nk1=1\r\n");
}

// A null section or key is refused, and deleting something that is not there returns false. Both
// are ordinary results for the caller to test.
TEST(IniWrite, WriteStringDeleteAndReadInt) {
  IniFile ini;
  EXPECT_TRUE(ini.WriteString("s", "k", "1"));
  EXPECT_TRUE(ini.WriteString("s", "j", "2"));
  EXPECT_TRUE(ini.WriteString("t", "k", "3"));
  EXPECT_TRUE(ini.WriteString("s", "k", "4"));
  EXPECT_FALSE(ini.WriteString(nullptr, "k", "1"));
  EXPECT_FALSE(ini.WriteString("s", nullptr, "1"));
  // New entries go to the front and a changed value keeps its place. Section t was added after s
  // and comes first; j was added after k and precedes it, while k was only overwritten, from 1 to
  // 4.
  EXPECT_EQ(ini.Write(), "[t]\r\nk=3\r\n[s]\r\nj=2\r\nk=4\r\n");
  // Write clears the changed mark even for an object made without a file name.
  EXPECT_FALSE(ini.dirty());
  EXPECT_TRUE(ini.DeleteKey("s", "j"));
  EXPECT_TRUE(ini.dirty());
  EXPECT_FALSE(ini.DeleteKey("s", "j"));
  EXPECT_FALSE(ini.DeleteKey("none", "k"));
  EXPECT_TRUE(ini.DeleteSection("t"));
  EXPECT_FALSE(ini.DeleteSection("t"));
  EXPECT_EQ(ini.Write(), "[s]\r\nk=4\r\n");
  EXPECT_EQ(ini.ReadInt("s", "k", -1), 4);
  // The default answers for a missing key.
  EXPECT_EQ(ini.ReadInt("s", "missing", -1), -1);
}

// Digits are read until the first character that does not fit, so 12abc gives 12, 0x10 gives 0 and
// 1e5 gives 1. A number too large for 32 bits is held at INT32_MAX instead of wrapping. Text with
// no digits gives 0, not the default, which is kept for a missing key.
TEST(IniReadInt, PlainDecimalsLikeAtol) {
  IniFile ini;
  ini.LoadFromString("[s]\na=12abc\nb=-7\nc=0x10\nd=1e5\ne=99999999999\nf=x\n");
  struct Case {
    const char* key;
    int32_t expected;
  } cases[] = {{"a", 12}, {"b", -7}, {"c", 0}, {"d", 1}, {"e", INT32_MAX}, {"f", 0}, {"missing", -1}};
  for (const Case& c : cases) EXPECT_EQ(ini.ReadInt("s", c.key, -1), c.expected) << c.key;
}

// The values hold what the reader treats specially: comment signs, blanks at either end, quotes of
// both kinds and the empty string. Each gets its own key, k0, k1 and so on, so one file carries
// them all and a badly quoted value would also show in its neighbours.
TEST(IniWrite, ValuesTheReaderWouldCutSurviveARoundTrip) {
  const char* values[] = {"a#b",   "a;b",        "trail ",   " lead",     "\ttab\t",  "'q",
                          "\"dq",  "",           "x\"y #",    "both ; ok ", "it's # ok", "a = b",
                          "[x]",   "plain value", "it's ",    "'",         "''",        "a'b\" c ",
                          "x\"y' ", "\"both' kinds\"", "' lead and trail '", " "};
  IniFile ini;
  int n = 0;
  for (const char* v : values) ini.WriteString("s", ("k" + std::to_string(n++)).c_str(), v);
  std::string text = ini.Write();
  IniFile back;
  back.LoadFromString(text.c_str());
  // The count starts again so that the second loop asks for the same key names in the same order.
  n = 0;
  for (const char* v : values) {
    const char* got = back.ReadString("s", ("k" + std::to_string(n++)).c_str(), nullptr);
    ASSERT_NE(got, nullptr) << '"' << v << "\" in\n" << text;
    EXPECT_STREQ(got, v) << text;
  }
}

// A quote has meaning to the reader only as the first character of a value, so quotes further in
// need no protection.
TEST(IniWrite, ValuesNeedingNoQuotesAreWrittenAsTheyAre) {
  IniFile ini;
  ini.WriteString("s", "k", "plain value 'with' \"quotes\" inside");
  EXPECT_EQ(ini.Write(), "[s]\r\nk=plain value 'with' \"quotes\" inside\r\n");
}

// Each line break character becomes one space, so "\r\n" before [evil] leaves two. The entries
// written before and after the value would show it if part of the text had spilled into a line of
// its own.
TEST(IniWrite, LineBreakInValueCannotBreakTheFile) {
  IniFile ini;
  ini.WriteString("s", "after", "2");
  ini.WriteString("s", "k", "line1\nline2 = x\r\n[evil]");
  ini.WriteString("s", "before", "1");
  IniFile back;
  back.LoadFromString(ini.Write().c_str());
  EXPECT_STREQ(back.ReadString("s", "k", ""), "line1 line2 = x  [evil]");
  EXPECT_STREQ(back.ReadString("s", "before", ""), "1");
  EXPECT_STREQ(back.ReadString("s", "after", ""), "2");
  EXPECT_EQ(back.FindSection("evil"), nullptr);
}

// A name is written only when it reads back as itself: otherwise a key could
// end in another key's value, or start a section of its own.
TEST(IniWrite, NamesThatWouldChangeTheFilesStructureAreRefused) {
  // The limits differ for the two kinds of name. A closing bracket would end a header early, so it
  // is refused in a section but accepted in a key. Blanks at the ends are kept in a section name
  // but trimmed from a key, so only the key is refused. A key may not start like a header or a
  // comment, nor end in a comment sign, though one in the middle is accepted.
  const struct {
    const char* section;
    const char* key;
    bool accepted;
  } cases[] = {
      {"s", "k", true},
      {"s", "", true},
      {"s", "a#b;c", true},
      {"s", "mid dle", true},
      {"s", "a]b", true},
      {"[x", "k", true},
      {" spaced ", "k", true},
      {"", "k", true},
      {"s", "a=b", false},
      {"s", "line\nbreak", false},
      {"s", "cr\rkey", false},
      {"s", "[new]", false},
      {"s", "#comment", false},
      {"s", ";comment", false},
      {"s", " lead", false},
      {"s", "trail\t", false},
      {"s", "ends#", false},
      {"s", "ends;", false},
      {"a]b", "k", false},
      {"a\nb", "k", false},
      {"a\rb", "k", false},
  };
  for (const auto& c : cases) {
    IniFile ini;
    ASSERT_TRUE(ini.WriteString("before", "k", "1"));
    EXPECT_EQ(ini.WriteString(c.section, c.key, "v"), c.accepted) << c.section << " / " << c.key;
    // The name check on its own has to agree with what WriteString accepts, so a caller can ask
    // first.
    EXPECT_EQ(IniFile_NameReadsBack(c.section, c.key), c.accepted) << c.section << " / " << c.key;
    ASSERT_TRUE(ini.WriteString("after", "k", "2"));
    IniFile back;
    back.LoadFromString(ini.Write().c_str());
    // An accepted name adds a section between "before" and "after", which makes three. A refused
    // one leaves two, so the refusal must not leave an empty section behind.
    EXPECT_EQ(back.sections().size(), c.accepted && std::string(c.section) != "before" ? 3u : 2u)
        << c.section << " / " << c.key;
    EXPECT_STREQ(back.ReadString("before", "k", ""), "1") << c.section << " / " << c.key;
    EXPECT_STREQ(back.ReadString("after", "k", ""), "2") << c.section << " / " << c.key;
    if (c.accepted) {
      EXPECT_STREQ(back.ReadString(c.section, c.key, "missing"), "v") << c.section << " / " << c.key;
    }
  }
}

TEST(IniWrite, WrittenFormsOfValues) {
  // The form depends on what the reader would lose. An empty value needs quotes, because nothing
  // after the equals sign is no entry. A comment sign or a leading blank takes double quotes. A
  // trailing blank takes apostrophes, since the reader drops it inside double quotes, and
  // apostrophes within are then doubled: an apostrophe and a blank become ''' '. A leading double
  // quote also takes apostrophes.
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"", "\"\""},
      {"plain", "plain"},
      {"a#b", "\"a#b\""},
      {" lead", "\" lead\""},
      {"trail ", "'trail '"},
      {"it's ", "'it''s '"},
      {"x\"y", "x\"y"},
      {"\"q", "'\"q'"},
      {"'", "\"'\""},
      {"' ", "''' '"},
      {"a\nb", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(IniFile_FormatValue(c.value), c.written) << c.value;
}

// The empty pair in j gives an empty string, not a missing entry. In q the pair stands inside
// double quotes and is kept as two characters.
TEST(IniParse, TwoApostrophesInsideApostrophesAreOne) {
  IniFile ini;
  ini.LoadFromString("[a]\nk='it''s '\nj='' \nq=\"a''b\"\n");
  EXPECT_STREQ(ini.ReadString("a", "k", nullptr), "it's ");
  EXPECT_STREQ(ini.ReadString("a", "j", nullptr), "");
  EXPECT_STREQ(ini.ReadString("a", "q", nullptr), "a''b") << "only inside apostrophes";
}

// ---------------------------------------------------------------------------

// Files through the default mapping: the program folder holds the game file,
// the save area lies under a temporary XDG_DATA_HOME.
class IniFiles : public ::testing::Test {
 protected:
  // The variable is changed before Paths_Reset, and the identity is set after it, so that the save
  // area resolves to the folder G under data_home_. The old value is copied because setenv may
  // invalidate the pointer getenv gave. Whether it was set at all is kept apart, since unset and
  // empty are different states to restore.
  void SetUp() override {
    IniFile_SetIO({});
    IniFile_SetWriteFunction(nullptr);
    const char* old = std::getenv("XDG_DATA_HOME");
    had_data_home_ = old != nullptr;
    if (old) old_data_home_ = old;
    setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
    Runner_ResetFlags();
    Runner_SetGameFile(program_.File("data.win"));
    Paths_Reset();
    Paths_SetGameIdentity("G", false);
    save_ = data_home_.File("G");
    fs::create_directories(save_);
  }
  void TearDown() override {
    IniFile_SetWriteFunction(nullptr);
    // One test takes write permission from this folder. Giving it back here as well lets the
    // temporary folder be removed even if that test stops early.
    chmod(save_.c_str(), 0700);
    if (had_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    Runner_ResetFlags();
    Paths_Reset();
  }
  // A file in the save area.
  std::string File(const std::string& name) const { return save_ + "/" + name; }
  // Pending writes are awaited first, or a temporary still in use by the writer would be counted
  // as left behind. Only the top level of the save area is searched.
  std::vector<std::string> Leftovers() const {
    File_AwaitWrites();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(save_)) {
      std::string n = e.path().filename().string();
      if (n.find(".tmp-") != std::string::npos) names.push_back(n);
    }
    return names;
  }
  testutil::TempDir data_home_;
  testutil::TempDir program_;
  std::string save_;
  bool had_data_home_ = false;
  std::string old_data_home_;
};

// The text put there from outside serves as a marker: as long as it remains, nothing has been
// saved. The command is matched exactly, so the key OTHER and the value "now" do nothing, though
// WriteString still returns true. The real flush writes even though the object has no changes.
TEST_F(IniFiles, FlushCommandWritesAtOnceWithoutASection) {
  std::string path = File("score.ini");
  testutil::WriteFile(path, "[a]\r\nk=1\r\n");
  IniFile ini(path.c_str(), false);
  EXPECT_FALSE(ini.dirty());
  testutil::WriteFile(path, "changed outside");
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
  EXPECT_EQ(testutil::ReadFile(path), "changed outside");
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "now"));
  EXPECT_EQ(testutil::ReadFile(path), "changed outside");
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
  EXPECT_EQ(testutil::ReadFile(path), "[a]\r\nk=1\r\n");
  EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
  EXPECT_FALSE(ini.dirty());
}

// A missing file is not an error for reading; the defaults answer. The write creates the folders
// sub and dir on the way.
TEST_F(IniFiles, MissingFileReadsDefaultsAndWritesNewFile) {
  std::string path = File("sub/dir/new.ini");
  IniFile ini(path.c_str(), false);
  EXPECT_FALSE(ini.Parse());
  EXPECT_STREQ(ini.ReadString("a", "k", "def"), "def");
  ini.WriteString("a", "k", "v");
  ini.Write();
  EXPECT_TRUE(ini.last_write_ok());
  EXPECT_EQ(testutil::ReadFile(path), "[a]\r\nk=v\r\n");
}

// Write returns the formatted text in any case but touches the file only when something changed.
// The bare line feeds still in the file show that it was not rewritten with CR LF.
TEST_F(IniFiles, UnchangedObjectWritesNothing) {
  std::string path = File("same.ini");
  testutil::WriteFile(path, "[a]\nk=1\n");
  IniFile ini(path.c_str(), false);
  EXPECT_EQ(ini.Write(), "[a]\r\nk=1\r\n");
  EXPECT_EQ(testutil::ReadFile(path), "[a]\nk=1\n");
}

TEST_F(IniFiles, LoggedConstructorShowsContents) {
  std::string path = File("options.ini");
  testutil::WriteFile(path, "[DEFAULT]\nDebug=1\n");
  std::string captured;
  Console_SetCapture(&captured);
  IniFile ini(path.c_str(), true);
  Console_SetCapture(nullptr);
  // The log shows the file's own bytes followed by one more line end, hence the two at the end of
  // the expected text.
  EXPECT_NE(captured.find(path + " file contents: [DEFAULT]\nDebug=1\n\n"), std::string::npos)
      << captured;
  EXPECT_EQ(ini.ReadInt("DEFAULT", "Debug", 0), 1);
}

// Leaves real bytes in the temporary and then reports a full disk, so the caller has something to
// clean up. Data of four bytes or fewer fails without any being written.
long FailHalfway(int fd, const void* data, unsigned long size) {
  if (size > 4) {
    long n = static_cast<long>(::write(fd, data, size / 2));
    (void)n;
  }
  errno = ENOSPC;
  return -1;
}

// A failed write is known when the file is written: the old file is kept and
// the object stays changed.
TEST_F(IniFiles, FailedWriteLeavesTheOldFileWhole) {
  std::string path = File("score.ini");
  testutil::WriteFile(path, "[good]\r\nbest=100\r\n");
  IniFile ini(path.c_str(), false);
  ini.WriteString("good", "best", "a much longer value that would be cut in half");
  IniFile_SetWriteFunction(FailHalfway);
  std::string log;
  Console_SetCapture(&log);
  ini.Write();
  IniFile_SetWriteFunction(nullptr);
  Console_SetCapture(nullptr);
  EXPECT_FALSE(ini.last_write_ok());
  // The changed mark has to survive the failure, because an unchanged object writes nothing and a
  // later attempt would be skipped.
  EXPECT_TRUE(ini.dirty());
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(testutil::ReadFile(path), "[good]\r\nbest=100\r\n");
  EXPECT_NE(log.find("Could not save file " + path + ": it could not be written"), std::string::npos) << log;
}

// SIGKILL cannot be caught, so no clean-up code runs and the half-written temporary stays on disk.
// The return is there for the signature.
long KilledHalfway(int fd, const void* data, unsigned long size) {
  long n = static_cast<long>(::write(fd, data, size / 2));
  (void)n;
  raise(SIGKILL);
  return -1;
}

TEST_F(IniFiles, TemporariesOfAKilledWriteAreRemovedByTheNextWrite) {
  std::string path = File("score.ini");
  testutil::WriteFile(path, "[good]\r\nbest=100\r\n");
  // The kill takes the whole process with it, so it happens in a child. The parent then looks at
  // the disk as a next run would find it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IniFile ini(path.c_str(), false);
    ini.WriteString("good", "best", "200");
    IniFile_SetWriteFunction(KilledHalfway);
    ini.Write();
    File_AwaitWrites();  // the writer thread is killed in its write
    // Reached only if the kill did not happen; the normal exit then fails the parent's check for a
    // signal. Using _exit keeps the child from running the test program's exit handlers.
    _exit(0);
  }
  int status = 0;
  ASSERT_TRUE(testutil::WaitGuarded(child, &status));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(testutil::ReadFile(path), "[good]\r\nbest=100\r\n") << "never torn";
  ASSERT_EQ(Leftovers().size(), 1u) << "the killed write's temporary";

  // Names that only look alike are not ours to remove.
  testutil::WriteFile(File("score.ini.tmp-kept"), "x");
  // Each of the three decoys misses in its own way: "kept" has a shorter suffix than the six
  // letters of the others, this one belongs to another file, and the last is a folder.
  testutil::WriteFile(File("other.ini.tmp-abcdef"), "x");
  fs::create_directories(File("score.ini.tmp-folder"));

  IniFile ini(path.c_str(), false);
  ini.WriteString("good", "best", "300");
  ini.Write();
  EXPECT_TRUE(ini.last_write_ok());
  EXPECT_EQ(testutil::ReadFile(path), "[good]\r\nbest=300\r\n");
  std::vector<std::string> left = Leftovers();
  // A folder is listed in no particular order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other.ini.tmp-abcdef", "score.ini.tmp-folder", "score.ini.tmp-kept"}));
}

TEST_F(IniFiles, ReadOnlyFolderLeavesTheOldFileWhole) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  std::string path = File("score.ini");
  testutil::WriteFile(path, "[good]\r\nbest=100\r\n");
  IniFile ini(path.c_str(), false);
  ini.WriteString("good", "best", "200");
  // The folder can still be read and entered, but nothing can be created in it, so the write fails
  // at making its temporary and not at writing data.
  chmod(save_.c_str(), 0500);
  std::string log;
  Console_SetCapture(&log);
  ini.Write();
  // The message may come from the writer thread, so the write has to be over before the log is
  // detached and read.
  File_AwaitWrites();
  Console_SetCapture(nullptr);
  chmod(save_.c_str(), 0700);
  EXPECT_NE(log.find("Could not save file " + path + ": the temporary file could not be made"), std::string::npos)
      << log;
  EXPECT_EQ(testutil::ReadFile(path), "[good]\r\nbest=100\r\n");
}

// An atomic write puts a new file in the place of the old one, so the mode must be carried over on
// purpose. The write takes any text, not just INI text, as the contents here show.
TEST_F(IniFiles, AtomicWriteKeepsTheFileMode) {
  std::string path = File("m.ini");
  testutil::WriteFile(path, "x");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(IniFile_WriteFileAtomic(path, "new"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(testutil::ReadFile(path), "new");
  EXPECT_TRUE(Leftovers().empty());
}

// A relative name is looked up in the save area first and in the program folder only if it is not
// there. The program's file thus supplies the starting values, and writing never changes it.
TEST_F(IniFiles, RelativeNamesReadSaveAreaFirstAndWriteThere) {
  testutil::WriteFile(program_.File("s.ini"), "[a]\nk=program\n");
  {
    IniFile ini("s.ini", false);
    EXPECT_STREQ(ini.ReadString("a", "k", ""), "program");
  }
  testutil::WriteFile(File("s.ini"), "[a]\nk=save\n");
  {
    IniFile ini("s.ini", false);
    EXPECT_STREQ(ini.ReadString("a", "k", ""), "save");
    ini.WriteString("a", "k", "written");
    ini.Write();
  }
  EXPECT_EQ(testutil::ReadFile(File("s.ini")), "[a]\r\nk=written\r\n");
  EXPECT_EQ(testutil::ReadFile(program_.File("s.ini")), "[a]\nk=program\n");
}

// A disk that cannot take the save (a file-size limit stands in for a full
// disk, in a child so that the limit binds no one else): the write reports
// it, the file keeps its old values and so does an open in the same run, as
// the next run would find them. A flush that failed leaves the changes to be
// written by the close.
TEST_F(IniFiles, AFullDiskIsReportedAndTheOpenAfterItReadsTheFile) {
  const std::string path = File("score.ini");
  testutil::WriteFile(path, "[a]\r\nk=old\r\n");
  // With 200 characters the text is well past the 64-byte limit set below, so the write cannot
  // fit.
  const std::string long_value(200, 'n');
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Parent and child both make this call, so the group exists whichever of them runs first.
    setpgid(0, 0);
    // The default action of this signal would kill the child at the limit. Ignored, it lets the
    // write return an error, as a full disk would.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again later
    // without privileges.
    const rlim_t roomy = limit.rlim_cur;
    limit.rlim_cur = 64;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
    // A failed expectation in the child would not reach the parent, so each finding sets one bit
    // of the exit status: 1, 2, 4 or 8. The statuses 98 and 99 for a limit that could not be set
    // lie outside the 0 to 15 these bits can form.
    int code = 0;
    {
      IniFile ini("score.ini", false);
      ini.WriteString("a", "k", long_value.c_str());
      ini.Write();
      if (ini.last_write_ok()) code |= 1;
    }
    {
      IniFile again("score.ini", false);
      if (std::string(again.ReadString("a", "k", "")) != "old") code |= 2;
    }
    {
      IniFile ini("score.ini", false);
      ini.WriteString("a", "k", long_value.c_str());
      ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
      // Both must hold after a failed flush: the failure is reported, and the object stays changed
      // so that the write below has something to do.
      if (ini.last_write_ok() || !ini.dirty()) code |= 4;
      limit.rlim_cur = roomy;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(98);
      ini.Write();
      if (!ini.last_write_ok()) code |= 8;
    }
    _exit(code);
  }
  setpgid(child, child);
  int status = 0;
  const bool ended = testutil::WaitGuarded(child, &status);
  // A child that hung or died by a signal gives -1, which has all bits set, so the bit checks fail
  // along with the range check.
  const int code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_EQ(code & 1, 0) << "the failed save was taken as written";
  EXPECT_EQ(code & 2, 0) << "the open after the failed save read values the file does not hold";
  EXPECT_EQ(code & 4, 0) << "the failed flush was taken as written";
  EXPECT_EQ(code & 8, 0) << "the close after the failed flush did not write";
  EXPECT_TRUE(code >= 0 && code < 16) << "the child could not set its limit, or hung: " << code;
  // Only the last write, made with the old limit back, can have put the long value here.
  EXPECT_EQ(testutil::ReadFile(path), "[a]\r\nk=" + long_value + "\r\n");
  EXPECT_TRUE(Leftovers().empty());
}

// Where a name from a script is written, and which names are refused.
TEST_F(IniFiles, NamesStayInsideTheSaveAreaOrTheProgramFolder) {
  testutil::TempDir elsewhere;
  // Backslashes count as separators, and dots are resolved in the name itself, so
  // "./a/../dots.ini" works without a folder a. "a/../../escape.ini" climbs one level past the top
  // and is refused. An absolute name inside the program folder is written to the save area under
  // its relative part.
  const struct {
    std::string name;
    std::string written;  // relative to the save area; empty: refused
  } cases[] = {
      {"plain.ini", "plain.ini"},
      {"sub\\back.ini", "sub/back.ini"},
      {"./a/../dots.ini", "dots.ini"},
      {"sub//twice.ini", "sub/twice.ini"},
      {program_.File("prog.ini"), "prog.ini"},
      {program_.File("x/../progdots.ini"), "progdots.ini"},
      {File("abs.ini"), "abs.ini"},
      {"../escape.ini", ""},
      {"a/../../escape.ini", ""},
      {elsewhere.File("outside.ini"), ""},
      {program_.File("../outside.ini"), ""},
      {"", ""},
      {".", ""},
  };
  for (const auto& c : cases) {
    IniFile ini(c.name.c_str(), false);
    // Changing values in memory works under a refused name too; the refusal shows only when the
    // object is written.
    ASSERT_TRUE(ini.WriteString("a", "k", "v")) << c.name;
    ini.Write();
    EXPECT_EQ(ini.last_write_ok(), !c.written.empty()) << c.name;
    if (!c.written.empty()) {
      EXPECT_EQ(testutil::ReadFile(File(c.written)), "[a]\r\nk=v\r\n") << c.name;
      // Opening the same name again must lead to the file just written, so reading and writing
      // have to resolve names alike.
      IniFile back(c.name.c_str(), false);
      EXPECT_STREQ(back.ReadString("a", "k", "missing"), "v") << c.name;
    }
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  // This is where "../escape.ini" would have landed, one level above the save area.
  EXPECT_FALSE(fs::exists(data_home_.File("escape.ini")));
  EXPECT_FALSE(fs::exists(program_.File("prog.ini"))) << "writes go to the save area";

  // A file outside both folders is never read, even when it exists.
  testutil::WriteFile(elsewhere.File("secret.ini"), "[a]\nk=secret\n");
  IniFile outside(elsewhere.File("secret.ini").c_str(), false);
  EXPECT_STREQ(outside.ReadString("a", "k", "none"), "none");
}

// Only a regular file of bounded size is read: a FIFO would block the reader,
// a device or a huge file would be read without end.
TEST_F(IniFiles, OnlyBoundedRegularFilesAreRead) {
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
  // that did not guard against it would hang the test.
  ASSERT_EQ(mkfifo(File("fifo.ini").c_str(), 0600), 0);
  fs::create_directories(File("folder.ini"));
  {
    FILE* f = std::fopen(File("huge.ini").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[a]\nk=huge\n", f);
    std::fclose(f);
    // One byte over 16 MiB is refused, while limit.ini below, at exactly 16 MiB, is still read, so
    // the bound is inclusive.
    ASSERT_EQ(truncate(File("huge.ini").c_str(), (16 << 20) + 1), 0);  // sparse: costs no disk
  }
  testutil::WriteFile(File("target.ini"), "[a]\nk=target\n");
  // The link leads to a regular file in the same folder that can be read by its own name, so what
  // is refused here is the link itself.
  fs::create_symlink(File("target.ini"), File("link.ini"));
  testutil::WriteFile(File("limit.ini"), "[a]\nk=limit\n");
  ASSERT_EQ(truncate(File("limit.ini").c_str(), 16 << 20), 0);

  const struct {
    const char* name;
    const char* expect;
  } cases[] = {
      {"fifo.ini", "none"},   {"folder.ini", "none"},  {"huge.ini", "none"},    {"link.ini", "none"},
      {"limit.ini", "limit"}, {"target.ini", "target"}, {"/dev/zero", "none"},
  };
  for (const auto& c : cases) {
    IniFile ini(c.name, false);
    EXPECT_STREQ(ini.ReadString("a", "k", "none"), c.expect) << c.name;
  }
}

}  // namespace
