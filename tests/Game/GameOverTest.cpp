// The game-over screen in process: the score display's wait, pop-in and count
// on time, the new-best mark only for a best score, the album
// plates handing out owned pieces at once and new ones in album order with
// their flights, the completed album in the settings file (read back with
// python's configparser) and at the next start, the blinking prompt and the
// ways out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "HudDrawn.h"
#include "IO/IO.h"
#include "Run/Instance.h"
#include "Runner/ProcessState.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;
namespace spr = gameres::sprite;

Instance* OverFirst(int32_t object) { return tdl::FindLive(object); }

int32_t GoCount(int32_t object) { return static_cast<int32_t>(tdl::LiveIds(object).size()); }

Instance* ById(double id) {
  Instance* inst = Services_World().FindInstance(Int(id));
  return inst && inst->IsLive() ? inst : nullptr;
}

double Element(Instance* self, int32_t v, int32_t k) { return Val(ReadElement(self, v, k)).Real(); }
double GElement(int32_t g, int32_t row, int32_t column) { return Val(ReadGElement(g, row, column)).Real(); }

// The "cd" keys of the settings file as configparser reads them, sorted.
std::string Pieces(const std::string& file, int* status) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("read.py"),
                      "import configparser, sys\n"
                      "c = configparser.ConfigParser(strict=True)\n"
                      "c.optionxform = str\n"
                      "c.read(sys.argv[1])\n"
                      "print(' '.join(sorted(s + '.' + k + '=' + v for s in c.sections() if s.startswith('cd')"
                      " for k, v in c[s].items())))\n");
  return testutil::RunCommand("/usr/bin/python3 " + dir.File("read.py") + " " + file, status);
}

// Draw events on or off (drawing is most of a step's time).
void Drawing(bool on) {
  GameValue r = gameworld::CallBuiltin("draw_enable_drawevent", {Value_Real(on ? 1 : 0)});
  Value_Free(&r);
}

class GameOver : public ::testing::Test {
 protected:
  // Starts with the settings file, lets `seed` set the run's results, then
  // enters the game-over room (its creation is step 0).
  void Enter(const std::string& ini, const std::function<void()>& seed, bool draw = false) {
    world_.UseDisplayHost(&host_);
    if (!ini.empty()) world_.WriteSaveFile("score.ini", ini);
    ASSERT_TRUE(world_.Start()) << world_.Log();
    SetG(gv::levelRoom, room::roomLevelStart);
    seed();
    // Most cases read the objects' state only: drawing hundreds of steps would
    // cost the suite its minutes.
    if (!draw) Drawing(false);
    ASSERT_TRUE(world_.GotoRoom(room::roomGameOver));
    over_ = OverFirst(obj::gameover);
    ASSERT_NE(over_, nullptr);
    score_ = OverFirst(obj::objScoreDrawer);
    ASSERT_NE(score_, nullptr);
    step_ = 0;
  }
  void Step(int32_t n = 1) {
    for (int32_t k = 0; k < n; ++k) {
      world_.Frames(1);
      ++step_;
      if (each_) each_();
    }
  }
  // A key held through one step (the window's key messages).
  void Press(int32_t key) {
    IO_OnKeyDown(key, 0, false);
    Step();
    IO_OnKeyUp(key, 0);
  }
  Instance* Plate(int32_t album) { return ById(Element(over_, iv::cdList, album)); }
  Instance* PieceOf(int32_t album, int32_t quarter) { return ById(Element(Plate(album), iv::pieceList, quarter)); }

  RecordingHost host_;
  GameWorld world_;
  Instance* over_ = nullptr;
  Instance* score_ = nullptr;
  int32_t step_ = 0;
  std::function<void()> each_;
};

// Waits 260 steps, pops in over 20 and counts over 63: the count ends at step 342.
TEST_F(GameOver, ScoreWaitsPopsInAndCountsOnTime) {
  Enter("", [] {
    SetG(gv::currentScore, 1234567);
    SetG(gv::highscore, 2000000);
  });
  std::map<int32_t, double> scale;
  std::map<int32_t, std::string> text;
  each_ = [&] {
    scale[step_] = R(score_, iv::scale);
    text[step_] = Slot(score_, iv::scoreString)->Text();
  };
  Step(345);
  EXPECT_EQ(scale[260], 0) << "still waiting";
  EXPECT_GT(scale[261], 0) << "the pop-in starts";
  EXPECT_LT(scale[279], 2);
  EXPECT_EQ(scale[280], 2) << "20 steps of pop-in";
  EXPECT_EQ(text[279], "");
  EXPECT_NE(text[280], "") << "the count starts as the pop-in ends";
  EXPECT_NE(text[341], "1:234:567");
  EXPECT_EQ(text[342], "1:234:567") << "63 steps of counting";
  EXPECT_EQ(R(score_, iv::newHighscore), 0) << "not a best score";
}

TEST_F(GameOver, TheNewBestMarkShowsOnlyForABestScore) {
  const struct {
    double score, best;
    bool mark;
  } cases[] = {{500, 500, true}, {0, 0, true}, {400, 900, false}};
  world_.UseDisplayHost(&host_);
  ASSERT_TRUE(world_.Start()) << world_.Log();
  for (const auto& c : cases) {
    // Each case enters the room afresh.
    SetG(gv::currentScore, c.score);
    SetG(gv::highscore, c.best);
    ASSERT_TRUE(world_.GotoRoom(room::roomGameOver));
    Drawing(false);
    world_.Frames(260);
    // The yellow flash of a best score comes with the end of the pop-in and lasts 15 steps.
    int32_t yellow = 0;
    for (int32_t f = 260; f < 299; ++f) {
      world_.Frames(1);
      int32_t now = 0;
      Services_World().VisitObjectInstances(obj::effectScreenFadeIn, [&now](Instance* inst) {
        if (inst->IsLive() && Eq(B(inst, bv::image_blend), 65535)) ++now;
        return true;
      });
      yellow = std::max(yellow, now);
    }
    Drawing(true);
    host_.device->draws.clear();
    world_.Frames(1);
    int32_t marks = 0;
    for (const auto& d : huddrawn::Decode(host_.device->draws, {spr::sprNewHighscore})) {
      ++marks;
      EXPECT_NEAR(d.xs, 1, 1e-3) << "half the display's scale of 2";
    }
    EXPECT_EQ(marks, c.mark ? 1 : 0) << c.score << " against " << c.best;
    EXPECT_EQ(yellow, c.mark ? 1 : 0) << c.score << " against " << c.best;
  }
}

// 3 owned pieces and 3 new ones: album 0's last quarter flies in and completes
// it, album 1's two quarters wait for album 0 and then fly in 15 steps apart.
TEST_F(GameOver, PlatesHandOutOwnedPiecesAtOnceAndNewOnesInAlbumOrder) {
  Enter("[cd0]\r\npiece0=1\r\npiece1=1\r\npiece2=1\r\n[cutscenes]\r\ntutorial=1\r\n", [] {
    WriteGElement(gv::cdPieces, 0, 3, 1);
    WriteGElement(gv::cdPieces, 1, 0, 1);
    WriteGElement(gv::cdPieces, 1, 1, 1);
    SetG(gv::cdPiecesGathered, 3);
    SetG(gv::currentScore, 10);
    SetG(gv::highscore, 10);
  });
  // Written at once, whole: every owned piece, the run's new ones included.
  int status = -1;
  EXPECT_EQ(Pieces(world_.SaveFile("score.ini"), &status),
            "cd0.piece0=1.000000 cd0.piece1=1.000000 cd0.piece2=1.000000 cd0.piece3=1.000000 cd1.piece0=1.000000 "
            "cd1.piece1=1.000000\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(GElement(gv::cdUnlocked, 0, 0), 1) << "album 0 completed now";
  EXPECT_EQ(GElement(gv::cdUnlocked, 0, 1), 0);
  EXPECT_EQ(G(gv::cdPiecesGathered), 0);
  for (int32_t q = 0; q < 3; ++q) {
    Instance* p = PieceOf(0, q);
    EXPECT_EQ(R(p, iv::alreadyUnlocked), 1) << q;
    EXPECT_EQ(B(p, bv::visible), 1) << q;
  }
  EXPECT_EQ(R(PieceOf(0, 3), iv::alreadyUnlocked), 0);
  EXPECT_EQ(R(PieceOf(0, 3), iv::unlocked), 1);
  EXPECT_EQ(R(PieceOf(1, 0), iv::startMoving), 0) << "album 1 waits in the chain";
  for (int32_t a = 2; a < 5; ++a) EXPECT_EQ(B(Plate(a), bv::visible), 0) << "album " << a << " has no piece";
  EXPECT_EQ(DotB(R(Plate(4), iv::albumSlot), bv::visible), 0);
  EXPECT_EQ(R(Plate(4), iv::albumXOffsetTarget), -200);

  std::map<std::pair<int, int>, int32_t> landed;
  int32_t released = -1, album1_faded_in = -1, caption = -1, aside = -1;
  each_ = [&] {
    for (int a = 0; a < 2; ++a)
      for (int q = 0; q < 4; ++q) {
        Instance* p = PieceOf(a, q);
        if (p && R(p, iv::alreadyUnlocked) < 0.5 && R(p, iv::unlocked) > 0.5 && R(p, iv::flyFactor) <= 1e-9 &&
            !landed.count({a, q}))
          landed[{a, q}] = step_;
      }
    if (released < 0 && Eq(R(Plate(1), iv::prevCD), -1)) released = step_;
    if (released >= 0 && album1_faded_in < 0 && Ge(R(Plate(1), iv::moveAlpha), 1)) album1_faded_in = step_;
    if (caption < 0 && GoCount(obj::objCDCompleteText) > 0) caption = step_;
    if (aside < 0 && R(Plate(0), iv::moveAside) > 0.5) aside = step_;
  };
  for (int32_t k = 0; k < 1000 && aside < 0; ++k) Step();
  ASSERT_TRUE((landed.count({0, 3}))) << "album 0's last quarter landed";
  EXPECT_FALSE((landed.count({1, 0}))) << "album 1 waits while album 0 is announced";
  EXPECT_EQ(caption, (landed[{0, 3}])) << "the caption comes with the landing";
  EXPECT_EQ(aside, caption + 120) << "the caption shows for 120 steps";
  EXPECT_EQ(B(PieceOf(0, 3), bv::visible), 0) << "the whole disc replaces the pieces";
  EXPECT_EQ(B(Plate(0), bv::image_alpha), 1);
  Step(59);
  Instance* desc = ById(R(Plate(0), iv::desc));
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(R(desc, iv::fadeIn), 0);
  EXPECT_EQ(B(desc, bv::alarm, 0), 1) << "the description opens 60 steps after the caption's time";
  ASSERT_EQ(released, -1);
  // Dismissed on the very step it may first open: nothing is left to close,
  // and it goes at once rather than hold the plate for good.
  Press(32);
  EXPECT_EQ(ById(R(Plate(0), iv::desc)), nullptr);
  Step(300);
  ASSERT_GE(released, 0);
  // 40 steps of fading, the step of the release (the plate runs after its
  // predecessor) the first of them.
  EXPECT_EQ(album1_faded_in - released, 39) << "a released plate fades in over 40 steps";
  ASSERT_TRUE((landed.count({1, 0}) && landed.count({1, 1})));
  EXPECT_EQ((landed[{1, 1}] - landed[{1, 0}]), 15) << "new pieces land 15 steps apart";
  EXPECT_EQ((landed[{1, 0}] - album1_faded_in), 14 + 20) << "15 steps of wait from the fade-in's last, 20 of flight";
  Step(200);
  EXPECT_EQ(R(Plate(0), iv::selected), 1) << "the chain hands the selection back to the album it completed";
  EXPECT_EQ(R(over_, iv::activeCDMenu), 1);
  EXPECT_EQ(B(Plate(0), bv::x), R(Plate(0), iv::finalX)) << "home in the row";
  EXPECT_EQ(B(Plate(1), bv::y), R(Plate(1), iv::origY));

  // A click on the selected album deselects it and brings back the levels'
  // music; a click on an incomplete one shakes it; a click selects again.
  ASSERT_EQ(GoCount(obj::objDeadBack), 0);
  auto click = [&](Instance* plate) {
    const int32_t x = static_cast<int32_t>(B(plate, bv::x)), y = static_cast<int32_t>(B(plate, bv::y));
    IO_OnMouseMove(x, y);
    IO_OnMouseDown(1, x, y);
    Step();
    IO_OnMouseUp(1, x, y);
    Step();
  };
  click(Plate(0));
  EXPECT_EQ(R(Plate(0), iv::selected), 0);
  EXPECT_EQ(G(gv::ost), gameres::sound::musicVortanReel);
  click(Plate(1));
  EXPECT_EQ(R(Plate(1), iv::selected), 0) << "album 1 is incomplete";
  EXPECT_GE(R(Plate(1), iv::shakeX), 3.5) << "it shakes";
  click(Plate(0));
  EXPECT_EQ(R(Plate(0), iv::selected), 1);
  EXPECT_EQ(G(gv::ost), gameres::sound::ostTesvar);

  // The next start unlocks the completed album from the file alone.
  const std::string saved = testutil::ReadFile(world_.SaveFile("score.ini"));
  Runner_ResetProcessState();
  GameWorld next;
  next.WriteSaveFile("score.ini", saved);
  ASSERT_TRUE(next.Start()) << next.Log();
  EXPECT_EQ(GElement(gv::cdUnlocked, 0, 0), 1);
  EXPECT_EQ(GElement(gv::cdUnlocked, 0, 1), 0);
  EXPECT_EQ(GElement(gv::cdPieces, 1, 1), 1);
}

// Without new pieces the prompt starts 120 steps in, blinks 30 on and 30 off,
// and confirm leads back to the level once the dark background is gone.
TEST_F(GameOver, ThePromptBlinksAndContinues) {
  Enter("", [] {
    SetG(gv::currentScore, 50);
    SetG(gv::highscore, 80);
    SetG(gv::currentMultiplyer, 3);
  });
  Instance* prompt = OverFirst(obj::objPressAnyGameOver);
  ASSERT_NE(prompt, nullptr);
  std::map<int32_t, double> shown;
  each_ = [&] { shown[step_] = B(prompt, bv::visible); };
  Step(520);
  EXPECT_EQ(shown[119], 0);
  EXPECT_EQ(shown[120], 1) << "120 steps after the controller's alarm of step 1";
  EXPECT_EQ(shown[149], 1);
  EXPECT_EQ(shown[150], 0);
  EXPECT_EQ(shown[180], 1);
  EXPECT_EQ(GoCount(obj::objDeadBack), 0) << "the dark background is gone";
  each_ = nullptr;
  Press(32);
  EXPECT_EQ(world_.CurrentRoom(), room::roomLevelStart);
  EXPECT_EQ(G(gv::currentScore), 0);
  EXPECT_EQ(G(gv::currentMultiplyer), 1);
}

TEST_F(GameOver, EscapeLeadsToTheTitleWithTheMultiplierAtOne) {
  Enter("", [] {
    SetG(gv::currentMultiplyer, 4);
    SetG(gv::completedGame, 1);
  });
  EXPECT_EQ(GoCount(obj::objDead), 0) << "no death sign after a finished game";
  EXPECT_EQ(R(score_, iv::fadeInDelay), 30);
  Step(5);
  Press(27);
  EXPECT_EQ(world_.CurrentRoom(), room::roomIntro);
  EXPECT_EQ(G(gv::currentMultiplyer), 1) << "a 0 would make the next run score nothing";
  EXPECT_EQ(G(gv::completedGame), 0);
}

// A press shatters the death sign and sets the score's wait to 30; a press
// while the wait is 30 or more is not a skip, one below it finishes the
// pop-in and count within 20 steps and moves the score at once.
TEST_F(GameOver, APressSkipsTheWaitOnlyBelowThirtySteps) {
  Enter("", [] {
    SetG(gv::currentScore, 1000);
    SetG(gv::highscore, 5000);
  });
  Step(9);
  Press(32);
  // The score ran first: at 250 the press was no skip; the sign's came after.
  EXPECT_EQ(R(score_, iv::fadeInDelay), 30) << "the sign's skip";
  EXPECT_EQ(R(score_, iv::spread), 0) << "30 or more: no skip";
  Instance* sign = OverFirst(obj::objDead);
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(R(sign, iv::fadeAway), 1);
  Press(32);
  EXPECT_EQ(R(score_, iv::fadeInDelay), 0);
  EXPECT_EQ(R(score_, iv::spread), 1) << "the move starts at once";
  Step(19);
  EXPECT_EQ(R(score_, iv::fadeIn), 0) << "the pop-in is over";
  EXPECT_EQ(std::string(Slot(score_, iv::scoreString)->Text()), "1:000") << "and the count";
  EXPECT_EQ(B(score_, bv::x), 304);
  EXPECT_EQ(B(score_, bv::y), 32);
  EXPECT_EQ(R(OverFirst(obj::objHighscoreDrawer), iv::textAlpha), 1) << "the best score has faded in";
}

}  // namespace
