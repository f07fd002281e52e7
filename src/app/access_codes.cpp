// Supervisor password and terminal PIN: each check counts wrong entries in
// its PinInfo file and refuses further attempts for 15 minutes once the
// allowed number is used up. The count and the lock instant are saved before
// the entry is answered, so a restart neither clears nor skips them.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "access_lock.h"
#include "app.h"
#include "app_shell.h"
#include "cfg_file.h"
#include "dates.h"
#include "dmg_basic.h"
#include "dmg_display.h"
#include "dmg_file.h"
#include "settings.h"
#include "ui_keypad.h"
#include "ui_msg.h"

namespace {

constexpr char kSupervisorFile[] = "SWSVPIN.DAT";
constexpr char kTerminalPinFile[] = "TERMPIN.TXT";

constexpr uint8_t kSupervisorLimit = 5;
constexpr uint8_t kTerminalLimit = 3;

// A secret text that is wiped when it goes out of scope.
struct Secret {
  char text[UI_PASSWORD_CAP + 1] = {};
  ~Secret() { OPENSSL_cleanse(text, sizeof text); }
};

struct PinRecord {
  PinInfo rec{};
  ~PinRecord() { OPENSSL_cleanse(&rec, sizeof rec); }
};

void removeSpaces(char* text) {
  char* out = text;
  for (char* p = text; *p; ++p)
    if (*p != ' ') *out++ = *p;
  *out = '\0';
}

bool sameSecret(const char* a, const char* b) {
  size_t n = std::strlen(a);
  return n == std::strlen(b) && CRYPTO_memcmp(a, b, n) == 0;
}

bool fileMissing(const char* name) { return dmgFile_GetSize(name) == 0; }

// The password page: title, "enter the password" and the entries left.
// true when a value of `length` characters was accepted.
bool askPassword(int32_t titleId, int32_t promptId, int left, uint8_t length, char* entry) {
  char title[UI_LABEL_SIZE] = {}, prompt[UI_LABEL_SIZE] = {}, label[UI_LABEL_SIZE] = {};
  uiMsgGetMessage(titleId, 0, title);
  uiMsgGetMessage(promptId, 0, prompt);
  uiMsgGetMessage(UI_LABEL_ALLOWED_ATTEMPTS, 0, label);
  char attempts[UI_LABEL_SIZE + 16];
  std::snprintf(attempts, sizeof attempts, "%s %d", label, left);
  if (uiKeyPadGetPassword(title, prompt, left >= 0 ? attempts : nullptr, length, length, entry) != UI_PAGE_OK)
    return false;
  removeSpaces(entry);
  return true;
}

bool askNewPin(int32_t promptId, char* entry) {
  char title[UI_LABEL_SIZE] = {}, prompt[UI_LABEL_SIZE] = {};
  uiMsgGetMessage(UI_LABEL_TERMINAL_PASSWORD, 0, title);
  uiMsgGetMessage(promptId, 0, prompt);
  if (uiKeyPadGetPassword(title, prompt, nullptr, 4, 4, entry) != UI_PAGE_OK) return false;
  removeSpaces(entry);
  return true;
}

void settingSecret(const char* key, Secret* out) {
  if (SettingsGetString(key, out->text, sizeof out->text) < 0) out->text[0] = '\0';
}

// Wrong-entry bookkeeping shared by both checks: true when the record is
// locked now (the caller refuses); a lock that has run out clears the count.
bool lockedNow(PinInfo* rec, uint8_t limit, const AccessClock& now, int (*save)(PinInfo*)) {
  if (rec->byWrongCount < limit) return false;
  if (accessLockActive(rec, now)) return true;
  rec->byWrongCount = 0;
  (void)save(rec);
  return false;
}

int saveSupervisor(PinInfo* rec) { return cfgFile_UpdateSuperVisorPin(rec); }
int saveTerminal(PinInfo* rec) { return cfgFile_UpdateTerminalPinInfo(rec); }

void defaultTerminalPin(PinInfo* rec) {
  Secret pin;
  settingSecret("access:default_terminal_pin", &pin);
  std::memset(rec, 0, sizeof *rec);
  std::memcpy(rec->szPin, pin.text, std::min(std::strlen(pin.text), sizeof rec->szPin - 1));
}

}  // namespace

extern "C" int peCheckSupervisorPassword(uint8_t kind) {
  const uint8_t length = kind != 0 ? 4 : 5;
  dmgDisp_ClearScreen(255);
  Secret expected;
  if (kind != 0) settingSecret("access:supervisor_password", &expected);
  else GetDynamicManagerPass(expected.text);
  AccessClock now = accessClockNow();

  PinRecord file;
  if (fileMissing(kSupervisorFile)) {
    if (!cfgFile_UpdateSuperVisorPin(&file.rec)) {
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 20000);
      return 0;
    }
  } else if (!cfgFile_ReadSuperVisorPin(&file.rec)) {
    uiDisplayShowMessageWithID(UI_BOX_PASSWORD_WRONG, UI_WAIT_ENTER_ESC, 20000);
    return 0;
  }
  if (lockedNow(&file.rec, kSupervisorLimit, now, saveSupervisor)) {
    uiDisplayShowMessageWithID(UI_BOX_PASSWORD_TRIES_EXCEEDED, UI_WAIT_ENTER, 20000);
    return 0;
  }
  Secret entry;
  if (!askPassword(UI_LABEL_SUPPORT_PASSWORD, UI_LABEL_ENTER_PASSWORD, kSupervisorLimit - file.rec.byWrongCount, length,
                   entry.text))
    return 0;
  // An empty expected password (a setting that cannot be read) never matches.
  if (expected.text[0] != '\0' && sameSecret(entry.text, expected.text)) {
    file.rec.byWrongCount = 0;
    (void)cfgFile_UpdateSuperVisorPin(&file.rec);
    return 1;
  }
  accessNoteWrongEntry(&file.rec, now);
  if (!cfgFile_UpdateSuperVisorPin(&file.rec)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 20000);
    return 0;
  }
  uiDisplayShowMessageWithID(UI_BOX_PASSWORD_WRONG, UI_WAIT_ENTER_ESC, 20000);
  return 0;
}

extern "C" int checkTerminalPin(void) {
  for (;;) {
    AccessClock now = accessClockNow();
    PinRecord file;
    bool ok;
    if (fileMissing(kTerminalPinFile)) {
      defaultTerminalPin(&file.rec);
      ok = cfgFile_UpdateTerminalPinInfo(&file.rec) != 0;
    } else {
      ok = cfgFile_ReadTerminalPinInfo(&file.rec) != 0;
    }
    if (!ok) {
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
      return 0;
    }
    if (lockedNow(&file.rec, kTerminalLimit, now, saveTerminal)) {
      uiDisplayShowMessageWithID(UI_BOX_PASSWORD_TRIES_EXCEEDED, UI_WAIT_ENTER, 5000);
      return 0;
    }
    Secret entry;
    if (!askPassword(UI_LABEL_TERMINAL_PASSWORD, UI_LABEL_ENTER_PASSWORD, kTerminalLimit - file.rec.byWrongCount, 4,
                     entry.text))
      return 0;
    char stored[sizeof file.rec.szPin + 1] = {};
    std::memcpy(stored, file.rec.szPin, sizeof file.rec.szPin);
    bool right = stored[0] != '\0' && sameSecret(entry.text, stored);
    OPENSSL_cleanse(stored, sizeof stored);
    if (right) {
      file.rec.byWrongCount = 0;
      (void)cfgFile_UpdateTerminalPinInfo(&file.rec);
      return 1;
    }
    accessNoteWrongEntry(&file.rec, now);
    if (!cfgFile_UpdateTerminalPinInfo(&file.rec)) {
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
      return 0;
    }
    uiDisplayShowMessageWithID(UI_BOX_PASSWORD_WRONG, UI_WAIT_ENTER_ESC, 5000);
  }
}

extern "C" int changeTerminalPin(void) {
  PinRecord file;
  if (!cfgFile_ReadTerminalPinInfo(&file.rec)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
    return 0;
  }
  Secret first, second;
  if (!askNewPin(UI_LABEL_ENTER_NEW_PASSWORD, first.text) || !askNewPin(UI_LABEL_REENTER_NEW_PASSWORD, second.text))
    return 0;
  // Four digits, so a PIN can always be typed on the PIN page again.
  if (!sameSecret(first.text, second.text) || std::strlen(first.text) != 4) {
    uiDisplayShowMessageWithID(UI_BOX_PRINTER_NOT_SUPPORTED, UI_WAIT_ENTER, 5000);
    return 0;
  }
  PinRecord updated;
  std::memcpy(updated.rec.szPin, first.text, 4);
  if (!cfgFile_UpdateTerminalPinInfo(&updated.rec)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
    return 0;
  }
  uiDisplayShowMessageWithID(UI_BOX_PASSWORD_CHANGED, UI_WAIT_ENTER_ESC, 5000);
  return 1;
}

extern "C" int resetTerminalPin(void) {
  PinRecord file;
  if (!cfgFile_ReadTerminalPinInfo(&file.rec))
    return uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
  defaultTerminalPin(&file.rec);
  if (!cfgFile_UpdateTerminalPinInfo(&file.rec))
    return uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_UPDATE_ERROR, UI_WAIT_ENTER, 5000);
  return uiDisplayShowMessageWithID(UI_BOX_PASSWORD_RESET, UI_WAIT_ENTER_ESC, 5000);
}

extern "C" char* gGeneratePIN(uint32_t a, uint32_t b, uint32_t c, uint32_t multiplier, uint8_t length, char* out) {
  if (!out) return out;
  if (length > 19) length = 19;
  // Keyed, so the code cannot be worked out from the inputs alone.
  unsigned char key[32];
  const int keyLen = SettingsGetHex("access:manager_pass_key", key, sizeof key);
  if (keyLen <= 0) {
    // Without its key the code would be the same on every terminal and
    // computable by anyone: give none, which no entry matches.
    out[0] = '\0';
    return out;
  }
  char msg[64];
  int msgLen = std::snprintf(msg, sizeof msg, "%u|%u|%u|%u", a, b, c, multiplier);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLen = 0;
  if (!HMAC(EVP_sha256(), key, keyLen, reinterpret_cast<unsigned char*>(msg), static_cast<size_t>(msgLen), mac,
            &macLen))
    macLen = 0;
  OPENSSL_cleanse(key, sizeof key);
  // One digit from each MAC byte taken modulo 10 would be biased; take two
  // bytes per digit (65536 mod 10 leaves a bias below 0.01 %).
  for (uint8_t i = 0; i < length; ++i) {
    unsigned v = macLen >= 2u * (i + 1u) ? (static_cast<unsigned>(mac[2 * i]) << 8) | mac[2 * i + 1] : 0u;
    out[i] = static_cast<char>('0' + v % 10);
  }
  out[length] = '\0';
  OPENSSL_cleanse(mac, sizeof mac);
  return out;
}

extern "C" char* GetDynamicManagerPass(char* out) {
  uint32_t jalali = 0;
  utlGregorianToJalali(dmgBasic_GetDate(), &jalali);
  char serial[DMG_SERIAL_SIZE] = {};
  dmgBasic_GetTerminalSerialNumber(serial);
  size_t n = std::strlen(serial);
  uint32_t lastTwo = 0;
  for (size_t i = n >= 2 ? n - 2 : 0; i < n; ++i)
    lastTwo = lastTwo * 10 + static_cast<uint32_t>(serial[i] >= '0' && serial[i] <= '9' ? serial[i] - '0' : 0);
  return gGeneratePIN(jalali, lastTwo, 0, 1, 5, out);
}
