// The particle family: the part_type_, part_system_, part_particles_,
// part_emitter_, part_attractor_, part_destroyer_, part_deflector_ and
// part_changer_ built-ins and the three effect built-ins (82 in all).
#pragma once

void InitParticleFunctions();
