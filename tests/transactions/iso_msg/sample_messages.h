// One sample of every message the terminal sends (one per transaction type
// that has a message type) and a switch reply, with the fields each type
// carries and realistic values. Shared by the round-trip and the Wireshark
// cross-check tests.
#ifndef POSVANE_TESTS_SAMPLE_MESSAGES_H
#define POSVANE_TESTS_SAMPLE_MESSAGES_H

#include <cstdint>
#include <string>
#include <vector>

namespace samples {

struct Field {
  uint16_t number;
  std::string value;  // may hold any bytes (PIN block, field 60)
};

struct Message {
  const char* name;
  std::vector<Field> fields;
};

// 36 characters: goes out as is.
inline const std::string kTrack36 = "6037991234567890D2712101123456789012";
// 37 characters padded to 38 with "0": goes out with length 37.
inline const std::string kTrack38 = "5022291234567890D27121011234567890123" "0";
// The change-terminal request's fixed test track (16 digits, "D", 20 digits), padded.
inline const std::string kTestTrack38 = "6219861234567890D12345678901234567890" "0";
inline const std::string kPinBlock("\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8);
inline const std::string kField63Purchase = "01234567890123456789012345678901234";  // 35 bytes
inline const std::string kField63Advice = "01234567890123456789012345678901234567";  // 38 bytes
inline const std::string kField60 =
    std::string("B5Q7\\N4X8\\00112233\\00000000\\0000") + std::string(4, '\0');  // 36 bytes

inline std::vector<Message> All() {
  const std::vector<Field> common = {{11, "000123"}, {22, "021"}, {25, "00"}};
  auto with = [&](const char* name, std::vector<Field> own) {
    Message m{name, std::move(own)};
    m.fields.insert(m.fields.end(), common.begin(), common.end());
    return m;
  };
  return {
      with("balance inquiry 0100",
           {{0, "0100"}, {3, "310000"}, {24, "003"}, {35, kTrack36}, {41, "12345678"},
            {42, "000000123456789"}, {52, kPinBlock}}),
      with("purchase 0200",
           {{0, "0200"}, {3, "000000"}, {4, "000000120000"}, {24, "003"}, {35, kTrack38},
            {41, "12345678"}, {42, "000000123456789"}, {52, kPinBlock}, {62, "000001"},
            {63, kField63Purchase}}),
      with("top-up 0200",
           {{0, "0200"}, {3, "930000"}, {4, "000000050000"}, {24, "004"}, {35, kTrack36},
            {41, "87654321"}, {42, "000000987654321"}, {48, "0109121234567"},
            {52, kPinBlock}, {61, "MCI|09121234567|01"}, {62, "000001"},
            {63, kField63Purchase}}),
      with("bill payment 0200",
           {{0, "0200"}, {3, "170000"}, {4, "000000250000"}, {24, "005"}, {35, kTrack38},
            {37, "123456789012"}, {41, "12345678"}, {42, "000000123456789"},
            {52, kPinBlock}, {62, "000001"}, {63, "BILL1234567890123PAY0000025000"}}),
      with("reversal 0400",
           {{0, "0400"}, {3, "000000"}, {4, "000000120000"}, {24, "003"}, {35, kTrack38},
            {41, "12345678"}, {42, "000000123456789"}, {52, kPinBlock}, {62, "000001"},
            {63, kField63Purchase}}),
      with("confirmation advice 0220",
           {{0, "0220"}, {3, "000000"}, {4, "000000120000"}, {12, "143005"}, {13, "0415"},
            {24, "003"}, {35, kTrack38}, {37, "000011112222"}, {38, "A1B2C3"},
            {41, "12345678"}, {42, "000000123456789"}, {52, kPinBlock}, {62, "000001"},
            {63, kField63Advice}}),
      with("bill inquiry 0100",
           {{0, "0100"}, {3, "190000"}, {24, "005"}, {35, kTrack36}, {41, "12345678"},
            {42, "000000123456789"}, {63, "1234567890123456789012345678"}}),
      with("charge voucher 0200",
           {{0, "0200"}, {3, "150001"}, {4, "000000100000"}, {12, "235959"}, {13, "1231"},
            {24, "006"}, {35, kTrack36}, {41, "87654321"}, {42, "000000987654321"},
            {48, "MTN0100000"}, {52, kPinBlock}, {62, "000001"}, {63, kField63Purchase}}),
      with("change terminal 0300",
           {{0, "0300"}, {3, "999997"}, {24, "800"}, {35, kTestTrack38}, {41, "00000000"},
            {42, "000000000000000"}, {52, kPinBlock}, {60, kField60}}),
      {"purchase reply 0210",
       {{0, "0210"}, {3, "000000"}, {4, "000000120000"}, {11, "000123"}, {12, "143005"},
        {13, "0415"}, {24, "003"}, {37, "000011112222"}, {38, "A1B2C3"}, {39, "00"},
        {41, "12345678"}, {42, "000000123456789"}, {48, "balance 000001200000"},
        {63, kField63Purchase}}},
  };
}

// What unpacking a field gives back: a track padded to 38 characters travels
// with length 37, and an odd count is read from the low nibble, so the first
// character is not recovered.
inline std::string Unpacked(const Field& f) {
  if (f.number == 35 && f.value.size() == 38) return f.value.substr(1);
  return f.value;
}

}  // namespace samples

#endif
