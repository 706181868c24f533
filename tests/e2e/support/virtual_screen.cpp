#include "e2e/support/virtual_screen.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace e2e {

using namespace std::chrono_literals;

namespace {

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

int native_byte_order() {
  const std::uint16_t probe = 1;
  std::uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1 ? LSBFirst : MSBFirst;
}

}  // namespace

VirtualScreen::VirtualScreen(int width, int height, const std::filesystem::path& dir) {
  const auto xvfb = find_program("Xvfb");
  if (!xvfb) return;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  // -displayfd: the server picks a free display number and writes it to the pipe.
  server_.emplace(
      std::vector<std::string>{xvfb->string(), "-displayfd", std::to_string(pipe_fds[1]), "-screen",
                               "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                               "-nolisten", "tcp", "-noreset"},
      child_environment({}), dir, pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + patience();
  for (char c = 0; c != '\n';) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
        ::read(pipe_fds[0], &c, 1) != 1) {
      number.clear();  // no server, or one that never got ready
      break;
    }
    if (c != '\n') number += c;
  }
  ::close(pipe_fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  XSetErrorHandler(ignore_x_errors);
  display_ = XOpenDisplay(name_.c_str());
  // A key held longer than the repeat delay repeats; on a loaded machine xdotool's release can
  // come that late, and a repeat is a keystroke of its own.
  if (display_) {
    XAutoRepeatOff(display_);
    // For mapped_windows().
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
}

VirtualScreen::~VirtualScreen() {
  window_manager_.reset();  // killed, as every child is when it goes
  if (display_) XCloseDisplay(display_);
  if (server_ && server_->running()) {
    ::kill(server_->pid(), SIGTERM);
    server_->wait(10s);
  }
}

std::optional<Window> VirtualScreen::find_window(const std::string& title, pid_t pid) const {
  // A window manager puts each top-level window into a frame of its own, one level down.
  return find_below(DefaultRootWindow(display_), title, pid, 2);
}

std::optional<Window> VirtualScreen::find_below(Window parent, const std::string& title, pid_t pid,
                                                int depth) const {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::optional<Window> found;
  if (depth == 0 || !XQueryTree(display_, parent, &root, &up, &children, &count)) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name) {
      if (title == name && owner(children[i]) == pid && viewable(children[i])) {
        found = children[i];
      }
      XFree(name);
    }
    if (!found) found = find_below(children[i], title, pid, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

bool VirtualScreen::start_window_manager(const std::filesystem::path& dir) {
  const auto evilwm = find_program("evilwm");
  if (!evilwm || !display_) return false;
  // Xvfb's own font: the server may have no others.
  window_manager_.emplace(std::vector<std::string>{evilwm->string(), "-fn", "fixed"},
                          child_environment({"DISPLAY=" + name_}), dir);
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = std::chrono::steady_clock::now() + patience();
  while (std::chrono::steady_clock::now() < deadline && window_manager_->running()) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        data && items == 1;
    if (data) XFree(data);
    if (named) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::vector<Window> VirtualScreen::mapped_windows() {
  XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MapNotify) mapped_.push_back(event.xmap.window);
  }
  return mapped_;
}

std::optional<Shot> VirtualScreen::capture(Window window) const {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Shot shot{attributes.width, attributes.height, {}};
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
  // The 24-bit screen's pixels are 32-bit words in this machine's byte order: copy them row by
  // row, which costs a poll far less than a call per pixel.
  const bool words = image->bits_per_pixel == 32 && image->byte_order == native_byte_order();
  for (int y = 0; y < shot.height; ++y) {
    std::uint32_t* row =
        shot.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width);
    if (words) {
      std::memcpy(row, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                  static_cast<std::size_t>(shot.width) * sizeof(std::uint32_t));
      for (int x = 0; x < shot.width; ++x) row[x] &= 0xFFFFFFu;
    } else {
      for (int x = 0; x < shot.width; ++x) {
        row[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
      }
    }
  }
  XDestroyImage(image);
  return shot;
}

void VirtualScreen::ask_to_close(Window window) const {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

pid_t VirtualScreen::owner(Window window) const {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  pid_t pid = -1;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1) {
      pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data));
    }
    XFree(data);
  }
  return pid;
}

bool VirtualScreen::viewable(Window window) const {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace e2e
