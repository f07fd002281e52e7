// Reprint of a service's last receipt.
#include "rep_last_receipt.h"

#include <openssl/crypto.h>

#include <cstring>

#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_file.h"
#include "dmg_keypad.h"
#include "formatting.h"
#include "keyboard.h"
#include "mag.h"
#include "trn_field_copy.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "trn_receipt_texts.h"
#include "ui_msg.h"

namespace {

constexpr uint32_t kBoxMs = 5000;
// Time allowed for the swipe; every key press restarts it, so only 20 s without any key gives up.
constexpr uint32_t kSwipeMs = 20000;
constexpr uint16_t kPromptLine = 2;

// The pending-receipt entries of g_vars; any one of them set means a receipt is still owed.
constexpr uint8_t kReceiptFlags[] = {GVAR_PURCHASE_RECEIPT, GVAR_BILL_RECEIPT, GVAR_TOPUP_RECEIPT,
                                     GVAR_CHARGE_RECEIPT, GVAR_INTERNET_RECEIPT};

bool receiptOwed() {
  for (uint8_t f : kReceiptFlags)
    if (g_vars[f]) return true;
  return false;
}

void flushReaderAndKeys() {
  dmgMag_MagTek_Flush();
  dmgKeypad_Flush();
}

}  // namespace

extern "C" {

// Closing, reopening and flushing the reader drops any swipe read before the prompt, so only a
// card swiped now is compared.
int isCardTheSameAs(const char* maskedPan) {
  if (!maskedPan) return 0;
  dmgMag_MagTek_Close();
  dmgMag_MagTek_Open();
  dmgMag_MagTek_Flush();
  DmgTimer timer;
  dmgBasic_Timeropen(&timer, kSwipeMs);
  dmgDisp_ClearScreen(255);
  dmgDisp_DisplayTextAtLine(kPromptLine, 0, trn::text::kSwipeCard, DMG_ATTR_CENTER, 0, DMG_DEFAULT_FONT_SIZE);
  dmgBasic_BackLightOn();
  // Polls every DMG_KEY_POLL_MS until a swipe arrives; running out of time returns 0.
  while (MagSwiped() != 0) {
    if (dmgBasic_GetTimerCount(&timer) == 0) return 0;
    if (dmgKeypad_KeyPressed()) {
      dmgBasic_Timeropen(&timer, kSwipeMs);
      // Only Cancel gives up, and it resets the reader and drops queued keys; any other key just
      // restarts the time.
      if (dmgKeypad_GetKey() == KEYCANCEL) {
        MagReset();
        dmgKeypad_Flush();
        return 0;
      }
    }
    dmgBasic_DelayMs(DMG_KEY_POLL_MS);
  }
  unsigned char track2[MAG_TRACK_BUF] = {};
  const unsigned char got = MagRead(nullptr, track2, nullptr);
  int same = 0;
  const char* t2 = reinterpret_cast<const char*>(track2);
  // Bit value 2 of MagRead's result means track 2 was read. The PAN is the text before the first
  // '=', or the whole track when there is none.
  if ((got & 2) && std::strlen(t2) > 16) {
    char pan[MAG_TRACK_BUF] = {};
    std::memcpy(pan, t2, std::strcspn(t2, "="));
    char masked[13] = {};
    FormatCardPAN(pan, masked);
    same = std::strcmp(masked, maskedPan) == 0 ? 1 : 0;
    // Both copies of the card number are wiped before returning, whatever the comparison gave.
    OPENSSL_cleanse(pan, sizeof pan);
  }
  OPENSSL_cleanse(track2, sizeof track2);
  flushReaderAndKeys();
  return same;
}

int repTrn_LastTransactionReports(uint8_t type, uint8_t mode) {
  // A type without a last-receipt file returns 0 with no message.
  const char* name = onlineSrvRepLastReceiptFile(type);
  if (!name) return 0;
  TrnReceiptInfo info;
  switch (trnfiles::readWholeRecord(name, &info, sizeof info)) {
    case trnfiles::ReadResult::Absent:
      uiDisplayShowMessageWithID(UI_BOX_NO_TRANSACTION_FOUND, UI_WAIT_ENTER_ESC, kBoxMs);
      return 0;
    case trnfiles::ReadResult::Failed:
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, kBoxMs);
      return 0;
    case trnfiles::ReadResult::Ok:
      break;
  }
  // Only a charge voucher is bound to the card that bought it; other types reprint without a
  // swipe.
  if (type == TRN_CHARGE) {
    char masked[sizeof info.szMaskedPan + 1] = {};
    trnfiles::copyText(masked, trnfiles::fieldText(info.szMaskedPan).c_str());
    if (!isCardTheSameAs(masked)) {
      uiDisplayShowMessageWithID(UI_BOX_WRONG_CARD, UI_WAIT_ENTER_ESC, kBoxMs);
      return 0;
    }
  }
  // A receipt still owed prints as it would have the first time.
  if (mode == 0 && !receiptOwed()) info.byReprint = 1;
  // The footer flag is set only around this print and cleared after, whatever the print returned.
  g_byPrintFooter = 1;
  const uint8_t printed = onlineSrvRecPrintReceipt(&info, TRN_COPY_CUSTOMER);
  g_byPrintFooter = 0;
  return printed;
}

}  // extern "C"
