/*
 * Tests RedactPan, which writes a masked card number and returns its length, or -1 when the buffer
 * is too small. Fixed cases come first. Then every length from 1 to 25 digits is held to one rule:
 * at most six digits in front and four behind, and at least half hidden.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "redact.h"

TEST(RedactPan, ShowsAtMostFirstSixAndLastFourAndNeverHalf) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"4111111111111111", "4111********1111"},
      {"6037991234567890123", "60379**********0123"},
      {"6037991234567890=2512", "6037********7890"},  // track separator ends the number
      {"60379912345", "6******2345"},
      {"603799123456", "60******3456"},
      {"6037991234567890123456789", "603799***************6789"},
      {"1234567890", "**********"},  // too short to show any digit
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[32];
    EXPECT_EQ(RedactPan(c.in, out, sizeof out), static_cast<int>(std::string(c.out).size())) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // Whatever the length: at most six in front and four behind, at least half hidden.
  std::string digits;
  for (int n = 1; n <= 25; ++n) {
    digits += char('0' + n % 10);
    char out[32];
    ASSERT_EQ(RedactPan(digits.c_str(), out, sizeof out), n);
    std::string o(out);
    size_t hidden = size_t(std::count(o.begin(), o.end(), '*'));
    // hidden * 2 >= n is the at-least-half rule without division. For 11 digits that means 6
    // stars, as in "6******2345".
    EXPECT_GE(hidden * 2, size_t(n)) << o;
    size_t head = o.find('*') == std::string::npos ? o.size() : o.find('*');
    size_t tail = o.size() - 1 - o.rfind('*');
    if (hidden > 0) {
      EXPECT_TRUE(head <= 6 && tail <= 4 && head + hidden + tail == size_t(n)) << o;
    }
  }
  char tiny[4];
  // A 4-byte buffer cannot hold the 16-character result and its NUL, so -1 comes back.
  EXPECT_EQ(RedactPan("4111111111111111", tiny, sizeof tiny), -1);
}
