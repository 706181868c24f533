// What the window needs to know of the X server beyond what SDL tells.
//
// A window destroyed from outside the program (by a client without a window manager, xdotool
// windowclose, xkill): Xlib reports it as an error, and its default handlers end the process with
// status 1. These handlers take it for a closed window instead.
//
// An error about the window itself (BadWindow, BadDrawable) marks the window lost, and every
// error after it is ignored: the screen then ends the run as for a closed window, while SDL still
// talks to the server about a window that is gone. A lost connection (the client killed) leaves
// nothing to talk to: the handler ends the process at once as a closed window does when the
// program does not stop. Errors about anything else go to the handler that was there before.
//
// And whether a window manager runs, for fullscreen: without one, SDL's fullscreen asks a window
// manager that is not there and then lays the picture out for a screen-sized window that is not.
#pragma once

struct SDL_Window;

namespace frontend {

class ScreenServices;

namespace x11_watch {

// Installs the handlers, once per process, before SDL opens its connection to the server (SDL
// saves the handler it finds, passes errors on to it and puts it back when it closes). `services`
// ends the process for a lost connection; it lives until the process ends.
void install(const ScreenServices& services);

// Watches `window`'s X window; nothing when it is not on X11.
void watch(SDL_Window* window);

// Whether an error said that the watched window is gone.
bool lost();

// Whether the watched window is gone, asked of the server now (a round trip): lost(), or no
// window of its number any more. False when none is watched.
bool gone();

// Puts an UnmapNotify of the watched window at the head of Xlib's event queue, as the server
// sends when a window is unmapped: for a window that is gone, which SDL would otherwise wait for
// ever to see unmapped when it destroys it. Nothing when none is watched.
void queue_unmap();

// Whether a window manager that follows the desktop's conventions (EWMH: it names itself on the
// root window) manages `window`'s screen; true off X11, where the compositor is the window
// manager. A round trip or two.
bool window_manager_runs(SDL_Window* window);

// No window to watch and no services any more: the screen and its connection are gone (call it
// after SDL_Quit, which still reports the errors about a lost window). The handlers stay and pass
// every error on.
void stop();

}  // namespace x11_watch
}  // namespace frontend
