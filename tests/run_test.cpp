// The entry point a program runs through: its exit statuses and what reaches standard output and
// standard error, in order, when both go to the same file.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "support/run_program.hpp"
#include "vga_graphics/platform.hpp"

namespace {

bool started = false;

// Writes a prompt without a line feed, then waits for a keystroke.
void prompt_and_wait() {
  started = true;
  std::cout << "Press a key: ";
  VGA_GRAPHICS::platform::REGISTER_SET registers;
  registers.AX = 0x0000;
  VGA_GRAPHICS::platform::REAL_MODE_INTERRUPT(0x16, registers);
  std::cout << "got one\n";
}

TEST(Run, ExitStatusAndMessagesInOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    int status;
    bool program_started;
    std::string output_starts;  // the output begins with this, then one line of message
    const char* message_names;
  } const cases[] = {
      {"no keystroke left", {{"VGA_DISPLAY", "headless"}}, 3, true, "Press a key: ", "keystroke"},
      {"a bad setting",
       {{"VGA_DISPLAY", "headless"}, {"VGA_ADAPTER", "cga"}},
       2,
       false,
       "",
       "VGA_ADAPTER"},
      {"a trace that cannot be written",
       {{"VGA_DISPLAY", "headless"}, {"VGA_TRACE", "/nonexistent/directory/trace"}},
       2,
       false,
       "",
       "VGA_TRACE"},
      {"a screenshot in a directory that does not exist",
       {{"VGA_DISPLAY", "headless"}, {"VGA_SCREENSHOT", "/nonexistent/directory/shot.png"}},
       2,
       false,
       "",
       "VGA_SCREENSHOT"},
      {"a screenshot path that is a directory",
       {{"VGA_DISPLAY", "headless"}, {"VGA_SCREENSHOT", "/tmp"}},
       2,
       false,
       "",
       "VGA_SCREENSHOT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    started = false;
    const test::Outcome outcome = test::run_program(prompt_and_wait, c.settings);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(started, c.program_started);
    ASSERT_EQ(outcome.output.rfind(c.output_starts, 0), 0u) << outcome.output;
    const std::string message = outcome.output.substr(c.output_starts.size());
    EXPECT_NE(message.find(c.message_names), std::string::npos) << message;
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
  }
}

}  // namespace
