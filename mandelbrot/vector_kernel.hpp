// The vector kernels' steps, written once over a vector width: the iteration z := z * z + c with
// the x87's rounding, the escape test, the cycle shortcut and the counts, for LANES points side by
// side. Each kernel's file (counts_sse2.cpp, counts_avx2.cpp) includes this header, with its own
// instruction set, and instantiates it with its Lanes type, which holds the few operations that
// differ with the width and lives in that file's unnamed namespace.
//
// Linkage: everything here is a template that takes the kernel's Lanes type, so every function
// made from it has internal linkage and is the kernel file's own: the linker can never keep the
// AVX2 file's copy for the SSE2 path. Add nothing here that is not such a template.
//
// Lanes provides:
//   Floats                                  the vector of floats (__m128, __m256), LANES of them;
//   std::size_t IN_FLIGHT                   groups side by side (see GridWalk), a constant;
//   Doubles low(Floats), high(Floats)       the lower and upper halves of the lanes, widened;
//   Doubles square_difference(Doubles x, Doubles y)  x * x - y * y, rounded once;
//   Floats narrow(Doubles low, Doubles high)         the lanes rounded to float, in order;
//   Ints low_words(Doubles low, Doubles high)        the doubles' low 32 bits, in any order;
//   int mask(Ints)                                   the lanes' top bits, lane 0 in bit 0.
// Floats, Ints and Doubles are GCC vector types, on which + - * & | == <= ?: work lane by lane.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel.hpp"

namespace mandelbrot::detail {

// Walks a grid with one kind of group, each kind in a function of its own: the register allocator
// then serves one hot loop at a time.
template <class Group, std::size_t IN_FLIGHT>
[[gnu::noinline]] void walk(const typename Group::Real* re, std::size_t width,
                            const typename Group::Real* im, std::size_t height,
                            std::uint32_t* counts, int limit) noexcept {
  GridWalk<Group, IN_FLIGHT>(re, width, im, height, counts, limit).run();
}

template <class Lanes>
struct VectorKernel {
  using Floats = typename Lanes::Floats;
  // The 32-bit integers a comparison of floats gives, and the doubles of half the lanes.
  using Ints = decltype(Floats{} < Floats{});
  using Doubles = decltype(Lanes::low(Floats{}));
  static constexpr std::size_t LANES = sizeof(Floats) / sizeof(float);

  // 2.21 (400D70A4h), the largest float (for the finiteness test), 2^-36.
  static constexpr std::int32_t LIMIT_BITS = 0x400D70A4;
  static constexpr std::int32_t LARGEST_BITS = 0x7F7FFFFF;
  static constexpr std::int32_t SMALLEST_START_BITS = 0x2D800000;
  static constexpr std::int32_t MAGNITUDE_BITS = 0x7FFFFFFF;
  static constexpr std::int32_t QUIET_NAN_BITS = 0x7FC00000;

  static Ints bits(Floats v) noexcept { return std::bit_cast<Ints>(v); }
  static Floats floats(std::int32_t bits) noexcept { return std::bit_cast<Floats>(Ints{} + bits); }
  static Floats magnitude(Floats v) noexcept {
    return std::bit_cast<Floats>(bits(v) & MAGNITUDE_BITS);
  }
  // Every lane v (v - +0 is v, -0 included).
  static Floats broadcast(float v) noexcept { return v - Floats{}; }
  // As MAXPS: b where either is a NaN.
  static Floats max(Floats a, Floats b) noexcept { return a > b ? a : b; }
  static bool any(Ints mask) noexcept { return Lanes::mask(mask) != 0; }
  static bool all(Ints mask) noexcept { return Lanes::mask(mask) == (1 << LANES) - 1; }

  // x*x - y*y + cr of every lane through the exact scalar arithmetic: the rare case.
  [[gnu::noinline]] static Floats exact_next_x(Floats x, Floats y, Floats cr) noexcept {
    float xs[LANES], ys[LANES], crs[LANES], next[LANES];
    std::memcpy(xs, &x, sizeof x);
    std::memcpy(ys, &y, sizeof y);
    std::memcpy(crs, &cr, sizeof cr);
    exact_real_parts(xs, ys, crs, next, LANES);
    Floats result;
    std::memcpy(&result, next, sizeof result);
    return result;
  }

  // z := z * z + c in every lane, with escape_count's arithmetic.
  //
  // Why the float of the double s = RN53(x*x - y*y) is the x87's RN24(RN64(v)), v the exact
  // value, unless s lies on a midpoint between two floats: rounding to single precision only asks
  // on which side of each midpoint its argument lies, and every midpoint is a double, so RN24(s) =
  // RN24(v) when s is no midpoint. RN24(RN64(v)) differs from RN24(v) only when RN64(v) is a
  // midpoint that v is not; v then lies within half a 64-bit unit of it, nearer than half a 53-bit
  // unit, so s is that midpoint too. A lane whose s is a midpoint sends the whole step to the
  // scalar arithmetic. (Midpoints have this form down to 2^-126; load keeps smaller inexact
  // differences away. The overflow threshold lies far beyond any square of a point inside the
  // box.)
  [[gnu::always_inline]] static void step(Floats& x, Floats& y, Floats cr, Floats ci) noexcept {
    // x*x - y*y in double: both squares are exact, the difference is rounded once.
    const Doubles x_low = Lanes::low(x), x_high = Lanes::high(x);
    const Doubles y_low = Lanes::low(y), y_high = Lanes::high(y);
    const Doubles low = Lanes::square_difference(x_low, y_low);
    const Doubles high = Lanes::square_difference(x_high, y_high);
    // A double on a midpoint between floats has 1 followed by 28 zeros in the low 29 bits of its
    // significand, all in its low 32-bit half.
    const Ints midpoint = (Lanes::low_words(low, high) & 0x1FFFFFFF) == 0x10000000;
    Floats next_x = Lanes::narrow(low, high) + cr;
    if (any(midpoint)) next_x = exact_next_x(x, y, cr);
    // 2xy: x + x is exact, the product is rounded once, as in the scalar arithmetic.
    y = (x + x) * y + ci;
    x = next_x;
  }

  // The state of LANES points in flight. z is kept in single precision; the lanes stay in step:
  // lane i of every vector belongs to point i.
  template <bool DETECT>
  class Group {
   public:
    using Real = float;
    static constexpr std::size_t LANES = VectorKernel::LANES;
    static constexpr bool DETECT_CYCLES = DETECT;

    // Takes the points (re[i], im). False when one of them needs the scalar path: a point that is
    // not finite, or whose components both lie below 2^-36 in magnitude. For every other point,
    // no x*x - y*y of its orbit that double precision rounds is smaller than 2^-121 (a component
    // of z is 0 or at least 2^-60, and a difference of squares that is not exact is at least
    // half the larger square), so a double that lies on a midpoint between two floats is the
    // only way its rounding can differ from the x87's; below, the spacing of floats would change.
    [[gnu::always_inline]] bool load(const float* re, float im, int limit) noexcept {
      std::memcpy(&cr_, re, sizeof cr_);
      ci_ = broadcast(im);
      const Floats abs_re = magnitude(cr_);
      const Floats abs_im = magnitude(ci_);
      const Floats largest = floats(LARGEST_BITS);
      const Floats smallest = floats(SMALLEST_START_BITS);
      const Ints finite = (abs_re <= largest) & (abs_im <= largest);
      const Ints large_enough = (abs_re >= smallest) | (abs_im >= smallest);
      if (!all(finite & large_enough)) return false;
      x_ = cr_;
      y_ = ci_;
      // Bits no active z has (a NaN) until the first value is kept.
      kept_x_ = floats(QUIET_NAN_BITS);
      count_ = Ints{};
      active_ = Ints{} - 1;
      k_ = 0;
      limit_ = limit;
      return true;
    }

    // Tests z_k against the box and counts the lanes still inside, then (unless every lane is
    // done or k is the last index) forms z_(k+1). The active lanes are those whose z_0 to z_k lie
    // inside and whose orbit has not come back to its kept value; the others carry on with
    // meaningless values that nothing reads. Every active z lies inside the box, so none is a
    // NaN.
    [[gnu::always_inline]] bool advance() noexcept {
      const Floats larger = max(magnitude(x_), magnitude(y_));
      active_ &= ~(larger > floats(LIMIT_BITS));
      count_ -= active_;
      if (!any(active_) || k_ == limit_ - 1) return false;

      step(x_, y_, cr_, ci_);
      ++k_;

      if constexpr (DETECT) {
        // A lane whose z is back at its kept value, bit for bit, is in a cycle and never leaves:
        // its count becomes the limit. (Without a branch: returns are too irregular to predict.)
        const Ints returned = (bits(x_) == bits(kept_x_)) & (bits(y_) == bits(kept_y_)) & active_;
        count_ = returned ? Ints{} + limit_ : count_;
        active_ &= ~returned;
      }
      return true;
    }

    // The current z becomes the value later ones are compared with.
    [[gnu::always_inline]] void keep() noexcept {
      kept_x_ = x_;
      kept_y_ = y_;
    }

    // The counts: an active lane counts one at each of at most `limit` tests, and a lane that
    // returned counts the limit.
    [[gnu::always_inline]] void store(std::uint32_t* counts) const noexcept {
      std::memcpy(counts, &count_, sizeof count_);
    }

   private:
    Floats x_{}, y_{}, cr_{}, ci_{}, kept_x_{}, kept_y_{};
    Ints count_{}, active_{};
    int k_ = 0;
    int limit_ = 0;
  };

  // The kernel's iterate (see kernel.hpp): the points LANES at a time, the last one repeated into
  // the spare lanes of the last vector.
  static void iterate(const float* x, const float* y, const float* cr, const float* ci,
                      float* next_x, float* next_y, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; i += LANES) {
      // Gathered as floats, then loaded: GCC 12 at -O3 takes stores into a vector's lanes for
      // reads of an uninitialised vector.
      float rows[4][LANES];
      for (std::size_t j = 0; j < LANES; ++j) {
        const std::size_t from = i + j < n ? i + j : n - 1;
        rows[0][j] = x[from];
        rows[1][j] = y[from];
        rows[2][j] = cr[from];
        rows[3][j] = ci[from];
      }
      Floats lanes[4];
      static_assert(sizeof lanes == sizeof rows);
      std::memcpy(lanes, rows, sizeof lanes);
      step(lanes[0], lanes[1], lanes[2], lanes[3]);
      for (std::size_t j = 0; j < LANES && i + j < n; ++j) {
        next_x[i + j] = lanes[0][j];
        next_y[i + j] = lanes[1][j];
      }
    }
  }

  // The kernel's grid_counts (see kernel.hpp).
  static void grid_counts(const float* re, std::size_t width, const float* im, std::size_t height,
                          std::uint32_t* counts, bool detect_cycles, int limit) noexcept {
    if (detect_cycles) {
      walk<Group<true>, Lanes::IN_FLIGHT>(re, width, im, height, counts, limit);
    } else {
      walk<Group<false>, Lanes::IN_FLIGHT>(re, width, im, height, counts, limit);
    }
  }
};

// The double-precision kernel (counts.hpp) over DoubleLanes, which provides:
//   Doubles                     the vector of doubles (__m128d, __m256d), LANES of them;
//   std::size_t IN_FLIGHT       groups side by side (see GridWalk), a constant;
//   int mask(Longs)             the lanes' top bits, lane 0 in bit 0;
//   Longs zero(Longs)           all ones in the lanes that are 0, else 0.
// The lanes' integer work is done with bit operations, which every width has: SSE2 has neither
// a comparison nor a choice of 64-bit integers, which the compiler would make one lane at a time.
template <class DoubleLanes>
struct DoubleKernel {
  using Doubles = typename DoubleLanes::Doubles;
  using Longs = decltype(Doubles{} < Doubles{});
  static constexpr std::size_t LANES = sizeof(Doubles) / sizeof(double);
  static constexpr std::int64_t MAGNITUDE_BITS = 0x7FFFFFFFFFFFFFFF;
  static constexpr std::int64_t QUIET_NAN_BITS = 0x7FF8000000000000;

  static Longs bits(Doubles v) noexcept { return std::bit_cast<Longs>(v); }
  static Doubles magnitude(Doubles v) noexcept {
    return std::bit_cast<Doubles>(bits(v) & MAGNITUDE_BITS);
  }
  static bool any(Longs mask) noexcept { return DoubleLanes::mask(mask) != 0; }

  template <bool DETECT>
  class Group {
   public:
    using Real = double;
    static constexpr std::size_t LANES = DoubleKernel::LANES;
    static constexpr bool DETECT_CYCLES = DETECT;

    // Takes any points: the vectors compute every one as the scalar arithmetic does.
    [[gnu::always_inline]] bool load(const double* re, double im, int limit) noexcept {
      std::memcpy(&cr_, re, sizeof cr_);
      ci_ = im - Doubles{};  // every lane, -0 included
      x_ = cr_;
      y_ = ci_;
      // Bits no z has until the first value is kept, unless z is a NaN, whose orbit never
      // leaves the box anyway.
      kept_x_ = std::bit_cast<Doubles>(Longs{} + QUIET_NAN_BITS);
      count_ = Longs{};
      active_ = Longs{} - 1;
      k_ = 0;
      limit_ = limit;
      return true;
    }

    // As the float groups' advance: tests z_k, counts the lanes still inside, and forms z_(k+1).
    // Each component is compared on its own, so that a NaN in one never hides the other.
    [[gnu::always_inline]] bool advance() noexcept {
      const Doubles limit = Doubles{} + static_cast<double>(ESCAPE);
      active_ &= ~((magnitude(x_) > limit) | (magnitude(y_) > limit));
      count_ -= active_;
      if (!any(active_) || k_ == limit_ - 1) return false;

      const Doubles next_x = (x_ * x_ - y_ * y_) + cr_;
      y_ = (x_ + x_) * y_ + ci_;
      x_ = next_x;
      ++k_;

      if constexpr (DETECT) {
        const Longs returned =
            DoubleLanes::zero((bits(x_) ^ bits(kept_x_)) | (bits(y_) ^ bits(kept_y_))) & active_;
        count_ = (returned & limit_) | (~returned & count_);
        active_ &= ~returned;
      }
      return true;
    }

    [[gnu::always_inline]] void keep() noexcept {
      kept_x_ = x_;
      kept_y_ = y_;
    }

    [[gnu::always_inline]] void store(std::uint32_t* counts) const noexcept {
      for (std::size_t i = 0; i < LANES; ++i) counts[i] = static_cast<std::uint32_t>(count_[i]);
    }

   private:
    // 2.21 as a float, the viewer's box.
    static constexpr float ESCAPE = std::bit_cast<float>(std::int32_t{0x400D70A4});

    Doubles x_{}, y_{}, cr_{}, ci_{}, kept_x_{}, kept_y_{};
    Longs count_{}, active_{};
    int k_ = 0;
    int limit_ = 0;
  };

  // The kernel's double_grid_counts (see kernel.hpp).
  static void grid_counts(const double* re, std::size_t width, const double* im, std::size_t height,
                          std::uint32_t* counts, bool detect_cycles, int limit) noexcept {
    if (detect_cycles) {
      walk<Group<true>, DoubleLanes::IN_FLIGHT>(re, width, im, height, counts, limit);
    } else {
      walk<Group<false>, DoubleLanes::IN_FLIGHT>(re, width, im, height, counts, limit);
    }
  }
};

}  // namespace mandelbrot::detail
