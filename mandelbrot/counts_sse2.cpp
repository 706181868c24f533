// The SSE2 kernel: four points per vector, on every x86-64 CPU. Its steps are those of
// vector_kernel.hpp; here are the operations that differ with the width.
#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernel.hpp"
#include "vector_kernel.hpp"

namespace mandelbrot::detail {
namespace {

struct Sse2Lanes {
  using Floats = __m128;
  static constexpr std::size_t IN_FLIGHT = 2;

  static __m128d low(__m128 v) noexcept { return _mm_cvtps_pd(v); }
  static __m128d high(__m128 v) noexcept { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }
  static __m128d square_difference(__m128d x, __m128d y) noexcept { return x * x - y * y; }
  static __m128 narrow(__m128d low, __m128d high) noexcept {
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
  }
  static __v4si low_words(__m128d low, __m128d high) noexcept {
    return __v4si(_mm_shuffle_ps(__m128(low), __m128(high), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  static int mask(__v4si lanes) noexcept { return _mm_movemask_ps(__m128(lanes)); }
};

struct Sse2DoubleLanes {
  using Doubles = __m128d;
  static constexpr std::size_t IN_FLIGHT = 3;
  template <class Longs>
  static int mask(Longs lanes) noexcept {
    return _mm_movemask_pd(__m128d(lanes));
  }
  // Through the 32-bit halves: each half compared, the upper one's result shifted onto the
  // lower one's, both, and that copied into the upper half.
  template <class Longs>
  static Longs zero(Longs v) noexcept {
    const __m128i halves = _mm_cmpeq_epi32(__m128i(v), _mm_setzero_si128());
    const __m128i both = _mm_and_si128(_mm_and_si128(_mm_srli_epi64(halves, 32), halves),
                                       _mm_set1_epi64x(0xFFFFFFFF));
    return Longs(_mm_or_si128(both, _mm_slli_epi64(both, 32)));
  }
};

using Kernel = VectorKernel<Sse2Lanes>;
using WideKernel = DoubleKernel<Sse2DoubleLanes>;

}  // namespace

constinit const VectorKernelEntries SSE2_KERNEL{&Kernel::grid_counts, &WideKernel::grid_counts,
                                                &Kernel::iterate};

}  // namespace mandelbrot::detail

#endif
