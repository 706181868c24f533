// The mouse driver (INT 33h), answering as the common Microsoft-compatible driver documents it:
//
//   AX=0000h  reset and status: AX = FFFFh, BX = the number of buttons (2 or 3); the cursor
//             hidden (hide counter -1) at the centre of the screen, limits on the whole virtual
//             screen, press, release and motion counts cleared
//   AX=0001h  show the cursor: the hide counter up by one, never above 0 (shown at 0)
//   AX=0002h  hide the cursor: the hide counter down by one
//   AX=0003h  BX = the buttons held (bit 0 left, 1 right, 2 middle), CX, DX = the position
//   AX=0004h  move the cursor to CX, DX (kept within the limits)
//   AX=0005h  presses of button BX (0 left, 1 right, 2 middle) since the last call for it:
//             AX = the buttons held, BX = the count, CX, DX = the position at the last press
//   AX=0006h  the same for releases
//   AX=0007h  horizontal limits CX to DX (swapped when CX > DX); the cursor moves inside them
//   AX=0008h  vertical limits, the same
//   AX=000Bh  CX, DX = the motion since the last call in mickeys (signed; 8 mickeys for 8 pixels
//             across, 16 for 8 pixels down, the driver's default ratios), then cleared
//   AX=0024h  BX = the version, 8.20 (BH 08h, BL 20h); CH = 4, a PS/2 mouse; CL = 0, its IRQ
// Any other function, and every call when no driver is loaded (VGA_MOUSE=none), leaves the
// registers as they were: the vector's IRET, so a reset returns AX=0000h.
//
// Positions are on the driver's virtual screen (pc/mouse.hpp); in text modes they are reported,
// and limits kept, as multiples of the character cell. A button the mouse lacks has no presses or
// releases (count 0 at 0, 0). Counts stop at 7FFFh.
//
// The cursor is not drawn into video memory: the picture the monitor shows gets it on top
// (draw_mouse_cursor), so VIDEO_READ and GET_PIXEL never see it and a program need not hide it
// while it draws.
#include <algorithm>
#include <cstdint>

#include "pc/mouse.hpp"
#include "pc/pc.hpp"
#include "pc/vga/registers.hpp"
#include "pc/vga/vga.hpp"

namespace pc {

using VGA_GRAPHICS::platform::REGISTER_SET;

namespace {

constexpr std::uint16_t INSTALLED = 0xFFFF;
constexpr std::uint16_t VERSION = 0x0820;       // 8.20
constexpr std::uint16_t TYPE_AND_IRQ = 0x0400;  // a PS/2 mouse, which has no IRQ number of its own
constexpr std::uint16_t MAX_COUNT = 0x7FFF;
// Mickeys for 8 pixels, across and down.
constexpr std::int32_t MICKEYS_ACROSS = 8;
constexpr std::int32_t MICKEYS_DOWN = 16;

std::int16_t as_signed(std::uint16_t value) { return static_cast<std::int16_t>(value); }
std::uint16_t as_word(std::int32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

}  // namespace

MouseScreen MouseScreen::of_mode(std::uint8_t mode, std::uint16_t columns, bool text) {
  if (text) {
    const std::int32_t cell = columns > 0 && columns <= 80 ? 640 / columns : 8;
    return {true, 640, 200, cell, 8};
  }
  std::int32_t height = 200;
  if (mode == 0x0F || mode == 0x10) height = 350;
  if (mode == 0x11 || mode == 0x12) height = 480;
  return {false, 640, height, 1, 1};
}

namespace bios {

void MouseDriver::reset(REGISTER_SET& registers, const MouseScreen& screen) {
  used_ = true;
  screen_ = screen;
  hide_ = -1;
  horizontal_ = {0, screen.width - 1};
  vertical_ = {0, screen.height - 1};
  x_ = screen.width / 2;
  y_ = screen.height / 2;
  presses_ = {};
  releases_ = {};
  motion_x_ = 0;
  motion_y_ = 0;
  registers.AX = INSTALLED;
  registers.BX = buttons_;
}

void MouseDriver::set_screen(const MouseScreen& screen) {
  screen_ = screen;
  horizontal_ = {0, screen.width - 1};
  vertical_ = {0, screen.height - 1};
  move_to(x_, y_);
}

std::uint8_t MouseDriver::button_mask() const {
  return buttons_ >= 3 ? BUTTON_LEFT | BUTTON_RIGHT | BUTTON_MIDDLE : BUTTON_LEFT | BUTTON_RIGHT;
}

namespace {
// `v` down to a multiple of `cell`, whichever way it lies from 0.
std::int32_t cell_corner(std::int32_t v, std::int32_t cell) {
  return v - ((v % cell) + cell) % cell;
}
}  // namespace

std::int32_t MouseDriver::reported_x() const { return cell_corner(x_, screen_.cell_width); }
std::int32_t MouseDriver::reported_y() const { return cell_corner(y_, screen_.cell_height); }

void MouseDriver::move_to(std::int32_t x, std::int32_t y) {
  x_ = std::clamp(x, horizontal_.min, horizontal_.max);
  y_ = std::clamp(y, vertical_.min, vertical_.max);
}

void MouseDriver::set_limits(Limits& limits, std::int32_t a, std::int32_t b, std::int32_t cell) {
  if (a > b) std::swap(a, b);
  limits = {cell_corner(a, cell), cell_corner(b, cell)};
  move_to(x_, y_);
}

void MouseDriver::answer_clicks(REGISTER_SET& registers, std::array<Clicks, 3>& clicks,
                                std::uint8_t buttons, std::uint8_t held) {
  const std::uint16_t button = registers.BX;
  registers.AX = held;
  if (button >= buttons) {
    registers.BX = 0;
    registers.CX = 0;
    registers.DX = 0;
    return;
  }
  Clicks& of = clicks[button];
  registers.BX = of.count;
  registers.CX = as_word(of.x);
  registers.DX = as_word(of.y);
  of.count = 0;
}

void MouseDriver::call(REGISTER_SET& registers) {
  switch (registers.AX) {
    case 0x0001:  // show the cursor
      if (hide_ < 0) ++hide_;
      return;
    case 0x0002:  // hide the cursor
      --hide_;
      return;
    case 0x0003:  // position and buttons
      registers.BX = held_;
      registers.CX = as_word(reported_x());
      registers.DX = as_word(reported_y());
      return;
    case 0x0004:  // set the position
      move_to(as_signed(registers.CX), as_signed(registers.DX));
      return;
    case 0x0005:  // presses since the last call
      answer_clicks(registers, presses_, buttons_, held_);
      return;
    case 0x0006:  // releases since the last call
      answer_clicks(registers, releases_, buttons_, held_);
      return;
    case 0x0007:  // horizontal limits
      set_limits(horizontal_, as_signed(registers.CX), as_signed(registers.DX), screen_.cell_width);
      return;
    case 0x0008:  // vertical limits
      set_limits(vertical_, as_signed(registers.CX), as_signed(registers.DX), screen_.cell_height);
      return;
    case 0x000B:  // motion counters
      registers.CX = as_word(motion_x_);
      registers.DX = as_word(motion_y_);
      motion_x_ = 0;
      motion_y_ = 0;
      return;
    case 0x0024:  // version, type and IRQ
      registers.BX = VERSION;
      registers.CX = TYPE_AND_IRQ;
      return;
    default:
      return;
  }
}

void MouseDriver::point(const Pointer& pointer, std::int32_t frame_width,
                        std::int32_t frame_height) {
  if (!installed() || frame_width <= 0 || frame_height <= 0) return;
  // The picture's pixel on the virtual screen.
  const std::int64_t px = std::clamp(pointer.x, 0, frame_width - 1);
  const std::int64_t py = std::clamp(pointer.y, 0, frame_height - 1);
  const auto vx = static_cast<std::int32_t>(px * screen_.width / frame_width);
  const auto vy = static_cast<std::int32_t>(py * screen_.height / frame_height);
  if (pointer_) {
    // Signed 16-bit counters that wrap, as the driver's do.
    motion_x_ = as_signed(as_word(motion_x_ + (vx - (*pointer_)[0]) * MICKEYS_ACROSS / 8));
    motion_y_ = as_signed(as_word(motion_y_ + (vy - (*pointer_)[1]) * MICKEYS_DOWN / 8));
  }
  pointer_ = {vx, vy};
  move_to(vx, vy);

  const auto held = static_cast<std::uint8_t>(pointer.buttons & button_mask());
  for (unsigned button = 0; button < 3; ++button) {
    const auto bit = static_cast<std::uint8_t>(1u << button);
    if ((held & bit) == (held_ & bit)) continue;
    Clicks& clicks = (held & bit) ? presses_[button] : releases_[button];
    clicks.count = std::min<std::uint16_t>(static_cast<std::uint16_t>(clicks.count + 1), MAX_COUNT);
    clicks.x = reported_x();
    clicks.y = reported_y();
  }
  held_ = held;
}

MouseCursor MouseDriver::cursor() const { return {installed() && hide_ >= 0, x_, y_, screen_}; }

}  // namespace bios

// ---- INT 33h ------------------------------------------------------------------------------------

MouseScreen Pc::mouse_screen() const {
  const bool text = (vga_.attribute(vga::ATTR_MODE_CONTROL) & vga::ATTR_MODE_GRAPHICS) == 0;
  return MouseScreen::of_mode(data_area().byte(bios::VIDEO_MODE), data_area().word(bios::COLUMNS),
                              text);
}

void Pc::mouse_bios(REGISTER_SET& registers) {
  const std::uint16_t function = registers.AX;
  // A reset would forget a pointer state it was given.
  feed_input(function == 0x0000 ? Feed::operation : Feed::mouse_call);
  if (!mouse_.installed()) return;
  if (function == 0x0000) {
    mouse_.reset(registers, mouse_screen());
    return;
  }
  mouse_.call(registers);
  if (function == 0x0003 || function == 0x0005 || function == 0x0006 || function == 0x000B) {
    empty_poll(StopReason::polling_mouse_without_input);
  }
}

// ---- The cursor on the picture ------------------------------------------------------------------

namespace {

// The arrow, 16 x 16 with its tip at the hot spot: '#' colour 15, 'o' colour 0, '.' the picture.
// In the driver's terms each '#' has screen mask 0 and cursor mask 1, each 'o' 0 and 0, each
// '.' 1 and 0; the arrow has no pixel with both masks 1 (the picture's colour inverted).
constexpr const char* ARROW[16] = {
    "o...............",  //
    "oo..............",  //
    "o#o.............",  //
    "o##o............",  //
    "o###o...........",  //
    "o####o..........",  //
    "o#####o.........",  //
    "o######o........",  //
    "o#######o.......",  //
    "o########o......",  //
    "o#####ooooo.....",  //
    "o##o##o.........",  //
    "o#o.o##o........",  //
    "oo..o##o........",  //
    "o....o##o.......",  //
    ".....oooo.......",  //
};

void draw_arrow(const MouseCursor& cursor, const std::array<std::uint32_t, 16>& colours,
                Frame& frame) {
  const std::int64_t left = std::int64_t{cursor.x} * frame.width / cursor.screen.width;
  const std::int64_t top = std::int64_t{cursor.y} * frame.height / cursor.screen.height;
  for (std::int64_t row = 0; row < 16; ++row) {
    const std::int64_t y = top + row;
    if (y < 0 || y >= frame.height) continue;
    for (std::int64_t column = 0; column < 16; ++column) {
      const std::int64_t x = left + column;
      const char dot = ARROW[row][column];
      if (x < 0 || x >= frame.width || dot == '.') continue;
      frame.pixels[static_cast<std::size_t>(y * frame.width + x)] = colours[dot == '#' ? 15 : 0];
    }
  }
}

void invert_cell(const Vga& adapter, const MouseCursor& cursor,
                 const std::array<std::uint32_t, 16>& colours, Frame& frame) {
  const MouseScreen& screen = cursor.screen;
  const std::int32_t columns = screen.width / screen.cell_width;
  const std::int32_t rows = screen.height / screen.cell_height;
  const std::int32_t column = cursor.x / screen.cell_width;
  const std::int32_t row = cursor.y / screen.cell_height;
  if (columns <= 0 || rows <= 0 || column >= columns || row >= rows) return;
  // The cell's attribute, where the CRT controller fetches it: start address, then the row's
  // offset, two bytes a character (character in plane 0, attribute in plane 1).
  const std::uint32_t start = std::uint32_t{adapter.crtc(vga::CRTC_START_ADDRESS_HIGH)} << 8 |
                              adapter.crtc(vga::CRTC_START_ADDRESS_LOW);
  const std::uint32_t row_words = 2u * adapter.crtc(vga::CRTC_OFFSET);
  const std::uint32_t character =
      start + static_cast<std::uint32_t>(row) * row_words + static_cast<std::uint32_t>(column);
  const std::uint8_t attribute = adapter.plane_byte(1, (character * 2) & 0xFFFF);
  const bool blink = (adapter.attribute(vga::ATTR_MODE_CONTROL) & vga::ATTR_MODE_BLINK) != 0;
  const auto background = [blink](unsigned attr) { return (attr >> 4) & (blink ? 0x07u : 0x0Fu); };
  const unsigned inverted = attribute ^ 0x77u;
  const std::uint32_t foreground_was = colours[attribute & 0x0Fu];
  const std::uint32_t foreground = colours[inverted & 0x0Fu];
  const std::uint32_t background_now = colours[background(inverted)];

  const auto width = static_cast<std::size_t>(frame.width);
  const auto cell_width = width / static_cast<std::size_t>(columns);
  const auto cell_height = static_cast<std::size_t>(frame.height / rows);
  const auto left = static_cast<std::size_t>(column) * cell_width;
  const auto top = static_cast<std::size_t>(row) * cell_height;
  for (std::size_t y = top; y < top + cell_height; ++y) {
    for (std::size_t x = left; x < left + cell_width; ++x) {
      std::uint32_t& pixel = frame.pixels[y * width + x];
      pixel = pixel == foreground_was ? foreground : background_now;
    }
  }
}

}  // namespace

void draw_mouse_cursor(const Vga& adapter, const MouseCursor& cursor, Frame& frame) {
  if (!cursor.shown || frame.width <= 0 || frame.height <= 0 || cursor.screen.width <= 0 ||
      cursor.screen.height <= 0) {
    return;
  }
  const std::array<std::uint32_t, 16> colours = adapter.colours();
  if (cursor.screen.text) {
    invert_cell(adapter, cursor, colours, frame);
  } else {
    draw_arrow(cursor, colours, frame);
  }
}

}  // namespace pc
