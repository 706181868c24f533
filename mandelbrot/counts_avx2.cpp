// The AVX2 kernel: eight points per vector. This file is built with -mavx2 -mfma (see
// CMakeLists.txt) and runs only where the CPU has both (kernel_available); it defines nothing
// another file also defines (see kernel.hpp and vector_kernel.hpp). Its steps are those of
// vector_kernel.hpp; here are the operations that differ with the width.
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernel.hpp"
#include "vector_kernel.hpp"

namespace mandelbrot::detail {
namespace {

struct Avx2Lanes {
  using Floats = __m256;
  static constexpr std::size_t IN_FLIGHT = 3;

  static __m256d low(__m256 v) noexcept { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
  static __m256d high(__m256 v) noexcept { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
  // y*y is exact, so the fused x*x - y*y rounds the exact difference once, as a multiply and a
  // subtraction would.
  static __m256d square_difference(__m256d x, __m256d y) noexcept {
    return _mm256_fmsub_pd(x, x, y * y);
  }
  static __m256 narrow(__m256d low, __m256d high) noexcept {
    return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
  }
  // The low halves in the order of the shuffle, which works on each 128-bit half apart.
  static __v8si low_words(__m256d low, __m256d high) noexcept {
    return __v8si(_mm256_shuffle_ps(__m256(low), __m256(high), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  static int mask(__v8si lanes) noexcept { return _mm256_movemask_ps(__m256(lanes)); }
};

struct Avx2DoubleLanes {
  using Doubles = __m256d;
  static constexpr std::size_t IN_FLIGHT = 4;
  template <class Longs>
  static int mask(Longs lanes) noexcept {
    return _mm256_movemask_pd(__m256d(lanes));
  }
  template <class Longs>
  static Longs zero(Longs v) noexcept {
    return Longs(_mm256_cmpeq_epi64(__m256i(v), _mm256_setzero_si256()));
  }
};

using Kernel = VectorKernel<Avx2Lanes>;
using WideKernel = DoubleKernel<Avx2DoubleLanes>;

}  // namespace

constinit const VectorKernelEntries AVX2_KERNEL{&Kernel::grid_counts, &WideKernel::grid_counts,
                                                &Kernel::iterate};

}  // namespace mandelbrot::detail

#endif
