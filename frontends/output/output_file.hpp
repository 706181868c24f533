// Output files the user named (the screenshot, the trace): written so that nothing is lost and no
// failure passes unnoticed.
//
// A regular file, new or existing, is written to a temporary file beside it and renamed over it
// only when complete, flushed and checked; a failure removes the temporary file and nothing else,
// so whatever stood at the path before is still there. A symbolic link is followed: the file it
// names is the one replaced. A replaced file keeps its permissions; a new one gets those of the
// umask. A special file (a device, a FIFO, /dev/stdout, a shell's process substitution) is written
// as a stream and never removed.
//
// While a temporary file exists, SIGINT, SIGTERM and SIGHUP (where the program left them at their
// default) remove it and then end the process by the same signal.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace frontend {

class OutputFile {
 public:
  enum class Mode {
    replace,     // the path's file is replaced (or written as a stream, see above)
    create_new,  // a new file only: commit() fails with exists() when anything stands at the path
  };

  enum class Flush {
    to_disk,    // commit() waits until the file's data are on the disk before renaming it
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
  // Completes the file: flushes and closes it, checks every step, and renames the temporary file
  // to the path. False when any step (or an earlier write) failed; the temporary file is then
  // removed and the path left as it was.
  bool commit();
  // Removes the temporary file (or closes the stream) without completing the file.
  void abandon() noexcept;

  // With Mode::create_new, after a failed commit(): something stood at the path already.
  bool exists() const { return exists_; }
  // The system's reason for the first failure ("No space left on device"), empty while none.
  const std::string& reason() const { return reason_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void fail(int error);
  void fail(const std::string& why);
  void open_stream(const std::filesystem::path& path);
  void open_temporary(const std::filesystem::path& target, const struct ::stat* existing);
  void remove_temporary() noexcept;

  std::filesystem::path path_;    // as named
  std::filesystem::path target_;  // the file it names after the links, renamed to at the end
  std::string temporary_;         // the temporary file beside the target; empty for a stream
  int slot_ = -1;                 // its entry in the table the signal handler removes
  int descriptor_ = -1;
  Mode mode_;
  Flush flush_;
  bool exists_ = false;
  std::string reason_;
};

// Removes every temporary file of an unfinished output at once, from any thread: for a process
// that is about to end without completing its outputs (std::_Exit from another thread). Safe in
// a signal handler.
void remove_unfinished_outputs() noexcept;

// Whether `a` and `b` name the same file: the same file after following links, or, where a path
// does not exist yet, the same path.
bool same_output(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace frontend
