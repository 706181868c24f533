#include "support/traffic.hpp"

#include <cstdio>
#include <string>

namespace test {

std::string format(const char* pattern, unsigned a, unsigned b) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

Traffic& Traffic::gc(unsigned index, unsigned value) {
  lines.push_back(format("out 03CE %02X", index));
  lines.push_back(format("out 03CF %02X", value));
  return *this;
}

Traffic& Traffic::seq(unsigned index, unsigned value) {
  lines.push_back(format("out 03C4 %02X", index));
  lines.push_back(format("out 03C5 %02X", value));
  return *this;
}

Traffic& Traffic::read(std::uint32_t address, unsigned value) {
  lines.push_back(format("read %05X %02X", address, value));
  return *this;
}

Traffic& Traffic::latch(std::uint32_t address) {
  lines.push_back(format("read %05X ??", address));
  return *this;
}

Traffic& Traffic::write(std::uint32_t address, unsigned value) {
  lines.push_back(format("write %05X %02X", address, value));
  return *this;
}

Traffic& Traffic::byte(std::uint32_t address) { return latch(address).write(address, 0xFF); }

Traffic& Traffic::run(unsigned mask, const std::vector<std::uint32_t>& addresses) {
  gc(8, mask);
  for (const std::uint32_t address : addresses) byte(address);
  return *this;
}

Traffic& Traffic::plots(const std::vector<Pixel>& pixels) {
  for (const Pixel& p : pixels) gc(8, mask_of(p.x)).byte(address_of(p.x, p.y));
  return *this;
}

Traffic& Traffic::open(VGA_GRAPHICS::COLOR colour) {
  return gc(0, static_cast<unsigned>(colour)).gc(1, 0xFF);
}

Traffic& Traffic::close() { return gc(1, 0x00); }

namespace {

// One trace line against one expected line, whose final "??" takes any two hex digits.
bool line_matches(const std::string& actual, const std::string& expected) {
  if (expected.size() > 2 && expected.ends_with("??") && actual.size() == expected.size()) {
    return actual.compare(0, expected.size() - 2, expected, 0, expected.size() - 2) == 0;
  }
  return actual == expected;
}

}  // namespace

::testing::AssertionResult same_traffic(const std::vector<std::string>& actual,
                                        const Traffic& expected) {
  const auto& want = expected.lines;
  for (std::size_t i = 0; i < want.size() && i < actual.size(); ++i) {
    if (!line_matches(actual[i], want[i])) {
      return ::testing::AssertionFailure()
             << "line " << i << " is \"" << actual[i] << "\", expected \"" << want[i] << "\"";
    }
  }
  if (actual.size() != want.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " lines traced, expected " << want.size();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_lines_at(const std::vector<std::string>& actual, std::size_t from,
                                         const std::vector<std::string>& expected) {
  if (from + expected.size() > actual.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " lines traced, expected at least " << from + expected.size();
  }
  auto failure = ::testing::AssertionFailure();
  bool differs = false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (line_matches(actual[from + i], expected[i])) continue;
    differs = true;
    failure << "line " << from + i << " is \"" << actual[from + i] << "\", expected \""
            << expected[i] << "\"\n";
  }
  return differs ? failure : ::testing::AssertionSuccess();
}

std::vector<std::uint32_t> addresses(const std::vector<std::string>& lines,
                                     const std::string& kind) {
  std::vector<std::uint32_t> found;
  for (const auto& line : lines) {
    if (line.starts_with(kind + " ")) {
      found.push_back(
          static_cast<std::uint32_t>(std::stoul(line.substr(kind.size() + 1, 5), nullptr, 16)));
    }
  }
  return found;
}

std::vector<std::string> gc_writes(const std::vector<std::string>& lines, unsigned index) {
  const std::string select = format("out 03CE %02X", index);
  std::vector<std::string> values;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == select && lines[i + 1].starts_with("out 03CF ")) {
      values.push_back(lines[i + 1].substr(9));
    }
  }
  return values;
}

}  // namespace test
