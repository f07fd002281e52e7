// A GoogleTest suite over one test PKI made once for all its tests: each test
// starts with the host tables installed and certAck answering yes, and opens
// sessions that trust the test CA.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_host.h"

namespace swtest {

class PkiSuite : public ::testing::Test {
 protected:
  inline static Pki* pki = nullptr;
  static void SetUpTestSuite() {
    pki = new Pki;
    std::string log;
    ASSERT_TRUE(pki->make(&log)) << log;
  }
  static void TearDownTestSuite() {
    delete pki;
    pki = nullptr;
  }
  void SetUp() override {
    install_host();
    g_ack_reasons.clear();
    g_ack_answer = 1;
  }
  // A new session with the test CA as its only trusted certificate, and the
  // client certificate and key when asked.
  int session_with_ca(bool client_cert) {
    int idx = SslCreate();
    EXPECT_GE(idx, 0);
    ca = {pki->ca_der.data(), int32_t(pki->ca_der.size())};
    chain = {pki->cli_der.data(), int32_t(pki->cli_der.size())};
    key = {pki->cli_key_der.data(), int32_t(pki->cli_key_der.size())};
    EXPECT_EQ(SslCertsSet(idx, &ca, 1, nullptr, client_cert ? &chain : nullptr, client_cert ? 1 : 0,
                          client_cert ? &key : nullptr),
              0);
    return idx;
  }
  // Reads n bytes of application data (records may split them); less when
  // the stream ends or fails first.
  static std::string recv_all(int idx, size_t n) {
    std::string got;
    char buf[1000];
    while (got.size() < n) {
      int r = SslRecv(idx, buf, int(sizeof buf));
      if (r <= 0) break;
      got.append(buf, size_t(r));
    }
    return got;
  }
  // The views SslCertsSet was given: they stay valid while the session runs.
  BUF_PTR_T ca{}, chain{}, key{};
};

}  // namespace swtest
