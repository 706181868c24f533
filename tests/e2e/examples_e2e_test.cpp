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
  std::string out;  // standard output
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

    const fs::path out = file("stdout");
    const fs::path err = file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    outcome.out = read_file(out);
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
// width / 640 and height / 480, counted apart from the explorer by the tests' reference, at most
// `limit`.
std::vector<int> expected_picture(const Bounds& b, int limit = 128) {
  const auto re_min = static_cast<float>(b.re_min), re_max = static_cast<float>(b.re_max);
  const auto im_min = static_cast<float>(b.im_min), im_max = static_cast<float>(b.im_max);
  const auto column_step = static_cast<float>((double{re_max} - double{re_min}) / 640);
  const auto row_step = static_cast<float>((double{im_max} - double{im_min}) / 480);
  return test::colours_by_steps(re_min, column_step, im_min, row_step, PICTURE_ROWS, limit);
}

// A view as the explorer keeps it (its README tells the mapping): the centre, the width, the
// height in the first window's shape, the iteration limit.
struct ViewAt {
  double re, im, width;
  int limit = 128;
  double height() const {
    return width / (double{1.2f} - double{-2.2f}) * (double{1.6f} - double{-1.6f});
  }
  Bounds bounds() const {
    return {re - width / 2, re + width / 2, im - height() / 2, im + height() / 2};
  }
  std::string setting() const {
    char text[128];
    std::snprintf(text, sizeof text, "VGA_EXPLORER_VIEW=%.17g,%.17g,%.17g,%d", re, im, width,
                  limit);
    return text;
  }
};

// The colour codes of rows 0-463 of `view` in double precision: pixel (x, y) at (re + (x - 320) *
// width / 640, im + (y - 240) * height / 480), z := ((x * x - y * y) + c.re, (2 * x) * y + c.im),
// none of it fused, until a component passes the float 2.21.
std::vector<int> expected_double_picture(const ViewAt& view) {
  const double box = double{mandelbrot::ESCAPE_LIMIT};
  const double column_step = view.width / 640, row_step = view.height() / 480;
  std::vector<int> colours;
  for (int y = 0; y < PICTURE_ROWS; ++y) {
    const double ci = view.im + (y - 240) * row_step;
    for (int x = 0; x < 640; ++x) {
      const double cr = view.re + (x - 320) * column_step;
      double zr = cr, zi = ci;
      int count = 0;
      while (count < view.limit && std::fabs(zr) <= box && std::fabs(zi) <= box) {
        const double next = (zr * zr - zi * zi) + cr;
        zi = (2 * zr) * zi + ci;
        zr = next;
        ++count;
      }
      colours.push_back(count % 16);
    }
  }
  return colours;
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

bool single_precision_draws(const Bounds& b) {
  const auto re_min = static_cast<float>(b.re_min), re_max = static_cast<float>(b.re_max);
  const auto im_min = static_cast<float>(b.im_min), im_max = static_cast<float>(b.im_max);
  return rises_to(re_min, re_max, static_cast<float>((double{re_max} - double{re_min}) / 640),
                  640) &&
         rises_to(im_min, im_max, static_cast<float>((double{im_max} - double{im_min}) / 480), 480);
}

// Double precision's rule: the column and row steps at least four units in the last place of the
// largest coordinate on their axis.
bool double_precision_draws(const ViewAt& view) {
  const auto distinct = [](double centre, double step, int count) {
    const double largest = std::fabs(centre) + step * (count / 2);
    return step >= 4 * (std::nextafter(largest, 4.0) - largest);
  };
  return distinct(view.re, view.width / 640, 640) && distinct(view.im, view.height() / 480, 480);
}

// The picture of `view` in the precision the explorer draws it in.
std::vector<int> expected_for(const ViewAt& view) {
  if (single_precision_draws(view.bounds())) return expected_picture(view.bounds(), view.limit);
  EXPECT_TRUE(double_precision_draws(view));
  return expected_double_picture(view);
}

// A refused key leaves the picture and says so in light red.
void expect_refused(const pc::Frame& before, const pc::Frame& after) {
  for (const auto& [x, y] : differences(before, after)) {
    ASSERT_GE(y, PICTURE_ROWS) << "a refused key changed pixel (" << x << ", " << y << ")";
  }
  EXPECT_GT(status_pixels(after, 0xFF5555), 100) << "a refused key says so";
}

// From the border of the set, zoomed in by two at every key: single precision while it can step
// through the window, then double precision, at least 40 zooms in all, then one refusal.
TEST_F(ExampleRun, ExplorerZoomsInDoublePrecisionPastSingle) {
  constexpr int KEYS = 46;
  ViewAt view{-0.743643887037151, 0.131825904205330, double{1.2f} - double{-2.2f}};
  std::string script = "VGA_KEYS=";
  for (int k = 0; k < KEYS; ++k) script += "plus ";
  script += "Escape";
  const fs::path directory = shots("zoom");
  const Outcome outcome =
      run(EXPLORER_EXECUTABLE, {script, view.setting(), "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(static_cast<std::size_t>(KEYS + 1), shot.size());
  EXPECT_EQ(0, wrong_pixels(shot[0], expected_picture(view.bounds())));

  int in_single = 0, in_double = 0, refused = 0;
  for (std::size_t k = 1; k < shot.size(); ++k) {
    SCOPED_TRACE("key " + std::to_string(k));
    ViewAt next = view;
    next.width /= 2;
    if (single_precision_draws(next.bounds())) {
      ASSERT_EQ(0, in_double) << "back to single precision";
      ++in_single;
      // The reference takes a second or more a picture here: the last in single precision, and
      // the first, are checked (ExplorerKeysMoveAndZoomTheWindow checks single windows).
      ViewAt after = next;
      after.width /= 2;
      if (in_single == 1 || !single_precision_draws(after.bounds())) {
        EXPECT_EQ(0, wrong_pixels(shot[k], expected_picture(next.bounds())));
      }
    } else if (double_precision_draws(next)) {
      ++in_double;
      EXPECT_EQ(0, wrong_pixels(shot[k], expected_double_picture(next)));
    } else {
      ++refused;
      expect_refused(shot[k - 1], shot[k]);
      continue;  // the view stays
    }
    view = next;
  }
  EXPECT_GE(in_single, 5);
  EXPECT_GE(in_single + in_double, 40);
  EXPECT_GE(refused, 1);
}

TEST_F(ExampleRun, ExplorerRefusesToZoomOutPast1024TimesTheFirstWindow) {
  std::string script = "VGA_KEYS=";
  for (int k = 0; k < 11; ++k) script += "minus ";
  script += "Escape";
  const fs::path directory = shots("out");
  const Outcome outcome =
      run(EXPLORER_EXECUTABLE, {script, "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(12u, shot.size());
  ViewAt view{-0.5, 0, double{1.2f} - double{-2.2f}};
  for (std::size_t k = 1; k <= 10; ++k) {
    SCOPED_TRACE("key " + std::to_string(k));
    view.width *= 2;
    EXPECT_EQ(0, wrong_pixels(shot[k], expected_picture(view.bounds())));
  }
  expect_refused(shot[10], shot[11]);
}

// ] doubles and [ halves the iteration limit, from 128 to 65536, and no further.
TEST_F(ExampleRun, ExplorerIterationLimits) {
  // Where orbits escape slowly, so that every limit shows.
  const ViewAt start{-0.7436438870371, 0.1318259042053, 0.002};
  const fs::path directory = shots("limits");
  const Outcome outcome =
      run(EXPLORER_EXECUTABLE,
          {"VGA_KEYS=bracketright bracketright bracketleft bracketleft bracketleft Escape",
           start.setting(), "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(6u, shot.size());
  const int limits[] = {128, 256, 512, 256, 128};
  for (std::size_t k = 0; k < std::size(limits); ++k) {
    SCOPED_TRACE(limits[k]);
    ViewAt view = start;
    view.limit = limits[k];
    EXPECT_EQ(0, wrong_pixels(shot[k], expected_for(view)));
  }
  EXPECT_GT(differences(shot[0], shot[1]).size(), 1000u) << "256 iterations change nothing";
  expect_refused(shot[4], shot[5]);

  // From the highest limit up.
  ViewAt highest = start;
  highest.limit = 65536;
  const fs::path top = shots("top");
  const Outcome at_top =
      run(EXPLORER_EXECUTABLE,
          {"VGA_KEYS=bracketright Escape", highest.setting(), "VGA_SCREENSHOTS=" + top.string()});
  ASSERT_EQ(0, at_top.status) << at_top.err;
  const std::vector<pc::Frame> top_shot = screenshots_in(top);
  ASSERT_EQ(2u, top_shot.size());
  expect_refused(top_shot[0], top_shot[1]);
}

// F1 and h show the keys over the picture; any key takes them away, and does nothing else.
TEST_F(ExampleRun, ExplorerHelpComesAndGoes) {
  const fs::path directory = shots("help");
  const Outcome outcome = run(EXPLORER_EXECUTABLE, {"VGA_KEYS=h a F1 plus Escape",
                                                    "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(5u, shot.size());
  const Rectangle box{56, 72, 583, 341};  // where the help goes, over the picture
  const auto changed = differences(shot[0], shot[1]);
  EXPECT_GT(changed.size(), 10000u);
  for (const auto& [x, y] : changed) {
    ASSERT_TRUE(box.contains(x, y)) << "the help changed pixel (" << x << ", " << y << ")";
  }
  EXPECT_TRUE(differences(shot[0], shot[2]).empty()) << "a leaves the picture as it was";
  EXPECT_TRUE(differences(shot[1], shot[3]).empty()) << "F1 shows the same help as h";
  EXPECT_TRUE(differences(shot[0], shot[4]).empty()) << "+ takes the help away, nothing more";
}

// c rotates the DAC registers of colours 1-15 one place at once (colour k shows colour k + 1's
// red, green and blue, 15 shows 1's) and steps on at each timer tick while it waits for a key
// (here the next key is always there); the keys keep working; c again puts the colours back.
TEST_F(ExampleRun, ExplorerCyclesTheColoursUntilCAgain) {
  const fs::path directory = shots("cycle");
  const Outcome outcome = run(
      EXPLORER_EXECUTABLE, {"VGA_KEYS=c plus c Escape", "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(4u, shot.size());
  const auto rotated = [](int code) { return code == 0 ? 0 : code % 15 + 1; };
  ViewAt view{-0.5, 0, double{1.2f} - double{-2.2f}};
  const std::vector<int> first = expected_picture(view.bounds());
  view.width /= 2;
  const std::vector<int> zoomed = expected_picture(view.bounds());
  int wrong = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const int x = static_cast<int>(i % 640), y = static_cast<int>(i / 640);
    wrong += at(shot[1], x, y) != rgb_of_colour(rotated(first[i]));
    wrong += at(shot[2], x, y) != rgb_of_colour(rotated(zoomed[i]));
  }
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(0, wrong_pixels(shot[0], first));
  EXPECT_EQ(0, wrong_pixels(shot[3], zoomed));
}

// v writes the view as a setting; run with it, the explorer opens on the same picture.
TEST_F(ExampleRun, ExplorerWritesItsViewAndOpensOnItAgain) {
  const fs::path directory = shots("kept");
  const Outcome outcome = run(
      EXPLORER_EXECUTABLE,
      {"VGA_KEYS=plus Right plus bracketright v Escape", "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(6u, shot.size());
  // The numbers read back exactly as the view the keys lead to.
  const double width = double{1.2f} - double{-2.2f};
  double re = 0, im = 0, kept_width = 0;
  int limit = 0, length = 0;
  ASSERT_EQ(4, std::sscanf(outcome.out.c_str(), "VGA_EXPLORER_VIEW=%lf,%lf,%lf,%d\n%n", &re, &im,
                           &kept_width, &limit, &length))
      << outcome.out;
  EXPECT_EQ(outcome.out.size(), static_cast<std::size_t>(length)) << outcome.out;
  EXPECT_EQ(-0.5 + width / 2 / 4, re);
  EXPECT_EQ(0.0, im);
  EXPECT_EQ(width / 4, kept_width);
  EXPECT_EQ(256, limit);
  EXPECT_EQ(0, wrong_pixels(shot[4], expected_for({re, im, kept_width, 256})));

  const std::string setting = outcome.out.substr(0, outcome.out.size() - 1);
  const fs::path again = shots("again");
  const Outcome opened =
      run(EXPLORER_EXECUTABLE, {"VGA_KEYS=Escape", setting, "VGA_SCREENSHOTS=" + again.string()});
  ASSERT_EQ(0, opened.status) << opened.err;
  const std::vector<pc::Frame> reopened = screenshots_in(again);
  ASSERT_EQ(1u, reopened.size());
  EXPECT_TRUE(differences(shot[4], reopened[0]).empty()) << setting;
}

// The view a click at picture pixel (x, y) leads to, `factor` times as wide (the README's
// mapping: the point of the pixel becomes the centre).
ViewAt clicked(const ViewAt& view, int x, int y, double factor) {
  return {view.re + (x - 320) * (view.width / 640), view.im + (y - 240) * (view.height() / 480),
          view.width * factor, view.limit};
}

// The mouse: a left click zooms in by two around its point, a right click out, a press that
// moves less than three pixels is a click, a drag zooms to its box; without a mouse driver the
// clicks do nothing.
TEST_F(ExampleRun, ExplorerZoomsWhereTheMouseClicksAndBoxes) {
  const ViewAt first{-0.5, 0, double{1.2f} - double{-2.2f}};
  struct Case {
    const char* name;
    std::string keys;
    ViewAt view;  // the picture at Escape
    const char* mouse = "2";
  } const cases[] = {
      {"left click", "click:400,100 Escape", clicked(first, 400, 100, 0.5)},
      {"right click", "click:100,400+right Escape", clicked(first, 100, 400, 2)},
      {"a press that moves two pixels", "mouse:400,100+left mouse:402,98+left mouse:402,98 Escape",
       clicked(first, 400, 100, 0.5)},
      // 200 x 150 pixels around (199.5, 124.5): a quarter of a picture wide (5/16).
      {"a box",
       "mouse:100,50+left mouse:200,120+left mouse:299,199+left mouse:299,199 Escape",
       {first.re + (199.5 - 320) * (first.width / 640),
        first.im + (124.5 - 240) * (first.height() / 480), first.width * 200 / 640}},
      {"a box beyond the picture, at its edge",
       "mouse:600,400+left mouse:700,600+left mouse:700,600 Escape",
       {first.re + (619 - 320) * (first.width / 640),
        first.im + (431.5 - 240) * (first.height() / 480), first.width * 64 / 480}},
      {"no mouse driver", "click:400,100 Escape", first, "none"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path directory = shots("mouse" + std::to_string(n++));
    const Outcome outcome =
        run(EXPLORER_EXECUTABLE, {"VGA_KEYS=" + c.keys, std::string("VGA_MOUSE=") + c.mouse,
                                  "VGA_SCREENSHOTS=" + directory.string()});
    ASSERT_EQ(0, outcome.status) << outcome.err;
    const std::vector<pc::Frame> shot = screenshots_in(directory);
    ASSERT_EQ(1u, shot.size());
    EXPECT_EQ(0, wrong_pixels(shot[0], expected_for(c.view)));
  }
}

// The explorer's runs timed in platform operations.
class ExplorerTiming : public ExampleRun {
 protected:
  // The operations of the first picture, about: the trace's lines up to the first key read.
  std::size_t picture_operations() {
    const Outcome traced =
        run(EXPLORER_EXECUTABLE, {"VGA_KEYS=Escape", "VGA_TRACE=" + file("trace").string()});
    EXPECT_EQ(0, traced.status) << traced.err;
    std::ifstream in(file("trace"));
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
      if (line.rfind("int 16 AX=0000", 0) == 0) return number;
    }
    return 0;
  }
};

// A key that comes while a picture is drawn, with no key waiting as it began, abandons it: the
// screen at that key shows the new picture's top rows over the old one's, and the picture after
// the key starts at once. A key that was waiting does not: the picture is completed first.
TEST_F(ExplorerTiming, ExplorerAbandonsAPictureForAKeyThatComes) {
  // Minus comes halfway through the picture after plus.
  const std::size_t picture = picture_operations();
  ASSERT_GT(picture, 100000u);
  const std::string halfway = std::to_string(picture + picture / 2);
  const fs::path directory = shots("abandoned");
  const Outcome outcome = run(EXPLORER_EXECUTABLE, {"VGA_KEYS=plus minus@" + halfway + " Escape",
                                                    "VGA_SCREENSHOTS=" + directory.string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::vector<pc::Frame> shot = screenshots_in(directory);
  ASSERT_EQ(3u, shot.size());
  ViewAt view{-0.5, 0, double{1.2f} - double{-2.2f}};
  const std::vector<int> first = expected_picture(view.bounds());
  view.width /= 2;
  const std::vector<int> zoomed = expected_picture(view.bounds());
  // The rows the zoomed picture got to, then the first picture's.
  int rows = 0;
  while (rows < PICTURE_ROWS) {
    bool zoomed_row = true;
    for (int x = 0; x < 640 && zoomed_row; ++x) {
      zoomed_row =
          at(shot[1], x, rows) == rgb_of_colour(zoomed[static_cast<std::size_t>(rows * 640 + x)]);
    }
    if (!zoomed_row) break;
    ++rows;
  }
  EXPECT_GT(rows, 10);
  EXPECT_LT(rows, PICTURE_ROWS - 10) << "the picture was not abandoned";
  int wrong = 0;
  for (int y = rows + 1; y < PICTURE_ROWS; ++y) {
    for (int x = 0; x < 640; ++x) {
      wrong += at(shot[1], x, y) != rgb_of_colour(first[static_cast<std::size_t>(y * 640 + x)]);
    }
  }
  EXPECT_EQ(0, wrong) << "below the rows drawn, the first picture";
  EXPECT_EQ(0, wrong_pixels(shot[2], first)) << "minus: the first picture again, whole";
}

// A mouse button pressed while a picture is drawn abandons it too: a press halfway through the
// picture after plus draws fewer pixels in all than one after it, and both end on the right
// click's picture.
TEST_F(ExplorerTiming, ExplorerAbandonsAPictureForAClick) {
  const std::size_t picture = picture_operations();
  ASSERT_GT(picture, 100000u);
  // The pixels written by a run whose right click comes at operation `point`, and its screen at
  // Escape, which comes long after.
  const auto run_clicked_at = [&](std::size_t point, const std::string& name) {
    const std::string at = std::to_string(point);
    const fs::path directory = shots(name);
    const Outcome outcome =
        run(EXPLORER_EXECUTABLE, {"VGA_KEYS=plus mouse:100,100+right@" + at + " mouse:100,100@" +
                                      at + " Escape@" + std::to_string(6 * picture),
                                  "VGA_TRACE=" + file(name + ".trace").string(),
                                  "VGA_SCREENSHOTS=" + directory.string()});
    EXPECT_EQ(0, outcome.status) << outcome.err;
    std::ifstream in(file(name + ".trace"));
    std::string line;
    std::size_t writes = 0;
    while (std::getline(in, line)) writes += line.rfind("write A", 0) == 0;
    const std::vector<pc::Frame> shot = screenshots_in(directory);
    EXPECT_EQ(2u, shot.size());
    return std::pair{writes, shot.empty() ? pc::Frame{} : shot.back()};
  };
  const auto [abandoned, abandoned_screen] = run_clicked_at(picture + picture / 2, "halfway");
  const auto [whole, whole_screen] = run_clicked_at(3 * picture, "after");
  EXPECT_LT(abandoned + 50000, whole);
  ViewAt view{-0.5, 0, (double{1.2f} - double{-2.2f}) / 2};
  EXPECT_EQ(0, wrong_pixels(abandoned_screen, expected_for(clicked(view, 100, 100, 2))));
  EXPECT_TRUE(differences(abandoned_screen, whole_screen).empty());
}

// A bad view is a bad setting: status 2, a line that names it, and nothing run.
TEST_F(ExampleRun, ExplorerRefusesABadView) {
  int n = 0;
  for (const char* value : {"nonsense", "-0.5,0,3.4", "-0.5,0,3.4,100", "-0.5,0,0,128",
                            "-0.5,0,1e10,128", "-1.25,0,1e-15,128"}) {
    SCOPED_TRACE(value);
    const fs::path directory = shots("bad" + std::to_string(n++));
    const Outcome outcome =
        run(EXPLORER_EXECUTABLE, {"VGA_KEYS=Escape", std::string("VGA_EXPLORER_VIEW=") + value,
                                  "VGA_SCREENSHOTS=" + directory.string()});
    EXPECT_EQ(2, outcome.status);
    EXPECT_EQ(0u, outcome.err.find(std::string("VGA_EXPLORER_VIEW='") + value +
                                   "' is not valid; it takes "))
        << outcome.err;
    EXPECT_TRUE(screenshots_in(directory).empty());
    EXPECT_EQ("", outcome.out);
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
