// Addresses that are settings rather than code: the default servers of the
// host links and the one address a Wi-Fi link check may ping.
#pragma once

#include <cstddef>

#include "settings.h"

namespace cfg {

#define CFG_SETTING_TRAN_SERVER "net:tran_server"
#define CFG_SETTING_TMS_SERVER "net:tms_server"
#define CFG_SETTING_CHANGE_TERM_SERVER "net:change_terminal_server"
#define CFG_SETTING_PING_ADDRESS "net:ping_address"

// Copies the setting `key` into `out` of `cap` bytes; empty when unset or too long.
inline void setting_text(const char* key, char* out, size_t cap) {
  if (cap == 0) return;
  if (SettingsGetString(key, out, cap) < 0) out[0] = '\0';
}

}  // namespace cfg
