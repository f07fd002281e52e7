/* The switch's private use of fields 48, 60, 61 and 63: the texts and
 * blocks the requests carry, and the readers of field 60 of a
 * charge-voucher reply and field 61 of a change-terminal reply. */
#ifndef POSVANE_TRN_PRIVATE_FIELDS_H
#define POSVANE_TRN_PRIVATE_FIELDS_H

#include <stdint.h>

#include "trn_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FIELD63_ZARV200_LEN 35     /* purchase, top-up, charge, reversal */
#define FIELD63_ZARV220_LEN 38     /* confirmation advice */

/* Builders write a NUL-terminated text into out[0..size), cut to fit. */
void packDataField48ForChangeTerminal(char* out, unsigned int size, const TrnRequest* req);
void packDataField48ForTopUp(char* out, unsigned int size, const TrnRequest* req);
void packDataField48ForCharge(char* out, unsigned int size, const TrnRequest* req);
void packDataField61ForTopUp(char* out, unsigned int size, const TrnRequest* req);

void SetField63Zarv200(uint8_t out[FIELD63_ZARV200_LEN]);
void SetField63Zarv220(uint8_t out[FIELD63_ZARV220_LEN]);
/* Bill-inquiry block into out[0..cap); *len its length (0 when it does not fit). */
void SetField63Zarv100Bill(uint8_t* out, unsigned int cap, unsigned int* len,
                           const TrnRequest* req);

/* Charge-voucher reply: 1 when the field's counts fit its length and the
 * voucher texts were stored, 0 (response untouched) otherwise. */
int UnpackField60ForCharge(const uint8_t* bytes, unsigned int len, TrnResponse* resp);
/* Change-terminal reply: validates every token first and applies them all
 * (merchant and link settings, card menu, amount limit) or none; 1 when
 * applied, 0 when a token was rejected or a write failed. */
int unPackDataField61ForChangeTerminal(const char* text, TrnResponse* resp, TrnRequest* req,
                                       unsigned int len);
/* Writes "CARDMENUE.DAT" from the first four characters of sw; 0. */
int setActDisactCardMenue(const char* sw);

#ifdef __cplusplus
}
#endif
#endif
