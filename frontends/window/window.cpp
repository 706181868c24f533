// The window front end: an SDL2 window that shows the adapter's picture as a monitor would and
// types the window's key presses into the keyboard BIOS.
//
// Two threads. The window's thread owns everything SDL: it opens the window, handles its events
// and presents the picture. The program's thread runs the program on the model, which only it
// touches. They meet in a mailbox: once per display refresh the window's thread asks for a
// snapshot of the adapter, and the program's thread, at its next tick() (every few thousand
// platform operations), copies the adapter into the mailbox, which costs it a few tens of
// microseconds. At the next refresh the window's thread takes the snapshot, renders, uploads and
// presents it while the program draws on, so the picture grows row by row on the screen at the
// refresh rate and the drawing hardly waits for it. Key presses travel the other way: the
// window's thread turns them into keystroke words and the program's thread types them into the
// BIOS buffer at its next tick, or at once while it waits for a keystroke. tick() costs two
// relaxed atomic loads when there is nothing to do.
//
// The program's thread never calls SDL, not even to push a wake-up event: on X11 that event is
// sent to the window through a second connection, and when it reaches the server after the
// window's thread has destroyed the window at the end of the run, Xlib's error handler ends the
// process with status 1. The window's thread wakes at every refresh anyway.
//
// The picture is scaled by a whole number and centred, with black bars around it, whatever the
// window's size; a window smaller than the picture shows it shrunk to fit, still in proportion.
// The window opens at twice the picture's size where that fits the desktop, else at its size.
//
// Host keys, which the program never sees:
//   F11, Alt+Enter        fullscreen on and off
//   F12, Print Screen     the picture as a PNG in the current directory, <program>-0001.png,
//                         -0002.png, ...; an existing file is never overwritten
// None of them gives a keystroke the standard keyboard functions (INT 16h AH=00h and 01h)
// return: F11, F12 and Alt+Enter exist only on the enhanced keyboard and the BIOS skips them
// there, and Print Screen never reaches the keyboard buffer on a PC.
//
// Closing the window ends the run with exit status 4, Ctrl+C in the terminal with 130, both
// also while the program waits for a keystroke. In case the program computes for long without
// touching the machine, a second Ctrl+C ends the process at once, and so does a closed window
// that the program has not noticed within two seconds.
#include "window/window.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "exit_status.hpp"
#include "png/png.hpp"
#include "run/keys.hpp"

namespace frontend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view HEADLESS_HINT = "; VGA_DISPLAY=headless runs without a window";
constexpr int DEFAULT_SCALE = 2;
constexpr int DEFAULT_REFRESH_RATE = 60;
constexpr int EVENT_WAIT_LIMIT_MS = 100;  // the window's thread: the longest sleep in an event wait
constexpr std::chrono::milliseconds KEY_WAIT_SLICE{50};  // how often a key wait looks at Ctrl+C

// ---- Ctrl+C -------------------------------------------------------------------------------------

static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> interrupt_requested{false};

extern "C" void on_interrupt(int) {
  if (interrupt_requested.exchange(true)) {
    // The run has not noticed the first one: end the process as the default action would.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

// Installs the Ctrl+C handler for the window's lifetime and puts the previous one back.
class InterruptHandler {
 public:
  InterruptHandler() {
    interrupt_requested.store(false);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait for events returns early
    sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptHandler() { sigaction(SIGINT, &previous_, nullptr); }
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  struct sigaction previous_ {};
};

// ---- Names --------------------------------------------------------------------------------------

// The running program's name, as the shell started it ("mandelbrot").
std::string program_name() {
  std::string name;
#ifdef __GLIBC__
  name = program_invocation_short_name;
#endif
  if (name.empty()) {
    std::ifstream comm("/proc/self/comm");
    std::getline(comm, name);
  }
  if (name.empty()) name = "vga";
  return name;
}

std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// ---- Keys ---------------------------------------------------------------------------------------

// Character keys by the character they type unshifted on a US keyboard, as the key names of
// pc/keys.hpp accept them.
bool is_character_key(SDL_Keycode code) {
  if ((code >= SDLK_a && code <= SDLK_z) || (code >= SDLK_0 && code <= SDLK_9)) return true;
  constexpr std::string_view punctuation = "-=[];'`\\,./";
  return code > 0 && code < 0x80 && punctuation.find(static_cast<char>(code)) != punctuation.npos;
}

// The US key name of a character key by its position.
std::optional<std::string> character_key_at(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return std::string(1, static_cast<char>('a' + (scancode - SDL_SCANCODE_A)));
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return std::string(1, static_cast<char>('1' + (scancode - SDL_SCANCODE_1)));
  }
  switch (scancode) {
    case SDL_SCANCODE_0:
      return "0";
    case SDL_SCANCODE_MINUS:
      return "minus";
    case SDL_SCANCODE_EQUALS:
      return "equal";
    case SDL_SCANCODE_LEFTBRACKET:
      return "bracketleft";
    case SDL_SCANCODE_RIGHTBRACKET:
      return "bracketright";
    case SDL_SCANCODE_SEMICOLON:
      return "semicolon";
    case SDL_SCANCODE_APOSTROPHE:
      return "apostrophe";
    case SDL_SCANCODE_GRAVE:
      return "grave";
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSBACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return "backslash";
    case SDL_SCANCODE_COMMA:
      return "comma";
    case SDL_SCANCODE_PERIOD:
      return "period";
    case SDL_SCANCODE_SLASH:
      return "slash";
    default:
      return std::nullopt;
  }
}

// The base name of a key outside the character block; keypad keys by the Num Lock state.
const char* other_key(SDL_Scancode scancode, bool num_lock) {
  switch (scancode) {
    case SDL_SCANCODE_SPACE:
      return "space";
    case SDL_SCANCODE_ESCAPE:
      return "Escape";
    case SDL_SCANCODE_BACKSPACE:
      return "BackSpace";
    case SDL_SCANCODE_TAB:
      return "Tab";
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
      return "Enter";
    case SDL_SCANCODE_F1:
      return "F1";
    case SDL_SCANCODE_F2:
      return "F2";
    case SDL_SCANCODE_F3:
      return "F3";
    case SDL_SCANCODE_F4:
      return "F4";
    case SDL_SCANCODE_F5:
      return "F5";
    case SDL_SCANCODE_F6:
      return "F6";
    case SDL_SCANCODE_F7:
      return "F7";
    case SDL_SCANCODE_F8:
      return "F8";
    case SDL_SCANCODE_F9:
      return "F9";
    case SDL_SCANCODE_F10:
      return "F10";
    case SDL_SCANCODE_HOME:
      return "Home";
    case SDL_SCANCODE_UP:
      return "Up";
    case SDL_SCANCODE_PAGEUP:
      return "Page_Up";
    case SDL_SCANCODE_LEFT:
      return "Left";
    case SDL_SCANCODE_RIGHT:
      return "Right";
    case SDL_SCANCODE_END:
      return "End";
    case SDL_SCANCODE_DOWN:
      return "Down";
    case SDL_SCANCODE_PAGEDOWN:
      return "Page_Down";
    case SDL_SCANCODE_INSERT:
      return "Insert";
    case SDL_SCANCODE_DELETE:
      return "Delete";
    case SDL_SCANCODE_KP_DIVIDE:
      return "KP_Divide";
    case SDL_SCANCODE_KP_MULTIPLY:
      return "KP_Multiply";
    case SDL_SCANCODE_KP_MINUS:
      return "KP_Subtract";
    case SDL_SCANCODE_KP_PLUS:
      return "KP_Add";
    case SDL_SCANCODE_KP_ENTER:
      return "KP_Enter";
    case SDL_SCANCODE_KP_0:
      return num_lock ? "KP_0" : "KP_Insert";
    case SDL_SCANCODE_KP_1:
      return num_lock ? "KP_1" : "KP_End";
    case SDL_SCANCODE_KP_2:
      return num_lock ? "KP_2" : "KP_Down";
    case SDL_SCANCODE_KP_3:
      return num_lock ? "KP_3" : "KP_Page_Down";
    case SDL_SCANCODE_KP_4:
      return num_lock ? "KP_4" : "KP_Left";
    case SDL_SCANCODE_KP_5:
      return num_lock ? "KP_5" : "KP_Begin";
    case SDL_SCANCODE_KP_6:
      return num_lock ? "KP_6" : "KP_Right";
    case SDL_SCANCODE_KP_7:
      return num_lock ? "KP_7" : "KP_Home";
    case SDL_SCANCODE_KP_8:
      return num_lock ? "KP_8" : "KP_Up";
    case SDL_SCANCODE_KP_9:
      return num_lock ? "KP_9" : "KP_Page_Up";
    case SDL_SCANCODE_KP_PERIOD:
      return num_lock ? "KP_Decimal" : "KP_Delete";
    default:
      return nullptr;
  }
}

// The keystroke word the BIOS stores for a key press, or nullopt for keys it stores nothing
// for (modifiers alone, keys the PC keyboard lacks). The keyboard is a US one: letters and the
// US punctuation follow the host's layout, every other character key its position.
std::optional<std::uint16_t> keystroke_for(const SDL_Keysym& key) {
  const auto mod = static_cast<unsigned>(key.mod);
  Modifiers modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
  std::string name;
  if (is_character_key(key.sym)) {
    name.assign(1, static_cast<char>(key.sym));
  } else if (auto at = character_key_at(key.scancode)) {
    name = std::move(*at);
  } else if (const char* other = other_key(key.scancode, (mod & KMOD_NUM) != 0)) {
    name = other;
  } else {
    return std::nullopt;
  }
  // Caps Lock shifts the letters, and only them.
  if ((mod & KMOD_CAPS) && name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    modifiers.shift = !modifiers.shift;
  }
  return keystroke(name, modifiers);
}

// The shift-state flags of the BIOS data area for SDL's modifier state.
std::uint8_t shift_flags(unsigned mod) {
  unsigned flags = 0;
  if (mod & KMOD_RSHIFT) flags |= 0x01;
  if (mod & KMOD_LSHIFT) flags |= 0x02;
  if (mod & KMOD_CTRL) flags |= 0x04;
  if (mod & KMOD_ALT) flags |= 0x08;
  if (mod & KMOD_NUM) flags |= 0x20;
  if (mod & KMOD_CAPS) flags |= 0x40;
  return static_cast<std::uint8_t>(flags);
}

// ---- Picture placement --------------------------------------------------------------------------

// Where a width x height picture goes in an output of the given size: the largest whole-number
// scale that fits, centred; shrunk in proportion when even scale 1 does not fit.
SDL_Rect place(int output_width, int output_height, int width, int height) {
  int w = width;
  int h = height;
  const int scale = std::min(output_width / width, output_height / height);
  if (scale >= 1) {
    w = width * scale;
    h = height * scale;
  } else if (output_width * height < output_height * width) {
    w = output_width;
    h = std::max(1, output_width * height / width);
  } else {
    h = output_height;
    w = std::max(1, output_height * width / height);
  }
  return {(output_width - w) / 2, (output_height - h) / 2, w, h};
}

[[noreturn]] void no_window(const std::string& why) {
  throw Halt{exit_status::bad_setting, "VGA_DISPLAY=window: " + why + std::string(HEADLESS_HINT)};
}

// ---- The window ---------------------------------------------------------------------------------

// What the program's thread and the window's thread hand each other, under `mutex`.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable program_wake;  // the program's thread waits on it for a keystroke
  // Set (after the fields below) when the program's thread has something to do: a snapshot to
  // take, keystrokes to type, new shift flags, a closed window. Read without the lock in tick().
  std::atomic<bool> attention{false};

  bool snapshot_wanted = false;
  bool snapshot_ready = false;
  pc::Vga snapshot;                         // the adapter as it was when the snapshot was taken
  std::deque<std::uint16_t> keystrokes;     // for the BIOS buffer, in order
  std::optional<std::uint8_t> shift_flags;  // for the BIOS data area
  bool closed = false;
  bool program_waits = false;  // in a wait for a keystroke: the picture stays as it is
  std::optional<Clock::time_point> closed_at;
};

// The window and everything SDL: lives on the window's own thread.
class Screen {
 public:
  Screen(Mailbox& mailbox, std::string title, std::string screenshot_prefix)
      : mailbox_(mailbox),
        title_(std::move(title)),
        screenshot_prefix_(std::move(screenshot_prefix)) {}
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Opens the window showing `first`; the reason when it cannot.
  // Opens the window on the X11 display `x11` or the Wayland display `wayland` (empty: none).
  std::optional<std::string> open(const pc::Vga& first, const std::string& x11,
                                  const std::string& wayland);
  // Shows the picture and handles the window's events until `stop` is set.
  void run(const std::atomic<bool>& stop);

 private:
  void handle(const SDL_Event& event);
  void key_down(const SDL_KeyboardEvent& key);
  void update_shift_flags();
  void send_keystroke(std::uint16_t word);
  void take_snapshot();
  void present();
  void toggle_fullscreen();
  void save_screenshot();

  Mailbox& mailbox_;
  std::string title_;
  std::string screenshot_prefix_;
  int screenshot_number_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  bool texture_stale_ = true;  // the texture does not hold shown_ yet
  bool needs_present_ = true;
  bool fullscreen_ = false;
  std::optional<std::uint8_t> shift_flags_;
  pc::Vga adapter_;    // the latest snapshot
  pc::Frame shown_;    // the picture in the texture
  pc::Frame scratch_;  // the picture just rendered
  Clock::duration frame_period_{};
};

Screen::~Screen() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

std::optional<std::string> Screen::open(const pc::Vga& first, const std::string& x11,
                                        const std::string& wayland) {
  // Ctrl+C is ours (SDL would turn it into a quit event, indistinguishable from closing the
  // window). Only the desktop video drivers whose display is named, unless SDL_VIDEODRIVER says
  // otherwise.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string drivers = x11.empty() ? "" : "x11";
  if (!wayland.empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string why = "cannot open the display";
    if (!x11.empty()) why += " " + x11;
    if (!wayland.empty()) why += (x11.empty() ? " " : " or ") + wayland;
    const std::string error = SDL_GetError();
    if (!error.empty()) why += " (" + error + ")";
    return why;
  }

  // Twice the picture's size where that fits the desktop's usable area.
  int scale = DEFAULT_SCALE;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (usable.w < 640 * scale || usable.h < 480 * scale)) --scale;
  }
  int refresh_rate = 0;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0) refresh_rate = mode.refresh_rate;
  if (refresh_rate < 30 || refresh_rate > 240) refresh_rate = DEFAULT_REFRESH_RATE;
  frame_period_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / refresh_rate;

  // Hidden and untitled until the renderer is made: an OpenGL renderer replaces a window made
  // without OpenGL by a new one, and the window that appears must be the one that stays.
  window_ =
      SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // No vertical sync: presenting must not hold up the next snapshot.
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return "cannot create the window (" + std::string(SDL_GetError()) + ")";
  SDL_SetWindowTitle(window_, title_.c_str());
  SDL_ShowWindow(window_);
  SDL_StopTextInput();  // key presses only; no input method
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  adapter_ = first;
  adapter_.render(shown_);
  present();
  return std::nullopt;
}

void Screen::run(const std::atomic<bool>& stop) {
  Clock::time_point next_frame = Clock::now() + frame_period_;
  while (!stop.load()) {
    const Clock::time_point now = Clock::now();
    if (now >= next_frame) {
      next_frame = now + frame_period_;
      take_snapshot();  // the one asked for a refresh ago
      const std::lock_guard lock(mailbox_.mutex);
      if (!mailbox_.program_waits && !mailbox_.snapshot_wanted && !mailbox_.snapshot_ready) {
        mailbox_.snapshot_wanted = true;
        mailbox_.attention.store(true);
      }
      // A program that ignores a closed window for this long computes without touching the
      // machine: end the process as the closed window asks.
      if (mailbox_.closed_at && now - *mailbox_.closed_at > std::chrono::seconds(2)) {
        std::fflush(stdout);
        std::fputs("the window was closed\n", stderr);
        std::_Exit(exit_status::window_closed);
      }
    }
    if (needs_present_) present();
    // Until the next refresh, or an event.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_frame - Clock::now());
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(
                                         wait.count(), 1, EVENT_WAIT_LIMIT_MS)))) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
  }
}

void Screen::take_snapshot() {
  {
    const std::lock_guard lock(mailbox_.mutex);
    if (!mailbox_.snapshot_ready) return;
    std::swap(mailbox_.snapshot, adapter_);
    mailbox_.snapshot_ready = false;
  }
  adapter_.render(scratch_);
  if (scratch_.width != shown_.width || scratch_.height != shown_.height ||
      scratch_.pixels != shown_.pixels) {
    std::swap(scratch_, shown_);
    texture_stale_ = true;
    needs_present_ = true;
  }
}

void Screen::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: {
      const std::lock_guard lock(mailbox_.mutex);
      mailbox_.closed = true;
      if (!mailbox_.closed_at) mailbox_.closed_at = Clock::now();
      mailbox_.attention.store(true);
      mailbox_.program_wake.notify_all();
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: {
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          handle(quit);
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          update_shift_flags();
          break;
        default:
          needs_present_ = true;  // exposed, resized, shown, ...
          break;
      }
      break;
    case SDL_KEYDOWN:
      key_down(event.key);
      break;
    case SDL_KEYUP:
      update_shift_flags();
      break;
    case SDL_RENDER_TARGETS_RESET:
      needs_present_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The texture went with the device; make a new one.
      SDL_DestroyTexture(texture_);
      texture_ = nullptr;
      needs_present_ = true;
      break;
    default:
      break;
  }
}

void Screen::key_down(const SDL_KeyboardEvent& key) {
  update_shift_flags();
  const SDL_Keysym& sym = key.keysym;
  const bool alt = (sym.mod & KMOD_ALT) != 0;
  const bool enter = sym.scancode == SDL_SCANCODE_RETURN || sym.scancode == SDL_SCANCODE_KP_ENTER;
  if (sym.scancode == SDL_SCANCODE_F11 || (alt && enter)) {
    if (!key.repeat) toggle_fullscreen();
    return;
  }
  if (sym.scancode == SDL_SCANCODE_F12 || sym.scancode == SDL_SCANCODE_PRINTSCREEN) {
    if (!key.repeat) save_screenshot();
    return;
  }
  // A press and each of its repeats is one keystroke.
  if (const auto word = keystroke_for(sym)) send_keystroke(*word);
}

void Screen::send_keystroke(std::uint16_t word) {
  const std::lock_guard lock(mailbox_.mutex);
  mailbox_.keystrokes.push_back(word);
  mailbox_.attention.store(true);
  mailbox_.program_wake.notify_all();
}

void Screen::update_shift_flags() {
  const std::uint8_t flags = shift_flags(static_cast<unsigned>(SDL_GetModState()));
  if (shift_flags_ == flags) return;
  shift_flags_ = flags;
  const std::lock_guard lock(mailbox_.mutex);
  mailbox_.shift_flags = flags;
  mailbox_.attention.store(true);
}

void Screen::present() {
  needs_present_ = false;
  if (!texture_ || texture_width_ != shown_.width || texture_height_ != shown_.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 shown_.width, shown_.height);
    texture_width_ = 0;
    texture_height_ = 0;
    if (!texture_) return;  // nothing to show it with; the run goes on
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texture_width_ = shown_.width;
    texture_height_ = shown_.height;
    texture_stale_ = true;
  }
  if (texture_stale_) {
    SDL_UpdateTexture(texture_, nullptr, shown_.pixels.data(),
                      shown_.width * static_cast<int>(sizeof(std::uint32_t)));
    texture_stale_ = false;
  }
  int output_width = 0;
  int output_height = 0;
  SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
  SDL_RenderClear(renderer_);
  if (output_width > 0 && output_height > 0) {
    const SDL_Rect where = place(output_width, output_height, shown_.width, shown_.height);
    SDL_RenderCopy(renderer_, texture_, nullptr, &where);
  }
  SDL_RenderPresent(renderer_);
}

void Screen::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  needs_present_ = true;
}

// The picture the window shows, as a PNG under the next free name: the file is created
// exclusively, so an earlier one is never replaced.
void Screen::save_screenshot() {
  for (;;) {
    ++screenshot_number_;
    char number[32];
    std::snprintf(number, sizeof number, "-%04d.png", screenshot_number_);
    const std::string path = screenshot_prefix_ + number;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      std::fprintf(stderr, "screenshot: cannot create %s: %s\n", path.c_str(),
                   std::strerror(errno));
      --screenshot_number_;
      return;
    }
    ::close(fd);
    try {
      write_png(path, shown_);
      std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    } catch (const std::exception& error) {
      std::remove(path.c_str());
      std::fprintf(stderr, "screenshot: %s\n", error.what());
    }
    return;
  }
}

// The host: the program's side of the mailbox. The window's thread owns the Screen.
class WindowHost final : public pc::Host {
 public:
  WindowHost(pc::Pc& pc, const Environment& environment);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Two relaxed loads while nothing is asked of the program's thread.
  void tick(pc::Pc& pc) override {
    if (mailbox_.attention.load(std::memory_order_relaxed) ||
        interrupt_requested.load(std::memory_order_relaxed)) {
      serve(pc);
    }
  }

  bool wait_for_keystroke(pc::Pc& pc) override;

 private:
  // Does what the window asked for; throws Halt when the run has to end.
  void serve(pc::Pc& pc);
  void serve_locked(pc::Pc& pc);

  InterruptHandler interrupt_handler_;
  Mailbox mailbox_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

WindowHost::WindowHost(pc::Pc& pc, const Environment& environment) {
  const auto variable = [&environment](const char* name) {
    const char* value = environment(name);
    return std::string(value ? value : "");
  };
  const std::string x11 = variable("DISPLAY");
  const std::string wayland = variable("WAYLAND_DISPLAY");
  if (x11.empty() && wayland.empty()) {
    no_window("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)");
  }
  if (x11.empty() && wayland[0] != '/' && variable("XDG_RUNTIME_DIR").empty()) {
    // The Wayland library would say so itself, on a line of its own.
    no_window("cannot open the display " + wayland + " (XDG_RUNTIME_DIR is not set)");
  }

  const std::string name = program_name();
  std::promise<std::optional<std::string>> opened;
  std::future<std::optional<std::string>> result = opened.get_future();
  thread_ = std::thread(
      [this, name, x11, wayland, first = pc.vga(), opened = std::move(opened)]() mutable {
        Screen screen(mailbox_, upper_case(name), name);
        std::optional<std::string> failure;
        try {
          failure = screen.open(first, x11, wayland);
        } catch (const std::exception& error) {
          failure = error.what();
        }
        const bool ok = !failure;
        opened.set_value(std::move(failure));
        if (ok) screen.run(stop_);
      });
  if (auto failure = result.get()) {
    thread_.join();
    no_window(*failure);
  }
}

// The window's thread sees `stop_` within a refresh.
WindowHost::~WindowHost() {
  stop_.store(true);
  thread_.join();
}

void WindowHost::serve(pc::Pc& pc) {
  const std::lock_guard lock(mailbox_.mutex);
  serve_locked(pc);
}

void WindowHost::serve_locked(pc::Pc& pc) {
  if (interrupt_requested.load()) throw Halt{exit_status::interrupted, "interrupted (Ctrl+C)"};
  mailbox_.attention.store(false);
  if (mailbox_.closed) throw Halt{exit_status::window_closed, "the window was closed"};
  if (mailbox_.snapshot_wanted) {
    mailbox_.snapshot = pc.vga();
    mailbox_.snapshot_wanted = false;
    mailbox_.snapshot_ready = true;
  }
  if (mailbox_.shift_flags) {
    pc.set_shift_flags(*mailbox_.shift_flags);
    mailbox_.shift_flags.reset();
  }
  // The BIOS drops what does not fit into its buffer, as it does for a real keyboard.
  for (const std::uint16_t word : mailbox_.keystrokes) static_cast<void>(pc.type_key(word));
  mailbox_.keystrokes.clear();
}

bool WindowHost::wait_for_keystroke(pc::Pc& pc) {
  std::unique_lock lock(mailbox_.mutex);
  // The picture stays as it is while the program waits: one last snapshot shows it.
  mailbox_.program_waits = true;
  mailbox_.snapshot_wanted = true;
  struct Resume {
    Mailbox& mailbox;
    ~Resume() { mailbox.program_waits = false; }  // runs with the lock held
  } resume{mailbox_};
  for (;;) {
    serve_locked(pc);
    if (pc.keys_buffered() > 0) return true;
    // Woken for a keystroke or a closed window; a Ctrl+C is seen at the next look.
    mailbox_.program_wake.wait_for(lock, KEY_WAIT_SLICE,
                                   [this] { return mailbox_.attention.load(); });
  }
}

}  // namespace

std::unique_ptr<pc::Host> open_window(pc::Pc& pc, const Environment& environment) {
  return std::make_unique<WindowHost>(pc, environment);
}

}  // namespace frontend
