// Bytes read as a program of calls to the particle built-ins, with arguments
// that scripts can pass but seldom do: numbers out of range, NaN, infinities,
// negative and huge counts, strings. Shared by the fuzz target and its gtest.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Particle.h"

class ParticleProgram {
 public:
  // The family's 82 names in its registration order: a call's first byte
  // modulo 82 picks one (fuzz/make_corpus.py writes programs by this list).
  static constexpr const char* kNames[] = {
    "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
    "part_type_sprite", "part_type_size", "part_type_scale", "part_type_life", "part_type_step",
    "part_type_death", "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity",
    "part_type_color_mix", "part_type_color_rgb", "part_type_color_hsv", "part_type_color1", "part_type_color2",
    "part_type_color3", "part_type_color", "part_type_alpha1", "part_type_alpha2", "part_type_alpha3",
    "part_type_alpha", "part_type_blend", "part_system_create", "part_system_destroy", "part_system_exists",
    "part_system_clear", "part_system_draw_order", "part_system_depth", "part_system_position",
    "part_system_automatic_update", "part_system_automatic_draw", "part_system_update", "part_system_drawit",
    "part_particles_create", "part_particles_create_color", "part_particles_clear", "part_particles_count",
    "part_emitter_create", "part_emitter_destroy", "part_emitter_destroy_all", "part_emitter_exists",
    "part_emitter_clear", "part_emitter_region", "part_emitter_burst", "part_emitter_stream",
    "part_attractor_create", "part_attractor_destroy", "part_attractor_destroy_all", "part_attractor_exists",
    "part_attractor_clear", "part_attractor_position", "part_attractor_force", "part_destroyer_create",
    "part_destroyer_destroy", "part_destroyer_destroy_all", "part_destroyer_exists", "part_destroyer_clear",
    "part_destroyer_region", "part_deflector_create", "part_deflector_destroy", "part_deflector_destroy_all",
    "part_deflector_exists", "part_deflector_clear", "part_deflector_region", "part_deflector_kind",
    "part_deflector_friction", "part_changer_create", "part_changer_destroy", "part_changer_destroy_all",
    "part_changer_exists", "part_changer_clear", "part_changer_region", "part_changer_kind",
    "part_changer_types", "effect_create_below", "effect_create_above", "effect_clear",
  };
  static constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

  // Registers the family when it is not registered yet.
  ParticleProgram(const uint8_t* data, size_t size) : data_(data), size_(size) {
    int32_t id = -1;
    if (!Function_Find(kNames[0], &id)) InitParticleFunctions();
    for (size_t i = 0; i < kNameCount; ++i) {
      ids_[i] = -1;
      Function_Find(kNames[i], &ids_[i]);
    }
  }

  // Whether every name is registered.
  bool Complete() const {
    for (int32_t id : ids_)
      if (id < 0) return false;
    return true;
  }

  // Runs at most max_calls calls; returns how many ran.
  size_t Run(size_t max_calls) {
    size_t calls = 0;
    while (calls < max_calls && at_ < size_) {
      const FunctionEntry* row = Function_Entry(ids_[Byte() % kNameCount]);
      if (!row) return calls;  // a name the family did not register
      const int32_t argc = row->argument_count < 0 ? Byte() % 8 : row->argument_count;
      std::vector<GameValue> args(static_cast<size_t>(argc));
      for (GameValue& v : args) v = Argument();
      GameValue result = Value_Real(0);
      row->routine(result, nullptr, nullptr, argc, args.data());
      Value_Free(&result);
      for (GameValue& v : args) Value_Free(&v);
      ++calls;
    }
    return calls;
  }

 private:
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  GameValue Argument() {
    const uint8_t pick = Byte();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Ids near the tables' ends, halves that round to even, the edges of
    // int32 and of the shape and kind ranges, and counts far beyond any use.
    static constexpr double kPalette[] = {0,    1,   -1,   2,     3,     0.5,   1.5,    -0.5, 13, 14,  11,
                                          12,   35,  100,  -100,  1e9,   -1e9,  2147483647.0, 2147483648.0,
                                          -2147483649.0, 1e300, -1e300, 100000, 270,  360,  0.49};
    constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];
    if (pick < kPaletteSize) return Value_Real(kPalette[pick]);
    switch (pick) {
      case 200: return Value_Real(kNaN);
      case 201: return Value_Real(kInf);
      case 202: return Value_Real(-kInf);
      case 203: return Value_String("12");  // a string reads as 0
      case 204: {
        double d = 0;
        uint8_t bytes[8] = {};
        for (uint8_t& b : bytes) b = Byte();
        std::memcpy(&d, bytes, sizeof d);
        return Value_Real(d);
      }
      default: break;
    }
    // Small integers and fractions, the most common script arguments.
    return Value_Real(pick < 128 ? static_cast<double>(pick) - 64 : (static_cast<double>(pick) - 128) / 8);
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  int32_t ids_[kNameCount];
};
