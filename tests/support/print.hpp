// What a failing case of a table prints (gtest's PrintTo): its fields, register values in hex.
#pragma once

#include <cstdio>
#include <string>

namespace test {

// `value` as `digits` hex digits and an h: 3Ch, 03C4h.
inline std::string hex(unsigned value, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

}  // namespace test
