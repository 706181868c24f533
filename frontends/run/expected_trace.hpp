// VGA_EXPECT_TRACE: the run checked against a stored trace, operation by operation as each is
// made. The stored file is in the format the trace writes (pc/trace.hpp): one line per platform
// operation, each ending with a line feed (the last one may lack it). It is read in blocks of a
// fixed size, so that memory does not grow with the file or with its lines: a line longer than
// any the trace writes is a difference as soon as it is reached.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontend {

class ExpectedTrace {
 public:
  // How long a pipe or FIFO may stay silent before the run, its writer not there yet.
  static constexpr std::chrono::seconds WRITER_WAIT{10};

  // Opens `path` for reading: a file, or a stream (a pipe, a FIFO, a descriptor such as
  // /dev/stdin), read as it comes; a pipe or FIFO must give something within WRITER_WAIT. When it
  // cannot, ok() is false and reason() says why.
  explicit ExpectedTrace(const std::filesystem::path& path);
  ~ExpectedTrace();
  ExpectedTrace(const ExpectedTrace&) = delete;
  ExpectedTrace& operator=(const ExpectedTrace&) = delete;

  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

  // Compares `size` bytes of whole lines that the run made, each ending with a line feed, with
  // the file's next lines. At the first difference (or a line the file cannot be read for)
  // throws Halt with exit_status::trace_differs and a line naming the operation, the line
  // expected and the line made. Once that happened, compares nothing more.
  void check(const char* data, std::size_t size);

  // For a run that has ended: the line to report when it made fewer operations than the file
  // holds ("the run ended at operation N of M"; for a stream, read only as far as the next line,
  // "the run ended at operation N; the stored trace goes on"), nullopt when it made them all (or
  // a difference was reported already).
  std::optional<std::string> unfinished();

 private:
  enum class Next { line, end, too_long };
  // The file's next line, without its line feed, into `line`; at a line longer than any the trace
  // writes, its first bytes. Throws Halt when the file cannot be read.
  Next next_line(std::string_view& line);
  bool fill();
  bool wait_for_writer();
  [[noreturn]] void differs(const std::string& text);

  std::filesystem::path path_;
  int descriptor_ = -1;
  std::vector<char> buffer_;  // of a fixed size
  std::size_t begin_ = 0;     // the next line's first byte in buffer_
  std::size_t end_ = 0;       // the end of what was read into buffer_
  bool at_end_ = false;       // the file was read to its end
  bool stream_ = false;       // not a regular file: read only as far as needed
  bool stopped_ = false;      // a difference was reported
  std::uint64_t made_ = 0;
  std::string reason_;
};

}  // namespace frontend
