// Screen buffers (the drawing in internal/screen_buffers.hpp): saving a screen rectangle in planar
// form and putting it back anywhere, combined with the screen by the adapter's own write logic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "binding.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

using platform::Binding;

SCREEN_BUFFER::SCREEN_BUFFER(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) throw SCREEN_BUFFER_ERROR{};
  // n <= 2^28 and 4 * height < 2^33, so the product stays below 2^61.
  const std::uint64_t count =
      std::uint64_t{bytes_per_row(width)} * 4u * static_cast<std::uint64_t>(height);
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    throw STORAGE_ERROR{};
  }
  // calloc hands out zeroed storage without touching every page of a large block first.
  void* storage = std::calloc(static_cast<std::size_t>(count), 1);
  if (storage == nullptr) throw STORAGE_ERROR{};
  storage_ = static_cast<std::uint8_t*>(storage);
  size_ = static_cast<std::size_t>(count);
  width_ = width;
  height_ = height;
}

SCREEN_BUFFER::SCREEN_BUFFER(SCREEN_BUFFER&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      storage_(std::exchange(other.storage_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SCREEN_BUFFER::~SCREEN_BUFFER() { std::free(storage_); }

void GET_SCREEN(SCREEN_BUFFER& buffer, std::int32_t x, std::int32_t y) {
  on_attached<&Binding::get_screen>(
      Stored<std::uint8_t>{buffer.storage_, buffer.width_, buffer.height_}, x, y);
}

void PUT_SCREEN(const SCREEN_BUFFER& buffer, std::int32_t x, std::int32_t y, PUT_MODE mode) {
  on_attached<&Binding::put_screen>(
      Stored<const std::uint8_t>{buffer.bytes().data(), buffer.width(), buffer.height()}, x, y,
      mode);
}

}  // namespace VGA_GRAPHICS
