// Library log through the platform's osl_log, and the debug dump helpers.
#include <cstdarg>
#include <cstdio>

#include "osl_pub.h"
#include "tamrix.h"
#include "tamrix_internal.h"

namespace tamrix {

void log(const char* func, const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  osl_log(0, "tamrix", "[DBG][%d][%-8s][%-16s] %s", static_cast<int>(osl_RunTick()), "tamrix", func, text);
}

void cleanse(void* p, size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

}  // namespace tamrix

namespace {

// EMV objects that carry a card number, track data or PIN data: their values
// stay out of the log.
bool sensitive(const TlvItem& it) {
  static const unsigned char kTags[][2] = {{0x5A, 0}, {0x57, 0}, {0x56, 0}, {0x99, 0},
                                           {0x9F, 0x6B}, {0x9F, 0x1F}, {0x9F, 0x20}, {0x5F, 0x20}};
  if (!it.tag) return false;
  for (const auto& t : kTags) {
    int n = t[1] ? 2 : 1;
    if (it.tagLen == n && it.tag[0] == t[0] && (n == 1 || it.tag[1] == t[1])) return true;
  }
  return false;
}

}  // namespace

extern "C" {

void DebugPrintBuf(const char* title, const void* buf, int len) {
  if (title) osl_log(0, "tamrix", "%s,%d\r\n", title, len);
  osl_log_buff(0, "tamrix", buf, len);
}

void DebugPrintTlv(const char* title, const TlvItem* items, int count) {
  if (!items || count < 1) return;
  if (title && count > 1) osl_log(0, "tamrix", "[debug print tlv] title:%s count:%d", title, count);
  for (int i = 0; i < count; i++) {
    const TlvItem& it = items[i];
    char label[300];
    const char* prefix = (title && count == 1) ? title : nullptr;
    if (it.tagLen == 1 || !it.tag)
      std::snprintf(label, sizeof label, "%s%stag:%02x(%d)", prefix ? prefix : "", prefix ? " " : "",
                    it.tag ? it.tag[0] : 0, it.valueLen);
    else
      std::snprintf(label, sizeof label, "%s%stag:%02x%02x(%d)", prefix ? prefix : "", prefix ? " " : "",
                    it.tag[0], it.tag[1], it.valueLen);
    if (sensitive(it))
      osl_log(0, "tamrix", "%s [not shown]", label);
    else
      osl_log_buff_tip(0, "tamrix", label, it.value, it.value ? it.valueLen : 0);
  }
}

void DebugPrintHash(void) {}
void Debug_Vspf(void) {}
void save_tag_log_ex(void) {}
void dump_dbg_data(void) {}

}  // extern "C"
