// The output files' tests: a directory of their own for each test, and the processes and users
// they run parts in.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "output/output_file.hpp"
#include "support/capabilities.hpp"

namespace test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline unsigned permissions(const fs::path& path) {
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
    frontend::OutputFile output(path);
    return output.write(text.data(), text.size()) && output.commit();
  }

  fs::path directory_;

 private:
  mode_t saved_umask_;
};

// Runs `child` in a child process and returns how it ended: its exit status, or 128 + the signal.
template <typename Child>
inline int in_child(Child child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Why a child cannot run without /proc (it needs a mount namespace of its own), or "".
inline const std::string& cannot_hide_proc() {
  return capabilities::missing_private_mounts("/proc");
}

// In a child: /proc hidden under an empty tmpfs, so that unnamed files cannot be named through
// /proc/self/fd and the named temporary files serve.
inline void hide_proc() {
  const std::string why = capabilities::enter_private_mounts("/proc", [] {
    return ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) == 0 ? "" : std::strerror(errno);
  });
  if (!why.empty()) ::_exit(99);
}

// In a child: the user `uid` with the group `gid` and the extra groups `groups`, without
// privileges.
inline void become(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
      ::setresuid(uid, uid, uid) != 0) {
    ::_exit(98);
  }
}

// A device node of our own that fails every write as /dev/full does: as root, a private node (so
// that code that removes what it writes to cannot remove the system's); else /dev/full itself,
// which a user cannot remove.
inline fs::path full_device(const fs::path& directory) {
  if (::geteuid() == 0) {
    const fs::path node = directory / "full";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) return node;
  }
  return "/dev/full";
}

}  // namespace test
