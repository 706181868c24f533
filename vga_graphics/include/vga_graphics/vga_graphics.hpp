// VGA_GRAPHICS: 640 x 480 x 16-colour planar graphics (video mode 12h), programmed register by
// register.
//
// The library enters and leaves VGA mode, installs its palette, draws pixels, lines, boxes,
// circles and text in the adapter's ROM 8 x 14 font, reads the keyboard and the mouse, and saves
// and restores screen rectangles. It reaches the machine only through the platform operations (the
// door, vga_graphics/platform.hpp: a program may call it too, or attach a machine of its own;
// docs/the-door.md).
//
// Coordinates are 32-bit signed integers, x from 0 (left) to 639 and y from 0 (top) to 479.
//
// Errors are exceptions; what() is the error's full name, such as
// "VGA_GRAPHICS.OUTSIDE_SCREEN_ERROR". An error ends the raising operation at once: none of its
// later steps runs, register clean-up included. No operation catches an error.
//
// The VGA-mode rule: CLOSE_VGA and every drawing, palette and screen-buffer operation begin with
// CHECK_VGA and raise NOT_IN_VGA_ERROR, before they touch the machine, while the library is not in
// VGA mode. INIT_VGA, GET_VIDEO_MODE, SET_VIDEO_MODE, LOAD_FONT, RESET_REGISTERS, the keyboard
// and mouse operations and the creation and release of SCREEN_BUFFER values work in or out of
// VGA mode.
//
// Register convention: between operations in VGA mode the adapter is in write mode 0 and read
// mode 0, with GC 1 (Enable Set/Reset) = 0, GC 3 (Data Rotate) = 00h and Sequencer 2 (Map Mask)
// = 0Fh. One-colour operations set GC 1 to FFh while they run; an OUTSIDE_SCREEN_ERROR from
// inside one leaves it at FFh until the next one-colour operation.
//
// The operations at a glance; each is described in full at its declaration below. "Raises"
// names the errors besides NOT_IN_VGA_ERROR, which every operation under the VGA-mode rule
// raises first.
//
//   INIT_VGA()                enters mode 12h, installs DEFAULT_PALETTE and loads the ROM font;
//                             raises NO_VGA_ERROR (no mode 12h) or STORAGE_ERROR.
//   CLOSE_VGA()               restores the palette and the video mode INIT_VGA found; raises
//                             STORAGE_ERROR or NO_TXT_MODE_ERROR.
//   CHECK_VGA()               raises NOT_IN_VGA_ERROR unless the library is in VGA mode.
//   GET_VIDEO_MODE()          the BIOS's current video mode number (INT 10h AH=0Fh).
//   SET_VIDEO_MODE(mode)      asks the BIOS for a video mode; VGA mode or not stays as it was.
//   LOAD_FONT()               copies the ROM 8 x 14 font into the library (INIT_VGA does).
//   RESET_REGISTERS()         GC 0 = 0Fh, GC 8 = FFh, GC 1 = 0, GC 4 = FFh, Map Mask = 0Fh.
//   GET_PALETTE()             the 16 palette registers and the border; raises STORAGE_ERROR
//                             when the transfer buffer holds fewer than 17 bytes.
//   SET_PALETTE(palette)      loads them, through the BIOS; raises as GET_PALETTE.
//   SET_PALETTE_ENTRY, GET_PALETTE_ENTRY   one entry of a PALETTE value, the screen unchanged;
//                             raise std::out_of_range for a colour above BORDER.
//   CLEAR_SCREEN(colour)      every pixel; leaves GC 0 at the colour and GC 8 at FFh.
//   PUT_PIXEL(x, y, colour)   one pixel; raises OUTSIDE_SCREEN_ERROR off the screen.
//   GET_PIXEL(x, y)           one pixel's colour; leaves GC 4 at 0 and GC 8 at FFh.
//   DRAW_HORIZONTAL_LINE, DRAW_VERTICAL_LINE, FILL_BOX   lines and boxes a byte at a time, ends
//                             in either order; raise OUTSIDE_SCREEN_ERROR before drawing.
//   DRAW_LINE(x1, y1, x2, y2, colour)   any line (Bresenham's); raises OUTSIDE_SCREEN_ERROR at
//                             its first pixel off the screen, those before it drawn.
//   DRAW_CIRCLE(cx, cy, r, colour)   a circle's outline; raises as DRAW_LINE.
//   PUT_TEXT(x, y, colour, text)   text in the ROM font, only glyph pixels, columns from 624 on
//                             cut off; raises OUTSIDE_SCREEN_ERROR for a negative x or y.
//   KEY_PRESSED()             whether a keystroke waits (it stays queued); never waits.
//   GET_KEY(), GET_KEY_CODE() waits for a keystroke and returns its word, scan code << 8 |
//                             character (Enter 1C0Dh, Escape 011Bh, Up 4800h).
//   RESET_MOUSE()             resets the mouse driver: its number of buttons, 0 without one.
//   SHOW_MOUSE(), HIDE_MOUSE()   the mouse cursor on and off (the driver counts hides).
//   GET_MOUSE_STATE()         the mouse's position and the buttons held.
//   GET_MOUSE_PRESS(button), GET_MOUSE_RELEASE(button)   a button's presses or releases since
//                             the last call, and where the last one was.
//   SCREEN_BUFFER(w, h)       a w x h off-screen rectangle; raises SCREEN_BUFFER_ERROR for a
//                             size of 0 or less, STORAGE_ERROR.
//   GET_SCREEN(buffer, x, y)  copies the screen rectangle at (x, y) into the buffer; raises
//                             SCREEN_BUFFER_ERROR, OUTSIDE_SCREEN_ERROR (x + w > 639, ...).
//   PUT_SCREEN(buffer, x, y, mode)   draws it at (x, y): PUT_FORCE, PUT_AND, PUT_OR, PUT_XOR
//                             (twice in XOR mode restores the screen); raises as GET_SCREEN.
//   to_string, operator<<     the names of the COLOR and PUT_MODE literals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <ostream>
#include <span>
#include <string_view>

// Storage could not be obtained, or the transfer buffer is too small for the palette.
class STORAGE_ERROR final : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "STORAGE_ERROR"; }
};

namespace VGA_GRAPHICS {

namespace detail {
template <std::size_t N>
struct ErrorName {
  constexpr ErrorName(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) value[i] = text[i];
  }
  char value[N];
};

// An exception whose what() is `Name`.
template <ErrorName Name>
class NamedError : public std::exception {
 public:
  const char* what() const noexcept override { return Name.value; }
};
}  // namespace detail

// The mode read back after the request for mode 12h is not 12h (INIT_VGA).
class NO_VGA_ERROR final : public detail::NamedError<"VGA_GRAPHICS.NO_VGA_ERROR"> {};
// The library is not in VGA mode (CHECK_VGA).
class NOT_IN_VGA_ERROR final : public detail::NamedError<"VGA_GRAPHICS.NOT_IN_VGA_ERROR"> {};
// The mode read back after the restore is not the saved mode (CLOSE_VGA).
class NO_TXT_MODE_ERROR final : public detail::NamedError<"VGA_GRAPHICS.NO_TXT_MODE_ERROR"> {};
// A screen buffer with a width or height of 0 (or a negative one), or one that was moved from.
class SCREEN_BUFFER_ERROR final : public detail::NamedError<"VGA_GRAPHICS.SCREEN_BUFFER_ERROR"> {};
// A pixel or rectangle off the screen.
class OUTSIDE_SCREEN_ERROR final : public detail::NamedError<"VGA_GRAPHICS.OUTSIDE_SCREEN_ERROR"> {
};

// ---- Colours and palettes (palette.cpp) -------------------------------------------------------

// The 16 colours of mode 12h and the border. A colour's code goes unchanged into GC 0
// (Set/Reset); BORDER (16) indexes a palette's overscan entry and draws as colour 0.
enum class COLOR : std::uint8_t {
  BLACK,
  BLUE,
  GREEN,
  CYAN,
  RED,
  MAGENTA,
  BROWN,
  LIGHT_GRAY,
  DARK_GRAY,
  LIGHT_BLUE,
  LIGHT_GREEN,
  LIGHT_CYAN,
  LIGHT_RED,
  LIGHT_MAGENTA,
  YELLOW,
  WHITE,
  BORDER,
};

// The attribute controller's 16 palette registers and the overscan register, as the video BIOS
// reads and writes them (INT 10h AX=1009h and 1002h): the value for colour code c at byte c.
// operator[] does not check its COLOR: it must be one of the 17 literals.
struct PALETTE {
  std::array<std::uint8_t, 17> values{};

  constexpr std::uint8_t& operator[](COLOR color) {
    return values[static_cast<std::size_t>(color)];
  }
  constexpr const std::uint8_t& operator[](COLOR color) const {
    return values[static_cast<std::size_t>(color)];
  }
  friend constexpr bool operator==(const PALETTE&, const PALETTE&) = default;
};
static_assert(sizeof(PALETTE) == 17);

// The palette installed for drawing: the EGA colours, brown as 14h, the bright colours 38h-3Fh,
// a black border.
inline constexpr PALETTE DEFAULT_PALETTE{{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                          0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00}};

// Reads the 17 registers in effect through the video BIOS (INT 10h AX=1009h) and the transfer
// buffer. Raises NOT_IN_VGA_ERROR, then STORAGE_ERROR when the transfer buffer holds fewer than 17
// bytes (before any copy or BIOS call).
PALETTE GET_PALETTE();

// Loads the 17 registers from `palette` through the transfer buffer and the video BIOS (INT 10h
// AX=1002h). Raises as GET_PALETTE.
void SET_PALETTE(const PALETTE& palette);

// Sets `palette`'s value for `color` to `value`; the screen changes only when the palette is
// passed to SET_PALETTE. Raises NOT_IN_VGA_ERROR out of VGA mode, then std::out_of_range for a
// COLOR whose code is above BORDER's (16); either leaves `palette` unchanged.
void SET_PALETTE_ENTRY(PALETTE& palette, COLOR color, std::uint8_t value);

// `palette`'s value for `color`. Raises as SET_PALETTE_ENTRY.
std::uint8_t GET_PALETTE_ENTRY(const PALETTE& palette, COLOR color);

// ---- VGA mode control (mode_control.cpp) ------------------------------------------------------

// Enters VGA mode: records the current video mode, asks the BIOS for mode 12h (which clears the
// screen to colour 0) and reads the mode back, then saves the BIOS's palette, installs
// DEFAULT_PALETTE and copies the ROM 8 x 14 font. Does nothing while in VGA mode.
// Raises NO_VGA_ERROR when the mode read back is not 12h (the library stays out of VGA mode and
// the adapter in whatever mode the BIOS left), and STORAGE_ERROR from the palette calls (the
// library is then in VGA mode without DEFAULT_PALETTE or the font).
void INIT_VGA();

// Leaves VGA mode: writes the saved palette back, resets the adapter registers, asks for the
// saved mode and reads it back. Raises NOT_IN_VGA_ERROR (writing nothing), STORAGE_ERROR, or
// NO_TXT_MODE_ERROR when the mode read back is not the saved one; after either of the last two
// the library is still in VGA mode.
void CLOSE_VGA();

// Raises NOT_IN_VGA_ERROR unless the library is in VGA mode.
void CHECK_VGA();

// The current video mode number, from the BIOS (INT 10h AH=0Fh).
std::uint8_t GET_VIDEO_MODE();

// Asks the BIOS for video mode `mode` (INT 10h AH=00h), bit 7 included. Does not change whether
// the library is in VGA mode.
void SET_VIDEO_MODE(std::uint8_t mode);

// Copies the adapter's ROM 8 x 14 character set (INT 10h AX=1130h BH=2) into the library's font
// table, 256 glyphs of 14 bytes, one byte read at a time.
void LOAD_FONT();

// Writes the Graphics Controller and Map Mask registers the library uses, in this order: GC 0
// (Set/Reset) = 0Fh, GC 8 (Bit Mask) = FFh, GC 1 (Enable Set/Reset) = 00h, GC 4 (Read Map Select)
// = FFh (plane 3) and Sequencer 2 (Map Mask) = 0Fh. These are not the values the BIOS sets for
// mode 12h (GC 0 and GC 4 = 00h). Does not change whether the library is in VGA mode.
void RESET_REGISTERS();

// ---- Pixels and screen clearing (pixels.cpp) --------------------------------------------------
//
// Pixel (x, y) is bit 7 - x mod 8 of the byte at A0000h + 80 y + x / 8 in each of the four planes;
// plane n holds bit n of its colour. All three operations raise NOT_IN_VGA_ERROR out of VGA mode,
// before any port is written. They write GC 0 (Set/Reset), GC 1 (Enable Set/Reset), GC 4 (Read
// Map Select) and GC 8 (Bit Mask) as described at each, and rely on GC 3 = 00h, Sequencer 2 = 0Fh
// and write and read mode 0.

// Every pixel of the screen takes `color` (BORDER draws colour 0): GC 0 = the colour, GC 8 = FFh,
// GC 1 = FFh, then each of the 38400 screen bytes from A0000h to A95FFh is read (loading the
// latches) and written, ascending, and last GC 1 = 0. Leaves GC 0 at the colour and GC 8 at FFh.
void CLEAR_SCREEN(COLOR color);

// Pixel (x, y) takes `color` (BORDER draws colour 0); the other pixels of its byte keep theirs.
// Writes GC 0 = the colour, GC 1 = FFh, GC 8 = the pixel's bit, reads and writes the pixel's byte,
// and last GC 1 = 0. A pixel off the screen (x outside 0-639 or y outside 0-479, negative values
// included) raises OUTSIDE_SCREEN_ERROR after GC 0 and GC 1 are written: the screen and GC 8 are
// unchanged and GC 1 is left at FFh until the next one-colour operation.
void PUT_PIXEL(std::int32_t x, std::int32_t y, COLOR color);

// The colour (BLACK to WHITE) of pixel (x, y): GC 8 = FFh, then GC 4 = 3, 2, 1, 0, each followed
// by one read of the pixel's byte. Leaves GC 8 at FFh and GC 4 at 0. A pixel off the screen raises
// OUTSIDE_SCREEN_ERROR after the VGA-mode check, before any port is written or byte read.
COLOR GET_PIXEL(std::int32_t x, std::int32_t y);

// ---- Text (text.cpp) --------------------------------------------------------------------------

// Draws `text` in `color` (BORDER draws colour 0) with the ROM 8 x 14 font that INIT_VGA loaded,
// the first character cell's top-left pixel at (x, y); character k covers columns x + 8k to
// x + 8k + 7 and rows y to y + 13. Only glyph pixels change: the background stays as it was.
// Every byte is a glyph code 0-255, none with a special meaning; the text stays on one line.
//
// Each glyph row is written a whole screen byte at a time: for a text of n characters, bytes 0 to
// n of the row, byte n holding the right x mod 8 pixels of the last character (written with an
// empty mask when x mod 8 = 0). Writes GC 0 = the colour and GC 1 = FFh, then row by row from the
// top, left to right, GC 8 = the byte's glyph bits and a read and write of the byte, and last
// GC 1 = 0. Leaves GC 0 at the colour and GC 8 at the last mask written (unchanged when no byte
// was written).
//
// Cut-offs, without an error: rows below row 479 are skipped (y >= 480 draws nothing); byte k of
// a row is written only while x + 8k <= 623, so pixel columns 624 to 639 are never drawn, and a
// character straddling that limit loses the part beyond it, together with every later character.
// Raises NOT_IN_VGA_ERROR out of VGA mode, and OUTSIDE_SCREEN_ERROR when x or y is negative; both
// before any port is written.
void PUT_TEXT(std::int32_t x, std::int32_t y, COLOR color, std::string_view text);

// ---- Keyboard (keyboard.cpp) ------------------------------------------------------------------
//
// The keyboard BIOS (INT 16h). These work in or out of VGA mode, raise nothing and touch neither
// the adapter nor the library's state. A keystroke word has the scan code in bits 8-15, the
// character code in bits 0-7 (0Dh for Enter) and bits 16-31 zero.

// True when a keystroke is waiting (INT 16h AH=11h, the zero flag clear); it stays queued, so the
// next GET_KEY returns it. Does not wait.
bool KEY_PRESSED();

// Waits until a keystroke is there, removes it and returns its word (INT 16h AH=00h).
std::uint32_t GET_KEY_CODE();

// The same as GET_KEY_CODE.
std::uint32_t GET_KEY();

// ---- Mouse (mouse.cpp) -------------------------------------------------------------------------
//
// The mouse driver (INT 33h), one call each. These work in or out of VGA mode, raise nothing and
// touch neither the adapter nor the library's state. Positions are on the driver's virtual
// screen: in mode 12h the screen's pixels, x 0 to 639 and y 0 to 479; in text mode 03h 640 x 200
// with a character cell 8 x 8 of it, every position a multiple of 8 (column x / 8, row y / 8).
// Button states have bit 0 for the left button, bit 1 for the right one and bit 2 for the
// middle one. Without a driver every call returns what the registers held: RESET_MOUSE 0.

enum class MOUSE_BUTTON : std::uint8_t { LEFT = 0, RIGHT = 1, MIDDLE = 2 };

// Where the mouse is and which buttons are held (bit 0 left, 1 right, 2 middle).
struct MOUSE_STATE {
  std::uint32_t buttons = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const MOUSE_STATE&, const MOUSE_STATE&) = default;
};

// A button's presses (or releases) since the last call for it, where the mouse was at the last of
// them (0, 0 when there has been none since the reset), and the buttons held now.
struct MOUSE_CLICKS {
  std::uint32_t count = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t buttons = 0;
  friend bool operator==(const MOUSE_CLICKS&, const MOUSE_CLICKS&) = default;
};

// Resets the mouse driver (INT 33h AX=0000h): the cursor hidden at the centre of the screen, the
// whole screen to move on, the counts cleared. The number of buttons (2 or 3); 0 when no driver
// answers (AX is not FFFFh).
std::uint32_t RESET_MOUSE();

// Shows the cursor once as many SHOW_MOUSE calls as HIDE_MOUSE calls have been made since the
// reset, which leaves it hidden (INT 33h AX=0001h; the driver's hide counter up by one, to 0 at
// most).
void SHOW_MOUSE();

// Hides the cursor (INT 33h AX=0002h; the hide counter down by one).
void HIDE_MOUSE();

// The position and the buttons held (INT 33h AX=0003h: CX, DX and BX).
MOUSE_STATE GET_MOUSE_STATE();

// `button`'s presses since the last call for it, and where the last one was (INT 33h AX=0005h,
// BX = the button; returns BX, CX, DX and AX). A button the mouse lacks has none.
MOUSE_CLICKS GET_MOUSE_PRESS(MOUSE_BUTTON button);

// The same for releases (INT 33h AX=0006h).
MOUSE_CLICKS GET_MOUSE_RELEASE(MOUSE_BUTTON button);

// ---- Lines and filled boxes (lines.cpp) -------------------------------------------------------
//
// Ends and corners may be given in either order. All four draw in one colour with set/reset
// (GC 0 = the colour, GC 1 = FFh while they run, back to 0 at the end). The vertical line, the
// horizontal line and the box write whole screen bytes and set GC 8 (Bit Mask) at most three
// times; DRAW_LINE writes GC 8 before every pixel. Off-screen coordinates: the straight lines and
// the box need every coordinate on the screen and raise OUTSIDE_SCREEN_ERROR otherwise, after the
// VGA-mode check and before any port is written (no clipping). Their one-pixel cases are
// PUT_PIXEL, and the box's one-row and one-column cases are the lines, with those operations'
// errors. DRAW_LINE tests each pixel as it comes to it.

// The pixels (x, y) for y from the smaller to the larger of y1 and y2, one byte write per row, top
// to bottom, under GC 8 = the pixel's bit. y1 = y2 is PUT_PIXEL(x, y1, color).
void DRAW_VERTICAL_LINE(std::int32_t x, std::int32_t y1, std::int32_t y2, COLOR color);

// The pixels (x, y) for x from the smaller to the larger of x1 and x2, one byte write per byte
// column, left to right: the edge bytes under their own masks (even where a mask is FFh), the
// bytes between them under FFh, or one combined mask when both ends share a byte. GC 8 is left at
// the last mask written. x1 = x2 is PUT_PIXEL(x1, y, color).
void DRAW_HORIZONTAL_LINE(std::int32_t x1, std::int32_t x2, std::int32_t y, COLOR color);

// Bresenham's line from (x1, y1) to (x2, y2), both ends included: max(|dx|, |dy|) + 1 pixels in
// order from the first end, x driving unless |dy| > |dx|. The other coordinate steps when the
// error term reaches zero as well, so a line and its reverse can differ. The end point is written
// last, from the arguments. Raises OUTSIDE_SCREEN_ERROR at the first pixel, in drawing order, off
// the screen: the pixels before it stay, and GC 1 is left at FFh. Any 32-bit ends are accepted;
// a line reaching far off the screen fails at its first off-screen pixel.
void DRAW_LINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color);

// Every pixel of the rectangle with corners (x1, y1) and (x2, y2), edges included, one byte column
// at a time, left to right, each from top to bottom, under the masks of DRAW_HORIZONTAL_LINE.
// A box of one pixel is PUT_PIXEL, of one column DRAW_VERTICAL_LINE, of one row
// DRAW_HORIZONTAL_LINE.
void FILL_BOX(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, COLOR color);

// ---- Circles (circles.cpp) --------------------------------------------------------------------

// The outline of radius r around (cx, cy), one pixel at a time under set/reset: first (cx + r, cy)
// and (cx - r, cy), then one quarter scanned with integer steps from the top point (offset X = 0,
// Y = r) towards the centre row, each point written with its mirror images in the order
// (cx + X, cy + Y), (cx + X, cy - Y), (cx - X, cy + Y), (cx - X, cy - Y). The first pass writes
// the bottom and top points twice; the passes nearest the centre row can reach X = r + 1. r = 0
// writes the centre twice; r < 0 writes only (cx + r, cy) and (cx - r, cy). Every point is tested
// before it is written: OUTSIDE_SCREEN_ERROR at the first one off the screen, the points before it
// kept and GC 1 left at FFh. Any 32-bit arguments are accepted; the points are computed without
// overflow, so a circle reaching past the 32-bit range fails at its first point off the screen.
void DRAW_CIRCLE(std::int32_t cx, std::int32_t cy, std::int32_t r, COLOR color);

// ---- Screen buffers (screen_buffers.cpp) ------------------------------------------------------

// How PUT_SCREEN combines a buffer with the screen. Each code goes unchanged into GC 3 (Data
// Rotate; function select): the function in bits 3-4, a rotate count of 0.
enum class PUT_MODE : std::uint8_t {
  PUT_FORCE = 0x00,  // the buffer replaces the screen
  PUT_AND = 0x08,    // screen AND buffer
  PUT_OR = 0x10,     // screen OR buffer
  PUT_XOR = 0x18,    // screen XOR buffer
};

// An off-screen copy of a width x height screen rectangle in the adapter's planar form.
//
// The storage is N = n * 4 * height bytes, n = width / 8 rounded up being the bytes per row and
// plane: plane 3 first, then planes 2, 1 and 0; within a plane the rows top to bottom; within a
// row the n bytes left to right. The byte for plane p, row j and byte k (counted from 0) is at
// ((3 - p) * height + j) * n + k; its bit 7 - b is the plane-p bit of the rectangle's pixel
// 8k + b of row j. A new buffer holds zeros, a BLACK rectangle.
//
// A buffer owns its storage and cannot be copied or assigned; its size is fixed for its life.
// Moving it hands the storage over and leaves the source empty: 0 x 0, without storage, and
// refused by GET_SCREEN and PUT_SCREEN with SCREEN_BUFFER_ERROR. Creating and destroying buffers
// works in or out of VGA mode and never touches the machine.
class SCREEN_BUFFER {
 public:
  // The type's full name, "VGA_GRAPHICS.SCREEN_BUFFER" (names.cpp).
  static const std::string_view type_name;

  // A zero-filled buffer for a width x height rectangle. Raises SCREEN_BUFFER_ERROR when width
  // or height is 0 or negative, and STORAGE_ERROR when the N bytes cannot be represented or
  // obtained; nothing is allocated or kept in either case.
  SCREEN_BUFFER(std::int32_t width, std::int32_t height);
  SCREEN_BUFFER(const SCREEN_BUFFER&) = delete;
  SCREEN_BUFFER& operator=(const SCREEN_BUFFER&) = delete;
  SCREEN_BUFFER(SCREEN_BUFFER&& other) noexcept;
  SCREEN_BUFFER& operator=(SCREEN_BUFFER&&) = delete;
  // Releases the storage.
  ~SCREEN_BUFFER();

  // The rectangle's size in pixels; 0 for a buffer that was moved from.
  std::int32_t width() const noexcept { return width_; }
  std::int32_t height() const noexcept { return height_; }
  // The N stored bytes in the layout above; empty for a buffer that was moved from.
  std::span<const std::uint8_t> bytes() const noexcept { return {storage_, size_}; }

 private:
  friend void GET_SCREEN(SCREEN_BUFFER& buffer, std::int32_t x, std::int32_t y);

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::uint8_t* storage_ = nullptr;  // owned; from std::calloc, released with std::free
  std::size_t size_ = 0;
};

// Copies the buffer's width x height rectangle with top left pixel (x, y) from the screen into
// the buffer's storage, plane 3 first, a byte (eight pixels of one plane) at a time: each row
// and plane takes n + 1 reads at ascending addresses for its n stored bytes, shifted by x mod 8
// so that every stored byte begins at a column x + 8k. The bits that follow the rectangle in the
// last byte of a row hold the screen bits next to it; PUT_SCREEN never draws them.
// Leaves GC 8 (Bit Mask) at FFh and GC 4 (Read Map Select) at 0 and writes no other register.
// Raises, in this order and before touching the adapter: NOT_IN_VGA_ERROR out of VGA mode;
// SCREEN_BUFFER_ERROR for a buffer that was moved from; OUTSIDE_SCREEN_ERROR when x or y is
// negative, x + width > 639 or y + height > 479. The rectangle may reach column 638 and row 478
// but never column 639 or row 479.
void GET_SCREEN(SCREEN_BUFFER& buffer, std::int32_t x, std::int32_t y);

// Draws the buffer with its top left pixel at (x, y), combined with the screen by `mode` through
// GC 3 (Data Rotate; function select). Each plane is written through its own Map Mask, plane 3
// first; the stored bytes are shifted by x mod 8, and the first and last screen byte of a row
// are written under Bit Masks that keep the pixels beside the rectangle. Every byte is written
// after a read that loads the latches. Needs GC 1 (Enable Set/Reset) at 0, as every drawing
// operation leaves it; after an OUTSIDE_SCREEN_ERROR from a one-colour operation, which leaves
// GC 1 at FFh, it first writes GC 1 = 0 so that the buffer, not that operation's colour, is
// drawn. Leaves GC 3 at 00h, Sequencer 2 (Map Mask) at 0Fh and GC 8 at the last byte's
// mask. The buffer is unchanged.
// Raises as GET_SCREEN, with the same bounds, before any register is written.
void PUT_SCREEN(const SCREEN_BUFFER& buffer, std::int32_t x, std::int32_t y, PUT_MODE mode);

// ---- Names of the literals (names.cpp) --------------------------------------------------------
//
// The names of the COLOR and PUT_MODE literals and SCREEN_BUFFER::type_name are constant tables,
// initialised at compile time: they are in place before main runs, and nothing has to run at
// start-up to set them up. They touch neither the adapter nor the VGA-mode state.

// The literal's name as upper-case text: "BLACK" ... "BORDER"; empty for a value that is not one
// of the 17 literals.
std::string_view to_string(COLOR color) noexcept;
// The literal's name as upper-case text: "PUT_FORCE", "PUT_AND", "PUT_OR", "PUT_XOR"; empty for a
// value that is not one of the four literals.
std::string_view to_string(PUT_MODE mode) noexcept;
// Writes to_string(color).
std::ostream& operator<<(std::ostream& out, COLOR color);
// Writes to_string(mode).
std::ostream& operator<<(std::ostream& out, PUT_MODE mode);

}  // namespace VGA_GRAPHICS
