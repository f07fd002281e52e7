// A small EMV kernel standing in for the platform's contact kernel, its
// data store and the contactless Entry Point with the scheme kernels. It
// runs a real APDU dialogue through the card table the application
// registered: application selection (PSE or PPSE, else the AID list), GET
// PROCESSING OPTIONS with the PDOL, READ RECORD along the AFL, cardholder
// verification through the application table, and GENERATE AC. Offline data
// authentication is not performed (the TVR says so).
#include <mbedtls/platform_util.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "emv_kernel.h"
#include "second_paths.h"
#include "sim/hex.h"
#include "sim/sim.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- BER-TLV ----------------------------------------------------------------

// Reads one TLV at p; false when it runs past `end`.
bool read_tlv(const uint8_t*& p, const uint8_t* end, Bytes* tag, const uint8_t** value, size_t* len) {
  // An empty remainder means there is no TLV left to read.
  if (p >= end) return false;
  const uint8_t* t = p++;
  // If the low five bits of the first byte are all set, the tag continues. Each following byte
  // with bit 8 set adds another byte. The p - t check stops after three subsequent bytes, so a tag
  // is one to four bytes long.
  if ((*t & 0x1F) == 0x1F) {
    do {
      if (p >= end || p - t > 3) return false;
    } while (*p++ & 0x80);
  }
  tag->assign(t, p);
  // A tag at the very end with no length byte counts as malformed.
  if (p >= end) return false;
  size_t n = *p++;
  // In long form, 0x81 is followed by one length byte and 0x82 by two. 0x80 and longer forms are
  // refused. For example, 82 01 0A gives n = 266.
  if (n & 0x80) {
    const int k = n & 0x7F;
    if (k < 1 || k > 2 || end - p < k) return false;
    n = 0;
    for (int i = 0; i < k; i++) n = n << 8 | *p++;
  }
  // The value must fit before end. Otherwise p is left where it is and the caller gives up.
  if (static_cast<size_t>(end - p) < n) return false;
  *value = p;
  *len = n;
  p += n;
  return true;
}

// Bit 6 of the first tag byte marks a constructed template. Its value is walked as nested TLVs.
bool constructed(const Bytes& tag) { return !tag.empty() && (tag[0] & 0x20); }

// Calls `each` for every primitive TLV, descending into templates. False on
// malformed data.
template <typename F>
bool walk(const uint8_t* p, size_t n, const F& each, int depth = 0) {
  const uint8_t* end = p + n;
  while (p < end) {
    // Padding between TLVs.
    if (*p == 0x00 || *p == 0xFF) {
      p++;
      continue;
    }
    Bytes tag;
    const uint8_t* v;
    size_t len;
    if (!read_tlv(p, end, &tag, &v, &len)) return false;
    if (constructed(tag)) {
      // A constructed tag found at depth 5 fails the whole walk, which bounds the recursion. The
      // template's own callback comes after its children. entries_of relies on this to close one
      // 61 entry.
      if (depth > 4 || !walk(v, len, each, depth + 1)) return false;
      each(tag, v, len, true);
    } else {
      each(tag, v, len, false);
    }
  }
  return true;
}

// Store keys are the tag bytes in upper-case hex, so 9F 02 becomes "9F02".
std::string key_of(const Bytes& tag) { return sim::hex::encode(tag); }

// Reads a raw tag from caller memory. It takes one byte, or, when the low five bits are set, up to
// two more bytes, stopping at the first without bit 8. A null pointer gives an empty tag.
Bytes tag_bytes(const uint8_t* tag) {
  if (!tag) return {};
  Bytes t{tag[0]};
  if ((tag[0] & 0x1F) == 0x1F) {
    for (int i = 1; i < 3; i++) {
      t.push_back(tag[i]);
      if (!(tag[i] & 0x80)) break;
    }
  }
  return t;
}

// Packs v into 12 BCD digits, two per byte, right-aligned. For example, 1234 becomes 00 00 00 00
// 12 34. Digits above the twelfth are dropped.
Bytes bcd_n12(uint64_t v) {
  Bytes b(6);
  for (int i = 5; i >= 0; i--) {
    b[static_cast<size_t>(i)] = static_cast<uint8_t>((v % 10) | ((v / 10) % 10) << 4);
    v /= 100;
  }
  return b;
}

// Inverse of bcd_n12: each nibble is read as one decimal digit. For example, 00 00 00 01 00 00
// gives 10000. An empty value gives 0.
uint64_t n12_value(const Bytes& b) {
  uint64_t v = 0;
  for (uint8_t c : b) v = v * 100 + (c >> 4) * 10 + (c & 0x0F);
  return v;
}

// ---- kernel state -------------------------------------------------------------

struct Kernel {
  // Recursive because application callbacks such as SelectApp or InputPin run while a public call
  // holds the lock. Those callbacks may call GetEmvData or SaveEmvData on the same thread without
  // blocking.
  std::recursive_mutex mu;
  EmvFileName files{};
  bool filesSet = false;
  EmvAppFuncs app{};
  EmvCardFuncs card{};
  EmvCommFuncs comm{};
  // Card answers and terminal elements, keyed by hex tag. paypass is written only by
  // PayPass_iSetTLV. Lookups try store first.
  std::map<std::string, Bytes> store;
  std::map<std::string, Bytes> paypass;
  // Error code of the last failure, compared by Emv_ISErrCode. Each transaction start clears it.
  int lastError = 0;
  int kernelId = 0;
  int nfcType = 0;
  // Set once the card has powered up. EMV_Trans and EMV_Final refuse to run without it. The End
  // calls power down only while it is set.
  bool inTransaction = false;
  std::vector<EntryAid> rfList;
  EmvCapk capk{};
  // Bytes handed out by RF_getParam. The first seven are set and the rest are zero.
  std::array<uint8_t, 16> rfParam{{0, 1, 1, 1, 0, 1, 0}};
  // The terminal's RuPay lists as the application last handed them over
  // (the configured lists live in the kernel's files, slots 11 and 12).
  std::vector<RuPayService> termServices;
  std::vector<std::array<uint8_t, 23>> termKeys;
  // Mode of the last contactless GENERATE AC. RuPay_iIsExecFullOnline reads it.
  uint8_t tranMode = 0;
  std::vector<std::string> storeLog;  // tags the application stored, in order
};

// A single kernel, created on first use and shared by every entry point.
Kernel& k() {
  static Kernel s;
  return s;
}

void put(const std::string& hexTag, const Bytes& v) { k().store[hexTag] = v; }

// Store first, then paypass. A missing tag yields an empty value, which amount and DOL code read
// as zero.
Bytes get(const std::string& hexTag) {
  auto it = k().store.find(hexTag);
  if (it != k().store.end()) return it->second;
  auto pp = k().paypass.find(hexTag);
  return pp != k().paypass.end() ? pp->second : Bytes{};
}

// Unlike get().empty(), this reports a tag that is present with an empty value.
bool has(const std::string& hexTag) { return k().store.count(hexTag) || k().paypass.count(hexTag); }

// Records code for Emv_ISErrCode and passes result through unchanged.
int fail(int code, int result) {
  k().lastError = code;
  return result;
}

// The 32-byte names are not necessarily NUL-terminated. Copying into a 33-byte zeroed buffer
// terminates them before host_path maps the platform prefix.
std::string file_path(int slot) {
  char name[33] = {0};
  std::memcpy(name, k().files.szFile[slot], 32);
  return second::host_path(name);
}

// A missing or unreadable file yields an empty vector. A read error keeps what was read before it.
Bytes read_file(const std::string& host) {
  Bytes out;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  uint8_t buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  ::close(fd);
  return out;
}

// Every write replaces the whole file with data.
bool write_file(const std::string& host, const Bytes& data) {
  return sim::replace_file(host, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// The AID file is an indexed record file: a 267-byte header whose first two
// bytes are the record length (big-endian), then the records.
constexpr size_t kRecHeader = 267;

// An empty record file of `recLen`-byte records (no index).
Bytes record_file_header(size_t recLen) {
  // The record length is stored big-endian in bytes 0 and 1. For example, 300 becomes 01 2C. The
  // other 265 bytes stay zero.
  Bytes f(kRecHeader, 0);
  f[0] = static_cast<uint8_t>(recLen >> 8);
  f[1] = static_cast<uint8_t>(recLen & 0xFF);
  return f;
}

// A short file, or a header whose record length is not sizeof(EmvAidParam), yields an empty list.
// A trailing partial record is skipped.
std::vector<EmvAidParam> read_aids() {
  std::vector<EmvAidParam> aids;
  Bytes f = read_file(file_path(EMV_FILE_AID));
  if (f.size() < kRecHeader) return aids;
  const size_t recLen = static_cast<size_t>(f[0] << 8 | f[1]);
  if (recLen != sizeof(EmvAidParam)) return aids;
  for (size_t off = kRecHeader; off + recLen <= f.size(); off += recLen) {
    EmvAidParam p;
    std::memcpy(&p, &f[off], sizeof p);
    aids.push_back(p);
  }
  return aids;
}

// Returns the first record whose AID, capped at 16 bytes, is a prefix of aid. A shorter match
// counts only with partialSelect set. For example, a terminal A0000000031010 with partial
// selection matches A000000003101001. Records with aidLen 0 never match.
bool find_aid(const Bytes& aid, EmvAidParam* out) {
  for (const auto& p : read_aids()) {
    const size_t n = std::min<size_t>(p.aidLen, 16);
    if (n == 0 || n > aid.size() || !std::equal(p.aid, p.aid + n, aid.begin())) continue;
    if (n != aid.size() && !p.partialSelect) continue;
    *out = p;
    return true;
  }
  return false;
}

// ---- the dialogue -----------------------------------------------------------------

struct Response {
  Bytes data;
  uint16_t sw = 0;
};

bool exchange(const Bytes& apdu, Response* r) {
  // Answers over 300 bytes, answers under 2 bytes (no status word) and a CommRW error all return
  // false. Otherwise the last two bytes become sw, so a reply ending 90 00 gives 0x9000.
  uint8_t buf[300];
  int len = 0;
  if (!k().card.CommRW || k().card.CommRW(apdu.data(), static_cast<int>(apdu.size()), buf, &len) != 0 || len < 2 ||
      len > static_cast<int>(sizeof buf))
    return false;
  r->data.assign(buf, buf + len - 2);
  r->sw = static_cast<uint16_t>(buf[len - 2] << 8 | buf[len - 1]);
  return true;
}

// Lc and data are added only when data is non-empty. Le 00 is added unless le is false. For
// example, SELECT of a 7-byte AID is 00 A4 04 00 07 <aid> 00.
Bytes command(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, const Bytes& data, bool le = true) {
  Bytes a{cla, ins, p1, p2};
  if (!data.empty()) {
    a.push_back(static_cast<uint8_t>(data.size()));
    a.insert(a.end(), data.begin(), data.end());
  }
  if (le) a.push_back(0x00);
  return a;
}

// Stores every primitive element of a card answer; false when malformed.
bool keep(const Bytes& data) {
  // Only primitive elements are stored. A tag seen again, in this answer or a later one,
  // overwrites the earlier value.
  return walk(data.data(), data.size(), [](const Bytes& tag, const uint8_t* v, size_t n, bool cons) {
    if (!cons) put(key_of(tag), Bytes(v, v + n));
  });
}

// Values a DOL asks for, from the data store (zeros for what is missing).
Bytes dol_data(const Bytes& dol) {
  // A DOL is a list of tag and length pairs without values. Each value comes from the store,
  // padded with zeros or cut to its leading bytes. For example, 9F66 04 9F02 06 yields four bytes
  // of 9F66, then six of 9F02. Lengths are single bytes.
  Bytes out;
  const uint8_t* p = dol.data();
  const uint8_t* end = p + dol.size();
  while (p < end) {
    const uint8_t* t = p++;
    if ((*t & 0x1F) == 0x1F)
      while (p < end && (*p++ & 0x80)) {
      }
    // A trailing tag with no length byte is ignored.
    if (p >= end) break;
    const size_t n = *p++;
    Bytes v = get(key_of(Bytes(t, p - 1)));
    v.resize(n, 0);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

struct Candidate {
  Bytes aid;
  std::string label;
  int priority;
};

// Directory entries (61 templates) of a PSE record or a PPSE answer.
std::vector<Candidate> entries_of(const Bytes& data, bool* ok) {
  std::vector<Candidate> list;
  // Priority 15 stands for an entry without 87 and sorts last.
  Candidate cur{{}, "", 15};
  *ok = walk(data.data(), data.size(), [&](const Bytes& tag, const uint8_t* v, size_t n, bool cons) {
    // Closing a 61 template emits the entry only if it carried a 4F AID, then starts a fresh one.
    if (cons && tag == Bytes{0x61}) {
      if (!cur.aid.empty()) list.push_back(cur);
      cur = Candidate{{}, "", 15};
    } else if (tag == Bytes{0x4F}) {
      cur.aid.assign(v, v + std::min<size_t>(n, 16));
    } else if (tag == Bytes{0x50}) {
      cur.label.assign(reinterpret_cast<const char*>(v), std::min<size_t>(n, 16));
    } else if (tag == Bytes{0x87} && n == 1) {
      // Only the low nibble is kept. Lower values sort first.
      cur.priority = v[0] & 0x0F;
    }
  });
  return list;
}

bool select_aid(const Bytes& aid, Response* r) { return exchange(command(0x00, 0xA4, 0x04, 0x00, aid), r); }

// Matches when the AIDs are equal, or when a terminal AID that allows partial selection is a
// strict prefix of the card's AID.
bool in_terminal_list(const Bytes& cardAid, const std::vector<std::pair<Bytes, bool>>& terminal) {
  for (const auto& t : terminal) {
    if (t.first == cardAid) return true;
    if (t.second && t.first.size() < cardAid.size() && std::equal(t.first.begin(), t.first.end(), cardAid.begin()))
      return true;
  }
  return false;
}

// Chooses the application: a list when several are possible. Returns the
// chosen candidate's index, -1 when none or the choice was cancelled.
int choose(const std::vector<Candidate>& cands) {
  if (cands.empty()) return -1;
  // A single candidate, or no SelectApp callback, takes the first candidate. After the sort, that
  // is the highest priority.
  if (cands.size() == 1 || !k().app.SelectApp) return 0;
  std::vector<EmvCandidate> recs(cands.size());
  for (size_t i = 0; i < cands.size(); i++) {
    EmvCandidate& c = recs[i];
    std::memset(&c, 0, sizeof c);
    std::memcpy(c.aid, cands[i].aid.data(), cands[i].aid.size());
    c.aidLen = static_cast<int32_t>(cands[i].aid.size());
    std::snprintf(c.label, sizeof c.label, "%s", cands[i].label.c_str());
    c.priority = static_cast<uint8_t>(cands[i].priority);
  }
  int choice = 0;
  // SelectApp reports a 1-based choice. A nonzero return or an out-of-range choice counts as
  // cancelled.
  if (k().app.SelectApp(recs.data(), static_cast<int>(recs.size()), &choice) != 0 || choice < 1 ||
      choice > static_cast<int>(cands.size()))
    return -1;
  return choice - 1;
}

// Date 9A (YYMMDD) and time 9F21 (HHMMSS) are BCD from the simulator's wall clock. For example,
// hour 9 becomes 0x09 and minute 45 becomes 0x45. 9F37 is four bytes from std::rand.
void now_elements() {
  const time_t t = static_cast<time_t>(sim::clock::wall_ms() / 1000);
  struct tm tm {};
  localtime_r(&t, &tm);
  auto b = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); };
  put("9A", {b(tm.tm_year % 100), b(tm.tm_mon + 1), b(tm.tm_mday)});
  put("9F21", {b(tm.tm_hour), b(tm.tm_min), b(tm.tm_sec)});
  Bytes un(4);
  for (auto& c : un) c = static_cast<uint8_t>(std::rand());
  put("9F37", un);
}

// GetAmount fills decimal digit text, which becomes n12 BCD in 9F02. 9F03 is asked for only when
// otherAmountFlag is set. 9C copies tranType.
void amounts(EmvProc* proc) {
  char amount[13] = {0};
  if (k().app.GetAmount && k().app.GetAmount(amount) == 0) put("9F02", bcd_n12(std::strtoull(amount, nullptr, 10)));
  if (proc->otherAmountFlag && k().app.InputAmount) {
    char other[13] = {0};
    if (k().app.InputAmount(other, 9) == 0) put("9F03", bcd_n12(std::strtoull(other, nullptr, 10)));
  }
  put("9C", {proc->tranType});
}

// The selected application: final SELECT, parameters, GPO and records.
int read_application(EmvProc* proc, const Bytes& aid, int kernelId, int malformed) {
  Response r;
  if (!select_aid(aid, &r)) return fail(malformed, -1);
  // A reachable card that refuses the SELECT is recorded as no application, not as bad data.
  if (r.sw != 0x9000) return fail(EMV_ERR_NO_APP, -1);
  if (!keep(r.data)) return fail(malformed, -1);
  put("4F", aid);
  put("9F06", aid);
  k().kernelId = kernelId;
  put("DF810C", {static_cast<uint8_t>(kernelId)});
  amounts(proc);
  now_elements();
  // Lets the application save its parameters into the store before the PDOL values are collected.
  if (k().comm.Obtain) k().comm.Obtain(EMV_OBTAIN_PARAMS, 0, nullptr);
  Bytes pdol = get("9F38");
  // The GPO data is the 83 template around the PDOL values. A card without 9F38 gets 83 00.
  if (!exchange(command(0x80, 0xA8, 0x00, 0x00, [&] {
                  Bytes d = dol_data(pdol);
                  Bytes t{0x83, static_cast<uint8_t>(d.size())};
                  t.insert(t.end(), d.begin(), d.end());
                  return t;
                }()),
                &r) ||
      r.sw != 0x9000 || !keep(r.data))
    return fail(malformed, -1);
  // Each AFL entry is four bytes. The SFI is in the top five bits of byte 1, followed by the first
  // and last record numbers. For example, 08 01 03 00 reads records 1 to 3 of SFI 1 with P2 0x0C.
  const Bytes afl = get("94");
  if (afl.size() % 4) return fail(malformed, -1);
  for (size_t i = 0; i < afl.size(); i += 4) {
    const int sfi = afl[i] >> 3;
    // A first record of 0 reads nothing for that entry.
    for (int n = afl[i + 1]; n >= 1 && n <= afl[i + 2]; n++) {
      // Every record must arrive as a 70 template. Otherwise the application is rejected.
      if (!exchange(command(0x00, 0xB2, static_cast<uint8_t>(n), static_cast<uint8_t>(sfi << 3 | 4), {}), &r) ||
          r.sw != 0x9000 || r.data.empty() || r.data[0] != 0x70 || !keep(r.data))
        return fail(malformed, -1);
    }
  }
  // Without a PAN (5A) or track 2 data (57), the card gave too little to go on.
  if (!has("5A") && !has("57")) return fail(malformed, -1);
  return 0;
}

// ---- cardholder verification ---------------------------------------------------------

uint8_t g_tvr[5];

// Offline PIN: asks the application for the PIN and presents it.
int offline_pin(const Bytes& amount6, bool* verified) {
  *verified = false;
  Response r;
  int tries = 3;
  // GET DATA 9F17 is expected as 9F 17 01 nn, so byte 3 is the count of remaining tries. If the
  // card gives no usable answer, 3 is assumed.
  if (exchange(command(0x80, 0xCA, 0x9F, 0x17, {}), &r) && r.sw == 0x9000 && r.data.size() >= 4) tries = r.data[3];
  // No tries left: no prompt appears and verified stays false.
  if (tries <= 0) return 0;
  for (int attempt = 0; tries > 0; attempt++) {
    if (k().app.DispOffPin && attempt > 0) k().app.DispOffPin(tries);
    char pin[16] = {0};
    // The prompt kind for InputPin is 3 for the first attempt, 2 for a retry and 1 for the last
    // try. The last try takes precedence. With 3 tries, the kinds are 3, 2, 1.
    const int kind = tries == 1 ? 1 : attempt == 0 ? 3 : 2;
    const int n = k().app.InputPin ? k().app.InputPin(0, amount6.data(), kind, pin) : -1;
    if (n < 0) return n;  // cancelled or timed out
    if (n == 0) {
      g_tvr[2] |= 0x08;  // PIN entry required, PIN pad present, but PIN not entered
      return 0;
    }
    // Builds an 8-byte plaintext PIN block: a control nibble 2, the length nibble, then the digits
    // padded with F to 14 nibbles. For example, "1234" becomes 24 12 34 FF FF FF FF FF.
    Bytes block{static_cast<uint8_t>(0x20 | std::min(n, 12))};
    std::string digits(pin, static_cast<size_t>(std::min(n, 12)));
    digits.append(14 - digits.size(), 'F');
    Bytes packed = sim::hex::decode(digits);
    block.insert(block.end(), packed.begin(), packed.end());
    // The PIN text is wiped once it has been packed.
    mbedtls_platform_zeroize(pin, sizeof pin);
    // VERIFY with P2 80 (plaintext PIN) is sent without Le.
    if (!exchange(command(0x00, 0x20, 0x00, 0x80, block, false), &r)) return -1;
    if (r.sw == 0x9000) {
      *verified = true;
      return 0;
    }
    // 63Cx reports x tries left. Any other refusal ends the loop, and so does 63C0, through the
    // loop condition.
    if ((r.sw & 0xFFF0) != 0x63C0) break;
    tries = r.sw & 0x0F;
  }
  // Reached when the tries ran out or the card refused in some other way.
  g_tvr[2] |= 0x20;  // PIN try limit exceeded
  return 0;
}

// Runs the card's CVM list. 0 done, negative when the application refused
// (cancel, time-out).
int verify_cardholder(EmvProc* proc) {
  // The CVM list is amount X (4 bytes), amount Y (4 bytes), then two-byte rules read in order.
  const Bytes list = get("8E");
  const Bytes amount6 = get("9F02").empty() ? Bytes(6, 0) : get("9F02");
  // With fewer than 10 bytes there is no rule to apply.
  if (list.size() < 10) {
    put("9F34", {0x3F, 0x00, 0x00});
    return 0;
  }
  const uint64_t amount = n12_value(amount6);
  uint64_t x = 0, y = 0;
  for (int i = 0; i < 4; i++) {
    x = x << 8 | list[static_cast<size_t>(i)];
    y = y << 8 | list[static_cast<size_t>(4 + i)];
  }
  for (size_t i = 8; i + 1 < list.size(); i += 2) {
    // The low six bits give the method. Bit 7 means try the next rule if this one fails.
    const uint8_t method = list[i] & 0x3F, cond = list[i + 1];
    const bool next_on_fail = list[i] & 0x40;
    // Codes 00, 02 and 03 always apply. 06 to 09 compare the amount with X or Y, and any other
    // code skips the rule. For example, with X = 5000, an amount of 10000 applies under 07 but not
    // under 06.
    const bool applies = cond == 0x00 || cond == 0x02 || cond == 0x03 || (cond == 0x06 && amount < x) ||
                         (cond == 0x07 && amount > x) || (cond == 0x08 && amount < y) || (cond == 0x09 && amount > y);
    if (!applies) continue;
    switch (method) {
      // Offline PIN methods. 03 and 05 also ask for a signature when the PIN succeeds.
      case 0x01:
      case 0x03:
      case 0x04:
      case 0x05: {
        bool ok = false;
        int rc = offline_pin(amount6, &ok);
        if (rc < 0) return rc;
        if (ok) {
          if (method == 0x03 || method == 0x05) proc->signFlag = '1';
          // Result byte 02 records success, 01 failure and 00 a method with no outcome here.
          put("9F34", {list[i], cond, 0x02});
          return 0;
        }
        if (!next_on_fail) {
          put("9F34", {list[i], cond, 0x01});
          g_tvr[2] |= 0x80;
          return 0;
        }
        // A failed PIN with bit 7 set moves on to the next rule.
        break;
      }
      case 0x02: {
        uint8_t block[8] = {0};
        const int rc = k().app.InputOnlinePin ? k().app.InputOnlinePin(0, amount6.data(), block) : 0;
        // A return of -18 from InputOnlinePin is treated as bypass and stores an all-FF BD. Other
        // negative values abort verification.
        if (rc == -18) {
          put("BD", Bytes(8, 0xFF));  // bypassed
        } else if (rc < 0) {
          return rc;
        } else {
          put("BD", Bytes(block, block + 8));
          // This bit makes EMV_Trans go online even below the floor limit.
          g_tvr[2] |= 0x04;  // online PIN entered
        }
        put("9F34", {list[i], cond, 0x00});
        return 0;
      }
      case 0x1E:
        proc->signFlag = '1';
        put("9F34", {list[i], cond, 0x00});
        return 0;
      case 0x1F:
        put("9F34", {list[i], cond, 0x02});
        return 0;
      // An unhandled method fails cardholder verification whatever bit 7 says.
      default:
        put("9F34", {list[i], cond, 0x01});
        g_tvr[2] |= 0x80;
        return 0;
    }
  }
  // No rule applied.
  put("9F34", {0x3F, 0x00, 0x01});
  g_tvr[2] |= 0x80;
  return 0;
}

// GENERATE AC asking for `p1`; the card's cryptogram type, -1 on failure.
int generate_ac(uint8_t p1, const char* dolTag) {
  // 95 is refreshed first so the CDOL can take the current TVR. The result is the top two bits of
  // 9F27: 0x80 ARQC, 0x40 TC or 0x00 AAC.
  put("95", Bytes(g_tvr, g_tvr + 5));
  Response r;
  if (!exchange(command(0x80, 0xAE, p1, 0x00, dol_data(get(dolTag))), &r) || r.sw != 0x9000 || !keep(r.data) ||
      get("9F27").size() != 1)
    return -1;
  return get("9F27")[0] & 0xC0;
}

// An online request maps to 1, an offline approval to 0 and anything else to -1.
int result_of(int cid) { return cid == 0x80 ? 1 : cid == 0x40 ? 0 : -1; }

void complete_with_host(EmvProc* proc) {
  // The host's two-character response code goes into 8A. Issuer data is parsed into the store, and
  // a malformed block is ignored.
  put("8A", Bytes(proc->respCode, proc->respCode + 2));
  if (proc->issuerData && proc->issuerLen > 0) keep(Bytes(proc->issuerData, proc->issuerData + proc->issuerLen));
}

}  // namespace

extern "C" {

int EMV_SetFileName(const EmvFileName* names) {
  SIM_FAULT_RETURN("EMV_SetFileName");
  if (!names) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  k().files = *names;
  k().filesSet = true;
  return 0;
}

int EMV_GetFileName(EmvFileName* names) {
  if (!names) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  *names = k().files;
  return 0;
}

// EMV_SetFileName must come first. The AID file gets its header only, and other files become
// empty.
static int init_file(int slot) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  if (!k().filesSet) return -1;
  Bytes content;
  if (slot == EMV_FILE_AID) content = record_file_header(sizeof(EmvAidParam));
  return write_file(file_path(slot), content) ? 0 : -1;
}

int Init_AID(void) { return init_file(EMV_FILE_AID); }
int Init_CAPK(void) { return init_file(EMV_FILE_CAPK); }
// Uses a fixed path, independent of the file-name table.
int Init_DRL(void) { return write_file(second::host_path("xxxx\\F_DRL.dat"), {}) ? 0 : -1; }

int EMV_SetFunP(const EmvAppFuncs* app, const EmvCardFuncs* card, const EmvCommFuncs* comm) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // A null table clears that set of callbacks.
  k().app = app ? *app : EmvAppFuncs{};
  k().card = card ? *card : EmvCardFuncs{};
  k().comm = comm ? *comm : EmvCommFuncs{};
  return 0;
}

int EMV_Start(EmvProc* proc) {
  if (!proc) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Per-transaction state is cleared before the card is powered, so a failed start leaves no data
  // from the previous card.
  k().tranMode = 0;
  k().store.clear();
  k().paypass.clear();
  k().lastError = 0;
  std::memset(g_tvr, 0, sizeof g_tvr);
  g_tvr[0] |= 0x80;  // offline data authentication was not performed
  proc->signFlag = '0';
  proc->kernelResult = -1;
  // A failed power-up returns -4.
  if (!k().card.PowerUp || k().card.PowerUp() != 0) return fail(EMV_ERR_CARD_DATA, -4);
  k().inTransaction = true;
  std::vector<std::pair<Bytes, bool>> terminal;
  for (const auto& p : read_aids())
    if (p.aidLen > 0) terminal.emplace_back(Bytes(p.aid, p.aid + std::min<size_t>(p.aidLen, 16)), p.partialSelect != 0);
  // The payment system directory first, then each AID of the list.
  std::vector<Candidate> cands;
  Response r;
  // Selects the contact payment system directory "1PAY.SYS.DDF01". A transport failure aborts. A
  // non-9000 status falls back to the AID list.
  if (!exchange(command(0x00, 0xA4, 0x04, 0x00, Bytes{'1', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'}), &r))
    return fail(EMV_ERR_CARD_DATA, -1);
  if (r.sw == 0x9000) {
    // Reads records 1 to 9 of SFI 1 (P2 0x0C). It stops at the first status other than 9000.
    for (int n = 1; n < 10; n++) {
      if (!exchange(command(0x00, 0xB2, static_cast<uint8_t>(n), 0x0C, {}), &r) || r.sw != 0x9000) break;
      bool ok = false;
      for (const auto& c : entries_of(r.data, &ok))
        if (in_terminal_list(c.aid, terminal)) cands.push_back(c);
      // A malformed record aborts the whole start.
      if (!ok) return fail(EMV_ERR_CARD_DATA, -1);
    }
  }
  // Each terminal AID is SELECTed in turn. The card's DF name 84 replaces the AID, so a partial
  // selection goes on with the card's full name. Refused AIDs are skipped.
  if (cands.empty()) {
    for (const auto& t : terminal) {
      if (!select_aid(t.first, &r)) return fail(EMV_ERR_CARD_DATA, -1);
      if (r.sw != 0x9000) continue;
      Candidate c{t.first, "", 15};
      bool ok = walk(r.data.data(), r.data.size(), [&](const Bytes& tag, const uint8_t* v, size_t n, bool) {
        if (tag == Bytes{0x84}) c.aid.assign(v, v + std::min<size_t>(n, 16));
        if (tag == Bytes{0x50}) c.label.assign(reinterpret_cast<const char*>(v), std::min<size_t>(n, 16));
      });
      if (!ok) return fail(EMV_ERR_CARD_DATA, -1);
      cands.push_back(c);
    }
  }
  // The stable sort keeps directory or list order among equal priorities.
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.priority < b.priority; });
  const int chosen = choose(cands);
  // No candidate records EMV_ERR_NO_APP. A cancelled choice records 0.
  if (chosen < 0) return fail(cands.empty() ? EMV_ERR_NO_APP : 0, -1);
  EmvAidParam param{};
  // The kernel id comes from the matching AID record. When there is no record or its id is 0, the
  // Visa kernel is used.
  const int kid = find_aid(cands[static_cast<size_t>(chosen)].aid, &param) && param.kernelId ? param.kernelId : EMV_KID_VISA;
  return read_application(proc, cands[static_cast<size_t>(chosen)].aid, kid, EMV_ERR_CARD_DATA);
}

int EMV_Trans(EmvProc* proc) {
  if (!proc) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Requires a card powered by EMV_Start.
  if (!k().inTransaction) return -1;
  if (k().app.DispCard) {
    std::string pan = sim::hex::encode(get("5A"));
    // The PAN is cut at its first F padding nibble, so 12 34 5F shows as "12345".
    pan = pan.substr(0, pan.find('F'));
    if (k().app.DispCard(pan.c_str()) != 0) return -1;
  }
  const int cvm = verify_cardholder(proc);
  if (cvm < 0) return cvm;
  // Terminal risk management and action analysis: online when the amount
  // reaches the floor limit or an online PIN was taken.
  EmvAidParam param{};
  // The floor limit is a 4-byte big-endian binary field in the AID record, compared with the BCD
  // amount's value. Without a record the floor is 0, so every amount goes online.
  const uint64_t amount = n12_value(get("9F02"));
  uint64_t floor = 0;
  if (find_aid(get("9F06"), &param))
    floor = static_cast<uint64_t>(param.floorLimit[0]) << 24 | param.floorLimit[1] << 16 | param.floorLimit[2] << 8 |
            param.floorLimit[3];
  // TVR byte 4 bit 8 marks that the floor limit was reached.
  if (amount >= floor) g_tvr[3] |= 0x80;
  const bool online = (g_tvr[3] & 0x80) || (g_tvr[2] & 0x04);
  put("9B", {0xE8, 0x00});
  // Uses CDOL1 (8C). It asks for an ARQC when going online and a TC otherwise.
  const int cid = generate_ac(online ? 0x80 : 0x40, "8C");
  if (cid < 0) return fail(EMV_ERR_CARD_DATA, -1);
  proc->kernelResult = result_of(cid);
  proc->tranMode = EMV_MODE_CONTACT;
  return 0;
}

int EMV_Final(EmvProc* proc) {
  if (!proc) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  if (!k().inTransaction) return -1;
  complete_with_host(proc);
  // Approval needs hostResult 0 and response code "00". The second GENERATE AC uses CDOL2 (8D)
  // when the card gave one, else 8C.
  const bool approved = proc->hostResult == 0 && proc->respCode[0] == '0' && proc->respCode[1] == '0';
  const int cid = generate_ac(approved ? 0x40 : 0x00, has("8D") ? "8D" : "8C");
  if (cid < 0) return fail(EMV_ERR_CARD_DATA, -1);
  proc->kernelResult = cid == 0x40 ? 0 : -1;
  return 0;
}

int EMV_End(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  if (k().inTransaction && k().card.PowerDown) k().card.PowerDown();
  k().inTransaction = false;
  return 0;
}

int GetEmvData(const uint8_t* tag, uint8_t* out, int* len) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  const std::string key = key_of(tag_bytes(tag));
  // A tag stored with an empty value returns 0 with *len 0 and copies nothing.
  if (!has(key)) return -1;
  const Bytes v = get(key);
  if (out && !v.empty()) std::memcpy(out, v.data(), v.size());
  if (len) *len = static_cast<int>(v.size());
  return 0;
}

// flag is ignored. Every stored tag is also appended to storeLog for the tests.
int SaveEmvData(const uint8_t* tag, const uint8_t* value, int len, char /*flag*/) {
  if (!tag || len < 0 || (len && !value)) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  put(key_of(tag_bytes(tag)), Bytes(value, value + len));
  k().storeLog.push_back(key_of(tag_bytes(tag)));
  return 0;
}

int PayPass_iSetTLV(const uint8_t* tag, const uint8_t* value, int len) {
  if (!tag || len < 0 || (len && !value)) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Kept apart from store. get prefers store when both hold the same tag.
  k().paypass[key_of(tag_bytes(tag))] = Bytes(value, value + len);
  k().storeLog.push_back(key_of(tag_bytes(tag)));
  return 0;
}

// The terminal-parameter file is a record file like the AID file: its first
// record is the terminal's parameters.
int Emv_GetTerminalParam(EmvTermParam* param) {
  if (!param) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  Bytes f = read_file(file_path(EMV_FILE_TERM));
  // The header's record length must equal sizeof(EmvTermParam), and the first record is taken.
  if (f.size() < kRecHeader + sizeof *param || static_cast<size_t>(f[0] << 8 | f[1]) != sizeof *param) return -1;
  std::memcpy(param, &f[kRecHeader], sizeof *param);
  return 0;
}

int Emv_SetTerminalParam(const EmvTermParam* param) {
  if (!param) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Rewrites the file with a header and this single record.
  Bytes f = record_file_header(sizeof *param);
  const auto* p = reinterpret_cast<const uint8_t*>(param);
  f.insert(f.end(), p, p + sizeof *param);
  return write_file(file_path(EMV_FILE_TERM), f) ? 0 : -1;
}

int EMV_GetAid(const uint8_t* aid, int aidLen, EmvAidParam* param, int* len) {
  if (!aid || aidLen <= 0 || aidLen > 16 || !param) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Matching follows find_aid, so a longer aid can find a partial-selection record.
  if (!find_aid(Bytes(aid, aid + aidLen), param)) return -1;
  if (len) *len = static_cast<int>(sizeof *param);
  return 0;
}

int EMV_AddAid(const EmvAidParam* param) {
  if (!param || param->aidLen == 0 || param->aidLen > 16) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  std::vector<EmvAidParam> aids = read_aids();
  // A record with the same length and AID bytes is replaced, and any other record is appended. The
  // file is rewritten whole. If the old header does not match, read_aids gives nothing, so the
  // file ends up holding this record alone.
  auto same = std::find_if(aids.begin(), aids.end(), [&](const EmvAidParam& a) {
    return a.aidLen == param->aidLen && std::memcmp(a.aid, param->aid, a.aidLen) == 0;
  });
  if (same != aids.end())
    *same = *param;
  else
    aids.push_back(*param);
  Bytes f = record_file_header(sizeof(EmvAidParam));
  for (const auto& a : aids) {
    const auto* p = reinterpret_cast<const uint8_t*>(&a);
    f.insert(f.end(), p, p + sizeof a);
  }
  return write_file(file_path(EMV_FILE_AID), f) ? 0 : -1;
}

int Emv_GetICS(EmvIcs* ics) {
  if (!ics) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  Bytes f = read_file(file_path(EMV_FILE_ICS));
  // The ICS file is a single raw struct and must be exactly that size.
  if (f.size() != sizeof *ics) return -1;
  std::memcpy(ics, f.data(), sizeof *ics);
  return 0;
}

int Emv_SetICS(EmvIcs ics) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  const auto* p = reinterpret_cast<const uint8_t*>(&ics);
  return write_file(file_path(EMV_FILE_ICS), Bytes(p, p + sizeof ics)) ? 0 : -1;
}

int EMV_GetCAPK(const uint8_t* rid, int index, EmvCapk* capk, int* len) {
  if (!rid || !capk) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // The CAPK file is plain back-to-back records with no header. The first record matching the RID
  // and index wins.
  Bytes f = read_file(file_path(EMV_FILE_CAPK));
  for (size_t off = 0; off + sizeof(EmvCapk) <= f.size(); off += sizeof(EmvCapk)) {
    EmvCapk c;
    std::memcpy(&c, &f[off], sizeof c);
    if (std::memcmp(c.rid, rid, 5) == 0 && c.index == index) {
      *capk = c;
      if (len) *len = static_cast<int>(sizeof c);
      return 0;
    }
  }
  return -1;
}

int EMV_AddCAPK(const EmvCapk* capk) {
  if (!capk) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  Bytes f = read_file(file_path(EMV_FILE_CAPK));
  const auto* p = reinterpret_cast<const uint8_t*>(capk);
  // Appends without looking for an existing RID and index, so EMV_GetCAPK keeps returning the
  // earlier record.
  f.insert(f.end(), p, p + sizeof *capk);
  return write_file(file_path(EMV_FILE_CAPK), f) ? 0 : -1;
}

int EMV_iSetCAPubKey(const EmvCapk* capk) {
  if (!capk) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Kept only for emv_ca_key. The dialogue never reads it.
  k().capk = *capk;
  return 0;
}

int EMV_FindCertBL(const uint8_t* rid, int index, const uint8_t* serial) {
  if (!rid || !serial) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Revocation list: records of RID (5), index (1) and serial (3).
  Bytes f = read_file(file_path(5));
  // Returns 0 when a 9-byte record matches the RID, index and serial, and -1 otherwise.
  for (size_t off = 0; off + 9 <= f.size(); off += 9)
    if (std::memcmp(&f[off], rid, 5) == 0 && f[off + 5] == index && std::memcmp(&f[off + 6], serial, 3) == 0) return 0;
  return -1;
}

int Emv_ISErrCode(int code) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Returns 1 when the last recorded error is code.
  return k().lastError == code ? 1 : 0;
}

int EMV_Version(char* out) {
  // Writes at most 30 characters and a NUL.
  if (out) std::snprintf(out, 31, "%s", "SIMEMV 1.0");
  return 0;
}

// ---- contactless ----------------------------------------------------------------

int EMV_Rf_PreProcess(EmvProc* proc, const EntryAid* list, int count) {
  if (!proc || count < 0 || (count && !list)) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  k().store.clear();
  k().paypass.clear();
  k().lastError = 0;
  k().rfList.assign(list, list + count);
  k().tranMode = 0;
  std::memset(g_tvr, 0, sizeof g_tvr);
  g_tvr[0] |= 0x80;
  proc->signFlag = '0';
  proc->cvmFlag = 0;
  proc->kernelResult = -1;
  // Extra TLVs from the application, such as amounts, are parsed into the fresh store so the PDOL
  // can use them.
  if (proc->extraTlv && proc->extraTlvLen > 0) keep(Bytes(proc->extraTlv, proc->extraTlv + proc->extraTlvLen));
  return count > 0 ? 0 : fail(EMV_ERR_NO_APP, -1);
}

int EMV_Rf_Trans(EmvProc* proc) {
  if (!proc) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // A card that does not power up is reported as -12 with EMV_ERR_RF_LIMIT, as is a transport
  // failure on the PPSE select.
  if (!k().card.PowerUp || k().card.PowerUp() != 0) return fail(EMV_ERR_RF_LIMIT, -12);
  k().inTransaction = true;
  Response r;
  // Selects the proximity directory "2PAY.SYS.DDF01".
  if (!exchange(command(0x00, 0xA4, 0x04, 0x00, Bytes{'2', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'}), &r))
    return fail(EMV_ERR_RF_LIMIT, -12);  // the card left the field
  // A non-9000 status or malformed entries give -9.
  bool ok = r.sw == 0x9000;
  std::vector<Candidate> entries = ok ? entries_of(r.data, &ok) : std::vector<Candidate>{};
  if (!ok) return fail(EMV_ERR_RF_ANSWER, -9);
  // The card's highest-priority application that the terminal supports.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Candidate& a, const Candidate& b) { return a.priority < b.priority; });
  const EntryAid* chosen = nullptr;
  Bytes aid;
  // Takes the first card entry, in priority order, that any terminal entry matches. Within that
  // entry, the first matching terminal record is used.
  for (const auto& e : entries) {
    for (const auto& t : k().rfList) {
      const size_t n = std::min<size_t>(t.aidLen, 16);
      if (n && n <= e.aid.size() && std::equal(t.aid, t.aid + n, e.aid.begin()) && (n == e.aid.size() || t.partialSelect)) {
        chosen = &t;
        aid = e.aid;
        break;
      }
    }
    if (chosen) break;
  }
  if (!chosen) return fail(EMV_ERR_NO_APP, -1);
  // Kernel id 0 in the entry falls back to the generic kernel.
  const int kid = chosen->kernelId ? chosen->kernelId : EMV_KID_GENERIC;
  k().nfcType = kid;
  // Card answer problems return -9. A refused SELECT, recorded as EMV_ERR_NO_APP, returns -1.
  if (read_application(proc, aid, kid, EMV_ERR_RF_ANSWER) != 0) return k().lastError == EMV_ERR_RF_ANSWER ? -9 : -1;
  // Limits as the scheme's parameters gave them.
  struct Limits {
    int kid;
    const char *tran, *cvm, *floor;
  };
  // Each kernel has its own tags for the transaction, CVM and floor limits. Kernels not listed use
  // DF20, DF21 and DF19.
  static const Limits kLimits[] = {{EMV_KID_PAYPASS, "DF8124", "DF8126", "DF8123"},
                                   {EMV_KID_AMEX, "DF8124", "DF8126", "DF8123"},
                                   {EMV_KID_DPAS, "DF8124", "DF8126", "DF8123"},
                                   {EMV_KID_PURE, "DF8124", "DF8126", "DF8123"},
                                   {EMV_KID_SIBS, "DF8904", "DF8905", "DF8903"},
                                   {EMV_KID_RUPAY, "DF4C", "DF4D", "DF19"}};
  // The default limit tags apply to any kernel not in kLimits.
  Limits lim{kid, "DF20", "DF21", "DF19"};
  for (const auto& l : kLimits)
    if (l.kid == kid) lim = l;
  const uint64_t amount = n12_value(get("9F02"));
  // A limit the parameters leave absent or at zero is no limit.
  auto limit = [](const char* tag) {
    const uint64_t v = n12_value(get(tag));
    return v == 0 ? UINT64_MAX : v;
  };
  // An amount above the transaction limit ends the tap with -12.
  if (amount > limit(lim.tran)) return fail(EMV_ERR_RF_LIMIT, -12);
  // Above the CVM limit, online PIN is requested (cvmFlag 2, 9F34 02 00 00). Otherwise no CVM is
  // recorded as 1F 00 02.
  const bool overCvm = amount > limit(lim.cvm) && limit(lim.cvm) != UINT64_MAX;
  if (overCvm) {
    proc->cvmFlag = 2;
    put("9F34", {0x02, 0x00, 0x00});
  } else {
    put("9F34", {0x1F, 0x00, 0x02});
  }
  const Bytes floorV = get(lim.floor);
  // A missing floor limit sends every tap online. An amount equal to the floor also goes online.
  const bool online = overCvm || floorV.empty() || amount >= n12_value(floorV);
  if (online) g_tvr[3] |= 0x80;
  put("9B", {0xE8, 0x00});
  // Uses CDOL1 (8C) when the card gave one, otherwise the PDOL tag.
  const int cid = generate_ac(online ? 0x80 : 0x40, has("8C") ? "8C" : "9F38");
  if (cid < 0) return fail(EMV_ERR_RF_ANSWER, -9);
  proc->kernelResult = result_of(cid);
  proc->tranMode = kid == EMV_KID_PAYPASS ? EMV_MODE_PP_MCHIP : kid == EMV_KID_RUPAY ? EMV_MODE_RUPAY : EMV_MODE_CLESS;
  // A RuPay card that gives DF33 = 01 takes the issuer's answer on a
  // second tap when it goes online.
  if (kid == EMV_KID_RUPAY && proc->kernelResult == 1 && get("DF33") == Bytes{0x01}) proc->tranMode = EMV_MODE_RUPAY_2TAP;
  k().tranMode = proc->tranMode;
  return 0;
}

int EMV_Rf_Final(EmvProc* proc) {
  if (!proc) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  complete_with_host(proc);
  // Any mode other than two-tap completes with the host data alone.
  if (proc->tranMode != EMV_MODE_RUPAY_2TAP) return 0;
  // The second tap: the card, selected again, takes the issuer's answer
  // with the second GENERATE AC.
  if (get("DF8406") != Bytes{'1'} || !has("91")) return fail(EMV_ERR_RF_ANSWER, -1);
  if (!k().card.PowerUp || k().card.PowerUp() != 0) return fail(EMV_ERR_RF_LIMIT, -12);
  Response r;
  // The second tap SELECTs the AID of the first one again.
  if (!select_aid(get("9F06"), &r) || r.sw != 0x9000) return fail(EMV_ERR_RF_ANSWER, -9);
  // Approval is taken from 8A as complete_with_host stored it.
  const bool approved = get("8A") == Bytes{'0', '0'};
  const int cid = generate_ac(approved ? 0x40 : 0x00, has("8D") ? "8D" : "8C");
  if (cid < 0) return fail(EMV_ERR_RF_ANSWER, -9);
  proc->kernelResult = cid == 0x40 ? 0 : -1;
  return 0;
}

int EMV_Rf_End(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  if (k().inTransaction && k().card.PowerDown) k().card.PowerDown();
  k().inTransaction = false;
  return 0;
}

int EMV_GetCurrentKid(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return k().kernelId;
}

int Entry_get_nfctype(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return k().nfcType;
}

// Points into the kernel's static array, so the pointer stays valid.
const uint8_t* RF_getParam(void) { return k().rfParam.data(); }

int Entry_Version(char* out) {
  if (out) std::snprintf(out, 31, "%s", "SIMENTRY 1.0");
  return 0;
}

// ---- RuPay lists ----------------------------------------------------------------------
// The configured services and acquirer keys are the kernel's files (slots
// 11 and 12 of the file-name table): records one after the other.
constexpr int kServiceSlot = 11;
constexpr int kAcqKeySlot = 12;
constexpr size_t kAcqKeySize = 23;
constexpr size_t kMaxListed = 16;

// Counts whole records only. A partial tail is ignored.
size_t record_count(int slot, size_t size) { return read_file(file_path(slot)).size() / size; }

bool record_at(int slot, size_t size, int index, uint8_t* out) {
  const Bytes f = read_file(file_path(slot));
  if (index < 0 || static_cast<size_t>(index) >= f.size() / size) return false;
  std::memcpy(out, &f[static_cast<size_t>(index) * size], size);
  return true;
}

int append_record(int slot, size_t size, const uint8_t* rec) {
  Bytes f = read_file(file_path(slot));
  // Refuses when the file-name table is unset or 16 records are already present.
  if (!k().filesSet || f.size() / size >= kMaxListed) return -1;
  f.insert(f.end(), rec, rec + size);
  return write_file(file_path(slot), f) ? 0 : -1;
}

int RuPay_iInitServiceFile(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Clears the service list file. It needs EMV_SetFileName first.
  return k().filesSet && write_file(file_path(kServiceSlot), {}) ? 0 : -1;
}

int RuPay_iInitPRMacqKeyFile(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return k().filesSet && write_file(file_path(kAcqKeySlot), {}) ? 0 : -1;
}

int RuPay_iAddService(const RuPayService* service, char /*flag*/) {
  // dataLen must fit the record's data field.
  if (!service || service->dataLen < 0 || service->dataLen > static_cast<int32_t>(sizeof service->data)) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return append_record(kServiceSlot, sizeof *service, reinterpret_cast<const uint8_t*>(service));
}

int RuPay_iAddPRMacqKey(const uint8_t* key23, char /*flag*/) {
  if (!key23) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return append_record(kAcqKeySlot, kAcqKeySize, key23);
}

int RuPay_iGetServiceNum(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return static_cast<int>(record_count(kServiceSlot, sizeof(RuPayService)));
}

int RuPay_iGetServiceByIndex(int index, RuPayService* out) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return out && record_at(kServiceSlot, sizeof *out, index, reinterpret_cast<uint8_t*>(out)) ? 0 : -1;
}

int RuPay_iGetPRMacqKeyNum(void) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return static_cast<int>(record_count(kAcqKeySlot, kAcqKeySize));
}

int RuPay_iGetPRMacqKeyByIndex(int index, uint8_t* key23) {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return key23 && record_at(kAcqKeySlot, kAcqKeySize, index, key23) ? 0 : -1;
}

// The kernel keeps its own copy of the lists for the transaction.
int RuPay_iSetTermServiceList(const uint8_t* list) {
  // list[0] is the count. Services start at byte 4, so two services take bytes 4 to 4 + 2 *
  // sizeof(RuPayService).
  if (!list || list[0] > kMaxListed) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  k().termServices.resize(list[0]);
  if (list[0]) std::memcpy(k().termServices.data(), list + 4, list[0] * sizeof(RuPayService));
  return 0;
}

int RuPay_iSetTermPRMacqKeyList(const uint8_t* list) {
  if (!list || list[0] > kMaxListed) return -1;
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  k().termKeys.resize(list[0]);
  // Acquirer keys are packed 23 bytes each, from byte 1.
  for (size_t i = 0; i < list[0]; i++) std::memcpy(k().termKeys[i].data(), list + 1 + i * kAcqKeySize, kAcqKeySize);
  return 0;
}

int RuPay_iIsExecFullOnline(const uint8_t* issuerData, int len) {
  // Completed on the host's word alone, unless the card asked for a second
  // tap and the issuer sent something for it.
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  // Returns 0 only in two-tap mode with issuer data. Every other case returns 1.
  const bool forCard = issuerData && len > 0;
  return k().tranMode == EMV_MODE_RUPAY_2TAP && forCard ? 0 : 1;
}

// Always reports -1.
int RuPay_iDefault_act_analy(void) { return -1; }

}  // extern "C"

namespace second_sim {
// Tests start from an empty kernel.
void reset_emv_kernel() {
  // Clears the callbacks and the file table as well as transaction state, so a test must register
  // both again.
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  k().files = EmvFileName{};
  k().filesSet = false;
  k().app = EmvAppFuncs{};
  k().card = EmvCardFuncs{};
  k().comm = EmvCommFuncs{};
  k().store.clear();
  k().paypass.clear();
  k().lastError = k().kernelId = k().nfcType = 0;
  k().inTransaction = false;
  k().rfList.clear();
  k().termServices.clear();
  k().termKeys.clear();
  k().tranMode = 0;
  k().storeLog.clear();
  k().capk = EmvCapk{};
}

std::vector<std::string> emv_store_log() {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return k().storeLog;
}

void clear_emv_store_log() {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  k().storeLog.clear();
}

Bytes emv_ca_key() {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  const auto* p = reinterpret_cast<const uint8_t*>(&k().capk);
  return Bytes(p, p + sizeof k().capk);
}

int rupay_term_service_count() {
  std::lock_guard<std::recursive_mutex> lock(k().mu);
  return static_cast<int>(k().termServices.size());
}
}  // namespace second_sim
