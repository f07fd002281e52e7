// The key store behind the software security module (not exported: the
// qds_* loaders and the DUKPT functions are its only callers, and its
// getters hand out keys in clear).
#pragma once

// One transport key and, per key index, a main, PIN, MAC and track key in
// 24-byte slots. Getters return a module buffer that the next get of the
// same kind overwrites. Indexes outside the store read as unset keys and
// are not written.
extern "C" {
void InitKeyFile(void);
void SetTransKey(const unsigned char* key);
void SetMainKey(const unsigned char* key, int index);
void SetPinEnc(const unsigned char* key, int index);
void SetMacEnc(const unsigned char* key, int index);
void SetMagdec(const unsigned char* key, int index);
void ClearAllKey(void);
int CheckWorkKey(const unsigned char* key, int index);
unsigned char* GetTransKey(void);
unsigned char* GetMainKey(int index);
unsigned char* GetPinEnc(int index);
unsigned char* GetMacEnc(int index);
unsigned char* GetMagdec(int index);
}
