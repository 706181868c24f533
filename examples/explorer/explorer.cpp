// mandelbrot_explorer: the viewer's picture at any window of the complex plane, as deep as double
// precision can go, with the iteration limit the user sets, steered by the keys and the mouse.
//
//   arrow keys         move the view by a quarter of it
//   + (=), Page Up     zoom in by two around the centre
//   -, Page Down       zoom out by two
//   ] and [            twice or half the iteration limit (128 to 65 536)
//   c                  cycle the colours through the DAC until c is pressed again
//   v                  write the view to standard output as VGA_EXPLORER_VIEW=...
//   Home               back to the first window
//   F1, h              the keys and the mouse's actions, over the picture, until any input
//   Escape             end
//   left click         zoom in by two around the point; right click: out
//   left drag          an XOR box (box.hpp) that follows the pointer; the view it fills
//
// The picture takes rows 0-463; rows 464-479 show the view (centre, width, precision, iteration
// limit) and how to get help, or why an input was refused. While single precision can step
// through the window (explorer::drawable) the picture is the viewer's renderer, bit for bit: the
// first one is the viewer's picture pixel for pixel above the status row. Past that it is drawn
// in double precision (view.hpp's double_grid), until double precision can no longer tell the
// pixels apart: about 42 zooms by two at the border of the set. An input that would zoom out to
// more than 1 024 times the first window, or set the limit outside 128 to 65 536, is refused too.
// The counts are worked out on every processor (picture.hpp) and drawn pixel by pixel in the
// viewer's order. The explorer polls the keyboard and the mouse: while it waits, and between the
// rows of a picture, which an input abandons (see Explorer::show).
#include "explorer/explorer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/colour_cycle.hpp"
#include "common/keys.hpp"
#include "common/vga_mode.hpp"
#include "explorer/box.hpp"
#include "explorer/picture.hpp"
#include "explorer/view.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace explorer {
namespace {

using VGA_GRAPHICS::COLOR;

using namespace examples;  // the keys and the colour cycle

constexpr std::int32_t STATUS_Y = 465;
constexpr std::uint8_t SCAN_F1 = 0x3B;
constexpr std::size_t STATUS_CHARACTERS = 78;  // PUT_TEXT draws no column from 624 on

// The view VGA_EXPLORER_VIEW gives, read before the program starts.
std::optional<View> given_view;

std::string take_view(std::string_view value) {
  const ParsedView parsed = parse_view(value);
  given_view = parsed.view;
  return parsed.view ? std::string() : parsed.takes;
}

constexpr std::array<frontend::ProgramSetting, 1> SETTING_LIST = {
    {{"VGA_EXPLORER_VIEW", "view", take_view}}};

// The help screen's lines: the keys as a person reads them, and what they do.
struct KeyHelp {
  const char* keys;
  const char* does;
};
constexpr std::array<KeyHelp, 12> KEY_LIST = {{
    {"arrow keys", "move the view by a quarter of it"},
    {"+  =  Page Up", "zoom in by two"},
    {"-  Page Down", "zoom out by two"},
    {"]  [", "twice or half the iterations (128 to 65536)"},
    {"c", "cycle the colours; c again stops"},
    {"v", "write the view to standard output"},
    {"Home", "back to the first view"},
    {"F1  h", "this help; any key or click takes it away"},
    {"Escape", "end"},
    {"left click", "zoom in by two around the point"},
    {"right click", "zoom out by two around the point"},
    {"left drag", "zoom to the box"},
}};

void status(COLOR colour, const std::string& text) {
  VGA_GRAPHICS::FILL_BOX(0, PICTURE_ROWS, 639, 479, COLOR::BLACK);
  VGA_GRAPHICS::PUT_TEXT(0, STATUS_Y, colour, text);
}

// The centre with as many digits as tell neighbouring pixels apart (16 at most), the width, the
// precision and the iteration limit; and how to get help.
void show_view(const View& view, Precision precision) {
  const double step = view.width / mandelbrot::SCREEN_WIDTH;
  const double largest =
      std::fmax(std::fmax(std::fabs(view.re_centre), std::fabs(view.im_centre)), view.width);
  const int digits = std::clamp(static_cast<int>(std::ceil(std::log10(largest / step))) + 1, 3, 16);
  char text[160];
  for (const char* gap : {"  ", " "}) {
    std::snprintf(text, sizeof text, "%.*g%+.*gi%sw %.3g%s%s%siter %d%sh: help", digits,
                  view.re_centre, digits, view.im_centre, gap, view.width, gap,
                  precision_name(precision), gap, view.iterations, gap);
    if (std::strlen(text) <= STATUS_CHARACTERS) break;
  }
  status(COLOR::WHITE, text);
}

// ---- Keys ------------------------------------------------------------------------------------

enum class Command { move, help, cycle, keep, end, none };

struct KeyCommand {
  std::uint8_t character, scan;  // by scan code for a key whose character code is 0
  Command command;
  Move move;
};
constexpr std::array<KeyCommand, 20> KEY_COMMANDS = {{
    {'+', 0, Command::move, Move::zoom_in},
    {'=', 0, Command::move, Move::zoom_in},
    {'-', 0, Command::move, Move::zoom_out},
    {']', 0, Command::move, Move::more_iterations},
    {'[', 0, Command::move, Move::fewer_iterations},
    {0, SCAN_LEFT, Command::move, Move::left},
    {0, SCAN_RIGHT, Command::move, Move::right},
    {0, SCAN_UP, Command::move, Move::up},
    {0, SCAN_DOWN, Command::move, Move::down},
    {0, SCAN_PAGE_UP, Command::move, Move::zoom_in},
    {0, SCAN_PAGE_DOWN, Command::move, Move::zoom_out},
    {0, SCAN_HOME, Command::move, Move::home},
    {0, SCAN_F1, Command::help, {}},
    {'h', 0, Command::help, {}},
    {'H', 0, Command::help, {}},
    {'c', 0, Command::cycle, {}},
    {'C', 0, Command::cycle, {}},
    {'v', 0, Command::keep, {}},
    {'V', 0, Command::keep, {}},
    {ESCAPE, 0, Command::end, {}},
}};

KeyCommand command_of(std::uint32_t key) {
  const std::uint8_t character = character_of(key);
  const std::uint8_t scan = scan_of(key);
  for (const KeyCommand& command : KEY_COMMANDS) {
    if (character == command.character && (character != 0 || scan == command.scan)) return command;
  }
  return {0, 0, Command::none, {}};
}

// ---- The explorer's state between inputs ------------------------------------------------

// A keystroke, or a press of the mouse's left or right button where it was pressed.
struct Input {
  enum class Kind { key, left, right } kind = Kind::key;
  std::uint32_t key = 0;
  std::int32_t x = 0, y = 0;
};

class Explorer {
 public:
  Explorer()
      : view_(given_view.value_or(first_view())),
        precision_(*precision_of(view_)),
        mouse_(VGA_GRAPHICS::RESET_MOUSE() != 0) {}

  void run() {
    show();
    for (;;) {
      const Input input = next_input();
      if (input.kind == Input::Kind::left) {
        drag(input.x, input.y);
        continue;
      }
      if (input.kind == Input::Kind::right) {
        go(zoomed_at(view_, input.x, input.y, 2));
        continue;
      }
      const KeyCommand key = command_of(input.key);
      switch (key.command) {
        case Command::move:
          go(moved(view_, key.move));
          break;
        case Command::help:
          help();
          break;
        case Command::cycle:
          toggle_cycling();
          break;
        case Command::keep:
          keep();
          break;
        case Command::end:
          if (cycle_) cycle_->restore();
          return;
        case Command::none:
          break;
      }
    }
  }

 private:
  // Draws the view and its status row. A key that comes while it draws, when none was waiting
  // as it began, or a press of a mouse button, abandons the picture: the input is taken next.
  // Keys that were waiting are taken in turn once the picture is complete.
  void show() {
    const bool keys_waiting = VGA_GRAPHICS::KEY_PRESSED();
    const auto input_came = [&] {
      if (!keys_waiting && VGA_GRAPHICS::KEY_PRESSED()) return true;
      pending_ = press();
      return pending_.has_value();
    };
    if (keys_waiting) {
      draw_picture(view_, precision_, picture_threads());
    } else {
      draw_picture(view_, precision_, picture_threads(), input_came);
    }
    show_view(view_, precision_);
  }

  // A press of the left or the right button since the last look, where it was; none without a
  // mouse.
  std::optional<Input> press() const {
    if (!mouse_) return std::nullopt;
    for (const auto& [button, kind] :
         {std::pair{VGA_GRAPHICS::MOUSE_BUTTON::LEFT, Input::Kind::left},
          std::pair{VGA_GRAPHICS::MOUSE_BUTTON::RIGHT, Input::Kind::right}}) {
      const VGA_GRAPHICS::MOUSE_CLICKS clicks = VGA_GRAPHICS::GET_MOUSE_PRESS(button);
      if (clicks.count > 0) return Input{kind, 0, clicks.x, clicks.y};
    }
    return std::nullopt;
  }

  // One step of the colours at each timer tick while they cycle.
  class Ticks {
   public:
    explicit Ticks(std::optional<ColourCycle>& cycle)
        : cycle_(cycle), tick_(cycle ? timer_tick() : 0) {}
    void follow() {
      if (!cycle_) return;
      if (const std::uint8_t now = timer_tick(); now != tick_) {
        tick_ = now;
        cycle_->step();
      }
    }

   private:
    std::optional<ColourCycle>& cycle_;
    std::uint8_t tick_;
  };

  // The next input: one a redraw was abandoned for, else the first key or press to come, the
  // colours cycling meanwhile. With neither a mouse nor cycling, the keyboard BIOS waits.
  Input next_input() {
    if (pending_) return *std::exchange(pending_, std::nullopt);
    if (!mouse_ && !cycle_) return {Input::Kind::key, VGA_GRAPHICS::GET_KEY()};
    Ticks ticks(cycle_);
    for (;;) {
      if (VGA_GRAPHICS::KEY_PRESSED()) return {Input::Kind::key, VGA_GRAPHICS::GET_KEY()};
      if (const std::optional<Input> pressed = press()) return *pressed;
      ticks.follow();
    }
  }

  // The left button held from (x, y): a box from there to the pointer, XORed over the picture,
  // follows the pointer until the button is released. A box a few pixels across zooms to it; a
  // click (a smaller one) zooms in by two around the point.
  void drag(std::int32_t x, std::int32_t y) {
    constexpr std::int32_t CLICK = 3;  // pixels the pointer may move in a click
    const auto on_picture = [](std::int32_t& px, std::int32_t& py) {
      px = std::clamp(px, 0, XorBox::LAST_X);
      py = std::clamp(py, 0, PICTURE_ROWS - 1);
    };
    on_picture(x, y);
    std::int32_t to_x = x, to_y = y;
    bool shown = false;
    const auto big = [&] { return std::abs(to_x - x) >= CLICK || std::abs(to_y - y) >= CLICK; };
    Ticks ticks(cycle_);
    for (;;) {
      const VGA_GRAPHICS::MOUSE_CLICKS released =
          VGA_GRAPHICS::GET_MOUSE_RELEASE(VGA_GRAPHICS::MOUSE_BUTTON::LEFT);
      const VGA_GRAPHICS::MOUSE_STATE state = VGA_GRAPHICS::GET_MOUSE_STATE();
      std::int32_t now_x = released.count > 0 ? released.x : state.x;
      std::int32_t now_y = released.count > 0 ? released.y : state.y;
      on_picture(now_x, now_y);
      if (now_x != to_x || now_y != to_y) {
        if (shown) box_.draw(x, y, to_x, to_y);  // takes it away
        to_x = now_x;
        to_y = now_y;
        shown = big();
        if (shown) box_.draw(x, y, to_x, to_y);
      }
      if (released.count > 0 || (state.buttons & 1) == 0) break;
      ticks.follow();
    }
    if (shown) box_.draw(x, y, to_x, to_y);
    go(big() ? boxed(view_, x, y, to_x, to_y) : zoomed_at(view_, x, y, 0.5));
  }

  void go(const View& next) {
    if (next.iterations < MIN_ITERATIONS || next.iterations > MAX_ITERATIONS) {
      status(COLOR::LIGHT_RED, "Not changed: the iteration limit goes from 128 to 65536");
      return;
    }
    const std::optional<Precision> precision = precision_of(next);
    if (!precision) {
      status(COLOR::LIGHT_RED,
             next.width > view_.width
                 ? "Not zoomed out: the view would be over 1024 times the first"
                 : "Refused: double precision cannot tell the pixels of that view apart");
      return;
    }
    view_ = next;
    precision_ = *precision;
    show();
  }

  // The keys and the mouse's actions over the middle of the picture until a key or a press,
  // which is taken; then the picture as it was.
  void help() {
    constexpr std::int32_t LEFT = 56, TOP = 72, WIDTH = 528, LINE = 18;
    constexpr std::int32_t HEIGHT = LINE * (static_cast<std::int32_t>(KEY_LIST.size()) + 3);
    VGA_GRAPHICS::SCREEN_BUFFER under(WIDTH, HEIGHT);
    VGA_GRAPHICS::GET_SCREEN(under, LEFT, TOP);
    VGA_GRAPHICS::FILL_BOX(LEFT, TOP, LEFT + WIDTH - 1, TOP + HEIGHT - 1, COLOR::BLACK);
    VGA_GRAPHICS::FILL_BOX(LEFT, TOP, LEFT + WIDTH - 1, TOP + 1, COLOR::WHITE);
    VGA_GRAPHICS::FILL_BOX(LEFT, TOP + HEIGHT - 2, LEFT + WIDTH - 1, TOP + HEIGHT - 1,
                           COLOR::WHITE);
    VGA_GRAPHICS::FILL_BOX(LEFT, TOP, LEFT + 1, TOP + HEIGHT - 1, COLOR::WHITE);
    VGA_GRAPHICS::FILL_BOX(LEFT + WIDTH - 2, TOP, LEFT + WIDTH - 1, TOP + HEIGHT - 1, COLOR::WHITE);
    std::int32_t y = TOP + LINE / 2;
    VGA_GRAPHICS::PUT_TEXT(LEFT + 16, y, COLOR::YELLOW, "The explorer's keys and mouse");
    for (const KeyHelp& key : KEY_LIST) {
      y += LINE;
      VGA_GRAPHICS::PUT_TEXT(LEFT + 16, y, COLOR::LIGHT_CYAN, key.keys);
      VGA_GRAPHICS::PUT_TEXT(LEFT + 16 + 8 * 16, y, COLOR::WHITE, key.does);
    }
    next_input();
    VGA_GRAPHICS::PUT_SCREEN(under, LEFT, TOP, VGA_GRAPHICS::PUT_MODE::PUT_FORCE);
  }

  void toggle_cycling() {
    if (cycle_) {
      cycle_->restore();
      cycle_.reset();
    } else {
      cycle_.emplace();
      cycle_->step();  // at once, so that the key shows
    }
  }

  // One line on standard output that VGA_EXPLORER_VIEW takes back.
  void keep() {
    std::printf("VGA_EXPLORER_VIEW=%s\n", view_text(view_).c_str());
    std::fflush(stdout);
    status(COLOR::WHITE, "The view is on standard output: VGA_EXPLORER_VIEW=...");
  }

  XorBox box_;  // made before the first picture, which draws over where it was made
  View view_;
  Precision precision_;
  bool mouse_;
  std::optional<Input> pending_;  // the input a redraw was abandoned for
  std::optional<ColourCycle> cycle_;
};

void explore() { Explorer().run(); }

}  // namespace

const std::span<const frontend::ProgramSetting> SETTINGS = SETTING_LIST;

void MANDELBROT_EXPLORER() { examples::in_vga_mode(explore); }

}  // namespace explorer
