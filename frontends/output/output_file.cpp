#include "output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "output/path_walk.hpp"
#include "output/temporary_files.hpp"

namespace frontend {
namespace fs = std::filesystem;
namespace {

using paths::Descriptor;
using paths::directory_of;
using paths::reach;
using paths::Reached;
using paths::same_inode;
using paths::walk;
using paths::Walked;
using temporaries::EndingSignalsBlocked;
using temporaries::register_temporary;
using temporaries::release;
using temporaries::temporary_name;

constexpr const char* CHANGED = "the file at the path changed while it was opened (not written)";

// The umask, read without changing it (another thread may be creating a file).
mode_t current_umask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Whether an unnamed file can be named later through /proc/self/fd (not in a chroot without
// /proc, for instance).
bool proc_links_work() { return ::access("/proc/self/fd", X_OK) == 0; }

std::string proc_link(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

}  // namespace

// ---- OutputFile ---------------------------------------------------------------------------------

void (*output_opening_hook)() = nullptr;

OutputSystemCalls output_system_calls = {.write = ::write,
                                         .pread = ::pread,
                                         .pwrite = ::pwrite,
                                         .ftruncate = ::ftruncate,
                                         .fsync = ::fsync,
                                         .fchown = ::fchown,
                                         .fchmod = ::fchmod,
                                         .linkat = ::linkat,
                                         .renameat = ::renameat,
                                         .close = ::close};

OutputFile::OutputFile(const fs::path& path, Mode mode, Flush flush)
    : path_(path), mode_(mode), flush_(flush) {
  if (path.empty()) {
    fail(ENOENT);
    return;
  }
  if (mode == Mode::create_new) {
    // The name as given, in the directory its links lead to.
    target_ = path;
    Walked walked = walk(directory_of(path));
    if (walked.error != 0) {
      fail(walked.error);
      if (walked.why) reason_ = walked.why;
      return;
    }
    if (!walked.found || !S_ISDIR(walked.found->st_mode)) {
      fail(walked.found ? ENOTDIR : ENOENT);
      return;
    }
    directory_ = walked.file.release();
    name_ = path.filename().string();
    if (output_opening_hook) output_opening_hook();
    open_temporary(nullptr);
    return;
  }
  Reached reached = reach(path);
  target_ = reached.walked.path;
  if (reached.error != 0) {
    fail(reached.error);
    if (reached.why) reason_ = reached.why;
    return;
  }
  directory_ = reached.walked.directory.release();
  name_ = reached.walked.name;
  if (output_opening_hook) output_opening_hook();
  switch (reached.way) {
    case Reached::Way::descriptor:
      descriptor_ = ::fcntl(reached.walked.descriptor, F_DUPFD_CLOEXEC, 0);
      if (descriptor_ < 0) fail(errno);
      return;
    case Reached::Way::stream:
      open_existing(*reached.walked.found, false);
      return;
    case Reached::Way::in_place:
      open_existing(*reached.walked.found, true);
      return;
    case Reached::Way::create:
      open_temporary(nullptr);
      return;
    case Reached::Way::replace:
      open_temporary(&*reached.walked.found);
      return;
  }
}

OutputFile::~OutputFile() {
  abandon();
  if (directory_ >= 0) ::close(directory_);
}

void OutputFile::fail(int error) {
  if (reason_.empty()) reason_ = std::strerror(error);
  if (reason_.empty()) reason_ = "error " + std::to_string(error);
}

// A stream, or (`truncate`) a file written in place as a shell's `>` does: the file stays the one
// it is, with its owner, group, mode and links. Opened by its name in the walked directory, links
// not followed, and written only when it is still the file the walk found (a FIFO put there
// meanwhile does not hold the open either: a file written in place is opened without waiting).
void OutputFile::open_existing(const struct ::stat& walked, bool truncate) {
  const int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_NONBLOCK : 0);
  Descriptor opened(::openat(directory_, name_.c_str(), flags));
  if (!opened) return fail(errno);
  struct ::stat status {};
  if (::fstat(opened.get(), &status) != 0) return fail(errno);
  if (!same_inode(status, walked) || (status.st_mode & S_IFMT) != (walked.st_mode & S_IFMT)) {
    fail(EAGAIN);
    reason_ = CHANGED;
    return;
  }
  if (truncate && (::fcntl(opened.get(), F_SETFL, 0) != 0 || ::ftruncate(opened.get(), 0) != 0)) {
    return fail(errno);
  }
  descriptor_ = opened.release();
}

void OutputFile::open_temporary(const struct ::stat* existing) {
  if (name_.empty() || name_ == "." || name_ == "..") return fail(EISDIR);
  long name_max = ::fpathconf(directory_, _PC_NAME_MAX);
  if (name_max <= 0) name_max = 255;
  if (name_.size() > static_cast<std::size_t>(name_max)) return fail(ENAMETOOLONG);
  temporary_file_ = true;
  // Complete, the file gets the replaced file's permissions (and for root its owner), or the
  // umask's; until then only its owner may open it.
  if (existing) {
    final_mode_ = existing->st_mode & 07777;
    if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
      final_owner_ = std::pair{existing->st_uid, existing->st_gid};
    }
  } else {
    final_mode_ = 0666 & ~current_umask();
  }
  install_output_signal_handlers();

#ifdef O_TMPFILE
  if (proc_links_work()) {
    // Read and write: a recording reads back what it wrote to move it (see read_at()).
    descriptor_ = ::openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor_ >= 0) {
      unnamed_ = true;
      return;
    }
    // A file system without unnamed files, or a directory that cannot hold one (also a removed
    // one, EPERM): a named file below, whose error, if any, is the one to report.
  }
#endif
  for (int tries = 0; tries < 100; ++tries) {
    const std::string candidate = temporary_name(name_);
    const EndingSignalsBlocked blocked;  // until the handler knows the file
    const int descriptor = ::openat(directory_, candidate.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return fail(errno);
    }
    slot_ = register_temporary(directory_, candidate);
    descriptor_ = descriptor;
    temporary_ = candidate;
    return;
  }
  fail(EEXIST);
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (!ok() || descriptor_ < 0) return false;
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = output_system_calls.write(descriptor_, at, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    if (written == 0) {
      fail(EIO);
      return false;
    }
    at += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool OutputFile::read_at(void* data, std::size_t size, std::uint64_t offset) {
  return positioned(false, data, size, offset);
}

bool OutputFile::write_at(const void* data, std::size_t size, std::uint64_t offset) {
  return positioned(true, const_cast<void*>(data), size, offset);
}

// pwrite() (`writing`) or pread() of all `size` bytes at `offset`.
bool OutputFile::positioned(bool writing, void* data, std::size_t size, std::uint64_t offset) {
  if (!ok() || !rewritable()) return false;
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const auto where = static_cast<off_t>(offset);
    const ssize_t done =
        writing ? ::pwrite(descriptor_, at, size, where) : ::pread(descriptor_, at, size, where);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      fail(done < 0 ? errno : EIO);
      return false;
    }
    at += done, offset += static_cast<std::uint64_t>(done), size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool OutputFile::resize(std::uint64_t size) {
  if (!ok() || !rewritable()) return false;
  if (output_system_calls.ftruncate(descriptor_, static_cast<off_t>(size)) != 0 ||
      ::lseek(descriptor_, 0, SEEK_END) < 0) {
    fail(errno);
    return false;
  }
  return true;
}

// On the disk (or handed to the system), with its owner and permissions: ready to be named.
bool OutputFile::finish_data() {
  if (data_finished_) return true;
  if (flush_ == Flush::to_disk && output_system_calls.fsync(descriptor_) != 0 && errno != EINVAL)
    fail(errno);
  if (ok() && final_owner_ &&
      output_system_calls.fchown(descriptor_, final_owner_->first, final_owner_->second) != 0)
    fail(errno);
  if (ok() && output_system_calls.fchmod(descriptor_, final_mode_) != 0) fail(errno);
  data_finished_ = ok();
  return ok();
}

// Names the complete file at target_: false (and exists_ for a taken name in Mode::create_new)
// when it cannot; the data stay in the temporary file.
bool OutputFile::place() {
  if (mode_ == Mode::create_new) {
    // Never over an existing name: a link fails when the name exists.
    const int result =
        unnamed_ ? output_system_calls.linkat(AT_FDCWD, proc_link(descriptor_).c_str(), directory_,
                                              name_.c_str(), AT_SYMLINK_FOLLOW)
                 : output_system_calls.linkat(directory_, temporary_.c_str(), directory_,
                                              name_.c_str(), 0);
    if (result != 0) {
      exists_ = errno == EEXIST;
      if (!exists_) fail(errno);
      return false;
    }
    remove_temporary();  // the named temporary file's other name
    return true;
  }
  if (unnamed_) {
    // A link cannot replace a file: the complete file gets a temporary name, which is renamed
    // over the target. A kill between the two may leave that name, nothing else.
    for (int tries = 0; tries < 100 && temporary_.empty(); ++tries) {
      const std::string candidate = temporary_name(name_);
      const EndingSignalsBlocked blocked;
      if (output_system_calls.linkat(AT_FDCWD, proc_link(descriptor_).c_str(), directory_,
                                     candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = candidate;
        slot_ = register_temporary(directory_, candidate);
      } else if (errno != EEXIST) {
        fail(errno);
        return false;
      }
    }
    if (temporary_.empty()) {
      fail(EEXIST);
      return false;
    }
  }
  if (output_system_calls.renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) !=
      0) {
    fail(errno);
    return false;
  }
  release(slot_);
  temporary_.clear();
  return true;
}

bool OutputFile::commit() {
  if (!data_finished_ && (!ok() || descriptor_ < 0)) {
    if (ok()) fail(EBADF);
    abandon();
    return false;
  }
  if (!temporary_file_) {
    // A stream or a file written in place: complete once flushed and closed.
    if (flush_ == Flush::to_disk) {
      struct ::stat status {};
      if (::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) &&
          output_system_calls.fsync(descriptor_) != 0 && errno != EINVAL) {
        fail(errno);
      }
    }
    close_descriptor();
    return ok();
  }
  // A regular file: on the disk before it takes the target's name, so that the name never stands
  // for a file cut short, even after a crash of the system. A named temporary file is closed
  // first, so that a late write error (a network file system's) is seen before the rename; an
  // unnamed one is named through its descriptor.
  if (!finish_data() || (!unnamed_ && !close_descriptor())) {
    abandon();
    return false;
  }
  if (!place()) {
    if (!exists_) abandon();
    return false;
  }
  temporary_file_ = false;
  unnamed_ = false;
  return close_descriptor();
}

bool OutputFile::close_descriptor() {
  if (descriptor_ < 0) return ok();
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (output_system_calls.close(descriptor) != 0 && errno != EINTR) fail(errno);
  return ok();
}

bool OutputFile::commit_as(const fs::path& path) {
  if (mode_ != Mode::create_new || !exists_ || !data_finished_) return false;
  if (directory_of(path) != directory_of(path_)) {
    exists_ = false;
    fail(EXDEV);
    abandon();
    return false;
  }
  path_ = path;
  target_ = path;
  name_ = path.filename().string();
  exists_ = false;
  return commit();
}

void OutputFile::abandon() noexcept {
  if (descriptor_ >= 0) {
    ::close(descriptor_);  // an unnamed file goes with its descriptor
    descriptor_ = -1;
  }
  remove_temporary();
}

void OutputFile::remove_temporary() noexcept {
  if (temporary_.empty()) return;
  ::unlinkat(directory_, temporary_.c_str(), 0);
  release(slot_);
  temporary_.clear();
}

}  // namespace frontend
