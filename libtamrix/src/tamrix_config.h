// Keys that used to be built into the library live in "data\sysCfg.ini"
// ([security] section), created with the former values on first use.
#pragma once
#include <cstddef>

namespace tamrix {

enum class ConfigKey {
  KeyFileWrapKey,  // 16 bytes: wraps the keys of the key file back-end
  DukptBdk,        // 16 bytes: base derivation key of DUKPT group 7
  DukptGroup7Ksn,  // 10 bytes: initial KSN of DUKPT group 7
  PinPadDesKey,    // 16 bytes: key under which the PIN pad hands over the PIN
};

// Reads a hex setting of exactly n bytes into out. When the file or the key
// is missing the default is written to the file and used. False only when a
// stored value is not n bytes of hex.
bool config_bytes(ConfigKey key, unsigned char* out, size_t n);

}  // namespace tamrix
