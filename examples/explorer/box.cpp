#include "explorer/box.hpp"

#include <cstddef>
#include <utility>

namespace explorer {
namespace {

using VGA_GRAPHICS::COLOR;

constexpr std::int32_t LONGEST_ROW = 512;
constexpr std::int32_t LONGEST_COLUMN = 256;

}  // namespace

XorBox::XorBox() {
  VGA_GRAPHICS::FILL_BOX(0, 0, LONGEST_ROW - 1, 0, COLOR::WHITE);
  for (std::int32_t length = 1; length <= LONGEST_ROW; length *= 2) {
    rows_.emplace_back(length, 1);
    VGA_GRAPHICS::GET_SCREEN(rows_.back(), 0, 0);
  }
  VGA_GRAPHICS::FILL_BOX(0, 0, 0, LONGEST_COLUMN - 1, COLOR::WHITE);
  for (std::int32_t length = 1; length <= LONGEST_COLUMN; length *= 2) {
    columns_.emplace_back(1, length);
    VGA_GRAPHICS::GET_SCREEN(columns_.back(), 0, 0);
  }
}

void XorBox::strip(std::int32_t from, std::int32_t to, std::int32_t at, bool across) const {
  const std::vector<VGA_GRAPHICS::SCREEN_BUFFER>& strips = across ? rows_ : columns_;
  std::int32_t position = from;
  const auto put = [&](std::size_t k) {
    if (across) {
      VGA_GRAPHICS::PUT_SCREEN(strips[k], position, at, VGA_GRAPHICS::PUT_MODE::PUT_XOR);
    } else {
      VGA_GRAPHICS::PUT_SCREEN(strips[k], at, position, VGA_GRAPHICS::PUT_MODE::PUT_XOR);
    }
    position += std::int32_t{1} << k;
  };
  const std::size_t longest = strips.size() - 1;
  std::int32_t left = to - from + 1;
  for (; left >= std::int32_t{1} << longest; left -= std::int32_t{1} << longest) put(longest);
  for (std::size_t k = longest; k-- > 0;) {
    if ((left & (std::int32_t{1} << k)) != 0) put(k);
  }
}

void XorBox::draw(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // The edges meet at the corners without overlapping: each pixel is XORed once.
  strip(x1, x2, y1, true);
  if (y2 > y1) strip(x1, x2, y2, true);
  if (y2 - y1 >= 2) {
    strip(y1 + 1, y2 - 1, x1, false);
    if (x2 > x1) strip(y1 + 1, y2 - 1, x2, false);
  }
}

}  // namespace explorer
