// The steps of a card transaction before the exchange: card data, service
// choice gated by the terminal's switch file, amount, mobile number and the
// PIN block.
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "dmg_basic.h"
#include "dmg_file.h"
#include "online_service.h"
#include "ped.h"
#include "srv_data_entry.h"
#include "ui_custmenu.h"
#include "ui_keypad.h"
#include "ui_menu.h"
#include "ui_msg.h"

namespace {

constexpr char kSwitchFile[] = "CARDMENUE.DAT";
constexpr int kSwitchBytes = 5;

struct MenuService {
  MenuEventId code;
  uint8_t type;
  uint8_t gate;  // byte of the switch file that turns the service off
};

constexpr MenuService kServices[] = {
    {1, TRN_PURCHASE, 0},          {2, TRN_BALANCE, 1},        {3, TRN_BILL_PAYMENT, 2},
    {6, TRN_INTERNET_PACKAGE, 3},  {7, TRN_SUBSIDY_PURCHASE, 0}, {100, TRN_TOPUP, 3},
    {101, TRN_CHARGE, 3},          {102, TRN_CUSTMENU_102, 3}, {103, TRN_PURCHASE_WITH_ID, 4},
};

// Box 608 has no entry in the catalogue: the screen is left blank for its time.
constexpr int32_t kMsgMobileWrong = 608;
constexpr uint32_t kMsgMs = 5000;
constexpr size_t kTrack2Kept = 37;

// The five switch bytes; false when the file exists but cannot be read.
bool readSwitches(uint8_t (&flags)[kSwitchBytes]) {
  std::memset(flags, 0, sizeof flags);
  if (dmgFile_GetSize(kSwitchFile) == 0) return true;
  int32_t h = 0;
  if (dmgFile_Open(kSwitchFile, DMG_FILE_OPEN, &h) != 0) return false;
  bool ok = dmgFile_Read(h, flags, sizeof flags) == 0;
  dmgFile_Close(h);
  return ok;
}

bool allDigits(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The PIN pad's PAN field: "0000" and the twelve digits before the check
// digit (from the fourth digit of a 16-digit PAN, the seventh of a 19-digit).
bool panField(const MagCardData& card, char (&out)[17]) {
  size_t len = strnlen(card.szPan, sizeof card.szPan);
  if ((len != 16 && len != 19) || !allDigits(card.szPan, len)) return false;
  std::memcpy(out, "0000", 4);
  std::memcpy(out + 4, card.szPan + (len - 13), 12);
  out[16] = '\0';
  return true;
}

}  // namespace

extern "C" {

int onlineSrvIsSuccessTrn(uint8_t responseCode) { return responseCode == 0 ? 1 : 0; }

int onlineSrvIsDoubtfulTrn(uint8_t responseCode) {
  return responseCode == 34 || responseCode == 43 || responseCode == 63 ? 1 : 0;
}

int onlineSrvGetMagCardData(MagCardData card, MagCardData* out) {
  card.szTrack2[sizeof card.szTrack2 - 1] = '\0';
  const char* sep = std::strchr(card.szTrack2, '=');
  size_t panLen = sep ? static_cast<size_t>(sep - card.szTrack2) : 0;
  if ((panLen != 16 && panLen != 19) || !allDigits(card.szTrack2, panLen)) {
    uiDisplayShowMessageWithID(UI_BOX_CARD_READ_ERROR, UI_WAIT_ENTER_ESC, kMsgMs);
    OPENSSL_cleanse(&card, sizeof card);
    return 0;
  }
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->szPan, card.szTrack2, panLen);
  out->byPanLen = static_cast<uint8_t>(panLen);
  std::memcpy(out->szTrack2, card.szTrack2, strnlen(card.szTrack2, kTrack2Kept));
  std::snprintf(out->szExpiry, sizeof out->szExpiry, "%.4s", sep + 1);
  OPENSSL_cleanse(&card, sizeof card);
  return 1;
}

int onlineSrvSelectService(TrnRequest* req) {
  uint8_t flags[kSwitchBytes];
  if (!readSwitches(flags)) return 0;
  MenuEventId code = 0;
  if (menuShowCustomerMenu(&code, flags) != 0) return 0;
  req->byType = 0;
  for (const MenuService& s : kServices) {
    if (s.code != code) continue;
    if (flags[s.gate] == 1) {
      uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_NOT_SUPPORTED, UI_WAIT_ENTER, kMsgMs);
      return 0;
    }
    req->byType = s.type;
  }
  return 1;
}

int onlineSrvGetTrnAmount(char* amount) {
  srv::KeySoundForPage sound;
  return uiKeyPadGetAmountWithId(UI_LABEL_PURCHASE, UI_LABEL_ENTER_AMOUNT, 0, 1, 10, amount) == UI_PAGE_OK ? 1 : 0;
}

int onlineSrvGetMobileNumber(int32_t promptMsgId, char* number) {
  char text[12] = "09";
  int r;
  {
    srv::KeySoundForPage sound;
    r = uiKeyPadInputnumPage(text, UI_LABEL_MOBILE_NUMBER, promptMsgId, 1, 11, 15000);
  }
  if (r != UI_PAGE_OK) return 0;
  if (std::strlen(text) < 11) {
    uiDisplayShowMessageWithID(kMsgMobileWrong, UI_WAIT_ENTER_ESC, kMsgMs);
    return 0;
  }
  std::memcpy(number, text, sizeof text);
  return 1;
}

int onlineSrvGetMagCardPin(TrnRequest* req) {
  char title[32], second[32], third[96];
  srv::label(UI_LABEL_CARD_PIN, title);
  srv::label(UI_LABEL_BY_CUSTOMER_ONLY, second);
  if (req->byType == TRN_BALANCE) {
    char fee[32], rial[32];
    std::snprintf(third, sizeof third, "%s %s %s", srv::label(UI_LABEL_BALANCE_FEE, fee), "1440",
                  srv::label(UI_LABEL_RIALS, rial));
  } else {
    srv::amountWithCurrency(req->szAmount, third, sizeof third);
  }
  MsgRecord rec{};
  std::snprintf(rec.title, sizeof rec.title, "%s", title);
  std::snprintf(rec.line1, sizeof rec.line1, "%s", second);
  std::snprintf(rec.line2, sizeof rec.line2, "%s", third);
  uiDisplayShowMessage(&rec, UI_WAIT_NONE, 0);

  char field[17];
  if (!panField(req->card, field)) return 0;
  uint8_t block[8] = {0};
  // The PIN pad shows its marks at the text cursor: below the amount.
  dmgScrGotoxy(52, 4);
  PedSetIntervaltime(3000, 0);
  int r = PedGetPinBlock(3, "4", field, block, 0, 20000);
  if (r == 0) std::memcpy(req->abyPinBlock, block, sizeof block);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(field, sizeof field);
  return r == 0 ? 1 : 0;
}

}  // extern "C"
