// The window's screen: an SDL2 window that shows the adapter's picture as a monitor would, with
// the mouse cursor, and turns the window's key presses into keystrokes and its pointer into the
// mouse's states for the program (see mailbox.hpp for how they travel). This file and the ones it
// links (keymap, placement, key names) make the window module, loaded at run time; the host
// (host.cpp) runs it on a thread of its own.
//
// The program's thread never calls SDL, not even to push a wake-up event: on X11 that event is
// sent to the window through a second connection, and when it reaches the server after the
// window's thread has destroyed the window at the end of the run, Xlib's error handler ends the
// process with status 1. The window's thread wakes at every refresh anyway.
//
// The window opens at twice the picture's size where that fits the desktop, else at its size,
// and places the picture as placement.hpp says. The host keys of keymap.hpp: F11 and Alt+Enter
// turn fullscreen on and off; F12 and Print Screen write the picture as a PNG in the current
// directory, <program>-0001.png, -0002.png, ..., never overwriting an existing file: encoded and
// written on a thread of the screen's own, so that the window goes on meanwhile. The window keeps
// a size the renderer and X can hold, whatever a window manager or another client asks.
//
// The pointer over the window is the mouse: its position goes back through the placement to the
// picture's pixel (on the black bars, the nearest pixel of the picture's edge), whatever the
// window's size and in fullscreen; its left, right and middle buttons are the mouse's. Moves are
// handed over at most once a refresh while the program runs, presses and releases at once;
// leaving the window or its focus releases the buttons held.
//
// A window destroyed from outside the program is a closed window (see x11_watch.hpp). A program
// that ignores a closed window for two seconds computes without touching the machine: the
// window's thread then ends the process with the closed window's status.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "pc/mouse.hpp"

#include "window/keymap.hpp"
#include "window/mailbox.hpp"
#include "window/placement.hpp"
#include "window/screen.hpp"
#include "window/x11_watch.hpp"

namespace frontend {
namespace {

constexpr int DEFAULT_SCALE = 2;
constexpr int DEFAULT_REFRESH_RATE = 60;
constexpr int EVENT_WAIT_LIMIT_MS = 100;  // the longest sleep in an event wait
// The largest window side: a window far larger than any display makes X requests and surfaces
// larger than X and the renderers can hold (a 32767 x 32766 window aborts in libxcb).
constexpr int MAX_WINDOW_SIDE = 8192;

// The window and everything SDL, on the window's thread.
class SdlScreen final : public Screen {
 public:
  explicit SdlScreen(const ScreenSetup& setup)
      : mailbox_(setup.mailbox),
        services_(setup.services),
        title_(setup.title),
        screenshot_prefix_(setup.screenshot_prefix),
        adapter_(setup.first) {}
  ~SdlScreen() override;
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  std::optional<std::string> open(const std::string& x11, const std::string& wayland) override;
  void run(const std::atomic<bool>& stop) override;

 private:
  void handle(const SDL_Event& event);
  void close();
  void key_down(const SDL_KeyboardEvent& key);
  void update_shift_flags();
  void send_keystroke(std::uint16_t word);
  // The pointer at window coordinates (x, y) with `buttons` held: handed over now when `urgent`
  // (or while the program waits), else at the next refresh.
  void pointer(int x, int y, std::uint8_t buttons, bool urgent);
  void send_pointer(const pc::Pointer& state, bool urgent);
  Placement placement(int output_width, int output_height) const;
  void take_snapshot();
  void present();
  void toggle_fullscreen();
  void resized(int width, int height);
  void save_screenshot();
  void write_screenshots();

  Mailbox& mailbox_;
  const ScreenServices& services_;
  std::string title_;
  std::string screenshot_prefix_;
  int screenshot_number_ = 0;  // the last one written; on the writer's thread only
  // Screenshots waiting for the writer's thread.
  std::mutex screenshot_mutex_;
  std::condition_variable screenshot_wake_;
  std::deque<pc::Frame> screenshots_;
  bool closing_ = false;
  std::thread screenshot_writer_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  bool texture_stale_ = true;  // the texture does not hold shown_ yet
  bool needs_present_ = true;
  bool fullscreen_ = false;
  bool lost_ = false;  // destroyed from outside: nothing to draw on
  int max_side_ = MAX_WINDOW_SIDE;
  bool oversized_ = false;  // asked to a size larger than max_side_: not drawn until clamped
  std::optional<std::uint8_t> shift_flags_;
  std::uint8_t buttons_ = 0;          // the mouse's buttons held
  pc::Pointer pointer_;               // the pointer's last state, on the picture
  std::optional<pc::Pointer> moved_;  // a move still to hand over
  pc::Vga adapter_;                   // the latest snapshot
  pc::MouseCursor cursor_;            // the cursor over it
  pc::Frame shown_;                   // the picture in the texture
  pc::Frame scratch_;                 // the picture just rendered
  WindowClock::duration frame_period_{};
};

SdlScreen::~SdlScreen() {
  // The pictures asked for are written first.
  {
    const std::lock_guard lock(screenshot_mutex_);
    closing_ = true;
  }
  screenshot_wake_.notify_all();
  if (screenshot_writer_.joinable()) screenshot_writer_.join();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
  x11_watch::stop();
}

std::optional<std::string> SdlScreen::open(const std::string& x11, const std::string& wayland) {
  // Ctrl+C is ours (SDL would turn it into a quit event, indistinguishable from closing the
  // window). Only the desktop video drivers whose display is named, unless SDL_VIDEODRIVER says
  // otherwise.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string drivers = x11.empty() ? "" : "x11";
  if (!wayland.empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  x11_watch::install(services_);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // The names as the environment gave them, and SDL's words, escaped and cut.
    std::string pattern = "cannot open the display";
    std::vector<std::string_view> texts;
    if (!x11.empty()) pattern += " '{}'", texts.push_back(x11);
    if (!wayland.empty()) pattern += x11.empty() ? " '{}'" : " or '{}'", texts.push_back(wayland);
    const std::string error = SDL_GetError();
    if (!error.empty()) pattern += " ({})", texts.push_back(error);
    return services_.reason(pattern, texts);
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
      std::chrono::duration_cast<WindowClock::duration>(std::chrono::seconds(1)) / refresh_rate;

  // Hidden and untitled until the renderer is made: an OpenGL renderer replaces a window made
  // without OpenGL by a new one, and the window that appears must be the one that stays.
  window_ =
      SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // No vertical sync: presenting must not hold up the next snapshot.
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    const std::string_view error = SDL_GetError();
    return services_.reason("cannot create the window ({})", std::span(&error, 1));
  }
  x11_watch::watch(window_);  // the window that stays
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    for (const int side : {info.max_texture_width, info.max_texture_height}) {
      if (side >= 640) max_side_ = std::min(max_side_, side);
    }
  }
  SDL_SetWindowMaximumSize(window_, max_side_, max_side_);
  SDL_SetWindowTitle(window_, title_.c_str());
  SDL_ShowWindow(window_);
  SDL_StopTextInput();  // key presses only; no input method
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  services_.render(adapter_, cursor_, shown_);
  present();
  return std::nullopt;
}

void SdlScreen::run(const std::atomic<bool>& stop) {
  WindowClock::time_point next_frame = WindowClock::now() + frame_period_;
  while (!stop.load()) {
    const WindowClock::time_point now = WindowClock::now();
    if (now >= next_frame) {
      next_frame = now + frame_period_;
      if (moved_) send_pointer(*std::exchange(moved_, std::nullopt), false);
      take_snapshot();  // the one asked for a refresh ago
      const std::lock_guard lock(mailbox_.mutex);
      if (!mailbox_.program_waits && !mailbox_.snapshot_wanted && !mailbox_.snapshot_ready) {
        mailbox_.snapshot_wanted = true;
        mailbox_.attention.store(true);
      }
      // A program that ignores a closed window for this long computes without touching the
      // machine: end the process as the closed window asks.
      if (mailbox_.closed_at && now - *mailbox_.closed_at > std::chrono::seconds(2)) {
        services_.end_as_closed();
      }
    }
    if (!lost_ && x11_watch::lost()) {
      lost_ = true;
      close();
    }
    if (needs_present_ && !lost_ && !oversized_) present();
    // Until the next refresh, or an event.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_frame - WindowClock::now());
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<std::int64_t>(
                                         wait.count(), 1, EVENT_WAIT_LIMIT_MS)))) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
  }
}

void SdlScreen::take_snapshot() {
  {
    const std::lock_guard lock(mailbox_.mutex);
    const bool moved = mailbox_.cursor != cursor_;
    if (!mailbox_.snapshot_ready && !moved) return;
    if (mailbox_.snapshot_ready) std::swap(mailbox_.snapshot, adapter_);
    mailbox_.snapshot_ready = false;
    cursor_ = mailbox_.cursor;
  }
  services_.render(adapter_, cursor_, scratch_);
  if (scratch_.width != shown_.width || scratch_.height != shown_.height ||
      scratch_.pixels != shown_.pixels) {
    std::swap(scratch_, shown_);
    texture_stale_ = true;
    needs_present_ = true;
  }
}

void SdlScreen::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      close();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          close();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          resized(event.window.data1, event.window.data2);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          update_shift_flags();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_LEAVE:
          update_shift_flags();
          if (buttons_ != 0) {
            buttons_ = 0;
            moved_.reset();
            send_pointer({pointer_.x, pointer_.y, 0}, true);
          }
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
    case SDL_MOUSEMOTION:
      pointer(event.motion.x, event.motion.y, buttons_, false);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::uint8_t bit = event.button.button == SDL_BUTTON_LEFT     ? pc::BUTTON_LEFT
                               : event.button.button == SDL_BUTTON_RIGHT  ? pc::BUTTON_RIGHT
                               : event.button.button == SDL_BUTTON_MIDDLE ? pc::BUTTON_MIDDLE
                                                                          : 0;
      if (bit == 0) break;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      buttons_ = static_cast<std::uint8_t>(down ? buttons_ | bit : buttons_ & ~bit);
      pointer(event.button.x, event.button.y, buttons_, true);
      break;
    }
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

// The window was closed: the program's thread ends the run at its next tick or key wait.
void SdlScreen::close() {
  const std::lock_guard lock(mailbox_.mutex);
  mailbox_.closed = true;
  if (!mailbox_.closed_at) mailbox_.closed_at = WindowClock::now();
  mailbox_.attention.store(true);
  mailbox_.program_wake.notify_all();
}

void SdlScreen::key_down(const SDL_KeyboardEvent& key) {
  update_shift_flags();
  switch (host_key(key.keysym)) {
    case HostKey::fullscreen:
      if (!key.repeat) toggle_fullscreen();
      return;
    case HostKey::screenshot:
      if (!key.repeat) save_screenshot();
      return;
    case HostKey::none:
      break;
  }
  // A press and each of its repeats is one keystroke.
  if (const auto word = keystroke_for(key.keysym)) send_keystroke(*word);
}

void SdlScreen::send_keystroke(std::uint16_t word) {
  const std::lock_guard lock(mailbox_.mutex);
  mailbox_.typed.keystrokes.push_back(word);
  mailbox_.attention.store(true);
  mailbox_.program_wake.notify_all();
}

void SdlScreen::pointer(int x, int y, std::uint8_t buttons, bool urgent) {
  int window_width = 0;
  int window_height = 0;
  int output_width = 0;
  int output_height = 0;
  SDL_GetWindowSize(window_, &window_width, &window_height);
  SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
  if (window_width <= 0 || window_height <= 0 || output_width <= 0 || output_height <= 0 ||
      shown_.width <= 0 || shown_.height <= 0) {
    return;
  }
  // The window's coordinates are points; the output's pixels may be more (a high-density
  // display): the output pixel under the point's centre.
  const auto scaled = [](int at, int output, int window) {
    return static_cast<int>((2 * std::int64_t{at} + 1) * output / (2 * std::int64_t{window}));
  };
  const FramePixel pixel =
      pixel_at(placement(output_width, output_height), shown_.width, shown_.height,
               scaled(x, output_width, window_width), scaled(y, output_height, window_height));
  const pc::Pointer state{pixel.x, pixel.y, buttons};
  if (state == pointer_) return;
  pointer_ = state;
  if (!urgent) {
    // A waiting program shows the cursor where the pointer is at once.
    const std::lock_guard lock(mailbox_.mutex);
    urgent = mailbox_.program_waits;
  }
  if (!urgent) {
    moved_ = state;
    return;
  }
  moved_.reset();  // this state holds where the pointer is
  send_pointer(state, true);
}

void SdlScreen::send_pointer(const pc::Pointer& state, bool urgent) {
  const std::lock_guard lock(mailbox_.mutex);
  mailbox_.typed.point(state);
  if (!urgent && !mailbox_.program_waits) return;  // taken with the next snapshot
  mailbox_.attention.store(true);
  mailbox_.program_wake.notify_all();
}

void SdlScreen::update_shift_flags() {
  const std::uint8_t flags = shift_flags(static_cast<unsigned>(SDL_GetModState()));
  if (shift_flags_ == flags) return;
  shift_flags_ = flags;
  const std::lock_guard lock(mailbox_.mutex);
  mailbox_.typed.shift_flags = flags;
  mailbox_.attention.store(true);
}

void SdlScreen::present() {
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
    const Placement at = placement(output_width, output_height);
    const SDL_Rect where{at.x, at.y, at.width, at.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &where);
  }
  SDL_RenderPresent(renderer_);
}

// Where the picture goes in the output: the one placement that drawing and the pointer share.
Placement SdlScreen::placement(int output_width, int output_height) const {
  return place(output_width, output_height, shown_.width);
}

void SdlScreen::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  needs_present_ = true;
}

// A size larger than the window may have is set back to the largest it may, and nothing is drawn
// until it is.
void SdlScreen::resized(int width, int height) {
  needs_present_ = true;
  oversized_ = width > max_side_ || height > max_side_;
  if (oversized_)
    SDL_SetWindowSize(window_, std::min(width, max_side_), std::min(height, max_side_));
}

// The picture the window shows, handed to the writer's thread.
void SdlScreen::save_screenshot() {
  {
    const std::lock_guard lock(screenshot_mutex_);
    screenshots_.push_back(shown_);
  }
  screenshot_wake_.notify_all();
  if (!screenshot_writer_.joinable())
    screenshot_writer_ = std::thread([this] { write_screenshots(); });
}

// Each picture as a PNG under the next free name. A screenshot that cannot be written is reported
// and the run goes on; the next one tries the same name again.
void SdlScreen::write_screenshots() {
  for (;;) {
    pc::Frame frame;
    {
      std::unique_lock lock(screenshot_mutex_);
      screenshot_wake_.wait(lock, [this] { return closing_ || !screenshots_.empty(); });
      if (screenshots_.empty()) return;
      frame = std::move(screenshots_.front());
      screenshots_.pop_front();
    }
    try {
      screenshot_number_ =
          services_.write_screenshot(screenshot_prefix_, screenshot_number_, frame);
      char number[32];
      std::snprintf(number, sizeof number, "-%04d.png", screenshot_number_);
      std::fprintf(stderr, "screenshot: %s\n",
                   services_.printable(screenshot_prefix_ + number).c_str());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "screenshot: %s\n", error.what());
    }
  }
}

std::unique_ptr<Screen> make_screen(const ScreenSetup& setup) {
  return std::make_unique<SdlScreen>(setup);
}

}  // namespace
}  // namespace frontend

// The module's entry point, the one symbol it exports.
extern "C" __attribute__((visibility("default"))) const frontend::ScreenModule*
vga_window_module() {
  static const frontend::ScreenModule module{.make_screen = frontend::make_screen};
  return &module;
}
