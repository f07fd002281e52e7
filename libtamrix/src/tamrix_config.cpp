// Settings of libtamrix in its own ini file, read through the platform's
// ini-profile calls.
#include "tamrix_config.h"

#include <cstring>

#include "osl_pub.h"
#include "tamrix_internal.h"

namespace tamrix {

namespace {

// Path and section passed to every profile read and write below.
constexpr const char* kFile = "data\\sysCfg.ini";
constexpr const char* kSection = "security";

// Links a ConfigKey to its ini name and to the hex text used when the file has no value.
struct Row {
  ConfigKey key;
  const char* name;
  const char* def;  // the value the library used to carry built in
};

constexpr Row kRows[] = {
    {ConfigKey::KeyFileWrapKey, "keyfile_wrap_key", "c46f1d8a20b95e73f18c4ad6093e7b25"},
    {ConfigKey::DukptBdk, "dukpt_group7_bdk", "97b2e05c4a13df6881fa3c7e25d0b94e"},
    {ConfigKey::DukptGroup7Ksn, "dukpt_group7_ksn", "ffff0000000001e00000"},
    {ConfigKey::PinPadDesKey, "pinpad_des_key", "5a242ff96659750428a72930fc0b034f"},
};

// Value of one hex digit in either case; -1 for anything else, which makes parse_hex fail.
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text must be exactly 2n hex chars; "0aF3" with n 2 gives 0x0A 0xF3. On failure out may be
// partly written.
bool parse_hex(const char* text, unsigned char* out, size_t n) {
  if (std::strlen(text) != 2 * n) return false;
  for (size_t i = 0; i < n; i++) {
    int hi = hexval(text[2 * i]), lo = hexval(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

}  // namespace

// Walks kRows for key; a key with no row returns false without touching the file.
bool config_bytes(ConfigKey key, unsigned char* out, size_t n) {
  for (const Row& r : kRows) {
    if (r.key != key) continue;
    char text[80] = {0};
    // The default "" makes a missing file, section or name all read as empty text.
    read_profile_string(kSection, r.name, text, sizeof text, "", kFile);
    if (!text[0]) {
      // Writes the default back so the file holds it from then on, and parses that same default.
      write_profile_string(kSection, r.name, r.def, kFile);
      bool ok = parse_hex(r.def, out, n);
      return ok;
    }
    bool ok = parse_hex(text, out, n);
    // The stored text may be key material, so it is wiped once parsed, and only the setting's name
    // goes to the log.
    cleanse(text, sizeof text);
    if (!ok) TLOG("setting %s is not %u bytes of hex\n", r.name, static_cast<unsigned>(n));
    return ok;
  }
  return false;
}

}  // namespace tamrix
