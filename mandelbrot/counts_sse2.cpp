// The SSE2 kernel: four points per vector, on every x86-64 CPU. The same steps as the AVX2
// kernel (counts_avx2.cpp, where they are explained), with half the lanes.
#if defined(__x86_64__) && defined(__SSE2__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel.hpp"

namespace mandelbrot::detail {
namespace {

constexpr std::uint32_t LIMIT_BITS = 0x400D70A4;
constexpr std::uint32_t LARGEST_BITS = 0x7F7FFFFF;
constexpr std::uint32_t SMALLEST_START_BITS = 0x2D800000;
constexpr int MAX_ITERATIONS = 128;
constexpr std::size_t IN_FLIGHT = 2;

__m128 floats(std::uint32_t bits) {
  return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits)));
}

[[gnu::noinline]] __m128 exact_next_x(__m128 x, __m128 y, __m128 cr) noexcept {
  alignas(16) float xs[4], ys[4], crs[4], next[4];
  _mm_store_ps(xs, x);
  _mm_store_ps(ys, y);
  _mm_store_ps(crs, cr);
  exact_real_parts(xs, ys, crs, next, 4);
  return _mm_load_ps(next);
}

[[gnu::always_inline]] inline void step(__m128& x, __m128& y, __m128 cr, __m128 ci) noexcept {
  const __m128d x_low = _mm_cvtps_pd(x);
  const __m128d x_high = _mm_cvtps_pd(_mm_movehl_ps(x, x));
  const __m128d y_low = _mm_cvtps_pd(y);
  const __m128d y_high = _mm_cvtps_pd(_mm_movehl_ps(y, y));
  const __m128d low = _mm_sub_pd(_mm_mul_pd(x_low, x_low), _mm_mul_pd(y_low, y_low));
  const __m128d high = _mm_sub_pd(_mm_mul_pd(x_high, x_high), _mm_mul_pd(y_high, y_high));
  const __m128 square_re = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
  const __m128i low_words = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i midpoint = _mm_cmpeq_epi32(_mm_and_si128(low_words, _mm_set1_epi32(0x1FFFFFFF)),
                                           _mm_set1_epi32(0x10000000));
  __m128 next_x = _mm_add_ps(square_re, cr);
  if (_mm_movemask_epi8(midpoint) != 0) next_x = exact_next_x(x, y, cr);
  y = _mm_add_ps(_mm_mul_ps(_mm_add_ps(x, x), y), ci);
  x = next_x;
}

template <bool DETECT>
class Sse2Group {
 public:
  static constexpr std::size_t LANES = 4;
  static constexpr bool DETECT_CYCLES = DETECT;

  [[gnu::always_inline]] bool load(const float* re, float im) noexcept {
    cr_ = _mm_loadu_ps(re);
    ci_ = _mm_set1_ps(im);
    const __m128 magnitude_mask = floats(0x7FFFFFFF);
    const __m128 abs_re = _mm_and_ps(cr_, magnitude_mask);
    const __m128 abs_im = _mm_and_ps(ci_, magnitude_mask);
    const __m128 largest = floats(LARGEST_BITS);
    const __m128 smallest = floats(SMALLEST_START_BITS);
    const __m128 finite = _mm_and_ps(_mm_cmple_ps(abs_re, largest), _mm_cmple_ps(abs_im, largest));
    const __m128 large_enough =
        _mm_or_ps(_mm_cmpge_ps(abs_re, smallest), _mm_cmpge_ps(abs_im, smallest));
    if (_mm_movemask_ps(_mm_and_ps(finite, large_enough)) != 0xF) return false;
    x_ = cr_;
    y_ = ci_;
    kept_x_ = floats(0x7FC00000);
    count_ = _mm_setzero_si128();
    active_ = _mm_set1_epi32(-1);
    k_ = 0;
    return true;
  }

  [[gnu::always_inline]] bool advance() noexcept {
    const __m128 magnitude_mask = floats(0x7FFFFFFF);
    const __m128 larger =
        _mm_max_ps(_mm_and_ps(x_, magnitude_mask), _mm_and_ps(y_, magnitude_mask));
    const __m128i outside = _mm_castps_si128(_mm_cmpgt_ps(larger, floats(LIMIT_BITS)));
    active_ = _mm_andnot_si128(outside, active_);
    count_ = _mm_sub_epi32(count_, active_);
    if (_mm_movemask_epi8(active_) == 0 || k_ == MAX_ITERATIONS - 1) return false;

    step(x_, y_, cr_, ci_);
    ++k_;

    if constexpr (DETECT) {
      const __m128i returned = _mm_and_si128(
          _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(x_), _mm_castps_si128(kept_x_)),
                        _mm_cmpeq_epi32(_mm_castps_si128(y_), _mm_castps_si128(kept_y_))),
          active_);
      count_ = _mm_or_si128(count_, _mm_and_si128(returned, _mm_set1_epi32(MAX_ITERATIONS)));
      active_ = _mm_andnot_si128(returned, active_);
    }
    return true;
  }

  [[gnu::always_inline]] void keep() noexcept {
    kept_x_ = x_;
    kept_y_ = y_;
  }

  [[gnu::always_inline]] void store(std::uint8_t* counts) const noexcept {
    const __m128i words = _mm_packs_epi32(count_, count_);
    const __m128i bytes = _mm_min_epu8(_mm_packus_epi16(words, words),
                                       _mm_set1_epi8(static_cast<char>(MAX_ITERATIONS)));
    const int four = _mm_cvtsi128_si32(bytes);
    std::memcpy(counts, &four, LANES);
  }

 private:
  __m128 x_{}, y_{}, cr_{}, ci_{}, kept_x_{}, kept_y_{};
  __m128i count_{}, active_{};
  int k_ = 0;
};

template <bool DETECT>
void run(const float* re, std::size_t width, const float* im, std::size_t height,
         std::uint8_t* counts) noexcept {
  GridWalk<Sse2Group<DETECT>, IN_FLIGHT>(re, width, im, height, counts).run();
}

}  // namespace

void sse2_iterate(const float* x, const float* y, const float* cr, const float* ci, float* next_x,
                  float* next_y, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; i += 4) {
    alignas(16) float lanes[4][4];
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t from = i + j < n ? i + j : n - 1;
      lanes[0][j] = x[from];
      lanes[1][j] = y[from];
      lanes[2][j] = cr[from];
      lanes[3][j] = ci[from];
    }
    __m128 vx = _mm_load_ps(lanes[0]), vy = _mm_load_ps(lanes[1]);
    step(vx, vy, _mm_load_ps(lanes[2]), _mm_load_ps(lanes[3]));
    _mm_store_ps(lanes[0], vx);
    _mm_store_ps(lanes[1], vy);
    for (std::size_t j = 0; j < 4 && i + j < n; ++j) {
      next_x[i + j] = lanes[0][j];
      next_y[i + j] = lanes[1][j];
    }
  }
}

void sse2_grid_counts(const float* re, std::size_t width, const float* im, std::size_t height,
                      std::uint8_t* counts, bool detect_cycles) noexcept {
  if (detect_cycles) {
    run<true>(re, width, im, height, counts);
  } else {
    run<false>(re, width, im, height, counts);
  }
}

}  // namespace mandelbrot::detail

#endif
