// Value-string and range-string lookups, and the field-number names.
#include <cstdarg>
#include <cstdio>

#include "oids.h"
#include "x509.h"

// Formats into one static 256-byte buffer. Each call overwrites the previous result, and longer
// output is truncated.
extern "C" const char* ep_strdup_printf(const char* fmt, ...) {
  static char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  return buf;
}

// Searches linearly until the row whose strptr is NULL, which ends the table. When values repeat,
// the first matching row wins. idx is set to -1 on a miss.
extern "C" const char* match_strval_idx(uint32_t val, const value_string* vs, int* idx) {
  for (int i = 0; vs != nullptr && vs[i].strptr != nullptr; ++i) {
    if (vs[i].value == val) {
      if (idx) *idx = i;
      return vs[i].strptr;
    }
  }
  if (idx) *idx = -1;
  return nullptr;
}

extern "C" const char* match_strval(uint32_t val, const value_string* vs) {
  return match_strval_idx(val, vs, nullptr);
}

// On a miss, the format receives val as its only argument. The returned text shares
// ep_strdup_printf's buffer, so it is overwritten by the next formatted lookup.
extern "C" const char* val_to_str(uint32_t val, const value_string* vs, const char* fmt) {
  const char* s = match_strval(val, vs);
  if (s) return s;
  return ep_strdup_printf(fmt ? fmt : "Unknown (%u)", val);
}

// Bounds are inclusive, and rows are tested in order, so with overlapping ranges the first row
// that contains val wins.
extern "C" const char* match_strrval_idx(uint32_t val, const range_string* rs, int* idx) {
  for (int i = 0; rs != nullptr && rs[i].strptr != nullptr; ++i) {
    if (val >= rs[i].value_min && val <= rs[i].value_max) {
      if (idx) *idx = i;
      return rs[i].strptr;
    }
  }
  if (idx) *idx = -1;
  return nullptr;
}

extern "C" const char* match_strrval(uint32_t val, const range_string* rs) {
  return match_strrval_idx(val, rs, nullptr);
}

extern "C" const char* rval_to_str(uint32_t val, const range_string* rs, const char* fmt) {
  const char* s = match_strrval(val, rs);
  if (s) return s;
  return ep_strdup_printf(fmt ? fmt : "Unknown (%u)", val);
}

// Rows are in number order without gaps, so a number finds its row directly.
extern "C" const char* hf_str(int hf_index) {
  // Direct indexing assumes HF_arr begins with HF_FIRST. If the row found there holds another
  // number, a linear search over the whole table is the fallback.
  if (hf_index < HF_FIRST || hf_index > HF_LAST) return "Unknow Index";
  const value_string& row = HF_arr[hf_index - HF_FIRST];
  if (row.value == static_cast<uint32_t>(hf_index)) return row.strptr;
  const char* s = match_strval(static_cast<uint32_t>(hf_index), HF_arr);
  return s ? s : "Unknow Index";
}
