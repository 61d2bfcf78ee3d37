// libFuzzer target for the particle built-ins: each input is a program of calls
// with hostile arguments (ParticleProgram.h). No call may crash, and the
// systems together may hold no more particles than the limit, however many a
// call asks for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Base/Flags.h"
#include "FuzzReset.h"
#include "ParticleProgram.h"
#include "Particle/Particle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Init(), true);
  (void)ready;
  Fuzz_StartInput();
  // A limit far below the default keeps each input quick; the gtest runs the
  // corpus at the default.
  Flags_Process().particle_limit = 20000;
  ParticleProgram(data, size).Run(48);
  if (Particles_LiveTotal() > Particles_Limit()) {
    std::fprintf(stderr, "the systems hold %d particles, above the limit %d\n", Particles_LiveTotal(),
                 Particles_Limit());
    std::abort();
  }
  Fuzz_EndInput();
  return 0;
}
