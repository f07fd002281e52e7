// The steps of a card transaction as it takes them, for test programs
// linked with the wraps of flow_step_wraps (flow_steps.cmake). Included by
// one file of a program.
#pragma once
#include <string>
#include <vector>

#include "trn_records.h"

namespace flowsteps {
// "connect", "store" (the stored reversal or advice offered to the switch),
// "service", "pin", and "exchange <type>".
inline std::vector<std::string> g_steps;
}  // namespace flowsteps

extern "C" {
int __real_connConnectToSwitch(void);
int __wrap_connConnectToSwitch(void) {
  flowsteps::g_steps.push_back("connect");
  return __real_connConnectToSwitch();
}
int __real_onlineSrvTrnSendSafTransactions(int connected);
int __wrap_onlineSrvTrnSendSafTransactions(int connected) {
  flowsteps::g_steps.push_back("store");
  return __real_onlineSrvTrnSendSafTransactions(connected);
}
int __real_onlineSrvSelectService(TrnRequest* req);
int __wrap_onlineSrvSelectService(TrnRequest* req) {
  flowsteps::g_steps.push_back("service");
  return __real_onlineSrvSelectService(req);
}
int __real_onlineSrvGetMagCardPin(TrnRequest* req);
int __wrap_onlineSrvGetMagCardPin(TrnRequest* req) {
  flowsteps::g_steps.push_back("pin");
  return __real_onlineSrvGetMagCardPin(req);
}
int __real_onlineSrvTrnDotransaction(TrnRequest* req, TrnResponse* resp);
int __wrap_onlineSrvTrnDotransaction(TrnRequest* req, TrnResponse* resp) {
  flowsteps::g_steps.push_back("exchange " + std::to_string(req->byType));
  return __real_onlineSrvTrnDotransaction(req, resp);
}
}
