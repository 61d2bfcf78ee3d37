// The remainder of two reals as fmod gives it, shared by both executors.
#pragma once

#include <cmath>
#include <cstdint>

// fmod, without the library call when both are whole numbers below 2^53 (where
// the integer remainder is the same value exactly).
inline double RealMod(double a, double b) {
  constexpr double kExact = 9007199254740992.0;
  if (std::fabs(a) < kExact && std::fabs(b) < kExact) {
    const auto ia = static_cast<int64_t>(a);
    const auto ib = static_cast<int64_t>(b);
    if (static_cast<double>(ia) == a && static_cast<double>(ib) == b && ib != 0) {
      // A 32-bit division where both fit (a positive divisor cannot overflow it).
      const int64_t r = ia >= INT32_MIN && ia <= INT32_MAX && ib > 0 && ib <= INT32_MAX
                            ? static_cast<int32_t>(ia) % static_cast<int32_t>(ib)
                            : ia % ib;
      return r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
    }
  }
  return std::fmod(a, b);
}
