// What recording_demo does, operation by operation, for the tests of VGA_RECORD's timing and of
// the rectangle each frame holds. The program makes platform operations only, so that the test
// knows which operation each one is: operation 0 sets mode 12h, and every later one is a byte
// written, a video memory read or a keystroke read (INT 16h AH=00h), as listed here. Run at
// VGA_PACE=PACE, a hundredth of a second of modelled time is HUNDREDTH operations, one host tick.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace recording_script {

inline constexpr std::uint32_t PACE = 409'600;
inline constexpr std::uint64_t HUNDREDTH = 4096;

// The drawing: from operation 1 up to DRAWING_END, each operation but the keystroke reads
// writes the drawing's next byte. Each read falls half way through a hundredth.
inline constexpr std::array<std::uint64_t, 3> DRAWING_KEY_READS = {
    15 * HUNDREDTH + HUNDREDTH / 2, 27 * HUNDREDTH + HUNDREDTH / 2, 40 * HUNDREDTH + HUNDREDTH / 2};
inline constexpr std::uint64_t DRAWING_END = 51 * HUNDREDTH;

// The drawing's write n: pass after pass over the screen's 38 400 bytes, FFh (white in mode
// 12h's palette) in the first pass, 00h (black) in the next, and so on.
inline constexpr std::uint32_t SCREEN_BYTES = 80 * 480;
inline constexpr std::uint32_t drawn_offset(std::uint64_t n) {
  return static_cast<std::uint32_t>(n % SCREEN_BYTES);
}
inline constexpr std::uint8_t drawn_value(std::uint64_t n) {
  return (n / SCREEN_BYTES) % 2 == 0 ? 0xFF : 0x00;
}

// Then video memory reads, which change nothing, up to SHAPES_START; from there, under the
// exclusive-or function, the shapes: each one's pixels flipped one by one (Bit Mask, read, write),
// then a keystroke read.
inline constexpr std::uint64_t SHAPES_START = 55 * HUNDREDTH + HUNDREDTH / 2;

struct Point {
  int x, y;
};
inline const std::vector<std::vector<Point>> SHAPES = {
    {{100, 200}, {100, 201}, {100, 202}, {100, 203}, {100, 204}, {100, 205}},  // one column
    {{300, 50}, {305, 52}},  // the left end on the top row, the right one two rows down
    {{20, 400}, {10, 410}},  // the right end on the top row, the left one lower
    {{639, 479}},            // the last pixel of the screen
    {{0, 0}},                // the first
    {{7, 300}, {8, 300}},    // two pixels either side of a byte boundary
    {{639, 300}},            // the end of a row, its bytes in one block of memory with the next
    {{0, 331}},              // the start of a row, its bytes in one block with the row before
};

}  // namespace recording_script
