// What the particle tests share: a fixed seed, the runner's log captured, and
// the particle built-ins registered and callable by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/Random.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Particle.h"
#include "Particle/Particle.h"

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    Error_State().dialog_enabled = false;
    Random_SetSeed(12345);
  }
  void TearDown() override {
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }

  // Calls a particle built-in by name with real arguments; returns its real.
  double Call(const char* name, const std::vector<double>& args) {
    if (!registered_) {
      InitParticleFunctions();
      registered_ = true;
    }
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
      ADD_FAILURE() << "no built-in " << name;
      return -12345;
    }
    std::vector<GameValue> values;
    for (double d : args) values.push_back(Value_Real(d));
    std::vector<GameValue*> pointers;
    for (GameValue& v : values) pointers.push_back(&v);
    GameValue result = Value_Real(-12345);
    Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(values.size()), pointers.data());
    const double out = result.Real();
    Value_Free(&result);
    return out;
  }

  // A system with one type whose particles stand still for `life` steps.
  void MakeStill(int32_t life) {
    system_ = ParticleSystem_Create();
    type_ = ParticleType_Create();
    ParticleType_Life(type_, life, life);
  }
  const std::vector<Particle>& Live() { return ParticleSystem_Data(system_)->particles; }

  std::string log_;
  bool registered_ = false;
  int32_t system_ = -1;
  int32_t type_ = -1;
};
