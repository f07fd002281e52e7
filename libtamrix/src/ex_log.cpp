// Library log through the platform's osl_log, and the debug dump helpers.
#include <cstdarg>
#include <cstdio>
#include <cstring>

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

// EMV objects that carry a card number, track data, the cardholder's name or
// PIN data: their values stay out of the log. DF8607 and DF8702 hold track 2
// for some contactless kernels; BD holds the online PIN under a fixed key.
bool sensitive(const TlvItem& it) {
  struct Tag {
    int len;
    unsigned char b[3];
  };
  static constexpr Tag kTags[] = {{1, {0x5A}},       {1, {0x57}},       {1, {0x56}},       {1, {0x99}},
                                  {1, {0xBD}},       {2, {0x9F, 0x6B}}, {2, {0x9F, 0x1F}}, {2, {0x9F, 0x20}},
                                  {2, {0x5F, 0x20}}, {2, {0x9F, 0x0B}}, {3, {0xDF, 0x86, 0x07}},
                                  {3, {0xDF, 0x87, 0x02}}};
  if (!it.tag) return false;
  for (const Tag& t : kTags)
    if (it.tagLen == t.len && std::memcmp(it.tag, t.b, static_cast<size_t>(t.len)) == 0) return true;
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
