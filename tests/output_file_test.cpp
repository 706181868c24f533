// Writing one output file: replaced only when complete, with its permissions; special files
// written as streams and never removed; a failure or a signal leaves nothing but what was there
// before; a new file never replaces one; another user's file written in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "output/output_check.hpp"
#include "output/output_file.hpp"
#include "support/output_directory.hpp"
#include "support/run_program.hpp"
#include "vga_graphics/platform.hpp"

namespace {

namespace fs = std::filesystem;
using frontend::OutputFile;
namespace capabilities = test::capabilities;
using test::become;
using test::cannot_hide_proc;
using test::full_device;
using test::hide_proc;
using test::in_child;
using test::OutputFiles;
using test::permissions;
using test::read_file;
using test::write_file;

TEST_F(OutputFiles, NewAndReplacedFiles) {
  // A new file: the umask's permissions, not a temporary file's 0600.
  ASSERT_TRUE(write_whole(file("new"), "first"));
  EXPECT_EQ(read_file(file("new")), "first");
  EXPECT_EQ(permissions(file("new")), 0644u);
  ::umask(077);
  ASSERT_TRUE(write_whole(file("private"), "x"));
  EXPECT_EQ(permissions(file("private")), 0600u);
  ::umask(022);

  // A replaced file keeps its permissions, also ones the umask would not give.
  write_file(file("old"), "the old contents, longer than the new");
  fs::permissions(file("old"), static_cast<fs::perms>(0620));
  ASSERT_TRUE(write_whole(file("old"), "new"));
  EXPECT_EQ(read_file(file("old")), "new");
  EXPECT_EQ(permissions(file("old")), 0620u);
  // One its owner may not write: root, whom permission bits do not stop, rewrites it and keeps
  // them; anyone else is refused, as the shell's > is.
  fs::permissions(file("old"), static_cast<fs::perms>(0460));
  if (capabilities::permissions_stop_this_process()) {
    OutputFile refused(file("old"));
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.reason(), std::strerror(EACCES));
    EXPECT_EQ(read_file(file("old")), "new");
  } else {
    ASSERT_TRUE(write_whole(file("old"), "newer"));
    EXPECT_EQ(read_file(file("old")), "newer");
  }
  EXPECT_EQ(permissions(file("old")), 0460u);

  // An empty output is a file too.
  ASSERT_TRUE(write_whole(file("empty"), ""));
  EXPECT_TRUE(fs::is_regular_file(file("empty")));
  EXPECT_EQ(fs::file_size(file("empty")), 0u);

  EXPECT_EQ(names(), (std::set<std::string>{"new", "private", "old", "empty"}));
}

TEST_F(OutputFiles, TheTargetChangesOnlyAtTheCommit) {
  write_file(file("shot"), "before");
  {
    OutputFile output(file("shot"));
    ASSERT_TRUE(output.write("after", 5));
    EXPECT_EQ(read_file(file("shot")), "before");  // being written beside it, unnamed
    EXPECT_EQ(names(), std::set<std::string>{"shot"});
    ASSERT_TRUE(output.commit());
  }
  EXPECT_EQ(read_file(file("shot")), "after");
  EXPECT_EQ(names(), std::set<std::string>{"shot"});

  // Abandoned (destroyed uncommitted, as when the run ends some other way): nothing changes.
  {
    OutputFile output(file("shot"));
    ASSERT_TRUE(output.write("never", 5));
  }
  EXPECT_EQ(read_file(file("shot")), "after");
  EXPECT_EQ(names(), std::set<std::string>{"shot"});
}

TEST_F(OutputFiles, PathsThatCannotBeWritten) {
  struct Case {
    const char* name;
    fs::path path;
  } const cases[] = {
      {"no such directory", file("missing/shot.png")},
      {"a directory", directory_},
      {"a name too long", file(std::string(300, 'n').c_str())},
      {"an empty path", fs::path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile output(c.path);
    EXPECT_FALSE(output.ok());
    EXPECT_FALSE(output.reason().empty());
    EXPECT_FALSE(output.write("x", 1));
    EXPECT_FALSE(output.commit());
  }
  EXPECT_TRUE(names().empty());

  // A directory we may not write in (root may write anywhere: then nothing to see here).
  if (capabilities::permissions_stop_this_process()) {
    fs::create_directory(file("locked"));
    write_file(file("locked/old"), "kept");
    fs::permissions(file("locked"), static_cast<fs::perms>(0555));
    OutputFile output(file("locked/old"));
    EXPECT_FALSE(output.ok());
    EXPECT_EQ(output.reason(), std::strerror(EACCES));
    EXPECT_EQ(read_file(file("locked/old")), "kept");
  }
}

// A file that fills its disk: the file size limit makes every write past it fail as a full disk
// does (EFBIG instead of ENOSPC), without root and without a real disk to fill.
TEST_F(OutputFiles, AFailedWriteLeavesWhatWasThere) {
  write_file(file("old"), "the old contents");
  const int status = in_child([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    OutputFile output(file("old"));
    const std::string block(1000, 'z');
    bool written = true;
    for (int i = 0; i < 10 && written; ++i) written = output.write(block.data(), block.size());
    const bool committed = output.commit();
    ::_exit(!written && !committed && output.reason() == std::strerror(EFBIG) ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(file("old")), "the old contents");
  EXPECT_EQ(names(), std::set<std::string>{"old"});
}

TEST_F(OutputFiles, ASignalRemovesTheTemporaryFileAndEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    write_file(file("trace"), "the old trace");
    const int status = in_child([this, signal] {
      std::signal(signal, SIG_DFL);
      OutputFile output(file("trace"));
      output.write("half", 4);
      ::raise(signal);
      ::_exit(1);  // not reached: the signal ends the process
    });
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(read_file(file("trace")), "the old trace");
    EXPECT_EQ(names(), std::set<std::string>{"trace"});
  }

  // A signal the program ignores stays ignored.
  const int status = in_child([this] {
    std::signal(SIGHUP, SIG_IGN);
    OutputFile output(file("ignored"));
    output.write("whole", 5);
    ::raise(SIGHUP);
    ::_exit(output.commit() ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(file("ignored")), "whole");
}

TEST_F(OutputFiles, RemoveUnfinishedOutputsLeavesOnlyWhatWasThere) {
  if (!cannot_hide_proc().empty()) GTEST_SKIP() << "cannot hide /proc: " << cannot_hide_proc();
  write_file(file("old"), "old");
  const int status = in_child([this] {
    hide_proc();  // named temporary files
    OutputFile first(file("old")), second(file("new"));
    if (!first.write("a", 1) || !second.write("b", 1) || names().size() != 3) ::_exit(1);
    frontend::remove_unfinished_outputs();
    ::_exit(names() == std::set<std::string>{"old"} ? 0 : 2);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(names(), std::set<std::string>{"old"});
  EXPECT_EQ(read_file(file("old")), "old");
}

// Without /proc (or on a file system without unnamed files) the temporary file has a name: only
// its owner may open it until it is complete, then it gets the permissions it is due.
TEST_F(OutputFiles, ANamedTemporaryFileIsOwnerOnlyUntilComplete) {
  if (!cannot_hide_proc().empty()) GTEST_SKIP() << "cannot hide /proc: " << cannot_hide_proc();
  write_file(file("private"), "secret");
  fs::permissions(file("private"), static_cast<fs::perms>(0600));
  const int status = in_child([this] {
    hide_proc();
    struct Case {
      const char* name;
      unsigned mode;  // when complete
    } const cases[] = {{"private", 0600}, {"fresh", 0644}};
    for (const Case& c : cases) {
      OutputFile output(file(c.name));
      if (!output.write("data", 4)) ::_exit(10);
      for (const std::string& name : names()) {
        if (name.front() == '.' && permissions(file(name.c_str())) != 0600) ::_exit(11);
      }
      if (names().size() != 2u || !output.commit()) ::_exit(12);
      if (permissions(file(c.name)) != c.mode || read_file(file(c.name)) != "data") ::_exit(13);
    }
    ::_exit(names() == std::set<std::string>{"private", "fresh"} ? 0 : 14);
  });
  EXPECT_EQ(status, 0);
}

// A new file whose name is taken keeps its data for the next name, unnamed or named alike.
TEST_F(OutputFiles, ANewFileWhoseNameIsTakenGoesToTheNextName) {
  const auto next_name = [this] {
    write_file(file("taken"), "someone else's");
    bool ok = true;
    {
      OutputFile output(file("taken"), OutputFile::Mode::create_new);
      ok = ok && output.write("mine", 4) && !output.commit() && output.exists();
      ok = ok && output.commit_as(file("free")) && !output.exists();
    }
    ok = ok && read_file(file("taken")) == "someone else's" && read_file(file("free")) == "mine";
    ok = ok && names() == std::set<std::string>{"taken", "free"};
    fs::remove(file("taken"));
    fs::remove(file("free"));
    return ok;
  };
  EXPECT_TRUE(next_name()) << "unnamed";
  if (!cannot_hide_proc().empty()) GTEST_SKIP() << "cannot hide /proc: " << cannot_hide_proc();
  EXPECT_EQ(in_child([&] {
              hide_proc();
              ::_exit(next_name() ? 0 : 1);
            }),
            0)
      << "named";
}

// A process killed with SIGKILL cannot remove anything: the unnamed file goes with it.
TEST_F(OutputFiles, AKilledProcessLeavesNoTemporaryFile) {
  write_file(file("trace"), "the old trace");
  const int status = in_child([this] {
    OutputFile output(file("trace"));
    output.write("half", 4);
    ::raise(SIGKILL);
  });
  EXPECT_EQ(status, 128 + SIGKILL);
  EXPECT_EQ(read_file(file("trace")), "the old trace");
  EXPECT_EQ(names(), std::set<std::string>{"trace"});
}

TEST_F(OutputFiles, SpecialFilesAreStreamsAndStay) {
  // A device: the write fails with the device's reason and the node stays.
  const fs::path full = full_device(directory_);
  {
    OutputFile output(full);
    ASSERT_TRUE(output.ok()) << output.reason();
    EXPECT_FALSE(output.write("x", 1));
    EXPECT_FALSE(output.commit());
    EXPECT_EQ(output.reason(), std::strerror(ENOSPC));
  }
  EXPECT_TRUE(fs::is_character_file(full));

  // A FIFO: written straight through to its reader, and still there afterwards.
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_file(file("fifo")); });
  {
    OutputFile output(file("fifo"));
    ASSERT_TRUE(output.ok()) << output.reason();
    EXPECT_TRUE(output.write("through the pipe", 16));
    EXPECT_TRUE(output.commit());
  }
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(file("fifo")));

  // A FIFO whose reader has gone: the write fails (EPIPE once SIGPIPE is ignored, as run() does).
  const int status = in_child([this] {
    std::signal(SIGPIPE, SIG_IGN);
    const int keep = ::open(file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    OutputFile output(file("fifo"));
    ::close(keep);
    const bool written = output.write("lost", 4);
    ::_exit(!written && output.reason() == std::strerror(EPIPE) ? 0 : 1);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_fifo(file("fifo")));

  // A link to a descriptor (/dev/stdout, a shell's >(...)): the descriptor, as a stream.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    OutputFile output("/dev/fd/" + std::to_string(pipe_ends[1]));
    ASSERT_TRUE(output.ok()) << output.reason();
    EXPECT_TRUE(output.write("fd", 2));
    EXPECT_TRUE(output.commit());
  }
  ::close(pipe_ends[1]);
  char got[8] = {};
  EXPECT_EQ(::read(pipe_ends[0], got, sizeof got), 2);
  EXPECT_STREQ(got, "fd");
  ::close(pipe_ends[0]);
}

struct Owner {
  uid_t uid;
  gid_t gid;
  unsigned mode;
  nlink_t links;
  ino_t inode;
};

Owner owner_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return {status.st_uid, status.st_gid, status.st_mode & 07777u, status.st_nlink, status.st_ino};
}

// A file of another user is never given to the runner: a shared group-writable one is written in
// place; one the runner may not write is refused, and so is the runner's own read-only file.
TEST_F(OutputFiles, OtherUsersFilesKeepTheirOwnerAndReadOnlyFilesAreRefused) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "two users: " << capabilities::missing_other_users();
  fs::permissions(directory_, static_cast<fs::perms>(0777));
  constexpr uid_t OWNER = 2001, RUNNER = 2002;
  constexpr gid_t SHARED = 3001;
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    unsigned mode;
    bool written;
  } const cases[] = {
      {"another user's group-writable file", OWNER, SHARED, 0664, true},
      {"the runner's file of a group it is not in", RUNNER, 3999, 0666, true},
      {"another user's file it may not write", OWNER, SHARED, 0644, false},
      {"the runner's own read-only file", RUNNER, RUNNER, 0444, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = file("shared.txt");
    fs::remove(path);
    write_file(path, "the owner's text, longer than the new");
    ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const Owner before = owner_of(path);
    const int status = in_child([&] {
      become(RUNNER, RUNNER, {SHARED});
      const bool refused_before = frontend::check_outputs({{"VGA_TRACE", path}}).has_value();
      OutputFile output(path);
      const bool written = output.write("new", 3) && output.commit();
      ::_exit(written == c.written && refused_before == !c.written ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    const Owner after = owner_of(path);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.inode, before.inode) << "in place";
    EXPECT_EQ(read_file(path), c.written ? "new" : "the owner's text, longer than the new");
    EXPECT_EQ(names(), std::set<std::string>{"shared.txt"});
  }
}

// A file with several hard links is replaced at the path named: its other names keep the old
// contents, as a file renamed over it leaves them.
TEST_F(OutputFiles, AFileWithHardLinksIsReplacedAtTheNameGiven) {
  write_file(file("named"), "old");
  fs::create_hard_link(file("named"), file("other"));
  ASSERT_TRUE(write_whole(file("named"), "new"));
  EXPECT_EQ(read_file(file("named")), "new");
  EXPECT_EQ(read_file(file("other")), "old");
}

// ---- A disk that fails ----------------------------------------------------------------------

// Reads one keystroke: the screenshot is taken then, and the key log holds its name.
void read_a_key() {
  VGA_GRAPHICS::platform::REGISTER_SET registers;
  registers.AX = 0x0000;
  VGA_GRAPHICS::platform::REAL_MODE_INTERRUPT(0x16, registers);
}

enum class Failing { fsync, renameat };

// The writer's system calls with `call` failing as a disk or a file system may make it fail,
// for as long as it lives.
class FailingCall {
 public:
  explicit FailingCall(Failing call) : saved_(frontend::output_system_calls) {
    if (call == Failing::fsync) {
      frontend::output_system_calls.fsync = [](int) {
        errno = EIO;
        return -1;
      };
    } else {
      frontend::output_system_calls.renameat = [](int, const char*, int, const char*) {
        errno = EACCES;
        return -1;
      };
    }
  }
  ~FailingCall() { frontend::output_system_calls = saved_; }
  FailingCall(const FailingCall&) = delete;
  FailingCall& operator=(const FailingCall&) = delete;

 private:
  frontend::OutputSystemCalls saved_;
};

// The data not on the disk, or the complete file not named: the run that would have ended with 0
// ends with 5 and says why on one line (the setting, the path, the system's reason), and the
// path is left as it was: nothing there, or the old file, and no temporary file.
TEST_F(OutputFiles, AFailedFlushOrRenameEndsTheRunWithStatus5AndLeavesNothing) {
  struct Case {
    const char* name;
    Failing call;
    const char* setting;
    bool existing;  // a file stood at the path before
  } const cases[] = {
      {"fsync fails: a new screenshot", Failing::fsync, "VGA_SCREENSHOT", false},
      {"fsync fails: a key log replacing one", Failing::fsync, "VGA_KEYS_LOG", true},
      {"rename fails: a new screenshot", Failing::renameat, "VGA_SCREENSHOT", false},
      {"rename fails: a trace replacing one", Failing::renameat, "VGA_TRACE", true},
  };
  // The first thing that went wrong, or "".
  const auto run = [this](const Case& c) -> std::string {
    const fs::path path = file("out");
    fs::remove(path);
    if (c.existing) write_file(path, "the old file");
    test::Outcome outcome;
    {
      const FailingCall failing(c.call);
      outcome = test::run_program(
          read_a_key,
          {{"VGA_DISPLAY", "headless"}, {"VGA_KEYS", "Enter"}, {c.setting, path.string()}});
    }
    const std::string reason = std::strerror(c.call == Failing::fsync ? EIO : EACCES);
    const std::string message =
        std::string(c.setting) + ": cannot write '" + path.string() + "': " + reason + "\n";
    if (outcome.status != 5) return "status " + std::to_string(outcome.status);
    if (outcome.output != message) return "the output is \"" + outcome.output + "\"";
    const std::set<std::string> left =
        c.existing ? std::set<std::string>{"out"} : std::set<std::string>{};
    if (names() != left) return "the directory holds " + std::to_string(names().size()) + " names";
    if (c.existing && read_file(path) != "the old file") return "the old file changed";
    return "";
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), "") << c.name << ", unnamed";
  if (!cannot_hide_proc().empty()) GTEST_SKIP() << "cannot hide /proc: " << cannot_hide_proc();
  for (const Case& c : cases) {
    const int status = in_child([&] {
      hide_proc();
      ::_exit(run(c).empty() ? 0 : 1);
    });
    EXPECT_EQ(status, 0) << c.name << ", named";
  }
}

}  // namespace
