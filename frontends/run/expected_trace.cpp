#include "run/expected_trace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_status.hpp"
#include "output/message.hpp"

namespace frontend {
namespace {

constexpr std::size_t READ_SIZE = std::size_t{1} << 16;

std::string quoted_line(std::string_view line) {
  std::string text(1, '\'');
  text += printable(line);
  text += '\'';
  return text;
}

}  // namespace

ExpectedTrace::ExpectedTrace(const std::filesystem::path& path) : path_(path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) {
    reason_ = std::strerror(errno);
    return;
  }
  struct ::stat status {};
  if (::fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
    reason_ = std::strerror(EISDIR);
    return;
  }
  buffer_.resize(READ_SIZE);
}

ExpectedTrace::~ExpectedTrace() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void ExpectedTrace::differs(const std::string& message) {
  stopped_ = true;
  throw Halt{exit_status::trace_differs, "VGA_EXPECT_TRACE: " + message};
}

// Reads more of the file after what is buffered; false at its end.
bool ExpectedTrace::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {  // the unread part to the front
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < READ_SIZE / 2) buffer_.resize(buffer_.size() * 2);  // a long line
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
      differs("cannot read '" + printable(path_.string()) + "': " + std::strerror(errno));
    }
  }
}

std::optional<std::string_view> ExpectedTrace::next_line() {
  for (;;) {
    const char* const begin = buffer_.data() + begin_;
    const void* const feed = std::memchr(begin, '\n', end_ - begin_);
    if (feed) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - begin);
      begin_ += length + 1;
      return std::string_view(begin, length);
    }
    if (!fill()) {
      if (begin_ == end_) return std::nullopt;
      const std::string_view last(buffer_.data() + begin_, end_ - begin_);  // no line feed
      begin_ = end_;
      return last;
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
    const auto expected = next_line();
    if (!expected) {
      differs("operation " + std::to_string(made_) + " differs from '" + printable(path_.string()) +
              "': expected the end of the trace (" + std::to_string(made_ - 1) +
              " operations), made " + quoted_line(line));
    }
    if (*expected != line) {
      differs("operation " + std::to_string(made_) + " differs from '" + printable(path_.string()) +
              "': expected " + quoted_line(*expected) + ", made " + quoted_line(line));
    }
  }
}

std::optional<std::string> ExpectedTrace::unfinished() {
  if (stopped_ || descriptor_ < 0) return std::nullopt;
  std::uint64_t total = made_;
  try {
    while (next_line()) ++total;
  } catch (const Halt& halt) {
    return halt.message;
  }
  if (total == made_) return std::nullopt;
  stopped_ = true;
  return "VGA_EXPECT_TRACE: the run ended at operation " + std::to_string(made_) + " of " +
         std::to_string(total) + " in '" + printable(path_.string()) + "'";
}

}  // namespace frontend
