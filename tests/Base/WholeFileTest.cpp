#include <gtest/gtest.h>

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

TEST(WholeFile, RefusesWhatIsNoRegularFile) {
  testutil::TempDir dir;
  for (const std::string& name : {std::string("/dev/zero"), dir.path(), dir.File("absent")}) {
    std::string s = "old";
    EXPECT_FALSE(File_ReadWhole(name, SIZE_MAX, &s)) << name;
    EXPECT_EQ(s, "") << name;
  }
}

}  // namespace
