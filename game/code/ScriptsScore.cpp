// The run's score, its grouped text, and the special-shot charge bar, all held
// by the level controller.
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

namespace {

// Turns points and charge into changes on the level controller, where the values are kept. A score
// gain is scaled, added to currentScore, regrouped as text and echoed by a popup at the calling
// instance. Charge gains are clamped and pull the nextCharge threshold along behind them.
constexpr int32_t kController = gameres::object::game;

// game.scoreString = the score's text with ":" before each group of three digits.
void WriteScoreText(Instance* self, Instance* other, double score) {
  Val text = Call(bf::string, self, other, {score});
  double n = CallR(bf::string_length, self, other, {text});
  // Cuts run from the right and n stays the original length, so earlier inserts don't shift later
  // positions. For "1234567", n is 7: inserting at 5 gives "1234:567", then at 2 gives
  // "1:234:567".
  for (double cut : {2.0, 5.0, 8.0, 11.0}) {
    if (Gt(n, cut + 1)) text = Call(bf::string_insert, self, other, {":", text, n - cut});
  }
  DotSetValue(kController, iv::scoreString, text.value());
}

}  // namespace

GameValue* tdl_Script_AddScore(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  double factor = DotR(kController, iv::multiplyer) + DotR(kController, iv::charges);
  double amount = MulAssign(Arg(argc, args, 0), factor);
  DotSet(kController, iv::currentScore, DotR(kController, iv::currentScore) + amount);
  DotSet(kController, iv::scoreRumble, 3);
  WriteScoreText(self, other, DotR(kController, iv::currentScore));
  // The popup lands up to 16 pixels either side of the caller, so quick gains don't stack exactly.
  double x = B(self, bv::x) + 16 - CallR(bf::random, self, other, {32});
  double y = B(self, bv::y) + 16 - CallR(bf::random, self, other, {32});
  Set(self, iv::text, CallR(bf::instance_create, self, other, {x, y, gameres::object::objScoreText}));
  DotSetValue(R(self, iv::text), iv::text, Call(bf::string, self, other, {amount}).value());
  return result;
}

GameValue* tdl_Script_UpdateScore(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  WriteScoreText(self, other, DotR(kController, iv::currentScore));
  return result;
}

GameValue* tdl_Script_AddCharge(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  if (!True(DotR(kController, iv::barUnlocked))) return result;
  DotSet(kController, iv::charge, DotR(kController, iv::charge) + ArgR(argc, args, 0));
  DotSet(kController, iv::charge, CallR(bf::clamp, self, other, {DotR(kController, iv::charge), 0, 100}));
  // The threshold moves at most one step per call: with step 33, charge 30 plus 5 passes 33 and
  // the next threshold is 66.
  if (Ge(DotR(kController, iv::charge), DotR(kController, iv::nextCharge))) {
    double step = True(DotR(kController, iv::barUpgrade)) ? 20 : 33;
    DotSet(kController, iv::nextCharge, DotR(kController, iv::nextCharge) + step);
  }
  return result;
}
