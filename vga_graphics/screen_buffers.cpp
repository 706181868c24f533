// Screen buffers: saving a screen rectangle in planar form and putting it back anywhere, combined
// with the screen by the adapter's own write logic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "registers.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace VGA_GRAPHICS {

using namespace detail;

namespace {

// The rectangle may reach column 638 and row 478, never column 639 or row 479. Besides keeping
// the rectangle on the screen, this keeps GET_SCREEN's extra read at the end of each row (which
// can fall on the first byte of the next row) inside the screen's 38400 bytes.
constexpr std::int64_t RIGHT_LIMIT = 639;
constexpr std::int64_t BOTTOM_LIMIT = 479;

// The bytes per row and plane: width / 8 rounded up.
constexpr std::uint32_t bytes_per_row(std::int32_t width) {
  return (static_cast<std::uint32_t>(width) + 7u) / 8u;
}

// The checks both screen operations make before they touch the adapter, in this order.
void check_rectangle(const SCREEN_BUFFER& buffer, std::int32_t x, std::int32_t y) {
  CHECK_VGA();
  if (buffer.width() == 0) throw SCREEN_BUFFER_ERROR{};  // moved from
  // In 64 bits, so that neither sum can overflow; a negative x or y is off the screen too.
  if (x < 0 || y < 0 || std::int64_t{x} + buffer.width() > RIGHT_LIMIT ||
      std::int64_t{y} + buffer.height() > BOTTOM_LIMIT) {
    throw OUTSIDE_SCREEN_ERROR{};
  }
}

constexpr std::uint8_t low_byte(unsigned value) { return static_cast<std::uint8_t>(value & 0xFFu); }

}  // namespace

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
  check_rectangle(buffer, x, y);
  const std::uint32_t n = bytes_per_row(buffer.width_);
  const unsigned s = static_cast<std::uint32_t>(x) & 7u;
  SET_BIT_MASK(door, 0xFF);
  std::uint8_t* stored = buffer.storage_;
  for (int plane = 3; plane >= 0; --plane) {
    SET_READ_MAP(static_cast<std::uint8_t>(plane));
    for (std::int32_t row = y; row < y + buffer.height_; ++row) {
      const std::uint32_t address = SCREEN_ADDRESS(x, row);
      // n + 1 reads at ascending addresses: stored byte k takes the low 8 - s bits of screen
      // byte k and the high s bits of screen byte k + 1.
      unsigned current = platform::VIDEO_READ(address);
      for (std::uint32_t k = 0; k < n; ++k) {
        const unsigned next = platform::VIDEO_READ(address + k + 1);
        *stored++ = low_byte((current << s) | (next >> (8u - s)));
        current = next;
      }
    }
  }
}

void PUT_SCREEN(const SCREEN_BUFFER& buffer, std::int32_t x, std::int32_t y, PUT_MODE mode) {
  check_rectangle(buffer, x, y);
  const std::int32_t width = buffer.width();
  const std::int32_t right = x + width - 1;  // on the screen after the check
  const unsigned s = static_cast<std::uint32_t>(x) & 7u;
  std::uint8_t first = LEFT_MASK(x);
  const std::uint8_t last = RIGHT_MASK(right);
  if (x / 8 == right / 8) first &= last;  // the row lies within one screen byte

  // The buffer is processor data: a one-colour operation that raised OUTSIDE_SCREEN_ERROR left
  // GC 1 at FFh, under which every plane would take GC 0's colour instead, so turn it off first.
  if (set_reset_left_on) SET_ENABLE_SET_RESET(door, 0);
  SET_DATA_ROTATE(static_cast<std::uint8_t>(mode));
  const std::uint8_t* stored = buffer.bytes().data();
  for (int plane = 3; plane >= 0; --plane) {
    SET_MAP_MASK(static_cast<std::uint8_t>(1u << plane));
    for (std::int32_t row = y; row < y + buffer.height(); ++row) {
      // Screen byte j of the row gets the low s bits of stored byte j - 1 (the carry) and the
      // high 8 - s bits of stored byte j. Each row takes exactly n stored bytes.
      std::uint32_t address = SCREEN_ADDRESS(x, row);
      unsigned b = *stored++;
      SET_BIT_MASK(door, first);
      LATCH_AND_WRITE(door, address, low_byte(b >> s));
      unsigned carry = low_byte(b << (8u - s));
      ++address;
      std::int32_t remaining = width - static_cast<std::int32_t>(8u - s);
      SET_BIT_MASK(door, 0xFF);
      // The whole bytes between the edges: one run.
      const std::uint32_t whole = remaining > 7 ? static_cast<std::uint32_t>(remaining) / 8 : 0;
      constexpr std::uint32_t byte_operations =
          operations_of([](auto& d) { LATCH_AND_WRITE(d, VIDEO_MEMORY, 0); });
      as_run(
          whole * byte_operations, [&](auto& d) __attribute__((always_inline)) {
            for (std::uint32_t k = 0; k < whole; ++k) {
              b = *stored++;
              LATCH_AND_WRITE(d, address, low_byte(carry | (b >> s)));
              carry = low_byte(b << (8u - s));
              ++address;
            }
          });
      remaining -= static_cast<std::int32_t>(8 * whole);
      SET_BIT_MASK(door, last);
      if (remaining > 0) {
        if (remaining > static_cast<std::int32_t>(s)) {
          b = *stored++;
          LATCH_AND_WRITE(door, address, low_byte(carry | (b >> s)));
        } else {
          LATCH_AND_WRITE(door, address, low_byte(carry));  // the carry alone holds the last pixels
        }
      }
    }
  }
  SET_DATA_ROTATE(0x00);
  SET_MAP_MASK(0x0F);
}

}  // namespace VGA_GRAPHICS
