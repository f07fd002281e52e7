/* Reprint of the last receipt of a service, from its last-receipt file: the
 * report menu's reprint and the start-up replay of a receipt still owed.
 * A charge voucher is reprinted only for the card that bought it. */
#ifndef POSVANE_REP_LAST_RECEIPT_H
#define POSVANE_REP_LAST_RECEIPT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode 0 is the menu's reprint (marked as a reprint unless a receipt is
 * still owed); mode 1 the start-up replay of a charge voucher. Returns 1
 * when the receipt was printed (or shown), else 0 after the message that
 * says why (none for a type without a last-receipt file). */
int repTrn_LastTransactionReports(uint8_t type, uint8_t mode);
/* Asks for a swipe (20 s, Esc gives up): 1 when the swiped card's masked
 * number equals `maskedPan`, else 0. */
int isCardTheSameAs(const char* maskedPan);

#ifdef __cplusplus
}
#endif
#endif
