#include <gtest/gtest.h>

#include <string>

#include "redact.h"

TEST(RedactPan, ShowsFirstSixAndLastFourOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"4111111111111111", "411111******1111"},
      {"6037991234567890123", "603799*********0123"},
      {"6037991234567890=2512", "603799******7890"},  // track separator ends the number
      {"1234567890", "**********"},                    // too short to show any digit
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[32];
    EXPECT_EQ(RedactPan(c.in, out, sizeof out), static_cast<int>(std::string(c.out).size())) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char tiny[4];
  EXPECT_EQ(RedactPan("4111111111111111", tiny, sizeof tiny), -1);
}
