// The exchange: serial number, build, pack, frame, send, store the purchase
// reversal, receive, match the reply to the request and copy it into the
// response.
#include "trn_engine.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cfg_file.h"
#include "cfg_records.h"
#include "conn_manager.h"
#include "dmg_basic.h"
#include "formatting.h"
#include "iso_msg_layer.h"
#include "private_file.h"
#include "trn_files.h"
#include "trn_private_fields.h"
#include "trn_store_forward.h"
#include "trn_text.h"
#include "trn_unsucc_put_back.h"
#include "ui.h"
#include "ui_msg.h"

namespace {

// Message ids.

constexpr uint8_t kWaitKey = 2;
constexpr uint8_t kNoWait = 0;
constexpr uint32_t kErrorMs = 20000;

void ShowError(int id) { (void)uiDisplayShowMessageWithID(id, kWaitKey, kErrorMs); }

// A fresh message to build or unpack into; false, with the error shown, when
// none could be made.
bool ConstructMessage(DL_ISO8583_MSG* msg) {
  if (onlineSrvTrnConstruct(msg) == 1) return true;
  ShowError(UI_BOX_TRANSACTION_CREATE_ERROR);
  return false;
}
void ShowProgress(int id) { (void)uiDisplayShowMessageWithID(id, kNoWait, 0); }

using trn::AllDigits;
using trn::Put;
using trn::View;

// The reply's bytes of field f, or an empty view when absent.
std::string_view FieldOf(const DL_ISO8583_MSG* msg, int f) {
  const DL_ISO8583_MSG_FIELD& fd = msg->field[f];
  if (!fd.ptr) return {};
  return std::string_view(reinterpret_cast<const char*>(fd.ptr), fd.len);
}

struct ImageSlot {
  int field;
  size_t offset;
  size_t size;
};
#define IMAGE_SLOT(f, member) \
  { f, offsetof(TrnFieldImage, member), sizeof(TrnFieldImage::member) }
constexpr ImageSlot kImageSlots[] = {
    IMAGE_SLOT(0, szMti),       IMAGE_SLOT(2, szField2),    IMAGE_SLOT(3, szField3),   IMAGE_SLOT(4, szField4),
    IMAGE_SLOT(5, szField5),    IMAGE_SLOT(6, szField6),    IMAGE_SLOT(7, szField7),   IMAGE_SLOT(8, szField8),
    IMAGE_SLOT(11, szField11),  IMAGE_SLOT(12, szField12),  IMAGE_SLOT(13, szField13), IMAGE_SLOT(14, szField14),
    IMAGE_SLOT(22, szField22),  IMAGE_SLOT(24, szField24),  IMAGE_SLOT(25, szField25), IMAGE_SLOT(35, szField35),
    IMAGE_SLOT(37, szField37),  IMAGE_SLOT(38, szField38),  IMAGE_SLOT(39, szField39), IMAGE_SLOT(41, szField41),
    IMAGE_SLOT(42, szField42),  IMAGE_SLOT(48, szField48),  IMAGE_SLOT(49, szField49), IMAGE_SLOT(52, szField52),
    IMAGE_SLOT(62, szField62),  IMAGE_SLOT(63, szField63),  IMAGE_SLOT(60, szField60), IMAGE_SLOT(61, szField61),
};
#undef IMAGE_SLOT

// Field 39: exactly two decimal digits, else not a response code at all.
uint8_t ResponseCode(std::string_view rc) {
  if (rc.size() != 2 || !AllDigits(rc)) return TRN_RC_NO_REPLY;
  return static_cast<uint8_t>((rc[0] - '0') * 10 + (rc[1] - '0'));
}

// The year of a reply's MMDD: the terminal's, or the one before or after
// when the two dates lie across a new year.
int ReplyYear(int nowYear, int nowMonth, int replyMonth) {
  if (replyMonth == 12 && nowMonth == 1) return nowYear - 1;
  if (replyMonth == 1 && nowMonth == 12) return nowYear + 1;
  return nowYear;
}

bool ValidMmdd(std::string_view d) {
  if (d.size() != 4 || !AllDigits(d)) return false;
  const int mm = std::atoi(std::string(d.substr(0, 2)).c_str()), dd = std::atoi(std::string(d.substr(2)).c_str());
  return mm >= 1 && mm <= 12 && dd >= 1 && dd <= 31;
}

bool ValidHhmmss(std::string_view t) {
  if (t.size() != 6 || !AllDigits(t)) return false;
  const int h = std::atoi(std::string(t.substr(0, 2)).c_str()), m = std::atoi(std::string(t.substr(2, 2)).c_str()),
            s = std::atoi(std::string(t.substr(4)).c_str());
  return h < 24 && m < 60 && s < 60;
}

// Two amount texts of field 4 name the same number of rials.
bool SameAmount(std::string_view a, std::string_view b) {
  if (!AllDigits(a) || !AllDigits(b)) return false;
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  return a == b;
}

// The reply answers this request: its message type is the request's + 10,
// its STAN is the request's, and its terminal id, when it has one, too; so
// is its amount when both carry one (the amount of a reply to a request
// without one, a balance or a bill, is the switch's own answer). Anything
// else (a late reply to an earlier request, another terminal's, an approval
// of another amount) says nothing about this request's outcome.
bool Matches(const DL_ISO8583_MSG* reply, const TrnFieldImage* sent) {
  const std::string_view mti = FieldOf(reply, 0), reqMti = View(sent->szMti);
  if (mti.size() != 4 || !AllDigits(mti) || reqMti.size() != 4) return false;
  if (std::atoi(std::string(mti).c_str()) != std::atoi(std::string(reqMti).c_str()) + 10) return false;
  const std::string_view stan = FieldOf(reply, 11);
  if (!AllDigits(stan) || std::atol(std::string(stan).c_str()) != std::atol(sent->szField11)) return false;
  const std::string_view amount = FieldOf(reply, 4), reqAmount = View(sent->szField4);
  if (amount.data() && !reqAmount.empty() && !SameAmount(amount, reqAmount)) return false;
  const std::string_view tid = FieldOf(reply, 41);
  return tid.empty() || tid == View(sent->szField41);
}

// Sets the terminal clock from the reply's date and, when present, time.
void SetClock(const TrnResponse* resp) {
  const std::string_view date = View(resp->szDate);
  if (date.size() != 8) return;
  char now[16] = {0};
  dmgBasic_GetStrTime(now);
  const std::string_view time = View(resp->szTime).empty() ? View(now) : View(resp->szTime);
  if (!ValidHhmmss(time)) return;
  const std::string yymmddhhmmss = std::string(date.substr(2)) + std::string(time);
  (void)dmgBasic_SetStrDate(yymmddhhmmss.c_str());
  DispTimeForce();
}

bool SaveUnsuccessful(TrnRequest* req, TrnResponse* resp) { return onlineSrvSaveUnsuccTransData(req, resp) == 0; }

// A failed exchange of these owes the cardholder no receipt: the bill
// inquiry comes before any payment and the management requests move no
// money, so they leave the unsuccessful-transaction record alone.
bool OwesReceiptWhenFailed(uint8_t type) {
  switch (type) {
    case TRN_BILL_INQUIRY:
    case TRN_LOGON:
    case TRN_MERCHANT_INFO:
    case TRN_RESET_PASSWORD:
    case TRN_TERMINAL_INIT:
    case TRN_CHANGE_TERMINAL:
    case TRN_TERMINAL_INFO:
      return false;
    default:
      return true;
  }
}

// The reversal receipt data of a purchase about to wait for its reply.
int SaveUnprintedReversal(const TrnRequest* req) {
  UnprintedReversalRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.byType = req->byType;
  (void)FormatCardPAN(req->card.szPan, rec.szMaskedPan);
  Put(rec.szDate, View(req->szDate));
  Put(rec.szTime, View(req->szTime));
  rec.dwStan = req->dwStan;
  return onlineSrvRepSaveUnprintReversal(&rec);
}

// What a purchase's reply owes, stored before the request is sent: its
// reversal, its reversal receipt, and the unfinished record with its flag,
// which has start-up print that receipt whenever the reply never came. The
// record and flag it replaces are noted in `earlier` first. False, with
// nothing stored, when no earlier message may be replaced; false, with
// what was stored taken back and what it replaced put back, when any of
// them could not be written.
bool StoreWhatAReplyOwes(TrnRequest* req, TrnResponse* resp, const TrnFieldImage* image,
                         UnsuccPutBackRecord* earlier) {
  if (onlineSrvTrnCheckAdviceExistence() == 1) return false;
  trnUnsuccNoteEarlier(req->dwStan, earlier);
  if (onlineSrvTrnSaveReversal(image) == 1 && SaveUnprintedReversal(req) == 1 && SaveUnsuccessful(req, resp))
    return true;
  trnUnsuccPutBack(earlier);
  return false;
}

// Wipes the card and PIN data an image holds.
void Wipe(TrnFieldImage* img) { OPENSSL_cleanse(img, sizeof *img); }

}  // namespace

extern "C" {

int onlineSrvTrnRetrieveResponse(const unsigned char* bytes, unsigned int len, DL_ISO8583_MSG* msg) {
  return mplUnPackIsoMessage(bytes, len, msg) == 1 ? 1 : 0;
}

int trnUnpackReplyFrame(const unsigned char* frame, unsigned int len, DL_ISO8583_MSG* msg) {
  const bool whole = frame && len >= TRN_FRAME_HEAD && static_cast<unsigned int>(frame[0] << 8 | frame[1]) == len - 2;
  if (!whole) return 0;
  return onlineSrvTrnRetrieveResponse(frame + TRN_FRAME_HEAD, len - TRN_FRAME_HEAD, msg);
}

int trnReplyMatchesRequest(const DL_ISO8583_MSG* reply, const TrnFieldImage* sent) {
  return Matches(reply, sent) ? 1 : 0;
}

int onlineSrvTrnProcessResponse(const DL_ISO8583_MSG* msg, TrnFieldImage* image, TrnResponse* resp,
                                TrnRequest* req) {
  for (const ImageSlot& s : kImageSlots) {
    const std::string_view v = FieldOf(msg, s.field);
    if (v.data() == nullptr) continue;
    // Texts keep a terminating zero; field 63 is bytes with its length.
    char* slot = reinterpret_cast<char*>(image) + s.offset;
    const size_t room = s.field == 63 ? s.size : s.size - 1;
    const size_t n = v.size() < room ? v.size() : room;
    std::memset(slot, 0, s.size);
    std::memcpy(slot, v.data(), n);
    if (s.field == 63) image->dwField63Len = static_cast<uint32_t>(n);
  }
  Put(resp->szAmount, FieldOf(msg, 4));
  Put(resp->szField5, FieldOf(msg, 5));
  Put(resp->szField6, FieldOf(msg, 6));
  Put(resp->szField8, FieldOf(msg, 8));
  const std::string_view stan = FieldOf(msg, 11);
  if (AllDigits(stan)) resp->dwStan = static_cast<uint32_t>(std::strtoul(std::string(stan).c_str(), nullptr, 10));
  const std::string_view time = FieldOf(msg, 12), date = FieldOf(msg, 13);
  if (ValidHhmmss(time)) Put(resp->szTime, time);
  bool haveDate = false;
  if (ValidMmdd(date)) {
    char now[16] = {0};
    dmgBasic_GetStrDate(now);
    const int year = std::atoi(std::string(View(now).substr(0, 4)).c_str());
    const int month = std::atoi(std::string(View(now).substr(4, 2)).c_str());
    char ymd[16];
    std::snprintf(ymd, sizeof ymd, "%04d%.4s", ReplyYear(year, month, std::atoi(std::string(date.substr(0, 2)).c_str())),
                  date.data());
    Put(resp->szDate, ymd);
    haveDate = true;
  }
  const std::string_view rrn = FieldOf(msg, 37);
  if (rrn.data()) {
    Put(resp->szRrn, rrn);
    if (req->byType == TRN_BILL_INQUIRY) Put(req->refTrn.szField37, rrn);
  }
  Put(resp->szApprovalCode, FieldOf(msg, 38));
  if (FieldOf(msg, 39).data()) resp->byResponseCode = ResponseCode(FieldOf(msg, 39));
  const std::string_view f60 = FieldOf(msg, 60);
  if (req->byType == TRN_CHARGE) {
    const bool voucher = f60.data() && UnpackField60ForCharge(reinterpret_cast<const uint8_t*>(f60.data()),
                                                              static_cast<unsigned int>(f60.size()), resp) == 1;
    // An approval that hands over no readable voucher sold the cardholder
    // nothing: it is not an approval, and the exchange fails as for a reply
    // that cannot be used.
    if (!voucher && resp->byResponseCode == 0) resp->byResponseCode = TRN_RC_NO_REPLY;
  }
  // After field 39: the new identity and settings count only when approved,
  // and the whole field is read, not the image's cut copy.
  const std::string_view f61 = FieldOf(msg, 61);
  if (f61.data() && req->byType == TRN_CHANGE_TERMINAL &&
      unPackDataField61ForChangeTerminal(f61.data(), resp, req, static_cast<unsigned int>(f61.size())) != 1 &&
      resp->byResponseCode == 0)
    resp->bySettingsNotTaken = 1;
  const std::string_view f63 = FieldOf(msg, 63);
  if (f63.data() && req->byType == TRN_BILL_INQUIRY) {
    // Echoed whole by the bill payment, so a block that does not fit is not kept.
    std::memset(req->refTrn.szField63, 0, sizeof req->refTrn.szField63);
    req->refTrn.dwField63Len = 0;
    if (f63.size() <= sizeof req->refTrn.szField63) {
      std::memcpy(req->refTrn.szField63, f63.data(), f63.size());
      req->refTrn.dwField63Len = static_cast<uint32_t>(f63.size());
    }
  }
  if (haveDate) SetClock(resp);
  return 1;
}

int receiveResponse(TrnRequest* req, const TrnFieldImage* reqImage, unsigned char* buf, TrnResponse* resp) {
  std::memset(buf, 0, 4);
  DL_ISO8583_MSG msg;
  if (!ConstructMessage(&msg)) return 0;
  TrnFieldImage image{};
  uint32_t len = 0;
  const int rc = connReceive(buf, &len, req->byType);
  if (rc != 0) {
    // No reply: the outcome is unknown and a stored reversal stays.
    onlineSrvTrnDestruct(&msg);
    ShowError(connGetErrMsgId(rc));
    return 0;
  }
  if (trnUnpackReplyFrame(buf, len, &msg) != 1) {
    // Unreadable: field 39, when it could be read, is kept as the response
    // code, but the outcome is still unknown, so a stored reversal stays.
    const std::string_view rc39 = FieldOf(&msg, 39);
    if (rc39.data()) resp->byResponseCode = ResponseCode(rc39);
    onlineSrvTrnDestruct(&msg);
    ShowError(UI_BOX_INVALID_RESPONSE);
    return 0;
  }
  // A reply that is not this request's, or that carries no readable
  // response code, leaves the outcome unknown.
  if (!Matches(&msg, reqImage) || ResponseCode(FieldOf(&msg, 39)) == TRN_RC_NO_REPLY) {
    onlineSrvTrnDestruct(&msg);
    ShowError(UI_BOX_INVALID_RESPONSE);
    return 0;
  }
  resp->byType = req->byType;
  (void)onlineSrvTrnProcessResponse(&msg, &image, resp, req);
  onlineSrvTrnDestruct(&msg);
  Wipe(&image);
  // The response code was read above, so only an approved charge without
  // its voucher comes back without one.
  if (resp->byResponseCode == TRN_RC_NO_REPLY) {
    ShowError(UI_BOX_INVALID_RESPONSE);
    return 0;
  }
  return 1;
}

int onlineSrvTrnDotransaction(TrnRequest* req, TrnResponse* resp) {
  std::memset(resp, 0, sizeof *resp);
  resp->byResponseCode = TRN_RC_NO_REPLY;
  // The serial number and the purchase's reversal reach the disk together,
  // before the request leaves.
  FileStep beforeSend;
  if (cfgFile_IncTrnserial(0) != 1) {
    ShowError(UI_BOX_TERMINAL_INFO_READ_ERROR);
    return 0;
  }
  req->dwStan = sGVar.terminal.dwTrnSerial;
  dmgBasic_GetStrDate(req->szDate);
  dmgBasic_GetStrTime(req->szTime);

  onlineSrvTrnSetRequestFieldFlag(req->byType);
  DL_ISO8583_MSG msg;
  if (!ConstructMessage(&msg)) return 0;
  TrnFieldImage image{};
  std::vector<unsigned char> frame(TRN_REPLY_MAX, 0);
  unsigned int packed = 0;
  const bool built = onlineSrvTrnBuildRequest(req, &image, &msg) == 1 &&
                     onlineSrvTrnGenerateRequest(&msg, req->byType, frame.data() + TRN_FRAME_HEAD,
                                                 TRN_FRAME_MAX - TRN_FRAME_HEAD, &packed) == 1 &&
                     addTPDUHeader(frame.data(), packed, req) == 1;
  onlineSrvTrnDestruct(&msg);
  if (!built) {
    Wipe(&image);
    OPENSSL_cleanse(frame.data(), TRN_FRAME_MAX);
    ShowError(UI_BOX_TRANSACTION_CREATE_ERROR);
    return 0;
  }

  const uint8_t type = req->byType;
  // A purchase's reversal and the receipts it owes are on disk before the
  // first byte leaves, so a power cut after the switch has the request
  // cannot lose them. The store holds one message: a purchase does not go
  // while an earlier reversal or advice is still there, as its reversal
  // would take that one's place. A purchase whose reversal receipt cannot
  // be kept does not go either, and its reversal goes with it. Nor does
  // any request whose serial number, or what it stored, could not be
  // flushed to the disk.
  UnsuccPutBackRecord earlier{};
  const bool stored = !onlineSrvTrnHasReversal(type) || StoreWhatAReplyOwes(req, resp, &image, &earlier);
  if (!beforeSend.end() || !stored) {
    if (stored && onlineSrvTrnHasReversal(type)) trnUnsuccPutBack(&earlier);
    Wipe(&image);
    OPENSSL_cleanse(frame.data(), TRN_FRAME_MAX);
    ShowError(UI_BOX_TRANSACTION_CREATE_ERROR);
    return 0;
  }
  ShowProgress(type == TRN_ADVICE     ? UI_BOX_SENDING_ADVICE
               : type == TRN_REVERSAL ? UI_BOX_SENDING_REVERSAL
                                      : UI_BOX_SENDING_DATA);
  const int sent = connSend(frame.data(), packed + TRN_FRAME_HEAD, type);
  OPENSSL_cleanse(frame.data(), TRN_FRAME_MAX);
  if (sent != 0) {
    // The request did not go out whole, so the switch cannot act on it: a
    // purchase's own reversal goes, and what any other request found
    // pending stays, since a send error says nothing about it. Without a
    // connection nothing is owed for the request: a purchase takes back
    // what it stored and puts back the record it replaced, which may still
    // owe an earlier receipt.
    if (onlineSrvTrnHasReversal(type) && sent == CONN_ERR_NOT_CONNECTED) {
      trnUnsuccPutBack(&earlier);
    } else {
      if (onlineSrvTrnHasReversal(type)) onlineSrvTrnDelAdvice();
      if (OwesReceiptWhenFailed(type) && sent != CONN_ERR_NOT_CONNECTED) (void)SaveUnsuccessful(req, resp);
      onlineSrvRepDelUnprintReversal();
    }
    Wipe(&image);
    ShowError(connGetErrMsgId(sent));
    return 0;
  }
  if (!onlineTrnMsgIsAdviceTrn(type)) ShowProgress(UI_BOX_RECEIVING_DATA);
  const int ok = receiveResponse(req, &image, frame.data(), resp);
  Wipe(&image);
  OPENSSL_cleanse(frame.data(), frame.size());
  if (ok == 1) return 1;
  // Updates the record with what a reply left (a purchase's is already on
  // the disk from before the send); the exchange has failed either way.
  if (OwesReceiptWhenFailed(type)) (void)SaveUnsuccessful(req, resp);
  ShowError(UI_BOX_TRANSACTION_CREATE_ERROR);
  return 0;
}

}  // extern "C"
