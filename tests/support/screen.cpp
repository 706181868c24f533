#include "support/screen.hpp"

namespace test {

::testing::AssertionResult same_screen(const Screen& actual, const Screen& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  constexpr int LISTED = 8;
  auto failure = ::testing::AssertionFailure();
  int differing = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int got = actual.pixel(x, y), want = expected.pixel(x, y);
      if (got == want) continue;
      if (++differing <= LISTED) {
        failure << (differing == 1 ? "first differing " : "then ") << "pixel (" << x << ", " << y
                << ") is " << got << ", expected " << want << "\n";
      }
    }
  }
  return failure << differing << " of 640 x 480 pixels differ";
}

}  // namespace test
