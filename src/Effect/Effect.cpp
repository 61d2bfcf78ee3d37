// The twelve effect kinds: each sets its particle type for the size and makes
// its particles on the system it is given.
#include "Effect/Effect.h"

#include "Base/ProcessReset.h"
#include "Base/Random.h"
#include "Core/Value.h"
#include "Effect/EffectState.h"
#include "Particle/Particle.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/RunValues.h"

namespace {

// The first type of each kind's group, in the order the types are made.
enum : int32_t {
  // Each value is the group's first index in State().types; the size index is added to it.
  // Explosion needs two slots per size, so the large one uses 4 and 5, just before the rings at 6.
  // A new group must not overlap these ranges, and kEffectTypeCount must cover the last index, now
  // 34.
  kExplosionTypes = 0,  // a pair per size
  kRingTypes = 6,
  kEllipseTypes = 9,
  kFireworkTypes = 12,  // only the second is used
  kSmokeTypes = 15,
  kSmokeUpTypes = 18,
  kStarTypes = 21,
  kSparkTypes = 24,
  kFlareTypes = 27,
  kCloudTypes = 30,
  kRainType = 33,
  kSnowType = 34,
};

EffectModuleState& State() { return Effect_State(); }

// 0 small, 2 large, any other size medium.
int32_t SizeIndex(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// One of the three values by the size index.
float Pick(int32_t index, float small, float medium, float large) {
  return index == 0 ? small : index == 1 ? medium : large;
}

// A life of n steps at 30 frames a second, in steps at the time scale f.
int32_t Life(float n, float f) { return Real_ToInt32(Real_RoundEven(static_cast<double>(n / f))); }

// A type of the group set anew: what the kind does not set keeps a fresh type's value.
int32_t FreshType(int32_t index) {
  // The type is cleared in place and keeps its number, so the table stays valid. Needs
  // Effect_Prepare to have run: until then the table holds zeros, which are not the effects' own
  // types.
  const int32_t t = State().types[index];
  ParticleType_Clear(t);
  return t;
}

struct RoomArea {
  int32_t width = 0, height = 0;
};
// Without a current room the area is 0 by 0, so RoomLife gives 0 steps and OverTheRoom places its
// particles at x_shift.
RoomArea CurrentRoomArea() {
  const CRoom* room = Room_Current();
  return room ? RoomArea{room->width, room->height} : RoomArea{};
}
// Rain and snow live while they cross `share` of the room's height.
int32_t RoomLife(double share, float f) {
  // A height of 480 with share 0.2 gives 96 steps at scale 1 and 192 at scale 0.5, where the speed
  // per step is halved to match.
  return Real_ToInt32(Real_RoundEven(CurrentRoomArea().height * share / static_cast<double>(f)));
}

// Smoke and smoke-up: each particle alone, scattered over a square by the size.
void Scatter(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t count, int32_t spread) {
  for (int32_t i = 0; i < count; ++i) {
    // The y offset is drawn before the x offset. Swapping the two lines would give other positions
    // for the same random seed.
    const auto ry = static_cast<int32_t>(Random_Int(spread));
    const auto rx = static_cast<int32_t>(Random_Int(spread));
    // Taking off half the spread centres the square on (x, y): with a spread of 30 its corner lies
    // at x - 15, y - 15.
    Particles_CreateColour(system, x - static_cast<float>(spread / 2) + static_cast<float>(rx),
                           y - static_cast<float>(spread / 2) + static_cast<float>(ry), type, colour, 1);
  }
}

// Rain and snow: each particle alone, along the top of the room.
void OverTheRoom(int32_t system, int32_t type, int32_t colour, int32_t count, float x_shift) {
  const RoomArea room = CurrentRoomArea();
  for (int32_t i = 0; i < count; ++i) {
    // As in Scatter, y is drawn before x, and the order fixes the result for a given seed.
    const double ry = Random_Real(20);
    const double rx = Random_Real(1);
    // Particles start 10 to 30 pixels above the room, so they enter from outside the picture. The
    // strip is a fifth wider than the room, 768 pixels for a width of 640, which leaves room for
    // sideways drift.
    Particles_CreateColour(system, static_cast<float>(rx * 1.2 * room.width) + x_shift, static_cast<float>(ry - 30),
                           type, colour, 1);
  }
}

// Star, spark and flare differ in shape and in the small star's size range.
void Twinkle(int32_t group, int32_t shape, float small_max, int32_t system, float x, float y, int32_t size,
             int32_t colour) {
  // The shrinking is matched to the life, so the shape reaches size 0 as it ends: medium loses
  // 0.03 a step for 25 steps, which is 0.75, and large loses 0.04 for 30 steps, which is 1.2.
  // Changing a size, a rate or a life alone breaks this. At scale 0.5 the rate halves and the life
  // doubles, so the total stays the same.
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  const int32_t t = FreshType(group + s);
  ParticleType_Shape(t, shape);
  ParticleType_Size(t, Pick(s, 0.4f, 0.75f, 1.2f), Pick(s, small_max, 0.75f, 1.2f),
                    Pick(s, -0.02f, -0.03f, -0.04f) * f, 0);
  ParticleType_Orientation(t, 0, 360, 0, 0, false);
  // One value serves as both minimum and maximum, so the life is not random.
  const int32_t life = Life(Pick(s, 20, 25, 30), f);
  ParticleType_Life(t, life, life);
  Particles_CreateColour(system, x, y, t, colour, 1);
}

// Smoke with its motion (smoke-up) or without.
void SmokeKind(int32_t group, bool rises, int32_t system, float x, float y, int32_t size, int32_t colour) {
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  const int32_t t = FreshType(group + s);
  ParticleType_Shape(t, 10);
  ParticleType_Size(t, Pick(s, 0.2f, 0.4f, 0.4f), Pick(s, 0.4f, 0.7f, 1.0f), -0.01f * f, 0);
  // Fades from 0.4 to nothing over the life, so the puff does not vanish abruptly while it still
  // has some size.
  ParticleType_Alpha2(t, 0.4f, 0);
  if (rises) {
    // Speed is multiplied by the scale and life divided by it, which keeps the distance: a large
    // puff at its slowest rises 6 x 50 = 300 pixels at scale 1 and 3 x 100 = 300 at scale 0.5.
    ParticleType_Speed(t, Pick(s, 3, 5, 6) * f, Pick(s, 4, 6, 7) * f, 0, 0);
    ParticleType_Direction(t, 90, 90, 0, 0);
  }
  const int32_t life = Life(Pick(s, 25, 30, 50), f);
  ParticleType_Life(t, life, life);
  // Both the number of puffs and the square grow with the size: 6 puffs over 10 pixels, 11 over 30
  // or 16 over 60.
  Scatter(system, x, y, t, colour, s == 0 ? 6 : s == 1 ? 11 : 16, s == 0 ? 10 : s == 1 ? 30 : 60);
}

// Ring and ellipse: one growing ring, the ellipse squashed to half its height.
void RingKind(int32_t group, float grow_small, float grow_medium, float grow_large, bool squashed, int32_t system,
              float x, float y, int32_t size, int32_t colour) {
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  const int32_t t = FreshType(group + s);
  ParticleType_Shape(t, 6);
  // Starts at size 0 and only grows, so the final size is growth times life. A medium ring at 0.25
  // a step for 13 to 15 steps ends between 3.25 and 3.75, fully faded by then.
  ParticleType_Size(t, 0, 0, Pick(s, grow_small, grow_medium, grow_large) * f, 0);
  ParticleType_Alpha2(t, 1, 0);
  if (squashed) ParticleType_Scale(t, 1, 0.5f);
  ParticleType_Life(t, Life(Pick(s, 10, 13, 18), f), Life(Pick(s, 12, 15, 20), f));
  Particles_CreateColour(system, x, y, t, colour, 1);
}

// Fills the table in index order, which the group constants rely on. Effect_Prepare calls this
// once and the flag then keeps it from making a second set.
void CreateTypes() {
  for (int32_t& t : State().types) t = ParticleType_Create();
  State().types_made = true;
}

// The create hook given to the particle engine. Preparation comes before the kind is checked, so
// an unknown kind still makes the systems and types but no particles.
void Dispatch(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  using Routine = void (*)(int32_t, float, float, int32_t, int32_t);
  // Indexed directly by kind, so the order must be that of EffectKind.
  static constexpr Routine kRoutines[kEffectKindCount] = {
      Effect_Explosion, Effect_Ring,  Effect_Ellipse, Effect_Firework, Effect_Smoke, Effect_SmokeUp,
      Effect_Star,      Effect_Spark, Effect_Flare,   Effect_Cloud,    Effect_Rain,  Effect_Snow};
  Effect_Prepare();
  if (kind < 0 || kind >= kEffectKindCount) return;
  kRoutines[kind](below ? State().below : State().above, x, y, size, colour);
}

// Takes away particles only: the system numbers and the types stay recorded, and the next effect
// uses them again.
void ClearSystems() {
  Particles_Clear(State().below);
  Particles_Clear(State().above);
}

// A fresh state has both systems at -1 and types_made false, so the next Effect_Prepare makes
// everything anew. The old numbers are forgotten here, not destroyed.
void Effect_Reset() { State() = EffectModuleState(); }

}  // namespace

TDL_PROCESS_RESET(Tables, 185, Effect_Reset);

EffectModuleState& Effect_State() {
  // Constructed on the first call, so it is ready even for code that runs during static
  // initialisation.
  static EffectModuleState state;
  return state;
}

void Effect_Install() {
  ParticleEffectHooks hooks;
  hooks.create = Dispatch;
  hooks.clear = ClearSystems;
  Particle_SetEffectHooks(hooks);
}

// The systems are tested separately, so when one was destroyed the other keeps its number and
// particles. The types are guarded by a flag alone, with no test that they still exist.
void Effect_Prepare() {
  EffectModuleState& st = State();
  if (!ParticleSystem_Exists(st.below)) {
    st.below = ParticleSystem_Create();
    ParticleSystem_Depth(st.below, kEffectBelowDepth);
  }
  if (!ParticleSystem_Exists(st.above)) {
    st.above = ParticleSystem_Create();
    ParticleSystem_Depth(st.above, kEffectAboveDepth);
  }
  if (!st.types_made) CreateTypes();
}

float Effect_TimeScale() {
  const CRoom* room = Room_Current();
  // With no current room the speed counts as 30, which gives a scale of 1.
  const int32_t s = room ? room->speed : 30;
  const int32_t p = Run_Timing().fps;
  if (s <= 30 || p <= 30) return 1.0f;
  // A room speed close to the frame rate or below it decides the scale; one well above it cannot
  // be reached, so the frame rate decides. Speed 120 at 60 fps has ratio 2 and gives 30 / 60 =
  // 0.5. The float 1.2f is slightly above 1.2 once widened, so speed 60 at 50 fps still counts as
  // close and gives 0.5, where a double 1.2 would give 0.6.
  if (static_cast<double>(s) / static_cast<double>(p) < static_cast<double>(1.2f)) {
    return static_cast<float>(30.0 / s);
  }
  return static_cast<float>(30.0 / p);
}

int32_t Effect_BelowSystem() { return State().below; }
int32_t Effect_AboveSystem() { return State().above; }
int32_t Effect_Type(int32_t i) {
  // The flag is needed because the table starts out as zeros, which would otherwise be returned as
  // type 0.
  return State().types_made && i >= 0 && i < kEffectTypeCount ? State().types[i] : -1;
}

// ---- The kinds ----

void Effect_Explosion(int32_t system, float x, float y, int32_t size, int32_t colour) {
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  // Each size owns two neighbouring slots, fire on the even index and core on the odd one: medium
  // uses 2 and 3.
  const int32_t fire = FreshType(kExplosionTypes + 2 * s);
  ParticleType_Shape(fire, 10);
  ParticleType_Size(fire, Pick(s, 0.1f, 0.3f, 0.4f), Pick(s, 0.1f, 0.3f, 0.4f), Pick(s, 0.05f, 0.1f, 0.2f) * f, 0);
  ParticleType_Orientation(fire, 0, 360, 0, 0, false);
  ParticleType_Direction(fire, 0, 360, 0, 0);
  // All fire particles of one burst start equally fast, and only their direction and life differ.
  // The negative increase below slows them down.
  const float speed = Pick(s, 2, 4, 7) * f;
  ParticleType_Speed(fire, speed, speed, Pick(s, -0.1f, -0.18f, -0.2f) * f, 0);
  ParticleType_Alpha2(fire, 0.6f, 0);
  ParticleType_Life(fire, Life(Pick(s, 10, 12, 15), f), Life(Pick(s, 15, 17, 20), f));

  // The core is given no speed or direction, so it keeps a fresh type's values for them. It grows
  // twice as fast as the fire.
  const int32_t core = FreshType(kExplosionTypes + 2 * s + 1);
  ParticleType_Shape(core, 10);
  ParticleType_Size(core, Pick(s, 0.1f, 0.3f, 0.4f), Pick(s, 0.1f, 0.3f, 0.4f), Pick(s, 0.1f, 0.2f, 0.4f) * f, 0);
  ParticleType_Orientation(core, 0, 360, 0, 0, false);
  ParticleType_Alpha2(core, 0.8f, 0);
  const int32_t core_life = Life(Pick(s, 15, 17, 20), f);
  ParticleType_Life(core, core_life, core_life);

  Particles_CreateColour(system, x, y, fire, colour, 20);
  // The single core particle is black whatever colour the caller passes; only the fire is tinted.
  Particles_CreateColour(system, x, y, core, 0x000000, 1);
}

void Effect_Ring(int32_t system, float x, float y, int32_t size, int32_t colour) {
  RingKind(kRingTypes, 0.15f, 0.25f, 0.4f, false, system, x, y, size, colour);
}

// Grows faster than the ring, and the squashing halves the height: a large one living 20 steps at
// 0.6 a step ends 12 wide and 6 high in scale.
void Effect_Ellipse(int32_t system, float x, float y, int32_t size, int32_t colour) {
  RingKind(kEllipseTypes, 0.2f, 0.35f, 0.6f, true, system, x, y, size, colour);
}

void Effect_Firework(int32_t system, float x, float y, int32_t size, int32_t colour) {
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  // One type for every size: a later firework's gravity reaches the sparks of
  // an earlier one still in flight.
  const int32_t t = FreshType(kFireworkTypes + 1);
  ParticleType_Shape(t, 8);
  ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
  // The low minimum spreads the sparks between the centre and the rim instead of leaving a hollow
  // ring.
  ParticleType_Speed(t, 0.5f * f, Pick(s, 3, 6, 8) * f, 0, 0);
  ParticleType_Direction(t, 0, 360, 0, 0);
  ParticleType_Alpha2(t, 1, 0.4f);
  // Direction 270 is down, so the sparks sink as they fly out.
  ParticleType_Gravity(t, Pick(s, 0.1f, 0.15f, 0.17f) * f, 270);
  ParticleType_Life(t, Life(Pick(s, 15, 20, 30), f), Life(Pick(s, 25, 30, 40), f));
  Particles_CreateColour(system, x, y, t, colour, s == 0 ? 75 : s == 1 ? 150 : 250);
}

void Effect_Smoke(int32_t system, float x, float y, int32_t size, int32_t colour) {
  SmokeKind(kSmokeTypes, false, system, x, y, size, colour);
}

void Effect_SmokeUp(int32_t system, float x, float y, int32_t size, int32_t colour) {
  SmokeKind(kSmokeUpTypes, true, system, x, y, size, colour);
}

void Effect_Star(int32_t system, float x, float y, int32_t size, int32_t colour) {
  // The small star's range runs backwards, so its size is always 0.4.
  Twinkle(kStarTypes, 4, 0.3f, system, x, y, size, colour);
}

// The small minimum and maximum are both 0.4, so a small spark has one fixed size, as the other
// sizes do.
void Effect_Spark(int32_t system, float x, float y, int32_t size, int32_t colour) {
  Twinkle(kSparkTypes, 9, 0.4f, system, x, y, size, colour);
}

void Effect_Flare(int32_t system, float x, float y, int32_t size, int32_t colour) {
  Twinkle(kFlareTypes, 8, 0.4f, system, x, y, size, colour);
}

void Effect_Cloud(int32_t system, float x, float y, int32_t size, int32_t colour) {
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  const int32_t t = FreshType(kCloudTypes + s);
  ParticleType_Shape(t, 10);
  const float scale = Pick(s, 2, 4, 8);
  // The size neither varies nor changes. With the scale below, a large cloud is 8 wide and 4 high.
  ParticleType_Size(t, scale, scale, 0, 0);
  ParticleType_Scale(t, 1, 0.5f);
  // Three alpha values fade the cloud in from 0 to 0.3 and out again, so it neither appears nor
  // vanishes suddenly.
  ParticleType_Alpha3(t, 0, 0.3f, 0);
  const int32_t life = Life(100, f);
  ParticleType_Life(t, life, life);
  Particles_CreateColour(system, x, y, t, colour, 1);
}

void Effect_Rain(int32_t system, float, float, int32_t size, int32_t colour) {
  // The position is ignored, because rain covers the whole room. All sizes share one type, and the
  // size sets only the number of drops, 2, 5 or 9 a call, so lasting rain needs repeated calls.
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  const int32_t t = FreshType(kRainType);
  ParticleType_Shape(t, 3);
  ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
  ParticleType_Orientation(t, 0, 0, 0, 0, true);  // the line lies along the motion
  ParticleType_Speed(t, 7 * f, 7 * f, 0, 0);
  ParticleType_Direction(t, 260, 260, 0, 0);
  ParticleType_Alpha1(t, 0.4f);
  // A life of 0.2 heights at 7 pixels a step covers 1.4 heights: in a room 480 high, 96 steps and
  // 672 pixels, enough to pass the bottom from above the top.
  const int32_t life = RoomLife(0.2, f);
  ParticleType_Life(t, life, life);
  OverTheRoom(system, t, colour, s == 0 ? 2 : s == 1 ? 5 : 9, 0);
}

void Effect_Snow(int32_t system, float, float, int32_t size, int32_t colour) {
  const float f = Effect_TimeScale();
  const int32_t s = SizeIndex(size);
  const int32_t t = FreshType(kSnowType);
  ParticleType_Shape(t, 13);
  ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
  ParticleType_Alpha1(t, 0.6f);
  ParticleType_Orientation(t, 0, 360, 0, 0, false);
  ParticleType_Speed(t, 2.5f * f, 3 * f, 0, 0);
  // Flakes fall up to 30 degrees to either side of straight down, and the wiggle of 20 makes them
  // sway.
  ParticleType_Direction(t, 240, 300, 0, 20);
  const int32_t life = RoomLife(0.5, f);
  ParticleType_Life(t, life, life);
  // Flakes drift both ways, so the strip starts 60 pixels left of the room: for a width of 640 it
  // runs from -60 to 708.
  OverTheRoom(system, t, colour, s == 0 ? 1 : s == 1 ? 3 : 7, -60);
}
