// Stripe reader: masks of scripted swipes, failures and what reaches the log.
#include <gtest/gtest.h>

#include <cstring>

#include "../mid_fixture.h"
#include "mag.h"
#include "osal.h"
#include "sim/ctl.h"

namespace {
// A test card; its number must never reach a log.
constexpr char kTrack1[] = "B6037991234567890^TEST/CARD^29121010000000000000";
constexpr char kTrack2[] = "6037991234567890=29121010000000000";
constexpr char kTrack3[] = "016037991234567890=000000000000";

class Mag : public MidTest {
 protected:
  void SetUp() override {
    MidTest::SetUp();
    // Clears any swipe left in the simulated reader before MagOpen.
    simctl::msr::reset();
    ASSERT_EQ(MagOpen(), 0);
  }
};

TEST_F(Mag, MasksFollowTheTracksReadCorrectly) {
  struct Case {
    const char* t1;
    const char* t2;
    const char* t3;
    unsigned char mask;
  };
  // Mask bits are track 1 = 1, track 2 = 2, track 3 = 4; for example, tracks 2 and 3 give 2 + 4 =
  // 6.
  const Case cases[] = {
      {kTrack1, kTrack2, kTrack3, 7},
      {"", kTrack2, kTrack3, 6},  // track 1 not read: its buffer stays as it was
      {kTrack1, "", "", 1},
      {"", "", kTrack3, 4},
      {"", "", "", 0},
  };
  for (const auto& c : cases) {
    simctl::msr::swipe(c.t1, c.t2, c.t3);
    EXPECT_EQ(MagSwiped(), 0);
    unsigned char b1[MAG_TRACK_BUF], b2[MAG_TRACK_BUF], b3[MAG_TRACK_BUF];
    // Buffers are filled with 'x' so a track that was not read (first byte still 'x') can be told
    // apart from one written as an empty string.
    std::memset(b1, 'x', sizeof b1);
    std::memset(b2, 'x', sizeof b2);
    std::memset(b3, 'x', sizeof b3);
    EXPECT_EQ(MagRead(b1, b2, b3), c.mask);
    const char* want[3] = {c.t1, c.t2, c.t3};
    unsigned char* got[3] = {b1, b2, b3};
    for (int i = 0; i < 3; ++i) {
      if (*want[i])
        EXPECT_STREQ(reinterpret_cast<char*>(got[i]), want[i]);
      else
        EXPECT_EQ(got[i][0], 'x') << "untouched buffer of track " << i + 1;
    }
    // The read took the swipe, so MagSwiped reports 255 until the next card.
    EXPECT_EQ(MagSwiped(), 255);
  }
}

TEST_F(Mag, NullBuffersStillGiveTheMaskAndLongTracksFit) {
  // Track 2 is MSR_TRACK_MAX characters. The strlen check shows this is 256, and the track must
  // fit in MAG_TRACK_BUF with its terminator.
  std::string longest(MSR_TRACK_MAX, '5');
  simctl::msr::swipe("", longest, kTrack3);
  // Null buffers are skipped, but the mask still reports tracks 2 and 3 as present.
  EXPECT_EQ(MagRead(nullptr, nullptr, nullptr), 6);
  simctl::msr::swipe("", longest, "");
  unsigned char b2[MAG_TRACK_BUF];
  EXPECT_EQ(MagRead(nullptr, b2, nullptr), 2);
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(b2)), 256u);
}

TEST_F(Mag, FailuresAreLoggedWithoutTrackData) {
  simctl::msr::swipe(kTrack1, kTrack2, kTrack3);
  sim::fault::set("OsMsrSwiped", -2799, 1);
  EXPECT_EQ(MagSwiped(), 255);  // an error looks like no swipe
  sim::fault::set("OsMsrRead", -2799, 1);
  unsigned char b2[MAG_TRACK_BUF] = {};
  // A failed OsMsrRead gives mask 0 and leaves the buffer at zero. The next read, with no fault,
  // still finds all three tracks (7).
  EXPECT_EQ(MagRead(nullptr, b2, nullptr), 0);
  EXPECT_EQ(b2[0], 0);
  EXPECT_EQ(MagRead(nullptr, b2, nullptr), 7);  // the swipe is still there
  sim::fault::set("OsMsrOpen", -2798, 1);
  EXPECT_EQ(MagOpen(), -1);
  std::string log = logs();
  EXPECT_NE(log.find("MagSwiped:OsMsrSwiped return -2799"), std::string::npos);
  EXPECT_NE(log.find("MagRead:OsMsrRead return -2799"), std::string::npos);
  EXPECT_NE(log.find("MagOpen:OsMsrOpen return -2798"), std::string::npos);
  // Every failure above was logged, yet neither the card number nor the name from the test tracks
  // may appear.
  EXPECT_EQ(log.find("6037991234567890"), std::string::npos);
  EXPECT_EQ(log.find("TEST/CARD"), std::string::npos);
  // Closed reader: no swipe, reported as an error.
  EXPECT_EQ(MagClose(), 0);
  EXPECT_EQ(MagSwiped(), 255);
}
}  // namespace

namespace {
TEST_F(Mag, ControlSocketCommandSwipesACard) {
  // The swipe command takes three tracks separated by '|'; here only track 2 is set. Four fields
  // are rejected with a reply starting with "error".
  EXPECT_EQ(sim::ctl::execute("swipe |6037991234567890=2912|"), "ok\n");
  unsigned char b2[MAG_TRACK_BUF];
  EXPECT_EQ(MagRead(nullptr, b2, nullptr), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(b2), "6037991234567890=2912");
  EXPECT_EQ(sim::ctl::execute("swipe a|b|c|d").rfind("error", 0), 0u);
}
}  // namespace
