// What announces enemies: the group arrow that points at off-view enemies in turn,
// the attack arrow of a charging fodder, the spawn warning's edge bands and the
// wyrm's big warning with its full-view flash.
#include "EnemyKit.h"
#include "GameKit.h"

using namespace tdl;

namespace {

namespace wobj = gameres::object;
// ds_exists takes an id and a structure kind, since structures of different kinds can share an id
// number.
constexpr double kWrnDsList = 2;  // ds_type_list


bool WrnOutside(Instance* self, Instance* other, double enemy) {
  return True(Script(tdl_Script_ObjectOutsideView, self, other, {enemy}).Real());
}

// Points the arrow from the view's centre at its enemy, on the 320-pixel circle
// or clamped into the view.
void WrnPlaceArrow(Instance* self, Instance* other) {
  double enemy = R(self, iv::enemyId);
  double ex = DotB(enemy, bv::x), ey = DotB(enemy, bv::y);
  // The arrow first goes onto the enemy itself, so the tests below read the enemy's position as
  // the arrow's own. In circle mode an enemy within 320 pixels of the centre keeps the arrow on
  // it.
  SetB(self, bv::x, ex);
  SetB(self, bv::y, ey);
  Set(self, iv::viewCX, kit::ViewX(self) + kit::ViewW(self) * 0.5);
  Set(self, iv::viewCY, kit::ViewY(self) + kit::ViewH(self) * 0.5);
  double cx = R(self, iv::viewCX), cy = R(self, iv::viewCY);
  SetB(self, bv::image_angle, CallR(bf::point_direction, self, other, {cx, cy, ex, ey}));
  if (True(G(gv::circleArrows))) {
    if (Gt(CallR(bf::point_distance, self, other, {cx, cy, ekit::X(self), ekit::Y(self)}), 320)) {
      // The angle runs counter-clockwise from the right while y grows downwards, so adding 90
      // degrees turns sine and cosine into the x and y steps. Angle 0 gives (+320, 0), angle 90
      // gives (0, -320), straight up.
      double a = ekit::Rad(self, B(self, bv::image_angle) + 90);
      SetB(self, bv::x, cx + ekit::Sin(self, a) * 320);
      SetB(self, bv::y, cy + ekit::Cos(self, a) * 320);
    }
  } else {
    SetB(self, bv::x, CallR(bf::clamp, self, other, {ekit::X(self), kit::ViewX(self), kit::ViewX(self) + kit::ViewW(self)}));
    SetB(self, bv::y, CallR(bf::clamp, self, other, {ekit::Y(self), kit::ViewY(self), kit::ViewY(self) + kit::ViewH(self)}));
  }
}

void WrnArrowGone(Instance* self, Instance* other) { ekit::DestroyTarget(self, other, -1); }

void WrnToggleShow(Instance* self) { Set(self, iv::show, True(R(self, iv::show)) ? 0 : 1); }

// Frame 0 in white, with the height scale fixed at 2. The sprite turns about its origin, so
// scale_x stretches it along whichever edge the angle follows.
void WrnBand(Instance* self, Instance* other, double x, double y, double scale_x, double angle) {
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), 0, x, y, scale_x, 2, angle, 16777215, R(self, iv::alpha)});
}

// The bands along the flagged view edges, the vertical edge first.
void WrnDrawBands(Instance* self, Instance* other) {
  double vx = kit::ViewX(self), vy = kit::ViewY(self), vw = kit::ViewW(self), vh = kit::ViewH(self);
  // The width scale is one unit per 32 pixels of edge, so a 1280-pixel view gives 40. Each band
  // starts at the corner from which its angle runs along the edge: 0 from the top left, 180 from
  // the bottom right.
  if (True(R(self, iv::drawTop))) {
    Set(self, iv::scaleX, vw * 0.03125);
    WrnBand(self, other, vx, vy, R(self, iv::scaleX), 0);
  } else if (True(R(self, iv::drawBot))) {
    Set(self, iv::scaleX, vw * 0.03125);
    WrnBand(self, other, vx + vw, vy + vh, R(self, iv::scaleX), 180);
  }
  // A separate test and not another else, so an enemy beyond a corner gets two bands, one from
  // each pair.
  if (True(R(self, iv::drawL))) {
    Set(self, iv::scaleX, vh * 0.03125);
    WrnBand(self, other, vx, vy + vh, R(self, iv::scaleX), 90);
  } else if (True(R(self, iv::drawR))) {
    Set(self, iv::scaleX, vh * 0.03125);
    WrnBand(self, other, vx + vw, vy, R(self, iv::scaleX), 270);
  }
}

void WrnClearEdges(Instance* self) {
  Set(self, iv::drawL, 0);
  Set(self, iv::drawR, 0);
  Set(self, iv::drawBot, 0);
  Set(self, iv::drawTop, 0);
}

// A new warning: no enemy yet, shown, no edge, fully opaque.
void WrnStart(Instance* self) {
  // Create runs inside the instance_create call, so the creator can assign the real enemy only
  // after this has set -1.
  Set(self, iv::enemyId, -1);
  Set(self, iv::timer, 0);
  Set(self, iv::show, 1);
  Set(self, iv::drawR, 0);
  Set(self, iv::drawL, 0);
  Set(self, iv::drawTop, 0);
  Set(self, iv::drawBot, 0);
  Set(self, iv::alpha, 1);
}

}  // namespace

void tdl_Object_objEnemyArrow_Create_0(Instance* self, Instance* other) {
  // The value comes before the alarm's index: alarm 0 goes off one step from now. Until its unlock
  // test the arrow stays hidden.
  SetB(self, bv::alarm, 1, 0);
  SetB(self, bv::visible, 0);
  Set(self, iv::enemyList, CallR(bf::ds_list_create, self, other));
  SetB(self, bv::image_alpha, 1);
  Set(self, iv::enemyId, -1);
}

// The arrow's list goes with it.
void tdl_Object_objEnemyArrow_Destroy_0(Instance* self, Instance* other) {
  double list = R(self, iv::enemyList);
  if (True(CallR(bf::ds_exists, self, other, {list, kWrnDsList}))) Call(bf::ds_list_destroy, self, other, {list});
  Set(self, iv::enemyList, -1);
}

void tdl_Object_objEnemyArrow_Alarm_0(Instance* self, Instance* other) {
  if (True(Val(ReadGElement(gv::cdUnlocked, 0, 2)).Real()))
    SetB(self, bv::visible, 1);
  else
    WrnArrowGone(self, other);
}

void tdl_Object_objEnemyArrow_Step_0(Instance* self, Instance* other) {
  // While its enemy lives the arrow stays with it, in view or not. It fades in by 0.1 a step and
  // out by 0.025, so a full fade takes about 10 steps one way and 40 the other.
  if (ekit::Exists(self, R(self, iv::enemyId))) {
    if (WrnOutside(self, other, R(self, iv::enemyId))) {
      if (Lt(B(self, bv::image_alpha), 1)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.1);
    } else if (Gt(B(self, bv::image_alpha), 0)) {
      SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.025);
    }
    if (Gt(B(self, bv::image_alpha), 0)) WrnPlaceArrow(self, other);
    return;
  }
  double list = R(self, iv::enemyList);
  Set(self, iv::enemyIndex, CallR(bf::ds_list_find_index, self, other, {list, R(self, iv::enemyId)}));
  Call(bf::ds_list_delete, self, other, {list, R(self, iv::enemyIndex)});
  Set(self, iv::enemyFound, 0);
  // The search for the next enemy starts at the front of the list. Dead ids on the way are skipped
  // and stay in the list, and an arrow that finds no living enemy is destroyed.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), CallR(bf::ds_list_size, self, other, {list}));) {
    Set(self, iv::nextEnemy, CallR(bf::ds_list_find_value, self, other, {list, R(self, iv::i)}));
    if (ekit::Exists(self, R(self, iv::nextEnemy))) {
      Set(self, iv::enemyId, DotB(R(self, iv::nextEnemy), bv::id));
      Set(self, iv::enemyFound, 1);
      break;
    }
    Set(self, iv::i, R(self, iv::i) + 1);
  }
  if (!True(R(self, iv::enemyFound))) WrnArrowGone(self, other);
}

void tdl_Object_objEnemyArrowWarning_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 0);
  Set(self, iv::enemyId, -1);
  Set(self, iv::playSound, 0);
  Set(self, iv::sound, gameres::sound::sndWarning);
  Set(self, iv::pitch, 0.8);
  // The one-step delay gives the creator time to switch playSound on or change the sound and pitch
  // before Alarm 0 reads them.
  SetB(self, bv::alarm, 1, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
}

void tdl_Object_objEnemyArrowWarning_Alarm_0(Instance* self, Instance* other) {
  if (True(R(self, iv::playSound))) ekit::SoundPitched(self, other, R(self, iv::sound), R(self, iv::pitch));
}

void tdl_Object_objEnemyArrowWarning_Step_0(Instance* self, Instance* other) {
  if (!ekit::Exists(self, R(self, iv::enemyId))) {
    ekit::DestroyTarget(self, other, -1);
    return;
  }
  // A new shake of -6 to 6 pixels on each axis: a roll of 9 gives 3. It is kept apart from x and y
  // and added in Draw, so it doesn't disturb the placing.
  Set(self, iv::offsetX, ekit::Random(self, 12) - 6);
  Set(self, iv::offsetY, ekit::Random(self, 12) - 6);
  if (WrnOutside(self, other, R(self, iv::enemyId))) {
    if (Lt(B(self, bv::image_alpha), 0.75)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.05);
    // Placing happens only while the enemy is out of view. Once it comes into view, the arrow
    // fades out where it last stood.
    WrnPlaceArrow(self, other);
  } else if (Gt(B(self, bv::image_alpha), 0)) {
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.1);
  }
}

void tdl_Object_objEnemyArrowWarning_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), B(self, bv::image_index), ekit::X(self) + R(self, iv::offsetX),
        ekit::Y(self) + R(self, iv::offsetY), B(self, bv::image_xscale), B(self, bv::image_yscale),
        B(self, bv::image_angle), B(self, bv::image_blend), B(self, bv::image_alpha)});
}

void tdl_Object_objEnemyWarning_Create_0(Instance* self, Instance* other) {
  // Destroying the instance doesn't end the running event, so the fields below are still set up
  // for a warning that is going away.
  if (!True(Val(ReadGElement(gv::cdUnlocked, 0, 2)).Real())) ekit::DestroyTarget(self, other, -1);
  WrnStart(self);
}

void tdl_Object_objEnemyWarning_Step_0(Instance* self, Instance* other) {
  if (!ekit::Ticking()) return;
  Set(self, iv::timer, R(self, iv::timer) + 1);
  // Every third step toggles the blink and takes 0.05 off the opacity. Over the 45 steps of life
  // that makes 15 rounds, leaving about 0.25.
  if (Eq(Mod(R(self, iv::timer), 3), 0)) {
    WrnToggleShow(self);
    Set(self, iv::alpha, R(self, iv::alpha) - 0.05);
  }
  double enemy = R(self, iv::enemyId);
  if (ekit::Exists(self, enemy)) {
    if (WrnOutside(self, other, enemy)) {
      SetB(self, bv::visible, 1);
      WrnClearEdges(self);
      double ex = DotB(enemy, bv::x), ey = DotB(enemy, bv::y);
      if (Lt(ex, kit::ViewX(self)))
        Set(self, iv::drawL, 1);
      else if (Gt(ex, kit::ViewX(self) + kit::ViewW(self)))
        Set(self, iv::drawR, 1);
      if (Lt(ey, kit::ViewY(self)))
        Set(self, iv::drawTop, 1);
      else if (Gt(ey, kit::ViewY(self) + kit::ViewH(self)))
        Set(self, iv::drawBot, 1);
    } else {
      // The warning is hidden and not destroyed, so it shows again if the enemy leaves the view
      // before the 45 steps are over.
      SetB(self, bv::visible, 0);
    }
  } else {
    ekit::DestroyTarget(self, other, -1);
  }
  if (Ge(R(self, iv::timer), 45)) ekit::DestroyTarget(self, other, -1);
}

void tdl_Object_objEnemyWarning_Draw_0(Instance* self, Instance* other) {
  if (True(R(self, iv::show))) WrnDrawBands(self, other);
}

void tdl_Object_objEnemyWarningBig_Create_0(Instance* self, Instance*) {
  WrnStart(self);
  SetB(self, bv::alarm, 1, 0);
  Set(self, iv::sound, gameres::sound::sndWarning);
  Set(self, iv::pitch, 0.8);
  // GameMaker keeps red in the lowest byte of a colour, so 255 is pure red.
  Set(self, iv::color, 255);
}

void tdl_Object_objEnemyWarningBig_Alarm_0(Instance* self, Instance* other) {
  ekit::SoundPitched(self, other, R(self, iv::sound), R(self, iv::pitch));
}

void tdl_Object_objEnemyWarningBig_Step_0(Instance* self, Instance* other) {
  // There is no Ticking() test here as there is in the smaller warning, so this one also counts
  // and fades on steps where that is false. At 0.02 per third step it lasts about 150 steps.
  Set(self, iv::timer, R(self, iv::timer) + 1);
  if (Eq(Mod(R(self, iv::timer), 3), 0)) {
    WrnToggleShow(self);
    Set(self, iv::alpha, R(self, iv::alpha) - 0.02);
    if (Le(R(self, iv::alpha), 0)) ekit::DestroyTarget(self, other, -1);
  }
  double enemy = R(self, iv::enemyId);
  if (!ekit::Exists(self, enemy)) {
    ekit::DestroyTarget(self, other, -1);
    return;
  }
  // Clearing comes before the view test, so an enemy in view leaves no bands behind while the
  // flash goes on.
  WrnClearEdges(self);
  if (!WrnOutside(self, other, enemy)) return;
  // The edges face the player from where the warning was made.
  if (Lt(ekit::X(self), DotB(wobj::objP1, bv::x)))
    Set(self, iv::drawL, 1);
  else
    Set(self, iv::drawR, 1);
  if (Lt(ekit::Y(self), DotB(wobj::objP1, bv::y)))
    Set(self, iv::drawTop, 1);
  else
    Set(self, iv::drawBot, 1);
}

void tdl_Object_objEnemyWarningBig_Draw_0(Instance* self, Instance* other) {
  if (True(R(self, iv::show))) {
    double vx = kit::ViewX(self), vy = kit::ViewY(self), c = R(self, iv::color);
    // The draw alpha is shared by later drawing, so it goes back to 1 after the flash. The flash
    // peaks at a quarter of the warning's opacity.
    Call(bf::draw_set_alpha, self, other, {R(self, iv::alpha) * 0.25});
    Call(bf::draw_rectangle_color, self, other, {vx, vy, vx + kit::ViewW(self), vy + kit::ViewH(self), c, c, c, c, 0});
    Call(bf::draw_set_alpha, self, other, {1});
  }
  // Outside the blink test, so the bands stay steady while the flash blinks.
  WrnDrawBands(self, other);
}
