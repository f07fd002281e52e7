// Shared inside the security module (not exported).
#pragma once

namespace tamrix {

// The security module addresses key indexes 0..99.
constexpr int kSecIndexes = 100;

bool key_unset(const unsigned char* key);
bool index_ok(int index);
bool stored_key(int type, int index, unsigned char* out24);
// False when the store did not keep the key.
bool store_key(int type, int index, const unsigned char* key);

}  // namespace tamrix
