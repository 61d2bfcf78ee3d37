// The album plate a golden fodder leaves: it circles the player's dodge spot
// until caught, is reeled in by a thrown chain and pays out on arrival; the
// chain links, the stretched chain and the album-completion display.
#include <string>

#include "EnemyKit.h"
#include "GameKit.h"

using namespace tdl;

namespace {

namespace pobj = gameres::object;
namespace pspr = gameres::sprite;
namespace psnd = gameres::sound;
// Carries a collectible plate from its first step to its payout. Step places it around its dodge
// spot and polls for a catch; user event 2 accepts the catch, brings the player over if needed and
// sets up the camera, and user event 0 throws the chain links. When the first link's animation
// ends, a stretched chain replaces the links, shortens the plate's length and finally destroys it,
// and the destroy event gives the reward. The plate's grabbed flag decides whether destruction
// pays, and its length has to agree with the reach of the chain.
constexpr double kPlatMbLeft = 1, kPlatVkSpace = 32;
// gp_face1 .. gp_face4, gp_stickl, gp_stickr, gp_shoulderr, gp_shoulderl.
constexpr double kPlatPadButtons[] = {32769, 32770, 32771, 32772, 32779, 32780, 32774, 32773};


bool PlatKeysHeld() {
  const double game = pobj::game;
  return True(DotR(game, iv::ctrlHeld)) || True(DotR(game, iv::shiftHeld)) || True(DotR(game, iv::spaceHeld));
}

// Measured from the plate's real position, without the draw offsets, so bob and shake do not move
// the clickable area.
double PlatMouseDistance(Instance* self, Instance* other) {
  return CallR(bf::point_distance, self, other,
               {ekit::X(self), ekit::Y(self), B(self, bv::mouse_x), B(self, bv::mouse_y)});
}

// The bob of the spinning plate, a cycle of about 80 steps.
void PlatBob(Instance* self) {
  // At 0.1 a step each case lasts about ten steps. Positive offsets lie below the rest height and
  // negative ones above it, as y grows downward, and case 8 wraps frame back to 0.
  Set(self, iv::frame, R(self, iv::frame) + 0.1);
  switch (Int(R(self, iv::frame))) {
    case 0:
    case 4: Set(self, iv::offsetY, 0); break;
    case 1:
    case 3: Set(self, iv::offsetY, 1); break;
    case 2: Set(self, iv::offsetY, 2); break;
    case 5:
    case 7: Set(self, iv::offsetY, -1); break;
    case 6: Set(self, iv::offsetY, -2); break;
    case 8:
      Set(self, iv::offsetY, 0);
      Set(self, iv::frame, 0);
      break;
    default: break;
  }
}

// A click, tap or pad press on the plate catches it.
void PlatInput(Instance* self, Instance* other) {
  double press = 0;
  bool pad = false;
  if (!PlatKeysHeld() && !True(G(gv::virtualPad))) {
    // Outside PC mode a held press counts, so a finger already down catches the plate. On PC a
    // fresh click or key press is needed.
    if (!kit::ModeIs("PC")) {
      press = CallR(bf::device_mouse_check_button, self, other, {0, kPlatMbLeft});
    } else {
      press = (True(CallR(bf::mouse_check_button_pressed, self, other, {kPlatMbLeft})) ||
               True(CallR(bf::keyboard_check_pressed, self, other, {kPlatVkSpace})))
                  ? 1
                  : 0;
      if (!Eq(G(gv::gamePad), -1)) {
        bool any = false;
        for (double b : kPlatPadButtons)
          any = any || True(CallR(bf::gamepad_button_check_pressed, self, other, {G(gv::gamePad), b}));
        // Each plate sees the same button press, so just the one nearest the player may answer it;
        // otherwise one press could catch several.
        double nearest = CallR(bf::instance_nearest, self, other,
                               {DotB(pobj::objP1, bv::x), DotB(pobj::objP1, bv::y), pobj::objPlate});
        if (any && Eq(nearest, ekit::Id(self))) {
          press = 1;
          pad = true;
        }
      }
    }
  }
  // canMove keeps a catch from starting while the player is held still. The pad flag skips the 96
  // pixel test because a pad has no pointer; the mouse button and the space key both need the
  // pointer in range.
  if (Int(press) != 0 && Int(DotR(pobj::objP1, iv::canMove)) != 0 &&
      (Lt(PlatMouseDistance(self, other), 96) || pad))
    Call(bf::event_user, self, other, {2});
}

// Takes the id of the variable, not its value. Step calls this on every third tick, so an
// amplitude of 4 loses 0.5 a call and reaches 0 after 8 calls, or 24 steps.
void PlatShakeAxis(Instance* self, int32_t amplitude) {
  if (Gt(R(self, amplitude), 0)) {
    Set(self, amplitude, R(self, amplitude) - 0.5);
    if (Lt(R(self, amplitude), 0)) Set(self, amplitude, 0);
  }
}

void PlatGlow(Instance* self, Instance* other, double x, double y, double scale, double speed) {
  double e = ekit::Make(self, other, x, y, pobj::objAnimationEffect);
  ekit::With(self, other, e, [scale](Instance* s, Instance* o) { ekit::Scale(s, o, scale); });
  DotSetB(e, bv::sprite_index, pspr::sprGlow);
  DotSetB(e, bv::image_speed, speed);
}

// The player's throwing pose by the direction of the throw.
void PlatPose(Instance* self, double dir) {
  const double p1 = pobj::objP1;
  DotSet(p1, iv::canMove, 0);
  DotSetB(p1, bv::image_speed, 0);
  double arm = DotR(p1, iv::arm);
  DotSetB(arm, bv::sprite_index, pspr::sprArmLatch);
  DotSetB(arm, bv::image_speed, 0);
  DotSetB(arm, bv::visible, 1);
  DotSet(p1, iv::armAngle, dir);
  DotSetB(p1, bv::image_alpha, 1);
  DotSetB(p1, bv::visible, 1);
  // These defaults are the downward throw. Directions run counterclockwise from 0 at the right, so
  // 30 or 200 gives the side pose and 90 the upward one; 270 keeps the defaults, and so do exact
  // diagonals such as 45, because the tests are strict.
  double sprite = pspr::sprP1ShootDown, index = 2, ox = -12, oy = -10;
  if (Lt(dir, 45) || Gt(dir, 315) || (Gt(dir, 135) && Lt(dir, 225))) {
    sprite = pspr::sprP1ShootSide, index = 0, ox = -5, oy = -25;
  } else if (Gt(dir, 45) && Lt(dir, 135)) {
    sprite = pspr::sprP1ShootUp, index = 1, ox = -8, oy = -26;
  }
  (void)self;
  DotSetB(p1, bv::sprite_index, sprite);
  DotSetB(arm, bv::image_index, index);
  DotSet(p1, iv::armOffsetX, ox);
  DotSet(p1, iv::armOffsetY, oy);
}

// The score with ":" before the last six and the last three digits.
void PlatScoreString(Instance* self, Instance* other) {
  const double game = pobj::game;
  std::string s = Call(bf::string, self, other, {DotR(game, iv::currentScore)}).Text();
  size_t n = s.size();
  // string_insert counts from 1, and n keeps the length before any insertion. For 1234567 the
  // insert at 5 gives 1234:567 and the one at 2 gives 1:234:567; working from the right leaves the
  // left position valid.
  if (n > 3) s = Call(bf::string_insert, self, other, {":", s.c_str(), static_cast<double>(n) - 2}).Text();
  if (n > 6) s = Call(bf::string_insert, self, other, {":", s.c_str(), static_cast<double>(n) - 5}).Text();
  DotSetValue(game, iv::scoreString, Val(s.c_str()).value());
}

// Runs inside the plate's destroy event and ends what the catch began: the speed script gets 1
// where the catch passed 0, the flash is told to fade and the player may move again.
void PlatPayScore(Instance* self, Instance* other) {
  const double game = pobj::game, p1 = pobj::objP1;
  Script(tdl_Script_ChangeGameSpeed, self, other, {1});
  DotSet(R(self, iv::screenFlash), iv::fade, 1);
  if (kit::ModeIs("Android") && Lt(DotR(game, iv::life), 3)) DotSet(game, iv::life, DotR(game, iv::life) + 1);
  DotSet(game, iv::currentScore, DotR(game, iv::currentScore) + 100000);
  DotSet(game, iv::scoreRumble, 3);
  PlatScoreString(self, other);
  double t = ekit::Make(self, other, DotB(p1, bv::x), DotB(p1, bv::y) - 128, pobj::objScoreText);
  DotSetValue(t, iv::text, Call(bf::string, self, other, {100000}).value());
  DotSet(t, iv::scale, 2);
  // Raised before the text is built, so the popup shows the new value: going from 2 to 3 displays
  // +3.
  DotSet(game, iv::multiplyer, DotR(game, iv::multiplyer) + 1);
  double m = ekit::Make(self, other, DotB(p1, bv::x), DotB(p1, bv::y) - 180, pobj::objMultiplyerText);
  std::string shown = std::string("+") + Call(bf::string, self, other, {DotR(game, iv::multiplyer)}).Text();
  DotSetValue(m, iv::text, Val(shown.c_str()).value());
  DotSet(m, iv::goingUp, 1);
  DotSetB(m, bv::vspeed, -12);
  DotSet(p1, iv::canMove, 1);
  DotSet(p1, iv::hurtDelay, 300);
  int32_t cd = Int(R(self, iv::cd)), piece = Int(R(self, iv::piece));
  // The table remembers each cd and piece pair, so catching the same one again still pays score
  // but does not raise cdPiecesGathered, which the game-over screen spends one by one.
  if (!True(Val(ReadGElement(gv::cdPieces, cd, piece)).Real())) {
    WriteGElement(gv::cdPieces, cd, piece, 1);
    SetG(gv::cdPiecesGathered, G(gv::cdPiecesGathered) + 1);
  }
  ekit::Sound(self, other, psnd::sndCD);
  Script(tdl_Script_SetCameraTarget, self, other, {pobj::objFocusPoint});
}

// The album-completion path: a display rises above the player instead.
void PlatShowWholeAlbum(Instance* self, Instance* other) {
  const double p1 = pobj::objP1;
  Set(self, iv::wholePiece, ekit::Make(self, other, DotB(p1, bv::x), DotB(p1, bv::y) - 80, pobj::objPlateDisplay));
  // Unlike PlatPayScore, this path leaves canMove at 0 and does not fade the flash. The display
  // gets the flash instance and deals with both when it bursts.
  DotSet(R(self, iv::wholePiece), iv::screenFlash, DotB(R(self, iv::screenFlash), bv::id));
  Script(tdl_Script_SetCameraTarget, self, other, {R(self, iv::wholePiece)});
  DotSet(pobj::game, iv::platePieces, 0);
}

}  // namespace

void tdl_Object_objPlate_Create_0(Instance* self, Instance*) {
  Set(self, iv::cd, 0);
  Set(self, iv::piece, 0);
  // Step reads this instance's position, so a real dodge spot has to be set before the first step.
  Set(self, iv::dodgeSpot, -1);
  Set(self, iv::spawnAngle, 0);
  Set(self, iv::length, 600);
  Set(self, iv::ticks, 0);
  Set(self, iv::frame, 0);
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  Set(self, iv::grabbed, 0);
  Set(self, iv::playerDodging, 0);
  Set(self, iv::cam, -1);
  Set(self, iv::screenFlash, -1);
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::image_index, 0);
  if (ekit::Exists(self, pobj::objTouchBtnCD)) DotSet(pobj::objTouchBtnCD, iv::hide, 0);
}

void tdl_Object_objPlate_Step_1(Instance* self, Instance* other) {
  if (PlatKeysHeld() || !Lt(PlatMouseDistance(self, other), 96)) return;
  DotSet(pobj::game, iv::crossX, ekit::X(self));
  DotSet(pobj::game, iv::crossY, ekit::Y(self));
  DotSet(pobj::game, iv::enableCrosshair, 1);
}

void tdl_Object_objPlate_Step_0(Instance* self, Instance* other) {
  double spot = R(self, iv::dodgeSpot), angle = R(self, iv::spawnAngle), length = R(self, iv::length);
  // Placed around a point 80 pixels above the spot: angle 0 and length 600 give spot x and spot y
  // + 520. Reeling in changes length but not spawnAngle, so the plate travels in a straight line
  // to that point.
  SetB(self, bv::x, DotB(spot, bv::x) + ekit::Sin(self, angle) * length);
  SetB(self, bv::y, length * ekit::Cos(self, angle) + (DotB(spot, bv::y) - 80));
  if (!True(R(self, iv::grabbed))) {
    SetB(self, bv::image_angle, B(self, bv::image_angle) + 2);
    PlatBob(self);
    if (True(R(self, iv::playerDodging))) {
      // The catch was accepted while the player still had to reach the spot, so the throw waits
      // for the dodge to end. It sets grabbed, which keeps this from firing again.
      if (!True(DotR(pobj::objP1, iv::dodging))) Call(bf::event_user, self, other, {0});
    } else {
      PlatInput(self, other);
    }
  }
  Set(self, iv::ticks, R(self, iv::ticks) + 1);
  if (Eq(Mod(R(self, iv::ticks), 15), 0))
    PlatGlow(self, other, ekit::X(self) + 24 - ekit::Random(self, 48), ekit::Y(self) + 24 - ekit::Random(self, 48), 1,
             0.1 + ekit::Random(self, 0.1));
  // The sign flips at each update while the amplitude shrinks: from shakeX 5 the offsets run 4.5,
  // -4, 3.5. This comes after PlatBob, so on these ticks offsetY holds the shake value.
  if (Eq(Mod(R(self, iv::ticks), 3), 0)) {
    PlatShakeAxis(self, iv::shakeX);
    PlatShakeAxis(self, iv::shakeY);
    Set(self, iv::offsetX, Gt(R(self, iv::offsetX), 0) ? -R(self, iv::shakeX) : R(self, iv::shakeX));
    Set(self, iv::offsetY, Gt(R(self, iv::offsetY), 0) ? -R(self, iv::shakeY) : R(self, iv::shakeY));
  }
}

void tdl_Object_objPlate_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), B(self, bv::image_index), ekit::X(self) + R(self, iv::offsetX),
        ekit::Y(self) + R(self, iv::offsetY), 1, 1, B(self, bv::image_angle), B(self, bv::image_blend),
        B(self, bv::image_alpha)});
}

// Sets the short reach. It has to run before the throw, which picks two links and the half chain
// by comparing length with 300.
void tdl_Object_objPlate_Other_11(Instance* self, Instance*) { Set(self, iv::length, 300); }

void tdl_Object_objPlate_Other_12(Instance* self, Instance* other) {
  const double p1 = pobj::objP1;
  // Three cases: a player at another spot is shifted first and the throw waits; one still dodging
  // also waits; one already standing at this spot throws at once.
  if (!Eq(DotR(p1, iv::dodgeSpotId), R(self, iv::dodgeSpot))) {
    ekit::With(self, other, p1, [](Instance* s, Instance* o) { Script(tdl_Script_ShiftDodgeSpot, s, o); });
    DotSet(p1, iv::dodgeFactorPerStep, 0.1);
    Set(self, iv::playerDodging, 1);
    DotSet(p1, iv::canMove, 0);
  } else if (True(DotR(p1, iv::dodging))) {
    Set(self, iv::playerDodging, 1);
    DotSet(p1, iv::canMove, 0);
  } else {
    Call(bf::event_user, self, other, {0});
  }
  Script(tdl_Script_ChangeGameSpeed, self, other, {0});
  double spot = R(self, iv::dodgeSpot);
  double cx = DotB(spot, bv::x), cy = DotB(spot, bv::y) - 80;
  double d = CallR(bf::point_distance, self, other, {cx, cy, ekit::X(self), ekit::Y(self)});
  // point_direction has 0 at the right, while the sin and cos pair below has 0 pointing down,
  // hence the 90. With the plate 600 to the right, the camera point lands 300 to the right,
  // halfway between plate and centre.
  double a = ekit::Rad(self, CallR(bf::point_direction, self, other, {cx, cy, ekit::X(self), ekit::Y(self)}) + 90);
  Set(self, iv::camX, cx + ekit::Sin(self, a) * d * 0.5);
  Set(self, iv::camY, cy + d * 0.5 * ekit::Cos(self, a));
  Set(self, iv::cam, ekit::Make(self, other, R(self, iv::camX), R(self, iv::camY), pobj::objCamPoint));
  Script(tdl_Script_SetCameraTarget, self, other, {R(self, iv::cam)});
  if (Ge(G(gv::flashOptions), 1)) {
    Set(self, iv::screenFlash, ekit::Make(self, other, ekit::X(self), ekit::Y(self), pobj::effectScreenFlash));
    DotSetB(R(self, iv::screenFlash), bv::depth, 10000);
  }
  // The colour has to be read before the next line replaces sprite_index.
  bool blue = Int(B(self, bv::sprite_index)) == pspr::sprPlatePiecesBlue;
  SetB(self, bv::sprite_index, blue ? pspr::sprPlateCatchBlue : pspr::sprPlateCatch);
  DotSetB(p1, bv::image_alpha, 1);
  DotSetB(p1, bv::visible, 1);
  SetB(self, bv::image_speed, 0.3);
  SetB(self, bv::image_index, 0);
}

// Freezes the catch animation on its last frame, as it would otherwise loop; other sprites keep
// cycling.
void tdl_Object_objPlate_Other_7(Instance* self, Instance*) {
  int32_t sprite = Int(B(self, bv::sprite_index));
  if (sprite != pspr::sprPlateCatch && sprite != pspr::sprPlateCatchBlue) return;
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
}

// The throw. Setting grabbed ends spin, bob and input in Step and lets the destroy event pay out.
void tdl_Object_objPlate_Other_10(Instance* self, Instance* other) {
  const double p1 = pobj::objP1;
  Set(self, iv::grabbed, 1);
  ekit::Sound(self, other, psnd::sndExplosion);
  ekit::Sound(self, other, psnd::sndShake);
  Script(tdl_Script_SetShake, self, other, {5, 0});
  DotSetB(p1, bv::image_xscale, Lt(DotB(p1, bv::x), ekit::X(self)) ? 1 : -1);
  // Links stand 150 apart, starting at the player: at 0 and 150 for a reach of 300, or at 0, 150,
  // 300 and 450 for 600.
  Set(self, iv::numberOfChains, Eq(R(self, iv::length), 300) ? 2 : 4);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numberOfChains)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double px = DotB(p1, bv::x), py = DotB(p1, bv::y);
    double dir = CallR(bf::point_direction, self, other, {px, py, ekit::X(self), ekit::Y(self)});
    double a = Script(tdl_Script_Rad, self, other, {dir + 90}).Real();
    double along = R(self, iv::i) * 150;
    double link = ekit::Make(self, other, px + ekit::Sin(self, a) * along, py + ekit::Cos(self, a) * along, pobj::objChain);
    // Links are turned 90 degrees back from the throw direction; the master adds 90 again for the
    // stretched chain, which therefore points along dir.
    DotSetB(link, bv::image_angle, dir - 90);
    DotSet(link, iv::angle, a);
    DotSet(link, iv::length, along);
    Set(self, iv::offsetY, 0);
    // The link at the player is the master: it alone holds the plate and later makes the stretched
    // chain.
    if (Eq(R(self, iv::i), 0)) {
      DotSet(link, iv::master, 1);
      DotSet(link, iv::plate, ekit::Id(self));
      if (Eq(R(self, iv::numberOfChains), 2)) DotSet(link, iv::half, 1);
    }
    PlatPose(self, dir);
  }
}

void tdl_Object_objPlate_Destroy_0(Instance* self, Instance* other) {
  if (!True(R(self, iv::grabbed))) return;
  const double p1 = pobj::objP1, cam = pobj::camera;
  DotSetB(p1, bv::sprite_index, pspr::sprP1Idle);
  DotSetB(p1, bv::image_speed, 0.5);
  DotSetB(DotR(p1, iv::arm), bv::visible, 0);
  DotSet(cam, iv::oldJoyLocationX, 0);
  DotSet(cam, iv::oldJoyLocationY, 0);
  DotSet(cam, iv::joyLocationX, 0);
  DotSet(cam, iv::joyLocationY, 0);
  DotSet(cam, iv::joyLocationFactor, 0);
  if (Ge(DotR(pobj::game, iv::platePieces), 3))
    PlatShowWholeAlbum(self, other);
  else
    PlatPayScore(self, other);
  for (int32_t k = 0; k < 30; ++k) {
    double gx = DotB(p1, bv::x) + 48 - ekit::Random(self, 96);
    double gy = DotB(p1, bv::y) + 64 - ekit::Random(self, 128);
    double e = ekit::Make(self, other, gx, gy, pobj::objAnimationEffect);
    ekit::With(self, other, e, [](Instance* s, Instance* o) { ekit::Scale(s, o, 1 + ekit::Random(s, 0.5)); });
    DotSetB(e, bv::sprite_index, pspr::sprGlow);
    DotSetB(e, bv::image_speed, 0.1 + ekit::Random(self, 0.2));
  }
  Script(tdl_Script_AddCharge, self, other, {20, 0});
  // Both reward paths have already given the camera another target, so the point made at the catch
  // can go.
  ekit::DestroyTarget(self, other, R(self, iv::cam));
}

void tdl_Object_objChain_Create_0(Instance* self, Instance*) {
  Set(self, iv::master, 0);
  Set(self, iv::angle, 0);
  Set(self, iv::length, 0);
  Set(self, iv::plate, 0);
  Set(self, iv::half, 0);
  SetB(self, bv::image_speed, 0.4);
  SetB(self, bv::image_alpha, 0);
}

void tdl_Object_objChain_Step_0(Instance* self, Instance*) {
  const double p1 = pobj::objP1;
  SetB(self, bv::x, DotB(p1, bv::x) + ekit::Sin(self, R(self, iv::angle)) * R(self, iv::length));
  SetB(self, bv::y, DotB(p1, bv::y) + ekit::Cos(self, R(self, iv::angle)) * R(self, iv::length));
  if (Lt(B(self, bv::image_alpha), 1)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.1);
}

void tdl_Object_objChain_Other_7(Instance* self, Instance* other) {
  Script(tdl_Script_AnimationEnd, self, other);
  if (!True(R(self, iv::master))) return;
  Set(self, iv::chain, ekit::Make(self, other, ekit::X(self), ekit::Y(self), pobj::objChainStretched));
  double chain = R(self, iv::chain);
  DotSetB(chain, bv::image_angle, B(self, bv::image_angle) + 90);
  DotSet(chain, iv::plate, R(self, iv::plate));
  if (True(R(self, iv::half))) DotSetB(chain, bv::sprite_index, pspr::sprWebStretchedHalf);
  // The object index removes all links, this one included, so what the stretched chain needs is
  // copied over first.
  ekit::DestroyTarget(self, other, pobj::objChain);
}

void tdl_Object_objChainStretched_Create_0(Instance* self, Instance*) {
  Set(self, iv::stretchDelay, 15);
  Set(self, iv::stretchFactor, 1);
  Set(self, iv::plate, 0);
}

void tdl_Object_objChainStretched_Step_0(Instance* self, Instance* other) {
  SetB(self, bv::x, DotB(pobj::objP1, bv::x));
  SetB(self, bv::y, DotB(pobj::objP1, bv::y));
  // The chain holds for 15 steps. The step that reaches 0 turns the camera to the player, and the
  // shrinking starts on the next one.
  if (Gt(R(self, iv::stretchDelay), 0)) {
    Set(self, iv::stretchDelay, R(self, iv::stretchDelay) - 1);
    if (Le(R(self, iv::stretchDelay), 0)) Script(tdl_Script_SetCameraTarget, self, other, {pobj::objP1});
    return;
  }
  Set(self, iv::stretchFactor, R(self, iv::stretchFactor) - 0.05);
  if (Le(R(self, iv::stretchFactor), 0)) {
    // Destroying the plate triggers its reward; -1 then removes the chain itself.
    ekit::DestroyTarget(self, other, R(self, iv::plate));
    ekit::DestroyTarget(self, other, -1);
    return;
  }
  SetB(self, bv::image_xscale, Script(tdl_Script_TweenEaseOut, self, other, {R(self, iv::stretchFactor)}).Real());
  // Has to match the plate's length at the catch, or the plate would jump when the pull starts. A
  // scale of 0.5 puts it at 300 for the full chain and at 150 for the half one.
  double full = Int(B(self, bv::sprite_index)) == pspr::sprWebStretched ? 600 : 300;
  DotSet(R(self, iv::plate), iv::length, B(self, bv::image_xscale) * full);
}

void tdl_Object_objPlateDisplay_Create_0(Instance* self, Instance*) {
  Set(self, iv::showTimer, 3);
  Set(self, iv::destroyTimer, 30);
  Set(self, iv::screenFlash, -1);
  SetB(self, bv::image_alpha, 1);
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, 3);
  SetB(self, bv::vspeed, -16);
}

void tdl_Object_objPlateDisplay_Step_0(Instance* self, Instance* other) {
  if (Lt(B(self, bv::vspeed), 0)) {
    SetB(self, bv::vspeed, B(self, bv::vspeed) + 1);
    if (Ge(B(self, bv::vspeed), 0)) SetB(self, bv::vspeed, 0);
  }
  // Blinking waits for the rise to end, 16 steps after vspeed starts at -16. The 30 step countdown
  // then holds a change of alpha every three steps.
  if (!Gt(B(self, bv::image_alpha), 0) || !Eq(B(self, bv::vspeed), 0)) return;
  Set(self, iv::showTimer, R(self, iv::showTimer) - 1);
  if (Le(R(self, iv::showTimer), 0)) {
    Set(self, iv::showTimer, 3);
    SetB(self, bv::image_alpha, Eq(B(self, bv::image_alpha), 1) ? 0.25 : 1);
  }
  Set(self, iv::destroyTimer, R(self, iv::destroyTimer) - 1);
  if (!Le(R(self, iv::destroyTimer), 0)) return;
  // The burst: every enemy is defeated and control returns 30 steps later.
  SetB(self, bv::image_alpha, 0);
  DotSetB(R(self, iv::screenFlash), bv::image_blend, 16777215);
  DotSet(R(self, iv::screenFlash), iv::fade, 1);
  for (double enemy : ekit::AllEnemies()) ekit::UserEvent(self, other, enemy, 5);
  ekit::Make(self, other, ekit::X(self), ekit::Y(self), pobj::effectCircleFlash);
  ekit::Sound(self, other, psnd::sndExplosion2);
  double cp = ekit::Make(self, other, ekit::X(self), ekit::Y(self), pobj::objCamPoint);
  Script(tdl_Script_SetCameraTarget, self, other, {cp});
  DotSet(pobj::camera, iv::camFactor, 1);
  DotSet(pobj::game, iv::regainFocusTimer, 30);
  ekit::DestroyTarget(self, other, -1);
}

// User event 0 repeats the rise at full opacity; both timers keep their current values.
void tdl_Object_objPlateDisplay_Other_10(Instance* self, Instance*) {
  SetB(self, bv::vspeed, -16);
  SetB(self, bv::image_alpha, 1);
}
