// The particle built-ins driven by random programs with hostile arguments (the
// programs of fuzz/ParticleFuzz.cpp): nothing crashes (the sanitizers watch),
// and what the tables hold stays bounded by the calls made and the limit.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/ParticleProgram.h"
#include "Base/Flags.h"
#include "Particle/Particle.h"
#include "Runner/ProcessState.h"
#include "Runner/StartUp.h"
#include "TestUtil.h"

namespace {

// A fresh process with the modules installed, as the executables start.
void FreshRunner(int32_t particle_limit) {
  Runner_ResetProcessState();
  Runner_InstallModules();
  Flags_Process().particle_limit = particle_limit;
}

// Fails the test when a table holds more than `calls` calls can have made.
void ExpectBounded(size_t calls, const std::string& what) {
  const auto made = static_cast<int32_t>(calls);
  const int32_t limit = Particles_Limit();
  // Effects add their two systems and 35 types once.
  EXPECT_LE(ParticleSystem_Count(), made + 2) << what;
  EXPECT_LE(ParticleType_Count(), made + 35) << what;
  EXPECT_LE(Particles_LiveTotal(), limit) << what;
  for (int32_t s = 0; s < ParticleSystem_Count(); ++s) {
    const ParticleSystem* ps = ParticleSystem_Data(s);
    if (!ps) continue;
    EXPECT_LE(Particles_Count(s), limit) << what << ", system " << s;
    EXPECT_LE(ps->particles.capacity(), 2 * static_cast<size_t>(limit) + 200) << what << ", system " << s;
    const size_t regions = ps->emitters.size() + ps->attractors.size() + ps->destroyers.size() +
                           ps->deflectors.size() + ps->changers.size();
    EXPECT_LE(regions, calls) << what << ", system " << s;
  }
}

TEST(ParticleFuzz, RandomProgramsStayWithinTheirBounds) {
  constexpr size_t kCalls = 40;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    FreshRunner(3000);
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(200);
    // Mostly the palette and small numbers, sometimes NaN, infinities or raw doubles.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? 200 + random() % 5 : random());
    ParticleProgram program(bytes.data(), bytes.size());
    ASSERT_TRUE(program.Complete());
    const size_t calls = program.Run(kCalls);
    ExpectBounded(calls, "seed " + std::to_string(seed));
    if (HasFailure()) break;
  }
}

// The committed corpus, at the default limit: a type that spawns its own kind
// on every step fills its system to the limit and no further.
TEST(ParticleFuzz, TheCommittedCorpusRuns) {
  const std::string folder = testutil::SourceDir() + "/fuzz/corpus/particles";
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr) << folder;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    FreshRunner(0);
    const std::string bytes = testutil::ReadFile(folder + "/" + name);
    ParticleProgram program(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const size_t calls = program.Run(1000);
    EXPECT_GT(calls, 0u) << name;
    ExpectBounded(calls, name);
    if (name == "self_spawn") {
      EXPECT_EQ(Particles_Limit(), kParticleDefaultLimit);
      EXPECT_EQ(Particles_Count(0), Particles_Limit()) << name;
    }
    if (name == "effects") {
      EXPECT_TRUE(Particle_EffectHooksInstalled());
      EXPECT_EQ(ParticleType_Count(), 35) << "the effects made their types";
    }
  }
}

}  // namespace
