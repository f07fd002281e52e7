// String hashes against the textbook definitions and the hash table keeping
// its entries through deletes and growth.
#include <cstring>
#include <string>

#include "tamrix.h"
#include <gtest/gtest.h>

namespace {

unsigned by_level(const char* key, int) { return BKDRHash(key); }
// Every key collides: worst case for probe chains.
unsigned constant(const char*, int) { return 5; }

TEST(TamrixHash, StringHashes) {
  // Reference values computed with the usual definitions (32-bit unsigned).
  auto ref = [](const char* s, unsigned start, unsigned mul) {
    unsigned h = start;
    for (; *s; s++) h = h * mul + static_cast<unsigned char>(*s);
    return h & 0x7FFFFFFF;
  };
  EXPECT_EQ(BKDRHash("hello world"), ref("hello world", 0, 131));
  EXPECT_EQ(SDBMHash("hello world"), ref("hello world", 0, 65599));
  EXPECT_EQ(DJBHash("hello world"), ref("hello world", 5381, 33));
  EXPECT_EQ(DJBHash(""), 5381u);
  EXPECT_EQ(JSHash(""), 1315423911u & 0x7FFFFFFF);
  EXPECT_EQ(ELFHash("abc"), (((('a' << 4) + 'b') << 4) + 'c') & 0x7FFFFFFFu);
  EXPECT_EQ(PJWHash("abc"), ELFHash("abc"));  // no top bits reached yet
  EXPECT_NE(RSHash("abc"), RSHash("abd"));
  EXPECT_NE(APHash("abc"), APHash("acb"));
}

TEST(TamrixHash, EntriesSurviveDeletesAndGrowth) {
  for (HashFunction fn : {by_level, constant}) {
    HashTable t{};
    ASSERT_EQ(InitHashTable(&t, fn, 0), 0);
    const int kKeys = 120;
    auto key = [](int i) {
      std::string k(3, 0);
      k[0] = static_cast<char>('A' + i / 26);
      k[1] = static_cast<char>('a' + i % 26);
      k[2] = '#';
      return k;
    };
    for (int i = 0; i < kKeys; i++)
      ASSERT_EQ(InsertHash(&t, (const unsigned char*)key(i).data(), static_cast<uint32_t>(i), '0', 3), 0) << i;
    EXPECT_EQ(t.count, kKeys);
    if (fn == constant) {
      EXPECT_GT(t.level, 0);  // grew on long probes
    }
    // value2 0 entries survive the rebuild too
    ASSERT_EQ(RecreateHashTable(&t), 0);
    // Delete every third key; all others stay reachable.
    for (int i = 0; i < kKeys; i += 3) EXPECT_EQ(DeleteHash(&t, (const unsigned char*)key(i).c_str()), 0);
    for (int i = 0; i < kKeys; i++) {
      int idx = -1;
      int found = FindHash(t.entries, 0, t.level, fn, (const unsigned char*)key(i).c_str(), &idx);
      if (i % 3 == 0) {
        EXPECT_EQ(found, -1) << i;
      } else {
        ASSERT_EQ(found, 0) << i;
        EXPECT_EQ(t.entries[idx].value1, i);
      }
    }
    EXPECT_EQ(t.count, kKeys - 40);
    // Overwrite only in mode '1'; the count does not rise.
    EXPECT_EQ(InsertHash(&t, (const unsigned char*)key(1).data(), 0x00070001, '0', 3), -1);
    EXPECT_EQ(InsertHash(&t, (const unsigned char*)key(1).data(), 0x00070001, '1', 3), 0);
    EXPECT_EQ(t.count, kKeys - 40);
    EXPECT_EQ(InsertHash(&t, (const unsigned char*)"x", 1, '1', 0), -1);
    DestroyHashTable(&t);
    EXPECT_EQ(t.entries, nullptr);
  }
  HashTable bad{};
  EXPECT_EQ(InitHashTable(&bad, by_level, 4), -1);
}

}  // namespace
