#include "pc/trace.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace pc {
namespace {

constexpr char DIGITS[] = "0123456789ABCDEF";

// Each byte's two upper-case hex digits.
constexpr auto HEX_PAIRS = [] {
  std::array<char, 512> pairs{};
  for (std::size_t i = 0; i < 256; ++i)
    pairs[2 * i] = DIGITS[i >> 4], pairs[2 * i + 1] = DIGITS[i & 15];
  return pairs;
}();

char* hex_byte(char* at, unsigned value) {
  std::memcpy(at, &HEX_PAIRS[std::size_t{2} * (value & 0xFF)], 2);
  return at + 2;
}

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

template <std::size_t N>
char* text(char* at, const char (&s)[N]) {
  std::memcpy(at, s, N - 1);
  return at + N - 1;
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
      each_line_(delivery == Delivery::lines) {}

Trace::Trace(std::FILE* file)
    : Trace(Sink([file](const char* data, std::size_t size) {
        return std::fwrite(data, 1, size, file) == size;
      })) {}

void Trace::keep_line(const char* begin, const char* end) { lines_.emplace_back(begin, end); }

void Trace::drain() {
  // Emptied first: a sink that throws is not given the same lines again.
  const std::size_t size = std::exchange(used_, 0);
  if (size != 0 && !failed_ && !sink_(buffer_.get(), size)) failed_ = true;
}

bool Trace::flush() {
  if (buffer_) drain();
  return !failed_;
}

void Trace::out(std::uint16_t port, std::uint8_t value) {
  char* const begin = begin_line();
  char* at = hex(text(begin, "out "), port, 4);
  *at++ = ' ';
  end_line(begin, hex(at, value, 2));
}

void Trace::address_line(const char* name, std::size_t name_length, std::uint32_t address,
                         std::uint8_t value) {
  char* const begin = begin_line();
  std::memcpy(begin, name, name_length);
  char* at = hex_number(begin + name_length, address, 5);
  *at++ = ' ';
  end_line(begin, hex(at, value, 2));
}

void Trace::copy_line(const char* name, std::size_t name_length, std::uint32_t address,
                      std::size_t length) {
  char* const begin = begin_line();
  std::memcpy(begin, name, name_length);
  char* at = hex_number(begin + name_length, address, 5);
  *at++ = ' ';
  end_line(begin, hex_number(at, length, 1));
}

void Trace::read(std::uint32_t address, std::uint8_t value) {
  address_line("read ", 5, address, value);
}

void Trace::write(std::uint32_t address, std::uint8_t value) {
  address_line("write ", 6, address, value);
}

void Trace::cread(std::uint32_t address, std::uint8_t value) {
  address_line("cread ", 6, address, value);
}

void Trace::copyin(std::uint32_t address, std::size_t length) {
  copy_line("copyin ", 7, address, length);
}

void Trace::copyout(std::uint32_t address, std::size_t length) {
  copy_line("copyout ", 8, address, length);
}

void Trace::interrupt(std::uint8_t vector, const VGA_GRAPHICS::platform::REGISTER_SET& in,
                      const VGA_GRAPHICS::platform::REGISTER_SET& out) {
  char* const begin = begin_line();
  char* at = hex(text(begin, "int "), vector, 2);
  at = registers(text(at, " "), in, false);
  end_line(begin, registers(text(at, " -> "), out, true));
}

}  // namespace pc
