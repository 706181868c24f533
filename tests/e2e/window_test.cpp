// The window front end from the outside: the real executables run in a real window on a virtual X
// server (Xvfb), the tests look at the window through the X server, type into it with xdotool,
// close it as a window manager would or destroy it from outside, and watch how the run ends.
//
// Needs Xvfb and xdotool (Debian: xvfb, xdotool); the tests that need them skip when they are not
// installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/files.hpp"
#include "e2e/support/process.hpp"
#include "e2e/support/temporary_directory.hpp"
#include "png/png.hpp"
#include "support/area_mean.hpp"
#include "support/capabilities.hpp"
#include "vga_build/sanitizers.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include "e2e/support/virtual_screen.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::child_environment;
using e2e::eventually;
using e2e::files_in;
using e2e::find_program;
using e2e::Process;
using e2e::read_file;
using e2e::Shot;
using e2e::TemporaryDirectory;
using e2e::VirtualScreen;

// The standard VGA colours as the default palette shows them.
constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t BLUE = 0x0000AA;
constexpr std::uint32_t GREEN = 0x00AA00;
constexpr std::uint32_t LIGHT_CYAN = 0x55FFFF;
constexpr std::uint32_t LIGHT_RED = 0xFF5555;
constexpr std::uint32_t LIGHT_MAGENTA = 0xFF55FF;
constexpr std::uint32_t YELLOW = 0xFFFF55;
constexpr std::uint32_t WHITE = 0xFFFFFF;

// ---- Processes ----------------------------------------------------------------------------------

// What the window programs need besides: in the sanitizer build, SDL's software renderer and no
// OpenGL probe, because Mesa's driver is unloaded before the leak check runs and its allocations
// cannot be told from ours then; and the system libraries' known leaks suppressed.
std::vector<std::string> window_environment() {
#ifdef VGA_ADDRESS_SANITIZER
  return {"SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0",
          std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + LSAN_SUPPRESSIONS};
#else
  return {};
#endif
}

// ---- Expected pictures --------------------------------------------------------------------------

// The window shows `picture` at `scale` with its top left corner at (left, top) of the window,
// and black everywhere else.
testing::AssertionResult shows(const Shot& shot, const pc::Frame& picture, int scale, int left,
                               int top) {
  int mismatches = 0;
  std::ostringstream report;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const int px = (x - left) / scale;
      const int py = (y - top) / scale;
      const bool inside = x >= left && y >= top && px < picture.width && py < picture.height;
      const std::uint32_t expected =
          inside ? picture.pixels[static_cast<std::size_t>(py * picture.width + px)] : BLACK;
      if (shot.at(x, y) != expected && mismatches++ < 5) {
        report << std::hex << " (" << std::dec << x << ", " << y << ") is " << std::hex
               << shot.at(x, y) << " not " << expected << ";";
      }
    }
  }
  if (mismatches == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << mismatches << " window pixels differ:" << report.str();
}

// The demo's picture (see window_demo.cpp).
pc::Frame demo_picture() {
  pc::Frame frame{640, 480, std::vector<std::uint32_t>(640 * 480)};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint32_t colour =
          y < 240 ? (x < 320 ? BLUE : LIGHT_RED) : (x < 320 ? YELLOW : LIGHT_CYAN);
      frame.pixels[static_cast<std::size_t>(y * 640 + x)] = colour;
    }
  }
  frame.pixels[0] = WHITE;
  frame.pixels[640 * 480 - 1] = WHITE;
  return frame;
}

const fs::path MANDELBROT = MANDELBROT_EXECUTABLE;
const fs::path DEMO = DEMO_EXECUTABLE;
const fs::path MOUSE_ECHO = MOUSE_ECHO_EXECUTABLE;

// ---- Fixture ------------------------------------------------------------------------------------

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    if (!find_program("xdotool"))
      GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    ASSERT_FALSE(dir_.path().empty());
  }

  void start_screen(int width = 1600, int height = 1200) {
    screen_.emplace(width, height, dir_.path());
    ASSERT_TRUE(screen_->ready()) << "Xvfb did not start";
  }

  std::unique_ptr<Process> start(const fs::path& program, std::vector<std::string> args = {},
                                 std::vector<std::string> env = {}) {
    args.insert(args.begin(), program.string());
    env.push_back("DISPLAY=" + screen_->name());
    env.push_back("VGA_DISPLAY=window");
    for (auto& extra : window_environment()) env.push_back(extra);
    return std::make_unique<Process>(args, child_environment(env), dir_.path());
  }

  // The program's window, once it is there.
  std::optional<Window> window_of(Process& program, const std::string& title) {
    std::optional<Window> window;
    eventually(program,
               [&] { return (window = screen_->find_window(title, program.pid())).has_value(); });
    return window;
  }

  // Waits until the window shows `picture` as `shows` describes it, and reports the difference
  // seen last when it never does.
  testing::AssertionResult comes_to_show(Process& program, Window window, const pc::Frame& picture,
                                         int scale, int left, int top) {
    testing::AssertionResult last = testing::AssertionFailure() << "no picture in the window";
    eventually(program, [&] {
      const auto shot = screen_->capture(window);
      if (shot) last = shows(*shot, picture, scale, left, top);
      return static_cast<bool>(last);
    });
    return last;
  }

  // Runs xdotool with `args` on the screen.
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), find_program("xdotool")->string());
    Process xdotool(args, child_environment({"DISPLAY=" + screen_->name()}), dir_.path());
    ASSERT_EQ(xdotool.wait(), 0) << xdotool.err();
  }

  // Types `keys` (xdotool key names) into the window.
  void type(Window window, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"windowfocus", "--sync",  std::to_string(window),
                                     "key",         "--delay", "40"};
    args.insert(args.end(), keys.begin(), keys.end());
    xdotool(args);
  }

  // The window's pixels per picture pixel (it opens at a whole multiple of 640 x 480), once it
  // shows a picture.
  int scale_of(Process& program, Window window) {
    std::optional<Shot> shot;
    EXPECT_TRUE(eventually(program, [&] { return (shot = screen_->capture(window)).has_value(); }));
    return shot ? shot->width / 640 : 0;
  }

  // xdotool steps for the pointer: each is a move to the middle of picture pixel (x, y) and a
  // pause ({x, y}), or xdotool's own words (a click, a press, a release, each with a pause).
  struct Step {
    int x = -1, y = -1;
    std::vector<std::string> words;
  };
  void pointer(Window window, int scale, const std::vector<Step>& steps) {
    std::vector<std::string> args;
    for (const Step& step : steps) {
      if (step.words.empty()) {
        args.insert(args.end(), {"mousemove", "--window", std::to_string(window),
                                 std::to_string(step.x * scale + scale / 2),
                                 std::to_string(step.y * scale + scale / 2), "sleep", "0.2"});
      } else {
        args.insert(args.end(), step.words.begin(), step.words.end());
        args.insert(args.end(), {"sleep", "0.2"});
      }
    }
    xdotool(args);
  }

  // Replays `log` headless in `program`, which ends with `status`, and checks that it gives the
  // window's `screens` screenshots (in typed/, the replay's in replayed/) and its recording
  // (typed.gif, the replay's replayed.gif). The replay's standard output.
  std::string replays_the_same(const fs::path& program, const std::string& log, int status,
                               std::size_t screens) {
    Process replay({program.string()},
                   child_environment({"VGA_DISPLAY=headless", "VGA_KEYS=" + log,
                                      "VGA_SCREENSHOTS=replayed", "VGA_RECORD=replayed.gif"}),
                   dir_.path());
    EXPECT_EQ(replay.wait(), status) << replay.err();
    const auto typed = files_in(dir_.path() / "typed");
    EXPECT_EQ(typed.size(), screens);
    EXPECT_TRUE(typed == files_in(dir_.path() / "replayed")) << "the replayed screens differ";
    const auto recordings = files_in(dir_.path());
    EXPECT_EQ(recordings.count("typed.gif"), 1u);
    EXPECT_EQ(recordings.count("replayed.gif"), 1u) << replay.err();
    EXPECT_TRUE(recordings.count("typed.gif") == 1 && recordings.count("replayed.gif") == 1 &&
                recordings.at("typed.gif") == recordings.at("replayed.gif"))
        << "the window's recording differs from the replay's";
    return replay.out();
  }

  // The temporary files of unfinished outputs left in the test's directory.
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
    }
    return found;
  }

  // Starts the demo on the screen (with `env` besides) and waits until its window shows the
  // demo's picture at twice its size: program_ in window_.
  void start_demo(std::vector<std::string> env = {}) {
    program_ = start(DEMO, {}, std::move(env));
    const auto window = window_of(*program_, "WINDOW_DEMO");
    ASSERT_TRUE(window) << program_->err();
    window_ = *window;
    ASSERT_TRUE(comes_to_show(*program_, window_, demo_picture(), 2, 0, 0));
  }

  TemporaryDirectory dir_;
  std::optional<VirtualScreen> screen_;
  std::unique_ptr<Process> program_;  // what start_demo() started
  Window window_ = 0;
};

// ---- No display ---------------------------------------------------------------------------------

TEST(WindowWithoutDisplay, EndsWithStatus2AndOneLineThatPointsToHeadless) {
  TemporaryDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  // A display number no server listens on.
  int unused = 4242;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  const struct {
    const char* why;
    std::vector<std::string> env;
  } cases[] = {
      {"neither DISPLAY nor WAYLAND_DISPLAY is set", {}},
      {"DISPLAY names a display without a server", {"DISPLAY=:" + std::to_string(unused)}},
      // Quoted escaped and cut: one short line without the terminal's controls.
      {"DISPLAY with controls and a line feed",
       {"DISPLAY=:" + std::to_string(unused) + "\x1B]0;x\a\nsecond line"}},
      {"a DISPLAY of 5000 bytes", {"DISPLAY=:" + std::string(5000, '9')}},
      {"WAYLAND_DISPLAY with controls and no XDG_RUNTIME_DIR",
       {"WAYLAND_DISPLAY=w\x1B[2J\nx" + std::string(5000, 'w'), "XDG_RUNTIME_DIR="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> env = c.env;
    env.push_back("VGA_DISPLAY=window");
    for (auto& extra : window_environment()) env.push_back(extra);
    Process program({MANDELBROT.string()}, child_environment(env), dir.path());
    EXPECT_EQ(program.wait(), 2);
    const std::string err = program.err();
    EXPECT_NE(err.find("VGA_DISPLAY=headless"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    EXPECT_EQ(err.find_first_of("\x1B\a"), std::string::npos) << err;
    EXPECT_LT(err.size(), 700u) << err;
    EXPECT_EQ(program.out(), "");
  }
}

// ---- The window module --------------------------------------------------------------------------

// `program` copied to <root>/bin, outside the build tree, as an install lays it out; with the
// window module in <root>/<lib>/vga_graphics when `module` is given, a file that is not a module
// when `module` is empty, and nothing there when it is nullopt.
fs::path install_copy(const fs::path& root, const fs::path& program,
                      const std::optional<fs::path>& module) {
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  fs::copy_file(program, bin / program.filename());
  if (module) {
    const fs::path lib = (bin / WINDOW_MODULE_RELATIVE_DIR).lexically_normal();
    fs::create_directories(lib);
    const fs::path installed = lib / fs::path(WINDOW_MODULE).filename();
    if (module->empty()) {
      std::ofstream(installed) << "not a module\n";
    } else {
      fs::copy_file(*module, installed);
    }
  }
  return bin / program.filename();
}

TEST(WindowModule, MissingOrBrokenModuleEndsWithStatus2AndOneLine) {
  // An installed module is the last place looked in: hidden under an empty directory, where the
  // runner may mount privately.
  std::vector<std::string> hidden_install;  // the words that run a program with it hidden
  if (fs::exists(fs::path(WINDOW_MODULE_INSTALL_DIR) / fs::path(WINDOW_MODULE).filename())) {
    const auto& mounts = test::capabilities::private_mounts_command();
    if (mounts.words.empty()) {
      GTEST_SKIP() << "a window module is installed in " << WINDOW_MODULE_INSTALL_DIR
                   << ", and no private mounts to hide it: " << mounts.missing;
    }
    hidden_install = mounts.words;
    hidden_install.insert(hidden_install.end(),
                          {"/bin/sh", "-c", R"(mount --bind "$0" "$1" && shift && exec "$@")"});
  }
  const struct {
    const char* why;
    std::optional<fs::path> module;
    const char* mentions;
  } cases[] = {
      {"no module beside the program", std::nullopt, "not installed"},
      {"a module file that does not load", fs::path(), "cannot load the window module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TemporaryDirectory dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path program = install_copy(dir.path(), MANDELBROT, c.module);
    // A display is named, so that only the module is missing; no server needs to listen on it.
    std::vector<std::string> env = {"VGA_DISPLAY=window", "DISPLAY=:4242"};
    for (auto& extra : window_environment()) env.push_back(extra);
    std::vector<std::string> argv = hidden_install;
    if (!argv.empty()) {
      const fs::path empty = dir.path() / "empty";
      fs::create_directory(empty);
      argv.insert(argv.end(), {empty.string(), WINDOW_MODULE_INSTALL_DIR});
    }
    argv.push_back(program.string());
    Process run(argv, child_environment(env), dir.path());
    EXPECT_EQ(run.wait(), 2);
    const std::string err = run.err();
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_NE(err.find("VGA_DISPLAY=headless"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
    EXPECT_EQ(run.out(), "");
  }
}

// ---- The viewer ---------------------------------------------------------------------------------

TEST_F(WindowTest, MandelbrotShowsItsPictureTwiceItsSizeAndEndsOnEnter) {
  ASSERT_NO_FATAL_FAILURE(start_screen(1600, 1200));
  auto program = start(MANDELBROT, {}, {"VGA_SCREENSHOT=model.png"});
  const auto window = window_of(*program, "MANDELBROT");
  ASSERT_TRUE(window) << "no window titled MANDELBROT; stderr: " << program->err();

  // The model writes its own picture of the screen when the program first reads a key, after
  // the prompt is drawn: the window must come to show exactly that, twice its size.
  pc::Frame model;
  ASSERT_TRUE(eventually(*program, [&] {
    try {
      model = frontend::read_png(dir_.path() / "model.png");
      return true;
    } catch (const std::runtime_error&) {
      return false;  // not there yet, or not written to the end
    }
  })) << program->err();
  ASSERT_EQ(model.width, 640);
  ASSERT_EQ(model.height, 480);
  ASSERT_TRUE(comes_to_show(*program, *window, model, 2, 0, 0));

  // And that picture is the Mandelbrot set: colours at known points, the white prompt.
  const auto shot = screen_->capture(*window);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 1280);
  ASSERT_EQ(shot->height, 960);
  const struct {
    int x, y;
    std::uint32_t colour;
  } points[] = {
      {0, 0, BLUE},          {200, 100, GREEN}, {450, 150, LIGHT_MAGENTA},
      {100, 240, LIGHT_RED}, {320, 240, BLACK}, {414, 240, BLACK},
  };
  for (const auto& p : points) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        EXPECT_EQ(shot->at(2 * p.x + dx, 2 * p.y + dy), p.colour)
            << "picture pixel (" << p.x << ", " << p.y << ")";
      }
    }
  }
  int white = 0;
  for (int y = 2 * 464; y < 2 * 478; ++y) {
    for (int x = 2 * 200; x < 2 * 440; ++x) white += shot->at(x, y) == WHITE;
  }
  EXPECT_GT(white, 4 * 30 * 8) << "the prompt's strokes are not in the window";

  type(*window, {"Return"});
  EXPECT_EQ(program->wait(), 0) << program->err();
}

// ---- Scale, placement, frame sizes --------------------------------------------------------------

TEST_F(WindowTest, WindowIsTwiceThePictureWhereThatFitsTheDesktopElseOnce) {
  const struct {
    int width, height, scale;
  } desktops[] = {{1600, 1200, 2}, {1280, 960, 2}, {1024, 768, 1}, {1280, 900, 1}};
  for (const auto& d : desktops) {
    SCOPED_TRACE(std::to_string(d.width) + "x" + std::to_string(d.height));
    ASSERT_NO_FATAL_FAILURE(start_screen(d.width, d.height));
    auto program = start(DEMO);
    const auto window = window_of(*program, "WINDOW_DEMO");
    ASSERT_TRUE(window) << program->err();
    EXPECT_TRUE(comes_to_show(*program, *window, demo_picture(), d.scale, 0, 0));
    // It opens once: no other window appeared before it, nor did it appear twice.
    EXPECT_EQ(screen_->mapped_windows(), std::vector<Window>{*window});
    program.reset();
    screen_.reset();
  }
}

TEST_F(WindowTest, ResizedWindowKeepsAWholeScaleCentredAndFollowsTheFrameSize) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  ASSERT_NO_FATAL_FAILURE(start_demo({"VGA_SCALE=whole"}));

  // 1000 x 1100: scale 1 (1000 / 640), centred with bars on all sides.
  XMoveResizeWindow(screen_->display(), window_, 0, 0, 1000, 1100);
  XFlush(screen_->display());
  EXPECT_TRUE(comes_to_show(*program_, window_, demo_picture(), 1, 180, 310));
  // 1500 x 1000: scale 2 (1000 / 480), bars left and right.
  XMoveResizeWindow(screen_->display(), window_, 0, 0, 1500, 1000);
  XFlush(screen_->display());
  EXPECT_TRUE(comes_to_show(*program_, window_, demo_picture(), 2, 110, 20));

  // Text mode 03h: a 720 x 400 frame shown 4:3, its rows 1.35 times as tall as its pixels are
  // wide. The "HI" cells in white on blue at the top left, bottom left and bottom right corners
  // mark the picture's edges.
  type(window_, {"Return"});
  struct Case {
    int window_width, window_height;
    int left, top, width, height;  // where the picture is: 720 x 540 times a whole scale
  };
  for (const Case& c : {Case{1280, 960, 280, 210, 720, 540}, Case{1440, 1080, 0, 0, 1440, 1080}}) {
    SCOPED_TRACE(std::to_string(c.window_width) + "x" + std::to_string(c.window_height));
    XMoveResizeWindow(screen_->display(), window_, 0, 0, static_cast<unsigned>(c.window_width),
                      static_cast<unsigned>(c.window_height));
    XFlush(screen_->display());
    // The picture's extent: the box around every pixel that is not black.
    struct Box {
      int left = 0, top = 0, right = -1, bottom = -1;
    };
    const auto extent = [](const Shot& s) {
      Box box{s.width, s.height, -1, -1};
      for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
          if (s.at(x, y) == BLACK) continue;
          box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                 std::max(box.bottom, y)};
        }
      }
      return box;
    };
    std::optional<Shot> shot;
    Box box;
    const auto in_place = [&] {
      shot = screen_->capture(window_);
      if (!shot || shot->width != c.window_width || shot->height != c.window_height) return false;
      box = extent(*shot);
      // Across: exactly the whole scale; down: 4:3 within a pixel.
      return box.left == c.left && box.right == c.left + c.width - 1 &&
             std::abs(box.top - c.top) <= 1 && std::abs(box.bottom - (c.top + c.height - 1)) <= 1;
    };
    EXPECT_TRUE(eventually(*program_, in_place))
        << "the picture is at (" << box.left << ", " << box.top << ") to (" << box.right << ", "
        << box.bottom << ")";
    if (!shot || shot->width != c.window_width) continue;
    // The top left cells hold only white and blue: 18 dots across each scale, 16 rows of 1.35
    // each, less a row for the rounding.
    const int scale = c.width / 720;
    for (int y = c.top + 1; y < c.top + 16 * 135 / 100 * scale - 1; ++y) {
      for (int x = c.left; x < c.left + 18 * scale; ++x) {
        ASSERT_TRUE(shot->at(x, y) == BLUE || shot->at(x, y) == WHITE)
            << "(" << x << ", " << y << ")";
      }
    }
  }
  type(window_, {"Return"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
}

// Fitted (the default), the picture fills a window of any size in 4:3, resampled by area: each
// window pixel the demo's picture averaged over the area it covers, as the test computes it
// itself. Shift+F11 switches to whole pixels and back, saying so in a note for a moment.
TEST_F(WindowTest, FittedThePictureFillsTheWindowAndShiftF11SwitchesToWholePixels) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  ASSERT_NO_FATAL_FAILURE(start_demo());
  XMoveResizeWindow(screen_->display(), window_, 0, 0, 1000, 750);
  XFlush(screen_->display());
  const pc::Frame picture = demo_picture();
  int differing = -1;
  EXPECT_TRUE(eventually(*program_,
                         [&] {
                           const auto shot = screen_->capture(window_);
                           if (!shot || shot->width != 1000 || shot->height != 750) return false;
                           differing =
                               test::differing_from_area_means(picture, 1000, 750, shot->pixels);
                           return differing == 0;
                         }))
      << differing << " window pixels differ from the picture's area means";

  // Whole pixels: once, centred, exactly.
  type(window_, {"shift+F11"});
  EXPECT_TRUE(comes_to_show(*program_, window_, picture, 1, 180, 135));
  // And fitted again.
  type(window_, {"shift+F11"});
  EXPECT_TRUE(eventually(*program_, [&] {
    const auto shot = screen_->capture(window_);
    return shot && shot->width == 1000 &&
           test::differing_from_area_means(picture, 1000, 750, shot->pixels) == 0;
  }));
  type(window_, {"Return", "Return"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
  EXPECT_EQ(program_->out(), "1C0D\n1C0D\n") << "Shift+F11 reached the program";
}

// F12 says so over the picture for a moment: a dark note with white text at the picture's
// bottom left, which never reaches the screenshot, and then the picture as it was.
TEST_F(WindowTest, AScreenshotShowsANoteOverThePictureForAMoment) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  ASSERT_NO_FATAL_FAILURE(start_demo());
  type(window_, {"F12"});
  // The bottom left quadrant is YELLOW: the note's dark background and white text show there.
  bool noted = false;
  EXPECT_TRUE(eventually(*program_, [&] {
    const auto shot = screen_->capture(window_);
    if (!shot) return false;
    int dark = 0;
    int white = 0;
    for (int y = 860; y < 960; ++y) {
      for (int x = 0; x < 600; ++x) {
        const std::uint32_t pixel = shot->at(x, y);
        dark += (pixel >> 16) < 0x80 && (pixel >> 8 & 0xFF) < 0x80;
        white += pixel == WHITE;
      }
    }
    return noted = dark > 1000 && white > 200;
  })) << "no note over the picture";
  EXPECT_TRUE(noted);
  EXPECT_TRUE(comes_to_show(*program_, window_, demo_picture(), 2, 0, 0));
  const pc::Frame written = frontend::read_png(dir_.path() / "window_demo-0001.png");
  EXPECT_TRUE(shows(Shot{written.width, written.height, written.pixels}, demo_picture(), 1, 0, 0));
  type(window_, {"Return", "Return"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
}

// F11 makes the window the screen's size and back, showing the window's own picture each time,
// with a window manager and without one (where nothing would size the window but itself).
TEST_F(WindowTest, FullscreenAndBackShowTheWindowsOwnPictureWithAndWithoutAWindowManager) {
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "with a window manager" : "without a window manager");
    ASSERT_NO_FATAL_FAILURE(start_screen(1920, 1080));
    if (manager && !screen_->start_window_manager(dir_.path())) {
      std::cout << "evilwm is not installed (Debian package evilwm): skipped with a window "
                   "manager\n";
      break;
    }
    // Whole pixels: twice in the screen as in the window, centred there, exactly.
    ASSERT_NO_FATAL_FAILURE(start_demo({"VGA_SCALE=whole"}));
    for (const std::string key : {"F11", "alt+Return"}) {
      SCOPED_TRACE(key);
      type(window_, {key});
      EXPECT_TRUE(comes_to_show(*program_, window_, demo_picture(), 2, 320, 60));
      type(window_, {key});
      EXPECT_TRUE(comes_to_show(*program_, window_, demo_picture(), 2, 0, 0));
    }
    type(window_, {"Return", "Return"});
    EXPECT_EQ(program_->wait(), 0) << program_->err();
    program_.reset();
    screen_.reset();
  }
}

// ---- An installed program -----------------------------------------------------------------------

TEST_F(WindowTest, AnInstalledProgramFindsTheModuleInItsLibDirectory) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  const fs::path program = install_copy(dir_.path() / "prefix", DEMO, fs::path(WINDOW_MODULE));
  auto run = start(program);
  const auto window = window_of(*run, "WINDOW_DEMO");
  ASSERT_TRUE(window) << run->err();
  ASSERT_TRUE(comes_to_show(*run, *window, demo_picture(), 2, 0, 0));
  type(*window, {"a", "Return", "Return"});
  EXPECT_EQ(run->wait(), 0) << run->err();
  EXPECT_EQ(run->out(), "1E61\n1C0D\n1C0D\n");
}

// ---- Keys ---------------------------------------------------------------------------------------

TEST_F(WindowTest, KeyPressesBecomeTheBiosKeystrokeWords) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  ASSERT_NO_FATAL_FAILURE(start_demo());

  // Words as INT 16h AH=00h returns them on an AT keyboard BIOS.
  const struct {
    const char* key;
    const char* word;
  } keys[] = {
      {"a", "1E61"},           {"shift+a", "1E41"},     {"ctrl+a", "1E01"},
      {"alt+x", "2D00"},       {"ctrl+c", "2E03"},      {"z", "2C7A"},
      {"5", "0635"},           {"shift+1", "0221"},     {"minus", "0C2D"},
      {"shift+minus", "0C5F"}, {"bracketleft", "1A5B"}, {"slash", "352F"},
      {"space", "3920"},       {"Escape", "011B"},      {"BackSpace", "0E08"},
      {"Tab", "0F09"},         {"shift+Tab", "0F00"},   {"F1", "3B00"},
      {"shift+F1", "5400"},    {"F10", "4400"},         {"Up", "4800"},
      {"Left", "4B00"},        {"Delete", "5300"},      {"Page_Down", "5100"},
      {"KP_Home", "4700"},     {"Num_Lock", nullptr},   {"KP_Home", "4737"},
      {"Num_Lock", nullptr},   {"KP_Add", "4E2B"},      {"ctrl+m", "320D"},
  };
  std::vector<std::string> typed;
  std::string expected;
  for (const auto& k : keys) {
    typed.emplace_back(k.key);
    if (k.word) expected += std::string(k.word) + "\n";
  }
  type(window_, typed);
  // Ctrl+M has character code 0Dh: the demo has left VGA mode. Keypad Enter and Enter also end a
  // wait for Enter.
  type(window_, {"KP_Enter"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
  EXPECT_EQ(program_->out(), expected + "1C0D\n");
}

// A session in the explorer's window, logged with VGA_KEYS_LOG and recorded with VGA_RECORD:
// keys typed while the first pictures are drawn (each abandoning the picture it comes into),
// a click that zooms in, the iterations raised, a box dragged, a right click that zooms out,
// the help shown and taken away, and Escape. The log's line replayed headless gives the same
// screens and the same recording, bit for bit.
TEST_F(WindowTest, AnExplorerSessionOfTheWindowReplaysHeadlessToTheSameScreens) {
#ifdef EXPLORER_EXECUTABLE
  ASSERT_NO_FATAL_FAILURE(start_screen());
  fs::create_directory(dir_.path() / "typed");
  fs::create_directory(dir_.path() / "replayed");
  auto program = start(EXPLORER_EXECUTABLE, {},
                       {"VGA_KEYS_LOG=log", "VGA_SCREENSHOTS=typed", "VGA_RECORD=typed.gif"});
  const auto window = window_of(*program, "MANDELBROT_EXPLORER");
  ASSERT_TRUE(window) << program->err();
  type(*window, {"plus", "Down", "KP_Enter", "minus"});
  const int scale = scale_of(*program, *window);
  ASSERT_GE(scale, 1);
  pointer(*window, scale, {{400, 200, {}}, {-1, -1, {"click", "1"}}});
  type(*window, {"bracketright"});
  pointer(*window, scale,
          {{100, 100, {}},
           {-1, -1, {"mousedown", "1"}},
           {200, 160, {}},
           {300, 250, {}},
           {-1, -1, {"mouseup", "1"}},
           {320, 240, {}},
           {-1, -1, {"click", "3"}}});
  type(*window, {"h", "a", "Escape"});
  EXPECT_EQ(program->wait(), 0) << program->err();
  std::ifstream in(dir_.path() / "log");
  std::string log;
  std::getline(in, log);
  EXPECT_NE(log.find("mouse:400,200+left@"), std::string::npos) << log;
  EXPECT_NE(log.find("mouse:300,250+left@"), std::string::npos) << log;
  EXPECT_NE(log.find("mouse:320,240+right@"), std::string::npos) << log;
  EXPECT_NE(log.find(" h@"), std::string::npos) << "typed while the explorer polled: " << log;

  // Screenshots at the keys read: the four first ones, ], h, a and Escape.
  static_cast<void>(replays_the_same(EXPLORER_EXECUTABLE, log, 0, 8));
#else
  GTEST_SKIP() << "built without the examples";
#endif
}

// A session pointed, clicked, dragged and typed into mouse_echo's window with xdotool, logged
// with VGA_KEYS_LOG and recorded with VGA_RECORD: the driver saw the picture's pixels under the
// pointer, and the log's line replayed headless gives the same output, screens and recording.
TEST_F(WindowTest, AMouseSessionOfTheWindowReplaysHeadlessToTheSameScreens) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  fs::create_directory(dir_.path() / "typed");
  fs::create_directory(dir_.path() / "replayed");
  auto program =
      start(MOUSE_ECHO, {}, {"VGA_KEYS_LOG=log", "VGA_SCREENSHOTS=typed", "VGA_RECORD=typed.gif"});
  const auto window = window_of(*program, "MOUSE_ECHO");
  ASSERT_TRUE(window) << program->err();
  ASSERT_TRUE(eventually(*program, [&] { return program->out() == "buttons 2\n"; }));
  const int scale = scale_of(*program, *window);
  ASSERT_GE(scale, 1);
  pointer(*window, scale,
          {{100, 50, {}}, {-1, -1, {"click", "1"}}, {200, 150, {}}, {-1, -1, {"click", "3"}}});
  type(*window, {"a"});
  pointer(*window, scale,
          {{20, 400, {}},
           {-1, -1, {"mousedown", "1"}},
           {300, 30, {}},
           {-1, -1, {"mouseup", "1"}},
           {639, 479, {}}});
  type(*window, {"b", "Return"});
  EXPECT_EQ(program->wait(), 0) << program->err();
  EXPECT_EQ(program->out(),
            "buttons 2\npress left 100 50\nrelease left 100 50\npress right 200 150\n"
            "release right 200 150\nkey 1E61\npress left 20 400\nrelease left 300 30\n"
            "key 3062\nkey 1C0D\n");
  std::ifstream in(dir_.path() / "log");
  std::string log;
  std::getline(in, log);
  EXPECT_NE(log.find("mouse:100,50+left@"), std::string::npos) << log;
  EXPECT_NE(log.find(" a@"), std::string::npos) << "typed while the program polled: " << log;

  EXPECT_EQ(replays_the_same(MOUSE_ECHO, log, 0, 3), program->out());
}

// The viewer recorded in the window with its keys scripted makes the same file as headless.
TEST_F(WindowTest, TheViewersRecordingIsTheSameInTheWindowAsHeadless) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  auto program = start(MANDELBROT, {}, {"VGA_KEYS=Enter", "VGA_RECORD=window.gif"});
  EXPECT_EQ(program->wait(), 0) << program->err();
  Process headless(
      {MANDELBROT.string()},
      child_environment({"VGA_DISPLAY=headless", "VGA_KEYS=Enter", "VGA_RECORD=headless.gif"}),
      dir_.path());
  EXPECT_EQ(headless.wait(), 0) << headless.err();
  const auto files = files_in(dir_.path());
  ASSERT_EQ(files.count("window.gif"), 1u);
  ASSERT_EQ(files.count("headless.gif"), 1u);
  EXPECT_GT(files.at("window.gif").size(), 1000u);
  EXPECT_TRUE(files.at("window.gif") == files.at("headless.gif"));
}

TEST_F(WindowTest, ScreenshotKeysWriteTheScreenUnderNamesThatNeverOverwrite) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  // Taken names: a file, and a link to a file that does not exist (which must not be made).
  const fs::path taken = dir_.path() / "window_demo-0001.png";
  {
    std::ofstream earlier(taken);
    earlier << "an earlier file";
  }
  fs::create_symlink("victim.png", dir_.path() / "window_demo-0003.png");
  ASSERT_NO_FATAL_FAILURE(start_demo());

  type(window_, {"F12", "Print", "a", "Return", "Return"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
  // The host keys never reached the program.
  EXPECT_EQ(program_->out(), "1E61\n1C0D\n1C0D\n");
  EXPECT_EQ(program_->err(),
            "screenshot: window_demo-0002.png\nscreenshot: window_demo-0004.png\n");
  EXPECT_EQ(read_file(taken), "an earlier file");
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "window_demo-0003.png"));
  EXPECT_FALSE(fs::exists(dir_.path() / "victim.png"));
  for (const char* name : {"window_demo-0002.png", "window_demo-0004.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(dir_.path() / name));
    const pc::Frame shot = frontend::read_png(dir_.path() / name);
    EXPECT_TRUE(shows(Shot{shot.width, shot.height, shot.pixels}, demo_picture(), 1, 0, 0));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "window_demo-0005.png"));
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

// Thousands of taken names cost one read of the directory, not a picture written for each (which
// took over a minute with 3 000 and held up the window meanwhile).
TEST_F(WindowTest, AScreenshotAfterThousandsOfTakenNamesIsWrittenOnce) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  constexpr int TAKEN = 6000;
  for (int i = 1; i <= TAKEN; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "window_demo-%04d.png", i);
    std::ofstream(dir_.path() / name) << "taken";
  }
  ASSERT_NO_FATAL_FAILURE(start_demo());
  type(window_, {"F12", "a", "Return", "Return"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
  EXPECT_EQ(program_->out(), "1E61\n1C0D\n1C0D\n");
  EXPECT_EQ(program_->err(), "screenshot: window_demo-6001.png\n");
  const pc::Frame shot = frontend::read_png(dir_.path() / "window_demo-6001.png");
  EXPECT_TRUE(shows(Shot{shot.width, shot.height, shot.pixels}, demo_picture(), 1, 0, 0));
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

TEST_F(WindowTest, AScreenshotThatCannotBeWrittenIsReportedOnOneLineAndTheRunGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  // The program under a name with a line feed and an escape (through a link, so that it still
  // finds its module in the build tree), in a directory of its own that goes away after the first
  // picture. The shell leaves its output files outside that directory and execs the program.
  const std::string name = "odd\nname\x1b[2J";
  const fs::path link = dir_.path() / name;
  fs::create_symlink(DEMO, link);
  const fs::path work = dir_.path() / "work";
  fs::create_directory(work);
  std::vector<std::string> env = {"DISPLAY=" + screen_->name(), "VGA_DISPLAY=window"};
  for (auto& extra : window_environment()) env.push_back(extra);
  Process program({"/bin/sh", "-c", "cd work && exec \"$0\"", link.string()},
                  child_environment(env), dir_.path());
  const auto window = window_of(program, "ODD\nNAME\x1b[2J");
  ASSERT_TRUE(window) << program.err();
  ASSERT_TRUE(comes_to_show(program, *window, demo_picture(), 2, 0, 0));

  const fs::path first = work / (name + "-0001.png");
  type(*window, {"F12"});
  ASSERT_TRUE(eventually(program, [&] { return fs::exists(first); })) << program.err();
  fs::rename(first, dir_.path() / "first.png");
  fs::remove(work);
  type(*window, {"F12", "a", "Return", "Return"});
  EXPECT_EQ(program.wait(), 0) << program.err();
  EXPECT_EQ(program.out(), "1E61\n1C0D\n1C0D\n");
  EXPECT_EQ(
      program.err(),
      "screenshot: odd\\x0Aname\\x1B[2J-0001.png\n"
      "screenshot: cannot write 'odd\\x0Aname\\x1B[2J-0002.png': No such file or directory\n");
}

// ---- How a run ends -----------------------------------------------------------------------------

TEST_F(WindowTest, ClosingOrDestroyingTheWindowOrCtrlCEndsTheRunWhileDrawingAndWhileWaiting) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  enum class End {
    close,        // as a window manager asks the window to close
    ctrl_c,       // SIGINT
    sigterm,      // SIGTERM
    sighup,       // SIGHUP
    destroy,      // the window destroyed from outside (no window manager): xdotool windowclose
    kill_client,  // the program's connection to the server cut: xdotool windowkill
  };
  // While waiting, the run writes a trace over an old one (while drawing it would grow by a
  // gigabyte a second): complete when the program's thread ends the run for a closed window, the
  // same as the headless run's up to its keystroke wait; a signal, or the window's thread ending
  // the process at once, removes the unfinished one and leaves the old trace as it was.
  const fs::path reference = dir_.path() / "reference.txt";
  {
    Process headless({DEMO.string()},
                     child_environment({"VGA_DISPLAY=headless", "VGA_TRACE=reference.txt"}),
                     dir_.path());
    ASSERT_EQ(headless.wait(), 3) << headless.err();  // no keystroke for its wait
  }
  const std::string expected_trace = read_file(reference);
  ASSERT_FALSE(expected_trace.empty());
  const struct {
    const char* what;
    bool drawing;  // the demo draws without end; else it waits for a key
    End end;
    int status;
    const char* message;
    bool trace_kept;
  } cases[] = {
      {"window closed while waiting", false, End::close, 4, "the window was closed", true},
      {"window closed while drawing", true, End::close, 4, "the window was closed", false},
      {"Ctrl+C while waiting", false, End::ctrl_c, 130, "interrupted", false},
      {"Ctrl+C while drawing", true, End::ctrl_c, 130, "interrupted", false},
      {"SIGTERM while waiting", false, End::sigterm, 128 + SIGTERM, "", false},
      {"SIGHUP while waiting", false, End::sighup, 128 + SIGHUP, "", false},
      {"window destroyed while waiting", false, End::destroy, 4, "the window was closed", true},
      {"window destroyed while drawing", true, End::destroy, 4, "the window was closed", false},
      {"connection cut while waiting", false, End::kill_client, 4, "the window was closed", false},
      {"connection cut while drawing", true, End::kill_client, 4, "the window was closed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path trace = dir_.path() / "trace.txt";
    const std::string old_trace = "the old trace\n";
    std::ofstream(trace) << old_trace;
    auto program = start(
        DEMO, c.drawing ? std::vector<std::string>{"forever"} : std::vector<std::string>{},
        c.drawing ? std::vector<std::string>{} : std::vector<std::string>{"VGA_TRACE=trace.txt"});
    const auto window = window_of(*program, "WINDOW_DEMO");
    ASSERT_TRUE(window) << program->err();
    if (c.drawing) {
      // The picture changes while the program never waits: the window follows it.
      std::vector<std::uint32_t> seen;
      EXPECT_TRUE(eventually(*program, [&] {
        const auto shot = screen_->capture(*window);
        if (!shot) return false;
        const std::uint32_t middle = shot->at(shot->width / 2, shot->height / 2);
        if (middle != BLACK && (seen.empty() || seen.back() != middle)) seen.push_back(middle);
        return seen.size() >= 3;
      }));
    } else {
      ASSERT_TRUE(comes_to_show(*program, *window, demo_picture(), 2, 0, 0));
    }
    switch (c.end) {
      case End::close:
        screen_->ask_to_close(*window);
        break;
      case End::ctrl_c:
        ::kill(program->pid(), SIGINT);
        break;
      case End::sigterm:
        ::kill(program->pid(), SIGTERM);
        break;
      case End::sighup:
        ::kill(program->pid(), SIGHUP);
        break;
      case End::destroy:
        ASSERT_NO_FATAL_FAILURE(xdotool({"windowclose", std::to_string(*window)}));
        break;
      case End::kill_client:
        ASSERT_NO_FATAL_FAILURE(xdotool({"windowkill", std::to_string(*window)}));
        break;
    }
    EXPECT_EQ(program->wait(), c.status);
    EXPECT_NE(program->err().find(c.message), std::string::npos) << program->err();
    EXPECT_EQ(program->err().find("X Error"), std::string::npos) << program->err();
    if (c.trace_kept) {
      EXPECT_TRUE(read_file(trace) == expected_trace) << "the trace differs";
    } else {
      EXPECT_EQ(read_file(trace), old_trace) << "the old trace was not kept";
    }
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  }
}

// Under a window manager, a window destroyed from outside (xdotool windowclose; the manager then
// takes its frame away) ends the run as a closed window does, every time: SDL is not asked to
// destroy it again, which waited for ever for the window to be unmapped.
TEST_F(WindowTest, AWindowDestroyedFromOutsideUnderAWindowManagerEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  if (!screen_->start_window_manager(dir_.path())) {
    GTEST_SKIP() << "evilwm is not installed (Debian package evilwm)";
  }
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    auto program = start(DEMO);
    const auto window = window_of(*program, "WINDOW_DEMO");
    ASSERT_TRUE(window) << program->err();
    ASSERT_TRUE(comes_to_show(*program, *window, demo_picture(), 2, 0, 0));
    ASSERT_NO_FATAL_FAILURE(xdotool({"windowclose", std::to_string(*window)}));
    EXPECT_EQ(program->wait(), 4) << program->err();
    EXPECT_NE(program->err().find("the window was closed"), std::string::npos) << program->err();
  }
}

// At the slowest pace a tick is 4096 s away: a closed window and Ctrl+C take effect at once all
// the same, and a closed window's trace is completed and kept. The time each took is printed.
TEST_F(WindowTest, AtTheSlowestPaceClosingOrCtrlCEndsTheRunAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "closed" : "Ctrl+C");
    const fs::path trace = dir_.path() / "paced.txt";
    std::ofstream(trace) << "the old trace\n";
    auto program = start(DEMO, {"forever"}, {"VGA_PACE=1", "VGA_TRACE=paced.txt"});
    const auto window = window_of(*program, "WINDOW_DEMO");
    ASSERT_TRUE(window) << program->err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the first tick's wait
    const auto asked = std::chrono::steady_clock::now();
    if (close) {
      screen_->ask_to_close(*window);
    } else {
      ::kill(program->pid(), SIGINT);
    }
    EXPECT_EQ(program->wait(), close ? 4 : 130) << program->err();
    const auto took = std::chrono::steady_clock::now() - asked;
    std::cout << (close ? "closed" : "Ctrl+C") << " at VGA_PACE=1: the run ended after "
              << std::chrono::duration<double, std::milli>(took).count() << " ms\n";
    const std::string written = read_file(trace);
    if (close) {
      EXPECT_NE(written, "the old trace\n");
      EXPECT_FALSE(written.empty());
      EXPECT_EQ(written.back(), '\n') << "complete";
    } else {
      EXPECT_EQ(written, "the old trace\n");
    }
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  }
}

// A window manager's (or another client's) size beyond what X and the renderer can hold is set
// back to the largest the window may have, and the run goes on.
TEST_F(WindowTest, AHugeSizeIsClampedAndTheRunGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start_screen());
  ASSERT_NO_FATAL_FAILURE(start_demo());
  ASSERT_NO_FATAL_FAILURE(xdotool({"windowsize", std::to_string(window_), "32767", "32766"}));
  XWindowAttributes attributes{};
  EXPECT_TRUE(eventually(*program_,
                         [&] {
                           return XGetWindowAttributes(screen_->display(), window_, &attributes) !=
                                      0 &&
                                  attributes.width < 32767 && attributes.height < 32766;
                         }))
      << attributes.width << " x " << attributes.height;
  EXPECT_LE(attributes.width, 16384);
  type(window_, {"a", "Return", "Return"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
  EXPECT_EQ(program_->out(), "1E61\n1C0D\n1C0D\n");
}

}  // namespace
