#include "support/traffic.hpp"

#include <cstdio>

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

::testing::AssertionResult same_traffic(const std::vector<std::string>& actual,
                                        const Traffic& expected) {
  const auto& want = expected.lines;
  for (std::size_t i = 0; i < want.size() && i < actual.size(); ++i) {
    std::string pattern = want[i];
    std::string got = actual[i];
    if (pattern.size() > 2 && pattern.ends_with("??") && got.size() == pattern.size()) {
      pattern.resize(pattern.size() - 2);
      got.resize(got.size() - 2);
    }
    if (got != pattern) {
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

}  // namespace test
