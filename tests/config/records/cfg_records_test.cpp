#include <gtest/gtest.h>

#include <cstring>

#include "cfg_records.h"

// The link block's port lies at different absolute offsets in the three host
// records; the connect code reads it through the shared head, so a value
// written through the struct must land on the byte positions the files use.
TEST(CfgRecords, PortAndMediumLandOnTheFileOffsets) {
  TranConnConfig tran{};
  tran.link.head.dwPort = 0x0000BEEF;
  tran.link.head.byMedium = CONN_WIFI;
  const auto* b = reinterpret_cast<const uint8_t*>(&tran);
  EXPECT_EQ(b[176], 0xEF);
  EXPECT_EQ(b[177], 0xBE);
  EXPECT_EQ(b[200], CONN_WIFI);

  ChangeTermConnConfig ct{};
  ct.link.dwPort = 7057;
  b = reinterpret_cast<const uint8_t*>(&ct);
  EXPECT_EQ(b[100] | (b[101] << 8), 7057);
}
