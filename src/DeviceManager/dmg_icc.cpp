// Contact chip card of the device API over the MID card calls.
#include "dmg_icc.h"

#include <algorithm>
#include <cstring>

#include "ICcard.h"
#include "dmg_keypad.h"
#include "keyboard.h"
#include "osal.h"

// Starts at 0, which counts as a user slot, so the card calls reach slot 0 until
// dmgICCInitSmartCard picks another.
uint8_t g_bySamSlot = 0;

namespace {


// User card slots have 0 or 1 in their low three bits; the others hold SAMs.
bool user_slot() { return (g_bySamSlot & 0x07) <= 1; }

}  // namespace

extern "C" {

uint8_t dmgICCInitSmartCard(uint8_t slot, uint8_t* atr_len, uint8_t* atr) {
  // Only the low four bits of `slot` are kept: slot 3 gives 0x83, a SAM slot by its low three
  // bits, while slot 9 gives 0x89, a user slot.
  g_bySamSlot = static_cast<uint8_t>(0x80 + (slot & 0x0F));
  if (atr) std::memset(atr, 0, 4);
  if (atr_len) *atr_len = 0;
  uint8_t buf[128] = {0};
  const auto r = static_cast<uint8_t>(IccInit(g_bySamSlot, buf));
  if (r == 0) {
    // The first byte of the reply is the answer's length; capping it at 127 keeps the copy inside
    // `buf` (a length of 200 copies 127 bytes).
    const uint8_t n = std::min<uint8_t>(buf[0], sizeof buf - 1);
    if (atr_len) *atr_len = n;
    if (atr) std::memcpy(atr, buf + 1, n);
  }
  return r;
}

int dmgICCDetect(void) { return IccDetect(g_bySamSlot); }

int dmgICCCommand(const void* command, void* response) {
  return IccIsoCommand(g_bySamSlot, static_cast<const IccApduSend*>(command), static_cast<IccApduResp*>(response));
}

int dmgICCTorvSendCommand(DmgApdu* apdu) {
  if (!apdu) return -1;
  IccApduSend send{};
  IccApduResp resp{};
  std::memcpy(send.Command, apdu->header, sizeof send.Command);
  send.Lc = std::min<uint16_t>(apdu->lc, sizeof send.DataIn);
  send.Le = apdu->le;
  std::memcpy(send.DataIn, apdu->data, send.Lc);
  const int r = dmgICCCommand(&send, &resp);
  // Only a 90 00 reply fills the record and returns 0; any other status word leaves it untouched
  // and returns the command's own result.
  if (resp.SWA == 0x90 && resp.SWB == 0x00) {
    apdu->resp_len = std::min<uint16_t>(resp.LenOut, sizeof apdu->resp);
    apdu->sw1 = resp.SWA;
    apdu->sw2 = resp.SWB;
    std::memcpy(apdu->resp, resp.DataOut, apdu->resp_len);
    return 0;
  }
  return r;
}

int dmgICCSendCommand(DmgApdu* apdu) { return dmgICCTorvSendCommand(apdu); }

int dmgGetSmartCardStatus(void) {
  if (!user_slot()) return DMG_CARD_SAM_SLOT;
  return dmgICCDetect() == 0 ? DMG_CARD_PRESENT : DMG_CARD_ABSENT;
}

int dmgICCGetSmartCardStatus(void) { return dmgGetSmartCardStatus(); }

int dmgICCTorvWaitForSmartCardInsertion(uint8_t allow_cancel) {
  if (!user_slot()) return 0;
  // Polls without a pause; a cancel key ends the wait, and both ways return 0.
  while (dmgGetSmartCardStatus() != DMG_CARD_PRESENT) {
    if (allow_cancel && dmgKeypad_KeyPressed() && dmgKeypad_GetKey() == KEYCANCEL) break;
  }
  return 0;
}

int dmgICCWaitForSmartCardInsertion(uint8_t allow_cancel) { return dmgICCTorvWaitForSmartCardInsertion(allow_cancel); }

int dmgICCWaitForSmartCardRemoval(void) {
  if (!user_slot()) return 0;
  while (dmgGetSmartCardStatus() != DMG_CARD_ABSENT) {
  }
  return 0;
}

// SAM slots return 0 without touching the reader.
int dmgIccOpen(void) { return user_slot() ? OsIccOpen(g_bySamSlot & 0x07) : 0; }
int dmgIccClose(void) { return user_slot() ? OsIccClose(g_bySamSlot & 0x07) : 0; }

}  // extern "C"
