// libFuzzer target for the particle built-ins: each input is a program of calls
// with hostile arguments (ParticleProgram.h). No call may crash, and no system
// may hold more particles than its limit, however many a call asks for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzReset.h"
#include "ParticleProgram.h"
#include "Particle/Particle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Init(), true);
  (void)ready;
  Fuzz_StartInput();
  ParticleProgram(data, size).Run(48);
  for (int32_t s = 0; s < ParticleSystem_Count(); ++s) {
    if (ParticleSystem_Exists(s) && Particles_Count(s) > Particles_Limit()) {
      std::fprintf(stderr, "system %d holds %d particles, above the limit %d\n", s, Particles_Count(s),
                   Particles_Limit());
      std::abort();
    }
  }
  Fuzz_EndInput();
  return 0;
}
