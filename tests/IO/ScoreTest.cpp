/*
 * Checks the ten-place score table: sorted insertion, names, clearing, and the trip through
 * hiscore.dat. The table is shared state that outlives a test, so each test first calls Score_Init
 * or Score_Reset. Places count from 1. The file tests save with Score_SaveAtEnd, disturb the
 * table, then read it back with Score_LoadAtStart.
 */
#include "IO/Score.h"

#include <gtest/gtest.h>

#include <sstream>

#include "FileArea.h"
#include "File/FileData.h"

namespace {

std::vector<int32_t> Values() {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= kScoreEntries; ++i) v.push_back(Score_GetValue(i));
  return v;
}

TEST(Score, AddKeepsOrderAndPutsTiesBelow) {
  Score_Init();
  Score_Add("zero", 0);
  EXPECT_FALSE(Score_Changed());  // beats nothing
  Score_Add("a", 50);
  Score_Add("b", 70);
  Score_Add("c", 50);
  EXPECT_EQ(Values(), (std::vector<int32_t>{70, 50, 50, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_STREQ(Score_GetName(2), "a");
  EXPECT_STREQ(Score_GetName(3), "c");
  EXPECT_EQ(Score_LastInsertion(), 3);
  EXPECT_TRUE(Score_Changed());
  // A score added without a name keeps a null name, which differs from the "<nobody>" of a vacant
  // place.
  Score_Add(nullptr, 1);
  EXPECT_EQ(Score_GetName(4), nullptr);  // no name
  EXPECT_STREQ(Score_GetName(5), "<nobody>");
  // Scores 100 to 119 push out all earlier ones, leaving 119 down to 110.
  for (int32_t i = 0; i < 20; ++i) Score_Add("x", 100 + i);
  EXPECT_EQ(Score_GetValue(1), 119);
  EXPECT_EQ(Score_GetValue(10), 110);
  // Outside the table.
  EXPECT_EQ(Score_GetValue(0), 0);
  EXPECT_EQ(Score_GetValue(11), 0);
  EXPECT_EQ(Score_GetName(-1), nullptr);
  // Place 11 is ignored. Unlike Score_Add, setting an entry with a null name stores an empty
  // string.
  Score_SetEntry(11, "y", 5);
  Score_SetEntry(1, nullptr, 7);
  EXPECT_STREQ(Score_GetName(1), "");
}

TEST(Score, ClearGivesTheNobodyNameWithoutMarkingAChange) {
  Score_Reset();
  Score_SetNobodyName("nobody!");
  Score_Clear();
  EXPECT_STREQ(Score_GetName(7), "nobody!");
  Score_SetNobodyName(nullptr);
  Score_Clear();
  EXPECT_STREQ(Score_GetName(7), "");
  EXPECT_FALSE(Score_Changed());
}

class ScoreFile : public FileAreaTest {};

TEST_F(ScoreFile, WritesAndReadsBackWithTheLayoutPythonReads) {
  Score_Init();
  // Length, name bytes and score all contain byte 10, so line-based reading or newline translation
  // would show.
  Score_Add("\n\n\n\n\n\n\n\n\n\n", 10);  // a line feed as length and value
  Score_Add("ünï", -3);  // beats nothing
  Score_Add("ünï", 5);
  Score_Add(nullptr, 2000000000);
  Score_SaveAtEnd();
  EXPECT_FALSE(Score_Changed());
  std::string path = save_ + "hiscore.dat";
  std::string dump = testutil::RunCommand(
      "/usr/bin/python3 -c 'import sys,struct; d=open(sys.argv[1],\"rb\").read(); assert d[:4]==b\"HISC\"; "
      "assert struct.unpack(\"<I\",d[4:8])[0]==len(d); p=8\n"
      "for i in range(10):\n"
      " n=struct.unpack(\"<I\",d[p:p+4])[0]; nm=d[p+4:p+4+n]; v=struct.unpack(\"<i\",d[p+4+n:p+8+n])[0]; p+=8+n\n"
      " print(nm.hex(), v)\n"
      "assert p==len(d)' " + testutil::ShellQuote(path));
  std::ostringstream expected;
  // A null name is written with length 0, hence the blank before the number, and comes back as
  // null.
  expected << " 2000000000\n" << "0a0a0a0a0a0a0a0a0a0a" << " 10\n";
  expected << "c3bc6ec3af 5\n";
  for (int i = 0; i < 7; ++i) expected << "3c6e6f626f64793e 0\n";
  EXPECT_EQ(dump, expected.str());

  Score_Clear();
  Score_LoadAtStart();
  EXPECT_EQ(Score_GetValue(1), 2000000000);
  EXPECT_EQ(Score_GetName(1), nullptr);
  EXPECT_STREQ(Score_GetName(2), "\n\n\n\n\n\n\n\n\n\n");
  EXPECT_STREQ(Score_GetName(3), "ünï");
  EXPECT_EQ(Score_GetValue(3), 5);
  EXPECT_STREQ(Score_GetName(10), "<nobody>");
}

// Clearing does not mark a change, so the second save leaves the file as it was.
TEST_F(ScoreFile, ClearingAloneKeepsTheFile) {
  Score_Init();
  Score_Add("kept", 42);
  Score_SaveAtEnd();
  Score_LoadAtStart();
  Score_Clear();
  Score_SaveAtEnd();
  Score_Init();
  Score_LoadAtStart();
  EXPECT_STREQ(Score_GetName(1), "kept");
}

TEST_F(ScoreFile, DamagedFilesKeepWhatTheyCannotSupply) {
  Score_Init();
  for (int32_t i = 1; i <= 10; ++i) Score_Add("n", i * 10);
  std::vector<uint8_t> good = Score_Serialise();
  // Returns a copy with n written at offset at, low byte first.
  auto with_length = [](std::vector<uint8_t> d, uint32_t at, uint32_t n) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(n >> (8 * i));
    return d;
  };
  // Each entry takes 4 + 1 + 4 = 9 bytes after an 8-byte header. The cut keeps 8 + 18 + 3 = 29
  // bytes, ending inside the third entry's name length.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 8 + 9 * 2 + 3);
  // The header's length is set to 29 too, so the damage is met in the entry and not in the length
  // check.
  cut[4] = static_cast<uint8_t>(cut.size());
  cut[5] = cut[6] = cut[7] = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int32_t entries_read;  // from the file; the rest keep the initial table
  } cases[] = {
      {"whole", good, 10},
      {"empty", {}, 0},
      {"foreign magic", std::vector<uint8_t>{'H', 'I', 'S', 'X', 8, 0, 0, 0}, 0},
      {"length past the data", with_length(good, 4, static_cast<uint32_t>(good.size() + 1)), 0},
      {"cut in the third entry", cut, 2},
      {"overlong name", with_length(good, 8 + 9, 257), 1},
      {"huge name length", with_length(good, 8, 0xFFFFFFFFu), 0},
  };
  for (const Case& c : cases) {
    File_WriteFullPath(save_ + "hiscore.dat", c.data.data(), c.data.size());
    Score_Init();
    Score_LoadAtStart();
    for (int32_t i = 1; i <= kScoreEntries; ++i) {
      bool from_file = i <= c.entries_read;
      // Scores 10 to 100 were added, so place 1 holds 100 and place i holds 110 - 10 * i.
      EXPECT_EQ(Score_GetValue(i), from_file ? 110 - i * 10 : 0) << c.what << " entry " << i;
      EXPECT_STREQ(Score_GetName(i), from_file ? "n" : "<nobody>") << c.what << " entry " << i;
    }
    EXPECT_FALSE(Score_Changed()) << c.what;
  }
}

}  // namespace
