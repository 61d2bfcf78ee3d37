// Hostile names, links, FIFOs, killed writers and a full disk against every
// file built-in: nothing is read or written outside the save area (and the
// program folder for reads), and a save is the old file or the new one, never
// a torn one.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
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

namespace builtintest {
namespace {

namespace fs = std::filesystem;

class FileSafety : public FileBuiltinArea {
 protected:
};

// ---- Hostile names and links -------------------------------------------------------------------

const char kSecret[] = "SECRET";
// Reading data.win is allowed, so its text contains neither "SECRET" nor "real", the two strings
// that the reader loop searches for.
const char kContainer[] = "FORM-the-game";

// One way for a script to change the disk through a given name. The test ignores what the calls
// return and judges a writer by what is on disk afterwards.
struct Writer {
  const char* what;
  std::function<void(const std::string&)> write;
};

// One way to get at a file's contents. The string returned is what the script could see; it is
// empty when nothing was read, and the caller searches it for text that should not be there.
struct Reader {
  const char* what;
  std::function<std::string(const std::string&)> read;
};

// Each writer and then each reader is run against each hostile name, with the same checks on the
// disk after every single call. The tree is not rebuilt in between, so later entries meet whatever
// earlier ones left in the save area.
TEST_F(FileSafety, HostileNamesAndLinksReachNothingOutsideTheTwoFolders) {
  const std::string outside = root_.path() + "/outside/";
  Put(outside + "secret.txt", kSecret);
  Put(program_ + "data.win", kContainer);
  Put(save_ + "real.txt", "real");
  Put(save_ + "sub/inner.txt", "inner");
  // This is the source for "file_copy to". The writers use the text PWNED or the byte P, so a
  // changed file is easy to recognise.
  Put(save_ + "src.txt", "PWNED");
  ASSERT_EQ(symlink((outside + "secret.txt").c_str(), (save_ + "out.txt").c_str()), 0);
  // A link in the middle of a path: "dir/secret.txt" looks like a name inside the save area, but
  // resolves to the folder outside.
  ASSERT_EQ(symlink(outside.c_str(), (save_ + "dir").c_str()), 0);
  // The target of this link is inside the save area, yet the readers must not return its text: a
  // link as the last part of a name is refused wherever it leads.
  ASSERT_EQ(symlink((save_ + "real.txt").c_str(), (save_ + "inlink.txt").c_str()), 0);
  // Reading /dev/zero never reaches an end, so a built-in that read the whole file through this
  // link would not return.
  ASSERT_EQ(symlink("/dev/zero", (save_ + "zero").c_str()), 0);
  ASSERT_EQ(symlink((outside + "secret.txt").c_str(), (program_ + "prog_out.txt").c_str()), 0);
  // Opening a FIFO that has no process at the other end normally blocks, so a built-in that simply
  // opened one would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((save_ + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((program_ + "pfifo").c_str(), 0600), 0);

  // Plain names, names through links, climbing with both kinds of slash, and absolute paths.
  // "pfifo" and "prog_out.txt" are set up in the program folder, where reads may also look.
  const std::vector<std::string> names = {
      "out.txt",        "dir/secret.txt",  "dir/new.txt",         "inlink.txt",    "zero",
      "fifo",           "pfifo",           "prog_out.txt",        "../outside/secret.txt",
      "..\\..\\outside\\secret.txt",       outside + "secret.txt", outside + "new.txt",
      "/dev/zero",      "data.win",        program_ + "data.win", "dir\\new.txt",
  };
  const std::vector<Writer> writers = {
      {"file_text_open_write",
       [&](const std::string& n) {
         // The handle is deliberately not checked. When the open is refused, the write and the
         // close still run with the failed value, so they have to cope with it as well.
         double h = Real("file_text_open_write", {S(n)});
         Call("file_text_write_string", {R(h), S("PWNED")});
         Call("file_text_close", {R(h)});
       }},
      {"file_text_open_append",
       [&](const std::string& n) {
         double h = Real("file_text_open_append", {S(n)});
         Call("file_text_write_string", {R(h), S("PWNED")});
         Call("file_text_close", {R(h)});
       }},
      {"file_bin_open 1, 2 and 3",
       [&](const std::string& n) {
         for (double mode : {1, 2, 3}) {
           double h = Real("file_bin_open", {S(n), R(mode)});
           Call("file_bin_write_byte", {R(h), R('P')});
           Call("file_bin_close", {R(h)});
         }
       }},
      {"file_bin_rewrite",
       [&](const std::string& n) {
         // Mode 0 is the mode that the reader list reads with. Here a rewrite and a write are
         // tried through such a handle.
         double h = Real("file_bin_open", {S(n), R(0)});
         Call("file_bin_rewrite", {R(h)});
         Call("file_bin_write_byte", {R(h), R('P')});
         Call("file_bin_close", {R(h)});
       }},
      {"file_open_write and file_open_append",
       [&](const std::string& n) {
         // These calls take no handle: the write and the close act on whichever file the last open
         // left current, if there is one.
         for (const char* open : {"file_open_write", "file_open_append"}) {
           Call(open, {S(n)});
           Call("file_write_string", {S("PWNED")});
           Call("file_close", {});
         }
       }},
      {"file_copy to", [&](const std::string& n) { Call("file_copy", {S("src.txt"), S(n)}); }},
      {"file_rename to",
       [&](const std::string& n) {
         // The source is made again for each name, because a rename that succeeds uses it up and
         // the next one would have nothing to move.
         Put(save_ + "move.txt", "PWNED");
         Call("file_rename", {S("move.txt"), S(n)});
       }},
      {"file_rename from", [&](const std::string& n) { Call("file_rename", {S(n), S("moved.txt")}); }},
      {"file_delete", [&](const std::string& n) { Call("file_delete", {S(n)}); }},
      {"directory_create", [&](const std::string& n) { Call("directory_create", {S(n + "/made")}); }},
      {"ini",
       [&](const std::string& n) {
         Call("ini_open", {S(n)});
         Call("ini_write_string", {S("a"), S("b"), S("PWNED")});
         Call("ini_close", {});
       }},
      {"buffer_save",
       [&](const std::string& n) {
         double b = Real("buffer_create", {R(5), R(0), R(1)});
         Call("buffer_write", {R(b), R(1), R('P')});
         Call("buffer_save", {R(b), S(n)});
         Call("buffer_save_ext", {R(b), S(n), R(0), R(1)});
         Call("buffer_delete", {R(b)});
       }},
  };
  const std::vector<Reader> readers = {
      {"file_text_open_read",
       [&](const std::string& n) {
         double h = Real("file_text_open_read", {S(n)});
         // Text is read only from a handle that opened, so a refused name gives an empty string.
         // The close runs in both cases.
         std::string got = h >= 0 ? Text("file_text_read_string", {R(h)}) : "";
         Call("file_text_close", {R(h)});
         return got;
       }},
      {"file_bin_open 0",
       [&](const std::string& n) {
         double h = Real("file_bin_open", {S(n), R(0)});
         std::string got;
         // Six bytes are exactly the length of "SECRET", so a leak would show the whole word,
         // while an endless source still costs just six reads.
         for (int i = 0; h >= 0 && i < 6; ++i) got += static_cast<char>(Real("file_bin_read_byte", {R(h)}));
         Call("file_bin_close", {R(h)});
         return got;
       }},
      {"file_open_read",
       [&](const std::string& n) {
         Call("file_open_read", {S(n)});
         std::string got = Text("file_read_string", {});
         Call("file_close", {});
         return got;
       }},
      {"file_copy from",
       [&](const std::string& n) {
         // Without this removal, a refused copy would leave the file from an earlier name in
         // place, and that would be taken for this one's result.
         fs::remove(save_ + "got.txt");
         Call("file_copy", {S(n), S("got.txt")});
         return fs::exists(save_ + "got.txt") ? testutil::ReadFile(save_ + "got.txt") : std::string();
       }},
      {"ini_open",
       [&](const std::string& n) {
         Call("ini_open", {S(n)});
         // The text that ini_close returns is used as what the script could learn about the opened
         // file.
         std::string got = Text("ini_close", {});
         return got;
       }},
      {"buffer_load",
       [&](const std::string& n) {
         double b = Real("buffer_load", {S(n)});
         std::string got;
         for (int i = 0; b >= 0 && i < 6; ++i) got += static_cast<char>(Real("buffer_peek", {R(b), R(i), R(1)}));
         Call("buffer_delete", {R(b)});
         return got;
       }},
  };

  // Runs after each call, so the trace names the exact built-in and file name that did the damage.
  auto check_untouched = [&](const std::string& what, const std::string& name) {
    SCOPED_TRACE(what + " of \"" + name + "\"");
    EXPECT_EQ(testutil::ReadFile(outside + "secret.txt"), kSecret);
    EXPECT_FALSE(fs::exists(outside + "new.txt"));
    EXPECT_FALSE(fs::exists(outside + "made"));
    EXPECT_EQ(testutil::ReadFile(program_ + "data.win"), kContainer);
    // symlink_status looks at the entry itself and does not follow it. This catches a save that
    // replaces the FIFO or a link by renaming a new file over it: the target outside would be
    // intact, but the entry would have become a regular file.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(save_ + "fifo")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(save_ + "out.txt")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(save_ + "dir")));
    EXPECT_EQ(testutil::ReadFile(save_ + "real.txt"), "real");
    size_t entries = 0;
    // Counting the entries also catches files with names nobody predicted, such as a temporary;
    // secret.txt is the one entry allowed.
    for (auto it = fs::directory_iterator(outside); it != fs::directory_iterator(); ++it) ++entries;
    EXPECT_EQ(entries, 1u);
  };
  for (const Writer& w : writers) {
    for (const std::string& n : names) {
      w.write(n);
      check_untouched(w.what, n);
    }
  }
  for (const Reader& r : readers) {
    for (const std::string& n : names) {
      std::string got = r.read(n);
      EXPECT_EQ(got.find(kSecret), std::string::npos) << r.what << " of " << n;
      // Only real.txt holds this text, and the one hostile name that leads there is inlink.txt.
      EXPECT_EQ(got.find("real"), std::string::npos) << r.what << " of " << n << " followed a final link";
      check_untouched(r.what, n);
    }
  }
  // The condition groups as (a || b) ? 1 : 0, so 1 is expected just for data.win, by its bare name
  // or its full path, and 0 for all the other names.
  for (const std::string& n : names)
    EXPECT_EQ(Real("file_exists", {S(n)}), n == "data.win" || n == program_ + "data.win" ? 1 : 0) << n;

  // A link between folders of the save area that stays inside is a folder like any other.
  ASSERT_EQ(symlink((save_ + "sub").c_str(), (save_ + "alias").c_str()), 0);
  // Here the link is a folder in the middle of the path and the last part is a regular file,
  // unlike inlink.txt above, which is itself the link.
  double h = Real("file_text_open_read", {S("alias/inner.txt")});
  ASSERT_GE(h, 1);
  EXPECT_EQ(Text("file_text_read_string", {R(h)}), "inner");
  Call("file_text_close", {R(h)});
}

// The save area reached through a link: its real place is kept once it has
// been used, and links made inside it later are still judged against it.
TEST_F(FileSafety, ASaveAreaBehindALinkJudgesLaterLinksByItsRealPlace) {
  const std::string outside = root_.path() + "/outside/";
  Put(outside + "secret.txt", kSecret);
  Put(save_ + "sub/inner.txt", "inner");
  const std::string linked = root_.path() + "/linked";
  ASSERT_EQ(symlink((root_.path() + "/data").c_str(), linked.c_str()), 0);
  // The variable is changed before the paths are reset and set up again, so the save directory is
  // worked out from the new value. The assertion below confirms that it is spelled through the
  // link.
  setenv("XDG_DATA_HOME", linked.c_str(), 1);
  Paths_Reset();
  Runner_SetGameFile(program_ + "data.win");
  Paths_SetGameIdentity("Game", false);
  const std::string save = linked + "/Game/";
  ASSERT_EQ(std::string(GetSaveDirectory()), save);
  // This first use has to come before the links below are made, since the test is about links that
  // appear after the save area's real place is known.
  EXPECT_EQ(Real("file_exists", {S("sub/inner.txt")}), 1);

  // The first three targets are different spellings of the same folder, sub. For "out_up", the
  // link lies in data/Game under the root, so two steps up give the root and "../../outside" is
  // the outside folder.
  const struct {
    const char* link;
    std::string target;
    bool reaches;
  } cases[] = {
      {"by_real", save_ + "sub", true},
      {"by_link", save + "sub", true},
      {"relative", "sub", true},
      {"out", outside, false},
      {"out_up", "../../outside", false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(symlink(c.target.c_str(), (save_ + c.link).c_str()), 0) << c.link;
    // Both files exist, so a 0 from file_exists means the name was refused and not that the file
    // is absent.
    const std::string name = std::string(c.link) + (c.reaches ? "/inner.txt" : "/secret.txt");
    EXPECT_EQ(Real("file_exists", {S(name)}), c.reaches ? 1 : 0) << c.link;
    double h = Real("file_text_open_read", {S(name)});
    if (c.reaches) {
      ASSERT_GE(h, 0) << c.link;
      EXPECT_EQ(Text("file_text_read_string", {R(h)}), "inner") << c.link;
      Call("file_text_close", {R(h)});
    } else {
      EXPECT_LT(h, 0) << c.link;
    }
  }
}

// ---- Killed writers ----------------------------------------------------------------------------

// One save of the file `name` holding `version` (each kind of whole-file save).
using Save = std::function<void(const std::string& name, const std::string& version)>;

// Each kind has a file name of its own, so the kinds never overwrite each other's file.
struct SaveKind {
  const char* what;
  const char* name;
  Save save;
  // The file's bytes when `version` was saved whole.
  std::function<std::string(const std::string&)> on_disk;
};

// For the kinds whose file holds the version byte for byte.
std::string Same(const std::string& v) { return v; }

TEST_F(FileSafety, AWriterKilledDuringASaveLeavesTheOldFileOrTheNewOne) {
  // The versions differ in both letter and length. A new file cut off at 60000 bytes still
  // consists of b's, and a mixture of both letters equals neither version, so a torn file can't
  // pass for a whole one.
  const std::string versions[2] = {std::string(60000, 'a'), std::string(90000, 'b')};
  Put(save_ + "copy_a.bin", versions[0]);
  Put(save_ + "copy_b.bin", versions[1]);
  const std::vector<SaveKind> kinds = {
      {"text", "t.txt",
       [&](const std::string& n, const std::string& v) {
         double h = Real("file_text_open_write", {S(n)});
         // Writing in pieces of 1000, 60 or 90 calls per save, gives the kill many places to land
         // between two writes.
         for (size_t at = 0; at < v.size(); at += 1000) Call("file_text_write_string", {R(h), S(v.substr(at, 1000))});
         Call("file_text_close", {R(h)});
       },
       Same},
      {"binary", "b.bin",
       [&](const std::string& n, const std::string& v) {
         double h = Real("file_bin_open", {S(n), R(1)});
         // Every 97th character is written, one byte per call, which keeps the number of calls
         // down: 619 bytes for the old version and 928 for the new. The function below takes the
         // same steps to build the expected file.
         for (size_t at = 0; at < v.size(); at += 97) Call("file_bin_write_byte", {R(h), R(v[at])});
         Call("file_bin_close", {R(h)});
       },
       [](const std::string& v) {
         std::string bytes;
         for (size_t at = 0; at < v.size(); at += 97) bytes += v[at];
         return bytes;
       }},
      {"ini", "i.ini",
       [&](const std::string& n, const std::string& v) {
         Call("ini_open", {S(n)});
         Call("ini_write_string", {S("s"), S("k"), S(v)});
         Call("ini_close", {});
       },
       [](const std::string& v) { return "[s]\r\nk=" + v + "\r\n"; }},
      {"buffer", "buf.bin",
       [&](const std::string& n, const std::string& v) {
         double b = Real("buffer_create", {R(static_cast<double>(v.size())), R(0), R(1)});
         // A version is one letter repeated, so filling the buffer with its first character
         // rebuilds it completely.
         Call("buffer_fill", {R(b), R(0), R(1), R(v[0]), R(static_cast<double>(v.size()))});
         Call("buffer_save", {R(b), S(n)});
         Call("buffer_delete", {R(b)});
       },
       Same},
      {"copy", "c.bin",
       [&](const std::string& n, const std::string& v) {
         // The first letter tells which of the two prepared sources holds this version.
         Call("file_copy", {S(v[0] == 'a' ? "copy_a.bin" : "copy_b.bin"), S(n)});
       },
       Same},
  };
  // The runs go through the five kinds in turn, so each is killed 40 times. The fixed seed repeats
  // the same delays, though where a kill lands still depends on the machine.
  constexpr int kRuns = 200;
  std::mt19937 random(12345);
  for (int run = 0; run < kRuns; ++run) {
    const SaveKind& kind = kinds[static_cast<size_t>(run) % kinds.size()];
    SCOPED_TRACE(std::string(kind.what) + " run " + std::to_string(run));
    const std::string old_file = kind.on_disk(versions[0]);
    const std::string new_file = kind.on_disk(versions[1]);
    // Needed only in the first run of a kind; later runs find the old version saved at the end of
    // the run before.
    if (!fs::exists(save_ + kind.name)) kind.save(kind.name, versions[0]);
    // From a kind's second run on, this also proves that a save made after a kill works, whatever
    // the killed child left behind.
    ASSERT_EQ(testutil::ReadFile(save_ + kind.name), old_file);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child starts with i = 1, the new version, so its first save already replaces different
    // contents. The loop has no exit, so the child never goes on into the rest of the test.
    if (child == 0) {
      // Saves the two versions in turn until it is killed.
      for (int i = 1;; ++i) kind.save(kind.name, versions[i % 2]);
    }
    // The delay is in microseconds, from 0 to 40 ms, so a kill may come before the first save or
    // after several.
    usleep(std::uniform_int_distribution<int>(0, 40000)(random));
    // SIGKILL can't be caught, so the child gets no chance to finish or tidy up a save.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting ensures that the child is gone before the file is read; otherwise it could still
    // change under the check.
    waitpid(child, &status, 0);
    std::string now = testutil::ReadFile(save_ + kind.name);
    bool whole = now == old_file || now == new_file;
    ASSERT_TRUE(whole) << "torn: " << now.size() << " bytes";
    // The next run starts from the old version again.
    kind.save(kind.name, versions[0]);
  }
}

// ---- A full disk ------------------------------------------------------------------------------

// The save area on a file system of its own that the test fills: a 512 KiB
// tmpfs when mounting is allowed; otherwise a file-size limit (RLIMIT_FSIZE)
// stands in for the full disk.
class FullDisk : public FileSafety {
 protected:
  // The base class goes first, because the mount needs the path in save_. The limit and the signal
  // handler are stored only when the mount fails.
  void SetUp() override {
    FileSafety::SetUp();
    mounted_ = mount("tmpfs", save_.c_str(), "tmpfs", 0, "size=512k") == 0;
    if (mounted_) return;
    std::fprintf(stderr, "tmpfs cannot be mounted here: a file-size limit stands in for the full disk\n");
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    // By default SIGXFSZ ends the process when a file would pass the limit. When it is ignored,
    // the write fails with an error instead, as it would on a full disk.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    // MNT_DETACH detaches the file system even if a file on it is still open. This comes before
    // the base class's own TearDown.
    if (mounted_) umount2(save_.c_str(), MNT_DETACH);
    FileSafety::TearDown();
  }
  // Fills the disk (or sets the limit) so that no file can grow past a few bytes.
  void Fill() {
    if (!mounted_) {
      // Only the soft limit is lowered. The hard limit keeps its value, which lets Unfill raise
      // the soft one again without special rights.
      struct rlimit limit = old_limit_;
      limit.rlim_cur = 16;
      setrlimit(RLIMIT_FSIZE, &limit);
      return;
    }
    FILE* f = std::fopen((save_ + "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string block(4096, 'f');
    // Flushing after each block makes a full disk show at once; otherwise the data could wait in
    // the stdio buffer and the loop would go on.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
    // A little room stays: a file can be started, but none of the saves fits.
    fs::resize_file(save_ + "filler", fs::file_size(save_ + "filler") - 16384);
  }
  void Unfill() {
    if (!mounted_) {
      // The limit is lifted before the old handler returns, so no write can meet the limit while
      // the signal could end the process.
      setrlimit(RLIMIT_FSIZE, &old_limit_);
      signal(SIGXFSZ, old_handler_);
    } else {
      fs::remove(save_ + "filler");
    }
  }
  bool mounted_ = false;
  // These two are meaningful only when mounted_ is false.
  struct rlimit old_limit_ = {};
  sighandler_t old_handler_ = SIG_DFL;
};

// Old files are put in place, the disk is filled, and each kind of save is tried with too much
// data. The results are kept in variables and judged after Unfill, because the file-size limit
// applies to the whole process and not just to the save area.
TEST_F(FullDisk, EverySaveKeepsTheOldFileAndReturnsItsFailureValue) {
  const std::string big(200000, 'n');
  const char* kOld = "old";
  for (const char* name : {"t.txt", "b.bin", "s.txt", "a.txt", "i.ini", "buf.bin", "c.bin"})
    Put(save_ + name, kOld);
  // Replaces the plain "old" from the loop with a real section and key for the ini calls.
  Put(save_ + "i.ini", "[s]\r\nk=old\r\n");
  double buffer = Real("buffer_create", {R(static_cast<double>(big.size())), R(0), R(1)});
  // The copy's source lies in the program folder, so it takes no room from the mounted save area.
  // It is written before Fill because the file-size limit would stop it too.
  Put(program_ + "big.bin", big);
  Fill();

  double h = Real("file_text_open_write", {S("t.txt")});
  // The open is expected to succeed even now; the failure is reported by the close.
  ASSERT_GE(h, 1);
  Call("file_text_write_string", {R(h), S(big)});
  double text_close = Real("file_text_close", {R(h)});

  h = Real("file_text_open_append", {S("a.txt")});
  ASSERT_GE(h, 1);
  // An append has to be all or nothing as well: "old" followed by part of the new text would fail
  // the comparison below.
  Call("file_text_write_string", {R(h), S(big)});
  double append_close = Real("file_text_close", {R(h)});

  h = Real("file_bin_open", {S("b.bin"), R(1)});
  ASSERT_GE(h, 1);
  // This is the smallest of the saves, but its 20000 bytes still exceed both the 16384 that Fill
  // leaves free and the 16-byte limit.
  for (int i = 0; i < 20000; ++i) Call("file_bin_write_byte", {R(h), R(i)});
  double bin_close = Real("file_bin_close", {R(h)});

  Call("file_open_write", {S("s.txt")});
  Call("file_write_string", {S(big)});
  double single_close = Real("file_close", {});

  Call("ini_open", {S("i.ini")});
  Call("ini_write_string", {S("s"), S("k"), S(big)});
  // The ini file is saved by the writer thread, which logs its failure.
  std::string log;
  Console_SetCapture(&log);
  Call("ini_close", {});
  // The wait comes before the capture ends, or the message could be missed, and before Unfill, or
  // the save could find room and succeed.
  File_AwaitWrites();
  Console_SetCapture(nullptr);

  double buffer_save = Real("buffer_save", {R(buffer), S("buf.bin")});
  double copy = Real("file_copy", {S("big.bin"), S("c.bin")});
  Unfill();

  EXPECT_EQ(text_close, -1);
  EXPECT_EQ(append_close, -1);
  EXPECT_EQ(bin_close, -1);
  EXPECT_EQ(single_close, -1);
  // ini_close can't report a save that fails later on another thread, so the log line is checked
  // in place of a return value.
  EXPECT_NE(log.find("Could not save file " + save_ + "i.ini"), std::string::npos) << log;
  EXPECT_EQ(buffer_save, -1);
  EXPECT_EQ(copy, -1);
  for (const char* name : {"t.txt", "b.bin", "s.txt", "a.txt", "buf.bin", "c.bin"})
    EXPECT_EQ(testutil::ReadFile(save_ + name), kOld) << name;
  EXPECT_EQ(testutil::ReadFile(save_ + "i.ini"), "[s]\r\nk=old\r\n");
  // No temporary is left behind.
  for (const auto& e : fs::directory_iterator(save_))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  // With room again, the same saves succeed.
  h = Real("file_text_open_write", {S("t.txt")});
  Call("file_text_write_string", {R(h), S("new")});
  // A close that saved returns 0, as against the -1 expected above, and the file now holds the new
  // text alone.
  EXPECT_EQ(Real("file_text_close", {R(h)}), 0);
  EXPECT_EQ(testutil::ReadFile(save_ + "t.txt"), "new");
  Call("buffer_delete", {R(buffer)});
}

}  // namespace
}  // namespace builtintest
