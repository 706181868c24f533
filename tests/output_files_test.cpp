// Output files: replaced only when complete, through links, with their permissions; special
// files written as streams and never removed; a failure or a signal leaves nothing but what was
// there before; F12's pictures never replace a file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output/output_file.hpp"
#include "png/png.hpp"
#include "support/capabilities.hpp"

namespace {

namespace fs = std::filesystem;
using frontend::OutputFile;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

unsigned permissions(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777u;
}

// A directory of its own for each test, removed afterwards; umask 022 while it runs.
class OutputFiles : public ::testing::Test {
 protected:
  OutputFiles() : saved_umask_(::umask(022)) {
    std::string pattern = (fs::temp_directory_path() / "output_files.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a directory";
    directory_ = pattern;
  }
  ~OutputFiles() override {
    ::umask(saved_umask_);
    std::error_code ignored;
    fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(directory_, ignored);
  }

  fs::path file(const char* name) const { return directory_ / name; }

  // The names in the directory, hidden temporary files included.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  // Writes `text` to `path` in one go and commits it; the outcome of the commit.
  static bool write_whole(const fs::path& path, const std::string& text) {
    OutputFile output(path);
    return output.write(text.data(), text.size()) && output.commit();
  }

  fs::path directory_;

 private:
  mode_t saved_umask_;
};

// Runs `child` in a child process and returns how it ended: its exit status, or 128 + the signal.
template <typename Child>
int in_child(Child child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace capabilities = test::capabilities;

// Why a child cannot run without /proc (it needs a mount namespace of its own), or "".
const std::string& cannot_hide_proc() { return capabilities::missing_private_mounts("/proc"); }

// In a child: /proc hidden under an empty tmpfs, so that unnamed files cannot be named through
// /proc/self/fd and the named temporary files serve.
void hide_proc() {
  const std::string why = capabilities::enter_private_mounts("/proc", [] {
    return ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) == 0 ? "" : std::strerror(errno);
  });
  if (!why.empty()) ::_exit(99);
}

// In a child: the user `uid` with the group `gid` and the extra groups `groups`, without
// privileges.
void become(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
      ::setresuid(uid, uid, uid) != 0) {
    ::_exit(98);
  }
}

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

TEST_F(OutputFiles, LinksAreFollowed) {
  fs::create_directory(file("real"));
  write_file(file("real/picture"), "old");
  fs::permissions(file("real/picture"), static_cast<fs::perms>(0640));
  fs::create_symlink("real/picture", file("relative"));
  fs::create_symlink(file("relative"), file("chain"));  // a link to a link
  ASSERT_TRUE(write_whole(file("chain"), "through two links"));
  EXPECT_TRUE(fs::is_symlink(file("chain")));
  EXPECT_TRUE(fs::is_symlink(file("relative")));
  EXPECT_EQ(read_file(file("real/picture")), "through two links");
  EXPECT_EQ(permissions(file("real/picture")), 0640u);

  // A dangling link: the file it names is created.
  fs::create_symlink("real/later", file("dangling"));
  ASSERT_TRUE(write_whole(file("dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(file("dangling")));
  EXPECT_EQ(read_file(file("real/later")), "made");
  EXPECT_EQ(names(), (std::set<std::string>{"real", "relative", "chain", "dangling"}));

  // A loop of links is an error, and nothing is made.
  fs::create_symlink("loop_b", file("loop_a"));
  fs::create_symlink("loop_a", file("loop_b"));
  OutputFile loop(file("loop_a"));
  EXPECT_FALSE(loop.ok());
  EXPECT_FALSE(loop.reason().empty());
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

// A device node of our own that fails every write as /dev/full does: as root, a private node (so
// that code that removes what it writes to cannot remove the system's); else /dev/full itself,
// which a user cannot remove.
fs::path full_device(const fs::path& directory) {
  if (::geteuid() == 0) {
    const fs::path node = directory / "full";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) return node;
  }
  return "/dev/full";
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

// What a path leads to decides how it is written: a descriptor's name through the descriptor, any
// other way to a regular file (through /proc/self/root or /proc/self/cwd) replaces it whole.
TEST_F(OutputFiles, ProcPathsToFilesReplaceThemAndDescriptorNamesWriteThroughThem) {
  write_file(file("shot"), "the old picture, longer than the new");
  ASSERT_TRUE(write_whole("/proc/self/root" + file("shot").string(), "new"));
  EXPECT_EQ(read_file(file("shot")), "new");
  EXPECT_EQ(names(), std::set<std::string>{"shot"});

  // A file that does not exist yet, reached through /proc.
  ASSERT_TRUE(write_whole("/proc/self/root" + file("later").string(), "made"));
  EXPECT_EQ(read_file(file("later")), "made");

  // Standard output sent to a file by a shell: /dev/fd/N and /proc/self/fd/N write through the
  // descriptor, at its offset, and the file is never renamed behind it.
  write_file(file("out"), "");
  const int out = ::open(file("out").c_str(), O_WRONLY);
  ASSERT_GE(out, 0);
  ASSERT_EQ(::write(out, "first ", 6), 6);
  struct stat before {};
  ASSERT_EQ(::stat(file("out").c_str(), &before), 0);
  for (const std::string& name :
       {"/dev/fd/" + std::to_string(out), "/proc/self/fd/" + std::to_string(out)}) {
    ASSERT_TRUE(write_whole(name, "through ")) << name;
  }
  ASSERT_EQ(::write(out, "last", 4), 4);
  ::close(out);
  struct stat after {};
  ASSERT_EQ(::stat(file("out").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(file("out")), "first through through last");

  // A descriptor that is not open for writing.
  OutputFile closed("/proc/self/fd/987");
  EXPECT_FALSE(closed.ok());
}

// In a sticky world-writable directory a link is followed only when it is the runner's or the
// directory owner's, as fs.protected_symlinks has it, also where the system turned that off.
TEST_F(OutputFiles, LinksOfOtherUsersInStickyDirectoriesAreNotFollowed) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "links of other users: " << capabilities::missing_other_users();
  fs::permissions(directory_, static_cast<fs::perms>(0755));
  fs::create_directory(file("shared"));
  fs::permissions(file("shared"), static_cast<fs::perms>(01777));
  fs::create_directory(file("victim"));
  write_file(file("victim/precious"), "kept");
  struct Case {
    const char* name;
    uid_t link_owner;
    uid_t runner;
    bool followed;
  } const cases[] = {
      {"another user's link, root runs", 1234, 0, false},
      {"another user's link, a user runs", 1234, 2345, false},
      {"the directory owner's link", 0, 2345, true},
      {"the runner's own link", 2345, 2345, true},
  };
  fs::permissions(file("victim"), static_cast<fs::perms>(0777));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file("victim/precious"), "kept");
    ::chown(file("victim/precious").c_str(), c.runner, c.runner);
    const fs::path link = file("shared/trace");
    fs::remove(link);
    fs::create_symlink(file("victim/precious"), link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    const int status = in_child([&] {
      if (c.runner != 0) become(c.runner, c.runner);
      OutputFile output(link);
      const bool written = output.write("overwritten", 11) && output.commit();
      const bool refused = !written && output.reason().find("sticky") != std::string::npos;
      ::_exit(written == c.followed && (c.followed || refused) ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(file("victim/precious")), c.followed ? "overwritten" : "kept");
    EXPECT_TRUE(fs::is_symlink(link));
    // Checked before the run the same way (here by root, who may follow only root's links).
    const auto problem = frontend::check_outputs({{"VGA_TRACE", link}});
    EXPECT_EQ(problem.has_value(), c.link_owner != 0) << problem.value_or("");
  }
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
  }
  EXPECT_FALSE(fs::exists(file("a")) || fs::exists(file("same"))) << "a check writes nothing";
}

// ---- PNG files ----------------------------------------------------------------------------------

pc::Frame small_frame(std::uint32_t colour) {
  pc::Frame frame;
  frame.width = 3;
  frame.height = 2;
  frame.pixels.assign(6, colour);
  frame.pixels[4] = 0x123456;
  return frame;
}

// A PNG's chunks in order: type and data, each checked against its CRC.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& png) {
  const auto big_endian = [&png](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(at);
    if (at + 12 + length > png.size()) {
      ADD_FAILURE() << "a chunk runs past the end";
      break;
    }
    const auto crc = crc32(crc32(0, nullptr, 0), png.data() + at + 4, length + 4);
    EXPECT_EQ(big_endian(at + 8 + length), crc) << "CRC of the chunk at " << at;
    chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                  png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                      {png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                       png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)}});
    at += 12 + length;
  }
  return chunks;
}

// A frame fills a 4:3 screen, so a W x H frame's pixel is (W * 3/4) / H times as tall as wide:
// the pHYs chunk says so before the image data, as pixels per unit across and down with the
// unit unknown; square pixels need none.
TEST(Png, RecordsThePixelsShape) {
  struct Case {
    int width, height;
    std::uint32_t across, down;  // pixels per unit; 0 for no pHYs
  };
  const Case cases[] = {
      {640, 480, 0, 0},    // square
      {720, 400, 27, 20},  // 1.35 times as tall as wide
      {640, 350, 48, 35},  // the EGA's text mode
      {320, 200, 6, 5},    // 1.2
      {3, 4, 9, 16},       // wider than tall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    pc::Frame frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.pixels.assign(static_cast<std::size_t>(c.width * c.height), 0x0000AA);
    const std::vector<Chunk> chunks = chunks_of(frontend::encode_png(frame));
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks) types.push_back(chunk.type);
    const auto physical = std::find(types.begin(), types.end(), "pHYs");
    if (c.across == 0) {
      EXPECT_EQ(physical, types.end());
      continue;
    }
    ASSERT_NE(physical, types.end());
    EXPECT_LT(physical - types.begin(),
              std::find(types.begin(), types.end(), "IDAT") - types.begin());
    const std::vector<std::uint8_t>& data =
        chunks[static_cast<std::size_t>(physical - types.begin())].data;
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0, 0, static_cast<std::uint8_t>(c.across), 0, 0,
                                               0, static_cast<std::uint8_t>(c.down), 0}));
  }
}

TEST_F(OutputFiles, PngsReadBackAndFailuresNameThePath) {
  frontend::write_png(file("shot.png"), small_frame(0xFF8000));
  const pc::Frame back = frontend::read_png(file("shot.png"));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, small_frame(0xFF8000).pixels);

  const fs::path full = full_device(directory_);
  try {
    frontend::write_png(full, small_frame(0));
    FAIL() << "written to a full device";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("'" + full.string() + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
  }
  EXPECT_TRUE(fs::is_character_file(full));

  // A path with a line feed shows escaped, on one line.
  try {
    frontend::write_png(file("no\ndirectory/x.png"), small_frame(0));
    FAIL() << "written into a directory that does not exist";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find("no\\x0Adirectory"), std::string::npos) << message;
  }
}

TEST_F(OutputFiles, NewPngsNeverReplaceAnything) {
  write_file(file("taken.png"), "someone else's");
  fs::create_symlink("nowhere", file("dangling.png"));
  EXPECT_FALSE(frontend::write_png_new(file("taken.png"), small_frame(1)));
  EXPECT_FALSE(frontend::write_png_new(file("dangling.png"), small_frame(1)));
  EXPECT_EQ(read_file(file("taken.png")), "someone else's");
  EXPECT_FALSE(fs::exists(file("nowhere")));

  EXPECT_TRUE(frontend::write_png_new(file("free.png"), small_frame(2)));
  EXPECT_EQ(frontend::read_png(file("free.png")).pixels, small_frame(2).pixels);
  EXPECT_EQ(permissions(file("free.png")), 0644u);
  EXPECT_FALSE(frontend::write_png_new(file("free.png"), small_frame(3)));
  EXPECT_EQ(frontend::read_png(file("free.png")).pixels, small_frame(2).pixels);
  EXPECT_EQ(names(), (std::set<std::string>{"taken.png", "dangling.png", "free.png"}));

  EXPECT_THROW(frontend::write_png_new(file("missing/x.png"), small_frame(0)), std::runtime_error);
}

// ---- A path changed while it is written --------------------------------------------------------

// What OutputFile's hook runs between following the path and opening the file.
std::function<void()> at_opening;

class AtOpening {
 public:
  explicit AtOpening(std::function<void()> act) {
    at_opening = std::move(act);
    frontend::output_opening_hook = [] { at_opening(); };
  }
  ~AtOpening() {
    frontend::output_opening_hook = nullptr;
    at_opening = nullptr;
  }
  AtOpening(const AtOpening&) = delete;
  AtOpening& operator=(const AtOpening&) = delete;
};

// A folder on the path swapped for a link to another folder once the path was followed, at the
// opening or before the commit: the file lands in the folder that was followed, under the name
// given, and the other folder is not touched. Unnamed and named temporary files alike.
TEST_F(OutputFiles, AFolderSwappedAfterThePathWasFollowedNeverRedirectsTheFile) {
  struct Case {
    const char* name;
    OutputFile::Mode mode;
    bool existing;    // a file stands at the path (and one in the other folder)
    bool at_opening;  // swapped between following the path and opening, else before the commit
  } const cases[] = {
      {"a new file, swapped at the opening", OutputFile::Mode::replace, false, true},
      {"a new file, swapped before the commit", OutputFile::Mode::replace, false, false},
      {"a replaced file, swapped at the opening", OutputFile::Mode::replace, true, true},
      {"a replaced file, swapped before the commit", OutputFile::Mode::replace, true, false},
      {"a new picture, swapped at the opening", OutputFile::Mode::create_new, false, true},
      {"a new picture, swapped before the commit", OutputFile::Mode::create_new, false, false},
  };
  const auto names_in = [](const fs::path& directory) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  // The first thing that went wrong, or "".
  const auto run = [&](const Case& c) -> std::string {
    for (const char* name : {"dir", "walked", "elsewhere"}) fs::remove_all(file(name));
    fs::create_directory(file("dir"));
    fs::create_directory(file("elsewhere"));
    if (c.existing) {
      write_file(file("dir/out"), "old");
      write_file(file("elsewhere/out"), "theirs");
    }
    const auto swap = [this] {
      fs::rename(file("dir"), file("walked"));
      fs::create_directory_symlink(file("elsewhere"), file("dir"));
    };
    bool written = false;
    {
      const AtOpening hook(c.at_opening ? std::function<void()>(swap) : [] {});
      OutputFile output(file("dir/out"), c.mode);
      if (!c.at_opening) swap();
      written = output.write("new", 3) && output.commit();
      if (!written) return "not written: " + output.reason();
    }
    if (read_file(file("walked/out")) != "new") return "not in the folder followed";
    if (names_in(file("walked")) != std::set<std::string>{"out"}) return "a temporary file left";
    const std::set<std::string> other =
        c.existing ? std::set<std::string>{"out"} : std::set<std::string>{};
    if (names_in(file("elsewhere")) != other) return "written in the other folder";
    if (c.existing && read_file(file("elsewhere/out")) != "theirs") return "the other file changed";
    return "";
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), "") << c.name << ", unnamed";
  if (!cannot_hide_proc().empty()) GTEST_SKIP() << "cannot hide /proc: " << cannot_hide_proc();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int status = in_child([&] {
      hide_proc();
      ::_exit(run(cases[i]).empty() ? 0 : 1);
    });
    EXPECT_EQ(status, 0) << cases[i].name << ", named";
  }
}

// Another user in a process of their own, who does `act` each time poke() is called.
class Attacker {
 public:
  Attacker(uid_t uid, std::function<bool()> act) {
    if (::pipe(to_) != 0 || ::pipe(from_) != 0) ADD_FAILURE() << "no pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_[1]);
      ::close(from_[0]);
      become(uid, uid);
      char c = 0;
      while (::read(to_[0], &c, 1) == 1) {
        const char done = act() ? '1' : '0';
        if (::write(from_[1], &done, 1) != 1) break;
      }
      ::_exit(0);
    }
    ::close(to_[0]);
    ::close(from_[1]);
  }
  ~Attacker() {
    ::close(to_[1]);
    ::close(from_[0]);
    ::waitpid(pid_, nullptr, 0);
  }
  Attacker(const Attacker&) = delete;
  Attacker& operator=(const Attacker&) = delete;

  // Whether the act succeeded.
  bool poke() const {
    char c = 'x';
    return ::write(to_[1], &c, 1) == 1 && ::read(from_[0], &c, 1) == 1 && c == '1';
  }

 private:
  int to_[2] = {-1, -1};
  int from_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Another user swaps their own folder in a shared sticky directory for a link to the victim's
// folder, or their file for another, just when the victim's run opens its output: the write lands
// in the folder the victim named or is refused, and the victim's own file is never touched.
// Swapped between check_outputs() and the open, the link is refused at the open as at the check.
TEST_F(OutputFiles, AnotherUserSwappingFoldersCannotRedirectTheWrite) {
  if (!capabilities::missing_other_users().empty())
    GTEST_SKIP() << "two users: " << capabilities::missing_other_users();
  constexpr uid_t ATTACKER = 2003;
  constexpr uid_t VICTIM = 2004;
  fs::permissions(directory_, static_cast<fs::perms>(0755));
  fs::create_directory(file("shared"));
  fs::permissions(file("shared"), static_cast<fs::perms>(01777));
  fs::create_directory(file("home"));
  ASSERT_EQ(::chown(file("home").c_str(), VICTIM, VICTIM), 0);
  const fs::path precious = file("home/out");
  const fs::path named = file("shared/att/out");

  struct Case {
    const char* name;
    bool after_check;  // swapped between check_outputs() and the open, else at the opening
    bool in_place;     // the attacker's own writable file at the path, written in place
  } const cases[] = {
      {"a folder swapped at the opening", false, false},
      {"a folder swapped between the check and the open", true, false},
      {"a file written in place swapped at the opening", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"shared/att", "shared/att.old"}) fs::remove_all(file(name));
    write_file(precious, "the victim's");
    ASSERT_EQ(::chown(precious.c_str(), VICTIM, VICTIM), 0);
    fs::create_directory(file("shared/att"));
    fs::permissions(file("shared/att"), static_cast<fs::perms>(0777));
    ASSERT_EQ(::chown(file("shared/att").c_str(), ATTACKER, ATTACKER), 0);
    if (c.in_place) {
      write_file(named, "the attacker's log");
      fs::permissions(named, static_cast<fs::perms>(0666));
      ASSERT_EQ(::chown(named.c_str(), ATTACKER, ATTACKER), 0);
    }
    const Attacker attacker(ATTACKER, [&] {
      if (c.in_place) {
        // Their file's name given to another file of theirs, one the victim may write too (the
        // first kept as att/first).
        const fs::path other = file("shared/att/other");
        write_file(other, "swapped in");
        return ::chmod(other.c_str(), 0666) == 0 &&
               ::link(named.c_str(), file("shared/att/first").c_str()) == 0 &&
               ::rename(other.c_str(), named.c_str()) == 0;
      }
      return ::rename(file("shared/att").c_str(), file("shared/att.old").c_str()) == 0 &&
             ::symlink(file("home").c_str(), file("shared/att").c_str()) == 0;
    });
    const int status = in_child([&] {
      become(VICTIM, VICTIM);
      if (frontend::check_outputs({{"VGA_TRACE", named}})) ::_exit(10);
      if (c.after_check && !attacker.poke()) ::_exit(11);
      const AtOpening hook([&] {
        if (!c.after_check && !attacker.poke()) ::_exit(12);
      });
      OutputFile output(named);
      const bool written = output.write("written", 7) && output.commit();
      if (c.after_check)
        ::_exit(!written && output.reason().find("sticky") != std::string::npos ? 0 : 13);
      if (c.in_place) {
        ::_exit(!written && output.reason().find("changed") != std::string::npos ? 0 : 14);
      }
      ::_exit(written ? 0 : 15);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(precious), "the victim's");
    if (c.in_place) {
      EXPECT_EQ(read_file(named), "swapped in");
      EXPECT_EQ(read_file(file("shared/att/first")), "the attacker's log");
    } else if (c.after_check) {
      EXPECT_FALSE(fs::exists(file("shared/att.old/out")));
    } else {
      EXPECT_EQ(read_file(file("shared/att.old/out")), "written");
    }
    std::set<std::string> home;
    for (const auto& entry : fs::directory_iterator(file("home"))) {
      home.insert(entry.path().filename().string());
    }
    EXPECT_EQ(home, std::set<std::string>{"out"});
  }
}

}  // namespace
