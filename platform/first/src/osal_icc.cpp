// Chip slots and contactless field answering scripted cards.
#include "osal_icc.h"

#include <array>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "osal.h"
#include "sim/hex.h"
#include "sim/sim.h"

namespace {

using simctl::icc::Bytes;

// State of one contact slot. The app sets open; the control side's insert sets present, atr and
// responder; OsIccInit sets powered, and close, insert and remove clear it; seen logs the hex of
// every exchanged command APDU.
struct SlotState {
  bool open = false;
  bool present = false;
  bool powered = false;
  Bytes atr;
  simctl::icc::Responder responder;
  std::vector<std::string> seen;
};

// Contactless field state: tap loads card and sets present, OsPiccActive sets active, which ISO
// commands require. blocks holds Mifare blocks by number, each created zero-filled on first
// access.
struct Field {
  bool open = false;
  bool present = false;
  bool active = false;
  simctl::icc::FieldCard card;
  std::vector<std::string> seen;
  ST_PICC_PARAM param{};
  std::map<int, std::array<uint8_t, 16>> blocks;
};

struct IccState {
  std::mutex mu;
  // Eight entries, although the OS calls accept only slots 0 and 2-5; the control functions index
  // with at() and so reach any of 0-7.
  std::array<SlotState, 8> slots;
  Field field;
};

// Single shared state behind one mutex, built on first use.
IccState& st() {
  static IccState s;
  return s;
}

std::string to_hex(const Bytes& b) { return sim::hex::encode(b); }
Bytes from_hex(const std::string& h) { return sim::hex::decode(h); }

bool slot_ok(int s) { return s == 0 || (s >= 2 && s <= 5); }

// Command APDU bytes as the card sees them (short form).
Bytes apdu_bytes(const ST_APDU_REQ& r) {
  // Short-form command APDU: CLA INS P1 P2, then Lc and data when LC > 0, then one Le byte when LE
  // > 0. For example LC 2 and LE 16 give 4 + 1 + 2 + 1 = 8 bytes.
  Bytes a(r.Cmd, r.Cmd + 4);
  if (r.LC > 0) {
    a.push_back(static_cast<uint8_t>(r.LC));
    a.insert(a.end(), r.DataIn, r.DataIn + std::min<int32_t>(r.LC, ICC_APDU_DATA_MAX));
  }
  if (r.LE > 0) a.push_back(static_cast<uint8_t>(r.LE));
  return a;
}

// The responder returns response data followed by SW1 SW2; with no responder the answer is 6D00. A
// reply shorter than two bytes or with more than ICC_APDU_DATA_MAX data bytes yields
// ICC_ERR_PARITY and leaves rsp untouched.
int answer(const simctl::icc::Responder& responder, const Bytes& apdu, ST_APDU_RSP* rsp) {
  Bytes out = responder ? responder(apdu) : Bytes{0x6D, 0x00};
  if (out.size() < 2 || out.size() - 2 > ICC_APDU_DATA_MAX) return ICC_ERR_PARITY;
  std::memset(rsp, 0, sizeof *rsp);
  rsp->LenOut = static_cast<int32_t>(out.size() - 2);
  std::memcpy(rsp->DataOut, out.data(), out.size() - 2);
  rsp->SWA = out[out.size() - 2];
  rsp->SWB = out[out.size() - 1];
  return 0;
}

// Writes a length byte followed by at most 64 bytes, so dst must hold 65 bytes; longer values are
// cut.
void put_prefixed(uint8_t* dst, const Bytes& b) {
  size_t n = std::min<size_t>(b.size(), 64);
  dst[0] = static_cast<uint8_t>(n);
  std::memcpy(dst + 1, b.data(), n);
}

}  // namespace

extern "C" {

int OsIccOpen(int Slot) {
  SIM_FAULT_RETURN("OsIccOpen");
  if (!slot_ok(Slot)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  st().slots[Slot].open = true;
  return 0;
}

int OsIccClose(int Slot) {
  SIM_FAULT_RETURN("OsIccClose");
  if (!slot_ok(Slot)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  st().slots[Slot].open = false;
  st().slots[Slot].powered = false;
  return 0;
}

int OsIccDetect(int Slot) {
  SIM_FAULT_RETURN("OsIccDetect");
  if (!slot_ok(Slot)) return OS_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  const SlotState& s = st().slots[Slot];
  if (!s.open) return OS_ERR_NOT_OPEN;
  return s.present ? 0 : ICC_ERR_NO_CARD;
}

// Atr receives the length byte followed by up to 33 ATR bytes; success powers the slot, which
// OsIccExchange requires. Flags is ignored.
int OsIccInit(int Slot, unsigned long /*Flags*/, uint8_t* Atr) {
  SIM_FAULT_RETURN("OsIccInit");
  if (!slot_ok(Slot) || !Atr) return ICC_ERR_PARAM_IC;
  std::lock_guard<std::mutex> g(st().mu);
  SlotState& s = st().slots[Slot];
  if (!s.open) return OS_ERR_NOT_OPEN;
  if (!s.present) return ICC_ERR_NO_CARD;
  if (s.atr.empty() || s.atr.size() > 33) return ICC_ERR_ATR;
  Atr[0] = static_cast<uint8_t>(s.atr.size());
  std::memcpy(Atr + 1, s.atr.data(), s.atr.size());
  s.powered = true;
  return 0;
}

int OsIccExchange(int Slot, int /*CtrlFlags*/, const ST_APDU_REQ* ApduReq, ST_APDU_RSP* ApduRsp) {
  SIM_FAULT_RETURN("OsIccExchange");
  if (!slot_ok(Slot) || !ApduReq || !ApduRsp || ApduReq->LC < 0 || ApduReq->LC > ICC_APDU_DATA_MAX)
    return ICC_ERR_PARAM_IC;
  // The responder is copied under the lock and called after the lock is released, so the responder
  // runs without holding the state mutex, for example one that calls insert or remove.
  simctl::icc::Responder responder;
  Bytes apdu = apdu_bytes(*ApduReq);
  {
    std::lock_guard<std::mutex> g(st().mu);
    SlotState& s = st().slots[Slot];
    if (!s.open) return OS_ERR_NOT_OPEN;
    if (!s.present) return ICC_ERR_NO_CARD;
    if (!s.powered) return ICC_ERR_NOT_INIT;
    // The command is logged before the card answers, so it appears in the log even when the reply
    // is rejected.
    s.seen.push_back(to_hex(apdu));
    responder = s.responder;
  }
  return answer(responder, apdu, ApduRsp);
}

int OsPiccOpen(void) {
  SIM_FAULT_RETURN("OsPiccOpen");
  std::lock_guard<std::mutex> g(st().mu);
  st().field.open = true;
  return 0;
}

int OsPiccClose(void) {
  SIM_FAULT_RETURN("OsPiccClose");
  std::lock_guard<std::mutex> g(st().mu);
  st().field.open = false;
  st().field.active = false;
  return 0;
}

int OsPiccGetParam(ST_PICC_PARAM* Param) {
  SIM_FAULT_RETURN("OsPiccGetParam");
  if (!Param) return PICC_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  *Param = st().field.param;
  return 0;
}

int OsPiccSetParam(const ST_PICC_PARAM* Param) {
  SIM_FAULT_RETURN("OsPiccSetParam");
  if (!Param) return PICC_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  st().field.param = *Param;
  return 0;
}

int OsPiccPoll(char* PiccType, uint8_t* Atq) {
  SIM_FAULT_RETURN("OsPiccPoll");
  if (!PiccType || !Atq) return PICC_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  Field& f = st().field;
  if (!f.open) return PICC_ERR_NOT_OPEN;
  if (!f.present) return PICC_ERR_NO_CARD;
  *PiccType = f.card.type;
  put_prefixed(Atq, f.card.atq);
  return 0;
}

// Unlike OsPiccPoll, this and OsPiccActive check only that a card is present, not that the field
// is open.
int OsPiccAntiSel(char /*PiccType*/, uint8_t* Uid, uint8_t /*AtqFirst*/, uint8_t* Sak) {
  SIM_FAULT_RETURN("OsPiccAntiSel");
  if (!Uid || !Sak) return PICC_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  Field& f = st().field;
  if (!f.present) return PICC_ERR_NO_CARD;
  put_prefixed(Uid, f.card.uid);
  put_prefixed(Sak, f.card.sak);
  return 0;
}

int OsPiccActive(char /*PiccType*/, uint8_t* Res) {
  SIM_FAULT_RETURN("OsPiccActive");
  if (!Res) return PICC_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  Field& f = st().field;
  if (!f.present) return PICC_ERR_NO_CARD;
  put_prefixed(Res, f.card.ats);
  f.active = true;
  return 0;
}

int OsPiccIsoCommand(int /*Cid*/, const ST_APDU_REQ* ApduReq, ST_APDU_RSP* ApduRsp) {
  SIM_FAULT_RETURN("OsPiccIsoCommand");
  if (!ApduReq || !ApduRsp || ApduReq->LC < 0 || ApduReq->LC > ICC_APDU_DATA_MAX) return PICC_ERR_PARAM;
  simctl::icc::Responder responder;
  Bytes apdu = apdu_bytes(*ApduReq);
  {
    std::lock_guard<std::mutex> g(st().mu);
    Field& f = st().field;
    if (!f.present) return PICC_ERR_NO_CARD;
    if (!f.active) return PICC_ERR_NOT_ACT;
    f.seen.push_back(to_hex(apdu));
    responder = f.card.responder;
  }
  // Any malformed reply is reported as a protocol error rather than a parity error.
  int r = answer(responder, apdu, ApduRsp);
  return r == 0 ? 0 : PICC_ERR_PROTOCOL;
}

int OsPiccRemove(char /*Mode*/, uint8_t /*Cid*/) {
  SIM_FAULT_RETURN("OsPiccRemove");
  std::lock_guard<std::mutex> g(st().mu);
  st().field.active = false;
  return 0;
}

int OsPiccInitFelica(uint8_t Rate, uint8_t Polarity) {
  SIM_FAULT_RETURN("OsPiccInitFelica");
  sim::record("picc_felica", "rate=" + std::to_string(Rate) + " polarity=" + std::to_string(Polarity));
  return 0;
}

// Raw frame exchange: the responder's whole reply is copied without splitting off status bytes, so
// Rsp must hold 512 bytes; with no responder the reply is empty and RspLen becomes 0.
int OsPiccTransfer(const uint8_t* Cmd, int CmdLen, uint8_t* Rsp, int* RspLen) {
  SIM_FAULT_RETURN("OsPiccTransfer");
  if (!Cmd || CmdLen <= 0 || !Rsp || !RspLen) return PICC_ERR_PARAM;
  simctl::icc::Responder responder;
  Bytes cmd(Cmd, Cmd + CmdLen);
  {
    std::lock_guard<std::mutex> g(st().mu);
    if (!st().field.present) return PICC_ERR_NO_CARD;
    st().field.seen.push_back(to_hex(cmd));
    responder = st().field.card.responder;
  }
  Bytes out = responder ? responder(cmd) : Bytes{};
  if (out.size() > 512) return PICC_ERR_PROTOCOL;
  std::memcpy(Rsp, out.data(), out.size());
  *RspLen = static_cast<int>(out.size());
  return 0;
}

// Succeeds whenever a card is present; the key and block number are not checked against anything.
int OsMifareAuthority(const uint8_t* Uid, uint8_t /*BlkNo*/, uint8_t Group, const uint8_t* Pwd) {
  SIM_FAULT_RETURN("OsMifareAuthority");
  if (!Uid || !Pwd || (Group != 'A' && Group != 'B')) return PICC_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  return st().field.present ? 0 : PICC_ERR_NO_CARD;
}

// Mifare operations on the in-memory blocks: 'R' reads and 'W' writes 16 bytes, '+' and '-' apply
// value arithmetic, '>' copies the whole block to UpdateBlkNo. Indexing with BlkNo creates a zero
// block if none exists.
int OsMifareOperate(uint8_t Type, uint8_t BlkNo, uint8_t* Value, uint8_t UpdateBlkNo) {
  SIM_FAULT_RETURN("OsMifareOperate");
  if (!Value) return PICC_ERR_PARAM;
  std::lock_guard<std::mutex> g(st().mu);
  Field& f = st().field;
  if (!f.present) return PICC_ERR_NO_CARD;
  auto& blk = f.blocks[BlkNo];
  switch (Type) {
    case 'R':
      std::memcpy(Value, blk.data(), 16);
      return 0;
    case 'W':
      std::memcpy(blk.data(), Value, 16);
      return 0;
    case '+':
    case '-': {
      // Value blocks: a little-endian 32-bit value in the first four bytes.
      int32_t v, d;
      std::memcpy(&v, blk.data(), 4);
      std::memcpy(&d, Value, 4);
      // Example: the source holds 100 and Value holds 30; '-' writes 70 into the first four bytes
      // of UpdateBlkNo, leaving its other twelve bytes untouched.
      v = Type == '+' ? v + d : v - d;
      std::memcpy(f.blocks[UpdateBlkNo].data(), &v, 4);
      return 0;
    }
    case '>':
      f.blocks[UpdateBlkNo] = blk;
      return 0;
    default:
      return PICC_ERR_PARAM;
  }
}

}  // extern "C"

namespace simctl::icc {

// Each call consumes the next step; an empty expected APDU matches any command. A mismatch still
// consumes its step and returns 6D00, as does every call after the last step. The position lives
// in a shared_ptr because exchanges call copies of the responder, and all copies must advance one
// counter.
Responder script(std::vector<std::pair<std::string, std::string>> steps) {
  auto pos = std::make_shared<size_t>(0);
  return [steps, pos](const Bytes& apdu) -> Bytes {
    if (*pos >= steps.size()) return {0x6D, 0x00};
    const auto& step = steps[(*pos)++];
    if (!step.first.empty() && step.first != to_hex(apdu)) return {0x6D, 0x00};
    return from_hex(step.second);
  };
}

// Replaces the card in a slot: the new card must be initialised again, and the command log
// restarts. A slot outside 0-7 throws std::out_of_range.
void insert(int slot, const Bytes& atr, Responder responder) {
  std::lock_guard<std::mutex> g(st().mu);
  SlotState& s = st().slots.at(static_cast<size_t>(slot));
  s.present = true;
  s.powered = false;
  s.atr = atr;
  s.responder = std::move(responder);
  s.seen.clear();
}

void remove(int slot) {
  std::lock_guard<std::mutex> g(st().mu);
  st().slots.at(static_cast<size_t>(slot)).present = false;
  st().slots.at(static_cast<size_t>(slot)).powered = false;
}

std::vector<std::string> commands(int slot) {
  std::lock_guard<std::mutex> g(st().mu);
  return st().slots.at(static_cast<size_t>(slot)).seen;
}

// A newly tapped card must be activated again before ISO commands, and the field log restarts.
void tap(const FieldCard& card) {
  std::lock_guard<std::mutex> g(st().mu);
  st().field.present = true;
  st().field.active = false;
  st().field.card = card;
  st().field.seen.clear();
}

void leave_field() {
  std::lock_guard<std::mutex> g(st().mu);
  st().field.present = false;
  st().field.active = false;
}

std::vector<std::string> field_commands() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().field.seen;
}

ST_PICC_PARAM picc_param() {
  std::lock_guard<std::mutex> g(st().mu);
  return st().field.param;
}

// Returns every slot and the field, including Mifare blocks and parameters, to their defaults.
void reset() {
  std::lock_guard<std::mutex> g(st().mu);
  for (auto& s : st().slots) s = SlotState{};
  st().field = Field{};
}

}  // namespace simctl::icc
