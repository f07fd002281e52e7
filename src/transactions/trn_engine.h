/* The transaction engine: one TrnRequest becomes one ISO 8583 (1987)
 * exchange with the switch on a connection the caller has opened, and the
 * outcome is left in a TrnResponse. Main thread only: the request field
 * table and the message layer's handler are unguarded globals.
 *
 * Wire form of every message to and from the switch: a 2-byte big-endian
 * length of what follows, a 5-byte TPDU (0x60, destination NII, source
 * 0x00 0x01) and the packed message. */
#ifndef POSVANE_TRN_ENGINE_H
#define POSVANE_TRN_ENGINE_H

#include <stdint.h>

#include "dl_iso8583.h"
#include "trn_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TRN_FRAME_HEAD 7           /* length prefix + TPDU */
#define TRN_FRAME_MAX 512          /* a request frame */
#define TRN_REPLY_MAX (2u + 0xFFFFu) /* a reply frame: its length prefix and the most it counts */

/* 1 for each field number 0..128 the request of the current type carries. */
extern uint8_t gs_byaIsoMsgFieldsFlag[kDL_ISO8583_FIELD_COUNT];

/* Runs the whole exchange; 1 when a matching reply was received and
 * processed, 0 otherwise (a message has then been shown). Sets the
 * request's STAN, local date and time and NII, and fills the response. */
int onlineSrvTrnDotransaction(TrnRequest* req, TrnResponse* resp);

void onlineSrvTrnResetFieldFlag(void);
void onlineSrvTrnSetRequestFieldFlag(uint8_t type);
/* Reply fields expected per type; no reply is checked against it. */
void onlineSrvTrnSetResponseFieldFlag(uint8_t type);

int onlineSrvTrnConstruct(DL_ISO8583_MSG* msg);
void onlineSrvTrnDestruct(DL_ISO8583_MSG* msg);

/* Fills image and sets every flagged field into msg; 1, or 0 when a
 * field cannot be set or the type has no message type. */
int onlineSrvTrnBuildRequest(TrnRequest* req, TrnFieldImage* image, DL_ISO8583_MSG* msg);
/* Packs msg into out[0..cap); 1, or 0 when packing failed. */
int onlineSrvTrnGenerateRequest(const DL_ISO8583_MSG* msg, uint8_t type, unsigned char* out,
                                unsigned int cap, unsigned int* len);
/* Writes the 7-byte head before a message packed at buf + 7 (buf holds
 * at least msgLen + 7 bytes); 1, or 0 when the request's NII is not hex. */
int addTPDUHeader(unsigned char* buf, unsigned int msgLen, const TrnRequest* req);

/* Receives one whole reply frame into buf (TRN_REPLY_MAX bytes), unpacks
 * it, and processes it when it answers the request whose image is reqImage
 * (message type + 10, the same STAN and, when the reply has one, the same
 * terminal id) with a two-digit response code. 1 when processed, 0
 * otherwise; a stored reversal stays. */
int receiveResponse(TrnRequest* req, const TrnFieldImage* reqImage, unsigned char* buf,
                    TrnResponse* resp);
int onlineSrvTrnRetrieveResponse(const unsigned char* bytes, unsigned int len,
                                 DL_ISO8583_MSG* msg);
/* A received reply frame: 1 when its length prefix counts exactly the bytes
 * after it, it holds at least the 7-byte head and the message after the
 * head unpacks into msg (a fresh message); 0 otherwise, msg then holding
 * what could be read. */
int trnUnpackReplyFrame(const unsigned char* frame, unsigned int len, DL_ISO8583_MSG* msg);
/* 1 when the reply answers the request whose image is sent. */
int trnReplyMatchesRequest(const DL_ISO8583_MSG* reply, const TrnFieldImage* sent);
int onlineSrvTrnProcessResponse(const DL_ISO8583_MSG* msg, TrnFieldImage* image,
                                TrnResponse* resp, TrnRequest* req);

int onlineTrnMsgIsAdviceTrn(uint8_t type);   /* 1 for reversal and advice */
int onlineSrvTrnHasReversal(uint8_t type);   /* 1 for a purchase */

/* One entry of an additional-amounts text (field 54 layout). */
typedef struct {
  uint16_t wCurrency;
  char szAmount[14];
} TrnBalanceEntry;
/* Amount types 01 and 02 of the 20-character blocks go to out[0] and out[1]. */
void onlineSrvTrnFetchBalanceAmount(const char* text, TrnBalanceEntry out[2]);

#ifdef __cplusplus
}
#endif
#endif
