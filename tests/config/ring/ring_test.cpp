// Ring record files against a small model of what a bounded history holds:
// the newest `max` records in the order they were added.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "MIDlog.h"
#include "cfg_ring.h"
#include "config_fixture.h"
#include "day_log.h"
#include "sync_trace.h"

namespace {

class RingTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    MidLogReset();
    ASSERT_EQ(MIDLogInit(LOG_LEVEL_ERROR, 30, -1), 0);
  }
};

uint32_t le32_at(const std::string& b, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(off + i));
  return v;
}
void set_le32(std::string* b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[off + i] = static_cast<char>(v >> (8 * i));
}

// A record whose bytes all come from its sequence number.
std::vector<uint8_t> record_of(uint32_t seq, uint32_t size) {
  std::vector<uint8_t> r(size);
  for (uint32_t i = 0; i < size; ++i) r[i] = static_cast<uint8_t>(seq * 7 + i % 13);
  std::memcpy(r.data(), &seq, sizeof seq);
  return r;
}

// The model: what the ring must read back, oldest first.
struct Model {
  uint32_t max;
  std::deque<uint32_t> seqs;
  void add(uint32_t seq) {
    seqs.push_back(seq);
    if (seqs.size() > max) seqs.pop_front();
  }
};

// A fresh ring `name` after records 1 to `n` were added, and its model.
Model ring_of(const char* name, uint32_t max, uint32_t size, uint32_t n) {
  Model m{max, {}};
  EXPECT_EQ(cFile_InitFiles(), 1);
  for (uint32_t seq = 1; seq <= n; ++seq) {
    EXPECT_EQ(cFile_AddRecord(name, record_of(seq, size).data()), 1) << seq;
    m.add(seq);
  }
  return m;
}

void expect_matches_model(const char* name, const Model& m, uint32_t size) {
  uint32_t count = 99;
  ASSERT_EQ(cFile_GetReordCount(name, &count), 1);
  ASSERT_EQ(count, m.seqs.size());
  std::vector<uint8_t> got(size);
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(cFile_ReadRecord(name, i, got.data()), 1) << i;
    ASSERT_EQ(got, record_of(m.seqs[i], size)) << "index " << i;
  }
  EXPECT_EQ(cFile_ReadRecord(name, count, got.data()), 0);
}

TEST_F(RingTest, FreshFilesHoldOnlyTheirHeaders) {
  ASSERT_EQ(cFile_InitFiles(), 1);
  const std::string log = file_bytes(TRNLOG_FILE);
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(le32_at(log, 0), 1000u);
  EXPECT_EQ(le32_at(log, 4), 260u);
  EXPECT_EQ(le32_at(log, 8), 0u);
  const std::string last = file_bytes(LASTTRN_FILE);
  ASSERT_EQ(last.size(), 12u);
  EXPECT_EQ(le32_at(last, 0), 10u);
  EXPECT_EQ(le32_at(last, 4), 460u);
  uint32_t count = 99;
  EXPECT_EQ(cFile_GetReordCount(TRNLOG_FILE, &count), 1);
  EXPECT_EQ(count, 0u);
  std::vector<uint8_t> r(260);
  EXPECT_EQ(cFile_ReadRecord(TRNLOG_FILE, 0, r.data()), 0);
}

TEST_F(RingTest, TransactionLogGrowsToItsMaximumThenWraps) {
  ASSERT_EQ(cFile_InitFiles(), 1);
  Model m{1000, {}};
  uint32_t seq = 1;
  auto add = [&] {
    ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, record_of(seq, 260).data()), 1) << seq;
    m.add(seq++);
  };
  add();
  std::string b = file_bytes(TRNLOG_FILE);
  EXPECT_EQ(b.size(), 272u);
  EXPECT_EQ(le32_at(b, 8), 12u);
  while (seq <= 1000) add();
  EXPECT_EQ(file_bytes(TRNLOG_FILE).size(), 260012u);
  expect_matches_model(TRNLOG_FILE, m, 260);

  add();  // the 1,001st replaces slot 0
  b = file_bytes(TRNLOG_FILE);
  EXPECT_EQ(b.size(), 260012u);
  EXPECT_EQ(le32_at(b, 8), 12u);
  EXPECT_EQ(le32_at(b, 12), 1001u);
  add();  // the 1,002nd replaces slot 1
  b = file_bytes(TRNLOG_FILE);
  EXPECT_EQ(le32_at(b, 8), 12u + 260u);
  EXPECT_EQ(le32_at(b, 12 + 260), 1002u);
  expect_matches_model(TRNLOG_FILE, m, 260);
}

// A record is written in place (the slot, then the header): it is on the
// disk before the append reports success, the header included.
TEST_F(RingTest, AppendIsOnTheDiskWhenItReturns) {
  ASSERT_EQ(cFile_InitFiles(), 1);
  for (const char* name : {TRNLOG_FILE, LASTTRN_FILE}) {
    uint32_t size = 0;
    RecFileHeader h{};
    ASSERT_EQ(cFile_GetFileHeader(name, &h), 1);
    size = h.dwRecordSize;
    synctrace::taken();
    ASSERT_EQ(cFile_AddRecord(name, record_of(1, size).data()), 1);
    const auto syncs = synctrace::taken();
    ASSERT_FALSE(syncs.empty()) << name;
    const std::string tail = std::string("/data/") + name;
    const std::string& last = syncs.back().path;
    EXPECT_EQ(last.substr(last.size() - std::min(last.size(), tail.size())), tail) << last;
  }
}

TEST_F(RingTest, FullRingReadsFromTheSlotAfterTheLastWritten) {
  ASSERT_EQ(cFile_InitFiles(), 1);
  Model m{10, {}};
  // 14 records: the last went to slot 3.
  for (uint32_t seq = 1; seq <= 14; ++seq) {
    ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(seq, 460).data()), 1);
    m.add(seq);
    expect_matches_model(LASTTRN_FILE, m, 460);
  }
  EXPECT_EQ(le32_at(file_bytes(LASTTRN_FILE), 8), 12u + 3 * 460u);
  std::vector<uint8_t> r(460);
  ASSERT_EQ(cFile_ReadRecord(LASTTRN_FILE, 0, r.data()), 1);
  EXPECT_EQ(r, record_of(5, 460));  // slot 4
  ASSERT_EQ(cFile_ReadRecord(LASTTRN_FILE, 9, r.data()), 1);
  EXPECT_EQ(r, record_of(14, 460));  // slot 3
}

TEST_F(RingTest, InitLeavesAFileWithRecordsAlone) {
  ASSERT_EQ(cFile_InitFiles(), 1);
  ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(1, 460).data()), 1);
  const std::string before = file_bytes(LASTTRN_FILE);
  ASSERT_EQ(cFile_InitFiles(), 1);
  EXPECT_EQ(file_bytes(LASTTRN_FILE), before);
  EXPECT_EQ(testsupport::dayLogCount("damaged header"), 0u);
}

// A log of five records whose header was damaged: at start the header is
// rebuilt from the file's layout, every record still reads back in order,
// the next record goes after them, and the damage is logged.
TEST_F(RingTest, DamagedHeaderOfAGrowingRingKeepsItsRecords) {
  const struct {
    size_t at;
    uint32_t value;
    const char* why;
  } cases[] = {
      {0, 0xFFFFFFFF, "maximum all ones"},
      {0, 2000, "maximum past the file's layout"},
      {0, 0, "maximum 0"},
      {4, 0xFFFFFFFF, "record size all ones"},
      {8, 0xFFFFFFFF, "last offset all ones"},
      {8, 12 + 7 * 260, "last offset past the records the file holds"},
      {8, 12 + 4 * 260 + 100, "last offset inside a record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::remove("data/" TRNLOG_FILE);
    const size_t logged = testsupport::dayLogCount(TRNLOG_FILE ": damaged header");
    Model m = ring_of(TRNLOG_FILE, 1000, 260, 5);
    std::string b = file_bytes(TRNLOG_FILE);
    set_le32(&b, c.at, c.value);
    put_file(TRNLOG_FILE, b);

    ASSERT_EQ(cFile_InitFiles(), 1);
    b = file_bytes(TRNLOG_FILE);
    ASSERT_EQ(b.size(), 12u + 5 * 260u);
    EXPECT_EQ(le32_at(b, 0), 1000u);
    EXPECT_EQ(le32_at(b, 4), 260u);
    EXPECT_EQ(le32_at(b, 8), 12u + 4 * 260u);
    expect_matches_model(TRNLOG_FILE, m, 260);
    ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, record_of(6, 260).data()), 1);
    m.add(6);
    expect_matches_model(TRNLOG_FILE, m, 260);
    EXPECT_EQ(testsupport::dayLogCount(TRNLOG_FILE ": damaged header"), logged + 1) << testsupport::dayLogText();
  }
}

// Once a ring is full the header alone says which record is the newest.
TEST_F(RingTest, DamagedHeaderOfAFullRing) {
  const Model m = ring_of(LASTTRN_FILE, 10, 460, 14);  // the last went to slot 3
  const std::string healthy = file_bytes(LASTTRN_FILE);
  auto damage = [&](size_t at, uint32_t value) {
    std::string b = healthy;
    set_le32(&b, at, value);
    put_file(LASTTRN_FILE, b);
    return b;
  };

  // A damaged maximum: the last offset still names the newest slot.
  damage(0, 0xFFFFFFFF);
  ASSERT_EQ(cFile_InitFiles(), 1);
  EXPECT_EQ(file_bytes(LASTTRN_FILE), healthy);
  expect_matches_model(LASTTRN_FILE, m, 460);
  EXPECT_EQ(testsupport::dayLogCount(LASTTRN_FILE ": damaged header"), 1u);

  // A damaged last offset: the file is kept and takes no record over the
  // ones it holds.
  for (uint32_t last : {0xFFFFFFFFu, 12u + 3 * 460u + 1, 12u + 10 * 460u}) {
    SCOPED_TRACE(last);
    const size_t logged = testsupport::dayLogCount(LASTTRN_FILE ": damaged header");
    const std::string damaged = damage(8, last);
    ASSERT_EQ(cFile_InitFiles(), 1);
    EXPECT_EQ(file_bytes(LASTTRN_FILE), damaged);
    EXPECT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(15, 460).data()), 0);
    EXPECT_EQ(file_bytes(LASTTRN_FILE), damaged);
    EXPECT_EQ(testsupport::dayLogCount(LASTTRN_FILE ": damaged header"), logged + 1) << testsupport::dayLogText();
  }
}

// A full ring of `max` records of `size` bytes whose newest record is in
// slot `newest`: the record of age `i` (0 the oldest) has its serial number,
// date and time at `age_at` (168 in a log record, 208 in a purchase receipt)
// from `age(i)`, and its other bytes from `i`. The header's last offset is
// `last`.
struct Aged {
  uint32_t stan;
  std::string date, time;
};
std::string full_ring(uint32_t max, uint32_t size, uint32_t age_at, uint32_t newest, uint32_t last,
                      const std::function<Aged(uint32_t)>& age) {
  std::string b(12 + size_t{max} * size, '\0');
  set_le32(&b, 0, max);
  set_le32(&b, 4, size);
  set_le32(&b, 8, last);
  for (uint32_t slot = 0; slot < max; ++slot) {
    const uint32_t i = (slot + max - newest - 1) % max;
    const size_t at = 12 + size_t{slot} * size;
    const auto filler = record_of(i + 1, size);
    b.replace(at, size, std::string(filler.begin(), filler.end()));
    const Aged a = age(i);
    std::string stamp(20, '\0');
    set_le32(&stamp, 0, a.stan);
    stamp.replace(4, a.date.size(), a.date);
    stamp.replace(13, a.time.size(), a.time);
    b.replace(at + age_at, stamp.size(), stamp);
  }
  return b;
}

std::string hhmmss(uint32_t seconds) {
  char t[16];
  std::snprintf(t, sizeof t, "%02u%02u%02u", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
  return t;
}

// A record a minute from 06:00 on one day, serial numbers two apart from
// `first` and on past 999999 to 1.
std::function<Aged(uint32_t)> by_minute(uint32_t first) {
  return [first](uint32_t i) { return Aged{(first + 2 * i - 1) % 999999 + 1, "20260301", hhmmss(6 * 3600 + 60 * i)}; };
}

// A full ring whose last-written offset names no slot: its records tell the
// newest by serial number, date and time, and the header is rebuilt to name
// it, so the next record replaces the oldest. Where the records leave any
// doubt the file is kept as it is and takes no record.
TEST_F(RingTest, FullRingWithoutItsLastOffsetIsRepairedFromItsRecords) {
  const uint32_t kNewest = 600;
  const struct {
    const char* why;
    uint32_t newest;
    std::function<Aged(uint32_t)> age;
    bool repaired;
  } orders[] = {
      {"one record after the other", kNewest, by_minute(5000), true},
      {"the newest in the last slot", 999, by_minute(5000), true},
      {"serial numbers wrapping past 999999", kNewest, by_minute(999000), true},
      {"the clock set back on the way",
       kNewest,
       [](uint32_t i) { return Aged{5000 + i, "20260301", hhmmss(i < 500 ? 12 * 3600 + i : 6 * 3600 + i)}; }, false},
      {"two records of one serial number", kNewest,
       [](uint32_t i) { return Aged{5000 + i - (i == 300), "20260301", hhmmss(6 * 3600 + 60 * i)}; }, false},
      {"a record without its date", kNewest,
       [](uint32_t i) { return Aged{5000 + i, i == 10 ? "" : "20260301", hhmmss(6 * 3600 + 60 * i)}; }, false},
  };
  const struct {
    const char* why;
    uint32_t last;
  } offsets[] = {
      {"all ones", 0xFFFFFFFFu}, {"zero", 0}, {"past the file", 12 + 1000 * 260}, {"inside a record", 12 + 600 * 260 + 100},
  };
  for (const auto& o : orders) {
    for (const auto& off : offsets) {
      SCOPED_TRACE(std::string(o.why) + ", last offset " + off.why);
      const std::string damaged = full_ring(1000, 260, 168, o.newest, off.last, o.age);
      put_file(TRNLOG_FILE, damaged);
      const size_t logged = testsupport::dayLogCount(TRNLOG_FILE ": damaged header");
      ASSERT_EQ(cFile_InitFiles(), 1);
      EXPECT_EQ(testsupport::dayLogCount(TRNLOG_FILE ": damaged header"), logged + 1);
      std::vector<uint8_t> r(260);
      if (!o.repaired) {
        EXPECT_EQ(file_bytes(TRNLOG_FILE), damaged);
        EXPECT_EQ(cFile_AddRecord(TRNLOG_FILE, record_of(5000, 260).data()), 0);
        EXPECT_EQ(file_bytes(TRNLOG_FILE), damaged);
        continue;
      }
      std::string expected = damaged;
      set_le32(&expected, 8, 12 + o.newest * 260);
      EXPECT_EQ(file_bytes(TRNLOG_FILE), expected);
      ASSERT_EQ(cFile_ReadRecord(TRNLOG_FILE, 999, r.data()), 1);
      EXPECT_EQ(std::string(r.begin(), r.end()), expected.substr(12 + o.newest * 260, 260));
      ASSERT_EQ(cFile_AddRecord(TRNLOG_FILE, record_of(5000, 260).data()), 1);
      const uint32_t oldest = (o.newest + 1) % 1000;
      EXPECT_EQ(le32_at(file_bytes(TRNLOG_FILE), 8), 12 + oldest * 260);
      ASSERT_EQ(cFile_ReadRecord(TRNLOG_FILE, 999, r.data()), 1);
      EXPECT_EQ(r, record_of(5000, 260));
      ASSERT_EQ(cFile_ReadRecord(TRNLOG_FILE, 0, r.data()), 1);
      EXPECT_EQ(std::string(r.begin(), r.end()), expected.substr(12 + (oldest + 1) % 1000 * 260, 260));
    }
  }
  // The ring of the last purchases keeps its age elsewhere in its records.
  const std::string damaged = full_ring(10, 460, 208, 3, 0xFFFFFFFFu, by_minute(77));
  put_file(LASTTRN_FILE, damaged);
  ASSERT_EQ(cFile_InitFiles(), 1);
  EXPECT_EQ(le32_at(file_bytes(LASTTRN_FILE), 8), 12u + 3 * 460u);
  ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(11, 460).data()), 1);
  EXPECT_EQ(le32_at(file_bytes(LASTTRN_FILE), 8), 12u + 4 * 460u);
}

TEST_F(RingTest, StaleHeaderOrTornRecordAfterAPowerCutAppendsAtTheCount) {
  ASSERT_EQ(cFile_InitFiles(), 1);
  Model m{10, {}};
  for (uint32_t seq = 1; seq <= 3; ++seq) {
    ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(seq, 460).data()), 1);
    m.add(seq);
  }
  // The cut came after the fourth record reached the file but before its
  // header did: the header still names slot 2.
  std::string b = file_bytes(LASTTRN_FILE);
  const auto four = record_of(4, 460);
  b.append(four.begin(), four.end());
  put_file(LASTTRN_FILE, b);
  m.add(4);
  ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(5, 460).data()), 1);
  m.add(5);
  b = file_bytes(LASTTRN_FILE);
  EXPECT_EQ(b.size(), 12u + 5 * 460u);
  EXPECT_EQ(le32_at(b, 8), 12u + 4 * 460u);
  expect_matches_model(LASTTRN_FILE, m, 460);

  // A record cut short: it does not count and the next one takes its place.
  b.append(100, 'x');
  put_file(LASTTRN_FILE, b);
  ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(6, 460).data()), 1);
  m.add(6);
  EXPECT_EQ(file_bytes(LASTTRN_FILE).size(), 12u + 6 * 460u);
  expect_matches_model(LASTTRN_FILE, m, 460);
}

TEST_F(RingTest, DamagedHeadersAreRefused) {
  const struct {
    const char* name;
    uint32_t max, size, last;
    const char* why;
  } cases[] = {
      {"OTHER.DAT", 0, 16, 0, "no room for any record"},
      {"OTHER.DAT", 4, 0, 0, "record size 0 would divide by zero"},
      {"OTHER.DAT", 0x10000, 0x10000, 0, "larger than a file offset reaches"},
      {TRNLOG_FILE, 1000, 70000, 0, "record size past what the caller's record holds"},
      {LASTTRN_FILE, 20, 460, 0, "not the layout of this file"},
  };
  for (const auto& c : cases) {
    std::string b(12, '\0');
    for (int i = 0; i < 4; ++i) {
      b[i] = static_cast<char>(c.max >> (8 * i));
      b[4 + i] = static_cast<char>(c.size >> (8 * i));
    }
    b.append(64, 'r');
    put_file(c.name, b);
    RecFileHeader h{};
    uint32_t count = 7;
    std::vector<uint8_t> r(460);
    EXPECT_EQ(cFile_GetFileHeader(c.name, &h), 0) << c.why;
    EXPECT_EQ(cFile_GetReordCount(c.name, &count), 0) << c.why;
    EXPECT_EQ(count, 0u) << c.why;
    EXPECT_EQ(cFile_AddRecord(c.name, r.data()), 0) << c.why;
    EXPECT_EQ(cFile_ReadRecord(c.name, 0, r.data()), 0) << c.why;
    const RecFileHeader bad{c.max, c.size, 0};
    EXPECT_EQ(cFile_UpdateFileHeader(c.name, &bad), 0) << c.why;
    EXPECT_EQ(file_bytes(c.name), b) << c.why;
    std::remove(("data/" + std::string(c.name)).c_str());
  }
  // A full ring whose last-written offset names no slot.
  ASSERT_EQ(cFile_InitFiles(), 1);
  for (uint32_t seq = 1; seq <= 10; ++seq) ASSERT_EQ(cFile_AddRecord(LASTTRN_FILE, record_of(seq, 460).data()), 1);
  const RecFileHeader off{10, 460, 12 + 460 / 2};
  ASSERT_EQ(cFile_UpdateFileHeader(LASTTRN_FILE, &off), 1);
  std::vector<uint8_t> r(460);
  EXPECT_EQ(cFile_ReadRecord(LASTTRN_FILE, 0, r.data()), 0);
  EXPECT_EQ(cFile_AddRecord(LASTTRN_FILE, r.data()), 0);
}

TEST_F(RingTest, FileWithoutHeaderCountsEmptyButTakesNoRecord) {
  uint32_t count = 5;
  EXPECT_EQ(cFile_GetReordCount(TRNLOG_FILE, &count), 1);
  EXPECT_EQ(count, 0u);
  std::vector<uint8_t> r(260);
  EXPECT_EQ(cFile_AddRecord(TRNLOG_FILE, r.data()), 0);
  EXPECT_FALSE(exists(TRNLOG_FILE));
}

}  // namespace
