// Escape counts for many points at once: the renderer's fast paths, in the viewer's single
// precision and, for windows too narrow for it, in double precision.
//
// Every kernel gives the counts of escape_count (the exact arithmetic of arithmetic.hpp), bit for
// bit, for any points and any iteration limit:
//
//   SCALAR  one point at a time with escape_count's arithmetic; on every host (WebAssembly
//           included).
//   SSE2    four points per vector (two in double precision), on x86-64, where SSE2 is always
//           there.
//   AVX2    eight points per vector (four in double precision), where the CPU has AVX2 and FMA
//           (found out at run time).
//
// The vector kernels keep z in single precision and form each x*x - y*y in double precision,
// where both squares are exact; the one rounding that can differ from the x87's (a double that
// lies exactly on a midpoint between two floats while the exact value does not) is spotted in
// the vector and that step redone with the exact scalar arithmetic. The imaginary part
// (x + x) * y + c.im is exact in single precision. So the vectors give escape_count's bits.
//
// Cycles::DETECT adds a shortcut that cannot change a count: an orbit that comes back to an
// exact earlier value of z (bit for bit) is periodic, every value of its cycle has already been
// found inside the box, so it never leaves and its count is MAX_ITERATIONS. Brent's method with
// a fixed stride finds the return: the value kept for comparison moves on to the current z every
// CYCLE_WINDOW iterations and every later z is compared with it, so a cycle of up to CYCLE_WINDOW
// steps is found within 2 * CYCLE_WINDOW iterations of its start. (Longer cycles, rare in
// single precision, run to the end.) The scalar path keeps z_16, z_32, ...; the vector kernels
// keep z every CYCLE_WINDOW of their own iterations, at whatever phase; which values are kept
// changes how early a cycle is found, never a count.
//
// Double precision. z_0 = c and z_(k+1) = ((x * x - y * y) + c.re, (x + x) * y + c.im) for
// z_k = (x, y), every operation rounded to double (to nearest, ties to even) in that order and
// none fused; the count is the index of the first z_k with a component beyond +-ESCAPE_LIMIT (the
// float 2.21, exactly), or the limit: the viewer's box test on wider numbers. Plain IEEE
// operations give the same bits in every lane of every vector, for any point (infinities and
// NaNs included), so the vector kernels take every point and need no scalar help; the cycle
// shortcut is the same.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "mandelbrot/mandelbrot.hpp"

namespace mandelbrot {

enum class Kernel { SCALAR, SSE2, AVX2 };
inline constexpr Kernel KERNELS[] = {Kernel::SCALAR, Kernel::SSE2, Kernel::AVX2};

// "scalar", "sse2", "avx2".
const char* kernel_name(Kernel kernel) noexcept;

// True when this build has the kernel and this CPU can run it; SCALAR always is.
bool kernel_available(Kernel kernel) noexcept;

// The fastest available kernel, decided once: the one DRAW_MANDELBROT uses.
Kernel fastest_kernel() noexcept;

// Whether orbits that return to an exact earlier z are stopped early (see above).
enum class Cycles { FOLLOW, DETECT };

// True when a and b have the same bits.
inline bool same_bits(Complex a, Complex b) noexcept {
  return bit_cast<std::uint64_t>(a) == bit_cast<std::uint64_t>(b);
}

// Iterations between the values of z kept for comparison.
inline constexpr int CYCLE_WINDOW = 16;

// The iteration limits the kernels take: 1 to MAX_LIMIT.
inline constexpr int MAX_LIMIT = 65536;

// escape_count, with the orbit stopped as soon as it returns to the value of z kept by Brent's
// method: the same count.
template <class Arithmetic = Exact>
int escape_count_detecting_cycles(Complex c, int limit = MAX_ITERATIONS) noexcept {
  Complex z = c;
  Complex kept;
  for (int count = 0; count < limit; ++count) {
    if (outside_box(z)) return count;
    z = square<Arithmetic>(z) + c;  // z_k with k = count + 1
    const int k = count + 1;
    if (k > CYCLE_WINDOW && same_bits(z, kept)) return limit;
    if (k % CYCLE_WINDOW == 0) kept = z;
  }
  return limit;
}

// The escape count of c = (re, im) in double precision (see above), at most `limit`; with
// Cycles::DETECT an orbit that returns to a kept value stops early, with the same count.
int double_escape_count(double re, double im, int limit, Cycles cycles = Cycles::FOLLOW) noexcept;

// The escape counts of the grid of points (re[i], im[j]), row by row: counts[j * re.size() + i]
// for every i < re.size() and j < im.size(), at most `limit` (1 to MAX_LIMIT). counts must hold
// re.size() * im.size() values. Single precision with escape_count's arithmetic, or double
// precision (above), by the coordinates' type.
void grid_counts(std::span<const float> re, std::span<const float> im,
                 std::span<std::uint32_t> counts, Kernel kernel, Cycles cycles,
                 int limit = MAX_ITERATIONS);
void grid_counts(std::span<const double> re, std::span<const double> im,
                 std::span<std::uint32_t> counts, Kernel kernel, Cycles cycles, int limit);

// next[i] := z[i] * z[i] + c[i] for every i < z.size() through the kernel's own step, the one its
// loop repeats (for the tests). The vector step is exact where the kernels use it: finite values,
// components of z at most 2^60 in magnitude, and a component of z that is 0 or at least 2^-60
// in magnitude; other pairs take the scalar step here, as the kernels leave their points to the
// scalar path. c and next must be as long as z.
void iterate_once(Kernel kernel, std::span<const Complex> z, std::span<const Complex> c,
                  std::span<Complex> next);

// The points of a window as a grid: the real part of every column and the imaginary part of every
// row, as for_each_point forms them (repeated single-precision additions of the steps).
struct WindowGrid {
  std::array<float, SCREEN_WIDTH> re;
  std::array<float, SCREEN_HEIGHT> im;
};
WindowGrid window_grid(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX);

// The counts of every pixel of a window, row by row (SCREEN_WIDTH * SCREEN_HEIGHT values).
void picture_counts(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX,
                    std::span<std::uint32_t> counts, Kernel kernel = fastest_kernel(),
                    Cycles cycles = Cycles::DETECT);

}  // namespace mandelbrot
