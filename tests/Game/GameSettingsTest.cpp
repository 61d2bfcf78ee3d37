// The start-up load of the game's settings: every global from no file, from a
// file python's configparser wrote (out-of-range values clamped), from a damaged
// file; the written "score.ini" reads back in configparser, and a failed write
// leaves the old file whole.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <string>
#include <vector>

#include "Base/IniFile.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"

namespace {

using gameworld::GameWorld;
using tdl::G;

// Runs python with the script; its standard output.
std::string Python(const std::string& script, int* status) {
  // The script travels as one quoted shell argument, so its own quotes and newlines reach python
  // unchanged.
  return testutil::RunCommand("/usr/bin/python3 -c " + testutil::ShellQuote(script), status);
}

// A score.ini written by configparser from "section.key=value" entries.
std::string ConfigParserFile(const GameWorld& world, const std::vector<std::string>& entries) {
  // Without optionxform = str, configparser lower-cases its keys, and resW would be written as
  // resw.
  std::string script = "import configparser\nc = configparser.ConfigParser()\nc.optionxform = str\n";
  for (const std::string& e : entries) {
    // Only the first dot and the first equals sign split the entry, so dots in the value survive:
    // "save1.time=65432.5" gives section save1, key time and value 65432.5.
    size_t dot = e.find('.'), eq = e.find('=');
    std::string section = e.substr(0, dot), key = e.substr(dot + 1, eq - dot - 1), value = e.substr(eq + 1);
    // setdefault creates the section at its first entry and keeps it for later ones. The texts are
    // placed between single quotes as they are, so an entry must not hold a quote or a backslash.
    script += "c.setdefault('" + section + "', {})\nc['" + section + "']['" + key + "'] = '" + value + "'\n";
  }
  script += "c.write(open('" + world.SaveFile("score.ini") + "', 'w'))\n";
  // Starts at a value the check below rejects, so a command that never sets it cannot pass.
  int status = -1;
  Python(script, &status);
  // An ASSERT cannot stand here: it returns without a value, which a function returning a string
  // does not allow.
  EXPECT_EQ(status, 0);
  // The exact bytes go back to the caller, so that a test can later compare the file with what was
  // first written.
  return testutil::ReadFile(world.SaveFile("score.ini"));
}

// "section.key=value" lines of the save file as configparser reads it, sorted.
std::string ReadBack(const GameWorld& world, int* status) {
  // Sorting makes the text independent of the order in which the game writes its keys.
  // configparser skips a file it cannot open, so a missing score.ini gives "[]" with status 0; the
  // callers therefore check the text as well as the status.
  return Python("import configparser\nc = configparser.ConfigParser()\nc.optionxform = str\n"
                "c.read('" + world.SaveFile("score.ini") + "')\n"
                "print(sorted(s + '.' + k + '=' + v for s in c.sections() for k, v in c[s].items()))",
                status);
}

double Element(int32_t g, int32_t row, int32_t column) {
  // The number has to be taken out before Value_Free releases the value.
  GameValue v = tdl::ReadGElement(g, row, column);
  double d = v.Real();
  Value_Free(&v);
  return d;
}

double View(int32_t bvar) { return tdl::DotB(gameres::object::objVrelLogo, bvar, 0); }

// One labelled check. `actual` is read while the list is being built, so a list must be written
// after the start-up it examines.
struct Expect {
  const char* what;
  double actual;
  double expected;
};

void CheckAll(const std::vector<Expect>& cases) {
  // EXPECT instead of ASSERT lets the loop go on, so one run reports each wrong entry by its
  // label.
  for (const Expect& e : cases) EXPECT_DOUBLE_EQ(e.actual, e.expected) << e.what;
}

// The tutorial flag has opposite senses in memory and in the file: the global is 1 while the cards
// are still to be shown, and the same start-up stores cutscenes.tutorial=1, which makes the next
// start read the global as 0.
TEST(GameSettings, NoFileGivesEveryDefaultAndWritesOnlyTheTutorialKey) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  // View reads through the logo object, so the room is settled before the view values are
  // compared.
  ASSERT_EQ(world.CurrentRoom(), gameres::room::roomLogo);
  CheckAll({{"highscore", G(gv::highscore), 0},
            {"highTime", G(gv::highTime), 999999999},
            {"tutorial", G(gv::tutorial), 1},
            {"buttonDodge", G(gv::buttonDodge), 1},
            {"tiltDodge", G(gv::tiltDodge), 0},
            {"mouseDodge", G(gv::mouseDodge), 0},
            {"borderDodge", G(gv::borderDodge), 0},
            {"resW", G(gv::resW), 1024},
            {"resH", G(gv::resH), 768},
            {"fullscreen", G(gv::fullscreen), 0},
            {"enemyWarningArrow", G(gv::enemyWarningArrow), 1},
            {"enemyWarningFlash", G(gv::enemyWarningFlash), 1},
            {"flashOptions", G(gv::flashOptions), 2},
            {"shadersEnabled", G(gv::shadersEnabled), 1},
            {"aimOptions", G(gv::aimOptions), 0},
            {"particleOptions (os_device is not 0)", G(gv::particleOptions), 1},
            {"gamePadEnabled (os_type 0)", G(gv::gamePadEnabled), 1},
            {"gamePad", G(gv::gamePad), -1},
            {"mobileLayout", G(gv::mobileLayout), 0},
            {"virtualPad", G(gv::virtualPad), 0},
            {"varioMode", G(gv::varioMode), 0},
            {"varioUnlocked", G(gv::varioUnlocked), 0},
            {"firstCutsceneSeen", G(gv::firstCutsceneSeen), 0},
            {"maxAlbums", G(gv::maxAlbums), 5},
            {"gameSpeed", G(gv::gameSpeed), 1},
            {"ost", G(gv::ost), gameres::sound::musicVortanReel},
            {"currentMultiplyer", G(gv::currentMultiplyer), 1},
            {"enemyHpMultiplyer", G(gv::enemyHpMultiplyer), 1},
            {"currentScore", G(gv::currentScore), 0},
            {"view_xview", View(bv::view_xview), 0},
            {"view_yview", View(bv::view_yview), 0},
            {"view_wview", View(bv::view_wview), 1024},
            {"view_hview", View(bv::view_hview), 768},
            {"view_wport", View(bv::view_wport), 1024},
            {"view_hport", View(bv::view_hport), 768}});
  // The STREQ form compares the characters; a plain EQ would compare two pointers.
  EXPECT_STREQ(tdl::GSlot(gv::mode)->Text(), "PC");
  EXPECT_STREQ(tdl::GSlot(gv::buildVersion)->Text(), "v1.0.0.85");
  // cdUnlocked is a single row with one column per album, while cdPieces has a row per album and a
  // column for each of its four pieces.
  for (int32_t album = 0; album < 5; ++album) {
    EXPECT_EQ(Element(gv::cdUnlocked, 0, album), 0) << "album " << album;
    for (int32_t piece = 0; piece < 4; ++piece) EXPECT_EQ(Element(gv::cdPieces, album, piece), 0);
  }
  int status = -1;
  // The whole list is compared, so a second key in the file would fail here just as a missing one
  // would. Numbers are stored with six decimals.
  EXPECT_EQ(ReadBack(world, &status), "['cutscenes.tutorial=1.000000']\n");
  EXPECT_EQ(status, 0);
}

// One stored file and what start-up must make of it. Globals and view variables that a case leaves
// out are not checked, but `unlocked` needs five entries, because the test indexes it for albums 0
// to 4.
struct StoredCase {
  const char* name;
  std::vector<std::string> entries;
  std::vector<std::pair<int32_t, double>> globals;  // global, value after start-up
  std::vector<std::pair<int32_t, double>> views;    // view variable of view 0, value
  std::vector<int32_t> unlocked;                    // 1 per album
};

// The macro list expands to one string per global, in list order, so the lookup is right as long
// as the gv:: numbers follow that same order. There is no range check: g has to be one of those
// numbers.
const char* GlobalName(int32_t g) {
  static const char* names[] = {
#define TDL_NAME_TEXT(n) #n,
      TDL_GLOBAL_VARIABLES(TDL_NAME_TEXT)
#undef TDL_NAME_TEXT
  };
  return names[g];
}

// Turns album and piece pairs into entries for ConfigParserFile: {1, 2} becomes "cd1.piece2=1".
// The same value is given to the whole list.
std::vector<std::string> Pieces(const std::vector<std::pair<int, int>>& list, const char* value = "1") {
  std::vector<std::string> out;
  for (auto [album, piece] : list)
    out.push_back("cd" + std::to_string(album) + ".piece" + std::to_string(piece) + "=" + value);
  return out;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  // `a` is the function's own copy, so the caller's list stays as it was. The entries of b come
  // last and would win over an equal key in a, since the script assigns them in order.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class StoredSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSettings, ReadAsThePartsSay) {
  const StoredCase& c = GetParam();
  GameWorld world;
  // The file has to exist before Start, because the settings are read during start-up.
  std::string before = ConfigParserFile(world, c.entries);
  ASSERT_TRUE(world.Start()) << world.Log();
  for (auto [g, value] : c.globals) EXPECT_DOUBLE_EQ(G(g), value) << c.name << ": " << GlobalName(g);
  for (auto [v, value] : c.views) EXPECT_DOUBLE_EQ(View(v), value) << c.name << ": view variable " << v;
  for (int32_t album = 0; album < 5; ++album)
    EXPECT_EQ(Element(gv::cdUnlocked, 0, album), c.unlocked[album]) << c.name << ": album " << album;
  int status = -1;
  std::string back = ReadBack(world, &status);
  EXPECT_EQ(status, 0) << back;
  // Most of the cases store no tutorial key, so finding it here shows that start-up added it to an
  // existing file.
  EXPECT_NE(back.find("'cutscenes.tutorial="), std::string::npos) << back;
}

// Gives 4 + 4 + 2 + 2 + 1 = 13 pieces. Albums 3 and 4 are complete and albums 0 to 2 are not, yet
// the case expects 0, 1 and 2 to be unlocked: the total counts, one album for each full four, from
// album 0 upwards.
std::vector<std::pair<int, int>> ThirteenInAlbums3And4() {
  std::vector<std::pair<int, int>> list;
  for (int piece = 0; piece < 4; ++piece) list.push_back({3, piece});
  for (int piece = 0; piece < 4; ++piece) list.push_back({4, piece});
  for (int album : {0, 1}) for (int piece = 0; piece < 2; ++piece) list.push_back({album, piece});
  list.push_back({2, 0});
  return list;
}

// Widths are held to 1024..1680 and heights to 720..1050, so 1920x1200 becomes 1680x1050 and
// 800x600 becomes 1024x720. The view stays centred on a 1024x768 area: (1024 - 1680) / 2 = -328
// and (768 - 1050) / 2 = -141, or (768 - 720) / 2 = 24 for the small one. Dodge systems 1, 2 and 3
// choose tilt, mouse and border; the unknown 7 leaves all four dodge flags at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSettings,
    ::testing::Values(
        StoredCase{"large resolution, a foreign dodge system, fullscreen 2, vario beaten",
                   Join({"options.resW=1920", "options.resH=1200", "options.dodgeSystem=7", "options.fullscreen=2",
                         "cutscenes.varioDefeat=1", "cutscenes.tutorial=1", "save1.score=12345",
                         "save1.time=65432.5", "options.particles=5"},
                        Pieces(ThirteenInAlbums3And4())),
                   {{gv::resW, 1680}, {gv::resH, 1050}, {gv::buttonDodge, 0}, {gv::tiltDodge, 0},
                    {gv::mouseDodge, 0}, {gv::borderDodge, 0}, {gv::fullscreen, 0}, {gv::varioMode, 1},
                    {gv::varioUnlocked, 1}, {gv::tutorial, 0}, {gv::highscore, 12345}, {gv::highTime, 65432.5},
                    {gv::particleOptions, 1}},
                   {{bv::view_xview, -328}, {bv::view_yview, -141}, {bv::view_wview, 1680}, {bv::view_hview, 1050}},
                   {1, 1, 1, 0, 0}},
        StoredCase{"small resolution, the mouse dodge, fullscreen 1.000000, options",
                   Join({"options.resW=800", "options.resH=600", "options.dodgeSystem=2",
                         "options.fullscreen=1.000000", "options.warningArrow=0.000000", "options.warningFlash=0",
                         "options.flashOptions=1", "options.shaders=0", "options.aim=1", "options.particles=0.33",
                         "cutscenes.firstCutscene=1"},
                        Pieces({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}})),
                   {{gv::resW, 1024}, {gv::resH, 720}, {gv::mouseDodge, 1}, {gv::buttonDodge, 0},
                    {gv::fullscreen, 1}, {gv::enemyWarningArrow, 0}, {gv::enemyWarningFlash, 0},
                    {gv::flashOptions, 1}, {gv::shadersEnabled, 0}, {gv::aimOptions, 1}, {gv::particleOptions, 0.33},
                    {gv::firstCutsceneSeen, 1}, {gv::tutorial, 1}, {gv::virtualPad, 0}},
                   {{bv::view_xview, 0}, {bv::view_yview, 24}, {bv::view_wview, 1024}, {bv::view_hview, 720}},
                   {1, 0, 0, 0, 0}},
        StoredCase{"pieces at 0.5 do not count, at 0.6 they do; eight unlock two albums",
                   Join(Join(Pieces({{0, 0}, {0, 1}, {0, 2}, {0, 3}}, "0.5"),
                             Pieces({{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {2, 3}}, "0.6")),
                        {"options.dodgeSystem=3", "options.particles=-2"}),
                   {{gv::borderDodge, 1}, {gv::buttonDodge, 0}, {gv::particleOptions, 0}},
                   {},
                   {1, 1, 0, 0, 0}},
        StoredCase{"twenty pieces unlock every album; the tilt dodge",
                   Join(Pieces({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1},
                                {2, 2}, {2, 3}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}),
                        {"options.dodgeSystem=1"}),
                   {{gv::tiltDodge, 1}, {gv::buttonDodge, 0}},
                   {},
                   {1, 1, 1, 1, 1}}));

// atof would read nan, inf and 0x10 as a NaN, an infinity and 16. The expected values rule that
// out: an infinite height would be clamped to the upper limit, while 720 is the lower limit that a
// 0 gives, and flashOptions takes only the 0 before the x.
TEST(GameSettings, ADamagedFileReadsAsNumbersAndDefaults) {
  GameWorld world;
  // Junk before the first section, numbers in forms atof would take, and a
  // last line cut off in its key.
  const std::string damaged =
      "\x01\xff garbage\n[options]\nresW=nan\nresH=inf\nparticles=1e9\nflashOptions=0x10\nshaders=\n"
      "[save1]\nscore=12abc\n[cd0]\npiece0=\xc3\x28\npie";
  // Written as raw bytes, since configparser would not produce such a file.
  world.WriteSaveFile("score.ini", damaged);
  ASSERT_TRUE(world.Start()) << world.Log();
  CheckAll({{"resW: no number reads as 0, clamped", G(gv::resW), 1024},
            {"resH: no number reads as 0, clamped", G(gv::resH), 720},
            {"particles: clamped to 1", G(gv::particleOptions), 1},
            {"flashOptions: the decimal prefix", G(gv::flashOptions), 0},
            {"shaders: an empty value is no entry", G(gv::shadersEnabled), 1},
            {"score: the decimal prefix", G(gv::highscore), 12},
            {"time: absent, the default", G(gv::highTime), 999999999},
            {"piece: not a number", Element(gv::cdPieces, 0, 0), 0},
            {"tutorial offered", G(gv::tutorial), 1}});
}

// A write that stops half-way through and fails.
long HalfWrite(int fd, const void* data, unsigned long size) {
  // A request of more than four bytes puts its first half into the file before failing, so 100
  // bytes leave 50 behind; a shorter one fails with nothing written.
  if (size > 4) {
    long n = ::write(fd, data, size / 2);
    (void)n;
  }
  // Set after the real write, which may change errno itself.
  errno = EIO;
  return -1;
}

TEST(GameSettings, AFailedWriteLeavesTheOldFileWhole) {
  GameWorld world;
  // Both values differ from the defaults, and 1100 lies within the allowed widths, so finding them
  // later proves the file was read and not replaced by defaults.
  std::string before = ConfigParserFile(world, {"save1.score=777", "options.resW=1100"});
  // Installed before Start, because start-up itself writes the tutorial flag.
  IniFile_SetWriteFunction(HalfWrite);
  bool started = world.Start();
  // The hook comes out before the first ASSERT. A failed ASSERT leaves the test at once and would
  // otherwise keep HalfWrite in place for the tests that follow.
  IniFile_SetWriteFunction(nullptr);
  ASSERT_TRUE(started) << world.Log();
  EXPECT_EQ(G(gv::tutorial), 1);
  EXPECT_EQ(G(gv::highscore), 777);
  EXPECT_EQ(G(gv::resW), 1100);
  // Compared byte for byte: neither the new flag nor half of a rewritten file may show.
  EXPECT_EQ(testutil::ReadFile(world.SaveFile("score.ini")), before);
  // Nothing else is left beside it.
  std::vector<std::string> names;
  // A leftover whose name begins with "score" would be listed too. If the directory cannot be
  // opened the list stays empty, and the comparison below fails.
  if (DIR* dir = opendir(world.SaveDir().c_str())) {
    while (dirent* e = readdir(dir))
      if (std::strncmp(e->d_name, "score", 5) == 0) names.push_back(e->d_name);
    closedir(dir);
  }
  EXPECT_EQ(names, std::vector<std::string>{"score.ini"});
}

}  // namespace
