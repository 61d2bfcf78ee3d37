// The wyrm: a head that lunges on the beat and drags a chain of 20 body parts,
// each with its back blade; every hit on head or body is counted at the head,
// which tears off its tail every 8 hit points and takes the body along at its
// defeat.
#include "EnemyKit.h"

using namespace tdl;

// Declared here because the head's own Destroy event calls it before freeing the part list.
void tdl_Object_objEnemy_Destroy_0(Instance* self, Instance* other);

namespace {

namespace wyobj = gameres::object;
namespace wyspr = gameres::sprite;
namespace wysnd = gameres::sound;
// Matches the head's 160 hit points: one part for every 8. Changing one number without the other
// breaks the pace at which the body shrinks.
constexpr int32_t kWyrmParts = 20;
constexpr double kWyrDsList = 2;  // ds_type_list

bool WyrInBossRoom(Instance* self) { return Int(B(self, bv::room)) == gameres::room::roomBoss; }

double WyrListSize(Instance* self, Instance* other) {
  return CallR(bf::ds_list_size, self, other, {R(self, iv::partList)});
}
// Index 0 is the part next to the head and the last index is the tail.
double WyrPart(Instance* self, Instance* other, double k) {
  return CallR(bf::ds_list_find_value, self, other, {R(self, iv::partList), k});
}

// The counter is the head's own field i, not a local, so a callback must not write i on the head
// or start another loop that uses it. The list size is read again on each pass.
template <typename Fn>
void WyrEachPart(Instance* self, Instance* other, Fn fn) {
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), WyrListSize(self, other)); Set(self, iv::i, R(self, iv::i) + 1))
    fn(WyrPart(self, other, R(self, iv::i)));
}

// Restarts the animation at frame 0. Each part's animation-end event then stops it on the last
// frame, so one call gives one flap.
void WyrFlapParts(Instance* self, Instance* other) {
  WyrEachPart(self, other, [](double p) {
    DotSetB(p, bv::image_speed, 0.2);
    DotSetB(p, bv::image_index, 0);
  });
}

void WyrRoarHit(Instance* self, Instance* other) {
  // A roar still sounding mutes the whole call, so hits on several parts in quick succession don't
  // pile up sounds.
  if (True(CallR(bf::audio_is_playing, self, other, {wysnd::sndRoarHit}))) return;
  ekit::SoundPitched(self, other, wysnd::sndRoarHit, 1.5 + ekit::Random(self, 0.5));
  ekit::Sound(self, other, wysnd::sndExplosion2);
}

// The 20 parts on a line behind the head, 40 pixels apart (all on the head in
// the boss room).
void WyrMakeBody(Instance* self, Instance* other, bool spread) {
  Set(self, iv::partList, CallR(bf::ds_list_create, self, other));
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), kWyrmParts); Set(self, iv::i, R(self, iv::i) + 1)) {
    double px = ekit::X(self), py = ekit::Y(self);
    if (spread) {
      // Turning the heading by -90 degrees before sine and cosine gives the direction opposite to
      // travel. Heading right (0), part 3 lands 120 pixels to the left of the head, and part 0
      // lies on the head itself.
      double a = ekit::Rad(self, B(self, bv::direction) - 90);
      double d = R(self, iv::i) * 40;
      px += d * ekit::Sin(self, a);
      py += d * ekit::Cos(self, a);
    }
    Set(self, iv::part, ekit::Make(self, other, px, py, wyobj::objEnemyWyrmPart));
    double part = R(self, iv::part);
    // The part's Create event has just run and left master at -1, so the link to the head has to
    // be written afterwards. The part's collision events read isActive through it.
    DotSet(part, iv::master, ekit::Id(self));
    DotSetB(part, bv::image_angle, B(self, bv::direction));
    Call(bf::ds_list_add, self, other, {R(self, iv::partList), part});
    // The last of the 20, index 19, wears the tail sprite. WyrTearTail hands that sprite on when
    // the end of the chain changes.
    if (Eq(R(self, iv::i), kWyrmParts - 1)) DotSetB(part, bv::sprite_index, wyspr::sprWyrmTail);
  }
}

void WyrClampIntoBorders(Instance* self) {
  // Keeps the head 128 pixels inside the camera's borders. Create calls this before the body is
  // made, so the parts line up behind the corrected position.
  const double cam = wyobj::camera;
  if (Lt(ekit::X(self), DotR(cam, iv::borderMinX) + 128)) SetB(self, bv::x, DotR(cam, iv::borderMinX) + 128);
  if (Gt(ekit::X(self), DotR(cam, iv::borderMaxX) - 128)) SetB(self, bv::x, DotR(cam, iv::borderMaxX) - 128);
  if (Lt(ekit::Y(self), DotR(cam, iv::borderMinY) + 128)) SetB(self, bv::y, DotR(cam, iv::borderMinY) + 128);
  if (Gt(ekit::Y(self), DotR(cam, iv::borderMaxY) - 128)) SetB(self, bv::y, DotR(cam, iv::borderMaxY) - 128);
}

// The staged arrival: the clock stops and the camera looks at the roaring head.
void WyrArrive(Instance* self, Instance* other) {
  // Everything stopped here is started again by the head's Alarm 0, which camTimer leads to.
  // Leaving out that alarm would keep the player frozen.
  Script(tdl_Script_ChangeGameSpeed, self, other, {0});
  DotSet(wyobj::objP1, iv::canMove, 0);
  DotSetB(wyobj::objP1, bv::image_alpha, 1);
  // The hurt blink may have switched the player off at this very moment, so it is made visible and
  // opaque for the scene.
  DotSetB(wyobj::objP1, bv::visible, 1);
  Set(self, iv::cam, ekit::Make(self, other, ekit::X(self), ekit::Y(self), wyobj::objCamPoint));
  Script(tdl_Script_SetCameraTarget, self, other, {R(self, iv::cam)});
  // 60 steps of looking at the head in endless mode, otherwise 120, before the camera goes back.
  Set(self, iv::camTimer, Gt(G(gv::endless), 0.5) ? 60 : 120);
  ekit::SoundPitched(self, other, wysnd::sndRoar, 1.3);
  WyrMakeBody(self, other, true);
}

void WyrLunge(Instance* self, Instance* other) {
  // WyrSpeedAndTurn takes 0.75 off this each step, so a lunge from 16 drops below zero and ends on
  // the 22nd step.
  Set(self, iv::travelSpeed, 16);
  SetB(self, bv::image_speed, 0.3);
  SetB(self, bv::image_index, 0);
  double px = DotB(wyobj::objP1, bv::x), py = DotB(wyobj::objP1, bv::y);
  double dist = CallR(bf::point_distance, self, other, {ekit::X(self), ekit::Y(self), px, py});
  if (Lt(dist, 1500)) {
    // Full volume up to 750 pixels, then a linear fall: at 1125 pixels (1 - 0.75) * 2 gives 0.5.
    // From 1500 on the jaw sound isn't started.
    double vol = CallR(bf::clamp, self, other, {(1 - dist / 1500) * 2, 0, 1});
    ekit::SoundPitched(self, other, wysnd::sndJaw, 1 + ekit::Random(self, 0.3));
    Call(bf::audio_sound_gain, self, other, {wysnd::sndJaw, vol, 0});
  }
  WyrFlapParts(self, other);
}

void WyrSpeedAndTurn(Instance* self, Instance* other) {
  // At rest the head neither slows nor turns, so a new heading chosen at the end of one lunge is
  // mostly turned into during the next.
  if (!Gt(R(self, iv::travelSpeed), 0)) return;
  Set(self, iv::travelSpeed, R(self, iv::travelSpeed) - 0.75);
  // The end of a glide picks the next aim: the player's position now, and a turning rate of 0.5 to
  // 1 degree a step.
  if (Lt(R(self, iv::travelSpeed), 0)) {
    Set(self, iv::travelSpeed, 0);
    Set(self, iv::directionPerStep, 0.5 + ekit::Random(self, 0.5));
    double from_centre = CallR(bf::point_distance, self, other,
                               {ekit::X(self), ekit::Y(self), DotR(wyobj::game, iv::baseSpawnX),
                                DotR(wyobj::game, iv::baseSpawnY)});
    // More than 800 pixels from the base spawn point the rate doubles to 1 to 2 degrees, so a wyrm
    // that has strayed comes round faster.
    if (Gt(from_centre, 800)) Set(self, iv::directionPerStep, 1 + ekit::Random(self, 1));
    Set(self, iv::targetDirection,
        CallR(bf::point_direction, self, other,
              {ekit::X(self), ekit::Y(self), DotB(wyobj::objP1, bv::x), DotB(wyobj::objP1, bv::y)}));
  }
  double dir = B(self, bv::direction), target = R(self, iv::targetDirection);
  if (Eq(dir, target)) return;
  double diff = Script(tdl_Script_DirectionDistance, self, other, {dir, target}).Real();
  // The turning rate stays below 2 degrees, so snapping within 2 keeps the head from swinging back
  // and forth across its target.
  if (Le(Abs(diff), 2))
    SetB(self, bv::direction, target);
  else if (Gt(diff, 0))
    SetB(self, bv::direction, dir + R(self, iv::directionPerStep));
  else
    SetB(self, bv::direction, dir - R(self, iv::directionPerStep));
}

// Pulls `follower` to `link` pixels behind (x, y), facing it.
void WyrPull(Instance* self, Instance* other, double follower, double x, double y, double link) {
  // The direction is taken from the follower to the point, then reversed to step back from it.
  // With the follower at (0, 0), the point at (100, 0) and a link of 42, the follower moves to
  // (58, 0) at angle 0.
  double dir = CallR(bf::point_direction, self, other, {DotB(follower, bv::x), DotB(follower, bv::y), x, y});
  double a = ekit::Rad(self, dir - 90);
  DotSetB(follower, bv::x, x + ekit::Sin(self, a) * link);
  DotSetB(follower, bv::y, y + ekit::Cos(self, a) * link);
  DotSetB(follower, bv::image_angle, dir);
}

// The chain only pulls: the first part to 8 pixels behind the head, each next
// one to 42 behind its predecessor.
void WyrFollow(Instance* self, Instance* other) {
  // Needs at least one part in the list. Tears fall at 152, 144 and so on down to 8 hit points, 19
  // at most, so part 0 lasts until the defeat.
  double first = WyrPart(self, other, 0);
  double hx = ekit::X(self), hy = ekit::Y(self);
  if (!Gt(CallR(bf::point_distance, self, other, {DotB(first, bv::x), DotB(first, bv::y), hx, hy}), 8)) return;
  WyrPull(self, other, first, hx, hy, 8);
  // The loop runs from the head to the tail because each part must be measured against a
  // predecessor that has already moved this step.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), WyrListSize(self, other) - 1); Set(self, iv::i, R(self, iv::i) + 1)) {
    Set(self, iv::part1, WyrPart(self, other, R(self, iv::i)));
    Set(self, iv::part2, WyrPart(self, other, R(self, iv::i) + 1));
    double p1 = R(self, iv::part1), p2 = R(self, iv::part2);
    double p1x = DotB(p1, bv::x), p1y = DotB(p1, bv::y);
    if (Gt(CallR(bf::point_distance, self, other, {DotB(p2, bv::x), DotB(p2, bv::y), p1x, p1y}), 42))
      WyrPull(self, other, p2, p1x, p1y, 42);
  }
}

void WyrTearTail(Instance* self, Instance* other, double n) {
  // n is the list size the caller took, so n - 1 is the tail. It leaves the list before it is
  // destroyed, so later loops don't reach for a dead instance.
  double p = WyrPart(self, other, n - 1);
  Call(bf::ds_list_delete, self, other, {R(self, iv::partList), n - 1});
  Script(tdl_Script_AddCharge, self, other, {R(self, iv::chargeAmount), 0});
  double tx = DotB(p, bv::x), ty = DotB(p, bv::y);
  ekit::Make(self, other, tx, ty, wyobj::effectExplode);
  Set(self, iv::numP, G(gv::particleOptions) * 3);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numP)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double dx = tx - 8 + ekit::Random(self, 16);
    double dy = ty - 8 + ekit::Random(self, 16);
    ekit::DebrisPiece(self, other, dx, dy, wyspr::sprWyrmFrontPieces);
  }
  // The score script runs with the torn part as self, not the head. That is why this must come
  // before the part is destroyed.
  if (!WyrInBossRoom(self))
    ekit::With(self, other, p, [](Instance* s, Instance* o) { Script(tdl_Script_AddScore, s, o, {1000}); });
  ekit::DestroyTarget(self, other, p);
  if (Gt(WyrListSize(self, other), 0)) {
    // The new last part takes over the tail sprite.
    Set(self, iv::partTail, WyrPart(self, other, WyrListSize(self, other) - 1));
    DotSetB(R(self, iv::partTail), bv::sprite_index, wyspr::sprWyrmTail);
  }
}

// The number of pieces comes from the field numP, which the caller has to set first. Each piece
// starts within 8 pixels of the head on either axis.
void WyrBurst(Instance* self, Instance* other, double sprite) {
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numP)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double dx = ekit::X(self) - 8 + ekit::Random(self, 16);
    double dy = ekit::Y(self) - 8 + ekit::Random(self, 16);
    ekit::DebrisPiece(self, other, dx, dy, sprite);
  }
}

}  // namespace

void tdl_Object_objEnemyWyrmHead_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
  Set(self, iv::appearTimer, 0);
  ekit::Scale(self, other, 1);
  Set(self, iv::hp, 160);
  SetB(self, bv::image_blend, 16777215);
  Set(self, iv::dmg, 1);
  SetB(self, bv::image_blend, 16777215);
  double blend = B(self, bv::image_blend);
  Set(self, iv::r, CallR(bf::color_get_red, self, other, {blend}));
  Set(self, iv::g, CallR(bf::color_get_green, self, other, {blend}));
  Set(self, iv::b, CallR(bf::color_get_blue, self, other, {blend}));
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, 7);
  Set(self, iv::targetDirection,
      CallR(bf::point_direction, self, other,
            {ekit::X(self), ekit::Y(self), DotB(wyobj::objP1, bv::x), DotB(wyobj::objP1, bv::y)}));
  Set(self, iv::travelSpeed, 2);
  SetB(self, bv::direction, R(self, iv::targetDirection));
  Set(self, iv::directionPerStep, 1);
  SetB(self, bv::image_angle, B(self, bv::direction));
  Set(self, iv::chargeAmount, 10);
  // A cluster of its own for this one enemy. At the defeat it is moved to the head and sent user
  // event 0.
  Set(self, iv::enemyCluster, ekit::Make(self, other, ekit::X(self), ekit::Y(self), wyobj::objEnemyCluster));
  DotSet(R(self, iv::enemyCluster), iv::numberOfEnemies, 1);
  WyrClampIntoBorders(self);
  // While isActive is 0 the collision events of the head and its parts return at once, so the wyrm
  // takes no hits until Alarm 0 ends the arrival. In the boss room it is active from the start.
  Set(self, iv::isActive, 0);
  Set(self, iv::camTimer, 0);
  if (!WyrInBossRoom(self)) {
    WyrArrive(self, other);
  } else {
    Set(self, iv::isActive, 1);
    Set(self, iv::scoreAmount, 0);
    WyrMakeBody(self, other, false);
  }
}

void tdl_Object_objEnemyWyrmHead_Alarm_0(Instance* self, Instance* other) {
  Script(tdl_Script_ChangeGameSpeed, self, other, {1});
  DotSet(wyobj::objP1, iv::canMove, 1);
  Set(self, iv::isActive, 1);
}

void tdl_Object_objEnemyWyrmHead_Step_0(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateShake, self, other);
  // This countdown stands above the Ticking() test so that it runs on while the arrival holds the
  // game speed at 0. When it ends, the camera returns first and Alarm 0 releases the game 15 steps
  // later.
  if (Gt(R(self, iv::camTimer), 0)) {
    Set(self, iv::camTimer, R(self, iv::camTimer) - 1);
    if (Le(R(self, iv::camTimer), 0)) {
      Script(tdl_Script_SetCameraTarget, self, other, {wyobj::objFocusPoint});
      SetB(self, bv::alarm, 15, 0);
    }
  }
  if (!ekit::Ticking()) return;
  if (Gt(R(self, iv::flashDelay), 0)) {
    Set(self, iv::flashDelay, R(self, iv::flashDelay) - 1);
    // The hit set flash on every part and its back blade, so both are cleared together once the 5
    // steps are over.
    if (Le(R(self, iv::flashDelay), 0)) WyrEachPart(self, other, [](double p) {
        DotSet(p, iv::flash, 0);
        DotSet(DotR(p, iv::back), iv::flash, 0);
      });
  }
  // An exact match on one value of the beat timer, so a lunge starts on the single step that shows
  // 43.
  if (Eq(DotR(wyobj::game, iv::beatFactorTimer), 43)) WyrLunge(self, other);
  WyrSpeedAndTurn(self, other);
  // Speed and heading are settled first, then the head moves, and the chain follows last, so it is
  // pulled towards the head's new position.
  double a = ekit::Rad(self, B(self, bv::direction) + 90);
  SetB(self, bv::x, ekit::X(self) + ekit::Sin(self, a) * R(self, iv::travelSpeed));
  SetB(self, bv::y, ekit::Y(self) + ekit::Cos(self, a) * R(self, iv::travelSpeed));
  SetB(self, bv::image_angle, B(self, bv::direction));
  WyrFollow(self, other);
}

void tdl_Object_objEnemyWyrmHead_Collision_19(Instance* self, Instance* other) {
  if (!True(R(self, iv::isActive))) return;
  // The head is thrown straight away from the player at 24, half as fast again as a lunge. While
  // it glides, WyrSpeedAndTurn bends it back towards its old target direction.
  SetB(self, bv::direction,
       CallR(bf::point_direction, self, other,
             {DotB(wyobj::objP1, bv::x), DotB(wyobj::objP1, bv::y), ekit::X(self), ekit::Y(self)}));
  Set(self, iv::travelSpeed, 24);
  SetB(self, bv::image_speed, 0.3);
  SetB(self, bv::image_index, 0);
  WyrFlapParts(self, other);
  WyrRoarHit(self, other);
  Call(bf::event_user, self, other, {0});
}

void tdl_Object_objEnemyWyrmHead_Collision_5(Instance* self, Instance* other) {
  if (!True(R(self, iv::isActive))) return;
  // The other instance gets its own user event 0 first, with itself as self, and is destroyed
  // after that. The reverse order would send the event to an instance already on its way out.
  Call(bf::event_user, other, self, {0});
  ekit::DestroyTarget(self, other, ekit::Id(other));
  // Double damage on the head; the same collision on a body part sets 1. The hit event below reads
  // the value, so it must be set first.
  Set(self, iv::dmg, 2);
  ekit::Sound(self, other, wysnd::sndCrush);
  Call(bf::event_user, self, other, {0});
}

void tdl_Object_objEnemyWyrmHead_Other_10(Instance* self, Instance* other) {
  Script(tdl_Script_SetShake, self, other, {3, 3});
  Set(self, iv::flashDelay, 5);
  ekit::Sound(self, other, wysnd::sndHit);
  // The hit handler for head and body alike: parts forward to it through user event 0. The size is
  // taken once, before a tear can shorten the list.
  double n = WyrListSize(self, other);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), n); Set(self, iv::i, R(self, iv::i) + 1)) {
    double p = WyrPart(self, other, R(self, iv::i));
    DotSet(p, iv::flash, 1);
    DotSet(DotR(p, iv::back), iv::flash, 1);
    ekit::With(self, other, p, [](Instance* s, Instance* o) { Script(tdl_Script_SetShake, s, o, {5, 5}); });
  }
  const GameValue& hp = *SlotRead(self, iv::hp);
  const GameValue& dmg = *SlotRead(self, iv::dmg);
  // Hit points change only when both values are numbers.
  if (hp.IsReal() && dmg.IsReal()) Set(self, iv::hp, hp.Real() - dmg.Real());
  // Returning here matters because 0 is also a multiple of 8: without it a dying wyrm would go on
  // to tear a tail from parts already destroyed.
  if (Le(R(self, iv::hp), 0)) {
    Call(bf::event_user, self, other, {6});
    return;
  }
  // A hit that lands exactly on a multiple of 8 tears the tail off.
  if (Eq(Abs(Mod(R(self, iv::hp), 8)), 0) && Gt(n, 0)) WyrTearTail(self, other, n);
}

void tdl_Object_objEnemyWyrmHead_Other_16(Instance* self, Instance* other) {
  Script(tdl_Script_SetShake, self, other, {12, 0});
  Script(tdl_Script_SetScreenFlash, self, other, {16777215, 0.5, 0.025});
  Script(tdl_Script_AddCharge, self, other, {20, 0});
  double cluster = R(self, iv::enemyCluster);
  DotSetB(cluster, bv::x, ekit::X(self));
  DotSetB(cluster, bv::y, ekit::Y(self));
  ekit::UserEvent(self, other, cluster, 0);
  Script(tdl_Script_CheckEnemyDefeat, self, other);
  ekit::Sound(self, other, wysnd::sndExplodeBig);
  if (!WyrInBossRoom(self)) Script(tdl_Script_AddScore, self, other, {10000});
  // The cloud appears at the other instance of the event, or at the head when there is none.
  double ox = other ? ekit::X(other) : ekit::X(self), oy = other ? ekit::Y(other) : ekit::Y(self);
  Set(self, iv::effect, ekit::Make(self, other, ox, oy, wyobj::objAnimationEffect));
  DotSetB(R(self, iv::effect), bv::sprite_index, wyspr::sprExplosionCloud);
  DotSetB(R(self, iv::effect), bv::image_speed, 0.3);
  Set(self, iv::flash, ekit::Make(self, other, ekit::X(self), ekit::Y(self), wyobj::effectCircleFlash));
  DotSetB(R(self, iv::flash), bv::depth, -10000);
  // Must come before the two bursts, since both take their count from numP.
  Set(self, iv::numP, G(gv::particleOptions) * 6);
  WyrBurst(self, other, wyspr::sprWyrmHeadPieces);
  WyrBurst(self, other, wyspr::sprWyrmTailPieces);
  Set(self, iv::listLength, WyrListSize(self, other));
  // The parts are destroyed but their ids stay in the list, so the indexes hold for the whole
  // loop. Every second part explodes, 10 for a full body of 20, and none when particles are off.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::listLength)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double p = WyrPart(self, other, R(self, iv::i));
    if (Gt(G(gv::particleOptions), 0) && Int(R(self, iv::i)) % 2 == 0)
      ekit::Make(self, other, DotB(p, bv::x), DotB(p, bv::y), wyobj::effectExplode);
    ekit::DestroyTarget(self, other, p);
  }
  // The head goes last, because its Destroy event frees the list the loop has just read.
  ekit::DestroyTarget(self, other, -1);
}

// The list of parts goes with the head, however it goes.
void tdl_Object_objEnemyWyrmHead_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Destroy_0(self, other);
  double list = R(self, iv::partList);
  // Freed only if it still exists, and the field is then set to -1 so that no stale id is left
  // behind.
  if (True(CallR(bf::ds_exists, self, other, {list, kWyrDsList}))) Call(bf::ds_list_destroy, self, other, {list});
  Set(self, iv::partList, -1);
}

void tdl_Object_objEnemyWyrmHead_Other_7(Instance* self, Instance*) {
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
}

void tdl_Object_objEnemyWyrmPart_Create_0(Instance* self, Instance* other) {
  Script(tdl_Script_InstantiateEnemy, self, other);
  Set(self, iv::master, -1);
  SetB(self, bv::image_blend, 16777215);
  double blend = B(self, bv::image_blend);
  Set(self, iv::r, CallR(bf::color_get_red, self, other, {blend}));
  Set(self, iv::g, CallR(bf::color_get_green, self, other, {blend}));
  Set(self, iv::b, CallR(bf::color_get_blue, self, other, {blend}));
  ekit::Scale(self, other, 1);
  // The blade is a separate instance owned by its part: Step carries it along and Destroy removes
  // it.
  Set(self, iv::back, ekit::Make(self, other, ekit::X(self), ekit::Y(self), wyobj::objEnemyWyrmBackPart));
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
  Set(self, iv::flash, 0);
}

void tdl_Object_objEnemyWyrmPart_Destroy_0(Instance* self, Instance* other) {
  ekit::DestroyTarget(self, other, R(self, iv::back));
}

void tdl_Object_objEnemyWyrmPart_Step_0(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateFlash, self, other);
  Script(tdl_Script_UpdateShake, self, other);
  // Hovering over a body part makes that part the game's target, not the head.
  if (True(CallR(bf::position_meeting, self, other, {B(self, bv::mouse_x), B(self, bv::mouse_y), -1})))
    DotSet(wyobj::game, iv::targetEnemyId, ekit::Id(self));
  double back = R(self, iv::back);
  DotSetB(back, bv::x, ekit::X(self));
  DotSetB(back, bv::y, ekit::Y(self));
  // The blade follows the part on every step, but its angle changes on every third tick: the
  // part's own angle plus a shake of -6 to 6 degrees.
  if (Eq(Abs(Mod(ekit::GameTicks(), 3)), 0)) {
    Set(self, iv::backAngleOffset, 6 - ekit::Random(self, 12));
    DotSetB(back, bv::image_angle, B(self, bv::image_angle) + R(self, iv::backAngleOffset));
  }
}

void tdl_Object_objEnemyWyrmPart_Collision_19(Instance* self, Instance* other) {
  double master = R(self, iv::master);
  if (!True(DotR(master, iv::isActive))) return;
  Val hits(*SlotRead(other, iv::hitList));
  // The other instance carries a list of what it has hit. A part already in it ignores the touch,
  // so overlapping for several steps costs one hit, while the next part along can still be struck.
  if (!Eq(CallR(bf::ds_list_find_index, self, other, {hits, ekit::Id(self)}), -1)) return;
  // Turns the head away from the player but leaves its speed alone, unlike a hit on the head
  // itself.
  DotSetB(master, bv::direction,
          CallR(bf::point_direction, self, other,
                {DotB(wyobj::objP1, bv::x), DotB(wyobj::objP1, bv::y), DotB(master, bv::x), DotB(master, bv::y)}));
  Call(bf::ds_list_add, self, other, {hits, ekit::Id(self)});
  WyrRoarHit(self, other);
  ekit::UserEvent(self, other, master, 0);
}

void tdl_Object_objEnemyWyrmPart_Collision_5(Instance* self, Instance* other) {
  double master = R(self, iv::master);
  if (!True(DotR(master, iv::isActive))) return;
  Call(bf::event_user, other, self, {0});
  ekit::DestroyTarget(self, other, ekit::Id(other));
  DotSet(master, iv::dmg, 1);
  ekit::UserEvent(self, other, master, 0);
}

void tdl_Object_objEnemyWyrmPart_Other_15(Instance*, Instance*) {}

void tdl_Object_objEnemyWyrmPart_Other_7(Instance* self, Instance*) {
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
}

void tdl_Object_objEnemyWyrmPart_Draw_0(Instance* self, Instance* other) {
  // The shake offsets are added for drawing and leave x and y alone, so the chain isn't disturbed.
  // The blade is drawn without them.
  ekit::DrawFlashed(self, other, True(R(self, iv::flash)), ekit::X(self) + R(self, iv::offsetX),
                    ekit::Y(self) + R(self, iv::offsetY));
}

void tdl_Object_objEnemyWyrmBackPart_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
  Set(self, iv::flash, 0);
}

void tdl_Object_objEnemyWyrmBackPart_Other_7(Instance* self, Instance*) {
  SetB(self, bv::image_speed, 0);
  SetB(self, bv::image_index, B(self, bv::image_number) - 1);
}

void tdl_Object_objEnemyWyrmBackPart_Draw_0(Instance* self, Instance* other) {
  ekit::DrawFlashed(self, other, True(R(self, iv::flash)), ekit::X(self), ekit::Y(self));
}
