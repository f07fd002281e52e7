// Record layer: socket operations on the session's handle, record
// protection on send, reading and unprotecting one record on receipt.
#include <openssl/crypto.h>

#include <cstring>

#include "tls_internal.h"

extern "C" {

int tls1_socket_send(SslSession* s, const uint8_t* data, int len) {
  const SslNetOps* ops = sw_netops();
  if (!ops || s->sock < 0) return SSL_ERR_DEAD;
  // A short send is continued until the whole record is out.
  int done = 0;
  while (done < len) {
    int n = ops->send(s->sock, data + done, len - done);
    if (n < 0) return n;
    if (n == 0 || n > len - done) return SSL_ERR_SEND;
    done += n;
  }
  return done;
}

int tls1_socket_recv(SslSession* s, uint8_t* buf, int len) {
  const SslNetOps* ops = sw_netops();
  if (!ops || s->sock < 0) return SSL_ERR_DEAD;
  int n = ops->recv(s->sock, buf, len);
  if (n > len) return SSL_ERR_SHORT;  // a host that claims more than asked
  return n;
}

int tls1_close_socket(SslSession* s) {
  const SslNetOps* ops = sw_netops();
  if (ops && s->sock >= 0) ops->close(s->sock);
  s->sock = -1;
  return 0;
}

}  // extern "C"

namespace {
uint8_t g_txbuf[kSendBufSize];

void seq_inc(uint8_t* seq) {
  for (int i = 7; i >= 0; --i)
    if (++seq[i] != 0) break;
}

// Constant-time helpers: all-ones when the condition holds, else zero.
inline unsigned ct_lt(unsigned a, unsigned b) { return 0u - ((a - b) >> (sizeof(unsigned) * 8 - 1)); }
inline unsigned ct_le(unsigned a, unsigned b) { return ~ct_lt(b, a); }
inline unsigned ct_eq(unsigned a, unsigned b) {
  unsigned x = a ^ b;
  return 0u - (((x | (0u - x)) >> (sizeof(unsigned) * 8 - 1)) ^ 1u);
}
}  // namespace

uint8_t* sw_txbuf() { return g_txbuf; }

// Adds MAC and padding to the record in `rec` (header + body) and encrypts
// it; returns the new record length.
int sw_protect_record(SslSession* s, uint8_t* rec, int room) {
  int len = int(get16(rec + 3));
  if (!(s->flags & FLAG_WRITE_PROTECTED)) return kRecordHeader + len;
  int m = EVP_MD_get_size(s->write_md);
  int bs = EVP_CIPHER_CTX_get_block_size(s->write_ctx);
  SW_CHECK(kRecordHeader + len + m + (bs > 1 ? bs : 0) <= room, SSL_ERR_NO_RESOURCE);
  uint8_t* body = rec + kRecordHeader;
  if (s->method->record_mac(s, 1, rec[0], body, len, body + len) != m) return -1;
  int total = len + m;
  if (bs > 1) {
    int n = bs - total % bs;
    std::memset(body + total, n - 1, size_t(n));
    total += n;
  }
  int outl = 0;
  if (!EVP_EncryptUpdate(s->write_ctx, body, &outl, body, total) || outl != total) return -1;
  seq_inc(s->write_seq);
  put16(rec + 3, unsigned(total));
  return kRecordHeader + total;
}

// Sends one record of the given type: handshake bodies go into the running
// digests, the record is protected when the write side is on and is sent whole.
int sw_send_record(SslSession* s, uint8_t type, const uint8_t* body, int len) {
  SW_CHECK(len >= 0 && kRecordHeader + len <= kSendBufSize, SSL_ERR_NO_RESOURCE);
  uint8_t* rec = g_txbuf;
  if (body != rec + kRecordHeader) std::memmove(rec + kRecordHeader, body, size_t(len));
  rec[0] = type;
  rec[1] = s->method->major;
  rec[2] = s->method->minor;
  put16(rec + 3, unsigned(len));
  if (type == CT_HANDSHAKE) sw_handshake_update(s, rec + kRecordHeader, size_t(len));
  int n = sw_protect_record(s, rec, kSendBufSize);
  if (n < 0) return n;
  int sent = tls1_socket_send(s, rec, n);
  return sent < 0 ? sent : 0;
}

namespace {
// Decrypts and checks one received body in place. MAC and padding are both
// evaluated whatever the outcome, without branches on secret data.
int unprotect(SslSession* s, uint8_t type, uint8_t* body, int len) {
  int m = EVP_MD_get_size(s->read_md);
  int bs = EVP_CIPHER_CTX_get_block_size(s->read_ctx);
  if (len < m) return SSL_ERR_SHORT;
  if (bs > 1 && (len % bs != 0 || len < m + 1)) {
    // Not a whole number of blocks, or no room for the padding length.
    seq_inc(s->read_seq);
    std::printf("Fail in hash mac!!!!");
    return SSL_ERR_MAC;
  }
  int outl = 0;
  if (len > 0 && (!EVP_DecryptUpdate(s->read_ctx, body, &outl, body, len) || outl != len))
    return SSL_ERR_PADDING;
  unsigned good = ~0u;
  unsigned pad = 0;
  if (bs > 1) {
    unsigned p = body[len - 1];
    good &= ct_le(p + 1 + unsigned(m), unsigned(len));
    if (s->method->minor >= 1) {
      unsigned span = len > 256 ? 256 : unsigned(len);
      for (unsigned i = 0; i < span; ++i) {
        unsigned in_pad = ct_lt(i, p + 1);
        good &= ~(in_pad & ~ct_eq(body[unsigned(len) - 1 - i], p));
      }
    }
    pad = (p + 1) & good;
  }
  unsigned data_len = unsigned(len - m) - pad;
  // Copy the received MAC out of a position that depends on the padding.
  uint8_t recv_mac[EVP_MAX_MD_SIZE] = {0};
  unsigned last = unsigned(len - m);
  unsigned first = last > 256 ? last - 256 : 0;
  for (unsigned j = first; j <= last; ++j) {
    unsigned mask = ct_eq(j, data_len);
    for (int k = 0; k < m && j + unsigned(k) < unsigned(len); ++k) recv_mac[k] |= body[j + k] & uint8_t(mask);
  }
  uint8_t mac[EVP_MAX_MD_SIZE];
  int ml = s->method->record_mac(s, 0, type, body, int(data_len), mac);
  if (bs > 1) {
    // Hash as many bytes again as the padding took, so the work does not
    // depend on the padding length.
    uint8_t dummy[EVP_MAX_MD_SIZE];
    const uint8_t* parts[] = {body};
    const size_t lens[] = {size_t(pad) + 1};
    sw_digest(s->read_md, parts, lens, 1, dummy);
  }
  unsigned mac_ok = ct_eq(unsigned(ml == m && CRYPTO_memcmp(mac, recv_mac, size_t(m)) == 0), 1u);
  seq_inc(s->read_seq);
  s->rec_data_len = int(data_len);
  s->rec_pad_len = int(pad);
  s->rec_mac_len = m;
  if (!good) return SSL_ERR_PADDING;
  if (!mac_ok) {
    std::printf("Fail in hash mac!!!!");
    return SSL_ERR_MAC;
  }
  return 0;
}
}  // namespace

namespace {
// What a receive that got no bytes means: the peer's close between records
// is the end of the stream, inside a record it is a cut-off record that
// ends the session.
int recv_ended(SslSession* s, int n) {
  if (n == 0 && s->rbuf_len > 0) {
    s->dead = 1;
    return SSL_ERR_SHORT;
  }
  return n;
}
}  // namespace

extern "C" {

// Reads one whole record into the receive buffer and unprotects it.
// Returns 1 with the record's plain data in `view`, 0 when the peer closed,
// or a negative code.
int tls1_recv(SslSession* s, BUF_PTR_T* view) {
  s->rec_present = 0;
  s->rbuf_len = 0;
  while (s->rbuf_len < unsigned(kRecordHeader)) {
    int n = tls1_socket_recv(s, s->rbuf + s->rbuf_len, kRecordHeader - int(s->rbuf_len));
    if (n <= 0) return recv_ended(s, n);
    s->rbuf_len += unsigned(n);
  }
  int body_len = int(get16(s->rbuf + 3));
  if (body_len > kMaxRecordBody) {
    // The body stays unread, so the stream can no longer be followed.
    s->dead = 1;
    return SSL_ERR_SHORT;
  }
  while (s->rbuf_len < unsigned(kRecordHeader + body_len)) {
    int n = tls1_socket_recv(s, s->rbuf + s->rbuf_len,
                             kRecordHeader + body_len - int(s->rbuf_len));
    if (n <= 0) return recv_ended(s, n);
    s->rbuf_len += unsigned(n);
  }
  if (s->rbuf[1] != 3) {
    // Not a record of this protocol: the stream cannot be followed.
    s->dead = 1;
    return SSL_ERR_VERSION;
  }
  uint8_t type = s->rbuf[0];
  uint8_t* body = s->rbuf + kRecordHeader;
  s->rec_data_len = body_len;
  s->rec_pad_len = 0;
  s->rec_mac_len = 0;
  if (s->flags & FLAG_READ_PROTECTED) {
    int r = unprotect(s, type, body, body_len);
    if (r != 0) {
      s->dead = 1;
      return r;
    }
  }
  if (type == CT_HANDSHAKE) sw_handshake_update(s, body, size_t(s->rec_data_len));
  s->rec_present = 1;
  s->rec_type = type;
  s->rec_read_off = 0;
  if (view) {
    view->ptr = body;
    view->len = s->rec_data_len;
  }
  return 1;
}

int tls1_drop(SslSession* s, BUF_PTR_T* view) {
  if (s->rec_present)
    std::printf("Drop Packet record_size=%ld, md_size=%ld, pad_size=%ld\n", long(s->rec_data_len),
                long(s->rec_mac_len), long(s->rec_pad_len));
  s->rec_present = 0;
  s->rbuf_len = 0;
  s->rec_read_off = 0;
  if (view) {
    view->ptr = nullptr;
    view->len = 0;
  }
  return 0;
}

}  // extern "C"
