// The trace recorder: one line per platform operation, every number in upper-case hex: ports,
// values and registers in fixed width, addresses in five digits (more beyond FFFFFh), lengths
// without leading zeros.
//
//   out PPPP VV            copyin AAAAA N
//   read AAAAA VV          copyout AAAAA N
//   write AAAAA VV         cread AAAAA VV
//   int NN AX=.... BX=.... CX=.... DX=.... BP=.... ES=.... -> AX=.... ... ES=.... FLAGS=....
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vga_graphics/platform.hpp"

namespace pc {

class Trace {
 public:
  // Keeps the lines in memory (see lines()).
  Trace() = default;
  // Writes the lines to `file`, which the caller owns and closes.
  explicit Trace(std::FILE* file) : file_(file) {}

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
  void flush();

 private:
  void emit(const char* text, std::size_t length);

  std::FILE* file_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace pc
