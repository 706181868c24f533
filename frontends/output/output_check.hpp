// The checks made before a run: every file it writes or reads, listed once, checked at once, so
// that a path that can never be written, or two settings that reach the same file, end the run
// before it starts (a bad setting) instead of after it.
//
// check_outputs() follows each path by the rules of path_walk.hpp, as OutputFile does when it
// opens an output later. An output is opened after the check by following its path again, not
// by trusting what the check saw, so a change in between meets the same rules (a link another
// user planted is refused then as at the check) and the file is pinned from the moment it is
// opened.
//
// A front end lists every file it writes or reads as OutputSetting values and checks them all at
// once with check_outputs() before the run starts; then it opens each output with OutputFile
// (output_file.hpp):
//
//   std::vector<OutputSetting> files = {{"VGA_TRACE", trace}, {"VGA_EXPECT_TRACE", expected,
//                                        OutputKind::input},
//                                       {"VGA_SCREENSHOTS", shots, OutputKind::directory,
//                                        "key-", ".png"}};
//   if (auto problem = check_outputs(files)) { report(*problem); return exit_status::bad_setting; }
//   OutputFile trace_file(trace, OutputFile::Mode::replace, OutputFile::Flush::to_system);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace frontend {

enum class OutputKind {
  file,       // one file the run writes (see output_file.hpp for how)
  directory,  // an existing directory the run writes <prefix><4 or more digits><suffix> into
  input,      // a file the run reads: it must not be one of the outputs
};

struct OutputSetting {
  std::string setting;  // the variable's name, for messages ("VGA_TRACE")
  std::filesystem::path path;
  OutputKind kind = OutputKind::file;
  std::string prefix = {};  // OutputKind::directory: the names written there, "key-"
  std::string suffix = {};  //   and ".png"
};

// Checks every entry before the run: that each output can be written as far as can be known
// now (its directory exists, no link loop, no link refused in a sticky directory, not a directory,
// writable by access(2)), that each input exists, that no two entries reach the same file (by
// device and inode after following links; a file still to be made by its directory and name; a
// directory output counts as every name it may write), and that no output reaches the file
// standard output is open on (unless it names that descriptor). A character device (a terminal,
// /dev/null) takes any number of writers. The one-line message (paths escaped) for the first
// problem, naming the setting or both settings; nullopt when there is none.
std::optional<std::string> check_outputs(const std::vector<OutputSetting>& entries);

// Whether `a` and `b` reach the same file: the same device and inode after following links, or,
// where a path does not exist yet, the same directory and name. A character device is never the
// same output (it takes any number of writers).
bool same_output(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace frontend
