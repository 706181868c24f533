// Expected platform traffic: the trace lines an operation should produce, built register by
// register, matchers that compare them with what the modelled PC recorded, and readers that pick
// out parts of a recorded trace.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/screen.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace test {

// GC 1 (Enable Set/Reset) after FFh was written: the adapter keeps its four implemented bits.
constexpr std::uint8_t SET_RESET_ALL_PLANES = 0x0F;

// printf-style text of one or two unsigned values, e.g. format("read %05X %02X", address, value).
std::string format(const char* pattern, unsigned a, unsigned b = 0);

// The platform traffic an operation is expected to make, line by line as the trace shows it.
struct Traffic {
  std::vector<std::string> lines;

  // Graphics Controller register `index` set to `value` (index port 3CEh, data port 3CFh).
  Traffic& gc(unsigned index, unsigned value);
  // Sequencer register `index` set to `value` (index port 3C4h, data port 3C5h).
  Traffic& seq(unsigned index, unsigned value);
  // A read of display memory that returns `value`.
  Traffic& read(std::uint32_t address, unsigned value);
  // A latch load: a read of display memory that may return any value.
  Traffic& latch(std::uint32_t address);
  // A write of `value` to display memory.
  Traffic& write(std::uint32_t address, unsigned value);
  // A latch load and the write of FFh.
  Traffic& byte(std::uint32_t address);
  // One Bit Mask, then a latch load and FFh at each of the addresses.
  Traffic& run(unsigned mask, const std::vector<std::uint32_t>& addresses);
  // Single pixels, each byte under the pixel's own Bit Mask.
  Traffic& plots(const std::vector<Pixel>& pixels);
  // The colour set up for a one-colour operation: GC 0 the colour, GC 1 FFh.
  Traffic& open(VGA_GRAPHICS::COLOR colour);
  // The end of a one-colour operation: GC 1 back to 0.
  Traffic& close();
};

// Every expected line must match, "??" standing for any two hex digits, and nothing may follow.
::testing::AssertionResult same_traffic(const std::vector<std::string>& actual,
                                        const Traffic& expected);

// The lines of `actual` from `from` on match `expected` line by line as in same_traffic; more
// lines may follow. Every differing line is reported.
::testing::AssertionResult same_lines_at(const std::vector<std::string>& actual, std::size_t from,
                                         const std::vector<std::string>& expected);

// The addresses of the trace's `kind` lines ("read" or "write"), in order.
std::vector<std::uint32_t> addresses(const std::vector<std::string>& lines,
                                     const std::string& kind);

// The values written to Graphics Controller register `index`, in order, as two hex digits each.
std::vector<std::string> gc_writes(const std::vector<std::string>& lines, unsigned index);

}  // namespace test
