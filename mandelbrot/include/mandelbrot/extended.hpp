// The x87 extended format's arithmetic in software: a 64-bit significand, round to nearest with
// ties to even after every operation, and an exponent range wide enough that values made from
// single-precision operands never overflow or underflow, as on the x87. Infinities and NaNs
// follow IEEE 754 as the x87 does: a NaN operand gives a NaN, infinity minus infinity and zero
// times infinity give a NaN, and an infinity otherwise stays an infinity of the sign the
// operation gives it.
//
// This is the renderer's portable way to form a value with the x87's intermediate where no
// hardware format has a 64-bit significand (the step of DRAW_MANDELBROT), and an independent
// integer model of the x87 to check the fast arithmetic against on every host. It is exact but
// not fast: the per-pixel products use the double-based method of arithmetic.hpp instead.
#pragma once

#include <cstdint>

namespace mandelbrot {

class Extended {
 public:
  // +0.
  constexpr Extended() = default;

  // The exact value of a single-precision number (every float fits in 64 bits); an infinity or
  // a NaN stays one, with its sign.
  static Extended from_float(float value);

  // The value rounded to single precision once, to nearest with ties to even, subnormal results
  // and overflow to infinity included, as FST m32 stores an x87 register. A NaN gives a quiet
  // NaN of its sign.
  float to_float() const;

  bool is_zero() const { return kind_ == Kind::finite && significand_ == 0; }
  bool is_infinite() const { return kind_ == Kind::infinite; }
  bool is_nan() const { return kind_ == Kind::nan; }

  // Results rounded to a 64-bit significand. An exact zero sum is +0 unless both operands are -0.
  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b);
  friend Extended operator*(const Extended& a, const Extended& b);
  // Division by a positive integer (below 2^32), rounded to a 64-bit significand; an infinity
  // or a NaN divided stays what it is.
  friend Extended operator/(const Extended& a, std::uint32_t divisor);

  // |a|.
  friend Extended abs(Extended a) {
    a.negative_ = false;
    return a;
  }

 private:
  friend struct ExtendedAccess;

  enum class Kind : std::uint8_t { finite, infinite, nan };

  // A finite value is (-1)^negative_ * significand_ * 2^exponent_; significand_ is 0 or has bit
  // 63 set. An infinity or a NaN has only its sign (significand_ and exponent_ are 0).
  Kind kind_ = Kind::finite;
  bool negative_ = false;
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
};

}  // namespace mandelbrot
