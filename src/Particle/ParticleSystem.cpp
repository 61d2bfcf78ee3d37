// Particle systems: the table, creating and clearing particles, the update
// step in its fixed order, drawing, the depth queries the room asks, and the
// particle state's start-up and shut-down.
#include <algorithm>
#include <cmath>

#include "Base/Console.h"
#include "Base/Flags.h"
#include "Base/ProcessReset.h"
#include "Base/Random.h"
#include "Code/Value.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Particle/Particle.h"
#include "Particle/ParticleInternal.h"
#include "Particle/ParticleState.h"
#include "Sprite/Sprite.h"

namespace {

ParticleModuleState g_particleState;

constexpr float kNoSystemDepth = -1000000000.0f;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// The most a system may be allowed, whatever the options say.
constexpr int32_t kParticleLimitCeiling = 10000000;

std::vector<std::unique_ptr<ParticleSystem>>& Systems() { return g_particleState.systems; }

// A particle of a type outside the table goes on with the defaults.
const ParticleType& TypeOf(int32_t type) {
  static const ParticleType kDefault;
  const ParticleType* t = ParticleType_Data(type);
  return t ? *t : kDefault;
}

void RemoveDead(ParticleSystem& sys) {
  std::vector<Particle>& ps = sys.particles;
  ps.erase(std::remove_if(ps.begin(), ps.end(), [](const Particle& p) { return !p.alive; }), ps.end());
}

// A step or death spawn: n > 0 makes n, n < 0 one with chance 1 in |n|.
void Spawn(int32_t s, float x, float y, int32_t number, int32_t type) {
  if (number > 0) {
    Particles_Create(s, x, y, type, number);
  } else if (number < 0) {
    const double magnitude = -static_cast<double>(number);
    if (Real_ToInt32(Random_Real(1) * magnitude) == 0) Particles_Create(s, x, y, type, 1);
  }
}

// Ageing: a pass visits only the particles that existed when it began, so a
// type that spawns its own kind cannot keep the pass going.
void AgeParticles(int32_t s, ParticleSystem& sys) {
  const size_t count = sys.particles.size();
  for (size_t i = 0; i < count; ++i) {
    Particle& p = sys.particles[i];
    p.age += p.age < INT32_MAX ? 1 : 0;
    const ParticleType& t = TypeOf(p.type);
    const float x = p.x, y = p.y;
    if (p.age >= p.life) {
      p.alive = false;
      Spawn(s, x, y, t.death_number, t.death_type);
    } else {
      Spawn(s, x, y, t.step_number, t.step_type);
    }
  }
  RemoveDead(sys);
}

void MoveParticles(ParticleSystem& sys) {
  const bool attractors = !sys.attractors.empty();
  for (Particle& p : sys.particles) {
    const ParticleType& t = TypeOf(p.type);
    p.xprevious = p.x;
    p.yprevious = p.y;
    p.speed = std::max(0.0f, p.speed + t.speed_incr);
    p.direction += t.dir_incr;
    p.orientation += t.ang_incr;
    float ox = 0.0f, oy = 0.0f;
    if (t.grav_amount != 0.0f || attractors) {
      double vx = p.speed * std::cos(p.direction * kDegToRad);
      double vy = -p.speed * std::sin(p.direction * kDegToRad);
      if (t.grav_amount != 0.0f) {
        vx += t.grav_amount * std::cos(t.grav_dir * kDegToRad);
        vy += -t.grav_amount * std::sin(t.grav_dir * kDegToRad);
      }
      for (const ParticleAttractor& a : sys.attractors) ParticleRegions_Pull(a, p.x, p.y, &vx, &vy, &ox, &oy);
      Particle_VectorToDirection(static_cast<float>(vx), static_cast<float>(vy), &p.direction, &p.speed);
    }
    const double d = p.direction + t.dir_wiggle * Particle_Wiggle(p.age, p.seed, 24, 3);
    const double w = p.speed + t.speed_wiggle * Particle_Wiggle(p.age, p.seed, 20, 4);
    p.x = static_cast<float>(p.x + std::cos(d * kDegToRad) * w + ox);
    p.y = static_cast<float>(p.y - std::sin(d * kDegToRad) * w + oy);
  }
}

// The emitters' streams, with each emitter's own type and number.
void StreamEmitters(int32_t s, ParticleSystem& sys) {
  for (size_t k = 0; k < sys.emitters.size(); ++k) {
    const ParticleEmitter& e = sys.emitters[k];
    if (e.exists && e.number != 0) Emitter_Burst(s, static_cast<int32_t>(k), e.type, e.number);
  }
}

// ---- Drawing -------------------------------------------------------------------

uint32_t VertexColour(int32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  const int32_t a = scaled >= 255.0f ? 255 : (scaled > 0.0f ? static_cast<int32_t>(scaled) : 0);
  const auto c = static_cast<uint32_t>(colour);
  return static_cast<uint32_t>(a) << 24 | ((c >> 16) & 0xFF) | (c & 0xFF) << 16 | (c & 0xFF00);
}

void DrawShape(const ParticleType& t, const Particle& p, float sx, float sy, float angle, float size) {
  const int32_t id = g_particleState.shape_textures[t.shape];
  D3DTexture* texture = id >= 0 ? Texture_Get(id) : nullptr;
  auto* v = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
  if (!v) return;
  const float hx = 32.0f * t.xscale * size, hy = 32.0f * t.yscale * size;
  const auto cx = static_cast<float>(Real_ToInt32(static_cast<double>(p.x + sx)));
  const auto cy = static_cast<float>(Real_ToInt32(static_cast<double>(p.y + sy)));
  const float z = Graphics_GetDepth();
  const uint32_t colour = VertexColour(p.colour, p.alpha);
  // Two triangles: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
  static const float kDx[6] = {-1, 1, 1, 1, -1, -1}, kDy[6] = {-1, -1, 1, 1, 1, -1};
  const bool turned = !(std::fabs(angle) < 0.01f);
  const double c = turned ? std::cos(angle * kDegToRad) : 1.0, s = turned ? std::sin(angle * kDegToRad) : 0.0;
  for (int i = 0; i < 6; ++i) {
    const double dx = kDx[i] * hx, dy = kDy[i] * hy;
    v[i].x = static_cast<float>(cx + c * dx + s * dy);
    v[i].y = static_cast<float>(cy - s * dx + c * dy);
    v[i].z = z;
    v[i].colour = colour;
    v[i].u = kDx[i] > 0 ? 1.0f : 0.0f;
    v[i].v = kDy[i] > 0 ? 1.0f : 0.0f;
  }
}

// Draws one particle; false when it is skipped.
bool DrawParticle(const ParticleSystem& sys, const Particle& p, bool* additive_on) {
  if (p.life <= 0) return false;
  const ParticleType& t = TypeOf(p.type);
  CSprite* sprite = Sprite_Exists(t.sprite) ? Sprite_Data(t.sprite) : nullptr;
  if (sprite ? sprite->frame_count <= 0 : (t.shape < 0 || t.shape >= kParticleShapeCount)) return false;
  float angle = p.orientation;
  if (t.ang_relative) angle += p.direction;
  angle += t.ang_wiggle * Particle_Wiggle(p.age, p.seed, 16, 2);
  const float size = p.size + t.size_wiggle * Particle_Wiggle(p.age, p.seed, 16, 1);
  if (t.additive != *additive_on) {
    Graphics_SetBlendMode(t.additive ? 1 : 0);
    *additive_on = t.additive;
  }
  if (!sprite) {
    DrawShape(t, p, sys.x, sys.y, angle, size);
    return true;
  }
  int64_t frame = p.frame_offset;
  if (t.animate) {
    frame += t.stretch ? static_cast<int64_t>(sprite->frame_count) * p.age / p.life : p.age;
  }
  frame %= sprite->frame_count;
  sprite->DrawExt(static_cast<int32_t>(frame), p.x + sys.x, p.y + sys.y, t.xscale * size, t.yscale * size, angle,
                  static_cast<uint32_t>(p.colour), p.alpha);
  return true;
}

}  // namespace

ParticleModuleState& Particle_State() { return g_particleState; }

namespace {
void Particle_ResetState() { g_particleState = ParticleModuleState{}; }
}  // namespace

TDL_PROCESS_RESET(Tables, 155, Particle_ResetState);

// ---- The table -----------------------------------------------------------------

namespace {
ParticleSystem* SystemInUse(int32_t s) {
  if (s < 0 || static_cast<size_t>(s) >= Systems().size()) return nullptr;
  ParticleSystem* sys = Systems()[static_cast<size_t>(s)].get();
  return sys && sys->exists ? sys : nullptr;
}
}  // namespace

ParticleSystem* ParticleRegions_System(int32_t s) { return SystemInUse(s); }

int32_t ParticleSystem_Create() {
  auto& systems = Systems();
  size_t slot = g_particleState.system_free_hint;
  while (slot < systems.size() && systems[slot] && systems[slot]->exists) ++slot;
  if (slot == systems.size()) systems.emplace_back();
  if (!systems[slot]) systems[slot] = std::make_unique<ParticleSystem>();
  g_particleState.system_free_hint = slot + 1;
  *systems[slot] = ParticleSystem{};
  systems[slot]->exists = true;
  return static_cast<int32_t>(slot);
}

void ParticleSystem_Destroy(int32_t s) {
  ParticleSystem* sys = SystemInUse(s);
  if (!sys) return;
  *sys = ParticleSystem{};
  size_t& hint = g_particleState.system_free_hint;
  if (static_cast<size_t>(s) < hint) hint = static_cast<size_t>(s);
}

void ParticleSystem_DestroyAll() {
  Systems().clear();
  Systems().shrink_to_fit();
  g_particleState.system_free_hint = 0;
}

bool ParticleSystem_Exists(int32_t s) { return SystemInUse(s) != nullptr; }

void ParticleSystem_Clear(int32_t s) {
  if (ParticleSystem* sys = SystemInUse(s)) {
    *sys = ParticleSystem{};
    sys->exists = true;
  }
}

void ParticleSystem_DrawOrder(int32_t s, bool old_to_new) {
  if (ParticleSystem* sys = SystemInUse(s)) sys->draw_old_to_new = old_to_new;
}
void ParticleSystem_Depth(int32_t s, float depth) {
  if (ParticleSystem* sys = SystemInUse(s)) sys->depth = depth;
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
  if (ParticleSystem* sys = SystemInUse(s)) sys->auto_draw = on;
}

const ParticleSystem* ParticleSystem_Data(int32_t s) { return SystemInUse(s); }
int32_t ParticleSystem_Count() { return static_cast<int32_t>(Systems().size()); }

// ---- Particles -----------------------------------------------------------------

int32_t Particles_Limit() {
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
  const size_t room = sys->particles.size() < limit ? limit - sys->particles.size() : 0;
  // Said once a system (until its particles are cleared): a system kept at its
  // limit asks for more every step.
  if (room < static_cast<size_t>(count) && !sys->said_full) {
    sys->said_full = true;
    RunnerConsole().Output("%s :: particle system %d holds its limit of %zu particles\n", name, s, limit);
  }
  const size_t made = std::min(room, static_cast<size_t>(count));
  // Grown geometrically: spawns add one particle at a time.
  std::vector<Particle>& ps = sys->particles;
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

void Particles_Clear(int32_t s) {
  if (ParticleSystem* sys = SystemInUse(s)) {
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
  AgeParticles(s, *sys);
  MoveParticles(*sys);
  if (!sys->deflectors.empty()) ParticleRegions_Deflect(*sys);
  if (!sys->changers.empty()) ParticleRegions_Change(*sys);
  if (!sys->destroyers.empty()) {
    ParticleRegions_Destroy(*sys);
    RemoveDead(*sys);
  }
  for (Particle& p : sys->particles) Particle_UpdateAppearance(&p);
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
  bool additive_on = false;
  const size_t n = sys->particles.size();
  for (size_t i = 0; i < n; ++i) {
    const Particle& p = sys->particles[sys->draw_old_to_new ? i : n - 1 - i];
    DrawParticle(*sys, p, &additive_on);
  }
  Graphics_SetBlendMode(0);
  Graphics_SetInterpolation(interpolation);
}

float ParticleSystem_HighestDepth() {
  float best = kNoSystemDepth;
  bool found = false;
  for (const auto& sys : Systems()) {
    if (!sys || !sys->exists || !sys->auto_draw || std::isnan(sys->depth)) continue;
    if (!found || sys->depth > best) best = sys->depth;
    found = true;
  }
  return best;
}

float ParticleSystem_HighestDepthBelow(float depth) {
  float best = kNoSystemDepth;
  bool found = false;
  for (const auto& sys : Systems()) {
    if (!sys || !sys->exists || !sys->auto_draw || !(sys->depth < depth)) continue;
    if (!found || sys->depth > best) best = sys->depth;
    found = true;
  }
  return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
  for (size_t s = 0; s < Systems().size(); ++s) {
    const ParticleSystem* sys = Systems()[s].get();
    if (sys && sys->exists && sys->auto_draw && std::fabs(sys->depth - depth) < 0.01f)
      ParticleSystem_Draw(static_cast<int32_t>(s));
  }
}

// ---- Start-up and shut-down ----------------------------------------------------

void Particle_ResetAll() {
  ParticleType_FreeAll();
  ParticleSystem_DestroyAll();
}

void Particle_CreateShapeTextures() {
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    int32_t& id = g_particleState.shape_textures[i];
    if (id >= 0 && Texture_Exists(id)) continue;
    D3DTexture* record = Graphics_CreateBuiltinTexture(i + 1);
    id = record ? Texture_CreateFromD3DTexture(record, 64, 64) : -1;
  }
}

void Particle_Shutdown() {
  Particle_ResetAll();
  for (int32_t& id : g_particleState.shape_textures) {
    if (id >= 0 && Texture_Exists(id)) Texture_Free(id);
    id = -1;
  }
}

// ---- Effects -------------------------------------------------------------------

void Particle_SetEffectHooks(const ParticleEffectHooks& hooks) { g_particleState.effects = hooks; }
bool Particle_EffectHooksInstalled() {
  return g_particleState.effects.create != nullptr && g_particleState.effects.clear != nullptr;
}
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  if (g_particleState.effects.create) g_particleState.effects.create(below, kind, x, y, size, colour);
}
void Effect_Clear() {
  if (g_particleState.effects.clear) g_particleState.effects.clear();
}
