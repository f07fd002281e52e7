// One whole purchase on loopback: the swipe, the service and amount keys, the
// PIN, the 0200 to the test switch and its answer, the files, the customer's
// receipt and the 0220 advice, driven in this process through the online
// flow as the flow tests drive it (simulated keypad, PIN pad and printer on
// the virtual clock). The switch is a process of its own and answers at
// once, so the CPU time of this process is the terminal's work, waits left
// out. The breakdown times the calls of the flow into each part on the
// calling thread (the program wraps them at link time: -Wl,--wrap).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cfg_records.h"
#include "cfg_ring.h"
#include "conn_manager.h"
#include "dmg_ped.h"
#include "iso_msg_layer.h"
#include "online_service.h"
#include "osal_ped.h"
#include "settings.h"
#include "sim/printer.h"
#include "online_terminal.h"
#include "trn_engine.h"
#include "trn_files.h"
#include "trn_receipt.h"
#include "trn_store_forward.h"
#include "ui_env.h"

namespace {

// ---- the breakdown -----------------------------------------------------------
enum Part { kPack, kTcp, kFiles, kReceipt, kParts };
const char* const kPartNames[kParts] = {"pack", "tcp", "files", "receipt"};

double g_partNs[kParts];
int g_depth = 0;  // only the outermost timed call counts (one part may call another)

double threadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

class Timed {
 public:
  explicit Timed(Part p) : part_(p), start_(g_depth++ == 0 ? threadNs() : -1) {}
  ~Timed() {
    --g_depth;
    if (start_ >= 0) g_partNs[part_] += threadNs() - start_;
  }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  Part part_;
  double start_;
};

// ---- the terminal --------------------------------------------------------------
constexpr char kTrack[] = "6037991234567893=29121011234567890123";  // tools/switch/cards.txt
constexpr char kPin[] = "1234";

// The environment of the flow tests, set up once for the whole run.
class Rig : public uitest::UiEnv {
 public:
  void TestBody() override {}

  std::string start() {
    SetUp();
    if (dir_.empty()) return "no terminal root";
    if (mkdir("data", 0700) != 0) return "no data folder";
    return terminal_.start(dir_);
  }

  void stop() {
    terminal_.stop();
    TearDown();
  }

  // One 12,000-rial purchase from the swipe; 1 when it was approved.
  int purchase() {
    uitest::scriptEach({"1", "up", "1", "2", "f7", "enter"});
    simctl::ped::script_pin(kPin);
    MagCardData card{};
    std::snprintf(card.szTrack2, sizeof card.szTrack2, "%s", kTrack);
    return onlineService(card);
  }

 private:
  testsupport::OnlineTerminal terminal_;
};

void BM_Purchase(benchmark::State& state) {
  Rig rig;
  const std::string why = rig.start();
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    rig.stop();
    return;
  }
  // The first purchase opens what the later ones find open (fonts, files).
  if (rig.purchase() != 1) {
    state.SkipWithError("the purchase was not approved");
    rig.stop();
    return;
  }
  std::memset(g_partNs, 0, sizeof g_partNs);
  int failed = 0;
  const double flowStart = threadNs();
  for (auto _ : state) {
    if (rig.purchase() != 1) failed++;
    sim::printer::reset();  // the printed pages are not kept
  }
  const double flowNs = threadNs() - flowStart;
  rig.stop();
  if (failed) state.SkipWithError("a purchase was not approved");
  for (int p = 0; p < kParts; ++p)
    state.counters[std::string(kPartNames[p]) + "_us"] =
        benchmark::Counter(g_partNs[p] / 1e3, benchmark::Counter::kAvgIterations);
  // The flow's own thread; the rest of it (screens, keys, PIN pad) is this
  // less the parts. The process's CPU time also holds the simulator's threads.
  state.counters["flow_us"] = benchmark::Counter(flowNs / 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Purchase)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- the timed calls -------------------------------------------------------------
#define POSVANE_TIMED(part, ret, name, params, args) \
  extern "C" ret __real_##name params;                \
  extern "C" ret __wrap_##name params {               \
    Timed timed_(part);                               \
    return __real_##name args;                        \
  }

// Building, packing, MAC and unpacking of the messages.
POSVANE_TIMED(kPack, int, onlineSrvTrnBuildRequest, (TrnRequest * r, TrnFieldImage* i, DL_ISO8583_MSG* m), (r, i, m))
POSVANE_TIMED(kPack, int, mplPackIsoMessage, (const DL_ISO8583_MSG* m, unsigned char* o, unsigned int c, unsigned int* l),
              (m, o, c, l))
POSVANE_TIMED(kPack, int, mplUnPackIsoMessage, (const unsigned char* b, unsigned int l, DL_ISO8583_MSG* m), (b, l, m))
POSVANE_TIMED(kPack, int, smlGenerateMessageMac, (DL_ISO8583_MSG * m), (m))
// The connection to the switch.
POSVANE_TIMED(kTcp, int, connConnectToSwitch, (void), ())
POSVANE_TIMED(kTcp, int, connSend, (const uint8_t* d, uint32_t n, int t), (d, n, t))
POSVANE_TIMED(kTcp, int, connReceive, (uint8_t * b, uint32_t* n, int t), (b, n, t))
POSVANE_TIMED(kTcp, void, connDisconnect, (void), ())
// The transaction files and the stored reversal and advice.
POSVANE_TIMED(kFiles, int, cfgFile_IncTrnserial, (uint8_t u), (u))
POSVANE_TIMED(kFiles, int, cFile_AddRecord, (const char* n, const void* r), (n, r))
POSVANE_TIMED(kFiles, int, cFile_ReadRecord, (const char* n, uint32_t i, void* r), (n, i, r))
POSVANE_TIMED(kFiles, int, cFile_GetReordCount, (const char* n, uint32_t* c), (n, c))
POSVANE_TIMED(kFiles, int, onlineSrvTrnSaveReversal, (const TrnFieldImage* i), (i))
POSVANE_TIMED(kFiles, int, onlineSrvTrnSaveAdviceTrnInfo, (const AdviceRecord* r), (r))
POSVANE_TIMED(kFiles, int, onlineSrvTrnGetAdviceTrnInfo, (AdviceRecord * r), (r))
POSVANE_TIMED(kFiles, void, onlineSrvTrnDelAdvice, (void), ())
POSVANE_TIMED(kFiles, int, onlineSrvRepSaveTrnReceipt, (const TrnRequest* q, const TrnResponse* r), (q, r))
POSVANE_TIMED(kFiles, int, onlineSrvRepSaveTrnLog, (const TrnRequest* q, const TrnResponse* r), (q, r))
POSVANE_TIMED(kFiles, int, onlineSrvSaveUnsuccTransData, (const TrnRequest* q, const TrnResponse* r), (q, r))
POSVANE_TIMED(kFiles, int, onlineSrvRepSaveUnprintReversal, (const UnprintedReversalRecord* r), (r))
POSVANE_TIMED(kFiles, void, onlineSrvRepDelUnprintReversal, (void), ())
// The receipt: its lines, the Persian text and the printer's raster.
POSVANE_TIMED(kReceipt, uint8_t, onlineSrvRecPrintReceipt, (const TrnReceiptInfo* i, uint8_t c), (i, c))
