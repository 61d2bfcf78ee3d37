// Particle types, the random ranges, a new particle's start and its size,
// colour and alpha over its life.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Base/Random.h"
#include "Core/Value.h"
#include "Graphics/Draw.h"
#include "Particle/Particle.h"
#include "Particle/ParticleInternal.h"
#include "Particle/ParticleState.h"

namespace {

// ParticleType_Create can reallocate this vector, so a pointer from TypeInUse or ParticleType_Data
// must not be kept across a create.
std::vector<ParticleType>& Types() { return Particle_State().types; }

// The record of a type in use, else null: the setters touch only these.
ParticleType* TypeInUse(int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= Types().size()) return nullptr;
  ParticleType& t = Types()[static_cast<size_t>(n)];
  return t.exists ? &t : nullptr;
}

// The float32 nearest 1/6.
constexpr float kSixth = 0.1666666716337204f;

// One draw of the truncated normal on [-3, 3] the ranges share.
float GaussianDraw() {
  // Rejection sampling: x is spread evenly over the range and kept with probability exp(-x*x/2),
  // so x = 0 nearly always stays while x = 2 stays about 14 times in 100. The number of random
  // draws therefore varies from call to call.
  for (;;) {
    const float x = static_cast<float>((Random_Real(1) - 0.5) * 6.0);
    const double e = std::exp(-0.5 * static_cast<double>(x) * static_cast<double>(x));
    if (e > Random_Real(1)) return x;
  }
}

int32_t RangeInt(int32_t lo, int32_t hi) {
  return Real_ToInt32(Particle_RandomRange(static_cast<float>(lo), static_cast<float>(hi), kDistrLinear));
}

// alpha scaled to 0..1 of a particle's life, as the appearance step holds it.
float AlphaAtAge(const ParticleType& t, int32_t age, int32_t life) {
  // Guards the division below; a life under 1 has no course to fade along, so the middle alpha is
  // used.
  if (life < 1) return t.alpha[1];
  // f runs from 0 to 2 over the life: age 15 of 60 gives 0.5, halfway from alpha[0] to alpha[1],
  // and age 45 gives 1.5, halfway from alpha[1] to alpha[2].
  const float f = static_cast<float>(age) * 2.0f / static_cast<float>(life);
  if (f < 1.0f) return (1.0f - f) * t.alpha[0] + f * t.alpha[1];
  return (2.0f - f) * t.alpha[1] + (f - 1.0f) * t.alpha[2];
}

}  // namespace

// ---- The table -----------------------------------------------------------------

int32_t ParticleType_Create() {
  std::vector<ParticleType>& types = Types();
  // Each slot below the hint is in use, so the search can start there and still find the lowest
  // free id. With 0, 1 and 2 in use, destroying 1 lowers the hint to 1; the next create returns 1
  // and the one after returns 3.
  size_t& hint = Particle_State().type_free_hint;
  size_t slot = hint;
  while (slot < types.size() && types[slot].exists) ++slot;
  if (slot == types.size()) types.emplace_back();
  hint = slot + 1;
  types[slot] = ParticleType{};
  types[slot].exists = true;
  return static_cast<int32_t>(slot);
}

// The slot stays in the table as a default record, so the ids of the other types do not shift.
void ParticleType_Destroy(int32_t n) {
  ParticleType* t = TypeInUse(n);
  if (!t) return;
  *t = ParticleType{};
  size_t& hint = Particle_State().type_free_hint;
  if (static_cast<size_t>(n) < hint) hint = static_cast<size_t>(n);
}

bool ParticleType_Exists(int32_t n) { return TypeInUse(n) != nullptr; }

void ParticleType_Clear(int32_t n) {
  if (ParticleType* t = TypeInUse(n)) {
    *t = ParticleType{};
    // The reset dropped exists as well; without this the id would count as destroyed.
    t->exists = true;
  }
}

void ParticleType_FreeAll() {
  Types().clear();
  Types().shrink_to_fit();
  // A hint left above an empty table would skip the append in ParticleType_Create and index past
  // the end.
  Particle_State().type_free_hint = 0;
}

// Unlike TypeInUse, this also returns the default record of a destroyed type, so a caller that
// needs a live one asks ParticleType_Exists first, as Particle_Initialise does.
const ParticleType* ParticleType_Data(int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= Types().size()) return nullptr;
  return &Types()[static_cast<size_t>(n)];
}

int32_t ParticleType_Count() { return static_cast<int32_t>(Types().size()); }

// ---- The setters ---------------------------------------------------------------

void ParticleType_Shape(int32_t n, int32_t shape) {
  if (ParticleType* t = TypeInUse(n)) {
    t->shape = shape;
    // Choosing a shape drops an earlier sprite, whereas ParticleType_Sprite leaves the shape as it
    // was.
    t->sprite = -1;
  }
}

void ParticleType_Sprite(int32_t n, int32_t sprite, bool animate, bool stretch, bool random) {
  if (ParticleType* t = TypeInUse(n)) {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->random = random;
  }
}

// The range is drawn from once, at a particle's start, so a change to it leaves living particles
// alone; the increment is read at each appearance step and reaches them too.
void ParticleType_Size(int32_t n, float min, float max, float incr, float wiggle) {
  if (ParticleType* t = TypeInUse(n)) {
    t->size_min = min;
    t->size_max = max;
    t->size_incr = incr;
    t->size_wiggle = wiggle;
  }
}

void ParticleType_Scale(int32_t n, float xscale, float yscale) {
  if (ParticleType* t = TypeInUse(n)) {
    t->xscale = xscale;
    t->yscale = yscale;
  }
}

void ParticleType_Life(int32_t n, int32_t min, int32_t max) {
  if (ParticleType* t = TypeInUse(n)) {
    t->life_min = min;
    t->life_max = max;
  }
}

void ParticleType_Step(int32_t n, int32_t number, int32_t type) {
  if (ParticleType* t = TypeInUse(n)) {
    t->step_number = number;
    t->step_type = type;
  }
}

void ParticleType_Death(int32_t n, int32_t number, int32_t type) {
  if (ParticleType* t = TypeInUse(n)) {
    t->death_number = number;
    t->death_type = type;
  }
}

void ParticleType_Speed(int32_t n, float min, float max, float incr, float wiggle) {
  if (ParticleType* t = TypeInUse(n)) {
    t->speed_min = min;
    t->speed_max = max;
    t->speed_incr = incr;
    t->speed_wiggle = wiggle;
  }
}

void ParticleType_Direction(int32_t n, float min, float max, float incr, float wiggle) {
  if (ParticleType* t = TypeInUse(n)) {
    t->dir_min = min;
    t->dir_max = max;
    t->dir_incr = incr;
    t->dir_wiggle = wiggle;
  }
}

void ParticleType_Orientation(int32_t n, float min, float max, float incr, float wiggle, bool relative) {
  if (ParticleType* t = TypeInUse(n)) {
    t->ang_min = min;
    t->ang_max = max;
    t->ang_incr = incr;
    t->ang_wiggle = wiggle;
    t->ang_relative = relative;
  }
}

void ParticleType_Gravity(int32_t n, float amount, float direction) {
  if (ParticleType* t = TypeInUse(n)) {
    t->grav_amount = amount;
    t->grav_dir = direction;
  }
}

namespace {
// The mode decides how ParticleColour reads the entries: modes 1 and 5 use two, mode 2 three,
// modes 3 and 4 three min/max pairs. Entries beyond the list keep their old values.
void SetColours(int32_t n, int32_t mode, std::initializer_list<int32_t> colours) {
  ParticleType* t = TypeInUse(n);
  if (!t) return;
  t->colour_mode = mode;
  int i = 0;
  for (int32_t c : colours) t->colour[i++] = c;
}
}  // namespace

void ParticleType_Colour1(int32_t n, int32_t c) { SetColours(n, 0, {c}); }
void ParticleType_Colour2(int32_t n, int32_t c1, int32_t c2) { SetColours(n, 1, {c1, c2}); }
void ParticleType_Colour3(int32_t n, int32_t c1, int32_t c2, int32_t c3) { SetColours(n, 2, {c1, c2, c3}); }
void ParticleType_ColourRGB(int32_t n, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax) {
  SetColours(n, 3, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_ColourHSV(int32_t n, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax) {
  SetColours(n, 4, {hmin, hmax, smin, smax, vmin, vmax});
}
// The blend is picked at random when the particle starts and then kept, unlike
// ParticleType_Colour2, which fades with age.
void ParticleType_ColourMix(int32_t n, int32_t c1, int32_t c2) { SetColours(n, 5, {c1, c2}); }

void ParticleType_Alpha1(int32_t n, float a) { ParticleType_Alpha3(n, a, a, a); }
// The mean in the middle makes the two-part fade of AlphaAtAge one straight line: 1 to 0 is stored
// as 1, 0.5, 0, and a quarter of the way through life gives 0.75.
void ParticleType_Alpha2(int32_t n, float a1, float a2) { ParticleType_Alpha3(n, a1, (a1 + a2) * 0.5f, a2); }
void ParticleType_Alpha3(int32_t n, float a1, float a2, float a3) {
  if (ParticleType* t = TypeInUse(n)) {
    t->alpha[0] = a1;
    t->alpha[1] = a2;
    t->alpha[2] = a3;
  }
}

void ParticleType_Blend(int32_t n, bool additive) {
  if (ParticleType* t = TypeInUse(n)) t->additive = additive;
}

// ---- Particles -----------------------------------------------------------------

float Particle_RandomRange(float min, float max, int32_t distribution) {
  const float d = max - min;
  // An equal or reversed range gives min without using up a random number; the negated test
  // catches NaN too.
  if (!(d > 0.0f)) return min;
  if (distribution == kDistrGaussian) {
    const float x = GaussianDraw();
    // Shifts -3..3 to 0..6 and scales it to 0..1, so the peak lands mid-range: for 10 to 20, x = 0
    // gives 15.
    return min + (x + 3.0f) * kSixth * d;
  }
  if (distribution == kDistrInvGaussian) {
    float x = GaussianDraw();
    // Moving the negative half up by 6 puts the peaks at both ends: for 10 to 20, x = 0.6 gives 11
    // and x = -0.6 gives 19.
    if (x < 0.0f) x += 6.0f;
    return min + x * kSixth * d;
  }
  return min + static_cast<float>(Random_Real(1)) * d;
}

void Particle_Initialise(float x, float y, int32_t type, Particle* p) {
  const ParticleType* t = ParticleType_Exists(type) ? ParticleType_Data(type) : nullptr;
  // An unknown or destroyed type leaves the particle untouched, alive flag included.
  if (!t) return;
  p->alive = true;
  p->type = type;
  p->x = p->xprevious = x;
  p->y = p->yprevious = y;
  p->speed = Particle_RandomRange(t->speed_min, t->speed_max, kDistrLinear);
  p->direction = Particle_RandomRange(t->dir_min, t->dir_max, kDistrLinear);
  p->orientation = Particle_RandomRange(t->ang_min, t->ang_max, kDistrLinear);
  p->life = RangeInt(t->life_min, t->life_max);
  p->age = 0;
  // Type, life and age must be set by now: the type is looked up through the particle, and an age
  // above 0 would make ParticleColour fade instead of choosing the starting colour.
  Particle_UpdateColour(p);
  p->alpha = t->alpha[0];
  p->size = Particle_RandomRange(t->size_min, t->size_max, kDistrLinear);
  p->frame_offset = t->random ? static_cast<int32_t>(Random_Int(10000)) : 0;
  p->seed = static_cast<int32_t>(Random_Int(100000));
}

void ParticleColour(Particle* p, const ParticleType& type) {
  const ParticleType* t = &type;
  const auto c = [&](int i) { return static_cast<uint32_t>(t->colour[i]); };
  // Once a particle has aged, only modes 1 and 2 change its colour. The return keeps the random
  // modes from drawing a new colour at each step.
  if (p->age > 0 && p->life > 0) {
    if (t->colour_mode == 1) {
      const float f = std::min(1.0f, static_cast<float>(p->age) / static_cast<float>(p->life));
      p->colour = static_cast<int32_t>(Colour_Merge(c(0), c(1), f));
    } else if (t->colour_mode == 2) {
      const float f = static_cast<float>(p->age) * 2.0f / static_cast<float>(p->life);
      const uint32_t out = f > 2.0f    ? Colour_Merge(c(1), c(2), 1.0f)
                           : f >= 1.0f ? Colour_Merge(c(1), c(2), f - 1.0f)
                                       : Colour_Merge(c(0), c(1), f);
      p->colour = static_cast<int32_t>(out);
    }
    return;
  }
  switch (t->colour_mode) {
    case 3:
    case 4: {
      // Three separate statements fix the order of the draws; as arguments of one call their order
      // would be up to the compiler.
      const int32_t a = RangeInt(t->colour[0], t->colour[1]);
      const int32_t b = RangeInt(t->colour[2], t->colour[3]);
      const int32_t e = RangeInt(t->colour[4], t->colour[5]);
      ColourTriple triple;
      if (t->colour_mode == 3) {
        ColourRGB_Make(&triple, a, b, e);
        p->colour = static_cast<int32_t>(ColourRGB_ToColour(triple));
      } else {
        ColourHSV_Make(&triple, a, b, e);
        p->colour = static_cast<int32_t>(ColourHSV_ToColour(triple));
      }
      break;
    }
    case 5:
      p->colour = static_cast<int32_t>(Colour_Merge(c(0), c(1), static_cast<float>(Random_Real(1))));
      break;
    default:
      p->colour = t->colour[0];
      break;
  }
}

void ParticleAppearance(Particle* p, const ParticleType& t) {
  // The increment is added per call, so this must run once per step. The size stops at 0 and does
  // not go negative.
  p->size += t.size_incr;
  if (p->size < 0.0f) p->size = 0.0f;
  ParticleColour(p, t);
  p->alpha = AlphaAtAge(t, p->age, p->life);
}

namespace {
const ParticleType& TypeOrDefault(int32_t type) {
  // One shared default record serves particles whose type index lies outside the table, for
  // instance after ParticleType_FreeAll.
  static const ParticleType kDefault;
  const ParticleType* t = ParticleType_Data(type);
  return t ? *t : kDefault;
}
}  // namespace

void Particle_UpdateColour(Particle* p) { ParticleColour(p, TypeOrDefault(p->type)); }
void Particle_UpdateAppearance(Particle* p) { ParticleAppearance(p, TypeOrDefault(p->type)); }

// A triangle wave from -1 to 1, with k times seed shifting its phase. With period 16 and seed 0,
// age 0 gives -1, age 8 gives 1 and age 12 gives 0. The period must not be 0.
float Particle_Wiggle(int32_t age, int32_t seed, int32_t period, int32_t k) {
  // 64 bits: a long life and a large seed must not overflow.
  const int64_t step = (static_cast<int64_t>(age) + static_cast<int64_t>(k) * seed) % period;
  const float w = static_cast<float>(step < 0 ? step + period : step) / (static_cast<float>(period) / 4.0f);
  return (w > 2.0f ? 4.0f - w : w) - 1.0f;
}

void Particle_VectorToDirection(float vx, float vy, float* direction, float* speed) {
  *speed = static_cast<float>(std::sqrt(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy));
  if (vx == 0.0f) {
    // A zero velocity keeps its direction.
    if (vy > 0.0f) *direction = 270.0f;
    else if (vy < 0.0f) *direction = 90.0f;
    return;
  }
  // The sign is turned because y grows downwards while angles run anticlockwise. The next line
  // wraps into one turn: vx = 1, vy = 1 gives -45, which becomes 315.
  const double c = -std::atan2(static_cast<double>(vy), static_cast<double>(vx)) * (180.0 / 3.14159265358979323846);
  *direction = static_cast<float>(c - 360.0 * std::floor(c / 360.0));
}
