// Turning schedule rows and countdowns into waves: fodder rings, the opening
// fodder, medusa heads, swooper stars, wyrms and golden fodders, with their
// clusters, arrows and warnings.
#include <string>

#include "EnemyKit.h"

using namespace tdl;

namespace {

namespace sobj = gameres::object;
namespace sspr = gameres::sprite;

// Places enemy waves by two routes that share the same builders. One script takes a wave name and
// spawns at once; the check scripts count down timers or compare ticks and spawn when due.
// Settings, toggles and the loop counter i live on the spawner instance, and helpers read i
// directly, so they must run inside the wave's loop. Scheduled waves call SpwArrow before SpwList
// and SpwFirst, which read the arrow it leaves. Several waves also prepare the settings of the
// next one after spawning.
void SpwToggle(Instance* self, int32_t v) { Set(self, v, True(R(self, v)) ? 0 : 1); }
void SpwAddI(Instance* self) { Set(self, iv::i, R(self, iv::i) + 1); }

// Entry k of the player's dodge-spot list (the compiled array read).
double SpwDodgeSpot(int32_t k) {
  Val list = DotValue(sobj::objP1, iv::dodgeSpotList);
  Val entry(Code_ReadElement(list.get(), 0, k));
  return entry.Real();
}

// The wave's cluster at the spawner, counting n enemies.
double SpwCluster(Instance* self, Instance* other, double n) {
  double cluster = ekit::Make(self, other, ekit::X(self), ekit::Y(self), sobj::objEnemyCluster);
  DotSet(cluster, iv::numberOfEnemies, n);
  return cluster;
}

// The wave's arrow, when the option asks for one.
void SpwArrow(Instance* self, Instance* other) {
  // Resetting to -1 first matters: with the option off, SpwList and SpwFirst see -1 and skip,
  // instead of writing to the arrow of an earlier wave.
  Set(self, iv::arrow, -1);
  if (True(G(gv::enemyWarningArrow))) Set(self, iv::arrow, ekit::Make(self, other, 0, 0, sobj::objEnemyArrow));
}

// The enemy joins the arrow's list.
void SpwList(Instance* self, Instance* other, double enemy) {
  if (Eq(R(self, iv::arrow), -1)) return;
  Call(bf::ds_list_add, self, other, {DotValue(R(self, iv::arrow), iv::enemyList), enemy});
}

// Creates the warning at the spawner and ties it to the enemy by id. A negative sprite keeps the
// warning object's own sprite.
void SpwWarning(Instance* self, Instance* other, double enemy, double sprite) {
  Set(self, iv::warning, ekit::Make(self, other, ekit::X(self), ekit::Y(self), sobj::objEnemyWarning));
  DotSet(R(self, iv::warning), iv::enemyId, enemy);
  if (Ge(sprite, 0)) DotSetB(R(self, iv::warning), bv::sprite_index, sprite);
}

// The arrow points at the first enemy; the warning flash names it.
void SpwFirst(Instance* self, Instance* other, double enemy, double sprite) {
  double arrow = R(self, iv::arrow);
  if (!Eq(arrow, -1)) {
    DotSet(arrow, iv::enemyId, enemy);
    DotSetB(arrow, bv::x, DotB(enemy, bv::x));
    DotSetB(arrow, bv::y, DotB(enemy, bv::y));
  }
  if (True(G(gv::enemyWarningFlash))) SpwWarning(self, other, enemy, sprite);
}

// The countdown waves' arrow: at the pointer, for the first enemy.
double SpwPointerArrow(Instance* self, Instance* other, double enemy, double blend) {
  double arrow = ekit::Make(self, other, B(self, bv::mouse_x), B(self, bv::mouse_y), sobj::objEnemyArrow);
  Set(self, iv::arrow, arrow);
  if (Ge(blend, 0)) DotSetB(arrow, bv::image_blend, blend);
  DotSet(arrow, iv::enemyId, enemy);
  return arrow;
}

enum class RingKind { kSchedule, kCountdown };

// A ring of fodders around the base point, starting one step from `angle`.
void SpwRing(Instance* self, Instance* other, double angle, RingKind kind) {
  const double game = sobj::game;
  // The step spaces neighbours 65 pixels apart along the circle, whatever its size: 65 over the
  // circumference, as a share of 360 degrees. With spawnLength 200 the circumference is about 1257
  // and the step about 18.6 degrees. spawnLength must not be zero.
  double step = (65 / (R(self, iv::spawnLength) * 6.28318530717959)) * 360;
  double cluster = SpwCluster(self, other, R(self, iv::enemiesToSpawn));
  if (kind == RingKind::kSchedule) {
    DotSet(cluster, iv::currentCluster, R(self, iv::currentEnemy));
    SpwArrow(self, other);
  }
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::enemiesToSpawn)); SpwAddI(self)) {
    angle += True(R(self, iv::addAngle)) ? step : -step;
    double length = R(self, iv::spawnLength);
    // Sine gives x and cosine gives y, so with y growing downwards angle 0 is straight below the
    // base point and 90 is to its right. The enemy receives the same angle and radius below, so
    // both must keep this convention.
    double e = ekit::Make(self, other, R(self, iv::baseSpawnX) + ekit::Sin(self, ekit::Rad(self, angle)) * length,
                          R(self, iv::baseSpawnY) + ekit::Cos(self, ekit::Rad(self, angle)) * length,
                          sobj::objEnemyFodder);
    if (kind == RingKind::kSchedule) SpwList(self, other, e);
    if (Eq(R(self, iv::i), 0)) {
      // The pitch restarts with each ring and is raised before it is stored, so the enemies get
      // 1.1, 1.2, 1.3 and so on.
      DotSet(game, iv::fodderSpawnPitch, 1);
      DotSet(e, iv::master, 1);
      if (kind == RingKind::kSchedule) {
        SpwFirst(self, other, e, -1);
      } else {
        // The countdown ring has no shared arrow list; its first enemy keeps the arrow's id
        // itself. Arrow and flash are separate options, so both can appear.
        if (True(G(gv::enemyWarningArrow))) DotSet(e, iv::arrow, SpwPointerArrow(self, other, e, -1));
        if (True(G(gv::enemyWarningFlash))) SpwWarning(self, other, e, -1);
      }
    }
    DotSet(game, iv::fodderSpawnPitch, DotR(game, iv::fodderSpawnPitch) + 0.1);
    DotSet(e, iv::posOffset, R(self, iv::spawnLength));
    DotSet(e, iv::posAngle, angle);
    DotSet(e, iv::spawnPitch, DotR(game, iv::fodderSpawnPitch));
    DotSet(e, iv::origX, R(self, iv::baseSpawnX));
    DotSet(e, iv::origY, R(self, iv::baseSpawnY));
    // Enemies appear one after another, with timers of 1, 11, 21 and so on.
    DotSet(e, iv::appearTimer, R(self, iv::i) * 10 + 1);
    double speed = R(self, iv::enemyAngleSpeed);
    // The angular speed gets the opposite sign to the direction in which the ring was laid out:
    // angles placed upwards move downwards.
    DotSet(e, iv::posAnglePerStep, True(R(self, iv::addAngle)) ? -speed : speed);
    DotSet(e, iv::beatReverse, R(self, iv::enemyBeatReverse));
    // The flag flips after each enemy, so neighbours alternate. It isn't reset between rings:
    // after an odd count the next ring starts with the other value.
    SpwToggle(self, iv::enemyBeatReverse);
    DotSet(e, iv::enemyCluster, cluster);
  }
  // The countdown rings run on the spawner's own angle.
  if (kind == RingKind::kCountdown) Set(self, iv::spawnAngle, angle);
}

void SpwNewLength(Instance* self) {
  // Picks the radius for the next ring, between the minimum and the maximum.
  Set(self, iv::spawnLength, R(self, iv::minSpawnLength) +
                                 ekit::Random(self, R(self, iv::maxSpawnLength) - R(self, iv::minSpawnLength)));
}

// The ring size creeps up towards its limit.
void SpwGrow(Instance* self, double limit) {
  // The running size may be fractional, and only its floor is spawned. With foddersPerSpawn 0.5, a
  // size of 4 becomes 4.5 and still gives 4 enemies, then 5 gives 5. The limit is tested before
  // adding, so the last addition can go past it.
  if (Lt(R(self, iv::oldEnemiesToSpawn), limit))
    Set(self, iv::oldEnemiesToSpawn, R(self, iv::oldEnemiesToSpawn) + R(self, iv::foddersPerSpawn));
  Set(self, iv::enemiesToSpawn, ekit::Floor(self, R(self, iv::oldEnemiesToSpawn)));
}

void SpawnFodderWave(Instance* self, Instance* other) {
  // The ring uses the direction, radius and count already on the spawner; the lines after it
  // choose those for the next wave. Moving them ahead of the ring would change the current wave.
  SpwRing(self, other, ekit::Random(self, 360), RingKind::kSchedule);
  Set(self, iv::addAngle, ekit::CoinZero(self) ? 1 : 0);
  SpwNewLength(self);
  Set(self, iv::enemyAngleSpeed, 1);
  SpwGrow(self, True(G(gv::endless)) ? 10 : 5);
}

void SpawnFodderStartWave(Instance* self, Instance* other) {
  double bx = R(self, iv::baseSpawnX), by = R(self, iv::baseSpawnY);
  // A single enemy, always at 135 degrees and 400 pixels: about 283 to the right of the base point
  // and 283 above it. posOffset, posAngle and the origin must match this placement. It has no
  // cluster, arrow or warning.
  double e = ekit::Make(self, other, bx + ekit::Sin(self, ekit::Rad(self, 135)) * 400,
                        by + ekit::Cos(self, ekit::Rad(self, 135)) * 400, sobj::objEnemyFodderStart);
  DotSet(e, iv::posOffset, 400);
  DotSet(e, iv::posAngle, 135);
  DotSet(e, iv::origX, bx);
  DotSet(e, iv::origY, by);
  DotSet(e, iv::appearTimer, 10);
  DotSet(e, iv::posAnglePerStep, R(self, iv::enemyAngleSpeed));
}

double SpwMedusaHead(Instance* self, Instance* other, double cluster) {
  // Heads start at a fixed room position, 2000 to the left or right, not relative to the spawner.
  // With i counting from 0 their timers are 86, 172, 258 and so on, so they come in single file.
  double e = ekit::Make(self, other, True(R(self, iv::medusaReverse)) ? -2000 : 2000, 0, sobj::objEnemyMedusaHead);
  DotSet(e, iv::appearTimer, (R(self, iv::i) + 1) * 86);
  DotSet(e, iv::enemyCluster, cluster);
  return e;
}

void SpawnMedusaWave(Instance* self, Instance* other) {
  // The count is floored once so that the cluster's number equals the heads made, since
  // medusaCount can hold a fraction.
  double n = ekit::Floor(self, R(self, iv::medusaCount));
  double cluster = SpwCluster(self, other, n);
  SpwArrow(self, other);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), n); SpwAddI(self)) {
    double e = SpwMedusaHead(self, other, cluster);
    SpwList(self, other, e);
    if (Eq(R(self, iv::i), 0)) SpwFirst(self, other, e, sspr::sprWarningRed);
  }
  // A quarter per endless wave means one more head every fourth wave: 3, 3.25, 3.5 and 3.75 all
  // give 3, then 4 gives 4.
  if (True(G(gv::endless))) Set(self, iv::medusaCount, R(self, iv::medusaCount) + 0.25);
  SpwToggle(self, iv::medusaReverse);
}

// The dodge spot of the next swooper wave; the side alternates whether or not
// a wave comes.
double SpwSwooperSpot(Instance* self) {
  // Entry 1 is used while swoopReverse is off and entry 0 while it is on. The flag is read before
  // it flips.
  double spot = SpwDodgeSpot(True(R(self, iv::swoopReverse)) ? 0 : 1);
  SpwToggle(self, iv::swoopReverse);
  return spot;
}

double SpwSwooper(Instance* self, Instance* other, double spot, double cluster) {
  // Spaces the swoopers evenly on a circle of radius 24 around the spot: with 5 of them, at 0, 72,
  // 144, 216 and 288 degrees. maxSwoopers must be set before the call.
  double a = Script(tdl_Script_Rad, self, other, {360 / R(self, iv::maxSwoopers) * R(self, iv::i)}).Real();
  double e = ekit::Make(self, other, DotB(spot, bv::x) + ekit::Sin(self, a) * 24,
                        DotB(spot, bv::y) + ekit::Cos(self, a) * 24, sobj::objEnemySwooperAlone);
  // The saw timers are staggered by 3: 120, 123, 126 and so on.
  DotSet(e, iv::startSawTimer, R(self, iv::i) * 3 + 120);
  DotSet(e, iv::enemyCluster, cluster);
  return e;
}

void SpawnSwooperWave(Instance* self, Instance* other) {
  double spot = SpwSwooperSpot(self);
  // Leaves before the cluster and arrow are made, so neither is left without enemies.
  if (Eq(spot, -1)) return;
  Set(self, iv::maxSwoopers, 5);
  double cluster = SpwCluster(self, other, 5);
  SpwArrow(self, other);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::maxSwoopers)); SpwAddI(self)) {
    double e = SpwSwooper(self, other, spot, cluster);
    SpwList(self, other, e);
    if (Eq(R(self, iv::i), 0)) {
      SpwFirst(self, other, e, sspr::sprWarningBlue);
      DotSet(e, iv::master, 1);
    }
  }
  if (True(G(gv::endless))) Set(self, iv::maxSwoopers, R(self, iv::maxSwoopers) + 0.25);
}

// Within 30 degrees of straight below or straight above the centre.
double SpwStoryWyrmAngle(Instance* self, Instance* other) {
  // The first draw covers -30 to 30 degrees, which is below the centre; the coin may replace it
  // with 150 to 210, which is above.
  double a = Script(tdl_Script_Rad, self, other, {ekit::Random(self, 60) - 30}).Real();
  if (ekit::CoinZero(self)) a = Script(tdl_Script_Rad, self, other, {ekit::Random(self, 60) + 150}).Real();
  return a;
}

double SpwWyrmHead(Instance* self, Instance* other, double a) {
  const double game = sobj::game;
  // The centre comes from the game controller's base point, not from the spawner's own. The head
  // starts 1200 pixels out, and its id stays in self.wyrm.
  double head = ekit::Make(self, other, DotR(game, iv::baseSpawnX) + ekit::Sin(self, a) * 1200,
                           DotR(game, iv::baseSpawnY) + ekit::Cos(self, a) * 1200, sobj::objEnemyWyrmHead);
  Set(self, iv::wyrm, head);
  return head;
}

void SpwBigWarning(Instance* self, Instance* other, double head) {
  // Wyrms get this warning whatever the flash option says, and it carries the alarm sound and
  // pitch with it.
  Set(self, iv::warning, ekit::Make(self, other, ekit::X(self), ekit::Y(self), sobj::objEnemyWarningBig));
  double warning = R(self, iv::warning);
  DotSet(warning, iv::enemyId, head);
  DotSet(warning, iv::sound, gameres::sound::sndAlarm);
  DotSet(warning, iv::pitch, 1);
}

void SpawnWyrmWave(Instance* self, Instance* other) {
  double a;
  if (!True(G(gv::endless))) {
    a = SpwStoryWyrmAngle(self, other);
  } else {
    // Spreads the wyrms evenly from a fixed starting angle: with 3 wyrms and wyrmAngle 0 they come
    // at 0, 120 and 240 degrees. wyrmAngle itself isn't changed, and numberOfWyrms must not be
    // zero here.
    a = Script(tdl_Script_Rad, self, other,
               {R(self, iv::wyrmAngle) + 360 * R(self, iv::currentWyrm) / R(self, iv::numberOfWyrms)})
            .Real();
  }
  // Counted up after the angle is worked out, so the first wyrm uses offset 0 if the count starts
  // at 0.
  Set(self, iv::currentWyrm, R(self, iv::currentWyrm) + 1);
  double head = SpwWyrmHead(self, other, a);
  if (True(G(gv::enemyWarningArrow))) {
    // This arrow starts at the head itself and replaces the one stored on the spawner; the head is
    // both its target and the first entry in its list.
    double arrow = ekit::Make(self, other, DotB(head, bv::x), DotB(head, bv::y), sobj::objEnemyArrow);
    Set(self, iv::arrow, arrow);
    DotSet(arrow, iv::enemyId, head);
    DotSetB(arrow, bv::sprite_index, sspr::sprWarningBigRedArrow);
    Call(bf::ds_list_add, self, other, {DotValue(arrow, iv::enemyList), head});
  }
  SpwBigWarning(self, other, head);
}

// Where a golden fodder starts: the id of a dodge spot, an angle in radians and a distance in
// pixels from that spot.
struct GoldenPlace {
  double spot;
  double angle;
  double distance;
};

// 600 pixels from one of the dodge spots in any direction; a guarded golden 300
// pixels away, above spot 0 or below spot 1.
GoldenPlace SpwGoldenPlace(Instance* self, Instance* other, bool guarded) {
  GoldenPlace p{};
  p.angle = Script(tdl_Script_Rad, self, other, {ekit::Random(self, 360)}).Real();
  p.distance = 600;
  if (guarded) {
    p.distance = 300;
    // Guarded angles depend on the spot: 135 to 225 degrees puts the golden above spot 0. If the
    // coin picks spot 1, the angle is drawn again as 315 to 405, which is below. An unguarded
    // golden keeps its first angle for either spot.
    p.angle = Script(tdl_Script_Rad, self, other, {ekit::Random(self, 90) + 135}).Real();
  }
  p.spot = SpwDodgeSpot(0);
  if (ekit::CoinZero(self)) {
    p.spot = SpwDodgeSpot(1);
    if (guarded) p.angle = Script(tdl_Script_Rad, self, other, {ekit::Random(self, 90) + 315}).Real();
  }
  return p;
}

// Creates the golden at the place and copies the place and the row's values onto it. The angle is
// stored in radians, unlike the ring enemies' posAngle in degrees. cd, piece and kind pass through
// as values of whatever type they hold.
double SpwGolden(Instance* self, Instance* other, const GoldenPlace& p, const Val& cd, const Val& piece,
                 const Val& kind) {
  double g = ekit::Make(self, other, DotB(p.spot, bv::x) + ekit::Sin(self, p.angle) * p.distance,
                        DotB(p.spot, bv::y) + ekit::Cos(self, p.angle) * p.distance, sobj::objEnemyFodderGold);
  Set(self, iv::goldenFodder, g);
  DotSet(g, iv::dodgeSpot, p.spot);
  DotSet(g, iv::angle, p.angle);
  DotSetValue(g, iv::cd, cd.value());
  DotSetValue(g, iv::piece, piece.value());
  DotSetValue(g, iv::type, kind.value());
  return g;
}

// The string test comes first, so a number or other non-string type counts as unguarded and its
// text is never read.
bool SpwIsGuarded(const Val& kind) { return kind.IsString() && std::string(kind.Text()) == "guarded"; }

void SpawnGoldenWave(Instance* self, Instance* other) {
  // currentGolden is the row in three parallel arrays, which must stay aligned and have an entry
  // for it.
  int32_t k = Int(R(self, iv::currentGolden));
  Val cd(ReadElement(self, iv::goldenCD, k));
  Val piece(ReadElement(self, iv::goldenPiece, k));
  Val kind(ReadElement(self, iv::goldenType, k));
  GoldenPlace p = SpwGoldenPlace(self, other, SpwIsGuarded(kind));
  double g = SpwGolden(self, other, p, cd, piece, kind);
  if (True(G(gv::enemyWarningArrow))) {
    double arrow = ekit::Make(self, other, DotB(g, bv::x), DotB(g, bv::y), sobj::objEnemyArrow);
    Set(self, iv::arrow, arrow);
    DotSetB(arrow, bv::sprite_index, sspr::sprArrowGold);
    DotSet(arrow, iv::enemyId, g);
    Call(bf::ds_list_add, self, other, {DotValue(arrow, iv::enemyList), g});
  }
  if (True(G(gv::enemyWarningFlash))) SpwWarning(self, other, g, sspr::sprWarningYellow);
  // The event is fired after the fields are filled, so its code can read spot, angle, cd, piece
  // and type.
  ekit::UserEvent(self, other, g, 0);
  Set(self, iv::currentGolden, R(self, iv::currentGolden) + 1);
}

// The countdown rings' updates after a ring.
void SpwAfterCountdownRing(Instance* self, double limit, bool time_attack) {
  Set(self, iv::addAngle, ekit::CoinZero(self) ? 1 : 0);
  // The next tick is added to the planned one, not to the current one, so a late ring doesn't
  // shift the schedule: planned 600 plus 300 gives 900 even if the ring came at 602.
  if (time_attack) Set(self, iv::nextFodderTick, R(self, iv::nextFodderTick) + R(self, iv::enemySpawnTimerOld));
  Set(self, iv::enemySpawnTimer, R(self, iv::enemySpawnTimerOld));
  SpwNewLength(self);
  Set(self, iv::enemyAngleSpeed, 1);
  SpwGrow(self, limit);
}

// Counts the timer down by one; true when it ran out in this call.
bool SpwCountDown(Instance* self, int32_t timer) {
  // Callers first check that the timer is above 0, which makes 0 or less mean switched off. A
  // timer of 1 drops to 0 and fires in the same call.
  Set(self, timer, R(self, timer) - 1);
  return Le(R(self, timer), 0);
}

}  // namespace

// Sends a wave name to its builder. The match is exact, and an unknown name or an argument that
// isn't a string spawns nothing.
GameValue* tdl_Script_SpawnEnemy(Instance* self, Instance* other, GameValue* result, int32_t argc, GameValue** args) {
  const GameValue& type = Arg(argc, args, 0);
  if (!type.IsString()) return result;
  const std::string kind = type.Text();
  if (kind == "fodder") {
    SpawnFodderWave(self, other);
  } else if (kind == "fodderStart") {
    SpawnFodderStartWave(self, other);
  } else if (kind == "medusa") {
    SpawnMedusaWave(self, other);
  } else if (kind == "swooper") {
    SpawnSwooperWave(self, other);
  } else if (kind == "wyrm") {
    SpawnWyrmWave(self, other);
  } else if (kind == "golden") {
    SpawnGoldenWave(self, other);
  }
  return result;
}

GameValue* tdl_Script_CheckSpawnFodder(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  // While stopSpawn is set the timer stands still and resumes from the same value later.
  if (!Gt(R(self, iv::enemySpawnTimer), 0) || True(R(self, iv::stopSpawn))) return result;
  if (!SpwCountDown(self, iv::enemySpawnTimer)) return result;
  // With 100 or more enemies alive the ring is skipped and a full interval starts again; the
  // ring's size and direction stay as they were.
  if (Ge(CallR(bf::instance_number, self, other, {sobj::objEnemy}), 100)) {
    Set(self, iv::enemySpawnTimer, R(self, iv::enemySpawnTimerOld));
    return result;
  }
  Set(self, iv::spawnAngle, ekit::Random(self, 360));
  SpwRing(self, other, R(self, iv::spawnAngle), RingKind::kCountdown);
  SpwAfterCountdownRing(self, True(G(gv::endless)) ? 10 : 5, false);
  return result;
}

GameValue* tdl_Script_CheckSpawnFodderTimeAttack(Instance* self, Instance* other, GameValue* result, int32_t,
                                                 GameValue**) {
  if (True(R(self, iv::stopSpawn))) return result;
  Set(self, iv::enemySpawnTimer, R(self, iv::enemySpawnTimer) - 1);
  // Ticks decide when a ring is due; the timer is counted down as well but isn't tested here. One
  // call makes at most one ring, so after a jump in ticks the following calls catch up one
  // interval at a time.
  if (!Ge(R(self, iv::ticks), R(self, iv::nextFodderTick))) return result;
  Set(self, iv::spawnAngle, ekit::Random(self, 360));
  SpwRing(self, other, R(self, iv::spawnAngle), RingKind::kCountdown);
  SpwAfterCountdownRing(self, 5, true);
  return result;
}

GameValue* tdl_Script_CheckSpawnGoldenFodder(Instance* self, Instance* other, GameValue* result, int32_t,
                                             GameValue**) {
  // A tick count of -1 holds all the golden timers still.
  if (Eq(R(self, iv::ticks), -1)) return result;
  bool due = false;
  Val cd, piece, kind;
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numberOfGoldens)); SpwAddI(self)) {
    int32_t k = Int(R(self, iv::i));
    double timer = Val(ReadElement(self, iv::goldenTimer, k)).Real();
    // A timer at 0 or below is spent, so each row fires once unless its timer is set again.
    if (!Gt(timer, 0)) continue;
    WriteElement(self, iv::goldenTimer, 0, k, Value_Real(timer - 1));
    if (!Le(timer - 1, 0)) continue;
    // The loop goes on after a hit so that the remaining timers are still counted down. One call
    // makes at most one golden, from the last row that ran out.
    due = true;
    cd = Val(ReadElement(self, iv::goldenCD, k));
    piece = Val(ReadElement(self, iv::goldenPiece, k));
    kind = Val(ReadElement(self, iv::goldenType, k));
  }
  if (!due) return result;
  GoldenPlace p = SpwGoldenPlace(self, other, SpwIsGuarded(kind));
  Set(self, iv::dodgeSpot, p.spot);
  double g = SpwGolden(self, other, p, cd, piece, kind);
  ekit::UserEvent(self, other, g, 0);
  return result;
}

GameValue* tdl_Script_CheckSpawnWyrm(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (!Gt(R(self, iv::wyrmTimer), 0)) return result;
  // The countdown is evaluated before stopSpawn, so this timer keeps running while spawning is
  // stopped, unlike the fodder, medusa and swooper timers. If it runs out then, no wyrm comes and
  // the timer stays off until it is set again.
  if (!SpwCountDown(self, iv::wyrmTimer) || True(R(self, iv::stopSpawn))) return result;
  Set(self, iv::wyrmTimer, 3800);
  double a;
  if (!True(G(gv::endless))) {
    a = SpwStoryWyrmAngle(self, other);
  } else {
    a = Script(tdl_Script_Rad, self, other, {R(self, iv::wyrmAngle)}).Real();
    Set(self, iv::wyrmAngle,
        R(self, iv::wyrmAngle) + 360 * R(self, iv::currentWyrm) / R(self, iv::numberOfWyrms));
  }
  Set(self, iv::currentWyrm, R(self, iv::currentWyrm) + 1);
  double head = SpwWyrmHead(self, other, a);
  if (True(G(gv::enemyWarningArrow))) SpwPointerArrow(self, other, head, 255);
  SpwBigWarning(self, other, head);
  return result;
}

GameValue* tdl_Script_CheckSpawnMedusa(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (!Gt(R(self, iv::medusaTimer), 0) || True(R(self, iv::stopSpawn))) return result;
  if (!SpwCountDown(self, iv::medusaTimer)) return result;
  double cluster = SpwCluster(self, other, R(self, iv::medusaCount));
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::medusaCount)); SpwAddI(self)) {
    double e = SpwMedusaHead(self, other, cluster);
    // Only the first head gets an indicator: the arrow if that option is on, otherwise the
    // warning, without asking the flash option.
    if (!Eq(R(self, iv::i), 0)) continue;
    if (True(G(gv::enemyWarningArrow)))
      SpwPointerArrow(self, other, e, 8388736);
    else
      SpwWarning(self, other, e, sspr::sprWarningRed);
  }
  Set(self, iv::medusaTimer, 500);
  SpwToggle(self, iv::medusaReverse);
  return result;
}

GameValue* tdl_Script_CheckSpawnSwoop(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  if (!Gt(R(self, iv::swoopTimer), 0) || True(R(self, iv::stopSpawn))) return result;
  if (!SpwCountDown(self, iv::swoopTimer)) return result;
  double spot = SpwSwooperSpot(self);
  // Without a spot the wave is skipped and the same interval runs again, not shortened.
  if (Eq(spot, -1)) {
    Set(self, iv::swoopTimer, R(self, iv::swoopTimerLast));
    return result;
  }
  Set(self, iv::maxSwoopers, 5);
  double cluster = SpwCluster(self, other, 5);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::maxSwoopers)); SpwAddI(self)) {
    double e = SpwSwooper(self, other, spot, cluster);
    if (!Eq(R(self, iv::i), 0)) continue;
    if (True(G(gv::enemyWarningArrow)))
      SpwPointerArrow(self, other, e, 16776960);
    else
      SpwWarning(self, other, e, sspr::sprWarningBlue);
    DotSet(e, iv::master, 1);
  }
  // Each wave shortens the interval down to a floor. With 400, a decrease of 30 and a minimum of
  // 380, the result 370 is raised to 380.
  Set(self, iv::swoopTimerLast, R(self, iv::swoopTimerLast) - R(self, iv::swoopTimeDecrease));
  if (Lt(R(self, iv::swoopTimerLast), R(self, iv::swoopTimeMin))) Set(self, iv::swoopTimerLast, R(self, iv::swoopTimeMin));
  Set(self, iv::swoopTimer, R(self, iv::swoopTimerLast));
  return result;
}
