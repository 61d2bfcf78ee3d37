// The heads-up display on the recording device, in both layouts: for a table
// of (lives, score, multiplier, charge) states, every heart, the score box,
// the multiplier and score texts and the charge bar's layers are read back
// from the quads that reached the device and compared with the places, scales
// and alphas the layouts give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "HudDrawn.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "code/GameRuntime.h"

namespace {

using gameworld::GameWorld;
using huddrawn::Drawn;
using namespace tdl;
namespace obj = gameres::object;
namespace spr = gameres::sprite;

Instance* HudFirst(int32_t object) { return tdl::FindLive(object); }

struct State {
  const char* name;
  double life;
  const char* score;
  double multiplier, charge, unlocked, upgrade;
};

// One expected element: a sprite frame, or a text drawn in a sprite font.
struct Want {
  int32_t sprite, frame;
  double x, y, xs, ys, alpha;
  std::string text = "";  // a text: the glyphs of `sprite` from `first`
  int32_t first = 0;
};

class GameHud : public ::testing::Test {
 protected:
  void Enter() {
    world_.UseDisplayHost(&host_);
    ASSERT_TRUE(world_.Start()) << world_.Log();
    ASSERT_TRUE(world_.GotoRoom(gameres::room::roomLevelStart));
    game_ = HudFirst(obj::game);
    ASSERT_NE(game_, nullptr);
    world_.Frames(1);
  }

  // Sets the state, runs one frame and reads back what the HUD drew.
  std::vector<Drawn> DrawState(const State& s) {
    // The first level's opening hides the HUD until the player lands; these states are mid-level.
    Set(game_, iv::showHud, 1);
    Set(game_, iv::life, s.life);
    SetText(game_, iv::scoreString, s.score);
    Set(game_, iv::multiplyer, s.multiplier);
    Set(game_, iv::charge, s.charge);
    Set(game_, iv::barUnlocked, s.unlocked);
    Set(game_, iv::barUpgrade, s.upgrade);
    // A still beat and bar: the controller's step keeps them at rest.
    Set(game_, iv::beatFactor, 0);
    Set(game_, iv::fadeBeatFactor, 1);
    Set(game_, iv::beatFactorTimer, 1000);
    Set(game_, iv::barShake, 0);
    Set(game_, iv::barOffsetY, 0);
    host_.device->draws.clear();
    world_.Frames(1);
    return huddrawn::Decode(host_.device->draws,
                            {spr::sprHeart, spr::sprScoreContainerL, spr::sprScoreContainerR,
                             spr::sprScoreContainerFragment, spr::sprPowerBarBack, spr::sprPowerBarFront,
                             spr::sprPwrFragDarkYellow, spr::sprPwrFragLitYellow, spr::sprPwrBarGlowYellow,
                             spr::sprNumbers, spr::sprMultiFont, spr::sprVPad, spr::sprVPadTouch});
  }

  // The elements the layout gives for the state, anchored on the view.
  std::vector<Want> Expected(const State& s, bool touch) {
    const double vx = B(game_, bv::view_xview, 0), vy = B(game_, bv::view_yview, 0);
    const double right = vx + B(game_, bv::view_wview, 0), bot = vy + B(game_, bv::view_hview, 0);
    const double cx = vx + B(game_, bv::view_wview, 0) / 2;
    const double hearts_y = touch ? vy + 32 : bot - 24, score_y = touch ? vy + 24 : bot - 16;
    const double multi_y = touch ? vy + 56 : bot - 48, yb = touch ? vy + 64 : bot;
    std::vector<Want> w;
    for (int i = 0; i < static_cast<int>(s.life); ++i)
      w.push_back({spr::sprHeart, 0, vx + 40 + 42.0 * i, hearts_y, i % 2 ? 1.0 : 0.8, i % 2 ? 1.0 : 0.8, 0.75});
    const double length = std::string(s.score).size(), offset = 12 * length + 16, x0 = right - 2 * offset - 8;
    w.push_back({spr::sprScoreContainerL, 0, x0, score_y, 1, 1, 1});
    w.push_back({spr::sprScoreContainerFragment, 0, x0 + 4, score_y, 24 * length, 1, 1});
    w.push_back({spr::sprScoreContainerR, 0, x0 + 8 + 24 * length, score_y, 1, 1, 1});
    if (s.multiplier > 1)
      w.push_back({spr::sprMultiFont, 0, right - offset, multi_y, 1, 1, 1,
                   "+" + std::to_string(static_cast<int>(s.multiplier)), 43});
    w.push_back({spr::sprNumbers, 0, right - offset - 21, score_y, 0.9, 0.9, 0.75, s.score, 48});
    if (s.unlocked < 0.5) return w;
    const double step = s.upgrade > 0.5 ? 20 : 33, width = s.upgrade > 0.5 ? 51 : 85;
    const int charges = static_cast<int>(std::floor(s.charge / step));
    w.push_back({spr::sprPowerBarBack, 0, cx, yb - 32, 1, 1, 1});
    w.push_back({spr::sprPwrFragDarkYellow, 0, cx - 128, yb - 38, s.charge / 100 * 257, 1, 1});
    if (charges > 0) w.push_back({spr::sprPwrFragLitYellow, 0, cx - 128, yb - 38, charges * width, 1, 1});
    w.push_back({spr::sprNumbers, 0, cx + 2, yb - 42, 1, 1, 1, std::to_string(charges), 48});
    w.push_back({spr::sprPowerBarFront, s.upgrade > 0.5 ? 1 : 0, cx, yb - 32, 1, 1, 1});
    w.push_back({spr::sprPwrBarGlowYellow, 0, cx - 128, yb - 50, s.charge / 100 * 257, 1, 1});
    if (charges > 0)
      w.push_back({spr::sprPwrBarGlowYellow, 0, cx - 128, yb - 75, charges * width, 1, R(game_, iv::barGlowAlpha)});
    return w;
  }

  void Compare(const State& s, const std::vector<Drawn>& got, const std::vector<Want>& want, size_t from) {
    size_t k = from;
    for (const Want& w : want) {
      const std::string what = std::string(s.name) + ": sprite " + std::to_string(w.sprite) + " " + w.text;
      if (!w.text.empty()) {
        std::string text;
        size_t start = k;
        while (k < got.size() && got[k].sprite == w.sprite && text.size() < w.text.size())
          text += static_cast<char>(w.first + got[k++].frame);
        ASSERT_EQ(text, w.text) << what;
        // Centred on x: the glyph origins run across it; all on one line.
        EXPECT_LE(got[start].x, w.x) << what;
        EXPECT_GE(got[k - 1].x + 30 * w.xs, w.x) << what;
        for (size_t g = start; g < k; ++g) EXPECT_NEAR(got[g].y, got[start].y, 1) << what;
        EXPECT_NEAR(got[start].xs, w.xs, 1e-3) << what;
        EXPECT_NEAR(huddrawn::Alpha(got[start]), w.alpha * 255, 1) << what;
        continue;
      }
      ASSERT_LT(k, got.size()) << what << ": not drawn";
      const Drawn& d = got[k++];
      ASSERT_EQ(d.sprite, w.sprite) << what;
      EXPECT_EQ(d.frame, w.frame) << what;
      EXPECT_NEAR(d.x, w.x, 0.02) << what;
      EXPECT_NEAR(d.y, w.y, 0.02) << what;
      EXPECT_NEAR(d.xs, w.xs, 1e-3) << what;
      EXPECT_NEAR(d.ys, w.ys, 1e-3) << what;
      EXPECT_NEAR(huddrawn::Alpha(d), w.alpha * 255, 1) << what;
      EXPECT_EQ(d.argb & 0xFFFFFF, 0xFFFFFFu) << what << ": white";
    }
    EXPECT_EQ(k, got.size()) << s.name << ": nothing more of the HUD";
  }

  RecordingHost host_;
  GameWorld world_;
  Instance* game_ = nullptr;
};

const State kStates[] = {
    {"no lives, bar empty", 0, "0", 1, 32, 1, 0},
    {"three lives, first segment", 3, "1:234", 2, 33, 1, 0},
    {"five lives, full bar", 5, "12:345:678", 3, 100, 1, 0},
    {"five segments, four lit", 2, "99", 1, 99, 1, 1},
    {"bar locked", 1, "0", 4, 50, 0, 0},
};

TEST_F(GameHud, PcLayoutDrawsEachStateInItsPlace) {
  Enter();
  for (const State& s : kStates) {
    const std::vector<Drawn> got = DrawState(s);
    Compare(s, got, Expected(s, false), 0);
    if (s.unlocked > 0.5) {
      const double step = s.upgrade > 0.5 ? 20 : 33;
      EXPECT_EQ(R(game_, iv::charges), std::floor(s.charge / step)) << s.name;
      EXPECT_NEAR(R(game_, iv::chargeBarWidth), s.charge / 100 * 257, 1e-9) << s.name;
    }
    EXPECT_EQ(R(game_, iv::scoreOffsetX), 12 * std::string(s.score).size() + 16) << s.name;
  }
}

TEST_F(GameHud, TouchLayoutMovesTheHudUpAndDrawsThePad) {
  Enter();
  SetG(gv::mobileLayout, 1);
  SetG(gv::virtualPad, 1);
  // The room's own player when it places one (its events are another area's).
  Instance* player = HudFirst(obj::objP1);
  if (!player) player = world_.Create(obj::objP1, 500, 500);
  ASSERT_NE(player, nullptr);
  const struct {
    double angle, dist, px, py;
  } knobs[] = {{0, 0, 0, 0}, {90, 50, 0, -32}, {0, 10, 10, 0}};
  for (const auto& k : knobs) {
    Set(player, iv::vPadAngle, k.angle);
    Set(player, iv::vPadDist, k.dist);
    for (const State& s : kStates) {
      const std::vector<Drawn> got = DrawState(s);
      ASSERT_GE(got.size(), 2u) << s.name;
      const double px = B(game_, bv::view_xview, 0) + R(game_, iv::vPadOffsetX);
      const double py = B(game_, bv::view_yview, 0) + R(game_, iv::vPadOffsetY);
      EXPECT_EQ(got[0].sprite, spr::sprVPad) << s.name;
      EXPECT_NEAR(got[0].x, px, 0.02) << s.name;
      EXPECT_NEAR(got[0].y, py, 0.02) << s.name;
      EXPECT_EQ(got[1].sprite, spr::sprVPadTouch) << s.name;
      EXPECT_NEAR(got[1].x, px + k.px, 0.02) << s.name << " knob at angle " << k.angle;
      EXPECT_NEAR(got[1].y, py + k.py, 0.02) << s.name << " knob at angle " << k.angle;
      Compare(s, got, Expected(s, true), 2);
    }
  }
  // In a cut-scene, or without the player, the pad goes; the rest stays.
  Set(game_, iv::cutscene, 1);
  std::vector<Drawn> got = DrawState(kStates[1]);
  Compare(kStates[1], got, Expected(kStates[1], true), 0);
  Set(game_, iv::cutscene, 0);
  SetG(gv::virtualPad, 0);
  got = DrawState(kStates[2]);
  Compare(kStates[2], got, Expected(kStates[2], true), 0);
}

}  // namespace
