// The renderer's kernels (scalar, SSE2, AVX2), with and without the cycle shortcut, against
// references worked out apart from them: counts through the x87's long double where it exists,
// otherwise through the integer model of the x87 (Extended), and the colours of
// support/mandelbrot_reference.hpp. A kernel this build or CPU lacks is skipped, saying so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mandelbrot/counts.hpp"
#include "mandelbrot/extended.hpp"
#include "mandelbrot/mandelbrot.hpp"
#include "support/mandelbrot_reference.hpp"

namespace {

using mandelbrot::Complex;
using mandelbrot::Cycles;
using mandelbrot::Kernel;

float from_bits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
std::uint32_t to_bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The product components through the software model of the x87: independent of the renderer's
// double-based arithmetic.
struct ModelArithmetic {
  static float product_difference(float a, float b, float c, float d) noexcept {
    using mandelbrot::Extended;
    return (Extended::from_float(a) * Extended::from_float(b) -
            Extended::from_float(c) * Extended::from_float(d))
        .to_float();
  }
  static float product_sum(float a, float b, float c, float d) noexcept {
    using mandelbrot::Extended;
    return (Extended::from_float(a) * Extended::from_float(b) +
            Extended::from_float(c) * Extended::from_float(d))
        .to_float();
  }
};

#if MANDELBROT_HAVE_X87
using Reference = mandelbrot::X87;
#else
using Reference = ModelArithmetic;
#endif

// What a kernel that rounded the difference of squares through a double would compute.
struct DoubleRounding {
  static float product_difference(float a, float b, float c, float d) noexcept {
    return static_cast<float>(static_cast<double>(a) * b - static_cast<double>(c) * d);
  }
  static float product_sum(float a, float b, float c, float d) noexcept {
    return static_cast<float>(static_cast<double>(a) * b + static_cast<double>(c) * d);
  }
};

int reference_count(Complex c, int limit = mandelbrot::MAX_ITERATIONS) {
  return mandelbrot::escape_count<Reference>(c, limit);
}

// A grid of points: re[i] for the columns, im[j] for the rows.
struct Grid {
  std::vector<float> re, im;
};

// `count` neighbouring floats on each side of `centre`, centre included.
std::vector<float> neighbours(float centre, int count) {
  std::vector<float> values;
  for (int i = -count; i <= count; ++i) {
    values.push_back(from_bits(static_cast<std::uint32_t>(static_cast<int>(to_bits(centre)) + i)));
  }
  return values;
}

// A grid formed as the renderer forms a window's points: repeated single-precision additions.
Grid stepped(float re_min, float re_step, int columns, float im_min, float im_step, int rows) {
  Grid grid;
  for (float re = re_min; static_cast<int>(grid.re.size()) < columns; re += re_step) {
    grid.re.push_back(re);
  }
  for (float im = im_min; static_cast<int>(grid.im.size()) < rows; im += im_step) {
    grid.im.push_back(im);
  }
  return grid;
}

struct Path {
  Kernel kernel;
  Cycles cycles;
};

void PrintTo(const Path& path, std::ostream* out) {
  *out << mandelbrot::kernel_name(path.kernel)
       << (path.cycles == Cycles::DETECT ? ", detecting cycles" : ", following cycles");
}

std::string path_name(const testing::TestParamInfo<Path>& info) {
  return std::string(mandelbrot::kernel_name(info.param.kernel)) +
         (info.param.cycles == Cycles::DETECT ? "_DetectingCycles" : "_FollowingCycles");
}

class KernelPath : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!mandelbrot::kernel_available(GetParam().kernel)) {
      GTEST_SKIP() << "this build or CPU has no " << mandelbrot::kernel_name(GetParam().kernel)
                   << " kernel";
    }
  }

  std::vector<std::uint32_t> counts_of(const Grid& grid,
                                       int limit = mandelbrot::MAX_ITERATIONS) const {
    std::vector<std::uint32_t> counts(grid.re.size() * grid.im.size(), 0xEE);
    mandelbrot::grid_counts(grid.re, grid.im, counts, GetParam().kernel, GetParam().cycles, limit);
    return counts;
  }

  // Every count of the grid against the reference; reports the first few differences.
  void expect_reference_counts(const Grid& grid, int limit = mandelbrot::MAX_ITERATIONS) const {
    const std::vector<std::uint32_t> counts = counts_of(grid, limit);
    int differences = 0;
    for (std::size_t j = 0; j < grid.im.size(); ++j) {
      for (std::size_t i = 0; i < grid.re.size(); ++i) {
        const Complex c{grid.re[i], grid.im[j]};
        const int expected = reference_count(c, limit);
        const auto actual = static_cast<int>(counts[j * grid.re.size() + i]);
        if (actual != expected && ++differences <= 5) {
          ADD_FAILURE() << "point " << i << ", " << j << " (" << std::hexfloat << c.re << ", "
                        << c.im << "): count " << actual << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(0, differences);
  }
};

INSTANTIATE_TEST_SUITE_P(
    Kernels, KernelPath,
    testing::Values(Path{Kernel::SCALAR, Cycles::FOLLOW}, Path{Kernel::SCALAR, Cycles::DETECT},
                    Path{Kernel::SSE2, Cycles::FOLLOW}, Path{Kernel::SSE2, Cycles::DETECT},
                    Path{Kernel::AVX2, Cycles::FOLLOW}, Path{Kernel::AVX2, Cycles::DETECT}),
    path_name);

constexpr float RE_MIN = -2.2f, RE_MAX = 1.2f, IM_MIN = -1.6f, IM_MAX = 1.6f;

TEST_P(KernelPath, TheViewersWindow) {
  std::vector<std::uint32_t> counts(640 * 480);
  mandelbrot::picture_counts(RE_MIN, RE_MAX, IM_MIN, IM_MAX, counts, GetParam().kernel,
                             GetParam().cycles);
  static const std::vector<int> expected = [] {
    std::vector<int> result;
    mandelbrot::for_each_point(RE_MIN, RE_MAX, IM_MIN, IM_MAX,
                               [&](int, int, Complex c) { result.push_back(reference_count(c)); });
    return result;
  }();
  static const std::vector<int> colours = test::mandelbrot_colours(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  int differences = 0;
  for (std::size_t i = 0; i < counts.size() && differences < 5; ++i) {
    const auto count = static_cast<int>(counts[i]);
    if (count != expected[i] || count % 16 != colours[i]) {
      ++differences;
      ADD_FAILURE() << "pixel (" << i % 640 << ", " << i / 640 << "): count " << count
                    << ", expected " << expected[i] << " (colour " << colours[i] << ")";
    }
  }
  // The check pixels: (0, 0) 1, (200, 100) 2, (450, 150) 13, (100, 240) 28, (320, 240) 128.
  EXPECT_EQ(1u, counts[0]);
  EXPECT_EQ(2u, counts[100 * 640 + 200]);
  EXPECT_EQ(13u, counts[150 * 640 + 450]);
  EXPECT_EQ(28u, counts[240 * 640 + 100]);
  EXPECT_EQ(128u, counts[240 * 640 + 320]);
}

// Windows of every size around the set, in grids whose rows end in partly filled vectors.
TEST_P(KernelPath, RandomWindows) {
  std::mt19937_64 random(12);
  std::uniform_real_distribution<float> re_centre(-2.2f, 1.2f), im_centre(-1.6f, 1.6f),
      scale(-6.5f, 0.5f);
  for (int window = 0; window < 16; ++window) {
    const float width = std::pow(10.0f, scale(random));
    const float re_min = re_centre(random) - width / 2, im_min = im_centre(random) - width / 2;
    const int columns = 97 + window, rows = 23 + window % 5;
    SCOPED_TRACE(testing::Message() << std::hexfloat << "window at " << re_min << ", " << im_min
                                    << " width " << width);
    expect_reference_counts(stepped(re_min, width / static_cast<float>(columns), columns, im_min,
                                    width / static_cast<float>(rows), rows));
  }
}

// Scattered points, no two alike, anywhere in and around the box: every lane of a vector on its
// own orbit.
TEST_P(KernelPath, ScatteredPoints) {
  std::mt19937_64 random(13);
  std::uniform_real_distribution<float> component(-2.5f, 2.5f);
  Grid grid;
  for (int i = 0; i < 301; ++i) grid.re.push_back(component(random));
  for (int j = 0; j < 41; ++j) grid.im.push_back(component(random));
  expect_reference_counts(grid);
}

// Points c whose first square is a hard rounding case: the difference of squares rounded to a
// double lies exactly on a midpoint between two floats while the exact value does not, so
// rounding through a 53-bit intermediate gives another float than the x87's 64-bit one. Each is
// the centre of a grid of its neighbouring floats.
constexpr std::uint32_t HARD_POINTS[][2] = {
    {0x3F876370, 0x3CBBFFFE},  // the case a*a - b*b = 0x1.1e4596p+0 (0x1.1e4598p+0 via double)
    {0xBFAF5A8E, 0xBCDA516A}, {0xBFACC970, 0xBD888001}, {0xBFA1D5CC, 0x3D5A9002},
    {0xBCB34484, 0xBF3EEAC5}, {0xBF9F3035, 0x3DBF5C81}, {0xBFEE123E, 0x3A9043E2},
    {0xBFE234A7, 0x3B16BC31}, {0xBFBF5F8A, 0x3A9034C3}, {0xBFBDC992, 0x3B9A2010},
    {0xBFC9650A, 0x3A904583}, {0xBFBD9E4D, 0x3A9048FE}, {0xBFC29D4E, 0x399D63F7},
};

TEST(HardRoundingCases, TheFirstSquareDependsOnTheIntermediatesPrecision) {
  for (const auto& [re, im] : HARD_POINTS) {
    const float a = from_bits(re), b = from_bits(im);
    SCOPED_TRACE(testing::Message() << std::hex << re << " " << im);
    EXPECT_NE(to_bits(Reference::product_difference(a, a, b, b)),
              to_bits(DoubleRounding::product_difference(a, a, b, b)));
    EXPECT_EQ(to_bits(Reference::product_difference(a, a, b, b)),
              to_bits(ModelArithmetic::product_difference(a, a, b, b)));
  }
  EXPECT_EQ(0x3F8F22CBu, to_bits(Reference::product_difference(
                             from_bits(0x3F876370), from_bits(0x3F876370), from_bits(0x3CBBFFFE),
                             from_bits(0x3CBBFFFE))));  // 0x1.1e4596p+0
}

TEST_P(KernelPath, WindowsAroundHardRoundingCases) {
  for (const auto& [re, im] : HARD_POINTS) {
    SCOPED_TRACE(testing::Message() << std::hex << re << " " << im);
    expect_reference_counts({neighbours(from_bits(re), 20), neighbours(from_bits(im), 6)});
  }
}

// The step itself on the hard cases, as z with other values of c, and on random values near
// rounding boundaries: a kernel that rounded through a double would get the real part wrong
// even where the count does not show it.
TEST_P(KernelPath, OneStepOnHardRoundingCases) {
  std::vector<Complex> z, c;
  std::mt19937_64 random(14);
  std::uniform_real_distribution<float> component(-2.21f, 2.21f);
  for (const auto& [re, im] : HARD_POINTS) {
    for (const float x : neighbours(from_bits(re), 2)) {
      for (const float y : neighbours(from_bits(im), 2)) {
        z.push_back({x, y});
        c.push_back({component(random), component(random)});
        z.push_back({y, x});  // the negative difference
        c.push_back({0, 0});
      }
    }
  }
  for (int i = 0; i < 5000; ++i) {
    // A component 2^-12 or so times the other: the difference is inexact in a double.
    z.push_back({component(random), component(random) * 0x1p-12f});
    c.push_back({component(random), component(random)});
  }
  std::vector<Complex> next(z.size());
  mandelbrot::iterate_once(GetParam().kernel, z, c, next);
  int differences = 0;
  int hard = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    const Complex expected = mandelbrot::square<Reference>(z[i]) + c[i];
    if (!(mandelbrot::square<DoubleRounding>(z[i]) + c[i] == expected)) ++hard;
    if (to_bits(next[i].re) != to_bits(expected.re) ||
        to_bits(next[i].im) != to_bits(expected.im)) {
      if (++differences <= 5) {
        ADD_FAILURE() << std::hexfloat << "z = (" << z[i].re << ", " << z[i].im << "), c = ("
                      << c[i].re << ", " << c[i].im << "): (" << next[i].re << ", " << next[i].im
                      << "), expected (" << expected.re << ", " << expected.im << ")";
      }
    }
  }
  EXPECT_EQ(0, differences);
  EXPECT_GE(hard, static_cast<int>(std::size(HARD_POINTS)));  // the cases are hard
}

// Orbits that end in exact cycles of several lengths, beside points that escape, some at once
// and some late, in the same vectors: a lane that escaped must not pass for a cycle, whatever
// its meaningless values do.
TEST_P(KernelPath, OrbitsThatCycle) {
  // Exact dyadic cycles: 0 (fixed), -1 (0, -1), -2 (2 fixed), i (-1 + i, -i), -0.75 (slow),
  // -1.75 (three steps), the cardioid, the period-2 and period-3 bulbs, and the cusp at 0.25.
  expect_reference_counts({{0.0f, -1.0f, -2.0f, 3.0f, 0.25f, -0.75f, -1.75f, 0.3f, -0.1f, -1.3f,
                            -0.122f, 0.2501f, 2.0f, -1.0f, 0.0f, 1e30f, -2.21f},
                           {0.0f, 1.0f, -1.0f, 0.744f, 0.1f, -0.5f, 0.0001f, 2.5f}});
  // Orbits whose real part comes back to its value of 16, 32, ... iterations before while the
  // imaginary part does not, and that escape: c = (re[i], im[i]), with the other pairs beside.
  constexpr std::uint32_t REAL_PART_RETURNS[][2] = {
      {0xBF1539E0, 0xBEF7A386}, {0xBDE84860, 0x3F6C17F8}, {0xBFA2F070, 0xBD51C760},
      {0xBF8DF90E, 0x3E807794}, {0xBF7C91C6, 0x3E9BEFC8}, {0x3ED94540, 0xBE59C0C4}};
  Grid returns;
  for (const auto& [re, im] : REAL_PART_RETURNS) {
    returns.re.push_back(from_bits(re));
    returns.im.push_back(from_bits(im));
    EXPECT_LT(reference_count({from_bits(re), from_bits(im)}), mandelbrot::MAX_ITERATIONS);
  }
  expect_reference_counts(returns);
  // Windows inside the components, where nearly every orbit ends in a cycle.
  expect_reference_counts(stepped(-0.2f, 0.004f, 45, -0.2f, 0.01f, 9));       // cardioid
  expect_reference_counts(stepped(-1.1f, 0.004f, 45, -0.1f, 0.01f, 9));       // period 2
  expect_reference_counts(stepped(-0.14f, 0.0015f, 45, 0.72f, 0.005f, 9));    // period 3
  expect_reference_counts(stepped(-1.77f, 0.0005f, 45, -0.004f, 0.001f, 9));  // period 3, real
  expect_reference_counts(stepped(0.25f, 0.0001f, 45, -0.001f, 0.0002f, 9));  // the cusp
}

// Points the vector kernels leave to the scalar path or that test their edges: tiny components
// (subnormal and zero among them), infinities and NaNs, huge values, the box's bounds.
TEST_P(KernelPath, SpecialPoints) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float limit = mandelbrot::ESCAPE_LIMIT;
  const float just_out = std::nextafter(limit, 3.0f);
  expect_reference_counts(
      {{0.0f, -0.0f, 1e-40f, -1e-30f, 1e-12f, 3e-11f, 0.3f, -1.5f, limit, -limit, just_out, inf,
        -inf, nan, 1e38f, -0.75f},
       {0.0f, -0.0f, 1e-45f, 1e-20f, 2e-11f, 0.5f, limit, just_out, nan, -inf}});
  expect_reference_counts(stepped(-1e-20f, 3e-23f, 67, -1e-20f, 4e-23f, 7));
  expect_reference_counts(stepped(-1e-11f, 4e-13f, 67, 0.0f, 1e-12f, 7));
}

// Other iteration limits than the viewer's: counts above 255, limits that are no power of two,
// and the limit of 1 (every point inside the box counts 1). Inside the components, where orbits
// end in cycles, a high limit is reached through the shortcut.
TEST_P(KernelPath, IterationLimits) {
  for (const int limit : {1, 2, 17, 129, 1000, 4096}) {
    SCOPED_TRACE(limit);
    expect_reference_counts(stepped(-1.79f, 0.0007f, 37, -0.01f, 0.0009f, 11), limit);
    expect_reference_counts(stepped(-0.2f, 0.004f, 29, -0.2f, 0.01f, 5), limit);  // cardioid
    expect_reference_counts(stepped(-0.7454f, 0.00001f, 23, 0.1130f, 0.00001f, 7), limit);
  }
  std::vector<std::uint32_t> counts(1);
  const float one[] = {0.0f};
  for (const int limit : {0, -1, mandelbrot::MAX_LIMIT + 1}) {
    EXPECT_THROW(
        mandelbrot::grid_counts(one, one, counts, GetParam().kernel, GetParam().cycles, limit),
        std::invalid_argument)
        << limit;
  }
}

// Every row length from 1 to 17 and a single row: vectors partly filled at the end of each row.
TEST_P(KernelPath, AnyGridShape) {
  for (int columns = 1; columns <= 17; ++columns) {
    SCOPED_TRACE(columns);
    expect_reference_counts(stepped(-0.75f, 0.0013f, columns, 0.1f, 0.0021f, 3));
  }
  expect_reference_counts(stepped(-2.0f, 0.01f, 300, 0.01f, 0, 1));
  const std::vector<std::uint32_t> none = counts_of({{}, {0.5f}});
  EXPECT_TRUE(none.empty());
}

TEST(KernelChoice, TheFastestIsAvailableAndScalarAlwaysIs) {
  EXPECT_TRUE(mandelbrot::kernel_available(Kernel::SCALAR));
  EXPECT_TRUE(mandelbrot::kernel_available(mandelbrot::fastest_kernel()));
#if defined(__x86_64__)
  EXPECT_TRUE(mandelbrot::kernel_available(Kernel::SSE2));
  EXPECT_NE(Kernel::SCALAR, mandelbrot::fastest_kernel());
#endif
  // A kernel that is not there is refused, not quietly replaced.
  for (const Kernel kernel : mandelbrot::KERNELS) {
    if (mandelbrot::kernel_available(kernel)) continue;
    std::vector<std::uint32_t> counts(1);
    const float one[] = {0.0f};
    EXPECT_THROW(mandelbrot::grid_counts(one, one, counts, kernel, Cycles::DETECT),
                 std::invalid_argument);
  }
}

TEST(KernelChoice, TooFewCountsAreRefused) {
  std::vector<std::uint32_t> counts(11);
  const std::vector<float> re(4, 0.0f), im(3, 0.0f);
  EXPECT_THROW(mandelbrot::grid_counts(re, im, counts, Kernel::SCALAR, Cycles::DETECT),
               std::length_error);
}

// The grid DRAW_MANDELBROT draws is the points for_each_point visits.
TEST(WindowGrid, HoldsThePointsOfTheWindow) {
  const struct {
    float re_min, re_max, im_min, im_max;
  } windows[] = {{RE_MIN, RE_MAX, IM_MIN, IM_MAX}, {0.3f, 0.45f, 0.3f, 0.65f}, {-1, -0.5f, 2, 3}};
  for (const auto& w : windows) {
    const mandelbrot::WindowGrid grid =
        mandelbrot::window_grid(w.re_min, w.re_max, w.im_min, w.im_max);
    int differences = 0;
    mandelbrot::for_each_point(w.re_min, w.re_max, w.im_min, w.im_max,
                               [&](int x, int y, Complex c) {
                                 if (!(grid.re[static_cast<std::size_t>(x)] == c.re &&
                                       grid.im[static_cast<std::size_t>(y)] == c.im)) {
                                   ++differences;
                                 }
                               });
    EXPECT_EQ(0, differences);
  }
}

// The shortcut's own check: an orbit is taken for a cycle only when z comes back bit for bit.
TEST(CycleShortcut, AgreesWithFollowingEveryOrbitToItsEnd) {
  std::mt19937_64 random(15);
  std::uniform_real_distribution<float> re(-2.0f, 0.5f), im(-1.2f, 1.2f);
  int inside = 0;
  for (int i = 0; i < 20000; ++i) {
    const Complex c{re(random), im(random)};
    const int full = mandelbrot::escape_count<Reference>(c);
    EXPECT_EQ(full, mandelbrot::escape_count_detecting_cycles<Reference>(c)) << c.re << " " << c.im;
    if (full == mandelbrot::MAX_ITERATIONS) ++inside;
  }
  EXPECT_GT(inside, 1000);  // enough orbits stay inside, most of them ending in cycles
}

}  // namespace
