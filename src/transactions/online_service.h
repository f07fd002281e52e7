/* One card transaction from a swipe to its receipts: card data from track 2,
 * connection, pending reversal or advice first, service choice and data
 * entry, PIN block, exchange, transaction files, receipts, confirmation
 * advice and disconnection. The cash-register path runs the same steps
 * (trn_exchange_flow.h) with its own data. Main thread only. */
#ifndef POSVANE_ONLINE_SERVICE_H
#define POSVANE_ONLINE_SERVICE_H

#include <stdint.h>

#include "trn_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The whole transaction for the swiped card (track 2 in szTrack2): the
 * result of its last step, 0 when it stopped early. Every path that opened
 * the connection closes it. */
int onlineService(MagCardData card);

/* PAN (16 or 19 digits before '='), its length, the first 37 characters of
 * track 2 and the expiry into `out`: 1, or 0 after message 52. */
int onlineSrvGetMagCardData(MagCardData card, MagCardData* out);
/* Customer menu gated by "CARDMENUE.DAT": 1 with the request's type set (0
 * for a code the flow does not know), 0 when cancelled, refused or the
 * switch file cannot be read. */
int onlineSrvSelectService(TrnRequest* req);
/* Amount and service data for the request's type: 1 when all was entered;
 * 0 on cancel, time-out or a type or choice the flow refuses. */
int onlineSrvRequiredDataEntry(TrnRequest* req, TrnResponse* resp);
/* Amount page into `amount` (15 bytes): 1 when entered. */
int onlineSrvGetTrnAmount(char* amount);
/* Mobile number page ("09" to start with, 11 digits) into `number` (12
 * bytes): 1 when 11 digits were entered. */
int onlineSrvGetMobileNumber(int32_t promptMsgId, char* number);
/* PIN block from the PIN pad into the request: 1 when the pad gave one. */
int onlineSrvGetMagCardPin(TrnRequest* req);
/* The balance of the reply with a question to print: 1 on Enter (at once on
 * a terminal without a printer). */
int onlineSrvDisplayBalance(const TrnResponse* resp);
/* Transaction files after a reply: 1, or 0 when one could not be written. */
int onlineSrvTrnSaveReport(TrnRequest* req, TrnResponse* resp);
/* Pending-receipt flag of the service type, saved to "gvar.dat". */
void SetSuccessReciptFlag(uint8_t type);
int onlineSrvIsSuccessTrn(uint8_t responseCode);   /* 1 for 0 */
int onlineSrvIsDoubtfulTrn(uint8_t responseCode);  /* 1 for 34, 43, 63 */

#ifdef __cplusplus
}
#endif
#endif
