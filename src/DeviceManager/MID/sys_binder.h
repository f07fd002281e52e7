/* The main application's binder service "MID.APP.SER" and the legacy client
 * calls that reach it. Other applications of the terminal ask the main
 * application to install or uninstall applications, parameter files, fonts
 * and the user public key, to set the clock, to restart or power off, and to
 * report a network interface's link. Requests that change the terminal
 * (install, uninstall, clock, restart, power off) or can hold the service
 * (a sleep, at most 10 seconds; a write into the caller's descriptor) are
 * served only for the user ids of the setting "binder:allowed_uids"; others
 * are refused and logged. */
#ifndef POSVANE_MID_SYS_BINDER_H
#define POSVANE_MID_SYS_BINDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct binder_state;
struct binder_txn;
struct binder_io;

#define MID_BINDER_SERVICE "MID.APP.SER"

/* Request codes of the service. */
enum {
  BINDER_REQ_ADD = 1,
  BINDER_REQ_UPPER = 2,
  BINDER_REQ_ECHO = 3,
  BINDER_REQ_SLEEP = 4,
  BINDER_REQ_WRITE_FD = 5,
  BINDER_REQ_SET_TIME = 6,
  BINDER_REQ_REBOOT = 7,
  BINDER_REQ_POWER_OFF = 8,
  BINDER_REQ_INSTALL_APP = 9,
  BINDER_REQ_INSTALL_PARAM = 10,
  BINDER_REQ_INSTALL_FONT = 11,
  BINDER_REQ_NOP = 12,
  BINDER_REQ_INSTALL_PUK = 13,
  BINDER_REQ_UNINSTALL = 14,
  BINDER_REQ_LINK_STATE = 15,
};

/* Reply item of a refused request (set time replies 255 instead, reboot and
 * power off -1). */
#define BINDER_REFUSED (-1013)

/* ---- service side --------------------------------------------------------- */
/* Thread body: serves the published service until MidBinderServiceStop
 * (publishes it first when that was not done; ends when it cannot). */
void* binder_server2(void* unused);
/* Publishes the service on the caller's thread and starts binder_server2
 * to serve it; later calls do nothing. 0, or the negative publication
 * result with no thread started (SystemInit then ends the process with
 * status 1: another main application holds the name). */
int MidBinderServiceStart(void);
/* Stops the service thread and waits for it; the service's name is freed. */
void MidBinderServiceStop(void);
/* The pieces of the thread, for callers that serve on their own loop:
 * publish (0 or the negative publication result), serve one request
 * (1 served, 0 none within the time, negative on failure), close. */
int MidBinderServiceOpen(void);
int MidBinderServiceServeOnce(int timeout_ms);
void MidBinderServiceClose(void);
/* Stops the service and forgets the client's binder state and service
 * handle, as a new start of the program does; for test fixtures. */
void MidBinderReset(void);

int s1_handler(struct binder_state* bs, struct binder_txn* txn, struct binder_io* msg, struct binder_io* reply);
/* Sets the clock from 6 BCD bytes YY MM DD hh mm ss: 0, or 255 refused. */
int mySetTime(const unsigned char* bcd);
/* Link of a network interface: 1 up, 0 down, -1 error. */
int GetNetlinkStatus(const char* ifname);
/* Upper-cases a text in place (ASCII); the position of its terminator. */
char* strtoupper(char* text);

/* ---- client side ------------------------------------------------------------ */
/* 1 when the binder and the service handle are at hand, else 0. */
int BinderStart(void);
int FileToApp(const char* name);
int FileToParam(const char* file, const char* param_name, int flag);
int FileToFont(const char* name);
int FileToPuk(int first, int second, const char* name);
int DelAppFile(const char* name);
/* 8 bytes whose first 6 are the BCD time: 0 set, 255 refused or failed. */
unsigned char SetTime(const unsigned char* time8);
int Reboot(void);
void PowerOff(void);
int FileToMonitor(const char* unused);

#ifdef __cplusplus
}
#endif
#endif
