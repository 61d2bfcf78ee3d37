// particlerange: draws values of a particle random range, one per line, so
// that a check outside the runner can compare their distribution.
//
//   particlerange DISTRIBUTION MIN MAX COUNT [SEED]
//
// DISTRIBUTION is 0 linear, 1 gaussian, 2 inverse gaussian (the ps_distr_
// values); the generator is seeded with SEED (default 0) first. Values print
// with 9 significant digits (exact for single precision). Exit code 2 for a
// bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/Random.h"
#include "Particle/Particle.h"
#include "Runner/Wiring.h"
#include "libtoolhelp/ToolHelp.h"

namespace {

constexpr const char* kUsage =
    "usage: particlerange DISTRIBUTION MIN MAX COUNT [SEED]\n"
    "  prints COUNT values of the particle random range MIN..MAX, one a line\n"
    "  DISTRIBUTION: 0 linear, 1 gaussian, 2 inverse gaussian; SEED defaults to 0\n";

bool ReadNumber(const char* text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  Wiring_InstallProcess();
  if (toolhelp::Asked(argc, argv)) return toolhelp::Print(kUsage);
  double distribution = 0, min = 0, max = 0, count = 0, seed = 0;
  if ((argc != 5 && argc != 6) || !ReadNumber(argv[1], &distribution) || !ReadNumber(argv[2], &min) ||
      !ReadNumber(argv[3], &max) || !ReadNumber(argv[4], &count) || (argc == 6 && !ReadNumber(argv[5], &seed)) ||
      !(count >= 0 && count <= 100000000)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Random_SetSeed(static_cast<int32_t>(seed));
  const auto n = static_cast<long>(count);
  for (long i = 0; i < n; ++i) {
    const float v =
        Particle_RandomRange(static_cast<float>(min), static_cast<float>(max), static_cast<int32_t>(distribution));
    std::printf("%.9g\n", static_cast<double>(v));
  }
  return 0;
}
