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

// The remainder of a whole number below 2^31 either way by a constant, by two
// multiplies with the divisor's inverse (ModInverse) instead of a division:
// exact for every 32-bit dividend and divisor. Its sign is the dividend's, as %.
inline uint64_t ModInverse(int32_t divisor) {
  return ~uint64_t{0} / (divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor)) + 1;
}
inline int32_t ModByInverse(int32_t a, int32_t divisor, uint64_t inverse) {
  const uint32_t d = divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
  const uint32_t n = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const auto r = static_cast<int32_t>(static_cast<unsigned __int128>(inverse * n) * d >> 64);
  return a < 0 ? -r : r;
}

// The inverse RealModByInverse takes for a constant divisor: a whole number
// from 2 to 2^31 - 1 either way; 0 for any other (RealMod's then).
inline uint64_t RealModInverse(double k) {
  if (k != std::trunc(k) || !(std::fabs(k) >= 2.0 && std::fabs(k) < 2147483648.0)) return 0;
  return ModInverse(static_cast<int32_t>(k));
}
// RealMod(a, divisor), a whole a below 2^31 either way by the inverse.
inline double RealModByInverse(double a, int32_t divisor, uint64_t inverse) {
  if (a > -2147483648.0 && a < 2147483648.0) {
    const auto ia = static_cast<int32_t>(a);
    if (static_cast<double>(ia) == a) {
      const int32_t r = ModByInverse(ia, divisor, inverse);
      return r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
    }
  }
  return RealMod(a, divisor);
}
