// The client handshake: message builders, message checks and the state
// engine run by SslConnect.
#include <openssl/crypto.h>

#include <array>
#include <cstring>

#include "tls_internal.h"

uint8_t* sw_txbuf();

namespace {
constexpr std::array<const char*, 15> kStateNames = {
    "SSL_STATE_INIT",
    "SSL_STATE_CLIENT_HELLO",
    "SSL_STATE_SERVER_HELLO",
    "SSL_STATE_SERVER_CER",
    "SSL_STATE_SERVER_KEYEX",
    "SSL_STATE_SERVER_CERTREQ",
    "SSL_STATE_SERVER_HELLO_DONE",
    "SSL_STATE_CLIENT_CERT",
    "SSL_STATE_CLIENT_KEY_EXCHANGE",
    "SL_STATE_CLIENT_CERT_VERIFY",
    "SSL_STATE_CLIENT_CHANGE_CIPHER",
    "SSL_STATE_CLIENT_FINISHED",
    "SSL_STATE_SERVER_CHANGE_CIPHER",
    "SSL_STATE_SERVER_FINISHED",
    "SSL_STATE_FINISHED",
};

// Out-of-range states map to a fixed name, so log lines never index past the table.
const char* state_name(int st) {
  return st >= 0 && st < int(kStateNames.size()) ? kStateNames[size_t(st)] : "SSL_STATE_UNKNOWN";
}

// Four suites are offered, which is why the ClientHello writes a suite list length of 8 bytes.
constexpr uint16_t kOfferedSuites[4] = {0x000A, 0x002F, 0x0035, 0x0005};

// Writes a record header for a body of `len` bytes.
void record_header(SslSession* s, uint8_t* out, uint8_t type, int len) {
  out[0] = type;
  out[1] = s->method->major;
  out[2] = s->method->minor;
  put16(out + 3, unsigned(len));
}
}  // namespace

extern "C" {

// Builds the record in out and returns its total length. For example, with no session id the body
// is 51 bytes and its handshake length is 47.
int tls1_create_clientHello(SslSession* s, uint8_t* out, int size) {
  SW_CHECK(s && out && size >= 512, SSL_ERR_NO_RESOURCE);
  uint8_t* m = out + kRecordHeader;
  int n = 0;
  m[n++] = HS_CLIENT_HELLO;
  n += 3;  // length, filled below
  m[n++] = s->ver_major;
  m[n++] = s->ver_minor;
  // The first 4 bytes of the client random hold the seconds from MyTime, in big-endian order. The
  // other 28 are secret random bytes.
  uint32_t t = MyTime(nullptr);
  s->client_random[0] = uint8_t(t >> 24);
  s->client_random[1] = uint8_t(t >> 16);
  s->client_random[2] = uint8_t(t >> 8);
  s->client_random[3] = uint8_t(t);
  if (sw_secret_random(s->client_random + 4, 28) != 0) return -1;
  std::memcpy(m + n, s->client_random, 32);
  n += 32;
  // A session id kept from an earlier handshake is offered again so the server can resume.
  m[n++] = s->session_id_len;
  std::memcpy(m + n, s->session_id, s->session_id_len);
  n += s->session_id_len;
  put16(m + n, 8);
  n += 2;
  for (uint16_t suite : kOfferedSuites) {
    put16(m + n, suite);
    n += 2;
  }
  m[n++] = 1;  // one compression method: null
  m[n++] = 0;
  // The handshake length is filled in now that the body size is known. It excludes the 4-byte
  // header.
  put24(m + 1, unsigned(n - 4));
  // The ClientHello always goes out as a TLS 1.0 record.
  out[0] = CT_HANDSHAKE;
  out[1] = 3;
  out[2] = 1;
  put16(out + 3, unsigned(n));
  return kRecordHeader + n;
}

// Writes each chain certificate as a 3-byte length and its bytes. It stops at the first empty view
// and fails when a certificate does not fit.
int ssl_copyCert(SslSession* s, uint8_t* out, int room) {
  int n = 0;
  for (int i = 0; s->chain && i < s->chain_count; ++i) {
    const BUF_PTR_T& c = s->chain[i];
    if (!c.ptr || c.len <= 0) break;
    if (c.len > room - n - 3) return SSL_ERR_NO_RESOURCE;
    put24(out + n, unsigned(c.len));
    std::memcpy(out + n + 3, c.ptr, size_t(c.len));
    n += 3 + c.len;
  }
  return n;
}

int tls1_create_Cert(SslSession* s, uint8_t* out, int size) {
  SW_CHECK(s && out && size >= kRecordHeader + 7, SSL_ERR_NO_RESOURCE);
  uint8_t* m = out + kRecordHeader;
  // The list starts after the 7 bytes of message type, message length and list length. An empty
  // chain gives an empty list.
  int list = ssl_copyCert(s, m + 7, size - kRecordHeader - 7);
  if (list < 0) return list;
  m[0] = HS_CERTIFICATE;
  put24(m + 1, unsigned(list + 3));
  put24(m + 4, unsigned(list));
  record_header(s, out, CT_HANDSHAKE, list + 7);
  return kRecordHeader + list + 7;
}

// The premaster secret is the client's offered version followed by 46 random bytes.
int tls1_create_keyExchange(SslSession* s, uint8_t* out, int size) {
  SW_CHECK(s && out && size >= kRecordHeader + 6 + kMaxModulus, SSL_ERR_NO_RESOURCE);
  s->pre_master[0] = s->ver_major;
  s->pre_master[1] = s->ver_minor;
  if (sw_secret_random(s->pre_master + 2, 46) != 0) return -1;
  uint8_t* m = out + kRecordHeader;
  bool tls = s->method->minor >= 1;
  // TLS puts a 2-byte length before the encrypted secret and SSL 3.0 does not. For example, a
  // 256-byte ciphertext under TLS gives a message body of 258.
  int off = tls ? 6 : 4;
  int n = ssl_pkeyEncrypt(s, m + off, size - kRecordHeader - off);
  if (n < 0) {
    std::printf("Fail create client key exchange err=%d\n", n);
    return n;
  }
  if (tls) put16(m + 4, unsigned(n));
  m[0] = HS_CLIENT_KEYEX;
  put24(m + 1, unsigned(off - 4 + n));
  record_header(s, out, CT_HANDSHAKE, off + n);
  return kRecordHeader + off + n;
}

// The 36-byte digest from the method is signed, and the signature is written after a 2-byte
// length.
int tls1_create_CertVerify(SslSession* s, uint8_t* out, int size) {
  SW_CHECK(s && out && size >= kRecordHeader + 6 + 1, SSL_ERR_NO_RESOURCE);
  uint8_t digest[36];
  if (s->method->cert_verify_digest(s, digest) != 0) return -1;
  uint8_t* m = out + kRecordHeader;
  int n = ssl_sign(s, digest, 36, m + 6, size - kRecordHeader - 6);
  if (n < 0) return n;
  m[0] = HS_CERT_VERIFY;
  put24(m + 1, unsigned(n + 2));
  put16(m + 4, unsigned(n));
  record_header(s, out, CT_HANDSHAKE, n + 6);
  return kRecordHeader + n + 6;
}

int tls1_create_changeCipherSpec(SslSession* s, uint8_t* out, int size) {
  SW_CHECK(s && out && size >= 6, SSL_ERR_NO_RESOURCE);
  record_header(s, out, CT_CHANGE_CIPHER, 1);
  out[5] = 1;
  return 6;
}

int tls1_create_alter(SslSession* s, uint8_t* out, int size) {
  SW_CHECK(s && out && size >= 7, SSL_ERR_NO_RESOURCE);
  record_header(s, out, CT_ALERT, 2);
  out[5] = s->alert_send_level;
  out[6] = s->alert_send_desc;
  return 7;
}

int tls1_create_finished(SslSession* s, uint8_t* out, int size) {
  SW_CHECK(s && out && size > 100, SSL_ERR_NO_RESOURCE);
  uint8_t* m = out + kRecordHeader;
  // The method writes the verify data after the 4-byte header and returns its length. Zero or less
  // counts as failure.
  int n = s->method->finished(s, s->method->client_label, m + 4);
  if (n <= 0) return -1;
  m[0] = HS_FINISHED;
  put24(m + 1, unsigned(n));
  record_header(s, out, CT_HANDSHAKE, n + 4);
  return kRecordHeader + n + 4;
}

// Fields sit at fixed offsets: version at 4 and 5, random at 6 to 37, id length at 38, then the
// id, a 2-byte suite and a compression byte.
int tls1_process_serverHello(SslSession* s, BUF_PTR_T* msg) {
  const uint8_t* m = msg->ptr;
  int len = msg->len;
  if (len < 39) return SSL_ERR_SHORT;
  uint8_t major = m[4], minor = m[5];
  if (major != 3 || minor > 1) {
    std::printf("SSL Version(%d.%d) do not support!\n", major, minor);
    return SSL_ERR_VERSION;
  }
  // Version 3.0 picks the SSL 3.0 method and 3.1 picks TLS 1.0.
  s->method = minor == 0 ? &kSsl3Method : &kTls1Method;
  std::printf("SSL Version(%d.%d) \n", s->method->major, s->method->minor);
  std::memcpy(s->server_random, m + 6, 32);
  int id_len = m[38];
  if (id_len > 32) return SSL_ERR_NO_RESOURCE;
  // 42 plus id_len covers the id, the suite and the compression byte. The first check of 39 only
  // reaches the id length byte.
  if (len < 42 + id_len) return SSL_ERR_SHORT;
  uint16_t suite = uint16_t(get16(m + 39 + id_len));
  // Only the null compression method was offered.
  if (m[41 + id_len] != 0) return SSL_ERR_UNEXPECTED;
  // The session is resumed only when a non-empty id and the suite both equal what was kept. Any
  // other answer starts a new session under the server's id.
  if (id_len > 0 && id_len == s->session_id_len &&
      std::memcmp(s->session_id, m + 39, size_t(id_len)) == 0 && suite == s->cipher_suite) {
    s->resumed = 1;
  } else {
    s->resumed = 0;
    s->cipher_suite = suite;
    s->session_id_len = uint8_t(id_len);
    std::memcpy(s->session_id, m + 39, size_t(id_len));
  }
  return 0;
}

int tls1_process_serverCert(SslSession* s, BUF_PTR_T* msg) {
  const uint8_t* m = msg->ptr;
  int len = msg->len;
  if (len < 7) return SSL_ERR_SHORT;
  // The list length must fit inside the message before any certificate is read.
  int list = int(get24(m + 4));
  if (list + 7 > len) return -1;
  int off = 7, end = 7 + list, count = 0;
  while (off < end) {
    if (off + 3 > end) return SSL_ERR_SHORT;
    int clen = int(get24(m + off));
    if (off + 3 + clen > end) return SSL_ERR_SHORT;
    // Certificates beyond kMaxServerCerts are still bounds-checked but not kept.
    if (count < kMaxServerCerts) {
      // The views point into the received message. No certificate bytes are copied.
      s->server_certs[count].ptr = const_cast<uint8_t*>(m + off + 3);
      s->server_certs[count].len = clen;
      ++count;
    }
    off += 3 + clen;
  }
  s->server_cert_count = count;
  s->server_certs_ptr = s->server_certs;
  return 0;
}

int tls1_process_serverCertReq(SslSession* s, BUF_PTR_T* msg) {
  const uint8_t* m = msg->ptr;
  int len = msg->len;
  if (len < 7) return SSL_ERR_SHORT;
  // Only the count of certificate types is checked. The rest of the request is not read.
  int types = m[4];
  if (5 + types > len) return SSL_ERR_SHORT;
  if (types == 0) return SSL_ERR_CERTREQ;
  s->cert_requested = 1;
  return 0;
}

int tls1_process_serverHelloDone(SslSession* s, BUF_PTR_T* msg) {
  const uint8_t* m = msg->ptr;
  if (msg->len < 4) return SSL_ERR_SHORT;
  if (m[0] != HS_SERVER_DONE) return SSL_ERR_UNEXPECTED;
  // ServerHelloDone must have an empty body.
  if (get24(m + 1) != 0) return SSL_ERR_SHORT;
  return 0;
}

int tls1_process_changeCipherState(BUF_PTR_T* msg) {
  return msg->len >= 1 && msg->ptr[0] == 1 ? 0 : SSL_ERR_NULL;
}

int tls1_process_alert(SslSession* s, BUF_PTR_T* msg) {
  if (msg->len < 2) return SSL_ERR_SHORT;
  s->alert_recv_level = msg->ptr[0];
  s->alert_recv_desc = msg->ptr[1];
  std::printf("Recv alert %d:%d\n", s->alert_recv_level, s->alert_recv_desc);
  return 0;
}

}  // extern "C"

namespace {

// Sends a record built in the transmit buffer.
int send_built(SslSession* s, int len) {
  uint8_t* tx = sw_txbuf();
  // A negative length from a builder is passed through. A length too short for a header becomes
  // -1.
  if (len < kRecordHeader) return len < 0 ? len : -1;
  // The record type is read back from the header the builder wrote.
  return sw_send_record(s, tx[0], tx + kRecordHeader, len - kRecordHeader);
}

// Reads the next record when the current one is used up; 0, or a negative
// code (a peer that closed is SSL_ERR_SEND).
int ensure_record(SslSession* s) {
  if (s->rec_present && s->rec_read_off >= s->rec_data_len) tls1_drop(s, nullptr);
  // Empty records carry nothing; a peer sending them without end must not
  // hold the handshake.
  for (int empty = 0; !s->rec_present; ++empty) {
    if (empty > kMaxEmptyRecords) {
      s->dead = 1;
      return SSL_ERR_UNEXPECTED;
    }
    BUF_PTR_T rec;
    int r = tls1_recv(s, &rec);
    if (r < 0) {
      std::printf("Fail to Recv ");
      return r;
    }
    if (r == 0) return SSL_ERR_SEND;
    // An empty record is dropped at once, so the loop reads again and counts it.
    if (s->rec_data_len == 0) tls1_drop(s, nullptr);
  }
  return 0;
}

// Puts together a handshake message that goes on past the current record:
// its pieces are copied from this and the following handshake records into
// the session's message buffer, up to the largest message taken.
int reassemble(SslSession* s, BUF_PTR_T* msg) {
  // want stays -1 until all 4 header bytes are in. After that it holds the full message length,
  // header included.
  int got = 0, want = -1;
  for (;;) {
    const uint8_t* data = s->rbuf + kRecordHeader + s->rec_read_off;
    int left = s->rec_data_len - s->rec_read_off;
    if (want < 0) {
      // The 4-byte header itself may be split.
      int n = left < 4 - got ? left : 4 - got;
      std::memcpy(s->hs_msg + got, data, size_t(n));
      got += n;
      data += n;
      left -= n;
      s->rec_read_off += n;
      if (got == 4) {
        // For example, a header giving 3000 body bytes sets want to 3004. If the first record
        // holds 1000 of them, the rest is read from the handshake records that follow.
        want = 4 + int(get24(s->hs_msg + 1));
        if (want > kMaxHandshakeMessage) {
          s->dead = 1;
          return SSL_ERR_NO_RESOURCE;
        }
      }
    }
    if (want >= 0) {
      int n = left < want - got ? left : want - got;
      std::memcpy(s->hs_msg + got, data, size_t(n));
      got += n;
      // Each piece advances the record's read offset, so the records count as consumed while the
      // message waits in hs_msg.
      s->rec_read_off += n;
      if (got == want) break;
    }
    int r = ensure_record(s);
    if (r != 0) return r;
    // Nothing else may come between the pieces of a message.
    if (s->rec_type != CT_HANDSHAKE) {
      s->dead = 1;
      return SSL_ERR_UNEXPECTED;
    }
  }
  // A nonzero hs_msg_len marks a message put together and not yet consumed. next_message returns
  // it first.
  s->hs_msg_len = got;
  msg->ptr = s->hs_msg;
  msg->len = got;
  return 0;
}

// Gets the next message of the record type `want` into `msg` without
// consuming it, reading a new record when the current one is used up.
int next_message(SslSession* s, int want, BUF_PTR_T* msg) {
  if (s->hs_msg_len > 0) {
    // A message put together earlier and not consumed yet.
    msg->ptr = s->hs_msg;
    msg->len = s->hs_msg_len;
    return want == CT_HANDSHAKE ? 0 : SSL_ERR_CONTENT_TYPE;
  }
  int r = ensure_record(s);
  if (r != 0) return r;
  uint8_t* data = s->rbuf + kRecordHeader + s->rec_read_off;
  int left = s->rec_data_len - s->rec_read_off;
  int mlen;
  switch (s->rec_type) {
    // A ChangeCipherSpec message is 1 byte and an alert is 2 bytes.
    case CT_CHANGE_CIPHER:
      mlen = 1;
      break;
    case CT_ALERT:
      mlen = 2;
      break;
    case CT_HANDSHAKE:
      if (left < 4 || 4 + int(get24(data + 1)) > left) {
        // A split message is put together only when a handshake message is wanted. Otherwise the
        // call fails without reading further.
        if (want != CT_HANDSHAKE) return SSL_ERR_CONTENT_TYPE;
        return reassemble(s, msg);
      }
      mlen = 4 + int(get24(data + 1));
      break;
    default:
      return SSL_ERR_CONTENT_TYPE;
  }
  if (mlen > left) return SSL_ERR_SHORT;
  msg->ptr = data;
  msg->len = mlen;
  // Alerts are always consumed here. A fatal alert kills the session, and a warning still fails
  // the step, since the handshake expects no alert.
  if (s->rec_type == CT_ALERT) {
    tls1_process_alert(s, msg);
    s->rec_read_off += mlen;
    if (s->alert_recv_level == 2) {
      s->dead = 1;
      return SSL_ERR_UNEXPECTED;
    }
    return SSL_ERR_CONTENT_TYPE;
  }
  // A message of the wrong type is left unconsumed.
  if (s->rec_type != want) return SSL_ERR_CONTENT_TYPE;
  return 0;
}

// A put-together message's pieces were taken from the records already.
void consume(SslSession* s, const BUF_PTR_T* msg) {
  // A message from the record buffer is consumed by moving past it. A put-together one only frees
  // hs_msg.
  if (msg->ptr == s->hs_msg)
    s->hs_msg_len = 0;
  else
    s->rec_read_off += msg->len;
}

// Requires a handshake message of the given type; 1 when an optional one is absent.
int handshake_message(SslSession* s, int type, bool optional, BUF_PTR_T* msg) {
  int r = next_message(s, CT_HANDSHAKE, msg);
  if (r != 0) return r;
  // An absent optional message stays unconsumed, so the next state reads it.
  if (msg->ptr[0] != type) return optional ? 1 : SSL_ERR_UNEXPECTED;
  return 0;
}

// The code is printed as a positive number with the state's name and returned unchanged.
int fail(SslSession* s, const char* fmt, int code) {
  std::printf(fmt, -code, state_name(s->state));
  return code;
}

int send_alert(SslSession* s, uint8_t level, uint8_t desc) {
  s->alert_send_level = level;
  s->alert_send_desc = desc;
  uint8_t* tx = sw_txbuf();
  int n = tls1_create_alter(s, tx, kSendBufSize);
  return n < 0 ? n : send_built(s, n);
}

int compute_keys(SslSession* s) {
  // The premaster secret is wiped as soon as the master secret has been derived from it, then the
  // key block is set up.
  if (s->method->master_secret(s) != 0) return -1;
  OPENSSL_cleanse(s->pre_master, sizeof s->pre_master);
  return tls1_setup_key_block(s) < 0 ? -1 : 0;
}

}  // namespace

int sw_send_alert(SslSession* s, uint8_t level, uint8_t desc) { return send_alert(s, level, desc); }
const char* sw_state_name(int st) { return state_name(st); }

// Runs the handshake from the session's state to SSL_STATE_FINISHED.
int sw_handshake(SslSession* s) {
  uint8_t* tx = sw_txbuf();
  BUF_PTR_T msg{};
  int r;
  for (;;) {
    switch (s->state) {
      case SSL_STATE_INIT:
        r = tls1_create_clientHello(s, tx, kSendBufSize);
        if (r >= 0) r = send_built(s, r);
        if (r < 0) return fail(s, "Fail Send ClientHello err=%d in '%s'\n", r);
        s->state = SSL_STATE_CLIENT_HELLO;
        break;
      case SSL_STATE_CLIENT_HELLO:
        r = handshake_message(s, HS_SERVER_HELLO, false, &msg);
        if (r != 0) return fail(s, "Find bad ServerHello err=%d in '%s'\n", r);
        s->state = SSL_STATE_SERVER_HELLO;
        break;
      case SSL_STATE_SERVER_HELLO:
        r = tls1_process_serverHello(s, &msg);
        if (r != 0) return fail(s, "Find bad ServerHello err=%d in '%s'\n", r);
        consume(s, &msg);
        // A resumed session takes its keys from the kept session and goes straight to the server's
        // ChangeCipherSpec and Finished, skipping certificates and key exchange.
        if (s->resumed) {
          if (tls1_setup_cipher_suite(s) != 0 || tls1_setup_key_block(s) < 0)
            return fail(s, "Find bad ServerHello err=%d in '%s'\n", -1);
          s->state = SSL_STATE_SERVER_CHANGE_CIPHER;
          r = next_message(s, CT_CHANGE_CIPHER, &msg);
          if (r != 0) return fail(s, "Find bad CipherState err=%d in '%s'\n", r);
          break;
        }
        r = handshake_message(s, HS_CERTIFICATE, false, &msg);
        if (r != 0) return fail(s, "Find bad Cert err=%d in '%s'\n", r);
        s->state = SSL_STATE_SERVER_CER;
        break;
      case SSL_STATE_SERVER_CER:
        r = tls1_process_serverCert(s, &msg);
        if (r != 0) return fail(s, "Find bad Cert err=%d in '%s'\n", r);
        r = tls1_verifyServ(s);
        // A failed server check returns its own code, with no log line here.
        if (r != 0) return r;
        consume(s, &msg);
        if (tls1_setup_cipher_suite(s) != 0) return fail(s, "Find bad Cert err=%d in '%s'\n", -1);
        s->state = SSL_STATE_SERVER_KEYEX;
        break;
      case SSL_STATE_SERVER_KEYEX:
        r = handshake_message(s, HS_SERVER_KEYEX, true, &msg);
        if (r < 0) return fail(s, "Find bad ServerKeyExchange err=%d in '%s'\n", r);
        // A ServerKeyExchange is skipped when present. When absent, the message waits for the
        // certificate-request state.
        if (r == 0) consume(s, &msg);  // not used with RSA key exchange
        s->state = SSL_STATE_SERVER_CERTREQ;
        break;
      case SSL_STATE_SERVER_CERTREQ:
        r = handshake_message(s, HS_CERT_REQUEST, true, &msg);
        if (r < 0) return fail(s, "Find Bad CertReq err=%d in '%s'\n", r);
        if (r == 0) {
          r = tls1_process_serverCertReq(s, &msg);
          if (r != 0) return fail(s, "Find Bad CertReq err=%d in '%s'\n", r);
          consume(s, &msg);
        }
        s->state = SSL_STATE_SERVER_HELLO_DONE;
        break;
      case SSL_STATE_SERVER_HELLO_DONE:
        r = next_message(s, CT_HANDSHAKE, &msg);
        if (r == 0) r = tls1_process_serverHelloDone(s, &msg);
        if (r != 0) return fail(s, "Find bad ServerHelloDone err=%d in '%s'\n", r);
        consume(s, &msg);
        // A Certificate message is sent only when the server asked for one.
        s->state = s->cert_requested ? SSL_STATE_CLIENT_CERT : SSL_STATE_CLIENT_KEY_EXCHANGE;
        break;
      case SSL_STATE_CLIENT_CERT:
        r = tls1_create_Cert(s, tx, kSendBufSize);
        if (r >= 0) r = send_built(s, r);
        if (r < 0) return fail(s, "Fail Send Cert err=%d in '%s'\n", r);
        s->state = SSL_STATE_CLIENT_KEY_EXCHANGE;
        break;
      case SSL_STATE_CLIENT_KEY_EXCHANGE:
        r = tls1_create_keyExchange(s, tx, kSendBufSize);
        if (r >= 0) r = send_built(s, r);
        if (r < 0) return fail(s, "Fail Send KeyExchange err=%d in '%s'\n", r);
        if (s->cert_requested) {
          s->state = SSL_STATE_CLIENT_CERT_VERIFY;
        } else {
          if (compute_keys(s) != 0) return fail(s, "Fail Send KeyExchange err=%d in '%s'\n", -1);
          s->state = SSL_STATE_CLIENT_CHANGE_CIPHER;
        }
        break;
      case SSL_STATE_CLIENT_CERT_VERIFY:
        // When a certificate was requested, keys are computed here, before the CertificateVerify
        // is built, and not after the key exchange.
        if (compute_keys(s) != 0) return fail(s, "Fail Send CertVerify err=%d in '%s'\n", -1);
        r = tls1_create_CertVerify(s, tx, kSendBufSize);
        if (r >= 0) r = send_built(s, r);
        if (r < 0) return fail(s, "Fail Send CertVerify err=%d in '%s'\n", r);
        s->state = SSL_STATE_CLIENT_CHANGE_CIPHER;
        break;
      case SSL_STATE_CLIENT_CHANGE_CIPHER:
        r = tls1_create_changeCipherSpec(s, tx, kSendBufSize);
        if (r >= 0) r = send_built(s, r);
        // Only records sent after this point are protected with the new write keys.
        if (r >= 0) r = tls1_change_cipherState(s, SSL_WRITE_SIDE);
        if (r < 0) return fail(s, "Fail Send ChangeCipherSpec err=%d in '%s'\n", r);
        s->state = SSL_STATE_CLIENT_FINISHED;
        break;
      case SSL_STATE_CLIENT_FINISHED:
        r = tls1_create_finished(s, tx, kSendBufSize);
        if (r >= 0) r = send_built(s, r);
        if (r < 0) return fail(s, "Fail Send Finished err=%d in '%s'\n", r);
        if (s->resumed) {
          s->state = SSL_STATE_FINISHED;
          break;
        }
        r = next_message(s, CT_CHANGE_CIPHER, &msg);
        if (r != 0) return fail(s, "Find bad CipherState err=%d in '%s'\n", r);
        s->state = SSL_STATE_SERVER_CHANGE_CIPHER;
        break;
      case SSL_STATE_SERVER_CHANGE_CIPHER:
        r = tls1_process_changeCipherState(&msg);
        if (r != 0) return fail(s, "Find bad CipherState err=%d in '%s'\n", r);
        consume(s, &msg);
        // The peer's keys take effect right after its ChangeCipherSpec, so its Finished is read
        // protected.
        if (tls1_change_peerCipherState(s) != 0)
          return fail(s, "Find bad CipherState err=%d in '%s'\n", -1);
        r = handshake_message(s, HS_FINISHED, false, &msg);
        if (r != 0) return fail(s, "Fail peer finish err=%d in '%s'\n", r);
        s->state = SSL_STATE_SERVER_FINISHED;
        break;
      case SSL_STATE_SERVER_FINISHED: {
        // The whole verify data must be there and match, compared in constant time.
        bool ok = msg.len == 4 + int(s->expected_fin_len) &&
                  CRYPTO_memcmp(msg.ptr + 4, s->expected_fin, s->expected_fin_len) == 0;
        if (!ok) {
          std::printf("Fail peer finish md in '%s'\n", state_name(s->state));
          return -1;
        }
        consume(s, &msg);
        // On resumption the server finished first, so the client now sends its own
        // ChangeCipherSpec and Finished.
        s->state = s->resumed ? SSL_STATE_CLIENT_CHANGE_CIPHER : SSL_STATE_FINISHED;
        break;
      }
      case SSL_STATE_FINISHED:
        // A record read to its end is dropped, so SslRecv starts at the next record.
        if (s->rec_present && s->rec_read_off >= s->rec_data_len) tls1_drop(s, nullptr);
        std::printf("SSL connect OK!!!!");
        return 0;
      default:
        return sw_assert_fail("s->state <= SSL_STATE_FINISHED", __FILE__, __LINE__);
    }
  }
}
