// Field-definition tables of the 1987 and 1993 layouts and their handlers.
#include "dl_iso8583.h"

namespace {
constexpr DL_UINT8 N = kDL_ISO8583_N, NS = kDL_ISO8583_NS, XN = kDL_ISO8583_XN,
                   AN = kDL_ISO8583_AN, ANS = kDL_ISO8583_ANS,
                   ANP = kDL_ISO8583_ANP, B = kDL_ISO8583_B, Z = kDL_ISO8583_Z,
                   BMP = kDL_ISO8583_BMP;
constexpr DL_UINT8 FIX = kDL_ISO8583_FIXED, LL = kDL_ISO8583_LLVAR, LLL = kDL_ISO8583_LLLVAR,
                   LLA = kDL_ISO8583_LLVAR_ASC, LLLA = kDL_ISO8583_LLLVAR_ASC;
}  // namespace

// 1987 layout as the switch speaks it: numeric fields in BCD, LL/LLL prefixes
// in BCD (LLL: hundreds digit as a binary byte).
extern "C" const DL_ISO8583_FIELD_DEF _iso8583_1987_fields[kDL_ISO8583_FIELD_COUNT] = {
    {N, 4, FIX},      // 0   message type
    {BMP, 16, FIX},   // 1   bitmap
    {N, 19, LL},      // 2   card number
    {N, 6, FIX},      // 3   processing code
    {N, 12, FIX},     // 4   amount, transaction
    {N, 12, FIX},     // 5   amount, settlement
    {N, 12, FIX},     // 6   amount, cardholder billing
    {N, 10, FIX},     // 7   transmission date and time
    {N, 8, FIX},      // 8   amount, cardholder billing fee
    {N, 8, FIX},      // 9   conversion rate, settlement
    {N, 8, FIX},      // 10  conversion rate, cardholder billing
    {N, 6, FIX},      // 11  STAN
    {N, 6, FIX},      // 12  local time
    {N, 4, FIX},      // 13  local date
    {N, 4, FIX},      // 14  expiry date
    {N, 6, FIX},      // 15  settlement date
    {N, 4, FIX},      // 16  conversion date
    {N, 4, FIX},      // 17  capture date
    {N, 4, FIX},      // 18  merchant type
    {N, 3, FIX},      // 19  acquiring institution country
    {N, 3, FIX},      // 20  card number extended country
    {N, 3, FIX},      // 21  forwarding institution country
    {N, 3, FIX},      // 22  point-of-service entry mode
    {N, 3, FIX},      // 23  card sequence number
    {N, 3, FIX},      // 24  NII
    {N, 2, FIX},      // 25  point-of-service condition code
    {N, 2, FIX},      // 26  point-of-service PIN capture code
    {N, 1, FIX},      // 27  authorising id response length
    {XN, 9, FIX},     // 28  amount, transaction fee
    {XN, 9, FIX},     // 29  amount, settlement fee
    {XN, 9, FIX},     // 30  amount, transaction processing fee
    {XN, 9, FIX},     // 31  amount, settlement processing fee
    {N, 11, LL},      // 32  acquiring institution id
    {N, 11, LL},      // 33  forwarding institution id
    {NS, 28, LL},     // 34  card number, extended
    {N, 37, LL},      // 35  track 2
    {AN, 104, LLL},   // 36  track 3
    {AN, 12, FIX},    // 37  retrieval reference number
    {AN, 6, FIX},     // 38  approval code
    {AN, 2, FIX},     // 39  response code
    {ANS, 3, FIX},    // 40  service restriction code
    {ANS, 8, FIX},    // 41  terminal id
    {ANS, 15, FIX},   // 42  merchant id
    {ANS, 40, FIX},   // 43  card acceptor name and location
    {ANS, 25, LL},    // 44  additional response data
    {ANS, 76, LL},    // 45  track 1
    {ANS, 999, LLL},  // 46  additional data, ISO
    {ANS, 999, LLL},  // 47  additional data, national
    {ANS, 999, LLL},  // 48  additional data, private
    {ANS, 3, FIX},    // 49  currency code, transaction
    {AN, 3, FIX},     // 50  currency code, settlement
    {AN, 3, FIX},     // 51  currency code, cardholder billing
    {B, 8, FIX},      // 52  PIN block
    {N, 16, FIX},     // 53  security control information
    {ANS, 120, LLL},  // 54  additional amounts
    {ANS, 999, LLL},  // 55  ICC data
    {ANS, 999, LLL},  // 56
    {ANS, 999, LLL},  // 57
    {ANS, 999, LLL},  // 58
    {ANS, 999, LLL},  // 59
    {ANS, 999, LLL},  // 60
    {ANS, 999, LLL},  // 61
    {ANS, 999, LLL},  // 62
    {ANS, 999, LLL},  // 63
    {ANS, 8, FIX},    // 64  MAC
    {B, 8, FIX},      // 65  tertiary bitmap
    {N, 1, FIX},      // 66  settlement code
    {N, 2, FIX},      // 67  extended payment code
    {N, 3, FIX},      // 68  receiving institution country
    {N, 3, FIX},      // 69  settlement institution country
    {N, 3, FIX},      // 70  network management code
    {N, 4, FIX},      // 71  message number
    {N, 4, FIX},      // 72  message number, last
    {N, 6, FIX},      // 73  action date
    {N, 10, FIX},     // 74  credits, number
    {N, 10, FIX},     // 75  credits, reversal number
    {N, 10, FIX},     // 76  debits, number
    {N, 10, FIX},     // 77  debits, reversal number
    {N, 10, FIX},     // 78  transfers, number
    {N, 10, FIX},     // 79  transfers, reversal number
    {N, 10, FIX},     // 80  inquiries, number
    {N, 10, FIX},     // 81  authorisations, number
    {N, 12, FIX},     // 82  credits, processing fee
    {N, 12, FIX},     // 83  credits, transaction fee
    {N, 12, FIX},     // 84  debits, processing fee
    {N, 12, FIX},     // 85  debits, transaction fee
    {N, 15, FIX},     // 86  credits, amount
    {N, 15, FIX},     // 87  credits, reversal amount
    {N, 15, FIX},     // 88  debits, amount
    {N, 15, FIX},     // 89  debits, reversal amount
    {N, 42, FIX},     // 90  original data elements
    {ANS, 1, FIX},    // 91  file update code
    {N, 2, FIX},      // 92  file security code
    {N, 5, FIX},      // 93  response indicator
    {ANS, 7, FIX},    // 94  service indicator
    {ANS, 42, FIX},   // 95  replacement amounts
    {B, 8, FIX},      // 96  message security code
    {XN, 17, FIX},    // 97  net settlement amount
    {ANS, 25, FIX},   // 98  payee
    {N, 11, LL},      // 99  settlement institution id
    {N, 11, LL},      // 100 receiving institution id
    {ANS, 17, LL},    // 101 file name
    {ANS, 28, LL},    // 102 account id 1
    {ANS, 28, LL},    // 103 account id 2
    {ANS, 100, LLL},  // 104 transaction description
    {ANS, 999, LLL},  // 105
    {ANS, 999, LLL},  // 106
    {ANS, 999, LLL},  // 107
    {ANS, 999, LLL},  // 108
    {ANS, 999, LLL},  // 109
    {ANS, 999, LLL},  // 110
    {ANS, 999, LLL},  // 111
    {ANS, 999, LLL},  // 112
    {ANS, 999, LLL},  // 113
    {ANS, 999, LLL},  // 114
    {ANS, 999, LLL},  // 115
    {ANS, 999, LLL},  // 116
    {ANS, 999, LLL},  // 117
    {ANS, 999, LLL},  // 118
    {ANS, 999, LLL},  // 119
    {ANS, 999, LLL},  // 120
    {ANS, 999, LLL},  // 121
    {ANS, 999, LLL},  // 122
    {ANS, 999, LLL},  // 123
    {ANS, 999, LLL},  // 124
    {ANS, 999, LLL},  // 125
    {ANS, 999, LLL},  // 126
    {ANS, 999, LLL},  // 127
    {B, 8, FIX},      // 128 MAC
};

// 1993 layout, all text: no BCD value anywhere, variable fields with ASCII
// length digits except fields 36 and 55.
extern "C" const DL_ISO8583_FIELD_DEF _iso8583_1993_fields[kDL_ISO8583_FIELD_COUNT] = {
    {AN, 4, FIX},      // 0   message type
    {BMP, 16, FIX},    // 1   bitmap
    {AN, 19, LLA},     // 2   card number
    {AN, 6, FIX},      // 3   processing code
    {AN, 12, FIX},     // 4   amount, transaction
    {AN, 12, FIX},     // 5   amount, reconciliation
    {AN, 12, FIX},     // 6   amount, cardholder billing
    {AN, 10, FIX},     // 7   transmission date and time
    {AN, 8, FIX},      // 8   amount, cardholder billing fee
    {AN, 8, FIX},      // 9   conversion rate, reconciliation
    {AN, 8, FIX},      // 10  conversion rate, cardholder billing
    {AN, 6, FIX},      // 11  STAN
    {AN, 6, FIX},      // 12  local time
    {AN, 8, FIX},      // 13  local date
    {AN, 4, FIX},      // 14  expiry date
    {AN, 6, FIX},      // 15  settlement date
    {AN, 4, FIX},      // 16  conversion date
    {AN, 4, FIX},      // 17  capture date
    {AN, 4, FIX},      // 18  merchant type
    {AN, 3, FIX},      // 19  acquiring institution country
    {AN, 3, FIX},      // 20  card number country
    {AN, 3, FIX},      // 21  forwarding institution country
    {AN, 12, FIX},     // 22  point-of-service data code
    {AN, 3, FIX},      // 23  card sequence number
    {AN, 3, FIX},      // 24  function code
    {AN, 4, FIX},      // 25  message reason code
    {AN, 4, FIX},      // 26  card acceptor business code
    {AN, 1, FIX},      // 27  approval code length
    {AN, 6, FIX},      // 28  reconciliation date
    {AN, 3, FIX},      // 29  reconciliation indicator
    {AN, 24, FIX},     // 30  amounts, original
    {ANS, 99, LLA},    // 31  acquirer reference data
    {AN, 11, LLA},     // 32  acquiring institution id
    {AN, 11, LLA},     // 33  forwarding institution id
    {ANS, 28, LLA},    // 34  card number, extended
    {ANS, 37, LLA},    // 35  track 2
    {Z, 104, LLL},     // 36  track 3
    {ANP, 12, FIX},    // 37  retrieval reference number
    {ANP, 6, FIX},     // 38  approval code
    {AN, 3, FIX},      // 39  action code
    {AN, 3, FIX},      // 40  service code
    {ANS, 8, FIX},     // 41  terminal id
    {ANS, 15, FIX},    // 42  merchant id
    {ANS, 99, LLA},    // 43  card acceptor name and location
    {ANS, 99, LLA},    // 44  additional response data
    {ANS, 76, LLA},    // 45  track 1
    {ANS, 204, LLLA},  // 46  amounts, fees
    {ANS, 999, LLLA},  // 47  additional data, national
    {ANS, 999, LLLA},  // 48  additional data, private
    {AN, 3, FIX},      // 49  currency code, transaction
    {AN, 3, FIX},      // 50  currency code, reconciliation
    {AN, 3, FIX},      // 51  currency code, cardholder billing
    {B, 8, FIX},       // 52  PIN data
    {B, 48, LLA},      // 53  security related control information
    {ANS, 120, LLLA},  // 54  amounts, additional
    {B, 255, LLL},     // 55  ICC data
    {AN, 35, LLA},     // 56  original data elements
    {AN, 3, FIX},      // 57  authorisation life cycle code
    {AN, 11, LLA},     // 58  authorising agent institution id
    {ANS, 999, LLLA},  // 59  transport data
    {ANS, 999, LLLA},  // 60
    {ANS, 999, LLLA},  // 61
    {ANS, 999, LLLA},  // 62
    {ANS, 999, LLLA},  // 63
    {B, 8, FIX},       // 64  MAC
    {B, 8, FIX},       // 65  tertiary bitmap
    {ANS, 204, LLLA},  // 66  amounts, original fees
    {AN, 2, FIX},      // 67  extended payment data
    {AN, 3, FIX},      // 68  receiving institution country
    {AN, 3, FIX},      // 69  settlement institution country
    {AN, 3, FIX},      // 70  authorising agent institution country
    {AN, 8, FIX},      // 71  message number
    {ANS, 999, LLLA},  // 72  data record
    {AN, 6, FIX},      // 73  action date
    {AN, 10, FIX},     // 74  credits, number
    {AN, 10, FIX},     // 75  credits, reversal number
    {AN, 10, FIX},     // 76  debits, number
    {AN, 10, FIX},     // 77  debits, reversal number
    {AN, 10, FIX},     // 78  transfers, number
    {AN, 10, FIX},     // 79  transfers, reversal number
    {AN, 10, FIX},     // 80  inquiries, number
    {AN, 10, FIX},     // 81  authorisations, number
    {AN, 10, FIX},     // 82  inquiries, reversal number
    {AN, 10, FIX},     // 83  payments, number
    {AN, 10, FIX},     // 84  payments, reversal number
    {AN, 10, FIX},     // 85  fee collections, number
    {AN, 16, FIX},     // 86  credits, amount
    {AN, 16, FIX},     // 87  credits, reversal amount
    {AN, 16, FIX},     // 88  debits, amount
    {AN, 16, FIX},     // 89  debits, reversal amount
    {AN, 10, FIX},     // 90  authorisations, reversal number
    {AN, 3, FIX},      // 91  country code, transaction destination
    {AN, 3, FIX},      // 92  country code, transaction originator
    {AN, 11, LLA},     // 93  transaction destination institution id
    {AN, 11, LLA},     // 94  transaction originator institution id
    {ANS, 99, LLA},    // 95  card issuer reference data
    {B, 999, LLLA},    // 96  key management data
    {AN, 17, FIX},     // 97  net reconciliation amount
    {ANS, 25, FIX},    // 98  payee
    {AN, 11, LLA},     // 99  settlement institution id
    {AN, 11, LLA},     // 100 receiving institution id
    {ANS, 17, LLA},    // 101 file name
    {ANS, 28, LLA},    // 102 account id 1
    {ANS, 28, LLA},    // 103 account id 2
    {ANS, 100, LLLA},  // 104 transaction description
    {ANS, 999, LLLA},  // 105
    {ANS, 999, LLLA},  // 106
    {ANS, 999, LLLA},  // 107
    {ANS, 999, LLLA},  // 108
    {ANS, 999, LLLA},  // 109
    {ANS, 999, LLLA},  // 110
    {ANS, 999, LLLA},  // 111
    {ANS, 999, LLLA},  // 112
    {ANS, 999, LLLA},  // 113
    {ANS, 999, LLLA},  // 114
    {ANS, 999, LLLA},  // 115
    {ANS, 999, LLLA},  // 116
    {ANS, 999, LLLA},  // 117
    {ANS, 999, LLLA},  // 118
    {ANS, 999, LLLA},  // 119
    {ANS, 999, LLLA},  // 120
    {ANS, 999, LLLA},  // 121
    {ANS, 999, LLLA},  // 122
    {ANS, 999, LLLA},  // 123
    {ANS, 999, LLLA},  // 124
    {ANS, 999, LLLA},  // 125
    {ANS, 999, LLLA},  // 126
    {ANS, 999, LLLA},  // 127
    {B, 8, FIX},       // 128 MAC
};


extern "C" void DL_ISO8583_COMMON_SetHandler(const DL_ISO8583_FIELD_DEF* fieldArr,
                                             DL_UINT8 fieldItems, DL_ISO8583_HANDLER* handler) {
  *handler = DL_ISO8583_HANDLER{};
  handler->fieldArr = fieldArr;
  handler->fieldItems = fieldItems;
}

extern "C" void DL_ISO8583_DEFS_1987_GetHandler(DL_ISO8583_HANDLER* handler) {
  DL_ISO8583_COMMON_SetHandler(_iso8583_1987_fields, kDL_ISO8583_FIELD_COUNT, handler);
}

extern "C" void DL_ISO8583_DEFS_1993_GetHandler(DL_ISO8583_HANDLER* handler) {
  DL_ISO8583_COMMON_SetHandler(_iso8583_1993_fields, kDL_ISO8583_FIELD_COUNT, handler);
}
