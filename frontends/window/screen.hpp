// The door between the window's host, which is part of the program's executable, and the SDL
// screen, which lives in the window module (the only part of the program that links SDL2, loaded
// only when a window is opened, so that a headless run never loads SDL2 and its libraries).
//
// The module links no copy of the model: it reaches the adapter only through the inline code of
// its header (copying a snapshot) and through ScreenServices, which the host implements with the
// executable's one copy of the model. Both sides are built from the same sources; the module
// says which layouts it was built with, and the host loads only a module that matches its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/vga/vga.hpp"
#include "shape.hpp"
#include "window/mailbox.hpp"

namespace frontend {

// What the screen asks of the executable's side.
class ScreenServices {
 public:
  // The picture `adapter` makes, with `cursor` over it.
  virtual void render(const pc::Vga& adapter, const pc::MouseCursor& cursor,
                      pc::Frame& frame) const = 0;
  // Writes `frame` as a PNG under the first free name <prefix>-NNNN.png numbered above `after`,
  // encoded and written once however many names are taken; an existing file, also one another
  // process makes meanwhile, is never replaced. The number written; throws std::exception with
  // a one-line reason naming the path when it cannot write it. Called off the window's thread.
  virtual int write_screenshot(const std::string& prefix, int after,
                               const pc::Frame& frame) const = 0;
  // `text` (a path) as a message may show it: one line, escaped (see output/message.hpp).
  virtual std::string printable(const std::string& text) const = 0;
  // A reason the window cannot open: `pattern` with `texts` quoted in it, as message() in
  // output/message.hpp makes it, short enough for the message that goes around it.
  virtual std::string reason(std::string_view pattern,
                             std::span<const std::string_view> texts) const = 0;
  // The ROM's 8 x 16 character set, code page 437: row r of glyph g at 16 * g + r, bit 7 the
  // leftmost dot. For the window's own notes over the picture.
  virtual const std::uint8_t* font_8x16() const = 0;
  // Ends the process at once as a closed window does, from any thread: removes the temporary
  // files of unfinished outputs, says "the window was closed" and exits with status 4.
  [[noreturn]] virtual void end_as_closed() const = 0;

 protected:
  ~ScreenServices() = default;
};

// The window and everything SDL: made, used and destroyed on the window's own thread.
class Screen {
 public:
  virtual ~Screen() = default;
  // Opens the window on the X11 display `x11` or the Wayland display `wayland` (empty: none);
  // the reason when it cannot.
  virtual std::optional<std::string> open(const std::string& x11, const std::string& wayland) = 0;
  // Shows the picture and handles the window's events until `stop` is set.
  virtual void run(const std::atomic<bool>& stop) = 0;
};

// What a screen is made with. The references outlive it.
struct ScreenSetup {
  Mailbox& mailbox;
  const ScreenServices& services;
  const pc::Vga& first;            // the adapter when the window opens
  std::string title;               // of the window
  std::string screenshot_prefix;   // screenshots are <prefix>-0001.png, ...
  Scaling scaling = Scaling::fit;  // how the picture fills the window at first (VGA_SCALE)
};

inline constexpr std::uint32_t WINDOW_MODULE_VERSION = 4;

// What the module's entry point returns. `version` stays the first member, so that a module of
// another version is recognised before anything else of it is read.
struct ScreenModule {
  std::uint32_t version = WINDOW_MODULE_VERSION;
  std::size_t mailbox_size = sizeof(Mailbox);
  std::size_t vga_size = sizeof(pc::Vga);
  std::unique_ptr<Screen> (*make_screen)(const ScreenSetup& setup) = nullptr;

  // Built from the same layouts as the code that asks.
  bool matches() const {
    return version == WINDOW_MODULE_VERSION && mailbox_size == sizeof(Mailbox) &&
           vga_size == sizeof(pc::Vga) && make_screen != nullptr;
  }
};

// The module's one exported symbol: extern "C" const ScreenModule* vga_window_module().
inline constexpr char WINDOW_MODULE_ENTRY[] = "vga_window_module";
using WindowModuleEntry = const ScreenModule* (*)();

}  // namespace frontend
