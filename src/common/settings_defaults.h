// Default values of every setting; the file is created from this table.
// Each row: "section:key", default value, a short comment written above it.
#pragma once

namespace posvane {
// One setting. create_if_missing writes its comment as a "; " line above "key = value", under the
// section named before the colon.
struct SettingDefault {
  // The text before the first colon is the ini section and the text after it is the key name; the
  // whole string is what lookup passes to iniparser.
  const char* key;
  // Returned by lookup when the file lacks the key; an empty value still counts as found, though
  // SettingsGetInt then returns its def.
  const char* value;
  const char* comment;
};

// Rows of one section must stay adjacent: create_if_missing writes a new "[section]" header
// whenever a row's section differs from the previous row's. find_default returns the first row
// with a key, so a repeated key's later rows are never used.
constexpr SettingDefault kSettingDefaults[] = {
    // {"section:key", "value", "what it is"},
    {"tls:min_version", "1.2", "lowest TLS version accepted from the switch (1.0, 1.1, 1.2, 1.3)"},
    {"crypt:random_pool_key", "5A3C96E1B40F7D2893C15AE6027FD4B8",
     "two-key triple-DES key (32 hex digits) that enciphers the random pool's seed"},
    {"binder:allowed_uids", "self,0",
     "user ids whose binder requests may install, uninstall, set the clock, restart, power off, make the service sleep or write into a descriptor (self = this program's user)"},
    {"net:tran_server", "127.0.0.1", "payment switch address offered when the transaction link has none"},
    {"net:tms_server", "127.0.0.1", "terminal-management server address offered when the management link has none"},
    {"net:change_terminal_server", "127.0.0.1", "change-terminal server address offered when that link has none"},
    {"net:ping_address", "4.2.2.4", "the only address pinged to check a Wi-Fi link (empty: no ping)"},
    {"ped:psp_pin_key", "3F8A21C47D096EB5A2C8F1047B3D6E95",
     "payment service provider's two-key triple-DES PIN key (32 hex digits), loaded into the PIN pad by the key injection"},
    {"ped:psp_data_key", "6B2E91D4A7C3F058",
     "payment service provider's single-DES data key (16 hex digits) for track 2 and charge vouchers, loaded by the key injection"},
    {"receipt:support_phone", "", "provider's support telephone number printed in the notice of a reversal receipt"},
    {"access:supervisor_password", "4812", "fixed supervisor password (4 digits) guarding the terminal change"},
    {"access:default_terminal_pin", "9090", "terminal PIN (4 digits) stored on first use and by a PIN reset"},
    {"access:saf_delete_code", "730215", "access code (6 digits) that deletes a stored reversal or advice"},
    {"access:manager_pass_key", "6D3F0A9C27E45B18C0D2F7A6193E84B5",
     "key (hex) from which the day's five-digit manager password is derived with the date and serial number"},
};
}  // namespace posvane
