// The fuzzers' view of their input: bytes taken from the front as small numbers, 32-bit
// arguments and text; zeros once the input is used up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  std::uint32_t word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{byte()} << (8 * i);
    return value;
  }

  // A 32-bit argument: any value, but more often one near the screen's edges, so that both the
  // drawing and the range checks get their share.
  std::int32_t coordinate() {
    static constexpr std::int32_t EDGES[] = {std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::min() + 1,
                                             -640,
                                             -1,
                                             0,
                                             1,
                                             239,
                                             319,
                                             479,
                                             480,
                                             639,
                                             640,
                                             65535,
                                             std::numeric_limits<std::int32_t>::max() - 1,
                                             std::numeric_limits<std::int32_t>::max()};
    switch (byte() % 4) {
      case 0:
        return static_cast<std::int32_t>(word());
      case 1:
        return EDGES[byte() % std::size(EDGES)];
      case 2:
        return static_cast<std::int32_t>(word() % 1024) - 192;
      default:
        return static_cast<std::int16_t>(word());
    }
  }

  // Up to `limit` bytes of text.
  std::string_view text(std::size_t limit) {
    const std::size_t wanted = byte() % (limit + 1);
    const std::size_t left = at_ < size_ ? size_ - at_ : 0;
    const std::size_t length = std::min(wanted, left);
    const std::string_view text(reinterpret_cast<const char*>(data_) + at_, length);
    at_ += length;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
