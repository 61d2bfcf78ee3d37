/*
 * Checks how a name given by a game becomes a path on disk. A name is first mapped into the save
 * or program folder, or refused with an empty string; reading then looks for an existing file in
 * both folders, and writing makes the folders it needs. Names picked by the user are the
 * exception, held in two lists that let a path outside both folders through. The last cases split
 * names as plain text, without a disk.
 */
#include "File/FileLocations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileArea.h"
#include "Room/GlobalBuiltins.h"

namespace {

class FileLocations : public FileAreaTest {};

TEST_F(FileLocations, NamesMapIntoBothFoldersOrNowhere) {
  // The absolute names below are built from this folder, which already ends in a slash; wd +
  // "\\score.ini" therefore also covers a doubled separator.
  const std::string wd = GlobalBuiltins_WorkingDirectory();
  ASSERT_EQ(wd, program_);
  struct Case {
    std::string name;
    std::string relative;  // "-" when refused
  } cases[] = {
      {"score.ini", "score.ini"},
      {"sub\\a.txt", "sub/a.txt"},
      {"sub/./b//c.txt", "sub/b/c.txt"},
      {wd + "\\score.ini", "score.ini"},
      {wd + "sub\\d.txt", "sub/d.txt"},
      {save_ + "s.txt", "s.txt"},
      {"a/../b.txt", "b.txt"},
      {"..", "-"},
      {"../x.txt", "-"},
      {"sub/../../x.txt", "-"},
      {"..\\x.txt", "-"},
      {wd + "..\\outside.txt", "-"},
      {root_.path() + "/prog2/x.txt", "-"},  // a sibling sharing the folder's text
      {"/etc/passwd", "-"},
      {"", "-"},
      {".", "-"},
      {wd, "-"},  // the folder itself names no file
  };
  for (const Case& c : cases) {
    // Both mappings must agree on each name and differ only in the folder put in front. Climbing
    // is judged on the resolved path: "a/../b.txt" stays inside, "sub/../../x.txt" does not.
    bool refused = c.relative == "-";
    EXPECT_EQ(File_SavePath(c.name.c_str()), refused ? "" : save_ + c.relative) << c.name;
    EXPECT_EQ(File_ProgramPath(c.name.c_str()), refused ? "" : program_ + c.relative) << c.name;
  }
  EXPECT_EQ(File_SavePath(nullptr), "");
  EXPECT_EQ(File_SavePath(std::string(5000, 'a').c_str()), "");
}

TEST_F(FileLocations, PickedNamesMapToThemselvesInTheirOwnListOnly) {
  File_AddOpenedName("/elsewhere/Opened.txt");
  File_AddSavedName("/elsewhere/Saved.txt");
  EXPECT_EQ(File_ProgramPath("/elsewhere/Opened.txt"), "/elsewhere/Opened.txt");
  // The list is matched without regard to case or slash direction, but the result is the name as
  // asked for, with its slashes turned, not the spelling in the list.
  EXPECT_EQ(File_ProgramPath("\\ELSEWHERE\\opened.TXT"), "/ELSEWHERE/opened.TXT");
  EXPECT_EQ(File_SavePath("/elsewhere/Opened.txt"), "");
  EXPECT_EQ(File_SavePath("/elsewhere/Saved.txt"), "/elsewhere/Saved.txt");
  EXPECT_EQ(File_ProgramPath("/elsewhere/Saved.txt"), "");
  EXPECT_EQ(File_ProgramPath("/elsewhere/Other.txt"), "");
}

TEST_F(FileLocations, ReadsLookInTheSaveAreaFirstAndRetryWithoutCase) {
  Put(program_ + "Data/Level1.TXT", "program");
  Put(program_ + "both.txt", "program");
  Put(save_ + "both.txt", "save");
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"data/level1.txt", program_ + "Data/Level1.TXT"},
      {"DATA\\LEVEL1.txt", program_ + "Data/Level1.TXT"},
      {"both.txt", save_ + "both.txt"},
      {"BOTH.TXT", save_ + "both.txt"},
      {"missing.txt", ""},
      {"../prog/both.txt", ""},
  };
  // Where the case differs, the path returned has the spelling found on disk. BOTH.TXT gives the
  // save folder's file, so the folder order holds for the retry too.
  for (const Case& c : cases) EXPECT_EQ(File_ReadPath(c.name), c.path) << c.name;
  EXPECT_TRUE(File_Exists("data/LEVEL1.txt"));
  EXPECT_FALSE(File_ExistsInSaveArea("data/level1.txt"));
  EXPECT_TRUE(File_ExistsInSaveArea("Both.txt"));
  // A folder is not a file.
  EXPECT_FALSE(File_Exists("Data"));
}

TEST_F(FileLocations, FoldersAreMadeWithTheirParents) {
  // The path goes in by pointer because the call strips the trailing slash from the caller's
  // string.
  std::string path = save_ + "a/b/c/";
  EXPECT_TRUE(Support_CreateDirectory(&path));
  EXPECT_EQ(path, save_ + "a/b/c");
  EXPECT_TRUE(Support_DirectoryExists(path));
  EXPECT_FALSE(Support_FileExists(path));
  // Only the parents are made; the last part is taken as a file name and left alone.
  EXPECT_TRUE(File_CreateDirectoryFor(save_ + "x/y/file.txt"));
  EXPECT_TRUE(Support_DirectoryExists(save_ + "x/y"));
  EXPECT_FALSE(Support_DirectoryExists(save_ + "x/y/file.txt"));
  Put(save_ + "plain", "f");
  // A plain file stands where the parent folder would have to be, so creation fails.
  std::string under_file = save_ + "plain/sub";
  EXPECT_FALSE(Support_CreateDirectory(&under_file));
  std::string empty;
  EXPECT_FALSE(Support_CreateDirectory(&empty));
}

TEST(FileNames, Split) {
  struct Case {
    const char* name;
    const char* path;
    const char* file;
    const char* drive;
    const char* ext;
  } cases[] = {
      {"a\\b/c", "a", "b/c", "", ""},
      {"file.txt", "", "file.txt", "", ".txt"},
      {"a/b", "a", "b", "", ""},
      {"C:\\game\\x.tar.gz", "C:\\game", "x.tar.gz", "C:", ".gz"},
      {"/abs", "", "abs", "", ""},
      {"dir.d/name", "dir.d", "name", "", ""},
      {"", "", "", "", ""},
  };
  // A backslash wins over a slash as the split point: "a\\b/c" gives "a" and "b/c". The slash
  // counts only when there is no backslash. The extension runs from the last dot of the file part,
  // so the dot in "dir.d/name" gives none.
  for (const Case& c : cases) {
    EXPECT_EQ(Support_FilenamePath(c.name), c.path) << c.name;
    EXPECT_EQ(Support_FilenameName(c.name), c.file) << c.name;
    EXPECT_EQ(Support_FilenameDrive(c.name), c.drive) << c.name;
    EXPECT_EQ(Support_FilenameExt(c.name), c.ext) << c.name;
  }
}

}  // namespace
