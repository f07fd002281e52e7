// The cash register's serial port over the MID serial ports.
#include "dmg_cash.h"

#include <cstdio>

#include "port.h"

extern "C" {

// Closes before opening so a port left open is reconfigured; attr becomes "9600,8,n,1".
void dmgCash_OpenSerialPort(void) {
  char attr[32];
  std::snprintf(attr, sizeof attr, "%d,8,n,1", DMG_CASH_BAUD);
  (void)PortClose(DMG_CASH_PORT);
  (void)PortOpen(DMG_CASH_PORT, attr);
}

int dmgCash_SerialSendData(const uint8_t* data, uint16_t length) { return PortSends(DMG_CASH_PORT, data, length); }

int dmgCash_SerialReceiveData(uint8_t* buf, uint16_t max) {
  return PortRecvs(DMG_CASH_PORT, buf, max, DMG_CASH_RECV_TIMEOUT_MS);
}

int dmgCash_ResetSerialPort(void) { return PortReset(DMG_CASH_PORT); }

// Returns -1 whatever the port holds.
int dmgCash_GetSerialBufferCount(void) { return -1; }

}  // extern "C"
