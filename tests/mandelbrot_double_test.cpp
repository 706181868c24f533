// The double-precision kernels (scalar, SSE2, AVX2), with and without the cycle shortcut, against
// a plain loop written here: z := ((x * x - y * y) + c.re, (x + x) * y + c.im), each operation
// rounded to double in that order (the project builds with -ffp-contract=off, so nothing is
// fused), the box of the float 2.21, every orbit to its end. A kernel this build or CPU lacks is
// skipped, saying so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mandelbrot/counts.hpp"

namespace {

using mandelbrot::Cycles;
using mandelbrot::Kernel;

// 2.21 rounded to single precision (400D70A4h), exactly.
constexpr double BOX = 0x1.1ae148p+1;

int plain_count(double cr, double ci, int limit) {
  double x = cr, y = ci;
  for (int k = 0; k < limit; ++k) {
    if (std::fabs(x) > BOX || std::fabs(y) > BOX) return k;
    const double xx = x * x;
    const double yy = y * y;
    const double next_x = (xx - yy) + cr;
    y = (2 * x) * y + ci;
    x = next_x;
  }
  return limit;
}

struct Grid {
  std::vector<double> re, im;
};

// `columns` by `rows` points `step` apart around (re, im).
Grid around(double re, double im, double step, int columns, int rows) {
  Grid grid;
  for (int i = 0; i < columns; ++i) grid.re.push_back(re + (i - columns / 2) * step);
  for (int j = 0; j < rows; ++j) grid.im.push_back(im + (j - rows / 2) * step);
  return grid;
}

struct Path {
  Kernel kernel;
  Cycles cycles;
};

std::string path_name(const testing::TestParamInfo<Path>& info) {
  return std::string(mandelbrot::kernel_name(info.param.kernel)) +
         (info.param.cycles == Cycles::DETECT ? "_DetectingCycles" : "_FollowingCycles");
}

class DoubleKernelPath : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!mandelbrot::kernel_available(GetParam().kernel)) {
      GTEST_SKIP() << "this build or CPU has no " << mandelbrot::kernel_name(GetParam().kernel)
                   << " kernel";
    }
  }

  // Every count of the grid against the plain loop; reports the first few differences.
  void expect_plain_counts(const Grid& grid, int limit) const {
    std::vector<std::uint32_t> counts(grid.re.size() * grid.im.size(), 0xEEEE);
    mandelbrot::grid_counts(grid.re, grid.im, counts, GetParam().kernel, GetParam().cycles, limit);
    int differences = 0;
    for (std::size_t j = 0; j < grid.im.size(); ++j) {
      for (std::size_t i = 0; i < grid.re.size(); ++i) {
        const int expected = plain_count(grid.re[i], grid.im[j], limit);
        const auto actual = static_cast<int>(counts[j * grid.re.size() + i]);
        if (actual != expected && ++differences <= 5) {
          ADD_FAILURE() << "point " << i << ", " << j << " (" << std::hexfloat << grid.re[i] << ", "
                        << grid.im[j] << "): count " << actual << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(0, differences);
  }
};

INSTANTIATE_TEST_SUITE_P(
    Kernels, DoubleKernelPath,
    testing::Values(Path{Kernel::SCALAR, Cycles::FOLLOW}, Path{Kernel::SCALAR, Cycles::DETECT},
                    Path{Kernel::SSE2, Cycles::FOLLOW}, Path{Kernel::SSE2, Cycles::DETECT},
                    Path{Kernel::AVX2, Cycles::FOLLOW}, Path{Kernel::AVX2, Cycles::DETECT}),
    path_name);

// Deep windows on the border of the set, down to pixels a few units in the last place apart,
// with limits from the viewer's to thousands; rows that end in partly filled vectors.
TEST_P(DoubleKernelPath, DeepWindowsOnTheBorder) {
  std::mt19937_64 random(32);
  std::uniform_real_distribution<double> re(-2.0, 0.5), im(-1.2, 1.2);
  std::uniform_int_distribution<int> zoom(10, 44);
  int windows = 0;
  while (windows < 12) {
    const double cr = re(random), ci = im(random);
    const int limit = 128 << (windows % 4 * 2);  // 128, 512, 2048, 8192
    const int count = plain_count(cr, ci, limit);
    if (count < 32 || count == limit) continue;  // far from the border, or inside
    const double step = std::ldexp(3.4, -zoom(random)) / 640;
    SCOPED_TRACE(testing::Message() << std::hexfloat << "window at " << cr << ", " << ci << " step "
                                    << step << " limit " << limit);
    expect_plain_counts(around(cr, ci, step, 41 + windows, 13), limit);
    ++windows;
  }
}

// Windows inside the components, where the orbits end in exact cycles, beside points that escape
// late: a lane that escaped must not pass for a cycle.
TEST_P(DoubleKernelPath, OrbitsThatCycle) {
  expect_plain_counts(around(-0.1, 0.05, 0.004, 45, 9), 65536);      // cardioid
  expect_plain_counts(around(-1.0, 0.02, 0.004, 45, 9), 65536);      // period 2
  expect_plain_counts(around(-0.122, 0.744, 0.0015, 45, 9), 20000);  // period 3
  expect_plain_counts(around(-1.7548, 0.0, 0.00005, 45, 9), 20000);  // period 3, real
  expect_plain_counts(around(0.25, 0.0, 0.00001, 45, 9), 20000);     // the cusp
  // Just past the cusp the orbit creeps out over some 57 000 iterations: values 16 apart agree
  // in all but their last 30 bits, and only a return of every bit is a cycle.
  expect_plain_counts(around(0.25 + 3e-9, 0.0, 1e-11, 5, 3), 65536);
  expect_plain_counts({{0.0, -1.0, -2.0, 0.25, -0.75, -1.75, 0.3, 2.0}, {0.0, 1.0, -0.5}}, 4000);
}

// Points at the edges of the arithmetic: zeros of both signs, subnormals, infinities and NaNs in
// either component (a NaN in one component never hides the other's escape), huge values and the
// box's bounds exactly and one unit beyond.
TEST_P(DoubleKernelPath, SpecialPoints) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double beyond = std::nextafter(BOX, 3.0);
  const std::vector<double> values = {0.0,  -0.0,   4.9e-324, -1e-310, 1e-160, 0.3,  -1.5, BOX,
                                      -BOX, beyond, -beyond,  5.0,     inf,    -inf, nan,  1e300};
  expect_plain_counts({values, values}, 300);
}

// Every row length from 1 to 13: the vectors partly filled, several groups in flight or few.
TEST_P(DoubleKernelPath, AnyGridShape) {
  for (int columns = 1; columns <= 13; ++columns) {
    SCOPED_TRACE(columns);
    expect_plain_counts(around(-0.75, 0.1, 0.0013, columns, 3), 200);
  }
  std::vector<std::uint32_t> none;
  const std::vector<double> empty, row = {0.5};
  EXPECT_NO_THROW(
      mandelbrot::grid_counts(empty, row, none, GetParam().kernel, GetParam().cycles, 128));
}

TEST(DoubleKernelChoice, MissingKernelsBadLimitsAndTooFewCountsAreRefused) {
  const std::vector<double> one = {0.0};
  std::vector<std::uint32_t> counts(1);
  for (const Kernel kernel : mandelbrot::KERNELS) {
    if (mandelbrot::kernel_available(kernel)) continue;
    EXPECT_THROW(mandelbrot::grid_counts(one, one, counts, kernel, Cycles::DETECT, 128),
                 std::invalid_argument);
  }
  for (const int limit : {0, mandelbrot::MAX_LIMIT + 1}) {
    EXPECT_THROW(mandelbrot::grid_counts(one, one, counts, Kernel::SCALAR, Cycles::DETECT, limit),
                 std::invalid_argument);
  }
  const std::vector<double> four(4, 0.0), three(3, 0.0);
  std::vector<std::uint32_t> eleven(11);
  EXPECT_THROW(mandelbrot::grid_counts(four, three, eleven, Kernel::SCALAR, Cycles::DETECT, 128),
               std::length_error);
}

// The scalar function the kernels fall back on agrees with the plain loop, with and without the
// shortcut, and the limit caps the count.
TEST(DoubleEscapeCount, AgreesWithThePlainLoop) {
  std::mt19937_64 random(33);
  std::uniform_real_distribution<double> re(-2.0, 0.5), im(-1.2, 1.2);
  int inside = 0;
  for (int i = 0; i < 20000; ++i) {
    const double cr = re(random), ci = im(random);
    const int expected = plain_count(cr, ci, 1000);
    EXPECT_EQ(expected, mandelbrot::double_escape_count(cr, ci, 1000)) << cr << " " << ci;
    EXPECT_EQ(expected, mandelbrot::double_escape_count(cr, ci, 1000, Cycles::DETECT))
        << cr << " " << ci;
    if (expected == 1000) ++inside;
  }
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(7, mandelbrot::double_escape_count(0.0, 0.0, 7));
  EXPECT_EQ(0, mandelbrot::double_escape_count(2.5, 0.0, 7));
}

}  // namespace
