// Bill id and payment id check digits against cases worked out apart from the
// code (a separate weighted-sum calculation, weights 2..7 repeating from the
// right), and the bill type table.
#include <gtest/gtest.h>

#include <string>

#include "srv_bill_checks.h"

namespace {

struct Case {
  const char* digits;
  int expected;
  const char* why;
};

// "1000": 1*5 = 5, 11 - 5 = 6.  "0704999622": sum % 11 == 1, so 0.
// "9574890682": sum % 11 == 3, so 8.  "111775320014": sum % 11 == 0, so 0.
// "7868387380": sum % 11 == 10, so 1.  "123456789012": sum % 11 == 9, so 2.
const Case kCheckDigit[] = {
    {"10006", 1, "weighted sum 5"},
    {"07049996220", 1, "remainder 1 gives 0"},
    {"95748906828", 1, "remainder 3 gives 8"},
    {"1117753200140", 1, "remainder 0 gives 0"},
    {"78683873801", 1, "remainder 10 gives 1"},
    {"1234567890125", 1, "thirteen digits"},
    {"00000", 1, "zeros only"},
    {"10005", 0, "one below"},
    {"10007", 0, "one above"},
    {"07049996221", 0, "remainder 1 but 1 given"},
    {"95748906823", 0, "remainder 3 but the remainder given"},
    {"78683873800", 0, "remainder 10 but 0 given"},
    {"1234567890152", 0, "two digits swapped"},
    {"3000", 0, "four digits fail even when the digit fits"},
    {"1234", 0, "four digits"},
    {"", 0, "empty"},
    {"12a45", 0, "a letter"},
    {"10006 ", 0, "a trailing blank"},
    {"-10006", 0, "a sign"},
    {"1234567890123456789012345678901", 0, "longer than any id pair"},
};

TEST(BillCheckDigit, Table) {
  for (const Case& c : kCheckDigit)
    EXPECT_EQ(onlineSrvControlBillIdCheckDigit1(c.digits), c.expected) << c.digits << ": " << c.why;
  EXPECT_EQ(onlineSrvControlBillIdCheckDigit1(nullptr), 0);
}

struct Pair {
  const char* bill;
  const char* payment;
  int expected;
  const char* why;
};

// Payment ids built as body, own check digit, combined check digit.
const Pair kCombined[] = {
    {"9174320100152", "004505", 1, "payment zeros dropped before joining"},
    {"9174320100152", "009140", 1, "second payment"},
    {"9174320100152", "031235", 1, "third payment"},
    {"0009174320100152", "4505", 1, "bill zeros dropped too"},
    {"1234567890125", "031230", 1, "another bill"},
    {"9174320100152", "004506", 0, "combined digit off by one"},
    {"9174320100152", "009150", 0, "payment digit changed"},
    {"1234567890125", "004505", 1, "this pair also holds with zeros kept; stripped it holds as well"},
    {"5550001234569", "031230", 0, "belongs to another bill"},
    {"", "", 0, "nothing entered"},
};

TEST(BillCheckDigit, CombinedTable) {
  for (const Pair& p : kCombined)
    EXPECT_EQ(onlineSrvControlBillIdCheckDigit2(p.bill, p.payment), p.expected)
        << p.bill << " + " << p.payment << ": " << p.why;
  EXPECT_EQ(onlineSrvControlBillIdCheckDigit2(nullptr, "1"), 0);
}

// The payment id's own check keeps its leading zeros (the text without its
// last digit is "00450", long enough); joined, the zeros are dropped, and
// with them kept the combined check would fail.
TEST(BillCheckDigit, PaymentZerosKeptForItsOwnCheckDroppedWhenJoined) {
  EXPECT_EQ(onlineSrvControlBillIdCheckDigit1("00450"), 1);
  EXPECT_EQ(onlineSrvControlBillIdCheckDigit1("450"), 0);
  EXPECT_EQ(onlineSrvControlBillIdCheckDigit2("9174320100152", "004505"), 1);
  EXPECT_EQ(onlineSrvControlBillIdCheckDigit1("9174320100152004505"), 0);
}

TEST(BillType, ByDigit) {
  const std::pair<char, int32_t> table[] = {{'0', 59}, {'1', 7},  {'2', 8},  {'3', 9}, {'4', 10},
                                            {'5', 11}, {'6', 0},  {'7', 0},  {'8', 0}, {'9', 61},
                                            {'a', 0},  {'\0', 0}};
  for (const auto& t : table) EXPECT_EQ(onlineSrvBillTypeMsgId(t.first), t.second) << t.first;
}

}  // namespace
