/*
 * Finds out by trial what the running process is allowed to do, and words the reason when it is
 * not. Steps that would change the process for good run in a forked child, which sends its reason
 * back through a pipe; an empty reason means success. Trials that need a place to write get a
 * temporary directory that is removed afterwards. The answers are kept in function-local statics,
 * so later calls return the first result without trying again. enter_private_mounts() is the
 * exception: it changes the process that calls it, and missing_private_mounts() tries it out in a
 * child.
 */
#include "support/capabilities.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

namespace test::capabilities {
namespace {

namespace fs = std::filesystem;

// An id no account on a test machine is likely to have.
constexpr uid_t OTHER_USER = 2999;

// "what: the error's text", and `why` in brackets where the error is the one it explains.
std::string failed(const std::string& what, int error = errno, int explained = 0,
                   const char* why = nullptr) {
  // `error` defaults to errno as it is at the call, so where another system call comes in between,
  // the caller saves the value first, as enter_private_mounts() does with root_error.
  std::string text = what + ": " + std::strerror(error);
  if (why != nullptr && error == explained) text += std::string(" (") + why + ")";
  return text;
}

// A directory of its own in the temporary directory, removed with what is in it at the end.
class Scratch {
 public:
  // When no directory can be made, path_ stays empty; users check for that before they build paths
  // on it.
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "capabilities.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (path_.empty()) return;
    // permissions_stop_this_process() leaves the directory at mode 0555, and an ordinary owner can
    // remove entries only from a directory they may write. Errors are dropped, since a destructor
    // must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same directory a second time, perhaps while the other object still
  // uses it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Everything readable from `fd`, which is then closed.
std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  ssize_t got = 0;
  // Ends at end of file, which comes only once every write end of the pipe is closed; that is why
  // the callers close their own before reading.
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Returns the raw status, to be taken apart with WIFEXITED and its like; a wait interrupted by a
// signal is taken up again.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The reason `attempt` gives in a child process ("" when it succeeded).
std::string in_child(const std::function<std::string()>& attempt) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return failed("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) return failed("fork");
  // The child leaves through _exit(), so exit handlers and buffered output inherited from the
  // parent are not run or written a second time.
  if (pid == 0) {
    ::close(pipe_ends[0]);
    const std::string why = attempt();
    const bool sent =
        ::write(pipe_ends[1], why.data(), why.size()) == static_cast<ssize_t>(why.size());
    ::_exit(why.empty() && sent ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  // Read before waiting: a child with more to say than the pipe holds would block in write() while
  // the parent waited for it to end.
  const std::string why = read_all(pipe_ends[0]);
  const int status = wait_for(pid);
  if (!WIFEXITED(status)) return "the trial ended with signal " + std::to_string(WTERMSIG(status));
  // A failure status with no text means that the child could not send its reason.
  if (WEXITSTATUS(status) != 0 && why.empty()) return "the trial failed";
  return why;
}

// Runs `argv` with no input and output: "" when it ends with status 0, else what it said on
// standard error.
std::string failure_of(std::vector<std::string> argv) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return failed("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) return failed("fork");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(pipe_ends[1], 2);
    // execv() wants writable, null-terminated pointers, which is why `argv` is taken by value. It
    // does not search PATH either, so the first word must be a full path.
    std::vector<char*> pointers;
    for (std::string& word : argv) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  std::string err = read_all(pipe_ends[0]);
  const int status = wait_for(pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  while (!err.empty() && err.back() == '\n') err.pop_back();
  // A program that could not be started ends with 127 and says nothing, which gives "failed".
  return err.empty() ? "failed" : err;
}

// The file must exist already. The text goes out in one write, as the kernel demands for the id
// maps in /proc, and a short write counts as failure.
bool write_to(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Version 3 splits the 64-bit capability sets over two 32-bit elements; pid 0 means the calling
// thread.
struct CapabilitySets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

}  // namespace

std::string enter_private_mounts(const fs::path& over, const std::function<std::string()>& mount) {
  // Taken before any unshare(), because entering a new user namespace grants a full set of
  // capabilities there, which the capset() at the end takes away again.
  CapabilitySets before;
  if (::syscall(SYS_capget, &before.header, before.data) != 0) return failed("capget");
  if (::unshare(CLONE_NEWNS) != 0) {
    // Worded now, because the second unshare() may overwrite errno.
    const std::string plain =
        failed("no mount namespace: unshare", errno, EPERM, "no CAP_SYS_ADMIN");
    // Read before the user namespace is entered: inside it the ids show as the overflow id until
    // the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return plain + "; " +
             failed("with a user namespace", errno, EPERM, "refused in a chroot, or turned off");
    }
    // Without privileges the kernel accepts gid_map only after setgroups is denied. Each map has
    // one line of inside id, outside id and count: user 1000 writes "1000 1000 1".
    if (!write_to("/proc/self/setgroups", "deny") ||
        !write_to("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_to("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return failed("mapping the ids of a user namespace");
    }
  }
  // Nothing mounted here may reach the mount namespace outside.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    const int root_error = errno;
    if (::mount(nullptr, over.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return "mounts would be seen outside: " +
             failed("making / private", root_error, EINVAL, "not a mount point: a chroot") + "; " +
             failed("making " + over.string() + " private");
    }
  }
  // Runs only once the mounts are private, and before capset(), since mounting needs
  // CAP_SYS_ADMIN.
  std::string why = mount();
  if (!why.empty()) return why;
  if (::syscall(SYS_capset, &before.header, before.data) != 0) return failed("capset");
  return "";
}

const std::string& missing_private_mounts(const fs::path& over) {
  static std::map<fs::path, std::string> found;
  const auto known = found.find(over);
  if (known != found.end()) return known->second;
  // The trial's tmpfs vanishes with the child's mount namespace. References to map elements stay
  // valid as other paths are added, so the one returned can be kept.
  return found[over] = in_child([&over] {
           return enter_private_mounts(over, [&over] {
             return ::mount("tmpfs", over.c_str(), "tmpfs", 0, "size=64k") == 0
                        ? ""
                        : failed("mount -t tmpfs over " + over.string());
           });
         });
}

const Command& private_mounts_command() {
  static const Command command = [] {
    const Scratch scratch;
    if (scratch.path().empty()) return Command{{}, "no temporary directory to try mounts in"};
    const std::vector<std::string> candidates[] = {{"/usr/bin/unshare", "-m"},
                                                   {"/usr/bin/unshare", "-Urm"}};
    Command found;
    for (const std::vector<std::string>& words : candidates) {
      std::vector<std::string> argv = words;
      // The shell sees the path as $0, the word after the script, so spaces or quotes in it are
      // not parsed as shell code.
      argv.insert(argv.end(), {"/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"",
                               scratch.path().string()});
      const std::string why = failure_of(argv);
      if (why.empty()) return Command{words, ""};
      // Drops the program's own prefix of nine characters, as the line below puts "unshare" and
      // the option in front. With both candidates failing, the text reads "unshare -m: ...;
      // unshare -Urm: ...".
      const std::string said = why.rfind("unshare: ", 0) == 0 ? why.substr(9) : why;
      found.missing +=
          std::string(found.missing.empty() ? "" : "; ") + "unshare " + words[1] + ": " + said;
    }
    return found;
  }();
  return command;
}

const std::string& missing_other_users() {
  static const std::string missing = [] {
    const Scratch scratch;
    if (scratch.path().empty()) return std::string("no temporary directory to try in");
    // In a child, because a process that has given up its user ids cannot take them back.
    return in_child([&scratch] {
      const fs::path file = scratch.path() / "given";
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) return failed("open");
      ::close(fd);
      if (::chown(file.c_str(), OTHER_USER, OTHER_USER) != 0) {
        return failed("chown to another user", errno, EPERM, "no CAP_CHOWN");
      }
      // Groups first, user last: once the user id has changed, the right to change groups is gone.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(OTHER_USER, OTHER_USER, OTHER_USER) != 0 ||
          ::setresuid(OTHER_USER, OTHER_USER, OTHER_USER) != 0) {
        return failed("becoming another user", errno, EPERM, "no CAP_SETUID or CAP_SETGID");
      }
      return std::string();
    });
  }();
  return missing;
}

bool permissions_stop_this_process() {
  static const bool stopped = [] {
    const Scratch scratch;
    // Where the trial cannot be set up, the answer is that permission bits do stop the process, as
    // for an ordinary user.
    if (scratch.path().empty() || ::chmod(scratch.path().c_str(), 0555) != 0) return true;
    const fs::path file = scratch.path() / "written";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(file.c_str());
    return false;
  }();
  return stopped;
}

}  // namespace test::capabilities
