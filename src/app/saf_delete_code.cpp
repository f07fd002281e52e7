// The access code that deletes a stored reversal or advice and restarts.
#include <openssl/crypto.h>

#include <cstring>

#include "app.h"
#include "dmg_basic.h"
#include "settings.h"
#include "trn_store_forward.h"

extern "C" int checkDeleteSafData(const char* entered) {
  char code[16] = {};
  const bool haveCode = SettingsGetString("access:saf_delete_code", code, sizeof code) > 0;
  const size_t n = std::strlen(code);
  // An empty or unreadable code never matches.
  const bool match =
      haveCode && entered && std::strlen(entered) == n && CRYPTO_memcmp(entered, code, n) == 0;
  OPENSSL_cleanse(code, sizeof code);
  if (!match) return 1;
  if (onlineSrvTrnCheckAdviceExistence()) {
    onlineSrvTrnDelAdvice();
    dmgBasic_Reboot();
  }
  return 0;
}
