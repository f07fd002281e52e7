/* Keypad input pages: numbers, amounts, IPv4 addresses, Jalali dates, times,
 * multi-tap text, passwords and list choices. Each page edits a working copy
 * on one screen line and writes the caller's buffer only when Enter accepts
 * the value. Keys typed before a page waits are dropped (every key wait
 * flushes the keypad first). Page results: 0 accepted, 1 time-out, 2 cancel (or a message id
 * the catalogue does not know, or an empty list), 3 back where the page
 * allows it; uiKeyPadGetSelectListItem gives -1 for cancel. A maximum length
 * above a page's capacity is cut to the capacity; the caller's buffer holds
 * the maximum length and a NUL. */
#ifndef POSVANE_UI_KEYPAD_H
#define POSVANE_UI_KEYPAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { UI_PAGE_OK = 0, UI_PAGE_TIMEOUT = 1, UI_PAGE_CANCEL = 2, UI_PAGE_BACK = 3 };

/* Capacities of the working copies (characters). */
enum {
  UI_NUMERIC_CAP = 24,
  UI_AMOUNT_CAP = 99,
  UI_IP_LEN = 15,
  UI_DATE_LEN = 10,
  UI_TIME_LEN = 6,
  UI_TEXT_CAP = 149,
  UI_PASSWORD_CAP = 19,
  UI_NUMBER_CAP = 99
};

/* One row of a selection list. */
typedef struct {
  char text[100];
  uint16_t value;
} ListItem;

/* Digits; a leading '0' only with allowLeadingZero (a pre-filled value loses
 * its leading zeros otherwise); Back on an empty value leaves with 3 when
 * backLeaves is set. Page timer and key wait both use timeoutMs. */
int uiKeyPadGetNumeric(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen, uint8_t allowLeadingZero,
                       uint8_t backLeaves, uint32_t timeoutMs, char* text);
/* Amount in rials (30 s): key 7 adds "000", key 21 adds "00"; no leading '0'.
 * `extra` may be NULL. */
int uiKeyPadGetAmount(const char* title, const char* prompt, const char* extra, uint8_t minLen, uint8_t maxLen,
                      char* amount);
/* The same with catalogue texts; extraId 0 for none. */
int uiKeyPadGetAmountWithId(int32_t titleId, int32_t promptId, int32_t extraId, uint8_t minLen, uint8_t maxLen,
                            char* amount);
/* IPv4 address in the fixed form "ddd.ddd.ddd.ddd" (buffer of 16 bytes); an
 * octet above 255 is refused. */
int uiKeyPadGetIp(int32_t titleId, int32_t promptId, char* address);
/* Jalali date, starting from today; writes YYYYMMDD (buffer of 9 bytes). A
 * month outside 1-12 or a day the month does not have is refused. */
int uiKeyPadGetDate(int32_t titleId, int32_t promptId, char* date);
/* Time of day HHMMSS in six characters (not NUL-terminated). An invalid hour
 * or minute shows an error box and asks again; the caller's six characters
 * change only when a valid time is accepted. */
int uiKeyPadGetTime(int32_t titleId, int32_t promptId, char* time6);
/* The editing step of the time page over `text` (maxLen + 1 bytes, at most
 * 6 digits); `unusedLen` is not read. */
int uiKeyPadInputTimePage(char* text, int32_t firstId, int32_t secondId, uint8_t unusedLen, uint8_t maxLen,
                          uint32_t timeoutMs);
/* 1 when the first two characters are an hour 00-23 and the next two a
 * minute 00-59. */
uint8_t CheckValidateTime(const char* text);
/* Letters, digits and signs by multi-tap (digit, then key 7 to cycle). */
int uiKeyPadGetAlphabetic(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen, char* text);
/* The text page showing '*' for every character but the one being typed
 * (Wi-Fi keys). */
int uiKeyPadGetAlphabeticMasked(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen, char* text);
/* Masked digits; `extra` may be NULL. The working copy is wiped on exit. */
int uiKeyPadGetPassword(const char* title, const char* prompt, const char* extra, uint8_t minLen, uint8_t maxLen,
                        char* text);
int uiKeyPadGetPasswordWithId(int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen, char* text);
/* Choose a row, found and returned by value. */
int uiKeyPadSelectListItem(int32_t titleId, int32_t promptId, const ListItem* rows, uint16_t count,
                           uint16_t* value);
/* Choose a row, found by text and returned whole (value 65535 unless Enter). */
int uiKeyPadGetSelectListItem(int32_t titleId, int32_t promptId, const ListItem* rows, uint16_t count,
                              ListItem* row);
/* Digits without the leading-zero rule; a long value continues on line 6. */
int uiKeyPadInputnumPage(char* text, int32_t titleId, int32_t promptId, uint8_t minLen, uint8_t maxLen,
                         uint32_t timeoutMs);
/* Information screen before PIN entry; mode 1 shows the balance fee. */
void uiShowPinMsg(const char* title, const char* second, const char* third, uint8_t mode);
/* '0'..'9' give 0..9; any other key 0. */
uint8_t mapkey(uint16_t key);
void _setAmount(const char* amount);
void _inputamount_PanitAll(const char* title, const char* amount);

/* Hooks of other platform variants; they do nothing here. */
void torvKeyPressProc(int a, int b, int c);
void keyPressProc(int a, int b, int c);
int uiKeyTorvPadInputamountPage(int a, int b, int c, int d);
int uiKeyPadInputamountPage(int a, int b, int c, int d);
int uiKeyPadTorvInputPinPage(int a, int b, uint8_t c, int d, int e, int f);
int uiKeyPadInputPinPage(int a, int b, int c, int d, int e, int f);

#ifdef __cplusplus
}
#endif
#endif
