// Data views over caller-owned bytes; every access is bounds-checked.
#include "tvbuff.h"

#include <cstdio>
#include <cstring>

#include "packet_ber.h"

// Nothing in this file sets or clears this flag. The entry points in x509.cpp reset the shared
// decoder state before and after each decode. They read the flag afterwards to turn a failed view
// access into a -1 result.
int g_tvb_throw = 0;

namespace {
constexpr const char* kUnit = "x509/tvbuff";
constexpr int kErrBounds = 1;     // a byte outside the view
constexpr int kErrReported = 2;   // a length beyond the view

// True when offset plus length lies inside the view. It compares length with length minus offset
// rather than adding, so the check cannot overflow an int. For example, with a view length of 10
// and an offset of 4, lengths up to 6 pass. A zero length at offset equal to the view length is
// accepted.
bool range_ok(const tvbuff_t* tvb, int offset, int length) {
  return tvb != nullptr && offset >= 0 && length >= 0 && offset <= tvb->length &&
         length <= tvb->length - offset;
}
}  // namespace

extern "C" void tvb_init(tvbuff_t* tvb) {
  if (tvb) std::memset(tvb, 0, sizeof(*tvb));
}

// The view is cleared before validation, so a failed call leaves it zeroed. A negative
// reported_length means the same as length.
extern "C" int tvb_set_real_data(tvbuff_t* tvb, const uint8_t* data, int length,
                                 int reported_length) {
  if (tvb == nullptr) return -1;
  tvb_init(tvb);
  if (length < 0 || (data == nullptr && length > 0)) {
    ber_throw(kErrReported, kUnit, __LINE__);
    return -1;
  }
  tvb->flag = 1;
  tvb->real_data = data;
  tvb->length = length;
  tvb->reported_length = reported_length < 0 ? length : reported_length;
  return 0;
}

// A negative length means "to the end of the parent": parent length 20 with offset 5 gives length
// 15. reported_length is clamped to the sub-view's length. parent_offset accumulates, so nested
// sub-views keep their position within the outermost bytes.
extern "C" int tvb_set_subset(tvbuff_t* sub, const tvbuff_t* tvb, int offset, int length,
                              int reported_length) {
  if (sub == nullptr || tvb == nullptr) return -1;
  if (length < 0 && offset >= 0 && offset <= tvb->length) length = tvb->length - offset;
  if (!range_ok(tvb, offset, length)) {
    ber_throw(kErrReported, kUnit, __LINE__);
    tvb_init(sub);
    return -1;
  }
  sub->flag = 1;
  sub->real_data = tvb->real_data + offset;
  sub->length = length;
  sub->reported_length = (reported_length < 0 || reported_length > length) ? length : reported_length;
  sub->parent_offset = tvb->parent_offset + offset;
  return 0;
}

extern "C" int tvb_length(const tvbuff_t* tvb) { return tvb ? tvb->length : 0; }

// For a view of length 10, offset -3 becomes 7 and returns 3. Offset -11 stays negative and
// returns -1.
extern "C" int tvb_length_remaining(const tvbuff_t* tvb, int offset) {
  if (tvb == nullptr) return -1;
  if (offset < 0) offset += tvb->length;
  if (offset < 0 || offset > tvb->length) return -1;
  return tvb->length - offset;
}

// An out-of-range read returns 0, which looks the same as a real zero byte. Only the failure flag
// tells the two apart.
extern "C" uint8_t tvb_get_guint8(const tvbuff_t* tvb, int offset) {
  if (!range_ok(tvb, offset, 1)) {
    ber_throw(kErrBounds, kUnit, __LINE__);
    return 0;
  }
  return tvb->real_data[offset];
}

extern "C" const uint8_t* tvb_get_ptr(const tvbuff_t* tvb, int offset, int length) {
  if (!range_ok(tvb, offset, length)) {
    ber_throw(kErrBounds, kUnit, __LINE__);
    return nullptr;
  }
  return tvb->real_data + offset;
}

// A zero length at an in-range offset returns out without copying anything.
extern "C" void* tvb_memcpy(const tvbuff_t* tvb, void* out, int offset, int length) {
  const uint8_t* p = tvb_get_ptr(tvb, offset, length);
  if (p == nullptr || out == nullptr) return nullptr;
  if (length > 0) std::memcpy(out, p, static_cast<size_t>(length));
  return out;
}

extern "C" void tvb_free(tvbuff_t*) {}

// The result lives in one static buffer, so each call overwrites the previous result. A byte such
// as 0x0a becomes three characters: a backslash, '0' and 'a'. Output stops before an entry that
// would pass 1024 characters, so an escape is never cut in half.
extern "C" const char* format_text(const uint8_t* bytes, int length) {
  static char buf[1024 + 1];
  size_t o = 0;
  for (int i = 0; bytes != nullptr && i < length; ++i) {
    const uint8_t c = bytes[i];
    if (c >= ' ' && c <= '~') {
      if (o + 1 > 1024) break;
      buf[o++] = static_cast<char>(c);
    } else {
      if (o + 3 > 1024) break;
      std::snprintf(buf + o, 4, "\\%02x", c);
      o += 3;
    }
  }
  buf[o] = '\0';
  return buf;
}

// An out-of-range request yields an empty string, and tvb_get_ptr reports the failure.
extern "C" const char* tvb_format_text(const tvbuff_t* tvb, int offset, int length) {
  const uint8_t* p = tvb_get_ptr(tvb, offset, length);
  return format_text(p, p ? length : 0);
}
