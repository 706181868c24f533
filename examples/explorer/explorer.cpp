// mandelbrot_explorer: the viewer's picture at any window of the complex plane.
//
//   arrow keys         move the view by a quarter of it
//   + (=), Page Up     zoom in by two around the centre
//   -, Page Down       zoom out by two
//   Home               back to the first window
//   Escape             end
//
// The picture is the viewer's renderer (mandelbrot::escape_count, colour = count mod 16) with
// the coordinates reached by repeated single-precision additions of the window's own steps, on
// rows 0-463; rows 464-479 show the window's bounds, or why a key was refused. A key is refused
// when single precision could not draw the window it leads to (see explorer::drawable), or when
// it would zoom out past 1 024 times the first window's size. Near the edge of the set that
// allows about ten zooms in (a window about 1 000 times narrower than the first): beyond, the
// 639 rounded additions of a row drift from the window's edge by more than a step.
#include <array>
#include <cstdint>
#include <cstdio>

#include "common/keys.hpp"
#include "common/vga_mode.hpp"
#include "explorer/explorer.hpp"
#include "explorer/view.hpp"
#include "mandelbrot/mandelbrot.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using explorer::Move;
using VGA_GRAPHICS::COLOR;

constexpr int PICTURE_ROWS = 464;  // above the status row
constexpr std::int32_t STATUS_Y = 465;

using namespace examples;  // the keys

// Draws rows 0-463 of `window`, one PUT_PIXEL a pixel, row by row from the top.
void draw_picture(const explorer::Window& window) {
  const explorer::Steps steps = explorer::steps_of(window);
  float im = window.im_min;
  for (int y = 0; y < PICTURE_ROWS; ++y) {
    float re = window.re_min;
    for (int x = 0; x < mandelbrot::SCREEN_WIDTH; ++x) {
      VGA_GRAPHICS::PUT_PIXEL(x, y, static_cast<COLOR>(mandelbrot::escape_count({re, im}) % 16));
      re += steps.column;
    }
    im += steps.row;
  }
}

void status(COLOR colour, const char* text) {
  VGA_GRAPHICS::FILL_BOX(0, PICTURE_ROWS, 639, 479, COLOR::BLACK);
  VGA_GRAPHICS::PUT_TEXT(0, STATUS_Y, colour, text);
}

void show_bounds(const explorer::Window& window) {
  char text[96];
  std::snprintf(text, sizeof text, "Re %.9g to %.9g  Im %.9g to %.9g",
                static_cast<double>(window.re_min), static_cast<double>(window.re_max),
                static_cast<double>(window.im_min), static_cast<double>(window.im_max));
  status(COLOR::WHITE, text);
}

// The keys and what they ask for: by character code, or by scan code for a key whose character
// code is 0.
struct KeyMove {
  std::uint8_t character, scan;
  Move move;
};
constexpr std::array<KeyMove, 10> KEY_MOVES = {{{'+', 0, Move::zoom_in},
                                                {'=', 0, Move::zoom_in},
                                                {'-', 0, Move::zoom_out},
                                                {0, SCAN_LEFT, Move::left},
                                                {0, SCAN_RIGHT, Move::right},
                                                {0, SCAN_UP, Move::up},
                                                {0, SCAN_DOWN, Move::down},
                                                {0, SCAN_PAGE_UP, Move::zoom_in},
                                                {0, SCAN_PAGE_DOWN, Move::zoom_out},
                                                {0, SCAN_HOME, Move::home}}};

// What a keystroke asks for; false for Escape and for keys that do nothing.
bool move_of(std::uint32_t key, Move& move) {
  const std::uint8_t character = character_of(key);
  const std::uint8_t scan = scan_of(key);
  for (const KeyMove& key_move : KEY_MOVES) {
    if (character == key_move.character && (character != 0 || scan == key_move.scan)) {
      move = key_move.move;
      return true;
    }
  }
  return false;
}

void explore() {
  explorer::View view = explorer::first_view();
  draw_picture(explorer::window_of(view));
  show_bounds(explorer::window_of(view));
  for (;;) {
    const std::uint32_t key = VGA_GRAPHICS::GET_KEY();
    if (character_of(key) == ESCAPE) return;
    Move move{};
    if (!move_of(key, move)) continue;
    const explorer::View next = explorer::moved(view, move);
    if (next.zoom < explorer::MIN_ZOOM) {
      status(COLOR::LIGHT_RED, "Not zoomed out: the view would be over 1024 times the first");
      continue;
    }
    const explorer::Window window = explorer::window_of(next);
    if (!explorer::drawable(window)) {
      status(COLOR::LIGHT_RED, "Refused: single precision cannot step through that window");
      continue;
    }
    view = next;
    draw_picture(window);
    show_bounds(window);
  }
}

}  // namespace

void explorer::MANDELBROT_EXPLORER() { examples::in_vga_mode(explore); }
