#include "run/expected_trace.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "exit_status.hpp"
#include "output/message.hpp"
#include "pc/trace.hpp"

namespace frontend {
namespace {

constexpr std::size_t READ_SIZE = std::size_t{1} << 16;
static_assert(READ_SIZE > pc::Trace::LONGEST_LINE);
// How much of a line too long to be the trace's a message quotes.
constexpr std::size_t QUOTED_BEGINNING = 40;

}  // namespace

ExpectedTrace::ExpectedTrace(const std::filesystem::path& path) : path_(path) {
  // Without waiting for a FIFO's writer: that wait is bounded below.
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor_ < 0) {
    reason_ = std::strerror(errno);
    return;
  }
  struct ::stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    reason_ = std::strerror(errno);
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    reason_ = std::strerror(EISDIR);
    return;
  }
  stream_ = !S_ISREG(status.st_mode);
  if (S_ISFIFO(status.st_mode) && !wait_for_writer()) return;
  if (::fcntl(descriptor_, F_SETFL, O_RDONLY) != 0) {
    reason_ = std::strerror(errno);
    return;
  }
  buffer_.resize(READ_SIZE);
}

// A pipe or FIFO: something written, or a writer that came and went, within WRITER_WAIT (a FIFO
// no writer opens would hold the run for ever). A signal that ends the run ends the wait too.
bool ExpectedTrace::wait_for_writer() {
  const auto until = std::chrono::steady_clock::now() + WRITER_WAIT;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    struct ::pollfd ready {
      descriptor_, POLLIN, 0
    };
    const int got = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (got > 0) return true;
    if (got == 0) {
      reason_ = "nothing was written to it in " + std::to_string(WRITER_WAIT.count()) +
                " s (a FIFO no writer opened?)";
      return false;
    }
    if (errno != EINTR) {
      reason_ = std::strerror(errno);
      return false;
    }
  }
}

ExpectedTrace::~ExpectedTrace() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void ExpectedTrace::differs(const std::string& text) {
  stopped_ = true;
  throw Halt{exit_status::trace_differs, text};
}

// Reads more of the file after what is buffered; false at its end.
bool ExpectedTrace::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {  // the unread part, shorter than a line, to the front
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    if (errno != EINTR) {
      differs(message("VGA_EXPECT_TRACE: cannot read '{}': " + std::string(std::strerror(errno)),
                      {path_.string()}));
    }
  }
}

ExpectedTrace::Next ExpectedTrace::next_line(std::string_view& line) {
  constexpr std::size_t longest = pc::Trace::LONGEST_LINE;
  for (;;) {
    const char* const begin = buffer_.data() + begin_;
    const std::size_t buffered = end_ - begin_;
    // A line feed after at most the longest line.
    const void* const feed = std::memchr(begin, '\n', std::min(buffered, longest + 1));
    if (feed) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - begin);
      begin_ += length + 1;
      line = std::string_view(begin, length);
      return Next::line;
    }
    if (buffered > longest) {
      line = std::string_view(begin, buffered);
      return Next::too_long;
    }
    if (!fill()) {
      if (buffered == 0) return Next::end;
      line = std::string_view(begin, buffered);  // the last line, without a line feed
      begin_ = end_;
      return Next::line;
    }
  }
}

void ExpectedTrace::check(const char* data, std::size_t size) {
  if (stopped_) return;
  const std::string_view made(data, size);
  std::size_t at = 0;
  while (at < made.size()) {
    std::size_t feed = made.find('\n', at);
    if (feed == std::string_view::npos) feed = made.size();
    const std::string_view line = made.substr(at, feed - at);
    at = feed + 1;
    ++made_;
    std::string_view expected;
    const Next next = next_line(expected);
    if (next == Next::line && expected == line) continue;
    const std::string operation =
        "VGA_EXPECT_TRACE: operation " + std::to_string(made_) + " differs from '{}': expected ";
    if (next == Next::end) {
      differs(message(operation + "the end of the trace (" + std::to_string(made_ - 1) +
                          " operations), made '{}'",
                      {path_.string(), line}));
    }
    if (next == Next::too_long) {
      differs(
          message(operation + "a line longer than any the trace writes, beginning '{}', made '{}'",
                  {path_.string(), expected.substr(0, QUOTED_BEGINNING), line}));
    }
    differs(message(operation + "'{}', made '{}'", {path_.string(), expected, line}));
  }
}

std::optional<std::string> ExpectedTrace::unfinished() {
  if (stopped_ || descriptor_ < 0) return std::nullopt;
  std::uint64_t total = made_;
  std::string_view line;
  try {
    for (Next next = next_line(line); next != Next::end; next = next_line(line)) {
      if (stream_ && next == Next::line) {
        // A stream may go on for ever: one line more is enough to know the run ended early.
        stopped_ = true;
        return message("VGA_EXPECT_TRACE: the run ended at operation " + std::to_string(made_) +
                           "; the stored trace '{}' goes on",
                       {path_.string()});
      }
      if (next == Next::too_long) {
        stopped_ = true;
        return message("VGA_EXPECT_TRACE: the run ended at operation " + std::to_string(made_) +
                           "; '{}' goes on with a line longer than any the trace writes at "
                           "operation " +
                           std::to_string(total + 1) + ", beginning '{}'",
                       {path_.string(), line.substr(0, QUOTED_BEGINNING)});
      }
      ++total;
    }
  } catch (const Halt& halt) {
    return halt.message;
  }
  if (total == made_) return std::nullopt;
  stopped_ = true;
  return message("VGA_EXPECT_TRACE: the run ended at operation " + std::to_string(made_) + " of " +
                     std::to_string(total) + " in '{}'",
                 {path_.string()});
}

}  // namespace frontend
