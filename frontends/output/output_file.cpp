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
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "output/message.hpp"

namespace frontend {
namespace fs = std::filesystem;
namespace {

// ---- The temporary files a signal removes -------------------------------------------------------

// A fixed table, so that the handler needs no allocation and no lock: a slot's name is written
// while it is `claimed` and read by the handler only once it is `ready`. A name is relative to the
// directory descriptor its output holds open until the slot is free again.
constexpr int SLOTS = 16;
constexpr std::size_t SLOT_NAME = 256;
enum SlotState : int { FREE, CLAIMED, READY };
struct Slot {
  std::atomic<int> state{FREE};
  int directory = -1;
  char name[SLOT_NAME];
};
std::array<Slot, SLOTS> slots;
static_assert(std::atomic<int>::is_always_lock_free);

void remove_registered() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == READY) ::unlinkat(slot.directory, slot.name, 0);
  }
}

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_end(int signal) {
  const int saved = errno;
  remove_registered();
  end_by_signal(signal);
  errno = saved;
}

// Installs the handler for the signals the program left at their default (a front end's own
// handler, or an ignored signal, stays as it is).
void install_handlers() {  // see install_output_signal_handlers()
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

// The slot now holding `name` in `directory`, or -1 when the table is full or the name too long
// (the file is then still removed on every other way out, only not by a signal).
int register_temporary(int directory, const std::string& name) {
  if (name.size() >= SLOT_NAME) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    int expected = FREE;
    if (slots[static_cast<std::size_t>(i)].state.compare_exchange_strong(expected, CLAIMED)) {
      Slot& slot = slots[static_cast<std::size_t>(i)];
      slot.directory = directory;
      std::memcpy(slot.name, name.c_str(), name.size() + 1);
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

bool same_inode(const struct ::stat& a, const struct ::stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor of ours, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.descriptor_, -1));
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }
  int release() { return std::exchange(descriptor_, -1); }
  void reset(int descriptor = -1) noexcept {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = descriptor;
  }

 private:
  int descriptor_ = -1;
};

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
  if (name.empty() || name.size() > 9) return -1;
  int number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::deque<std::string> components(const fs::path& path) {
  std::deque<std::string> parts;
  for (const fs::path& part : path.relative_path()) parts.push_back(part.string());
  return parts;
}

// Where a path leads after every link in it, followed as the kernel follows them, with the rule
// of fs.protected_symlinks applied whatever the system says. Each step is taken from the
// descriptor of the directory before it, never by a name from the root again, so what the walk
// ends at is what it checked on the way: the directory the last name is in stays open, and every
// later step is taken relative to it.
struct Walked {
  fs::path path;                       // absolute, without links (for messages and comparisons)
  std::optional<struct ::stat> found;  // what stands there; nullopt when nothing does yet
  Descriptor directory;                // the directory the last name is in (O_PATH)
  std::string name;                    // that last name
  Descriptor file;                     // what stands there (O_PATH, not followed)
  int descriptor = -1;                 // the path names this open descriptor of ours
  int error = 0;                       // errno when the path cannot be followed
  const char* why = nullptr;           // a reason of our own for the error
};

constexpr const char* FOREIGN_LINK =
    "a link in a shared sticky directory that belongs neither to you nor to the directory's "
    "owner (not followed)";
constexpr const char* MOVED =
    "a directory on the path was moved while it was followed (not written)";
constexpr const char* CHANGED = "the file at the path changed while it was opened (not written)";

constexpr int PATH_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;

Walked walk(const fs::path& given) {
  Walked walked;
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
      if (!same_inode(status, above.back())) return refuse(EAGAIN, MOVED);
      above.pop_back();
      top = std::move(parent);
      resolved = resolved.parent_path();
      continue;
    }
    bool last = true;
    for (const std::string& rest : pending) last = last && (rest.empty() || rest == ".");
    Descriptor next(::openat(top.get(), part.c_str(), PATH_FLAGS));
    struct ::stat status {};
    if (!next) {
      const int error = errno;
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
      if (!pending.empty()) return refuse(ENOTDIR);
      walked.path = resolved / part;
      walked.found = status;
      walked.directory = std::move(top);
      walked.name = part;
      walked.file = std::move(next);
      return walked;
    }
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
    if (++links > 40) return refuse(ELOOP);
    std::array<char, 4096> link{};
    const ssize_t length = ::readlinkat(next.get(), "", link.data(), link.size() - 1);
    if (length < 0) return refuse(errno);
    const fs::path target(std::string(link.data(), static_cast<std::size_t>(length)));
    if (target.is_absolute()) {
      top.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!top) return refuse(errno);
      above.clear();
      resolved = "/";
    }
    std::deque<std::string> inserted = components(target);
    pending.insert(pending.begin(), inserted.begin(), inserted.end());
  }
  // A directory: the walk ends in it.
  struct ::stat status {};
  if (::fstat(top.get(), &status) != 0) return refuse(errno);
  walked.path = resolved;
  walked.found = status;
  walked.name = resolved.filename().string();
  walked.directory.reset(::openat(top.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  walked.file = std::move(top);
  return walked;
}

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

// Whether the runner may `what` (access(2)'s bits) the directory open as `directory`.
bool may_directory(int directory, int what) {
  return ::faccessat(directory, ".", what, AT_EACCESS) == 0;
}

// Whether the runner may `what` the file the walk reached.
bool may(const Walked& walked, int what) {
  if (walked.found && S_ISDIR(walked.found->st_mode)) return may_directory(walked.file.get(), what);
  return ::faccessat(walked.directory.get(), walked.name.c_str(), what, AT_EACCESS) == 0;
}

fs::path directory_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// How an output path is written, decided by what it leads to (see the header).
struct Reached {
  enum class Way { descriptor, stream, replace, in_place, create } way = Way::create;
  Walked walked;
  int error = 0;
  const char* why = nullptr;
};

Reached reach(const fs::path& path) {
  Reached reached;
  reached.walked = walk(path);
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
  if (user != 0 && (found.st_uid != user || !in_group(found.st_gid))) {
    reached.way = Reached::Way::in_place;
    return reached;
  }
  if (!may_directory(walked.directory.get(), W_OK | X_OK)) return refuse(errno);
  reached.way = Reached::Way::replace;
  return reached;
}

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

// A hidden name for the temporary file of `name`, in the same directory: at most 20 more bytes
// than a prefix of the name.
std::string temporary_name(const std::string& name) {
  // Appended, not "." + std::string&&, which GCC 12 at -O3 warns about falsely (-Wrestrict).
  std::string prefix(1, '.');
  prefix.append(name, 0, std::min<std::size_t>(name.size(), 200));
  prefix += '.';
  return prefix + random_suffix() + ".tmp";
}

// The ending signals blocked while a named temporary file and its slot in the table change.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    install_handlers();
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : ENDING_SIGNALS) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &saved_);
  }
  ~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

// ---- OutputFile ---------------------------------------------------------------------------------

void (*output_opening_hook)() = nullptr;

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
  install_handlers();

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
  if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0 ||
      ::lseek(descriptor_, 0, SEEK_END) < 0) {
    fail(errno);
    return false;
  }
  return true;
}

// On the disk (or handed to the system), with its owner and permissions: ready to be named.
bool OutputFile::finish_data() {
  if (data_finished_) return true;
  if (flush_ == Flush::to_disk && ::fsync(descriptor_) != 0 && errno != EINVAL) fail(errno);
  if (ok() && final_owner_ && ::fchown(descriptor_, final_owner_->first, final_owner_->second) != 0)
    fail(errno);
  if (ok() && ::fchmod(descriptor_, final_mode_) != 0) fail(errno);
  data_finished_ = ok();
  return ok();
}

// Names the complete file at target_: false (and exists_ for a taken name in Mode::create_new)
// when it cannot; the data stay in the temporary file.
bool OutputFile::place() {
  if (mode_ == Mode::create_new) {
    // Never over an existing name: a link fails when the name exists.
    const int result = unnamed_
                           ? ::linkat(AT_FDCWD, proc_link(descriptor_).c_str(), directory_,
                                      name_.c_str(), AT_SYMLINK_FOLLOW)
                           : ::linkat(directory_, temporary_.c_str(), directory_, name_.c_str(), 0);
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
      if (::linkat(AT_FDCWD, proc_link(descriptor_).c_str(), directory_, candidate.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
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
  if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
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
          ::fsync(descriptor_) != 0 && errno != EINVAL) {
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
  if (::close(descriptor) != 0 && errno != EINTR) fail(errno);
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

void remove_unfinished_outputs() noexcept { remove_registered(); }

void install_output_signal_handlers() { install_handlers(); }

// ---- Checking before the run --------------------------------------------------------------------

namespace {

// What an entry of check_outputs() may meet another at.
struct Place {
  const OutputSetting* entry = nullptr;
  bool exists = false;              // a file that exists: `file` is it
  bool descriptor = false;          // named as a descriptor of ours
  struct ::stat file {};            // the file; for one still to be made, its directory
  std::string name;                 // a file still to be made: its name in `file`
  std::optional<struct ::stat> in;  // the directory an existing file's name is in
};

bool matches_pattern(const std::string& name, const OutputSetting& directory) {
  const std::string& prefix = directory.prefix;
  const std::string& suffix = directory.suffix;
  if (name.size() < prefix.size() + 4 + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The name a place writes in `directory` (a directory output's), if it writes one there.
bool writes_in(const Place& place, const struct ::stat& directory, std::string& name) {
  if (place.exists) {
    if (!place.in || !same_inode(*place.in, directory)) return false;
  } else if (!same_inode(place.file, directory)) {
    return false;
  }
  name = place.name;
  return true;
}

bool meet(const Place& a, const Place& b) {
  const bool a_directory = a.entry->kind == OutputKind::directory;
  const bool b_directory = b.entry->kind == OutputKind::directory;
  if (a.entry->kind == OutputKind::input && b.entry->kind == OutputKind::input) return false;
  if (a_directory && b_directory) return same_inode(a.file, b.file);
  if (a_directory || b_directory) {
    const Place& directory = a_directory ? a : b;
    const Place& other = a_directory ? b : a;
    std::string name;
    return writes_in(other, directory.file, name) && matches_pattern(name, *directory.entry);
  }
  if (a.exists != b.exists) return false;
  if (a.exists) {
    return same_inode(a.file, b.file) && !S_ISCHR(a.file.st_mode);
  }
  return same_inode(a.file, b.file) && a.name == b.name;
}

// The place `entry` reaches, or the message why it cannot be used.
std::optional<std::string> place_of(const OutputSetting& entry, Place& place) {
  place.entry = &entry;
  const auto cannot = [&entry](const std::string& reason) {
    return message(entry.setting + ": cannot " +
                       (entry.kind == OutputKind::input ? "read '{}': " : "write '{}': ") + reason,
                   {entry.path.string()});
  };
  if (entry.path.empty()) return cannot(std::strerror(ENOENT));
  if (entry.kind == OutputKind::file) {
    const Reached reached = reach(entry.path);
    if (reached.error != 0) return cannot(reached.why ? reached.why : std::strerror(reached.error));
    place.descriptor = reached.way == Reached::Way::descriptor;
    place.exists = reached.walked.found.has_value();
    if (place.exists) {
      place.file = *reached.walked.found;
      place.name = reached.walked.path.filename().string();
      struct ::stat directory {};
      if (!place.descriptor && ::fstat(reached.walked.directory.get(), &directory) == 0) {
        place.in = directory;
      }
    } else {
      place.name = reached.walked.path.filename().string();
      if (::fstat(reached.walked.directory.get(), &place.file) != 0) {
        return cannot(std::strerror(errno));
      }
    }
    return std::nullopt;
  }
  const Walked walked = walk(entry.path);
  if (walked.error != 0) return cannot(walked.why ? walked.why : std::strerror(walked.error));
  if (entry.kind == OutputKind::input && walked.descriptor >= 0) {
    // A descriptor of ours (/dev/stdin, /dev/fd/N, a shell's <(...)): read as a stream from the
    // file it is open on.
    const int flags = ::fcntl(walked.descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY ||
        ::fstat(walked.descriptor, &place.file) != 0) {
      return cannot(std::strerror(EBADF));
    }
    place.exists = true;
    place.descriptor = true;
    return std::nullopt;
  }
  if (entry.kind == OutputKind::directory) {
    if (!walked.found || !S_ISDIR(walked.found->st_mode)) {
      return message(entry.setting +
                         ": '{}' is not a directory; it takes an existing directory for " +
                         entry.prefix + "0001" + entry.suffix + ", ...",
                     {entry.path.string()});
    }
    if (!may(walked, W_OK | X_OK)) return cannot(std::strerror(errno));
  } else {
    if (!walked.found) return cannot(std::strerror(ENOENT));
    if (!may(walked, R_OK)) return cannot(std::strerror(errno));
  }
  place.exists = entry.kind == OutputKind::input;
  place.file = *walked.found;
  place.name = walked.path.filename().string();
  struct ::stat directory {};
  if (walked.directory && ::fstat(walked.directory.get(), &directory) == 0) place.in = directory;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_outputs(const std::vector<OutputSetting>& entries) {
  std::vector<Place> places(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto problem = place_of(entries[i], places[i])) return problem;
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      if (!meet(places[i], places[j])) continue;
      return message(entries[i].setting + " and " + entries[j].setting +
                         " name the same file '{}'; each takes a file of its own",
                     {(entries[j].kind == OutputKind::directory ? entries[i].path : entries[j].path)
                          .string()});
    }
  }
  // Standard output sent to a file that an output would replace: the program's own lines would
  // end in a file nobody can see. Named as the descriptor, the output writes through it instead.
  const OutputSetting out_entry{"standard output", "/dev/stdout"};
  Place out;
  out.entry = &out_entry;
  if (::fstat(STDOUT_FILENO, &out.file) == 0 && !S_ISCHR(out.file.st_mode)) {
    out.exists = true;
    // Where its name is, for the names a directory output writes.
    std::array<char, 4096> link{};
    const ssize_t length = ::readlink("/proc/self/fd/1", link.data(), link.size() - 1);
    const fs::path name(
        std::string(link.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0))));
    struct ::stat named {
    }, directory{};
    if (name.is_absolute() && ::stat(name.c_str(), &named) == 0 && same_inode(named, out.file) &&
        ::stat(directory_of(name).c_str(), &directory) == 0) {
      out.in = directory;
      out.name = name.filename().string();
    }
    for (const Place& place : places) {
      if (place.entry->kind == OutputKind::input || place.descriptor || !meet(place, out)) continue;
      return message(place.entry->setting +
                         ": '{}' reaches the file standard output is open on; it takes a file of "
                         "its own (or /dev/stdout)",
                     {place.entry->path.string()});
    }
  }
  return std::nullopt;
}

void end_by_signal(int signal) noexcept {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

bool same_output(const fs::path& a, const fs::path& b) {
  const std::vector<OutputSetting> entries = {{"a", a}, {"b", b}};
  Place first, second;
  if (place_of(entries[0], first) || place_of(entries[1], second)) {
    // A path that cannot be walked here (a directory still missing, or a file system without
    // O_PATH descriptors, as the browser build's): compared as the system resolves it now.
    std::error_code error_a, error_b;
    const fs::path resolved_a = fs::weakly_canonical(a, error_a);
    const fs::path resolved_b = fs::weakly_canonical(b, error_b);
    if (!error_a && !error_b) return resolved_a == resolved_b;
    return a.lexically_normal() == b.lexically_normal();
  }
  return meet(first, second);
}

}  // namespace frontend
