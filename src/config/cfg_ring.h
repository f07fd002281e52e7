/* Ring record files: a 12-byte header, then fixed-size record slots filled
 * in order until the file holds its maximum, after which each new record
 * replaces the oldest. Integers are little-endian. Every function returns 1
 * on success and 0 on failure.
 *
 * A header whose maximum or record size is 0, or that disagrees with the
 * known layout of "TRNLOG.DAT" or "LASTTRNRPURCHASES.DAT", is refused. A
 * file that is not yet full takes its next record at 12 + count x size (the
 * count from the file's size), so a header left stale by a power cut
 * between the record write and the header write, or a record cut short,
 * never leaves a gap or a torn slot in the middle. */
#ifndef POSVANE_CFG_RING_H
#define POSVANE_CFG_RING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
typedef struct {
  uint32_t dwMaxRecords;
  uint32_t dwRecordSize;       /* never 0 */
  uint32_t dwLastOffset;       /* file offset of the slot written last; 0 when new */
} RecFileHeader;
#pragma pack(pop)

#define REC_FILE_HEADER_SIZE 12u

#define TRNLOG_FILE "TRNLOG.DAT"
#define TRNLOG_MAX_RECORDS 1000u
#define TRNLOG_RECORD_SIZE 260u
#define LASTTRN_FILE "LASTTRNRPURCHASES.DAT"
#define LASTTRN_MAX_RECORDS 10u
#define LASTTRN_RECORD_SIZE 460u
/* Where the records of each file keep their age: the serial number (4
 * bytes, little-endian), then the date YYYYMMDD and the time HHMMSS, each
 * with its terminating zero (9 and 7 bytes). */
#define REC_AGE_SIZE 20u
#define TRNLOG_AGE_AT 168u
#define LASTTRN_AGE_AT 208u

/* Writes the header of each of the two files that is absent or empty;
 * files with records are left alone, unless their header is damaged: it is
 * then rebuilt from the file's layout and the records the file holds, and
 * logged. The newest record of a full file whose header names no slot is
 * the one its records tell without doubt by their serial numbers, dates and
 * times (each record later than the one before it in both, but for the
 * newest); when they do not, the file is kept as it is. 0 as soon as a
 * header write fails. */
int cFile_InitFiles(void);
/* 1 when `name` can take a record: its header can be read and it is not
 * full, or its header names the slot written last. */
int cFile_CanAddRecord(const char* name);
/* Writes the 12 header bytes at offset 0 of `name`. */
int cFile_UpdateFileHeader(const char* name, const RecFileHeader* header);
/* 0 when the file is absent, empty, unreadable or its header is refused. */
int cFile_GetFileHeader(const char* name, RecFileHeader* header);
/* Records in the file: 0 with result 1 when it is absent or empty; 0 with
 * result 0 when its header cannot be read. At most the header's maximum. */
int cFile_GetReordCount(const char* name, uint32_t* count);
/* Adds `record`, of the header's record size, as the newest. */
int cFile_AddRecord(const char* name, const void* record);
/* Reads the record of age `index` (0 the oldest, count - 1 the newest) into
 * `record`, which holds the header's record size. */
int cFile_ReadRecord(const char* name, uint32_t index, void* record);
/* File offset of the record of age `index` in a file of `count` records
 * under `header` (a reader that keeps the file open walks with it). */
int cFile_GetRecordOffset(const RecFileHeader* header, uint32_t count, uint32_t index, int32_t* offset);

#ifdef __cplusplus
}

static_assert(sizeof(RecFileHeader) == REC_FILE_HEADER_SIZE, "ring file header");
#endif
#endif
