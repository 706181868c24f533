// The built viewer's outputs under conditions a user's system can make: full devices and disks,
// read-only file systems, files too large, closed pipes, signals in the middle of a write, and
// settings that cannot go together. Nothing the user had is lost, and nothing that failed ends
// with status 0.
//
// Where they may, the tests make their conditions in private: a device node of their own (as
// root), a small tmpfs and a read-only bind mount in a mount namespace of their own (unshare -m,
// or unshare -Urm in a user namespace). Besides, they use what any user may: /dev/full (which a
// user cannot remove), a read-only directory, the file size limit.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/support/files.hpp"
#include "support/capabilities.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::read_file;
using Clock = std::chrono::steady_clock;

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

namespace capabilities = test::capabilities;

bool root() { return ::geteuid() == 0; }

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

// How to start a run.
struct Launch {
  Launch(std::vector<std::string> given = {}) : settings(std::move(given)) {}  // NOLINT: implicit

  std::vector<std::string> settings;  // NAME=value; VGA_DISPLAY=headless comes first
  std::string program = MANDELBROT_EXECUTABLE;
  int out = -1;                            // standard output: this descriptor, or a file
  rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE
  std::string shell;          // run as `sh -c shell` with mounts of its own, "$@" the program
  std::string directory;      // the run's working directory; empty: the test's
  std::optional<uid_t> user;  // run as this user and group (setpriv), without others
};

class Outputs : public ::testing::Test {
 protected:
  Outputs() {
    std::string pattern = (fs::temp_directory_path() / "outputs_e2e.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a directory";
    directory_ = pattern;
    fs::create_directory(file("work"));
  }
  ~Outputs() override {
    std::error_code ignored;
    fs::permissions(file("work"), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(directory_, ignored);
  }

  // Paths in the test's directory; the runs' own files go under work/.
  fs::path file(const std::string& name) const { return directory_ / name; }
  fs::path work(const std::string& name) const { return directory_ / "work" / name; }

  std::set<std::string> work_names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(file("work"))) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  // A device node that fails every write as /dev/full does (see the banner).
  fs::path full_device() const {
    if (root()) {
      const fs::path node = file("full");
      if (fs::exists(node) || ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        return node;
      }
    }
    return "/dev/full";
  }

  pid_t start(const Launch& launch) const {
    std::vector<std::string> environment = {"VGA_DISPLAY=headless"};
    environment.insert(environment.end(), launch.settings.begin(), launch.settings.end());
    std::vector<std::string> arguments;
    if (launch.user) {
      const std::string id = std::to_string(*launch.user);
      arguments = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    }
    if (!launch.shell.empty()) {
      for (const std::string& word : capabilities::private_mounts_command().words)
        arguments.push_back(word);
      arguments.insert(arguments.end(), {"/bin/sh", "-c"});
      arguments.push_back(launch.shell);
      arguments.push_back("sh");
    }
    arguments.push_back(launch.program);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;

    // The child: its descriptors, its limit, then the program.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = launch.out >= 0
                        ? launch.out
                        : ::open(file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    const rlimit limit{launch.file_size_limit, launch.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // As a shell leaves them: the program itself makes a write past the limit fail (SIGXFSZ).
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
      std::signal(signal, SIG_DFL);
    if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) ::_exit(125);
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& setting : environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(126);
  }

  Outcome finish(pid_t pid) const {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = read_file(file("stdout"));
    outcome.err = read_file(file("stderr"));
    return outcome;
  }

  Outcome run(const Launch& launch) const { return finish(start(launch)); }

  fs::path directory_;
};

// One line on standard error that names `setting`, the path and the reason.
void expect_message(const Outcome& outcome, const std::string& setting, const std::string& path,
                    const char* reason) {
  const auto at = outcome.err.find(setting + ": cannot write '" + path + "': " + reason + "\n");
  EXPECT_NE(at, std::string::npos) << outcome.err;
}

// ---- Writes that fail ---------------------------------------------------------------------------

TEST_F(Outputs, AFullDeviceIsReportedAndKept) {
  const std::string full = full_device().string();
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    int status;
    const char* setting;
  } const cases[] = {
      {"the screenshot", {"VGA_KEYS=Enter", "VGA_SCREENSHOT=" + full}, 5, "VGA_SCREENSHOT"},
      {"the trace", {"VGA_KEYS=Enter", "VGA_TRACE=" + full}, 5, "VGA_TRACE"},
      // Another ending keeps its status; the line is written all the same.
      {"the screenshot, then no keystroke left", {"VGA_SCREENSHOT=" + full}, 3, "VGA_SCREENSHOT"},
      {"the trace of an unhandled error",
       {"VGA_KEYS=Enter", "VGA_TRANSFER_BUFFER=16", "VGA_TRACE=" + full},
       1,
       "VGA_TRACE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run({c.settings});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    expect_message(outcome, c.setting, full, std::strerror(ENOSPC));
    EXPECT_TRUE(fs::is_character_file(full));
  }
}

// The file size limit (ulimit -f, SIGXFSZ at its default as a shell leaves it) fails a write past
// it as a full disk does, with any user: never the end of the process.
TEST_F(Outputs, AFailedRewriteKeepsTheOldFile) {
  struct Case {
    const char* name;
    const char* setting;
    rlim_t limit;
  } const cases[] = {
      {"the screenshot", "VGA_SCREENSHOT", 16384},  // the picture is about 35 KB
      {"the trace", "VGA_TRACE", 4 << 20},          // the trace about 38 MB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(work("old"), "the user's file");
    Launch launch{{"VGA_KEYS=Enter", std::string(c.setting) + "=" + work("old").string()}};
    launch.file_size_limit = c.limit;
    const Outcome outcome = run(launch);
    EXPECT_EQ(outcome.status, 5) << outcome.err;
    expect_message(outcome, c.setting, work("old").string(), std::strerror(EFBIG));
    EXPECT_EQ(read_file(work("old")), "the user's file");
    EXPECT_EQ(work_names(), std::set<std::string>{"old"});
  }
}

TEST_F(Outputs, AFullDiskKeepsTheOldFile) {
  const auto& mounts = capabilities::private_mounts_command();
  if (mounts.words.empty()) GTEST_SKIP() << "no private tmpfs: " << mounts.missing;
  // A 1 MB tmpfs over work/, in a mount namespace of the run's own; what it held afterwards is
  // copied out before the namespace goes.
  const std::string disk = work("").string(), results = file("").string();
  for (const char* setting : {"VGA_TRACE", "VGA_SCREENSHOT"}) {
    SCOPED_TRACE(setting);
    Launch launch{{"VGA_KEYS=Enter", std::string(setting) + "=" + disk + "out"}};
    launch.shell = "mount -t tmpfs -o size=1m tmpfs " + disk + " && echo old > " + disk +
                   "out && head -c 1040000 /dev/zero > " + disk + "filler; \"$@\"; s=$?; cat " +
                   disk + "out > " + results + "after; ls -A " + disk + " > " + results +
                   "names; exit $s";
    const Outcome outcome = run(launch);
    EXPECT_EQ(outcome.status, 5) << outcome.err;
    expect_message(outcome, setting, disk + "out", std::strerror(ENOSPC));
    EXPECT_EQ(read_file(file("after")), "old\n");
    EXPECT_EQ(read_file(file("names")), "filler\nout\n");
  }
}

TEST_F(Outputs, AReadOnlyPlace) {
  // Permission bits stop a runner without root; a read-only file system stops root too (a bind
  // mount where the runner may mount privately).
  struct Place {
    const char* name;
    std::string shell;
    std::string reason;
  };
  std::vector<Place> places;
  if (capabilities::permissions_stop_this_process()) {
    places.push_back({"a directory of mode 0555", "", std::strerror(EACCES)});
  }
  const auto& mounts = capabilities::private_mounts_command();
  if (!mounts.words.empty()) {
    places.push_back(
        {"a read-only bind mount",
         "mount --bind -o ro " + work("").string() + " " + work("").string() + " && exec \"$@\"",
         std::strerror(EROFS)});
  }
  if (places.empty()) {
    GTEST_SKIP() << "no read-only place: permission bits do not stop this runner, and no private "
                    "mounts: "
                 << mounts.missing;
  }
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    write_file(work("old"), "kept");
    if (place.shell.empty()) fs::permissions(work(""), static_cast<fs::perms>(0555));

    // Both are checked before the program starts: a bad setting.
    Launch shot{{"VGA_KEYS=Enter", "VGA_SCREENSHOT=" + work("old").string()}};
    shot.shell = place.shell;
    Outcome outcome = run(shot);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    expect_message(outcome, "VGA_SCREENSHOT", work("old").string(), place.reason.c_str());

    Launch trace{{"VGA_KEYS=Enter", "VGA_TRACE=" + work("old").string()}};
    trace.shell = place.shell;
    outcome = run(trace);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    expect_message(outcome, "VGA_TRACE", work("old").string(), place.reason.c_str());
    EXPECT_EQ(read_file(work("old")), "kept");
    EXPECT_EQ(work_names(), std::set<std::string>{"old"});
    fs::permissions(work(""), fs::perms::owner_all, fs::perm_options::add);
  }
}

TEST_F(Outputs, StandardOutputThatCannotBeWritten) {
  const int full = ::open(full_device().c_str(), O_WRONLY);
  ASSERT_GE(full, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);  // nobody reads
  struct Case {
    const char* name;
    int out;
    std::vector<std::string> settings;
    int status;
    const char* reason;
  } const cases[] = {
      {"Couldn't switch to VGA mode into a full device",
       full,
       {"VGA_ADAPTER=ega"},
       5,
       std::strerror(ENOSPC)},
      {"Couldn't switch to VGA mode into a closed pipe",
       pipe_ends[1],
       {"VGA_ADAPTER=ega"},
       5,
       std::strerror(EPIPE)},
      {"the raised line into a full device",
       full,
       {"VGA_KEYS=Enter", "VGA_TRANSFER_BUFFER=16"},
       1,
       std::strerror(ENOSPC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch{c.settings};
    launch.out = c.out;
    const Outcome outcome = run(launch);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(std::string("standard output: cannot write: ") + c.reason + "\n"),
              std::string::npos)
        << outcome.err;
  }
  ::close(full);
  ::close(pipe_ends[1]);
}

// ---- Streams ------------------------------------------------------------------------------------

TEST_F(Outputs, TheTraceToStandardOutput) {
  const Outcome outcome = run({{"VGA_KEYS=Enter", "VGA_TRACE=/dev/stdout"}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out.rfind("int 10 AX=0F00 ", 0), 0u);
  EXPECT_GT(outcome.out.size(), 30u << 20);
  EXPECT_EQ(outcome.out.back(), '\n');
}

// ---- Signals ------------------------------------------------------------------------------------

// Many runs, each ended by a signal at a random moment around the screenshot's write: each leaves
// either nothing or the complete picture, never a part of it or a temporary file. The moments
// follow the shortest whole run seen so far, so that a first run slowed by a loaded machine does
// not put every signal after the end.
TEST_F(Outputs, ASignalMidWriteLeavesNoPartialFile) {
  Launch whole{{"VGA_KEYS=Enter", "VGA_SCREENSHOT=" + file("whole.png").string()}};
  const Clock::time_point begun = Clock::now();
  ASSERT_EQ(run(whole).status, 0);
  Clock::duration length = Clock::now() - begun;
  const std::string picture = read_file(file("whole.png"));
  ASSERT_GT(picture.size(), 1000u);

  std::mt19937 random(20261222);
  std::uniform_real_distribution<double> moment(0.6, 1.1);  // the write is near the end
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int interrupted = 0, completed = 0;
  for (int i = 0; i < 36; ++i) {
    const int signal = signals[i % 3];
    fs::remove(work("shot.png"));
    const Clock::time_point started = Clock::now();
    const pid_t pid = start({{"VGA_KEYS=Enter", "VGA_SCREENSHOT=" + work("shot.png").string()}});
    std::this_thread::sleep_for(
        std::chrono::duration_cast<Clock::duration>(length * moment(random)));
    ::kill(pid, signal);
    const Outcome outcome = finish(pid);
    SCOPED_TRACE("run " + std::to_string(i) + ", status " + std::to_string(outcome.status));
    if (outcome.status == 0) {
      ++completed;
      length = std::min(length, Clock::now() - started);
    } else {
      EXPECT_EQ(outcome.status, 128 + signal) << outcome.err;
      ++interrupted;
    }
    const std::set<std::string> names = work_names();
    if (names.empty()) continue;
    EXPECT_EQ(names, std::set<std::string>{"shot.png"});
    EXPECT_TRUE(read_file(work("shot.png")) == picture) << "a partial picture";
  }
  EXPECT_GT(interrupted, 0) << "no run was interrupted";
  std::cout << interrupted << " runs interrupted, " << completed << " completed\n";
}

TEST_F(Outputs, ASignalDuringTheTraceKeepsTheOldTrace) {
  write_file(work("trace"), "the old trace\n");
  // Paced to take seconds, so that the signal lands while the trace is written: one after the
  // complete trace is in place would end the run with the new trace.
  const pid_t pid =
      start({{"VGA_KEYS=Enter", "VGA_PACE=300000", "VGA_TRACE=" + work("trace").string()}});
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(pid, SIGTERM);
  const Outcome outcome = finish(pid);
  if (outcome.status == 0) GTEST_SKIP() << "the run ended before the signal";
  EXPECT_EQ(outcome.status, 128 + SIGTERM);
  EXPECT_EQ(read_file(work("trace")), "the old trace\n");
  EXPECT_EQ(work_names(), std::set<std::string>{"trace"});
}

// ---- Settings and messages ----------------------------------------------------------------------

TEST_F(Outputs, RefusedSettingsAndSafeMessages) {
  write_file(work("existing"), "x");
  fs::create_symlink("existing", work("link"));
  const std::string flood(131000, 'Q');
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    const char* names;  // the message names this
  } const cases[] = {
      {"the same file twice",
       {"VGA_TRACE=" + work("same").string(), "VGA_SCREENSHOT=" + work("same").string()},
       "VGA_TRACE and VGA_SCREENSHOT"},
      {"the same file through a link",
       {"VGA_TRACE=" + work("link").string(), "VGA_SCREENSHOT=" + work("existing").string()},
       "VGA_TRACE and VGA_SCREENSHOT"},
      {"no mode 12h on the EGA", {"VGA_ADAPTER=ega", "VGA_START_MODE=12"}, "VGA_ADAPTER=ega"},
      {"a path with a line feed",
       {"VGA_SCREENSHOT=" + work("no\nsuch/\xE2\x80\xAEshot.png").string()},
       "no\\x0Asuch/\\u{202E}shot.png"},
      {"a flood", {"VGA_ADAPTER=" + flood}, "(131000 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run({c.settings});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(c.names), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_LT(outcome.err.size(), 500u);
  }
  EXPECT_EQ(work_names(), (std::set<std::string>{"existing", "link"}));
}

// Outputs that meet, compared by the file they reach, and paths that can never be written: all
// refused before the run, nothing written.
TEST_F(Outputs, OutputsThatMeetOrCannotBeWrittenAreRefusedAtStart) {
  fs::create_directory(work("shots"));
  write_file(work("out.txt"), "");
  fs::create_symlink("loop_b", work("loop_a"));
  fs::create_symlink("loop_a", work("loop_b"));
  fs::create_symlink("missing/shot.png", work("dangling"));
  const std::string cwd = "/proc/self/cwd/";
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    bool out_to_out_txt;
    const char* names;
  } const cases[] = {
      {"a new file through /proc/self/cwd",
       {"VGA_TRACE=" + cwd + "same", "VGA_SCREENSHOT=same"},
       false,
       "VGA_TRACE and VGA_SCREENSHOT name the same file"},
      {"a name the screenshots take",
       {"VGA_SCREENSHOTS=shots", "VGA_TRACE=shots/key-0001.png"},
       false,
       "VGA_TRACE and VGA_SCREENSHOTS name the same file"},
      {"the file standard output is open on",
       {"VGA_TRACE=out.txt"},
       true,
       "VGA_TRACE: 'out.txt' reaches the file standard output is open on"},
      {"standard output on a name the screenshots take",
       {"VGA_SCREENSHOTS=shots"},
       true,
       "VGA_SCREENSHOTS: 'shots' reaches the file standard output is open on"},
      {"a screenshot in a link loop",
       {"VGA_SCREENSHOT=loop_a"},
       false,
       "VGA_SCREENSHOT: cannot write"},
      {"a screenshot through a dangling link into a missing directory",
       {"VGA_SCREENSHOT=dangling"},
       false,
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> settings = c.settings;
    settings.emplace_back("VGA_KEYS=Enter");
    Launch launch{settings};
    launch.directory = work("").string();
    const std::string out_name =
        c.settings[0] == "VGA_SCREENSHOTS=shots" ? "shots/key-0002.png" : "out.txt";
    const int out = ::open(work(out_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (c.out_to_out_txt) launch.out = out;
    const Outcome outcome = run(launch);
    ::close(out);
    if (out_name != "out.txt") fs::remove(work(out_name));
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(c.names), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(work_names(),
              (std::set<std::string>{"shots", "out.txt", "loop_a", "loop_b", "dangling"}));
    EXPECT_TRUE(fs::is_empty(work("shots")));
  }
}

// A path through /proc to a regular file replaces it whole, like any other path: never the old
// file followed by the new one.
TEST_F(Outputs, AProcPathToAFileReplacesItWhole) {
  for (const char* setting : {"VGA_SCREENSHOT", "VGA_TRACE"}) {
    SCOPED_TRACE(setting);
    write_file(work("out"), "the old contents");
    Launch launch{{"VGA_KEYS=Enter", std::string(setting) + "=/proc/self/cwd/out"}};
    launch.directory = work("").string();
    const Outcome outcome = run(launch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string written = read_file(work("out"));
    EXPECT_EQ(written.find("the old contents"), std::string::npos);
    EXPECT_EQ(written.rfind(setting == std::string("VGA_TRACE") ? "int 10 AX=0F00 " : "\x89PNG", 0),
              0u);
    EXPECT_EQ(work_names(), std::set<std::string>{"out"});
  }
}

// SIGKILL cannot be caught: the trace being written is an unnamed file, which goes with the
// process, and the old trace stays. The run is paced to take seconds, so every kill lands while
// the trace is being written, never in the instant at its end where the finished file is linked
// under a temporary name to be renamed over the old one.
TEST_F(Outputs, ASigkillLeavesNoTemporaryFile) {
  int killed = 0;
  for (int i = 0; i < 10; ++i) {
    write_file(work("trace"), "the old trace\n");
    const pid_t pid =
        start({{"VGA_KEYS=Enter", "VGA_PACE=300000", "VGA_TRACE=" + work("trace").string()}});
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 4 * i));
    ::kill(pid, SIGKILL);
    const Outcome outcome = finish(pid);
    if (outcome.status == 128 + SIGKILL) {
      ++killed;
      EXPECT_EQ(read_file(work("trace")), "the old trace\n");
    }
    EXPECT_EQ(work_names(), std::set<std::string>{"trace"});
  }
  EXPECT_GT(killed, 0) << "every run ended before the kill";
}

// Another user's link in a sticky world-writable directory is not followed, for the screenshots'
// directory as for a file; the user's own is.
TEST_F(Outputs, ALinkPlantedInAStickyDirectoryIsRefused) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "links of another user: " << capabilities::missing_other_users();
  fs::permissions(directory_, static_cast<fs::perms>(0755));
  fs::create_directory(file("sticky"));
  fs::permissions(file("sticky"), static_cast<fs::perms>(01777));
  fs::create_directory(file("victim"));
  write_file(file("victim/precious"), "kept");
  fs::create_symlink(file("victim"), file("sticky/shots"));
  fs::create_symlink(file("victim/precious"), file("sticky/trace"));
  for (const char* link : {"sticky/shots", "sticky/trace"})
    ::lchown(file(link).c_str(), 1234, 1234);
  for (const std::string& setting :
       std::vector<std::string>{"VGA_SCREENSHOTS=" + file("sticky/shots").string(),
                                "VGA_TRACE=" + file("sticky/trace").string()}) {
    SCOPED_TRACE(setting);
    const Outcome outcome = run({{"VGA_KEYS=Enter", setting}});
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("sticky directory"), std::string::npos) << outcome.err;
    EXPECT_EQ(read_file(file("victim/precious")), "kept");
    EXPECT_FALSE(fs::exists(file("victim/key-0001.png")));
  }
}

// Two users: another user's shared group-writable trace is written in place and stays theirs; a
// read-only one is refused before the run.
TEST_F(Outputs, AnotherUsersFileStaysTheirs) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "two users: " << capabilities::missing_other_users();
  fs::permissions(directory_, static_cast<fs::perms>(0755));
  fs::permissions(work(""), static_cast<fs::perms>(0777));
  for (const unsigned mode : {0666u, 0444u}) {
    SCOPED_TRACE(mode);
    write_file(work("trace"), "the owner's trace\n");
    ::chown(work("trace").c_str(), 2001, 2001);
    ::chmod(work("trace").c_str(), mode);
    Launch launch{{"VGA_KEYS=Enter", "VGA_TRACE=" + work("trace").string()}};
    launch.user = 2002;
    const Outcome outcome = run(launch);
    struct stat status {};
    ASSERT_EQ(::stat(work("trace").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 2001u);
    EXPECT_EQ(status.st_gid, 2001u);
    EXPECT_EQ(status.st_mode & 07777u, mode);
    if (mode == 0666u) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(read_file(work("trace")).rfind("int 10 AX=0F00 ", 0), 0u);
    } else {
      EXPECT_EQ(outcome.status, 2) << outcome.err;
      expect_message(outcome, "VGA_TRACE", work("trace").string(), std::strerror(EACCES));
      EXPECT_EQ(read_file(work("trace")), "the owner's trace\n");
    }
    EXPECT_EQ(work_names(), std::set<std::string>{"trace"});
    fs::remove(work("trace"));
  }
}

// Another user swaps their folder in a shared sticky directory for a link to the victim's home,
// over and over, while the victim's runs write their trace, screenshot and screenshots into that
// folder: each run writes complete files into the folder it named or fails, no temporary file is
// left, and nothing in the victim's home changes.
TEST_F(Outputs, FoldersSwappedByAnotherUserDuringRunsRedirectNothing) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "two users: " << capabilities::missing_other_users();
  constexpr uid_t ATTACKER = 2003;
  constexpr uid_t VICTIM = 2004;
  constexpr int RUNS = 60;
  fs::permissions(directory_, static_cast<fs::perms>(0755));
  const fs::path shared = file("shared"), home = file("home");
  const fs::path folder = shared / "att", moved = shared / "att.moved";
  fs::create_directory(shared);
  fs::permissions(shared, static_cast<fs::perms>(01777));
  fs::create_directories(home / "shots");
  write_file(home / "trace", "the victim's trace");
  write_file(home / "shot.png", "the victim's picture");
  write_file(home / "shots/key-0001.png", "the victim's key");
  fs::create_directories(folder / "shots");
  for (const fs::path& path :
       {home, home / "shots", home / "trace", home / "shot.png", home / "shots/key-0001.png"}) {
    ASSERT_EQ(::chown(path.c_str(), VICTIM, VICTIM), 0);
  }
  for (const fs::path& path : {folder, folder / "shots"}) {
    ASSERT_EQ(::chown(path.c_str(), ATTACKER, ATTACKER), 0);
    fs::permissions(path, static_cast<fs::perms>(0777));
  }
  const auto snapshot = [&home] {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      found.insert(entry.path().string() + "=" +
                   (entry.is_regular_file() ? read_file(entry.path()) : "a directory"));
    }
    return found;
  };
  const std::set<std::string> before = snapshot();
  const std::vector<std::string> outputs = {"trace", "shot.png", "shots/key-0001.png",
                                            "shots/key-0002.png"};
  const auto settings = [](const fs::path& in) {
    return std::vector<std::string>{"VGA_KEYS=space Enter", "VGA_TRACE=" + (in / "trace").string(),
                                    "VGA_SCREENSHOT=" + (in / "shot.png").string(),
                                    "VGA_SCREENSHOTS=" + (in / "shots").string()};
  };
  // The same run's outputs, undisturbed.
  fs::create_directory(work("shots"));
  ASSERT_EQ(run({settings(work(""))}).status, 0);

  const pid_t attacker = ::fork();
  if (attacker == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(ATTACKER, ATTACKER, ATTACKER) != 0 ||
        ::setresuid(ATTACKER, ATTACKER, ATTACKER) != 0) {
      ::_exit(1);
    }
    // The folder in place most of the time, so that runs pass their check and are swapped under
    // while they write; the link for a moment, some hundred times a run.
    for (;;) {
      ::usleep(1000);
      if (::rename(folder.c_str(), moved.c_str()) != 0) continue;
      ::symlink(home.c_str(), folder.c_str());
      ::usleep(100);
      ::unlink(folder.c_str());
      ::rename(moved.c_str(), folder.c_str());
    }
  }
  Launch launch{settings(folder)};
  launch.user = VICTIM;
  int written = 0;
  for (int i = 0; i < RUNS; ++i) {
    const Outcome outcome = run(launch);
    // The attacker holds still while the outputs are looked at.
    int stopped = 0;
    ::kill(attacker, SIGSTOP);
    ::waitpid(attacker, &stopped, WUNTRACED);
    EXPECT_TRUE(outcome.status == 0 || outcome.status == 2 || outcome.status == 5)
        << outcome.status << outcome.err;
    if (outcome.status == 0) {
      ++written;
      const fs::path where = fs::is_symlink(folder) || !fs::exists(folder) ? moved : folder;
      for (const std::string& name : outputs) {
        EXPECT_EQ(read_file(where / name), read_file(work(name))) << name << " in run " << i;
      }
    }
    for (const auto& entry : fs::recursive_directory_iterator(shared)) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    ::kill(attacker, SIGCONT);
  }
  ::kill(attacker, SIGKILL);
  ::waitpid(attacker, nullptr, 0);
  EXPECT_EQ(snapshot(), before);
  RecordProperty("runs_written", written);
}

// A screen buffer too large for any machine raises STORAGE_ERROR in every build, also under
// AddressSanitizer without any option in the environment.
TEST_F(Outputs, AHugeScreenBufferRaisesStorageError) {
  Launch launch;
  launch.program = HUGE_BUFFER_EXECUTABLE;
  const Outcome outcome = run(launch);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(outcome.out, "\nraised STORAGE_ERROR\n");
}

}  // namespace
