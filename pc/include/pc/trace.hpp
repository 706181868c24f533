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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vga_graphics/platform.hpp"

namespace pc {

class Trace {
 public:
  // Takes `size` bytes of whole lines, each ending with a line feed; false when it could not.
  using Sink = std::function<bool(const char* data, std::size_t size)>;

  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 17;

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

  void out(std::uint16_t port, std::uint8_t value);
  void read(std::uint32_t address, std::uint8_t value);
  void write(std::uint32_t address, std::uint8_t value);
  void cread(std::uint32_t address, std::uint8_t value);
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
  // The longest line: an interrupt with both register sets.
  static constexpr std::size_t LONGEST_LINE = 160;

  // Where the next line goes: room for LONGEST_LINE bytes, in the buffer or in scratch for memory.
  char* begin_line() {
    if (!buffer_) return scratch_;
    if (BUFFER_SIZE - used_ < LONGEST_LINE) drain();
    return buffer_.get() + used_;
  }
  // Ends the line that begins at `begin` and ends before `end`.
  void end_line(char* begin, char* end) {
    if (!buffer_) return keep_line(begin, end);
    *end++ = '\n';
    used_ += static_cast<std::size_t>(end - begin);
    if (each_line_) [[unlikely]]
      drain();
  }
  void keep_line(const char* begin, const char* end);
  void drain();
  void address_line(const char* name, std::size_t name_length, std::uint32_t address,
                    std::uint8_t value);
  void copy_line(const char* name, std::size_t name_length, std::uint32_t address,
                 std::size_t length);

  Sink sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  bool each_line_ = false;
  char scratch_[LONGEST_LINE];
  std::vector<std::string> lines_;
};

}  // namespace pc
