#include "window/x11_watch.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "window/screen.hpp"

namespace frontend::x11_watch {
namespace {

std::atomic<const ScreenServices*> services_to_end{nullptr};
std::atomic<std::uint64_t> watched{0};
std::atomic<Display*> watched_display{nullptr};
std::atomic<bool> window_lost{false};
// While the window's thread reads another client's window (the window manager's), an error
// about it only says that it is not there.
std::atomic<bool> probing{false};
std::atomic<bool> probe_failed{false};
XErrorHandler previous_error_handler = nullptr;

int on_error(Display* display, XErrorEvent* error) {
  if (window_lost.load()) return 0;  // SDL still talks about the window that is gone
  const std::uint64_t window = watched.load();
  if (window != 0 && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    window_lost.store(true);
    return 0;
  }
  if (probing.load()) {
    probe_failed.store(true);
    return 0;
  }
  return previous_error_handler ? previous_error_handler(display, error) : 0;
}

// Xlib ends the process when this returns; it does not.
int on_io_error(Display*) {
  if (const ScreenServices* services = services_to_end.load()) services->end_as_closed();
  return 0;
}

// The window that `window`'s _NET_SUPPORTING_WM_CHECK names, or 0.
Window supporting(Display* display, Window window, Atom check) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1) {
      named = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
    }
    XFree(data);
  }
  return named;
}

}  // namespace

void install(const ScreenServices& services) {
  services_to_end.store(&services);
  static std::once_flag once;
  std::call_once(once, [] {
    previous_error_handler = XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
  });
}

void watch(SDL_Window* window) {
  window_lost.store(false);
  watched.store(0);
  watched_display.store(nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    watched_display.store(info.info.x11.display);
    watched.store(info.info.x11.window);
  }
}

bool lost() { return window_lost.load(); }

bool gone() {
  Display* display = watched_display.load();
  const std::uint64_t window = watched.load();
  if (window_lost.load() || !display || window == 0) return window_lost.load();
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, static_cast<Window>(window), &attributes) == 0 ||
         window_lost.load();
}

void queue_unmap() {
  Display* display = watched_display.load();
  const auto window = static_cast<Window>(watched.load());
  if (!display || window == 0) return;
  XEvent event{};
  event.xunmap.type = UnmapNotify;
  event.xunmap.display = display;
  event.xunmap.event = window;
  event.xunmap.window = window;
  XPutBackEvent(display, &event);
}

// EWMH: the root window names a window of the manager's, which names itself the same way; a
// property left behind by a manager that has gone names a window that is not there.
bool window_manager_runs(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;  // no client ever named the atom
  probe_failed.store(false);
  probing.store(true);
  const Window manager = supporting(display, DefaultRootWindow(display), check);
  const bool runs = manager != 0 && supporting(display, manager, check) == manager;
  XSync(display, False);
  probing.store(false);
  return runs && !probe_failed.load();
}

void stop() {
  window_lost.store(false);
  watched.store(0);
  watched_display.store(nullptr);
  services_to_end.store(nullptr);
}

}  // namespace frontend::x11_watch
