#include "output/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace frontend {
namespace fs = std::filesystem;
namespace {

// ---- The temporary files a signal removes -------------------------------------------------------

// A fixed table, so that the handler needs no allocation and no lock: a slot's path is written
// while it is `claimed` and read by the handler only once it is `ready`.
constexpr int SLOTS = 16;
constexpr std::size_t SLOT_PATH = 4096;
enum SlotState : int { FREE, CLAIMED, READY };
struct Slot {
  std::atomic<int> state{FREE};
  char path[SLOT_PATH];
};
std::array<Slot, SLOTS> slots;
static_assert(std::atomic<int>::is_always_lock_free);

void remove_registered() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == READY) ::unlink(slot.path);
  }
}

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_end(int signal) {
  const int saved = errno;
  remove_registered();
  // Then the signal's own ending, so that the parent sees the usual status: the signal is blocked
  // while this handler runs and is delivered, now at its default, when it returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = saved;
}

// Installs the handler for the signals the program left at their default (a front end's own
// handler, or an ignored signal, stays as it is).
void install_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : ENDING_SIGNALS) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = remove_and_end;
      sigemptyset(&handler.sa_mask);
      for (const int other : ENDING_SIGNALS) sigaddset(&handler.sa_mask, other);
      ::sigaction(signal, &handler, nullptr);
    }
  });
}

// The slot now holding `path`, or -1 when the table is full or the path too long (the file is
// then still removed on every other way out, only not by a signal).
int register_temporary(const std::string& path) {
  if (path.size() >= SLOT_PATH) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    int expected = FREE;
    if (slots[static_cast<std::size_t>(i)].state.compare_exchange_strong(expected, CLAIMED)) {
      Slot& slot = slots[static_cast<std::size_t>(i)];
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.state.store(READY);
      return i;
    }
  }
  return -1;
}

void release(int& slot) noexcept {
  if (slot >= 0) slots[static_cast<std::size_t>(slot)].state.store(FREE);
  slot = -1;
}

// ---- Paths --------------------------------------------------------------------------------------

// A link into the process's own descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N): what it
// leads to is whatever the descriptor is, written as a stream and never replaced.
bool descriptor_link(const std::string& path) {
  return path.rfind("/proc/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0;
}

struct Resolved {
  fs::path target;                     // the file the path names after its links
  std::optional<struct ::stat> found;  // what stands there; nullopt when nothing does yet
  bool stream = false;                 // a descriptor link: open the path as named
  int error = 0;                       // errno when the path cannot be followed
};

// Follows the symbolic links at `path`'s last component, as opening it would.
Resolved resolve(const fs::path& path) {
  Resolved resolved;
  fs::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (descriptor_link(at.string())) {
      resolved.stream = true;
      resolved.target = path;
      return resolved;
    }
    struct ::stat status {};
    if (::lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        resolved.error = errno;
        return resolved;
      }
      resolved.target = at;
      return resolved;
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved.target = at;
      resolved.found = status;
      return resolved;
    }
    std::array<char, 4096> link{};
    const ssize_t length = ::readlink(at.c_str(), link.data(), link.size() - 1);
    if (length < 0) {
      resolved.error = errno;
      return resolved;
    }
    const fs::path next(std::string(link.data(), static_cast<std::size_t>(length)));
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  resolved.error = ELOOP;
  return resolved;
}

std::string random_suffix() {
  static std::atomic<unsigned> counter{0};
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15u);
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    seed ^= seed >> 29, seed *= 0xBF58476D1CE4E5B9u, seed ^= seed >> 32;
    suffix += LETTERS[seed % 36];
  }
  return suffix;
}

}  // namespace

// ---- OutputFile ---------------------------------------------------------------------------------

OutputFile::OutputFile(const fs::path& path, Mode mode, Flush flush)
    : path_(path), mode_(mode), flush_(flush) {
  if (path.empty()) {
    fail(ENOENT);
    return;
  }
  if (mode == Mode::create_new) {
    target_ = path;
    open_temporary(path, nullptr);
    return;
  }
  const Resolved resolved = resolve(path);
  target_ = resolved.target;
  if (resolved.error != 0) {
    fail(resolved.error);
  } else if (resolved.stream) {
    open_stream(path);
  } else if (!resolved.found) {
    open_temporary(target_, nullptr);
  } else if (S_ISDIR(resolved.found->st_mode)) {
    fail(EISDIR);
  } else if (!S_ISREG(resolved.found->st_mode)) {
    open_stream(target_);
  } else {
    open_temporary(target_, &*resolved.found);
  }
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::fail(int error) {
  if (reason_.empty()) reason_ = std::strerror(error);
  if (reason_.empty()) reason_ = "error " + std::to_string(error);
}

void OutputFile::fail(const std::string& why) {
  if (reason_.empty()) reason_ = why;
}

void OutputFile::open_stream(const fs::path& path) {
  // Appending: a descriptor link to a regular file (standard output sent to a file) adds to what
  // the descriptor wrote instead of overwriting it from the start.
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) fail(errno);
}

void OutputFile::open_temporary(const fs::path& target, const struct ::stat* existing) {
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return fail(EISDIR);
  long name_max = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = 255;
  if (name.size() > static_cast<std::size_t>(name_max)) return fail(ENAMETOOLONG);

  // A hidden name of at most 20 more bytes than a prefix of the target's name.
  // Appended, not "." + std::string&&, which GCC 12 at -O3 warns about falsely (-Wrestrict).
  std::string prefix(1, '.');
  prefix.append(name, 0, std::min<std::size_t>(name.size(), 200));
  prefix += '.';
  for (int tries = 0; tries < 100; ++tries) {
    const std::string candidate = (directory / (prefix + random_suffix() + ".tmp")).string();
    // A new file gets the umask's permissions from the start, as the target itself would. The
    // ending signals wait until the handler knows the file.
    install_handlers();
    sigset_t ending, saved;
    sigemptyset(&ending);
    for (const int signal : ENDING_SIGNALS) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &saved);
    const int descriptor =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int error = errno;
    if (descriptor >= 0) slot_ = register_temporary(candidate);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (descriptor < 0) {
      if (error == EEXIST) continue;
      return fail(error);
    }
    descriptor_ = descriptor;
    temporary_ = candidate;
    if (existing) {
      // The replaced file's owner where we may set it (root), then its permissions.
      if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
        static_cast<void>(::fchown(descriptor_, existing->st_uid, existing->st_gid));
      }
      if (::fchmod(descriptor_, existing->st_mode & 07777) != 0) {
        fail(errno);
        abandon();
      }
    }
    return;
  }
  fail(EEXIST);
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (!ok() || descriptor_ < 0) return false;
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(descriptor_, at, size);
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

bool OutputFile::commit() {
  if (!ok() || descriptor_ < 0) {
    if (ok()) fail(EBADF);
    abandon();
    return false;
  }
  if (temporary_.empty()) {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR) fail(errno);
    return ok();
  }
  // A regular file: on the disk before it takes the target's name, so that the name never stands
  // for a file cut short, even after a crash of the system.
  if (flush_ == Flush::to_disk && ::fsync(descriptor_) != 0 && errno != EINVAL) fail(errno);
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0 && errno != EINTR) fail(errno);
  if (!ok()) {
    remove_temporary();
    return false;
  }
  if (mode_ == Mode::replace) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      fail(errno);
      remove_temporary();
      return false;
    }
  } else {
    // Never over an existing name: rename without replacing where the file system can, else a
    // hard link, which fails when the name exists, and the temporary name removed.
#ifdef RENAME_NOREPLACE
    int result =
        ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
#else
    int result = -1;  // no renameat2 (the browser's C library): the link serves
    errno = ENOSYS;
#endif
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
      result = ::link(temporary_.c_str(), target_.c_str());
      if (result == 0) ::unlink(temporary_.c_str());
    }
    if (result != 0) {
      exists_ = errno == EEXIST;
      fail(errno);
      remove_temporary();
      return false;
    }
  }
  release(slot_);
  temporary_.clear();
  return true;
}

void OutputFile::abandon() noexcept {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  remove_temporary();
}

void OutputFile::remove_temporary() noexcept {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  release(slot_);
  temporary_.clear();
}

void remove_unfinished_outputs() noexcept { remove_registered(); }

bool same_output(const fs::path& a, const fs::path& b) {
  const Resolved first = resolve(a), second = resolve(b);
  if (first.found && second.found) {
    // A character device (/dev/null, a terminal) takes any number of writers.
    if (S_ISCHR(first.found->st_mode)) return false;
    return first.found->st_dev == second.found->st_dev &&
           first.found->st_ino == second.found->st_ino;
  }
  if (first.found || second.found) return false;
  std::error_code ignored;
  const fs::path x = fs::weakly_canonical(fs::absolute(first.target, ignored), ignored);
  const fs::path y = fs::weakly_canonical(fs::absolute(second.target, ignored), ignored);
  return x.lexically_normal() == y.lexically_normal();
}

}  // namespace frontend
