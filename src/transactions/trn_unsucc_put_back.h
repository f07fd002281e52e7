/* The unfinished-transaction record ("DATAUNSUCC.DAT") and flag 4 that a
 * purchase replaces with its own before its request is sent, put back when
 * the request does not leave after all (no connection, or what the reply
 * would owe could not be stored), together with taking back the purchase's
 * reversal and reversal receipt. An earlier record whose receipt has not
 * printed yet then stays owed, and nothing is owed for the purchase.
 *
 * While a put-back runs, "UNSUCCOLD.DAT" holds what it puts back and the
 * purchase's STAN, written before anything is taken back and removed last:
 * start-up finishes a put-back that a power cut stopped, so the earlier
 * record is never lost and the unsent purchase is never reversed. */
#ifndef POSVANE_TRN_UNSUCC_PUT_BACK_H
#define POSVANE_TRN_UNSUCC_PUT_BACK_H

#include <stdint.h>

#include "trn_file_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TRN_FILE_UNSUCC_PUT_BACK "UNSUCCOLD.DAT"

#pragma pack(push, 1)
/* "UNSUCCOLD.DAT" (144 bytes). */
typedef struct {
  UnsuccTrnRecord earlier;       /* "DATAUNSUCC.DAT" as it was, when there */
  uint32_t dwStan;               /* of the purchase whose request did not leave */
  uint8_t byHadRecord;           /* 1 when "DATAUNSUCC.DAT" was there */
  uint8_t byFlag;                /* flag 4 as it was */
  uint8_t abyZero[2];
} UnsuccPutBackRecord;
#pragma pack(pop)

/* Notes the record and flag 4 before the purchase with this STAN stores its
 * own. A record that cannot be read is noted as absent: it could not be
 * printed either. */
void trnUnsuccNoteEarlier(uint32_t stan, UnsuccPutBackRecord* out);
/* Takes back the purchase's reversal, reversal receipt and unfinished
 * record, and puts back the record and flag noted before it. */
void trnUnsuccPutBack(const UnsuccPutBackRecord* earlier);
/* Start-up, once the flags are loaded: finishes a put-back that a power cut
 * stopped. Only what still belongs to the noted purchase (its reversal, its
 * reversal receipt, its record) is taken back. */
void trnUnsuccFinishPutBack(void);

#ifdef __cplusplus
}

static_assert(sizeof(UnsuccPutBackRecord) == 144, "UNSUCCOLD.DAT");
static_assert(offsetof(UnsuccPutBackRecord, dwStan) == 136);
static_assert(offsetof(UnsuccPutBackRecord, byHadRecord) == 140);
static_assert(offsetof(UnsuccPutBackRecord, byFlag) == 141);
#endif
#endif
