// The Windows-1256 table against the system's iconv, all 256 bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cp1256.h"
#include "iconv_cmd.h"

TEST(Cp1256, EveryByteMatchesIconv) {
  for (int b = 1; b < 256; ++b) {
    const std::string expect = testsupport::Iconv("CP1256", "UTF-8", std::string(1, static_cast<char>(b)));
    ASSERT_FALSE(expect.empty()) << b;
    uint8_t in = static_cast<uint8_t>(b);
    char out[8];
    ASSERT_GT(Cp1256BytesToUtf8(&in, 1, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), expect) << "byte " << b;
    uint8_t back[4];
    EXPECT_EQ(Utf8ToCp1256(expect.data(), expect.size(), back, sizeof back, 0), 1);
    EXPECT_EQ(back[0], b);
  }
}

TEST(Cp1256, FoldsAndRefusals) {
  uint8_t out[16];
  // Farsi yeh and Persian digits only with the fold.
  EXPECT_EQ(Utf8ToCp1256("\xDB\x8C", 2, out, sizeof out, 0), -1);
  ASSERT_EQ(Utf8ToCp1256("\xDB\x8C\xDB\xB1\xD9\xA9", 6, out, sizeof out, 1), 3);
  EXPECT_EQ(out[0], 0xED);
  EXPECT_EQ(out[1], '1');
  EXPECT_EQ(out[2], '9');
  EXPECT_EQ(Utf8ToCp1256("\xC0\x80", 2, out, sizeof out, 1), -1);       // overlong
  EXPECT_EQ(Utf8ToCp1256("\xED\xA0\x80", 3, out, sizeof out, 1), -1);   // surrogate
  EXPECT_EQ(Utf8ToCp1256("\xE4\xB8\xAD", 3, out, sizeof out, 1), -1);   // no code in the page
  EXPECT_EQ(Utf8ToCp1256("\xD8\x80", 2, out, sizeof out, 1), -1);       // Arabic block, not in the page
  EXPECT_EQ(Utf8ToCp1256("\xC2\xA1", 2, out, sizeof out, 1), -1);       // Latin-1, not in the page
  EXPECT_EQ(Utf8ToCp1256("\xD8", 1, out, sizeof out, 1), -1);           // cut sequence
  EXPECT_EQ(Utf8ToCp1256("abcd", 4, out, 4, 1), -1);                    // no room for the NUL
  const uint8_t ar[] = {0xC7, 0xC7};
  char small[4];
  EXPECT_EQ(Cp1256BytesToUtf8(ar, 2, small, sizeof small), -1);
  EXPECT_STREQ(small, "");
}

// A text of every byte converted whole, with the room of the output around
// its length: whole and as iconv has it when it and its NUL fit, else
// refused with an empty output.
TEST(Cp1256, WholeTextMatchesIconvWithRoomAroundItsLength) {
  std::string in;
  for (int round = 0; round < 2; ++round)
    for (int b = 1; b < 256; ++b) in += static_cast<char>(b);
  const std::string expect = testsupport::Iconv("CP1256", "UTF-8", in);
  ASSERT_GT(expect.size(), in.size());
  for (size_t cap = expect.size() - 4; cap <= expect.size() + 6; ++cap) {
    std::string out(cap, 'x');
    const int n = Cp1256BytesToUtf8(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data(), cap);
    if (cap > expect.size()) {
      ASSERT_EQ(n, static_cast<int>(expect.size())) << "room " << cap;
      EXPECT_EQ(std::string(out.c_str()), expect) << "room " << cap;
    } else {
      EXPECT_EQ(n, -1) << "room " << cap;
      EXPECT_EQ(out[0], '\0') << "room " << cap;
    }
  }
}
