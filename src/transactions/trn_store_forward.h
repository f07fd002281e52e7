/* The one pending reversal or confirmation advice of the last purchase,
 * kept in "ONADVICE.DAT" and sent before the next transaction. A reversal
 * is stored the moment a purchase request has been sent; an approved
 * purchase turns it into an advice; the switch taking it deletes it. */
#ifndef POSVANE_TRN_STORE_FORWARD_H
#define POSVANE_TRN_STORE_FORWARD_H

#include <stdint.h>

#include "trn_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the reversal record from the image of the purchase request just
 * sent and stores it; 1 when stored. */
int onlineSrvTrnSaveReversal(const TrnFieldImage* reqImage);
/* Turns the stored reversal into an advice with the reply's reference
 * number, time, date and approval code; 1 when stored. */
int onlineSrvTrnDelReversal(const TrnResponse* resp);
int onlineSrvTrnSaveAdviceTrnInfo(const AdviceRecord* rec);   /* 1 or 0 */
/* 1 with the stored record; 0, the record zeroed, when nothing is stored or
 * the stored record cannot be read or is damaged (cut short, or of another
 * kind than a reversal or an advice). */
int onlineSrvTrnGetAdviceTrnInfo(AdviceRecord* rec);
/* At start: a damaged stored record is logged, with what is wrong with it,
 * and the message of a stored record that cannot be read is shown. The
 * file stays (it may be needed as evidence) and, being pending, keeps card
 * transactions from going until the supervisor deletes it. 1 when damaged. */
int onlineSrvTrnCheckStoredAdvice(void);
int onlineSrvTrnCheckAdviceExistence(void);                   /* 1 when pending */
void onlineSrvTrnDelAdvice(void);
void onlineSrvRemoveReversal(uint8_t type);   /* only for a purchase */
/* Sends the pending message (connecting first unless alreadyConnected);
 * 1 when nothing is pending any more, else 0: not sent, not answered, or a
 * reversal that the switch refused (it stays stored for the next try). */
int onlineSrvTrnSendSafTransactions(int alreadyConnected);
int sendSafMenue(void);

void onlineSrvTrnSetOrginal(const TrnFieldImage* image, TrnRequest* req);
int onlineSrvTrnSaveConfirm(const TrnRequest* req, const TrnFieldImage* replyImage);

#ifdef __cplusplus
}
#endif
#endif
