#include "vga_graphics/run.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "exit_status.hpp"
#include "headless/headless.hpp"
#include "output/message.hpp"
#include "output/output_check.hpp"
#include "output/output_file.hpp"
#include "png/png.hpp"
#include "record/gif_file.hpp"
#include "record/recorder.hpp"
#include "run/expected_trace.hpp"
#include "run/input_log.hpp"
#include "run/pace.hpp"
#include "run/settings.hpp"
#include "run/stop.hpp"
#include "vga_build/sanitizers.hpp"
#include "vga_graphics/platform.hpp"
#ifdef VGA_HAVE_WINDOW
#include "window/window.hpp"
#endif

namespace frontend {
namespace {

std::unique_ptr<pc::Host> open_host(const Settings& settings, pc::Pc& machine,
                                    const Environment& environment) {
  if (settings.display == Display::headless) return std::make_unique<HeadlessHost>();
#ifdef VGA_HAVE_WINDOW
  return open_window(machine, environment, settings.scaling);
#else
  static_cast<void>(machine);
  static_cast<void>(environment);
  throw Halt{exit_status::bad_setting,
             "VGA_DISPLAY: this build has no window; set VGA_DISPLAY=headless"};
#endif
}

// "SETTING: cannot <what> 'path': reason", within the length of a message.
std::string cannot(const char* setting, const char* what, const std::filesystem::path& path,
                   const std::string& reason) {
  return message(std::string(setting) + ": cannot " + what + " '{}': " + reason, {path.string()});
}

// What the run writes besides the screen: the trace, the screenshots, the recording, the key log
// and standard output; and the stored trace it is checked against. A part that cannot be written
// completely is reported on standard error, once, and turns the run's status 0 into
// exit_status::output_failed; every other status stands.
class Outputs {
 public:
  // Opens the trace file; false (reported) when it cannot be.
  bool open_trace(const std::filesystem::path& path) {
    // Some tens of megabytes at every run: handed to the system, not waited for on the disk.
    trace_file_ = open_output("VGA_TRACE", path, OutputFile::Flush::to_system);
    return trace_file_ != nullptr;
  }
  // Opens the animation's file; false (reported) when it cannot be.
  bool open_record(const std::filesystem::path& path) {
    record_file_ = open_output("VGA_RECORD", path, OutputFile::Flush::to_disk);
    if (record_file_ && record_file_->rewritable()) {
      record_output_ = std::make_unique<GifFile>(*record_file_);
    }
    return record_file_ != nullptr;
  }
  // Where the recording goes as it is made: the file's temporary file; nullptr for a stream,
  // which cannot be rewritten (its bytes are kept until the run ends).
  GifOutput* record_output() { return record_output_.get(); }
  // Opens the keystroke log, written when the run ends; false (reported) when it cannot be.
  bool open_keys_log(const std::filesystem::path& path) {
    keys_log_ = open_output("VGA_KEYS_LOG", path, OutputFile::Flush::to_disk);
    return keys_log_ != nullptr;
  }

  // Ends the recording: its file is completed when the run ends.
  void end_recording(Recorder& recorder, pc::Pc& machine) {
    try {
      recording_ = recorder.finish(machine);
    } catch (const std::exception& error) {
      // The file's own failure (a full disk) as every output's, else the encoder's.
      report_on_stderr(record_file_->ok() ? std::string("VGA_RECORD: ") + error.what()
                                          : cannot("VGA_RECORD", "write", record_file_->path(),
                                                   record_file_->reason()));
      record_output_.reset();
      record_file_.reset();
      failed_ = true;
    }
  }

  // Logs the machine's input for the key log, when there is one.
  void log_input(pc::Pc& machine) {
    if (keys_log_) input_log_.attach(machine);
  }

  // Opens the stored trace the run is checked against; false (reported) when it cannot be read.
  bool open_expected_trace(const std::filesystem::path& path) {
    expected_ = std::make_unique<ExpectedTrace>(path);
    if (!expected_->ok()) {
      report_on_stderr(cannot("VGA_EXPECT_TRACE", "read", path, expected_->reason()));
      expected_.reset();
      return false;
    }
    return true;
  }

  // The trace the machine records into, for the trace file and the stored trace; nullptr when
  // neither is set.
  pc::Trace* start_trace() {
    if (!expected_ && trace_file_) {
      trace_ = std::make_unique<pc::Trace>(
          [file = trace_file_.get()](const char* data, std::size_t size) {
            return file->write(data, size);
          });
    } else if (expected_) {
      // Each line compared as its operation is made; the trace file's copy gathered into
      // blocks of the usual size.
      trace_ = std::make_unique<pc::Trace>(
          [this](const char* data, std::size_t size) {
            bool written = true;
            if (trace_file_) {
              gathered_.append(data, size);
              if (gathered_.size() >= pc::Trace::BUFFER_SIZE) written = write_gathered();
            }
            expected_->check(data, size);
            return written;
          },
          pc::Trace::Delivery::lines);
    }
    return trace_.get();
  }

  // `setting` names the setting the picture is written for, in the message when it fails.
  void write_screenshot(const char* setting, const std::filesystem::path& path,
                        const pc::Frame& frame) {
    try {
      write_png(path, frame);
    } catch (const std::exception& error) {
      report_on_stderr(std::string(setting) + ": " + error.what());
      failed_ = true;
    }
  }

  // Completes the trace, checks that the run made every operation of the stored trace and
  // flushes standard output: the status the run ends with.
  int finish(int status) {
    if (trace_file_) {
      trace_->flush();  // a failure stays with the file, for complete() to report
      complete("VGA_TRACE", trace_file_, gathered_.data(), gathered_.size());
    }
    if (record_file_) complete("VGA_RECORD", record_file_, recording_.data(), recording_.size());
    if (keys_log_) {
      const std::string keys = input_log_.text() + '\n';  // one VGA_KEYS value on one line
      complete("VGA_KEYS_LOG", keys_log_, keys.data(), keys.size());
    }
    if (!flush_standard_output()) failed_ = true;
    if (failed_ && status == exit_status::ok) status = exit_status::output_failed;
    if (expected_ && (status == exit_status::ok || status == exit_status::out_of_keys ||
                      status == exit_status::output_failed)) {
      if (const auto message = expected_->unfinished()) {
        report_on_stderr(*message);
        status = exit_status::trace_differs;
      }
    }
    return status;
  }

 private:
  // False (reported) when something written on standard output did not reach it.
  static bool flush_standard_output() {
    errno = 0;
    std::cout.flush();  // through stdout's buffer, which it may flush and fail to write
    const int first = errno;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = flushed ? first : errno;
    if (flushed && !std::ferror(stdout) && std::cout.good()) return true;
    std::clearerr(stdout);
    std::cout.clear();
    std::fprintf(stderr, "standard output: cannot write: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    std::fflush(stderr);
    return false;
  }

  // The output `setting` names, opened; nullptr (reported) when it cannot be.
  static std::unique_ptr<OutputFile> open_output(const char* setting,
                                                 const std::filesystem::path& path,
                                                 OutputFile::Flush flush) {
    auto file = std::make_unique<OutputFile>(path, OutputFile::Mode::replace, flush);
    if (file->ok()) return file;
    report_on_stderr(cannot(setting, "write", path, file->reason()));
    return nullptr;
  }

  // Writes the `size` bytes of `data` into `file` and completes it; reported, and the run
  // failed, when it could not be.
  void complete(const char* setting, std::unique_ptr<OutputFile>& file, const void* data,
                std::size_t size) {
    if (!file->write(data, size) || !file->commit()) {
      report_on_stderr(cannot(setting, "write", file->path(), file->reason()));
      failed_ = true;
    }
    file.reset();
  }

  bool write_gathered() {
    const bool written = trace_file_->write(gathered_.data(), gathered_.size());
    gathered_.clear();
    return written;
  }

  std::unique_ptr<OutputFile> trace_file_;
  std::unique_ptr<OutputFile> record_file_;
  std::unique_ptr<OutputFile> keys_log_;
  std::unique_ptr<ExpectedTrace> expected_;
  std::unique_ptr<GifFile> record_output_;  // the record file's, written as the run goes
  std::vector<std::uint8_t> recording_;     // the animation's GIF file for a stream, once it ended
  InputLog input_log_;                      // the input taken so far
  std::string gathered_;  // trace lines for the file while each goes to expected_ as it is made
  std::unique_ptr<pc::Trace> trace_;  // after what it writes to: destroyed first
  bool failed_ = false;
};

// Every file the run writes or reads, by the setting that names it: the one list that
// check_outputs() goes through before the run.
std::vector<OutputSetting> files_of(const Settings& settings) {
  std::vector<OutputSetting> files;
  if (settings.trace) files.push_back({"VGA_TRACE", *settings.trace});
  if (settings.screenshot) files.push_back({"VGA_SCREENSHOT", *settings.screenshot});
  if (settings.record) files.push_back({"VGA_RECORD", *settings.record});
  if (settings.keys_log) files.push_back({"VGA_KEYS_LOG", *settings.keys_log});
  if (settings.expect_trace) {
    files.push_back({"VGA_EXPECT_TRACE", *settings.expect_trace, OutputKind::input});
  }
  if (settings.screenshots) {
    files.push_back(
        {"VGA_SCREENSHOTS", *settings.screenshots, OutputKind::directory, "key-", ".png"});
  }
  return files;
}

// Checks every file of the run, then opens those written as it goes: false (reported) when one
// cannot be used.
bool open_outputs(const Settings& settings, Outputs& outputs) {
  // A path that can never be written, or two settings (or one and standard output) that reach
  // the same file, is a bad setting.
  if (const auto problem = check_outputs(files_of(settings))) {
    report_on_stderr(*problem);
    return false;
  }
  return (!settings.expect_trace || outputs.open_expected_trace(*settings.expect_trace)) &&
         (!settings.trace || outputs.open_trace(*settings.trace)) &&
         (!settings.keys_log || outputs.open_keys_log(*settings.keys_log)) &&
         (!settings.record || outputs.open_record(*settings.record));
}

// What is done each time the program takes a keystroke: the screenshot at the first, one picture
// a key in VGA_SCREENSHOTS (key-0001.png, key-0002.png, ...) and the recording's, each of the
// screen as shown then; and the input log, of every key and mouse state the machine takes.
void watch_key_reads(pc::Pc& machine, const Settings& settings, Outputs& outputs,
                     Recorder* recorder) {
  if (settings.screenshot) {
    machine.on_first_key_read([&outputs, path = *settings.screenshot](pc::Pc& pc) {
      pc::Frame frame;
      pc.render(frame);
      outputs.write_screenshot("VGA_SCREENSHOT", path, frame);
    });
  }
  if (settings.screenshots || recorder) {
    machine.on_key_read(
        [&outputs, recorder, directory = settings.screenshots, count = 0](pc::Pc& pc) mutable {
          if (directory) {
            char name[32];
            std::snprintf(name, sizeof name, "key-%04d.png", ++count);
            pc::Frame frame;
            pc.render(frame);
            outputs.write_screenshot("VGA_SCREENSHOTS", *directory / name, frame);
          }
          if (recorder) recorder->key_read(pc);
        });
  }
  outputs.log_input(machine);
}

}  // namespace

int run(void (*program)(), const Environment& environment) { return run(program, {}, environment); }

int run(void (*program)(), std::span<const ProgramSetting> program_settings,
        const Environment& given_environment) {
  // A closed pipe on standard output or a trace FIFO is a write error to report, not a silent end;
  // a file larger than the file size limit (ulimit -f) is one too (EFBIG).
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP remove the temporary files of unfinished outputs and end the run
  // by the same signal, in every host.
  install_output_signal_handlers();
  const Environment environment =
      given_environment ? given_environment : Environment{[](const char* name) {
        return static_cast<const char*>(std::getenv(name));
      }};
  Settings settings;
  try {
    settings = read_settings(environment);
    read_program_settings(environment, program_settings);
  } catch (const SettingsError& error) {
    report_on_stderr(error.message);
    return exit_status::bad_setting;
  }
  // Every file the run writes, checked before the program starts.
  Outputs outputs;
  if (!open_outputs(settings, outputs)) return exit_status::bad_setting;

  // The machine shows its screen to the host, through the pacing and the recorder when set.
  pc::Pc machine(settings.machine);
  std::unique_ptr<pc::Host> host;
  try {
    host = open_host(settings, machine, environment);
  } catch (const Halt& halt) {
    report_on_stderr(halt.message);
    return halt.status;
  }
  std::optional<PacedHost> paced;
  if (settings.pace) paced.emplace(*host, *settings.pace);
  pc::Host* shown = paced ? static_cast<pc::Host*>(&*paced) : host.get();
  std::optional<Recorder> recorder;
  if (settings.record) {
    recorder.emplace(*shown, settings.pace, outputs.record_output());
    shown = &*recorder;
  }
  machine.set_host(shown);
  machine.set_trace(outputs.start_trace());
  watch_key_reads(machine, settings, outputs, recorder ? &*recorder : nullptr);
  machine.script_input(settings.keys);
  if (recorder) recorder->start(machine);

  VGA_GRAPHICS::platform::attach(&machine);
  const Ending ending = run_main_procedure(program, report_on_stderr);
  if (recorder) outputs.end_recording(*recorder, machine);
  // An unhandled error ends the process at once, without finalisation.
  if (ending.raised) std::_Exit(outputs.finish(ending.status));
  VGA_GRAPHICS::platform::attach(nullptr);
  return outputs.finish(ending.status);
}

}  // namespace frontend

#ifdef VGA_ADDRESS_SANITIZER
// In AddressSanitizer builds, an allocation that cannot succeed comes back empty, as it does
// without the sanitizer, so that the library raises STORAGE_ERROR instead of the sanitizer ending
// the run. Weak: a program or test may define its own.
extern "C" __attribute__((weak)) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif
