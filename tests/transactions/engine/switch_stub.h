// A scripted switch on 127.0.0.1 for exchanges the test switch does not
// make (replies that do not unpack, cut or padded frames): it accepts
// connections one after another and answers each request frame with what
// the test's function returns. It packs with its own handler, so it never
// touches the message layer's globals that the terminal side uses.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dl_iso8583.h"
#include "net_peers.h"

namespace trntest {

// What the stub does with one request.
struct StubReply {
  std::string bytes;   // written as they are (a whole frame, or not)
  bool hangUp = false; // close the connection after writing
};

// Fields of a message by number, as texts or bytes.
using Fields = std::map<int, std::string>;

inline bool Unpack(const std::string& frame, Fields* out) {
  if (frame.size() < 7) return false;
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  DL_ISO8583_MSG msg;
  DL_ISO8583_MSG_Init(nullptr, 0, &msg);
  const bool ok = DL_ISO8583_MSG_Unpack(&h, reinterpret_cast<const DL_UINT8*>(frame.data()) + 7,
                                        static_cast<DL_UINT32>(frame.size() - 7), &msg) == 0;
  for (int f = 0; ok && f < kDL_ISO8583_FIELD_COUNT; ++f)
    if (f != 1 && msg.field[f].ptr)
      (*out)[f] = std::string(reinterpret_cast<char*>(msg.field[f].ptr), msg.field[f].len);
  DL_ISO8583_MSG_Free(&msg);
  return ok;
}

// Length + the given TPDU + the packed fields.
inline std::string Frame(const Fields& fields, const std::string& tpdu = std::string("\x60\x00\x01\x00\x03", 5)) {
  DL_ISO8583_HANDLER h;
  DL_ISO8583_DEFS_1987_GetHandler(&h);
  DL_ISO8583_MSG msg;
  DL_ISO8583_MSG_Init(nullptr, 0, &msg);
  for (const auto& [f, v] : fields)
    DL_ISO8583_MSG_SetField_Bin(static_cast<DL_UINT16>(f), reinterpret_cast<const DL_UINT8*>(v.data()),
                                static_cast<DL_UINT16>(v.size()), &msg);
  DL_UINT8 buf[2048];
  DL_UINT32 len = 0;
  DL_ISO8583_MSG_Pack(&h, &msg, buf, sizeof buf, &len);
  DL_ISO8583_MSG_Free(&msg);
  const std::string body = tpdu + std::string(reinterpret_cast<char*>(buf), len);
  return std::string{static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xFF)} + body;
}

// The reply a switch makes to a request: message type + 10, the request's
// 3, 4, 11 and 41, date and time, reference number and approval code, and
// the response code; `extra` overrides or adds fields.
inline Fields ReplyFields(const Fields& req, const std::string& rc, const Fields& extra = {}) {
  Fields r;
  const int mti = std::stoi(req.count(0) ? req.at(0) : "0");
  char m[16];
  std::snprintf(m, sizeof m, "%04d", (mti + 10) % 10000);
  r[0] = m;
  for (int f : {3, 4, 11, 41})
    if (req.count(f)) r[f] = req.at(f);
  r[12] = "093015";
  r[13] = "0315";
  r[37] = "600000000077";
  r[38] = "A1B2C3";
  r[39] = rc;
  for (const auto& [f, v] : extra) r[f] = v;
  return r;
}

class SwitchStub {
 public:
  using Answer = std::function<StubReply(const std::string& frame)>;
  explicit SwitchStub(Answer answer) : answer_(std::move(answer)) {
    fd_ = ListenLoopback(4, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SwitchStub() {
    shutdown(fd_, SHUT_RDWR);
    {
      std::lock_guard<std::mutex> g(mu_);
      if (client_ >= 0) shutdown(client_, SHUT_RDWR);
    }
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::vector<std::string> frames() {
    std::lock_guard<std::mutex> g(mu_);
    return frames_;
  }

 private:
  static std::string ReadN(int fd, size_t n) { return TcpPeer::read_n(fd, n); }
  void Serve() {
    for (;;) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      {
        std::lock_guard<std::mutex> g(mu_);
        client_ = c;
      }
      for (;;) {
        std::string frame = ReadN(c, 2);
        if (frame.size() < 2) break;
        frame += ReadN(c, (static_cast<uint8_t>(frame[0]) << 8) | static_cast<uint8_t>(frame[1]));
        {
          std::lock_guard<std::mutex> g(mu_);
          frames_.push_back(frame);
        }
        const StubReply r = answer_(frame);
        if (!r.bytes.empty() && write(c, r.bytes.data(), r.bytes.size()) < 0) break;
        if (r.hangUp) break;
      }
      {
        std::lock_guard<std::mutex> g(mu_);
        client_ = -1;
      }
      close(c);
    }
  }
  Answer answer_;
  int fd_ = -1, port_ = 0, client_ = -1;
  std::mutex mu_;
  std::vector<std::string> frames_;
  std::thread thread_;
};

}  // namespace trntest
