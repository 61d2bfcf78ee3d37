// The shared scripts' cases, run in the game's world and checked against a
// python model written from the rules (script_model.py): tweens and angles,
// remainders, score texts, charge, shakes, parallax, dodges and game speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;

// Records of {"script", "args", "result"} for the model.
class Records {
 public:
  // Appends one JSON object on a line of its own. The result is a list even for a single number,
  // so traces of many values use the same form. The count kept here is what the model's report is
  // later held against.
  void Add(const std::string& script, const std::vector<double>& args, const std::vector<double>& result) {
    text_ += "{\"script\": \"" + script + "\", \"args\": " + List(args) + ", \"result\": " + List(result) + "}\n";
    ++count_;
  }
  // The result is put between quotes as it stands, without escaping, so it must hold no quote,
  // backslash or control character.
  void AddText(const std::string& script, const std::vector<double>& args, const std::string& result) {
    text_ += "{\"script\": \"" + script + "\", \"args\": " + List(args) + ", \"result\": \"" + result + "\"}\n";
    ++count_;
  }
  // Runs the model over the records; its report of the cases that differ.
  std::string Check(const testutil::TempDir& dir, int* status) const {
    // The cases go to the model through a file in the caller's temporary directory, which has to
    // exist until the command has finished.
    std::string path = dir.File("cases.jsonl");
    testutil::WriteFile(path, text_);
    return testutil::RunCommand("/usr/bin/python3 " + testutil::SourceDir() + "/tests/Game/script_model.py " + path,
                                status);
  }
  int count() const { return count_; }

 private:
  static std::string List(const std::vector<double>& values) {
    std::string out = "[";
    char number[64];
    for (size_t k = 0; k < values.size(); ++k) {
      // Seventeen significant digits let a double be read back exactly, so the model sees the very
      // values the scripts got and gave; 0.1 is written as 0.10000000000000001. Values must be
      // finite, since JSON has no form for infinity or NaN.
      std::snprintf(number, sizeof number, "%.17g", values[k]);
      out += (k ? ", " : "") + std::string(number);
    }
    return out + "]";
  }
  std::string text_;
  int count_ = 0;
};

// The status starts at -1, so it passes only if the run sets it to 0. The report has to be exactly
// the "checked" line with the number of records: a reported difference fails it, and so does a
// model that read fewer cases than were written.
void ExpectModelAgrees(const Records& records) {
  testutil::TempDir dir;
  int status = -1;
  std::string report = records.Check(dir, &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "checked " + std::to_string(records.count()) + "\n");
}

// Runs a script with no other and gives its result as a number. Tests that want only the script's
// effects call it too and ignore the number.
double Call1(NativeScriptFunction script, Instance* self, std::initializer_list<Val> args) {
  return Script(script, self, nullptr, args).Real();
}

class GameScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Start()) << world_.Log();
    self_ = world_.Spare();
    ASSERT_NE(self_, nullptr);
  }
  GameWorld world_;
  Instance* self_ = nullptr;
};

TEST_F(GameScripts, TweensAndAnglesAgreeWithTheModel) {
  Records records;
  struct OneArg {
    const char* name;
    NativeScriptFunction script;
  };
  // The names are what the model picks its rule by, so a name here and the one in script_model.py
  // have to change together.
  const OneArg tweens[] = {{"TweenEaseOut", tdl_Script_TweenEaseOut},
                           {"TweenEaseIn", tdl_Script_TweenEaseIn},
                           {"TweenEaseOutIn", tdl_Script_TweenEaseOutIn},
                           {"TweenPopOut", tdl_Script_TweenPopOut},
                           {"TweenLinearBounce", tdl_Script_TweenLinearBounce}};
  for (const OneArg& tween : tweens)
    for (double t : {0.0, 0.1, 0.25, 0.5, 0.73, 0.75, 0.875, 0.9, 1.0, 1.2, -0.3})
      records.Add(tween.name, {t}, {Call1(tween.script, self_, {t})});
  // The arguments are the time and then the four numbers of p, in the order the script takes them.
  // Four times with two sets of p make eight records.
  for (double t : {0.0, 0.3, 0.5, 1.0})
    for (std::vector<double> p : {std::vector<double>{0, 0, 1, 1}, std::vector<double>{2, -1, 5, 3}})
      records.Add("TweenBezier", {t, p[0], p[1], p[2], p[3]},
                  {Call1(tdl_Script_TweenBezier, self_, {t, p[0], p[1], p[2], p[3]})});
  // The pairs cross the 0/360 seam both ways, span exactly half a turn, and include angles outside
  // 0 to 360 such as -90 and 500.
  const std::vector<std::pair<double, double>> find = {{350, 10}, {10, 350}, {0, 90},  {0, 180},
                                                       {180, 0},  {45, 300}, {270, -90}, {-30, 500}};
  for (auto [a, b] : find) {
    records.Add("FindAngleDistance", {a, b}, {Call1(tdl_Script_FindAngleDistance, self_, {a, b})});
    // The script works in its caller's i instead of a local, and 2 is what it leaves there. A
    // version with a private counter could agree with the model and still fail here.
    EXPECT_EQ(R(self_, iv::i), 2) << "the caller's i after FindAngleDistance(" << a << ", " << b << ")";
  }
  const std::vector<std::pair<double, double>> direction = {{720, 30}, {-90, 90}, {10, 350},
                                                            {1000, -1000}, {0, 180}, {359, 1}};
  for (auto [a, b] : direction)
    records.Add("DirectionDistance", {a, b}, {Call1(tdl_Script_DirectionDistance, self_, {a, b})});
  // Covers pi with both signs, no turn at all, and several turns; 12.566370614359172 is two full
  // ones.
  for (double r : {3.2, -3.14159265358979, 3.14159265358979, 7.0, -7.0, 0.0, 100.0, 12.566370614359172})
    records.Add("WrapAngle", {r}, {Call1(tdl_Script_WrapAngle, self_, {r})});
  // Among these are quotients exactly halfway between whole numbers, 4.5 / 3 = 1.5 and 7.5 / 3 =
  // 2.5, where ways of rounding part, and also negative values on either side of the division.
  const std::vector<std::pair<double, double>> remainders = {{5, 3},  {4, 3},   {4.5, 3},   {7.5, 3}, {-5, 3},
                                                             {-6, 3}, {10, 4}, {-10, 4}, {0.5, 0.25}, {7, -3}};
  for (auto [x, y] : remainders) records.Add("Remainder", {x, y}, {Call1(tdl_Script_Remainder, self_, {x, y})});
  for (double d : {180.0, 90.0, -45.0}) records.Add("Rad", {d}, {Call1(tdl_Script_Rad, self_, {d})});
  for (double r : {3.14159265358979, 1.0}) records.Add("Deg", {r}, {Call1(tdl_Script_Deg, self_, {r})});
  // The model is started once for the whole batch, so a report may list differences from several
  // scripts.
  ExpectModelAgrees(records);
}

TEST_F(GameScripts, RemainderNeverGivesMinusZeroAndLeavesItsVariables) {
  double r = Call1(tdl_Script_Remainder, self_, {-6, 3});
  EXPECT_EQ(r, 0);
  // The comparison above cannot see the sign, as -0.0 equals 0. C's fmod(-6, 3) gives -0.0, so a
  // plain fmod would be caught here.
  EXPECT_FALSE(std::signbit(r));
  // Remainder leaves its two arguments in the caller's X and Y, where other scripts can read them.
  EXPECT_EQ(R(self_, iv::X), -6);
  EXPECT_EQ(R(self_, iv::Y), 3);
  Call1(tdl_Script_DirectionDistance, self_, {720, 30});
  // The factor is pi rounded to a float and widened again. With pi as a double the angle would be
  // off by about 1.5e-8, far more than the 1e-12 allowed.
  EXPECT_NEAR(R(self_, iv::angle2), 30 * 3.1415927410125732 / 180, 1e-12);
  EXPECT_EQ(R(self_, iv::Y), 6.28318530717959) << "WrapAngle's Remainder writes the caller's Y";
}

TEST_F(GameScripts, ScoreTextsAndChargeAgreeWithTheModel) {
  Instance* game = world_.Create(obj::game);
  ASSERT_NE(game, nullptr);
  Records records;
  // 999 and 1000 lie on either side of a fourth digit; the larger scores go past 32 bits, and the
  // last two carry a fraction.
  for (double score : {0.0, 7.0, 999.0, 1000.0, 123456.0, 1234567.0, 1234567890.0, 12345678901234.0, 12.5, 1234.5}) {
    Set(game, iv::currentScore, score);
    // UpdateScore runs as the spare instance but reads currentScore from the controller and writes
    // scoreString there.
    Call1(tdl_Script_UpdateScore, self_, {});
    records.AddText("ScoreText", {score}, Slot(game, iv::scoreString)->Text());
  }
  // The starting state of one run and the amounts added to it in turn. The state carries over from
  // one amount to the next, so their order matters.
  struct ChargeRun {
    double unlocked, upgrade, charge, next;
    std::vector<double> amounts;
  };
  // The second run comes up to its threshold of 20 exactly, then in two parts, 19.999999 and
  // 0.000001, and ends with a large gain and a loss. The third has the bar locked.
  const ChargeRun runs[] = {{1, 0, 30, 33, {5, 40, 40, 1}},
                            {1, 1, 0, 20, {20, 19.999999, 0.000001, 200, -500}},
                            {0, 0, 10, 33, {50}},
                            {1, 0, 0, 33, {200, 5, 5}}};
  for (const ChargeRun& run : runs) {
    Set(game, iv::barUnlocked, run.unlocked);
    Set(game, iv::barUpgrade, run.upgrade);
    Set(game, iv::charge, run.charge);
    Set(game, iv::nextCharge, run.next);
    std::vector<double> trace;
    for (double amount : run.amounts) {
      Call1(tdl_Script_AddCharge, self_, {amount, 0});
      trace.push_back(R(game, iv::charge));
      trace.push_back(R(game, iv::nextCharge));
    }
    // Four starting values come first and the amounts follow, however many there are. The trace
    // holds two numbers per amount, the charge and the next threshold, so five amounts give ten.
    std::vector<double> args = {run.unlocked, run.upgrade, run.charge, run.next};
    args.insert(args.end(), run.amounts.begin(), run.amounts.end());
    records.Add("Charge", args, trace);
  }
  ExpectModelAgrees(records);
}

TEST_F(GameScripts, AddScoreMultipliesAndLeavesAFloatingText) {
  Instance* game = world_.Create(obj::game);
  ASSERT_NE(game, nullptr);
  const struct {
    double multiplyer, charges, points;
    const char* shown;
    double score;
  } cases[] = {{2, 1, 100, "300", 300}, {1, 0, 12.5, "12.50", 312.5}};
  // The points are multiplied by multiplyer plus charges: 100 * (2 + 1) = 300 and 12.5 * (1 + 0) =
  // 12.5. The score is not reset between the cases, hence 312.5 after the second. A whole amount
  // is shown without decimals, a fractional one with two.
  for (const auto& c : cases) {
    Set(game, iv::multiplyer, c.multiplyer);
    Set(game, iv::charges, c.charges);
    Call1(tdl_Script_AddScore, self_, {c.points});
    EXPECT_EQ(R(game, iv::currentScore), c.score) << c.shown;
    EXPECT_EQ(R(game, iv::scoreRumble), 3);
    // On the caller, text holds the id of the floating text instance; the variable of the same
    // name on that instance holds the string shown.
    Val text = DotValue(R(self_, iv::text), iv::text);
    EXPECT_STREQ(text.Text(), c.shown);
    EXPECT_EQ(DotB(R(self_, iv::text), bv::object_index), obj::objScoreText);
  }
}

TEST_F(GameScripts, ShakesParallaxAndGameSpeedAgreeWithTheModel) {
  Instance* game = world_.Create(obj::game);
  ASSERT_NE(game, nullptr);
  Records records;
  // In order: shakeX, shakeY, offsetX, offsetY and the tick of the first step.
  const std::vector<std::vector<double>> shakes = {{5, 2.5, -5, 2, 0}, {0.3, 1, 0.3, -1, 3}, {4, 0, 4, 0, 1}};
  for (const std::vector<double>& s : shakes) {
    Set(self_, iv::shakeX, s[0]);
    Set(self_, iv::shakeY, s[1]);
    Set(self_, iv::offsetX, s[2]);
    Set(self_, iv::offsetY, s[3]);
    std::vector<double> trace;
    for (int32_t step = 0; step < 40; ++step) {
      // The ticks are set by hand, one more each step, so the model can follow the run from the
      // first tick alone.
      Set(game, iv::ticks, s[4] + step);
      Call1(tdl_Script_UpdateShake, self_, {});
      // The trace pairs each shake with its offset, unlike the order of the starting values. Forty
      // steps of four values make 160 numbers.
      for (int32_t v : {iv::shakeX, iv::offsetX, iv::shakeY, iv::offsetY}) trace.push_back(R(self_, v));
    }
    records.Add("Shake", s, trace);
  }
  for (double view : {0.0, 200.0, -328.0, 1000.0}) {
    SetB(self_, bv::view_xview, view, 0);
    SetB(self_, bv::view_yview, view / 2, 0);
    for (double f : {0.0, 0.5, 1.0, 0.25, 1.5, 0.3}) {
      records.Add("ParallaxX", {view, f}, {Call1(tdl_Script_GetParallaxX, self_, {f})});
      // The vertical view was set to half the horizontal one, so view / 2 is the position the
      // model must be given.
      records.Add("ParallaxY", {view / 2, f}, {Call1(tdl_Script_GetParallaxY, self_, {f})});
    }
  }
  ASSERT_TRUE(world_.GotoRoom(gameres::room::roomLevelElevator));
  // self_ was made in the room before, so a new spare instance is taken after the change of room.
  Instance* here = world_.Spare();
  for (double speed : {0.5, 1.0, 1.7, 0.3}) {
    Call1(tdl_Script_ChangeGameSpeed, here, {speed});
    std::vector<double> layers;
    // Layers 3 to 7 are the five whose speed is recorded in this room; the model's list has to
    // follow the same order.
    for (int32_t layer = 3; layer <= 7; ++layer) layers.push_back(B(here, bv::background_vspeed, layer));
    records.Add("GameSpeed", {speed}, layers);
    EXPECT_EQ(G(gv::gameSpeed), speed);
  }
  ExpectModelAgrees(records);
}

TEST_F(GameScripts, ChangeGameSpeedOutsideTheElevatorSetsOnlyTheFactor) {
  // Read before the call because the test asks only that the layer's speed stays as it was,
  // whatever it is.
  double before = B(self_, bv::background_vspeed, 3);
  Call1(tdl_Script_ChangeGameSpeed, self_, {0.5});
  EXPECT_EQ(G(gv::gameSpeed), 0.5);
  EXPECT_EQ(B(self_, bv::background_vspeed, 3), before);
}

// A player between two dodge locations, a controller and a focus point.
class GameDodges : public GameScripts {
 protected:
  void SetUp() override {
    GameScripts::SetUp();
    game_ = world_.Create(obj::game);
    focus_ = world_.Create(obj::objFocusPoint, 300, 200);
    player_ = world_.Create(obj::objP1, 400, 500);
    for (double x : {200.0, 600.0}) {
      Instance* spot = world_.Create(obj::objDodgeLocation, x, 580);
      Instance* lift = world_.Spare(x, 700);
      ASSERT_TRUE(spot && lift);
      // Each spot gets a spare instance as its elevator. The ids are kept at matching places in
      // spots_ and lifts_: index 0 is the left spot at x 200, index 1 the right one at 600, with
      // the player between them at 400.
      Set(spot, iv::elevator, B(lift, bv::id));
      spots_.push_back(B(spot, bv::id));
      lifts_.push_back(B(lift, bv::id));
    }
    for (int32_t k = 0; k < 2; ++k) WriteElement(player_, iv::dodgeSpotList, 0, k, Value_Real(spots_[k]));
    Set(game_, iv::barUnlocked, 1);
    // A threshold this high stays out of reach, so the gains of a few dodges can be measured as
    // plain differences in charge.
    Set(game_, iv::nextCharge, 1000);
  }
  Instance* game_ = nullptr;
  Instance* focus_ = nullptr;
  Instance* player_ = nullptr;
  std::vector<double> spots_, lifts_;
};

TEST_F(GameDodges, ChargeFactorsAgreeWithTheModel) {
  Records records;
  for (double jump : {0.0, 1.0}) {
    for (double factor : {1.0, 1.95, 2.0}) {
      Set(player_, iv::dodgeChargeAbility, 1);
      Set(player_, iv::jumpDodge, jump);
      // The factor is set once per record and then carries through the four dodges, so each dodge
      // starts from what the last one left.
      Set(player_, iv::dodgeChargeFactor, factor);
      Set(game_, iv::charge, 0);
      std::vector<double> trace;
      for (int32_t k = 0; k < 4; ++k) {
        double before = R(game_, iv::charge);
        // The target alternates between the left and the right spot, so no dodge repeats the one
        // before it.
        Call1(tdl_Script_SetDodgePoint, player_, {spots_[k % 2]});
        // The gain of this dodge is recorded, not the running total. Three values for each of four
        // dodges make twelve per record.
        trace.push_back(R(game_, iv::charge) - before);
        trace.push_back(R(player_, iv::dodgeChargeFactor));
        trace.push_back(R(player_, iv::dodgeFactorPerStep));
      }
      records.Add("DodgeCharge", {jump, factor}, trace);
    }
  }
  ExpectModelAgrees(records);
}

TEST_F(GameDodges, ADodgeSetsUpTheMoveTheFocusAndTheElevators) {
  Set(game_, iv::currentElevator, 4242);
  Set(player_, iv::targetDodgeAngle, 100);
  // The id is given with a fraction, which has to be cut off: rounded up, it would no longer name
  // the right-hand spot.
  Call1(tdl_Script_SetDodgePoint, player_, {spots_[1] + 0.9});
  EXPECT_EQ(R(player_, iv::dodging), 1);
  EXPECT_EQ(R(player_, iv::dodgePosX), 600);
  // The spot stands at y 580, but the dodge keeps the player's own height of 500 and takes only x
  // from the spot.
  EXPECT_EQ(R(player_, iv::dodgePosY), 500);
  EXPECT_EQ(R(player_, iv::origPosX), 400);
  EXPECT_EQ(R(player_, iv::origPosY), 500);
  EXPECT_EQ(R(player_, iv::targetDodgeAngle), 100 - 720) << "a dodge to the right turns back two turns";
  // The old elevator must be saved before the new one replaces it; the other order would lose
  // 4242.
  EXPECT_EQ(R(game_, iv::lastElevator), 4242);
  EXPECT_EQ(R(game_, iv::currentElevator), lifts_[1]);
  // The focus point starts its move from where it stands, at 300, and heads for the place the
  // player is dodging to.
  EXPECT_EQ(R(focus_, iv::origX), 300);
  EXPECT_EQ(R(focus_, iv::targetX), 600);
  EXPECT_EQ(R(focus_, iv::targetY), 500);
  EXPECT_EQ(R(focus_, iv::move), 1);
  EXPECT_EQ(DotB(R(player_, iv::anim), bv::image_xscale), -2);
  EXPECT_EQ(DotB(R(player_, iv::anim), bv::object_index), obj::effectAnimationFade);
  // Back to the left: the turns cancel out.
  SetB(player_, bv::x, 600);
  // A dodge to the left adds the two turns again: -620 + 720 = 100.
  Call1(tdl_Script_SetDodgePoint, player_, {spots_[0]});
  EXPECT_EQ(R(player_, iv::targetDodgeAngle), 100);
}

TEST_F(GameDodges, ShiftDodgeSpotAlternatesAndVarioJumpsAtOnce) {
  const struct {
    double from, to;
  } shifts[] = {{0, 1}, {1, 0}, {5, 1}};
  for (const auto& s : shifts) {
    Set(player_, iv::dodgeSpotIndex, s.from);
    Call1(tdl_Script_ShiftDodgeSpot, player_, {});
    EXPECT_EQ(R(player_, iv::dodgeSpotIndex), s.to) << "from " << s.from;
    EXPECT_EQ(R(player_, iv::dodgeSpot), spots_[static_cast<size_t>(s.to)]);
  }
  SetG(gv::varioMode, 1);
  Set(player_, iv::jumpDodge, 0);
  auto effects = [&] { return CallR(bf::instance_number, nullptr, nullptr, {obj::objAnimationEffect}); };
  // Counted beforehand so that only the effects made by this one dodge enter the difference of 40.
  double before = effects();
  Call1(tdl_Script_SetDodgePoint, player_, {spots_[1]});
  EXPECT_EQ(effects() - before, 40);
  // In this mode the player is at the spot's x when the script returns, again at the old height,
  // and dodging stays 0 as there is no move left to make.
  EXPECT_EQ(B(player_, bv::x), 600);
  EXPECT_EQ(B(player_, bv::y), 500);
  EXPECT_EQ(R(player_, iv::dodging), 0);
}

}  // namespace
