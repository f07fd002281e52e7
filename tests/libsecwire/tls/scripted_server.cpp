/*
 * Runs a server thread that plays one TLS 1.0 or SSL 3.0 handshake against the library over a
 * socketpair, following a Script and writing what it observes into a Seen. Engine keeps the record
 * layer (per-direction cipher context, MAC key and sequence number), the handshake transcript and
 * the derived secrets. run parses ClientHello, flight sends the server's messages, and
 * client_flight reads the client's messages through its Finished. run then sends ChangeCipherSpec
 * and Finished and echoes application records. ScriptedServer owns the thread and both socket
 * ends, and scripted_netops gives the client end to the library as its connect result.
 */
#include "scripted_server.h"

#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "reference_kdf.h"

namespace swtest {

// Zero leaves sends uncapped. A positive value makes sp_send write at most that many bytes per
// call, so the library must cope with partial sends.
int g_max_send_chunk = 0;

namespace {

// A bound on a hung peer, not a measurement: the slowest handshake of the
// tests (RSA under the sanitizers) takes well under a second.
constexpr time_t kReceiveLimitSeconds = 10;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}
Bytes str(const char* s) { return Bytes(s, s + std::strlen(s)); }
// Big-endian length fields as TLS encodes them: u16(0x1234) gives {0x12, 0x34}, and u24 keeps the
// low 24 bits.
Bytes u16(unsigned v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes u24(unsigned v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes rnd(size_t n) {
  Bytes b(n);
  RAND_bytes(b.data(), int(n));
  return b;
}
Bytes digest(const char* name, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_get_digestbyname(name), nullptr);
  out.resize(n);
  return out;
}
// One type byte, a 24-bit body length, then the body. An empty ServerHelloDone gives the four
// bytes 14, 0, 0, 0.
Bytes handshake(uint8_t type, const Bytes& body) { return cat({{type}, u24(unsigned(body.size())), body}); }

// SSL 3.0 finished/verify hash over a transcript.
Bytes ssl3_hash(const char* md, const Bytes& transcript, const Bytes& sender, const Bytes& master) {
  // SSL 3.0 pads with 48 bytes for MD5 and 40 for SHA-1. The inner hash covers transcript, sender
  // and master secret; the outer one covers master secret and inner hash.
  size_t pad = std::strcmp(md, "MD5") == 0 ? 48 : 40;
  Bytes inner = digest(md, cat({transcript, sender, master, Bytes(pad, 0x36)}));
  return digest(md, cat({master, Bytes(pad, 0x5c), inner}));
}

struct Suite {
  uint16_t id;
  const char* cipher;
  const char* mac;
  int key, iv;
};
// Key and IV lengths are in bytes. The RC4 suites have IV length 0, which switch_on passes on as
// no IV.
const Suite kSuites[] = {{0x000A, "DES-EDE3-CBC", "SHA1", 24, 8},
                         {0x002F, "AES-128-CBC", "SHA1", 16, 16},
                         {0x0035, "AES-256-CBC", "SHA1", 32, 16},
                         {0x0005, "RC4", "SHA1", 16, 0},
                         {0x0004, "RC4", "MD5", 16, 0}};

// One direction of the record layer. on is set at ChangeCipherSpec, and seq counts records since
// then for the MAC.
struct Side {
  bool on = false;
  EVP_CIPHER_CTX* ctx = nullptr;
  Bytes mac_key;
  uint64_t seq = 0;
};

// pad counts the CBC padding including its length byte, and pad_bytes holds those bytes so tests
// can check what the client sent. Both stay empty for plain or stream-cipher records.
struct Record {
  int type = -1;
  uint8_t major = 0, minor = 0;
  Bytes body;
  int pad = 0;
  Bytes pad_bytes;
};

class Engine {
 public:
  Engine(int fd, const Script& s, Seen& seen) : fd_(fd), s_(s), seen_(seen) {}
  ~Engine() {
    EVP_CIPHER_CTX_free(rd_.ctx);
    EVP_CIPHER_CTX_free(wr_.ctx);
    EVP_CIPHER_free(cipher_);
    EVP_PKEY_free(key_);
    EVP_PKEY_free(client_key_);
  }
  void run();

 private:
  // Returns false on end of stream, error or the receive timeout. Each caller treats that as the
  // peer being gone.
  bool read_n(uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t r = ::read(fd_, p, n);
      if (r <= 0) return false;
      p += r;
      n -= size_t(r);
    }
    return true;
  }
  // Stops at the first send error without reporting it.
  void write_all(const Bytes& b) {
    size_t off = 0;
    while (off < b.size()) {
      ssize_t r = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
      if (r <= 0) return;
      off += size_t(r);
    }
  }
  // The 64-bit sequence number goes first, high byte first. TLS 1.0 HMACs seq, type, version,
  // length and data. SSL 3.0 leaves out the version and uses its own padded MAC.
  Bytes mac(Side& side, uint8_t type, const Bytes& data) {
    Bytes seq(8);
    for (int i = 0; i < 8; ++i) seq[size_t(i)] = uint8_t(side.seq >> (56 - 8 * i));
    const char* md = suite_->mac;
    if (s_.minor == 0)
      return ssl3_mac(md, side.mac_key, cat({seq, {type}, u16(unsigned(data.size())), data}));
    Bytes msg = cat({seq, {type, s_.major, s_.minor}, u16(unsigned(data.size())), data});
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    HMAC(EVP_get_digestbyname(md), side.mac_key.data(), int(side.mac_key.size()), msg.data(),
         msg.size(), out.data(), &n);
    out.resize(n);
    return out;
  }
  // Same 48/40 pad rule as ssl3_hash, but the MAC key comes first.
  static Bytes ssl3_mac(const char* md, const Bytes& key, const Bytes& rest) {
    size_t pad = std::strcmp(md, "MD5") == 0 ? 48 : 40;
    Bytes inner = digest(md, cat({key, Bytes(pad, 0x36), rest}));
    return digest(md, cat({key, Bytes(pad, 0x5c), inner}));
  }

  // Sends one record; `fault` corrupts an application record.
  void send(uint8_t type, Bytes data, Fault fault = Fault::None, uint8_t major = 0) {
    // A major of 0 means the script's version. Faults pass 2 to send a record of version 2.0.
    if (!major) major = s_.major;
    Bytes body = data;
    if (wr_.on) {
      // The MAC covers the unaltered data at the current seq, so a BadMac flip afterwards leaves
      // the MAC disagreeing with what the client decrypts.
      Bytes m = mac(wr_, type, data);
      wr_.seq++;
      if (fault == Fault::BadMac && !data.empty()) body[0] ^= 1;
      body = cat({body, m});
      int bs = EVP_CIPHER_CTX_get_block_size(wr_.ctx);
      if (bs > 1) {
        // n is always between 1 and bs, and each pad byte holds n-1. With AES and SHA-1, 17 data
        // bytes plus a 20-byte MAC give 37, so n = 16 - 5 = 11 bytes of value 10, reaching 48.
        int n = bs - int(body.size()) % bs;
        Bytes pad(size_t(n), uint8_t(n - 1));
        if (fault == Fault::BadPaddingLength) pad.back() = uint8_t(body.size() + n);
        if (fault == Fault::BadPaddingBytes && n >= 2) pad[0] ^= 0x55;
        body = cat({body, pad});
        // Example: a 48-byte padded body with a 20-byte MAC gives p = 28. The last 29 bytes all
        // become 28, so stripping them leaves 19 bytes, one short of the MAC.
        if (fault == Fault::PaddingCoversMac) {
          // p + 1 <= body, but p + 1 + MAC > body.
          uint8_t p = uint8_t(body.size() - m.size());
          for (size_t i = body.size() - p - 1; i < body.size(); ++i) body[i] = p;
        }
      }
      int outl = 0;
      // Encrypts in place with cipher padding off. The context carries its state from record to
      // record (the CBC chain or the RC4 stream), so each record continues the previous one.
      EVP_EncryptUpdate(wr_.ctx, body.data(), &outl, body.data(), int(body.size()));
    }
    write_all(cat({{type, major, s_.minor}, u16(unsigned(body.size())), body}));
  }

  bool recv(Record& r) {
    uint8_t h[5];
    if (!read_n(h, 5)) return false;
    r.type = h[0];
    r.major = h[1];
    r.minor = h[2];
    // The 16-bit body length from the header, high byte first.
    r.body.assign(size_t(h[3]) << 8 | h[4], 0);
    if (!read_n(r.body.data(), r.body.size())) return false;
    r.pad = 0;
    r.pad_bytes.clear();
    if (rd_.on) {
      int outl = 0;
      // Decrypts in place with the read context's running state. No final call is made because
      // padding is stripped here.
      EVP_DecryptUpdate(rd_.ctx, r.body.data(), &outl, r.body.data(), int(r.body.size()));
      int bs = EVP_CIPHER_CTX_get_block_size(rd_.ctx);
      if (bs > 1) {
        // Last byte plus one: a length byte of 10 strips 11 bytes.
        r.pad = r.body.back() + 1;
        r.pad_bytes.assign(r.body.end() - r.pad, r.body.end());
        r.body.resize(r.body.size() - size_t(r.pad));
      }
      size_t ml = size_t(EVP_MD_get_size(EVP_get_digestbyname(suite_->mac)));
      Bytes got(r.body.end() - long(ml), r.body.end());
      r.body.resize(r.body.size() - ml);
      // A wrong MAC is noted in error, but the record is still returned, so the exchange goes on
      // and the test judges the result.
      if (mac(rd_, uint8_t(r.type), r.body) != got) seen_.error += "client record MAC wrong; ";
      rd_.seq++;
    }
    // Alerts are logged after decryption, so protected alerts show their plain level and
    // description.
    if (r.type == 21 && r.body.size() >= 2) seen_.alerts.push_back({r.body[0], r.body[1]});
    return true;
  }

  void flight();
  bool client_flight();
  void switch_on(Side& side, bool client_keys);
  Bytes finished(const char* label_tls, const char* sender_ssl3);

  int fd_;
  const Script& s_;
  Seen& seen_;
  // AES-128-CBC with SHA-1 until run finds the script's suite id in kSuites. An unknown id keeps
  // this default.
  const Suite* suite_ = &kSuites[1];
  Bytes transcript_, client_random_, server_random_, master_, key_block_;
  EVP_CIPHER* cipher_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  EVP_PKEY* client_key_ = nullptr;
  Side rd_, wr_;
};

// The key block holds client MAC key, server MAC key, client key, server key, client IV, server
// IV. For AES-128 with SHA-1 (m 20, key 16, iv 16), the server key starts at 40 + 16 = 56 and the
// server IV at 40 + 32 + 16 = 88. wr_ encrypts; any other side decrypts.
void Engine::switch_on(Side& side, bool client_keys) {
  int m = EVP_MD_get_size(EVP_get_digestbyname(suite_->mac));
  const uint8_t* kb = key_block_.data();
  const uint8_t* mk = kb + (client_keys ? 0 : m);
  const uint8_t* key = kb + 2 * m + (client_keys ? 0 : suite_->key);
  const uint8_t* iv = kb + 2 * m + 2 * suite_->key + (client_keys ? 0 : suite_->iv);
  side.mac_key.assign(mk, mk + m);
  side.ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex2(side.ctx, cipher_, key, suite_->iv ? iv : nullptr, &side == &wr_ ? 1 : 0,
                     nullptr);
  // send and recv build and strip the padding themselves, so the cipher must neither add nor check
  // its own.
  EVP_CIPHER_CTX_set_padding(side.ctx, 0);
  side.seq = 0;
  side.on = true;
}

// SSL 3.0 sends the MD5 and then the SHA-1 ssl3_hash with a four-byte sender. TLS 1.0 sends 12 PRF
// bytes over MD5 and SHA-1 of the transcript. Either way the transcript must already hold every
// earlier message.
Bytes Engine::finished(const char* label_tls, const char* sender_ssl3) {
  if (s_.minor == 0)
    return cat({ssl3_hash("MD5", transcript_, str(sender_ssl3), master_),
                ssl3_hash("SHA1", transcript_, str(sender_ssl3), master_)});
  return reference_tls1_prf(master_, label_tls, cat({digest("MD5", transcript_), digest("SHA1", transcript_)}), 12);
}

// ServerHello .. ServerHelloDone, with the script's faults.
void Engine::flight() {
  server_random_ = rnd(32);
  Bytes sid = rnd(32);
  uint8_t sid_len = 32;
  if (s_.fault == Fault::SessionIdTooLong) {
    sid = rnd(33);
    sid_len = 33;
  }
  Bytes sh = cat({{s_.major, s_.minor}, server_random_, {sid_len}, sid, u16(s_.suite),
                  {uint8_t(s_.fault == Fault::CompressionDeflate ? 1 : 0)}});
  // Keeps 26 bytes of body, 30 with the handshake header.
  if (s_.fault == Fault::ServerHelloShort) sh.resize(26);
  std::vector<Bytes> msgs;
  msgs.push_back(handshake(2, sh));
  // This fault and the next two send only ServerHello (here in a version 2.0 record) and return,
  // so the client gets nothing more of the flight.
  if (s_.fault == Fault::BadRecordMajor) {
    send(22, msgs[0], Fault::None, 2);
    return;
  }
  if (s_.fault == Fault::PeerClosesAfterHello) {
    send(22, msgs[0]);
    ::shutdown(fd_, SHUT_RDWR);
    return;
  }
  if (s_.fault == Fault::UnknownContentType) {
    send(22, msgs[0]);
    send(99, {1, 2, 3});
    return;
  }
  if (s_.fault != Fault::NoCertificate) {
    Bytes list;
    // Each certificate is prefixed with its 24-bit length, and the whole list with another 24-bit
    // length.
    for (const Bytes& c : s_.chain) list = cat({list, u24(unsigned(c.size())), c});
    msgs.push_back(handshake(11, cat({u24(unsigned(list.size())), list})));
  }
  if (s_.send_ske) msgs.push_back(handshake(12, rnd(40)));
  if (s_.cert_request || s_.fault == Fault::CertReqNoTypes) {
    // Either a count byte of 0 with no types, or a count of 1 with type 1. The trailing u16(0) is
    // an empty list of names.
    Bytes types = s_.fault == Fault::CertReqNoTypes ? Bytes{0} : Bytes{1, 1};
    msgs.push_back(handshake(13, cat({types, u16(0)})));
  }
  // A type-20 message of 12 random bytes takes the place of ServerHelloDone.
  if (s_.fault == Fault::NoServerHelloDone)
    msgs.push_back(handshake(20, rnd(12)));
  else
    msgs.push_back(handshake(14, {}));
  // The transcript takes every message of the flight however they are cut into records below,
  // because it hashes handshake bytes, not records.
  for (const Bytes& m : msgs) transcript_ = cat({transcript_, m});
  // Only ServerHello goes out, followed by an alert of level 2 or 1 with description 40.
  if (s_.fault == Fault::WarningAlertInHandshake || s_.fault == Fault::FatalAlertInHandshake) {
    send(22, msgs[0]);
    send(21, {uint8_t(s_.fault == Fault::FatalAlertInHandshake ? 2 : 1), 40});
    return;
  }
  if (s_.fragment > 0) {
    Bytes all;
    for (const Bytes& m : msgs) all = cat({all, m});
    // Example: 1000 bytes with fragment 300 go out as records of 300, 300, 300 and 100.
    for (size_t off = 0; off < all.size(); off += size_t(s_.fragment))
      send(22, Bytes(all.begin() + long(off), all.begin() + long(std::min(all.size(), off + size_t(s_.fragment)))));
  } else if (s_.one_record) {
    Bytes all;
    for (const Bytes& m : msgs) all = cat({all, m});
    send(22, all);
  } else {
    for (const Bytes& m : msgs) send(22, m);
  }
}

// Certificate, ClientKeyExchange, CertificateVerify, ChangeCipherSpec, Finished.
bool Engine::client_flight() {
  Record r;
  // Reads until ChangeCipherSpec (type 20). Each handshake record is taken as exactly one message,
  // whose 4-byte header is skipped into b and len. An alert ends the flight at once.
  for (;;) {
    if (!recv(r)) return false;
    if (r.type == 21) return false;
    if (r.type == 20) break;
    if (r.type != 22 || r.body.size() < 4) {
      seen_.error += "unexpected client record; ";
      return false;
    }
    uint8_t t = r.body[0];
    const uint8_t* b = r.body.data() + 4;
    size_t len = r.body.size() - 4;
    if (t == 11) {
      seen_.client_cert_msg = true;
      seen_.client_cert_count = 0;
      // Skips the 3-byte list length. Each entry is a 3-byte length plus a certificate, and only
      // the first certificate's public key is kept, for CertificateVerify.
      size_t off = 3;
      const uint8_t* first = nullptr;
      size_t first_len = 0;
      while (off + 3 <= len) {
        size_t cl = size_t(b[off]) << 16 | size_t(b[off + 1]) << 8 | b[off + 2];
        if (!first) {
          first = b + off + 3;
          first_len = cl;
        }
        off += 3 + cl;
        seen_.client_cert_count++;
      }
      if (first) {
        const unsigned char* p = first;
        X509* x = d2i_X509(nullptr, &p, long(first_len));
        client_key_ = x ? EVP_PKEY_dup(X509_get0_pubkey(x)) : nullptr;
        X509_free(x);
      }
    } else if (t == 16) {
      const uint8_t* enc = b;
      size_t enc_len = len;
      // TLS 1.0 puts a 2-byte length before the encrypted pre-master; SSL 3.0 sends it bare.
      if (s_.minor >= 1) {
        enc += 2;
        enc_len -= 2;
      }
      EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key_, nullptr);
      Bytes pm(512);
      size_t pl = pm.size();
      EVP_PKEY_decrypt_init(c);
      EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING);
      // A failed decryption leaves 0 bytes, which the 48-byte check below reports.
      if (EVP_PKEY_decrypt(c, pm.data(), &pl, enc, enc_len) <= 0) pl = 0;
      EVP_PKEY_CTX_free(c);
      pm.resize(pl);
      seen_.pre_master = pm;
      if (pm.size() != 48) {
        seen_.error += "pre-master not 48 bytes; ";
        return false;
      }
      if (s_.minor >= 1) {
        // The master secret uses client random then server random. The key block below swaps the
        // order to server then client, in both versions.
        master_ = reference_tls1_prf(pm, "master secret", cat({client_random_, server_random_}), 48);
      } else {
        master_ = reference_ssl3_derive(pm, client_random_, server_random_, 48);
      }
      int m = EVP_MD_get_size(EVP_get_digestbyname(suite_->mac));
      // Covers both directions: 2 × (20 + 16 + 16) = 104 bytes for AES-128 with SHA-1.
      size_t kbl = size_t(2 * (m + suite_->key + suite_->iv));
      key_block_ = s_.minor >= 1
                       ? reference_tls1_prf(master_, "key expansion", cat({server_random_, client_random_}), kbl)
                       : reference_ssl3_derive(master_, server_random_, client_random_, kbl);
    } else if (t == 15) {
      // CertificateVerify itself is not yet in the transcript, because each message is appended
      // only after it is handled. SSL 3.0 hashes with an empty sender.
      Bytes expect = s_.minor >= 1 ? cat({digest("MD5", transcript_), digest("SHA1", transcript_)})
                                   : cat({ssl3_hash("MD5", transcript_, {}, master_),
                                          ssl3_hash("SHA1", transcript_, {}, master_)});
      Bytes opened(512);
      size_t ol = opened.size();
      EVP_PKEY_CTX* c = client_key_ ? EVP_PKEY_CTX_new(client_key_, nullptr) : nullptr;
      // Recovers the signed hash with the client's public key, after the 2-byte signature length.
      // With no client certificate, or if any step fails, cert_verify_ok stays false.
      bool ok = c && EVP_PKEY_verify_recover_init(c) > 0 &&
                EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0 &&
                EVP_PKEY_verify_recover(c, opened.data(), &ol, b + 2, len - 2) > 0;
      EVP_PKEY_CTX_free(c);
      opened.resize(ok ? ol : 0);
      seen_.cert_verify_ok = ok && opened == expect;
    }
    transcript_ = cat({transcript_, r.body});
  }
  // ChangeCipherSpec received: the client's Finished follows, protected.
  switch_on(rd_, true);
  // The client's Finished must arrive as a protected handshake record. ChangeCipherSpec itself
  // never enters the transcript.
  if (!recv(r) || r.type != 22 || r.body.size() < 4 || r.body[0] != 20) return false;
  Bytes expect = finished("client finished", "CLNT");
  seen_.client_finished_ok = Bytes(r.body.begin() + 4, r.body.end()) == expect;
  // Appended so that the server's Finished covers the client's Finished.
  transcript_ = cat({transcript_, r.body});
  return true;
}

void Engine::run() {
  // ClientHello
  Record r;
  // Gives up unless the first record is a handshake record whose message type is 1.
  if (!recv(r) || r.type != 22 || r.body.size() < 4 || r.body[0] != 1) {
    seen_.error += "no ClientHello; ";
    return;
  }
  seen_.client_hello = true;
  const uint8_t* b = r.body.data() + 4;
  // After the 4-byte header come the version and then 32 random bytes. The first four random bytes
  // are read as a big-endian time.
  seen_.hello_major = b[0];
  seen_.hello_minor = b[1];
  client_random_.assign(b + 2, b + 34);
  seen_.hello_time = uint32_t(b[2]) << 24 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 8 | b[5];
  size_t off = 34;
  // Skips the session id: its length byte plus that many bytes.
  off += 1 + b[off];
  size_t sl = size_t(b[off]) << 8 | b[off + 1];
  // The suite list is a 2-byte byte count followed by 2-byte ids, so a count of 6 gives three ids.
  for (size_t i = 0; i < sl; i += 2) seen_.offered_suites.push_back(uint16_t(b[off + 2 + i] << 8 | b[off + 3 + i]));
  off += 2 + sl;
  // Compression methods are a count byte followed by that many method bytes.
  seen_.compressions.assign(b + off + 1, b + off + 1 + b[off]);
  // The transcript starts with the whole ClientHello, header included.
  transcript_ = r.body;

  for (const Suite& s : kSuites)
    if (s.id == s_.suite) suite_ = &s;
  cipher_ = EVP_CIPHER_fetch(nullptr, suite_->cipher, nullptr);
  if (!cipher_) {
    // RC4 needs the legacy provider; kept loaded for the process.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Once a provider is loaded explicitly, OpenSSL 3 no longer loads the default one on its own,
    // so default is loaded here too. The statics make both loads happen once.
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)deflt;
    cipher_ = EVP_CIPHER_fetch(nullptr, suite_->cipher, nullptr);
  }
  // If the file cannot be opened, key_ stays null.
  if (FILE* f = std::fopen(s_.key_pem.c_str(), "r")) {
    key_ = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
  }
  flight();
  if (!client_flight()) {
    // Drain until the client closes, keeping any alert it sends.
    while (recv(r)) {
    }
    return;
  }
  // Computed after client_flight has appended the client's Finished.
  Bytes fin = finished("server finished", "SRVR");
  // finished_flip picks the byte to flip; at() throws if it lies beyond the verify data.
  if (s_.fault == Fault::BadFinished) fin.at(size_t(s_.finished_flip)) ^= 0x10;
  if (s_.fault == Fault::ShortFinished) fin.resize(11);
  // ChangeCipherSpec goes out before the write side is switched on, so it stays plain and only the
  // Finished after it is protected.
  send(20, {uint8_t(s_.fault == Fault::BadChangeCipherByte ? 2 : 1)});
  switch_on(wr_, false);
  send(22, handshake(20, fin));
  seen_.handshake_done = true;

  // Only application records count toward echo_records. Any other type undoes the step, and an
  // alert ends the loop.
  for (int i = 0; i < s_.echo_records; ++i) {
    if (!recv(r)) return;
    if (r.type != 23) {
      --i;
      if (r.type == 21) break;
      continue;
    }
    seen_.app_data.push_back(r.body);
    seen_.app_padding.push_back(r.pad);
    seen_.app_padding_bytes.push_back(r.pad_bytes);
    switch (s_.fault) {
      case Fault::OversizedRecord: {
        // Length bytes 0x18 0x01 give 6145, and that many unprotected zero bytes follow.
        Bytes hdr = {23, s_.major, s_.minor, 0x18, 0x01};
        write_all(cat({hdr, Bytes(6145, 0)}));
        break;
      }
      case Fault::TruncatedRecord: {
        // Announces 64 bytes but sends 20, then returns so that serve shuts down the write side.
        Bytes hdr = {23, s_.major, s_.minor, 0x00, 0x40};
        write_all(cat({hdr, Bytes(20, 0)}));
        return;
      }
      case Fault::HelloRequestAfter:
        send(22, handshake(0, {}));
        break;
      case Fault::WarningThenData:
        send(21, {1, 100});
        send(23, r.body);
        break;
      case Fault::BadMajorAfterHandshake:
        send(23, r.body, Fault::None, 2);
        send(23, r.body);
        break;
      case Fault::EmptyRecordFlood:
        for (int k = 0; k < 1000; ++k) send(23, {});
        send(23, r.body);
        break;
      case Fault::CloseNotifyAfterData:
        send(21, {1, 0});
        break;
      case Fault::CloseNotifyThenClose:
        send(21, {1, 0});
        return;
      case Fault::BareCloseAfterData:
        return;
      case Fault::BadMac:
      case Fault::PaddingCoversMac:
      case Fault::BadPaddingLength:
      case Fault::BadPaddingBytes:
        send(23, r.body, s_.fault);
        break;
      default:
        send(23, r.body);
    }
  }
  // Reads until the client closes or the receive times out, recording any alerts along the way.
  while (recv(r)) {
  }
}

}  // namespace

// If socketpair fails, both fds stay -1 and the server's first read fails at once.
ScriptedServer::ScriptedServer(Script s) : script_(std::move(s)) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
    server_fd_ = sv[0];
    client_fd_ = sv[1];
    // Both ends give up on a receive that waits this long, so a client that
    // takes a broken record for good and waits for more, while the server
    // waits for it, fails the test at once instead of hanging it.
    const timeval limit{kReceiveLimitSeconds, 0};
    for (int fd : sv) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  // Started last, after both fds are set, because serve uses server_fd_ straight away.
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  // Without finish the thread may still be blocked in a read. Shutting down the server end makes
  // that read return, so join can finish.
  if (!joined_) {
    ::shutdown(server_fd_, SHUT_RDWR);
    thread_.join();
  }
  // The client end is still set here only if take_client_fd never handed it out.
  if (server_fd_ >= 0) ::close(server_fd_);
  if (client_fd_ >= 0) ::close(client_fd_);
}

int ScriptedServer::take_client_fd() {
  // The fd can be taken once; a second call gets -1.
  int fd = client_fd_;
  client_fd_ = -1;
  return fd;
}

// After run, the write side is shut down so the client reads end of stream once the script is
// done.
void ScriptedServer::serve() {
  Engine e(server_fd_, script_, seen_);
  e.run();
  ::shutdown(server_fd_, SHUT_WR);
}

// Joins only on the first call; later calls return the same Seen.
const Seen& ScriptedServer::finish() {
  if (!joined_) {
    thread_.join();
    joined_ = true;
  }
  return seen_;
}

namespace {
// One current server for all scripted operations; each scripted_netops call replaces it.
ScriptedServer* g_server = nullptr;
// Returns -4 when no server is set or its client end is already taken, the same code net_connect
// returns on failure.
int sp_connect(const char*, int, int, int) {
  int fd = g_server ? g_server->take_client_fd() : -1;
  return fd >= 0 ? fd : -4;
}
int sp_send(int fd, const void* d, int n) {
  // Caps each call and returns the short count, which the caller must follow with more calls.
  if (g_max_send_chunk > 0 && n > g_max_send_chunk) n = g_max_send_chunk;
  ssize_t r = ::send(fd, d, size_t(n), MSG_NOSIGNAL);
  return r < 0 ? -1 : int(r);
}
int sp_recv(int fd, void* b, int n) {
  ssize_t r = ::recv(fd, b, size_t(n), 0);
  return r < 0 ? -1 : int(r);
}
int sp_close(int fd) { return ::close(fd); }
SslNetOps g_sp_ops = {sp_connect, sp_send, sp_recv, sp_close};
}  // namespace

SslNetOps* scripted_netops(ScriptedServer* server) {
  g_server = server;
  return &g_sp_ops;
}

}  // namespace swtest
