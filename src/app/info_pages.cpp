// The three read-only pages of the idle screen: software version, terminal
// information and about. Each stays until a key is pressed or 20 s pass.
#include <cstdio>
#include <cstring>

#include "app.h"
#include "app_texts.h"
#include "cfg_file.h"
#include "codepage.h"
#include "dates.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_file.h"
#include "dmg_keypad.h"
#include "formatting.h"
#include "shaping.h"
#include "strhelp.h"

namespace {

namespace t = app::text;

constexpr char kModelCode[] = DMG_APP_VERSION;
constexpr char kVersionDate[] = "03/11/13";
constexpr char kPspName[] = "PSP: ZARV";
// Each page waits at most kPageMs, polling every kPollMs: about 2000 polls of 10 ms before it
// gives up and returns 0.
constexpr uint32_t kPageMs = 20000;
constexpr uint32_t kPollMs = 10;

constexpr uint16_t kRight = DMG_ATTR_RIGHT;
constexpr uint16_t kLeft = DMG_ATTR_LEFT;
constexpr uint16_t kCentre = DMG_ATTR_CENTER;
// Reverse-video centred text, used for the title rows of the version and information pages.
constexpr uint16_t kTitle = DMG_ATTR_CENTER | DMG_ATTR_REVERSE;
// Used for the merchant id on both pages, and for shop names of 16 to 20 characters.
constexpr uint8_t kSmallFont = 20;

// A text taken from a fixed field, trimmed of spaces.
template <size_t N>
struct Field {
  // One byte more than the field, so the copy is terminated even when the source field is filled
  // to its last byte with no terminator.
  char text[N + 1] = {};
  explicit Field(const char (&src)[N]) {
    std::memcpy(text, src, N);
    strTrimSpace(text);
  }
};

// A field that was empty or all spaces shows the shared unknown text in place of a blank value.
const char* orUnknown(const char* text) { return text[0] != '\0' ? text : t::kUnknown; }

// The label is right-aligned and the value left-aligned on the same line, so they share one row
// without clearing it between the two calls.
void labelValue(uint16_t line, const char* label, const char* value, uint8_t font) {
  dmgDisp_DisplayTextAtLine(line, 0, label, kRight, 0, font);
  dmgDisp_DisplayTextAtLine(line, 0, value, kLeft, 0, font);
}

int waitForKeyOrTimeout() {
  // The flush comes first, so a key already waiting does not close the page at once.
  dmgKeypad_Flush();
  DmgTimer timer;
  dmgBasic_Timeropen(&timer, kPageMs);
  int pressed = 0;
  while (dmgBasic_GetTimerCount(&timer) != 0) {
    pressed = dmgKeypad_KeyPressed();
    if (pressed) break;
    dmgBasic_DelayMs(kPollMs);  // a page waiting for a key need not spin a core
  }
  // The timer is closed on both exits, the key and the timeout.
  dmgBasic_GTimerClose(&timer);
  // This is the value dmgKeypad_KeyPressed reported, or 0 when the 20 s ran out.
  return pressed;
}

struct DeviceIds {
  char serial[DMG_SERIAL_SIZE] = {};
  char imei[OS_PROP_VALUE_MAX] = {};
  DeviceIds() {
    dmgBasic_GetTerminalSerialNumber(serial);
    strTrimSpace(serial);
    // A failed IMEI query leaves an empty string: the information page then skips the IMEI row,
    // while the about page shows it blank.
    if (dmgBasic_GetImei(imei) < 0) imei[0] = '\0';
    strTrimSpace(imei);
  }
};

// The merchant id without its leading zeros; "unknown" only when unset.
struct MerchantIdText {
  char text[sizeof(MerchantSpec::szMerchantId) + 1];
  MerchantIdText() {
    Field<sizeof(MerchantSpec::szMerchantId)> id(sGVar.merchant.szMerchantId);
    // An id that is empty or all spaces after trimming counts as unset and shows the unknown text.
    if (id.text[0] == '\0') {
      std::snprintf(text, sizeof text, "%s", "");
      unknown = true;
      return;
    }
    // Example: "000012345" becomes "12345". An id made only of zeros ends up empty but not
    // unknown, so its value shows blank.
    strTrimLeft(id.text, '0');
    std::snprintf(text, sizeof text, "%s", id.text);
  }
  bool unknown = false;
  const char* shown() const { return unknown ? t::kUnknown : text; }
};

// The font is chosen by the displayed length: up to 15 characters uses the default size, 16 to 20
// uses 20, and longer names use 17, so an 18-character name gets 20.
uint8_t shopNameFont(size_t length) {
  if (length <= 15) return DMG_DEFAULT_FONT_SIZE;
  if (length <= 20) return kSmallFont;
  return 17;
}

}  // namespace

extern "C" void showPSPName(void) { dmgDisp_DisplayTextAtLine(4, 0, kPspName, kCentre, 0, DMG_DEFAULT_FONT_SIZE); }

extern "C" int torvDisplayVersion(void) {
  dmgDisp_ClearScreen(255);
  dmgDisp_DisplayTextAtLine(1, 0, "Software Info", kTitle, 0, DMG_DEFAULT_FONT_SIZE);
  char line[64];
  std::snprintf(line, sizeof line, t::kVersionFmt, kModelCode);
  dmgDisp_DisplayTextAtLine(2, 0, line, kCentre, 0, DMG_DEFAULT_FONT_SIZE);
  utlFormatDateForTorv(kVersionDate);
  std::snprintf(line, sizeof line, t::kVersionDateFmt, kVersionDate);
  dmgDisp_DisplayTextAtLine(3, 0, line, kCentre, 0, DMG_DEFAULT_FONT_SIZE);
  showPSPName();
  return waitForKeyOrTimeout();
}

extern "C" int displayVersion(void) { return torvDisplayVersion(); }

extern "C" int torvAboutInfo(void) {
  dmgDisp_ClearScreen(255);
  const MerchantSpec& m = sGVar.merchant;
  DeviceIds ids;
  Field<sizeof m.szTerminalId> terminalId(m.szTerminalId);
  labelValue(0, t::kLabelTerminal, orUnknown(terminalId.text), DMG_DEFAULT_FONT_SIZE);

  Field<sizeof m.szShopNameHex> hex(m.szShopNameHex);
  char shop[kIranSystemMaxOut + 1] = {};
  // The name goes through the same conversion and reversal as on the idle page. Here the result is
  // also trimmed, so the font is chosen from the trimmed length.
  ConvertIranSystem(hex.text, shop);
  strTrimSpace(shop);
  strReverse(shop);
  labelValue(1, t::kLabelShopName, orUnknown(shop), shopNameFont(std::strlen(shop)));

  labelValue(2, t::kLabelVersion, kModelCode, DMG_DEFAULT_FONT_SIZE);
  labelValue(3, t::kLabelSerial, ids.serial, DMG_DEFAULT_FONT_SIZE);
  labelValue(4, t::kLabelImei, ids.imei, DMG_DEFAULT_FONT_SIZE);
  MerchantIdText merchantId;
  labelValue(5, t::kLabelMerchant, merchantId.shown(), kSmallFont);
  Field<sizeof m.szCardReaderCode> reader(m.szCardReaderCode);
  labelValue(6, t::kLabelCardReader, orUnknown(reader.text), DMG_DEFAULT_FONT_SIZE);
  return waitForKeyOrTimeout();
}

extern "C" int torvDisplayInfo(void) {
  dmgDisp_ClearScreen(255);
  dmgDisp_DisplayTextAtLine(0, 0, "Terminal Info", kTitle, 0, DMG_DEFAULT_FONT_SIZE);
  const MerchantSpec& m = sGVar.merchant;
  DeviceIds ids;
  // Rows are numbered as they are drawn. With no IMEI, the version row is 2, terminal 3, merchant
  // 4 and account 5; with an IMEI, each of these moves down one row.
  uint16_t line = 1;
  labelValue(line++, t::kLabelSerial, ids.serial, DMG_DEFAULT_FONT_SIZE);
  if (ids.imei[0] != '\0') labelValue(line++, t::kLabelImei, ids.imei, DMG_DEFAULT_FONT_SIZE);
  labelValue(line++, t::kLabelVersion, kModelCode, DMG_DEFAULT_FONT_SIZE);
  Field<sizeof m.szTerminalId> terminalId(m.szTerminalId);
  labelValue(line++, t::kLabelTerminal, orUnknown(terminalId.text), DMG_DEFAULT_FONT_SIZE);
  MerchantIdText merchantId;
  labelValue(line++, t::kLabelMerchant, merchantId.shown(), kSmallFont);

  // The account row appears only when its file exists with some content. The read result is
  // ignored, so a failed read shows the fields of a zeroed record.
  if (dmgFile_GetSize("ACTMLTACC.DAT") > 0) {
    MultiAccInfo account{};
    (void)cfgFile_ReadActiveMultiAccInfo(&account);
    // One byte more than the stored field, so the copied IBAN is terminated.
    char iban[sizeof account.szIban + 1] = {};
    std::memcpy(iban, account.szIban, sizeof account.szIban);
    char ibanShown[16] = {};
    FormatIban(iban, ibanShown);
    strReverse(ibanShown);
    char text[kAnsiTextMax + 1] = {};
    std::memcpy(text, account.szAccountText, sizeof account.szAccountText);
    utlReplaceWordToAnsiChars(text, 1, sizeof text);
    strReverse(text);
    // The buffer holds both texts, the separating space and the terminator.
    char joined[sizeof text + sizeof ibanShown + 2];
    std::snprintf(joined, sizeof joined, "%s %s", text, ibanShown);
    // The line number is not advanced, because this is the last row.
    labelValue(line, t::kLabelActiveAccount, joined, DMG_DEFAULT_FONT_SIZE);
  }
  return waitForKeyOrTimeout();
}

extern "C" int displayInfo(void) { return torvDisplayInfo(); }
