// The choice of kernel, the scalar kernel, and the scalar help the vector kernels call.
#include "mandelbrot/counts.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel.hpp"

// The vector kernels exist on x86-64 builds (not on WebAssembly or other processors); the
// build system compiles counts_avx2.cpp for AVX2 where the compiler can.
#if defined(__x86_64__) && defined(__SSE2__)
#define MANDELBROT_HAVE_SSE2_KERNEL 1
#else
#define MANDELBROT_HAVE_SSE2_KERNEL 0
#endif
#if MANDELBROT_HAVE_SSE2_KERNEL && defined(MANDELBROT_AVX2_KERNEL)
#define MANDELBROT_HAVE_AVX2_KERNEL 1
#else
#define MANDELBROT_HAVE_AVX2_KERNEL 0
#endif

namespace mandelbrot {

namespace detail {

void scalar_counts(const float* re, float im, std::size_t n, std::uint32_t* counts,
                   bool detect_cycles, int limit) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    const Complex c{re[i], im};
    counts[i] = static_cast<std::uint32_t>(detect_cycles ? escape_count_detecting_cycles(c, limit)
                                                         : escape_count(c, limit));
  }
}

void scalar_counts(const double* re, double im, std::size_t n, std::uint32_t* counts,
                   bool detect_cycles, int limit) noexcept {
  const Cycles cycles = detect_cycles ? Cycles::DETECT : Cycles::FOLLOW;
  for (std::size_t i = 0; i < n; ++i) {
    counts[i] = static_cast<std::uint32_t>(double_escape_count(re[i], im, limit, cycles));
  }
}

void exact_real_parts(const float* x, const float* y, const float* cr, float* out,
                      std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = Exact::product_difference(x[i], x[i], y[i], y[i]) + cr[i];
  }
}

}  // namespace detail

int double_escape_count(double re, double im, int limit, Cycles cycles) noexcept {
  const auto escape = static_cast<double>(ESCAPE_LIMIT);
  double x = re, y = im;
  double kept_x = 0, kept_y = 0;
  for (int count = 0; count < limit; ++count) {
    if (std::fabs(x) > escape || std::fabs(y) > escape) return count;
    const double next_x = (x * x - y * y) + re;
    y = (x + x) * y + im;
    x = next_x;
    if (cycles == Cycles::DETECT) {  // as escape_count_detecting_cycles, with z_k for k = count + 1
      const int k = count + 1;
      if (k > CYCLE_WINDOW && bit_cast<std::uint64_t>(x) == bit_cast<std::uint64_t>(kept_x) &&
          bit_cast<std::uint64_t>(y) == bit_cast<std::uint64_t>(kept_y)) {
        return limit;
      }
      if (k % CYCLE_WINDOW == 0) {
        kept_x = x;
        kept_y = y;
      }
    }
  }
  return limit;
}

const char* kernel_name(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::SCALAR:
      return "scalar";
    case Kernel::SSE2:
      return "sse2";
    case Kernel::AVX2:
      return "avx2";
  }
  return "unknown";
}

bool kernel_available(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::SCALAR:
      return true;
    case Kernel::SSE2:
      return MANDELBROT_HAVE_SSE2_KERNEL != 0;
    case Kernel::AVX2:
#if MANDELBROT_HAVE_AVX2_KERNEL
    {
      // The CPU's AVX2 and FMA flags (the kernel uses both), and the operating system's saving of
      // the 256-bit registers.
      static const bool has_avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
      }();
      return has_avx2;
    }
#else
      return false;
#endif
  }
  return false;
}

Kernel fastest_kernel() noexcept {
  static const Kernel fastest = kernel_available(Kernel::AVX2)   ? Kernel::AVX2
                                : kernel_available(Kernel::SSE2) ? Kernel::SSE2
                                                                 : Kernel::SCALAR;
  return fastest;
}

namespace {

// The entry points of a vector kernel, or none for the scalar one.
const detail::VectorKernelEntries* vector_kernel(Kernel kernel) noexcept {
  switch (kernel) {
#if MANDELBROT_HAVE_AVX2_KERNEL
    case Kernel::AVX2:
      return &detail::AVX2_KERNEL;
#endif
#if MANDELBROT_HAVE_SSE2_KERNEL
    case Kernel::SSE2:
      return &detail::SSE2_KERNEL;
#endif
    default:
      return nullptr;
  }
}

// The counts of a grid of floats or doubles through `kernel`: its vector entry `entry`, or the
// scalar path.
template <class Real, class Entry>
void counts_of_grid(std::span<const Real> re, std::span<const Real> im,
                    std::span<std::uint32_t> counts, Kernel kernel, Cycles cycles, int limit,
                    Entry detail::VectorKernelEntries::*entry) {
  const std::size_t width = re.size(), height = im.size();
  if (width == 0 || height == 0) return;
  if (counts.size() / width < height) {
    throw std::length_error("grid_counts: fewer counts than points");
  }
  if (limit < 1 || limit > MAX_LIMIT) {
    throw std::invalid_argument("grid_counts: the limit " + std::to_string(limit) +
                                " is not from 1 to " + std::to_string(MAX_LIMIT));
  }
  if (!kernel_available(kernel)) {
    throw std::invalid_argument(std::string("grid_counts: no ") + kernel_name(kernel) +
                                " kernel on this build or CPU");
  }
  const bool detect = cycles == Cycles::DETECT;
  if (const detail::VectorKernelEntries* vector = vector_kernel(kernel)) {
    (vector->*entry)(re.data(), width, im.data(), height, counts.data(), detect, limit);
    return;
  }
  for (std::size_t j = 0; j < height; ++j) {
    detail::scalar_counts(re.data(), im[j], width, counts.data() + j * width, detect, limit);
  }
}

}  // namespace

void grid_counts(std::span<const float> re, std::span<const float> im,
                 std::span<std::uint32_t> counts, Kernel kernel, Cycles cycles, int limit) {
  counts_of_grid(re, im, counts, kernel, cycles, limit, &detail::VectorKernelEntries::grid_counts);
}

void grid_counts(std::span<const double> re, std::span<const double> im,
                 std::span<std::uint32_t> counts, Kernel kernel, Cycles cycles, int limit) {
  counts_of_grid(re, im, counts, kernel, cycles, limit,
                 &detail::VectorKernelEntries::double_grid_counts);
}

namespace {

// Inside the domain of the vector step (see iterate_once).
bool vector_step_domain(Complex z, Complex c) {
  const auto finite = [](float v) { return std::isfinite(v); };
  if (!finite(z.re) || !finite(z.im) || !finite(c.re) || !finite(c.im)) return false;
  const float larger = std::fmax(std::fabs(z.re), std::fabs(z.im));
  return larger <= 0x1p60f && (z.re == 0 || z.im == 0 || larger >= 0x1p-60f);
}

}  // namespace

void iterate_once(Kernel kernel, std::span<const Complex> z, std::span<const Complex> c,
                  std::span<Complex> next) {
  const std::size_t n = z.size();
  if (c.size() < n || next.size() < n) {
    throw std::length_error("iterate_once: fewer values of c or room for results than of z");
  }
  if (!kernel_available(kernel)) {
    throw std::invalid_argument(std::string("iterate_once: no ") + kernel_name(kernel) +
                                " kernel on this build or CPU");
  }
  std::vector<float> x(n), y(n), cr(n), ci(n), next_x(n), next_y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = z[i].re;
    y[i] = z[i].im;
    cr[i] = c[i].re;
    ci[i] = c[i].im;
  }
  if (const detail::VectorKernelEntries* vector = vector_kernel(kernel)) {
    vector->iterate(x.data(), y.data(), cr.data(), ci.data(), next_x.data(), next_y.data(), n);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const Complex w = square(z[i]) + c[i];
      next_x[i] = w.re;
      next_y[i] = w.im;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    next[i] = vector_step_domain(z[i], c[i]) ? Complex{next_x[i], next_y[i]} : square(z[i]) + c[i];
  }
}

WindowGrid window_grid(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX) {
  const Steps steps = window_steps(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  WindowGrid grid;
  float re = RE_MIN;
  for (float& column : grid.re) {
    column = re;
    re += steps.column;
  }
  float im = IM_MIN;
  for (float& row : grid.im) {
    row = im;
    im += steps.row;
  }
  return grid;
}

void picture_counts(float RE_MIN, float RE_MAX, float IM_MIN, float IM_MAX,
                    std::span<std::uint32_t> counts, Kernel kernel, Cycles cycles) {
  const WindowGrid grid = window_grid(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  grid_counts(grid.re, grid.im, counts, kernel, cycles);
}

}  // namespace mandelbrot
