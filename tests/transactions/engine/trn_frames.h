// The golden purchase and advice requests and their frames, written out by
// hand from the message format: 2-byte length, TPDU 60 <NII> 00 01, message
// type and fields as BCD (numbers), ASCII (texts) or bytes, LL prefixes as
// one BCD byte and LLL prefixes as two.
#pragma once
#include <cstring>
#include <string>

#include "iso_msg_layer.h"
#include "trn_engine.h"
#include "trn_fixture.h"

namespace trntest {

constexpr char kTrack2[] = "6037991234567890=29121011234567890123";
constexpr char kPan[] = "6037991234567890";

// Field 63 of a purchase: LLL prefix 35, then the block: its own length 33,
// "99", the terminal block, "KH10037" (hex).
#define TRN_F63_200 "0035" "0033" "3939" "0020" "4b483036" "303030303030534e30303432" "4e345838" "0007" "4b483130303337"

inline const std::string kGoldenPurchaseHex =
    "0080" "60" "0003" "0001"                                // length 128, TPDU to NII 003
    "0200" "3020058020c01006"                                // message type, bitmap
    "000000"                                                 // 3 processing code
    "000000150000"                                           // 4 amount
    "000123"                                                 // 11 STAN
    "0021"                                                   // 22 entry mode
    "0003"                                                   // 24 NII
    "00"                                                     // 25 condition code
    "37" "6037991234567890d291210112345678901230"            // 35 track 2: 37, padded to 38 digits
    "3132333435363738"                                       // 41 terminal id
    "313233343536373839303132333435"                         // 42 merchant id
    "1122334455667788"                                       // 52 PIN block
    "0006" "303030303031"                                    // 62
    TRN_F63_200;                                             // 63

inline const std::string kGoldenAdviceHex =
    "009a" "60" "0003" "0001"                                // length 154
    "0220" "303805802cc01006"
    "000000"                                                 // 3
    "000000150000"                                           // 4 the purchase's amount
    "000123"                                                 // 11 the purchase's STAN
    "101530"                                                 // 12 the reply's time
    "1212"                                                   // 13 the reply's date
    "0021" "0003" "00"                                       // 22, 24, 25
    "37" "6037991234567890d291210112345678901230"            // 35
    "313233343536373839303132"                               // 37 reference number
    "363534333231"                                           // 38 approval code
    "3132333435363738"                                       // 41
    "313233343536373839303132333435"                         // 42
    "0000000000000000"                                       // 52 no PIN
    "0006" "303030303031"                                    // 62
    "0038" "0036" "3939" "0020" "4b483036" "303030303030534e30303432" "4e345838"
    "0004" "4b483039" "0004" "4b483130";                     // 63: KH09, KH10
#undef TRN_F63_200

inline TrnRequest Purchase() {
  TrnRequest req{};
  req.byType = TRN_PURCHASE;
  Set(req.szAmount, "150000");
  req.dwStan = 123;
  Set(req.szDate, "20261212");
  Set(req.szTime, "101112");
  const uint8_t pin[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::memcpy(req.abyPinBlock, pin, sizeof pin);
  Set(req.card.szTrack2, kTrack2);
  Set(req.card.szPan, kPan);
  req.card.byPanLen = 16;
  Set(req.card.szExpiry, "2912");
  return req;
}

// The confirmation advice of the golden purchase, as the sender fills it.
inline TrnRequest Advice() {
  TrnRequest req{};
  req.byType = TRN_ADVICE;
  req.dwStan = 124;
  TrnFieldImage& ref = req.refTrn;
  Set(ref.szMti, "0200");
  Set(ref.szField3, "000000");
  Set(ref.szField4, "000000150000");
  Set(ref.szField11, "000123");
  Set(ref.szField12, "101530");
  Set(ref.szField13, "1212");
  Set(ref.szField24, "003");
  Set(ref.szField35, kTrack2);
  Set(ref.szField37, "123456789012");
  Set(ref.szField38, "654321");
  Set(ref.szField41, "12345678");
  return req;
}

// Builds, packs and frames the request as the exchange does.
inline bool BuildFrame(TrnRequest* req, std::string* frame, TrnFieldImage* image = nullptr) {
  TrnFieldImage local{};
  TrnFieldImage* img = image ? image : &local;
  onlineSrvTrnSetRequestFieldFlag(req->byType);
  DL_ISO8583_MSG msg;
  if (onlineSrvTrnConstruct(&msg) != 1) return false;
  unsigned char buf[TRN_FRAME_MAX];
  unsigned int len = 0;
  const bool ok = onlineSrvTrnBuildRequest(req, img, &msg) == 1 &&
                  onlineSrvTrnGenerateRequest(&msg, req->byType, buf + TRN_FRAME_HEAD, sizeof buf - TRN_FRAME_HEAD,
                                              &len) == 1 &&
                  addTPDUHeader(buf, len, req) == 1;
  onlineSrvTrnDestruct(&msg);
  if (ok) frame->assign(reinterpret_cast<char*>(buf), len + TRN_FRAME_HEAD);
  return ok;
}

}  // namespace trntest
