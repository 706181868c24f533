// The mouse as the model's hosts see it: the pointer's state as a host gives it to the machine,
// the cursor the mouse driver shows, and the driver itself (pc/bios/int33.cpp), which answers
// INT 33h as the common Microsoft-compatible driver documents it.
//
// The driver works on a virtual screen of its own, chosen by the video mode at each reset and
// each mode set: 640 x 480 in modes 11h and 12h, 640 x 350 in 0Fh and 10h, 640 x 200 in every
// other mode. In text modes a character cell is 8 x 8 of it (16 x 8 with 40 columns) and the
// driver reports positions as multiples of the cell's size, the cell's top left corner.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/input.hpp"
#include "vga_graphics/platform.hpp"

namespace pc {

class Vga;
struct Frame;

// The driver's shape of the screen.
struct MouseScreen {
  bool text = true;
  std::int32_t width = 640;  // the virtual screen
  std::int32_t height = 200;
  std::int32_t cell_width = 8;  // a text mode's character cell; 1 x 1 in graphics modes
  std::int32_t cell_height = 8;
  friend bool operator==(const MouseScreen&, const MouseScreen&) = default;

  // The virtual screen of video mode `mode` with `columns` text columns.
  static MouseScreen of_mode(std::uint8_t mode, std::uint16_t columns, bool text);
};

// The cursor the driver shows: the arrow at its hot spot in graphics modes, the character cell's
// colours inverted in text modes.
struct MouseCursor {
  bool shown = false;
  std::int32_t x = 0;  // on the virtual screen
  std::int32_t y = 0;
  MouseScreen screen;
  friend bool operator==(const MouseCursor&, const MouseCursor&) = default;
};

// Draws `cursor` over `frame`, the picture `adapter` shows, as the driver would draw it into
// video memory, without touching the adapter: in graphics modes an arrow 16 pixels high with its
// tip at the hot spot, white (colour 15) edged with black (colour 0) as the palette and the DAC
// show those colours; in text modes the cell under the hot spot with its attribute's foreground
// and background colours inverted (the driver's default text cursor, attribute XOR 77h). Nothing
// while the cursor is hidden.
void draw_mouse_cursor(const Vga& adapter, const MouseCursor& cursor, Frame& frame);

namespace bios {

// The mouse driver behind INT 33h: its state and its services.
class MouseDriver {
 public:
  // A driver for a mouse of `buttons` buttons (2 or 3); 0: no driver is loaded.
  explicit MouseDriver(std::uint8_t buttons) : buttons_(buttons) {}

  bool installed() const { return buttons_ != 0; }
  // Installed and reset by the program at least once: pointer states from a host reach it.
  bool in_use() const { return used_; }

  // AX=0000h: the registers it returns; the driver back to its defaults on `screen`.
  void reset(VGA_GRAPHICS::platform::REGISTER_SET& registers, const MouseScreen& screen);
  // The other services, AX=0001h-0008h, 000Bh and 0024h; any other function leaves the
  // registers as they were.
  void call(VGA_GRAPHICS::platform::REGISTER_SET& registers);
  // The BIOS set a video mode: the driver's virtual screen follows it, with limits on all of it.
  void set_screen(const MouseScreen& screen);
  // The pointer has moved or its buttons changed; `frame_width` x `frame_height` is the picture
  // its position is a pixel of.
  void point(const Pointer& pointer, std::int32_t frame_width, std::int32_t frame_height);

  MouseCursor cursor() const;
  // Whether a pointer state has reached the driver, which the next one's motion counts from.
  bool has_pointer() const { return pointer_.has_value(); }

 private:
  struct Clicks {
    std::uint16_t count = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  struct Limits {
    std::int32_t min = 0;
    std::int32_t max = 0;
  };
  // The position as the driver reports it: in text modes the cell's corner.
  std::int32_t reported_x() const;
  std::int32_t reported_y() const;
  void set_limits(Limits& limits, std::int32_t a, std::int32_t b, std::int32_t cell);
  void move_to(std::int32_t x, std::int32_t y);
  std::uint8_t button_mask() const;
  static void answer_clicks(VGA_GRAPHICS::platform::REGISTER_SET& registers,
                            std::array<Clicks, 3>& clicks, std::uint8_t buttons, std::uint8_t held);

  std::uint8_t buttons_;
  bool used_ = false;
  MouseScreen screen_;
  std::int32_t hide_ = -1;  // the hide counter: the cursor is shown at 0
  std::int32_t x_ = 320;
  std::int32_t y_ = 100;
  Limits horizontal_{0, 639};
  Limits vertical_{0, 199};
  std::uint8_t held_ = 0;
  std::array<Clicks, 3> presses_{};
  std::array<Clicks, 3> releases_{};
  std::int32_t motion_x_ = 0;  // mickeys since the last AX=000Bh
  std::int32_t motion_y_ = 0;
  // The pointer's last place on the virtual screen, which motion is counted from.
  std::optional<std::array<std::int32_t, 2>> pointer_;
};

}  // namespace bios
}  // namespace pc
