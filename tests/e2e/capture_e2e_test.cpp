// Capture and replay, with the built programs run headless as a user would: a run checked against
// a stored trace (VGA_EXPECT_TRACE), the keystrokes read logged as one VGA_KEYS value and
// replayed (VGA_KEYS_LOG), and the screen recorded as an animation (VGA_RECORD), decoded with
// giflib.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/support/files.hpp"
#include "e2e/support/process.hpp"
#include "e2e/support/temporary_directory.hpp"
#include "output/message.hpp"
#include "pc/trace.hpp"
#include "png/png.hpp"
#include "recording_script.hpp"
#include "support/gif_frames.hpp"
#include "vga_build/sanitizers.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::files_in;
using e2e::read_file;

struct Outcome {
  int status = -1;
  std::string err;  // standard error
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t feed = text.find('\n', at);
    if (feed == std::string::npos) feed = text.size();
    lines.push_back(text.substr(at, feed - at));
    at = feed + 1;
  }
  return lines;
}

void write_lines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << '\n';
}

// A directory of its own for each test, removed afterwards; programs run headless in it.
class CaptureRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(directory_.path().empty()); }

  fs::path file(const std::string& name) const { return directory_.path() / name; }

  // `memory_limit`: the address space the program may take, in KiB (ulimit -v); none when 0 and
  // in the sanitizer builds, whose shadow memory takes more.
  Outcome run(const char* program, const std::vector<std::string>& settings,
              unsigned long memory_limit = 0) const {
    std::vector<std::string> environment = {std::string("VGA_DISPLAY=headless")};
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<std::string> command = {program};
#ifdef VGA_ADDRESS_SANITIZER
    static_cast<void>(memory_limit);
#else
    if (memory_limit != 0) {
      command = {"/bin/sh", "-c", "ulimit -v " + std::to_string(memory_limit) + " && exec \"$0\"",
                 program};
    }
#endif
    return ended(command, environment);
  }
  // `program` run by bash's `script`, in which it is "$0" and `argument` "$1".
  Outcome run_script(const std::string& script, const char* program,
                     const std::vector<std::string>& settings,
                     const std::string& argument = {}) const {
    std::vector<std::string> environment = {std::string("VGA_DISPLAY=headless")};
    environment.insert(environment.end(), settings.begin(), settings.end());
    return ended({"/bin/bash", "-c", script, program, argument}, environment);
  }

 private:
  Outcome ended(const std::vector<std::string>& command,
                const std::vector<std::string>& environment) const {
    e2e::Process process(command, environment, directory_.path());
    Outcome outcome;
    const std::optional<int> status = process.wait();
    if (!status) {
      ADD_FAILURE() << command.front() << " did not end";
      return outcome;
    }
    outcome.status = *status;
    outcome.err = process.err();
    return outcome;
  }

  e2e::TemporaryDirectory directory_{"capture_e2e"};
};

// ---- VGA_EXPECT_TRACE ---------------------------------------------------------------------------

// The viewer against its own trace, and against copies with one line changed, removed or added,
// cut short or made longer: the first operation that differs is named with both lines, a run
// that ends early says so, and either way the status is 6 where it would have been 0, 3 or 5.
TEST_F(CaptureRun, ExpectTraceStopsAtTheFirstDifference) {
  const Outcome reference =
      run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_TRACE=" + file("trace").string()});
  ASSERT_EQ(0, reference.status) << reference.err;
  const std::vector<std::string> made = lines_of(read_file(file("trace")));
  ASSERT_GT(made.size(), 100000u);
  const std::string total = std::to_string(made.size());
  // The keystroke read: the line of the interrupt that waits for Enter.
  std::size_t key_read = 0;
  while (key_read < made.size() && made[key_read].rfind("int 16 AX=0000 ", 0) != 0) ++key_read;
  ASSERT_LT(key_read, made.size());

  const std::string stored = file("stored").string();
  const std::string differs = "VGA_EXPECT_TRACE: operation ";
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;
    std::vector<std::string> settings;
    int status;
    std::string err;
    bool final_feed = true;  // the stored trace's last line ends with a line feed
  } const cases[] = {
      {"the same trace", [](auto&) {}, {"VGA_KEYS=Enter"}, 0, ""},
      {"the same trace, the last line without its line feed",
       [](auto&) {},
       {"VGA_KEYS=Enter"},
       0,
       "",
       false},
      {"the last line changed, without a line feed",
       [](auto& lines) { lines.back() = "out 03C4 FF"; },
       {"VGA_KEYS=Enter"},
       6,
       differs + total + " differs from '" + stored + "': expected 'out 03C4 FF', made '" +
           made.back() + "'\n",
       false},
      {"one line changed",
       [](auto& lines) { lines[999] = "out 03C4 FF"; },
       {"VGA_KEYS=Enter"},
       6,
       differs + "1000 differs from '" + stored + "': expected 'out 03C4 FF', made '" + made[999] +
           "'\n"},
      {"one line removed",
       [](auto& lines) { lines.erase(lines.begin() + 1999); },
       {"VGA_KEYS=Enter"},
       6,
       differs + "2000 differs from '" + stored + "': expected '" + made[2000] + "', made '" +
           made[1999] + "'\n"},
      {"one line added",
       [](auto& lines) { lines.insert(lines.begin() + 2999, "write A0000 00"); },
       {"VGA_KEYS=Enter"},
       6,
       differs + "3000 differs from '" + stored + "': expected 'write A0000 00', made '" +
           made[2999] + "'\n"},
      {"cut short",
       [](auto& lines) { lines.resize(5000); },
       {"VGA_KEYS=Enter"},
       6,
       differs + "5001 differs from '" + stored +
           "': expected the end of the trace (5000 operations), made '" + made[5000] + "'\n"},
      {"one line more at the end",
       [](auto& lines) { lines.push_back("out 03C4 02"); },
       {"VGA_KEYS=Enter"},
       6,
       "VGA_EXPECT_TRACE: the run ended at operation " + total + " of " +
           std::to_string(made.size() + 1) + " in '" + stored + "'\n"},
      {"no key to end with (status 3)",
       [](auto&) {},
       {},
       6,
       "the program waits for a keystroke and VGA_KEYS has none left\n"
       "VGA_EXPECT_TRACE: the run ended at operation " +
           std::to_string(key_read) + " of " + total + " in '" + stored + "'\n"},
      {"a screenshot that cannot be written (status 5)",
       [](auto& lines) { lines.push_back("out 03C4 02"); },
       {"VGA_KEYS=Enter", "VGA_SCREENSHOT=/dev/full"},
       6,
       "VGA_SCREENSHOT: cannot write '/dev/full': No space left on device\n"
       "VGA_EXPECT_TRACE: the run ended at operation " +
           total + " of " + std::to_string(made.size() + 1) + " in '" + stored + "'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = made;
    c.edit(lines);
    write_lines(stored, lines);
    if (!c.final_feed) fs::resize_file(stored, fs::file_size(stored) - 1);
    std::vector<std::string> settings = c.settings;
    settings.push_back("VGA_EXPECT_TRACE=" + stored);
    const Outcome outcome = run(MANDELBROT_EXECUTABLE, settings);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
  }
}

// The trace written beside the check holds what was made, up to the operation that differed; a
// stored trace that cannot be read, or that is the file VGA_TRACE writes, is a bad setting; an
// error that leaves the program keeps its status 1.
TEST_F(CaptureRun, ExpectTraceBesideTheTraceAndBadFiles) {
  const Outcome reference =
      run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_TRACE=" + file("trace").string()});
  ASSERT_EQ(0, reference.status) << reference.err;
  std::vector<std::string> lines = lines_of(read_file(file("trace")));
  const std::vector<std::string> made = lines;
  lines[1233] = "cread 00000 00";
  write_lines(file("stored"), lines);
  const Outcome checked =
      run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_EXPECT_TRACE=" + file("stored").string(),
                                  "VGA_TRACE=" + file("written").string()});
  EXPECT_EQ(6, checked.status) << checked.err;
  const std::vector<std::string> written = lines_of(read_file(file("written")));
  EXPECT_EQ(std::vector<std::string>(made.begin(), made.begin() + 1234), written);

  fs::create_symlink("trace", file("link"));
  fs::create_directory(file("directory"));
  const struct {
    std::vector<std::string> settings;
    std::string err;
  } refused[] = {
      {{"VGA_EXPECT_TRACE=" + file("missing").string()},
       "VGA_EXPECT_TRACE: cannot read '" + file("missing").string() +
           "': No such file or directory\n"},
      {{"VGA_EXPECT_TRACE=" + file("directory").string()},
       "VGA_EXPECT_TRACE: cannot read '" + file("directory").string() + "': Is a directory\n"},
      {{"VGA_EXPECT_TRACE=" + file("link").string(), "VGA_TRACE=" + file("trace").string()},
       "VGA_TRACE and VGA_EXPECT_TRACE name the same file '" + file("trace").string() +
           "'; each takes a file of its own\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.settings.front());
    std::vector<std::string> settings = c.settings;
    settings.push_back("VGA_KEYS=Enter");
    const Outcome outcome = run(MANDELBROT_EXECUTABLE, settings);
    EXPECT_EQ(2, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
  }
  EXPECT_EQ(lines_of(read_file(file("trace"))), made) << "the stored trace changed";

  // A program that raises an error before the stored trace's end: its own trace and one more line.
  const Outcome raising = run(HUGE_BUFFER_EXECUTABLE, {"VGA_TRACE=" + file("huge").string()});
  ASSERT_EQ(1, raising.status) << raising.err;
  std::vector<std::string> huge = lines_of(read_file(file("huge")));
  huge.push_back("out 03C4 02");
  write_lines(file("huge"), huge);
  const Outcome raised = run(HUGE_BUFFER_EXECUTABLE, {"VGA_EXPECT_TRACE=" + file("huge").string()});
  EXPECT_EQ(1, raised.status);
  // (The sanitizer builds warn about the allocation that fails.)
  EXPECT_EQ(raised.err.find("VGA_EXPECT_TRACE"), std::string::npos) << raised.err;
}

// The stored trace is read in blocks of a fixed size: a file with no line feed (/dev/zero, a
// sparse file of 10 GB) or one very long line is a difference at the operation it stands for,
// reported at once with its first bytes, within a memory limit far below the file's size; a line
// of the longest length a trace may hold is compared as usual; a file that cannot be read during
// the run is reported with status 6.
TEST_F(CaptureRun, ExpectTraceReadInBoundedBlocks) {
  const Outcome reference =
      run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_TRACE=" + file("trace").string()});
  ASSERT_EQ(0, reference.status) << reference.err;
  const std::vector<std::string> made = lines_of(read_file(file("trace")));
  { std::ofstream sparse(file("sparse"), std::ios::binary); }
  fs::resize_file(file("sparse"), std::uintmax_t{10} << 30);

  const std::string stored = file("stored").string();
  const std::string beginning = "': expected a line longer than any the trace writes, beginning '";
  const std::string x40(40, 'x');
  const auto with_line = [&](std::size_t at, const std::string& line) {
    std::vector<std::string> lines = made;
    lines[at] = line;
    return lines;
  };
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> lines;  // written to `stored` first when not empty
    std::string err;                 // the whole message, or its beginning where it ends in "..."
  } cases[] = {
      {"/dev/zero",
       "/dev/zero",
       {},
       "VGA_EXPECT_TRACE: operation 1 differs from '/dev/zero" + beginning + "\\x00\\x00..."},
      {"a sparse file of 10 GB",
       file("sparse").string(),
       {},
       "VGA_EXPECT_TRACE: operation 1 differs from '" + file("sparse").string() + beginning +
           "\\x00\\x00..."},
      {"a line of 20 MB", stored, with_line(999, std::string(20 << 20, 'x')),
       "VGA_EXPECT_TRACE: operation 1000 differs from '" + stored + beginning + x40 + "', made '" +
           made[999] + "'\n"},
      {"one byte longer than the longest line", stored,
       with_line(999, std::string(pc::Trace::LONGEST_LINE + 1, 'x')),
       "VGA_EXPECT_TRACE: operation 1000 differs from '" + stored + beginning + x40 + "', made '" +
           made[999] + "'\n"},
      {"the longest line", stored, with_line(999, std::string(pc::Trace::LONGEST_LINE, 'x')),
       "VGA_EXPECT_TRACE: operation 1000 differs from '" + stored + "': expected '" +
           std::string(pc::Trace::LONGEST_LINE, 'x') + "', made '" + made[999] + "'\n"},
      {"a long line after the last operation", stored,
       [&] {
         std::vector<std::string> lines = made;
         lines.push_back(std::string(1 << 20, 'x'));
         return lines;
       }(),
       "VGA_EXPECT_TRACE: the run ended at operation " + std::to_string(made.size()) + "; '" +
           stored + "' goes on with a line longer than any the trace writes at operation " +
           std::to_string(made.size() + 1) + ", beginning '" + x40 + "'\n"},
      {"a read error",
       "/proc/self/mem",
       {},
       "VGA_EXPECT_TRACE: cannot read '/proc/self/mem': Input/output error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.lines.empty()) write_lines(stored, c.lines);
    // 1 GiB: a tenth of the sparse file, 50 times the long line.
    const Outcome outcome =
        run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_EXPECT_TRACE=" + c.path}, 1ul << 20);
    EXPECT_EQ(6, outcome.status);
    if (c.err.size() > 3 && c.err.compare(c.err.size() - 3, 3, "...") == 0) {
      const std::string start = c.err.substr(0, c.err.size() - 3);
      EXPECT_EQ(outcome.err.substr(0, start.size()), start);
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    } else {
      EXPECT_EQ(c.err, outcome.err);
    }
    EXPECT_LE(outcome.err.size(), frontend::MESSAGE_MAX + 1) << outcome.err;
  }
}

// A stored trace read as a stream: standard input from a file or a pipe, a descriptor the shell
// opened, a shell's <(...), a FIFO. A stream that goes on after the run's last operation is
// reported at once, without reading it to an end it may not have; a writer that goes away early
// ends the stored trace; a FIFO that nothing is written to within ten seconds is a bad setting,
// and a signal ends that wait at once.
TEST_F(CaptureRun, ExpectTraceFromDescriptorsAndFifos) {
  const Outcome reference =
      run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_TRACE=" + file("trace").string()});
  ASSERT_EQ(0, reference.status) << reference.err;
  const std::vector<std::string> made = lines_of(read_file(file("trace")));
  const std::string stdin_setting = "VGA_EXPECT_TRACE=/dev/stdin";
  const struct {
    const char* name;
    std::string script;
    std::string setting;
    int status;
    std::string err;
  } cases[] = {
      {"standard input from the file", R"(exec "$0" < "$1")", stdin_setting, 0, ""},
      {"a pipe", R"(cat "$1" | "$0")", stdin_setting, 0, ""},
      {"a descriptor the shell opened", R"(exec 5< "$1"; exec "$0")",
       "VGA_EXPECT_TRACE=/proc/self/fd/5", 0, ""},
      {"a process substitution", R"(VGA_EXPECT_TRACE=<(cat "$1") exec "$0")", "", 0, ""},
      {"a FIFO", R"(mkfifo fifo && { cat "$1" > fifo & } && exec "$0")", "VGA_EXPECT_TRACE=fifo", 0,
       ""},
      {"a stream that goes on", R"({ cat "$1"; yes 'out 03C4 02'; } | "$0")", stdin_setting, 6,
       "VGA_EXPECT_TRACE: the run ended at operation " + std::to_string(made.size()) +
           "; the stored trace '/dev/stdin' goes on\n"},
      {"a writer gone early", R"(head -n 1000 "$1" | "$0")", stdin_setting, 6,
       "VGA_EXPECT_TRACE: operation 1001 differs from '/dev/stdin': expected the end of the trace "
       "(1000 operations), made '" +
           made[1000] + "'\n"},
      {"a FIFO nothing is written to", R"(rm -f fifo && mkfifo fifo && exec "$0")",
       "VGA_EXPECT_TRACE=fifo", 2,
       "VGA_EXPECT_TRACE: cannot read 'fifo': nothing was written to it in 10 s (a FIFO no writer "
       "opened?)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> settings = {"VGA_KEYS=Enter"};
    if (!c.setting.empty()) settings.push_back(c.setting);
    fs::remove(file("fifo"));
    const Outcome outcome =
        run_script(c.script, MANDELBROT_EXECUTABLE, settings, file("trace").string());
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
  }

  // SIGTERM while the run waits for a FIFO's writer: ended by the signal, not by the wait's end
  // (status 2).
  fs::remove(file("fifo"));
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  e2e::Process waiting({MANDELBROT_EXECUTABLE},
                       {"VGA_DISPLAY=headless", "VGA_KEYS=Enter", "VGA_EXPECT_TRACE=fifo"},
                       file("."));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(waiting.pid(), SIGTERM);
  EXPECT_EQ(waiting.wait(), std::optional<int>(128 + SIGTERM));
}

// ---- VGA_KEYS_LOG -------------------------------------------------------------------------------

// The log holds every keystroke read, in order, as the word stored (KP_Enter, not the Enter word
// AH=00h hands over), skipped ones too (F11), a word no name stands for in hex; keys never read
// are not in it. Its line fed back as VGA_KEYS gives the same screens, bit for bit.
TEST_F(CaptureRun, KeysLogReplaysToTheSameScreens) {
#ifdef EXPLORER_EXECUTABLE
  fs::create_directory(file("typed"));
  fs::create_directory(file("replayed"));
  const Outcome typed =
      run(EXPLORER_EXECUTABLE,
          {"VGA_KEYS=plus KP_Enter Left Ctrl+M F11 0x0000 Down Escape a b",
           "VGA_KEYS_LOG=" + file("log").string(), "VGA_SCREENSHOTS=" + file("typed").string(),
           "VGA_RECORD=" + file("typed.gif").string()});
  ASSERT_EQ(0, typed.status) << typed.err;
  const std::string log = read_file(file("log"));
  EXPECT_EQ("plus KP_Enter Left Ctrl+m F11 0x0000 Down Escape\n", log);
  const Outcome replayed =
      run(EXPLORER_EXECUTABLE, {"VGA_KEYS=" + log, "VGA_KEYS_LOG=" + file("again").string(),
                                "VGA_SCREENSHOTS=" + file("replayed").string(),
                                "VGA_RECORD=" + file("replayed.gif").string()});
  ASSERT_EQ(0, replayed.status) << replayed.err;
  EXPECT_EQ(log, read_file(file("again")));
  const auto screens = files_in(file("typed"));
  EXPECT_EQ(screens.size(), 7u) << "one screenshot a keystroke read";
  EXPECT_TRUE(screens == files_in(file("replayed"))) << "the replayed screens differ";
  EXPECT_TRUE(read_file(file("typed.gif")) == read_file(file("replayed.gif")));

  // The recording holds a frame at every keystroke read that changed the screen, two seconds
  // for each read, exactly the screenshot of the read.
  std::vector<pc::Frame> changed;
  for (const auto& [name, contents] : screens) {
    const pc::Frame shot = frontend::read_png(file("typed") / name);
    if (changed.empty() || changed.back().pixels != shot.pixels) changed.push_back(shot);
  }
  const test::Animation animation = test::decode_gif(file("typed.gif"));
  std::size_t next = 0;
  for (const auto& frame : animation.frames) {
    if (frame.delay < 200) continue;
    ASSERT_LT(next, changed.size()) << "more frames held than keystroke reads";
    const pc::Frame& shot = changed[next++];
    EXPECT_TRUE(test::top_left(frame.screen, shot.width, shot.height).pixels == shot.pixels)
        << "held frame " << next << " is not the screenshot of its read";
  }
  EXPECT_EQ(next, changed.size());
#else
  GTEST_SKIP() << "built without the examples";
#endif
}

// How the log ends with the run: written also when the program waits in vain (status 3), empty
// then, and a log that cannot be written is reported like every output.
TEST_F(CaptureRun, KeysLogEndingsAndBadPaths) {
  fs::create_directory(file("directory"));
  const struct {
    const char* name;
    std::vector<std::string> settings;
    int status;
    std::string err;
    std::string log;  // what the log holds afterwards
  } cases[] = {
      {"keys read", {"VGA_KEYS=x Enter"}, 0, "", "x Enter\n"},
      {"none left", {}, 3, "the program waits for a keystroke and VGA_KEYS has none left\n", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> settings = c.settings;
    settings.push_back("VGA_KEYS_LOG=" + file("log").string());
    const Outcome outcome = run(MANDELBROT_EXECUTABLE, settings);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
    EXPECT_EQ(c.log, read_file(file("log")));
  }
  const Outcome full = run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_KEYS_LOG=/dev/full"});
  EXPECT_EQ(5, full.status);
  EXPECT_EQ("VGA_KEYS_LOG: cannot write '/dev/full': No space left on device\n", full.err);
  const Outcome directory =
      run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_KEYS_LOG=" + file("directory").string()});
  EXPECT_EQ(2, directory.status);
  EXPECT_EQ("VGA_KEYS_LOG: cannot write '" + file("directory").string() + "': Is a directory\n",
            directory.err);
}

// ---- VGA_RECORD ---------------------------------------------------------------------------------

// How far `screen` shows `picture` drawn from the top: the number of leading rows it shows, when
// the rest is black below the row being drawn and the picture has more to come there; nullopt
// for a screen that is not the picture partly drawn.
std::optional<int> rows_drawn(const pc::Frame& screen, const pc::Frame& picture) {
  const auto row = [](const pc::Frame& frame, int y) {
    const auto begin = frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width;
    return std::vector<std::uint32_t>(begin, begin + frame.width);
  };
  const auto black = [&](const pc::Frame& frame, int y) {
    const auto pixels = row(frame, y);
    return std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; });
  };
  int rows = 0;
  while (rows < picture.height && row(screen, rows) == row(picture, rows)) ++rows;
  bool drawn = false, to_come = false;
  for (int y = 0; y < rows; ++y) drawn = drawn || !black(picture, y);
  for (int y = rows + 2; y < picture.height; ++y) {
    if (!black(screen, y)) return std::nullopt;
    to_come = to_come || !black(picture, y);
  }
  if (!drawn || !to_come) return std::nullopt;
  return rows;
}

// The viewer's recording: the same file on every run; its frames show the picture growing row by
// row from the first frames on, and the frame at the keystroke read is exactly the screenshot
// taken then, held two seconds; the whole lasts the run's operations at 300 000 a second, plus
// that hold.
TEST_F(CaptureRun, RecordOfTheViewer) {
  fs::create_directory(file("shots"));
  const Outcome recorded =
      run(MANDELBROT_EXECUTABLE,
          {"VGA_KEYS=Enter", "VGA_RECORD=" + file("first.gif").string(),
           "VGA_SCREENSHOTS=" + file("shots").string(), "VGA_TRACE=" + file("trace").string()});
  ASSERT_EQ(0, recorded.status) << recorded.err;
  const Outcome again =
      run(MANDELBROT_EXECUTABLE, {"VGA_KEYS=Enter", "VGA_RECORD=" + file("again.gif").string()});
  ASSERT_EQ(0, again.status) << again.err;
  EXPECT_TRUE(read_file(file("first.gif")) == read_file(file("again.gif")))
      << "two runs recorded differently";

  const test::Animation animation = test::decode_gif(file("first.gif"));
  // A screen that holds both of the viewer's modes: the text mode's 720 × 400 at power-on and
  // after CLOSE_VGA, mode 12h's 640 × 480.
  EXPECT_EQ(animation.width, 720);
  EXPECT_EQ(animation.height, 480);
  EXPECT_FALSE(animation.loops);
  const pc::Frame key = frontend::read_png(file("shots") / "key-0001.png");
  std::vector<const test::ShownFrame*> held;
  int total = 0;
  for (const auto& frame : animation.frames) {
    total += frame.delay;
    if (frame.delay >= 200) held.push_back(&frame);
  }
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(test::top_left(held[0]->screen, key.width, key.height).pixels == key.pixels)
      << "the frame at the keystroke read is not its screenshot";
  const std::string trace = read_file(file("trace"));
  const auto operations = static_cast<int>(std::count(trace.begin(), trace.end(), '\n'));
  EXPECT_EQ(total, operations * 100 / 300'000 + 200);

  // The picture grows: drawn further at every frame, partly drawn from the third frame on (the
  // text screen at power-on, the cleared screen of mode 12h).
  std::vector<int> growing;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    const auto rows = rows_drawn(test::top_left(animation.frames[i].screen, 640, 480), key);
    if (!rows) continue;
    if (!first) first = i;
    growing.push_back(*rows);
  }
  ASSERT_TRUE(first);
  EXPECT_LE(*first, 3u);
  EXPECT_GE(growing.size(), 50u) << "about ten seconds of drawing, ten frames a second";
  EXPECT_TRUE(std::is_sorted(growing.begin(), growing.end()));
}

// What recording_demo's drawing shows after its first `writes` writes.
pc::Frame drawn(std::uint64_t writes) {
  using namespace recording_script;
  std::vector<std::uint8_t> bytes(SCREEN_BYTES);
  for (std::uint64_t n = 0; n < writes; ++n) bytes[drawn_offset(n)] = drawn_value(n);
  pc::Frame picture{640, 480, {}};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool set = (bytes[static_cast<std::size_t>(y * 80 + x / 8)] & (0x80u >> (x % 8))) != 0;
      picture.pixels.push_back(set ? 0xFFFFFFu : 0x000000u);
    }
  }
  return picture;
}

// recording_demo (see recording_script.hpp) at a pace where a hundredth of a second is one host
// tick: each frame's time, delay and rectangle worked out from the recording's rules. A picture
// every tenth of a second (ten ticks), the steps starting afresh at each keystroke read; a
// picture at each read, and two seconds more for every time after it; two pictures less than two
// hundredths apart make one frame, the second's, from the first's time on; a frame holds the
// rectangle that changed, no more.
TEST_F(CaptureRun, RecordingTimesMergesAndRectangles) {
  using namespace recording_script;
  constexpr std::uint64_t T = HUNDREDTH;
  const std::array<std::uint64_t, 3>& read = DRAWING_KEY_READS;
  std::string keys;
  for (std::size_t i = 0; i < read.size() + SHAPES.size(); ++i) keys += "Enter ";
  const Outcome recorded =
      run(RECORDING_EXECUTABLE,
          {"VGA_PACE=" + std::to_string(PACE), "VGA_KEYS=" + keys,
           "VGA_RECORD=" + file("recording.gif").string(), "VGA_TRACE=" + file("trace").string()});
  ASSERT_EQ(0, recorded.status) << recorded.err;

  // The operations are where the script says.
  const std::vector<std::string> trace = lines_of(read_file(file("trace")));
  std::uint64_t operations = SHAPES_START + 2;
  for (const auto& shape : SHAPES) operations += 4 * shape.size() + 1;
  ASSERT_EQ(trace.size(), operations);
  for (const std::uint64_t at : read) {
    ASSERT_EQ(trace[at].rfind("int 16 AX=0000 ", 0), 0u) << "operation " << at << ": " << trace[at];
  }

  struct Expected {
    const char* what;
    int delay;
    std::optional<std::uint64_t> writes;  // the drawing's writes the frame shows
  };
  const Expected drawing[] = {
      {"the power-on text screen, until the first step (tick 10)", 10, std::nullopt},
      {"the first step, until the first read (15)", 5, T * 10 - 1},
      {"the first read; the next step is due ten ticks later (25.5), at tick 26: 226", 211,
       read[0] - 1},
      {"the step at tick 26 (226) and the second read (27 + 200), less than two hundredths "
       "apart: one frame, the read's, from 226 until the step at tick 38 (438)",
       212, read[1] - 2},
      {"the step at tick 38 (438), two hundredths before the third read (40 + 400)", 2, T * 38 - 3},
      {"the third read (440), until the step at tick 51 (51 + 600)", 211, read[2] - 3},
      {"the drawing complete (651), until the first shape's read (55 + 600)", 4,
       DRAWING_END - 1 - read.size()},
  };
  const test::Animation animation = test::decode_gif(file("recording.gif"));
  std::vector<int> delays, expected_delays;
  for (const auto& frame : animation.frames) delays.push_back(frame.delay);
  for (const Expected& expected : drawing) expected_delays.push_back(expected.delay);
  expected_delays.insert(expected_delays.end(), SHAPES.size(), 200);
  ASSERT_EQ(delays, expected_delays);
  int total = 0;
  for (std::size_t i = 0; i < std::size(drawing); ++i) {
    const Expected& expected = drawing[i];
    const test::ShownFrame& frame = animation.frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << i << ": " << expected.what);
    EXPECT_EQ(frame.delay, expected.delay);
    total += frame.delay;
    if (expected.writes) {
      EXPECT_TRUE(test::top_left(frame.screen, 640, 480).pixels == drawn(*expected.writes).pixels);
      EXPECT_TRUE(test::black_outside(frame.screen, 640, 480));
    }
  }

  // Each shape: its frame changes the shape's pixels and nothing else, its rectangle just holds
  // them, and it stays two seconds (the last until the run's end, at once, plus its read's two).
  for (std::size_t s = 0; s < SHAPES.size(); ++s) {
    const std::size_t i = std::size(drawing) + s;
    const test::ShownFrame& before = animation.frames[i - 1];
    const test::ShownFrame& frame = animation.frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << i << ", shape " << s);
    std::vector<Point> changed;
    for (int y = 0; y < frame.screen.height; ++y) {
      for (int x = 0; x < frame.screen.width; ++x) {
        const auto at = static_cast<std::size_t>(y * frame.screen.width + x);
        if (frame.screen.pixels[at] != before.screen.pixels[at]) changed.push_back({x, y});
      }
    }
    std::vector<Point> shape = SHAPES[s];
    const auto by_row = [](const Point& a, const Point& b) {
      return std::pair(a.y, a.x) < std::pair(b.y, b.x);
    };
    std::sort(shape.begin(), shape.end(), by_row);
    ASSERT_EQ(changed.size(), shape.size());
    for (std::size_t k = 0; k < shape.size(); ++k) {
      EXPECT_EQ(changed[k].x, shape[k].x);
      EXPECT_EQ(changed[k].y, shape[k].y);
    }
    int left = 640, top = 480, right = -1, bottom = -1;
    for (const Point& p : shape) {
      left = std::min(left, p.x), right = std::max(right, p.x);
      top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    EXPECT_EQ(frame.left, left);
    EXPECT_EQ(frame.top, top);
    EXPECT_EQ(frame.width, right - left + 1);
    EXPECT_EQ(frame.height, bottom - top + 1);
    EXPECT_EQ(frame.delay, 200);
    total += frame.delay;
  }
  EXPECT_EQ(total, 55 + 200 * static_cast<int>(read.size() + SHAPES.size())) << "the run's time";
}

// A recording that cannot be written is reported like every output; one that names another
// output's file is refused before the run.
TEST_F(CaptureRun, RecordBadPaths) {
  fs::create_directory(file("directory"));
  const struct {
    std::vector<std::string> settings;
    int status;
    std::string err;
  } cases[] = {
      {{"VGA_RECORD=/dev/full"},
       5,
       "VGA_RECORD: cannot write '/dev/full': No space left on device\n"},
      {{"VGA_RECORD=" + file("directory").string()},
       2,
       "VGA_RECORD: cannot write '" + file("directory").string() + "': Is a directory\n"},
      {{"VGA_RECORD=" + file("same").string(), "VGA_TRACE=" + file("same").string()},
       2,
       "VGA_TRACE and VGA_RECORD name the same file '" + file("same").string() +
           "'; each takes a file of its own\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.front());
    std::vector<std::string> settings = c.settings;
    settings.push_back("VGA_KEYS=Enter");
    const Outcome outcome = run(MANDELBROT_EXECUTABLE, settings);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
  }
  EXPECT_FALSE(fs::exists(file("same")));
}

}  // namespace
