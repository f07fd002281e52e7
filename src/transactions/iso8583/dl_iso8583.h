/* ISO 8583 message codec.
 *
 * A message holds up to 129 field values (0 the message type, 1 the bitmap,
 * 2..128 the data elements). How each field looks on the wire comes from a
 * field-definition table; the 1987 table is the one the switch speaks.
 *
 * Results: 0 success, 1 failure, 1000 memory exhausted.
 *
 * Unpacking reads bytes from the network, so every length prefix and value is
 * bounded by the input and by the field table; packing is bounded by the
 * caller's output capacity. */
#ifndef POSVANE_DL_ISO8583_H
#define POSVANE_DL_ISO8583_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t DL_UINT8;
typedef uint16_t DL_UINT16;
typedef uint32_t DL_UINT32;
typedef int DL_ERR;

enum {
  kDL_ERR_NONE = 0,
  kDL_ERR_OTHER = 1,
  kDL_ERR_MEM_ALLOC = 1000
};

#define kDL_ISO8583_MAX_FIELD_IDX 128
#define kDL_ISO8583_FIELD_COUNT (kDL_ISO8583_MAX_FIELD_IDX + 1)

/* Field types, in the order of the codec's handler table. */
enum {
  kDL_ISO8583_N = 0,    /* numeric, BCD */
  kDL_ISO8583_NS = 1,   /* numeric and special, binary */
  kDL_ISO8583_XN = 2,   /* signed numeric, BCD */
  kDL_ISO8583_A = 3,
  kDL_ISO8583_AN = 4,
  kDL_ISO8583_ANS = 5,
  kDL_ISO8583_ANSB = 6,
  kDL_ISO8583_ANP = 7,
  kDL_ISO8583_B = 8,
  kDL_ISO8583_Z = 9,
  kDL_ISO8583_BMP = 10,
  kDL_ISO8583_TYPE_COUNT = 11
};

/* Length kinds: the prefix written before a value. */
enum {
  kDL_ISO8583_FIXED = 0,
  kDL_ISO8583_LLVAR = 2,       /* 1 byte, 2 BCD digits */
  kDL_ISO8583_LLLVAR = 3,      /* 2 bytes: hundreds as binary 0-9, then 2 BCD digits */
  kDL_ISO8583_LLLLVAR = 4,     /* 2 bytes, 4 BCD digits */
  kDL_ISO8583_LLVAR_ASC = 8,   /* 2 ASCII digits */
  kDL_ISO8583_LLLVAR_ASC = 9,  /* 3 ASCII digits */
  kDL_ISO8583_LLLLVAR_ASC = 10 /* 4 ASCII digits */
};

/* One row of a field-definition table. `len` is the maximum: digits for the
 * BCD types, bytes otherwise (16 for the bitmap). */
typedef struct {
  DL_UINT8 fieldType;
  DL_UINT16 len;
  DL_UINT8 varLen;
} DL_ISO8583_FIELD_DEF;

typedef struct {
  const DL_ISO8583_FIELD_DEF* fieldArr;
  DL_UINT8 fieldItems;
} DL_ISO8583_HANDLER;

typedef struct {
  DL_UINT16 len;
  DL_UINT8* ptr; /* len + 1 bytes, zero-terminated; null when absent */
} DL_ISO8583_MSG_FIELD;

/* Bytes of values a heap-mode message keeps inside itself before it takes
 * heap blocks: a whole purchase request or reply fits. */
#define kDL_ISO8583_POOL_SIZE 1024

typedef struct {
  /* Caller-buffer mode: next free byte and end of the buffer. Both null in
   * heap mode, where values come from the message's own pool, then from the
   * heap, one block each. A heap-mode message is not copied by value. */
  DL_UINT8* sPtrNext;
  DL_UINT8* sPtrEnd;
  DL_ISO8583_MSG_FIELD field[kDL_ISO8583_FIELD_COUNT];
  DL_UINT32 poolUsed;   /* heap mode: bytes of pool taken */
  DL_UINT32 heapBlocks; /* heap mode: values living in heap blocks */
  DL_UINT8 pool[kDL_ISO8583_POOL_SIZE];
} DL_ISO8583_MSG;

/* Field tables and handlers. */
extern const DL_ISO8583_FIELD_DEF _iso8583_1987_fields[kDL_ISO8583_FIELD_COUNT];
extern const DL_ISO8583_FIELD_DEF _iso8583_1993_fields[kDL_ISO8583_FIELD_COUNT];

void DL_ISO8583_COMMON_SetHandler(const DL_ISO8583_FIELD_DEF* fieldArr, DL_UINT8 fieldItems,
                                  DL_ISO8583_HANDLER* handler);
void DL_ISO8583_DEFS_1987_GetHandler(DL_ISO8583_HANDLER* handler);
void DL_ISO8583_DEFS_1993_GetHandler(DL_ISO8583_HANDLER* handler);

/* Message. With no buffer (or size 0) values live on the heap; otherwise they
 * are carved from the buffer and a value that does not fit fails with 1000. */
DL_ERR DL_ISO8583_MSG_Init(DL_UINT8* buffer, DL_UINT32 size, DL_ISO8583_MSG* msg);
/* Frees every value. A caller-buffer message keeps its buffer; the space its
 * values took is reused only after DL_ISO8583_MSG_Init. */
void DL_ISO8583_MSG_Free(DL_ISO8583_MSG* msg);

DL_ERR DL_ISO8583_MSG_SetField_Str(DL_UINT16 field, const char* text, DL_ISO8583_MSG* msg);
DL_ERR DL_ISO8583_MSG_SetField_Bin(DL_UINT16 field, const DL_UINT8* bytes, DL_UINT16 len,
                                   DL_ISO8583_MSG* msg);
DL_ERR DL_ISO8583_MSG_GetField_Bin(DL_UINT16 field, const DL_ISO8583_MSG* msg, DL_UINT8** out,
                                   DL_UINT16* outLen);
DL_ERR DL_ISO8583_MSG_GetField_Str(DL_UINT16 field, const DL_ISO8583_MSG* msg, DL_UINT8** out);
int DL_ISO8583_MSG_HaveField(DL_UINT16 field, const DL_ISO8583_MSG* msg);

/* Packs into out[0..cap); fails (1) rather than write past cap. *outLen is the
 * number of bytes written, also after a failure. */
DL_ERR DL_ISO8583_MSG_Pack(const DL_ISO8583_HANDLER* handler, const DL_ISO8583_MSG* msg,
                           DL_UINT8* out, DL_UINT32 cap, DL_UINT32* outLen);
/* Unpacks len bytes into msg (its old values are freed first). A message that
 * ends early, runs on, carries a length the table refuses or a non-decimal
 * length digit fails; the fields read before the fault stay in msg. */
DL_ERR DL_ISO8583_MSG_Unpack(const DL_ISO8583_HANDLER* handler, const DL_UINT8* bytes,
                             DL_UINT32 len, DL_ISO8583_MSG* msg);

/* Unpacks like DL_ISO8583_MSG_Unpack and also returns fields 48 and 62 as
 * upper-case hex text of their bytes (lengths doubled; each output ends with a
 * zero and needs 2 * length + 1 bytes, else that output is left empty and the
 * result is 1). An absent field gives an empty text. */
DL_ERR DL_ISO8583_MSG_Unpack_FIELD48_FIELD62(const DL_ISO8583_HANDLER* handler,
                                             const DL_UINT8* bytes, DL_UINT32 len,
                                             DL_ISO8583_MSG* msg, char* out48, DL_UINT32 size48,
                                             DL_UINT32* len48, char* out62, DL_UINT32 size62,
                                             DL_UINT32* len62);

/* Writes a readable dump of msg into out (always zero-terminated when size >
 * 0); 1 when it was cut short. Card data is masked: field 2 shows the first
 * six and last four digits, field 35 its masked card number and length,
 * fields 45, 52 and 55 their lengths only. */
DL_ERR DL_ISO8583_MSG_Dump(char* out, DL_UINT32 size, const DL_ISO8583_HANDLER* handler,
                           const DL_ISO8583_MSG* msg);

/* One field at *pos, bounded by end; the position advances past it. */
DL_ERR _DL_ISO8583_FIELD_Pack(DL_UINT16 field, const DL_ISO8583_MSG* msg,
                              const DL_ISO8583_HANDLER* handler, DL_UINT8** pos,
                              DL_UINT8* end);
DL_ERR _DL_ISO8583_FIELD_Unpack(DL_UINT16 field, DL_ISO8583_MSG* msg,
                                const DL_ISO8583_HANDLER* handler, const DL_UINT8** pos,
                                const DL_UINT8* end);

#ifdef __cplusplus
}
#endif
#endif
