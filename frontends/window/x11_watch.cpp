#include "window/x11_watch.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "window/screen.hpp"

namespace frontend::x11_watch {
namespace {

std::atomic<const ScreenServices*> services_to_end{nullptr};
std::atomic<std::uint64_t> watched{0};
std::atomic<bool> window_lost{false};
XErrorHandler previous_error_handler = nullptr;

int on_error(Display* display, XErrorEvent* error) {
  if (window_lost.load()) return 0;  // SDL still talks about the window that is gone
  const std::uint64_t window = watched.load();
  if (window != 0 && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    window_lost.store(true);
    return 0;
  }
  return previous_error_handler ? previous_error_handler(display, error) : 0;
}

// Xlib ends the process when this returns; it does not.
int on_io_error(Display*) {
  if (const ScreenServices* services = services_to_end.load()) services->end_as_closed();
  return 0;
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
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    watched.store(info.info.x11.window);
  }
}

bool lost() { return window_lost.load(); }

void stop() {
  window_lost.store(false);
  watched.store(0);
  services_to_end.store(nullptr);
}

}  // namespace frontend::x11_watch
