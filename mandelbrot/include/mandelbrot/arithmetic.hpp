// The renderer's arithmetic: single-precision complex numbers whose product components are each
// formed with one 64-bit-significand intermediate, as the x87 forms them, and rounded to single
// precision once.
//
// Two implementations give the same bits:
//
//   Portable  double arithmetic only. The products of two floats are exact in double (24 + 24
//             significant bits <= 53), so is the error of their rounded sum (two-sum), and the
//             pair (sum, error) carries everything the x87 would have kept; see
//             round_through_extended.
//   X87       long double, where it is the x87's 80-bit extended format (checked at compile
//             time; MANDELBROT_HAVE_X87 says whether it exists). The products of two floats are
//             exact in it, their sum or difference is rounded to 64 bits, and the store to float
//             rounds once more.
//
// Exact, the one the renderer uses, is Portable on every host: it is about twice as fast as
// X87 on x86-64, where moving values between SSE and x87 registers dominates. Where X87 exists
// the tests check Portable against it.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "mandelbrot/extended.hpp"

#if FLT_EVAL_METHOD != 0
#error "float and double operations must round to their own precision (on x86, use SSE2 math)"
#endif
#ifdef __FAST_MATH__
#error "the renderer depends on IEEE rounding and subnormals; do not build it with -ffast-math"
#endif

namespace mandelbrot {

// std::bit_cast, or the compiler's builtin where the standard library has none (Emscripten's
// libc++ of version 3.1).
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24);
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53);

// A complex number: a pair of single-precision floats, real part first.
struct Complex {
  float re = 0;
  float im = 0;
  friend bool operator==(const Complex&, const Complex&) = default;
};

// The sum: each component rounded to single precision.
constexpr Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }

// RN24(RN64(p + q)): the exact sum p + q rounded to a 64-bit significand (to nearest, ties to
// even, as the x87 adds), then to single precision (to nearest, ties to even, subnormals and
// overflow included, as the x87 stores). p and q must be products of two floats (exact in
// double), or zero: their sum is then 0 or at least 2^-298 in magnitude, far from double's
// subnormals, and at most 2^257, far from its overflow.
//
// Why it is right. Let v = p + q exactly, s = RN53(v) and e = v - s, which two-sum gives exactly,
// and t = RN64(v). Rounding to single precision decides by the position of its argument among
// its boundaries: the midpoints between adjacent floats (subnormal ones included) and the
// overflow threshold 2^128 - 2^103. Every boundary is a number of at most 25 significant bits
// whose exponent lies far inside double's range, so it is a double whose last significand bit
// is 0: an "even" double.
//  - e = 0: t = v = s, and the answer is float(s).
//  - e != 0: v lies strictly between s and its double neighbour s' on e's side, no further from
//    s than halfway; s is a 64-bit number, so t lies in the same closed half interval: t = s
//    when |e| is at most half a 64-bit unit of s on e's side (ties go to s, whose 64-bit
//    significand ends in eleven zeros, so it is even), and t is strictly between s and s'
//    otherwise. No boundary lies strictly between s and s'.
//     - s odd: s is no boundary, so t is on the same side of every boundary as s, and the answer
//       is float(s).
//     - s even and t = s: float(s).
//     - s even and t != s: t is on e's side of s, and so is the odd double s'; no boundary lies
//       between them or at s', so the answer is float(s').
// Half a 64-bit unit of s is 2^(E-64) for s in [2^E, 2^(E+1)), or 2^(E-65) when |s| = 2^E and
// e points towards zero, where the binade below has the finer spacing.
inline float round_through_extended(double p, double q) noexcept {
  const double s = p + q;
  const double p_part = s - q;
  const double q_part = s - p_part;
  const double e = (p - p_part) + (q - q_part);
  if (e == 0) return static_cast<float>(s);

  constexpr std::uint64_t SIGN = std::uint64_t{1} << 63;
  constexpr std::uint64_t EXPONENT = std::uint64_t{0x7FF} << 52;
  constexpr std::uint64_t FRACTION = (std::uint64_t{1} << 52) - 1;
  constexpr std::uint64_t UNIT_EXPONENT = std::uint64_t{1} << 52;
  auto bits = bit_cast<std::uint64_t>(s);
  if ((bits & EXPONENT) == EXPONENT) return static_cast<float>(s);  // infinity or NaN
  if ((bits & 1) == 0) {
    const bool towards_zero = std::signbit(e) != std::signbit(s);
    std::uint64_t half_unit = (bits & EXPONENT) - 64 * UNIT_EXPONENT;
    if (towards_zero && (bits & FRACTION) == 0) half_unit -= UNIT_EXPONENT;
    if ((bit_cast<std::uint64_t>(e) & ~SIGN) > half_unit) {
      bits = towards_zero ? bits - 1 : bits + 1;
    }
  }
  return static_cast<float>(bit_cast<double>(bits));
}

// The arithmetic with doubles only, on any host with IEEE single and double precision.
struct Portable {
  // RN24(RN64(a*b + c*d)) and RN24(RN64(a*b - c*d)).
  static float product_sum(float a, float b, float c, float d) noexcept {
    return round_through_extended(static_cast<double>(a) * b, static_cast<double>(c) * d);
  }
  static float product_difference(float a, float b, float c, float d) noexcept {
    return round_through_extended(static_cast<double>(a) * b, -(static_cast<double>(c) * d));
  }
  // (|low| + |high|) / divisions with 64-bit intermediates, rounded to single precision.
  static float step(float low, float high, std::uint32_t divisions) {
    if (!std::isfinite(low) || !std::isfinite(high)) {
      return static_cast<float>((std::fabs(static_cast<double>(low)) + std::fabs(high)) /
                                divisions);
    }
    return ((abs(Extended::from_float(low)) + abs(Extended::from_float(high))) / divisions)
        .to_float();
  }
};

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define MANDELBROT_HAVE_X87 1
// The arithmetic of the x87's extended format, through long double.
struct X87 {
  static_assert(std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384);
  static float product_sum(float a, float b, float c, float d) noexcept {
    return static_cast<float>(static_cast<long double>(a) * b + static_cast<long double>(c) * d);
  }
  static float product_difference(float a, float b, float c, float d) noexcept {
    return static_cast<float>(static_cast<long double>(a) * b - static_cast<long double>(c) * d);
  }
  static float step(float low, float high, std::uint32_t divisions) {
    return static_cast<float>(
        (std::fabs(static_cast<long double>(low)) + std::fabs(static_cast<long double>(high))) /
        divisions);
  }
};
#else
#define MANDELBROT_HAVE_X87 0
#endif

using Exact = Portable;

// The product: real part a.re*b.re - a.im*b.im, imaginary part a.re*b.im + a.im*b.re.
template <class Arithmetic = Exact>
Complex multiply(Complex a, Complex b) noexcept {
  return {Arithmetic::product_difference(a.re, b.re, a.im, b.im),
          Arithmetic::product_sum(a.re, b.im, a.im, b.re)};
}

// multiply(z, z), with the imaginary part worked out directly: x*y + y*x = 2xy is exact in the
// 64-bit intermediate and in double alike, so either rounds it once, to single precision.
template <class Arithmetic = Exact>
Complex square(Complex z) noexcept {
  return {Arithmetic::product_difference(z.re, z.re, z.im, z.im),
          static_cast<float>(2.0 * (static_cast<double>(z.re) * z.im))};
}

}  // namespace mandelbrot
