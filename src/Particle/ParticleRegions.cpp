// The objects that live in a particle system and act on its particles:
// emitters, attractors, destroyers, deflectors and changers.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Base/Console.h"
#include "Base/Random.h"
#include "Particle/Particle.h"
#include "Particle/ParticleInternal.h"

namespace {

// The five kinds share their table operations; Hint is the kind's entry of
// the system's free_hints.
template <class R, std::vector<R> ParticleSystem::*List, int Hint>
struct Kind {
  // Both numbers are checked here, so the wrappers below can pass on whatever they were given: a
  // system not in use, a negative or too large k and a destroyed region all give null. The pointer
  // leads into the vector, so it must not be kept across a Create that may grow the list or a
  // DestroyAll.
  static R* InUse(int32_t s, int32_t k) {
    ParticleSystem* sys = ParticleRegions_System(s);
    if (!sys || k < 0 || static_cast<size_t>(k) >= (sys->*List).size()) return nullptr;
    R& r = (sys->*List)[static_cast<size_t>(k)];
    return r.exists ? &r : nullptr;
  }
  // Takes the lowest free slot, relying on the rule that no slot below the hint is free. With
  // slots 0 and 2 in use and the hint at 1, slot 1 is taken and the hint becomes 2; the next call
  // steps over 2 and appends 3. A system not in use gives -1.
  static int32_t Create(int32_t s) {
    ParticleSystem* sys = ParticleRegions_System(s);
    if (!sys) return -1;
    std::vector<R>& list = sys->*List;
    size_t slot = sys->free_hints[Hint];
    while (slot < list.size() && list[slot].exists) ++slot;
    if (slot == list.size()) list.emplace_back();
    sys->free_hints[Hint] = slot + 1;
    // A reused slot still holds the settings of its last region, since Destroy only drops the
    // flag; the fresh record wipes them.
    list[slot] = R{};
    list[slot].exists = true;
    return static_cast<int32_t>(slot);
  }
  // The slot stays in the list, so the numbers of the other regions do not shift.
  static void Destroy(int32_t s, int32_t k) {
    if (R* r = InUse(s, k)) {
      r->exists = false;
      // InUse has just found the system, so this second lookup cannot be null. The hint only moves
      // down here, which keeps every slot below it in use.
      size_t& hint = ParticleRegions_System(s)->free_hints[Hint];
      if (static_cast<size_t>(k) < hint) hint = static_cast<size_t>(k);
    }
  }
  static void DestroyAll(int32_t s) {
    if (ParticleSystem* sys = ParticleRegions_System(s)) {
      (sys->*List).clear();
      (sys->*List).shrink_to_fit();
      // A hint left beyond the end of the emptied list would pass Create's test for appending and
      // index outside the vector.
      sys->free_hints[Hint] = 0;
    }
  }
  static void Clear(int32_t s, int32_t k) {
    if (R* r = InUse(s, k)) {
      *r = R{};
      // The region stays in use under its number; only its settings go back to the defaults.
      r->exists = true;
    }
  }
};

using Emitters = Kind<ParticleEmitter, &ParticleSystem::emitters, 0>;
using Attractors = Kind<ParticleAttractor, &ParticleSystem::attractors, 1>;
using Destroyers = Kind<ParticleDestroyer, &ParticleSystem::destroyers, 2>;
using Deflectors = Kind<ParticleDeflector, &ParticleSystem::deflectors, 3>;
using Changers = Kind<ParticleChanger, &ParticleSystem::changers, 4>;

// A region acts only when it has an inside.
template <class R>
bool RegionInUse(const R& r) {
  // The strict comparisons turn away a box with swapped edges, no width, no height or a NaN edge.
  // InShape divides by the width and height, so the step functions test this first.
  return r.exists && r.xmin < r.xmax && r.ymin < r.ymax;
}

template <class R>
bool InBox(const R& r, const Particle& p) {
  // All four edges belong to the box, and a particle with a NaN coordinate is outside it.
  return r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax;
}

// Whether a particle inside the box lies inside the shape (1 ellipse, 2
// diamond, else the whole box), by its coordinates normalised to -1..1.
template <class R>
bool InShape(const R& r, const Particle& p, int32_t shape) {
  // In a box from 0 to 100, x = 90 gives (90 - 50) * 2 / 100 = 0.8. With ny = 0.5 the ellipse sums
  // 0.64 + 0.25 = 0.89 and holds the point, while the diamond sums 1.3 and does not.
  const float nx = (p.x - (r.xmin + r.xmax) * 0.5f) * 2.0f / (r.xmax - r.xmin);
  const float ny = (p.y - (r.ymin + r.ymax) * 0.5f) * 2.0f / (r.ymax - r.ymin);
  if (shape == kRegionEllipse) return nx * nx + ny * ny <= 1.0f;
  if (shape == kRegionDiamond) return std::fabs(nx) + std::fabs(ny) <= 1.0f;
  return true;
}

template <class R, class F>
void SetIfInUse(R* r, F set) {
  // Setting something on a region that is not in use does nothing and reports nothing.
  if (r) set(*r);
}

}  // namespace

// ---- Emitters ------------------------------------------------------------------

int32_t Emitter_Create(int32_t s) { return Emitters::Create(s); }
void Emitter_Destroy(int32_t s, int32_t k) { Emitters::Destroy(s, k); }
void Emitter_DestroyAll(int32_t s) { Emitters::DestroyAll(s); }
bool Emitter_Exists(int32_t s, int32_t k) { return Emitters::InUse(s, k) != nullptr; }
void Emitter_Clear(int32_t s, int32_t k) { Emitters::Clear(s, k); }

// The edges are stored as given. A burst only measures from xmin towards xmax, so unlike the other
// regions an emitter still works with swapped edges or without width.
void Emitter_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                    int32_t distribution) {
  SetIfInUse(Emitters::InUse(s, k), [&](ParticleEmitter& e) {
    e.xmin = xmin;
    e.xmax = xmax;
    e.ymin = ymin;
    e.ymax = ymax;
    e.shape = shape;
    e.distribution = distribution;
  });
}

// Makes no particles itself: StreamEmitters hands these two values to Emitter_Burst at the end of
// each step. A number of 0 stops the stream.
void Emitter_Stream(int32_t s, int32_t k, int32_t type, int32_t number) {
  SetIfInUse(Emitters::InUse(s, k), [&](ParticleEmitter& e) {
    e.type = type;
    e.number = number;
  });
}

void Emitter_Burst(int32_t s, int32_t k, int32_t type, int32_t number) {
  const ParticleEmitter* found = Emitters::InUse(s, k);
  if (!found || number == 0) return;
  // A negative number makes at most one particle: only a draw of 0 goes on, as a burst of 1.
  if (number < 0) {
    if (Random_Int(number) != 0) return;
    number = 1;
  }
  // A type that does not exist is reported once for the burst, not once per
  // particle asked for: a huge count would otherwise flood the log.
  if (!ParticleType_Exists(type)) {
    RunnerConsole().Output("part_particles_create :: particle type does not exist!\n");
    return;
  }
  const ParticleEmitter e = *found;  // bursts grow the particles, not the emitters; a copy reads plainly
  // Points beyond the system's room would make nothing: the burst stops at
  // the limit, and the rest asked for only reports it.
  const int32_t room = std::max(0, Particles_Limit() - Particles_LiveTotal());
  // With a limit of 10000, 9990 particles live and 50 asked for, left is 10 and refused is 40.
  int32_t left = std::min(number, room);
  const int32_t refused = number - left;
  const float w = e.xmax - e.xmin, h = e.ymax - e.ymin;
  while (left > 0) {
    // f and g are the point's place as fractions of the region's width and height.
    float f = Particle_RandomRange(0, 1, e.distribution);
    float g = Particle_RandomRange(0, 1, e.distribution);
    // One of the two fractions, picked by an even draw, is drawn again evenly, so only the other
    // still follows the distribution. A line uses f alone and is left as it is.
    if (e.distribution == kDistrInvGaussian && e.shape != kRegionLine) {
      if (Random_Real(1) < 0.5) f = static_cast<float>(Random_Real(1));
      else g = static_cast<float>(Random_Real(1));
    }
    // A point outside the shape is drawn again: continue skips the countdown, so the burst still
    // makes its full number. For f = g = 0.9 the ellipse sums 0.16 + 0.16 = 0.32, over 0.25, and
    // rejects it.
    if (e.shape == kRegionEllipse) {
      if ((f - 0.5f) * (f - 0.5f) + (g - 0.5f) * (g - 0.5f) > 0.25f) continue;
    } else if (e.shape == kRegionDiamond) {
      if (std::fabs(f - 0.5f) + std::fabs(g - 0.5f) > 0.5f) continue;
    } else if (e.shape == kRegionLine) {
      // One fraction for both axes puts the points on the diagonal from (xmin, ymin) to (xmax,
      // ymax).
      g = f;
    }
    Particles_Create(s, e.xmin + f * w, e.ymin + g * h, type, 1);
    --left;
  }
  // The loop has used up the room by now, so this call adds nothing and only leads to the message
  // about the limit.
  if (refused > 0) Particles_Create(s, e.xmin, e.ymin, type, refused);
}

// ---- Attractors ----------------------------------------------------------------

int32_t Attractor_Create(int32_t s) { return Attractors::Create(s); }
void Attractor_Destroy(int32_t s, int32_t k) { Attractors::Destroy(s, k); }
void Attractor_DestroyAll(int32_t s) { Attractors::DestroyAll(s); }
bool Attractor_Exists(int32_t s, int32_t k) { return Attractors::InUse(s, k) != nullptr; }
void Attractor_Clear(int32_t s, int32_t k) { Attractors::Clear(s, k); }

void Attractor_Position(int32_t s, int32_t k, float x, float y) {
  SetIfInUse(Attractors::InUse(s, k), [&](ParticleAttractor& a) {
    a.x = x;
    a.y = y;
  });
}

// The distance is the attractor's reach: at 0 or less it pulls nothing. A negative force pushes
// away.
void Attractor_Force(int32_t s, int32_t k, float force, float distance, int32_t kind, bool additive) {
  SetIfInUse(Attractors::InUse(s, k), [&](ParticleAttractor& a) {
    a.force = force;
    a.distance = distance;
    a.kind = kind;
    a.additive = additive;
  });
}

void ParticleRegions_Pull(const ParticleAttractor& a, float px, float py, double* vx, double* vy, float* ox,
                          float* oy) {
  if (!a.exists) return;
  const double dx = static_cast<double>(a.x) - px, dy = static_cast<double>(a.y) - py;
  const double d = std::sqrt(dx * dx + dy * dy);
  // A particle exactly on the attractor has no direction to be pulled in, and d is divided by
  // below.
  if (d > a.distance || d == 0.0 || a.force == 0.0f || a.distance == 0.0f) return;
  // Dividing by d makes (dx, dy) * scale a vector as long as the force. For force 2, distance 10
  // and an offset of (3, 4), d is 5 and the pull (1.2, 1.6), of length 2; reach is 0.5, so the
  // linear kind gives length 1 and the quadratic 0.5.
  double scale = a.force / d;
  const double reach = (a.distance - d) / a.distance;
  if (a.kind == kForceLinear) scale *= reach;
  else if (a.kind == kForceQuadratic) scale *= reach * reach;
  // MoveParticles turns the velocity back into the particle's speed and direction, so an additive
  // pull carries on into later steps, while the offset moves the particle in this step only.
  if (a.additive) {
    *vx += dx * scale;
    *vy += dy * scale;
  } else {
    *ox = static_cast<float>(*ox + dx * scale);
    *oy = static_cast<float>(*oy + dy * scale);
  }
}

// ---- Destroyers ----------------------------------------------------------------

int32_t Destroyer_Create(int32_t s) { return Destroyers::Create(s); }
void Destroyer_Destroy(int32_t s, int32_t k) { Destroyers::Destroy(s, k); }
void Destroyer_DestroyAll(int32_t s) { Destroyers::DestroyAll(s); }
bool Destroyer_Exists(int32_t s, int32_t k) { return Destroyers::InUse(s, k) != nullptr; }
void Destroyer_Clear(int32_t s, int32_t k) { Destroyers::Clear(s, k); }

void Destroyer_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax, int32_t shape) {
  SetIfInUse(Destroyers::InUse(s, k), [&](ParticleDestroyer& d) {
    d.xmin = xmin;
    d.xmax = xmax;
    d.ymin = ymin;
    d.ymax = ymax;
    d.shape = shape;
  });
}

void ParticleRegions_Destroy(ParticleSystem& sys) {
  for (const ParticleDestroyer& d : sys.destroyers) {
    // InShape would take a line for the whole box, so it is left out here.
    if (!RegionInUse(d) || d.shape == kRegionLine) continue;
    for (Particle& p : sys.particles)
      if (InBox(d, p) && InShape(d, p, d.shape)) p.alive = false;
  }
}

// ---- Deflectors ----------------------------------------------------------------

int32_t Deflector_Create(int32_t s) { return Deflectors::Create(s); }
void Deflector_Destroy(int32_t s, int32_t k) { Deflectors::Destroy(s, k); }
void Deflector_DestroyAll(int32_t s) { Deflectors::DestroyAll(s); }
bool Deflector_Exists(int32_t s, int32_t k) { return Deflectors::InUse(s, k) != nullptr; }
void Deflector_Clear(int32_t s, int32_t k) { Deflectors::Clear(s, k); }

void Deflector_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax) {
  SetIfInUse(Deflectors::InUse(s, k), [&](ParticleDeflector& d) {
    d.xmin = xmin;
    d.xmax = xmax;
    d.ymin = ymin;
    d.ymax = ymax;
  });
}
void Deflector_Kind(int32_t s, int32_t k, int32_t kind) {
  SetIfInUse(Deflectors::InUse(s, k), [&](ParticleDeflector& d) { d.kind = kind; });
}
// Taken off the speed in each step that finds the particle in the box; a negative friction speeds
// it up.
void Deflector_Friction(int32_t s, int32_t k, float friction) {
  SetIfInUse(Deflectors::InUse(s, k), [&](ParticleDeflector& d) { d.friction = friction; });
}

// Needs the previous position that MoveParticles has just stored. A particle goes through the
// deflectors in list order, each testing the place the one before left it at.
void ParticleRegions_Deflect(ParticleSystem& sys) {
  for (const ParticleDeflector& d : sys.deflectors) {
    if (!RegionInUse(d)) continue;
    for (Particle& p : sys.particles) {
      if (!InBox(d, p)) continue;
      if (d.kind == kDeflectHorizontal) {
        // Mirrors the horizontal part of the motion: 30 becomes 150, and 200 becomes -20 and then
        // 340.
        p.direction = 180.0f - p.direction;
        if (p.direction < 0.0f) p.direction += 360.0f;
        // The step is taken back and made the other way: from 10 to 14 becomes from 10 to 6.
        p.x = p.xprevious - (p.x - p.xprevious);
      } else {
        // Every other kind mirrors the vertical part: 30 becomes 330.
        p.direction = 360.0f - p.direction;
        p.y = p.yprevious - (p.y - p.yprevious);
      }
      p.speed = std::max(0.0f, p.speed - d.friction);
    }
  }
}

// ---- Changers ------------------------------------------------------------------

int32_t Changer_Create(int32_t s) { return Changers::Create(s); }
void Changer_Destroy(int32_t s, int32_t k) { Changers::Destroy(s, k); }
void Changer_DestroyAll(int32_t s) { Changers::DestroyAll(s); }
bool Changer_Exists(int32_t s, int32_t k) { return Changers::InUse(s, k) != nullptr; }
void Changer_Clear(int32_t s, int32_t k) { Changers::Clear(s, k); }

void Changer_Region(int32_t s, int32_t k, float xmin, float xmax, float ymin, float ymax, int32_t shape) {
  SetIfInUse(Changers::InUse(s, k), [&](ParticleChanger& c) {
    c.xmin = xmin;
    c.xmax = xmax;
    c.ymin = ymin;
    c.ymax = ymax;
    c.shape = shape;
  });
}
void Changer_Kind(int32_t s, int32_t k, int32_t kind) {
  SetIfInUse(Changers::InUse(s, k), [&](ParticleChanger& c) { c.kind = kind; });
}
void Changer_Types(int32_t s, int32_t k, int32_t type1, int32_t type2) {
  SetIfInUse(Changers::InUse(s, k), [&](ParticleChanger& c) {
    c.type1 = type1;
    c.type2 = type2;
  });
}

// Changers act in list order on the type a particle has by then: with one from type 1 to 2 and a
// later one from 2 to 3 over the same place, a particle of type 1 ends the step as 3.
void ParticleRegions_Change(ParticleSystem& sys) {
  for (const ParticleChanger& c : sys.changers) {
    if (!RegionInUse(c)) continue;
    // A type2 that does not exist would leave a particle with no start: those stay as they are.
    if (!ParticleType_Exists(c.type2)) continue;
    for (Particle& p : sys.particles) {
      if (p.type != c.type1 || !InBox(c, p) || !InShape(c, p, c.shape)) continue;
      Particle fresh;
      // A complete new particle of type2 at the same place, from which the kinds below take all or
      // a part.
      Particle_Initialise(p.x, p.y, c.type2, &fresh);
      p.type = c.type2;
      if (c.kind == kChangeAll) {
        p = fresh;
      } else if (c.kind == kChangeShape) {
        // Takes the new looks but keeps its own motion, age and life.
        p.colour = fresh.colour;
        p.alpha = fresh.alpha;
        p.size = fresh.size;
        p.frame_offset = fresh.frame_offset;
        p.orientation = fresh.orientation;
      } else {
        // Takes the new motion only; age, life and the stored looks stay, though the step's
        // ParticleAppearance pass then runs with the record of type2.
        p.speed = fresh.speed;
        p.direction = fresh.direction;
      }
    }
  }
}
