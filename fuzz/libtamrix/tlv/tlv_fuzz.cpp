// BER-TLV parser of libtamrix on arbitrary bytes: counting, unpacking, flat
// and template searches and offsets must stay inside the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tamrix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 65536 bytes are skipped, which keeps the length well inside an int.
  if (size > 1 << 16) return 0;
  // Copy into an exact heap buffer so any over-read is caught.
  std::vector<unsigned char> buf(data, data + size);
  const unsigned char* p = buf.data();
  int len = static_cast<int>(size);
  int n = 0;
  // Both counters write into the same n; only the count each unpacker writes just below is used
  // afterwards.
  Ex_TLV_Count(p, len, &n);
  Ex_TLV_Count_EX(p, len, &n);
  for (auto unpack : {Ex_TLV_Unpack_Data, Ex_TLV_Unpack_Data_EX}) {
    TlvItem* items = nullptr;
    if (unpack(&items, p, len, &n) == 0 && items) {
      unsigned char out[64];
      int vlen = 0, idx = 0;
      volatile unsigned char sink = 0;
      // XOR-ing the last byte of every value into a volatile sink makes each value span actually
      // read, so an item whose value runs past the heap copy trips the sanitizer.
      for (int i = 0; i < n; i++)
        if (items[i].valueLen > 0) sink = sink ^ items[i].value[items[i].valueLen - 1];
      Ex_TLV_GetDataFromTlv(items, n, reinterpret_cast<const unsigned char*>("\x9F\x02"), out, sizeof out, &vlen, &idx);
      std::free(items);
    }
  }
  unsigned char out[256];
  int vlen = 0, off = 0, objLen = 0;
  // Tags of one, two and three bytes exercise the multi-byte tag reading.
  static const unsigned char* const kTags[] = {reinterpret_cast<const unsigned char*>("\x5A"),
                                               reinterpret_cast<const unsigned char*>("\x9F\x1F"),
                                               reinterpret_cast<const unsigned char*>("\xDF\x81\x01")};
  // The template path 70, 77, A5 ends in a zero byte.
  static const unsigned char kPath[] = {0x70, 0x77, 0xA5, 0};
  for (const unsigned char* tag : kTags) {
    Ex_TLV_GetDataByTag(tag, p, len, out, sizeof out, &vlen);
    Ex_TLV_GetDataByTagandTmplt(tag, kPath, p, len, out, sizeof out, &vlen);
    Ex_TLV_GetTagOff(tag, p, len, &off, &objLen);
    const unsigned char* vp = nullptr;
    TLV_GetData(tag, p, len, &vp, &vlen);
  }
  // The one-object parser and the run walker agree on the first object.
  TlvItem it;
  const int pr = TLV_Parser(&it, p, len);
  // Inputs that start with 0x00 or 0xFF, bytes BER-TLV allows as padding, are left out of the
  // agreement check.
  if (len > 0 && p[0] != 0x00 && p[0] != 0xFF) {
    if (pr != 0 && Ex_TLV_Count(p, len, &n) == 0) std::abort();
    if (pr == 0 && it.valueLen > 0) {
      TlvItem* one = nullptr;
      // Tag and length bytes plus the value: for 5A 02 12 34, value is p + 2 and valueLen 2, so
      // objLen is 4.
      const int objLen = static_cast<int>(it.value - p) + it.valueLen;
      // Unpacking exactly that slice must give one item whose value points at the same byte of the
      // same buffer.
      if (Ex_TLV_Unpack_Data(&one, p, objLen, &n) != 0 || n != 1 || one[0].tagLen != it.tagLen ||
          one[0].valueLen != it.valueLen || one[0].value != it.value)
        std::abort();
      std::free(one);
    }
  }
  return 0;
}
