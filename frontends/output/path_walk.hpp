// Following the path of a file the run writes or reads, for OutputFile (output_file.hpp) and the
// checks before the run (output_check.hpp), by the same rules at both times.
//
// Links are followed component by component. In a sticky world-writable directory (/tmp) a link
// is followed only when it belongs to the runner or to the directory's owner, whatever the
// system's fs.protected_symlinks says; else the path is refused. A regular file the runner may
// not write (access(2)) is refused.
//
// Nothing can redirect a write once the path has been followed. The walk goes from directory
// descriptor to directory descriptor (openat with O_PATH | O_NOFOLLOW, one name at a time; each
// link read through the descriptor of the link that was checked; ".." only back into the
// directory it came from, else refused), never by a name from the root again. What it ends at
// is what it checked on the way: the descriptor of the directory the last name is in, which the
// writer keeps open and takes every later step relative to. (openat2's RESOLVE_NO_SYMLINKS is of
// no use here: links are to be followed, each after a look at its owner.)
//
// What a path leads to decides how it is written, never how it is spelled (reach()): a name of
// an open descriptor of ours (/dev/stdout, /dev/fd/N, /proc/self/fd/N, also reached through
// links), a device, FIFO or socket, a regular file the runner owns or a new file, or a regular
// file of another user (or of a group the runner is not in).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace frontend::paths {

bool same_inode(const struct ::stat& a, const struct ::stat& b);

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
  void reset(int descriptor = -1) noexcept;

 private:
  int descriptor_ = -1;
};

// Where a path leads after every link in it, followed as the kernel follows them, with the rule
// of fs.protected_symlinks applied whatever the system says. Each step is taken from the
// descriptor of the directory before it, never by a name from the root again, so what the walk
// ends at is what it checked on the way: the directory the last name is in stays open, and every
// later step is taken relative to it.
struct Walked {
  std::filesystem::path path;          // absolute, without links (for messages and comparisons)
  std::optional<struct ::stat> found;  // what stands there; nullopt when nothing does yet
  Descriptor directory;                // the directory the last name is in (O_PATH)
  std::string name;                    // that last name
  Descriptor file;                     // what stands there (O_PATH, not followed)
  int descriptor = -1;                 // the path names this open descriptor of ours
  int error = 0;                       // errno when the path cannot be followed
  const char* why = nullptr;           // a reason of our own for the error
};

Walked walk(const std::filesystem::path& given);

// Whether the runner may `what` (access(2)'s bits) the directory open as `directory`.
bool may_directory(int directory, int what);

// Whether the runner may `what` the file the walk reached.
bool may(const Walked& walked, int what);

// The directory a path's last name is in, as spelled: "." for a bare name.
std::filesystem::path directory_of(const std::filesystem::path& path);

// How an output path is written, decided by what it leads to:
//   descriptor  a name of an open descriptor of ours, written through it as a stream;
//   stream      a device, a FIFO, a socket: written as a stream and never removed;
//   replace     a regular file the runner owns: replaced through a temporary file;
//   in_place    a regular file of another user (or of a group the runner is not in) that the
//               runner may write, without root: written in place, as a shell's `>` does;
//   create      nothing there yet: a new file, through a temporary file.
struct Reached {
  enum class Way { descriptor, stream, replace, in_place, create } way = Way::create;
  Walked walked;
  int error = 0;
  const char* why = nullptr;
};

Reached reach(const std::filesystem::path& path);

}  // namespace frontend::paths
