#include "mandelbrot/extended.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace mandelbrot {
namespace {

// A 128-bit unsigned integer, high word first: the exact window in which sums, products and
// quotients are formed before they are rounded to 64 bits.
struct Wide {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

// `w` shifted right by `count` bits; `sticky` is set when a one bit is shifted out.
Wide shift_right(Wide w, std::uint32_t count, bool& sticky) {
  if (count == 0) return w;
  if (count >= 128) {
    sticky = sticky || w.hi != 0 || w.lo != 0;
    return {};
  }
  if (count >= 64) {
    const std::uint32_t n = count - 64;
    const std::uint64_t lost_lo = w.lo;
    const std::uint64_t lost_hi = n == 0 ? 0 : w.hi << (64 - n);
    sticky = sticky || lost_lo != 0 || lost_hi != 0;
    return {0, n == 0 ? w.hi : w.hi >> n};
  }
  sticky = sticky || (w.lo << (64 - count)) != 0;
  return {w.hi >> count, (w.lo >> count) | (w.hi << (64 - count))};
}

Wide shift_left(Wide w, std::uint32_t count) {
  if (count == 0) return w;
  if (count >= 64) return {w.lo << (count - 64), 0};
  return {(w.hi << count) | (w.lo >> (64 - count)), w.lo << count};
}

int leading_zeros(Wide w) {
  return w.hi != 0 ? std::countl_zero(w.hi) : 64 + std::countl_zero(w.lo);
}

// a + b; `carry` is set when the sum needs 129 bits.
Wide add(Wide a, Wide b, bool& carry) {
  Wide s{a.hi + b.hi, a.lo + b.lo};
  const bool carry_lo = s.lo < a.lo;
  s.hi += carry_lo ? 1 : 0;
  carry = s.hi < a.hi || (carry_lo && s.hi == a.hi);
  return s;
}

// a - b for a >= b.
Wide subtract(Wide a, Wide b) {
  Wide d{a.hi - b.hi, a.lo - b.lo};
  if (a.lo < b.lo) --d.hi;
  return d;
}

Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

}  // namespace

// Builders of results, with access to the representation.
struct ExtendedAccess {
  static Extended special(Extended::Kind kind, bool negative) {
    Extended r;
    r.kind_ = kind;
    r.negative_ = negative;
    return r;
  }
  // The default NaN of an invalid operation: negative, as the x87's "real indefinite" is.
  static Extended invalid() { return special(Extended::Kind::nan, true); }

  // Rounds the magnitude `w` * 2^(exponent - 64), with `sticky` standing for one bits below
  // bit 0 of `w`, to a 64-bit significand. `w` may have leading zeros; bits shifted in from
  // below while normalising lie far below the rounding position, where only `sticky` counts.
  static Extended round(bool negative, Wide w, std::int32_t exponent, bool sticky) {
    Extended r;
    r.negative_ = negative;
    if (w.hi == 0 && w.lo == 0 && !sticky) return r;
    const int zeros = leading_zeros(w);
    w = shift_left(w, static_cast<std::uint32_t>(zeros));
    exponent -= zeros;
    std::uint64_t significand = w.hi;
    const bool guard = (w.lo >> 63) != 0;
    const bool rest = (w.lo << 1) != 0 || sticky;
    if (guard && (rest || (significand & 1) != 0)) {
      ++significand;
      if (significand == 0) {  // 2^64: one binade up
        significand = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
    r.significand_ = significand;
    r.exponent_ = exponent;
    return r;
  }

  static Extended sum(const Extended& a, bool negate_b, const Extended& b_in) {
    Extended b = b_in;
    if (negate_b) b.negative_ = !b.negative_;
    // A NaN operand is the result (the first one when both are), as the x87 propagates it.
    if (a.is_nan()) return a;
    if (b_in.is_nan()) return b_in;
    if (a.is_infinite() || b.is_infinite()) {
      if (a.is_infinite() && b.is_infinite() && a.negative_ != b.negative_) return invalid();
      return a.is_infinite() ? a : b;
    }
    if (a.is_zero() || b.is_zero()) {
      if (a.is_zero() && b.is_zero()) {
        Extended zero;
        zero.negative_ = a.negative_ && b.negative_;
        return zero;
      }
      return a.is_zero() ? b : a;
    }
    // x: the operand of larger magnitude.
    const bool a_larger = a.exponent_ > b.exponent_ ||
                          (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
    const Extended& x = a_larger ? a : b;
    const Extended& y = a_larger ? b : a;
    const auto distance = static_cast<std::uint32_t>(std::int64_t{x.exponent_} - y.exponent_);
    bool sticky = false;
    const Wide wx{x.significand_, 0};
    const Wide wy = shift_right(Wide{y.significand_, 0}, distance, sticky);
    if (x.negative_ == y.negative_) {
      bool carry = false;
      Wide s = add(wx, wy, carry);
      std::int32_t exponent = x.exponent_;
      if (carry) {
        s = shift_right(s, 1, sticky);
        s.hi |= std::uint64_t{1} << 63;
        ++exponent;
      }
      return round(x.negative_, s, exponent, sticky);
    }
    // The bits of y lost below the window make the exact difference a little smaller than
    // wx - wy: take one unit off and keep the sticky bit for the fraction.
    Wide d = subtract(wx, wy);
    if (sticky) d = subtract(d, Wide{0, 1});
    if (d.hi == 0 && d.lo == 0 && !sticky) return Extended{};  // x - x = +0
    return round(x.negative_, d, x.exponent_, sticky);
  }

  static Extended product(const Extended& a, const Extended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.is_nan()) return a;
    if (b.is_nan()) return b;
    if (a.is_infinite() || b.is_infinite()) {
      if (a.is_zero() || b.is_zero()) return invalid();
      return special(Extended::Kind::infinite, negative);
    }
    if (a.is_zero() || b.is_zero()) {
      Extended zero;
      zero.negative_ = negative;
      return zero;
    }
    return round(negative, multiply(a.significand_, b.significand_), a.exponent_ + b.exponent_ + 64,
                 false);
  }

  static Extended quotient(const Extended& a, std::uint32_t divisor) {
    if (a.kind_ != Extended::Kind::finite || a.is_zero() || divisor == 1) return a;
    // (significand * 2^64) / divisor in 32-bit steps: the quotient has at least 96 significant
    // bits, the remainder says whether anything is left below them.
    const std::uint64_t d = divisor;
    const std::uint64_t q1 = a.significand_ / d;
    std::uint64_t r = a.significand_ % d;
    const std::uint64_t q2 = (r << 32) / d;
    r = (r << 32) % d;
    const std::uint64_t q3 = (r << 32) / d;
    r = (r << 32) % d;
    return round(a.negative_, Wide{q1, (q2 << 32) | q3}, a.exponent_, r != 0);
  }

  static Extended from_float(float value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) return special(Extended::Kind::nan, negative);
    if (std::isinf(value)) return special(Extended::Kind::infinite, negative);
    Extended r;
    r.negative_ = negative;
    if (value == 0) return r;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto biased = static_cast<std::int32_t>((bits >> 23) & 0xFF);
    std::uint64_t integer = bits & 0x7FFFFF;
    std::int32_t exponent;
    if (biased == 0) {
      exponent = -149;  // subnormal: integer * 2^-149
    } else {
      integer |= 0x800000;
      exponent = biased - 150;
    }
    const int zeros = std::countl_zero(integer);
    r.significand_ = integer << zeros;
    r.exponent_ = exponent - zeros;
    return r;
  }

  static float to_float(const Extended& a) {
    const float sign = a.negative_ ? -1.0f : 1.0f;
    if (a.is_nan()) return std::copysign(std::numeric_limits<float>::quiet_NaN(), sign);
    if (a.is_infinite()) return sign * HUGE_VALF;
    if (a.is_zero()) return sign * 0.0f;
    // The value lies in [2^top, 2^(top+1)).
    const std::int32_t top = a.exponent_ + 63;
    if (top > 127) return sign * HUGE_VALF;
    // Bits kept: 24 for a normal result; for a subnormal one, those at 2^-149 and above.
    const std::int32_t kept_bits = top >= -126 ? 24 : top + 150;
    std::uint64_t kept = 0;
    bool guard = false;
    bool rest = true;
    if (kept_bits >= 0) {
      const auto dropped = static_cast<std::uint32_t>(64 - kept_bits);
      kept = kept_bits == 0 ? 0 : a.significand_ >> dropped;
      guard = ((a.significand_ >> (dropped - 1)) & 1) != 0;
      rest = dropped > 1 && (a.significand_ << (65 - dropped)) != 0;
    }
    if (guard && (rest || (kept & 1) != 0)) ++kept;
    // kept <= 2^24, exact in a float; the scaling is exact or overflows to infinity.
    return sign * std::ldexp(static_cast<float>(kept), top + 1 - kept_bits);
  }
};

Extended Extended::from_float(float value) { return ExtendedAccess::from_float(value); }
float Extended::to_float() const { return ExtendedAccess::to_float(*this); }
Extended operator+(const Extended& a, const Extended& b) {
  return ExtendedAccess::sum(a, false, b);
}
Extended operator-(const Extended& a, const Extended& b) { return ExtendedAccess::sum(a, true, b); }
Extended operator*(const Extended& a, const Extended& b) { return ExtendedAccess::product(a, b); }
Extended operator/(const Extended& a, std::uint32_t divisor) {
  return ExtendedAccess::quotient(a, divisor);
}

}  // namespace mandelbrot
