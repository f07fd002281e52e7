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

// Terminal and merchant ids a type asks under: the top-up and charge
// services have ids of their own, and a change-terminal request asks as no
// terminal yet ("0"). An advice names the terminal of the transaction it
// confirms or reverses.
struct Identity {
  std::string_view terminal, merchant;
};
Identity IdentityOf(const TrnRequest* req, bool advice) {
  const MerchantSpec& m = sGVar.merchant;
  switch (req->byType) {
    case TRN_CHANGE_TERMINAL:
      return {"0", "0"};
    case TRN_TOPUP:
    case TRN_CHARGE:
      return {View(m.szTopupTerminalId), View(m.szTopupMerchantId)};
    default:
      return {advice ? View(req->refTrn.szField41) : View(m.szTerminalId), View(m.szMerchantId)};
  }
}

// Field 48 of the types that send it.
struct Field48Row {
  uint8_t type;
  void (*pack)(char* out, unsigned int size, const TrnRequest* req);
};
constexpr Field48Row kField48[] = {
    {TRN_CHANGE_TERMINAL, packDataField48ForChangeTerminal},
    {TRN_TOPUP, packDataField48ForTopUp},
    {TRN_CHARGE, packDataField48ForCharge},
};

// Field 60 of the change-terminal request: the device text cut to, or
// padded with zero bytes to, this many bytes.
constexpr size_t kDeviceInfoLen = 36;

// Builds the value of one field into the image and the message. Each field
// has one source (the table after the class); numbers and ids padded with
// '0' take their width from the codec's working field table.
class Builder {
 public:
  Builder(TrnRequest* req, TrnFieldImage* img, DL_ISO8583_MSG* msg)
      : req_(req), img_(img), msg_(msg), advice_(onlineTrnMsgIsAdviceTrn(req->byType) != 0) {}

  bool Field(int f);

  // A type without a message type is refused: sending card data under an
  // empty type would be misread by the switch.
  bool MessageType() {
    const TypeRow* row = RowOf(req_->byType);
    return row && *row->mti && Str(img_->szMti, row->mti);
  }
  bool Bitmap() { return true; }  // the codec's
  bool ProcessingCode() {
    if (req_->byType == TRN_REVERSAL) return Str(img_->szField3, View(ref().szField3));
    const TypeRow* row = RowOf(req_->byType);
    return Str(img_->szField3, row ? row->procCode : "");
  }
  bool Amount() {
    const std::string_view amount = advice_ ? View(ref().szField4) : View(req_->szAmount);
    return AllDigits(amount) && Padded(img_->szField4, amount);
  }
  bool Stan() {
    if (!advice_) return Padded(img_->szField11, std::to_string(req_->dwStan % 1000000u));
    const std::string_view stan = View(ref().szField11);
    return AllDigits(stan) && Padded(img_->szField11, stan);
  }
  bool LocalTime() { return Str(img_->szField12, advice_ ? View(ref().szField12) : View(req_->szTime)); }
  // MMDD of the request's YYYYMMDD.
  bool LocalDate() {
    const std::string_view date = View(req_->szDate);
    return Str(img_->szField13, advice_ ? View(ref().szField13) : date.substr(date.size() >= 4 ? 4 : 0));
  }
  bool EntryMode() { return Str(img_->szField22, "021"); }
  // The NII chosen is kept in the request for the TPDU.
  bool Nii() {
    const std::string nii = NiiOf(req_);
    return Put(req_->refTrn.szField24, nii) && Str(img_->szField24, nii);
  }
  bool ConditionCode() { return Str(img_->szField25, "00"); }
  // A change-terminal request reads no card.
  bool Track() {
    if (req_->byType == TRN_CHANGE_TERMINAL) return Str(img_->szField35, Track2(kChangeTerminalTrack));
    return Str(img_->szField35, Track2(advice_ ? View(ref().szField35) : View(req_->card.szTrack2)));
  }
  bool ReferenceNumber() { return Str(img_->szField37, View(ref().szField37)); }
  bool ApprovalCode() { return Str(img_->szField38, View(ref().szField38)); }
  bool TerminalId() { return Padded(img_->szField41, IdentityOf(req_, advice_).terminal); }
  bool MerchantId() { return Padded(img_->szField42, IdentityOf(req_, advice_).merchant); }
  bool PrivateData() {
    for (const Field48Row& r : kField48)
      if (r.type == req_->byType) r.pack(img_->szField48, sizeof img_->szField48, req_);
    return Bytes(img_->szField48, strnlen(img_->szField48, sizeof img_->szField48));
  }
  bool PinBlock() {
    std::memset(img_->szField52, 0, sizeof img_->szField52);
    std::memcpy(img_->szField52, req_->abyPinBlock, sizeof req_->abyPinBlock);
    return Bytes(img_->szField52, sizeof req_->abyPinBlock);
  }
  bool DeviceInfo() {
    char serial[DMG_SERIAL_SIZE] = {0};
    dmgBasic_GetTerminalSerialNumber(serial);
    char text[sizeof img_->szField60] = {0};
    std::snprintf(text, sizeof text, "B5Q7\\%s\\%s\\00000000\\000000000000000", kModelCode, serial);
    std::memset(img_->szField60, 0, sizeof img_->szField60);
    std::memcpy(img_->szField60, text, kDeviceInfoLen);
    return Bytes(img_->szField60, kDeviceInfoLen);
  }
  bool TopUpData() {
    if (req_->byType == TRN_TOPUP) packDataField61ForTopUp(img_->szField61, sizeof img_->szField61, req_);
    return Bytes(img_->szField61, strnlen(img_->szField61, sizeof img_->szField61));
  }
  bool Field62() {
    std::memcpy(img_->szField62, "000001", 7);
    return Bytes(img_->szField62, 6);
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
    return Bytes(img_->szField63, len);
  }

 private:
  const TrnFieldImage& ref() const { return req_->refTrn; }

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

  // Left-padded with '0' to the field's width in the codec's table; false
  // when longer than the field (an empty value is all zeros).
  template <size_t N>
  bool Padded(char (&slot)[N], std::string_view s) {
    const size_t width = g_Iso8583_fields[current_].len;
    if (s.size() > width) return false;
    return Str(slot, std::string(width - s.size(), '0') + std::string(s));
  }

  bool Bytes(const char* bytes, size_t len) {
    return DL_ISO8583_MSG_SetField_Bin(static_cast<DL_UINT16>(current_), reinterpret_cast<const DL_UINT8*>(bytes),
                                       static_cast<DL_UINT16>(len), msg_) == 0;
  }

  int current_ = 0;
  TrnRequest* req_;
  TrnFieldImage* img_;
  DL_ISO8583_MSG* msg_;
  bool advice_;
};

// Each request field and the source of its value. A flagged field without
// a row (54) is not sent.
struct FieldSource {
  uint8_t field;
  bool (Builder::*build)();
};
constexpr FieldSource kFieldSources[] = {
    {0, &Builder::MessageType},      {1, &Builder::Bitmap},        {3, &Builder::ProcessingCode},
    {4, &Builder::Amount},           {11, &Builder::Stan},         {12, &Builder::LocalTime},
    {13, &Builder::LocalDate},       {22, &Builder::EntryMode},    {24, &Builder::Nii},
    {25, &Builder::ConditionCode},   {35, &Builder::Track},        {37, &Builder::ReferenceNumber},
    {38, &Builder::ApprovalCode},    {41, &Builder::TerminalId},   {42, &Builder::MerchantId},
    {48, &Builder::PrivateData},     {52, &Builder::PinBlock},     {60, &Builder::DeviceInfo},
    {61, &Builder::TopUpData},       {62, &Builder::Field62},      {63, &Builder::Field63},
};

bool Builder::Field(int f) {
  current_ = f;
  for (const FieldSource& s : kFieldSources)
    if (s.field == f) return (this->*s.build)();
  return true;
}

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
    if (gs_byaIsoMsgFieldsFlag[f] && !b.Field(f)) return 0;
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
