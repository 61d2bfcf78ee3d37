/*
 * Checks writing and loading whole files, and the in-memory file that reads are made from. The
 * FileData cases work on real folders supplied by the fixture: writes must land in the save
 * folder, and a failed write must leave the old contents in place. The MemFileReads cases touch no
 * disk; they build a MemFile from literal bytes and follow its position through seeks and reads,
 * including positions outside the data.
 */
#include "File/FileData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "Base/IniFile.h"
#include "FileArea.h"

namespace {

class FileData : public FileAreaTest {};

// A literal converts to std::string only up to its first NUL, so a test needing a NUL must pass a
// sized string.
MemFile Mem(const std::string& bytes, bool text = false) {
  return MemFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), text);
}

TEST_F(FileData, WritesLandInTheSaveAreaWithTheirFolders) {
  // The length 3 carries the NUL in the middle. The name read back differs from this one in case
  // and slashes.
  ASSERT_TRUE(File_Write("sub\\dir\\f.bin", "a\0b", 3));
  EXPECT_EQ(testutil::ReadFile(save_ + "sub/dir/f.bin"), std::string("a\0b", 3));
  std::vector<uint8_t> back;
  ASSERT_TRUE(File_LoadFromSaveArea("SUB/dir/F.bin", &back));
  EXPECT_EQ(std::string(back.begin(), back.end()), std::string("a\0b", 3));
  EXPECT_FALSE(File_Load("sub/dir/f.bin", &back));  // not in the program folder
  EXPECT_FALSE(File_Write("../escape.bin", "x", 1));
  EXPECT_FALSE(File_Write("/tmp/escape.bin", "x", 1));
  struct stat st;
  EXPECT_NE(stat((root_.path() + "/data/escape.bin").c_str(), &st), 0);
}

// A write that fails part-way keeps the old file whole.
long FailingWrite(int, const void*, unsigned long size) { return size > 1 ? 1 : -1; }

TEST_F(FileData, AFailedWriteKeepsTheOldFile) {
  ASSERT_TRUE(File_Write("keep.txt", "old contents", 12));
  // Each call accepts one byte until a single byte is left, so a caller that retries with the rest
  // is told 11 of the 12 bytes went out and then gets -1.
  IniFile_SetWriteFunction(FailingWrite);
  EXPECT_FALSE(File_Write("keep.txt", "new contents", 12));
  IniFile_SetWriteFunction(nullptr);
  EXPECT_EQ(testutil::ReadFile(save_ + "keep.txt"), "old contents");
}

TEST_F(FileData, MemFileOpensFromEitherFolder) {
  Put(program_ + "p.txt", "\xEF\xBB\xBFhi");
  Put(save_ + "s.txt", "save");
  std::unique_ptr<MemFile> text(MemFile_Open("p.txt", "rt"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Tell(), 3);
  std::unique_ptr<MemFile> binary(MemFile_Open("p.txt", "rb"));
  EXPECT_EQ(binary->Tell(), 0);
  std::unique_ptr<MemFile> save(MemFile_Open("s.txt", "r"));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->size(), 4);
  EXPECT_EQ(MemFile_Open("none.txt", "r"), nullptr);
}

TEST(MemFileReads, StayInsideTheData) {
  MemFile empty = Mem("");
  EXPECT_TRUE(empty.Eof());
  MemFile bom = Mem("\xEF\xBB\xBF", true);
  EXPECT_EQ(bom.Tell(), 3);
  EXPECT_TRUE(bom.Eof());
  EXPECT_EQ(Mem("\xEF\xBB\xBF").Tell(), 0);

  MemFile f = Mem("ab\ncd");
  // Origin 2 counts back from the end: 5 - 1 = 4, the 'd'. The read after it returns 255 but still
  // moves on, from 5 to 6.
  EXPECT_EQ(f.Seek(1, 2), 0);
  EXPECT_EQ(f.ReadChar(), 'd');
  EXPECT_EQ(f.ReadChar(), 255);
  EXPECT_EQ(f.Tell(), 6);
  EXPECT_TRUE(f.Eof());
  EXPECT_TRUE(f.Eoln());
  f.Seek(2, 0);
  EXPECT_TRUE(f.Eoln());
  f.Seek(-10, 0);
  EXPECT_EQ(f.ReadChar(), 255);  // before the data
  char buf[8] = {};
  f.Seek(-2, 0);
  EXPECT_EQ(f.Read(buf, 1, 4), 0);
  f.Seek(3, 0);
  // Asks for 8 bytes with 2 left and gets 2: the result counts bytes, not items as fread does.
  EXPECT_EQ(f.Read(buf, 2, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "cd");
  EXPECT_EQ(f.Read(buf, 1, 1), 0);
  f.Seek(INT32_MAX, 0);
  f.Seek(INT32_MAX, 1);  // no overflow
  EXPECT_TRUE(f.Eof());
}

TEST(MemFileReads, RealsEndAtTheNumberOrTheData) {
  struct Case {
    const char* text;
    double value;
    int32_t taken;
    int32_t position;
  } cases[] = {
      {"  12.5e1x", 125, 6, 8},
      {"12", 12, 2, 2},             // runs to the end of the data
      {"-3.25", -3.25, 5, 5},
      {"1e", 1, 1, 1},              // an exponent without digits is not part of it
      {"0x1F", 0, 1, 1},            // no hexadecimal
      {"inf", 0, 0, 0},
      {" \n\t.5 ", 0.5, 2, 5},
      {"   ", 0, 0, 3},
      {"+", 0, 0, 0},
  };
  for (const Case& c : cases) {
    MemFile f = Mem(c.text);
    // Starting at -1 shows that 0 is stored even when no number is found. The count leaves out
    // leading blanks while the position includes them: "  12.5e1x" takes 6 and stops at 8.
    double v = -1;
    EXPECT_EQ(f.ReadReal(&v), c.taken) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(f.Tell(), c.position) << c.text;
  }
}

}  // namespace
