// The particle built-ins: each converts its arguments (i rounded to an
// integer with halves to even, r single precision, b true from 0.5) and calls
// one routine of the particle engine.
#include "Function/Function_Particle.h"

#include "Function/BuiltinArgs.h"
#include "Particle/Particle.h"

namespace {

int32_t PartInt(int argc, GameValue* args, int i) { return Builtin_ArgRounded(argc, args, i); }
// The script's double is narrowed to a single, which keeps about seven digits: whole numbers are
// exact up to 16777216, and 16777217 arrives as 16777216.
float PartReal(int argc, GameValue* args, int i) { return Builtin_ArgSingle(argc, args, i); }
// Exactly 0.5 counts as true here, while the physics routines need more than 0.5. A negative
// number is false, so -1 cannot be used to mean yes.
bool PartFlag(int argc, GameValue* args, int i) { return Builtin_ArgFlag(argc, args, i); }

// ---- Types ----

BUILTIN_ROUTINE(F_PartTypeCreate) { Builtin_SetReal(result, ParticleType_Create()); }
// Writes no result, like the other routines here that only change the engine's state. Results come
// from the routines that make an object with an id, from the exists tests and from the particle
// count.
BUILTIN_ROUTINE(F_PartTypeDestroy) { ParticleType_Destroy(PartInt(argc, args, 0)); }
// The id goes to the engine unchecked; this call is how a script asks whether an id is still good.
BUILTIN_ROUTINE(F_PartTypeExists) { Builtin_SetBool(result, ParticleType_Exists(PartInt(argc, args, 0))); }
BUILTIN_ROUTINE(F_PartTypeClear) { ParticleType_Clear(PartInt(argc, args, 0)); }
// The shape is a rounded number with no range check at this level, so the engine receives whatever
// number the script gave.
BUILTIN_ROUTINE(F_PartTypeShape) { ParticleType_Shape(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartTypeSprite) {
  // C++ does not fix the order in which call arguments are evaluated. That does no harm here or in
  // the routines below, since each conversion names its own index and none depends on another.
  ParticleType_Sprite(PartInt(argc, args, 0), PartInt(argc, args, 1), PartFlag(argc, args, 2), PartFlag(argc, args, 3),
                      PartFlag(argc, args, 4));
}
BUILTIN_ROUTINE(F_PartTypeSize) {
  // The same list of one id and four singles also fits the speed and direction calls. The compiler
  // would not notice one engine routine put in place of another, so match the names when copying.
  ParticleType_Size(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3),
                    PartReal(argc, args, 4));
}
BUILTIN_ROUTINE(F_PartTypeScale) {
  // Both factors stay singles; taking them as integers would round 0.4 to 0.
  ParticleType_Scale(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeLife) {
  // The two values after the id are whole numbers, unlike those of size and speed: 2.5 is passed
  // as 2 and 3.5 as 4.
  ParticleType_Life(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeStep) {
  // Shares its argument list with the life and death routines, so mixing up the three would still
  // compile.
  ParticleType_Step(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeDeath) {
  // All three arguments are rounded. Nothing here checks that the numbers name existing types or
  // are in range.
  ParticleType_Death(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeSpeed) {
  // The four values are handed over as given, with no scaling by the room's speed or any other
  // factor at this level.
  ParticleType_Speed(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3),
                     PartReal(argc, args, 4));
}
BUILTIN_ROUTINE(F_PartTypeDirection) {
  // Angles go through in the script's own unit; no conversion to radians happens here, in contrast
  // to the physics routines that call Radians.
  ParticleType_Direction(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2),
                         PartReal(argc, args, 3), PartReal(argc, args, 4));
}
BUILTIN_ROUTINE(F_PartTypeOrientation) {
  // Takes the same five arguments as the direction routine and then a flag, which is why its row
  // declares 6.
  ParticleType_Orientation(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2),
                           PartReal(argc, args, 3), PartReal(argc, args, 4), PartFlag(argc, args, 5));
}
BUILTIN_ROUTINE(F_PartTypeGravity) {
  // Neither of the two singles is converted or combined here; the engine gets both separately.
  ParticleType_Gravity(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeColourMix) {
  // Both colours are passed as rounded integers and are not taken apart here.
  ParticleType_ColourMix(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeColourRGB) {
  // Six integers follow the id, and their order is the script's order. A swapped pair would
  // compile and only show on screen, so keep the indexes rising from 1 to 6.
  ParticleType_ColourRGB(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2), PartInt(argc, args, 3),
                         PartInt(argc, args, 4), PartInt(argc, args, 5), PartInt(argc, args, 6));
}
BUILTIN_ROUTINE(F_PartTypeColourHSV) {
  // The list has the same form as the RGB routine's, so only the engine routine called tells the
  // two colour models apart.
  ParticleType_ColourHSV(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2), PartInt(argc, args, 3),
                         PartInt(argc, args, 4), PartInt(argc, args, 5), PartInt(argc, args, 6));
}
// The digit in the colour and alpha names is the number of values that follow the type id, so this
// one takes 2 arguments in total, the next 3 and the last 4.
BUILTIN_ROUTINE(F_PartTypeColour1) { ParticleType_Colour1(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartTypeColour2) {
  ParticleType_Colour2(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeColour3) {
  // Registered under two script names, part_type_color3 and part_type_color, so a change here
  // reaches both.
  ParticleType_Colour3(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2), PartInt(argc, args, 3));
}
// Alpha is a single and is not clamped here: 1.5 or -1 goes on to the engine as it stands.
BUILTIN_ROUTINE(F_PartTypeAlpha1) { ParticleType_Alpha1(PartInt(argc, args, 0), PartReal(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartTypeAlpha2) {
  ParticleType_Alpha2(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartTypeAlpha3) {
  // Also reached under two names, part_type_alpha3 and part_type_alpha, both declared with 4
  // arguments.
  ParticleType_Alpha3(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2),
                      PartReal(argc, args, 3));
}
BUILTIN_ROUTINE(F_PartTypeBlend) { ParticleType_Blend(PartInt(argc, args, 0), PartFlag(argc, args, 1)); }

// ---- Systems ----

BUILTIN_ROUTINE(F_PartSystemCreate) { Builtin_SetReal(result, ParticleSystem_Create()); }
BUILTIN_ROUTINE(F_PartSystemDestroy) { ParticleSystem_Destroy(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartSystemExists) { Builtin_SetBool(result, ParticleSystem_Exists(PartInt(argc, args, 0))); }
BUILTIN_ROUTINE(F_PartSystemClear) { ParticleSystem_Clear(PartInt(argc, args, 0)); }
// The order is a flag and not a number, so 1 and 2 ask for the same order.
BUILTIN_ROUTINE(F_PartSystemDrawOrder) { ParticleSystem_DrawOrder(PartInt(argc, args, 0), PartFlag(argc, args, 1)); }
// Depth stays fractional, so two systems can be given depths 1.25 and 1.5; rounding would turn
// them into 1 and 2.
BUILTIN_ROUTINE(F_PartSystemDepth) { ParticleSystem_Depth(PartInt(argc, args, 0), PartReal(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartSystemPosition) {
  ParticleSystem_Position(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2));
}
// This flag and the drawing one below are set separately, so a script can turn off one and keep
// the other.
BUILTIN_ROUTINE(F_PartSystemAutoUpdate) { ParticleSystem_AutoUpdate(PartInt(argc, args, 0), PartFlag(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartSystemAutoDraw) { ParticleSystem_AutoDraw(PartInt(argc, args, 0), PartFlag(argc, args, 1)); }
// Goes straight to the engine without looking at the automatic flag, so a script can ask for an
// update itself.
BUILTIN_ROUTINE(F_PartSystemUpdate) { ParticleSystem_Update(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartSystemDrawit) { ParticleSystem_Draw(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartParticlesCreate) {
  // The middle pair are singles and the last two integers, so fractions survive in the position
  // but are rounded away in the rest: a last argument of 2.5 is passed as 2. No result is written,
  // so the script gets no ids for the particles.
  Particles_Create(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2), PartInt(argc, args, 3),
                   PartInt(argc, args, 4));
}
BUILTIN_ROUTINE(F_PartParticlesCreateColour) {
  // Calls its own engine routine with one more integer than the plain version and does not build
  // on it. A change meant for both has to be made in both.
  Particles_CreateColour(PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2),
                         PartInt(argc, args, 3), PartInt(argc, args, 4), PartInt(argc, args, 5));
}
BUILTIN_ROUTINE(F_PartParticlesClear) { Particles_Clear(PartInt(argc, args, 0)); }
// The count is an integer in the engine and becomes a script number on the way out.
BUILTIN_ROUTINE(F_PartParticlesCount) { Builtin_SetReal(result, Particles_Count(PartInt(argc, args, 0))); }

// ---- Emitters ----

BUILTIN_ROUTINE(F_PartEmitterCreate) { Builtin_SetReal(result, Emitter_Create(PartInt(argc, args, 0))); }
// From the emitters to the changers, routines for a single object take two ids, the owner's first
// and the object's second. Creating one or destroying all of them needs the owner's alone.
BUILTIN_ROUTINE(F_PartEmitterDestroy) { Emitter_Destroy(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartEmitterDestroyAll) { Emitter_DestroyAll(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartEmitterExists) {
  Builtin_SetBool(result, Emitter_Exists(PartInt(argc, args, 0), PartInt(argc, args, 1)));
}
BUILTIN_ROUTINE(F_PartEmitterClear) { Emitter_Clear(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartEmitterRegion) {
  // The four kinds of region differ in their tail: emitters end with two integers, destroyers and
  // changers with one, deflectors with none. Their rows therefore declare 8, 7, 7 and 6 arguments.
  Emitter_Region(PartInt(argc, args, 0), PartInt(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3),
                 PartReal(argc, args, 4), PartReal(argc, args, 5), PartInt(argc, args, 6), PartInt(argc, args, 7));
}
BUILTIN_ROUTINE(F_PartEmitterBurst) {
  // The last number is not checked, so a negative one keeps its sign on the way to the engine.
  // Streaming takes the same argument list.
  Emitter_Burst(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2), PartInt(argc, args, 3));
}
BUILTIN_ROUTINE(F_PartEmitterStream) {
  Emitter_Stream(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2), PartInt(argc, args, 3));
}

// ---- Attractors ----

BUILTIN_ROUTINE(F_PartAttractorCreate) { Builtin_SetReal(result, Attractor_Create(PartInt(argc, args, 0))); }
BUILTIN_ROUTINE(F_PartAttractorDestroy) { Attractor_Destroy(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartAttractorDestroyAll) { Attractor_DestroyAll(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartAttractorExists) {
  Builtin_SetBool(result, Attractor_Exists(PartInt(argc, args, 0), PartInt(argc, args, 1)));
}
BUILTIN_ROUTINE(F_PartAttractorClear) { Attractor_Clear(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartAttractorPosition) {
  // Unlike the region routines, this one passes just one pair of singles after the two ids.
  Attractor_Position(PartInt(argc, args, 0), PartInt(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3));
}
BUILTIN_ROUTINE(F_PartAttractorForce) {
  // Two singles, an integer selector and a flag follow the ids. Index 4 is rounded and index 5 is
  // compared with 0.5, so swapping them would change the meaning of fractions.
  Attractor_Force(PartInt(argc, args, 0), PartInt(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3),
                  PartInt(argc, args, 4), PartFlag(argc, args, 5));
}

// ---- Destroyers ----

BUILTIN_ROUTINE(F_PartDestroyerCreate) { Builtin_SetReal(result, Destroyer_Create(PartInt(argc, args, 0))); }
BUILTIN_ROUTINE(F_PartDestroyerDestroy) { Destroyer_Destroy(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartDestroyerDestroyAll) { Destroyer_DestroyAll(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartDestroyerExists) {
  Builtin_SetBool(result, Destroyer_Exists(PartInt(argc, args, 0), PartInt(argc, args, 1)));
}
BUILTIN_ROUTINE(F_PartDestroyerClear) { Destroyer_Clear(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartDestroyerRegion) {
  Destroyer_Region(PartInt(argc, args, 0), PartInt(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3),
                   PartReal(argc, args, 4), PartReal(argc, args, 5), PartInt(argc, args, 6));
}

// ---- Deflectors ----

BUILTIN_ROUTINE(F_PartDeflectorCreate) { Builtin_SetReal(result, Deflector_Create(PartInt(argc, args, 0))); }
BUILTIN_ROUTINE(F_PartDeflectorDestroy) { Deflector_Destroy(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartDeflectorDestroyAll) { Deflector_DestroyAll(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartDeflectorExists) {
  Builtin_SetBool(result, Deflector_Exists(PartInt(argc, args, 0), PartInt(argc, args, 1)));
}
BUILTIN_ROUTINE(F_PartDeflectorClear) { Deflector_Clear(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartDeflectorRegion) {
  Deflector_Region(PartInt(argc, args, 0), PartInt(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3),
                   PartReal(argc, args, 4), PartReal(argc, args, 5));
}
BUILTIN_ROUTINE(F_PartDeflectorKind) {
  // The kind is a selector and is rounded, so it has to be given as a whole number to be
  // predictable.
  Deflector_Kind(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartDeflectorFriction) {
  // Friction sits where the kind sits in the routine above but must stay a single: through
  // PartInt, 0.4 would become 0.
  Deflector_Friction(PartInt(argc, args, 0), PartInt(argc, args, 1), PartReal(argc, args, 2));
}

// ---- Changers ----

BUILTIN_ROUTINE(F_PartChangerCreate) { Builtin_SetReal(result, Changer_Create(PartInt(argc, args, 0))); }
BUILTIN_ROUTINE(F_PartChangerDestroy) { Changer_Destroy(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartChangerDestroyAll) { Changer_DestroyAll(PartInt(argc, args, 0)); }
BUILTIN_ROUTINE(F_PartChangerExists) {
  Builtin_SetBool(result, Changer_Exists(PartInt(argc, args, 0), PartInt(argc, args, 1)));
}
BUILTIN_ROUTINE(F_PartChangerClear) { Changer_Clear(PartInt(argc, args, 0), PartInt(argc, args, 1)); }
BUILTIN_ROUTINE(F_PartChangerRegion) {
  Changer_Region(PartInt(argc, args, 0), PartInt(argc, args, 1), PartReal(argc, args, 2), PartReal(argc, args, 3),
                 PartReal(argc, args, 4), PartReal(argc, args, 5), PartInt(argc, args, 6));
}
BUILTIN_ROUTINE(F_PartChangerKind) {
  Changer_Kind(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2));
}
BUILTIN_ROUTINE(F_PartChangerTypes) {
  // All four arguments are numbers of things: the two ids of the changer and then two more
  // integers, passed in script order.
  Changer_Types(PartInt(argc, args, 0), PartInt(argc, args, 1), PartInt(argc, args, 2), PartInt(argc, args, 3));
}

// ---- Effects ----

void EffectCreate(bool below, int argc, GameValue* args) {
  // Serves both effect routines. The layer comes from the script name called, not from an
  // argument, which is why both names declare the same 5 arguments.
  Effect_Create(below, PartInt(argc, args, 0), PartReal(argc, args, 1), PartReal(argc, args, 2), PartInt(argc, args, 3),
                PartInt(argc, args, 4));
}
BUILTIN_ROUTINE(F_EffectCreateBelow) { EffectCreate(true, argc, args); }
BUILTIN_ROUTINE(F_EffectCreateAbove) { EffectCreate(false, argc, args); }
// Takes no id, so a script cannot limit the clearing to one layer through this call.
BUILTIN_ROUTINE(F_EffectClear) { Effect_Clear(); }

// The count must cover the highest index its routine reads: the RGB routine reads up to 6 and
// declares 7. The routines do not compare argc themselves and only pass it on to the conversions.
// Script names spell color where the routines spell Colour.
const BuiltinEntry kParticleBuiltins[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_color", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_alpha", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutoUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutoDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"part_attractor_create", F_PartAttractorCreate, 1},
    {"part_attractor_destroy", F_PartAttractorDestroy, 2},
    {"part_attractor_destroy_all", F_PartAttractorDestroyAll, 1},
    {"part_attractor_exists", F_PartAttractorExists, 2},
    {"part_attractor_clear", F_PartAttractorClear, 2},
    {"part_attractor_position", F_PartAttractorPosition, 4},
    {"part_attractor_force", F_PartAttractorForce, 6},
    {"part_destroyer_create", F_PartDestroyerCreate, 1},
    {"part_destroyer_destroy", F_PartDestroyerDestroy, 2},
    {"part_destroyer_destroy_all", F_PartDestroyerDestroyAll, 1},
    {"part_destroyer_exists", F_PartDestroyerExists, 2},
    {"part_destroyer_clear", F_PartDestroyerClear, 2},
    {"part_destroyer_region", F_PartDestroyerRegion, 7},
    {"part_deflector_create", F_PartDeflectorCreate, 1},
    {"part_deflector_destroy", F_PartDeflectorDestroy, 2},
    {"part_deflector_destroy_all", F_PartDeflectorDestroyAll, 1},
    {"part_deflector_exists", F_PartDeflectorExists, 2},
    {"part_deflector_clear", F_PartDeflectorClear, 2},
    {"part_deflector_region", F_PartDeflectorRegion, 6},
    {"part_deflector_kind", F_PartDeflectorKind, 3},
    {"part_deflector_friction", F_PartDeflectorFriction, 3},
    {"part_changer_create", F_PartChangerCreate, 1},
    {"part_changer_destroy", F_PartChangerDestroy, 2},
    {"part_changer_destroy_all", F_PartChangerDestroyAll, 1},
    {"part_changer_exists", F_PartChangerExists, 2},
    {"part_changer_clear", F_PartChangerClear, 2},
    {"part_changer_region", F_PartChangerRegion, 7},
    {"part_changer_kind", F_PartChangerKind, 3},
    {"part_changer_types", F_PartChangerTypes, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

void InitParticleFunctions() { Builtin_RegisterTable(kParticleBuiltins); }
