/* The service screens of a card transaction: bill id and payment id entry
 * with their check digits, the bill inquiry before a bill payment, the
 * operators' amount lists and product codes for top-up and charge vouchers,
 * the mobile-number confirmation and the purchase id. Each fills fields of
 * the caller's TrnRequest. Operators are 0, 1 and 2 as the charge and
 * top-up menus number them. Main thread only. */
#ifndef POSVANE_SRV_DATA_ENTRY_H
#define POSVANE_SRV_DATA_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#include "srv_bill_checks.h"
#include "trn_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bill id and payment id pages until both pass their checks: 1, or 0 when
 * a page was cancelled or timed out. */
int getBilldata(TrnRequest* req);
/* The bill inquiry (type 9) on a connection of its own: 1 when approved,
 * with the connection left open for the payment; 0 otherwise (connection
 * closed, message shown or inquiry receipt printed). */
int BillInquery(TrnRequest* req, TrnResponse* resp);
/* Bill data, inquiry and the cardholder's confirmation of the bill: 1 with
 * the request made a bill payment and its bill amount set. A refusal after
 * the inquiry closes the inquiry's connection. */
int onlineSrvGetBillData(TrnRequest* req, TrnResponse* resp);
/* Older variant of onlineSrvGetBillData; the same steps. */
int onlineSrvTorvGetBillData(TrnRequest* req, TrnResponse* resp);

/* Charge voucher: product code of the operator, amount and charge kind code
 * of the choice. A choice or operator outside the lists leaves the amount
 * empty (the operator's product code is still set). */
void setChargeInfo(int choice, int op, TrnRequest* req);
void setMCIInfo(int choice, int op, TrnRequest* req);
void setIrancellInfo(int choice, int op, TrnRequest* req);
void setRightelInfo(int choice, int op, TrnRequest* req);
/* Direct top-up: product code of the operator and the amount of the choice
 * under the request's top-up kind ("01" or "02"); a choice outside the list
 * leaves the amount empty. */
void setTopUpInfo(int choice, int op, TrnRequest* req);
void setTopUpMCIInfo(int choice, TrnRequest* req);
void setTopUpIrancellfo(int choice, TrnRequest* req);
void setTopUpRightelInfo(int choice, TrnRequest* req);

/* Shows the number under the title message and asks for confirmation:
 * 1 on Enter. */
int onlineSrvConfirmMobileNo(const char* number, int32_t titleMsgId);
/* The stored purchase code into `code` (4 bytes): "000" when none is stored. */
void getPurchaseCode(char* code);
/* Purchase id page: 1 with the stored purchase code and the digits entered
 * in `purchaseId` (36 bytes). */
int onlineSrvGetPurcahseID(char* purchaseId);

/* Operations kept for other callers. */
/* Amount page (1 to 10 digits) into `amount` (11 bytes or more). */
int onlineSrvGetChargeAmount(char* amount);
/* Normal ("01") or special ("02") charge into `kind` (3 bytes). */
int onlineSrvGetChargeType(char* kind);
/* Top-up fee: 9 % of the amount rounded up, at least 900 and at most
 * 18000 rials, as decimal text into `out` (12 bytes or more); 1. */
int RetrieveTopUpWage(const char* amount, char* out);
/* Operator name, amount and a confirmation question: 1 on Enter. */
int onlineSrvConfirmChargeData(const char* amount, int op);
/* Voucher inquiry (type 16) on a connection of its own: 1 when approved,
 * with the connection left open. */
int VoucherInquery(TrnRequest* req, TrnResponse* resp);

#ifdef __cplusplus
}

namespace srv {
/* The amount and charge kind code of a voucher choice; false outside the
 * table. */
bool chargeAmount(int choice, int op, const char** amount, const char** kind);
/* The amount of a top-up choice under kind "01" or "02"; false outside. */
bool topupAmount(int choice, int op, const char* topupKind, const char** amount);
/* The operator's product code, or nullptr. */
const char* productCode(int op);

/* Switches the key tone on for the life of an entry page when the terminal
 * keeps it off. */
class KeySoundForPage {
 public:
  KeySoundForPage();
  ~KeySoundForPage();
  KeySoundForPage(const KeySoundForPage&) = delete;
  KeySoundForPage& operator=(const KeySoundForPage&) = delete;

 private:
  bool switched_;
};

/* A four-line box: the title and three lines, each a catalogue label or a
 * literal text; shown with the wait mode and time-out given. */
int showFourLines(const char* title, const char* line1, const char* line2, const char* line3, uint8_t mode,
                  uint32_t timeoutMs);
/* The catalogue label of `id` ("" for an id it does not know); `out` holds 32
 * bytes. */
const char* label(int32_t id, char* out);
/* "1,234,000 <currency word>" of a digit text, into `out` of `size` bytes. */
void amountWithCurrency(const char* amount, char* out, size_t size);
}  // namespace srv
#endif
#endif
