// The window's host: the program's side of the window. It opens the window module's screen on
// a thread of its own, and at the program's ticks and keystroke waits does what the screen asked
// for through the mailbox (see mailbox.hpp): takes a snapshot of the adapter, types keystrokes
// into the BIOS buffer, sets the shift flags, hands the pointer's states to the mouse driver and
// leaves the cursor for the window, ends the run when the window was closed or Ctrl+C was
// pressed. tick() costs a relaxed atomic load when there is nothing to do.
//
// Closing the window ends the run with exit status 4, also while the program waits for a
// keystroke or for VGA_PACE (the host's PaceWaits end early for it); what the run wrote up to then
// is completed and kept. Ctrl+C ends it by SIGINT at once (interrupt.hpp).
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "exit_status.hpp"
#include "output/message.hpp"
#include "output/output_file.hpp"
#include "png/png.hpp"
#include "run/pace.hpp"
#include "window/interrupt.hpp"
#include "window/mailbox.hpp"
#include "window/screen.hpp"
#include "window/window.hpp"
#include "window/window_module.hpp"

namespace frontend {
namespace {

constexpr std::string_view HEADLESS_HINT = "; VGA_DISPLAY=headless runs without a window";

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

constexpr std::string_view NO_WINDOW = "VGA_DISPLAY=window: ";
static_assert(NO_WINDOW.size() + HEADLESS_HINT.size() + REASON_MAX <= MESSAGE_MAX);

// `why` within REASON_MAX bytes.
[[noreturn]] void no_window(const std::string& why) {
  throw Halt{exit_status::bad_setting, std::string(NO_WINDOW) + why + std::string(HEADLESS_HINT)};
}

// The model, the PNG writer and the outputs, for the screen in the module, which links none of
// them.
class Services final : public ScreenServices {
 public:
  void render(const pc::Vga& adapter, const pc::MouseCursor& cursor,
              pc::Frame& frame) const override {
    adapter.render(frame);
    pc::draw_mouse_cursor(adapter, cursor, frame);
  }
  int write_screenshot(const std::string& prefix, int after, const pc::Frame& frame) const override;
  std::string printable(const std::string& text) const override {
    return frontend::printable(text);
  }
  std::string reason(std::string_view pattern,
                     std::span<const std::string_view> texts) const override {
    return message(pattern, texts, REASON_MAX);
  }
  const std::uint8_t* font_8x16() const override { return pc::FONT_8X16.data(); }
  [[noreturn]] void end_as_closed() const override {
    remove_unfinished_outputs();
    std::fflush(stdout);
    std::fputs("the window was closed\n", stderr);
    std::_Exit(exit_status::window_closed);
  }
};

// The numbers of the names <prefix>-NNNN.png (four digits or more) that stand in the prefix's
// directory, from one read of it; empty when it cannot be read.
std::set<int> taken_numbers(const std::string& prefix) {
  const std::filesystem::path path(prefix);
  const std::string start = path.filename().string() + "-";
  std::set<int> taken;
  std::error_code error;
  for (std::filesystem::directory_iterator entries(
           path.has_parent_path() ? path.parent_path() : std::filesystem::path("."), error);
       !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (name.size() < start.size() + 8 || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - 4, 4, ".png") != 0) {
      continue;
    }
    const std::string digits = name.substr(start.size(), name.size() - start.size() - 4);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    taken.insert(std::stoi(digits));
  }
  return taken;
}

std::string screenshot_name(const std::string& prefix, int number) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%04d.png", number);
  return prefix + suffix;
}

// Encoded once and written once, whatever names are taken: the names are read from the directory
// first, and a name another process takes meanwhile only moves the complete file on to the next.
int Services::write_screenshot(const std::string& prefix, int after, const pc::Frame& frame) const {
  const std::vector<std::uint8_t> png = encode_png(frame);
  const std::set<int> taken = taken_numbers(prefix);
  int number = after + 1;
  const auto next_free = [&taken, &number] {
    while (taken.count(number) != 0) ++number;
  };
  next_free();
  OutputFile file(screenshot_name(prefix, number), OutputFile::Mode::create_new);
  bool placed = file.write(png.data(), png.size()) && file.commit();
  while (!placed && file.exists()) {
    ++number;
    next_free();
    placed = file.commit_as(screenshot_name(prefix, number));
  }
  if (!placed) {
    throw std::runtime_error("cannot write '" + frontend::printable(file.path().string()) +
                             "': " + file.reason());
  }
  return number;
}

class WindowHost final : public pc::Host, public PaceWaits {
 public:
  WindowHost(pc::Pc& pc, const Environment& environment, Scaling scaling);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // One relaxed load while nothing is asked of the program's thread.
  void tick(pc::Pc& pc) override {
    if (mailbox_.attention.load(std::memory_order_relaxed)) serve(pc);
  }

  // Until `until`, or until the window asks something of the program's thread that it wakes it
  // for (a keystroke, a closed window).
  void wait_until(std::chrono::steady_clock::time_point until) override {
    std::unique_lock lock(mailbox_.mutex);
    mailbox_.program_wake.wait_until(lock, until, [this] { return mailbox_.attention.load(); });
  }

  bool wait_for_keystroke(pc::Pc& pc) override;
  void idle(pc::Pc& pc) override;

  // The BIOS clock follows real time in the window.
  std::optional<std::chrono::nanoseconds> real_time() override {
    return std::chrono::steady_clock::now() - started_;
  }

 private:
  // Does what the window asked for; throws Halt when the run has to end.
  void serve(pc::Pc& pc);
  void serve_locked(pc::Pc& pc);

  InterruptHandler interrupt_handler_;
  Mailbox mailbox_;
  Services services_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

WindowHost::WindowHost(pc::Pc& pc, const Environment& environment, Scaling scaling) {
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
    no_window(message("cannot open the display '{}' (XDG_RUNTIME_DIR is not set)", {wayland},
                      REASON_MAX));
  }
  std::string why;
  const ScreenModule* module = load_window_module(why);
  if (!module) no_window(why);

  const std::string name = program_name();
  std::promise<std::optional<std::string>> opened;
  std::future<std::optional<std::string>> result = opened.get_future();
  thread_ = std::thread([this, module, name, x11, wayland, scaling, first = pc.vga(),
                         opened = std::move(opened)]() mutable {
    std::unique_ptr<Screen> screen;
    std::optional<std::string> failure;
    try {
      screen = module->make_screen({mailbox_, services_, first, upper_case(name), name, scaling});
      failure = screen->open(x11, wayland);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    const bool ok = !failure;
    opened.set_value(std::move(failure));
    if (ok) screen->run(stop_);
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
  mailbox_.attention.store(false);
  if (mailbox_.closed) throw Halt{exit_status::window_closed, "the window was closed"};
  if (mailbox_.snapshot_wanted) {
    mailbox_.snapshot = pc.vga();
    mailbox_.snapshot_wanted = false;
    mailbox_.snapshot_ready = true;
  }
  mailbox_.typed.deliver(pc);
  mailbox_.cursor = pc.live_cursor();
}

// The program waits, with the mailbox's lock held: the picture stays as it is, one last snapshot
// shows it, and the window wakes the program at once for input.
class Waiting {
 public:
  explicit Waiting(Mailbox& mailbox) : mailbox_(mailbox) {
    mailbox_.program_waits = true;
    mailbox_.snapshot_wanted = true;
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  ~Waiting() { mailbox_.program_waits = false; }

 private:
  Mailbox& mailbox_;
};

bool WindowHost::wait_for_keystroke(pc::Pc& pc) {
  std::unique_lock lock(mailbox_.mutex);
  const Waiting waiting(mailbox_);
  for (;;) {
    serve_locked(pc);
    if (pc.keys_buffered() > 0) return true;
    // Woken for a keystroke or a closed window.
    mailbox_.program_wake.wait(lock, [this] { return mailbox_.attention.load(); });
  }
}

// A program that polls with nothing coming rests as one waiting for a keystroke does, for a
// moment at a time: its next poll, IDLE_REST on or as soon as input comes, sees what came.
void WindowHost::idle(pc::Pc& pc) {
  constexpr auto IDLE_REST = std::chrono::milliseconds(5);
  std::unique_lock lock(mailbox_.mutex);
  const Waiting waiting(mailbox_);
  serve_locked(pc);
  if (mailbox_.program_wake.wait_for(lock, IDLE_REST,
                                     [this] { return mailbox_.attention.load(); })) {
    serve_locked(pc);
  }
}

}  // namespace

std::unique_ptr<pc::Host> open_window(pc::Pc& pc, const Environment& environment, Scaling scaling) {
  return std::make_unique<WindowHost>(pc, environment, scaling);
}

}  // namespace frontend
