// The cash-register link's commands: Ready, Last and a request, served from
// the serial port by the main loop or from a TCP connection that the server
// thread read; every answer goes back on the link the frame came from.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "app_shell.h"
#include "cfg_records.h"
#include "cfg_ring.h"
#include "dmg_basic.h"
#include "dmg_cash.h"
#include "dmg_display.h"
#include "dmg_net.h"
#include "pcpos.h"
#include "trn_field_copy.h"
#include "trn_file_records.h"
#include "ui_msg.h"

char g_recvBuffer[PCPOS_FRAME_MAX];
int g_srv_sck = -1;
std::atomic<int> g_trans_flag{0};

namespace {

constexpr int kRecvTimeoutSec = 5;
constexpr int kTransFlagWaiting = 10;
constexpr int kTransFlagDone = -10;
constexpr uint32_t kAcceptRetryMs = 100;

std::atomic<bool> g_serverStop{false};

void send(const char* data, int len) {
  if (len > 0) dmgNet_CashSendData(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(len));
}

void sendResponse(const PcposResponse& response) {
  char out[PCPOS_RESPONSE_MAX] = {};
  send(out, generateResponse(out, sizeof out, response));
}

// The terminal comes out of sleep and the idle page gives way to the link.
void wakeForRegister() {
  app::wakeTerminal();
  appShowIdleButtons(0);
  dmgBasic_Beep(6, 200);
  dmgCash_ResetSerialPort();
}

bool contains(const char* frame, const char* word) { return std::strstr(frame, word) != nullptr; }

void serveRequest(char* frame, int length) {
  if (contains(frame, "Last")) {
    dmgCash_ResetSerialPort();
    LastCommand(frame, length);
    return;
  }
  if (checkCrc(frame, length) != 1) {
    pcposSendError("13", UI_BOX_WRONG_CRC);
    return;
  }
  PcposRequest request;
  if (parseRequest(frame, &request) != 0) {
    // A value that does not fit its field is refused rather than cut.
    pcposSendError("13", UI_BOX_BUSY_WITH_CASH_REGISTER);
    return;
  }
  PcposResponse response;
  std::memset(&response, 0, sizeof response);
  pcposTransactionProccess(request, &response);
  sendResponse(response);
}

}  // namespace

extern "C" void pcposSendError(const char* code, int32_t msgId) {
  PcposRequest none;
  std::memset(&none, 0, sizeof none);
  PcposResponse response;
  std::memset(&response, 0, sizeof response);
  fillpcposResponse(none, &response);
  trnfiles::copyText(response.szResponseCode, code);
  sendResponse(response);
  dmgDisp_ClearScreen(255);
  uiDisplayShowMessageWithID(msgId, UI_WAIT_ENTER_ESC, 5000);
}

extern "C" int ReadyCommand(char* frame, int length) {
  if (checkCrc(frame, length) != 1) {
    pcposSendError("13", UI_BOX_WRONG_CRC);
    return 0;
  }
  char ok[4 + PCPOS_CRC_DIGITS + 1] = "{Ok}";
  pcposCrcDigits(ok, 4, ok + 4);
  send(ok, 4 + PCPOS_CRC_DIGITS);
  return 1;
}

extern "C" int getLastpcposTransactionInfo(void* out) {
  uint32_t count = 0;
  if (!cFile_GetReordCount(TRNLOG_FILE, &count)) {
    uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
    return -1;
  }
  if (count == 0) {
    uiDisplayShowMessageWithID(UI_BOX_NO_TRANSACTION_FOUND, UI_WAIT_ENTER_ESC, 5000);
    return -1;
  }
  TrnLogRecord record;
  for (uint32_t i = count; i-- > 0;) {
    if (!cFile_ReadRecord(TRNLOG_FILE, i, &record)) {
      uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, UI_WAIT_ENTER, 5000);
      return -1;
    }
    if (record.byCashRegister == 1 && record.byResponseCode == 0) {
      std::memcpy(out, &record, sizeof record);
      return 1;
    }
  }
  return -1;
}

extern "C" int fillpcposLastSuccessResponse(PcposResponse* response) {
  char serial[DMG_SERIAL_SIZE] = {};
  dmgBasic_GetTerminalSerialNumber(serial);
  trnfiles::copyField(response->szSerial, serial);
  trnfiles::copyField(response->szTerminalId, sGVar.merchant.szTerminalId);
  trnfiles::copyField(response->szMerchantId, sGVar.merchant.szMerchantId);
  TrnLogRecord record;
  std::memset(&record, 0, sizeof record);
  if (getLastpcposTransactionInfo(&record) != 1) return -1;
  response->iRequestCode = record.byResponseCode;
  trnfiles::copyField(response->szAmount, record.szAmount);
  trnfiles::copyField(response->szDate, record.szDate);
  std::snprintf(response->szTime, sizeof response->szTime, "%.4s", record.szTime);
  return 0;
}

extern "C" void LastCommand(char* frame, int length) {
  if (checkCrc(frame, length) != 1) {
    pcposSendError("13", UI_BOX_WRONG_CRC);
    return;
  }
  PcposResponse response;
  std::memset(&response, 0, sizeof response);
  fillpcposLastSuccessResponse(&response);
  sendResponse(response);
}

extern "C" void pcposServeFrame(char* frame, int length) {
  if (length <= 0 || frame[0] != '{') return;
  if (contains(frame, "Ready")) {
    ReadyCommand(frame, length);
    return;
  }
  serveRequest(frame, length);
}

extern "C" int SerialCashProcess(void) {
  char frame[PCPOS_FRAME_MAX + 1] = {};
  int n = dmgNet_CashReceiveData(reinterpret_cast<uint8_t*>(frame), PCPOS_FRAME_MAX);
  if (n > 0 && frame[0] == '{' && contains(frame, "Ready")) {
    wakeForRegister();
    if (ReadyCommand(frame, n) == 0) return 0;
    std::memset(frame, 0, sizeof frame);
    n = dmgNet_CashReceiveData(reinterpret_cast<uint8_t*>(frame), PCPOS_FRAME_MAX);
  }
  if (n <= 0 || frame[0] != '{') return 0;
  wakeForRegister();
  serveRequest(frame, n);
  return 1;
}

extern "C" int TcpCashProcess(void) {
  if (g_trans_flag.load() <= 0) return 0;
  app::wakeTerminal();
  appShowIdleButtons(0);
  char frame[PCPOS_FRAME_MAX + 1] = {};
  std::memcpy(frame, g_recvBuffer, PCPOS_FRAME_MAX);
  pcposServeFrame(frame, static_cast<int>(strnlen(frame, PCPOS_FRAME_MAX)));
  g_trans_flag.store(kTransFlagDone);
  return 1;
}

namespace {

// Accept failures that will not pass: the listening socket is gone or does
// not listen.
bool acceptCannotRecover(int err) {
  return err == EBADF || err == EINVAL || err == ENOTSOCK || err == EOPNOTSUPP || err == EFAULT;
}

// Accept failures for want of descriptors or memory, which pass only once
// something else lets go: worth a pause before the next try.
bool acceptShortOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

std::atomic<int> g_serverThreads{0};
// Orders a stop request against the last thread leaving, so a request is
// never left standing with no thread to end.
std::mutex g_serverStopMutex;

}  // namespace

extern "C" int cashServerServeOne(void) {
  std::memset(g_recvBuffer, 0, sizeof g_recvBuffer);
  const int sock = accept(g_srv_sck, nullptr, nullptr);
  if (sock < 0) {
    const int err = errno;
    if (acceptCannotRecover(err)) return -2;
    if (acceptShortOfResources(err)) dmgBasic_DelayMs(kAcceptRetryMs);
    return -1;
  }
  g_con_sck.store(sock);
  timeval tv{kRecvTimeoutSec, 0};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const ssize_t n = recv(sock, g_recvBuffer, sizeof g_recvBuffer, 0);
  if (n > 0 && g_recvBuffer[0] != '\0') {
    dmgBasic_Beep(6, 200);
    g_trans_flag.store(kTransFlagWaiting);
    while (g_trans_flag.load() > 0 && !g_serverStop.load()) usleep(1000);
  }
  g_con_sck.store(-1);
  close(sock);
  return 0;
}


extern "C" void* cash_server_thr(void*) {
  g_serverThreads.fetch_add(1);
  while (!g_serverStop.load())
    if (cashServerServeOne() == -2) break;
  // The last thread to leave makes a later start possible again.
  std::lock_guard<std::mutex> lock(g_serverStopMutex);
  if (g_serverThreads.fetch_sub(1) == 1) g_serverStop.store(false);
  return nullptr;
}

// Only a running thread takes the request: one left standing would end the
// next server at once.
extern "C" void cashServerStop(void) {
  std::lock_guard<std::mutex> lock(g_serverStopMutex);
  if (g_serverThreads.load() > 0) g_serverStop.store(true);
}

extern "C" int cashServerRunning(void) { return g_serverThreads.load(); }
