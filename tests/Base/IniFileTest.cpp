#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/IniFile.h"
#include "Code/Console.h"
#include "Runner/CommandLine.h"
#include "Runner/Paths.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

namespace {

struct Lookup {
  const char* section;
  const char* key;
  const char* expected;  // null: not found
};

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Lookup> lookups;
};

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

TEST(IniParse, NoSectionWhenNoHeader) {
  IniFile ini;
  ini.LoadFromString("k=v\nj=w\n");
  EXPECT_TRUE(ini.sections().empty());
}

TEST(IniWrite, ReversedOrderAndDuplicatesKept) {
  IniFile ini;
  ini.LoadFromString("[a]\r\nk1=1\r\nk2=2\r\n[b]\r\nx=9\r\n[a]\r\nz=3\r\n");
  EXPECT_EQ(ini.Write(), "[a]\r\nz=3\r\n[b]\r\nx=9\r\n[a]\r\nk2=2\r\nk1=1\r\n");
}

TEST(IniWrite, WriteStringDeleteAndReadInt) {
  IniFile ini;
  EXPECT_TRUE(ini.WriteString("s", "k", "1"));
  EXPECT_TRUE(ini.WriteString("s", "j", "2"));
  EXPECT_TRUE(ini.WriteString("t", "k", "3"));
  EXPECT_TRUE(ini.WriteString("s", "k", "4"));
  EXPECT_FALSE(ini.WriteString(nullptr, "k", "1"));
  EXPECT_FALSE(ini.WriteString("s", nullptr, "1"));
  EXPECT_EQ(ini.Write(), "[t]\r\nk=3\r\n[s]\r\nj=2\r\nk=4\r\n");
  EXPECT_FALSE(ini.dirty());
  EXPECT_TRUE(ini.DeleteKey("s", "j"));
  EXPECT_TRUE(ini.dirty());
  EXPECT_FALSE(ini.DeleteKey("s", "j"));
  EXPECT_FALSE(ini.DeleteKey("none", "k"));
  EXPECT_TRUE(ini.DeleteSection("t"));
  EXPECT_FALSE(ini.DeleteSection("t"));
  EXPECT_EQ(ini.Write(), "[s]\r\nk=4\r\n");
  EXPECT_EQ(ini.ReadInt("s", "k", -1), 4);
  EXPECT_EQ(ini.ReadInt("s", "missing", -1), -1);
}

TEST(IniReadInt, PlainDecimalsLikeAtol) {
  IniFile ini;
  ini.LoadFromString("[s]\na=12abc\nb=-7\nc=0x10\nd=1e5\ne=99999999999\nf=x\n");
  struct Case {
    const char* key;
    int32_t expected;
  } cases[] = {{"a", 12}, {"b", -7}, {"c", 0}, {"d", 1}, {"e", INT32_MAX}, {"f", 0}, {"missing", -1}};
  for (const Case& c : cases) EXPECT_EQ(ini.ReadInt("s", c.key, -1), c.expected) << c.key;
}

TEST(IniWrite, ValuesTheReaderWouldCutSurviveARoundTrip) {
  const char* values[] = {"a#b",  "a;b",   "trail ", " lead", "\ttab\t", "'q",   "\"dq",
                          "",     "x\"y #", "both ; ok ", "it's # ok", "a = b", "[x]", "plain value"};
  IniFile ini;
  int n = 0;
  for (const char* v : values) ini.WriteString("s", ("k" + std::to_string(n++)).c_str(), v);
  std::string text = ini.Write();
  IniFile back;
  back.LoadFromString(text.c_str());
  n = 0;
  for (const char* v : values) {
    const char* got = back.ReadString("s", ("k" + std::to_string(n++)).c_str(), nullptr);
    ASSERT_NE(got, nullptr) << '"' << v << "\" in\n" << text;
    EXPECT_STREQ(got, v) << text;
  }
}

TEST(IniWrite, ValuesNeedingNoQuotesAreWrittenAsTheyAre) {
  IniFile ini;
  ini.WriteString("s", "k", "plain value 'with' \"quotes\" inside");
  EXPECT_EQ(ini.Write(), "[s]\r\nk=plain value 'with' \"quotes\" inside\r\n");
}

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

// ---------------------------------------------------------------------------

class IniFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    IniFile_SetIO({});
    IniFile_SetWriteFunction(nullptr);
  }
  void TearDown() override {
    IniFile_SetWriteFunction(nullptr);
    chmod(dir_.path().c_str(), 0700);
  }
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      std::string n = e.path().filename().string();
      if (n.find(".tmp-") != std::string::npos) names.push_back(n);
    }
    return names;
  }
  testutil::TempDir dir_;
};

TEST_F(IniFiles, FlushCommandWritesAtOnceWithoutASection) {
  std::string path = dir_.File("score.ini");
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

TEST_F(IniFiles, MissingFileReadsDefaultsAndWritesNewFile) {
  std::string path = dir_.File("sub/dir/new.ini");
  IniFile ini(path.c_str(), false);
  EXPECT_FALSE(ini.Parse());
  EXPECT_STREQ(ini.ReadString("a", "k", "def"), "def");
  ini.WriteString("a", "k", "v");
  ini.Write();
  EXPECT_TRUE(ini.last_write_ok());
  EXPECT_EQ(testutil::ReadFile(path), "[a]\r\nk=v\r\n");
}

TEST_F(IniFiles, OnlyARegularFileIsRead) {
  // A device would be read without end; a folder is no file.
  for (const std::string& name : {std::string("/dev/zero"), dir_.path()}) {
    IniFile ini(name.c_str(), false);
    EXPECT_FALSE(ini.Parse()) << name;
  }
  std::string path = dir_.File("plain.ini");
  testutil::WriteFile(path, "[a]\nk=1\n");
  IniFile ini(path.c_str(), false);
  EXPECT_EQ(ini.ReadInt("a", "k", 0), 1);
}

TEST_F(IniFiles, UnchangedObjectWritesNothing) {
  std::string path = dir_.File("same.ini");
  testutil::WriteFile(path, "[a]\nk=1\n");
  IniFile ini(path.c_str(), false);
  EXPECT_EQ(ini.Write(), "[a]\r\nk=1\r\n");
  EXPECT_EQ(testutil::ReadFile(path), "[a]\nk=1\n");
}

TEST_F(IniFiles, LoggedConstructorShowsContents) {
  std::string path = dir_.File("options.ini");
  testutil::WriteFile(path, "[DEFAULT]\nDebug=1\n");
  std::string captured;
  Console_SetCapture(&captured);
  IniFile ini(path.c_str(), true);
  Console_SetCapture(nullptr);
  EXPECT_NE(captured.find(path + " file contents: [DEFAULT]\nDebug=1\n\n"), std::string::npos)
      << captured;
  EXPECT_EQ(ini.ReadInt("DEFAULT", "Debug", 0), 1);
}

long FailHalfway(int fd, const void* data, unsigned long size) {
  if (size > 4) {
    long n = static_cast<long>(::write(fd, data, size / 2));
    (void)n;
  }
  errno = ENOSPC;
  return -1;
}

TEST_F(IniFiles, FailedWriteLeavesTheOldFileWhole) {
  std::string path = dir_.File("score.ini");
  testutil::WriteFile(path, "[good]\r\nbest=100\r\n");
  IniFile ini(path.c_str(), false);
  ini.WriteString("good", "best", "a much longer value that would be cut in half");
  IniFile_SetWriteFunction(FailHalfway);
  ini.Write();
  EXPECT_FALSE(ini.last_write_ok());
  EXPECT_EQ(testutil::ReadFile(path), "[good]\r\nbest=100\r\n");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IniFiles, ReadOnlyFolderLeavesTheOldFileWhole) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  std::string path = dir_.File("score.ini");
  testutil::WriteFile(path, "[good]\r\nbest=100\r\n");
  IniFile ini(path.c_str(), false);
  ini.WriteString("good", "best", "200");
  chmod(dir_.path().c_str(), 0500);
  ini.Write();
  chmod(dir_.path().c_str(), 0700);
  EXPECT_FALSE(ini.last_write_ok());
  EXPECT_EQ(testutil::ReadFile(path), "[good]\r\nbest=100\r\n");
}

TEST_F(IniFiles, AtomicWriteKeepsTheFileMode) {
  std::string path = dir_.File("m.ini");
  testutil::WriteFile(path, "x");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(IniFile_WriteFileAtomic(path, "new"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(testutil::ReadFile(path), "new");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IniFiles, RelativeNamesReadSaveAreaFirstAndWriteThere) {
  testutil::TempDir data_home;
  std::string old = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  bool had = std::getenv("XDG_DATA_HOME") != nullptr;
  setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
  Runner_ResetFlags();
  Runner_SetGameFile(dir_.File("data.win"));
  Paths_Reset();
  Paths_SetGameIdentity("G", false);

  testutil::WriteFile(dir_.File("s.ini"), "[a]\nk=program\n");
  {
    IniFile ini("s.ini", false);
    EXPECT_STREQ(ini.ReadString("a", "k", ""), "program");
  }
  fs::create_directories(data_home.File("G"));
  testutil::WriteFile(data_home.File("G/s.ini"), "[a]\nk=save\n");
  {
    IniFile ini("s.ini", false);
    EXPECT_STREQ(ini.ReadString("a", "k", ""), "save");
    ini.WriteString("a", "k", "written");
    ini.Write();
  }
  EXPECT_EQ(testutil::ReadFile(data_home.File("G/s.ini")), "[a]\r\nk=written\r\n");
  EXPECT_EQ(testutil::ReadFile(dir_.File("s.ini")), "[a]\nk=program\n");
  {
    IniFile ini("../escape.ini", false);
    ini.WriteString("a", "k", "v");
    ini.Write();
    EXPECT_FALSE(ini.last_write_ok());
    EXPECT_FALSE(fs::exists(data_home.File("escape.ini")));
  }

  if (had) {
    setenv("XDG_DATA_HOME", old.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  Runner_ResetFlags();
  Paths_Reset();
}

}  // namespace
