// The exported session API: operation tables, session slots, certificate
// sets, connect/send/receive/close and the system-service wrappers.
#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <cstring>

#include "secwire_core.h"
#include "tls_internal.h"

int sw_send_alert(SslSession* s, uint8_t level, uint8_t desc);
uint8_t* sw_txbuf();

namespace {
// Each session lives in one of these three slots, and the slot's index is the handle that every
// exported call takes.
constexpr int kSlots = 3;
const SslNetOps* g_netops = nullptr;
const SslSysOps* g_sysops = nullptr;
// A null entry marks a free slot. SslCreate fills the first free one and SslClose empties it.
SslSession* g_slots[kSlots];
// The pool hands out session blocks from g_session_buf. It is set up on the first SslCreate, and
// g_session_pool_ready keeps it from being set up twice.
MemPool g_session_pool;
bool g_session_pool_ready = false;
alignas(16) uint8_t g_session_buf[MEM_POOL_BUF_SIZE(sizeof(SslSession), kSlots)];
// This is the next candidate when SslConnect picks a local port itself. It stays between 2048 and
// 4096.
uint16_t g_port_counter = 2048;

// Returns null both for an index out of range and for a free slot, so every caller checks one
// condition.
SslSession* slot(int index) {
  if (index < 0 || index >= kSlots) return nullptr;
  return g_slots[index];
}

// Only the session's references are cleared. The caller's certificate, CRL and key bytes are left
// untouched.
void release_certs(SslSession* s) {
  s->ca = nullptr;
  s->ca_count = 0;
  s->chain = nullptr;
  s->chain_count = 0;
  s->crl.ptr = nullptr;
  s->crl.len = 0;
}

// Compares against the local port of every live session, including sessions that never connected,
// whose port is still 0.
bool port_taken(uint16_t port) {
  for (SslSession* s : g_slots)
    if (s && s->local_port == port) return true;
  return false;
}
}  // namespace

const SslNetOps* sw_netops() { return g_netops; }
const SslSysOps* sw_sysops() { return g_sysops; }

// Fills buf with len secret bytes. It returns 0 on success or for a length of zero or less, and -1
// when the operating system generator fails.
int sw_secret_random(uint8_t* buf, int len) {
  if (len <= 0) return 0;
  if (sw_os_random(buf, size_t(len)) != 0) return -1;
  // The host's generator, when it has one, is mixed in; it never replaces
  // the operating system's.
  if (g_sysops && g_sysops->random) {
    uint8_t host[64];
    // Works in chunks of 64 bytes. For example, len 100 takes a chunk of 64 and then one of 36.
    for (int off = 0; off < len; off += int(sizeof host)) {
      int n = len - off < int(sizeof host) ? len - off : int(sizeof host);
      g_sysops->random(host, n);
      for (int i = 0; i < n; ++i) buf[off + i] ^= host[i];
    }
    // The host bytes are wiped so they do not stay on the stack.
    OPENSSL_cleanse(host, sizeof host);
  }
  return 0;
}

extern "C" {

// Copies 12 characters and their terminator, so out must hold 13 bytes.
char* SslGetVer(char* out) {
  if (out) std::memcpy(out, "002-110420-R", 13);
  return out;
}

SslNetOps* SslSetNetOps(SslNetOps* ops) {
  // The table is taken only when all four callbacks are set. The argument is returned either way,
  // so the return value does not tell whether it was installed.
  if (ops && ops->connect && ops->send && ops->recv && ops->close) g_netops = ops;
  return ops;
}

SslSysOps* SslSetSysOps(SslSysOps* ops) {
  g_sysops = ops;
  return ops;
}

int ssl_init_bn_ctx(void);
int ssl_init_bn_exp(void);
int ssl_init_bn_gf2m(void);

// Each setup step has its own error code: -1, -2 or -3, in call order. The calls stop at the first
// failure.
int init_ssl_lib(void) {
  if (!ssl_init_bn_ctx()) return -1;
  if (!ssl_init_bn_exp()) return -2;
  if (!ssl_init_bn_gf2m()) return -3;
  sw_crypto();
  return 0;
}

// Returns the new session's slot index, or a negative SSL_ERR code.
int SslCreate(void) {
  // The library's version must equal the one the monitor reports before any session is made.
  int v = ssl_ver();
  if (v != kLibVersion) {
    std::printf("LibVer: App %d, Monitor %d\n", kLibVersion, v);
    return SSL_ERR_LIBVER;
  }
  if (!g_netops) return SSL_ERR_NO_NETOPS;
  int index = -1;
  for (int i = 0; i < kSlots; ++i)
    if (!g_slots[i]) {
      index = i;
      break;
    }
  if (index < 0) return SSL_ERR_NO_RESOURCE;
  if (!g_session_pool_ready) {
    if (mem_pool_init(&g_session_pool, int(sizeof(SslSession)), kSlots, g_session_buf,
                      int(sizeof g_session_buf), "ssl_ctx") != 0)
      return SSL_ERR_NO_RESOURCE;
    g_session_pool_ready = true;
  }
  auto* s = static_cast<SslSession*>(mem_malloc(&g_session_pool));
  if (!s) return SSL_ERR_NO_RESOURCE;
  // The block is zeroed so that every counter, flag and pointer starts empty.
  std::memset(s, 0, sizeof *s);
  // A socket of -1 is what SslConnect, SslSend, SslRecv and SslClose read as "no connection yet".
  s->sock = -1;
  s->state = SSL_STATE_INIT;
  s->method = &kTls1Method;
  // The session offers version 3.1 until the ServerHello picks one.
  s->ver_major = 3;
  s->ver_minor = 1;
  s->rbuf_cap = kRecvBufSize;
  g_slots[index] = s;
  return index;
}

// Stores views (pointer and length) of the caller's buffers, not copies. The buffers must stay
// valid until SslConnect returns, because it drops the views afterwards.
int SslCertsSet(int index, BUF_PTR_T* ca, int ca_count, BUF_PTR_T* crl, BUF_PTR_T* chain,
                int chain_count, BUF_PTR_T* privkey) {
  SslSession* s = slot(index);
  if (!s) return SSL_ERR_INDEX;
  // A negative count means an empty list, also for the size check.
  if (ca_count < 0 || !ca) ca_count = 0;
  if (chain_count < 0 || !chain) chain_count = 0;
  // The CA and chain views share one array of kMaxCertViews entries. For example, 2 CAs and 3
  // chain certificates take entries 0–1 and 2–4.
  if (ca_count + chain_count > kMaxCertViews) return SSL_ERR_TOO_MANY_CERTS;
  for (int i = 0; i < ca_count; ++i) s->cert_views[i] = ca[i];
  for (int i = 0; i < chain_count; ++i) s->cert_views[ca_count + i] = chain[i];
  s->ca = ca_count ? s->cert_views : nullptr;
  s->ca_count = ca_count;
  s->chain = chain_count ? s->cert_views + ca_count : nullptr;
  s->chain_count = chain_count;
  // A null crl or privkey keeps whatever value the session held before.
  if (crl) s->crl = *crl;
  if (privkey) s->privkey = *privkey;
  return 0;
}

int SslCertsRelease(int index) {
  SslSession* s = slot(index);
  if (!s) return SSL_ERR_INDEX;
  release_certs(s);
  return 0;
}

// Returns the handshake's result: 0 once the session reaches SSL_STATE_FINISHED, otherwise a
// negative code.
int SslConnect(int index, const char* host, int port, int local_port) {
  SslSession* s = slot(index);
  if (!s) return SSL_ERR_INDEX;
  // A handshake that ran, even one that failed before leaving the first
  // state, leaves a socket: such a session can only be closed.
  if (s->state != SSL_STATE_INIT || s->sock >= 0) return SSL_ERR_STATE;
  if (!host) return SSL_ERR_NULL;
  // A port of 0 means the default port 443.
  if (port == 0) port = 443;
  std::printf("Start Connect Server %s:%d\n", host, port);
  // The search steps by 20 and wraps to 2048 past 4096, trying at most 50 candidates. For example,
  // if 2048 is taken, 2068 is tried next.
  if (local_port == 0) {
    uint16_t cand = g_port_counter;
    bool found = false;
    for (int tries = 0; tries < 50; ++tries) {
      if (!port_taken(cand)) {
        found = true;
        break;
      }
      cand = uint16_t(cand + 20);
      if (cand > 4096) cand = 2048;
    }
    // The counter keeps the point where the search stopped, even when no port was found.
    g_port_counter = cand;
    if (!found) return SSL_ERR_NO_RESOURCE;
    local_port = cand;
    // On success the next automatic search starts one port above the port just taken.
    g_port_counter = uint16_t(cand + 1);
  }
  SwCrypto* c = sw_crypto();
  if (!c) return SSL_ERR_NO_RESOURCE;
  int h = g_netops->connect(host, port, local_port, 0);
  if (h < 0) return h;
  s->sock = h;
  in_addr a{};
  // Only a dotted IPv4 literal gives an address, stored in host byte order. A host name leaves 0.
  s->remote_addr = inet_pton(AF_INET, host, &a) == 1 ? ntohl(a.s_addr) : 0;
  s->remote_port = uint16_t(port);
  s->local_port = uint16_t(local_port);
  std::snprintf(s->host, sizeof s->host, "%s", host);
  s->md5 = c->md5;
  s->sha1 = c->sha1;
  // These two running digests take in the handshake messages for the Finished and
  // CertificateVerify computations.
  s->hs_md5 = EVP_MD_CTX_new();
  s->hs_sha1 = EVP_MD_CTX_new();
  s->state = SSL_STATE_INIT;
  s->flags = 0;
  int r;
  if (!s->hs_md5 || !s->hs_sha1 || !EVP_DigestInit_ex(s->hs_md5, c->md5, nullptr) ||
      !EVP_DigestInit_ex(s->hs_sha1, c->sha1, nullptr))
    r = SSL_ERR_NO_RESOURCE;
  else
    r = sw_handshake(s);
  // The certificate views are dropped whether the handshake succeeded or failed, so they must be
  // set again before any later use.
  release_certs(s);
  return r;
}

// Returns len on success. A len of 0 sends an empty application-data record.
int SslSend(int index, const void* data, int len) {
  SslSession* s = slot(index);
  if (!s) return SSL_ERR_INDEX;
  // Every bad argument, including a null buffer with a nonzero length, returns
  // SSL_ERR_NO_RESOURCE.
  if (len < 0 || len > kMaxAppData || (!data && len > 0)) return SSL_ERR_NO_RESOURCE;
  if (s->state != SSL_STATE_FINISHED) return SSL_ERR_NOT_CONNECTED;
  if (s->dead || s->sock < 0 || s->peer_closed) return SSL_ERR_DEAD;
  uint8_t* tx = sw_txbuf();
  // The data goes after the room for a record header, so the record layer can build the record in
  // place.
  if (len > 0) std::memcpy(tx + kRecordHeader, data, size_t(len));
  int r = sw_send_record(s, CT_APPDATA, tx + kRecordHeader, len);
  return r < 0 ? r : len;
}

// Returns the number of bytes copied, 0 at the peer's close_notify, or a negative code. Part of a
// record can be left over and is returned by later calls.
int SslRecv(int index, void* buf, int size) {
  SslSession* s = slot(index);
  if (!s) return SSL_ERR_INDEX;
  if (s->state != SSL_STATE_FINISHED) return SSL_ERR_NOT_CONNECTED;
  if (s->dead || s->sock < 0) return SSL_ERR_DEAD;
  // After the peer's close_notify nothing more can come: the socket is not
  // read again (the peer may keep it open, waiting for ours).
  if (s->peer_closed) return 0;
  if (!buf || size <= 0) return SSL_ERR_NO_RESOURCE;
  // Records that give the caller nothing (empty ones, warnings) are bounded,
  // so a peer sending them without end cannot hold the call.
  for (int idle = 0;; ++idle) {
    if (idle > kMaxEmptyRecords) {
      s->dead = 1;
      return SSL_ERR_UNEXPECTED;
    }
    // A record read to its end is dropped before the next one is fetched.
    if (s->rec_present && s->rec_read_off >= s->rec_data_len) tls1_drop(s, nullptr);
    if (!s->rec_present) {
      int r = tls1_recv(s, nullptr);
      if (r < 0) {
        std::printf("Fail to recv!!!");
        return r;
      }
      if (r == 0) {
        // Closed without close_notify: whoever cut the connection may have
        // cut the data short, so this is not the clean end of the stream.
        std::printf("Fail to recv!!!");
        s->dead = 1;
        return SSL_ERR_PEER_CLOSED;
      }
    }
    // The record's payload starts after its header in the receive buffer. rec_read_off counts the
    // bytes of it already handed out.
    uint8_t* data = s->rbuf + kRecordHeader;
    switch (s->rec_type) {
      case CT_ALERT: {
        // Any alert record shorter than 2 bytes kills the session.
        if (s->rec_data_len < 2) {
          s->dead = 1;
          return SSL_ERR_SHORT;
        }
        BUF_PTR_T v{data + s->rec_read_off, s->rec_data_len - s->rec_read_off};
        tls1_process_alert(s, &v);
        // The rest of the alert record is treated as read.
        s->rec_read_off = s->rec_data_len;
        if (s->alert_recv_level == 2) {
          s->dead = 1;
          return SSL_ERR_DEAD;
        }
        // close_notify: nothing more can follow, the peer has closed, and
        // nothing more may be sent to it.
        if (s->alert_recv_desc == 0) {
          s->peer_closed = 1;
          return 0;
        }
        // A warning other than close_notify gives the caller nothing, so the loop reads on and
        // counts it as idle.
        break;
      }
      case CT_HANDSHAKE:
        // Renegotiation is not supported: refuse it and end the session.
        sw_send_alert(s, 2, 10);
        s->dead = 1;
        return SSL_ERR_DEAD;
      case CT_APPDATA: {
        int left = s->rec_data_len - s->rec_read_off;
        // The copy is capped at the caller's size. For example, a record of 1000 bytes read with a
        // size of 400 gives 400, 400 and then 200 over three calls.
        int n = left < size ? left : size;
        if (n > 0) {
          std::memcpy(buf, data + s->rec_read_off, size_t(n));
          s->rec_read_off += n;
          return n;
        }
        // An empty application record also counts as idle.
        break;
      }
      default:
        s->dead = 1;
        return SSL_ERR_CONTENT_TYPE;
    }
  }
}

// The slot is freed before anything is sent, so the index is invalid from this point on, even
// while the alert is still going out.
int SslClose(int index) {
  SslSession* s = slot(index);
  if (!s) return SSL_ERR_INDEX;
  g_slots[index] = nullptr;
  if (s->sock >= 0) {
    // A warning close_notify is sent whenever a socket was opened. Its result is not checked.
    sw_send_alert(s, 1, 0);
    if (g_netops) g_netops->close(s->sock);
  }
  sw_free_ciphers(s);
  // The whole session, keys included, is wiped before the block goes back to the pool.
  OPENSSL_cleanse(s, sizeof *s);
  mem_free(&g_session_pool, s);
  return 0;
}

// Decodes base64 text with OpenSSL's encoder context. Returns the number of decoded bytes, or -1.
int SslDecodePem(const char* text, int text_len, unsigned char* out, int out_size) {
  // Decoded data is never longer than its text, so an out of text_len bytes is enough.
  if (!text || !out || text_len < 0 || out_size < text_len) return -1;
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  if (!ctx) return -1;
  int n = 0, tail = 0;
  EVP_DecodeInit(ctx);
  int r = EVP_DecodeUpdate(ctx, out, &n, reinterpret_cast<const unsigned char*>(text), text_len);
  // The bytes flushed by the final step are appended. Any failure gives -1 for the whole call.
  if (r >= 0 && EVP_DecodeFinal(ctx, out + n, &tail) == 1) n += tail;
  else n = -1;
  EVP_ENCODE_CTX_free(ctx);
  return n;
}

// ---- System services ----------------------------------------------------

int DayOfMonth(int month, int year) {
  // Returns 0 for a month outside 1 to 12.
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      // Leap years follow the Gregorian rule: a year divisible by 100 but not by 400 gets 28 days.
      return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default:
      return 0;
  }
}

void TimeZoneToUTC(SslTime* t) {
  if (!t) return;
  int zh = t->zone_hour;
  int zm = t->zone_minute < 0 ? -t->zone_minute : t->zone_minute;
  if (zh <= 0) zm = -zm;  // the minutes follow the hours' sign; no hours count as negative
  // The zone is added to the local fields. For example, zone hours of -2 with 30 minutes become
  // -30 minutes, so a minute of 10 turns into 40 with one hour borrowed.
  int minute = t->minute + zm;
  int hour = t->hour + zh;
  int day = t->day, month = t->month, year = t->year;
  // Each field carries at most once, so the fields and the zone must lie within their normal
  // ranges.
  if (minute < 0) {
    minute += 60;
    --hour;
  } else if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  if (hour < 0) {
    hour += 24;
    --day;
  } else if (hour >= 24) {
    hour -= 24;
    ++day;
  }
  // Stepping back a day lands on the last day of the previous month, and January steps back to
  // December of the year before.
  if (day < 1) {
    --month;
    if (month < 1) {
      month = 12;
      --year;
    }
    day = DayOfMonth(month, year);
  } else if (day > DayOfMonth(month, year)) {
    day = 1;
    ++month;
    if (month > 12) {
      month = 1;
      ++year;
    }
  }
  t->year = int16_t(year);
  t->month = int16_t(month);
  t->day = int16_t(day);
  t->hour = int16_t(hour);
  t->minute = int16_t(minute);
  // The zone is cleared, so converting the same value a second time changes nothing.
  t->zone_hour = 0;
  t->zone_minute = 0;
}

// Returns -1 when there is no host clock or the host read fails. Otherwise the time is returned
// with zone 0.
int ReadSysTime(SslTime* t, int arg) {
  if (!t || !g_sysops || !g_sysops->readTime) return -1;
  if (g_sysops->readTime(t, arg) < 0) return -1;
  TimeZoneToUTC(t);
  return 0;
}

uint32_t MyTime(uint32_t* out) {
  // When the host gives no seconds callback, the same fixed value is returned on every call.
  uint32_t v = (g_sysops && g_sysops->seconds) ? g_sysops->seconds(out) : 1266040557u;
  if (out) *out = v;
  return v;
}

int Random(unsigned char* buf, int len) {
  if (!buf || len <= 0) return 0;
  // Here the host generator, when present, replaces the operating system's instead of being mixed
  // in as in sw_secret_random.
  if (g_sysops && g_sysops->random) {
    g_sysops->random(buf, len);
    return 0;
  }
  return sw_os_random(buf, size_t(len)) == 0 ? 0 : -1;
}

// Returns the host's answer for the given reason, or 1 when there is no host.
int ServCertAck(int reason) {
  // Without a host decision a failed check refuses the certificate.
  if (!g_sysops || !g_sysops->certAck) return 1;
  return g_sysops->certAck(reason);
}

}  // extern "C"
