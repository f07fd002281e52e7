// Indexed record files: byte layout, index companions, add/find/delete with
// compaction and the last-error codes.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cstring>

#include "../tamrix_fixture.h"
#include "tamrix.h"

namespace {

// Fixture for the tests that share one small layout: desc() fills the description that
// Ex_File_CreatFile takes, and rec() builds a matching 10-byte record. The 1-based key offsets map
// to record index offset minus one, so key 1 starts at index 0 and key 2 at index 3.
class RecFile : public TamrixTest {
 protected:
  // Records of 10 bytes: key 1 at bytes 1..3, key 2 at bytes 4..5.
  static ExFileDesc desc(const char* name, int indexFlag = 1) {
    ExFileDesc d{};
    d.recLen = 10;
    d.key1Off = 1;
    d.key1Len = 3;
    d.key2Off = 4;
    d.key2Len = 2;
    d.indexFlag = static_cast<unsigned char>(indexFlag);
    // desc{} zeroes the name field and only its size minus one bytes are copied, so the name
    // always ends in a zero byte and a longer name is cut short.
    std::strncpy(d.fileName, name, sizeof d.fileName - 1);
    return d;
  }
  // k1 must supply 3 bytes and k2 2 bytes; the other five bytes are fill. For example rec("AAA",
  // "11", '1') gives the bytes "AAA11" then five '1' bytes.
  static std::vector<unsigned char> rec(const char* k1, const char* k2, char fill) {
    std::vector<unsigned char> r(10, static_cast<unsigned char>(fill));
    std::memcpy(r.data(), k1, 3);
    std::memcpy(r.data() + 3, k2, 2);
    return r;
  }
};

// Keys may overlap and each span nearly the whole record, so an index entry can be
// twice a record long: add, update, find and delete handle such entries.
TEST_F(RecFile, IndexEntriesLongerThanARecord) {
  struct Case {
    int recLen, key1Off, key1Len, key2Off, key2Len;
  };
  // First case: key 1 covers bytes 1 to EX_FILE_MAX_REC-1 and key 2 bytes 2 to EX_FILE_MAX_REC-1,
  // so an entry is 2 + (MAX-1) + (MAX-2) = 2*MAX-1 bytes. Second case: 800-byte records with two
  // 700-byte keys give 1402-byte entries.
  const Case kCases[] = {{EX_FILE_MAX_REC, 1, EX_FILE_MAX_REC - 1, 2, EX_FILE_MAX_REC - 2}, {800, 1, 700, 100, 700}};
  for (const Case& c : kCases) {
    ExFileDesc d{};
    d.recLen = c.recLen;
    d.key1Off = c.key1Off;
    d.key1Len = c.key1Len;
    d.key2Off = c.key2Off;
    d.key2Len = c.key2Len;
    d.indexFlag = 1;
    std::strncpy(d.fileName, "xxxx\\F_wide.dat", sizeof d.fileName - 1);
    ASSERT_EQ(Ex_File_CreatFile(&d), 0) << c.recLen;
    std::vector<unsigned char> a(c.recLen), b(c.recLen);
    // The two byte patterns differ from the very first byte (0 against 1), so both keys of a and b
    // differ and each find or delete matches only one record.
    for (int i = 0; i < c.recLen; i++) {
      a[i] = static_cast<unsigned char>(i * 7);
      b[i] = static_cast<unsigned char>(i * 11 + 1);
    }
    ASSERT_EQ(Ex_File_AddRecByName("xxxx\\F_wide.dat", a.data()), 0) << c.recLen;
    ASSERT_EQ(Ex_File_AddRecByName("xxxx\\F_wide.dat", b.data()), 0) << c.recLen;
    // Entry size is a 2-byte record number plus both keys, the same layout the byte-exact test
    // checks.
    const int entry = 2 + c.key1Len + c.key2Len;
    EXPECT_EQ(slurp("xxxx/F_wide.idx").size(), static_cast<size_t>(2 * entry)) << c.recLen;
    // Rewriting record 1 with its own content must keep the index at two entries, and the find
    // that follows must still land on record 2.
    ASSERT_EQ(Ex_File_UpdateRecByName("xxxx\\F_wide.dat", 1, a.data()), 0) << c.recLen;
    std::vector<unsigned char> out(c.recLen);
    int recNo = 0;
    ASSERT_EQ(Ex_File_FindRec("xxxx\\F_wide.dat", b.data() + c.key1Off - 1, b.data() + c.key2Off - 1, 1, out.data(),
                              &recNo),
              0)
        << c.recLen;
    EXPECT_EQ(recNo, 2);
    EXPECT_EQ(out, b);
    // Only key 1 of a is given, key 2 is left null, so only record 1 matches. b then moves up to
    // record 1, and the index shrinks to one entry.
    ASSERT_EQ(Ex_File_DelRecByName("xxxx\\F_wide.dat", a.data() + c.key1Off - 1, nullptr), 0) << c.recLen;
    int n = 0;
    ASSERT_EQ(Ex_File_GetRecSum("xxxx\\F_wide.dat", &n), 0);
    EXPECT_EQ(n, 1) << c.recLen;
    ASSERT_EQ(Ex_File_ReadRecByName("xxxx\\F_wide.dat", 1, out.data()), 0);
    EXPECT_EQ(out, b) << c.recLen;
    EXPECT_EQ(slurp("xxxx/F_wide.idx").size(), static_cast<size_t>(entry)) << c.recLen;
  }
}

TEST_F(RecFile, HeaderAndIndexAreByteExact) {
  ExFileDesc d = desc("xxxx\\F_tmaid.dat");
  ASSERT_EQ(Ex_File_CreatFile(&d), 0);
  auto data = slurp("xxxx/F_tmaid.dat");
  // Header bytes, traced: five big-endian 16-bit values (record length 10, key 1 offset 1 and
  // length 3, key 2 offset 4 and length 2), the name from byte 10, and the index flag in the last
  // byte, 266.
  ASSERT_EQ(data.size(), 267u);
  std::vector<unsigned char> want(267, 0);
  const unsigned char ints[10] = {0, 10, 0, 1, 0, 3, 0, 4, 0, 2};
  std::memcpy(want.data(), ints, 10);
  std::memcpy(want.data() + 10, "xxxx\\F_tmaid.dat", 16);
  want[266] = 1;
  EXPECT_EQ(tohex(data), tohex(want));
  // An indexed file starts with an index file that exists but is empty.
  EXPECT_EQ(slurp("xxxx/F_tmaid.idx").size(), 0u);

  auto r1 = rec("AAA", "x1", 'a'), r2 = rec("BBB", "y2", 'b');
  ASSERT_EQ(Ex_File_AddRecByName("xxxx\\F_tmaid.dat", r1.data()), 0);
  // Each add appends exactly one record after the header: 267 + 10 = 277.
  EXPECT_EQ(slurp("xxxx/F_tmaid.dat").size(), 277u);
  ASSERT_EQ(Ex_File_AddRecByName("xxxx\\F_tmaid.dat", r2.data()), 0);
  data = slurp("xxxx/F_tmaid.dat");
  EXPECT_EQ(tohex(data.data() + 267, 20), tohex(r1) + tohex(r2));
  // entries: record number big-endian, key 1, key 2
  EXPECT_EQ(tohex(slurp("xxxx/F_tmaid.idx")), "0001" + tohex((const unsigned char*)"AAAx1", 5) + "0002" +
                                                   tohex((const unsigned char*)"BBBy2", 5));
  int n = 0;
  ASSERT_EQ(Ex_File_GetRecSum("xxxx\\F_tmaid.dat", &n), 0);
  EXPECT_EQ(n, 2);
}

// The fourth argument of Ex_File_FindRec picks the n-th match in record order, and a null key is
// not compared.
TEST_F(RecFile, FindUpdateAndReadBack) {
  ExFileDesc d = desc("data\\aid.dat");
  ASSERT_EQ(Ex_File_CreatFile(&d), 0);
  for (auto r : {rec("AAA", "11", '1'), rec("BBB", "22", '2'), rec("AAA", "33", '3')})
    ASSERT_EQ(Ex_File_AddRecByName("data\\aid.dat", r.data()), 0);
  unsigned char out[10];
  int no = 0;
  ASSERT_EQ(Ex_File_FindRec("data\\aid.dat", "AAA", nullptr, 1, out, &no), 0);
  EXPECT_EQ(no, 1);
  // Records 1 and 3 both hold key AAA, so the second match is record 3.
  ASSERT_EQ(Ex_File_FindRec("data\\aid.dat", "AAA", nullptr, 2, out, &no), 0);
  EXPECT_EQ(no, 3);
  ASSERT_EQ(Ex_File_FindRec("data\\aid.dat", nullptr, "22", 1, out, &no), 0);
  EXPECT_EQ(no, 2);
  ASSERT_EQ(Ex_File_FindRec("data\\aid.dat", "AAA", "33", 1, out, &no), 0);
  EXPECT_EQ(no, 3);
  // No record holds both AAA and 22: the call fails and sets -2017.
  EXPECT_EQ(Ex_File_FindRec("data\\aid.dat", "AAA", "22", 1, out, &no), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2017);
  // A search with neither key fails.
  EXPECT_EQ(Ex_File_FindRec("data\\aid.dat", nullptr, nullptr, 1, out, &no), -1);

  auto upd = rec("CCC", "44", 'u');
  ASSERT_EQ(Ex_File_UpdateRecByName("data\\aid.dat", 2, upd.data()), 0);
  ASSERT_EQ(Ex_File_FindRec("data\\aid.dat", "CCC", nullptr, 1, out, &no), 0);
  EXPECT_EQ(no, 2);
  EXPECT_EQ(std::memcmp(out, upd.data(), 10), 0);
  // An update also rewrites the record's index entry, so the old key BBB no longer finds anything.
  EXPECT_EQ(Ex_File_FindRec("data\\aid.dat", "BBB", nullptr, 1, out, &no), -1);
  // Record numbers run from 1 to the record count. With 3 records, both 0 and 4 fail with -2016.
  EXPECT_EQ(Ex_File_ReadRecByName("data\\aid.dat", 0, out), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2016);
  EXPECT_EQ(Ex_File_ReadRecByName("data\\aid.dat", 4, out), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2016);
}

TEST_F(RecFile, DeleteCompactsDataAndIndex) {
  ExFileDesc d = desc("xxxx\\del.dat");
  ASSERT_EQ(Ex_File_CreatFile(&d), 0);
  EXPECT_EQ(Ex_File_DelRecByName("xxxx\\del.dat", "AAA", nullptr), 0);  // empty file
  auto a1 = rec("AAA", "11", '1'), b = rec("BBB", "22", '2'), a2 = rec("AAA", "33", '3'), c = rec("CCC", "44", '4');
  for (auto* r : {&a1, &b, &a2, &c}) ASSERT_EQ(Ex_File_AddRecByName("xxxx\\del.dat", r->data()), 0);

  // Two matches, neither the last record: both go and the call succeeds.
  EXPECT_EQ(Ex_File_DelRecByName("xxxx\\del.dat", "AAA", nullptr), 0);
  auto data = slurp("xxxx/del.dat");
  // Once records 1 and 3 are removed, b and c close the gap and the index is renumbered from 1.
  EXPECT_EQ(tohex(data.data() + 267, data.size() - 267), tohex(b) + tohex(c));
  EXPECT_EQ(tohex(slurp("xxxx/del.idx")), "0001" + tohex((const unsigned char*)"BBB22", 5) + "0002" +
                                              tohex((const unsigned char*)"CCC44", 5));
  // Nothing left to match.
  EXPECT_EQ(Ex_File_DelRecByName("xxxx\\del.dat", "AAA", nullptr), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2020);
  // The last record.
  EXPECT_EQ(Ex_File_DelRecByName("xxxx\\del.dat", nullptr, "44"), 0);
  int n = -1;
  ASSERT_EQ(Ex_File_GetRecSum("xxxx\\del.dat", &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(slurp("xxxx/del.idx").size(), 7u);
}

// If the index entry cannot be written, the add fails with -2021 and the data file keeps only its
// 267-byte header, so no record is left without its entry.
TEST_F(RecFile, FailedAppendLeavesNoIndexEntryOrRecord) {
  ExFileDesc d = desc("xxxx\\bad.dat");
  ASSERT_EQ(Ex_File_CreatFile(&d), 0);
  // The index cannot be written: a folder stands in its place.
  ASSERT_EQ(std::remove(host("xxxx/bad.idx").c_str()), 0);
  ASSERT_EQ(mkdir(host("xxxx/bad.idx").c_str(), 0700), 0);
  auto r = rec("AAA", "11", '1');
  EXPECT_EQ(Ex_File_AddRecByName("xxxx\\bad.dat", r.data()), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2021);
  EXPECT_EQ(slurp("xxxx/bad.dat").size(), 267u);
}

TEST_F(RecFile, ErrorCodes) {
  struct Row {
    const char* what;
    int recLen, k1o, k1l, k2o, k2l, flag;
    const char* name;
    int code;
  };
  std::string longName(256, 'n');  // fills the field with no terminator
  const Row rows[] = {
      {"empty name", 10, 1, 3, 4, 2, 1, "", -2000},
      {"unterminated name", 10, 1, 3, 4, 2, 0, longName.c_str(), -2000},
      {"record above 1024", 1025, 1, 3, 4, 2, 0, "xxxx\\a.dat", -2001},
      {"record length 0", 0, 1, 3, 4, 2, 0, "xxxx\\a.dat", -2001},
      {"key 2 past the record", 10, 1, 3, 8, 3, 1, "xxxx\\a.dat", -2004},
      {"zero key length", 10, 1, 0, 4, 2, 1, "xxxx\\a.dat", -2004},
  };
  for (const auto& r : rows) {
    ExFileDesc d{};
    d.recLen = r.recLen;
    d.key1Off = r.k1o;
    d.key1Len = r.k1l;
    d.key2Off = r.k2o;
    d.key2Len = r.k2l;
    d.indexFlag = static_cast<unsigned char>(r.flag);
    // The copy takes the terminating zero when the name fits, and only the field's size in bytes
    // when it does not.
    std::memcpy(d.fileName, r.name, std::min(sizeof d.fileName, std::strlen(r.name) + 1));
    EXPECT_EQ(Ex_File_CreatFile(&d), -1) << r.what;
    EXPECT_EQ(Ex_Get_Public_ErrCode(), r.code) << r.what;
  }
  // Codes for the parameter and count calls: reading parameters of a missing file gives -2007, the
  // save at offset 1000 with 25 bytes is refused with -2003, and counting a missing file gives
  // -2013.
  unsigned char buf[64];
  EXPECT_EQ(Ex_File_GetParam("xxxx\\none.dat", buf, 0, 4), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2007);
  EXPECT_EQ(Ex_File_SaveParam("xxxx\\p.dat", buf, 1000, 25), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2003);
  EXPECT_EQ(Ex_File_GetRecSum("xxxx\\none.dat", nullptr), -1);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2013);
  // Ex_Set_PublibErrCode returns the code it stores, and Ex_Get_Public_ErrCode then reports that
  // code.
  EXPECT_EQ(Ex_Set_PublibErrCode(-2099), -2099);
  EXPECT_EQ(Ex_Get_Public_ErrCode(), -2099);

  // Parameters round-trip; the head form counts from the first record.
  ASSERT_EQ(Ex_File_SaveParam("xxxx\\p.dat", "hello", 300, 5), 0);
  ASSERT_EQ(Ex_File_GetParam("xxxx\\p.dat", buf, 300, 5), 0);
  EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
  // Worked number: the head form at 33 reads the same bytes as the plain form at 300, since 267
  // header bytes plus 33 is 300.
  ASSERT_EQ(Ex_FileHead_GetParam("xxxx\\p.dat", buf, 33, 5), 0);
  EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
}

// A name with a ".." part is no file of the terminal: every call that takes a
// name refuses it as a bad name (-2000) and touches no file, neither the
// record file and index it would reach beside the root nor anything inside.
TEST_F(RecFile, NameClimbingOutOfTheRootIsABadName) {
  namespace fs = std::filesystem;
  // The planted files go one level above the root, where the "../" names lead. Naming them after
  // the root keeps them apart from anything else there.
  const fs::path outside = fs::path(root_).parent_path();
  const std::string base = fs::path(root_).filename().string() + "-escape";
  // A real record file (one record, indexed) where the names lead, made in
  // the root and moved out: a call that reached it would change it.
  ExFileDesc made = desc("planted.dat");
  ASSERT_EQ(Ex_File_CreatFile(&made), 0);
  auto planted = rec("AAA", "11", 'p');
  ASSERT_EQ(Ex_File_AddRecByName("planted.dat", planted.data()), 0);
  const fs::path outDat = outside / (base + ".dat"), outIdx = outside / (base + ".idx");
  fs::rename(host("planted.dat"), outDat);
  fs::rename(host("planted.idx"), outIdx);
  const auto datBefore = slurp("../" + base + ".dat"), idxBefore = slurp("../" + base + ".idx");
  // One 10-byte record after the header shows the planted file holds data that a write would
  // change.
  ASSERT_EQ(datBefore.size(), static_cast<size_t>(EX_FILE_HEADER_SIZE + 10));

  // The names climb with either separator, directly or through a subfolder. The last one ends in
  // ".." and stays inside the root, yet is refused as well.
  const std::string names[] = {
      "../" + base + ".dat",
      "..\\" + base + ".dat",
      "xxxx\\..\\..\\" + base + ".dat",
      "xxxx/../../" + base + ".dat",
      "xxxx\\sub\\..",
  };
  const auto r = rec("BBB", "22", 'q');
  unsigned char out[64];
  int count = 0;
  // Captureless lambdas convert to this common function pointer, so every call can be run against
  // every name in one loop.
  const struct {
    const char* call;
    int (*run)(const char* name, const unsigned char* r, unsigned char* out, int* n);
  } calls[] = {
      {"Ex_File_CreatFile",
       [](const char* name, const unsigned char*, unsigned char*, int*) {
         ExFileDesc d = desc(name);
         return Ex_File_CreatFile(&d);
       }},
      {"Ex_File_DelFile", [](const char* name, const unsigned char*, unsigned char*, int*) { return Ex_File_DelFile(name); }},
      {"Ex_File_GetRecSum",
       [](const char* name, const unsigned char*, unsigned char*, int* n) { return Ex_File_GetRecSum(name, n); }},
      {"Ex_File_AddRecByName",
       [](const char* name, const unsigned char* r, unsigned char*, int*) { return Ex_File_AddRecByName(name, r); }},
      {"Ex_File_UpdateRecByName",
       [](const char* name, const unsigned char* r, unsigned char*, int*) { return Ex_File_UpdateRecByName(name, 1, r); }},
      {"Ex_File_ReadRecByName",
       [](const char* name, const unsigned char*, unsigned char* o, int*) { return Ex_File_ReadRecByName(name, 1, o); }},
      {"Ex_File_FindRec",
       [](const char* name, const unsigned char*, unsigned char* o, int* n) {
         return Ex_File_FindRec(name, "AAA", nullptr, 1, o, n);
       }},
      {"Ex_File_DelRecByName",
       [](const char* name, const unsigned char*, unsigned char*, int*) { return Ex_File_DelRecByName(name, "AAA", nullptr); }},
      {"Ex_File_GetParam",
       [](const char* name, const unsigned char*, unsigned char* o, int*) { return Ex_File_GetParam(name, o, 0, 8); }},
      {"Ex_FileHead_GetParam",
       [](const char* name, const unsigned char*, unsigned char* o, int*) { return Ex_FileHead_GetParam(name, o, 0, 8); }},
      {"Ex_File_SaveParam",
       [](const char* name, const unsigned char* r, unsigned char*, int*) { return Ex_File_SaveParam(name, r, 0, 10); }},
  };
  for (const std::string& name : names) {
    for (const auto& c : calls) {
      // Clearing the code first makes sure a -2000 seen afterwards was set by this call.
      Ex_Set_PublibErrCode(0);
      // The 0xEE fill shows whether a refused call wrote anything to its output buffer.
      std::memset(out, 0xEE, sizeof out);
      EXPECT_EQ(c.run(name.c_str(), r.data(), out, &count), -1) << c.call << " " << name;
      EXPECT_EQ(Ex_Get_Public_ErrCode(), -2000) << c.call << " " << name;
      EXPECT_EQ(out[0], 0xEE) << c.call << " " << name;
    }
  }
  // The planted files are as they were and nothing else appeared beside them
  // (no temporary file) or in the root.
  EXPECT_EQ(slurp("../" + base + ".dat"), datBefore);
  EXPECT_EQ(slurp("../" + base + ".idx"), idxBefore);
  // Every entry beside the root that starts with base is gathered; only the two planted files may
  // be there.
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(outside))
    if (e.path().filename().string().rfind(base, 0) == 0) beside.push_back(e.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{base + ".dat", base + ".idx"}));
  EXPECT_TRUE(fs::is_empty(root_)) << "the root holds files";
  fs::remove(outDat);
  fs::remove(outIdx);

  // Two dots inside a part are an ordinary name.
  for (const char* ok : {"xxxx\\a..b.dat", "..x.dat", "xxxx\\...\\c.dat"}) {
    ExFileDesc d = desc(ok);
    EXPECT_EQ(Ex_File_CreatFile(&d), 0) << ok;
    EXPECT_EQ(Ex_File_AddRecByName(ok, planted.data()), 0) << ok;
    EXPECT_EQ(Ex_File_GetRecSum(ok, &count), 0) << ok;
    EXPECT_EQ(count, 1) << ok;
  }
}

TEST_F(RecFile, IndexNameAndUnindexedFiles) {
  // A name without a four-character extension loses its last four characters.
  ExFileDesc d = desc("xxxx\\paramfile");
  ASSERT_EQ(Ex_File_CreatFile(&d), 0);
  // From "paramfile" the last four characters are dropped, which gives the index name "param.idx".
  EXPECT_EQ(access(host("xxxx/param.idx").c_str(), F_OK), 0);

  ExFileDesc p = desc("xxxx\\plain.dat", 0);
  ASSERT_EQ(Ex_File_CreatFile(&p), 0);
  auto r = rec("AAA", "11", '1');
  ASSERT_EQ(Ex_File_AddRecByName("xxxx\\plain.dat", r.data()), 0);
  // With index flag 0, adding a record creates no index file.
  EXPECT_NE(access(host("xxxx/plain.idx").c_str(), F_OK), 0);
  int h = qd_fopen("xxxx\\plain.dat", 2);
  ASSERT_GE(h, 0);
  auto u = rec("ZZZ", "99", 'z');
  // Update and read by handle work on an unindexed file; the read also takes the file's name.
  EXPECT_EQ(Ex_File_UpdateRecByHandle(h, 1, u.data()), 0);
  unsigned char out[10];
  EXPECT_EQ(Ex_File_ReadRecByHandle(h, 1, out, "xxxx\\plain.dat"), 0);
  EXPECT_EQ(std::memcmp(out, u.data(), 10), 0);
  qd_fclose(h);
  // The handle form cannot reach an index.
  int hi = qd_fopen("xxxx\\paramfile", 2);
  // "paramfile" is indexed, so updating it through a handle fails.
  EXPECT_EQ(Ex_File_UpdateRecByHandle(hi, 1, u.data()), -1);
  qd_fclose(hi);
  // Deleting the data file also removes its index.
  EXPECT_EQ(Ex_File_DelFile("xxxx\\paramfile"), 0);
  EXPECT_NE(access(host("xxxx/param.idx").c_str(), F_OK), 0);
  EXPECT_EQ(Ex_File_DelFile("xxxx\\paramfile"), 0);  // missing: success
}

}  // namespace
