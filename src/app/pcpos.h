/* The cash-register link: JSON frames closed by their CRC-32 in 8 hex
 * digits, read from the serial port by the main loop or from a TCP
 * connection by the server thread, and the card transaction a request
 * starts. */
#ifndef POSVANE_PCPOS_H
#define POSVANE_PCPOS_H

#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
extern "C" {
#endif

#define PCPOS_FRAME_MAX 1024      /* one read from the link */
#define PCPOS_RESPONSE_MAX 2024   /* a response frame with its CRC digits */
#define PCPOS_CRC_DIGITS 8

#define PCPOS_CODE_PURCHASE 127
#define PCPOS_CODE_BALANCE 128

typedef struct {
  int32_t iRequestCode;          /* "RequestCode" */
  char szSessionId[200];         /* "sessionID", echoed */
  char szPackageName[200];       /* "packageName", echoed */
  char szAmount[13];             /* "amount": 1 to 12 digits, rials */
  uint8_t byPrintCustomerReceipt;/* 1 when "printCustomerReceipt" is exactly true */
  int32_t iReturnTimeout;        /* ms to wait for the card; 0 means 20,000 */
} PcposRequest;

typedef struct {
  int32_t iRequestCode;
  char szSessionId[200];
  char szPackageName[200];
  char szAmount[13];
  char szResponseCode[4];
  char szMaskPan[50];
  char szRrn[13];
  char szTrace[7];
  char szDate[10];               /* YYYYMMDD */
  char szTime[10];               /* HHMM */
  char szTerminalId[9];
  char szMerchantId[16];
  char szSerial[33];
} PcposResponse;

/* ---- frames ---------------------------------------------------------------- */
/* CRC-32 (zlib's) of `data`, most significant byte first. */
void CalcCRC(const uint8_t* data, uint16_t length, uint8_t out[4]);
/* The CRC of `data` as 8 upper-case hex digits and a NUL into `out`. */
void pcposCrcDigits(const char* data, int length, char* out);
/* Trims blanks from both ends of `frame` in place (the text then ends at the
 * new length) and checks that its last 8 characters, upper or lower case,
 * are the CRC of what stands before them: 1, else -1 (also for a frame of
 * fewer than 9 characters). */
int checkCrc(char* frame, int length);
/* Copies the value of the first `key` (the quoted name and its colon) into
 * `out` of `outSize` bytes: a quoted value up to its closing quote, a bare
 * one up to the next comma or the end. 0 when copied or when the key is
 * absent (then `out` is left alone), -1 when the value does not fit. */
int JSONParser(const char* text, const char* key, char* out, int outSize, int quoted);
/* Results of parseRequest. */
enum { PCPOS_PARSE_OK = 0, PCPOS_PARSE_MALFORMED = -1, PCPOS_PARSE_BAD_AMOUNT = -2 };
/* Fills `request` (zeroed first) from a frame: one JSON object, white space
 * only between its tokens, followed by the 8 CRC digits and nothing else.
 * "RequestCode" and "returnTimeout" are integers in the int range,
 * "sessionID", "packageName" and "amount" strings that fit their fields
 * (escapes decoded, no control characters), "printCustomerReceipt" true or
 * false; other members are read and dropped; no key may come twice and
 * "RequestCode" must be there. PCPOS_PARSE_MALFORMED for anything else.
 * PCPOS_PARSE_BAD_AMOUNT when the amount is not a string, or a purchase's is
 * missing or not 1 to 12 digits above zero, or a balance inquiry's holds
 * anything but digits. */
int parseRequest(const char* frame, PcposRequest* request);
/* 1 when the amount text is 1 to 12 decimal digits above zero. */
int pcposAmountValid(const char* amount);
/* What a frame asks for, read from its first item only: "Ready" or "Last"
 * (as a bare word, a string or a key), else a request. */
enum { PCPOS_CMD_NONE = 0, PCPOS_CMD_READY = 1, PCPOS_CMD_LAST = 2, PCPOS_CMD_REQUEST = 3 };
int pcposFrameCommand(const char* frame);
/* Writes the response frame (JSON with escaped values, then its 8 CRC
 * digits) into `out` of `outSize` bytes: its length, or -1 when it does not
 * fit (then `out` holds an empty text). */
int generateResponse(char* out, int outSize, PcposResponse response);

/* ---- commands ---------------------------------------------------------------- */
/* Checks the CRC; when right sends "{Ok}" and its CRC and gives 1, else sends
 * the error response and gives 0. */
int ReadyCommand(char* frame, int length);
/* Answers "Last" from the newest cash-register record of the transaction log
 * that was approved. */
void LastCommand(char* frame, int length);
/* 1 with the record, -1 when there is none or the log cannot be read. */
int getLastpcposTransactionInfo(void* trnLogRecord);
/* -1 when there is no record (the live fields are filled all the same). */
int fillpcposLastSuccessResponse(PcposResponse* response);
/* Answers one frame that was read from the link (a request other than Ready):
 * Last, or a checked and parsed request that runs its transaction. Every
 * answer goes out through dmgNet_CashSendData. */
void pcposServeFrame(char* frame, int length);
/* The serial turn of the main loop in link mode 0: 1 when a frame was handled
 * (the idle page must be redrawn), 0 otherwise. */
int SerialCashProcess(void);
/* The main loop's turn in link modes 2 and 3: when the server thread handed
 * a request over, answers it on its connection and releases the thread. 1
 * when a request was handled. */
int TcpCashProcess(void);

/* ---- TCP server ------------------------------------------------------------- */
/* Serves the listening socket g_srv_sck until one connection is done: up to
 * 8 connections wait at once (the oldest makes room for a new one), each
 * dropped when its frame has not come 5 s after the accept; the first that
 * sends is read once (at most 1,024 bytes), handed to the main loop through
 * g_trans_flag and closed. 0 when a connection was served or ended (or a
 * stop was asked for), -1 accept failed (after a pause when descriptors or
 * memory ran out), -2 the socket cannot accept at all. */
int cashServerServeOne(void);
/* The server thread: serves connections until cashServerStop, or until the
 * listening socket cannot accept any more. */
void* cash_server_thr(void* unused);
/* Makes the server thread end after the connection it is serving (or the
 * next one it accepts); a later start runs again once it has ended. */
void cashServerStop(void);
/* Wakes the server thread where it waits for the main loop to answer the
 * request it handed over: the answer is sent, or a stop was asked for. */
void cashServerHandOverDone(void);
/* Number of server threads running. */
int cashServerRunning(void);
/* 1 once after the server failed to start or to bind (the failure is
 * logged): the main loop's TCP turn shows it to the merchant. */
int cashServerTakeFailure(void);
/* Starts the server in the TCP link modes (2 and 3) on a terminal with
 * Ethernet or Wi-Fi: listens on the cash link's interface address (every
 * address when none is set) and port, and starts cash_server_thr. An address
 * that does not exist yet (DHCP or the Wi-Fi join still to come) is bound by
 * the thread once it exists. 0 when no server is wanted or it started, -1
 * when the port, address, socket, bind, listen or thread failed: the
 * failure is logged and shown by the next TCP turn, the socket is closed and
 * no thread runs. */
int network_server_setup(void);

/* ---- transactions ------------------------------------------------------------- */
void fillpcposResponse(PcposRequest request, PcposResponse* response);
/* The error response of a frame that could not be taken: code and message. */
void pcposSendError(const char* code, int32_t msgId);
int pcposTransactionProccess(PcposRequest request, PcposResponse* response);

extern char g_recvBuffer[PCPOS_FRAME_MAX];
/* The server's listening socket, the address it is bound to, its thread, and
 * the address of the register whose frame was last handed over. */
extern int g_srv_sck;
extern struct sockaddr_in g_srv_addr;
extern pthread_t cash_srv_thread;
extern struct sockaddr_in g_cli_addr;

#ifdef __cplusplus
}
/* 10 while a request read by the server thread waits for the main loop; the
 * main loop writes -10 once it has answered it. */
extern std::atomic<int> g_trans_flag;
#endif
#endif
