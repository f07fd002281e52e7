// ISO 8583 message: field values, packing, unpacking and the debug dump.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dl_iso8583.h"
#include "dl_iso8583_internal.h"
#include "dlstr.h"
#include "redact.h"

namespace {

bool ValidField(DL_UINT16 field) { return field <= kDL_ISO8583_MAX_FIELD_IDX; }

bool HeapMode(const DL_ISO8583_MSG& msg) { return msg.sPtrNext == nullptr; }

bool InPool(const DL_ISO8583_MSG& msg, const DL_UINT8* p) {
  return p >= msg.pool && p < msg.pool + sizeof msg.pool;
}

void ReleaseValue(DL_ISO8583_MSG& msg, DL_UINT16 field) {
  DL_ISO8583_MSG_FIELD& f = msg.field[field];
  if (HeapMode(msg) && f.ptr && !InPool(msg, f.ptr)) {
    std::free(f.ptr);
    --msg.heapBlocks;
  }
  f.ptr = nullptr;
  f.len = 0;
}

// A zeroed block for a value: the next piece of the message's pool, else its
// own heap block; or the next piece of the caller's buffer. Null when memory
// or the buffer runs out. Pool space comes back only when every value goes.
DL_UINT8* NewBlock(DL_ISO8583_MSG& msg, DL_UINT32 need) {
  if (HeapMode(msg)) {
    if (need <= sizeof msg.pool - msg.poolUsed) {
      DL_UINT8* p = msg.pool + msg.poolUsed;
      std::memset(p, 0, need);
      msg.poolUsed += need;
      return p;
    }
    void* block = nullptr;
    if (DL_MEM_malloc(need, &block) != 0) return nullptr;
    ++msg.heapBlocks;
    return static_cast<DL_UINT8*>(block);
  }
  if (static_cast<DL_UINT32>(msg.sPtrEnd - msg.sPtrNext) < need) return nullptr;
  DL_UINT8* p = msg.sPtrNext;
  std::memset(p, 0, need);
  msg.sPtrNext += need;
  return p;
}

void Install(DL_ISO8583_MSG& msg, DL_UINT16 field, DL_UINT8* value, DL_UINT16 len) {
  ReleaseValue(msg, field);
  msg.field[field].ptr = value;
  msg.field[field].len = len;
}

DL_UINT16 FieldType(const DL_ISO8583_HANDLER* handler, DL_UINT16 field) {
  if (!handler || !handler->fieldArr || field >= handler->fieldItems) return 0xFFFF;
  return handler->fieldArr[field].fieldType;
}

bool BitSet(const DL_UINT8* bitmap, DL_UINT16 bytes, DL_UINT16 field) {
  const DL_UINT16 bit = field - 1;
  return bit / 8 < bytes && (bitmap[bit / 8] & (0x80 >> (bit % 8))) != 0;
}

// Bounded appender for the dump; remembers when the output was cut short.
struct Writer {
  char* out;
  DL_UINT32 size;
  DL_UINT32 used = 0;
  bool cut = false;

  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (cut || size == 0) {
      cut = true;
      return;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(out + used, size - used, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<DL_UINT32>(n) >= size - used) {
      cut = true;
      used = size - 1;
    } else {
      used += static_cast<DL_UINT32>(n);
    }
  }
};

bool IsBinaryType(DL_UINT16 type) {
  return type == kDL_ISO8583_NS || type == kDL_ISO8583_B || type == kDL_ISO8583_Z ||
         type == kDL_ISO8583_BMP;
}

// Fields the dump shows as they are: message type, bitmap, processing code,
// amounts, dates and times, STAN, entry and condition codes, NII, reference
// and approval numbers, response code, terminal and merchant ids, currency.
// Card numbers are masked; everything else (expiry, tracks, PIN block, the
// private fields with voucher PINs and identities) shows its length only.
constexpr DL_UINT16 kClearFields[] = {0, 1, 3, 4, 5, 6, 7, 8, 11, 12, 13, 22, 24, 25, 37, 38, 39, 41, 42, 49};

bool ShownInClear(DL_UINT16 field) {
  for (DL_UINT16 f : kClearFields)
    if (f == field) return true;
  return false;
}

void DumpValue(Writer& w, DL_UINT16 field, DL_UINT16 type, const DL_ISO8583_MSG_FIELD& f) {
  const DL_UINT8* v = f.ptr;
  if (field == 2 || field == 34) {  // card number, and its extended form
    char masked[64];
    if (RedactPan(reinterpret_cast<const char*>(v), masked, sizeof masked) < 0) masked[0] = 0;
    w.Add("%s", masked);
    return;
  }
  if (field == 35) {  // track 2: the masked card number in front of the separator
    char pan[24] = {0};
    DL_UINT16 n = 0;
    while (n < f.len && static_cast<size_t>(n) + 1 < sizeof pan && v[n] >= '0' && v[n] <= '9') {
      pan[n] = static_cast<char>(v[n]);
      ++n;
    }
    char masked[32];
    if (RedactPan(pan, masked, sizeof masked) < 0) masked[0] = 0;
    w.Add("%s... (%u digits)", masked, f.len);
    return;
  }
  if (!ShownInClear(field)) {
    w.Add("(%u bytes)", f.len);
    return;
  }
  if (IsBinaryType(type)) {
    for (DL_UINT16 i = 0; i < f.len; ++i) w.Add("%02X", v[i]);
  } else {
    for (DL_UINT16 i = 0; i < f.len; ++i) w.Add("%c", (v[i] >= 0x20 && v[i] < 0x7F) ? v[i] : '.');
  }
}

bool HexText(const DL_ISO8583_MSG_FIELD& f, char* out, DL_UINT32 size, DL_UINT32* outLen) {
  if (outLen) *outLen = 0;
  if (!out || size == 0) return f.ptr == nullptr;
  out[0] = 0;
  if (!f.ptr) return true;
  if (static_cast<DL_UINT32>(f.len) * 2 + 1 > size) return false;
  static const char kHex[] = "0123456789ABCDEF";
  for (DL_UINT16 i = 0; i < f.len; ++i) {
    out[2 * i] = kHex[f.ptr[i] >> 4];
    out[2 * i + 1] = kHex[f.ptr[i] & 0x0F];
  }
  out[2 * f.len] = 0;
  if (outLen) *outLen = 2u * f.len;
  return true;
}

}  // namespace

DL_ERR DL_ISO8583_MSG_AllocField(DL_UINT16 field, DL_UINT16 len, DL_ISO8583_MSG* msg,
                                 DL_UINT8** out) {
  *out = nullptr;
  if (!ValidField(field)) return kDL_ERR_OTHER;
  DL_UINT8* p = NewBlock(*msg, static_cast<DL_UINT32>(len) + 1);
  if (!p) return kDL_ERR_MEM_ALLOC;
  Install(*msg, field, p, len);
  *out = p;
  return kDL_ERR_NONE;
}

extern "C" DL_ERR DL_ISO8583_MSG_Init(DL_UINT8* buffer, DL_UINT32 size, DL_ISO8583_MSG* msg) {
  if (!msg) return kDL_ERR_OTHER;
  // Everything but the pool, whose bytes are zeroed as they are handed out.
  msg->sPtrNext = msg->sPtrEnd = nullptr;
  std::memset(msg->field, 0, sizeof msg->field);
  msg->poolUsed = msg->heapBlocks = 0;
  if (buffer && size) {
    msg->sPtrNext = buffer;
    msg->sPtrEnd = buffer + size;
  }
  return kDL_ERR_NONE;
}

extern "C" void DL_ISO8583_MSG_Free(DL_ISO8583_MSG* msg) {
  if (!msg) return;
  if (HeapMode(*msg) && msg->heapBlocks == 0)
    std::memset(msg->field, 0, sizeof msg->field);  // nothing to give back to the heap
  else
    for (DL_UINT16 f = 0; f <= kDL_ISO8583_MAX_FIELD_IDX; ++f) ReleaseValue(*msg, f);
  if (HeapMode(*msg)) msg->poolUsed = 0;
}

extern "C" DL_ERR DL_ISO8583_MSG_SetField_Bin(DL_UINT16 field, const DL_UINT8* bytes,
                                              DL_UINT16 len, DL_ISO8583_MSG* msg) {
  if (!msg || !ValidField(field) || (!bytes && len)) return kDL_ERR_OTHER;
  // The new value is built before the old one goes, so bytes may point into it.
  DL_UINT8* p = NewBlock(*msg, static_cast<DL_UINT32>(len) + 1);
  if (!p) return kDL_ERR_MEM_ALLOC;
  if (len) std::memcpy(p, bytes, len);
  Install(*msg, field, p, len);
  return kDL_ERR_NONE;
}

extern "C" DL_ERR DL_ISO8583_MSG_SetField_Str(DL_UINT16 field, const char* text,
                                              DL_ISO8583_MSG* msg) {
  if (!text) return kDL_ERR_OTHER;
  const size_t n = std::strlen(text);
  if (n > 0xFFFF) return kDL_ERR_OTHER;
  return DL_ISO8583_MSG_SetField_Bin(field, reinterpret_cast<const DL_UINT8*>(text),
                                     static_cast<DL_UINT16>(n), msg);
}

extern "C" DL_ERR DL_ISO8583_MSG_GetField_Bin(DL_UINT16 field, const DL_ISO8583_MSG* msg,
                                              DL_UINT8** out, DL_UINT16* outLen) {
  if (!msg || !out || !ValidField(field) || !msg->field[field].ptr) return kDL_ERR_OTHER;
  *out = msg->field[field].ptr;
  if (outLen) *outLen = msg->field[field].len;
  return kDL_ERR_NONE;
}

extern "C" DL_ERR DL_ISO8583_MSG_GetField_Str(DL_UINT16 field, const DL_ISO8583_MSG* msg,
                                              DL_UINT8** out) {
  return DL_ISO8583_MSG_GetField_Bin(field, msg, out, nullptr);
}

extern "C" int DL_ISO8583_MSG_HaveField(DL_UINT16 field, const DL_ISO8583_MSG* msg) {
  return msg && ValidField(field) && msg->field[field].ptr ? 1 : 0;
}

extern "C" DL_ERR DL_ISO8583_MSG_Pack(const DL_ISO8583_HANDLER* handler,
                                      const DL_ISO8583_MSG* msg, DL_UINT8* out, DL_UINT32 cap,
                                      DL_UINT32* outLen) {
  if (outLen) *outLen = 0;
  if (!handler || !handler->fieldArr || !msg || !out) return kDL_ERR_OTHER;
  std::memset(out, 0, cap < 4 ? cap : 4);
  DL_UINT8* pos = out;
  DL_UINT8* const end = out + cap;
  DL_ERR err = kDL_ERR_NONE;
  for (DL_UINT16 f = 0; f < handler->fieldItems && f <= kDL_ISO8583_MAX_FIELD_IDX; ++f) {
    if (!msg->field[f].ptr && FieldType(handler, f) != kDL_ISO8583_BMP) continue;
    err = _DL_ISO8583_FIELD_Pack(f, msg, handler, &pos, end);
    if (err) break;
  }
  if (outLen) *outLen = static_cast<DL_UINT32>(pos - out);
  return err;
}

extern "C" DL_ERR DL_ISO8583_MSG_Unpack(const DL_ISO8583_HANDLER* handler, const DL_UINT8* bytes,
                                        DL_UINT32 len, DL_ISO8583_MSG* msg) {
  if (!handler || !handler->fieldArr || !msg || (!bytes && len)) return kDL_ERR_OTHER;
  DL_ISO8583_MSG_Free(msg);
  if (!bytes) return kDL_ERR_OTHER;
  const DL_UINT8* pos = bytes;
  const DL_UINT8* const end = bytes + len;
  const DL_UINT16 items =
      handler->fieldItems <= kDL_ISO8583_FIELD_COUNT ? handler->fieldItems : kDL_ISO8583_FIELD_COUNT;

  // The fields up to and including the bitmap.
  DL_UINT16 bitmapField = items;
  for (DL_UINT16 f = 0; f < items; ++f) {
    if (DL_ERR e = _DL_ISO8583_FIELD_Unpack(f, msg, handler, &pos, end)) return e;
    if (FieldType(handler, f) == kDL_ISO8583_BMP) {
      bitmapField = f;
      break;
    }
  }
  if (bitmapField == items) return kDL_ERR_OTHER;

  // The bitmap is copied: unpacking fields must not depend on its storage.
  DL_UINT8 bitmap[16] = {0};
  const DL_UINT16 bitmapBytes = msg->field[bitmapField].len;
  std::memcpy(bitmap, msg->field[bitmapField].ptr, bitmapBytes);

  for (DL_UINT16 f = bitmapField + 1; f < items; ++f) {
    if (f < 2 || !BitSet(bitmap, bitmapBytes, f)) continue;
    // A field the bitmap announces but the bytes do not hold: ended early.
    if (pos == end) return kDL_ERR_OTHER;
    if (DL_ERR e = _DL_ISO8583_FIELD_Unpack(f, msg, handler, &pos, end)) return e;
  }
  return pos == end ? kDL_ERR_NONE : kDL_ERR_OTHER;
}

extern "C" DL_ERR DL_ISO8583_MSG_Unpack_FIELD48_FIELD62(
    const DL_ISO8583_HANDLER* handler, const DL_UINT8* bytes, DL_UINT32 len, DL_ISO8583_MSG* msg,
    char* out48, DL_UINT32 size48, DL_UINT32* len48, char* out62, DL_UINT32 size62,
    DL_UINT32* len62) {
  const DL_ERR err = DL_ISO8583_MSG_Unpack(handler, bytes, len, msg);
  const bool ok48 = HexText(msg->field[48], out48, size48, len48);
  const bool ok62 = HexText(msg->field[62], out62, size62, len62);
  if (err) return err;
  return ok48 && ok62 ? kDL_ERR_NONE : kDL_ERR_OTHER;
}

extern "C" DL_ERR DL_ISO8583_MSG_Dump(char* out, DL_UINT32 size, const DL_ISO8583_HANDLER* handler,
                                      const DL_ISO8583_MSG* msg) {
  if (!out || !msg) return kDL_ERR_OTHER;
  if (size) out[0] = 0;
  Writer w{out, size};
  w.Add("\n\r------- ISO8583 MSG DUMP -------\n\r");
  for (DL_UINT16 f = 0; f <= kDL_ISO8583_MAX_FIELD_IDX; ++f) {
    const DL_ISO8583_MSG_FIELD& field = msg->field[f];
    if (!field.ptr) continue;
    w.Add("[%03u] ", f);
    DumpValue(w, f, FieldType(handler, f), field);
    w.Add("\n\r");
  }
  w.Add("--------------------------------\n\r");
  return w.cut ? kDL_ERR_OTHER : kDL_ERR_NONE;
}
