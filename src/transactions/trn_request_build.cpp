// The request side of the engine: which fields each transaction type sends,
// the value of each, packing, and the length + TPDU frame.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cfg_records.h"
#include "dmg_basic.h"
#include "iso_msg_layer.h"
#include "trn_engine.h"
#include "trn_private_fields.h"
#include "trn_text.h"

uint8_t gs_byaIsoMsgFieldsFlag[kDL_ISO8583_FIELD_COUNT];

namespace {

// Message type and processing code by type; no message type means the
// engine does not know how to send it. The management requests are network
// management messages (0800) told apart by their processing code.
struct TypeRow {
  uint8_t type;
  const char* mti;
  const char* procCode;
};
constexpr TypeRow kTypes[] = {
    {TRN_BALANCE, "0100", "310000"},       {TRN_PURCHASE, "0200", "000000"},
    {TRN_TOPUP, "0200", "930000"},         {TRN_BILL_PAYMENT, "0200", "170000"},
    {TRN_REVERSAL, "0400", ""},            {TRN_ADVICE, "0220", "000000"},
    {TRN_LOGON, "0800", "250000"},         {TRN_MERCHANT_INFO, "0800", "930000"},
    {TRN_BILL_INQUIRY, "0100", "190000"},  {TRN_CHARGE, "0200", "150001"},
    {TRN_RESET_PASSWORD, "0800", "940000"}, {TRN_TERMINAL_INIT, "0800", "920000"},
    {TRN_CHANGE_TERMINAL, "0300", "999997"}, {TRN_TERMINAL_INFO, "0800", "950000"},
};

const TypeRow* RowOf(uint8_t type) {
  for (const TypeRow& r : kTypes)
    if (r.type == type) return &r;
  return nullptr;
}

// Request fields per type, besides 0, 1, 3, 11, 22, 24 and 25 that all carry.
struct FieldRow {
  uint8_t type;
  uint8_t fields[12];  // zero-terminated
};
constexpr uint8_t kCommonFields[] = {0, 1, 3, 11, 22, 24, 25};
constexpr FieldRow kRequestFields[] = {
    {TRN_BALANCE, {35, 41, 42, 52}},
    {TRN_PURCHASE, {4, 35, 41, 42, 52, 62, 63}},
    {TRN_TOPUP, {4, 35, 41, 42, 48, 52, 61, 62, 63}},
    {TRN_BILL_PAYMENT, {4, 35, 37, 41, 42, 52, 54, 62, 63}},
    {TRN_REVERSAL, {4, 35, 41, 42, 52, 62, 63}},
    {TRN_ADVICE, {4, 12, 13, 35, 37, 38, 41, 42, 52, 62, 63}},
    {TRN_BILL_INQUIRY, {35, 41, 42, 63}},
    {TRN_CHARGE, {4, 12, 13, 35, 41, 42, 48, 52, 62, 63}},
    {TRN_CHANGE_TERMINAL, {35, 41, 42, 52, 60}},
    // Management requests carry no card: the terminal and merchant ids say
    // who asks.
    {TRN_LOGON, {41, 42}},
    {TRN_MERCHANT_INFO, {41, 42}},
    {TRN_RESET_PASSWORD, {41, 42}},
    {TRN_TERMINAL_INIT, {41, 42}},
    {TRN_TERMINAL_INFO, {41, 42}},
};

// Reply fields per type, besides 0, 3, 11, 12, 13, 39 and 41 (not checked).
constexpr uint8_t kCommonReplyFields[] = {0, 3, 11, 12, 13, 39, 41};
constexpr FieldRow kReplyFields[] = {
    {TRN_BALANCE, {4, 37, 38, 54}},   {TRN_PURCHASE, {4, 37, 38}},  {TRN_TOPUP, {4, 37, 38}},
    {TRN_BILL_PAYMENT, {4, 37, 38}},  {TRN_REVERSAL, {4, 37}},      {TRN_ADVICE, {4, 37, 38}},
    {TRN_BILL_INQUIRY, {37, 63}},     {TRN_CHARGE, {4, 37, 38, 60}}, {TRN_CHANGE_TERMINAL, {61}},
};

void SetFlags(uint8_t type, const uint8_t* common, size_t ncommon, const FieldRow* rows, size_t nrows) {
  onlineSrvTrnResetFieldFlag();
  for (size_t i = 0; i < ncommon; ++i) gs_byaIsoMsgFieldsFlag[common[i]] = 1;
  for (size_t r = 0; r < nrows; ++r)
    if (rows[r].type == type)
      for (const uint8_t* f = rows[r].fields; *f; ++f) gs_byaIsoMsgFieldsFlag[*f] = 1;
}

constexpr char kModelCode[] = "N4X8";
// Track of the change-terminal request: no card is read for it.
constexpr char kChangeTerminalTrack[] = "6219861234567890D12345678901234567890";
static_assert(sizeof kChangeTerminalTrack - 1 == 37);

using trn::View;

template <size_t N>
bool Put(char (&slot)[N], std::string_view s) {
  std::memset(slot, 0, N);
  if (s.size() >= N) return false;
  if (!s.empty()) std::memcpy(slot, s.data(), s.size());
  return true;
}

// Digits only (an empty amount or STAN is all zeros once padded).
bool AllDigits(std::string_view s) { return s.empty() || trn::AllDigits(s); }

// Left-padded with '0' to width; false when longer or not digits.
bool ZeroPadded(std::string_view s, size_t width, std::string* out) {
  if (s.size() > width) return false;
  *out = std::string(width - s.size(), '0') + std::string(s);
  return true;
}

// The three NII digits after the first character of a four-character text.
std::string NiiFrom(const char (&text)[5]) {
  const std::string_view t = View(text);
  return t.size() > 1 ? std::string(t.substr(1, 3)) : std::string();
}

std::string NiiOf(const TrnRequest* req) {
  const LinkHead& link = sGVar.tranConn.link.head;
  switch (req->byType) {
    case TRN_BALANCE:
    case TRN_PURCHASE:
    // The management requests go to the switch on the transaction link,
    // addressed like a purchase.
    case TRN_LOGON:
    case TRN_MERCHANT_INFO:
    case TRN_RESET_PASSWORD:
    case TRN_TERMINAL_INIT:
    case TRN_TERMINAL_INFO:
      return NiiFrom(link.szNiiText[0]);
    case TRN_BILL_PAYMENT:
    case TRN_BILL_INQUIRY:
      return NiiFrom(link.szNiiText[1]);
    case TRN_CHARGE:
      return NiiFrom(link.szNiiText[2]);
    case TRN_TOPUP:
      return NiiFrom(link.szNiiText[3]);
    case TRN_CHANGE_TERMINAL:
      return "800";
    default:
      return onlineTrnMsgIsAdviceTrn(req->byType) ? std::string(View(req->refTrn.szField24)) : std::string();
  }
}

// Track 2 as the codec sends it: '=' becomes 'D' and an odd count gets a
// trailing '0'.
std::string Track2(std::string_view track) {
  std::string t(track.substr(0, 37));
  for (char& c : t)
    if (c == '=') c = 'D';
  if (t.size() % 2) t += '0';
  return t;
}

// Builds the value of one field into the image and the message.
class Builder {
 public:
  Builder(TrnRequest* req, TrnFieldImage* img, DL_ISO8583_MSG* msg)
      : req_(req), img_(img), msg_(msg), advice_(onlineTrnMsgIsAdviceTrn(req->byType) != 0) {}

  bool Field(int f) {
    const TrnFieldImage& ref = req_->refTrn;
    const MerchantSpec& m = sGVar.merchant;
    const uint8_t type = req_->byType;
    const TypeRow* row = RowOf(type);
    std::string v;
    switch (f) {
      case 0:
        // A type without a message type is refused: sending card data
        // under an empty type would be misread by the switch.
        if (!row || !*row->mti) return false;
        return Str(img_->szMti, row->mti);
      case 1:
        return true;  // the bitmap is the codec's
      case 3:
        if (type == TRN_REVERSAL) return Str(img_->szField3, View(ref.szField3));
        return Str(img_->szField3, row ? row->procCode : "");
      case 4: {
        const std::string_view amount = advice_ ? View(ref.szField4) : View(req_->szAmount);
        return AllDigits(amount) && ZeroPadded(amount, 12, &v) && Str(img_->szField4, v);
      }
      case 11: {
        if (advice_) {
          const std::string_view stan = View(ref.szField11);
          return AllDigits(stan) && ZeroPadded(stan, 6, &v) && Str(img_->szField11, v);
        }
        char stan[12];
        std::snprintf(stan, sizeof stan, "%06u", static_cast<unsigned>(req_->dwStan % 1000000u));
        return Str(img_->szField11, stan);
      }
      case 12:
        return Str(img_->szField12, advice_ ? View(ref.szField12) : View(req_->szTime));
      case 13: {
        const std::string_view date = View(req_->szDate);
        return Str(img_->szField13, advice_ ? View(ref.szField13) : date.substr(date.size() >= 4 ? 4 : 0));
      }
      case 22:
        return Str(img_->szField22, "021");
      case 24: {
        const std::string nii = NiiOf(req_);
        if (!Put(req_->refTrn.szField24, nii)) return false;
        return Str(img_->szField24, nii);
      }
      case 25:
        return Str(img_->szField25, "00");
      case 35:
        if (type == TRN_CHANGE_TERMINAL) return Str(img_->szField35, Track2(kChangeTerminalTrack));
        return Str(img_->szField35,
                   Track2(advice_ ? View(ref.szField35) : View(req_->card.szTrack2)));
      case 37:
        return Str(img_->szField37, View(ref.szField37));
      case 38:
        return Str(img_->szField38, View(ref.szField38));
      case 41: {
        std::string_view tid = View(m.szTerminalId);
        if (type == TRN_CHANGE_TERMINAL)
          tid = "0";
        else if (type == TRN_TOPUP || type == TRN_CHARGE)
          tid = View(m.szTopupTerminalId);
        else if (advice_)
          tid = View(ref.szField41);
        return ZeroPadded(tid, 8, &v) && Str(img_->szField41, v);
      }
      case 42: {
        std::string_view mid = View(m.szMerchantId);
        if (type == TRN_CHANGE_TERMINAL)
          mid = "0";
        else if (type == TRN_TOPUP || type == TRN_CHARGE)
          mid = View(m.szTopupMerchantId);
        return ZeroPadded(mid, 15, &v) && Str(img_->szField42, v);
      }
      case 48:
        if (type == TRN_CHANGE_TERMINAL)
          packDataField48ForChangeTerminal(img_->szField48, sizeof img_->szField48, req_);
        else if (type == TRN_TOPUP)
          packDataField48ForTopUp(img_->szField48, sizeof img_->szField48, req_);
        else if (type == TRN_CHARGE)
          packDataField48ForCharge(img_->szField48, sizeof img_->szField48, req_);
        return Bytes(48, img_->szField48, strnlen(img_->szField48, sizeof img_->szField48));
      case 52:
        std::memset(img_->szField52, 0, sizeof img_->szField52);
        std::memcpy(img_->szField52, req_->abyPinBlock, sizeof req_->abyPinBlock);
        return Bytes(52, img_->szField52, sizeof req_->abyPinBlock);
      case 60: {
        char serial[DMG_SERIAL_SIZE] = {0};
        dmgBasic_GetTerminalSerialNumber(serial);
        char text[sizeof img_->szField60] = {0};
        std::snprintf(text, sizeof text, "B5Q7\\%s\\%s\\00000000\\000000000000000", kModelCode, serial);
        // 36 bytes: the text cut there or followed by zero bytes.
        std::memset(img_->szField60, 0, sizeof img_->szField60);
        std::memcpy(img_->szField60, text, 36);
        return Bytes(60, img_->szField60, 36);
      }
      case 61:
        if (type == TRN_TOPUP) packDataField61ForTopUp(img_->szField61, sizeof img_->szField61, req_);
        return Bytes(61, img_->szField61, strnlen(img_->szField61, sizeof img_->szField61));
      case 62:
        std::memcpy(img_->szField62, "000001", 7);
        return Bytes(62, img_->szField62, 6);
      case 63:
        return Field63();
      default:
        return true;  // flagged without a value (54): not sent
    }
  }

 private:
  // The text into its slot and the message. A 37-character track padded
  // to 38 fills its 38-byte slot without a terminating zero; readers of
  // the image take at most the slot's size.
  bool Str(char* slot, size_t cap, std::string_view s) {
    std::memset(slot, 0, cap);
    if (s.size() > cap || (s.size() == cap && current_ != 35)) return false;
    if (!s.empty()) std::memcpy(slot, s.data(), s.size());
    return smlSetIsoField(current_, std::string(s).c_str(), msg_) == 1;
  }
  template <size_t N>
  bool Str(char (&slot)[N], std::string_view s) {
    return Str(slot, N, s);
  }

  bool Bytes(int f, const char* bytes, size_t len) {
    return DL_ISO8583_MSG_SetField_Bin(static_cast<DL_UINT16>(f), reinterpret_cast<const DL_UINT8*>(bytes),
                                       static_cast<DL_UINT16>(len), msg_) == 0;
  }

  bool Field63() {
    uint8_t* out = reinterpret_cast<uint8_t*>(img_->szField63);
    unsigned int len = 0;
    switch (req_->byType) {
      case TRN_ADVICE:
        SetField63Zarv220(out);
        len = FIELD63_ZARV220_LEN;
        break;
      case TRN_BILL_INQUIRY:
        SetField63Zarv100Bill(out, sizeof img_->szField63, &len, req_);
        if (len == 0) return false;
        break;
      case TRN_BILL_PAYMENT:
        // The block the bill inquiry's reply carried.
        len = req_->refTrn.dwField63Len;
        if (len > sizeof img_->szField63) return false;
        std::memcpy(out, req_->refTrn.szField63, len);
        break;
      default:
        SetField63Zarv200(out);
        len = FIELD63_ZARV200_LEN;
        break;
    }
    img_->dwField63Len = len;
    return Bytes(63, img_->szField63, len);
  }

 public:
  int current_ = 0;

 private:
  TrnRequest* req_;
  TrnFieldImage* img_;
  DL_ISO8583_MSG* msg_;
  bool advice_;
};

}  // namespace

extern "C" {

void onlineSrvTrnResetFieldFlag(void) { std::memset(gs_byaIsoMsgFieldsFlag, 0, sizeof gs_byaIsoMsgFieldsFlag); }

void onlineSrvTrnSetRequestFieldFlag(uint8_t type) {
  SetFlags(type, kCommonFields, sizeof kCommonFields, kRequestFields, sizeof kRequestFields / sizeof *kRequestFields);
}

void onlineSrvTrnSetResponseFieldFlag(uint8_t type) {
  SetFlags(type, kCommonReplyFields, sizeof kCommonReplyFields, kReplyFields,
           sizeof kReplyFields / sizeof *kReplyFields);
}

int onlineTrnMsgIsAdviceTrn(uint8_t type) { return type == TRN_REVERSAL || type == TRN_ADVICE; }
int onlineSrvTrnHasReversal(uint8_t type) { return type == TRN_PURCHASE; }

int onlineSrvTrnConstruct(DL_ISO8583_MSG* msg) { return smlCostructIsoMsg(1987, msg); }
void onlineSrvTrnDestruct(DL_ISO8583_MSG* msg) { smlDisposeIsoMsg(msg); }

int onlineSrvTrnBuildRequest(TrnRequest* req, TrnFieldImage* image, DL_ISO8583_MSG* msg) {
  Builder b(req, image, msg);
  for (int f = 0; f < kDL_ISO8583_FIELD_COUNT; ++f) {
    if (!gs_byaIsoMsgFieldsFlag[f]) continue;
    b.current_ = f;
    if (!b.Field(f)) return 0;
  }
  return 1;
}

int onlineSrvTrnGenerateRequest(const DL_ISO8583_MSG* msg, uint8_t type, unsigned char* out, unsigned int cap,
                                unsigned int* len) {
  (void)type;
  *len = 0;
  return mplPackIsoMessage(msg, out, cap, len) == 1 ? 1 : 0;
}

int addTPDUHeader(unsigned char* buf, unsigned int msgLen, const TrnRequest* req) {
  const std::string_view nii = View(req->refTrn.szField24);
  if (nii.empty() || nii.size() > 4 || msgLen + 5 > 0xFFFF) return 0;
  uint8_t dest[2] = {0, 0};
  const std::string padded = std::string(4 - nii.size(), '0') + std::string(nii);
  for (size_t i = 0; i < 4; ++i) {
    const char c = padded[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    dest[i / 2] = static_cast<uint8_t>(dest[i / 2] | (i % 2 ? d : d << 4));
  }
  const unsigned int n = msgLen + 5;
  const uint8_t head[TRN_FRAME_HEAD] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF), 0x60,
                                        dest[0], dest[1], 0x00, 0x01};
  std::memcpy(buf, head, sizeof head);
  return 1;
}

void onlineSrvTrnFetchBalanceAmount(const char* text, TrnBalanceEntry out[2]) {
  std::memset(out, 0, 2 * sizeof *out);
  const std::string_view t = text ? std::string_view(text) : std::string_view();
  // Blocks of 20: account type 2, amount type 2, currency 3, sign 1, amount 12.
  for (size_t at = 0; at + 20 <= t.size(); at += 20) {
    const std::string_view block = t.substr(at, 20);
    const std::string_view kind = block.substr(2, 2);
    const int slot = kind == "01" ? 0 : kind == "02" ? 1 : -1;
    if (slot < 0) continue;
    const std::string_view cur = block.substr(4, 3);
    if (!AllDigits(cur)) continue;
    out[slot].wCurrency = static_cast<uint16_t>(std::stoi(std::string(cur)));
    Put(out[slot].szAmount, block.substr(8));
  }
}

}  // extern "C"
