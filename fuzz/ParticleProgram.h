// Bytes read as a program of calls to the particle built-ins, with arguments
// that scripts can pass but seldom do: numbers out of range, NaN, infinities,
// negative and huge counts, strings. Shared by the fuzz target and its gtest.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Code/Function.h"
#include "Code/Value.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Particle.h"

class ParticleProgram {
 public:
  ParticleProgram(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Runs at most max_calls calls; returns how many ran.
  size_t Run(size_t max_calls) {
    size_t count = 0;
    const BuiltinEntry* rows = ParticleFunctions_Table(&count);
    if (!rows || count == 0) return 0;
    size_t calls = 0;
    while (calls < max_calls && at_ < size_) {
      const BuiltinEntry& row = rows[Byte() % count];
      const int32_t argc = row.argument_count < 0 ? Byte() % 8 : row.argument_count;
      std::vector<GameValue> args(static_cast<size_t>(argc));
      for (GameValue& v : args) v = Argument();
      GameValue result = Value_Real(0);
      row.routine(result, nullptr, nullptr, argc, args.data());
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
};
