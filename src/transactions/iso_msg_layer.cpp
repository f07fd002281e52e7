// Message layer over the ISO 8583 codec.
#include "iso_msg_layer.h"

#include <array>
#include <cstring>

// The one handler that every pack, unpack and dump in this file uses. smlCostructIsoMsg replaces
// it, so building a message under another version changes how earlier messages are packed.
DL_ISO8583_HANDLER g_isoHandler;
DL_ISO8583_FIELD_DEF g_Iso8583_fields[kDL_ISO8583_FIELD_COUNT];

namespace {
constexpr int kVersion1987 = 1987;
constexpr int kVersion1993 = 1993;
constexpr unsigned kMacScratchSize = 4096;
constexpr DL_UINT16 kMacField = 64;

const DL_ISO8583_FIELD_DEF* TableFor(int version) {
  switch (version) {
    case kVersion1987:
      return _iso8583_1987_fields;
    case kVersion1993:
      return _iso8583_1993_fields;
    default:
      return nullptr;
  }
}

// Negative ints are refused before the cast to DL_UINT16, where -1 would otherwise become 65535.
bool ValidField(int field) { return field >= 0 && field <= kDL_ISO8583_MAX_FIELD_IDX; }
}  // namespace

extern "C" int smlInitConfigTable(int version) {
  const DL_ISO8583_FIELD_DEF* table = TableFor(version);
  if (!table) return 0;
  // The whole array size is copied, so each version table must hold at least
  // kDL_ISO8583_FIELD_COUNT definitions.
  std::memcpy(g_Iso8583_fields, table, sizeof g_Iso8583_fields);
  return 1;
}

extern "C" int smlGetProtocolHandler(int version, DL_ISO8583_HANDLER* handler) {
  if (!handler) return 0;
  switch (version) {
    case kVersion1987:
      DL_ISO8583_DEFS_1987_GetHandler(handler);
      return 1;
    case kVersion1993:
      DL_ISO8583_DEFS_1993_GetHandler(handler);
      return 1;
    default:
      return 0;
  }
}

extern "C" int smlCostructIsoMsg(int version, DL_ISO8583_MSG* msg) {
  // smlInitConfigTable and smlGetProtocolHandler accept the same two versions, so either both
  // globals change or neither does.
  if (!msg || !smlInitConfigTable(version) || !smlGetProtocolHandler(version, &g_isoHandler))
    return 0;
  // A null buffer puts the message in heap mode, so its values come from the message's pool and
  // then from the heap.
  return DL_ISO8583_MSG_Init(nullptr, 0, msg) == kDL_ERR_NONE ? 1 : 0;
}

extern "C" void smlDisposeIsoMsg(DL_ISO8583_MSG* msg) { DL_ISO8583_MSG_Free(msg); }

extern "C" int smlSetIsoField(int field, const char* text, DL_ISO8583_MSG* msg) {
  if (!ValidField(field)) return 0;
  return DL_ISO8583_MSG_SetField_Str(static_cast<DL_UINT16>(field), text, msg) == kDL_ERR_NONE;
}

extern "C" int smlGetIsoField(int field, unsigned char* out, unsigned int size, unsigned int* len,
                              const DL_ISO8583_MSG* msg) {
  if (len) *len = 0;
  if (!ValidField(field) || !len) return 0;
  DL_UINT8* value = nullptr;
  DL_UINT16 n = 0;
  if (DL_ISO8583_MSG_GetField_Bin(static_cast<DL_UINT16>(field), msg, &value, &n) != kDL_ERR_NONE)
    return 0;
  // An exact fit is accepted: a 12-byte value with size 12 copies all 12 bytes and leaves no room
  // for a terminator.
  if (n > size || (n && !out)) return 0;
  if (n) std::memcpy(out, value, n);
  *len = n;
  return 1;
}

extern "C" int mplPackIsoMessage(const DL_ISO8583_MSG* msg, unsigned char* out, unsigned int cap,
                                 unsigned int* len) {
  DL_UINT32 n = 0;
  const DL_ERR err = DL_ISO8583_MSG_Pack(&g_isoHandler, msg, out, cap, &n);
  // The length is reported even on failure, as the bytes written before the failing field.
  if (len) *len = n;
  return err == kDL_ERR_NONE;
}

extern "C" int mplUnPackIsoMessage(const unsigned char* bytes, unsigned int len,
                                   DL_ISO8583_MSG* msg) {
  return DL_ISO8583_MSG_Unpack(&g_isoHandler, bytes, len, msg) == kDL_ERR_NONE;
}

extern "C" int smlGenerateMessageMac(DL_ISO8583_MSG* msg) {
  std::array<unsigned char, kMacScratchSize> scratch{};
  unsigned int len = 0;
  // The packed bytes are dropped; only whether packing succeeds matters.
  if (!mplPackIsoMessage(msg, scratch.data(), scratch.size(), &len)) return 0;
  // An empty string leaves field 64 present with length 0.
  return DL_ISO8583_MSG_SetField_Str(kMacField, "", msg) == kDL_ERR_NONE;
}

extern "C" int smlControlMessageMac(const unsigned char*, unsigned int, int) { return 0; }

extern "C" int smlDumpIsoMessage(char* out, unsigned int size, const DL_ISO8583_MSG* msg) {
  return DL_ISO8583_MSG_Dump(out, size, &g_isoHandler, msg) == kDL_ERR_NONE;
}
