// Puts back the unfinished-transaction record and flag 4 that a purchase
// replaced before a request that did not leave, and finishes at start-up a
// put-back that a power cut stopped.
#include "trn_unsucc_put_back.h"

#include <cstdlib>
#include <cstring>

#include "cfg_services.h"
#include "dmg_file.h"
#include "trn_field_copy.h"
#include "trn_files.h"
#include "trn_store_forward.h"

namespace {

void SaveFlag(uint8_t value) {
  g_vars[GVAR_UNSUCC_PENDING] = value;
  (void)onlineSrvSetGlobalVariables();
}

// The record and flag as noted. A flag that was clear is cleared before the
// purchase's record goes, and a flag that was set is set after the earlier
// record is back, so at no point is a record pending that was not.
void PutBackRecordAndFlag(const UnsuccPutBackRecord& r) {
  if (!r.byFlag) SaveFlag(0);
  if (r.byHadRecord)
    (void)cfgFile_WriteWhole(TRN_FILE_UNSUCC, &r.earlier, sizeof r.earlier);
  else
    (void)dmgFile_Remove(TRN_FILE_UNSUCC);
  if (r.byFlag) SaveFlag(1);
}

bool IsStoredReversalOf(uint32_t stan) {
  AdviceRecord rec;
  if (onlineSrvTrnCheckAdviceExistence() != 1 || onlineSrvTrnGetAdviceTrnInfo(&rec) != 1) return false;
  char text[sizeof rec.szStan + 1] = {};
  std::memcpy(text, rec.szStan, strnlen(rec.szStan, sizeof rec.szStan));
  return rec.byKind == TRN_REVERSAL && text[0] != '\0' && std::strtoul(text, nullptr, 10) == stan;
}

}  // namespace

extern "C" {

void trnUnsuccNoteEarlier(uint32_t stan, UnsuccPutBackRecord* out) {
  std::memset(out, 0, sizeof *out);
  out->dwStan = stan;
  out->byFlag = g_vars[GVAR_UNSUCC_PENDING] ? 1 : 0;
  out->byHadRecord =
      trnfiles::readWholeRecord(TRN_FILE_UNSUCC, &out->earlier, sizeof out->earlier) == trnfiles::ReadResult::Ok;
  if (!out->byHadRecord) std::memset(&out->earlier, 0, sizeof out->earlier);
}

void trnUnsuccPutBack(const UnsuccPutBackRecord* earlier) {
  // What is put back reaches the disk before the reversal goes, so a power
  // cut between the steps below leaves start-up what it needs to finish.
  // The steps are taken even when it could not be written.
  (void)cfgFile_WriteWhole(TRN_FILE_UNSUCC_PUT_BACK, earlier, sizeof *earlier);
  onlineSrvTrnDelAdvice();
  PutBackRecordAndFlag(*earlier);
  onlineSrvRepDelUnprintReversal();
  (void)dmgFile_Remove(TRN_FILE_UNSUCC_PUT_BACK);
}

void trnUnsuccFinishPutBack(void) {
  UnsuccPutBackRecord r;
  if (trnfiles::readWholeRecord(TRN_FILE_UNSUCC_PUT_BACK, &r, sizeof r) != trnfiles::ReadResult::Ok) return;
  // The put-back was cut short while the purchase still had its reversal,
  // its record or its reversal receipt there; a note whose removal failed
  // after a finished put-back finds none of them, and a later purchase's
  // files are left alone. Each step is the same when taken twice.
  UnsuccTrnRecord now;
  UnprintedReversalRecord receipt;
  const bool reversal = IsStoredReversalOf(r.dwStan);
  const bool record = trnfiles::readWholeRecord(TRN_FILE_UNSUCC, &now, sizeof now) == trnfiles::ReadResult::Ok &&
                      now.dwStan == r.dwStan && now.byType == TRN_PURCHASE;
  const bool reversalReceipt = onlineSrvRepGetUnprintReversal(&receipt) == 1 && receipt.dwStan == r.dwStan;
  if (reversal) onlineSrvTrnDelAdvice();
  if (reversal || record || reversalReceipt) PutBackRecordAndFlag(r);
  if (reversalReceipt) onlineSrvRepDelUnprintReversal();
  (void)dmgFile_Remove(TRN_FILE_UNSUCC_PUT_BACK);
}

}  // extern "C"
