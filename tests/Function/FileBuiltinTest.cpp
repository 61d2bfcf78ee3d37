/*
 * Drives the file, name, program, ini, registry and JSON built-ins by name and checks their
 * effects from outside, by reading the disk directly or letting Python parse what was written. Two
 * folders matter throughout: program_ holds the files that come with the game and is only read by
 * the built-ins, while save_ takes their writes and is looked at as well when reading. Handles,
 * the open ini, the registry and the map and list tables are process state, so a test may rely on
 * slot numbers starting afresh, and Restart drops that state to prove that values come back from
 * disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FileBuiltinArea.h"
#include "BuiltinCall.h"
#include "Base/Console.h"
#include "Base/WholeFile.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_File.h"
#include "Runner/ProcessState.h"
#include "Support/DataStructures.h"

namespace builtintest {
namespace {

namespace fs = std::filesystem;

// Saved and Python go around the built-ins, so a mistake shared by a writing and a reading routine
// cannot hide itself.
class FileBuiltins : public FileBuiltinArea {
 protected:
  // A fresh process state over the same folders.
  void Restart() {
    // The reset comes first because the game file, working directory, identity and registered
    // families set below belong to the state it drops. The files on disk stay.
    Runner_ResetProcessState();
    Runner_SetGameFile(program_ + "data.win");
    SetWorkingDirectory(program_ + "data.win");
    Paths_SetGameIdentity("Game", false);
    PrepareBuiltins();
  }
  std::string Saved(const std::string& name) { return testutil::ReadFile(save_ + name); }
  std::string Python(const std::string& program) {
    // The program passes through a shell, so it is quoted as one word. The output keeps the
    // newline of print, which is why the expected texts end in "\n".
    return testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(program));
  }
};

// ---- Registration -------------------------------------------------------------------------------

TEST_F(FileBuiltins, TheFamilyRegistersInItsOrderWithItsCounts) {
  // Each pair is a name and its argument count. The order counts as well, so a new routine has to
  // be entered here at the place where it is registered.
  ExpectRegisteredInOrder({
      {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
      {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
      {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
      {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
      {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
      {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1},
      {"file_open_read", 1}, {"file_open_write", 1}, {"file_open_append", 1}, {"file_close", 0},
      {"file_read_string", 0}, {"file_read_real", 0}, {"file_readln", 0}, {"file_eof", 0},
      {"file_write_string", 1}, {"file_write_real", 1}, {"file_writeln", 0}, {"file_exists", 1},
      {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1},
      {"directory_create", 1}, {"file_find_first", 2}, {"file_find_next", 0}, {"file_find_close", 0},
      {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1}, {"filename_dir", 1},
      {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2}, {"execute_program", 3},
      {"execute_shell", 2}, {"parameter_count", 0}, {"parameter_string", 1},
      {"environment_get_variable", 1}, {"registry_write_string", 2}, {"registry_write_real", 2},
      {"registry_read_string", 1}, {"registry_read_real", 1}, {"registry_exists", 1},
      {"registry_write_string_ext", 3}, {"registry_write_real_ext", 3}, {"registry_read_string_ext", 2},
      {"registry_read_real_ext", 2}, {"registry_exists_ext", 2}, {"registry_set_root", 1},
      {"ini_open_from_string", 1}, {"ini_open", 1}, {"ini_close", 0}, {"ini_read_string", 3},
      {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3}, {"ini_key_exists", 2},
      {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1},
      {"http_post_string", 2}, {"http_get", 1}, {"json_encode", 1}, {"json_decode", 1}});
}

// ---- Names from scripts stay in the save area ---------------------------------------------------

TEST_F(FileBuiltins, NoNameMakesAFileOutsideTheSaveArea) {
  // An absolute path inside the test's own root, so a file made there would turn up in the walk
  // below.
  const std::string outside = root_.path() + "/outside/x";
  const std::vector<std::string> names = {"../../x",  "/etc/x",         "..\\..\\x", "C:\\x",
                                          "a\\b.txt", outside,          "sub/../../../z",
                                          "",         "../prog/evil.txt", program_ + "../w"};
  // /etc lies outside the folder walked below, so it is compared with its state before the test;
  // the machine may already have such a file.
  const bool etc_existed = fs::exists("/etc/x");
  const std::string cwd = root_.path() + "/cwd";
  // The process moves into an empty folder under the root. A name that was wrongly resolved
  // against the current directory would leave its file there, where the walk finds it.
  fs::create_directories(cwd);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  Put(save_ + "src.txt", "source");
  double b = Real("buffer_create", {R(4), R(0), R(1)});
  for (const std::string& name : names) {
    for (double mode : {1.0, 2.0}) {
      // A refused name gives a handle that is not positive, and there is nothing to write or close
      // then. Refusal is no error here; only a file in the wrong place is.
      double h = Real("file_bin_open", {S(name), R(mode)});
      if (h > 0) {
        Call("file_bin_write_byte", {R(h), R(65)});
        Call("file_bin_close", {R(h)});
      }
    }
    for (const char* open : {"file_text_open_write", "file_text_open_append"}) {
      double h = Real(open, {S(name)});
      if (h > 0) {
        Call("file_text_write_string", {R(h), S("t")});
        Call("file_text_close", {R(h)});
      }
    }
    for (const char* open : {"file_open_write", "file_open_append"}) {
      // The single-file routines take no handle, so the write and the close are called even when
      // the open was refused.
      Call(open, {S(name)});
      Call("file_write_string", {S("s")});
      Call("file_close", {});
    }
    // Made anew for each name, because a rename that succeeds takes it away.
    Put(save_ + "ren.txt", "r");
    Call("file_rename", {S("ren.txt"), S(name)});
    Call("file_copy", {S("src.txt"), S(name)});
    Call("directory_create", {S(name)});
    Call("buffer_save", {R(b), S(name)});
    Call("buffer_save_ext", {R(b), S(name), R(0), R(2)});
    Call("ini_open", {S(name)});
    // A changed entry is needed, since closing an unchanged ini writes no file.
    Call("ini_write_real", {S("s"), S("k"), R(1)});
    Call("ini_close", {});
  }
  // The old folder comes back before the checks, so a failure in them cannot leave later tests in
  // a folder that goes away.
  ASSERT_EQ(chdir(old_cwd), 0);
  std::vector<std::string> stray;
  for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
    std::string path = entry.path().string();
    // Excuses only the folders themselves: those leading to the save area, the program folder and
    // the current directory made above. The walk still enters them, so a file inside is reported.
    // Iterator paths have no final slash, hence the added one.
    if (entry.is_directory() && (save_.rfind(path + "/", 0) == 0 || path + "/" == program_ || path == cwd)) continue;
    if (path.rfind(save_, 0) == 0) continue;
    if (path == program_ + "data.win") continue;
    stray.push_back(path);
  }
  EXPECT_TRUE(stray.empty()) << ::testing::PrintToString(stray);
  EXPECT_EQ(fs::exists("/etc/x"), etc_existed);
  // The names that stay inside did make their files.
  EXPECT_TRUE(fs::exists(save_ + "a/b.txt"));
}

// ---- Binary files ---------------------------------------------------------------------------------

TEST_F(FileBuiltins, BinaryFilesWriteReadSeekAndRewrite) {
  // Mode 1 starts a new file and also makes the missing folder d; the first handle of a fresh
  // process is 1.
  double h = Real("file_bin_open", {S("d/bin.dat"), R(1)});
  ASSERT_EQ(h, 1);
  // A value is rounded to a whole number and its low byte is kept: 255.6 becomes 256 and so 0, -1
  // becomes 255, and 65.4 becomes 65.
  for (double v : {1.0, 255.0, 256.0, 255.6, -1.0, 65.4}) Call("file_bin_write_byte", {R(h), R(v)});
  Call("file_bin_close", {R(h)});
  // The length is given because the data holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(Saved("d/bin.dat"), std::string("\x01\xff\x00\x00\xff\x41", 6));

  h = Real("file_bin_open", {S("d/bin.dat"), R(0)});
  EXPECT_EQ(Real("file_bin_size", {R(h)}), 6);
  // Positions count from 0, so 4 is the fifth byte, 255. Reading it moves the position to 5, the
  // next read takes the last byte, and the one after that is past the end.
  Call("file_bin_seek", {R(h), R(4)});
  EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 255);
  EXPECT_EQ(Real("file_bin_position", {R(h)}), 5);
  EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 65);
  CallResult end = Call("file_bin_read_byte", {R(h)});
  EXPECT_EQ(end.message, "Error reading byte.");
  Call("file_bin_write_byte", {R(h), R(9)});  // read-only handle: nothing written
  Call("file_bin_close", {R(h)});
  EXPECT_EQ(Saved("d/bin.dat").size(), 6u);

  // Mode 2 keeps the contents and allows both reading and writing on one handle.
  h = Real("file_bin_open", {S("d/bin.dat"), R(2)});
  Call("file_bin_seek", {R(h), R(1)});
  Call("file_bin_write_byte", {R(h), R(7)});
  Call("file_bin_seek", {R(h), R(0)});
  EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 1);
  EXPECT_EQ(Real("file_bin_read_byte", {R(h)}), 7);
  // Rewriting empties the file and returns to its start. The two reads had left the position at 2,
  // yet the next byte becomes the only one in the file.
  Call("file_bin_rewrite", {R(h)});
  EXPECT_EQ(Real("file_bin_size", {R(h)}), 0);
  Call("file_bin_write_byte", {R(h), R(3)});
  Call("file_bin_close", {R(h)});
  EXPECT_EQ(Saved("d/bin.dat"), "\x03");
}

// Binary and text files have separate tables of 31 slots, so both openings in the loop give the
// same number i.
TEST_F(FileBuiltins, HandlesRunOutAtThirtyOneAndBadHandlesAreReported) {
  for (int i = 1; i <= 31; ++i) {
    EXPECT_EQ(Real("file_bin_open", {S("f" + std::to_string(i)), R(1)}), i);
    EXPECT_EQ(Real("file_text_open_from_string", {S("x")}), i);
  }
  CallResult bin = Call("file_bin_open", {S("f32"), R(1)});
  EXPECT_EQ(bin.real, -1);
  EXPECT_EQ(bin.message, "Cannot open another file (maximum exceeded).");
  // The file f1 exists, so only the full table can be the reason for the failure.
  CallResult text = Call("file_text_open_read", {S("f1")});
  EXPECT_EQ(text.real, -1);
  EXPECT_EQ(text.message, "Cannot open another file (maximum exceeded).");
  Call("file_bin_close", {R(7)});
  // The freed slot is used again, with its old number.
  EXPECT_EQ(Real("file_bin_open", {S("again"), R(1)}), 7);
  // Every text slot is taken at this point, so these fail because they are out of range and not
  // because a slot is empty. 1e30 does not even fit an integer.
  for (double bad : {0.0, 32.0, -1.0, 1e30}) {
    EXPECT_EQ(Call("file_bin_size", {R(bad)}).message, "File is not opened.") << bad;
    EXPECT_EQ(Call("file_bin_close", {R(bad)}).message, "Trying to close unopened file.") << bad;
    EXPECT_EQ(Call("file_text_close", {R(bad)}).message, "Trying to close unexisting text file.") << bad;
    EXPECT_EQ(Call("file_text_readln", {R(bad)}).message, "File is not opened for reading.") << bad;
  }
  // Text handle 3 is open, but on a string, which can only be read.
  EXPECT_EQ(Call("file_text_write_string", {R(3), S("x")}).message, "File not opened for writing.");
}

TEST_F(FileBuiltins, ModeTwoContinuesAProgramFolderFileAsASaveAreaCopy) {
  Put(program_ + "p.dat", "abc");
  // The file exists only in the program folder, so its contents are carried into the save area
  // first. Writing starts at position 0: "abc" becomes "Xbc" in the copy.
  double h = Real("file_bin_open", {S("p.dat"), R(2)});
  Call("file_bin_write_byte", {R(h), R('X')});
  EXPECT_EQ(Real("file_bin_close", {R(h)}), 0);
  EXPECT_EQ(testutil::ReadFile(program_ + "p.dat"), "abc");
  EXPECT_EQ(Saved("p.dat"), "Xbc");
  // With no such file in either folder, mode 2 starts an empty one and makes its folder.
  h = Real("file_bin_open", {S("new/n.dat"), R(2)});
  Call("file_bin_write_byte", {R(h), R('n')});
  Call("file_bin_close", {R(h)});
  EXPECT_EQ(Saved("new/n.dat"), "n");
}

// ---- Text files -----------------------------------------------------------------------------------

TEST_F(FileBuiltins, TextReadsStopAtLineEndsAndGiveNothingAtTheEnd) {
  Put(save_ + "t.txt", "ab\r\nc");
  // A string read stops before the "\r" and stays there, so a second one gives the empty text.
  // Only file_text_readln passes the line end, and it returns what it passed.
  double h = Real("file_text_open_read", {S("t.txt")});
  EXPECT_EQ(Text("file_text_read_string", {R(h)}), "ab");
  EXPECT_EQ(Real("file_text_eoln", {R(h)}), 1);
  EXPECT_EQ(Text("file_text_read_string", {R(h)}), "");
  EXPECT_EQ(Text("file_text_readln", {R(h)}), "\r\n");
  EXPECT_EQ(Text("file_text_read_string", {R(h)}), "c");
  EXPECT_EQ(Real("file_text_eof", {R(h)}), 1);
  // At the end a read gives the empty text: no end marker byte enters the data.
  EXPECT_EQ(Text("file_text_read_string", {R(h)}), "");
  EXPECT_EQ(Text("file_text_readln", {R(h)}), "");
  Call("file_text_close", {R(h)});

  // The number read skips leading blanks and stops at the first character that cannot belong to
  // it: 12.5e1 is 125, and the blank after it is left for the next read.
  h = Real("file_text_open_from_string", {S("  12.5e1 x 7")});
  EXPECT_EQ(Real("file_text_read_real", {R(h)}), 125);
  EXPECT_EQ(Text("file_text_read_string", {R(h)}), " x 7");
  // Opening needs a string; the number 3 is not turned into the text "3".
  EXPECT_EQ(Call("file_text_open_from_string", {R(3)}).real, -1);
  EXPECT_EQ(Real("file_text_open_read", {S("missing.txt")}), -1);
}

TEST_F(FileBuiltins, TextWritesHaveCrLfLineEndsAndTheirNumberForms) {
  // A lone "\n" inside a string is written as "\r\n" too. Reals take six significant digits and a
  // blank after them, so 1234567 becomes "1.23457e+06 ".
  double h = Real("file_text_open_write", {S("w/out.txt")});
  Call("file_text_write_string", {R(h), S("a\nb")});
  Call("file_text_writeln", {R(h)});
  Call("file_text_write_real", {R(h), R(0.1)});
  Call("file_text_write_real", {R(h), R(1234567)});
  Call("file_text_write_string", {R(h), R(5)});  // not a string: nothing
  Call("file_text_close", {R(h)});
  EXPECT_EQ(Saved("w/out.txt"), "a\r\nb\r\n0.1 1.23457e+06 ");

  Put(program_ + "log.txt", "old\r\n");
  // Appending also continues a copy: the old text goes to the save area with the new text after
  // it, and the program folder keeps its own file.
  h = Real("file_text_open_append", {S("log.txt")});
  Call("file_text_write_string", {R(h), S("new")});
  Call("file_text_close", {R(h)});
  EXPECT_EQ(Saved("log.txt"), "old\r\nnew");
  EXPECT_EQ(testutil::ReadFile(program_ + "log.txt"), "old\r\n");
}

TEST_F(FileBuiltins, AByteOrderMarkIsSkippedByTextReadsOnly) {
  // A hex escape runs on as long as hex digits follow. The text after the mark may start with h,
  // but a letter from a to f would need a split literal.
  Put(save_ + "bom.txt", "\xEF\xBB\xBFhi");
  double t = Real("file_text_open_read", {S("bom.txt")});
  EXPECT_EQ(Text("file_text_read_string", {R(t)}), "hi");
  double b = Real("file_bin_open", {S("bom.txt"), R(0)});
  EXPECT_EQ(Real("file_bin_read_byte", {R(b)}), 0xEF);
}

TEST_F(FileBuiltins, TheSingleFileWritesAndReadsInTheSaveArea) {
  // This family has one file at a time and no handle. Its reals are ten characters wide with four
  // decimals, so 0.1 gets four blanks in front, unlike the form of file_text_write_real.
  Call("file_open_write", {S("single.txt")});
  Call("file_write_real", {R(0.1)});
  Call("file_writeln", {});
  Call("file_write_string", {S("last")});
  Call("file_close", {});
  EXPECT_EQ(Saved("single.txt"), "    0.1000\r\nlast");
  Call("file_open_read", {S("single.txt")});
  EXPECT_EQ(Real("file_read_real", {}), 0.1);
  // The "\r\n" on disk comes back as "\n" here, while file_text_readln returns both characters.
  EXPECT_EQ(Text("file_readln", {}), "\n");
  EXPECT_EQ(Real("file_eof", {}), 0);
  // The last line without a line end comes back whole.
  EXPECT_EQ(Text("file_read_string", {}), "last");
  EXPECT_EQ(Real("file_eof", {}), 1);
  Call("file_close", {});
  // After the close neither direction is open, and each reports its own message.
  EXPECT_EQ(Call("file_read_string", {}).message, "File not opened for reading.");
  EXPECT_EQ(Call("file_write_string", {S("x")}).message, "File not opened for writing.");
}

// ---- File system and names ----------------------------------------------------------------------------

TEST_F(FileBuiltins, ChangesTouchOnlyTheSaveArea) {
  // p.txt can be seen and copied from the program folder but not deleted or renamed there. Success
  // is not one value for the family: file_copy gives 0 and -1 on failure, while file_rename and
  // file_delete give 1 and 0 on failure.
  Put(program_ + "p.txt", "p");
  Put(save_ + "s.txt", "s");
  EXPECT_EQ(Real("file_exists", {S("p.txt")}), 1);
  EXPECT_EQ(Real("file_delete", {S("p.txt")}), 0);
  EXPECT_EQ(Real("file_rename", {S("p.txt"), S("q.txt")}), 0);
  EXPECT_TRUE(fs::exists(program_ + "p.txt"));
  EXPECT_EQ(Real("file_copy", {S("p.txt"), S("copy.txt")}), 0);
  EXPECT_EQ(Saved("copy.txt"), "p");
  // Copying does not make a missing folder, unlike opening a file for writing.
  EXPECT_EQ(Real("file_copy", {S("p.txt"), S("nofolder/copy.txt")}), -1);
  EXPECT_EQ(Real("file_copy", {S("missing"), S("c2.txt")}), -1);
  EXPECT_EQ(Real("file_rename", {S("s.txt"), S("t.txt")}), 1);
  EXPECT_EQ(Saved("t.txt"), "s");
  EXPECT_EQ(Real("file_delete", {S("t.txt")}), 1);
  EXPECT_EQ(Real("file_exists", {S("t.txt")}), 0);
  Call("directory_create", {S("made/deep")});
  EXPECT_TRUE(fs::is_directory(save_ + "made/deep"));
  EXPECT_EQ(Real("directory_exists", {S("made")}), 1);
  EXPECT_EQ(Real("directory_exists", {S("copy.txt")}), 0);
}

TEST_F(FileBuiltins, FindListsBothFoldersOnceByAttributes) {
  // a.txt lies in both folders and must be listed once; b.TXT checks that the pattern ignores
  // case.
  Put(save_ + "a.txt", "");
  Put(save_ + ".h.txt", "");
  Put(program_ + "a.txt", "");
  Put(program_ + "b.TXT", "");
  fs::create_directories(save_ + "d.txt");
  // Collects until the empty name that marks the end, then closes the search. The names are sorted
  // because their order is not part of what is tested.
  auto list = [&](double attributes) {
    std::vector<std::string> names;
    for (std::string n = Text("file_find_first", {S("*.txt"), R(attributes)}); !n.empty();
         n = Text("file_find_next", {}))
      names.push_back(n);
    Call("file_find_close", {});
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(list(0), (std::vector<std::string>{".h.txt", "a.txt", "b.TXT"}));
  // 16 adds folders to the plain files, while 2 below narrows the list to hidden files, those
  // whose name starts with a dot.
  EXPECT_EQ(list(16), (std::vector<std::string>{".h.txt", "a.txt", "b.TXT", "d.txt"}));
  EXPECT_EQ(list(2), (std::vector<std::string>{".h.txt"}));
  EXPECT_EQ(Text("file_find_next", {}), "");
  EXPECT_EQ(Text("file_find_first", {S("../*"), R(16)}), "");
}

TEST_F(FileBuiltins, FileNamesSplitAndChangeTheirExtension) {
  // Both separators are understood, and the folder comes back without its final one.
  struct Case {
    const char* routine;
    const char* text;
    const char* want;
  } cases[] = {
      {"filename_name", "C:\\a\\b.txt", "b.txt"},   {"filename_path", "C:\\a\\b.txt", "C:\\a"},
      {"filename_dir", "C:\\a\\b.txt", "C:\\a"},    {"filename_drive", "C:\\a\\b.txt", "C:"},
      {"filename_ext", "C:\\a\\b.txt", ".txt"},     {"filename_dir", "a/b/c", "a/b"},
      {"filename_ext", "noext", ""},                {"filename_name", "plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.routine, {S(c.text)}), c.want) << c.routine << " " << c.text;
  EXPECT_EQ(Text("filename_change_ext", {S("a.txt"), S(".png")}), "a.png");
  EXPECT_EQ(Text("filename_change_ext", {S("a"), S(".png")}), "a..png");
  EXPECT_EQ(Text("filename_change_ext", {S("dir.old\\file"), S(".png")}), "dir.png");
  EXPECT_EQ(Text("filename_change_ext", {R(1), S(".png")}), "");
}

TEST_F(FileBuiltins, ArgumentTextsSplitAsCommandLines) {
  // Backslashes matter only before a quote: two of them give one backslash and let the quote open
  // a group, one makes the quote plain text, and elsewhere they stay. A doubled quote inside a
  // quoted part stands for one quote, and "" alone is an empty argument. Shell characters are
  // ordinary text.
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"  a  b ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\\"b c\" d", {"a\\b c", "d"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\b", {"a\\b"}},
      {"\"x\"\"y\"", {"x\"y"}},
      {"\"\"", {""}},
      {"$(touch x); `id` 'q'", {"$(touch", "x);", "`id`", "'q'"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Execute_SplitArguments(c.text), c.want) << c.text;
}

TEST_F(FileBuiltins, ExecuteProgramHandsOverExactlyTheArguments) {
  const std::string out = root_.path() + "/argv.json";
  const std::string script = root_.path() + "/show.py";
  // The program writes the arguments it received to a file as JSON, so they can be compared one by
  // one, even empty ones.
  testutil::WriteFile(script, "import sys, json\nopen(sys.argv[1], 'w').write(json.dumps(sys.argv[2:]))\n");
  // The two paths stand unquoted, so the test's root folder must have no blanks in its name.
  const std::string args = script + " " + out +
                           " \"it's; $(touch " + root_.path() + "/pwned)\" a;b \\\"q\\\" `x` \"\"";
  // The result is read on the next line, so with 1 as the last argument the call must return only
  // after the program has ended.
  EXPECT_EQ(Real("execute_program", {S("/usr/bin/python3"), S(args), R(1)}), 0);
  EXPECT_EQ(Python("import json;print(json.load(open('" + out + "')))"),
            "[\"it's; $(touch " + root_.path() + "/pwned)\", 'a;b', '\"q\"', '`x`', '']\n");
  // A shell in between would have run the touch command and left this file.
  EXPECT_FALSE(fs::exists(root_.path() + "/pwned"));
  EXPECT_EQ(Real("execute_program", {S("no-such-program-here"), S(""), R(1)}), -1);
  EXPECT_EQ(Real("execute_shell", {S("-x"), S("")}), -1);
}

TEST_F(FileBuiltins, ParametersAndEnvironment) {
  // The texts are arrays because argv takes pointers to characters that may be changed.
  char a0[] = "/bin/game";
  char a1[] = "-x";
  char* argv[] = {a0, a1};
  Support_SetParameters(2, argv);
  // The program's own name counts as parameter 0, so index 2 is the first one past the end.
  EXPECT_EQ(Real("parameter_count", {}), 2);
  EXPECT_EQ(Text("parameter_string", {R(0)}), "/bin/game");
  EXPECT_EQ(Text("parameter_string", {R(2)}), "");
  EXPECT_EQ(Text("parameter_string", {R(-1)}), "");
  setenv("F24_Mixed_Case", "v1", 1);
  EXPECT_EQ(Text("environment_get_variable", {S("F24_Mixed_Case")}), "v1");
  // Case may differ, but the whole name has to match: the shorter F24_MIXED finds nothing.
  EXPECT_EQ(Text("environment_get_variable", {S("f24_mixed_case")}), "v1");
  EXPECT_EQ(Text("environment_get_variable", {S("F24_MIXED")}), "");
  unsetenv("F24_Mixed_Case");
}

// ---- Ini and registry --------------------------------------------------------------------------------

TEST_F(FileBuiltins, IniWritesReadBackByPythonAndByAFreshProcessState) {
  // New sections and entries go to the front, so the text comes out in reverse order of writing:
  // player before scores, and time before best. Reals get six decimals.
  Call("ini_open", {S("score.ini")});
  Call("ini_write_real", {S("scores"), S("best"), R(1)});
  Call("ini_write_real", {S("scores"), S("time"), R(-12.25)});
  Call("ini_write_string", {S("player"), S("name"), S("Ann # 1")});
  EXPECT_EQ(Text("ini_read_string", {S("scores"), S("best"), S("")}), "1.000000");
  std::string text = Text("ini_close", {});
  EXPECT_EQ(text, Saved("score.ini"));
  EXPECT_EQ(text, "[player]\r\nname=\"Ann # 1\"\r\n[scores]\r\ntime=-12.250000\r\nbest=1.000000\r\n");
  // Python keeps the quotes around the name as part of the value, so they are stripped before the
  // comparison.
  EXPECT_EQ(Python("import configparser\n"
                   "c = configparser.ConfigParser(interpolation=None)\n"
                   "c.read('" + save_ + "score.ini')\n"
                   "print(float(c['scores']['best']), float(c['scores']['time']), c['player']['name'].strip('\"'))"),
            "1.0 -12.25 Ann # 1\n");

  // From here on the values can only come from the file, as the ini held in memory is gone.
  Restart();
  Call("ini_open", {S("score.ini")});
  // Calls the C++ function directly; the default 9 must not appear, because the entry exists.
  EXPECT_EQ(F_IniReadReal("scores", "best", 9), 1);
  EXPECT_EQ(Real("ini_read_real", {S("scores"), S("time"), R(0)}), -12.25);
  EXPECT_EQ(Text("ini_read_string", {S("player"), S("name"), S("")}), "Ann # 1");
  EXPECT_EQ(Real("ini_read_real", {S("scores"), S("none"), R(5)}), 5);
  Call("ini_close", {});
}

// A room's start opens the settings file by the game's folder and closes it
// unchanged: ini_close gives back the text as it would be written (sections and
// entries in reverse order, "\r\n" line ends), and the file is neither written
// nor queued for writing.
TEST_F(FileBuiltins, IniOpenedAndClosedUnchangedWritesNothing) {
  const std::string original = "[b]\nk=1\nj=two words ; note\n[a]\nx = 2\n";
  Put(save_ + "score.ini", original);
  struct stat before;
  ASSERT_EQ(stat((save_ + "score.ini").c_str(), &before), 0);
  for (int round = 0; round < 2; ++round) {
    // The path names the program folder and mixes both separators, yet it has to find the file in
    // the save area.
    Call("ini_open", {S(program_ + "\\score.ini")});
    EXPECT_EQ(Text("ini_read_string", {S("b"), S("j"), S("")}), "two words");
    EXPECT_EQ(Text("ini_close", {}), "[a]\r\nx=2\r\n[b]\r\nj=two words\r\nk=1\r\n") << round;
    EXPECT_FALSE(File_WritesPending()) << round;
  }
  struct stat after;
  ASSERT_EQ(stat((save_ + "score.ini").c_str(), &after), 0);
  // Writing a new file and renaming it over the old one would change the inode, and writing in
  // place would change the time. Both are compared because the text alone would not show a rewrite
  // with equal contents.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Saved("score.ini"), original);
}

TEST_F(FileBuiltins, IniErrorsAndTheTextForm) {
  // No ini is open yet: reading and changing have separate messages, and closing gives the empty
  // text without one.
  EXPECT_EQ(Call("ini_read_string", {S("a"), S("b"), S("c")}).message, "Trying to read from undefined INI file");
  EXPECT_EQ(Call("ini_key_delete", {S("a"), S("b")}).message, "Trying to change undefined INI file");
  EXPECT_EQ(Text("ini_close", {}), "");
  CallResult bad = Call("ini_open", {R(1)});
  EXPECT_TRUE(bad.fatal);
  EXPECT_EQ(bad.message, "invalid parameter");
  Call("ini_open_from_string", {S("[s]\nk=abc\nn=2.5\n")});
  EXPECT_EQ(Real("ini_read_real", {S("s"), S("k"), R(7)}), 0);  // not a number: 0, not the default
  EXPECT_EQ(Real("ini_read_real", {S("s"), S("n"), R(7)}), 2.5);
  // A wrong argument type reports an error, but the result is still a string, so a script gets the
  // kind it expects.
  CallResult wrong = Call("ini_read_string", {S("s"), S("k"), R(1)});
  EXPECT_EQ(wrong.message, "ini_read_string wrong type of arguments");
  EXPECT_EQ(wrong.kind, VALUE_STRING);
  EXPECT_EQ(Call("ini_write_real", {S("s"), S("k"), S("1")}).message, "Wrong argument types for ini_write_real");
  EXPECT_EQ(Real("ini_key_exists", {S("s"), S("n")}), 1);
  EXPECT_EQ(Real("ini_section_exists", {S("t")}), 0);
  Call("ini_key_delete", {S("s"), S("k")});
  EXPECT_EQ(Real("ini_key_exists", {S("s"), S("k")}), 0);
  Call("ini_section_delete", {S("s")});
  EXPECT_EQ(Real("ini_section_exists", {S("s")}), 0);
}

TEST_F(FileBuiltins, TheRegistryIgnoresCaseAndKeepsItsFileInTheSaveArea) {
  // A name keeps the spelling it was written with, and lookups ignore case. Reals are stored as
  // text with six decimals, so 2.5 can be read as a number or as "2.500000".
  Call("registry_write_string", {S("Key"), S("text")});
  Call("registry_write_real", {S("Num"), R(2.5)});
  EXPECT_EQ(Text("registry_read_string", {S("KEY")}), "text");
  EXPECT_EQ(Text("registry_read_string", {S("num")}), "2.500000");
  EXPECT_EQ(Real("registry_read_real", {S("NUM")}), 2.5);
  EXPECT_EQ(Real("registry_exists", {S("kEy")}), 1);
  EXPECT_EQ(Real("registry_exists", {S("other")}), 0);
  EXPECT_EQ(Text("registry_read_string", {S("other")}), "");
  EXPECT_EQ(Text("registry_read_string_ext", {S("Key"), S("x")}), "");
  // Puts the values on disk now; Python would otherwise open a file that may not hold them yet.
  Registry_Flush();
  EXPECT_EQ(Python("import json;print(sorted(json.load(open('" + save_ + "registry.json')).items()))"),
            "[('Key', 'text'), ('Num', '2.500000')]\n");
  Restart();
  EXPECT_EQ(Text("registry_read_string", {S("key")}), "text");
}

// ---- JSON ----------------------------------------------------------------------------------------------

TEST_F(FileBuiltins, JsonDecodesIntoMapsAndLists) {
  const std::string text = Python(
      "import json;print(json.dumps({'a': [1, 2.5, None, {'b': 'c'}], 'n': None, 't': True, "
      "'big': 3000000000, 's': 'x\\\"y\\n', 'e': {}}))");
  int32_t id = static_cast<int32_t>(Real("json_decode", {S(text)}));
  ASSERT_GE(id, 0);
  CDS_Map* map = DS_Maps().Get(id);
  ASSERT_NE(map, nullptr);
  // Gives null for a missing key, so a missing entry can be told from one holding 0. The key is
  // only needed for the search and is freed before returning.
  auto get = [](CDS_Map* m, const char* key) {
    GameValue k = Value_String(key);
    MapEntry* e = m->Find(&k);
    Value_Free(&k);
    return e ? &e->value : nullptr;
  };
  // A null member of an object leaves no entry, whereas a null inside an array has to keep its
  // place and becomes 0.
  EXPECT_EQ(get(map, "n"), nullptr);
  EXPECT_EQ(get(map, "t")->real, 1);
  EXPECT_EQ(get(map, "big")->real, 3000000000.0);
  EXPECT_STREQ(get(map, "s")->Text(), "x\"y\n");
  GameValue* a = get(map, "a");
  // A nested structure is stored as a real holding its table index, and a flag in kind tells
  // whether that is the map or the list table.
  ASSERT_TRUE(a->kind & VALUE_DS_LIST_FLAG);
  CDS_List* list = DS_Lists().Get(static_cast<int32_t>(a->real));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 4);
  EXPECT_EQ(list->Get(1)->real, 2.5);
  EXPECT_EQ(list->Get(2)->real, 0);  // null in an array
  ASSERT_TRUE(list->Get(3)->kind & VALUE_DS_MAP_FLAG);
  EXPECT_LT(list->Get(3)->real, id);  // nested structures take their slots first
  EXPECT_STREQ(get(DS_Maps().Get(static_cast<int32_t>(list->Get(3)->real)), "b")->Text(), "c");
}

TEST_F(FileBuiltins, JsonTextThatIsNotAnObjectBecomesTheDefaultString) {
  // Each text here comes back whole as one string under "default". The fifth would add keys of its
  // own if it were pasted between quotes into a JSON object, which the check for a size of 1 would
  // notice. A real argument becomes text with two decimals.
  struct Case {
    GameValue arg;
    std::string want;
  } cases[] = {
      {S("42"), "42"},
      {S(""), ""},
      {R(3.14159), "3.14"},
      {S("{ not json }"), "{ not json }"},
      {S("a\", \"x\": {\"y\":1}, \"z\": \""), "a\", \"x\": {\"y\":1}, \"z\": \""},
      {S("{\"a\":1} trailing"), "{\"a\":1} trailing"},
  };
  for (Case& c : cases) {
    int32_t id = static_cast<int32_t>(Real("json_decode", {c.arg}));
    CDS_Map* map = DS_Maps().Get(id);
    ASSERT_NE(map, nullptr) << c.want;
    EXPECT_EQ(map->Size(), 1) << c.want;
    GameValue k = Value_String("default");
    ASSERT_NE(map->Find(&k), nullptr) << c.want;
    EXPECT_EQ(map->Find(&k)->value.Text(), c.want);
    Value_Free(&k);
  }
  // An array is valid JSON without names, so it also goes under "default", but as a list.
  int32_t id = static_cast<int32_t>(Real("json_decode", {S(" [1, 2] ")}));
  GameValue k = Value_String("default");
  GameValue* v = &DS_Maps().Get(id)->Find(&k)->value;
  Value_Free(&k);
  ASSERT_TRUE(v->kind & VALUE_DS_LIST_FLAG);
  EXPECT_EQ(DS_Lists().Get(static_cast<int32_t>(v->real))->Size(), 2);
}

TEST_F(FileBuiltins, JsonEncodingsParseWithPython) {
  // The input has a quote, a slash, a control character, a negative fraction and empty structures,
  // and Python must read the same values from the encoded text.
  int32_t id = static_cast<int32_t>(
      Real("json_decode", {S("{\"a\": [1, \"two\", {\"k\": -0.5}], \"s\": \"q\\\"/\\u0001\", \"e\": {}, \"l\": []}")}));
  std::string text = Text("json_encode", {R(id)});
  EXPECT_NE(text.find("\"e\": { }"), std::string::npos) << text;
  EXPECT_NE(text.find("1.000000"), std::string::npos) << text;
  testutil::WriteFile(root_.path() + "/enc.json", text);
  EXPECT_EQ(Python("import json;d=json.load(open('" + root_.path() + "/enc.json'));"
                   "print(d['a'][0], d['a'][1], d['a'][2]['k'], repr(d['s']), d['e'], d['l'])"),
            "1.0 two -0.5 'q\"/\\x01' {} []\n");
  // An index that is not in use, above the table or negative, gives the empty text.
  EXPECT_EQ(Text("json_encode", {R(id + 100)}), "");
  EXPECT_EQ(Text("json_encode", {R(-1)}), "");
}

// A map holding `value` under "v"; the map's index.
int32_t MapHolding(const GameValue& value) {
  // The slot is reserved first and then filled by hand, which lets the tests build structures that
  // no JSON text can describe.
  int32_t id = DS_AllocMapSlot();
  DS_Maps().slots[static_cast<size_t>(id)] = new CDS_Map();
  GameValue key = Value_String("v");
  DS_Maps().Get(id)->Add(&key, &value);
  Value_Free(&key);
  return id;
}

// Builds a link by table index; despite the name it makes links to lists as well, depending on the
// flag.
GameValue MapValue(int32_t id, uint32_t flag) {
  GameValue v = Value_Real(id);
  v.kind |= flag;
  return v;
}

TEST_F(FileBuiltins, JsonEncodingRefusesAStructureThatHoldsItself) {
  // A map holding itself, a list holding the map that holds it, and an array
  // whose second cell is the array itself.
  int32_t self = MapHolding(Value_Real(1));
  GameValue self_key = Value_String("self");
  GameValue self_value = MapValue(self, VALUE_DS_MAP_FLAG);
  DS_Maps().Get(self)->Add(&self_key, &self_value);
  Value_Free(&self_key);

  // The list has to exist before outer can hold its index, and only then can the list point back
  // and close the circle.
  int32_t list = DS_AllocListSlot();
  DS_Lists().slots[static_cast<size_t>(list)] = new CDS_List();
  int32_t outer = MapHolding(MapValue(list, VALUE_DS_LIST_FLAG));
  GameValue back = MapValue(outer, VALUE_DS_MAP_FLAG);
  DS_Lists().Get(list)->Add(&back);

  GameValue array{};
  for (int32_t i = 0; i < 2; ++i) {
    GameValue cell = Value_Real(i);
    Value_SetElement(&array, &cell, i);
  }
  GameValue* cell = Value_ElementRef(&array, 1);
  *cell = array;
  // The copied cell is a second holder of the array, so the count is raised by hand to match.
  ++array.arr->refcount;
  int32_t holder = MapHolding(array);

  // One case for each way round: a map in itself, a map and a list in each other, and an array in
  // its own cell.
  for (int32_t id : {self, outer, holder}) {
    CallResult r = Call("json_encode", {R(id)});
    EXPECT_EQ(r.text, "") << id;
    EXPECT_TRUE(r.error) << id;
    EXPECT_NE(r.message.find("holds itself"), std::string::npos) << r.message;
  }
  // The cycles are taken apart before the structures go.
  *cell = Value_Real(0);
  // Pairs with the increment above, now that the cell no longer refers to the array.
  --array.arr->refcount;
  Value_Free(&array);
  DS_Maps().Get(self)->RemoveAll();
  DS_Lists().Get(list)->items[0] = Value_Real(0);
}

TEST_F(FileBuiltins, JsonEncodingRefusesDeepNestingOfMapsAndArrays) {
  // 600 maps, each holding the next under "c".
  int32_t inner = -1;
  // Built from the inside out: each new map takes the previous one, so inner ends as the outermost
  // map with 599 others below it.
  for (int i = 0; i < 600; ++i) {
    int32_t id = static_cast<int32_t>(Real("json_decode", {S("{}")}));
    if (inner >= 0) {
      GameValue key = Value_String("c");
      GameValue link = MapValue(inner, VALUE_DS_MAP_FLAG);
      DS_Maps().Get(id)->Add(&key, &link);
      Value_Free(&key);
    }
    inner = id;
  }
  // Arrays nested 2,000 deep.
  GameValue nested = Value_Real(7);
  // Each round puts the value so far into cell 0 of a new array and gives up its own hold on it,
  // leaving nested as the one to free at the end.
  for (int i = 0; i < 2000; ++i) {
    GameValue outer{};
    Value_SetElement(&outer, &nested, 0);
    Value_Free(&nested);
    nested = outer;
  }
  int32_t arrays = MapHolding(nested);
  Value_Free(&nested);
  // Both are over the limit of 512, once through table indexes and once through arrays held
  // directly, so the depth has to be counted for either kind.
  for (int32_t id : {inner, arrays}) {
    CallResult r = Call("json_encode", {R(id)});
    EXPECT_EQ(r.text, "");
    EXPECT_NE(r.message.find("nested more than 512 deep"), std::string::npos) << r.message;
  }
  // 500 levels still encode, and Python reads them back.
  int32_t shallow = static_cast<int32_t>(Real("json_decode", {S("{}")}));
  GameValue level = Value_Real(7);
  for (int i = 0; i < 500; ++i) {
    GameValue outer{};
    Value_SetElement(&outer, &level, 0);
    Value_Free(&level);
    level = outer;
  }
  GameValue key = Value_String("a");
  DS_Maps().Get(shallow)->Add(&key, &level);
  Value_Free(&key);
  Value_Free(&level);
  testutil::WriteFile(root_.path() + "/deep.json", Text("json_encode", {R(shallow)}));
  // n starts at 1 for the outermost list and grows by one for each list inside, so 500 shows that
  // no level was lost. The 7 reads as 7.0 because reals are encoded with decimals.
  EXPECT_EQ(Python("import json\nd = json.load(open('" + root_.path() + "/deep.json'))['a']\nn = 1\n"
                   "while isinstance(d[0], list):\n    d = d[0]; n += 1\nprint(n, d[0])"),
            "500 7.0\n");
}

TEST_F(FileBuiltins, JsonDecodingKeepsLongWholeNumbersAsReals) {
  // The first three do not fit 64-bit integers; 18446744073709551617 is 2^64 + 1 and would wrap
  // round to 1. 9007199254740993 is 2^53 + 1, which no double can hold, so it becomes the even
  // neighbour 9007199254740992.
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"-123456789012345678901234567890", -123456789012345678901234567890.0},
      {"18446744073709551617", 18446744073709551617.0},
      {"9007199254740993", 9007199254740992.0},
      {"3000000000", 3000000000.0},
      {"1e300", 1e300},
  };
  for (const auto& c : cases) {
    // The same digits appear bare and inside a string, so a change made to long numbers in the raw
    // text would show up in "s".
    int32_t id = static_cast<int32_t>(Real("json_decode", {S(std::string("{\"n\": ") + c.text + ", \"s\": \"" +
                                                              c.text + "\"}")}));
    GameValue key = Value_String("n");
    const MapEntry* n = DS_Maps().Get(id)->Find(&key);
    ASSERT_NE(n, nullptr) << c.text;
    EXPECT_EQ(n->value.Real(), c.expected) << c.text;
    GameValue skey = Value_String("s");
    const MapEntry* text = DS_Maps().Get(id)->Find(&skey);
    ASSERT_NE(text, nullptr) << c.text;
    EXPECT_STREQ(text->value.Text(), c.text) << "a number inside a string stays as written";
    Value_Free(&key);
    Value_Free(&skey);
  }
}

}  // namespace
}  // namespace builtintest
