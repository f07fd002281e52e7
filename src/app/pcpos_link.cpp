// The cash-register link's commands: Ready, Last and a request, served from
// the serial port by the main loop or from a TCP connection that the server
// thread read; every answer goes back on the link the frame came from.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "app_shell.h"
#include "app_texts.h"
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

// Written by the server thread. TcpCashProcess copies it out while g_trans_flag is positive.
char g_recvBuffer[PCPOS_FRAME_MAX];
std::atomic<int> g_trans_flag{0};

namespace {

// The response code sent when parseRequest reports a bad amount.
constexpr char kCodeBadAmount[] = "4";
constexpr int kTransFlagDone = -10;

// A non-positive length, such as generateResponse's -1, sends nothing.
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

// The merchant learns that registers on TCP cannot reach the terminal.
void showServerFailure() {
  app::showTextBox(app::text::kCashServerTitle, app::text::kCashServerLine1, app::text::kCashServerLine2, nullptr,
                   UI_WAIT_ENTER, 5000);
}

bool isReady(const char* frame) { return pcposFrameCommand(frame) == PCPOS_CMD_READY; }

void serveRequest(char* frame, int length) {
  // Last is tested before the CRC check, because LastCommand does its own check.
  if (pcposFrameCommand(frame) == PCPOS_CMD_LAST) {
    dmgCash_ResetSerialPort();
    LastCommand(frame, length);
    return;
  }
  if (checkCrc(frame, length) != 1) {
    pcposSendError("13", UI_BOX_WRONG_CRC);
    return;
  }
  // Nothing of a frame that is not read whole reaches the card prompt or a file.
  PcposRequest request;
  const int parsed = parseRequest(frame, &request);
  if (parsed == PCPOS_PARSE_MALFORMED) {
    // A frame that parses badly gets code "13", but with the busy message rather than the CRC one.
    pcposSendError("13", UI_BOX_BUSY_WITH_CASH_REGISTER);
    return;
  }
  PcposResponse response;
  std::memset(&response, 0, sizeof response);
  // A bad amount echoes what was parsed, with code "4". No transaction runs.
  if (parsed == PCPOS_PARSE_BAD_AMOUNT) {
    fillpcposResponse(request, &response);
    trnfiles::copyText(response.szResponseCode, kCodeBadAmount);
  } else {
    pcposTransactionProccess(request, &response);
  }
  sendResponse(response);
}

}  // namespace

// The response is built from a zeroed request. It is sent before the message box, which waits up
// to 5 s.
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
  // "{Ok}" is 4 characters plus 8 digits: 12 bytes sent, and the 13th holds the NUL that
  // pcposCrcDigits writes.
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
  // Walks from the newest record (index count - 1) down to 0. `i-- > 0` tests before decrementing,
  // so the unsigned index never wraps. When no approved register record exists, -1 is returned
  // without a message.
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

// Serial, terminal and merchant IDs are filled before the lookup, so they are sent even when no
// record exists.
extern "C" int fillpcposLastSuccessResponse(PcposResponse* response) {
  char serial[DMG_SERIAL_SIZE] = {};
  dmgBasic_GetTerminalSerialNumber(serial);
  trnfiles::copyField(response->szSerial, serial);
  trnfiles::copyField(response->szTerminalId, sGVar.merchant.szTerminalId);
  trnfiles::copyField(response->szMerchantId, sGVar.merchant.szMerchantId);
  TrnLogRecord record;
  std::memset(&record, 0, sizeof record);
  if (getLastpcposTransactionInfo(&record) != 1) return -1;
  // Only approved records are returned, so this is always 0.
  response->iRequestCode = record.byResponseCode;
  trnfiles::copyField(response->szAmount, record.szAmount);
  trnfiles::copyField(response->szDate, record.szDate);
  // Keeps the first four characters of the stored time (HHMM).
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
  // A frame that does not start with '{' gets no answer at all.
  if (length <= 0 || frame[0] != '{') return;
  if (isReady(frame)) {
    ReadyCommand(frame, length);
    return;
  }
  serveRequest(frame, length);
}

extern "C" int SerialCashProcess(void) {
  // One byte larger than any read, and zeroed, so the frame is always NUL-terminated.
  char frame[PCPOS_FRAME_MAX + 1] = {};
  int n = dmgNet_CashReceiveData(reinterpret_cast<uint8_t*>(frame), PCPOS_FRAME_MAX);
  if (n > 0 && frame[0] == '{' && isReady(frame)) {
    wakeForRegister();
    // After an answered Ready, the request is read in the same turn. If that read brings nothing,
    // the turn returns 0.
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
  if (cashServerTakeFailure()) {
    app::wakeTerminal();
    showServerFailure();
    return 1;
  }
  // A server failure is shown first. After that, only a positive flag means a request is waiting.
  if (g_trans_flag.load() <= 0) return 0;
  app::wakeTerminal();
  appShowIdleButtons(0);
  char frame[PCPOS_FRAME_MAX + 1] = {};
  // Copied out before serving, so the shared buffer is not read again while the reply is built.
  std::memcpy(frame, g_recvBuffer, PCPOS_FRAME_MAX);
  pcposServeFrame(frame, static_cast<int>(strnlen(frame, PCPOS_FRAME_MAX)));
  // The flag is marked done before the thread is woken, so the thread sees the answer as complete
  // when it resumes.
  g_trans_flag.store(kTransFlagDone);
  cashServerHandOverDone();
  return 1;
}

