// Card answers from the fuzzer, fed APDU by APDU through the kernel stand-in
// into libemvflow: a contact read or a contactless read (first byte, bit 0),
// then each answer as a length byte and its bytes (data and status word).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "emv_kernel.h"
#include "emvflow.h"
#include "second_sim.h"
#include "sim/screen.h"
#include "sim/sim.h"

namespace {

// The kernel's file-name table once set up.
EmvFileName g_files;

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/fuzz-emvflow-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  sim::set_root(tmpl);
  sim::clock::set_virtual(true, 1);
  second_sim::reset();
  // The pages run as on a terminal, but no pixels are drawn: rendering them
  // is most of a read's work and nothing here looks at it.
  second_sim::set_screen(0, 0);
  EMV_iKernelInit();
  EmvTermParam t;
  std::memset(&t, 0, sizeof t);
  std::memcpy(t.currency, "\x03\x64", 2);
  Emv_SetTerminalParam(&t);
  EmvAidParam a;
  std::memset(&a, 0, sizeof a);
  std::memcpy(a.aid, "\xA0\x00\x00\x00\x03\x10\x10", 7);
  a.aidLen = 7;
  a.kernelId = 3;
  EMV_AddAid(&a);
  EMVAPI_SetAidFileName(2);
  std::memcpy(a.aid, "\xA0\x00\x00\x00\x04\x10\x10", 7);
  a.kernelId = 2;
  std::memcpy(a.clTranLimit, "\x00\x00\x01\x00\x00\x00", 6);
  EMV_AddAid(&a);
  EMVAPI_SetAidFileName(0);
  EMV_GetFileName(&g_files);
}

// Frees what a read leaves in the simulator (cards, APDU and draw logs, the
// kernel's data store), so an input ends with as many frees as mallocs and
// the fuzzer's leak check is not set off by state a terminal keeps anyway.
// The kernel's files stay; its in-memory table is given again as it was, so
// no set-up runs per input.
void forget_the_read() {
  second_sim::reset_devices();
  second_sim::reset_emv_kernel();
  second_sim::set_screen(0, 0);
  sim::screen::clear_log();
  EMV_SetFileName(&g_files);
  // The platform's log grows by every read: emptied now and then (each
  // input would cost the file system more than the read).
  static unsigned reads = 0;
  if (++reads % 1024 == 0 && ::truncate((sim::root() + "/log/osl.log").c_str(), 0) != 0) {
    // Nothing logged yet.
  }
}

}  // namespace

// A short allocation context: recording deep stacks for every allocation
// costs more than the read itself. A report's crash stack stays whole; where
// the memory was allocated shows four frames.
extern "C" const char* __asan_default_options() { return "malloc_context_size=4"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  set_up_once();
  second_sim::rf_remove_card();
  second_sim::icc_set_present(0, false);
  const bool contactless = data[0] & 1;
  auto input = std::make_shared<std::string>(reinterpret_cast<const char*>(data + 1), size - 1);
  auto pos = std::make_shared<size_t>(0);
  second_sim::Responder card = [input, pos](const second_sim::Bytes&) -> second_sim::Bytes {
    if (*pos >= input->size()) return {0x6D, 0x00};
    const size_t n = static_cast<uint8_t>((*input)[(*pos)++]);
    const size_t take = std::min(n, input->size() - *pos);
    second_sim::Bytes out(input->begin() + static_cast<long>(*pos), input->begin() + static_cast<long>(*pos + take));
    *pos += take;
    return out;
  };
  if (contactless)
    second_sim::rf_place_card(card);
  else
    second_sim::icc_insert(0, card);
  CardIn in;
  std::memset(&in, 0, sizeof in);
  std::memcpy(in.amount, "000000002000", 12);
  in.read_flags = contactless ? 4 : 2;
  in.timeout = 1000;
  in.pin_input = 0;
  in.data_dukpt_gid = -1;
  in.pin_dukpt_gid = -1;
  in.pin_key_index = -1;
  in.ic_online_keep = 1;
  in.iAidStoreSign = 1;
  CardOut out;
  std::memset(&out, 0, sizeof out);
  emv_read_card(&in, &out);
  if (out.ic_data_len < 0 || out.ic_data_len > static_cast<int>(sizeof out.ic_data)) abort();
  emv_online_resp_proc(0, "00", nullptr, 0);
  EMV_online_cardemv_free();
  forget_the_read();
  return 0;
}
