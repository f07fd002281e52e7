// BER-TLV codec: parsing never reads a byte beyond the input it was given.
#include <cstdlib>
#include <cstring>

#include "tamrix.h"

namespace {

int fail(int code) {
  Ex_Set_PublibErrCode(code);
  return -1;
}

// Malformed input is the rare case: the hint keeps the parser's usual path
// straight.
inline bool malformed(bool b) { return __builtin_expect(b, 0); }

// The length and value of the object at p whose tag is tagLen bytes long:
// the length is one byte up to 0x80, or 0x81..0x83 and that many bytes
// big-endian. Gives the whole object's length, or -1 when any part runs past
// left bytes or the length form is not one of these.
inline int parse_length(TlvItem* item, const unsigned char* p, unsigned left, unsigned tagLen) {
  // The length byte must exist after the tag.
  if (malformed(tagLen >= left)) return -1;
  unsigned pos = tagLen + 1;
  unsigned vlen = p[tagLen];
  if (vlen > 0x80) {
    unsigned n = vlen - 0x80;
    // Values here are unsigned and pos never exceeds left, so left - pos cannot wrap. Example: "5A
    // 81 90" gives n=1, vlen=0x90, pos=3 and an object of 0x93 bytes.
    if (malformed(n > 3 || n > left - pos)) return -1;
    vlen = p[pos];
    if (n > 1) vlen = vlen << 8 | p[pos + 1];
    if (n > 2) vlen = vlen << 8 | p[pos + 2];
    pos += n;
  }
  if (malformed(vlen > left - pos)) return -1;
  item->tagLen = static_cast<int32_t>(tagLen);
  item->tag = p;
  item->valueLen = static_cast<int32_t>(vlen);
  if (vlen == 0) {  // an empty value has no pointer
    item->value = nullptr;
    return static_cast<int>(pos);
  }
  item->value = p + pos;
  return static_cast<int>(pos + vlen);
}

// Parses the object at p within remaining bytes. Its tag is one byte unless
// the low five bits of the first are all set; then the second byte and one
// more for every byte with bit 7 set. Gives the whole object's length, or -1
// when it is malformed or any part runs past the end.
int parse(TlvItem* item, const unsigned char* p, int remaining) {
  // Two bytes are the least a tag and a length can take.
  if (malformed(remaining < 2)) return -1;
  const unsigned left = static_cast<unsigned>(remaining);
  if ((p[0] & 0x1F) != 0x1F) return parse_length(item, p, left, 1);
  if (!(p[1] & 0x80)) return parse_length(item, p, left, 2);
  unsigned t = 2;
  // Each byte is bounded before it is read. "DF 81 01" ends with t=3, so the tag is three bytes
  // long.
  do {
    if (malformed(t >= left)) return -1;
  } while (p[t++] & 0x80);
  return parse_length(item, p, left, t);
}

bool tag_equals(const TlvItem& it, const unsigned char* tag) {
  // A tag argument is a zero-terminated byte string of at most 4 bytes, so tag bytes after a zero
  // byte are never compared.
  size_t n = strnlen(reinterpret_cast<const char*>(tag), 4);
  return static_cast<size_t>(it.tagLen) == n && std::memcmp(it.tag, tag, n) == 0;
}

// 0x00 is always skipped as filler. 0xFF is skipped too unless onlyZero is set, as in the _EX
// calls.
bool filler(unsigned char b, bool onlyZero) { return b == 0x00 || (!onlyZero && b == 0xFF); }

// Walks the top-level objects of a run. visit(item, offset-without-filler)
// returns true to stop. Result: 1 stopped, 0 end reached, -1 malformed.
template <typename F>
int walk(const unsigned char* buf, int len, bool onlyZero, F visit) {
  // off counts only object bytes. When filler precedes an object, the offset passed to visit is
  // smaller than its position in buf.
  int pos = 0, off = 0;
  while (pos < len) {
    if (filler(buf[pos], onlyZero)) {
      pos++;
      continue;
    }
    TlvItem it;
    const int objLen = parse(&it, buf + pos, len - pos);
    // One malformed object fails the whole walk, even after earlier objects were visited.
    if (objLen < 0) return -1;
    if (visit(it, off, objLen)) return 1;
    pos += objLen;
    off += objLen;
  }
  return 0;
}

int count_run(const unsigned char* buf, int len, int* count, bool onlyZero) {
  if (!buf || len < 0) return fail(-2101);
  int n = 0;
  if (walk(buf, len, onlyZero, [&](const TlvItem&, int, int) {
        n++;
        return false;
      }) < 0)
    return fail(-2101);
  if (count) *count = n;
  return 0;
}

// Counts first, then allocates exactly n items and walks again. The second walk stops once the
// array is full. Items point into buf, which must outlive them, and the caller releases *items
// with free. With no objects, *items stays null.
int unpack(TlvItem** items, const unsigned char* buf, int len, int* count, bool onlyZero) {
  if (!items) return fail(-2102);
  *items = nullptr;
  int n = 0;
  if (count_run(buf, len, &n, onlyZero) != 0) return fail(-2100);
  if (count) *count = n;
  if (n == 0) return 0;
  TlvItem* arr = static_cast<TlvItem*>(std::calloc(static_cast<size_t>(n), sizeof(TlvItem)));
  if (!arr) return -1;
  int i = 0;
  if (walk(buf, len, onlyZero, [&](const TlvItem& it, int, int) {
        arr[i++] = it;
        return i >= n;
      }) < 0) {
    std::free(arr);
    return fail(-2101);
  }
  *items = arr;
  return 0;
}

// Finds the first top-level object with the tag. 1 found, 0 not, -1 malformed.
int find(const unsigned char* tag, const unsigned char* buf, int len, TlvItem* out, int* off = nullptr,
         int* objLen = nullptr) {
  // A null tag or buffer reports "not found".
  if (!tag || !buf) return 0;
  return walk(buf, len, false, [&](const TlvItem& it, int o, int l) {
    if (!tag_equals(it, tag)) return false;
    *out = it;
    if (off) *off = o;
    if (objLen) *objLen = l;
    return true;
  });
}

int copy_value(const TlvItem& it, unsigned char* out, int cap, int* lenOut) {
  // An empty value copies nothing and accepts a null out.
  if (it.valueLen > cap || (it.valueLen && !out)) return fail(-2108);
  if (it.valueLen) std::memcpy(out, it.value, static_cast<size_t>(it.valueLen));
  if (lenOut) *lenOut = it.valueLen;
  return 0;
}

}  // namespace

extern "C" {

// Only sizes the tag and does no bounds checks. A multi-byte tag takes 2 bytes plus one for each
// continuation byte, capped at 4, and the loop may read up to p[3].
TlvItem* Ex_TLV_Parse_Tag(TlvItem* item, const unsigned char* p) {
  if (!item || !p) return item;
  item->tag = p;
  int n = 1;
  if ((p[0] & 0x1F) == 0x1F) {
    n = 2;
    for (int i = 1; (p[i] & 0x80) && n < 4; i++) n++;
  }
  item->tagLen = n;
  return item;
}

int TLV_Parser(TlvItem* item, const unsigned char* p, int remaining) {
  // Returns 0 and fills item when the object at p fits within remaining bytes.
  return !malformed(!item || !p) && parse(item, p, remaining) >= 0 ? 0 : -1;
}

int Ex_TLV_Count(const unsigned char* buf, int len, int* count) { return count_run(buf, len, count, false); }
int Ex_TLV_Count_EX(const unsigned char* buf, int len, int* count) { return count_run(buf, len, count, true); }

int Ex_TLV_Unpack_Data(TlvItem** items, const unsigned char* buf, int len, int* count) {
  return unpack(items, buf, len, count, false);
}

int Ex_TLV_Unpack_Data_EX(TlvItem** items, const unsigned char* buf, int len, int* count) {
  return unpack(items, buf, len, count, true);
}

// Gives a pointer into buf rather than a copy, and that pointer is null for an empty value.
int TLV_GetData(const unsigned char* tag, const unsigned char* buf, int len, const unsigned char** valuePtrOut,
                int* valueLenOut) {
  TlvItem it;
  if (find(tag, buf, len, &it) != 1) return -1;
  if (valuePtrOut) *valuePtrOut = it.value;
  if (valueLenOut) *valueLenOut = it.valueLen;
  return 0;
}

int Ex_TLV_GetDataByTag(const unsigned char* tag, const unsigned char* buf, int len, unsigned char* valueOut,
                        int valueCap, int* valueLenOut) {
  if (len < 1) return fail(-2104);
  TlvItem it;
  // A malformed run and an absent tag both give -2103 here.
  if (find(tag, buf, len, &it) != 1) return fail(-2103);
  return copy_value(it, valueOut, valueCap, valueLenOut);
}

int qd_TLV_GetDataByTag(const unsigned char* tag, const unsigned char* buf, int len, unsigned char* valueOut,
                        int valueCap, int* valueLenOut) {
  return Ex_TLV_GetDataByTag(tag, buf, len, valueOut, valueCap, valueLenOut);
}

int Ex_TLV_GetDataByTagandTmplt(const unsigned char* tag, const unsigned char* templatePath,
                                const unsigned char* buf, int len, unsigned char* valueOut, int valueCap,
                                int* valueLenOut) {
  const unsigned char* cur = buf;
  int curLen = len;
  // Each template byte names a one-byte tag. The search descends into that object's value, so
  // {0x70, 0} finds the tag inside the first tag-70 object.
  for (const unsigned char* t = templatePath; t && *t; t++) {
    // An empty value at any level stops the descent with -2104.
    if (curLen < 1) return fail(-2104);
    const unsigned char one[2] = {*t, 0};
    TlvItem it;
    if (find(one, cur, curLen, &it) != 1) return fail(-2105);
    cur = it.value;
    curLen = it.valueLen;
  }
  return Ex_TLV_GetDataByTag(tag, cur, curLen, valueOut, valueCap, valueLenOut);
}

int Ex_TLV_GetTagOff(const unsigned char* tag, const unsigned char* buf, int len, int* offOut, int* objLenOut) {
  if (!buf || len < 1) return fail(-2104);
  TlvItem it;
  int off = 0, objLen = 0;
  int r = find(tag, buf, len, &it, &off, &objLen);
  // -2101 means the run is malformed and -2104 means the tag is absent.
  if (r < 0) return fail(-2101);
  if (r == 0) return fail(-2104);
  if (offOut) *offOut = off;
  if (objLenOut) *objLenOut = objLen;
  return 0;
}

int Ex_TLV_GetDataFromTlv(const TlvItem* items, int count, const unsigned char* tag, unsigned char* valueOut,
                          int valueCap, int* valueLenOut, int* indexOut) {
  if (!items) return fail(-2102);
  for (int i = 0; tag && i < count; i++) {
    // The first matching item wins, and its index is reported.
    if (!tag_equals(items[i], tag)) continue;
    if (copy_value(items[i], valueOut, valueCap, valueLenOut) != 0) return -1;
    if (indexOut) *indexOut = i;
    return 0;
  }
  return fail(-2106);
}

int Ex_TLV_IsDuplicates(const TlvItem* items, int count, const unsigned char* tag) {
  if (!items) return fail(-2102);
  int n = 0;
  // Returns how many items carry the tag, and 0 for a null tag.
  for (int i = 0; tag && i < count; i++) n += tag_equals(items[i], tag);
  return n;
}

int Ex_TLV_Pack_Data(unsigned char* out, int outCap, const unsigned char* tag, const unsigned char* value,
                     int valueLen, int* outLen) {
  size_t t = tag ? strnlen(reinterpret_cast<const char*>(tag), 4) : 0;
  // The tag must be 1..3 bytes shaped as parse reads it. It has a second byte only when its low
  // five bits are all set, and a third only when the second has bit 7.
  if (t < 1 || t > 3) return fail(-2107);
  if ((tag[0] & 0x1F) == 0x1F) {
    if (t < 2 || ((tag[1] & 0x80) ? t != 3 : t != 2)) return fail(-2107);
  }
  if (valueLen < 0 || valueLen > 0xFFFFFF) return fail(-2108);
  unsigned char len[4];
  int l = 0;
  // Values below 0x80 use one length byte, otherwise 0x81..0x83 and that many bytes. A 200-byte
  // value under tag 5A packs as 5A 81 C8 plus the value, 203 bytes.
  if (valueLen < 0x80) {
    len[l++] = static_cast<unsigned char>(valueLen);
  } else if (valueLen <= 0xFF) {
    len[l++] = 0x81;
    len[l++] = static_cast<unsigned char>(valueLen);
  } else if (valueLen <= 0xFFFF) {
    len[l++] = 0x82;
    len[l++] = static_cast<unsigned char>(valueLen >> 8);
    len[l++] = static_cast<unsigned char>(valueLen);
  } else {
    len[l++] = 0x83;
    len[l++] = static_cast<unsigned char>(valueLen >> 16);
    len[l++] = static_cast<unsigned char>(valueLen >> 8);
    len[l++] = static_cast<unsigned char>(valueLen);
  }
  // Computed as a long and checked against outCap before anything is written.
  long total = static_cast<long>(t) + l + valueLen;
  if (!out || total > outCap || (valueLen && !value)) return fail(-2108);
  std::memcpy(out, tag, t);
  std::memcpy(out + t, len, static_cast<size_t>(l));
  if (valueLen) std::memcpy(out + t + l, value, static_cast<size_t>(valueLen));
  if (outLen) *outLen = static_cast<int>(total);
  return 0;
}

int ecsn_tlv_data(unsigned char* out, const unsigned char* tag2, const unsigned char* value, int len) {
  // Two tag bytes, then the length as three ASCII digits, then the value. Length 42 writes "042"
  // and returns 47. Returns 0 when it writes nothing.
  if (!out || len <= 0 || len > 999 || !tag2 || !value) return 0;
  out[0] = tag2[0];
  out[1] = tag2[1];
  out[2] = static_cast<unsigned char>('0' + len / 100);
  out[3] = static_cast<unsigned char>('0' + len / 10 % 10);
  out[4] = static_cast<unsigned char>('0' + len % 10);
  std::memcpy(out + 5, value, static_cast<size_t>(len));
  return len + 5;
}

int ecsn_tlv2_data(unsigned char* out, unsigned char tag1, const unsigned char* value, int len) {
  // One tag byte, one binary length byte and the value. Returns len+2, or 0 when it writes
  // nothing.
  if (!out || len <= 0 || len > 255 || !value) return 0;
  out[0] = tag1;
  out[1] = static_cast<unsigned char>(len);
  std::memcpy(out + 2, value, static_cast<size_t>(len));
  return len + 2;
}

}  // extern "C"
