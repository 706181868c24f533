#include "support/screen.hpp"

#include <sstream>

namespace test {

::testing::AssertionResult same_screen(const Screen& actual, const Screen& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  constexpr int LISTED = 8;
  std::ostringstream listed;
  int differing = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int got = actual.pixel(x, y), want = expected.pixel(x, y);
      if (got == want || ++differing > LISTED) continue;
      listed << (differing == 1 ? "\nfirst: " : "\nthen: ") << "pixel (" << x << ", " << y
             << ") is " << got << ", expected " << want;
    }
  }
  return ::testing::AssertionFailure()
         << differing << " of 640 x 480 pixels differ" << listed.str();
}

}  // namespace test
