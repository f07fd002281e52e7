/*
 * Checks the DL_MEM allocation wrappers and the DL_STR string helpers with ordinary, empty, null
 * and out-of-range input, comparing return codes and buffer contents. Helpers that allocate return
 * their result through an out pointer, and the test frees it with std::free after each successful
 * call. Failing calls are checked to leave that pointer null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dlstr.h"

TEST(DlMem, AllocationResults) {
  // Starts as a non-null value so the checks below show the call itself writes null, both for a
  // zero count and for an overflowing product.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(DL_MEM_callocWithInit(0, 8, &p), 0);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(DL_MEM_callocWithInit(4, 4, &p), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(p)[i], 0);
  std::free(p);
  ASSERT_EQ(DL_MEM_malloc(10, &p), 0);
  std::free(p);
  p = reinterpret_cast<void*>(1);
  // SIZE_MAX / 2 times 4 is larger than SIZE_MAX, so the call reports 1000 instead of returning a
  // wrapped, too small block.
  EXPECT_EQ(DL_MEM_callocWithInit(SIZE_MAX / 2, 4, &p), 1000);  // count x size overflows
  EXPECT_EQ(p, nullptr);
}

TEST(DlStr, LengthsAndCompare) {
  EXPECT_STREQ(DL_STR_GetEnv(nullptr), "");
  EXPECT_EQ(DL_STR_GetEnv(nullptr), kDL_STR_EmptyStr);
  EXPECT_EQ(DL_STR_StrLen(nullptr), 0);
  EXPECT_EQ(DL_STR_StrLen("abc"), 3);
  EXPECT_EQ(DL_STR_StrLenExWS(" a\tb\nc \r"), 3);
  struct Case {
    const char* a;
    const char* b;
    // ic set makes the compare ignore case, limit caps how many characters are compared, and r is
    // the expected -1, 0 or 1. With limit 1, "abc" and "abd" compare equal. A null string equals
    // an empty one and sorts below "a".
    int ic, limit, r;
  } cases[] = {
      {"abc", "abd", 0, 1, 0},  {"abc", "abd", 0, 2, -1}, {"abd", "abc", 0, 2, 1},
      {"ABC", "abc", 1, 5, 0},  {"ABC", "abc", 0, 5, -1}, {nullptr, "", 0, 3, 0},
      {"a", nullptr, 0, 3, 1},  {"abc", "abc", 0, 100, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DL_STR_StrNCmp(c.a, c.b, c.ic, c.limit), c.r) << c.a << "/" << c.b;
}

TEST(DlStr, CopyDupCat) {
  char out[8];
  // Copies at most the given count and terminates, so 4 of "abcdefgh" give "abcd"; a null source
  // gives an empty string.
  DL_STR_StrCpy(out, "abcdefgh", 4);
  EXPECT_STREQ(out, "abcd");
  DL_STR_StrCpy(out, nullptr, 4);
  EXPECT_STREQ(out, "");
  char* s = nullptr;
  ASSERT_EQ(DL_STR_StrDup("hello", &s), 0);
  EXPECT_STREQ(s, "hello");
  std::free(s);
  ASSERT_EQ(DL_STR_StrNDup("hello", 2, &s), 0);
  EXPECT_STREQ(s, "he");
  std::free(s);
  // A null source fails with 1 and leaves the out pointer null; a null second part of
  // DL_STR_StrCat counts as empty.
  EXPECT_EQ(DL_STR_StrNDup(nullptr, 2, &s), 1);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(DL_STR_StrCat("ab", nullptr, &s), 0);
  EXPECT_STREQ(s, "ab");
  std::free(s);
}

TEST(DlStr, TrimCaseAndClasses) {
  char t[] = "xxabxx";
  DL_STR_LTrim(t, 'x');
  EXPECT_STREQ(t, "abxx");
  EXPECT_EQ(DL_STR_RTrim(t, 'x'), 4);
  EXPECT_STREQ(t, "ab");
  DL_STR_ToUpper(t);
  EXPECT_STREQ(t, "AB");
  EXPECT_STREQ(DL_STR_SkipWS(" \t x"), "x");
  EXPECT_EQ(DL_STR_IsNumeric("123"), 1);
  // An empty string counts as numeric, a null one does not.
  EXPECT_EQ(DL_STR_IsNumeric(""), 1);
  EXPECT_EQ(DL_STR_IsNumeric(nullptr), 0);
  EXPECT_EQ(DL_STR_IsNumeric("1a"), 0);
  // The arguments after the text are a minimum length, a maximum length and the allowed
  // characters: "1234" is over the maximum 3, "12" is under the minimum 3, and "12x" fails only on
  // its 'x'.
  EXPECT_EQ(DL_STR_Validate("123", 1, 3, "0123456789"), 1);
  EXPECT_EQ(DL_STR_Validate("1234", 1, 3, nullptr), 0);
  EXPECT_EQ(DL_STR_Validate("12", 3, -1, nullptr), 0);
  EXPECT_EQ(DL_STR_Validate("12x", -1, -1, "0123456789"), 0);
  EXPECT_EQ(DL_STR_Validate(nullptr, -1, -1, nullptr), 0);
  // True when any character of the second string occurs in the first: the 'c' of "xc" is found in
  // "abc".
  EXPECT_EQ(DL_STR_Contains("abc", "xc"), 1);
  EXPECT_EQ(DL_STR_Contains("abc", "xy"), 0);
  EXPECT_EQ(DL_STR_Contains(nullptr, "xy"), 0);
  char buf[8];
  // Reads at most three characters from the allowed set into buf and returns where it stopped,
  // leaving "4ab".
  const char* rest = DL_STR_ReadToBuffer("1234ab", "0123456789", 3, buf);
  EXPECT_STREQ(buf, "123");
  EXPECT_STREQ(rest, "4ab");
}

TEST(DlStr, EncapsulateRoundTrip) {
  const char* texts[] = {"plain", "with \"quote\"", "back\\slash", "", "\\\""};
  for (const char* t : texts) {
    char* q = nullptr;
    // Each text is quoted, followed by ",next" and read back; the end pointer must land just past
    // the closing quote.
    ASSERT_EQ(DL_STR_EncapsulateStr(t, '"', &q), 0);
    char* back = nullptr;
    const char* end = nullptr;
    std::string withTail = std::string(q) + ",next";
    ASSERT_EQ(DL_STR_GetEncapsulatedStr(withTail.c_str(), '"', &back, &end), 0) << q;
    EXPECT_STREQ(back, t);
    EXPECT_STREQ(end, ",next");
    std::free(q);
    std::free(back);
  }
}

TEST(DlStr, EncapsulatedErrors) {
  struct Case {
    const char* in;
    int rc;
    const char* content;
    // Where the end pointer must land, counted from the input start: 6 for the first case, just
    // past its closing quote, and 0, the input itself, for each refused case.
    size_t endOffset;
  } cases[] = {
      {"\"a\\\"b\"x", 0, "a\"b", 6},
      {"noquote", 1, nullptr, 0},
      {"\"unterminated", 1, nullptr, 0},
      {"\"ends in backslash\\", 1, nullptr, 0},
  };
  for (const auto& c : cases) {
    char* out = reinterpret_cast<char*>(1);
    const char* end = nullptr;
    EXPECT_EQ(DL_STR_GetEncapsulatedStr(c.in, '"', &out, &end), c.rc) << c.in;
    if (c.content) {
      EXPECT_STREQ(out, c.content);
      std::free(out);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(end, c.in + c.endOffset);
  }
  // The text is a, \, b, \, \, c, \: each backslash is dropped and the character after it is kept,
  // so the pair gives one backslash and the trailing lone one disappears.
  char u[] = "a\\b\\\\c\\";
  unescape_string('\\', u);
  EXPECT_STREQ(u, "ab\\c");
}
