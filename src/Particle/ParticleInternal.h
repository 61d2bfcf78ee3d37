// What the system's step asks of the types (ParticleType.cpp) and of the
// region objects (ParticleRegions.cpp).
#pragma once

#include <cstdint>

#include "Particle/Particle.h"

// The system in use with number s, else null.
ParticleSystem* ParticleRegions_System(int32_t s);
// An attractor's pull on a particle at (px, py): added to the velocity when
// additive, else to the step's offset.
void ParticleRegions_Pull(const ParticleAttractor& a, float px, float py, double* vx, double* vy, float* ox,
                          float* oy);
void ParticleRegions_Deflect(ParticleSystem& sys);
void ParticleRegions_Change(ParticleSystem& sys);
// Marks the particles the destroyers reach; the caller removes them.
void ParticleRegions_Destroy(ParticleSystem& sys);

// Particle_UpdateAppearance with the particle's type record at hand.
void ParticleAppearance(Particle* p, const ParticleType& t);
// Particle_UpdateColour likewise.
void ParticleColour(Particle* p, const ParticleType& t);

// Particle_Wiggle for a fixed period and factor: a particle's age and seed keep
// the sum within 32 bits without sign, so the remainder needs no 64-bit division.
template <uint32_t Period, uint32_t K>
inline float ParticleWiggle(int32_t age, int32_t seed) {
  if (age < 0 || seed < 0 || seed > 1000000) return Particle_Wiggle(age, seed, Period, K);
  const uint32_t step = (static_cast<uint32_t>(age) + K * static_cast<uint32_t>(seed)) % Period;
  const float w = static_cast<float>(step) / (static_cast<float>(Period) / 4.0f);
  return (w > 2.0f ? 4.0f - w : w) - 1.0f;
}
