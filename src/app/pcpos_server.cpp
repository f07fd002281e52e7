// The cash-register TCP server: a listening socket on the cash link's
// configured address and port, served by its own thread. The thread keeps a
// few connections at once, each with a deadline for its frame, so idle or
// reconnecting clients cannot keep a register that sends its frame waiting.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "MIDlog.h"
#include "cfg_records.h"
#include "dmg_basic.h"
#include "dmg_net.h"
#include "pcpos.h"

int g_srv_sck = -1;
sockaddr_in g_srv_addr{};
pthread_t cash_srv_thread{};
sockaddr_in g_cli_addr{};

namespace {

constexpr uint32_t kFrameDeadlineMs = 5000;  // from the accept to the whole frame
constexpr size_t kPendingMax = 8;             // connections waiting for their frame
constexpr int kPollSliceMs = 50;              // real time between looks at deadlines and a stop
constexpr int kSendTimeoutSec = 5;
constexpr int kListenBacklog = 4;
constexpr uint32_t kAcceptRetryMs = 100;
constexpr int kAddressRetryMs = 1000;          // real time between binds while the address is missing
constexpr uint32_t kAddressReportMs = 60000;  // missing this long, it is reported
constexpr int kTransFlagWaiting = 10;
// The hand-over's wait is woken when the main loop is done or a stop comes;
// it looks at the flag this often besides.
constexpr int kHandOverCheckMs = 1000;

std::atomic<bool> g_serverStop{false};
std::atomic<int> g_serverThreads{0};
// Orders a stop request against the last thread leaving, so a request is
// never left standing with no thread to end.
std::mutex g_serverStopMutex;
std::atomic<bool> g_failureToShow{false};
std::atomic<bool> g_bindPending{false};  // the thread must bind: the address was missing
std::mutex g_handOverMutex;
std::condition_variable g_handOverDone;

// Connections accepted and not yet read; the server thread's own.
struct Pending {
  int sock;
  sockaddr_in peer;
  DmgTimer deadline;
};
std::array<Pending, kPendingMax> g_pending;
size_t g_pendingCount = 0;
int g_pendingOf = -1;  // the listening socket they came from

// The text of an errno value without strerror's buffer shared by all
// threads: GNU strerror_r gives the text, the XSI form fills buf.
[[maybe_unused]] const char* errText(const char* r, const char*) { return r; }
[[maybe_unused]] const char* errText(int r, const char* buf) { return r == 0 ? buf : "Unknown error"; }

void report(const char* what, int err) {
  char buf[128];
  LogWrite(LOG_LEVEL_ERROR, __FILE__, __LINE__, "cash-register server: %s: %s", what,
           errText(strerror_r(err, buf, sizeof buf), buf));
  g_failureToShow.store(true);
}

void dropPending(size_t k) {
  close(g_pending[k].sock);
  g_pending[k] = g_pending[--g_pendingCount];
}

void dropAllPending() {
  while (g_pendingCount > 0) dropPending(0);
}

void dropExpired() {
  for (size_t k = 0; k < g_pendingCount;) {
    if (dmgBasic_GetTimerCount(&g_pending[k].deadline) == 0) {
      dropPending(k);
    } else {
      ++k;
    }
  }
}

// The oldest waiting connection makes room for a new one: a register sends
// its frame as soon as it is connected, so only idle ones grow old.
void addPending(int sock, const sockaddr_in& peer) {
  if (g_pendingCount == kPendingMax) {
    size_t oldest = 0;
    for (size_t k = 1; k < g_pendingCount; ++k)
      if (dmgBasic_GetTimerCount(&g_pending[k].deadline) < dmgBasic_GetTimerCount(&g_pending[oldest].deadline))
        oldest = k;
    dropPending(oldest);
  }
  Pending& p = g_pending[g_pendingCount++];
  p.sock = sock;
  p.peer = peer;
  dmgBasic_Timeropen(&p.deadline, kFrameDeadlineMs);
}

// Accept failures that will not pass: the listening socket is gone or does
// not listen.
bool acceptCannotRecover(int err) {
  return err == EBADF || err == EINVAL || err == ENOTSOCK || err == EOPNOTSUPP || err == EFAULT;
}

// Accept failures for want of descriptors or memory, which pass only once
// something else lets go: worth a pause before the next try.
bool acceptShortOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

// Hands the frame read into g_recvBuffer to the main loop, which answers it
// on g_con_sck, and waits until it is done.
void handOver(const Pending& p) {
  timeval tv{kSendTimeoutSec, 0};
  setsockopt(p.sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  g_cli_addr = p.peer;
  g_con_sck.store(p.sock);
  dmgBasic_Beep(6, 200);
  {
    std::unique_lock<std::mutex> lock(g_handOverMutex);
    g_trans_flag.store(kTransFlagWaiting);
    while (g_trans_flag.load() > 0 && !g_serverStop.load())
      g_handOverDone.wait_for(lock, std::chrono::milliseconds(kHandOverCheckMs));
  }
  g_con_sck.store(-1);
  close(p.sock);
}

int bindAndListen() {
  if (bind(g_srv_sck, reinterpret_cast<const sockaddr*>(&g_srv_addr), sizeof g_srv_addr) != 0) return errno;
  return listen(g_srv_sck, kListenBacklog) == 0 ? 0 : errno;
}

// The configured address may come only once DHCP or the Wi-Fi join has set
// it: bind again until it exists. Reported once when it is still missing
// after a while; false when the socket cannot be bound at all (reported).
bool bindWhenAddressExists() {
  DmgTimer waited;
  dmgBasic_Timeropen(&waited, kAddressReportMs);
  bool reported = false;
  while (!g_serverStop.load()) {
    const int err = bindAndListen();
    if (err == 0) {
      LogWrite(LOG_LEVEL_WARNING, __FILE__, __LINE__, "cash-register server: listening once its address came");
      return true;
    }
    if (err != EADDRNOTAVAIL) {
      report("bind or listen", err);
      return false;
    }
    if (!reported && dmgBasic_GetTimerCount(&waited) == 0) {
      report("address still missing", err);
      reported = true;
    }
    poll(nullptr, 0, kAddressRetryMs);
  }
  return false;
}

}  // namespace

extern "C" int cashServerServeOne(void) {
  std::memset(g_recvBuffer, 0, sizeof g_recvBuffer);
  if (g_pendingOf != g_srv_sck) {
    dropAllPending();
    g_pendingOf = g_srv_sck;
  }
  for (;;) {
    dropExpired();
    if (g_serverStop.load()) return 0;
    std::array<pollfd, kPendingMax + 1> fds{};
    fds[0] = {g_srv_sck, POLLIN, 0};
    for (size_t k = 0; k < g_pendingCount; ++k) fds[k + 1] = {g_pending[k].sock, POLLIN, 0};
    const int ready = poll(fds.data(), static_cast<nfds_t>(g_pendingCount + 1), kPollSliceMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -2;
    }
    if (ready == 0) continue;
    // A frame that came is served before new connections are taken.
    for (size_t k = 0; k < g_pendingCount; ++k) {
      if (fds[k + 1].revents == 0) continue;
      const Pending p = g_pending[k];
      const ssize_t n = recv(p.sock, g_recvBuffer, sizeof g_recvBuffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      g_pending[k] = g_pending[--g_pendingCount];
      if (n > 0 && g_recvBuffer[0] != '\0') {
        handOver(p);
      } else {
        close(p.sock);
      }
      return 0;
    }
    if (fds[0].revents == 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int sock = accept4(g_srv_sck, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (sock < 0) {
      const int err = errno;
      if (acceptCannotRecover(err)) return -2;
      if (acceptShortOfResources(err)) {
        dmgBasic_DelayMs(kAcceptRetryMs);
        return -1;
      }
      continue;  // the client left before it was taken
    }
    addPending(sock, peer);
  }
}

extern "C" void* cash_server_thr(void*) {
  g_serverThreads.fetch_add(1);
  if (!g_bindPending.exchange(false) || bindWhenAddressExists()) {
    while (!g_serverStop.load())
      if (cashServerServeOne() == -2) break;
  } else {
    close(g_srv_sck);
    g_srv_sck = -1;
  }
  dropAllPending();
  // The last thread to leave makes a later start possible again.
  std::lock_guard<std::mutex> lock(g_serverStopMutex);
  if (g_serverThreads.fetch_sub(1) == 1) g_serverStop.store(false);
  return nullptr;
}

// Only a running thread takes the request: one left standing would end the
// next server at once.
extern "C" void cashServerStop(void) {
  {
    std::lock_guard<std::mutex> lock(g_serverStopMutex);
    if (g_serverThreads.load() > 0) g_serverStop.store(true);
  }
  cashServerHandOverDone();
}

extern "C" void cashServerHandOverDone(void) {
  // Taking the lock orders this after a waiter's look at the flag.
  { std::lock_guard<std::mutex> lock(g_handOverMutex); }
  g_handOverDone.notify_all();
}

extern "C" int cashServerRunning(void) { return g_serverThreads.load(); }

extern "C" int cashServerTakeFailure(void) { return g_failureToShow.exchange(false) ? 1 : 0; }

namespace {

// The interface address of the cash link ("192.168.001.050": groups may
// carry leading zeros, read as decimal). 0.0.0.0 or an empty text listens on
// every address; false for anything else that is not a dotted quad.
bool configured_address(const char* text, in_addr* out) {
  out->s_addr = htonl(INADDR_ANY);
  if (!text || !text[0]) return true;
  uint32_t value = 0;
  const char* p = text;
  for (int group = 0; group < 4; group++) {
    if (*p < '0' || *p > '9') return false;
    unsigned octet = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      if (++digits > 3) return false;
      octet = octet * 10 + static_cast<unsigned>(*p - '0');
    }
    if (octet > 255) return false;
    value = value << 8 | octet;
    if (group < 3 && *p++ != '.') return false;
  }
  if (*p) return false;
  out->s_addr = htonl(value);
  return true;
}

int failed(const char* what, int err) {
  report(what, err);
  if (g_srv_sck >= 0) close(g_srv_sck);
  g_srv_sck = -1;
  g_bindPending.store(false);
  return -1;
}

}  // namespace

extern "C" int network_server_setup(void) {
  if (!dmgBasic_IsLanSupported() && !dmgBasic_IsWifiSupported()) return 0;
  // A register reaches the terminal over TCP only in the TCP link modes;
  // in any other mode no port is opened.
  const CashConnConfig& cash = sGVar.cashConn;
  if (cash.byLinkMode != CASH_TCP_LAN && cash.byLinkMode != CASH_TCP_WIFI) return 0;
  g_srv_addr = sockaddr_in{};
  g_srv_addr.sin_family = AF_INET;
  g_srv_addr.sin_port = htons(cash.wPort);
  char ip[sizeof cash.netIf.szIp + 1] = {};
  std::memcpy(ip, cash.netIf.szIp, sizeof cash.netIf.szIp);
  if (cash.wPort == 0) return failed("no port set", EINVAL);
  if (!configured_address(ip, &g_srv_addr.sin_addr)) return failed("address is no dotted quad", EINVAL);
  g_srv_sck = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (g_srv_sck < 0) return failed("socket", errno);
  const int one = 1;
  setsockopt(g_srv_sck, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // An address that does not exist yet is waited for by the thread.
  const int err = bindAndListen();
  if (err != 0 && err != EADDRNOTAVAIL) return failed("bind or listen", err);
  g_bindPending.store(err == EADDRNOTAVAIL);
  const int started = pthread_create(&cash_srv_thread, nullptr, cash_server_thr, nullptr);
  if (started != 0) return failed("thread start", started);
  pthread_detach(cash_srv_thread);
  return 0;
}
