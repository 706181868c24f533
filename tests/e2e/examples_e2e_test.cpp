// The example programs, run headless with scripted keys as a user would, checked through the
// screenshots VGA_SCREENSHOTS leaves at every keystroke read; and the explorer's window arithmetic.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/files.hpp"
#include "explorer/view.hpp"
#include "mandelbrot/mandelbrot.hpp"
#include "pc/pc.hpp"
#include "png/png.hpp"
#include "support/colours.hpp"
#include "support/mandelbrot_reference.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::read_file;

struct Outcome {
  int status = -1;
  std::string err;  // standard error
};

// A directory of its own for each test, removed afterwards; programs run headless in it.
class ExampleRun : public ::testing::Test {
 protected:
  ExampleRun() {
    std::string pattern = (fs::temp_directory_path() / "examples_e2e.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a directory";
    directory_ = pattern;
  }
  ~ExampleRun() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  fs::path file(const std::string& name) const { return directory_ / name; }

  // A fresh directory for the screenshots of one run.
  fs::path shots(const std::string& name) const {
    fs::create_directory(file(name));
    return file(name);
  }

  // Runs `program` headless with exactly `settings` (NAME=value) in its environment.
  Outcome run(const char* program_path, std::vector<std::string> settings) const {
    settings.insert(settings.begin(), "VGA_DISPLAY=headless");
    std::vector<char*> environment;
    for (std::string& setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    std::string program = program_path;
    char* arguments[] = {program.data(), nullptr};

    const fs::path err = file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome outcome;
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      ADD_FAILURE() << "cannot run " << program;
      return outcome;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.err = read_file(err);
    return outcome;
  }

 private:
  fs::path directory_;
};

// key-0001.png, key-0002.png, ... as they are in `directory`, in order; stops at the first gap.
std::vector<pc::Frame> screenshots_in(const fs::path& directory) {
  std::vector<pc::Frame> frames;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "key-%04d.png", n);
    if (!fs::exists(directory / name)) break;
    frames.push_back(frontend::read_png(directory / name));
  }
  return frames;
}

std::uint32_t at(const pc::Frame& frame, int x, int y) {
  return frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
}

using test::rgb_of_colour;

// The colour code whose RGB `rgb` is; -1 for none.
int code_of(std::uint32_t rgb) {
  for (int code = 0; code < 16; ++code)
    if (rgb_of_colour(code) == rgb) return code;
  return -1;
}

struct Rectangle {
  int x1, y1, x2, y2;  // inclusive
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The pixels where two frames differ, up to a bound.
std::vector<std::array<int, 2>> differences(const pc::Frame& a, const pc::Frame& b) {
  std::vector<std::array<int, 2>> found;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (at(a, x, y) != at(b, x, y)) found.push_back({x, y});
  return found;
}

// ---- vga_demo -----------------------------------------------------------------------------------

// The tour with the sprite moved right, right, down, left, left and up: back where it started.
const char* const DEMO_KEYS =
    "VGA_KEYS=space space space space Right Right Down Left Left Up Escape";
constexpr int SPRITE = 32;  // the sprite's width and height

Rectangle sprite_at(int x, int y) { return {x, y, x + SPRITE - 1, y + SPRITE - 1}; }

TEST_F(ExampleRun, DemoTourRunsToTheEndAndShowsEachFamily) {
  const fs::path directory = shots("demo");
  const Outcome outcome =
      run(DEMO_EXECUTABLE, {DEMO_KEYS, "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(11u, shot.size()) << "one screenshot per keystroke read";
  for (const pc::Frame& frame : shot) {
    ASSERT_EQ(640, frame.width);
    ASSERT_EQ(480, frame.height);
  }

  // The first screen: lines, boxes, circles and text in at least eight colours.
  std::set<std::uint32_t> colours(shot[0].pixels.begin(), shot[0].pixels.end());
  EXPECT_GE(colours.size(), 8u);
  for (const std::uint32_t rgb : colours) EXPECT_NE(-1, code_of(rgb)) << std::hex << rgb;

  // The bars: colour c at x = 40c to 40c + 39, in the library's palette; then SET_PALETTE with
  // colours 1-15 reversed shows bar c in bar 16 - c's colour.
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE("bar " + std::to_string(c));
    EXPECT_EQ(rgb_of_colour(c), at(shot[1], 40 * c + 20, 200));
    EXPECT_EQ(rgb_of_colour(c == 0 ? 0 : 16 - c), at(shot[2], 40 * c + 20, 200));
  }

  // Colour cycling ends twice round, with every DAC register as it was: the bars as before.
  for (int y = 40; y < 400; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(at(shot[1], x, y), at(shot[3], x, y)) << x << "," << y;

  // The sprite: XORed over the picture at (304, 208), then moved 16 pixels a key. A move changes
  // only the pixels under the old and the new place; moving back restores the picture exactly.
  const Rectangle places[] = {sprite_at(304, 208), sprite_at(320, 208), sprite_at(336, 208),
                              sprite_at(336, 224), sprite_at(320, 224), sprite_at(304, 224),
                              sprite_at(304, 208)};
  for (int move = 0; move < 6; ++move) {
    SCOPED_TRACE("move " + std::to_string(move + 1));
    const auto changed = differences(shot[4 + move], shot[5 + move]);
    EXPECT_FALSE(changed.empty());
    for (const auto& [x, y] : changed) {
      ASSERT_TRUE(places[move].contains(x, y) || places[move + 1].contains(x, y))
          << "pixel (" << x << ", " << y << ") changed";
    }
  }
  EXPECT_TRUE(differences(shot[4], shot[10]).empty()) << "the sprite's round trip leaves a trace";

  // XOR: where the sprite's yellow outline lies over the picture, the screen shows the picture's
  // colour XOR yellow. Its rightmost point (29, 15) at (333, 223) lies inside the black face once
  // the sprite has moved 16 pixels right, so the next screenshot shows the picture there.
  const int picture = code_of(at(shot[5], 333, 223));
  ASSERT_NE(-1, picture);
  EXPECT_EQ(rgb_of_colour(picture ^ 14), at(shot[4], 333, 223));
}

TEST_F(ExampleRun, DemoEndsAtEscapeOnEveryScreen) {
  struct Case {
    const char* keys;
    int status;
    std::size_t screenshots;
  } const cases[] = {
      {"VGA_KEYS=Escape", 0, 1},
      {"VGA_KEYS=space Escape", 0, 2},
      {"VGA_KEYS=space space Escape", 0, 3},
      {"VGA_KEYS=space space space Escape", 0, 4},
      {"VGA_KEYS=space space space space Escape", 0, 5},
      {"VGA_KEYS=space space a Escape", 0, 4},  // any other key goes on
      {"VGA_KEYS=space", 3, 2},                 // headless, out of keys
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const fs::path directory = shots("run" + std::to_string(n++));
    const Outcome outcome = run(DEMO_EXECUTABLE, {c.keys, "VGA_SCREENSHOTS=" + directory.string()});
    EXPECT_EQ(c.status, outcome.status) << outcome.err;
    EXPECT_EQ(c.screenshots, screenshots_in(directory).size());
  }
}

TEST_F(ExampleRun, ScreenshotsNeedAnExistingDirectory) {
  std::ofstream(file("plain-file")) << "not a directory";
  for (const fs::path& path : {file("missing"), file("plain-file")}) {
    SCOPED_TRACE(path.string());
    const Outcome outcome =
        run(DEMO_EXECUTABLE, {"VGA_KEYS=Escape", "VGA_SCREENSHOTS=" + path.string()});
    EXPECT_EQ(2, outcome.status);
    EXPECT_NE(std::string::npos, outcome.err.find("VGA_SCREENSHOTS")) << outcome.err;
  }
  EXPECT_EQ("not a directory", read_file(file("plain-file")));
}

// ---- mandelbrot_explorer ------------------------------------------------------------------------

constexpr int PICTURE_ROWS = 464;

// A window's bounds in double precision, moved and zoomed as the keys describe.
struct Bounds {
  double re_min, re_max, im_min, im_max;
};

Bounds first_bounds() { return {-2.2f, 1.2f, -1.6f, 1.6f}; }

// The colour codes of rows 0-463 of the window `b` rounded to single precision: steps of its
// width / 640 and height / 480, counted apart from the explorer by the tests' reference.
std::vector<int> expected_picture(const Bounds& b) {
  const auto re_min = static_cast<float>(b.re_min), re_max = static_cast<float>(b.re_max);
  const auto im_min = static_cast<float>(b.im_min), im_max = static_cast<float>(b.im_max);
  const auto column_step = static_cast<float>((double{re_max} - double{re_min}) / 640);
  const auto row_step = static_cast<float>((double{im_max} - double{im_min}) / 480);
  return test::colours_by_steps(re_min, column_step, im_min, row_step, PICTURE_ROWS);
}

// Counts the picture's pixels (rows 0-463) that differ from `expected`.
int wrong_pixels(const pc::Frame& frame, const std::vector<int>& expected) {
  int wrong = 0;
  for (int y = 0; y < PICTURE_ROWS; ++y)
    for (int x = 0; x < 640; ++x)
      wrong += at(frame, x, y) != rgb_of_colour(expected[static_cast<std::size_t>(y * 640 + x)]);
  return wrong;
}

// The number of pixels of rows 464-479 in `rgb`.
int status_pixels(const pc::Frame& frame, std::uint32_t rgb) {
  int count = 0;
  for (int y = PICTURE_ROWS; y < 480; ++y)
    for (int x = 0; x < 640; ++x) count += at(frame, x, y) == rgb;
  return count;
}

TEST_F(ExampleRun, ExplorerOpensOnTheViewersPicture) {
  const Outcome viewer = run(MANDELBROT_EXECUTABLE,
                             {"VGA_KEYS=Enter", "VGA_SCREENSHOT=" + file("viewer.png").string()});
  ASSERT_EQ(0, viewer.status) << viewer.err;
  const fs::path directory = shots("explorer");
  const Outcome outcome =
      run(EXPLORER_EXECUTABLE, {"VGA_KEYS=Escape", "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(1u, shot.size());
  const pc::Frame picture = frontend::read_png(file("viewer.png"));
  for (int y = 0; y < PICTURE_ROWS; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(at(picture, x, y), at(shot[0], x, y)) << x << "," << y;
  EXPECT_GT(status_pixels(shot[0], 0xFFFFFF), 100) << "the window's bounds are shown";
}

TEST_F(ExampleRun, ExplorerKeysMoveAndZoomTheWindow) {
  // Each key and the window it leads to, from the bounds before it.
  using Step = Bounds (*)(Bounds);
  static constexpr auto quarter_width = [](Bounds b) { return (b.re_max - b.re_min) / 4; };
  static constexpr auto quarter_height = [](Bounds b) { return (b.im_max - b.im_min) / 4; };
  struct Key {
    const char* name;
    Step step;
  } const keys[] = {
      {"Right",
       [](Bounds b) {
         const double q = quarter_width(b);
         return Bounds{b.re_min + q, b.re_max + q, b.im_min, b.im_max};
       }},
      {"Down",
       [](Bounds b) {
         const double q = quarter_height(b);
         return Bounds{b.re_min, b.re_max, b.im_min + q, b.im_max + q};
       }},
      {"KP_Add",
       [](Bounds b) {
         const double w = quarter_width(b), h = quarter_height(b);
         return Bounds{b.re_min + w, b.re_max - w, b.im_min + h, b.im_max - h};
       }},
      {"Page_Up",
       [](Bounds b) {
         const double w = quarter_width(b), h = quarter_height(b);
         return Bounds{b.re_min + w, b.re_max - w, b.im_min + h, b.im_max - h};
       }},
      {"Left",
       [](Bounds b) {
         const double q = quarter_width(b);
         return Bounds{b.re_min - q, b.re_max - q, b.im_min, b.im_max};
       }},
      {"Up",
       [](Bounds b) {
         const double q = quarter_height(b);
         return Bounds{b.re_min, b.re_max, b.im_min - q, b.im_max - q};
       }},
      {"Page_Down",
       [](Bounds b) {
         const double w = 2 * quarter_width(b), h = 2 * quarter_height(b);
         return Bounds{b.re_min - w, b.re_max + w, b.im_min - h, b.im_max + h};
       }},
      {"minus",
       [](Bounds b) {
         const double w = 2 * quarter_width(b), h = 2 * quarter_height(b);
         return Bounds{b.re_min - w, b.re_max + w, b.im_min - h, b.im_max + h};
       }},
      {"Home", [](Bounds) { return first_bounds(); }},
  };
  std::string script = "VGA_KEYS=";
  for (const Key& key : keys) script += std::string(key.name) + " ";
  script += "Escape";
  const fs::path directory = shots("explorer");
  const Outcome outcome =
      run(EXPLORER_EXECUTABLE, {script, "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(std::size(keys) + 1, shot.size());

  Bounds bounds = first_bounds();
  EXPECT_EQ(0, wrong_pixels(shot[0], expected_picture(bounds)));
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    SCOPED_TRACE(std::string("after ") + keys[k].name);
    bounds = keys[k].step(bounds);
    EXPECT_EQ(0, wrong_pixels(shot[k + 1], expected_picture(bounds)));
    EXPECT_GT(status_pixels(shot[k + 1], 0xFFFFFF), 100) << "the window's bounds are shown";
  }
}

// Whether the repeated additions of `step` from `low` rise strictly at every one of `count`
// coordinates and end within one step of high - step.
bool rises_to(float low, float high, float step, int count) {
  float coordinate = low;
  for (int k = 1; k < count; ++k) {
    if (!(coordinate + step > coordinate)) return false;
    coordinate += step;
  }
  return std::fabs(double{coordinate} - (double{high} - double{step})) <= double{step};
}

TEST_F(ExampleRun, ExplorerRefusesWindowsItCannotDraw) {
  struct Case {
    const char* zoom_key;
    int keys;  // more than the explorer accepts
  } const cases[] = {{"plus", 14}, {"minus", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom_key);
    std::string script = "VGA_KEYS=";
    for (int k = 0; k < c.keys; ++k) script += std::string(c.zoom_key) + " ";
    script += "Escape";
    const fs::path directory = shots(c.zoom_key);
    const Outcome outcome =
        run(EXPLORER_EXECUTABLE, {script, "VGA_SCREENSHOTS=" + directory.string()});
    ASSERT_EQ(0, outcome.status) << outcome.err;
    const std::vector<pc::Frame> shot = screenshots_in(directory);
    ASSERT_EQ(static_cast<std::size_t>(c.keys + 1), shot.size());

    // Follow the keys: zoom by two around the first window's centre while the window stays
    // drawable (or, zooming out, no more than 1 024 times the first); a refused key leaves the
    // picture and says so in light red.
    const double re_centre = (double{-2.2f} + double{1.2f}) / 2;
    const double width = double{1.2f} - double{-2.2f}, height = double{1.6f} - double{-1.6f};
    double scale = 1;
    int accepted = 0, refused = 0;
    for (int k = 1; k <= c.keys; ++k) {
      SCOPED_TRACE("key " + std::to_string(k));
      const double next = std::string(c.zoom_key) == "plus" ? scale / 2 : scale * 2;
      const Bounds b{re_centre - width * next / 2, re_centre + width * next / 2, -height * next / 2,
                     height * next / 2};
      const auto re_min = static_cast<float>(b.re_min), re_max = static_cast<float>(b.re_max);
      const auto im_min = static_cast<float>(b.im_min), im_max = static_cast<float>(b.im_max);
      const bool possible =
          next <= 1024 &&
          rises_to(re_min, re_max, static_cast<float>((double{re_max} - double{re_min}) / 640),
                   640) &&
          rises_to(im_min, im_max, static_cast<float>((double{im_max} - double{im_min}) / 480),
                   480);
      if (possible) {
        scale = next;
        ++accepted;
        EXPECT_EQ(0, wrong_pixels(shot[static_cast<std::size_t>(k)], expected_picture(b)));
      } else {
        ++refused;
        for (const auto& [x, y] : differences(shot[static_cast<std::size_t>(k - 1)],
                                              shot[static_cast<std::size_t>(k)])) {
          ASSERT_GE(y, PICTURE_ROWS) << "a refused key changed pixel (" << x << ", " << y << ")";
        }
        EXPECT_GT(status_pixels(shot[static_cast<std::size_t>(k)], 0xFF5555), 100)
            << "a refused key says so";
        break;
      }
    }
    EXPECT_GT(accepted, 5);
    EXPECT_EQ(1, refused);
  }
}

// ---- The explorer's window arithmetic -----------------------------------------------------------

TEST(ExplorerView, FirstWindowHasTheViewersBoundsAndSteps) {
  EXPECT_EQ(explorer::FIRST_WINDOW, explorer::window_of(explorer::first_view()));
  const explorer::Steps steps = explorer::steps_of(explorer::FIRST_WINDOW);
  const mandelbrot::Steps viewer = mandelbrot::window_steps(-2.2f, 1.2f, -1.6f, 1.6f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(viewer.column),
            std::bit_cast<std::uint32_t>(steps.column));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(viewer.row), std::bit_cast<std::uint32_t>(steps.row));
  EXPECT_TRUE(explorer::drawable(explorer::FIRST_WINDOW));
}

TEST(ExplorerView, MovesAndZoomsUndoEachOther) {
  using explorer::Move;
  const std::pair<Move, Move> pairs[] = {
      {Move::left, Move::right}, {Move::up, Move::down}, {Move::zoom_in, Move::zoom_out}};
  explorer::View view =
      explorer::moved(explorer::moved(explorer::first_view(), Move::zoom_in), Move::right);
  for (const auto& [there, back] : pairs) {
    EXPECT_EQ(view, explorer::moved(explorer::moved(view, there), back));
    EXPECT_EQ(view, explorer::moved(explorer::moved(view, back), there));
  }
  EXPECT_EQ(explorer::first_view(), explorer::moved(view, Move::home));
}

TEST(ExplorerView, WindowsSinglePrecisionCannotStepThroughAreNotDrawable) {
  struct Case {
    const char* name;
    explorer::Window window;
  } const cases[] = {
      {"no width", {1.0f, 1.0f, -1.0f, 1.0f}},
      {"no height", {-1.0f, 1.0f, 0.5f, 0.5f}},
      {"reversed", {1.0f, -1.0f, -1.0f, 1.0f}},
      // 640 columns over 64 floats: steps below half a unit in the last place add nothing.
      {"64 floats wide", {1.0f, std::nextafter(1.0f, 2.0f) + 63 * 0x1p-23f, -1.0f, 1.0f}},
      // Steps of 1.5 units in the last place: each addition rounds, and 639 of them drift by more
      // than a step from the window's right edge.
      {"drifting steps", {1.0f, 1.0f + 960 * 0x1p-23f, -1.0f, 1.0f}},
  };
  for (const Case& c : cases) EXPECT_FALSE(explorer::drawable(c.window)) << c.name;
}

}  // namespace
