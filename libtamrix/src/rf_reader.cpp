// Contactless reader wrapper over the driver's T=CL calls: field power, one
// APDU exchange, and the stop flag that ends a running card search.
#include <cstring>

#include "qd_driver.h"
#include "rf_reader.h"
#include "tamrix.h"
#include "tamrix_internal.h"

int bRf_poweron = -1;      // field state: -1 off, 0 on
int g_StopCardFlag = 0;    // 1 when the card search is to stop

extern "C" {

int Rf_WriteCmd(const unsigned char* apdu, int len, unsigned char* respOut, int* respLen) {
  unsigned char* resp = nullptr;
  unsigned short rxLen = 0;
  int ret = qd_rfid_tcl_exchange(apdu, static_cast<unsigned short>(len), &resp, &rxLen);
  if (respLen) *respLen = rxLen;
  TLOG("nRet = %d,RxLength = %d\r\n", ret, rxLen);
  if (ret == 0) {
    if (respOut && resp) std::memcpy(respOut, resp, rxLen);
    TLOG("Rf_WriteCmd_Ex2\r\n");
  }
  return ret;
}

int Rf_Device_open(int port, int baud) {
  int ret = qd_rfid_init(port, baud);
  TLOG("qd_rfid_tcl_open %d, %m\r\n", ret);
  return ret < 0 ? ret : 0;
}

int Rf_Device_Close(void) {
  TLOG("Rf_Device_Close\r\n");
  qd_rfid_tcl_close();
  return 0;
}

int Rf_Device_PowerOn(int mode) {
  int ret = qd_rfid_tcl_open(mode);
  return ret < 0 ? ret : 1;
}

int Rf_PowerOn(void) { return 0; }

int Rf_PowerDown(int /*unused*/) {
  if (bRf_poweron == 0) {
    qd_rfid_tcl_close();
    bRf_poweron = -1;
  }
  return 0;
}

int Rf_Check_CardIsExist(int /*unused*/) {
  Rf_PowerDown(0);
  int ret = Rf_Device_PowerOn(1);
  if (ret >= 0) {
    bRf_poweron = 0;
    return 0;
  }
  bRf_poweron = -1;
  return ret;
}

// The flag is set from another thread than the one polling it.
void StartSelectCard(void) { __atomic_store_n(&g_StopCardFlag, 0, __ATOMIC_SEQ_CST); }
void StopSelectCard(void) { __atomic_store_n(&g_StopCardFlag, 1, __ATOMIC_SEQ_CST); }
int GetSelectCardStatu(void) { return __atomic_load_n(&g_StopCardFlag, __ATOMIC_SEQ_CST); }

void qd_HexDump(void) {}
void librfid_hexdump(void) {}

}  // extern "C"
