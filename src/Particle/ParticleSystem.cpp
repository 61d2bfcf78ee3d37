// Particle systems: the table, creating and clearing particles, the update
// step in its fixed order, drawing, the depth queries the room asks, and the
// particle state's start-up and shut-down.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "Base/Console.h"
#include "Base/Flags.h"
#include "Base/ProcessReset.h"
#include "Base/Random.h"
#include "Core/Value.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Particle/Particle.h"
#include "Particle/ParticleInternal.h"
#include "Particle/ParticleState.h"
#include "Sprite/Sprite.h"

namespace {

// Holds the particle module's state and runs every system through its life: slots are handed out
// by number, particles are added under one limit shared by all systems, stepped, drawn and
// removed. A step ages, moves, deflects, changes and destroys the particles, then refreshes their
// looks and lets the emitters stream. The shared live count must follow each change to a particle
// list, and whatever alters a system's depth, drawing or existence must mark the depth order
// stale. The room's depth queries and drawing read that cached order, which is rebuilt on the next
// query.
ParticleModuleState g_particleState;

// The answer of the depth queries when no system is drawn, or none lies below the depth asked
// about.
constexpr float kNoSystemDepth = -1000000000.0f;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// The most a system may be allowed, whatever the options say.
constexpr int32_t kParticleLimitCeiling = 10000000;

std::vector<std::unique_ptr<ParticleSystem>>& Systems() { return g_particleState.systems; }

// A particle of a type outside the table goes on with the defaults.
const ParticleType& TypeOf(int32_t type) {
  // Static, so the reference handed out stays valid. A reference into the table lasts only until
  // the table changes size.
  static const ParticleType kDefault;
  const std::vector<ParticleType>& types = g_particleState.types;
  return type >= 0 && static_cast<size_t>(type) < types.size() ? types[static_cast<size_t>(type)] : kDefault;
}

void RemoveDead(ParticleSystem& sys) {
  std::vector<Particle>& ps = sys.particles;
  // The living keep their order, from oldest to newest, which ParticleSystem_Draw relies on.
  const auto end = std::remove_if(ps.begin(), ps.end(), [](const Particle& p) { return !p.alive; });
  // Counted before the erase moves the end: with 3 dead among 10, end stands at 7 and the count
  // drops by 3.
  g_particleState.live_particles -= static_cast<size_t>(ps.end() - end);
  ps.erase(end, ps.end());
}

// A system's particles leave the count as its record is cleared.
void ForgetParticles(const ParticleSystem& sys) { g_particleState.live_particles -= sys.particles.size(); }

// A step or death spawn: n > 0 makes n, n < 0 one with chance 1 in |n|.
void Spawn(int32_t s, float x, float y, int32_t number, int32_t type) {
  if (number > 0) {
    Particles_Create(s, x, y, type, number);
  } else if (number < 0) {
    // Widened before it is made positive, as the negative of INT32_MIN does not fit in 32 bits.
    const double magnitude = -static_cast<double>(number);
    // For -4 the draw is spread over 0 to 4, and only a result of 0 makes the particle.
    if (Real_ToInt32(Random_Real(1) * magnitude) == 0) Particles_Create(s, x, y, type, 1);
  }
}

// Ageing: a pass visits only the particles that existed when it began, so a
// type that spawns its own kind cannot keep the pass going.
void AgeParticles(int32_t s, ParticleSystem& sys) {
  const size_t count = sys.particles.size();
  for (size_t i = 0; i < count; ++i) {
    Particle& p = sys.particles[i];
    // The age stops at INT32_MAX instead of overflowing.
    p.age += p.age < INT32_MAX ? 1 : 0;
    const ParticleType& t = TypeOf(p.type);
    // Spawn may grow the list and move its records, which leaves p dangling. The place is copied
    // and alive is written before it, and p is not touched after it.
    const float x = p.x, y = p.y;
    if (p.age >= p.life) {
      p.alive = false;
      Spawn(s, x, y, t.death_number, t.death_type);
    } else {
      Spawn(s, x, y, t.step_number, t.step_type);
    }
  }
  // Removed only after the loop, so the indices hold. Until then the dead still count towards the
  // limit, and their room is not free for the spawns of this pass.
  RemoveDead(sys);
}

// The gravity's velocity a step, worked out once for a run of particles of one type.
struct GravityCache {
  int32_t type = -1;
  float amount = 0, direction = 0;
  double x = 0, y = 0;
  void For(int32_t t, const ParticleType& record) {
    // The starting values agree with each other: no amount, no velocity.
    if (t == type && record.grav_amount == amount && record.grav_dir == direction) return;
    type = t;
    amount = record.grav_amount;
    direction = record.grav_dir;
    x = amount * std::cos(direction * kDegToRad);
    // Angles run counterclockwise while y grows downwards, hence the minus: an amount of 0.5 at
    // 270 degrees gives y = +0.5, down the screen.
    y = -amount * std::sin(direction * kDegToRad);
  }
};

void MoveParticles(ParticleSystem& sys) {
  const bool attractors = !sys.attractors.empty();
  GravityCache gravity;
  for (Particle& p : sys.particles) {
    const ParticleType& t = TypeOf(p.type);
    // The deflectors mirror the move about this place, so it is stored before anything shifts the
    // particle.
    p.xprevious = p.x;
    p.yprevious = p.y;
    // A negative increment brings the particle to a stop; it never turns it round.
    p.speed = std::max(0.0f, p.speed + t.speed_incr);
    p.direction += t.dir_incr;
    p.orientation += t.ang_incr;
    float ox = 0.0f, oy = 0.0f;
    // With neither gravity nor attractors the speed and direction stay as they are, which spares
    // the way through a vector and back.
    if (t.grav_amount != 0.0f || attractors) {
      double vx = p.speed * std::cos(p.direction * kDegToRad);
      double vy = -p.speed * std::sin(p.direction * kDegToRad);
      if (t.grav_amount != 0.0f) {
        gravity.For(p.type, t);
        vx += gravity.x;
        vy += gravity.y;
      }
      // Every pull is worked out from the place before the move, and their sums build up in the
      // velocity and the offset.
      for (const ParticleAttractor& a : sys.attractors) ParticleRegions_Pull(a, p.x, p.y, &vx, &vy, &ox, &oy);
      // Written back to the particle, so gravity and additive pulls build up from step to step.
      Particle_VectorToDirection(static_cast<float>(vx), static_cast<float>(vy), &p.direction, &p.speed);
    }
    // The wiggle goes from -1 to 1 and back, and enters only d and w, not the stored values, so it
    // sways the path without piling up. With seed 0 and dir_wiggle 10, d is 10 degrees under the
    // direction at age 0 and 10 over it at age 12.
    const double d = p.direction + t.dir_wiggle * ParticleWiggle<24, 3>(p.age, p.seed);
    const double w = p.speed + t.speed_wiggle * ParticleWiggle<20, 4>(p.age, p.seed);
    // A shortcut past the sine and cosine, open only where the full formula gives the same place.
    // An infinite or NaN direction would make that formula NaN even at speed 0, so it takes the
    // long way.
    if (w == 0.0 && std::isfinite(d)) {
      // Standing still: only the attractors' offset moves it.
      p.x = static_cast<float>(p.x + 0.0 + ox);
      p.y = static_cast<float>(p.y - 0.0 + oy);
      continue;
    }
    // w may be negative when the wiggle outweighs the speed; the particle then moves backwards.
    p.x = static_cast<float>(p.x + std::cos(d * kDegToRad) * w + ox);
    p.y = static_cast<float>(p.y - std::sin(d * kDegToRad) * w + oy);
  }
}

// The emitters' streams, with each emitter's own type and number.
void StreamEmitters(int32_t s, ParticleSystem& sys) {
  for (size_t k = 0; k < sys.emitters.size(); ++k) {
    const ParticleEmitter& e = sys.emitters[k];
    // Negative numbers go through as well: Emitter_Burst reads them as a chance of one particle.
    if (e.exists && e.number != 0) Emitter_Burst(s, static_cast<int32_t>(k), e.type, e.number);
  }
}

// ---- Drawing -------------------------------------------------------------------

uint32_t VertexColour(int32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  // Clamped by comparison before the cast, so a NaN alpha ends as 0. An alpha of 0.5 gives 127.
  const int32_t a = scaled >= 255.0f ? 255 : (scaled > 0.0f ? static_cast<int32_t>(scaled) : 0);
  const auto c = static_cast<uint32_t>(colour);
  // Swaps the lowest and third bytes and puts alpha on top: 0x112233 at full alpha becomes
  // 0xFF332211.
  return static_cast<uint32_t>(a) << 24 | ((c >> 16) & 0xFF) | (c & 0xFF) << 16 | (c & 0xFF00);
}

// A position truncated toward zero as x86 converts it (NaN or out of range
// gives INT32_MIN), kept as a float.
float TruncatedPlace(double v) {
  // A cast outside the range of 32 bits is undefined in C++, so the range is tested first; NaN
  // fails the test too. 12.9 gives 12 and -12.9 gives -12.
  const bool fits = v >= -2147483648.0 && v < 2147483648.0;
  return static_cast<float>(fits ? static_cast<int32_t>(v) : INT32_MIN);
}

// Draws the particles of one system; what a type needs is looked up once for
// a run of particles of that type.
class ParticleDrawer {
 public:
  ParticleDrawer(float sx, float sy) : sx_(sx), sy_(sy), z_(Graphics_GetDepth()) {}
  void Draw(const Particle& p);

 private:
  void ForType(int32_t type);
  void Shape(const Particle& p, float angle, float size);

  float sx_, sy_, z_;
  // The blending this drawer last set. It starts from normal blending, which ParticleSystem_Draw
  // puts back after each system.
  bool additive_on_ = false;
  // A number no type in the table has, so the first particle makes ForType look its type up.
  int32_t type_ = INT32_MIN;
  const ParticleType* t_ = nullptr;
  CSprite* sprite_ = nullptr;
  D3DTexture* texture_ = nullptr;
  bool drawable_ = false;
};

void ParticleDrawer::ForType(int32_t type) {
  if (type == type_) return;
  type_ = type;
  t_ = &TypeOf(type);
  // A sprite that exists goes before the shape. One without frames draws nothing rather than
  // falling back to the shape, which also keeps Draw from taking a remainder by 0.
  sprite_ = Sprite_Exists(t_->sprite) ? Sprite_Data(t_->sprite) : nullptr;
  const bool shape_ok = t_->shape >= 0 && t_->shape < kParticleShapeCount;
  drawable_ = sprite_ ? sprite_->frame_count > 0 : shape_ok;
  const int32_t id = shape_ok ? g_particleState.shape_textures[t_->shape] : -1;
  texture_ = id >= 0 ? Texture_Get(id) : nullptr;
}

void ParticleDrawer::Shape(const Particle& p, float angle, float size) {
  const ParticleType& t = *t_;
  // Six vertices of 24 bytes each; when none are handed out, the particle is left undrawn.
  auto* v = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimTriangleList, texture_, 24, 6));
  if (!v) return;
  // Half of the 64 by 64 shape texture, so scale and size 1 draw it at its own size.
  const float hx = 32.0f * t.xscale * size, hy = 32.0f * t.yscale * size;
  // Only the centre is cut to whole pixels; the corners keep their fractions.
  const float cx = TruncatedPlace(static_cast<double>(p.x + sx_));
  const float cy = TruncatedPlace(static_cast<double>(p.y + sy_));
  const uint32_t colour = VertexColour(p.colour, p.alpha);
  // Two triangles: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
  static const float kDx[6] = {-1, 1, 1, 1, -1, -1}, kDy[6] = {-1, -1, 1, 1, 1, -1};
  // An angle within 0.01 degrees of 0 is drawn upright without trigonometry. The negated test
  // sends a NaN angle to the turned branch.
  const bool turned = !(std::fabs(angle) < 0.01f);
  const double c = turned ? std::cos(angle * kDegToRad) : 1.0, s = turned ? std::sin(angle * kDegToRad) : 0.0;
  for (int i = 0; i < 6; ++i) {
    const double dx = kDx[i] * hx, dy = kDy[i] * hy;
    // Turns counterclockwise on the screen: at 90 degrees a point to the right of the centre lands
    // above it.
    v[i].x = static_cast<float>(cx + c * dx + s * dy);
    v[i].y = static_cast<float>(cy - s * dx + c * dy);
    v[i].z = z_;
    v[i].colour = colour;
    v[i].u = kDx[i] > 0 ? 1.0f : 0.0f;
    v[i].v = kDy[i] > 0 ? 1.0f : 0.0f;
  }
}

void ParticleDrawer::Draw(const Particle& p) {
  // The stretched animation below divides by the life.
  if (p.life <= 0) return;
  ForType(p.type);
  if (!drawable_) return;
  const ParticleType& t = *t_;
  float angle = p.orientation;
  if (t.ang_relative) angle += p.direction;
  angle += t.ang_wiggle * ParticleWiggle<16, 2>(p.age, p.seed);
  const float size = p.size + t.size_wiggle * ParticleWiggle<16, 1>(p.age, p.seed);
  // Set only when it differs from the particle before, so a run of like particles sets it once.
  if (t.additive != additive_on_) {
    Graphics_SetBlendMode(t.additive ? 1 : 0);
    additive_on_ = t.additive;
  }
  if (!sprite_) return Shape(p, angle, size);
  // Kept in 64 bits, as the frame count times the age may pass 32. Stretched, 8 frames at age 30
  // of 60 give 8 * 30 / 60 = 4; otherwise the animation goes on one frame a step and the remainder
  // wraps it.
  int64_t frame = p.frame_offset;
  if (t.animate) frame += t.stretch ? static_cast<int64_t>(sprite_->frame_count) * p.age / p.life : p.age;
  frame %= sprite_->frame_count;
  sprite_->DrawExt(static_cast<int32_t>(frame), p.x + sx_, p.y + sy_, t.xscale * size, t.yscale * size, angle,
                   static_cast<uint32_t>(p.colour), p.alpha);
}

}  // namespace

ParticleModuleState& Particle_State() { return g_particleState; }

namespace {
// Replaces the whole record at once, the effect hooks and the texture ids included.
void Particle_ResetState() { g_particleState = ParticleModuleState{}; }
}  // namespace

TDL_PROCESS_RESET(Tables, 155, Particle_ResetState);

// ---- The table -----------------------------------------------------------------

namespace {
ParticleSystem* SystemInUse(int32_t s) {
  // A slot keeps its record after the system is destroyed, so the exists flag decides, not the
  // pointer.
  if (s < 0 || static_cast<size_t>(s) >= Systems().size()) return nullptr;
  ParticleSystem* sys = Systems()[static_cast<size_t>(s)].get();
  return sys && sys->exists ? sys : nullptr;
}
}  // namespace

ParticleSystem* ParticleRegions_System(int32_t s) { return SystemInUse(s); }

int32_t ParticleSystem_Create() {
  auto& systems = Systems();
  // No slot below the hint is in use by nobody, so the search for the lowest free number can start
  // there.
  size_t slot = g_particleState.system_free_hint;
  while (slot < systems.size() && systems[slot] && systems[slot]->exists) ++slot;
  if (slot == systems.size()) systems.emplace_back();
  if (!systems[slot]) systems[slot] = std::make_unique<ParticleSystem>();
  g_particleState.system_free_hint = slot + 1;
  *systems[slot] = ParticleSystem{};
  systems[slot]->exists = true;
  g_particleState.depth_order_stale = true;
  return static_cast<int32_t>(slot);
}

void ParticleSystem_Destroy(int32_t s) {
  ParticleSystem* sys = SystemInUse(s);
  if (!sys) return;
  // Must come before the record is reset, as it reads the size of the particle list.
  ForgetParticles(*sys);
  *sys = ParticleSystem{};
  g_particleState.depth_order_stale = true;
  size_t& hint = g_particleState.system_free_hint;
  if (static_cast<size_t>(s) < hint) hint = static_cast<size_t>(s);
}

void ParticleSystem_DestroyAll() {
  Systems().clear();
  Systems().shrink_to_fit();
  // The whole table goes, so the shared count is zeroed at once rather than system by system.
  g_particleState.live_particles = 0;
  g_particleState.system_free_hint = 0;
  g_particleState.depth_order_stale = true;
}

bool ParticleSystem_Exists(int32_t s) { return SystemInUse(s) != nullptr; }

// The system keeps its number but loses its particles, its regions and all its settings. The depth
// and automatic drawing return to their defaults, so the order must be made again.
void ParticleSystem_Clear(int32_t s) {
  if (ParticleSystem* sys = SystemInUse(s)) {
    ForgetParticles(*sys);
    *sys = ParticleSystem{};
    sys->exists = true;
    g_particleState.depth_order_stale = true;
  }
}

void ParticleSystem_DrawOrder(int32_t s, bool old_to_new) {
  if (ParticleSystem* sys = SystemInUse(s)) sys->draw_old_to_new = old_to_new;
}
void ParticleSystem_Depth(int32_t s, float depth) {
  if (ParticleSystem* sys = SystemInUse(s)) {
    sys->depth = depth;
    g_particleState.depth_order_stale = true;
  }
}
void ParticleSystem_Position(int32_t s, float x, float y) {
  if (ParticleSystem* sys = SystemInUse(s)) {
    sys->x = x;
    sys->y = y;
  }
}
void ParticleSystem_AutoUpdate(int32_t s, bool on) {
  if (ParticleSystem* sys = SystemInUse(s)) sys->auto_update = on;
}
void ParticleSystem_AutoDraw(int32_t s, bool on) {
  if (ParticleSystem* sys = SystemInUse(s)) {
    sys->auto_draw = on;
    g_particleState.depth_order_stale = true;
  }
}

const ParticleSystem* ParticleSystem_Data(int32_t s) { return SystemInUse(s); }
// The size of the table, unused slots included: a bound for walking the numbers, not how many
// systems are in use.
int32_t ParticleSystem_Count() { return static_cast<int32_t>(Systems().size()); }

// ---- Particles -----------------------------------------------------------------

int32_t Particles_LiveTotal() { return static_cast<int32_t>(g_particleState.live_particles); }

int32_t Particles_Limit() {
  // Zero or less means the default, and anything above the ceiling is cut to it.
  const int32_t wanted = Flags_Process().particle_limit;
  if (wanted <= 0) return kParticleDefaultLimit;
  return std::min(wanted, kParticleLimitCeiling);
}

namespace {
// Adds up to `count` particles; the colour replaces the type's when given.
void CreateParticles(const char* name, int32_t s, float x, float y, int32_t type, const int32_t* colour,
                     int32_t count) {
  ParticleSystem* sys = SystemInUse(s);
  if (!sys) {
    RunnerConsole().Output("%s :: particle system does not exist!\n", name);
    return;
  }
  if (!ParticleType_Exists(type)) {
    RunnerConsole().Output("%s :: particle type does not exist!\n", name);
    return;
  }
  if (count <= 0) return;
  const auto limit = static_cast<size_t>(Particles_Limit());
  const size_t live = g_particleState.live_particles;
  // The limit may have fallen below the live count, and a plain subtraction without sign would
  // then wrap to a huge room.
  const size_t room = live < limit ? limit - live : 0;
  // Said once a system (until its particles are cleared): a system kept at the
  // limit asks for more every step.
  if (room < static_cast<size_t>(count) && !sys->said_full) {
    sys->said_full = true;
    RunnerConsole().Output("%s :: the particle systems hold their limit of %zu particles\n", name, limit);
  }
  // A request is filled as far as the room goes: 100 asked for with room for 30 makes 30.
  const size_t made = std::min(room, static_cast<size_t>(count));
  g_particleState.live_particles += made;
  // Grown geometrically: spawns add one particle at a time.
  std::vector<Particle>& ps = sys->particles;
  // A full list of 100 that needs one more reserves 200. Reserving just 101 would move the whole
  // list again at the next spawn.
  if (ps.capacity() < ps.size() + made) ps.reserve(std::max(ps.size() + made, ps.capacity() * 2));
  for (size_t i = 0; i < made; ++i) {
    Particle p;
    Particle_Initialise(x, y, type, &p);
    if (colour) p.colour = *colour;
    ps.push_back(p);
  }
}
}  // namespace

void Particles_Create(int32_t s, float x, float y, int32_t type, int32_t count) {
  CreateParticles("part_particles_create", s, x, y, type, nullptr, count);
}

void Particles_CreateColour(int32_t s, float x, float y, int32_t type, int32_t colour, int32_t count) {
  CreateParticles("part_particles_create", s, x, y, type, &colour, count);
}

// The regions and settings stay. The limit message may be given again once the particles are gone.
void Particles_Clear(int32_t s) {
  if (ParticleSystem* sys = SystemInUse(s)) {
    ForgetParticles(*sys);
    sys->particles.clear();
    sys->particles.shrink_to_fit();
    sys->said_full = false;
  }
}

int32_t Particles_Count(int32_t s) {
  const ParticleSystem* sys = SystemInUse(s);
  return sys ? static_cast<int32_t>(sys->particles.size()) : 0;
}

// ---- The step ------------------------------------------------------------------

void ParticleSystem_Update(int32_t s) {
  ParticleSystem* sys = SystemInUse(s);
  if (!sys) return;
  // Ageing comes first, so the dead are gone before the move, while what they spawned already
  // moves in this step.
  AgeParticles(s, *sys);
  MoveParticles(*sys);
  if (!sys->deflectors.empty()) ParticleRegions_Deflect(*sys);
  // Changers run before destroyers, so a particle that has just changed type can still be
  // destroyed in the same step.
  if (!sys->changers.empty()) ParticleRegions_Change(*sys);
  if (!sys->destroyers.empty()) {
    ParticleRegions_Destroy(*sys);
    RemoveDead(*sys);
  }
  // Runs after the changers, so each particle is refreshed by the record of the type it now has.
  for (Particle& p : sys->particles) ParticleAppearance(&p, TypeOf(p.type));
  // Comes last, so streamed particles are not aged or moved until the next step.
  StreamEmitters(s, *sys);
}

void ParticleSystem_UpdateAll() {
  // By number; the table does not change during a step (no script runs).
  for (size_t s = 0; s < Systems().size(); ++s) {
    const ParticleSystem* sys = Systems()[s].get();
    if (sys && sys->exists && sys->auto_update) ParticleSystem_Update(static_cast<int32_t>(s));
  }
}

// ---- Drawing -------------------------------------------------------------------

void ParticleSystem_Draw(int32_t s) {
  const ParticleSystem* sys = SystemInUse(s);
  if (!sys || sys->particles.empty()) return;
  const bool interpolation = Graphics_GetInterpolation();
  ParticleDrawer drawer(sys->x, sys->y);
  const size_t n = sys->particles.size();
  // Later particles cover earlier ones. Old to new puts the newest on top; otherwise three
  // particles are visited as 2, 1, 0 and the oldest ends on top.
  for (size_t i = 0; i < n; ++i) drawer.Draw(sys->particles[sys->draw_old_to_new ? i : n - 1 - i]);
  Graphics_SetBlendMode(0);
  Graphics_SetInterpolation(interpolation);
}

namespace {
// The systems in use with automatic drawing, by depth; a NaN depth is never drawn.
const std::vector<std::pair<float, int32_t>>& DepthOrder() {
  auto& order = g_particleState.depth_order;
  if (!g_particleState.depth_order_stale) return order;
  order.clear();
  for (size_t s = 0; s < Systems().size(); ++s) {
    const ParticleSystem* sys = Systems()[s].get();
    // A NaN depth compares false with everything, which would break the ordering that the sort and
    // the searches need.
    if (sys && sys->exists && sys->auto_draw && !std::isnan(sys->depth))
      order.emplace_back(sys->depth, static_cast<int32_t>(s));
  }
  std::sort(order.begin(), order.end());
  g_particleState.depth_order_stale = false;
  return order;
}

bool DepthBefore(const std::pair<float, int32_t>& entry, float depth) { return entry.first < depth; }
}  // namespace

float ParticleSystem_HighestDepth() {
  const auto& order = DepthOrder();
  return order.empty() ? kNoSystemDepth : order.back().first;
}

float ParticleSystem_HighestDepthBelow(float depth) {
  const auto& order = DepthOrder();
  const auto at = std::lower_bound(order.begin(), order.end(), depth, DepthBefore);
  // Strictly below: with depths 0, 5, 5 and 10, asking below 10 gives 5, and asking below 0 finds
  // nothing.
  return at == order.begin() ? kNoSystemDepth : std::prev(at)->first;
}

void ParticleSystem_DrawAtDepth(float depth) {
  const auto& order = DepthOrder();
  // A window wider than the test below, then the test itself; drawn in number order.
  auto at = std::lower_bound(order.begin(), order.end(), depth - 0.02f, DepthBefore);
  std::vector<int32_t> chosen;
  // For depth 5, a system at 5.005 is drawn, while one at 5.015 lies in the window but fails the
  // test.
  for (; at != order.end() && !(at->first > depth + 0.02f); ++at)
    if (std::fabs(at->first - depth) < 0.01f) chosen.push_back(at->second);
  std::sort(chosen.begin(), chosen.end());
  for (int32_t s : chosen) ParticleSystem_Draw(s);
}

// ---- Start-up and shut-down ----------------------------------------------------

void Particle_ResetAll() {
  ParticleType_FreeAll();
  ParticleSystem_DestroyAll();
}

void Particle_CreateShapeTextures() {
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    int32_t& id = g_particleState.shape_textures[i];
    // Textures that still exist are kept, so a repeated call makes only those that are gone or
    // failed before.
    if (id >= 0 && Texture_Exists(id)) continue;
    D3DTexture* record = Graphics_CreateBuiltinTexture(i + 1);
    id = record ? Texture_CreateFromD3DTexture(record, 64, 64) : -1;
  }
}

void Particle_Shutdown() {
  Particle_ResetAll();
  for (int32_t& id : g_particleState.shape_textures) {
    if (id >= 0 && Texture_Exists(id)) Texture_Free(id);
    // With the id back at -1, Particle_CreateShapeTextures makes the texture anew.
    id = -1;
  }
}

// ---- Effects -------------------------------------------------------------------

void Particle_SetEffectHooks(const ParticleEffectHooks& hooks) { g_particleState.effects = hooks; }
bool Particle_EffectHooksInstalled() {
  return g_particleState.effects.create != nullptr && g_particleState.effects.clear != nullptr;
}
// Without a hook the effect is dropped silently.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  if (g_particleState.effects.create) g_particleState.effects.create(below, kind, x, y, size, colour);
}
void Effect_Clear() {
  if (g_particleState.effects.clear) g_particleState.effects.clear();
}
