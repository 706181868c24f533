#include "resample.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace frontend {
namespace {

constexpr std::uint32_t ONE = 65536;  // a whole weight

}  // namespace

// Output pixel i covers [i * from, (i + 1) * from) in units where picture pixel j covers
// [j * to, (j + 1) * to): both axes measured in whole units, so the overlaps are exact. The
// weights are the running sum of the overlaps, scaled and rounded, taken apart again: they add
// up to ONE whatever the rounding.
void Resampler::Axis::build(int from_size, int to_size) {
  if (from == from_size && to == to_size) return;
  from = from_size;
  to = to_size;
  first.assign(static_cast<std::size_t>(to), 0);
  taps.assign(1, 0);
  weight.clear();
  const std::int64_t f = from;
  const std::int64_t t = to;
  for (std::int64_t i = 0; i < t; ++i) {
    const std::int64_t low = i * f;
    const std::int64_t high = low + f;
    std::int64_t covered = 0;
    std::uint32_t given = 0;
    first[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(low / t);
    for (std::int64_t j = low / t; j <= (high - 1) / t; ++j) {
      covered += std::min((j + 1) * t, high) - std::max(j * t, low);
      const auto total = static_cast<std::uint32_t>((covered * ONE + f / 2) / f);
      weight.push_back(total - given);
      given = total;
    }
    taps.push_back(static_cast<std::uint32_t>(weight.size()));
  }
}

void Resampler::resample(const pc::Frame& picture, int width, int height, pc::Frame& out) {
  across_.build(picture.width, width);
  down_.build(picture.height, height);
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const auto picture_width = static_cast<std::size_t>(picture.width);

  // Across: each channel in 1/256, which keeps a repeated pixel's value exact.
  rows_.resize(static_cast<std::size_t>(picture.height) * w * 3);
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
    const std::uint32_t* in = picture.pixels.data() + y * picture_width;
    std::uint16_t* row = rows_.data() + y * w * 3;
    for (std::size_t i = 0; i < w; ++i) {
      std::uint32_t red = 0;
      std::uint32_t green = 0;
      std::uint32_t blue = 0;
      const std::uint32_t* pixel = in + across_.first[i];
      for (std::uint32_t k = across_.taps[i]; k < across_.taps[i + 1]; ++k, ++pixel) {
        const std::uint32_t weight = across_.weight[k];
        red += weight * (*pixel >> 16 & 0xFF);
        green += weight * (*pixel >> 8 & 0xFF);
        blue += weight * (*pixel & 0xFF);
      }
      row[3 * i] = static_cast<std::uint16_t>((red + 128) >> 8);
      row[3 * i + 1] = static_cast<std::uint16_t>((green + 128) >> 8);
      row[3 * i + 2] = static_cast<std::uint16_t>((blue + 128) >> 8);
    }
  }

  // Down: whole rows at a time. A sum is at most 255 * 256 * ONE, within 32 bits.
  out.width = width;
  out.height = height;
  out.pixels.resize(w * h);
  sums_.resize(w * 3);
  for (std::size_t o = 0; o < h; ++o) {
    const std::uint16_t* row = rows_.data() + std::size_t{down_.first[o]} * w * 3;
    std::uint32_t* pixel = out.pixels.data() + o * w;
    const std::uint32_t taps = down_.taps[o + 1] - down_.taps[o];
    if (taps == 1) {
      // Inside one row of the picture (most rows of an enlarged one): its weight is ONE, and
      // (value * ONE + 2^23) >> 24 is (value + 128) >> 8.
      for (std::size_t i = 0; i < w; ++i, row += 3) {
        pixel[i] = std::uint32_t{(row[0] + 128u) >> 8} << 16 |
                   std::uint32_t{(row[1] + 128u) >> 8} << 8 | (row[2] + 128u) >> 8;
      }
      continue;
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    for (std::uint32_t k = down_.taps[o]; k < down_.taps[o + 1]; ++k, row += w * 3) {
      const std::uint32_t weight = down_.weight[k];
      for (std::size_t x = 0; x < w * 3; ++x) sums_[x] += weight * row[x];
    }
    for (std::size_t i = 0; i < w; ++i) {
      const auto channel = [this, i](std::size_t c) {
        return (sums_[3 * i + c] + (std::uint32_t{1} << 23)) >> 24;
      };
      pixel[i] = channel(0) << 16 | channel(1) << 8 | channel(2);
    }
  }
}

}  // namespace frontend
