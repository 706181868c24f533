/*
 * Turns a path into open descriptors and a way to write to it. walk() keeps a queue of names still
 * to follow, takes one at a time relative to the directory it stands in, and puts a link's target
 * back at the front of the queue. Its outcome carries an error, a descriptor number, or a
 * directory and name with whatever stands there. reach() runs walk() and then picks a way from the
 * file's type, owner and permissions; it opens nothing for writing and changes no file.
 */
#include "output/path_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <vector>

namespace frontend::paths {
namespace fs = std::filesystem;

// Inode numbers are unique only within one device, so both fields must match.
bool same_inode(const struct ::stat& a, const struct ::stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Closes what it held before taking the new one, so it must not be given the descriptor it already
// holds.
void Descriptor::reset(int descriptor) noexcept {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = descriptor;
}

namespace {

// The process's own directories of descriptors (/proc/self/fd and its thread's), which every
// spelling of /dev/stdout, /dev/fd/N and /proc/self/fd/N leads to.
bool descriptor_directory(int directory) {
  struct ::stat status {};
  if (::fstat(directory, &status) != 0) return false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct ::stat found {};
    if (::stat(own, &found) == 0 && same_inode(found, status)) return true;
  }
  return false;
}

// The descriptor a name in a descriptor directory stands for, or -1.
int descriptor_number(const std::string& name) {
  // At most nine digits, so the number is at most 999999999 and cannot overflow an int. "12" gives
  // 1, then 1 * 10 + 2 = 12.
  if (name.empty() || name.size() > 9) return -1;
  int number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The root is dropped: "/a/b/" gives "a", "b" and an empty last part for the trailing slash, which
// walk() skips.
std::deque<std::string> components(const fs::path& path) {
  std::deque<std::string> parts;
  for (const fs::path& part : path.relative_path()) parts.push_back(part.string());
  return parts;
}

constexpr const char* FOREIGN_LINK =
    "a link in a shared sticky directory that belongs neither to you nor to the directory's "
    "owner (not followed)";
constexpr const char* MOVED =
    "a directory on the path was moved while it was followed (not written)";

// With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so walk() can look at its owner
// before following it.
constexpr int PATH_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The effective group is tested apart because getgroups() need not list it.
bool in_group(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

Walked walk(const fs::path& given) {
  Walked walked;
  // Both descriptors are closed on refusal. Callers pass errno by value, so these closes cannot
  // change the error reported.
  const auto refuse = [&walked](int error, const char* why = nullptr) {
    walked.error = error;
    walked.why = why;
    walked.directory.reset();
    walked.file.reset();
    return std::move(walked);
  };
  std::deque<std::string> pending;
  if (given.is_absolute()) {
    pending = components(given);
  } else {
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) return refuse(error.value());
    pending = components(here / given);
  }
  fs::path resolved = "/";
  Descriptor top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!top) return refuse(errno);
  // The directories `top` was entered from, for "..": the way back must be the way in.
  std::vector<struct ::stat> above;
  const uid_t user = ::geteuid();
  for (int links = 0; !pending.empty();) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (above.empty()) continue;  // "/.." is "/"
      Descriptor parent(::openat(top.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct ::stat status {};
      if (!parent || ::fstat(parent.get(), &status) != 0) return refuse(errno);
      // If the directory was moved meanwhile, ".." leads to its new parent, which the walk never
      // passed through.
      if (!same_inode(status, above.back())) return refuse(EAGAIN, MOVED);
      above.pop_back();
      top = std::move(parent);
      resolved = resolved.parent_path();
      continue;
    }
    // Empty and "." parts left over do not count as further names.
    bool last = true;
    for (const std::string& rest : pending) last = last && (rest.empty() || rest == ".");
    Descriptor next(::openat(top.get(), part.c_str(), PATH_FLAGS));
    struct ::stat status {};
    if (!next) {
      const int error = errno;
      // Only a missing last name is a file to create, and `found` stays empty to say so; a missing
      // directory is an error.
      if (error != ENOENT || !last) return refuse(error);
      walked.path = resolved / part;
      walked.directory = std::move(top);
      walked.name = part;
      return walked;
    }
    if (::fstat(next.get(), &status) != 0) return refuse(errno);
    if (S_ISDIR(status.st_mode)) {
      struct ::stat here {};
      if (::fstat(top.get(), &here) != 0) return refuse(errno);
      above.push_back(here);
      top = std::move(next);
      resolved /= part;
      continue;
    }
    if (!S_ISLNK(status.st_mode)) {
      // Even a trailing slash leaves a part pending, so "file/" is refused too.
      if (!pending.empty()) return refuse(ENOTDIR);
      walked.path = resolved / part;
      walked.found = status;
      walked.directory = std::move(top);
      walked.name = part;
      walked.file = std::move(next);
      return walked;
    }
    // Must come before the link is read, since following its text would open something by name and
    // not use the descriptor itself. `directory` and `found` stay empty here.
    if (pending.empty() && descriptor_directory(top.get())) {
      walked.descriptor = descriptor_number(part);
      if (walked.descriptor >= 0) {
        walked.path = resolved / part;
        return walked;
      }
    }
    // fs.protected_symlinks: in a sticky world-writable directory, only a link of the follower
    // or of the directory's owner. The link read is the one looked at (the same descriptor).
    struct ::stat directory {};
    if (::fstat(top.get(), &directory) == 0 && (directory.st_mode & S_ISVTX) != 0 &&
        (directory.st_mode & S_IWOTH) != 0 && status.st_uid != user &&
        status.st_uid != directory.st_uid) {
      return refuse(EACCES, FOREIGN_LINK);
    }
    // Counted over the whole walk, so a link to itself ends at the 41st step.
    if (++links > 40) return refuse(ELOOP);
    std::array<char, 4096> link{};
    const ssize_t length = ::readlinkat(next.get(), "", link.data(), link.size() - 1);
    if (length < 0) return refuse(errno);
    const fs::path target(std::string(link.data(), static_cast<std::size_t>(length)));
    // A relative target goes on from `top`, still the directory that holds the link; an absolute
    // one starts again at the root, with no way back recorded.
    if (target.is_absolute()) {
      top.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!top) return refuse(errno);
      above.clear();
      resolved = "/";
    }
    std::deque<std::string> inserted = components(target);
    // With "c" pending and a link to "x/y", the queue becomes x, y, c.
    pending.insert(pending.begin(), inserted.begin(), inserted.end());
  }
  // A directory: the walk ends in it.
  struct ::stat status {};
  if (::fstat(top.get(), &status) != 0) return refuse(errno);
  walked.path = resolved;
  walked.found = status;
  // Empty for "/", which has no last name.
  walked.name = resolved.filename().string();
  walked.directory.reset(::openat(top.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  walked.file = std::move(top);
  return walked;
}

bool may_directory(int directory, int what) {
  // AT_EACCESS asks for the effective user and group, the ones a later open is judged by; plain
  // access() uses the real ones.
  return ::faccessat(directory, ".", what, AT_EACCESS) == 0;
}

bool may(const Walked& walked, int what) {
  // A directory is asked through its own descriptor, since its name may be empty.
  if (walked.found && S_ISDIR(walked.found->st_mode)) return may_directory(walked.file.get(), what);
  return ::faccessat(walked.directory.get(), walked.name.c_str(), what, AT_EACCESS) == 0;
}

fs::path directory_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

Reached reach(const fs::path& path) {
  Reached reached;
  reached.walked = walk(path);
  // Refers into `reached`, which refuse() moves from, so it must not be used after that call.
  const Walked& walked = reached.walked;
  const auto refuse = [&reached](int error) {
    reached.error = error;
    return std::move(reached);
  };
  if (walked.error != 0) {
    reached.why = walked.why;
    return refuse(walked.error);
  }
  if (walked.descriptor >= 0) {
    const int flags = ::fcntl(walked.descriptor, F_GETFL);
    struct ::stat status {};
    // A closed descriptor or one open only for reading cannot take output.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(walked.descriptor, &status) != 0) {
      return refuse(EBADF);
    }
    reached.walked.found = status;
    reached.way = Reached::Way::descriptor;
    return reached;
  }
  if (!walked.found) {
    if (!may_directory(walked.directory.get(), W_OK | X_OK)) return refuse(errno);
    reached.way = Reached::Way::create;
    return reached;
  }
  const struct ::stat& found = *walked.found;
  if (S_ISDIR(found.st_mode)) return refuse(EISDIR);
  if (!may(walked, W_OK)) return refuse(errno);
  if (!S_ISREG(found.st_mode)) {
    reached.way = Reached::Way::stream;
    return reached;
  }
  const uid_t user = ::geteuid();
  // Decided before the directory is checked, because writing in place needs no new name there. For
  // user 1000, a writable file of user 1001 is in_place even in a read-only directory.
  if (user != 0 && (found.st_uid != user || !in_group(found.st_gid))) {
    reached.way = Reached::Way::in_place;
    return reached;
  }
  if (!may_directory(walked.directory.get(), W_OK | X_OK)) return refuse(errno);
  reached.way = Reached::Way::replace;
  return reached;
}

}  // namespace frontend::paths
