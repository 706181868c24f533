// The trace recorder: one line per platform operation, every number in upper-case hex: ports,
// values and registers in fixed width, addresses in five digits (more beyond FFFFFh), lengths
// without leading zeros.
//
//   out PPPP VV            copyin AAAAA N
//   read AAAAA VV          copyout AAAAA N
//   write AAAAA VV         cread AAAAA VV
//   int NN AX=.... BX=.... CX=.... DX=.... BP=.... ES=.... -> AX=.... ... ES=.... FLAGS=....
//
// Lines are formatted straight into a large buffer, which goes to the sink in big blocks of whole
// lines, or line by line for a sink that must see each operation as it is made. The first block
// the sink cannot take ends the writing: the trace then records nothing more and failed() says
// so, for whoever ends the run to report. A sink may also throw to end the run; the block it was
// given is not given again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vga_graphics/platform.hpp"

namespace pc {

namespace trace_detail {
inline constexpr char DIGITS[] = "0123456789ABCDEF";
// Each byte's two upper-case hex digits.
inline constexpr auto HEX_PAIRS = [] {
  std::array<char, 512> pairs{};
  for (std::size_t i = 0; i < 256; ++i)
    pairs[2 * i] = DIGITS[i >> 4], pairs[2 * i + 1] = DIGITS[i & 15];
  return pairs;
}();
inline char* hex_byte(char* at, unsigned value) {
  std::memcpy(at, &HEX_PAIRS[std::size_t{2} * (value & 0xFF)], 2);
  return at + 2;
}
template <std::size_t N>
char* text(char* at, const char (&s)[N]) {
  std::memcpy(at, s, N - 1);
  return at + N - 1;
}
}  // namespace trace_detail

class Trace {
 public:
  // Takes `size` bytes of whole lines, each ending with a line feed; false when it could not.
  using Sink = std::function<bool(const char* data, std::size_t size)>;

  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 17;
  // No line is longer (the longest, an interrupt with both register sets, takes 113 bytes).
  static constexpr std::size_t LONGEST_LINE = 160;

  // How the lines reach the sink: in big blocks, or each line as soon as it is formatted.
  enum class Delivery { blocks, lines };

  // Keeps the lines in memory (see lines()).
  Trace() = default;
  // Writes the lines to `sink`. Lines still buffered reach it only through flush(): call it
  // before the sink goes, and check what it returns.
  explicit Trace(Sink sink, Delivery delivery = Delivery::blocks);
  // Writes the lines to `file`, which the caller owns, flushes (after flush()) and closes.
  explicit Trace(std::FILE* file);
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void out(std::uint16_t port, std::uint8_t value) {
    using namespace trace_detail;
    char* at = hex_byte(hex_byte(text(begin_line(), "out "), port >> 8u), port);
    *at++ = ' ';
    end_line(hex_byte(at, value));
  }
  void read(std::uint32_t address, std::uint8_t value) { address_line("read ", address, value); }
  void write(std::uint32_t address, std::uint8_t value) { address_line("write ", address, value); }
  void cread(std::uint32_t address, std::uint8_t value) { address_line("cread ", address, value); }
  void copyin(std::uint32_t address, std::size_t length);
  void copyout(std::uint32_t address, std::size_t length);
  void interrupt(std::uint8_t vector, const VGA_GRAPHICS::platform::REGISTER_SET& in,
                 const VGA_GRAPHICS::platform::REGISTER_SET& out);

  // The lines recorded in memory, without line feeds.
  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }
  // Hands what is buffered to the sink. False when this or any earlier block could not be
  // written.
  bool flush();
  bool failed() const { return failed_; }

 private:
  // Where the next line goes: room for LONGEST_LINE bytes, in the buffer or in scratch for memory.
  char* begin_line() {
    if (at_ > limit_) [[unlikely]]
      drain();
    return at_;
  }
  // Ends the line that begins at begin_line() and ends before `end`.
  void end_line(char* end) {
    if (!buffer_) [[unlikely]]
      return keep_line(end);
    *end++ = '\n';
    at_ = end;
    if (each_line_) [[unlikely]]
      drain();
  }
  [[gnu::cold, gnu::noinline]] void keep_line(const char* end);
  [[gnu::noinline]] void drain();
  // A line of `name`, an address and a value byte.
  template <std::size_t N>
  void address_line(const char (&name)[N], std::uint32_t address, std::uint8_t value) {
    using namespace trace_detail;
    char* at = text(begin_line(), name);
    if (address <= 0xFFFFF) [[likely]] {  // five digits: an address in the first megabyte
      *at++ = DIGITS[address >> 16];
      at = hex_byte(hex_byte(at, address >> 8), address);
    } else {
      at = long_address(at, address);
    }
    *at++ = ' ';
    end_line(hex_byte(at, value));
  }
  static char* long_address(char* at, std::uint32_t address);
  template <std::size_t N>
  void copy_line(const char (&name)[N], std::uint32_t address, std::size_t length);

  Sink sink_;
  std::unique_ptr<char[]> buffer_;
  bool failed_ = false;
  bool each_line_ = false;
  char scratch_[LONGEST_LINE];
  // The next line's place; drain() first once it passes limit_. In memory, both are scratch_.
  char* at_ = scratch_;
  char* limit_ = scratch_;
  std::vector<std::string> lines_;
};

}  // namespace pc
