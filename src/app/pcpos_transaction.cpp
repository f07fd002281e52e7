// The card transaction that a cash-register request starts: a swipe within the
// register's time-out, the PIN, one exchange with the switch, the receipts,
// and the outcome as the response's code.
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "app_texts.h"
#include "cfg_records.h"
#include "conn_manager.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_keypad.h"
#include "formatting.h"
#include "keyboard.h"
#include "mag.h"
#include "modem.h"
#include "online_service.h"
#include "pcpos.h"
#include "trn_engine.h"
#include "trn_exchange_flow.h"
#include "trn_field_copy.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "trn_records.h"
#include "trn_screen_receipt.h"
#include "trn_store_forward.h"
#include "ui_msg.h"

namespace {

// Used when the request's iReturnTimeout is zero or negative; the swipe wait below starts again
// from this value at each key press.
constexpr uint32_t kDefaultTimeoutMs = 20000;
// Track 2 shorter than this many characters is not used, and the request is answered with
// kCodeRefused.
constexpr size_t kTrack2Min = 17;

// Codes the terminal answers itself; every way out of a request leaves one.
constexpr char kCodeNoCard[] = "2";
constexpr char kCodeRefused[] = "4";     // Esc, unusable card data, bad amount, no PIN
constexpr char kCodeNoExchange[] = "18"; // no connection, stored messages or exchange failed, files not saved
                                         // or a log that cannot take a record

// The code each end of the transaction answers; none: the switch's own.
struct OutcomeCode {
  trnflow::Outcome outcome;
  const char* code;
};
// Each outcome appears once, so the loop in pcposDotransaction sets the code at most once; a null
// code means the switch's byResponseCode as decimal text, so 5 becomes "5".
constexpr OutcomeCode kOutcomeCodes[] = {
    {trnflow::Outcome::kNotRecordable, kCodeNoExchange},
    {trnflow::Outcome::kCardUnusable, kCodeRefused},     {trnflow::Outcome::kNoData, kCodeRefused},
    {trnflow::Outcome::kNoPin, kCodeRefused},            {trnflow::Outcome::kNoLink, kCodeNoExchange},
    {trnflow::Outcome::kStoredNotSent, kCodeNoExchange}, {trnflow::Outcome::kNoExchange, kCodeNoExchange},
    {trnflow::Outcome::kNotSaved, kCodeNoExchange},      {trnflow::Outcome::kSwitchDown, nullptr},
    {trnflow::Outcome::kFinished, nullptr},
};

// Zeroing the whole field first means a shorter code leaves no tail of an earlier, longer one.
void setCode(PcposResponse* response, const char* code) {
  std::memset(response->szResponseCode, 0, sizeof response->szResponseCode);
  trnfiles::copyText(response->szResponseCode, code);
}

// Shows the message for up to 5000 ms or until Enter or Esc is pressed.
void refuse(PcposResponse* response, const char* code, int msgId) {
  setCode(response, code);
  uiDisplayShowMessageWithID(msgId, UI_WAIT_ENTER_ESC, 5000);
}

// Holds the card's data until the request is answered, then wipes it.
struct CardRecords {
  // The destructor runs on every return, the early refusals included, so no path leaves the track
  // or the PAN in memory.
  MagCardData card{};
  TrnRequest request{};
  TrnResponse response{};
  ~CardRecords() {
    OPENSSL_cleanse(&card, sizeof card);
    OPENSSL_cleanse(&request, sizeof request);
    OPENSSL_cleanse(&response, sizeof response);
  }
};

}  // namespace

// Only purchase and balance are mapped; any other code returns -1, which pcposTransactionProccess
// answers with "13".
extern "C" int setRequestType(TrnRequest* request, int32_t code) {
  switch (code) {
    case PCPOS_CODE_PURCHASE: request->byType = TRN_PURCHASE; return 0;
    case PCPOS_CODE_BALANCE: request->byType = TRN_BALANCE; return 0;
    default: return -1;
  }
}

// Echoes the register's own fields and adds the terminal's identity; the time keeps its first four
// characters, so "143052" becomes "1430".
extern "C" void fillpcposResponse(PcposRequest request, PcposResponse* response) {
  response->iRequestCode = request.iRequestCode;
  trnfiles::copyField(response->szSessionId, request.szSessionId);
  trnfiles::copyField(response->szPackageName, request.szPackageName);
  trnfiles::copyField(response->szAmount, request.szAmount);
  char date[9] = {};
  char time[7] = {};
  dmgBasic_GetStrDate(date);
  dmgBasic_GetStrTime(time);
  trnfiles::copyField(response->szDate, date);
  std::snprintf(response->szTime, sizeof response->szTime, "%.4s", time);
  trnfiles::copyField(response->szTerminalId, sGVar.merchant.szTerminalId);
  trnfiles::copyField(response->szMerchantId, sGVar.merchant.szMerchantId);
  char serial[DMG_SERIAL_SIZE] = {};
  dmgBasic_GetTerminalSerialNumber(serial);
  trnfiles::copyField(response->szSerial, serial);
}

// Returns 1 when the request has what its type needs: balance needs nothing, while the three
// purchase types need an amount that pcposAmountValid accepts.
extern "C" int fillRequiredData(TrnRequest* request, PcposRequest pcpos) {
  switch (request->byType) {
    case TRN_PURCHASE:
    case TRN_SUBSIDY_PURCHASE:
    case TRN_THIRD_COMPANY:
      if (!pcposAmountValid(pcpos.szAmount)) return 0;
      trnfiles::copyField(request->szAmount, pcpos.szAmount);
      return 1;
    case TRN_BALANCE: return 1;
    default: return 0;
  }
}

extern "C" void pcposDotransaction(TrnRequest requestIn, MagCardData card, PcposRequest pcpos,
                                   PcposResponse* out) {
  CardRecords r;
  r.request = requestIn;
  r.card = card;
  // The card was passed by value, so that copy is wiped once r holds it; r's destructor wipes the
  // rest.
  OPENSSL_cleanse(&card, sizeof card);
  TrnRequest& request = r.request;
  TrnResponse& response = r.response;
  request.byCashRegister = 1;
  // The register's data: the card's masked number back to it, the amount it sent.
  const trnflow::EnterData registerData = [out, &pcpos](TrnRequest* req, TrnResponse*) {
    // The masked PAN goes into the response; a false result carries the amount check back to
    // runCardTransaction.
    FormatCardPAN(req->card.szPan, out->szMaskPan);
    return fillRequiredData(req, pcpos) == 1;
  };
  int adviceSent = 0;
  const trnflow::Outcome outcome =
      trnflow::runCardTransaction(trnflow::Origin::kCashRegister, &r.card, &request, &response, registerData,
                                  pcpos.byPrintCustomerReceipt == 1, &adviceSent);
  // Sized like the response field, so snprintf cuts a longer number to fit.
  char switchCode[sizeof out->szResponseCode];
  std::snprintf(switchCode, sizeof switchCode, "%u", unsigned{response.byResponseCode});
  for (const OutcomeCode& c : kOutcomeCodes)
    if (c.outcome == outcome) setCode(out, c.code ? c.code : switchCode);
  // A switch-down outcome still gets the switch's code but no RRN or trace.
  if (outcome != trnflow::Outcome::kFinished) return;
  trnfiles::copyField(out->szRrn, response.szRrn);
  // The trace keeps the STAN's last six digits: 1234567 gives "234567".
  std::snprintf(out->szTrace, sizeof out->szTrace, "%u", static_cast<unsigned>(request.dwStan % 1000000u));
}

// The checks run in order (request type, terminal active, battery, amount) before any card is
// asked for; the result is always 0, and the outcome is only in the response's code.
extern "C" int pcposTransactionProccess(PcposRequest request, PcposResponse* response) {
  CardRecords r;
  fillpcposResponse(request, response);
  if (setRequestType(&r.request, request.iRequestCode) != 0) {
    refuse(response, "13", UI_BOX_BUSY_WITH_CASH_REGISTER);
    return 0;
  }
  if (sGVar.terminal.byTerminalActive == 0) {
    refuse(response, "5", UI_BOX_START_UP_TERMINAL);
    return 0;
  }
  // Refused only when the battery is low and no charger is found.
  if (dmgBasic_BatteryCheck() < 2 && dmgBasic_CheckCharger() < 0) {
    refuse(response, "6", UI_BOX_BATTERY_LOW);
    return 0;
  }
  // A purchase whose amount is not 1 to 12 digits is refused before any card is asked for.
  if (r.request.byType == TRN_PURCHASE && !pcposAmountValid(request.szAmount)) {
    setCode(response, kCodeRefused);
    return 0;
  }
  const uint32_t timeout = request.iReturnTimeout > 0 ? static_cast<uint32_t>(request.iReturnTimeout)
                                                      : kDefaultTimeoutMs;
  DmgTimer timer;
  dmgBasic_Timeropen(&timer, timeout);
  dmgDisp_ClearScreen(255);
  dmgDisp_DisplayTextAtLine(2, 0, app::text::kSwipeCard, DMG_ATTR_CENTER, 0, DMG_DEFAULT_FONT_SIZE);
  dmgBasic_BackLightOn();
  // The loop runs until a card is swiped; any key restarts the timer, and Cancel answers
  // kCodeRefused after the reader and keypad are reset.
  while (MagSwiped() != 0) {
    if (dmgBasic_GetTimerCount(&timer) == 0) {
      setCode(response, kCodeNoCard);
      dmgBasic_GTimerClose(&timer);
      return 0;
    }
    if (dmgKeypad_KeyPressed()) {
      const uint8_t key = dmgKeypad_GetKey();
      dmgBasic_Timeropen(&timer, timeout);
      if (key == KEYCANCEL) {
        setCode(response, kCodeRefused);
        MagReset();
        dmgKeypad_Flush();
        dmgBasic_GTimerClose(&timer);
        return 0;
      }
    }
    dmgBasic_DelayMs(10);
  }
  dmgBasic_GTimerClose(&timer);
  unsigned char t1[MAG_TRACK_BUF] = {}, t2[MAG_TRACK_BUF] = {}, t3[MAG_TRACK_BUF] = {};
  const unsigned char read = MagRead(t1, t2, t3);
  const char* track2 = reinterpret_cast<const char*>(t2);
  // The PAN is the text before '='; with no '=' its length is 0, and a PAN too long for szPan
  // leaves the field empty.
  if ((read & 2) && std::strlen(track2) >= kTrack2Min) {
    trnfiles::copyText(r.card.szTrack2, track2);
    const char* eq = std::strchr(track2, '=');
    const size_t panLen = eq ? static_cast<size_t>(eq - track2) : 0;
    if (panLen < sizeof r.card.szPan) {
      std::memcpy(r.card.szPan, track2, panLen);
      r.card.byPanLen = static_cast<uint8_t>(panLen);
    }
    // The request and card go by value, so the copies made here are wiped both inside
    // pcposDotransaction and by r's destructor.
    pcposDotransaction(r.request, r.card, request, response);
    onlineSrvDisableGlobalVariables();
  } else {
    setCode(response, kCodeRefused);
  }
  // The raw tracks are wiped on both branches, the refused read included.
  OPENSSL_cleanse(t1, sizeof t1);
  OPENSSL_cleanse(t2, sizeof t2);
  OPENSSL_cleanse(t3, sizeof t3);
  // Runs after every swipe, whatever the outcome, so the next request starts with an empty reader
  // and keypad.
  OnHook();
  dmgMag_MagTek_Flush();
  dmgKeypad_Flush();
  return 0;
}
