// The renderer's arithmetic: product components through a 64-bit-significand intermediate,
// rounded to single precision once, and the window steps.
//
// The expected values of the constructed cases were worked out with exact rational arithmetic:
// the exact value a*b +- c*d, rounded to 64 significant bits (to nearest, ties to even), then to
// single precision (subnormals and overflow included). Each case sits where that differs from
// rounding through a 53-bit intermediate (double arithmetic) or from rounding the exact value
// once, as the case's name says. Where long double is the x87 format, every case is also run
// through it; the software model Extended is a third, integer-only computation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "mandelbrot/arithmetic.hpp"
#include "mandelbrot/extended.hpp"
#include "support/float_bits.hpp"
#include "support/mandelbrot_reference.hpp"

namespace {

using mandelbrot::Complex;
using mandelbrot::Extended;
using mandelbrot::Portable;
using test::from_bits;
using test::to_bits;

// Same value, bit for bit, or both NaN (whose payload the formats choose differently).
::testing::AssertionResult same_float(float expected, float actual) {
  if ((std::isnan(expected) && std::isnan(actual)) || to_bits(expected) == to_bits(actual)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hexfloat << "expected " << expected << " (" << std::hex << to_bits(expected)
         << "), got " << std::hexfloat << actual << " (" << std::hex << to_bits(actual) << ")";
}

enum Operation { SUM, DIFFERENCE };

// a*b + c*d or a*b - c*d through the software model of the x87.
float through_model(float a, float b, float c, float d, Operation operation) {
  const Extended ab = Extended::from_float(a) * Extended::from_float(b);
  const Extended cd = Extended::from_float(c) * Extended::from_float(d);
  return (operation == SUM ? ab + cd : ab - cd).to_float();
}

template <class Arithmetic>
float through(float a, float b, float c, float d, Operation operation) {
  return operation == SUM ? Arithmetic::product_sum(a, b, c, d)
                          : Arithmetic::product_difference(a, b, c, d);
}

struct ProductCase {
  const char* name;
  std::uint32_t operands[4];  // a, b, c, d
  Operation operation;
  std::uint32_t expected;
};

// Midpoints used: m1 = 16777221 * 2^-24 (its even neighbour below, 3F800002h), written as
// 3EAAAAAEh * 3; m2 = 16777227 * 2^-27 (its even neighbour above, 3E000006h), as 3D2AAAB2h * 3.
// "Onto a midpoint at 53 bits": a double intermediate rounds onto the midpoint and the tie then
// goes to even, while the 64-bit one keeps the side. "Onto a midpoint at 64 bits": the 64-bit
// intermediate itself lands on the midpoint, so the result is the even neighbour, not the one
// a single rounding of the exact value would give.
constexpr ProductCase PRODUCT_CASES[] = {
    {"difference: onto a midpoint at 53 bits, above it at 64",
     {0x3EAAAAAE, 0x40400000, 0xA1400000, 0x3F800000},
     DIFFERENCE,
     0x3F800003},
    {"difference: onto a midpoint at 53 bits, below it at 64",
     {0x3D2AAAB2, 0x40400000, 0x1FC00000, 0x3F800000},
     DIFFERENCE,
     0x3E000005},
    {"sum: onto a midpoint at 53 bits, above it at 64",
     {0x3EAAAAAE, 0x40400000, 0x21600000, 0x3F800000},
     SUM,
     0x3F800003},
    {"sum: onto a midpoint at 53 bits, below it at 64",
     {0x3D2AAAB2, 0x40400000, 0x9FE00000, 0x3F800000},
     SUM,
     0x3E000005},
    {"difference: onto a midpoint at 64 bits from above",
     {0x3EAAAAAE, 0x40400000, 0x9E800000, 0x3F400000},
     DIFFERENCE,
     0x3F800002},
    {"difference: onto a midpoint at 64 bits from below",
     {0x3D2AAAB2, 0x40400000, 0x1BC00000, 0x40A00000},
     DIFFERENCE,
     0x3E000006},
    {"sum: onto a midpoint at 64 bits from above",
     {0x3EAAAAAE, 0x40400000, 0x1D400000, 0x40A00000},
     SUM,
     0x3F800002},
    {"sum: onto a midpoint at 64 bits from below",
     {0x3D2AAAB2, 0x40400000, 0x9BC00000, 0x40A00000},
     SUM,
     0x3E000006},
    {"difference: a 64-bit tie above a midpoint goes to the midpoint",
     {0x3EAAAAAE, 0x40400000, 0x9F800000, 0x3F800000},
     DIFFERENCE,
     0x3F800002},
    {"difference: a 64-bit tie below a midpoint goes to the midpoint",
     {0x3D2AAAB2, 0x40400000, 0x1E000000, 0x3F800000},
     DIFFERENCE,
     0x3E000006},
    {"sum: just over a 64-bit tie above a midpoint",
     {0x3EAAAAAE, 0x40400000, 0x1E500000, 0x40A00000},
     SUM,
     0x3F800003},
    {"difference: just over a 64-bit tie below a midpoint",
     {0x3D2AAAB2, 0x40400000, 0x1CD00000, 0x40A00000},
     DIFFERENCE,
     0x3E000005},
    // The double next to the exact value is odd and its neighbour is the midpoint: the result
    // keeps the side, however the intermediate is rounded.
    {"difference: just below a midpoint, the double under it odd",
     {0x3D2AAAB2, 0x40400000, 0x23F80000, 0x3F800000},
     DIFFERENCE,
     0x3E000005},
    {"sum: just above a midpoint, the double over it odd",
     {0x3EAAAAAE, 0x40400000, 0x25780000, 0x3F800000},
     SUM,
     0x3F800003},
    {"negative difference: onto a midpoint at 53 bits, below it at 64",
     {0xBEAAAAAE, 0x40400000, 0x21400000, 0x3F800000},
     DIFFERENCE,
     0xBF800003},
    {"negative sum: onto a midpoint at 64 bits from below",
     {0x3EAAAAAE, 0xC0400000, 0x1D400000, 0xC0A00000},
     SUM,
     0xBF800002},
    {"negative operands: onto a midpoint at 53 bits, below it at 64",
     {0xBD2AAAB2, 0xC0400000, 0x1FC00000, 0xBF800000},
     SUM,
     0x3E000005},
    // Subnormal results: 3 * 2^-150 lies between 2^-149 and 2^-148; 2^-150 between 0 and 2^-149.
    {"subnormal: onto the midpoint 3 * 2^-150 at 53 bits, below it at 64",
     {0x1A400000, 0x1A800000, 0x0B000000, 0x0B000000},
     DIFFERENCE,
     0x00000001},
    {"subnormal: onto the midpoint 3 * 2^-150 at 64 bits from above",
     {0x1A400000, 0x1A800000, 0x88800000, 0x0A000000},
     DIFFERENCE,
     0x00000002},
    {"subnormal: onto 2^-150 at 53 bits, above it at 64",
     {0x1A000000, 0x1A000000, 0x0A800000, 0x0A800000},
     SUM,
     0x00000001},
    {"subnormal: onto 2^-150 at 64 bits from above",
     {0x1A000000, 0x1A000000, 0x09800000, 0x09800000},
     SUM,
     0x00000000},
    {"subnormal: just below 2^-150, in the finer spacing under a power of two",
     {0x1A000000, 0x1A000000, 0x0A400000, 0x09800000},
     DIFFERENCE,
     0x00000000},
    {"subnormal: an exact subnormal",
     {0x00000001, 0x3FC00000, 0x00000000, 0x00000000},
     SUM,
     0x00000002},
    // 2^128 - 2^103, halfway between the largest float and 2^128, is 18631 * 1801 * 2^103.
    {"overflow: onto 2^128 - 2^103 at 53 bits, below it at 64",
     {0x60918E00, 0x5E612000, 0x51000000, 0x51000000},
     DIFFERENCE,
     0x7F7FFFFF},
    {"overflow: onto 2^128 - 2^103 at 64 bits from below",
     {0x60918E00, 0x5E612000, 0x4E800000, 0x4E800000},
     DIFFERENCE,
     0x7F800000},
    {"overflow: just above 2^128 - 2^103",
     {0x60918E00, 0x5E612000, 0x4E800000, 0x4E800000},
     SUM,
     0x7F800000},
    {"overflow: negative, onto -(2^128 - 2^103) at 53 bits, inside at 64",
     {0xE0918E00, 0x5E612000, 0x51000000, 0x51000000},
     SUM,
     0xFF7FFFFF},
    // Squares x*x - y*y, the renderer's real part.
    {"square: onto a midpoint at 53 bits, below it at 64",
     {0x3F9B0157, 0x3F9B0157, 0x3A7326E9, 0x3A7326E9},
     DIFFERENCE,
     0x3FBBB537},
    {"square: onto a midpoint at 53 bits, above it at 64",
     {0x3FADAA5B, 0x3FADAA5B, 0x3A0693D3, 0x3A0693D3},
     DIFFERENCE,
     0x3FEB9F5F},
    {"square: onto a midpoint at 64 bits from below",
     {0x3F9F3F4B, 0x3F9F3F4B, 0x3A5FFFFF, 0x3A5FFFFF},
     DIFFERENCE,
     0x3FC61F58},
    {"square: onto a midpoint at 64 bits from above",
     {0x3F8E603A, 0x3F8E603A, 0x3A673F4B, 0x3A673F4B},
     DIFFERENCE,
     0x3F9E5DC2},
    {"square: a 64-bit tie below a midpoint goes to the midpoint",
     {0x3F8A186F, 0x3F8A186F, 0x3A840002, 0x3A840002},
     DIFFERENCE,
     0x3F94FCAC},
    // 0x1.1e4596p+0; through a 53-bit intermediate it would be 0x1.1e4598p+0.
    {"square: a = 3F876370h, b = 3CBBFFFEh",
     {0x3F876370, 0x3F876370, 0x3CBBFFFE, 0x3CBBFFFE},
     DIFFERENCE,
     0x3F8F22CB},
};

TEST(ProductComponents, ConstructedCasesRoundThroughA64BitIntermediate) {
  for (const ProductCase& c : PRODUCT_CASES) {
    SCOPED_TRACE(c.name);
    const float a = from_bits(c.operands[0]), b = from_bits(c.operands[1]);
    const float x = from_bits(c.operands[2]), y = from_bits(c.operands[3]);
    const float expected = from_bits(c.expected);
    EXPECT_TRUE(same_float(expected, through<Portable>(a, b, x, y, c.operation)));
    EXPECT_TRUE(same_float(expected, through_model(a, b, x, y, c.operation)));
    EXPECT_TRUE(
        same_float(expected, test::reference::component(a, b, x, y, c.operation == DIFFERENCE)))
        << "the tests' reference";
#if MANDELBROT_HAVE_X87
    EXPECT_TRUE(same_float(expected, through<mandelbrot::X87>(a, b, x, y, c.operation)));
#endif
    if (c.operation == DIFFERENCE && a == b && x == y) {
      EXPECT_TRUE(same_float(expected, mandelbrot::square<Portable>({a, x}).re));
    }
  }
}

// Zeros, infinities and NaNs follow IEEE rules, as on the x87.
TEST(ProductComponents, SpecialValues) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  constexpr float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float a, b, c, d;
    Operation operation;
    float expected;
  } const cases[] = {
      {"x*x - x*x is +0", 1.5f, 1.5f, 1.5f, 1.5f, DIFFERENCE, 0.0f},
      {"-0 - 0 is -0", -0.0f, 1.0f, 0.0f, 1.0f, DIFFERENCE, -0.0f},
      {"-0 + -0 is -0", -0.0f, 1.0f, 1.0f, -0.0f, SUM, -0.0f},
      {"a product underflowing to -0", -1e-30f, 1e-30f, 0.0f, 0.0f, SUM, -0.0f},
      {"infinity minus a finite value", INF, 1.0f, 1.0f, 1.0f, DIFFERENCE, INF},
      {"infinity minus infinity", INF, 1.0f, INF, 1.0f, DIFFERENCE, QUIET_NAN},
      {"infinity times zero", INF, 0.0f, 1.0f, 1.0f, SUM, QUIET_NAN},
      {"a NaN operand", QUIET_NAN, 1.0f, 1.0f, 1.0f, SUM, QUIET_NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_float(c.expected, through<Portable>(c.a, c.b, c.c, c.d, c.operation)));
#if MANDELBROT_HAVE_X87
    EXPECT_TRUE(same_float(c.expected, through<mandelbrot::X87>(c.a, c.b, c.c, c.d, c.operation)));
#endif
  }
}

// Random operands, half of them built so that a*b - c*d falls within a few 64-bit units of a
// single-precision midpoint, where the roundings differ.
class RandomOperands {
 public:
  explicit RandomOperands(std::uint64_t seed) : random_(seed) {}

  void next(float operands[4]) {
    for (int k = 0; k < 4; ++k) operands[k] = any_float();
    if (random_() % 2 == 0) return;
    // c*d := a*b - (a midpoint next to a*b) - a small offset.
    const double ab = static_cast<double>(operands[0]) * operands[1];
    const float near = static_cast<float>(ab);
    if (!std::isfinite(near) || near == 0 || operands[2] == 0 || !std::isfinite(operands[2])) {
      return;
    }
    const int e = std::ilogb(near);
    const double midpoint = near + std::ldexp(random_() % 2 ? 1.0 : -1.0, e - 24);
    const double offset = std::ldexp(static_cast<double>(static_cast<int>(random_() % 2001) - 1000),
                                     e - 64 - static_cast<int>(random_() % 6));
    const double d = (ab - midpoint - offset) / operands[2];
    if (std::fabs(d) <= std::numeric_limits<float>::max()) operands[3] = static_cast<float>(d);
  }

 private:
  float any_float() {
    const auto bits = static_cast<std::uint32_t>(random_());
    switch (random_() % 4) {
      case 0:  // any bit pattern: subnormals, huge values, infinities, NaNs
        return from_bits(bits);
      case 1:  // the renderer's range
        return std::ldexp(from_bits((bits & 0x807FFFFFu) | 0x3F800000u),
                          static_cast<int>(random_() % 12) - 10);
      default:
        return std::ldexp(from_bits((bits & 0x807FFFFFu) | 0x3F800000u),
                          static_cast<int>(random_() % 80) - 40);
    }
  }

  std::mt19937_64 random_;
};

// A double intermediate, to count how often the operands reach the cases that tell it apart.
float through_double(const float x[4], Operation operation) {
  const double ab = static_cast<double>(x[0]) * x[1], cd = static_cast<double>(x[2]) * x[3];
  return static_cast<float>(operation == SUM ? ab + cd : ab - cd);
}

// Compares the portable arithmetic with `reference` on `count` random operand sets; reports the
// first ten disagreements and returns how often a double intermediate would have differed.
template <typename Reference>
long compare_with(Reference reference, std::uint64_t seed, int count, bool finite_only) {
  RandomOperands operands(seed);
  int failures = 0;
  long double_differs = 0;
  for (int i = 0; i < count && failures < 10; ++i) {
    float x[4];
    operands.next(x);
    if (finite_only && !(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]) &&
                         std::isfinite(x[3]))) {
      continue;
    }
    for (const Operation operation : {SUM, DIFFERENCE}) {
      const float expected = reference(x, operation);
      const float actual = through<Portable>(x[0], x[1], x[2], x[3], operation);
      if (!same_float(expected, actual)) {
        ++failures;
        ADD_FAILURE() << std::hexfloat << x[0] << " " << x[1] << " " << x[2] << " " << x[3]
                      << (operation == SUM ? " sum" : " difference") << ": "
                      << same_float(expected, actual).message();
      }
      if (!same_float(expected, through_double(x, operation))) ++double_differs;
    }
  }
  return double_differs;
}

TEST(ProductComponents, RandomOperandsAgreeWithTheSoftwareModel) {
  // The model holds finite values only.
  const long double_differs = compare_with(
      [](const float* x, Operation operation) {
        return through_model(x[0], x[1], x[2], x[3], operation);
      },
      20240601, 500000, true);
  // The operands reach the cases that matter thousands of times.
  EXPECT_GT(double_differs, 1000);
}

TEST(ProductComponents, RandomOperandsAgreeWithTheTestsReference) {
  compare_with(
      [](const float* x, Operation operation) {
        return test::reference::component(x[0], x[1], x[2], x[3], operation == DIFFERENCE);
      },
      19700101, 500000, true);
}

#if MANDELBROT_HAVE_X87
TEST(ProductComponents, RandomOperandsAgreeWithTheX87) {
  compare_with(
      [](const float* x, Operation operation) {
        return through<mandelbrot::X87>(x[0], x[1], x[2], x[3], operation);
      },
      19800101, 5000000, false);
}
#endif

// The square's shortcut for the imaginary part gives the product's bits.
TEST(ComplexArithmetic, SquareIsTheProductWithItself) {
  RandomOperands operands(7);
  for (int i = 0; i < 200000; ++i) {
    float x[4];
    operands.next(x);
    const Complex z{x[0], x[2]};
    const Complex product = mandelbrot::multiply<Portable>(z, z);
    const Complex square = mandelbrot::square<Portable>(z);
    ASSERT_TRUE(same_float(product.re, square.re)) << std::hexfloat << z.re << " " << z.im;
    ASSERT_TRUE(same_float(product.im, square.im)) << std::hexfloat << z.re << " " << z.im;
  }
}

TEST(ComplexArithmetic, ProductAndSumComponents) {
  // (1 + 2i)(3 - 4i) = 11 + 2i; (0.5 + 0.25i) + (0.25 - 1i) = 0.75 - 0.75i.
  EXPECT_EQ((Complex{11, 2}), mandelbrot::multiply<Portable>({1, 2}, {3, -4}));
  EXPECT_EQ((Complex{0.75f, -0.75f}), (Complex{0.5f, 0.25f} + Complex{0.25f, -1}));
}

// ---- The software model ------------------------------------------------------------------------

TEST(ExtendedModel, HoldsEveryFloatExactly) {
  std::mt19937 random(3);
  for (int i = 0; i < 1000000; ++i) {
    const float value = from_bits(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(value)) continue;
    ASSERT_TRUE(same_float(value, Extended::from_float(value).to_float()));
  }
  for (const std::uint32_t bits : {0x00000000u, 0x80000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u,
                                   0x7F7FFFFFu, 0xFF7FFFFFu}) {
    EXPECT_TRUE(same_float(from_bits(bits), Extended::from_float(from_bits(bits)).to_float()));
  }
}

TEST(ExtendedModel, RoundsTo64Bits) {
  const Extended one = Extended::from_float(1.0f);
  // 1 + 2^-64 is a tie between 1 and 1 + 2^-63, to even: 1. 1 + 3 * 2^-65 rounds up, to
  // 1 + 2^-63, and subtracting 1 again shows the 64th bit: 2^-63.
  const Extended tie = one + Extended::from_float(0x1p-64f);
  EXPECT_TRUE(same_float(0.0f, (tie - one).to_float()));
  const Extended above = one + Extended::from_float(0x1.8p-64f);
  EXPECT_TRUE(same_float(0x1p-63f, (above - one).to_float()));
  // 1 - 2^-65 is a tie in the finer spacing under 1, to even: 1 - 2^-64 is odd, so 1.
  EXPECT_TRUE(same_float(0.0f, (one - Extended::from_float(0x1p-65f) - one).to_float()));
  // 1 - 3 * 2^-66 is nearer to 1 - 2^-64 than to 1 in that finer spacing.
  EXPECT_TRUE(same_float(-0x1p-64f, (one - Extended::from_float(0x1.8p-65f) - one).to_float()));
  // 1 - 2^-100: the subtrahend lies wholly below the 64 bits, the difference rounds to 1.
  EXPECT_TRUE(same_float(0.0f, (one - Extended::from_float(0x1p-100f) - one).to_float()));
  // 1/3 rounds up to AAAAAAAAAAAAAAABh * 2^-65; times 3 that is 1 + 2^-65, which rounds to 1.
  // (Truncating the quotient would leave 1 - 2^-64, and an unrounded product 2^-65 over 1.)
  const Extended third = one / 3;
  EXPECT_TRUE(same_float(0.0f, (third * Extended::from_float(3.0f) - one).to_float()));
  EXPECT_TRUE(same_float(1.0f / 3.0f, third.to_float()));
}

// Infinities and NaNs as IEEE single precision has them: for these operands every sum,
// difference and product is exact or overflows in both formats, so the float operation is the
// expectation.
TEST(ExtendedModel, InfinitiesAndNansFollowIeee) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float operands[] = {inf, -inf, nan, -nan, 0.0f, -0.0f, 1.5f, -2.0f, 0x1p100f, 0x1p-149f};
  const auto x = [](float value) { return Extended::from_float(value); };
  for (const float a : operands) {
    for (const float b : operands) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << a << " and " << b);
      EXPECT_TRUE(same_float(a + b, (x(a) + x(b)).to_float())) << "sum";
      EXPECT_TRUE(same_float(a - b, (x(a) - x(b)).to_float())) << "difference";
      EXPECT_TRUE(same_float(a * b, (x(a) * x(b)).to_float())) << "product";
    }
    EXPECT_TRUE(same_float(a / 3, (x(a) / 3).to_float())) << std::hexfloat << a << " / 3";
  }
  // Each keeps its kind and sign through the model.
  for (const float value : {inf, -inf, nan, -nan}) {
    const Extended held = x(value);
    EXPECT_EQ(std::isinf(value), held.is_infinite());
    EXPECT_EQ(std::isnan(value), held.is_nan());
    EXPECT_FALSE(held.is_zero());
    EXPECT_EQ(std::signbit(value), std::signbit(held.to_float())) << value;
    EXPECT_EQ(std::isnan(value), std::isnan(held.to_float())) << value;
  }
}

// ---- The steps ---------------------------------------------------------------------------------

struct StepCase {
  const char* name;
  std::uint32_t low, high;
  std::uint32_t divisions;
  std::uint32_t expected;
};

// Expected: (|low| + |high|) rounded to 64 bits, divided by 640 or 480 and rounded to 64 bits,
// then rounded to single precision, worked out with exact rational arithmetic.
constexpr StepCase STEP_CASES[] = {
    {"the program's columns: -2.2 to 1.2", 0xC00CCCCD, 0x3F99999A, 640, 0x3BAE147B},
    {"the program's rows: -1.6 to 1.6", 0xBFCCCCCD, 0x3FCCCCCD, 480, 0x3BDA740E},
    // Adding in single precision first would give 3941A4EDh.
    {"a sum that single precision would round", 0x3DE17AE4, 0x3C049A1C, 640, 0x3941A4EC},
    {"a window right of 0: 1 to 2 gives 3/640", 0x3F800000, 0x40000000, 640, 0x3B99999A},
    {"a window below 0: -3 to -0.5 gives 3.5/480", 0xC0400000, 0xBF000000, 480, 0x3BEEEEEF},
    // In single precision the sum would overflow to infinity.
    {"the widest window", 0xFF7FFFFF, 0x7F7FFFFF, 640, 0x7B4CCCCC},
    {"a subnormal step", 0x00000300, 0x80000201, 480, 0x00000003},
    {"addends 50 binades apart", 0x3FC00000, 0x267FFFFF, 640, 0x3B19999A},
};

TEST(WindowSteps, ConstructedCases) {
  for (const StepCase& c : STEP_CASES) {
    SCOPED_TRACE(c.name);
    const float low = from_bits(c.low), high = from_bits(c.high);
    EXPECT_TRUE(same_float(from_bits(c.expected), Portable::step(low, high, c.divisions)));
    EXPECT_TRUE(same_float(from_bits(c.expected), test::reference::step(low, high, c.divisions)))
        << "the tests' reference";
#if MANDELBROT_HAVE_X87
    EXPECT_TRUE(same_float(from_bits(c.expected), mandelbrot::X87::step(low, high, c.divisions)));
#endif
  }
}

TEST(WindowSteps, NonFiniteBoundsGiveNonFiniteSteps) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(same_float(INF, Portable::step(-INF, 1.0f, 640)));
  EXPECT_TRUE(std::isnan(Portable::step(std::numeric_limits<float>::quiet_NaN(), 1.0f, 480)));
}

#if MANDELBROT_HAVE_X87
TEST(WindowSteps, RandomWindowsAgreeWithTheX87) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 2000000; ++i) {
    float bounds[2];
    for (float& bound : bounds) {
      const auto bits = static_cast<std::uint32_t>(random());
      bound = random() % 3 == 0 ? from_bits(bits)
                                : std::ldexp(from_bits((bits & 0x807FFFFFu) | 0x3F800000u),
                                             static_cast<int>(random() % 100) - 50);
    }
    const std::uint32_t divisions = random() % 2 ? 640 : 480;
    ASSERT_TRUE(same_float(mandelbrot::X87::step(bounds[0], bounds[1], divisions),
                           Portable::step(bounds[0], bounds[1], divisions)))
        << std::hexfloat << bounds[0] << " " << bounds[1] << " / " << divisions;
  }
}
#endif

}  // namespace
