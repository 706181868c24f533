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
  static void store(__v8si counts, std::uint8_t* out) noexcept {
    const __m256i wide = __m256i(counts);
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  }
};

using Kernel = VectorKernel<Avx2Lanes>;

}  // namespace

constinit const VectorKernelEntries AVX2_KERNEL{&Kernel::grid_counts, &Kernel::iterate};

}  // namespace mandelbrot::detail

#endif
