// What the system's step asks of the region objects (ParticleRegions.cpp).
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
