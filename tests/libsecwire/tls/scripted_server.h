// A scripted TLS 1.0 / SSL 3.0 server for the tests, written directly on
// OpenSSL's primitives (its own record layer, OpenSSL's TLS1-PRF KDF, SSL 3.0
// derivations spelled out), over a socketpair. The script says what the
// server answers and which fault it injects; the result records what it saw.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "secwire.h"

namespace swtest {

using Bytes = std::vector<uint8_t>;

enum class Fault {
  None,
  ServerHelloShort,      // 30-byte ServerHello
  SessionIdTooLong,      // session id length 33
  CompressionDeflate,    // compression method 1
  NoCertificate,         // ServerHello then ServerHelloDone
  NoServerHelloDone,     // a Finished-type message instead of ServerHelloDone
  CertReqNoTypes,        // CertificateRequest with a type count of 0
  WarningAlertInHandshake,
  FatalAlertInHandshake,
  UnknownContentType,    // a record of type 99 after ServerHello
  BadRecordMajor,        // ServerHello in a record of version 2.0
  PeerClosesAfterHello,  // the server closes after ServerHello
  BadChangeCipherByte,   // ChangeCipherSpec byte 2
  BadFinished,           // verify data with one bit flipped (Script::finished_flip)
  ShortFinished,         // 11 bytes of verify data
  BadMac,                // an application record with a flipped data byte
  BadPaddingLength,      // padding length byte beyond the body
  BadPaddingBytes,       // padding bytes that differ from the length byte (TLS 1.0)
  PaddingCoversMac,      // a padding length that fits the body but not beside the MAC
  OversizedRecord,       // an application record header of 6145 bytes
  TruncatedRecord,       // half an application record, then the server closes
  HelloRequestAfter,     // a HelloRequest after the handshake
  WarningThenData,       // a warning alert before the echo
  BadMajorAfterHandshake,  // an application record of version 2.0 in place of the echo
  EmptyRecordFlood,        // 1000 empty application records before the echo
  CloseNotifyAfterData,    // close_notify in place of the echo, then the server reads on
  CloseNotifyThenClose,    // close_notify in place of the echo, then the server closes
  BareCloseAfterData,      // the server closes in place of the echo, without close_notify
};

struct Script {
  uint8_t major = 3, minor = 1;
  uint16_t suite = 0x002F;
  std::vector<Bytes> chain;  // certificates sent, server first
  std::string key_pem;       // the server's private key (PEM file)
  bool one_record = false;   // ServerHello..ServerHelloDone in one record
  // When set, ServerHello..ServerHelloDone go out as one byte stream cut into
  // handshake records of at most this many bytes, messages split anywhere.
  int fragment = 0;
  bool send_ske = false;     // a ServerKeyExchange the client must ignore
  bool cert_request = false;
  Fault fault = Fault::None;
  int finished_flip = 3;     // BadFinished: the byte of the verify data flipped
  // Application phase: records echoed back before the server waits for the end.
  int echo_records = 1;
};

struct Seen {
  bool client_hello = false;
  uint8_t hello_major = 0, hello_minor = 0;
  uint32_t hello_time = 0;
  std::vector<uint16_t> offered_suites;
  Bytes compressions;
  Bytes pre_master;  // as decrypted by the server
  bool client_cert_msg = false;
  int client_cert_count = -1;
  bool cert_verify_ok = false;
  bool client_finished_ok = false;
  bool handshake_done = false;
  std::vector<Bytes> app_data;        // application records received
  std::vector<int> app_padding;       // padding length of each
  std::vector<Bytes> app_padding_bytes;
  std::vector<std::pair<int, int>> alerts;  // level, description
  std::string error;                  // what went wrong on the server side
};

class ScriptedServer {
 public:
  explicit ScriptedServer(Script s);
  ~ScriptedServer();
  // Hands the client's end of the socketpair to the connect operation (once).
  int take_client_fd();
  // Waits for the server thread to end and returns what it saw.
  const Seen& finish();

 private:
  void serve();
  Script script_;
  Seen seen_;
  int server_fd_ = -1, client_fd_ = -1;
  std::thread thread_;
  bool joined_ = false;
};

// Network operations whose connect returns the current scripted server's
// client end; send writes at most `g_max_send_chunk` bytes per call when set.
SslNetOps* scripted_netops(ScriptedServer* server);
extern int g_max_send_chunk;

}  // namespace swtest
