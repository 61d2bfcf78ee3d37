/*
 * Checks how the words of an options record and the keys of an ini become game options, runner
 * flags and calls on the window. ChunkBuilder assembles a container image in memory: strings go in
 * first, words and constants refer to them by offset, and Finish lays the record behind them for
 * Options_Load to read. Options, runner flags, error state and the recorder's globals outlive a
 * single test, so the fixture resets what the tests depend on. The defaults serve as the baseline:
 * a rejected record must leave them as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/IniFile.h"
#include "Core/ScriptError.h"
#include "Option/Options.h"
#include "Core/Container.h"
#include "Runner/CommandLine.h"
#include "Services/Graphics.h"

namespace {

// A container image: the strings first, then the options record. A string is
// named by the offset of its first byte, its length word just before it.
class ChunkBuilder {
 public:
  ChunkBuilder() : words_(36, 0) { bytes_.assign(8, 0); }  // offset 0 stays "none"
  // Call before Finish, since strings precede the record. In a new builder the length word takes
  // bytes 8 to 11, so the first string's offset is 12.
  uint32_t AddString(const std::string& s) {
    PushWord(static_cast<uint32_t>(s.size()));
    uint32_t offset = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    return offset;
  }
  void Set(size_t word, uint32_t value) { words_[word] = value; }
  // Constant n fills words 36 + 2n (name) and 37 + 2n (value). The count in word 35 is worked out
  // again each time, so a deliberately wrong count has to be set afterwards.
  void AddConstant(uint32_t name, uint32_t value) {
    words_.push_back(name);
    words_.push_back(value);
    words_[35] = static_cast<uint32_t>((words_.size() - 36) / 2);
  }
  // Lays out the record after the strings; returns its offset.
  size_t Finish() {
    // No padding is added: after the single string "x" the record starts at 8 + 4 + 2 = 14, so the
    // loader must cope with unaligned words.
    record_offset_ = bytes_.size();
    for (uint32_t w : words_) PushWord(w);
    return record_offset_;
  }
  // A string after the record, without its terminating zero; returns its offset.
  uint32_t AppendRaw(const std::string& s) {
    PushWord(static_cast<uint32_t>(s.size()));
    uint32_t offset = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return offset;
  }
  // For use after Finish, when Set no longer has any effect on the bytes already laid out.
  void PatchWord(size_t word, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[record_offset_ + word * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  uint32_t record_offset() const { return static_cast<uint32_t>(record_offset_); }
  // Runs to the end of the bytes, so anything appended after Finish counts as part of the record.
  uint32_t record_size() const { return static_cast<uint32_t>(bytes_.size() - record_offset_); }
  std::vector<uint8_t>& bytes() { return bytes_; }
  // Points into bytes_, so take a new view after appending. A cut hides that many bytes at the end
  // without removing them.
  ContainerView View(size_t cut = 0) const { return ContainerView(bytes_.data(), bytes_.size() - cut); }

 private:
  void PushWord(uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  std::vector<uint32_t> words_;
  std::vector<uint8_t> bytes_;
  size_t record_offset_ = 0;
};

int32_t g_colour = -1;
struct Orientations {
  bool landscape, portrait, landscape_flipped, portrait_flipped;
  int calls = 0;
};
Orientations g_orient;

// A window that records the colour and orientations the options hand it.
struct WindowRecorder : NullGraphicsService {
  void SetWindowColour(int32_t c) override { g_colour = c; }
  void SetAllowedOrientations(bool l, bool p, bool lf, bool pf) override {
    // The old call count is read before the assignment replaces the struct, so calls keeps growing
    // across calls.
    g_orient = {l, p, lf, pf, g_orient.calls + 1};
  }
};

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    Runner_ResetFlags();
    // Options_SetDefaults leaves these two alone, so they are cleared by hand or a value would
    // carry over from an earlier test.
    Options_Get().use_new_audio = 0;
    Options_Get().option34 = 0;
    Options_SetDefaults();
    g_colour = -1;
    Services_SetGraphics(&window_);
  }
  void TearDown() override {
    // window_ dies with the fixture, so the service must let go of it first.
    Services_SetGraphics(nullptr);
    Runner_ResetFlags();
    Options_SetDefaults();
  }
  WindowRecorder window_;
  bool Load(ChunkBuilder& b, int32_t version = 5) {
    return Options_Load(b.View(), b.record_offset(), b.record_size(), version);
  }
};

TEST_F(Options, DefaultsWithoutAChunk) {
  // Everything is first moved away from its default, so the checks below prove that the defaults
  // are written and not merely still there.
  Options_Get().show_cursor = 0;
  Options_Get().use_new_audio = 1;
  Options_Get().option34 = 1;
  Options_Get().constant_names.resize(3);
  Error_State().dialog_enabled = false;
  Error_State().abort_all = true;
  Options_SetDefaults();
  const GameOptions& o = Options_Get();
  EXPECT_EQ(o.show_cursor, 1);
  EXPECT_EQ(o.alt_enter_full_screen, 1);
  EXPECT_EQ(o.pause_when_inactive, 0);
  EXPECT_EQ(o.every_error_aborts, 0);
  EXPECT_EQ(o.window_colour, 0xffffff);
  EXPECT_EQ(o.option5, 100);
  EXPECT_EQ(o.option28, 255);
  EXPECT_EQ(o.option23, 1);
  EXPECT_EQ(o.option29, 1);
  EXPECT_EQ(o.use_new_audio, 1) << "not reset";
  EXPECT_EQ(o.option34, 1) << "not reset";
  EXPECT_EQ(Options_ConstantCount(), 0);
  EXPECT_TRUE(Error_State().dialog_enabled);
  EXPECT_FALSE(Error_State().abort_all);
}

TEST_F(Options, ReadsWordsAndConstants) {
  ChunkBuilder b;
  uint32_t major = b.AddString("VersionMajor");
  uint32_t three = b.AddString("3");
  uint32_t minor = b.AddString("VersionMinor");
  uint32_t fourteen = b.AddString("14abc");
  // Added after the correctly spelled name, so a lookup that ignored case would end with 9 instead
  // of 3.
  uint32_t lower = b.AddString("versionmajor");
  uint32_t nine = b.AddString("9");
  uint32_t inst = b.AddString("inst_player");
  b.Set(0, 1);
  b.Set(2, 1);
  b.Set(4, 7);  // any non-zero word is true
  b.Set(8, 0x123456);
  // The default is 1, so a zero here shows that the word is really read.
  b.Set(15, 0);
  b.Set(22, 1);
  b.Set(26, 0x40);
  b.Set(28, 255);
  b.Set(32, 1);
  b.Set(34, 1);
  b.AddConstant(major, three);
  b.AddConstant(minor, fourteen);
  b.AddConstant(lower, nine);
  // Offset 0 stands for no string, so the value comes back as a null pointer and not as empty
  // text.
  b.AddConstant(inst, 0);
  b.Finish();
  ASSERT_TRUE(Load(b)) << Options_LastError();
  const GameOptions& o = Options_Get();
  EXPECT_EQ(o.full_screen, 1);
  EXPECT_EQ(o.use_new_audio, 1);
  EXPECT_EQ(o.show_cursor, 1);
  EXPECT_EQ(o.window_colour, 0x123456);
  EXPECT_EQ(g_colour, 0x123456);
  EXPECT_EQ(o.alt_enter_full_screen, 0);
  EXPECT_EQ(o.pause_when_inactive, 1);
  EXPECT_EQ(o.image_offset, 0x40u);
  // The word holds 255, the same as the default. Getting 1 shows that it was read and reduced to
  // true or false.
  EXPECT_EQ(o.option28, 1);
  EXPECT_EQ(o.every_error_aborts, 1);
  EXPECT_TRUE(Error_State().abort_all);
  EXPECT_EQ(o.option34, 1);
  EXPECT_EQ(o.version_major, 3) << "a name differing only in case does not set it";
  EXPECT_EQ(o.version_minor, 14);
  ASSERT_EQ(Options_ConstantCount(), 4);
  EXPECT_STREQ(Options_ConstantName(3), "inst_player");
  EXPECT_EQ(Options_ConstantValue(3), nullptr);
  EXPECT_STREQ(Options_ConstantValue(0), "3");
  EXPECT_EQ(Options_ConstantName(4), nullptr);
  EXPECT_EQ(Options_ConstantName(-1), nullptr);
}

TEST_F(Options, InAWindowKeepsFullScreenOff) {
  Runner_ParseArguments({"runner", "-inawindow"});
  ChunkBuilder b;
  b.Set(0, 1);
  b.Finish();
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Options_Get().full_screen, 0);
}

// The same bytes are loaded twice, so the version alone accounts for the difference. Version 4
// leaves the 0 from SetUp in place.
TEST_F(Options, Word34OnlyFromVersion5) {
  ChunkBuilder b;
  b.Set(34, 1);
  b.Finish();
  ASSERT_TRUE(Load(b, 4));
  EXPECT_EQ(Options_Get().option34, 0);
  ASSERT_TRUE(Load(b, 5));
  EXPECT_EQ(Options_Get().option34, 1);
}

TEST_F(Options, BadChunksFailAndChangeNothing) {
  struct Case {
    const char* name;
    void (*build)(ChunkBuilder& b);
    size_t cut;  // bytes removed from the end of the record
  } cases[] = {
      {"shorter than the words", [](ChunkBuilder&) {}, 4},
      {"count past the end", [](ChunkBuilder& b) { b.Set(35, 2); }, 0},
      {"huge count", [](ChunkBuilder& b) { b.Set(35, 0xFFFFFFFFu); }, 0},
      {"constant list cut short",
       [](ChunkBuilder& b) {
         // The record is 38 words, or 152 bytes. Cutting 4 leaves the count at 1 but takes away
         // the constant's value word.
         uint32_t s = b.AddString("x");
         b.AddConstant(s, s);
       },
       4},
      {"name offset outside the data", [](ChunkBuilder& b) { b.AddConstant(0x7FFFFFF0u, 0); }, 0},
      {"name offset in the first four bytes", [](ChunkBuilder& b) { b.AddConstant(2, 0); }, 0},
      {"length word disagrees with the text",
       [](ChunkBuilder& b) {
         uint32_t s = b.AddString("abc");
         // Changes the low byte of the length word from 3 to 2, while the terminating zero still
         // follows three letters.
         b.bytes()[s - 4] = 2;
         b.AddConstant(s, 0);
       },
       0},
  };
  // The huge count also tests overflow: 144 + 0xFFFFFFFF * 8 wraps to 136 in 32 bits, which would
  // seem to fit the 144 bytes present.
  for (const Case& c : cases) {
    Options_SetDefaults();
    ChunkBuilder b;
    // Would switch the cursor off if applied, so show_cursor still being 1 shows that no word took
    // effect before the failure.
    b.Set(4, 0);
    c.build(b);
    b.Finish();
    // Size and view shrink together, so the record still ends where the container does and the
    // failure comes from the record being too short.
    uint32_t size = b.record_size() - static_cast<uint32_t>(c.cut);
    EXPECT_FALSE(Options_Load(b.View(c.cut), b.record_offset(), size, 5)) << c.name;
    EXPECT_FALSE(Options_LastError().empty()) << c.name;
    EXPECT_EQ(Options_Get().show_cursor, 1) << c.name << ": options left as they were";
    EXPECT_EQ(Options_ConstantCount(), 0) << c.name;
  }
}

TEST_F(Options, ChunkRunningPastTheContainerFails) {
  ChunkBuilder b;
  b.Set(4, 0);
  b.Finish();
  EXPECT_FALSE(Options_Load(b.View(), b.record_offset(), b.record_size() + 4, 5));
  // Adding the 144 bytes to this offset wraps to 128 in 32 bits, which lies inside the 152-byte
  // container, so the sum must not be trusted at that width.
  EXPECT_FALSE(Options_Load(b.View(), 0xFFFFFFF0u, b.record_size(), 5));
  EXPECT_EQ(Options_Get().show_cursor, 1);
  EXPECT_TRUE(Options_Load(b.View(), b.record_offset(), b.record_size(), 5)) << Options_LastError();
  EXPECT_EQ(Options_Get().show_cursor, 0);
}

TEST_F(Options, StringRunningOffTheDataFails) {
  ChunkBuilder b;
  uint32_t good = b.AddString("name");
  b.AddConstant(good, good);
  b.Finish();
  uint32_t open_end = b.AppendRaw("no end");
  // Word 37 is the value of the first constant. It now names text that reaches the end of the data
  // without a zero.
  b.PatchWord(37, open_end);
  EXPECT_FALSE(Load(b));
  EXPECT_EQ(Options_ConstantCount(), 0);
  // One zero byte is all that was lacking. Load takes a new view and size, so the longer buffer is
  // seen.
  b.bytes().push_back(0);
  EXPECT_TRUE(Load(b)) << Options_LastError();
  EXPECT_STREQ(Options_ConstantValue(0), "no end");
}


TEST_F(Options, IniDefaultSection) {
  struct Case {
    const char* name;
    const char* ini;
    const char* args;  // "-debug" before the ini, or ""
    // A missing key allows the orientation. Among the given values 0 and x forbid it, while 2
    // allows it.
    Orientations orient;
    uint8_t debug;
    // Stays 2 in the case where Debug=0 clears the debug mode set by -debug: the ini key takes
    // back the mode but not the overlay.
    uint8_t overlay;
    uint8_t trace;
  } cases[] = {
      {"empty ini", "[DEFAULT]\n", "", {true, true, true, true}, 0, 0, 0},
      {"orientation keys", "[DEFAULT]\nOrientPortrait=0\nOrientLandscapeFlipped=x\nOrientLandscape=2\n", "",
       {true, false, false, true}, 0, 0, 0},
      {"Debug on", "[DEFAULT]\nDebug=1\nTrace=3\n", "", {true, true, true, true}, 1, 2, 1},
      {"Debug 0 replaces -debug", "[DEFAULT]\nDebug=0\n", "-debug", {true, true, true, true}, 0, 2, 0},
      {"no Debug key keeps -debug", "[DEFAULT]\nTrace=0\n", "-debug", {true, true, true, true}, 1, 2, 0},
      {"other section ignored", "[OTHER]\nDebug=1\nOrientPortrait=0\n", "", {true, true, true, true}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Runner_ResetFlags();
    // The arguments come after the reset, which would wipe them, and before the ini, which may
    // override them.
    if (*c.args) Runner_ParseArguments({"runner", c.args});
    g_orient = Orientations();
    IniFile ini;
    ini.LoadFromString(c.ini);
    Options_ReadIni(ini);
    // The window is told exactly once per read, even when the ini has no orientation key.
    EXPECT_EQ(g_orient.calls, 1) << c.name;
    EXPECT_EQ(g_orient.landscape, c.orient.landscape) << c.name;
    EXPECT_EQ(g_orient.portrait, c.orient.portrait) << c.name;
    EXPECT_EQ(g_orient.landscape_flipped, c.orient.landscape_flipped) << c.name;
    EXPECT_EQ(g_orient.portrait_flipped, c.orient.portrait_flipped) << c.name;
    EXPECT_EQ(Runner_Flags().debug_mode, c.debug) << c.name;
    EXPECT_EQ(Runner_Flags().debug_overlay, c.overlay) << c.name;
    EXPECT_EQ(Runner_Flags().trace, c.trace) << c.name;
  }
}

// The live particles a particle system may hold: 0 leaves the particle
// engine's default, a negative figure counts as 0.
TEST_F(Options, IniParticleLimit) {
  struct Case {
    const char* ini;
    int32_t limit;
  } cases[] = {
      {"[DEFAULT]\n", 0},
      {"[DEFAULT]\nParticleLimit=5000\n", 5000},
      {"[DEFAULT]\nParticleLimit=-5\n", 0},
      {"[DEFAULT]\nParticleLimit=many\n", 0},
      {"[OTHER]\nParticleLimit=7\n", 0},
  };
  for (const Case& c : cases) {
    // Starts each case from reset flags, so the 5000 of one case can't be mistaken for the result
    // of the next.
    Runner_ResetFlags();
    IniFile ini;
    ini.LoadFromString(c.ini);
    Options_ReadIni(ini);
    EXPECT_EQ(Runner_Flags().particle_limit, c.limit) << c.ini;
  }
}

}  // namespace
