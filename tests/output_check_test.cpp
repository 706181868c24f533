// The checks before a run: every output by the file it reaches, two settings that reach the same
// file refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/message.hpp"
#include "output/output_check.hpp"
#include "support/output_directory.hpp"

namespace {

namespace fs = std::filesystem;
using test::OutputFiles;
using test::write_file;

TEST_F(OutputFiles, SameOutput) {
  write_file(file("a"), "a");
  write_file(file("b"), "b");
  fs::create_symlink("a", file("link_to_a"));
  fs::create_hard_link(file("a"), file("hard_a"));
  fs::create_directory(file("sub"));
  fs::create_symlink("../later", file("sub/link_to_later"));
  struct Case {
    fs::path first, second;
    bool same;
  } const cases[] = {
      {file("a"), file("a"), true},
      {file("a"), file("link_to_a"), true},
      {file("a"), file("hard_a"), true},
      {file("a"), file("b"), false},
      {file("later"), file("sub/../later"), true},
      {file("later"), file("sub/link_to_later"), true},
      {file("later"), file("sooner"), false},
      {file("a"), file("later"), false},
      {"/dev/null", "/dev/null", false},  // a character device takes both
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frontend::same_output(c.first, c.second), c.same) << c.first << " " << c.second;
    EXPECT_EQ(frontend::same_output(c.second, c.first), c.same) << c.second << " " << c.first;
  }
}

// Every output checked before the run, by the file each reaches.
TEST_F(OutputFiles, CheckOutputsRefusesWhatCanNeverBeWrittenAndOutputsThatMeet) {
  using frontend::OutputKind;
  using frontend::OutputSetting;
  fs::create_directory(file("shots"));
  write_file(file("existing"), "x");
  fs::create_symlink("loop_b", file("loop_a"));
  fs::create_symlink("loop_a", file("loop_b"));
  fs::create_symlink("missing/x.png", file("dangling"));
  const std::string root = "/proc/self/root";
  const OutputSetting shots{"VGA_SCREENSHOTS", file("shots"), OutputKind::directory, "key-",
                            ".png"};
  // An input named by a descriptor open on a file, for reading or for writing only.
  const int reading = ::open(file("existing").c_str(), O_RDONLY | O_CLOEXEC);
  const int writing = ::open(file("existing").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  ASSERT_GE(writing, 0);
  const std::string read_name = "/proc/self/fd/" + std::to_string(reading);
  const std::string write_name = "/dev/fd/" + std::to_string(writing);
  struct Case {
    const char* name;
    std::vector<OutputSetting> entries;
    const char* message;  // a part of it; nullptr: accepted
  } const cases[] = {
      {"two new files", {{"VGA_TRACE", file("a")}, {"VGA_SCREENSHOT", file("b")}}, nullptr},
      {"a link loop", {{"VGA_SCREENSHOT", file("loop_a")}}, "VGA_SCREENSHOT: cannot write"},
      {"a dangling link into a missing directory",
       {{"VGA_SCREENSHOT", file("dangling")}},
       "No such file or directory"},
      {"a directory", {{"VGA_SCREENSHOT", file("shots")}}, "Is a directory"},
      {"one new file through /proc",
       {{"VGA_TRACE", root + file("same").string()}, {"VGA_SCREENSHOT", file("same")}},
       "VGA_TRACE and VGA_SCREENSHOT name the same file"},
      {"one existing file through /proc",
       {{"VGA_TRACE", root + file("existing").string()}, {"VGA_SCREENSHOT", file("existing")}},
       "VGA_TRACE and VGA_SCREENSHOT name the same file"},
      {"a name the screenshots take",
       {shots, {"VGA_TRACE", file("shots/key-0001.png")}},
       "VGA_SCREENSHOTS and VGA_TRACE name the same file"},
      {"five digits", {{"VGA_TRACE", file("shots/key-12345.png")}, shots}, "name the same file"},
      {"another name in the directory", {shots, {"VGA_TRACE", file("shots/key-001.png")}}, nullptr},
      {"the same name elsewhere", {shots, {"VGA_TRACE", file("key-0001.png")}}, nullptr},
      {"an input that is an output",
       {{"VGA_TRACE", file("existing")}, {"VGA_EXPECT_TRACE", file("existing"), OutputKind::input}},
       "VGA_TRACE and VGA_EXPECT_TRACE name the same file"},
      {"a missing input", {{"VGA_EXPECT_TRACE", file("none"), OutputKind::input}}, "cannot read"},
      {"an input named by a descriptor",
       {{"VGA_EXPECT_TRACE", read_name, OutputKind::input}, {"VGA_TRACE", file("a")}},
       nullptr},
      {"an output read through a descriptor",
       {{"VGA_TRACE", file("existing")}, {"VGA_EXPECT_TRACE", read_name, OutputKind::input}},
       "VGA_TRACE and VGA_EXPECT_TRACE name the same file"},
      {"an input descriptor open for writing only",
       {{"VGA_EXPECT_TRACE", write_name, OutputKind::input}},
       "VGA_EXPECT_TRACE: cannot read"},
      {"a long path, cut in the message",
       {{"VGA_SCREENSHOT",
         file("d").string() + std::string(300, 'd') + "/" + std::string(900, 'n')}},
       "... (1"},
      {"screenshots in a file",
       {{"VGA_SCREENSHOTS", file("existing"), OutputKind::directory, "key-", ".png"}},
       "is not a directory"},
      {"a terminal or /dev/null takes any number",
       {{"VGA_TRACE", "/dev/null"}, {"VGA_SCREENSHOT", "/dev/null"}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto problem = frontend::check_outputs(c.entries);
    if (!c.message) {
      EXPECT_FALSE(problem) << *problem;
      continue;
    }
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(c.message), std::string::npos) << *problem;
    EXPECT_EQ(problem->find('\n'), std::string::npos);
    EXPECT_LE(problem->size(), frontend::MESSAGE_MAX) << *problem;
  }
  EXPECT_FALSE(fs::exists(file("a")) || fs::exists(file("same"))) << "a check writes nothing";
  ::close(reading);
  ::close(writing);
}

}  // namespace
