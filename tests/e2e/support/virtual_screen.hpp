// A virtual X server (Xvfb) for the window tests, and what they do on it as a user or a window
// manager would: find a program's window, see what it shows, ask it to close.
//
// Include it after every other header: Xlib's macros (None, Bool, Status) clash with many.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/process.hpp"

#include <X11/Xlib.h>

namespace e2e {

// What a window shows, 0xRRGGBB per pixel.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

class VirtualScreen {
 public:
  // Starts a server with one screen of width x height at 24 bits a pixel, its output in `dir`,
  // and connects to it; ready() tells whether that worked.
  VirtualScreen(int width, int height, const std::filesystem::path& dir);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool ready() const { return display_ != nullptr; }
  // The display name, for DISPLAY.
  const std::string& name() const { return name_; }
  Display* display() const { return display_; }

  // The top-level window titled `title` that process `pid` shows, if there is one, also inside a
  // window manager's frame. (A program that has ended may still have its window here for a
  // moment.)
  std::optional<Window> find_window(const std::string& title, pid_t pid) const;

  // Starts a window manager on the screen (evilwm, which follows the desktop's conventions) and
  // waits until it has named itself on the root window; false when it is not installed or never
  // does. It runs until the screen goes.
  bool start_window_manager(const std::filesystem::path& dir);

  // The top-level windows that have appeared on the screen so far, in order, once for every time
  // each was mapped.
  std::vector<Window> mapped_windows();

  // What `window` shows, if it is on the screen.
  std::optional<Shot> capture(Window window) const;

  // What a window manager does when the close button is clicked: WM_DELETE_WINDOW.
  void ask_to_close(Window window) const;

 private:
  // The process id the window's client put on it (_NET_WM_PID), or -1.
  pid_t owner(Window window) const;
  bool viewable(Window window) const;
  std::optional<Window> find_below(Window parent, const std::string& title, pid_t pid,
                                   int depth) const;

  std::optional<Process> server_;
  std::optional<Process> window_manager_;  // after the server: it goes first
  std::string name_;
  Display* display_ = nullptr;
  std::vector<Window> mapped_;
};

}  // namespace e2e
