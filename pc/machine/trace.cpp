#include "pc/trace.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace pc {
namespace {

using trace_detail::DIGITS;
using trace_detail::hex_byte;
using trace_detail::text;

// Writes `digits` upper-case hex digits of `value`.
char* hex(char* at, std::uint64_t value, int digits) {
  if (digits == 2) return hex_byte(at, static_cast<unsigned>(value));
  if (digits == 4)
    return hex_byte(hex_byte(at, static_cast<unsigned>(value >> 8)), static_cast<unsigned>(value));
  for (int i = digits - 1; i >= 0; --i) at[i] = DIGITS[value & 0xF], value >>= 4;
  return at + digits;
}

// Hex with at least `min_digits` digits, more when the value needs them: lengths without leading
// zeros, addresses in five digits up to FFFFFh and in full beyond 1 MB.
char* hex_number(char* at, std::uint64_t value, int min_digits) {
  if (min_digits == 5 && value <= 0xFFFFF) {  // an address in the first megabyte: the usual case
    *at++ = DIGITS[value >> 16];
    return hex_byte(hex_byte(at, static_cast<unsigned>(value >> 8)), static_cast<unsigned>(value));
  }
  int digits = 1;
  for (std::uint64_t v = value >> 4; v != 0; v >>= 4) ++digits;
  return hex(at, value, digits < min_digits ? min_digits : digits);
}

char* registers(char* at, const VGA_GRAPHICS::platform::REGISTER_SET& r, bool flags) {
  at = hex(text(at, "AX="), r.AX, 4);
  at = hex(text(at, " BX="), r.BX, 4);
  at = hex(text(at, " CX="), r.CX, 4);
  at = hex(text(at, " DX="), r.DX, 4);
  at = hex(text(at, " BP="), r.BP, 4);
  at = hex(text(at, " ES="), r.ES, 4);
  if (flags) at = hex(text(at, " FLAGS="), r.FLAGS, 4);
  return at;
}

}  // namespace

Trace::Trace(Sink sink, Delivery delivery)
    : sink_(std::move(sink)),
      buffer_(new char[BUFFER_SIZE]),
      each_line_(delivery == Delivery::lines),
      at_(buffer_.get()),
      limit_(buffer_.get() + BUFFER_SIZE - LONGEST_LINE) {}

Trace::Trace(std::FILE* file)
    : Trace(Sink([file](const char* data, std::size_t size) {
        return std::fwrite(data, 1, size, file) == size;
      })) {}

void Trace::keep_line(const char* end) {
  lines_.emplace_back(static_cast<const char*>(scratch_), end);
}

void Trace::drain() {
  // Emptied first: a sink that throws is not given the same lines again.
  const auto used = static_cast<std::size_t>(std::exchange(at_, buffer_.get()) - buffer_.get());
  if (used != 0 && !failed_ && !sink_(buffer_.get(), used)) failed_ = true;
}

bool Trace::flush() {
  if (buffer_) drain();
  return !failed_;
}

char* Trace::long_address(char* at, std::uint32_t address) { return hex_number(at, address, 5); }

template <std::size_t N>
void Trace::copy_line(const char (&name)[N], std::uint32_t address, std::size_t length) {
  char* at = hex_number(text(begin_line(), name), address, 5);
  *at++ = ' ';
  end_line(hex_number(at, length, 1));
}

void Trace::copyin(std::uint32_t address, std::size_t length) {
  copy_line("copyin ", address, length);
}

void Trace::copyout(std::uint32_t address, std::size_t length) {
  copy_line("copyout ", address, length);
}

void Trace::interrupt(std::uint8_t vector, const VGA_GRAPHICS::platform::REGISTER_SET& in,
                      const VGA_GRAPHICS::platform::REGISTER_SET& out) {
  char* at = hex(text(begin_line(), "int "), vector, 2);
  at = registers(text(at, " "), in, false);
  end_line(registers(text(at, " -> "), out, true));
}

}  // namespace pc
