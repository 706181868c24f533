// The explorer's picture as counts, row by row, gathered from its bands (for the tests that link
// explorer_view).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "explorer/picture.hpp"

namespace test {

inline std::vector<std::uint32_t> explorer_counts(const explorer::View& view,
                                                  explorer::Precision precision, int threads) {
  std::vector<std::uint32_t> counts;
  explorer::picture_bands(view, precision, threads,
                          [&](int top, std::span<const std::uint32_t> band) {
                            EXPECT_EQ(static_cast<int>(counts.size()), top * 640);
                            counts.insert(counts.end(), band.begin(), band.end());
                            return true;
                          });
  return counts;
}

}  // namespace test
