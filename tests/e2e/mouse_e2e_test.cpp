// The mouse from the outside, headless: mouse_echo run with mouse words among VGA_KEYS, as a user
// scripts it, with VGA_MOUSE's choices, its screenshots, its trace, and its input log replayed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/support/files.hpp"
#include "e2e/support/process.hpp"
#include "e2e/support/temporary_directory.hpp"
#include "png/png.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class MouseRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(directory_.path().empty()); }
  fs::path file(const std::string& name) const { return directory_.path() / name; }

  Outcome run(const std::vector<std::string>& settings) const {
    std::vector<std::string> environment = {"VGA_DISPLAY=headless"};
    environment.insert(environment.end(), settings.begin(), settings.end());
    e2e::Process process({MOUSE_ECHO_EXECUTABLE}, e2e::child_environment(environment),
                         directory_.path());
    const auto status = process.wait();
    if (!status) ADD_FAILURE() << "mouse_echo did not end";
    return {status.value_or(-1), process.out(), process.err()};
  }

 private:
  e2e::TemporaryDirectory directory_{"mouse_e2e"};
};

std::uint32_t at(const pc::Frame& frame, int x, int y) {
  return frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
}

// A click is a press at one INT 33h call and its release at the next; the key after it comes
// once it has been delivered.
TEST_F(MouseRun, ClicksAmongTheKeys) {
  const Outcome outcome = run({"VGA_KEYS=click:100,50 click:200,60+right Enter"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "buttons 2\npress left 100 50\nrelease left 100 50\npress right 200 60\n"
            "release right 200 60\nkey 1C0D\n");
}

// The driver counts a button's presses and releases apart (INT 33h AX=0005h and AX=0006h, each
// since its own last call): a click that comes between the two calls shows its release first and
// its press at the next poll, and a poll can see both of a held button's release and its next
// press. mouse_echo tells them in the turn they must have come. The states are put at points of
// the run found in a trace of it (line N is operation N): around the right button's calls.
TEST_F(MouseRun, PressesAndReleasesAreToldInTurnWhereverTheyFallBetweenPolls) {
  // The operation of the first call for the right button with `function` after operation `after`
  // in a run with `keys`.
  const auto right_call = [this](const std::string& keys, const char* function, int after) {
    EXPECT_EQ(run({"VGA_KEYS=" + keys, "VGA_TRACE=trace.txt"}).status, 0);
    std::ifstream trace(file("trace.txt"));
    const std::string call = std::string("int 33 AX=") + function + " BX=0001 ";
    std::string line;
    for (int n = 1; std::getline(trace, line); ++n) {
      if (n > after && line.rfind(call, 0) == 0) return n;
    }
    ADD_FAILURE() << "no " << call << "after " << after;
    return 0;
  };
  // Appended rather than "@" + std::to_string(n), whose inlined insert GCC 12's -Wrestrict
  // misreads at -O3 (the packager's Release build).
  const auto at = [](int n) { return std::string("@").append(std::to_string(n)); };
  const int press = right_call("Enter", "0005", 0);  // the first poll's GET_MOUSE_PRESS(RIGHT)
  ASSERT_GT(press, 0);
  const std::string end = " Enter" + at(press + 1000);
  const std::string held = "mouse:10,20+right" + at(press);
  const int release = right_call(held + end, "0006", press);  // its GET_MOUSE_RELEASE(RIGHT)
  ASSERT_GT(release, 0);
  const struct {
    const char* what;
    std::string keys;
    const char* out;
  } cases[] = {
      {"a click between the press call and the release call",
       "mouse:200,60+right" + at(press + 1) + " mouse:200,60" + at(press + 1) + end,
       "press right 200 60\nrelease right 200 60\n"},
      {"a click before the press call",
       "mouse:200,60+right" + at(press) + " mouse:200,60" + at(press) + end,
       "press right 200 60\nrelease right 200 60\n"},
      {"held, then a release and a press before one poll",
       held + " mouse:30,40" + at(release + 1) + " mouse:50,60+right" + at(release + 1) +
           " mouse:50,60" + at(press + 1000) + end,
       "press right 10 20\nrelease right 30 40\npress right 50 60\nrelease right 50 60\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run({"VGA_KEYS=" + c.keys});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, std::string("buttons 2\n") + c.out + "key 1C0D\n");
  }
}

TEST_F(MouseRun, TheMouseSettingChoosesTheDriver) {
  struct Case {
    const char* mouse;
    const char* out;
  };
  const Case cases[] = {
      {"VGA_MOUSE=2", "buttons 2\npress left 5 6\nrelease left 5 6\nkey 1C0D\n"},
      {"VGA_MOUSE=3", "buttons 3\npress left 5 6\nrelease left 5 6\nkey 1C0D\n"},
      // No driver: the clicks reach no one; the key after them comes all the same.
      {"VGA_MOUSE=none", "buttons 0\nkey 1C0D\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run({c.mouse, "VGA_KEYS=click:5,6 Enter"});
    EXPECT_EQ(outcome.status, 0) << c.mouse << ": " << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << c.mouse;
  }
  const Outcome bad = run({"VGA_MOUSE=1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("VGA_MOUSE='1' is not valid"), std::string::npos) << bad.err;
}

// The screenshot at the key read shows the mark of the press and the cursor where the pointer
// was last: the arrow's black tip at the hot spot, white inside it.
TEST_F(MouseRun, TheScreenshotShowsTheCursor) {
  const Outcome outcome =
      run({"VGA_KEYS=click:100,50 mouse:300,200 Enter", "VGA_SCREENSHOT=shot.png"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const pc::Frame shot = frontend::read_png(file("shot.png"));
  ASSERT_EQ(shot.width, 640);
  EXPECT_EQ(at(shot, 100, 50), 0x0000AAu) << "the first mark, in blue";
  EXPECT_EQ(at(shot, 300, 200), 0x000000u) << "the arrow's tip";
  EXPECT_EQ(at(shot, 301, 202), 0xFFFFFFu) << "inside the arrow";
  EXPECT_EQ(at(shot, 320, 240), 0x000000u) << "nothing left where the reset put the cursor";
}

TEST_F(MouseRun, TheTraceHasEveryDriverCall) {
  ASSERT_EQ(run({"VGA_KEYS=Enter", "VGA_TRACE=trace.txt"}).status, 0);
  const std::string trace = e2e::read_file(file("trace.txt"));
  EXPECT_NE(trace.find("int 33 AX=0000 BX=0000 CX=0000 DX=0000 BP=0000 ES=0000 -> AX=FFFF "
                       "BX=0002 CX=0000 DX=0000 BP=0000 ES=0000 FLAGS=0000\n"),
            std::string::npos);
  EXPECT_NE(trace.find("int 33 AX=0001 "), std::string::npos);
  EXPECT_NE(trace.find("int 33 AX=0005 "), std::string::npos);
}

// The log holds every state the driver had with its point; replayed, it gives the same run.
TEST_F(MouseRun, ItsLogReplaysTheRun) {
  fs::create_directory(file("scripted"));
  fs::create_directory(file("replayed"));
  const Outcome scripted =
      run({"VGA_KEYS=mouse:10,10 click:100,50 a mouse:30,40+left mouse:35,45 Enter",
           "VGA_KEYS_LOG=log", "VGA_SCREENSHOTS=scripted", "VGA_TRACE=scripted.trace"});
  ASSERT_EQ(scripted.status, 0) << scripted.err;
  std::ifstream in(file("log"));
  std::string log;
  std::getline(in, log);
  EXPECT_EQ(log.rfind("mouse:10,10@", 0), 0u) << log;
  EXPECT_NE(log.find(" mouse:100,50+left@"), std::string::npos) << log;
  EXPECT_NE(log.find(" mouse:30,40+left@"), std::string::npos) << log;

  const Outcome replayed = run({"VGA_KEYS=" + log, "VGA_KEYS_LOG=again", "VGA_SCREENSHOTS=replayed",
                                "VGA_TRACE=replayed.trace"});
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, scripted.out);
  EXPECT_TRUE(e2e::files_in(file("scripted")) == e2e::files_in(file("replayed")));
  EXPECT_TRUE(e2e::read_file(file("scripted.trace")) == e2e::read_file(file("replayed.trace")));
  EXPECT_EQ(e2e::read_file(file("again")), log + "\n");
}

// Headless, a program that polls the mouse after the script's last input is stopped.
TEST_F(MouseRun, PollingWithNothingLeftEnds) {
  const Outcome outcome = run({"VGA_KEYS=click:1,1"});
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  EXPECT_EQ(outcome.out, "buttons 2\npress left 1 1\nrelease left 1 1\n");
  EXPECT_NE(outcome.err.find("VGA_KEYS has"), std::string::npos) << outcome.err;
}

}  // namespace
