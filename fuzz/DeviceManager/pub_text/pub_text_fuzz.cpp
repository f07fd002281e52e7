// The MID public conversions over arbitrary text: hex and BCD both ways,
// time texts against their formats, amounts, card numbers and digit-string
// arithmetic. Each result is checked, not only survived.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MIDpub.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Up to 512 bytes are turned into hex text and back, and must come out the same. The text buffer
// is zeroed with one spare byte, so its strlen is 2n only if every written character is non-NUL.
void hex_round_trip(const uint8_t* data, size_t size) {
  const int n = static_cast<int>(size > 512 ? 512 : size);
  std::string text(2 * static_cast<size_t>(n) + 1, '\0');
  MIDPubBcd2Asc0(data, n, &text[0]);
  check(std::strlen(text.c_str()) == 2 * static_cast<size_t>(n));
  std::string back(static_cast<size_t>(n) + 1, '\0');
  MIDPubAsc2Bcd(text.c_str(), 2 * n, reinterpret_cast<unsigned char*>(&back[0]));
  check(n == 0 || std::memcmp(back.data(), data, static_cast<size_t>(n)) == 0);
}

void hex_text(const std::string& text) {
  const int n = static_cast<int>(text.size());
  std::string bcd(static_cast<size_t>(n) / 2 + 1, '\0');
  MIDPubAsc2Bcd(text.c_str(), n, reinterpret_cast<unsigned char*>(&bcd[0]));  // odd n reads the NUL
  // Only even-length, all-hex text is checked back. The "&& c" is needed because std::strchr finds
  // the terminator when asked for NUL.
  bool all_hex = n % 2 == 0;
  for (char c : text) all_hex = all_hex && std::strchr("0123456789abcdefABCDEF", c) && c;
  if (!all_hex) return;
  std::string again(static_cast<size_t>(n) + 1, '\0');
  MIDPubBcd2Asc0(reinterpret_cast<const unsigned char*>(bcd.data()), n / 2, &again[0]);
  std::string upper = text;
  MIDPubStrUpper(&upper[0]);
  // The round trip produces uppercase, so "ab01" must come back as "AB01".
  check(again.c_str() == upper);
}

void time_text(const std::string& value, const std::string& format, int count) {
  const int r = MIDPubIsValidTime(value.c_str(), format.c_str());
  check((r >= 0 && r <= 6) || r == 9);
  // For a 14-digit time with a year from 1980 to 2105 and a valid result, converting to an integer
  // and back must give the same 14 characters.
  if (r == 0 && format == "YYYYMMDDhhmmss" && value.size() >= 14) {
    const int year = std::atoi(value.substr(0, 4).c_str());
    bool digits = true;
    for (int i = 0; i < 14; ++i) digits = digits && value[i] >= '0' && value[i] <= '9';
    if (digits && year >= 1980 && year <= 2105) {
      char out[15];
      MIDPubInt2Time(MIDPubTime2Int(value.c_str()), out);
      check(value.compare(0, 14, out) == 0);
    }
  }
  char out[15];
  // Each unit is shifted by count and measured; the shifted date must fit in 14 characters and the
  // interval sign must be 0 or 1.
  for (char unit : {'Y', 'M', 'D', 'h', 'm', 's'}) {
    MIDPubCalDateTime(value.c_str(), out, count, unit);
    check(std::strlen(out) <= 14);
    int sign = -1;
    MIDPubCalInterval(value.c_str(), format.c_str(), unit, &sign);
    check(sign == 0 || sign == 1);
  }
}

void amount_and_card(const std::string& text, const uint8_t* data, size_t size) {
  char out[MIDPUB_AMOUNT_OUT];
  out[0] = '\0';
  // decimals ranges from 0 to 40. Empty input gives 0 decimals and 0 flags.
  const unsigned char decimals = size ? static_cast<unsigned char>(data[0] % 41) : 0;
  const unsigned char flags = size > 1 ? data[1] : 0;
  MIDPubConvAmount(text.substr(0, 3).c_str(), text.c_str(), decimals, out, flags);
  check(std::strlen(out) < MIDPUB_AMOUNT_OUT);
  const int luhn = MIDPubChkCardNo(text.c_str());
  check(luhn == 0 || luhn == 1);
  MIDPubAsc2Int(text.c_str(), static_cast<int>(text.size()), nullptr);
}

// a + b - b == a for equal-length digit strings whose sum has no carry out.
void digit_arithmetic(const uint8_t* data, size_t size) {
  // len is half the input, capped at MIDPUB_MAX_DIGITS. Size 7 gives len 3, with a taken from
  // bytes 0 to 2 and b from bytes 3 to 5, each byte mod 10.
  const size_t len = size / 2 > MIDPUB_MAX_DIGITS ? MIDPUB_MAX_DIGITS : size / 2;
  if (len == 0) return;
  std::string a(len, '0'), b(len, '0');
  for (size_t i = 0; i < len; ++i) {
    a[i] = static_cast<char>('0' + data[i] % 10);
    b[i] = static_cast<char>('0' + data[len + i] % 10);
  }
  char sum[MIDPUB_MAX_DIGITS + 2], diff[MIDPUB_MAX_DIGITS + 2];
  MIDPubAscAdd(a.c_str(), b.c_str(), static_cast<int>(len), sum);
  // A sum as long as its operands had no carry out, so subtracting b must give back a.
  if (std::strlen(sum) == len) {
    MIDPubAscSub(sum, b.c_str(), static_cast<int>(len), diff);
    check(a == diff);
  }
  char prod[MIDPUB_MAX_DIGITS + 2];
  // The product of the first len/2+1 digits is run but not checked.
  MIDPubAscMul(a.substr(0, len / 2 + 1).c_str(), b.substr(0, len / 2 + 1).c_str(), prod);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hex_round_trip(data, size);
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  hex_text(text);
  // The part before the first '|' is the time and the part after it is the format; with no '|' the
  // format is empty.
  const size_t bar = text.find('|');
  uint32_t count = 0;
  // The last byte is the lowest, so an input ending 01 02 03 04 gives 0x04030201. The cast to int
  // can make count negative.
  for (size_t i = 0; i < 4 && i < size; ++i) count = count << 8 | data[size - 1 - i];
  time_text(text.substr(0, bar), bar == std::string::npos ? std::string() : text.substr(bar + 1),
            static_cast<int>(count));
  amount_and_card(text, data, size);
  digit_arithmetic(data, size);
  return 0;
}
