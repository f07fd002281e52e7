// A program linked only to the shared libemvflow and libtamrix reads virtual
// cards, as an application on a PC would: the simulated terminal the
// libraries share takes its root folder from POSVANE_SIM_ROOT, the card in
// its chip slot from POSVANE_SIM_CARD and the card in its contactless field
// from POSVANE_SIM_RF_CARD.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "emv_kernel.h"  // the AID record's layout
#include "emvflow.h"
#include "tamrix.h"

namespace {

// Both cards in one case: the environment is read once per process.
TEST(SharedLibraries, ReadTheVirtualCardsNamedByTheEnvironment) {
  char root[] = "/tmp/emvflow-shared-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  const std::string cards = std::string(POSVANE_SOURCE_DIR) + "/tests/libemvflow/cards/";
  ASSERT_EQ(setenv("POSVANE_SIM_ROOT", root, 1), 0);
  ASSERT_EQ(setenv("POSVANE_SIM_CARD", (cards + "contact_signature.card").c_str(), 1), 0);
  ASSERT_EQ(setenv("POSVANE_SIM_RF_CARD", (cards + "cless.card").c_str(), 1), 0);

  // The kernel's files, and the card's application in the AID file.
  ASSERT_EQ(EMV_iKernelInit(), 0);
  EmvAidParam aid;
  std::memset(&aid, 0, sizeof aid);
  std::memcpy(aid.aid, "\xA0\x00\x00\x00\x03\x10\x10", 7);
  aid.aidLen = 7;
  aid.kernelId = 3;
  char aidFile[64] = "xxxx\\F_tmaid.dat";
  QDPos_GetFilePath(aidFile);
  ASSERT_EQ(Ex_File_AddRecByName(aidFile, &aid), 0);

  CardIn in;
  std::memset(&in, 0, sizeof in);
  std::snprintf(in.title, sizeof in.title, "%s", "SALE");
  std::snprintf(in.amount, sizeof in.amount, "%s", "000000002000");
  std::snprintf(in.card_prompt, sizeof in.card_prompt, "%s", "Insert card");
  in.read_flags = 2;
  in.timeout = 5000;
  in.pin_input = 0;
  in.pin_dukpt_gid = in.data_dukpt_gid = in.pin_key_index = -1;
  CardOut out;
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(emv_read_card(&in, &out), EMV_OUT_ONLINE);
  EXPECT_EQ(out.card_type, 2);
  EXPECT_STREQ(out.pan, "4761739001010010");
  EXPECT_EQ(out.sign_flag, 1);
  EXPECT_GT(out.ic_data_len, 0);
  // The clear track 2 (no data key set).
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.track2), static_cast<size_t>(out.track2_len)),
            "4761739001010010D22122011143804400000");

  // The tap: the contactless AID with its limits (100.00 floor, 500.00 CVM
  // limit, BCD), in the contactless AID file the read picks for a tap.
  std::memset(&aid, 0, sizeof aid);
  std::memcpy(aid.aid, "\xA0\x00\x00\x00\x04\x10\x10", 7);
  aid.aidLen = 7;
  aid.kernelId = 2;
  std::memcpy(aid.clFloor, "\x00\x00\x00\x01\x00\x00", 6);
  std::memcpy(aid.clTranLimit, "\x00\x00\x01\x00\x00\x00", 6);
  std::memcpy(aid.clCvmLimit, "\x00\x00\x00\x05\x00\x00", 6);
  char rfAidFile[64] = "xxxx\\F_tmaidl.dat";
  QDPos_GetFilePath(rfAidFile);
  ASSERT_EQ(Ex_File_AddRecByName(rfAidFile, &aid), 0);
  std::snprintf(in.amount, sizeof in.amount, "%s", "000000020000");  // over the floor: online
  in.read_flags = 4;
  in.iAidStoreSign = 1;
  std::memset(&out, 0, sizeof out);
  EXPECT_EQ(emv_read_card(&in, &out), EMV_OUT_ONLINE);
  EXPECT_EQ(out.card_type, 3);
  EXPECT_STREQ(out.pan, "5413330089010434");
  // Field 55 holds the card's ARQC: 9F27 80 and an 8-byte 9F26.
  const std::string f55(reinterpret_cast<char*>(out.ic_data), static_cast<size_t>(out.ic_data_len));
  EXPECT_NE(f55.find(std::string("\x9F\x27\x01\x80", 4)), std::string::npos);
  EXPECT_NE(f55.find(std::string("\x9F\x26\x08", 3)), std::string::npos);
  EMV_online_cardemv_free();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
