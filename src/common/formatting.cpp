// Display forms of amounts and masked numbers, and report arithmetic.
#include "formatting.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "strhelp.h"

namespace {
// Tests only the ASCII digits '0'-'9', so Persian or Arabic-Indic digits and other bytes count as
// non-digits in the helpers below.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

extern "C" {

void strReverse(char* text) {
  size_t len = std::strlen(text);
  if (len > kUtlReverseMax) return;
  std::reverse(text, text + len);
}

// Leading '0's are skipped before counting, so "000" gives n == 0 and the text "0", while "00012"
// is grouped as "12".
void utlFormatAmountSring(const char* amount, char* out) {
  while (*amount == '0') ++amount;
  size_t n = std::strlen(amount);
  if (n == 0) {
    std::strcpy(out, "0");
    return;
  }
  if (n > kUtlAmountDigitsMax) {
    out[0] = '\0';
    return;
  }
  // Group from the right: a separator before every group of three counted
  // from the end. Built aside so that `out` may be the amount's own buffer.
  char buf[kUtlAmountDigitsMax + kUtlAmountDigitsMax / 3 + 1];
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    // A separator goes before position i when the digits left from i are a multiple of three, e.g.
    // n = 7 for "1234567": i = 1 (6 left) and i = 4 (3 left) give "1,234,567"; buf holds 44
    // digits, 14 commas and the NUL.
    if (i > 0 && (n - i) % 3 == 0) buf[o++] = ',';
    buf[o++] = amount[i];
  }
  buf[o] = '\0';
  std::memcpy(out, buf, o + 1);
}

void utlRemoveLeadingZeros(const char* field, char* out) {
  int i = 0;
  while (i < 30 && field[i] == '0') ++i;
  for (int o = 0; i < 30; ++i, ++o) {
    out[o] = field[i];
    if (!field[i]) break;
  }
}

int FormatCardPAN(const char* pan, char* out) {
  size_t len = std::strlen(pan);
  if (len == 0) return 0;
  // As RedactPan: a number of ten digits or fewer would show whole, so it
  // shows none.
  char buf[13] = "************";
  // With more than ten digits the first six and the last four are copied over the stars, so bytes
  // 6-7 keep "**"; e.g. sixteen digits give 6 + 2 + 4 = 12 characters.
  if (len > 10) {
    std::memcpy(buf, pan, 6);
    std::memcpy(buf + 8, pan + len - 4, 4);
  }
  std::memcpy(out, buf, sizeof buf);
  return 12;
}

int FormatMobileNo(const char* mobile, char* out) {
  size_t len = std::strlen(mobile);
  if (len == 0) return 0;
  // A short number repeats what it has on both sides, e.g. "12" gives head = tail = 2, two blanks,
  // "12***12" and returns 9; at most 4 + 3 + 4 characters plus the NUL fit buf.
  size_t head = std::min<size_t>(4, len), tail = std::min<size_t>(4, len);
  char buf[12];
  size_t o = 0;
  for (size_t k = head; k < 4; ++k) buf[o++] = ' ';
  std::memcpy(buf + o, mobile, head);
  o += head;
  std::memcpy(buf + o, "***", 3);
  o += 3;
  std::memcpy(buf + o, mobile + len - tail, tail);
  o += tail;
  buf[o] = '\0';
  std::memcpy(out, buf, o + 1);
  return static_cast<int>(o);
}

int FormatIban(char* iban, char* out) {
  strTrimSpace(iban);
  size_t len = std::strlen(iban);
  if (len == 0) return 0;
  char group[5] = {0};
  size_t g = 0;
  // Indices 5 down to 2 are copied while they exist, so an IBAN of four characters yields g = 2
  // and two blanks of padding, and one of two characters yields none.
  for (size_t i = std::min<size_t>(len, 6); i > 2; --i) group[g++] = iban[i - 1];  // characters 3-6 reversed
  char buf[9];
  size_t o = 0;
  for (size_t k = g; k < 4; ++k) buf[o++] = ' ';
  std::memcpy(buf + o, group, g);
  o += g;
  buf[o++] = '*';
  // Copies at most three characters, from the end backward, so out holds at most 4 + 1 + 3
  // characters and the NUL.
  for (size_t k = 0; k < 3 && k < len; ++k) buf[o++] = iban[len - 1 - k];
  buf[o] = '\0';
  std::memcpy(out, buf, o + 1);
  return static_cast<int>(o);
}

int ReverseDorvanPAN(const char* pan, char* out) {
  size_t len = std::strlen(pan);
  if (len < 12) {
    out[0] = '\0';
    return 0;
  }
  char buf[12];
  std::memcpy(buf, pan + len - 4, 4);
  std::memcpy(buf + 4, "**", 2);
  std::memcpy(buf + 6, pan + len - 12, 6);
  std::memcpy(out, buf, sizeof buf);
  // Clears out from byte 12 through the card number's own NUL, len - 12 + 1 bytes.
  std::memset(out + 12, 0, len - 12 + 1);
  return 12;
}

void utlCorrectNumbers(char* text) {
  for (char* p = text; *p;) {
    if (!isDigit(*p)) {
      ++p;
      continue;
    }
    char* end = p;
    while (isDigit(*end)) ++end;
    // A run longer than kUtlDigitRunMax is left as it stands, but p still jumps past its end so no
    // part of it is turned.
    if (end - p <= kUtlDigitRunMax) std::reverse(p, end);
    p = end;
  }
}

int peAddTwoString(const char* a, const char* b, char* out) {
  size_t la = std::strlen(a), lb = std::strlen(b);
  if (la > kUtlAddDigitsMax || lb > kUtlAddDigitsMax) return 0;
  for (size_t i = 0; i < la; ++i)
    if (!isDigit(a[i])) return 0;
  for (size_t i = 0; i < lb; ++i)
    if (!isDigit(b[i])) return 0;
  // Work on copies so that `out` may be one of the inputs.
  std::string x(a, la), y(b, lb);
  std::reverse(x.begin(), x.end());
  std::reverse(y.begin(), y.end());
  // After the swap x is the longer reversed operand, so the sum has at most 52 digits and the NUL,
  // the 53 bytes out must hold.
  if (x.size() < y.size()) std::swap(x, y);
  std::string sum;
  int carry = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    int d = (x[i] - '0') + (i < y.size() ? y[i] - '0' : 0) + carry;
    sum += static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  if (carry) sum += '1';
  std::reverse(sum.begin(), sum.end());
  std::memcpy(out, sum.c_str(), sum.size() + 1);
  return 1;
}

uint32_t gCalcNumberDigitSum(uint32_t number) {
  uint32_t s = 0;
  // Sums decimal digits, e.g. 1234 gives 10; 0 gives 0.
  for (; number; number /= 10) s += number % 10;
  return s;
}

int UtlShortenString(char* text, int extra, size_t cap) {
  size_t len = std::strlen(text);
  if (len <= 25) return 0;
  // A negative extra clamps to 0 and keep never passes len; e.g. len 30, extra 0: "..." and the
  // NUL go at 22-25, a text of 25 characters that needs cap of at least 26.
  size_t keep = static_cast<size_t>(std::max(0, 22 + extra));
  keep = std::min(keep, len);
  if (keep + 3 + 1 > cap) return -1;
  std::memcpy(text + keep, "...", 4);
  return 0;
}

}  // extern "C"
