// Wire form of one field: length prefixes and the BCD, text, binary and
// bitmap handlers, chosen by field type through `fieldTypeArr`.
#include <cstring>

#include "dl_iso8583.h"
#include "dl_iso8583_internal.h"

namespace {

using Pos = DL_UINT8*;
using CPos = const DL_UINT8*;

constexpr DL_UINT16 kTrack2Field = 35;
constexpr DL_UINT16 kPaddedTrack2Len = 38;

bool Fits(CPos pos, CPos end, DL_UINT32 n) {
  return pos <= end && static_cast<DL_UINT32>(end - pos) >= n;
}

// Largest count a length kind can carry; 0 for a fixed field or an unknown kind.
DL_UINT32 PrefixCapacity(DL_UINT8 kind) {
  switch (kind) {
    case kDL_ISO8583_LLVAR:
    case kDL_ISO8583_LLVAR_ASC:
      return 99;
    case kDL_ISO8583_LLLVAR:
    case kDL_ISO8583_LLLVAR_ASC:
      return 999;
    case kDL_ISO8583_LLLLVAR:
    case kDL_ISO8583_LLLLVAR_ASC:
      return 9999;
    default:
      return 0;
  }
}

DL_UINT8 AscDigitCount(DL_UINT8 kind) {
  return kind == kDL_ISO8583_LLVAR_ASC ? 2 : kind == kDL_ISO8583_LLLVAR_ASC ? 3 : 4;
}

bool IsAscKind(DL_UINT8 kind) {
  return kind == kDL_ISO8583_LLVAR_ASC || kind == kDL_ISO8583_LLLVAR_ASC ||
         kind == kDL_ISO8583_LLLLVAR_ASC;
}

// Writes the length prefix of a variable field. A count that the prefix
// cannot carry fails instead of wrapping round.
DL_ERR VarLen_Put(DL_UINT8 kind, DL_UINT32 count, Pos* pos, Pos end) {
  if (kind == kDL_ISO8583_FIXED) return kDL_ERR_NONE;
  const DL_UINT32 cap = PrefixCapacity(kind);
  if (cap == 0 || count > cap) return kDL_ERR_OTHER;
  Pos p = *pos;
  if (IsAscKind(kind)) {
    const DL_UINT8 n = AscDigitCount(kind);
    if (!Fits(p, end, n)) return kDL_ERR_OTHER;
    for (int i = n - 1; i >= 0; --i) {
      p[i] = static_cast<DL_UINT8>('0' + count % 10);
      count /= 10;
    }
    *pos = p + n;
    return kDL_ERR_NONE;
  }
  if (kind == kDL_ISO8583_LLVAR) {
    if (!Fits(p, end, 1)) return kDL_ERR_OTHER;
    p[0] = static_cast<DL_UINT8>(((count / 10) << 4) | (count % 10));
    *pos = p + 1;
    return kDL_ERR_NONE;
  }
  if (!Fits(p, end, 2)) return kDL_ERR_OTHER;
  const DL_UINT32 low = count % 100;
  p[0] = kind == kDL_ISO8583_LLLVAR
             ? static_cast<DL_UINT8>(count / 100)
             : static_cast<DL_UINT8>((((count / 1000) % 10) << 4) | ((count / 100) % 10));
  p[1] = static_cast<DL_UINT8>(((low / 10) << 4) | (low % 10));
  *pos = p + 2;
  return kDL_ERR_NONE;
}

// Two BCD digits of one byte, or -1 when either nibble is not a decimal digit.
int BcdByte(DL_UINT8 b) {
  const int hi = b >> 4, lo = b & 0x0F;
  return hi > 9 || lo > 9 ? -1 : hi * 10 + lo;
}

// Reads the length prefix of a variable field; every digit must be decimal.
DL_ERR VarLen_Get(DL_UINT8 kind, CPos* pos, CPos end, DL_UINT32* count) {
  CPos p = *pos;
  if (PrefixCapacity(kind) == 0) return kDL_ERR_OTHER;
  if (IsAscKind(kind)) {
    const DL_UINT8 n = AscDigitCount(kind);
    if (!Fits(p, end, n)) return kDL_ERR_OTHER;
    DL_UINT32 v = 0;
    for (int i = 0; i < n; ++i) {
      if (p[i] < '0' || p[i] > '9') return kDL_ERR_OTHER;
      v = v * 10 + (p[i] - '0');
    }
    *count = v;
    *pos = p + n;
    return kDL_ERR_NONE;
  }
  if (kind == kDL_ISO8583_LLVAR) {
    if (!Fits(p, end, 1)) return kDL_ERR_OTHER;
    const int v = BcdByte(p[0]);
    if (v < 0) return kDL_ERR_OTHER;
    *count = static_cast<DL_UINT32>(v);
    *pos = p + 1;
    return kDL_ERR_NONE;
  }
  if (!Fits(p, end, 2)) return kDL_ERR_OTHER;
  const int high = kind == kDL_ISO8583_LLLVAR ? (p[0] <= 9 ? p[0] : -1) : BcdByte(p[0]);
  const int low = BcdByte(p[1]);
  if (high < 0 || low < 0) return kDL_ERR_OTHER;
  *count = static_cast<DL_UINT32>(high * 100 + low);
  *pos = p + 2;
  return kDL_ERR_NONE;
}

// The nibble a text character stands for in a BCD field. Hex letters in
// either case are allowed; any other character is still folded into a
// nibble rather than refused, as the switch has always received it.
DL_UINT8 CharToNibble(DL_UINT8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a') return static_cast<DL_UINT8>((c - 'a') % 6 + 10);
  if (c >= 'A') return static_cast<DL_UINT8>((c - 'A') % 6 + 10);
  return static_cast<DL_UINT8>(((c - '0') % 10 + 10) % 10);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// ---- BCD (types N and XN) -------------------------------------------------

DL_ERR _pack_iso_ASCHEX(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def,
                        const DL_ISO8583_MSG& msg, Pos* pos, Pos end) {
  const DL_ISO8583_MSG_FIELD& f = msg.field[field];
  const DL_UINT32 chars = f.len;
  DL_UINT32 digits;  // digits the value takes on the wire
  if (def.varLen == kDL_ISO8583_FIXED) {
    if (chars > def.len) return kDL_ERR_OTHER;
    digits = def.len;
  } else {
    // A track 2 padded to 38 digits goes out with length 37: the switch
    // reads an odd count left-aligned and drops the pad.
    DL_UINT32 count = chars;
    if (field == kTrack2Field && chars == kPaddedTrack2Len && def.varLen == kDL_ISO8583_LLVAR)
      count = kPaddedTrack2Len - 1;
    if (count > def.len) return kDL_ERR_OTHER;
    if (DL_ERR e = VarLen_Put(def.varLen, count, pos, end)) return e;
    digits = chars;
  }
  const DL_UINT32 bytes = (digits + 1) / 2;
  Pos p = *pos;
  if (!Fits(p, end, bytes)) return kDL_ERR_OTHER;
  // Right-align: zero nibbles in front of the value fill the field.
  const DL_UINT32 lead = bytes * 2 - chars;
  std::memset(p, 0, bytes);
  for (DL_UINT32 i = 0; i < chars; ++i) {
    const DL_UINT32 nib = lead + i;
    const DL_UINT8 v = CharToNibble(f.ptr[i]);
    p[nib / 2] |= (nib % 2 == 0) ? static_cast<DL_UINT8>(v << 4) : v;
  }
  *pos = p + bytes;
  return kDL_ERR_NONE;
}

DL_ERR _unpack_iso_ASCHEX(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def, DL_ISO8583_MSG& msg,
                          CPos* pos, CPos end) {
  CPos p = *pos;
  DL_UINT32 digits = def.len;
  if (def.varLen != kDL_ISO8583_FIXED) {
    if (DL_ERR e = VarLen_Get(def.varLen, &p, end, &digits)) return e;
    if (digits > def.len) return kDL_ERR_OTHER;
  }
  const DL_UINT32 bytes = (digits + 1) / 2;
  if (!Fits(p, end, bytes)) return kDL_ERR_OTHER;
  DL_UINT8* out = nullptr;
  if (DL_ERR e = DL_ISO8583_MSG_AllocField(field, static_cast<DL_UINT16>(digits), &msg, &out))
    return e;
  // An odd count starts at the low nibble of the first byte.
  const DL_UINT32 lead = bytes * 2 - digits;
  for (DL_UINT32 i = 0; i < digits; ++i) {
    const DL_UINT32 nib = lead + i;
    const DL_UINT8 b = p[nib / 2];
    out[i] = static_cast<DL_UINT8>(kHexDigits[(nib % 2 == 0) ? (b >> 4) : (b & 0x0F)]);
  }
  *pos = p + bytes;
  return kDL_ERR_NONE;
}

// ---- text and binary ----------------------------------------------------

DL_ERR PackBytes(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def, const DL_ISO8583_MSG& msg,
                 Pos* pos, Pos end, DL_UINT8 fill) {
  const DL_ISO8583_MSG_FIELD& f = msg.field[field];
  if (f.len > def.len) return kDL_ERR_OTHER;
  DL_UINT32 total = f.len;
  if (def.varLen == kDL_ISO8583_FIXED) {
    total = def.len;
  } else if (DL_ERR e = VarLen_Put(def.varLen, f.len, pos, end)) {
    return e;
  }
  Pos p = *pos;
  if (!Fits(p, end, total)) return kDL_ERR_OTHER;
  if (f.len) std::memcpy(p, f.ptr, f.len);
  std::memset(p + f.len, fill, total - f.len);
  *pos = p + total;
  return kDL_ERR_NONE;
}

DL_ERR UnpackBytes(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def, DL_ISO8583_MSG& msg,
                   CPos* pos, CPos end) {
  CPos p = *pos;
  DL_UINT32 count = def.len;
  if (def.varLen != kDL_ISO8583_FIXED) {
    if (DL_ERR e = VarLen_Get(def.varLen, &p, end, &count)) return e;
    if (count > def.len) return kDL_ERR_OTHER;
  }
  if (!Fits(p, end, count)) return kDL_ERR_OTHER;
  DL_UINT8* out = nullptr;
  if (DL_ERR e = DL_ISO8583_MSG_AllocField(field, static_cast<DL_UINT16>(count), &msg, &out))
    return e;
  if (count) std::memcpy(out, p, count);
  *pos = p + count;
  return kDL_ERR_NONE;
}

DL_ERR _pack_iso_ASCII(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def,
                       const DL_ISO8583_MSG& msg, Pos* pos, Pos end) {
  return PackBytes(field, def, msg, pos, end, ' ');
}
DL_ERR _unpack_iso_ASCII(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def, DL_ISO8583_MSG& msg,
                         CPos* pos, CPos end) {
  return UnpackBytes(field, def, msg, pos, end);
}
DL_ERR _pack_iso_BINARY(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def,
                        const DL_ISO8583_MSG& msg, Pos* pos, Pos end) {
  return PackBytes(field, def, msg, pos, end, 0);
}
DL_ERR _unpack_iso_BINARY(DL_UINT16 field, const DL_ISO8583_FIELD_DEF& def, DL_ISO8583_MSG& msg,
                          CPos* pos, CPos end) {
  return UnpackBytes(field, def, msg, pos, end);
}

// ---- bitmap -------------------------------------------------------------

constexpr DL_UINT16 kTertiaryBitmapField = 65;

// Primary bitmap for fields 2-64 (its first bit announces the secondary),
// secondary for 66-128 (its first bit would announce a third bitmap, which
// this codec never writes or accepts).
DL_ERR _pack_iso_BITMAP(DL_UINT16, const DL_ISO8583_FIELD_DEF&, const DL_ISO8583_MSG& msg,
                        Pos* pos, Pos end) {
  // Field 65 has no bit of its own here; packing its value would shift
  // every later field.
  if (msg.field[kTertiaryBitmapField].ptr) return kDL_ERR_OTHER;
  bool secondary = false;
  for (int f = 66; f <= kDL_ISO8583_MAX_FIELD_IDX && !secondary; ++f)
    secondary = msg.field[f].ptr != nullptr;
  const DL_UINT32 bytes = secondary ? 16 : 8;
  Pos p = *pos;
  if (!Fits(p, end, bytes)) return kDL_ERR_OTHER;
  std::memset(p, 0, bytes);
  if (secondary) p[0] |= 0x80;
  for (DL_UINT32 f = 2; f <= bytes * 8; ++f)
    if (msg.field[f].ptr) p[(f - 1) / 8] |= static_cast<DL_UINT8>(0x80 >> ((f - 1) % 8));
  *pos = p + bytes;
  return kDL_ERR_NONE;
}

// Stores the bitmap bytes (8 or 16) as the field's value; the message
// unpacker reads the fields it marks.
DL_ERR _unpack_iso_BITMAP(DL_UINT16 field, const DL_ISO8583_FIELD_DEF&, DL_ISO8583_MSG& msg,
                          CPos* pos, CPos end) {
  CPos p = *pos;
  if (!Fits(p, end, 8)) return kDL_ERR_OTHER;
  DL_UINT32 bytes = 8;
  if (p[0] & 0x80) {
    if (!Fits(p, end, 16)) return kDL_ERR_OTHER;
    bytes = 16;
    if (p[8] & 0x80) return kDL_ERR_OTHER;  // a third bitmap: fields above 128
  }
  DL_UINT8* out = nullptr;
  if (DL_ERR e = DL_ISO8583_MSG_AllocField(field, static_cast<DL_UINT16>(bytes), &msg, &out))
    return e;
  std::memcpy(out, p, bytes);
  *pos = p + bytes;
  return kDL_ERR_NONE;
}

using PackFn = DL_ERR (*)(DL_UINT16, const DL_ISO8583_FIELD_DEF&, const DL_ISO8583_MSG&, Pos*,
                          Pos);
using UnpackFn = DL_ERR (*)(DL_UINT16, const DL_ISO8583_FIELD_DEF&, DL_ISO8583_MSG&, CPos*, CPos);

struct FieldTypeHandlers {
  UnpackFn unpack;
  PackFn pack;
};

// One {unpack, pack} pair per field type, in type order.
constexpr FieldTypeHandlers fieldTypeArr[kDL_ISO8583_TYPE_COUNT] = {
    {_unpack_iso_ASCHEX, _pack_iso_ASCHEX},  // N
    {_unpack_iso_BINARY, _pack_iso_BINARY},  // NS
    {_unpack_iso_ASCHEX, _pack_iso_ASCHEX},  // XN
    {_unpack_iso_ASCII, _pack_iso_ASCII},    // A
    {_unpack_iso_ASCII, _pack_iso_ASCII},    // AN
    {_unpack_iso_ASCII, _pack_iso_ASCII},    // ANS
    {_unpack_iso_ASCII, _pack_iso_ASCII},    // ANSB
    {_unpack_iso_ASCII, _pack_iso_ASCII},    // ANP
    {_unpack_iso_BINARY, _pack_iso_BINARY},  // B
    {_unpack_iso_BINARY, _pack_iso_BINARY},  // Z
    {_unpack_iso_BITMAP, _pack_iso_BITMAP},  // BMP
};

const DL_ISO8583_FIELD_DEF* FieldDef(DL_UINT16 field, const DL_ISO8583_HANDLER* handler) {
  if (!handler || !handler->fieldArr || field > kDL_ISO8583_MAX_FIELD_IDX ||
      field >= handler->fieldItems)
    return nullptr;
  const DL_ISO8583_FIELD_DEF* def = &handler->fieldArr[field];
  return def->fieldType < kDL_ISO8583_TYPE_COUNT ? def : nullptr;
}

}  // namespace

extern "C" DL_ERR _DL_ISO8583_FIELD_Pack(DL_UINT16 field, const DL_ISO8583_MSG* msg,
                                         const DL_ISO8583_HANDLER* handler, DL_UINT8** pos,
                                         DL_UINT8* end) {
  const DL_ISO8583_FIELD_DEF* def = FieldDef(field, handler);
  if (!def || !msg || !pos || !*pos) return kDL_ERR_OTHER;
  return fieldTypeArr[def->fieldType].pack(field, *def, *msg, pos, end);
}

extern "C" DL_ERR _DL_ISO8583_FIELD_Unpack(DL_UINT16 field, DL_ISO8583_MSG* msg,
                                           const DL_ISO8583_HANDLER* handler,
                                           const DL_UINT8** pos, const DL_UINT8* end) {
  const DL_ISO8583_FIELD_DEF* def = FieldDef(field, handler);
  if (!def || !msg || !pos || !*pos) return kDL_ERR_OTHER;
  return fieldTypeArr[def->fieldType].unpack(field, *def, *msg, pos, end);
}
