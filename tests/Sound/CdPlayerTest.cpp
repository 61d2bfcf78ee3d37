// The CD player's commands over a scripted drive: a 12-track disc at a given
// position and mode.
#include <gtest/gtest.h>

#include "AudioFixture.h"
#include "Sound/Sound_Mci.h"

namespace {

// Drives the CD calls against a fake drive: SetUp installs DiscReply, which answers status queries
// from the shared g_disc, and points the command log at sent_. A test changes g_disc, calls a CD
// function, and then checks its return value or the commands that Actions picks out of sent_.
// SetUp also resets g_disc, so a mode or position set by one test does not reach the next.
struct ScriptedDisc {
  bool present = true;
  std::string mode = "stopped";
  std::string position = "04:01:10:00";
};
ScriptedDisc g_disc;

std::string DiscReply(const std::string& words) {
  if (words == "status cdaudio media present") return g_disc.present ? "true" : "false";
  if (words == "status cdaudio number of tracks") return "12";
  if (words == "status cdaudio mode") return g_disc.mode;
  if (words == "status cdaudio position") return g_disc.position;
  if (words == "status cdaudio length wait") return "2400000";
  // Matches by prefix, so track 13 would get 180000 as well. The zeros expected for tracks 13 and
  // 0 therefore cannot be this reply; the player has to check the track range itself.
  if (words.rfind("status cdaudio length track ", 0) == 0) return "180000";
  return "";
}

class CdPlayerTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    g_disc = ScriptedDisc{};
    MCI_SetCdDrive(DiscReply);
    MCI_SetCommandLog(&sent_);
  }
  void TearDown() override {
    // The log points at a member of this fixture, so it is detached before the fixture goes.
    MCI_SetCommandLog(nullptr);
    AudioFixture::TearDown();
  }
  // The commands sent that change what the drive does.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const std::string& c : sent_)
      if (c.rfind("play ", 0) == 0 || c.rfind("seek ", 0) == 0 || c.rfind("stop ", 0) == 0 ||
          c.rfind("pause ", 0) == 0)
        out.push_back(c);
    return out;
  }
  std::vector<std::string> sent_;
};

TEST_F(CdPlayerTest, PlayRanges) {
  struct Case {
    int32_t first, last;
    std::vector<std::string> actions;
  };
  // The "to" track is where playing stops, so 2..5 must end at the start of track 6. A range
  // reaching track 12 has no next track and gets no "to". A first track below 1 becomes 1, and a
  // reversed range sends nothing.
  const Case cases[] = {{3, 2, {}},
                        {0, 99, {"play cdaudio from 1"}},
                        {2, 5, {"play cdaudio from 2 to 6"}},
                        {2, 12, {"play cdaudio from 2"}},
                        {-4, 11, {"play cdaudio from 1 to 12"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.first << ".." << k.last);
    sent_.clear();
    CD_Play(k.first, k.last);
    EXPECT_EQ(Actions(), k.actions);
  }
  g_disc.present = false;
  sent_.clear();
  CD_Play(1, 2);
  CD_Stop();
  CD_Pause();
  CD_Resume();
  EXPECT_TRUE(Actions().empty());
}

TEST_F(CdPlayerTest, PositionsAndQueries) {
  g_disc.position = "03:02:15:40";
  // 03:02:15:40 is track 3 at 2 min 15 s: 2 * 60 + 15 = 135 seconds. The 40 frames are dropped.
  EXPECT_EQ(CD_TrackPosition(), 135 * 1000);
  EXPECT_EQ(CD_Track(), 3);
  EXPECT_EQ(CD_Number(), 12);
  EXPECT_EQ(CD_Length(), 2400000);
  EXPECT_EQ(CD_TrackLength(12), 180000);
  EXPECT_EQ(CD_TrackLength(13), 0);
  EXPECT_EQ(CD_TrackLength(0), 0);
  EXPECT_TRUE(CD_Paused());  // "stopped" counts as paused
  EXPECT_FALSE(CD_Playing());
  g_disc.position = "04:00:00:00";
  struct Case {
    const char* mode;
    int32_t ms;
    const char* action;
  };
  // 95000 ms is 1 min 35 s into the current track 4, hence 4:1:35. 59999 ms is cut to 59 s, not
  // rounded up to a minute. A stopped drive only seeks, while a playing one plays on from the new
  // place.
  const Case cases[] = {{"stopped", 95000, "seek cdaudio to 4:1:35"}, {"playing", 95000, "play cdaudio from 4:1:35"},
                        {"playing", 59999, "play cdaudio from 4:0:59"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    g_disc.mode = k.mode;
    sent_.clear();
    CD_SetTrackPosition(k.ms);
    EXPECT_EQ(Actions(), std::vector<std::string>{k.action});
    // The time format goes back to tracks, minutes, seconds and frames.
    EXPECT_EQ(sent_.back(), "set cdaudio time format tmsf");
  }
  g_disc.mode = "stopped";
  sent_.clear();
  CD_SetPosition(5000);
  // The whole-disc position goes out as plain milliseconds, without a track or a split into
  // minutes.
  EXPECT_EQ(Actions(), std::vector<std::string>{"seek cdaudio to 5000"});
  // A position text too short to hold minutes and seconds reads as 0.
  g_disc.position = "1";
  EXPECT_EQ(CD_TrackPosition(), 0);
}

TEST_F(CdPlayerTest, WithoutADiscEverythingAnswersNothing) {
  MCI_SetCdDrive(nullptr);
  EXPECT_FALSE(CD_Present());
  EXPECT_EQ(CD_Number(), 0);
  EXPECT_EQ(CD_Track(), 0);
  EXPECT_EQ(CD_TrackPosition(), 0);
  sent_.clear();
  CD_SetTrackPosition(95000);
  CD_SetPosition(1);
  EXPECT_TRUE(Actions().empty());
  // With no drive installed the mode query still has an answer of its own, while other queries
  // give an empty text.
  EXPECT_EQ(MCI_Command("status cdaudio mode"), "stopped");
  EXPECT_EQ(MCI_Command("sysinfo all quantity"), "");
}

}  // namespace
