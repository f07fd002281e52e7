/* The message layer the transaction code works through: it chooses the
 * protocol version (1987 or 1993), keeps the one current handler and turns
 * the codec's 0-for-success results into 1 for success and 0 for failure.
 * Not reentrant: the handler and the working field table are globals, and a
 * message must be packed or unpacked under the version it was made with. */
#ifndef POSVANE_ISO_MSG_LAYER_H
#define POSVANE_ISO_MSG_LAYER_H

#include "dl_iso8583.h"

#ifdef __cplusplus
extern "C" {
#endif

extern DL_ISO8583_HANDLER g_isoHandler;
extern DL_ISO8583_FIELD_DEF g_Iso8583_fields[kDL_ISO8583_FIELD_COUNT];

int smlInitConfigTable(int version);
int smlGetProtocolHandler(int version, DL_ISO8583_HANDLER* handler);
/* Sets the version's handler and gives msg an empty heap-mode message; any
 * version but 1987 and 1993 returns 0 and leaves msg untouched. */
int smlCostructIsoMsg(int version, DL_ISO8583_MSG* msg);
void smlDisposeIsoMsg(DL_ISO8583_MSG* msg);

int smlSetIsoField(int field, const char* text, DL_ISO8583_MSG* msg);
/* Copies the field's bytes into out[0..size) and sets *len; no terminating
 * zero is written. An absent field, or one longer than size, copies nothing,
 * sets *len to 0 and returns 0. */
int smlGetIsoField(int field, unsigned char* out, unsigned int size, unsigned int* len,
                   const DL_ISO8583_MSG* msg);

/* Packs msg with the current handler into out[0..cap). */
int mplPackIsoMessage(const DL_ISO8583_MSG* msg, unsigned char* out, unsigned int cap,
                      unsigned int* len);
int mplUnPackIsoMessage(const unsigned char* bytes, unsigned int len, DL_ISO8583_MSG* msg);

/* Placeholders for a message authentication code, which the switch does not
 * use: generating packs the message and leaves field 64 empty; no MAC can be
 * verified, so the check always answers 0 (not verified). */
int smlGenerateMessageMac(DL_ISO8583_MSG* msg);
int smlControlMessageMac(const unsigned char* bytes, unsigned int len, int keyIndex);

/* Debug dump with card data masked (see DL_ISO8583_MSG_Dump). */
int smlDumpIsoMessage(char* out, unsigned int size, const DL_ISO8583_MSG* msg);

#ifdef __cplusplus
}
#endif
#endif
