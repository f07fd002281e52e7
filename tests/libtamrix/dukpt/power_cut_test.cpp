// The flash stores under power cuts: a run of transactions (DUKPT groups of
// both stores and the default group 7, a key saved to the key page) is cut at
// every flash erase and write in turn, then run again. No KSN may be issued
// twice, every key must still be the one loaded, and stores written in the
// single-copy layout of earlier releases must keep working.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "../../../libtamrix/src/key_store.h"
#include "../tamrix_fixture.h"
#include "tamrix.h"

namespace {

// ANSI X9.24-1:2009 Annex A.
const std::string kBdk = "0123456789ABCDEFFEDCBA9876543210";
const std::string kIksn = "FFFF9876543210E00000";
// The default of group 7 ("data\sysCfg.ini").
const std::string kGroup7Bdk = "97B2E05C4A13DF6881FA3C7E25D0B94E";
const std::string kKey42 = "0123456789ABCDEFFEDCBA9876543210";
const std::string kKey43 = "00112233445566778899AABBCCDDEEFF";
constexpr int kCutExit = 86;
constexpr int kFlashSize = 128 * 1024;

int run_task(const std::string &name);

// A child started by in_child() is this program run again with
// TAMRIX_TEST_TASK set: it does the task and exits before any test starts,
// so the library's state starts afresh as after a restart, whatever tests
// this process ran before.
const int kChildTask = [] {
  const char *task = std::getenv("TAMRIX_TEST_TASK");
  if (task) _exit(run_task(task));
  return 0;
}();

class PowerCut : public TamrixTest {
 protected:
  // Runs a task in a fresh process and returns its exit code.
  static int in_child(const char *task, const char *cutAt = nullptr, const char *faults = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TAMRIX_TEST_TASK", task, 1);
      if (cutAt) setenv("POSVANE_SIM_POWER_CUT", cutAt, 1);
      if (faults) setenv("POSVANE_SIM_FAULTS", faults, 1);
      // This program again; in a cross build through the emulator that runs
      // the tests (its own /proc/self/exe is the emulator).
      char self[4096] = {0};
      if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) _exit(127);
      const std::string prefix = POSVANE_RUN_PREFIX;
      if (prefix.find_first_not_of(' ') == std::string::npos) {
        execl(self, "tamrix_dukpt_tests", static_cast<char *>(nullptr));
      } else {
        const std::string cmd = "exec " + prefix + "'" + self + "'";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
      }
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::vector<unsigned char> flash() const { return slurp("flash/onchip.bin"); }
  void set_flash(const std::vector<unsigned char> &f) const {
    std::ofstream(host("flash/onchip.bin"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(f.data()), static_cast<std::streamsize>(f.size()));
  }

  // Every KSN a run was given, as "group:hex" lines appended by the child.
  std::vector<std::string> issued() const {
    std::ifstream in(host("issued.txt"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

void note_issued(int group, const unsigned char *ksn) {
  std::string line = std::to_string(group) + ":" + tohex(ksn, 10) + "\n";
  int fd = open((std::string(getenv("POSVANE_SIM_ROOT")) + "/issued.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) {
    (void)!write(fd, line.data(), line.size());
    close(fd);
  }
}

// Loads groups 0 (future-key store) and 8 (X9.24 records), the default group
// 7 and key 42; 0 when all went in.
int load_keys() {
  int rc = qd_dukpt_load_bdk(0, unhex(kIksn).data(), unhex(kBdk).data());
  rc |= dukpt_func_load_bdk(8, 1, unhex(kBdk).data(), unhex(kIksn).data());
  unsigned char kcv[4];
  qds_security_init();
  rc |= qdsdk_save_plaintext_key(1, 42, unhex(kKey42).data(), kcv);
  return rc == 0 && qd_dukpt_get_init_flag() == 0x81 ? 0 : 1;
}

// One run: save key 43, then three transactions on each group; each KSN must
// come with the transaction key its group's initial key gives.
int run_transactions() {
  unsigned char kcv[4];
  qds_security_init();
  if (tohex(GetPinEnc(42), 16) != kKey42) return 3;
  if (qdsdk_save_plaintext_key(1, 43, unhex(kKey43).data(), kcv) != 0) return 4;
  for (int t = 0; t < 3; t++) {
    for (int group : {0, 7, 8}) {
      unsigned char ksn[10], raw[16], ik[16], want[16];
      if (qd_dukpt_get_ksn(group, ksn, sizeof ksn) != 0) return 5;
      note_issued(group, ksn);
      if (qd_dukpt_get_key(raw, DUKPT_VARIANT_RAW) != 0) return 6;
      dukpt_tdes_derive_ik(unhex(group == 7 ? kGroup7Bdk : kBdk).data(), ksn, ik);
      dukpt_tdes_derive_txn_key(ik, ksn, want);
      if (std::memcmp(raw, want, 16) != 0) return 7;
    }
  }
  return tohex(GetPinEnc(43), 16) == kKey43 ? 0 : 8;
}

// With a flash fault armed: no KSN is issued and no key is saved.
int fail_all() {
  for (int group : {0, 8}) {
    unsigned char ksn[10];
    if (qd_dukpt_get_ksn(group, ksn, sizeof ksn) != -1 || ksn[0] != 0xFF) return 1;
  }
  unsigned char kcv[4];
  qds_security_init();
  return qdsdk_save_plaintext_key(1, 44, unhex(kKey43).data(), kcv) == -1 ? 0 : 2;
}

// After the faults: group 0 goes on from the first KSN, key 42 is intact.
int first_ksn_follows() {
  unsigned char ksn[10];
  qds_security_init();
  return qd_dukpt_get_ksn(0, ksn, sizeof ksn) == 0 && ksn[9] == 1 && tohex(GetPinEnc(42), 16) == kKey42 ? 0 : 1;
}

int run_task(const std::string &name) {
  if (name == "load") return load_keys();
  if (name == "run") return run_transactions();
  if (name == "fail") return fail_all();
  if (name == "follow") return first_ksn_follows();
  return 125;
}

// Rewrites every two-copy block as earlier releases stored it: the newer
// copy's data at the home address, no trailer, the spare pages erased.
void to_single_copy_layout(std::vector<unsigned char> &f) {
  struct Block {
    uint32_t home, spare, pages;
  };
  const Block blocks[] = {{0x6000, 0x14000, 1}, {0x7000, 0x19000, 1}, {0x12000, 0x1B000, 2}};
  auto seq_at = [&](uint32_t addr, uint32_t span) -> long {
    const unsigned char *t = f.data() + addr + span - 16;
    if (!(t[0] == 'T' && t[1] == 'R' && t[2] == 'L' && t[3] == '1')) return -1;
    return static_cast<long>(t[4]) << 24 | t[5] << 16 | t[6] << 8 | t[7];
  };
  for (const auto &b : blocks) {
    uint32_t span = b.pages * 4096;
    uint32_t from = seq_at(b.spare, span) > seq_at(b.home, span) ? b.spare : b.home;
    std::vector<unsigned char> data(f.begin() + from, f.begin() + from + span);
    std::fill(data.end() - 16, data.end(), 0xFF);
    std::copy(data.begin(), data.end(), f.begin() + b.home);
    std::fill(f.begin() + b.spare, f.begin() + b.spare + span, 0xFF);
  }
}

TEST_F(PowerCut, NoKsnTwiceAndNoKeyLostWhateverWriteIsCut) {
  ASSERT_EQ(in_child("load"), 0);
  const auto loaded = flash();
  ASSERT_EQ(loaded.size(), static_cast<size_t>(kFlashSize));
  auto single = loaded;
  to_single_copy_layout(single);

  for (const std::vector<unsigned char> *base : {&loaded, static_cast<const std::vector<unsigned char> *>(&single)}) {
    const char *layout = base == &loaded ? "two-copy" : "single-copy";
    int cut = 1;
    for (;; cut++) {
      set_flash(*base);
      std::remove(host("issued.txt").c_str());
      int first = in_child("run", std::to_string(cut).c_str());
      if (first == 0) break;  // the run had fewer writes than this
      ASSERT_EQ(first, kCutExit) << layout << " cut at write " << cut;
      ASSERT_EQ(in_child("run"), 0) << layout << " after a cut at write " << cut;
      std::set<std::string> seen;
      for (const auto &line : issued())
        EXPECT_TRUE(seen.insert(line).second) << layout << " cut " << cut << " reissued " << line;
      ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(cut, 30) << layout;  // every store's erases and writes were cut
  }
}

TEST_F(PowerCut, FlashFailuresAreReportedAndIssueNothing) {
  ASSERT_EQ(in_child("load"), 0);
  for (const char *fault : {"qd_onchip_flash_erase=-1", "qd_onchip_flash_write=-1", "qd_onchip_flash_read=-1"}) {
    auto f = flash();
    EXPECT_EQ(in_child("fail", nullptr, fault), 0) << fault;
    // The failed calls used up no KSN and lost no key.
    EXPECT_EQ(in_child("follow"), 0) << fault;
    set_flash(f);
  }
}

}  // namespace
