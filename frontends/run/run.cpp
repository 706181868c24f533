#include "vga_graphics/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "exit_status.hpp"
#include "headless/headless.hpp"
#include "png/png.hpp"
#include "run/settings.hpp"
#include "vga_graphics/platform.hpp"
#ifdef VGA_HAVE_WINDOW
#include "window/window.hpp"
#endif

namespace frontend {
namespace {

// A message on standard error, after what the program wrote on standard output so far, so that
// the two keep their order when they go to the same place.
void report(const std::string& message) {
  std::cout.flush();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<pc::Host> open_host(const Settings& settings, pc::Pc& machine,
                                    const Environment& environment) {
  if (settings.display == Display::headless) return std::make_unique<HeadlessHost>();
#ifdef VGA_HAVE_WINDOW
  return open_window(machine, environment);
#else
  static_cast<void>(machine);
  static_cast<void>(environment);
  throw Halt{exit_status::bad_setting,
             "VGA_DISPLAY: this build has no window; set VGA_DISPLAY=headless"};
#endif
}

// How the model's reasons for stopping a run end the process.
int stop_status(pc::StopReason reason) {
  switch (reason) {
    case pc::StopReason::no_keystroke_left:
    case pc::StopReason::polling_without_keystrokes:
      return exit_status::out_of_keys;
  }
  return exit_status::unhandled_error;
}

std::string stop_message(pc::StopReason reason) {
  switch (reason) {
    case pc::StopReason::no_keystroke_left:
      return "the program waits for a keystroke and VGA_KEYS has none left";
    case pc::StopReason::polling_without_keystrokes:
      return "the program polls for a keystroke and VGA_KEYS has none left";
  }
  return "the machine stopped";
}

}  // namespace

int run(void (*program)(), const Environment& given_environment) {
  const Environment environment =
      given_environment ? given_environment : Environment{[](const char* name) {
        return static_cast<const char*>(std::getenv(name));
      }};
  Settings settings;
  try {
    settings = read_settings(environment);
  } catch (const SettingsError& error) {
    report(error.message);
    return exit_status::bad_setting;
  }

  if (settings.screenshot) {
    // The picture is written later, at the first keystroke read; a path that can never be
    // written is a bad setting, found before the program starts.
    std::error_code error;
    const std::filesystem::path directory =
        settings.screenshot->has_parent_path() ? settings.screenshot->parent_path() : ".";
    if (!std::filesystem::is_directory(directory, error) ||
        std::filesystem::is_directory(*settings.screenshot, error)) {
      report("VGA_SCREENSHOT: cannot write " + settings.screenshot->string() +
             "; it takes the path of a PNG file in an existing directory");
      return exit_status::bad_setting;
    }
  }

  if (settings.screenshots) {
    std::error_code error;
    if (!std::filesystem::is_directory(*settings.screenshots, error)) {
      report("VGA_SCREENSHOTS: " + settings.screenshots->string() +
             " is not a directory; it takes an existing directory for key-0001.png, ...");
      return exit_status::bad_setting;
    }
  }

  std::unique_ptr<std::FILE, FileCloser> trace_file;
  std::unique_ptr<pc::Trace> trace;
  if (settings.trace) {
    trace_file.reset(std::fopen(settings.trace->c_str(), "w"));
    if (!trace_file) {
      report("VGA_TRACE: cannot write " + settings.trace->string());
      return exit_status::bad_setting;
    }
    static char buffer[1 << 16];
    std::setvbuf(trace_file.get(), buffer, _IOFBF, sizeof buffer);
    trace = std::make_unique<pc::Trace>(trace_file.get());
  }

  pc::Pc machine(settings.machine);
  std::unique_ptr<pc::Host> host;
  try {
    host = open_host(settings, machine, environment);
  } catch (const Halt& halt) {
    report(halt.message);
    return halt.status;
  }
  machine.set_host(host.get());
  machine.set_trace(trace.get());
  if (settings.screenshot) {
    machine.on_first_key_read([path = *settings.screenshot](pc::Pc& pc) {
      pc::Frame frame;
      pc.vga().render(frame);
      try {
        write_png(path, frame);
      } catch (const std::exception& error) {
        report(std::string("VGA_SCREENSHOT: ") + error.what());
      }
    });
  }
  if (settings.screenshots) {
    // key-0001.png, key-0002.png, ...: the screen as shown when each keystroke is read.
    machine.on_key_read([directory = *settings.screenshots, count = 0](pc::Pc& pc) mutable {
      char name[32];
      std::snprintf(name, sizeof name, "key-%04d.png", ++count);
      pc::Frame frame;
      pc.vga().render(frame);
      try {
        write_png(directory / name, frame);
      } catch (const std::exception& error) {
        report(std::string("VGA_SCREENSHOTS: ") + error.what());
      }
    });
  }
  machine.script_keys(settings.keys);

  VGA_GRAPHICS::platform::attach(&machine);
  int status = exit_status::ok;
  try {
    program();
  } catch (const Halt& halt) {
    report(halt.message);
    status = halt.status;
  } catch (const pc::Stop& stop) {
    report(stop_message(stop.reason));
    status = stop_status(stop.reason);
  } catch (const std::exception& error) {
    // An unhandled error: report it and end at once, without finalisation.
    std::cout.flush();
    std::fputs("\nraised ", stdout);
    std::fputs(error.what(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    if (trace_file) std::fflush(trace_file.get());
    std::_Exit(exit_status::unhandled_error);
  }
  VGA_GRAPHICS::platform::attach(nullptr);
  std::cout.flush();
  std::fflush(stdout);
  return status;
}

}  // namespace frontend
