// The browser front end: the program runs on the page's own thread and shows the adapter's picture
// on a canvas (index.html) as it grows; key presses on the page go into the keyboard BIOS, and
// the pointer on the canvas (a mouse, a pen, a finger as the left button) to the mouse driver.
//
// The program is one long call, so it has to give the browser its thread back now and then, or
// the page would freeze until it ends. Emscripten's Asyncify lets it pause inside any call and
// resume where it was: about every 10 ms of work (the model's tick() looks at the clock every few
// thousand platform operations) it takes the keys typed in the meantime, puts a new picture on
// the canvas when the last one is older than a display refresh, and waits for one message-port
// round trip, which lets the browser draw and handle events and costs far less than a timer (the
// browser clamps nested timers to 4 ms). While the program waits for a keystroke it sleeps until
// the page has one for it.
//
// The page's side (index.html) provides Module.page: the canvases, the key and pointer handlers,
// the on-page keys, the program selector, the buttons, the status line and the address's
// parameters. It calls web_key() for every key press and release, web_named_key() for the on-page
// keys, web_pointer() for the pointer's states on the canvas, web_input_log() for the link that
// replays the session and web_show_again() when the picture's size on the page changes, directly:
// ccall() would take a call during a pause for an asynchronous one.
// Each run is a module instance of its own (the page makes a new one to run a program again), so
// nothing of one run's library, programs or front end is left for the next.
//
// The canvas holds the adapter's picture as it is, for Save PNG. Where the page shows it at whole
// pixels, the browser repeats them; at any other size the page shows the picture resampled by
// area (resample.hpp) to the device pixels it takes, so that every row and column shows.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exit_status.hpp"
#include "pc/pc.hpp"
#include "resample.hpp"
#include "run/input_log.hpp"
#include "run/keys.hpp"
#include "run/pace.hpp"
#include "run/settings.hpp"
#include "run/stop.hpp"
#include "run/typed_keys.hpp"
#include "vga_graphics/page.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/run.hpp"
#include "web/dom_keys.hpp"
#include "web/query.hpp"

namespace frontend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Clock::duration WORK_SLICE = std::chrono::milliseconds(10);    // work between yields
constexpr Clock::duration FRAME_PERIOD = std::chrono::milliseconds(16);  // a display refresh

// ---- The page
// ------------------------------------------------------------------------------------

// clang-format off
EM_JS(int, page_query_size, (), {
  return lengthBytesUTF8(Module.page.query()) + 1;
});
EM_JS(void, page_query, (char* buffer, int size), {
  stringToUTF8(Module.page.query(), buffer, size);
});
EM_JS(void, page_offer_programs, (const char* names), {
  Module.page.offerPrograms(UTF8ToString(names));
});
EM_JS(void, page_add_parameter, (const char* name, const char* value), {
  Module.page.addParameter(UTF8ToString(name), UTF8ToString(value));
});
EM_JS(void, page_set_program, (const char* name, const char* about), {
  Module.page.setProgram(UTF8ToString(name), UTF8ToString(about));
});
EM_JS(void, page_add_key, (const char* name, const char* label, const char* meaning), {
  Module.page.addKey(UTF8ToString(name), UTF8ToString(label), UTF8ToString(meaning));
});
EM_JS(void, page_set_scale, (int scale), {
  Module.page.setScale(scale);
});
EM_JS(void, page_show_frame, (const std::uint8_t* rgba, int width, int height), {
  Module.page.showFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(int, page_picture_size, (), {
  return Module.page.pictureSize();
});
EM_JS(void, page_show_picture, (const std::uint8_t* rgba, int width, int height), {
  Module.page.showPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, page_set_state, (const char* state), {
  Module.page.setState(UTF8ToString(state));
});
EM_JS(void, page_show_error, (const char* message), {
  Module.page.showError(UTF8ToString(message));
});
EM_JS(void, page_ended, (int status), {
  Module.page.ended(status);
});
EM_ASYNC_JS(void, page_yield, (), {
  await Module.page.yield();
});
EM_ASYNC_JS(void, page_wait_for_input, (), {
  await Module.page.waitForInput();
});
EM_ASYNC_JS(void, page_rest, (int milliseconds), {
  await Module.page.rest(milliseconds);
});
// clang-format on

std::string page_address_query() {
  std::string query(static_cast<std::size_t>(page_query_size()), '\0');
  page_query(query.data(), static_cast<int>(query.size()));
  query.resize(query.find('\0'));
  return query;
}

// ---- Keys from the page
// --------------------------------------------------------------------------

// What the page's key and pointer handlers leave for the program, taken at its next pause.
TypedKeys typed;
// The input the program has taken, for the page's link.
InputLog input_log;

// The keys a page of one program offers: every one the page has a label for.
constexpr PageKey EVERY_KEY[] = {
    {"Enter", "Enter", "Enter"},    {"space", "Space", "space bar"},
    {"Left", "←", "Left"},          {"Up", "↑", "Up"},
    {"Down", "↓", "Down"},          {"Right", "→", "Right"},
    {"KP_Add", "+", "keypad +"},    {"KP_Subtract", "−", "keypad −"},
    {"Page_Up", "PgUp", "Page Up"}, {"Page_Down", "PgDn", "Page Down"},
    {"Home", "Home", "Home"},       {"Escape", "Esc", "Escape"},
};

// ---- The picture
// ---------------------------------------------------------------------------------

// The adapter's picture on the canvas, and resampled where the page shows it at another size.
class PagePicture {
 public:
  void show(pc::Pc& pc) {
    const Clock::time_point started = Clock::now();
    pc.vga().render(frame_);
    pc::draw_mouse_cursor(pc.vga(), pc.live_cursor(), frame_);
    to_rgba(frame_, rgba_);
    page_show_frame(rgba_.data(), frame_.width, frame_.height);
    show_again();
    cost_ = Clock::now() - started;
  }

  // What the last picture took to show (most of it the resampling, where there is one).
  Clock::duration cost() const { return cost_; }

  // The last picture at the size the page shows it now, where that is not whole pixels.
  void show_again() {
    const int size = page_picture_size();
    if (size == 0 || frame_.width == 0) return;
    resampler_.resample(frame_, size >> 16, size & 0xFFFF, resampled_);
    to_rgba(resampled_, resampled_rgba_);
    page_show_picture(resampled_rgba_.data(), resampled_.width, resampled_.height);
  }

 private:
  static void to_rgba(const pc::Frame& frame, std::vector<std::uint8_t>& rgba) {
    rgba.resize(frame.pixels.size() * 4);
    std::uint8_t* out = rgba.data();
    for (const std::uint32_t pixel : frame.pixels) {
      *out++ = static_cast<std::uint8_t>(pixel >> 16);
      *out++ = static_cast<std::uint8_t>(pixel >> 8);
      *out++ = static_cast<std::uint8_t>(pixel);
      *out++ = 0xFF;
    }
  }

  pc::Frame frame_;
  std::vector<std::uint8_t> rgba_;
  Resampler resampler_;
  pc::Frame resampled_;
  std::vector<std::uint8_t> resampled_rgba_;
  Clock::duration cost_{};
};

// The page shows it again after the program has ended, when its size changes.
PagePicture picture;

// ---- The host
// ------------------------------------------------------------------------------------

class PageHost final : public pc::Host {
 public:
  // The BIOS clock follows real time on the page, as in the window.
  std::optional<std::chrono::nanoseconds> real_time() override { return Clock::now() - started_; }

  void tick(pc::Pc& pc) override {
    // Work again, not polls: the program no longer waits.
    if (pc.operations() - last_rest_ > pc::Pc::TICK_INTERVAL) work();
    if (Clock::now() >= next_pause_) pause(pc);
  }

  // The program took a key, or works again: the wait it was shown in is over.
  void work() {
    if (!std::exchange(resting_, false)) return;
    page_set_state("running");
  }

  // A program that only polls waits for input as one in a keystroke wait does, a moment at a
  // time: the page shows it waiting until it works again.
  void idle(pc::Pc& pc) override {
    constexpr int REST_MILLISECONDS = 10;
    if (!resting_) {
      show(pc);
      page_set_state("waiting");
      resting_ = true;
    } else if (Clock::now() - last_frame_ >= FRAME_PERIOD) {
      show(pc);
    }
    page_rest(REST_MILLISECONDS);
    if (typed.deliver(pc)) show(pc);  // the cursor where the pointer is
    last_rest_ = pc.operations();
    next_pause_ = Clock::now() + WORK_SLICE;
  }

  bool wait_for_keystroke(pc::Pc& pc) override {
    show(pc);
    if (!std::exchange(resting_, false)) page_set_state("waiting");  // one wait, not two
    for (;;) {
      const bool pointed = typed.deliver(pc);
      if (pc.keys_buffered() > 0) break;
      if (pointed) show(pc);  // the cursor where the pointer is
      page_wait_for_input();
    }
    page_set_state("running");
    next_pause_ = Clock::now() + WORK_SLICE;
    return true;
  }

  // The adapter's picture, on the page now.
  void show(pc::Pc& pc) {
    picture.show(pc);
    last_frame_ = Clock::now();
  }

 private:
  // A new picture once a display refresh, but at most a quarter of the time: a large resampled
  // one takes several milliseconds.
  void pause(pc::Pc& pc) {
    typed.deliver(pc);
    if (Clock::now() - last_frame_ >= std::max(FRAME_PERIOD, 3 * picture.cost())) show(pc);
    page_yield();
    next_pause_ = Clock::now() + WORK_SLICE;
  }

  Clock::time_point started_ = Clock::now();
  Clock::time_point next_pause_ = Clock::now() + WORK_SLICE;
  bool resting_ = false;         // in idle() polls: shown as waiting
  std::uint64_t last_rest_ = 0;  // operations() at the last of them
  Clock::time_point last_frame_{};
};

// A message on standard error, as on the desktop, and on the page.
void report(const std::string& message) {
  report_on_stderr(message);
  page_show_error(message.c_str());
}

// A parameter of another program's own settings than `chosen`'s is a bad setting.
void refuse_others_settings(const PageSettings& page, const PageProgram& chosen,
                            std::span<const ProgramSetting> own) {
  for (const ProgramSetting& setting : own) {
    bool chosen_has_it = false;
    for (const ProgramSetting& its : chosen.settings) {
      chosen_has_it = chosen_has_it || std::string_view(its.variable) == setting.variable;
    }
    if (!chosen_has_it && page.environment.contains(setting.variable)) {
      throw SettingsError{"'" + std::string(setting.parameter) + "' is not a setting of " +
                          (*chosen.name ? chosen.name : "this page's program") +
                          "; it is another program's"};
    }
  }
}

// Runs the program of `programs` that the address chooses. The selector is offered first, so
// that a page whose address names no program of it can still change to one.
int run_chosen(std::span<const PageProgram> programs, const Environment& given_environment) {
  std::vector<std::string_view> names;
  std::string offered;
  for (const PageProgram& program : programs) {
    names.emplace_back(program.name);
    offered += (offered.empty() ? "" : " ") + std::string(program.name);
  }
  page_offer_programs(offered.c_str());

  // Every program's own settings are parameters of the page; only the chosen one's may be given.
  std::vector<ProgramSetting> own;
  for (const PageProgram& program : programs) {
    own.insert(own.end(), program.settings.begin(), program.settings.end());
  }

  PageSettings page;
  Settings settings;
  const PageProgram* chosen = nullptr;
  try {
    page = read_query(page_address_query(), own);
    for (const auto& [name, value] : page.parameters) {
      page_add_parameter(name.c_str(), value.c_str());
    }
    chosen = &programs[chosen_program(page.program, names)];
    refuse_others_settings(page, *chosen, own);
    page_set_program(chosen->name, chosen->about);
    for (const PageKey& key : chosen->keys) page_add_key(key.name, key.label, key.meaning);
    // Messages name the address's parameters, as the person gave them.
    if (given_environment) {
      settings = read_settings(given_environment);
      read_program_settings(given_environment, chosen->settings);
    } else {
      settings = read_settings(environment_of(page), parameter_of);
      read_program_settings(environment_of(page), chosen->settings,
                            [chosen](std::string_view variable) {
                              for (const ProgramSetting& setting : chosen->settings) {
                                if (setting.variable == variable)
                                  return std::string(setting.parameter);
                              }
                              return std::string(variable);
                            });
    }
  } catch (const SettingsError& error) {
    report(error.message);
    page_ended(exit_status::bad_setting);
    return exit_status::bad_setting;
  }
  page_set_scale(page.scaling == Scaling::fit ? -1 : page.scale);

  pc::Pc machine(settings.machine);
  PageHost host;
  // pace=: the pacer sleeps through the browser's event loop, so the page stays live meanwhile.
  std::optional<PacedHost> paced;
  if (settings.pace) {
    paced.emplace(host, *settings.pace, PacedHost::Now{}, [](Clock::time_point until) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (wait.count() > 0) emscripten_sleep(static_cast<unsigned>(wait.count()));
    });
  }
  machine.set_host(paced ? static_cast<pc::Host*>(&*paced) : &host);
  // The input taken, for the page's link that replays the session.
  // The input taken, for the link; a key taken ends the wait the page shows.
  machine.on_input([&host](const pc::InputReport& report) {
    input_log.record(report);
    if (report.kind == pc::InputReport::Kind::key_taken) host.work();
  });
  machine.script_input(settings.keys);
  host.show(machine);
  page_set_state("running");

  VGA_GRAPHICS::platform::attach(&machine);
  const Ending ending = run_main_procedure(chosen->procedure, report);
  if (ending.raised) {
    // Reported as on the desktop. A page has no process to end; nothing is finalised, and the
    // screen stays as the error left it.
    std::fflush(stdout);
    host.show(machine);
    page_ended(ending.status);
    return ending.status;
  }
  const int status = ending.status;
  VGA_GRAPHICS::platform::attach(nullptr);
  std::cout.flush();
  std::fflush(stdout);
  host.show(machine);
  page_ended(status);
  return status;
}

}  // namespace

// A page of one program: it has no name to choose, and offers all the on-page keys.
int run(void (*program)(), const Environment& environment) { return run(program, {}, environment); }

int run(void (*program)(), std::span<const ProgramSetting> settings,
        const Environment& environment) {
  const PageProgram only{"", "", EVERY_KEY, program, settings};
  return run_chosen({&only, 1}, environment);
}

int run_page(std::span<const PageProgram> programs) { return run_chosen(programs, {}); }

}  // namespace frontend

// The page's key handlers write the key's KeyboardEvent.code and .key here (UTF-8, cut to fit)
// and then call web_key().
namespace {
char key_code[32];
char key_name[32];
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* web_key_text(int which) {
  return which == 0 ? key_code : key_name;
}

// A key press (`down`) or release on the page, or the page's Enter button, with the modifier and
// lock keys in `state` (1 Shift, 2 Ctrl, 4 Alt, 8 Caps Lock, 16 Num Lock). Returns 1 when the
// press became a keystroke, so that the page keeps it from the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int web_key(int state, int down) {
  const frontend::DomKeyState keys{(state & 1) != 0, (state & 2) != 0, (state & 4) != 0,
                                   (state & 8) != 0, (state & 16) != 0};
  frontend::typed.shift_flags = frontend::dom_shift_flags(keys);
  if (!down) return 0;
  const auto word = frontend::dom_keystroke(key_code, key_name, keys);
  if (!word) return 0;
  frontend::typed.keystrokes.push_back(*word);
  return 1;
}

// The pointer's state on the canvas: the picture's pixel (x, y) under it and the buttons held (bit
// 0 left or a touch, 1 right, 2 middle), as the page's pointer handlers see them.
extern "C" EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int buttons) {
  frontend::typed.point({x, y, static_cast<std::uint8_t>(buttons & 0x07)});
}

// The input taken so far as one VGA_KEYS value (UTF-8), for the page's link; valid until the next
// call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_input_log() {
  static std::string text;
  text = frontend::input_log.text();
  return text.c_str();
}

// An on-page key, its name (as VGA_KEYS names it) in web_key_text(0): the keystroke of that key,
// with no modifier held. Returns 1 when the name gave one.
extern "C" EMSCRIPTEN_KEEPALIVE int web_named_key() {
  const auto word = frontend::keystroke_for_name(key_code);
  if (!word) return 0;
  frontend::typed.shift_flags = 0;
  frontend::typed.keystrokes.push_back(*word);
  return 1;
}

// The picture's size on the page changed: the last picture, shown at it.
extern "C" EMSCRIPTEN_KEEPALIVE void web_show_again() { frontend::picture.show_again(); }
