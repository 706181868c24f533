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
// SDL's first choice of renderer draws, except an OpenGL that Mesa rasterises in software: SDL's
// software renderer draws instead (see software_gl), unless SDL_RENDER_DRIVER names one.
//
// The window opens at twice the picture's size where that fits the desktop, else at its size,
// and places the picture as placement.hpp says: fitted to the window or in whole pixels
// (VGA_SCALE). Whole pixels are the picture's texture stretched by repetition; any other size is
// the picture resampled by area (resample.hpp) to the size it is shown at and copied as it is.
// The host keys of keymap.hpp: F11 and Alt+Enter turn fullscreen on and off (with a window
// manager through it, without one by sizing the window to the screen and back); Shift+F11
// switches between fitted and whole pixels; F12 and Print Screen write the picture as a PNG in
// the current directory, <program>-0001.png, -0002.png, ..., never overwriting an existing file:
// encoded and written on a thread of the screen's own, so that the window goes on meanwhile.
// Each of the last two says what it did in a short note over the picture for two seconds, drawn
// when the window is presented and never in the picture itself. The window keeps a size the
// renderer and X can hold, whatever a window manager or another client asks.
//
// The pointer over the window is the mouse: its position goes back through the placement to the
// picture's pixel (on the black bars, the nearest pixel of the picture's edge), whatever the
// window's size and in fullscreen; its left, right and middle buttons are the mouse's. Moves are
// handed over at most once a refresh while the program runs, presses and releases at once;
// leaving the window or its focus releases the buttons held.
//
// A window destroyed from outside the program is a closed window (see x11_watch.hpp), and SDL is
// told that it is unmapped before it destroys it (it would wait for ever to see it). A program
// that ignores a closed window for two seconds computes without touching the machine: the
// window's thread then ends the process with the closed window's status.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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

#include "resample.hpp"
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
constexpr std::chrono::seconds NOTE_TIME{2};           // how long a note stays over the picture
constexpr int NOTE_MARGIN = 8;                         // between the note and the picture's edges
constexpr int NOTE_PADDING = 4;                        // around the note's text
constexpr std::uint32_t NOTE_BACKGROUND = 0xE0303030;  // ARGB: dark grey, nearly opaque
constexpr std::uint32_t NOTE_TEXT = 0xFFFFFFFF;

// A streaming texture and the size it was made at.
struct Texture {
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
  bool stale = true;  // does not hold its picture yet
  void destroy() {
    if (texture) SDL_DestroyTexture(texture);
    *this = {};
  }
};

// Whether `renderer` draws with OpenGL that Mesa rasterises in software (llvmpipe, softpipe):
// its context is current once the renderer is made. Such a GL asks X for the window's size at
// every frame, and for a window destroyed from outside it gets none: it replaces the frame it
// draws into by a page while its threads still fill the frame at the old size, and the process
// dies of it. A window can be destroyed at any moment, between any check and the next present,
// so the only safe way is not to draw with it; SDL's software renderer puts the same pixels to
// X itself, where an error about a window that is gone only marks it lost (x11_watch.hpp).
bool software_gl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
      std::string_view(info.name).substr(0, 6) != "opengl") {
    return false;
  }
  constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
  if (!name) return false;
  std::string lower(reinterpret_cast<const char*>(name));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("llvmpipe") != std::string::npos ||
         lower.find("softpipe") != std::string::npos ||
         lower.find("software rasterizer") != std::string::npos;
}

// The window and everything SDL, on the window's thread.
class SdlScreen final : public Screen {
 public:
  explicit SdlScreen(const ScreenSetup& setup)
      : mailbox_(setup.mailbox),
        services_(setup.services),
        title_(setup.title),
        screenshot_prefix_(setup.screenshot_prefix),
        scaling_(setup.scaling),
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
  SDL_Texture* upload(Texture& texture, const pc::Frame& frame, std::uint32_t format);
  void show_note(const std::string& text);
  void draw_note(const Placement& picture);
  void toggle_fullscreen();
  void toggle_scaling();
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
  std::optional<std::string> written_;  // what the writer's thread did, for a note
  std::atomic<bool> has_written_{false};
  std::thread screenshot_writer_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Scaling scaling_;
  Texture picture_;    // shown_, stretched by whole pixels
  Texture resampled_;  // shown_ resampled to the size it is shown at
  Texture note_;       // the note over the picture
  Resampler resampler_;
  pc::Frame resampled_frame_;
  bool resampled_frame_stale_ = true;  // does not hold shown_ yet
  std::string note_text_;              // empty: no note
  WindowClock::time_point note_until_{};
  bool needs_present_ = true;
  bool fullscreen_ = false;
  SDL_Rect windowed_{};  // where the window was before it was sized to the screen itself
  bool lost_ = false;    // destroyed from outside: nothing to draw on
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
  // SDL_DestroyWindow (or SDL_Quit, which destroys every window) unmaps a window it takes for
  // shown and waits for the server to say so: for ever, for one destroyed from outside. It is
  // told first, as the server would have.
  if (lost_ || x11_watch::gone()) x11_watch::queue_unmap();
  for (Texture* texture : {&picture_, &resampled_, &note_}) texture->destroy();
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
  if (renderer_ && software_gl(renderer_) && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
    // SDL's own software renderer instead, with the window's pixels put to X directly (not
    // through another renderer's texture), unless the environment says otherwise.
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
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
    if (has_written_.exchange(false)) {
      const std::lock_guard lock(screenshot_mutex_);
      if (written_) show_note(*written_);
      written_.reset();
    }
    if (!note_text_.empty() && now >= note_until_) {
      note_text_.clear();
      needs_present_ = true;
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
    picture_.stale = true;
    resampled_frame_stale_ = true;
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
      // The textures went with the device; make new ones.
      for (Texture* texture : {&picture_, &resampled_, &note_}) texture->destroy();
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
    case HostKey::scaling:
      if (!key.repeat) toggle_scaling();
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

// The picture where placement.hpp puts it: its own texture stretched where that repeats whole
// pixels, else resampled by area to the size it takes; the note over it.
void SdlScreen::present() {
  needs_present_ = false;
  int output_width = 0;
  int output_height = 0;
  SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
  SDL_RenderClear(renderer_);
  if (output_width > 0 && output_height > 0 && shown_.width > 0 && shown_.height > 0) {
    const Placement at = placement(output_width, output_height);
    // Whole pixels across, and (fitted) down: the stretched texture shows what resampling would.
    const bool repeated = at.width % shown_.width == 0 &&
                          (scaling_ == Scaling::whole || at.height % shown_.height == 0);
    SDL_Texture* texture = nullptr;
    if (repeated) {
      texture = upload(picture_, shown_, SDL_PIXELFORMAT_RGB888);
    } else {
      if (resampled_frame_stale_ || resampled_frame_.width != at.width ||
          resampled_frame_.height != at.height) {
        resampler_.resample(shown_, at.width, at.height, resampled_frame_);
        resampled_frame_stale_ = false;
        resampled_.stale = true;
      }
      texture = upload(resampled_, resampled_frame_, SDL_PIXELFORMAT_RGB888);
    }
    const SDL_Rect where{at.x, at.y, at.width, at.height};
    if (texture) SDL_RenderCopy(renderer_, texture, nullptr, &where);
    draw_note(at);
  }
  SDL_RenderPresent(renderer_);
}

// Where the picture goes in the output: the one placement that drawing and the pointer share.
Placement SdlScreen::placement(int output_width, int output_height) const {
  return place(output_width, output_height, shown_.width, scaling_);
}

// `texture` holding `frame`, made at its size and filled where it does not hold it yet; nullptr
// when there is nothing to show it with (the run goes on).
SDL_Texture* SdlScreen::upload(Texture& texture, const pc::Frame& frame, std::uint32_t format) {
  if (!texture.texture || texture.width != frame.width || texture.height != frame.height) {
    texture.destroy();
    texture.texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                        frame.height);
    if (!texture.texture) return nullptr;
    SDL_SetTextureScaleMode(texture.texture, SDL_ScaleModeNearest);
    if (format == SDL_PIXELFORMAT_ARGB8888) {
      SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_BLEND);
    }
    texture.width = frame.width;
    texture.height = frame.height;
    texture.stale = true;
  }
  if (texture.stale) {
    SDL_UpdateTexture(texture.texture, nullptr, frame.pixels.data(),
                      frame.width * static_cast<int>(sizeof(std::uint32_t)));
    texture.stale = false;
  }
  return texture.texture;
}

void SdlScreen::show_note(const std::string& text) {
  note_text_ = text;
  note_until_ = WindowClock::now() + NOTE_TIME;
  note_.stale = true;
  needs_present_ = true;
}

// The note in the ROM's 8 x 16 font at the picture's bottom left corner, in whole pixels (two
// for each of the font's dots in a picture 960 rows tall), cut to the picture's width.
void SdlScreen::draw_note(const Placement& picture) {
  if (note_text_.empty()) return;
  const int scale = std::max(1, picture.height / 480);
  const int room = picture.width / scale - 2 * (NOTE_MARGIN + NOTE_PADDING);
  const std::size_t characters =
      std::min(note_text_.size(), static_cast<std::size_t>(std::max(0, room / 8)));
  if (characters == 0) return;
  const int width = 8 * static_cast<int>(characters) + 2 * NOTE_PADDING;
  const int height = 16 + 2 * NOTE_PADDING;
  if (note_.stale || note_.width != width) {
    const std::uint8_t* font = services_.font_8x16();
    pc::Frame note{
        width, height,
        std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), NOTE_BACKGROUND)};
    for (std::size_t c = 0; c < characters; ++c) {
      // Printable ASCII as it is; anything else (the text is escaped already) as '?'.
      const auto byte = static_cast<unsigned char>(note_text_[c]);
      const unsigned glyph = byte >= 0x20 && byte < 0x7F ? byte : '?';
      for (int row = 0; row < 16; ++row) {
        const std::uint8_t dots = font[16 * glyph + static_cast<unsigned>(row)];
        for (int dot = 0; dot < 8; ++dot) {
          if ((dots << dot & 0x80) == 0) continue;
          const int x = NOTE_PADDING + 8 * static_cast<int>(c) + dot;
          const int y = NOTE_PADDING + row;
          note.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] = NOTE_TEXT;
        }
      }
    }
    note_.stale = true;
    if (!upload(note_, note, SDL_PIXELFORMAT_ARGB8888)) return;
  }
  const SDL_Rect where{picture.x + NOTE_MARGIN * scale,
                       picture.y + picture.height - (NOTE_MARGIN + height) * scale, width * scale,
                       height * scale};
  SDL_RenderCopy(renderer_, note_.texture, nullptr, &where);
}

// With a window manager, it makes the window fullscreen. Without one nothing would happen but
// SDL laying the picture out for a screen-sized window that is not, so the window is sized to
// the screen and back itself.
void SdlScreen::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  needs_present_ = true;
  if (x11_watch::window_manager_runs(window_)) {
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  if (fullscreen_) {
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0) {
      fullscreen_ = false;
      return;
    }
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
  } else if (windowed_.w > 0) {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
}

void SdlScreen::toggle_scaling() {
  scaling_ = scaling_ == Scaling::fit ? Scaling::whole : Scaling::fit;
  show_note(scaling_ == Scaling::fit ? "Fitted to the window (Shift+F11: whole pixels)"
                                     : "Whole pixels (Shift+F11: fitted to the window)");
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
    std::string note;
    try {
      screenshot_number_ =
          services_.write_screenshot(screenshot_prefix_, screenshot_number_, frame);
      char number[32];
      std::snprintf(number, sizeof number, "-%04d.png", screenshot_number_);
      const std::string name = services_.printable(screenshot_prefix_ + number);
      std::fprintf(stderr, "screenshot: %s\n", name.c_str());
      note = "Screenshot saved: " + name;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "screenshot: %s\n", error.what());
      note = std::string("Screenshot not saved: ") + error.what();
    }
    const std::lock_guard lock(screenshot_mutex_);
    written_ = std::move(note);
    has_written_.store(true);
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
