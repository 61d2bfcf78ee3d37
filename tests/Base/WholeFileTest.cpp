#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/WholeFile.h"
#include "TestUtil.h"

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

}  // namespace
