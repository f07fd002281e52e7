/* Check digits of bill ids and payment ids, and the bill type a bill id
 * names. Pure functions over digit texts. */
#ifndef POSVANE_SRV_BILL_CHECKS_H
#define POSVANE_SRV_BILL_CHECKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the last digit of `digits` is the modulo-11 check digit of the
 * digits before it (weights 2, 3, ... 7, 2, 3, ... from the right); 0 for a
 * text of fewer than 5 characters, one holding anything but digits, or one
 * of more than 30 digits. */
int onlineSrvControlBillIdCheckDigit1(const char* digits);
/* 1 when the bill id and the payment id, each without its leading zeros and
 * joined in that order, pass onlineSrvControlBillIdCheckDigit1. */
int onlineSrvControlBillIdCheckDigit2(const char* billId, const char* paymentId);
/* The message id naming the bill type `billType` (the bill id's
 * second-to-last digit), or 0 for a type that is refused. */
int32_t onlineSrvBillTypeMsgId(char billType);

#ifdef __cplusplus
}
#endif
#endif
