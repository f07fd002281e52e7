// Modulo-11 check digits of bill and payment ids and the bill type table.
#include "srv_bill_checks.h"

#include <cstring>

#include "ui_msg.h"

namespace {

// Longest text the check accepts: a bill id and a payment id of 13 digits each
// joined, with room to spare.
constexpr size_t kMaxCheckedDigits = 30;
constexpr size_t kMinCheckedDigits = 5;

bool allDigits(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

const char* skipZeros(const char* text) {
  while (*text == '0') ++text;
  return text;
}

struct BillType {
  char digit;
  int32_t msgId;
};

// Digits 6, 7 and 8 name no bill type and are refused.
constexpr BillType kBillTypes[] = {
    {'0', UI_LABEL_INSURANCE_PREMIUM}, {'1', UI_LABEL_WATER_BILL},     {'2', UI_LABEL_ELECTRICITY_BILL},
    {'3', UI_LABEL_GAS_BILL},          {'4', UI_LABEL_LANDLINE_BILL}, {'5', UI_LABEL_MOBILE_BILL},
    {'9', UI_LABEL_TRAFFIC_FINES},
};

}  // namespace

extern "C" int onlineSrvControlBillIdCheckDigit1(const char* digits) {
  if (!digits) return 0;
  size_t len = strnlen(digits, kMaxCheckedDigits + 1);
  if (len < kMinCheckedDigits || len > kMaxCheckedDigits || !allDigits(digits, len)) return 0;
  unsigned sum = 0;
  unsigned weight = 2;
  for (size_t i = len - 1; i-- > 0;) {
    sum += weight * static_cast<unsigned>(digits[i] - '0');
    weight = weight == 7 ? 2 : weight + 1;
  }
  unsigned rem = sum % 11;
  unsigned check = rem < 2 ? 0 : 11 - rem;
  return static_cast<unsigned>(digits[len - 1] - '0') == check ? 1 : 0;
}

extern "C" int onlineSrvControlBillIdCheckDigit2(const char* billId, const char* paymentId) {
  if (!billId || !paymentId) return 0;
  const char* bill = skipZeros(billId);
  const char* pay = skipZeros(paymentId);
  size_t billLen = strnlen(bill, kMaxCheckedDigits + 1);
  size_t payLen = strnlen(pay, kMaxCheckedDigits + 1);
  if (billLen + payLen > kMaxCheckedDigits) return 0;
  char joined[kMaxCheckedDigits + 1];
  std::memcpy(joined, bill, billLen);
  std::memcpy(joined + billLen, pay, payLen);
  joined[billLen + payLen] = '\0';
  return onlineSrvControlBillIdCheckDigit1(joined);
}

extern "C" int32_t onlineSrvBillTypeMsgId(char billType) {
  for (const BillType& t : kBillTypes)
    if (t.digit == billType) return t.msgId;
  return 0;
}
