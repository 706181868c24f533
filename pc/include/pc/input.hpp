// The machine's input: keystroke words for the BIOS buffer and the pointer's states for the mouse
// driver, each at a point of the run (see Pc::script_input), and what the machine tells of them.
#pragma once

#include <cstdint>

namespace pc {

// The buttons of a Pointer and of the driver's button state (INT 33h AX=0003h, BX).
inline constexpr std::uint8_t BUTTON_LEFT = 0x01;
inline constexpr std::uint8_t BUTTON_RIGHT = 0x02;
inline constexpr std::uint8_t BUTTON_MIDDLE = 0x04;

// Where the pointer is and what it holds: (x, y) a pixel of the picture the monitor shows now,
// as a screenshot has it (0, 0 at the top left), and the buttons held.
struct Pointer {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint8_t buttons = 0;
  friend bool operator==(const Pointer&, const Pointer&) = default;
};

// An input for the machine: a keystroke word for the BIOS buffer or the pointer's new state for
// the mouse driver. `point` is the number of the first platform operation that sees it (the
// trace's line of that number); 0 for none.
struct Input {
  enum class Kind : std::uint8_t { key, pointer };
  Kind kind = Kind::key;
  std::uint16_t key = 0;
  Pointer pointer;
  std::uint64_t point = 0;
  friend bool operator==(const Input&, const Input&) = default;
};

// What the machine tells about its input, for a log that replays it (see Pc::on_input).
struct InputReport {
  enum class Kind : std::uint8_t {
    key_typed,  // `key` entered the BIOS buffer, seen from operation `point` on
    key_taken,  // `key` was taken out of the buffer (read, or skipped by the BIOS)
    pointer,    // `pointer` reached the mouse driver, seen from operation `point` on
  };
  Kind kind = Kind::key_typed;
  std::uint16_t key = 0;
  Pointer pointer;
  std::uint64_t point = 0;
  // The last operation that polled the keyboard before the input came (INT 16h AH=01h, 05h,
  // 11h, or a read of the keystroke buffer in the data area); 0 for none.
  std::uint64_t last_key_poll = 0;
};

}  // namespace pc
