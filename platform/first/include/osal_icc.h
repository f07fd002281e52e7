/* Simulated platform: contact chip cards (OsIcc*), contactless cards
 * (OsPicc*) and Mifare (OsMifare*). Cards are scripted by tests: an inserted
 * or tapped card has an answer (ATR, or ATQ/UID/SAK/ATS) and a responder that
 * answers each command APDU. */
#ifndef POSVANE_OSAL_ICC_H
#define POSVANE_OSAL_ICC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Contact results. */
#define ICC_ERR_NO_CARD   (-2800) /* no card in the slot */
#define ICC_ERR_MUTE      (-2801) /* card stopped answering: power it up again */
#define ICC_ERR_PARITY    (-2802)
#define ICC_ERR_PARAM_IC  (-2803) /* bad argument */
#define ICC_ERR_ATR       (-2804) /* invalid answer to reset */
#define ICC_ERR_NOT_INIT  (-2821) /* card not powered up */
/* Contactless results. */
#define PICC_ERR_PARAM    (-2951)
#define PICC_ERR_NO_CARD  (-2953) /* nothing in the field */
#define PICC_ERR_MULTI    (-2903) /* more than one card */
#define PICC_ERR_PROTOCOL (-2904)
#define PICC_ERR_NOT_ACT  (-2906) /* card not activated */
#define PICC_ERR_AUTH     (-2908) /* Mifare authentication failed */
#define PICC_ERR_NOT_OPEN (-2952)

#define ICC_APDU_DATA_MAX 512

typedef struct {
  uint8_t Cmd[4];
  int32_t LC;
  uint8_t DataIn[ICC_APDU_DATA_MAX];
  int32_t LE;
} ST_APDU_REQ;

typedef struct {
  int32_t LenOut;
  uint8_t DataOut[ICC_APDU_DATA_MAX];
  uint8_t SWA;
  uint8_t SWB;
} ST_APDU_RSP;

/* Contactless parameters: 67 32-bit fields. */
typedef struct {
  int32_t Field[67];
} ST_PICC_PARAM;

int OsIccOpen(int Slot);
int OsIccClose(int Slot);
/* 0 when a card is in the slot, ICC_ERR_NO_CARD when not, -1006 when the
 * slot is not open. */
int OsIccDetect(int Slot);
/* Powers the card up; Atr receives the length byte and the answer to reset. */
int OsIccInit(int Slot, unsigned long Flags, uint8_t* Atr);
int OsIccExchange(int Slot, int CtrlFlags, const ST_APDU_REQ* ApduReq, ST_APDU_RSP* ApduRsp);

int OsPiccOpen(void);
int OsPiccClose(void);
int OsPiccGetParam(ST_PICC_PARAM* Param);
int OsPiccSetParam(const ST_PICC_PARAM* Param);
/* Answers below are length-prefixed: byte 0 the length, the bytes after it.
 * Poll gives the card type ('A', 'B') and the answer to request. */
int OsPiccPoll(char* PiccType, uint8_t* Atq);
/* Anti-collision and selection: the card's serial number and select answer. */
int OsPiccAntiSel(char PiccType, uint8_t* Uid, uint8_t AtqFirst, uint8_t* Sak);
/* Activation: the answer to select (type A) or to attribute (type B). */
int OsPiccActive(char PiccType, uint8_t* Res);
int OsPiccIsoCommand(int Cid, const ST_APDU_REQ* ApduReq, ST_APDU_RSP* ApduRsp);
int OsPiccRemove(char Mode, uint8_t Cid);
int OsPiccInitFelica(uint8_t Rate, uint8_t Polarity);
int OsPiccTransfer(const uint8_t* Cmd, int CmdLen, uint8_t* Rsp, int* RspLen);
int OsMifareAuthority(const uint8_t* Uid, uint8_t BlkNo, uint8_t Group, const uint8_t* Pwd);
int OsMifareOperate(uint8_t Type, uint8_t BlkNo, uint8_t* Value, uint8_t UpdateBlkNo);

#ifdef __cplusplus
}

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace simctl::icc {
using Bytes = std::vector<uint8_t>;
/* Answers one command APDU (header, Lc, data, Le as sent) with data + SW1 SW2. */
using Responder = std::function<Bytes(const Bytes& apdu)>;
/* A responder that plays a script: each step expects the command (hex, an
 * empty text matches anything) and gives the response (hex). Unexpected
 * commands get 6D00. */
Responder script(std::vector<std::pair<std::string, std::string>> steps);
void insert(int slot, const Bytes& atr, Responder responder);
void remove(int slot);
/* Commands the card saw, as hex, oldest first. */
std::vector<std::string> commands(int slot);
/* A card in the contactless field ('A', 'B' or Mifare as 'A' with SAK 0x08). */
struct FieldCard {
  char type = 'A';
  Bytes atq, uid, sak, ats;
  Responder responder;
};
void tap(const FieldCard& card);
void leave_field();
std::vector<std::string> field_commands();
ST_PICC_PARAM picc_param();
void reset();
}  // namespace simctl::icc
#endif
#endif
