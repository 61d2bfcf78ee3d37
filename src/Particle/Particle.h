// The particle engine: numbered particle types shared by every system, and
// numbered particle systems holding live particles and the region objects
// that act on them (emitters, attractors, destroyers, deflectors, changers).
// Systems step once a frame (ParticleSystem_UpdateAll) and the room draws
// them among instances and tiles by depth.
//
// Every operation takes the number a script gave; a number outside its table
// or a slot not in use makes it do nothing (or give its failure value).
// Random draws come from the game's one generator, in a fixed order, so a
// fixed seed gives the same particles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- Constants -----------------------------------------------------------------

constexpr int32_t kParticleShapeCount = 14;  // pt_shape_pixel .. pt_shape_snow

enum ParticleDistribution : int32_t { kDistrLinear = 0, kDistrGaussian = 1, kDistrInvGaussian = 2 };
enum ParticleRegionShape : int32_t { kRegionRectangle = 0, kRegionEllipse = 1, kRegionDiamond = 2, kRegionLine = 3 };
enum ParticleForceKind : int32_t { kForceConstant = 0, kForceLinear = 1, kForceQuadratic = 2 };
enum ParticleDeflectKind : int32_t { kDeflectVertical = 0, kDeflectHorizontal = 1 };
enum ParticleChangeKind : int32_t { kChangeAll = 0, kChangeShape = 1, kChangeMotion = 2 };

// The live particles all systems together hold at most, unless the options
// say otherwise (options.ini, section DEFAULT, key "ParticleLimit"): a type
// that spawns its own kind every step would otherwise double its list without
// end, and a script could fill any number of systems.
constexpr int32_t kParticleDefaultLimit = 1000000;

// ---- Records -------------------------------------------------------------------

struct ParticleType {
  bool exists = false;
  int32_t sprite = -1;
  bool animate = true, stretch = false, random = false;
  int32_t shape = 0;
  float size_min = 1, size_max = 1, size_incr = 0, size_wiggle = 0;
  float xscale = 1, yscale = 1;
  int32_t life_min = 100, life_max = 100;
  int32_t death_type = 0, death_number = 0;
  int32_t step_type = 0, step_number = 0;
  float speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
  float dir_min = 0, dir_max = 0, dir_incr = 0, dir_wiggle = 0;
  float grav_amount = 0, grav_dir = 270;
  float ang_min = 0, ang_max = 0, ang_incr = 0, ang_wiggle = 0;
  bool ang_relative = false;
  int32_t colour_mode = 0;  // 0 one, 1 two, 2 three colours, 3 RGB, 4 HSV, 5 mix
  int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha[3] = {1, 1, 1};
  bool additive = false;
};

struct Particle {
  bool alive = false;
  int32_t type = 0;
  int32_t age = 0, life = 0;
  float x = 0, y = 0;  // relative to the system's position
  float xprevious = 0, yprevious = 0;
  float speed = 0, direction = 0, orientation = 0;
  int32_t colour = 0;  // 0xBBGGRR
  float alpha = 0, size = 0;
  int32_t frame_offset = 0;
  int32_t seed = 0;
};

struct ParticleEmitter {
  bool exists = false;
  int32_t number = 0;  // a stream's particles a step; n < 0: one with chance 1 in |n|
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t distribution = 0;
  int32_t shape = 0;
  int32_t type = 0;
};

struct ParticleAttractor {
  bool exists = false;
  float x = 0, y = 0;
  float force = 0, distance = 0;
  int32_t kind = 0;
  bool additive = true;
};

struct ParticleDestroyer {
  bool exists = false;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t shape = 0;
};

struct ParticleDeflector {
  bool exists = false;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t kind = 0;
  float friction = 0;
};

struct ParticleChanger {
  bool exists = false;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int32_t shape = 0;
  int32_t type1 = -1, type2 = -1;
  int32_t kind = 0;
};

struct ParticleSystem {
  bool exists = false;
  std::vector<Particle> particles;  // oldest first
  std::vector<ParticleEmitter> emitters;
  std::vector<ParticleAttractor> attractors;
  std::vector<ParticleDestroyer> destroyers;
  std::vector<ParticleDeflector> deflectors;
  std::vector<ParticleChanger> changers;
  bool draw_old_to_new = true;
  float depth = 0;
  float x = 0, y = 0;
  bool auto_update = true;
  bool auto_draw = true;
  bool said_full = false;  // the limit was reported since the particles were last cleared
  // Per kind of region object (emitters .. changers): no slot below it is free.
  size_t free_hints[5] = {0, 0, 0, 0, 0};
};

// ---- Types ---------------------------------------------------------------------

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t n);
bool ParticleType_Exists(int32_t n);
void ParticleType_Clear(int32_t n);
void ParticleType_Shape(int32_t n, int32_t shape);
void ParticleType_Sprite(int32_t n, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t n, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t n, float xscale, float yscale);
void ParticleType_Life(int32_t n, int32_t min, int32_t max);
void ParticleType_Step(int32_t n, int32_t number, int32_t type);
void ParticleType_Death(int32_t n, int32_t number, int32_t type);
void ParticleType_Speed(int32_t n, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t n, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int32_t n, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int32_t n, float amount, float direction);
void ParticleType_Colour1(int32_t n, int32_t c);
void ParticleType_Colour2(int32_t n, int32_t c1, int32_t c2);
void ParticleType_Colour3(int32_t n, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_ColourRGB(int32_t n, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax);
void ParticleType_ColourHSV(int32_t n, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax);
void ParticleType_ColourMix(int32_t n, int32_t c1, int32_t c2);
void ParticleType_Alpha1(int32_t n, float a);
void ParticleType_Alpha2(int32_t n, float a1, float a2);
void ParticleType_Alpha3(int32_t n, float a1, float a2, float a3);
void ParticleType_Blend(int32_t n, bool additive);
void ParticleType_FreeAll();
// The record of type n (also a destroyed one, which holds the defaults); null
// outside the table.
const ParticleType* ParticleType_Data(int32_t n);
int32_t ParticleType_Count();

// ---- Particles -----------------------------------------------------------------

// A value in [min, max) by the distribution (ps_distr_*); min when max <= min.
float Particle_RandomRange(float min, float max, int32_t distribution);
// Fills a new particle at (x, y); leaves it untouched when the type does not exist.
void Particle_Initialise(float x, float y, int32_t type, Particle* p);
// The colour from the type's colour mode and the particle's age.
void Particle_UpdateColour(Particle* p);
// Size, colour and alpha of one step of a particle's life.
void Particle_UpdateAppearance(Particle* p);
// The triangle wave of a wiggle, -1 to 1, of period `period` steps.
float Particle_Wiggle(int32_t age, int32_t seed, int32_t period, int32_t k);
// Direction (degrees in [0, 360)) and speed of a velocity on the screen.
void Particle_VectorToDirection(float vx, float vy, float* direction, float* speed);

// ---- Systems -------------------------------------------------------------------

int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t s);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t s);
void ParticleSystem_Clear(int32_t s);
void ParticleSystem_DrawOrder(int32_t s, bool old_to_new);
void ParticleSystem_Depth(int32_t s, float depth);
void ParticleSystem_Position(int32_t s, float x, float y);
void ParticleSystem_AutoUpdate(int32_t s, bool on);
void ParticleSystem_AutoDraw(int32_t s, bool on);
void ParticleSystem_Update(int32_t s);
void ParticleSystem_Draw(int32_t s);
void ParticleSystem_UpdateAll();
float ParticleSystem_HighestDepth();
float ParticleSystem_HighestDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
// The record of system s in use; null otherwise.
const ParticleSystem* ParticleSystem_Data(int32_t s);
int32_t ParticleSystem_Count();

void Particles_Create(int32_t s, float x, float y, int32_t type, int32_t count);
void Particles_CreateColour(int32_t s, float x, float y, int32_t type, int32_t colour, int32_t count);
void Particles_Clear(int32_t s);
int32_t Particles_Count(int32_t s);
// The live particles all systems may hold together (the options'
// "ParticleLimit", else kParticleDefaultLimit), and how many they hold.
int32_t Particles_Limit();
int32_t Particles_LiveTotal();

// ---- Emitters, attractors, destroyers, deflectors, changers --------------------

int32_t Emitter_Create(int32_t s);
void Emitter_Destroy(int32_t s, int32_t k);
void Emitter_DestroyAll(int32_t s);
bool Emitter_Exists(int32_t s, int32_t k);
void Emitter_Clear(int32_t s, int32_t k);
void Emitter_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                    int32_t distribution);
void Emitter_Burst(int32_t s, int32_t k, int32_t type, int32_t number);
void Emitter_Stream(int32_t s, int32_t k, int32_t type, int32_t number);

int32_t Attractor_Create(int32_t s);
void Attractor_Destroy(int32_t s, int32_t k);
void Attractor_DestroyAll(int32_t s);
bool Attractor_Exists(int32_t s, int32_t k);
void Attractor_Clear(int32_t s, int32_t k);
void Attractor_Position(int32_t s, int32_t k, float x, float y);
void Attractor_Force(int32_t s, int32_t k, float force, float distance, int32_t kind, bool additive);

int32_t Destroyer_Create(int32_t s);
void Destroyer_Destroy(int32_t s, int32_t k);
void Destroyer_DestroyAll(int32_t s);
bool Destroyer_Exists(int32_t s, int32_t k);
void Destroyer_Clear(int32_t s, int32_t k);
void Destroyer_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax, int32_t shape);

int32_t Deflector_Create(int32_t s);
void Deflector_Destroy(int32_t s, int32_t k);
void Deflector_DestroyAll(int32_t s);
bool Deflector_Exists(int32_t s, int32_t k);
void Deflector_Clear(int32_t s, int32_t k);
void Deflector_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax);
void Deflector_Kind(int32_t s, int32_t k, int32_t kind);
void Deflector_Friction(int32_t s, int32_t k, float friction);

int32_t Changer_Create(int32_t s);
void Changer_Destroy(int32_t s, int32_t k);
void Changer_DestroyAll(int32_t s);
bool Changer_Exists(int32_t s, int32_t k);
void Changer_Clear(int32_t s, int32_t k);
void Changer_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax, int32_t shape);
void Changer_Kind(int32_t s, int32_t k, int32_t kind);
void Changer_Types(int32_t s, int32_t k, int32_t type1, int32_t type2);

// ---- Start-up and shut-down ----------------------------------------------------

// No types and no systems (the runner's initialisation).
void Particle_ResetAll();
// The 14 shape textures from built-in images 1 to 14, once the device exists.
void Particle_CreateShapeTextures();
// Every system and type freed, the shape textures released.
void Particle_Shutdown();

// ---- Effects -------------------------------------------------------------------
// The effect built-ins reach the effects through these hooks: effects run on
// two automatic systems of their own (below at depth 100000, above at -100000),
// made on first use with ParticleSystem_Create. Until the effects install
// theirs, the built-ins do nothing.
struct ParticleEffectHooks {
  void (*create)(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) = nullptr;
  void (*clear)() = nullptr;
};
void Particle_SetEffectHooks(const ParticleEffectHooks& hooks);
bool Particle_EffectHooksInstalled();
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effect_Clear();
