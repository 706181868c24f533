// Single-precision values by their bit patterns, for cases at the edges of the float format.
#pragma once

#include <bit>
#include <cstdint>

namespace test {

inline float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline std::uint32_t to_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace test
