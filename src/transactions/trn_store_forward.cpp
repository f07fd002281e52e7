// "ONADVICE.DAT": the one pending reversal or confirmation advice, its
// record, and sending it.
#include "trn_store_forward.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cfg_file.h"
#include "cfg_records.h"
#include "cfg_services.h"
#include "MIDlog.h"
#include "conn_manager.h"
#include "dmg_display.h"
#include "dmg_file.h"
#include "dmg_ped.h"
#include "trn_engine.h"
#include "trn_text.h"
#include "ui_msg.h"

namespace {

constexpr char kAdviceFile[] = "ONADVICE.DAT";
constexpr uint8_t kTrackKeyIndex = 1;  // PIN pad data key of the track cipher
constexpr size_t kTrackLen = 37;
constexpr size_t kTrackEncLen = 40;    // 37 rounded up to whole 8-byte blocks

constexpr uint32_t kShortMs = 5000;

using trn::Put;
using trn::View;

// Which image slot each text of the record comes from and goes back to.
struct Link {
  size_t recAt, recSize, imgAt, imgSize;
};
#define LINK(rec, img) \
  { offsetof(AdviceRecord, rec), sizeof(AdviceRecord::rec), offsetof(TrnFieldImage, img), sizeof(TrnFieldImage::img) }
constexpr Link kLinks[] = {
    LINK(szMti, szMti),          LINK(szRrn, szField37),        LINK(szTime, szField12),
    LINK(szDate, szField13),     LINK(szProcCode, szField3),    LINK(szExpiry, szField14),
    LINK(szAmount, szField4),    LINK(szTerminalId, szField41), LINK(szStan, szField11),
    LINK(szApprovalCode, szField38), LINK(szNii, szField24),
};
#undef LINK

void CopyText(char* dst, size_t dstSize, const char* src, size_t srcSize) {
  const size_t n = strnlen(src, srcSize);
  std::memset(dst, 0, dstSize);
  std::memcpy(dst, src, n < dstSize - 1 ? n : dstSize - 1);
}

// A record of the given kind from the texts of a message image.
void RecordFromImage(const TrnFieldImage& img, uint8_t kind, AdviceRecord* rec) {
  std::memset(rec, 0, sizeof *rec);
  rec->byKind = kind;
  for (const Link& l : kLinks)
    CopyText(reinterpret_cast<char*>(rec) + l.recAt, l.recSize, reinterpret_cast<const char*>(&img) + l.imgAt,
             l.imgSize);
}

void ImageFromRecord(const AdviceRecord& rec, TrnFieldImage* img) {
  for (const Link& l : kLinks)
    CopyText(reinterpret_cast<char*>(img) + l.imgAt, l.imgSize, reinterpret_cast<const char*>(&rec) + l.recAt,
             l.recSize);
}

// Enciphers the track (with '=' as its separator) into the record.
bool EncipherTrack(std::string_view track, AdviceRecord* rec) {
  uint8_t clear[kTrackEncLen] = {0};
  const size_t n = track.size() < kTrackLen ? track.size() : kTrackLen;
  for (size_t i = 0; i < n; ++i) clear[i] = static_cast<uint8_t>(track[i] == 'D' ? '=' : track[i]);
  const bool ok = dmgPed_Run3des(kTrackKeyIndex, 1, clear, kTrackEncLen, rec->abyTrack2Enc) == 0;
  OPENSSL_cleanse(clear, sizeof clear);
  rec->dwTrack2EncLen = kTrackEncLen;
  return ok;
}

// The first 37 characters of the deciphered track, NUL-terminated.
bool DecipherTrack(const AdviceRecord& rec, char (&out)[sizeof(TrnFieldImage::szField35)]) {
  uint8_t clear[kTrackEncLen] = {0};
  const bool ok = dmgPed_Run3des(kTrackKeyIndex, 0, rec.abyTrack2Enc, kTrackEncLen, clear) == 0;
  std::memset(out, 0, sizeof out);
  if (ok) std::memcpy(out, clear, kTrackLen);
  OPENSSL_cleanse(clear, sizeof clear);
  return ok;
}

bool IsPending() { return onlineSrvTrnCheckAdviceExistence() == 1; }

// What keeps a stored record of `size` bytes from being the reversal or
// advice this terminal writes (all its bytes, one of the two kinds), written
// into `why`; false when nothing does. Such a record would go to the switch
// as a message no purchase was made of.
template <size_t N>
bool Damaged(uint32_t size, const AdviceRecord& rec, char (&why)[N]) {
  if (size < sizeof rec)
    std::snprintf(why, N, "cut short: %u of %u bytes", size, static_cast<unsigned>(sizeof rec));
  else if (rec.byKind != TRN_REVERSAL && rec.byKind != TRN_ADVICE)
    std::snprintf(why, N, "kind %u is neither a reversal (%d) nor an advice (%d)", static_cast<unsigned>(rec.byKind),
                  TRN_REVERSAL, TRN_ADVICE);
  else
    return false;
  return true;
}

// The record as stored, whatever it holds; false when it cannot be read.
bool ReadStored(uint32_t size, AdviceRecord* rec) {
  std::memset(rec, 0, sizeof *rec);
  int32_t h = -1;
  if (dmgFile_Open(kAdviceFile, DMG_FILE_OPEN, &h) != 0) return false;
  const uint32_t n = size < sizeof *rec ? size : sizeof *rec;
  const bool ok = dmgFile_Seek(h, 0, 0) == 0 && dmgFile_Read(h, rec, n) == 0;
  dmgFile_Close(h);
  return ok;
}

}  // namespace

extern "C" {

int onlineSrvTrnSaveAdviceTrnInfo(const AdviceRecord* rec) {
  // Replaced whole, so a power cut leaves the old record or the new one.
  return cfgFile_WriteWhole(kAdviceFile, rec, sizeof *rec) == 0 ? 1 : 0;
}

int onlineSrvTrnGetAdviceTrnInfo(AdviceRecord* rec) {
  std::memset(rec, 0, sizeof *rec);
  const uint32_t size = dmgFile_GetSize(kAdviceFile);
  if (size == 0) return 0;
  char why[80];
  const bool ok = ReadStored(size, rec) && !Damaged(size, *rec, why);
  if (!ok) OPENSSL_cleanse(rec, sizeof *rec);
  return ok ? 1 : 0;
}

int onlineSrvTrnCheckStoredAdvice(void) {
  const uint32_t size = dmgFile_GetSize(kAdviceFile);
  if (size == 0) return 0;
  AdviceRecord rec;
  char why[80] = "it cannot be read";
  const bool damaged = !ReadStored(size, &rec) || Damaged(size, rec, why);
  OPENSSL_cleanse(&rec, sizeof rec);
  if (!damaged) return 0;
  LogWrite(LOG_LEVEL_ERROR, __FILE__, __LINE__,
           "%s: the stored reversal or advice is damaged (%s); the file is kept, and no card transaction goes "
           "until it is deleted from the supervisor menu",
           kAdviceFile, why);
  (void)uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, 2, kShortMs);
  return 1;
}

int onlineSrvTrnCheckAdviceExistence(void) { return dmgFile_GetSize(kAdviceFile) > 0 ? 1 : 0; }

void onlineSrvTrnDelAdvice(void) {
  if (dmgFile_GetSize(kAdviceFile) != 0) (void)dmgFile_Remove(kAdviceFile);
}

void onlineSrvRemoveReversal(uint8_t type) {
  if (onlineSrvTrnHasReversal(type)) onlineSrvTrnDelAdvice();
}

int onlineSrvTrnSaveReversal(const TrnFieldImage* img) {
  AdviceRecord rec;
  RecordFromImage(*img, TRN_REVERSAL, &rec);
  const bool ok = EncipherTrack(View(img->szField35), &rec) && onlineSrvTrnSaveAdviceTrnInfo(&rec) == 1;
  OPENSSL_cleanse(&rec, sizeof rec);
  return ok ? 1 : 0;
}

int onlineSrvTrnDelReversal(const TrnResponse* resp) {
  AdviceRecord rec;
  if (onlineSrvTrnGetAdviceTrnInfo(&rec) != 1) return 0;
  rec.byKind = TRN_ADVICE;
  Put(rec.szRrn, View(resp->szRrn));
  Put(rec.szTime, View(resp->szTime));
  const std::string_view date = View(resp->szDate);
  Put(rec.szDate, date.size() >= 8 ? date.substr(4, 4) : std::string_view());
  Put(rec.szApprovalCode, View(resp->szApprovalCode));
  return onlineSrvTrnSaveAdviceTrnInfo(&rec);
}

void onlineSrvTrnSetOrginal(const TrnFieldImage* img, TrnRequest* req) {
  TrnFieldImage& ref = req->refTrn;
  Put(ref.szMti, View(img->szMti));
  Put(ref.szField3, View(img->szField3));
  Put(ref.szField4, View(img->szField4));
  Put(ref.szField11, View(img->szField11));
  Put(ref.szField12, View(img->szField12));
  Put(ref.szField13, View(img->szField13));
  Put(ref.szField14, View(img->szField14));
  Put(ref.szField37, View(img->szField37));
  Put(ref.szField41, View(img->szField41));
}

int onlineSrvTrnSaveConfirm(const TrnRequest* req, const TrnFieldImage* reply) {
  const TrnFieldImage& ref = req->refTrn;
  AdviceRecord rec;
  RecordFromImage(ref, TRN_ADVICE, &rec);
  Put(rec.szRrn, View(reply->szField37));
  Put(rec.szApprovalCode, View(reply->szField38));
  const int ok = EncipherTrack(View(ref.szField35), &rec) ? onlineSrvTrnSaveAdviceTrnInfo(&rec) : 0;
  OPENSSL_cleanse(&rec, sizeof rec);
  return ok;
}

int onlineSrvTrnSendSafTransactions(int alreadyConnected) {
  if (!IsPending()) return 1;
  if (!alreadyConnected) {
    const int rc = connConnectToSwitch();
    if (rc != 0) {
      (void)uiDisplayShowMessageWithID(connGetErrMsgId(rc), 2, kShortMs);
      return 0;
    }
  }
  AdviceRecord rec;
  TrnRequest req;
  std::memset(&req, 0, sizeof req);
  bool ok = onlineSrvTrnGetAdviceTrnInfo(&rec) == 1;
  if (!ok) {
    (void)uiDisplayShowMessageWithID(UI_BOX_TERMINAL_INFO_READ_ERROR, 2, kShortMs);
  } else {
    req.byType = rec.byKind;
    ImageFromRecord(rec, &req.refTrn);
    ok = DecipherTrack(rec, req.refTrn.szField35);
  }
  TrnResponse resp;
  ok = ok && onlineSrvTrnDotransaction(&req, &resp) == 1;
  OPENSSL_cleanse(&req, sizeof req);
  if (ok) {
    // A reversal goes once the switch has taken it; an advice once answered.
    if (rec.byKind != TRN_REVERSAL || resp.byResponseCode == 0) {
      onlineSrvTrnDelAdvice();
    } else {
      // Refused: it stays for the next try, and whatever was to follow waits,
      // since the next purchase's reversal would take its place.
      (void)uiDisplayShowMessageWithID(UI_BOX_TRANSACTION_FAILED, 2, kShortMs);
      ok = false;
    }
  }
  OPENSSL_cleanse(&rec, sizeof rec);
  // A connection this call opened is closed whatever the outcome.
  if (!alreadyConnected) connDisconnect();
  return ok ? 1 : 0;
}

int sendSafMenue(void) {
  MerchantSpec merchant;
  AdviceRecord rec;
  if (cfgFile_ReadMerchantSpec(&merchant) == 1 && IsPending() && onlineSrvTrnGetAdviceTrnInfo(&rec) == 1) {
    (void)dmgDisp_TextZoom(1);
    (void)uiDisplayShowMessageWithID(rec.byKind == TRN_ADVICE ? UI_BOX_SENDING_ADVICE : UI_BOX_SENDING_REVERSAL, 0, 0);
    OPENSSL_cleanse(&rec, sizeof rec);
    (void)onlineSrvTrnSendSafTransactions(0);
    (void)dmgDisp_TextZoom(2);
    return 1;
  }
  (void)uiDisplayShowMessageWithID(UI_BOX_NOTHING_PENDING, 3, kShortMs);
  return 0;
}

}  // extern "C"
