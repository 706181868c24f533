// The SSE2 kernel: four points per vector, on every x86-64 CPU. Its steps are those of
// vector_kernel.hpp; here are the operations that differ with the width.
#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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
  static void store(__v4si counts, std::uint8_t* out) noexcept {
    const __m128i words = _mm_packs_epi32(__m128i(counts), __m128i(counts));
    const int four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &four, sizeof four);
  }
};

using Kernel = VectorKernel<Sse2Lanes>;

}  // namespace

constinit const VectorKernelEntries SSE2_KERNEL{&Kernel::grid_counts, &Kernel::iterate};

}  // namespace mandelbrot::detail

#endif
