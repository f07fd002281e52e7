// The configuration files: whole-record readers and atomic whole-record
// writers, one pair per file, and the transaction serial number.
#include "cfg_file.h"

#include <cstdio>
#include <cstring>

#include "cfg_io.h"
#include "cfg_defaults.h"
#include "dmg_file.h"

namespace {

// Clear tells a reader whether to zero the caller's record first, so a missing file leaves an
// all-zero record rather than stale bytes.
enum class Clear { No, Yes };

// Reads the whole record of `name` into `out`; clears it first when asked.
template <class T>
int read_file(const char* name, T* out, Clear clear) {
  if (!out) return 0;
  if (clear == Clear::Yes) std::memset(out, 0, sizeof *out);
  // read_record reports success for a file shorter than the record, so only a missing file or a
  // failed open, seek, read or close gives 0.
  return cfg::read_record(name, 0, out, sizeof *out) ? 1 : 0;
}

// Replaces the file with the whole record; 1 when it is on disk.
template <class T>
int write_file(const char* name, const T* rec) {
  // A null record counts as failure. Success needs the whole-record atomic writer to report 0.
  return rec && cfgFile_WriteWhole(name, rec, sizeof *rec) == 0 ? 1 : 0;
}

// An empty file counts as absent, just like a missing one.
int file_present(const char* name) { return dmgFile_GetSize(name) > 0 ? 1 : 0; }

}  // namespace

extern "C" {

int cfgFile_ReadMerchantSpec(MerchantSpec* out) { return read_file(CFG_FILE_MERCHANT, out, Clear::No); }

int cfgFile_ReadTerminalConfig(TermConfig* out) {
  if (read_file(CFG_FILE_TERMINAL, out, Clear::No) != 1) return 0;
  // The reader also updates the live copy in sGVar. The copy is skipped when the caller passed
  // sGVar.terminal itself, since a memcpy onto the same bytes is not allowed.
  if (out != &sGVar.terminal) std::memcpy(&sGVar.terminal, out, sizeof *out);
  return 1;
}

int cfgFile_UpdateTerminalConfig(const TermConfig* rec) {
  // The live copy is replaced only after the write succeeds, so a failed save leaves
  // sGVar.terminal as it was.
  if (write_file(CFG_FILE_TERMINAL, rec) != 1) return 0;
  if (rec != &sGVar.terminal) std::memcpy(&sGVar.terminal, rec, sizeof *rec);
  return 1;
}

// Every connection reader clears the record first, so a missing file gives a zeroed record with a
// 0 result.
int cfgFile_ReadTranConnConfig(TranConnConfig* out) { return read_file(CFG_FILE_TRAN_CONN, out, Clear::Yes); }
int cfgFile_UpdateTranConnConfig(const TranConnConfig* rec) { return write_file(CFG_FILE_TRAN_CONN, rec); }
int cfgFile_ReadTmsConnConfig(TmsConnConfig* out) { return read_file(CFG_FILE_TMS_CONN, out, Clear::Yes); }
int cfgFile_UpdateTmsConnConfig(const TmsConnConfig* rec) { return write_file(CFG_FILE_TMS_CONN, rec); }
int cfgFile_ReadChangeTerminalConnConfig(ChangeTermConnConfig* out) {
  return read_file(CFG_FILE_CHANGE_TERM_CONN, out, Clear::Yes);
}
int cfgFile_UpdateChangeTerminalConnConfig(const ChangeTermConnConfig* rec) {
  return write_file(CFG_FILE_CHANGE_TERM_CONN, rec);
}
int cfgFile_ReadCashConnConfig(CashConnConfig* out) { return read_file(CFG_FILE_CASH_CONN, out, Clear::Yes); }
int cfgFile_UpdateCashConnConfig(const CashConnConfig* rec) { return write_file(CFG_FILE_CASH_CONN, rec); }

int cfgFile_ChckTranConnConfig(void) { return file_present(CFG_FILE_TRAN_CONN); }
int cfgFile_ChckTmsConnConfig(void) { return file_present(CFG_FILE_TMS_CONN); }
int cfgFile_ChckChangeTerminalConnConfig(void) { return file_present(CFG_FILE_CHANGE_TERM_CONN); }
int cfgFile_ChckCashConnConfig(void) { return file_present(CFG_FILE_CASH_CONN); }

int cfgFile_ReadTerminalPinInfo(PinInfo* out) { return read_file(CFG_FILE_TERMINAL_PIN, out, Clear::Yes); }
int cfgFile_UpdateTerminalPinInfo(const PinInfo* rec) { return write_file(CFG_FILE_TERMINAL_PIN, rec); }
int cfgFile_ReadSuperVisorPin(PinInfo* out) { return read_file(CFG_FILE_SUPERVISOR_PIN, out, Clear::Yes); }
int cfgFile_UpdateSuperVisorPin(const PinInfo* rec) { return write_file(CFG_FILE_SUPERVISOR_PIN, rec); }

int cfgFile_ReadActiveMultiAccInfo(MultiAccInfo* out) {
  return read_file(CFG_FILE_ACTIVE_ACCOUNT, out, Clear::Yes);
}

int cfgFile_ReadMltAccFile(int index, MultiAccInfo* out) {
  if (!out) return 0;
  // The record is cleared even when the index is refused, so a caller never reads leftovers.
  std::memset(out, 0, sizeof *out);
  // The offset must stay a valid signed file position.
  if (index < 0 || index > 0x7FFFFFFF / static_cast<int>(sizeof *out) - 1) return 0;
  // Each account sits at index * record size. Example: with 100-byte records, index 3 is read at
  // offset 300.
  return cfg::read_record(CFG_FILE_ACCOUNTS, index * static_cast<int32_t>(sizeof *out), out, sizeof *out) ? 1 : 0;
}

int cfgFile_UpdateActiveMltAccFile(int index) {
  // An index past the list would make an empty account the active one.
  if (index < 0 || static_cast<uint64_t>(index + 1) * sizeof(MultiAccInfo) > dmgFile_GetSize(CFG_FILE_ACCOUNTS))
    return 0;
  MultiAccInfo acc;
  // The chosen entry is read first and written to the active-account file only if the read worked,
  // so a failed read leaves the active account untouched.
  return cfgFile_ReadMltAccFile(index, &acc) == 1 ? write_file(CFG_FILE_ACTIVE_ACCOUNT, &acc) : 0;
}

int cfgFile_ReadAutoSchedule(AutoSchedule* out) { return read_file(CFG_FILE_SCHEDULE, out, Clear::No); }
int cfgFile_UpdateAutoSchedule(const AutoSchedule* rec) { return write_file(CFG_FILE_SCHEDULE, rec); }
int cfgFile_ReadLimitAmount(LimitAmount* out) { return read_file(CFG_FILE_LIMIT_AMOUNT, out, Clear::No); }
int cfgFile_UpdateLimitAmount(const LimitAmount* rec) { return write_file(CFG_FILE_LIMIT_AMOUNT, rec); }
int cfgFile_ReadPurchaseInfoSpec(PurchaseInfo* out) { return read_file(CFG_FILE_PURCHASE_INFO, out, Clear::No); }
int cfgFile_UpdatePurchaseInfoSpec(const PurchaseInfo* rec) { return write_file(CFG_FILE_PURCHASE_INFO, rec); }

int cfgFile_IncTrnserial(uint8_t) {
  const uint32_t serial = sGVar.terminal.dwTrnSerial;
  // A damaged file may hold any number: never hand out a 7-digit trace number.
  sGVar.terminal.dwTrnSerial = serial >= CFG_TRN_SERIAL_MAX ? 1 : serial + 1;
  // The new number is already in sGVar before the save, so a failed save still leaves it advanced
  // in memory.
  return cfgFile_UpdateTerminalConfig(&sGVar.terminal);
}

int cfg_GetConnParam(char* text, int* length) {
  if (!text || !length) return 0;
  char server[CFG_IP_TEXT_SIZE];
  // An unset or overlong server setting gives an empty address in the text.
  cfg::setting_text(CFG_SETTING_TRAN_SERVER, server, sizeof server);
  const int n = std::snprintf(text, CFG_CONN_PARAM_SIZE, "IPDst = %s, PortDst = %d, ConType = %d, APN = %s",
                              server, 7057, 6, "mtnirancell");
  *length = n < 0 ? 0 : n >= CFG_CONN_PARAM_SIZE ? CFG_CONN_PARAM_SIZE - 1 : n;
  return 0;
}

}  // extern "C"
