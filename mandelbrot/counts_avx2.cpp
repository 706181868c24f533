// The AVX2 kernel: eight points per vector. This file is built with -mavx2 -mfma (see
// CMakeLists.txt) and runs only where the CPU has both (kernel_available); it defines nothing
// another file also defines (see kernel.hpp).
#if defined(__x86_64__) && defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernel.hpp"

namespace mandelbrot::detail {
namespace {

// 2.21 (400D70A4h), the largest float (for the finiteness test), 2^-36, 128.
constexpr std::uint32_t LIMIT_BITS = 0x400D70A4;
constexpr std::uint32_t LARGEST_BITS = 0x7F7FFFFF;
constexpr std::uint32_t SMALLEST_START_BITS = 0x2D800000;
constexpr int MAX_ITERATIONS = 128;
// Groups of points in flight at a time (see GridWalk).
constexpr std::size_t IN_FLIGHT = 3;

__m256 floats(std::uint32_t bits) {
  return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(bits)));
}

// x*x - y*y + cr of every lane through the exact scalar arithmetic: the rare case.
[[gnu::noinline]] __m256 exact_next_x(__m256 x, __m256 y, __m256 cr) noexcept {
  alignas(32) float xs[8], ys[8], crs[8], next[8];
  _mm256_store_ps(xs, x);
  _mm256_store_ps(ys, y);
  _mm256_store_ps(crs, cr);
  exact_real_parts(xs, ys, crs, next, 8);
  return _mm256_load_ps(next);
}

// z := z * z + c in every lane, with escape_count's arithmetic.
//
// Why the float of the double s = RN53(x*x - y*y) is the x87's RN24(RN64(v)), v the exact value,
// unless s lies on a midpoint between two floats: rounding to single precision only asks on which
// side of each midpoint its argument lies, and every midpoint is a double, so RN24(s) = RN24(v)
// when s is no midpoint. RN24(RN64(v)) differs from RN24(v) only when RN64(v) is a midpoint that
// v is not; v then lies within half a 64-bit unit of it, nearer than half a 53-bit unit, so s is
// that midpoint too. A lane whose s is a midpoint sends the whole step to the scalar arithmetic.
// (Midpoints have this form down to 2^-126; load keeps smaller inexact differences away. The
// overflow threshold lies far beyond any square of a point inside the box.)
[[gnu::always_inline]] inline void step(__m256& x, __m256& y, __m256 cr, __m256 ci) noexcept {
  // x*x - y*y in double: both squares are exact, the difference is rounded once.
  const __m256d x_low = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
  const __m256d x_high = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
  const __m256d y_low = _mm256_cvtps_pd(_mm256_castps256_ps128(y));
  const __m256d y_high = _mm256_cvtps_pd(_mm256_extractf128_ps(y, 1));
  // y*y is exact, so the fused x*x - y*y rounds the exact difference once, as a multiply and a
  // subtraction would.
  const __m256d low = _mm256_fmsub_pd(x_low, x_low, _mm256_mul_pd(y_low, y_low));
  const __m256d high = _mm256_fmsub_pd(x_high, x_high, _mm256_mul_pd(y_high, y_high));
  const __m256 square_re = _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
  // A double on a midpoint between floats has 1 followed by 28 zeros in the low 29 bits of its
  // significand, all in its low 32-bit half: gather those halves of the eight lanes.
  const __m256i low_words = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castpd_ps(low), _mm256_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i midpoint = _mm256_cmpeq_epi32(
      _mm256_and_si256(low_words, _mm256_set1_epi32(0x1FFFFFFF)), _mm256_set1_epi32(0x10000000));
  __m256 next_x = _mm256_add_ps(square_re, cr);
  if (_mm256_movemask_ps(_mm256_castsi256_ps(midpoint)) != 0) next_x = exact_next_x(x, y, cr);
  // 2xy: x + x is exact, the product is rounded once, as in the scalar arithmetic.
  y = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(x, x), y), ci);
  x = next_x;
}

// The state of eight points in flight. z is kept in single precision; the lanes stay in step:
// lane i of every vector belongs to point i.
template <bool DETECT>
class Avx2Group {
 public:
  static constexpr std::size_t LANES = 8;
  static constexpr bool DETECT_CYCLES = DETECT;

  // Takes the points (re[i], im). False when one of them needs the scalar path: a point that is
  // not finite, or whose components both lie below 2^-36 in magnitude. For every other point,
  // no x*x - y*y of its orbit that double precision rounds is smaller than 2^-121 (a component
  // of z is 0 or at least 2^-60, and a difference of squares that is not exact is at least
  // half the larger square), so a double that lies on a midpoint between two floats is the only
  // way its rounding can differ from the x87's; below, the spacing of floats would change.
  [[gnu::always_inline]] bool load(const float* re, float im) noexcept {
    cr_ = _mm256_loadu_ps(re);
    ci_ = _mm256_set1_ps(im);
    const __m256 magnitude_mask = floats(0x7FFFFFFF);
    const __m256 abs_re = _mm256_and_ps(cr_, magnitude_mask);
    const __m256 abs_im = _mm256_and_ps(ci_, magnitude_mask);
    const __m256 largest = floats(LARGEST_BITS);
    const __m256 smallest = floats(SMALLEST_START_BITS);
    const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(abs_re, largest, _CMP_LE_OQ),
                                        _mm256_cmp_ps(abs_im, largest, _CMP_LE_OQ));
    const __m256 large_enough = _mm256_or_ps(_mm256_cmp_ps(abs_re, smallest, _CMP_GE_OQ),
                                             _mm256_cmp_ps(abs_im, smallest, _CMP_GE_OQ));
    if (_mm256_movemask_ps(_mm256_and_ps(finite, large_enough)) != 0xFF) return false;
    x_ = cr_;
    y_ = ci_;
    // Bits no active z has (a NaN) until the first value is kept.
    kept_x_ = floats(0x7FC00000);
    count_ = _mm256_setzero_si256();
    active_ = _mm256_set1_epi32(-1);
    k_ = 0;
    return true;
  }

  // Tests z_k against the box and counts the lanes still inside, then (unless every lane is done
  // or k is the last index) forms z_(k+1). The active lanes are those whose z_0 to z_k lie inside
  // and whose orbit has not come back to its kept value; the others carry on with meaningless
  // values that nothing reads. Every active z lies inside the box, so none is a NaN.
  [[gnu::always_inline]] bool advance() noexcept {
    const __m256 magnitude_mask = floats(0x7FFFFFFF);
    const __m256 larger =
        _mm256_max_ps(_mm256_and_ps(x_, magnitude_mask), _mm256_and_ps(y_, magnitude_mask));
    const __m256i outside =
        _mm256_castps_si256(_mm256_cmp_ps(larger, floats(LIMIT_BITS), _CMP_GT_OQ));
    active_ = _mm256_andnot_si256(outside, active_);
    count_ = _mm256_sub_epi32(count_, active_);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(active_)) == 0 || k_ == MAX_ITERATIONS - 1) {
      return false;
    }

    step(x_, y_, cr_, ci_);
    ++k_;

    if constexpr (DETECT) {
      // A lane whose z is back at its kept value, bit for bit, is in a cycle and never leaves:
      // its count becomes MAX_ITERATIONS or more. (Without a branch: returns are too irregular
      // to predict.)
      const __m256i returned = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_cmpeq_epi32(_mm256_castps_si256(x_), _mm256_castps_si256(kept_x_)),
              _mm256_cmpeq_epi32(_mm256_castps_si256(y_), _mm256_castps_si256(kept_y_))),
          active_);
      count_ =
          _mm256_or_si256(count_, _mm256_and_si256(returned, _mm256_set1_epi32(MAX_ITERATIONS)));
      active_ = _mm256_andnot_si256(returned, active_);
    }
    return true;
  }

  // The current z becomes the value later ones are compared with.
  [[gnu::always_inline]] void keep() noexcept {
    kept_x_ = x_;
    kept_y_ = y_;
  }

  [[gnu::always_inline]] void store(std::uint8_t* counts) const noexcept {
    const __m256i final_counts = _mm256_min_epu32(count_, _mm256_set1_epi32(MAX_ITERATIONS));
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(final_counts),
                                          _mm256_extracti128_si256(final_counts, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(counts), _mm_packus_epi16(words, words));
  }

 private:
  __m256 x_{}, y_{}, cr_{}, ci_{}, kept_x_{}, kept_y_{};
  __m256i count_{}, active_{};
  int k_ = 0;
};

template <bool DETECT>
void run(const float* re, std::size_t width, const float* im, std::size_t height,
         std::uint8_t* counts) noexcept {
  GridWalk<Avx2Group<DETECT>, IN_FLIGHT>(re, width, im, height, counts).run();
}

}  // namespace

void avx2_iterate(const float* x, const float* y, const float* cr, const float* ci, float* next_x,
                  float* next_y, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; i += 8) {
    alignas(32) float lanes[4][8];
    for (std::size_t j = 0; j < 8; ++j) {
      const std::size_t from = i + j < n ? i + j : n - 1;
      lanes[0][j] = x[from];
      lanes[1][j] = y[from];
      lanes[2][j] = cr[from];
      lanes[3][j] = ci[from];
    }
    __m256 vx = _mm256_load_ps(lanes[0]), vy = _mm256_load_ps(lanes[1]);
    step(vx, vy, _mm256_load_ps(lanes[2]), _mm256_load_ps(lanes[3]));
    _mm256_store_ps(lanes[0], vx);
    _mm256_store_ps(lanes[1], vy);
    for (std::size_t j = 0; j < 8 && i + j < n; ++j) {
      next_x[i + j] = lanes[0][j];
      next_y[i + j] = lanes[1][j];
    }
  }
}

void avx2_grid_counts(const float* re, std::size_t width, const float* im, std::size_t height,
                      std::uint8_t* counts, bool detect_cycles) noexcept {
  if (detect_cycles) {
    run<true>(re, width, im, height, counts);
  } else {
    run<false>(re, width, im, height, counts);
  }
}

}  // namespace mandelbrot::detail

#endif
