// What the stored reversal or advice of the last purchase is, and its
// conversion into the confirmation advice.
#include <cstring>

#include "trn_field_copy.h"
#include "trn_files.h"
#include "trn_store_forward.h"

extern "C" {

int onlineSrvIfConfirmTrns(void) {
  if (!onlineSrvTrnCheckAdviceExistence()) return -1;
  AdviceRecord rec;
  if (!onlineSrvTrnGetAdviceTrnInfo(&rec)) return -1;
  if (rec.byKind == TRN_ADVICE) return 0;
  if (rec.byKind == TRN_REVERSAL) return 2;
  return -1;
}

int generateConfirm(const char* rrn) {
  AdviceRecord rec;
  if (!onlineSrvTrnGetAdviceTrnInfo(&rec)) return 0;
  rec.byKind = TRN_ADVICE;
  std::memset(rec.szRrn, 0, sizeof rec.szRrn);
  trnfiles::copyText(rec.szRrn, rrn);
  return onlineSrvTrnSaveAdviceTrnInfo(&rec);
}

}  // extern "C"
