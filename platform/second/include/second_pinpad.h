/* PIN entry of the second platform's GUI library (stand-in). */
#ifndef SECOND_PINPAD_H
#define SECOND_PINPAD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Takes a PIN on the PIN pad and hands it over as 32 bytes: the NUL-padded
 * PIN text enciphered (two-key triple DES, ECB) under the PIN pad key. The
 * simulator reads the PIN from "/sim/pinpad_pin" under its root; -1 when
 * there is none (cancelled). */
int xgui_key_pin_data(unsigned char out32[32]);

#ifdef __cplusplus
}
#endif

#endif
