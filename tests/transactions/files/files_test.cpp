// Transaction files: the bytes of each record against its layout, which
// files each transaction type writes, the flags of "gvar.dat", and what a
// cut or failed write leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files_env.h"

using namespace trnfix;

namespace {

class Files : public rcpt::Env {
 protected:
  void SetUp() override {
    Env::SetUp();
    ASSERT_EQ(cFile_InitFiles(), 1);
  }
  static uint32_t count(const char* ring) {
    uint32_t n = 99;
    EXPECT_EQ(cFile_GetReordCount(ring, &n), 1);
    return n;
  }
};

// The layouts as the files on terminals hold them (offsets and sizes of the
// record tables), filled with the values of request(2) and response(2, 0).
Image receiptImage() {
  Image i(460);
  i.u8(0, 2).text(1, "603799**7890").text(21, "1250000").text(34, "TEXT-ONE").text(85, "TEXT-TWO");
  i.text(136, "1117854800126").text(150, "125000160").text(164, "09121234567").text(178, "935").text(183, "7");
  i.text(186, "402112345678").text(199, "654321").u8(206, 0).u32(208, 124).text(212, "20240322").text(221, "101112");
  i.text(230, "000000990000").text(261, "1234567890123456").text(302, "SERIAL-0042").u16(368, 16);
  i.u8(370, 1);  // started by the cash register
  return i;
}

Image logImage() {
  Image i(260);
  i.u8(0, 2).text(1, "603799**7890").text(21, "1250000").text(73, "TEXT-ONE").text(124, "1117854800126");
  i.text(138, "125000160").text(152, "09121234567").u32(168, 124).text(172, "20240322").text(181, "101112");
  i.text(188, "402112345678").text(201, "654321").u8(208, 0).text(209, "935").text(214, "SERIAL-0042");
  i.text(255, "7").u8(258, 1);
  return i;
}

}  // namespace

TEST_F(Files, GoldenBytesOfTheReceiptAndLogRecords) {
  const TrnRequest req = request(TRN_PURCHASE);
  const TrnResponse resp = response(TRN_PURCHASE, 0);
  ASSERT_EQ(onlineSrvRepSaveTrnReceipt(&req, &resp), 1);
  const std::string want = receiptImage().bytes();
  EXPECT_EQ(fileBytes("ONTRNRPURCHASE.DAT"), want) << firstDiff(fileBytes("ONTRNRPURCHASE.DAT"), want);
  // The ring of the last purchases holds the same 460 bytes after its header.
  const std::string ring = fileBytes("LASTTRNRPURCHASES.DAT");
  ASSERT_EQ(ring.size(), 12u + 460u);
  EXPECT_EQ(ring.substr(12), want) << firstDiff(ring.substr(12), want);

  ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
  const std::string log = fileBytes("TRNLOG.DAT");
  ASSERT_EQ(log.size(), 12u + 260u);
  EXPECT_EQ(log.substr(12), logImage().bytes()) << firstDiff(log.substr(12), logImage().bytes());
}

TEST_F(Files, GoldenBytesOfTheUnsuccessfulRecordHoldTheMaskedCardNumber) {
  const TrnRequest req = request(TRN_PURCHASE);
  const TrnResponse resp = response(TRN_PURCHASE, 51);
  ASSERT_EQ(onlineSrvSaveUnsuccTransData(&req, &resp), 0);
  Image want(136);
  want.text(0, "20240321").text(9, "093005").text(16, "603799**7890").u8(40, 51).u8(41, 2);
  want.text(67, "402112345678").u32(80, 124).text(85, "1117854800126").text(99, "125000160");
  want.text(113, "935").text(118, "7").text(121, "09121234567");
  EXPECT_EQ(fileBytes("DATAUNSUCC.DAT"), want.bytes()) << firstDiff(fileBytes("DATAUNSUCC.DAT"), want.bytes());
  EXPECT_EQ(fileBytes("DATAUNSUCC.DAT").find(rcpt::kPan), std::string::npos);
  EXPECT_EQ(g_vars[GVAR_UNSUCC_PENDING], 1);
  EXPECT_EQ(fileBytes("gvar.dat"), std::string("\0\0\0\0\1\0", 6));
}

TEST_F(Files, GoldenBytesOfTheUnprintedReversalAndTheFlags) {
  UnprintedReversalRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.byType = 2;
  std::strcpy(rec.szMaskedPan, "603799**7890");
  std::strcpy(rec.szDate, "20240321");
  std::strcpy(rec.szTime, "093005");
  rec.dwStan = 124;
  ASSERT_EQ(onlineSrvRepSaveUnprintReversal(&rec), 1);
  const std::string want = std::string("\x02" "603799**7890", 13) + std::string(8, '\0') + "20240321" +
                           std::string(1, '\0') + "093005" + std::string(4, '\0') + std::string("\x7c\0\0\0", 4);
  ASSERT_EQ(want.size(), 44u);
  EXPECT_EQ(fileBytes("ONREVREP.DAT"), want) << firstDiff(fileBytes("ONREVREP.DAT"), want);

  const uint8_t flags[GVAR_COUNT] = {1, 0, 0, 1, 1, 0};
  std::memcpy(g_vars, flags, sizeof flags);
  ASSERT_EQ(onlineSrvSetGlobalVariables(), 0);
  EXPECT_EQ(fileBytes("gvar.dat"), std::string("\1\0\0\1\1\0", 6));
}

// Which files an approved transaction and a failed one leave, by type.
TEST_F(Files, WriterMatrixByType) {
  struct Row {
    uint8_t type;
    const char* lastReceipt;  // "" none
    bool ring;                // "LASTTRNRPURCHASES.DAT"
    bool unsucc;              // "DATAUNSUCC.DAT" and flag 4
    bool reprint;             // getLastReprintRecipt finds it
  } rows[] = {
      {TRN_BALANCE, "", false, false, false},
      {TRN_PURCHASE, "ONTRNRPURCHASE.DAT", true, true, true},
      {TRN_TOPUP, "ONTRNTOPUOP.DAT", false, true, true},
      {TRN_BILL_PAYMENT, "ONTRNRBILL.DAT", false, true, true},
      {TRN_REVERSAL, "", false, false, false},
      {TRN_ADVICE, "", false, false, false},
      {TRN_LOGON, "", false, false, false},
      {TRN_MERCHANT_INFO, "", false, true, false},
      {TRN_BILL_INQUIRY, "", false, true, false},
      {TRN_CHARGE, "ONTRNCHARGE.DAT", false, true, true},
      {TRN_SUBSIDY_PURCHASE, "ONTRNRSUBSIDY.DAT", false, true, false},
      {TRN_CHANGE_TERMINAL, "", false, true, false},
      {TRN_INTERNET_PACKAGE, "ONTRNINTERNETPKG.DAT", false, true, true},
      {TRN_THIRD_COMPANY, "ONTRNTHIRDPARTY.DAT", false, true, true},
      {TRN_CUSTMENU_102, "", false, true, false},
      {TRN_PURCHASE_WITH_ID, "ONTRNRPURCHASEWITHID.DAT", false, true, true},
  };
  for (const auto& r : rows) {
    ASSERT_EQ(std::system("rm -f data/*"), 0);
    ASSERT_EQ(cFile_InitFiles(), 1);
    std::memset(g_vars, 0, sizeof g_vars);
    const TrnRequest req = request(r.type);
    const TrnResponse ok = response(r.type, 0);
    EXPECT_EQ(onlineSrvRepSaveTrnReceipt(&req, &ok), 1) << int(r.type);
    const char* file = onlineSrvRepLastReceiptFile(r.type);
    EXPECT_STREQ(file ? file : "", r.lastReceipt) << int(r.type);
    if (*r.lastReceipt) {
      EXPECT_EQ(fileBytes(r.lastReceipt).size(), 460u) << int(r.type);
    }
    EXPECT_EQ(count(LASTTRN_FILE), r.ring ? 1u : 0u) << int(r.type);
    EXPECT_EQ(onlineSrvRepSaveTrnLog(&req, &ok), 1) << int(r.type);
    EXPECT_EQ(count(TRNLOG_FILE), 1u) << int(r.type);
    TrnReceiptInfo info;
    EXPECT_EQ(getLastReprintRecipt(r.type, &info), r.reprint ? 1 : 0) << int(r.type);
    if (r.reprint) {
      EXPECT_EQ(info.dwStan, 124u);
    }

    const TrnResponse failed = response(r.type, 255);
    EXPECT_EQ(onlineSrvSaveUnsuccTransData(&req, &failed), 0) << int(r.type);
    EXPECT_EQ(exists("DATAUNSUCC.DAT"), r.unsucc) << int(r.type);
    EXPECT_EQ(g_vars[GVAR_UNSUCC_PENDING], r.unsucc ? 1 : 0) << int(r.type);
    EXPECT_EQ(onlineSrvIfNeedToBackup(r.type), r.unsucc ? 0 : -1) << int(r.type);
  }
}

TEST_F(Files, AmountDateAndTimeSourcesOfReceiptAndLog) {
  // Type 26: the receipt shows the reply's amount, the log the request's.
  TrnRequest req = request(TRN_CUSTMENU_102);
  TrnResponse resp = response(TRN_CUSTMENU_102, 0);
  TrnReceiptInfo info;
  ASSERT_EQ(onlineSrvRepFillTrnReceiptInfo(&req, &resp, &info), 1);
  EXPECT_STREQ(info.szAmount, "000000990000");
  ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
  TrnLogRecord last;
  ASSERT_EQ(getLastReportRecord(&last), 1);
  EXPECT_STREQ(last.szAmount, "1250000");

  // A reply without date and time: the receipt takes the request's, the log
  // keeps both empty.
  req = request(TRN_PURCHASE);
  resp = response(TRN_PURCHASE, 0);
  resp.szDate[0] = resp.szTime[0] = '\0';
  ASSERT_EQ(onlineSrvRepFillTrnReceiptInfo(&req, &resp, &info), 1);
  EXPECT_STREQ(info.szDate, "20240321");
  EXPECT_STREQ(info.szTime, "093005");
  ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
  ASSERT_EQ(getLastReportRecord(&last), 1);
  EXPECT_STREQ(last.szDate, "");
  EXPECT_STREQ(last.szTime, "");

  // Texts longer than their fields are cut, never run into the next field.
  std::memset(req.szCustomerMobile, '9', sizeof req.szCustomerMobile);
  ASSERT_EQ(onlineSrvRepFillTrnReceiptInfo(&req, &resp, &info), 1);
  EXPECT_EQ(std::string(info.szCustomerMobile), std::string(13, '9'));
  EXPECT_STREQ(info.szOperatorCode, "935");
}

TEST_F(Files, NewestLogRecord) {
  // Only the header: an empty record, not the header's bytes.
  TrnLogRecord last;
  std::memset(&last, 0x55, sizeof last);
  ASSERT_EQ(getLastReportRecord(&last), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&last), sizeof last), std::string(sizeof last, '\0'));

  TrnRequest req = request(TRN_PURCHASE);
  TrnResponse resp = response(TRN_PURCHASE, 0);
  ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
  resp.dwStan = 125;
  ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
  ASSERT_EQ(getLastReportRecord(&last), 1);
  EXPECT_EQ(last.dwStan, 125u);

  // The power went between a record and its header: the header still names
  // the slot before. The newest record is the one the next append follows.
  resp.dwStan = 126;
  ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
  RecFileHeader h;
  ASSERT_EQ(cFile_GetFileHeader(TRNLOG_FILE, &h), 1);
  h.dwLastOffset = 12 + 260;  // as after the second record
  ASSERT_EQ(cFile_UpdateFileHeader(TRNLOG_FILE, &h), 1);
  ASSERT_EQ(getLastReportRecord(&last), 1);
  EXPECT_EQ(last.dwStan, 126u);

  // No log at all: no header to read.
  ASSERT_EQ(std::remove("data/TRNLOG.DAT"), 0);
  EXPECT_EQ(getLastReportRecord(&last), 0);
}

// The log record that recovery writes from a stored receipt is the one the
// exchange would have written: the cash register's "Last" finds it.
TEST_F(Files, LogRecordFromTheReceiptKeepsTheCashRegisterMark) {
  const TrnRequest req = request(TRN_PURCHASE);
  const TrnResponse resp = response(TRN_PURCHASE, 0);
  ASSERT_EQ(onlineSrvRepSaveTrnReceipt(&req, &resp), 1);
  TrnReceiptInfo info;
  ASSERT_EQ(getLastReprintRecipt(TRN_PURCHASE, &info), 1);
  ASSERT_EQ(onlineSrvRepGenerateBackUp(info), 1);
  TrnLogRecord last;
  ASSERT_EQ(getLastReportRecord(&last), 1);
  EXPECT_EQ(last.dwStan, 124u);
  EXPECT_EQ(last.byCashRegister, 1);
  // A receipt of older software has a zero there: not the cash register's.
  putFile("ONTRNRPURCHASE.DAT", fileBytes("ONTRNRPURCHASE.DAT").replace(370, 1, 1, '\0'));
  ASSERT_EQ(getLastReprintRecipt(TRN_PURCHASE, &info), 1);
  ASSERT_EQ(onlineSrvRepGenerateBackUp(info), 1);
  ASSERT_EQ(getLastReportRecord(&last), 1);
  EXPECT_EQ(last.byCashRegister, 0);
}

// Whatever the service, the log record rebuilt from a stored receipt is byte
// for byte the one the exchange writes: a top-up keeps its operator, a charge
// voucher its kind and serial number.
TEST_F(Files, LogRecordFromTheReceiptIsTheOneTheExchangeWrites) {
  for (uint8_t type : {TRN_PURCHASE, TRN_TOPUP, TRN_CHARGE, TRN_BILL_PAYMENT, TRN_INTERNET_PACKAGE}) {
    SCOPED_TRACE(int(type));
    const TrnRequest req = request(type);
    const TrnResponse resp = response(type, 0);
    ASSERT_EQ(onlineSrvRepSaveTrnLog(&req, &resp), 1);
    TrnLogRecord exchanged;
    ASSERT_EQ(getLastReportRecord(&exchanged), 1);
    ASSERT_EQ(onlineSrvRepSaveTrnReceipt(&req, &resp), 1);
    TrnReceiptInfo info;
    ASSERT_EQ(getLastReprintRecipt(type, &info), 1);
    ASSERT_EQ(onlineSrvRepGenerateBackUp(info), 1);
    TrnLogRecord rebuilt;
    ASSERT_EQ(getLastReportRecord(&rebuilt), 1);
    const std::string want(reinterpret_cast<const char*>(&exchanged), sizeof exchanged);
    const std::string got(reinterpret_cast<const char*>(&rebuilt), sizeof rebuilt);
    EXPECT_EQ(got, want) << firstDiff(got, want);
  }
}

TEST_F(Files, LastReceiptReads) {
  TrnReceiptInfo info;
  EXPECT_EQ(getLastReprintRecipt(TRN_PURCHASE, &info), 0);  // absent
  putFile("ONTRNRPURCHASE.DAT", "");
  EXPECT_EQ(getLastReprintRecipt(TRN_PURCHASE, &info), 0);  // empty
  putFile("ONTRNRPURCHASE.DAT", std::string("\x02" "603799**7890", 13));
  EXPECT_EQ(getLastReprintRecipt(TRN_PURCHASE, &info), 1);  // short: the rest reads as empty
  EXPECT_STREQ(info.szMaskedPan, "603799**7890");
  EXPECT_EQ(info.dwStan, 0u);
  putFile("ONTRNRSUBSIDY.DAT", receiptImage().bytes());
  EXPECT_EQ(getLastReprintRecipt(TRN_SUBSIDY_PURCHASE, &info), 0);  // not among the reprints
  EXPECT_EQ(getLastReprintRecipt(TRN_BALANCE, &info), 0);
}

TEST_F(Files, FlagsFileLoadSaveAndClear) {
  std::memset(g_vars, 0, sizeof g_vars);
  g_vars[GVAR_TOPUP_RECEIPT] = 1;
  EXPECT_EQ(onlineSrvGetGlobalVariables(), 0);  // absent: nothing changes
  EXPECT_EQ(g_vars[GVAR_TOPUP_RECEIPT], 1);
  putFile("gvar.dat", std::string("\1\1\1\1\1\1", 6));
  EXPECT_EQ(onlineSrvGetGlobalVariables(), 0);
  for (uint8_t f : g_vars) EXPECT_EQ(f, 1);

  // Receipt flags clear; flag 4 stays while its file is absent...
  onlineSrvDisableGlobalVariables();
  EXPECT_EQ(fileBytes("gvar.dat"), std::string("\0\0\0\0\1\0", 6));
  // ...and clears with the file once it is there.
  putFile("DATAUNSUCC.DAT", std::string(136, 'x'));
  onlineSrvDisableGlobalVariables();
  EXPECT_EQ(fileBytes("gvar.dat"), std::string(6, '\0'));
  EXPECT_FALSE(exists("DATAUNSUCC.DAT"));
}

TEST_F(Files, TypesWithoutAnUnsuccessfulRecordLeaveFlagFourAlone) {
  for (uint8_t type : {TRN_BALANCE, TRN_REVERSAL, TRN_ADVICE, TRN_LOGON}) {
    g_vars[GVAR_UNSUCC_PENDING] = 0;
    const TrnRequest req = request(type);
    const TrnResponse resp = response(type, 255);
    EXPECT_EQ(onlineSrvSaveUnsuccTransData(&req, &resp), 0);
    EXPECT_EQ(g_vars[GVAR_UNSUCC_PENDING], 0);
    EXPECT_FALSE(exists("DATAUNSUCC.DAT"));
    EXPECT_FALSE(exists("gvar.dat"));
  }
}

// Every single-record file is replaced whole: a write cut short, or one
// that fails, leaves the old content, and the writer says so.
TEST_F(Files, CutOrFailedWritesKeepTheOldRecord) {
  const TrnRequest req = request(TRN_PURCHASE);
  TrnResponse resp = response(TRN_PURCHASE, 0);
  ASSERT_EQ(onlineSrvRepSaveTrnReceipt(&req, &resp), 1);
  ASSERT_EQ(onlineSrvSaveUnsuccTransData(&req, &resp), 0);
  const std::string oldReceipt = fileBytes("ONTRNRPURCHASE.DAT");
  const std::string oldUnsucc = fileBytes("DATAUNSUCC.DAT");
  std::memset(g_vars, 1, sizeof g_vars);
  ASSERT_EQ(onlineSrvSetGlobalVariables(), 0);

  resp.dwStan = 999;
  for (rlim_t limit : {0, 3, 100}) {
    EXPECT_EQ(with_file_limit(limit, [&] { return onlineSrvRepSaveTrnReceipt(&req, &resp); }), 0) << limit;
    EXPECT_EQ(fileBytes("ONTRNRPURCHASE.DAT"), oldReceipt) << limit;
    EXPECT_EQ(with_file_limit(limit, [&] { return onlineSrvSaveUnsuccTransData(&req, &resp); }), -1) << limit;
    EXPECT_EQ(fileBytes("DATAUNSUCC.DAT"), oldUnsucc) << limit;
  }
  std::memset(g_vars, 0, sizeof g_vars);
  EXPECT_EQ(with_file_limit(3, [] { return onlineSrvSetGlobalVariables(); }), -1);
  EXPECT_EQ(fileBytes("gvar.dat"), std::string(6, '\1'));
  for (uint8_t f : g_vars) EXPECT_EQ(f, 0);  // memory keeps what it was set to
  // The next change writes the whole file again.
  EXPECT_EQ(onlineSrvSetGlobalVariables(), 0);
  EXPECT_EQ(fileBytes("gvar.dat"), std::string(6, '\0'));
}
