// The viewer's picture worked out in the test from the rules of its arithmetic, apart from
// the program's code: every value a single-precision float; each component of a product,
// a*b - c*d or a*b + c*d, formed exactly, rounded once to a 64-bit significand (to nearest, ties
// to even, as the x87 keeps it in extended precision) and once more to single precision when it
// is stored; each sum a float addition; the steps (|min| + |max|) / 640 and / 480 with 64-bit
// intermediates, rounded to single precision once. The roundings are done on integers, so the
// reference is the same on any host, with an x87 or without.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#if FLT_EVAL_METHOD != 0
#error "the reference's float additions must round to single precision"
#endif

namespace test {
namespace reference {

__extension__ using Wide = unsigned __int128;

inline int bit_length(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// A binary number (-1)^negative * (magnitude + f) * 2^exponent, where f, a fraction of the last
// unit strictly between 0 and 1, is there only when `inexact`: an exact result as it is kept
// until it is rounded.
struct Number {
  bool negative = false;
  Wide magnitude = 0;
  int exponent = 0;
  bool inexact = false;
};

// A finite float, exactly.
inline Number of_float(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  if (biased == 0xFF) std::abort();  // the picture's values are finite
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const bool negative = (bits >> 31) != 0;
  if (biased == 0) return {negative, fraction, -149};  // a subnormal or zero
  return {negative, fraction | 0x800000u, static_cast<int>(biased) - 150};
}

inline Number product(const Number& a, const Number& b) {
  return {a.negative != b.negative, a.magnitude * b.magnitude, a.exponent + b.exponent};
}

// a + b for exact a and b: exact, or exact to well below the 64th significant bit with the rest
// kept as `inexact`. Both are brought to 126 significant bits; the smaller one's bits that fall
// below the larger one's last are what `inexact` stands for.
inline Number sum(Number a, Number b) {
  if (a.magnitude == 0 && b.magnitude == 0) return {a.negative && b.negative, 0, 0};
  if (a.magnitude == 0) return b;
  if (b.magnitude == 0) return a;
  for (Number* x : {&a, &b}) {
    const int shift = 126 - bit_length(x->magnitude);
    x->magnitude <<= shift;
    x->exponent -= shift;
  }
  if (b.exponent > a.exponent || (b.exponent == a.exponent && b.magnitude > a.magnitude)) {
    std::swap(a, b);
  }
  const int distance = a.exponent - b.exponent;
  Wide aligned = 0;
  bool inexact = b.magnitude != 0;
  if (distance < 126) {
    aligned = b.magnitude >> distance;
    inexact = distance > 0 && (b.magnitude & ((Wide{1} << distance) - 1)) != 0;
  }
  Number result{a.negative, 0, a.exponent, inexact};
  if (a.negative == b.negative) {
    result.magnitude = a.magnitude + aligned;
  } else {
    // a - (aligned + f) = (a - aligned - 1) + (1 - f)
    result.magnitude = a.magnitude - aligned - (inexact ? 1 : 0);
    if (result.magnitude == 0 && !inexact) result.negative = false;  // x - x is +0
  }
  return result;
}

// The number rounded to nearest, ties to even, to at most `bits` significant bits and to a
// multiple of 2^lowest.
inline Number rounded(const Number& x, int bits, int lowest = INT_MIN / 2) {
  const int length = bit_length(x.magnitude);
  const int cut = std::max(length - bits, lowest - x.exponent);
  if (cut <= 0) {
    if (x.inexact) std::abort();  // sum() keeps far more bits than it is rounded to
    return x;
  }
  if (cut > length) return {x.negative, 0, lowest};  // below half a unit
  Wide kept = x.magnitude >> cut;
  const Wide rest = x.magnitude & ((Wide{1} << cut) - 1);
  const Wide half = Wide{1} << (cut - 1);
  if (rest > half || (rest == half && (x.inexact || (kept & 1) != 0))) ++kept;
  Number result{x.negative, kept, x.exponent + cut};
  if (bit_length(kept) > bits) {  // carried into a new leading bit: the last bit is 0
    result.magnitude >>= 1;
    ++result.exponent;
  }
  return result;
}

// Rounded to single precision (subnormals and overflow to infinity included), as its bits: a
// 24-bit significand with its leading 1 implied and the exponent biased by 127 (150 for the
// significand as an integer), or below 2^-126 a subnormal's 23 bits at exponent 0.
inline float to_float(const Number& x) {
  const Number single = rounded(x, 24, -149);
  auto magnitude = static_cast<std::uint32_t>(single.magnitude);
  int exponent = single.exponent;
  std::uint32_t bits = 0;
  if (magnitude != 0) {
    const int shift = std::min(24 - bit_length(magnitude), exponent + 149);
    magnitude <<= shift;
    exponent -= shift;
    if (magnitude < 0x800000u) {
      bits = magnitude;  // a subnormal: exponent is -149
    } else if (exponent + 150 >= 255) {
      bits = 0x7F800000u;  // beyond the largest float: infinity
    } else {
      bits = static_cast<std::uint32_t>(exponent + 150) << 23 | (magnitude & 0x7FFFFFu);
    }
  }
  return std::bit_cast<float>(bits | (single.negative ? 0x80000000u : 0u));
}

// A component of a product: a*b + c*d, or a*b - c*d with `difference`, through a 64-bit
// intermediate.
inline float component(float a, float b, float c, float d, bool difference) {
  Number cd = product(of_float(c), of_float(d));
  if (difference) cd.negative = !cd.negative;
  return to_float(rounded(sum(product(of_float(a), of_float(b)), cd), 64));
}

// (|low| + |high|) / divisions, the sum and the quotient each rounded to 64 bits.
inline float step(float low, float high, unsigned divisions) {
  Number low_part = of_float(low), high_part = of_float(high);
  low_part.negative = high_part.negative = false;
  const Number total = rounded(sum(low_part, high_part), 64);
  if (total.magnitude == 0) return 0.0f;
  const int shift = 126 - bit_length(total.magnitude);
  const Wide numerator = total.magnitude << shift;
  const Number quotient{false, numerator / divisions, total.exponent - shift,
                        numerator % divisions != 0};
  return to_float(rounded(quotient, 64));
}

}  // namespace reference

// The count of the point c = (re, im): the index of the first z_k (z_0 = c,
// z_(k+1) = z_k * z_k + c) with a component beyond +-2.21 (the float 400D70A4h; the bound itself
// is inside), or `iterations` (the viewer's 128) when z_0 to z_(iterations - 1) all lie inside.
inline int escape_count(float re, float im, int iterations = 128) {
  const float limit = std::bit_cast<float>(std::uint32_t{0x400D70A4});
  float z_re = re, z_im = im;
  int count = 0;
  for (;;) {
    if (z_re > limit || z_re < -limit || z_im > limit || z_im < -limit) break;
    const float square_re = reference::component(z_re, z_re, z_im, z_im, true);
    const float square_im = reference::component(z_re, z_im, z_im, z_re, false);
    z_re = square_re + re;
    z_im = square_im + im;
    if (count == iterations) break;
    ++count;
  }
  return count;
}

// The colour codes (count mod 16, counts at most `iterations`) of `rows` rows of 640 points, row by
// row: the point of column x has the real part re_min plus x single-precision additions of
// column_step, the point of row y the imaginary part im_min plus y additions of row_step.
inline std::vector<int> colours_by_steps(float re_min, float column_step, float im_min,
                                         float row_step, int rows = 480, int iterations = 128) {
  std::vector<int> colours;
  colours.reserve(static_cast<std::size_t>(640 * rows));
  float im = im_min;
  for (int y = 0; y < rows; ++y) {
    float re = re_min;
    for (int x = 0; x < 640; ++x) {
      colours.push_back(escape_count(re, im, iterations) % 16);
      re += column_step;
    }
    im += row_step;
  }
  return colours;
}

// The viewer's picture of the window: every pixel's colour code, row by row, with the steps
// (|re_min| + |re_max|) / 640 and (|im_min| + |im_max|) / 480.
inline std::vector<int> mandelbrot_colours(float re_min, float re_max, float im_min, float im_max) {
  return colours_by_steps(re_min, reference::step(re_min, re_max, 640), im_min,
                          reference::step(im_min, im_max, 480));
}

}  // namespace test
