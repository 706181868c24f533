#include "pc/trace.hpp"

#include <array>

namespace pc {
namespace {

// Appends `digits` upper-case hex digits of `value`.
char* hex(char* at, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) at[i] = kDigits[value & 0xF], value >>= 4;
  return at + digits;
}

// Hex with at least `min_digits` digits, more when the value needs them: lengths without leading
// zeros, addresses in five digits up to FFFFFh and in full beyond 1 MB.
char* hex_number(char* at, std::uint64_t value, int min_digits = 1) {
  int digits = 1;
  for (std::uint64_t v = value >> 4; v != 0; v >>= 4) ++digits;
  if (digits < min_digits) digits = min_digits;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) at[i] = kDigits[value & 0xF], value >>= 4;
  return at + digits;
}

char* text(char* at, const char* s) {
  while (*s) *at++ = *s++;
  return at;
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

void Trace::emit(const char* line, std::size_t length) {
  if (file_) {
    std::fwrite(line, 1, length, file_);
    std::fputc('\n', file_);
  } else {
    lines_.emplace_back(line, length);
  }
}

void Trace::out(std::uint16_t port, std::uint8_t value) {
  std::array<char, 16> b;
  char* at = hex(text(b.data(), "out "), port, 4);
  at = hex(text(at, " "), value, 2);
  emit(b.data(), static_cast<std::size_t>(at - b.data()));
}

void Trace::read(std::uint32_t address, std::uint8_t value) {
  std::array<char, 24> b;
  char* at = hex_number(text(b.data(), "read "), address, 5);
  at = hex(text(at, " "), value, 2);
  emit(b.data(), static_cast<std::size_t>(at - b.data()));
}

void Trace::write(std::uint32_t address, std::uint8_t value) {
  std::array<char, 24> b;
  char* at = hex_number(text(b.data(), "write "), address, 5);
  at = hex(text(at, " "), value, 2);
  emit(b.data(), static_cast<std::size_t>(at - b.data()));
}

void Trace::cread(std::uint32_t address, std::uint8_t value) {
  std::array<char, 24> b;
  char* at = hex_number(text(b.data(), "cread "), address, 5);
  at = hex(text(at, " "), value, 2);
  emit(b.data(), static_cast<std::size_t>(at - b.data()));
}

void Trace::copyin(std::uint32_t address, std::size_t length) {
  std::array<char, 40> b;
  char* at = hex_number(text(b.data(), "copyin "), address, 5);
  at = hex_number(text(at, " "), length);
  emit(b.data(), static_cast<std::size_t>(at - b.data()));
}

void Trace::copyout(std::uint32_t address, std::size_t length) {
  std::array<char, 40> b;
  char* at = hex_number(text(b.data(), "copyout "), address, 5);
  at = hex_number(text(at, " "), length);
  emit(b.data(), static_cast<std::size_t>(at - b.data()));
}

void Trace::interrupt(std::uint8_t vector, const VGA_GRAPHICS::platform::REGISTER_SET& in,
                      const VGA_GRAPHICS::platform::REGISTER_SET& out) {
  std::array<char, 160> b;
  char* at = hex(text(b.data(), "int "), vector, 2);
  at = registers(text(at, " "), in, false);
  at = registers(text(at, " -> "), out, true);
  emit(b.data(), static_cast<std::size_t>(at - b.data()));
}

void Trace::flush() {
  if (file_) std::fflush(file_);
}

}  // namespace pc
