/* Modem registration library of the second platform (stand-in). */
#ifndef SECOND_ATC_H
#define SECOND_ATC_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the modem is registered on the mobile network, 0 when not. */
int atc_isreg(void);

#ifdef __cplusplus
}
#endif

#endif
