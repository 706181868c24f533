// Output files the user named (the screenshot, the trace, ...): written so that nothing is lost,
// nothing leaks to other users and no failure passes unnoticed.
//
// What a path leads to decides how it is written, never how it is spelled (its path is followed
// by the rules of path_walk.hpp):
//   - a name of an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, also
//     reached through links): written through that descriptor as a stream, never renamed;
//   - a device, a FIFO, a socket: written as a stream and never removed;
//   - a regular file the runner owns, or a new file: written to a temporary file beside it and
//     renamed over it only when complete, flushed and checked; a failure removes the temporary
//     file and nothing else. The temporary file is owner-only (mode 0600) until it is complete,
//     and unnamed (O_TMPFILE, linked through /proc/self/fd/N) where the file system allows, so
//     that a killed process leaves nothing. A replaced file keeps its permissions (and, for root,
//     its owner and group); a new one gets the umask's. A file with several hard links is
//     replaced at the path named: its other names keep the old contents;
//   - a regular file of another user (or of a group the runner is not in) that the runner may
//     write, without root: written in place, as a shell's `>` does, so that it keeps its owner,
//     group, mode and links.
//
// The descriptor of the directory the last name is in stays open as long as the OutputFile, and
// every later step is taken relative to it: the unnamed or named temporary file is made in it,
// linked and renamed there, removed from it (by a signal too), and given its owner and
// permissions through its own descriptor. A folder on the path swapped for a link or another
// folder after the walk changes nothing: the file lands in the directory that was walked, under
// the name given. An existing file written in place or as a stream is opened by its name there,
// links not followed, and written only when it is still the file the walk found (device, inode
// and type), else refused.
//
// While a named temporary file exists, SIGINT, SIGTERM and SIGHUP (where the program left them at
// their default) remove it and then end the process by the same signal (temporary_files.hpp).
//
// A front end checks every file of the run before it starts (output_check.hpp), then opens each
// output with OutputFile, which follows its path again at the moment it opens.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace frontend {

class OutputFile {
 public:
  enum class Mode {
    replace,     // the path's file is replaced (or written as the banner says)
    create_new,  // a new file at the path as named, links not followed: commit() fails with
                 // exists() when anything stands there
  };

  enum class Flush {
    to_disk,    // commit() waits until the file's data are on the disk before naming it
    to_system,  // commit() hands the data to the system only (a large file written at every
                // run: a crash of the system may lose its newest version, never the name)
  };

  // Opens the output. When it cannot, ok() is false and reason() says why; nothing is left then.
  explicit OutputFile(const std::filesystem::path& path, Mode mode = Mode::replace,
                      Flush flush = Flush::to_disk);
  // Removes the temporary file unless commit() put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False once opening or a write failed; reason() says why.
  bool ok() const { return reason_.empty(); }
  // Writes all `size` bytes of `data`. False, and nothing more is written, when they could not be.
  bool write(const void* data, std::size_t size);
  // A regular file written through its temporary file (not a stream, nor a file written in
  // place): what was written can be read back and rewritten before commit().
  bool rewritable() const { return temporary_file_ && descriptor_ >= 0; }
  // For a rewritable file: reads `size` bytes at `offset` of what was written, writes `size`
  // bytes at `offset` (leaving where write() goes on as it was), and makes it `size` bytes long
  // (write() going on at its end). False, and nothing more is written, when it could not.
  bool read_at(void* data, std::size_t size, std::uint64_t offset);
  bool write_at(const void* data, std::size_t size, std::uint64_t offset);
  bool resize(std::uint64_t size);
  // Completes the file: flushes it, checks every step, gives it its permissions and puts it at
  // the path. False when any step (or an earlier write) failed; the temporary file is then
  // removed and the path left as it was. With Mode::create_new and a name that is taken, false
  // with exists(), and the complete file is kept for commit_as() under another name.
  bool commit();
  // Mode::create_new, after commit() found the name taken: tries `path` instead, without writing
  // the data again. `path` is another name in the same directory (spelled the same up to its last
  // name), placed in the directory the first path was followed to; any other fails (EXDEV).
  bool commit_as(const std::filesystem::path& path);
  // Removes the temporary file (or closes the stream) without completing the file.
  void abandon() noexcept;

  // With Mode::create_new, after a failed commit(): something stood at the path already.
  bool exists() const { return exists_; }
  // The system's reason for the first failure ("No space left on device"), empty while none.
  const std::string& reason() const { return reason_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void fail(int error);
  bool positioned(bool writing, void* data, std::size_t size, std::uint64_t offset);
  void open_existing(const struct ::stat& walked, bool truncate);
  void open_temporary(const struct ::stat* existing);
  bool finish_data();
  bool place();
  bool close_descriptor();
  void remove_temporary() noexcept;

  std::filesystem::path path_;    // as named
  std::filesystem::path target_;  // the file it reaches after the links, for messages
  int directory_ = -1;            // the target's directory (O_PATH), open while the output lives
  std::string name_;              // the target's name in directory_
  std::string temporary_;         // a named temporary file's name in directory_; empty for none
  bool unnamed_ = false;          // an O_TMPFILE file, named only when complete
  bool temporary_file_ = false;   // written to a temporary file (named or not) and placed
  bool data_finished_ = false;    // flushed and given its permissions
  int slot_ = -1;                 // the named temporary's entry in the signal handler's table
  int descriptor_ = -1;
  mode_t final_mode_ = 0644;  // the permissions the file gets when complete
  std::optional<std::pair<uid_t, gid_t>> final_owner_;  // root keeps another user's file theirs
  Mode mode_;
  Flush flush_;
  bool exists_ = false;
  std::string reason_;
};

// Removes every named temporary file of an unfinished output at once, from any thread: for a
// process that is about to end without completing its outputs (std::_Exit from another thread).
// Safe in a signal handler.
void remove_unfinished_outputs() noexcept;

// The signal's own ending, from its handler: its default action restored and the signal raised,
// so that the process ends by it (and the parent sees the usual status) once the handler returns,
// the signal being blocked until then. Async-signal-safe.
void end_by_signal(int signal) noexcept;

// Installs the handlers that remove the temporary files on SIGINT, SIGTERM and SIGHUP and end the
// process by the same signal, for those the program left at their default. Done by the first
// OutputFile; a front end calls it at its start so that a signal ends every run the same way.
void install_output_signal_handlers();

// For tests: when set, called by OutputFile once it has followed the path and before it opens
// anything, so that a test can change the path at that moment. Null in programs.
extern void (*output_opening_hook)();

// The system calls OutputFile makes on an output once it is open, through one table, so that a
// test can swap one for a call that fails with an errno (fsync with EIO, as a failing disk does)
// and see what a user would then. Programs never change it.
struct OutputSystemCalls {
  ssize_t (*write)(int descriptor, const void* data, std::size_t size);
  ssize_t (*pread)(int descriptor, void* data, std::size_t size, off_t offset);
  ssize_t (*pwrite)(int descriptor, const void* data, std::size_t size, off_t offset);
  int (*ftruncate)(int descriptor, off_t size);
  int (*fsync)(int descriptor);
  int (*fchown)(int descriptor, uid_t owner, gid_t group);
  int (*fchmod)(int descriptor, mode_t mode);
  int (*linkat)(int from_directory, const char* from, int to_directory, const char* to, int flags);
  int (*renameat)(int from_directory, const char* from, int to_directory, const char* to);
  int (*close)(int descriptor);
};
extern OutputSystemCalls output_system_calls;

}  // namespace frontend
