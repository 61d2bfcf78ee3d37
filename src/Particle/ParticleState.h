// The particle module's process state, in one object; Particle_ResetState puts
// the whole back. Private to Particle/.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Particle/Particle.h"

struct ParticleModuleState {
  // ParticleType.cpp: the type table; a destroyed type keeps its slot.
  std::vector<ParticleType> types;
  size_t type_free_hint = 0;  // no slot below it is free
  // ParticleSystem.cpp: the system table (records behind pointers, so that a
  // system's record stays put while spawns grow the table's neighbours).
  std::vector<std::unique_ptr<ParticleSystem>> systems;
  size_t system_free_hint = 0;
  // The live particles of every system together, held under the limit.
  size_t live_particles = 0;
  // The systems the room draws, by ascending depth (then number), made again
  // after a system comes or goes or changes its depth or automatic drawing:
  // the room asks for the next depth once per depth it draws.
  std::vector<std::pair<float, int32_t>> depth_order;
  bool depth_order_stale = true;
  // The shape textures' ids in the texture table; -1 where none was made.
  int32_t shape_textures[kParticleShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  ParticleEffectHooks effects;
};

ParticleModuleState& Particle_State();
