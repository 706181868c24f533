// The built viewer, run headless as a user would: its standard output and exit status, the
// screenshot it leaves, and the trace of a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/support/files.hpp"
#include "e2e/support/process.hpp"
#include "e2e/support/temporary_directory.hpp"
#include "pc/pc.hpp"
#include "png/png.hpp"
#include "run/keys.hpp"
#include "support/colours.hpp"
#include "support/mandelbrot_reference.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A directory of its own for each test, removed afterwards.
class MandelbrotRun : public ::testing::Test {
 protected:
  MandelbrotRun() {
    if (directory_.path().empty()) ADD_FAILURE() << "cannot make a directory";
  }

  fs::path file(const char* name) const { return directory_.path() / name; }

  // Runs the viewer headless with exactly `settings` (NAME=value) in its environment.
  Outcome run(std::vector<std::string> settings) const {
    settings.insert(settings.begin(), "VGA_DISPLAY=headless");
    e2e::Process program({MANDELBROT_EXECUTABLE}, settings, directory_.path());
    Outcome outcome;
    const std::optional<int> status = program.wait();
    if (!status) {
      ADD_FAILURE() << "the viewer did not end";
      return outcome;
    }
    outcome.status = *status;
    outcome.out = program.out();
    outcome.err = program.err();
    return outcome;
  }

 private:
  e2e::TemporaryDirectory directory_{"mandelbrot_e2e"};
};

// ---- Output and exit status ---------------------------------------------------------------------

TEST_F(MandelbrotRun, OutputAndExitStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    std::string out;
    int status;
  } const cases[] = {
      {"normal end", {"VGA_KEYS=Enter"}, "", 0},
      {"other keys first, then Ctrl+M", {"VGA_KEYS=a Escape F1 space Ctrl+M"}, "", 0},
      {"keypad Enter", {"VGA_KEYS=KP_Enter"}, "", 0},
      {"no VGA adapter", {"VGA_ADAPTER=ega"}, "Couldn't switch to VGA mode\n", 0},
      {"a transfer buffer of 16 bytes",
       {"VGA_TRANSFER_BUFFER=16", "VGA_KEYS=Enter"},
       "\nraised STORAGE_ERROR\n",
       1},
      {"a transfer buffer of 17 bytes is enough",
       {"VGA_TRANSFER_BUFFER=17", "VGA_KEYS=Enter"},
       "",
       0},
      {"a start mode the machine lacks",
       {"VGA_START_MODE=07", "VGA_KEYS=Enter"},
       "\nraised VGA_GRAPHICS.NO_TXT_MODE_ERROR\n",
       1},
      {"keys without Enter", {"VGA_KEYS=a b Ctrl+J"}, "", 3},
      {"no keys at all", {}, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(c.settings);
    EXPECT_EQ(c.out, outcome.out);
    EXPECT_EQ(c.status, outcome.status) << outcome.err;
  }
}

// ---- The screenshot -----------------------------------------------------------------------------

constexpr float RE_MIN = -2.2f, RE_MAX = 1.2f, IM_MIN = -1.6f, IM_MAX = 1.6f;
constexpr std::string_view PROMPT = "Press <Enter> to return to DOS";

using test::rgb_of_colour;

bool in_prompt_glyph(int x, int y) {
  const int k = (x - 200) / 8, r = y - 464;
  if (x < 200 || k >= static_cast<int>(PROMPT.size()) || r < 0 || r >= 14) return false;
  const auto code = static_cast<unsigned char>(PROMPT[static_cast<std::size_t>(k)]);
  return (pc::FONT_8X14[code * 14u + static_cast<unsigned>(r)] >> (7 - (x - 200) % 8)) & 1;
}

TEST_F(MandelbrotRun, ScreenshotShowsThePictureAndThePrompt) {
  const Outcome outcome = run({"VGA_KEYS=Enter", "VGA_SCREENSHOT=" + file("shot.png").string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const pc::Frame frame = frontend::read_png(file("shot.png"));
  ASSERT_EQ(640, frame.width);
  ASSERT_EQ(480, frame.height);
  auto at = [&](int x, int y) { return frame.pixels[static_cast<std::size_t>(y * 640 + x)]; };

  // The check pixels: BLUE, GREEN, LIGHT_MAGENTA, LIGHT_RED, BLACK, BLACK.
  EXPECT_EQ(0x0000AAu, at(0, 0));
  EXPECT_EQ(0x00AA00u, at(200, 100));
  EXPECT_EQ(0xFF55FFu, at(450, 150));
  EXPECT_EQ(0xFF5555u, at(100, 240));
  EXPECT_EQ(0x000000u, at(320, 240));
  EXPECT_EQ(0x000000u, at(414, 240));

  // Every pixel: the prompt's glyph pixels white, the rest the picture.
  const std::vector<int> colours = test::mandelbrot_colours(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
  int differences = 0, glyph_pixels = 0;
  for (int y = 0; y < 480 && differences < 10; ++y) {
    for (int x = 0; x < 640 && differences < 10; ++x) {
      const bool glyph = in_prompt_glyph(x, y);
      glyph_pixels += glyph;
      const std::uint32_t expected =
          glyph ? 0xFFFFFFu : rgb_of_colour(colours[static_cast<std::size_t>(y * 640 + x)]);
      if (at(x, y) != expected) {
        ++differences;
        ADD_FAILURE() << std::hex << "pixel (" << std::dec << x << ", " << y << ") is " << std::hex
                      << at(x, y) << ", expected " << expected;
      }
    }
  }
  EXPECT_GT(glyph_pixels, 30 * 10);
}

// ---- The trace of a run -------------------------------------------------------------------------

// Reads the trace line by line and compares each line with what is expected next.
class TraceReader {
 public:
  explicit TraceReader(const fs::path& path) : in_(path) {}

  // The next line; false at the end of the trace.
  bool next(std::string& line) {
    if (!std::getline(in_, line)) return false;
    ++number_;
    return true;
  }
  // The next line must be `expected`, or begin with it when `prefix`.
  ::testing::AssertionResult expect(const std::string& expected, bool prefix = false) {
    std::string line;
    if (!next(line)) return ::testing::AssertionFailure() << "the trace ends before " << expected;
    if (prefix ? line.rfind(expected, 0) == 0 : line == expected) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "line " << number_ << ": '" << line << "', expected '"
                                         << expected << "'" << (prefix ? " at its start" : "");
  }
  long number() const { return number_; }

 private:
  std::ifstream in_;
  long number_ = 0;
};

std::string hex_line(const char* format, unsigned a, unsigned b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string out_line(unsigned port, unsigned value) {
  return hex_line("out %04X %02X", port, value);
}

// A register write: index to the index port, then the value to the data port.
::testing::AssertionResult expect_register(TraceReader& trace, unsigned index_port, unsigned index,
                                           unsigned value) {
  if (auto r = trace.expect(out_line(index_port, index)); !r) return r;
  return trace.expect(out_line(index_port + 1, value));
}

// Ends the test at the first line that differs; `context` is streamed only then.
#define EXPECT_TRACE(assertion, context)                    \
  do {                                                      \
    const ::testing::AssertionResult result_ = (assertion); \
    if (!result_) {                                         \
      ADD_FAILURE() << context << result_.message();        \
      return;                                               \
    }                                                       \
  } while (false)

TEST_F(MandelbrotRun, TraceOfANormalRun) {
  const Outcome outcome = run({"VGA_KEYS=x Enter", "VGA_TRACE=" + file("trace").string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  TraceReader trace(file("trace"));
  const unsigned buffer = pc::Pc::TRANSFER_BUFFER_ADDRESS;
  const std::string palette_registers =
      hex_line("BX=0000 CX=0000 DX=%04X BP=0000 ES=%04X", buffer % 16, buffer / 16);

  // INIT_VGA: the mode is saved and set and read back, the palette saved and installed, the
  // font copied byte by byte.
  {
    SCOPED_TRACE("INIT_VGA");
    EXPECT_TRACE(trace.expect("int 10 AX=0F00 ", true), "");
    EXPECT_TRACE(trace.expect("int 10 AX=0012 ", true), "");
    std::string line;
    ASSERT_TRUE(trace.next(line));
    EXPECT_EQ(0u, line.rfind("int 10 AX=0F00 ", 0)) << line;
    EXPECT_NE(std::string::npos, line.find("-> AX=5012 ")) << line;
    EXPECT_TRACE(trace.expect("int 10 AX=1009 " + palette_registers, true), "");
    EXPECT_TRACE(trace.expect(hex_line("copyin %05X 11", buffer)), "");
    EXPECT_TRACE(trace.expect(hex_line("copyout %05X 11", buffer)), "");
    EXPECT_TRACE(trace.expect("int 10 AX=1002 " + palette_registers, true), "");
    EXPECT_TRACE(trace.expect("int 10 AX=1130 BX=0200 ", true), "");
    for (unsigned i = 0; i < 256 * 14; ++i) {
      EXPECT_TRACE(trace.expect(hex_line("cread %05X ", pc::Pc::FONT_8X14_ADDRESS + i), true), "");
    }
  }

  // DRAW_MANDELBROT: one PUT_PIXEL per pixel, row by row from the top, each row from the left,
  // each in the colour of its point: GC 0 <- colour, GC 1 <- FFh, GC 8 <- the pixel's bit, the
  // byte read and written, GC 1 <- 0.
  {
    SCOPED_TRACE("DRAW_MANDELBROT");
    const std::vector<int> colours = test::mandelbrot_colours(RE_MIN, RE_MAX, IM_MIN, IM_MAX);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const auto address = static_cast<unsigned>(0xA0000 + 80 * y + x / 8);
        EXPECT_TRACE(
            expect_register(trace, 0x3CE, 0x00,
                            static_cast<unsigned>(colours[static_cast<std::size_t>(y * 640 + x)])),
            "pixel (" << x << ", " << y << "): ");
        EXPECT_TRACE(expect_register(trace, 0x3CE, 0x01, 0xFF),
                     "pixel (" << x << ", " << y << "): ");
        EXPECT_TRACE(expect_register(trace, 0x3CE, 0x08, 0x80u >> (x % 8)),
                     "pixel (" << x << ", " << y << "): ");
        EXPECT_TRACE(trace.expect(hex_line("read %05X ", address), true),
                     "pixel (" << x << ", " << y << "): ");
        EXPECT_TRACE(trace.expect(hex_line("write %05X FF", address)),
                     "pixel (" << x << ", " << y << "): ");
        EXPECT_TRACE(expect_register(trace, 0x3CE, 0x01, 0x00),
                     "pixel (" << x << ", " << y << "): ");
      }
    }
  }

  // The prompt in WHITE at (200, 464): a whole byte per glyph row (200 is a multiple of 8), 30
  // glyph bytes and a trailing byte with an empty mask in each of the 14 rows.
  {
    SCOPED_TRACE("PUT_TEXT");
    EXPECT_TRACE(expect_register(trace, 0x3CE, 0x00, 0x0F), "");
    EXPECT_TRACE(expect_register(trace, 0x3CE, 0x01, 0xFF), "");
    for (unsigned r = 0; r < 14; ++r) {
      for (unsigned k = 0; k <= PROMPT.size(); ++k) {
        const unsigned mask =
            k < PROMPT.size() ? pc::FONT_8X14[static_cast<unsigned char>(PROMPT[k]) * 14u + r] : 0;
        const unsigned address = 0xA0000 + 80 * (464 + r) + 200 / 8 + k;
        EXPECT_TRACE(expect_register(trace, 0x3CE, 0x08, mask),
                     "row " << r << ", byte " << k << ": ");
        EXPECT_TRACE(trace.expect(hex_line("read %05X ", address), true),
                     "row " << r << ", byte " << k << ": ");
        EXPECT_TRACE(trace.expect(hex_line("write %05X FF", address)),
                     "row " << r << ", byte " << k << ": ");
      }
    }
    EXPECT_TRACE(expect_register(trace, 0x3CE, 0x01, 0x00), "");
  }

  // The keystrokes, read until the one with character code 0Dh.
  {
    SCOPED_TRACE("WAIT_FOR_ENTER");
    for (const char* key : {"x", "Enter"}) {
      const auto word = frontend::keystroke_for_name(key);
      ASSERT_TRUE(word);
      std::string line;
      ASSERT_TRUE(trace.next(line));
      EXPECT_EQ(0u, line.rfind("int 16 AX=0000 ", 0)) << line;
      EXPECT_NE(std::string::npos, line.find(hex_line("-> AX=%04X ", *word))) << line;
    }
  }

  // CLOSE_VGA: the saved palette back, the registers reset, the saved mode 03h set and read back.
  {
    SCOPED_TRACE("CLOSE_VGA");
    EXPECT_TRACE(trace.expect(hex_line("copyout %05X 11", buffer)), "");
    EXPECT_TRACE(trace.expect("int 10 AX=1002 " + palette_registers, true), "");
    EXPECT_TRACE(expect_register(trace, 0x3CE, 0x00, 0x0F), "");
    EXPECT_TRACE(expect_register(trace, 0x3CE, 0x08, 0xFF), "");
    EXPECT_TRACE(expect_register(trace, 0x3CE, 0x01, 0x00), "");
    EXPECT_TRACE(expect_register(trace, 0x3CE, 0x04, 0xFF), "");
    EXPECT_TRACE(expect_register(trace, 0x3C4, 0x02, 0x0F), "");
    EXPECT_TRACE(trace.expect("int 10 AX=0003 ", true), "");
    std::string line;
    ASSERT_TRUE(trace.next(line));
    EXPECT_EQ(0u, line.rfind("int 10 AX=0F00 ", 0)) << line;
    EXPECT_NE(std::string::npos, line.find("-> AX=5003 ")) << line;
  }
  std::string rest;
  EXPECT_FALSE(trace.next(rest)) << "after the end: " << rest;
}

}  // namespace

// ---- VGA_PACE -----------------------------------------------------------------------------------

// A paced run does the same work in the same order, only slower: at 1 000 000 operations a
// second, the viewer's three million or so take three seconds at least (a lower bound only; how
// much longer a loaded machine takes is not the pacer's doing).
TEST_F(MandelbrotRun, PacedRunTakesItsTimeAndDoesTheSameWork) {
  const Outcome fast = run({"VGA_KEYS=Enter", "VGA_TRACE=" + file("fast").string()});
  ASSERT_EQ(0, fast.status) << fast.err;
  const auto start = std::chrono::steady_clock::now();
  const Outcome paced =
      run({"VGA_KEYS=Enter", "VGA_PACE=1000000", "VGA_TRACE=" + file("paced").string()});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(0, paced.status) << paced.err;
  EXPECT_EQ(paced.out, fast.out);
  const std::string trace = e2e::read_file(file("paced"));
  EXPECT_TRUE(trace == e2e::read_file(file("fast"))) << "the paced run's trace differs";
  const auto operations = static_cast<long>(std::count(trace.begin(), trace.end(), '\n'));
  // The operations the pacer counts are those between two ticks; all but the last few thousand.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
            (operations - 2 * static_cast<long>(pc::Pc::TICK_INTERVAL)) / 1000)
      << operations << " operations";
}
