// BER decoding core: identifiers, lengths, the constructed decoders driven by
// field tables and the primitive decoders that hand values to the collector.
// Every item is bounded by its parent's view; nesting is limited so hostile
// input cannot exhaust the stack.
#include "packet_ber.h"

#include <cstdio>
#include <cstring>

#include "oids.h"

// Current depth of constructed values being decoded, shared with oid_call_row in oids.cpp.
// LevelGuard and that function both raise and lower it in pairs.
int level = 0;
// Element count of the most recent SEQUENCE OF or SET OF that decoded fully. It is set after the
// elements, so once nested ones finish it holds the outer count.
int g_sq_of_count = 0;
int crl_item_parse = 0;

namespace {

// Distinct from -1, so callers can tell "not this type" apart from a decoding error.
constexpr int kNoMatch = -2;  // a CHOICE found no branch for the item

int g_len_depth = 0;  // nesting of the end-of-contents search

// An item's identifier and its bounds, as offsets into the view it was read from.
struct BerHeader {
  int32_t tag;
  // Class, taken from the top two identifier bits, 0 to 3.
  int8_t cls;
  bool pc;
  // Set for the indefinite length form. In that form end is content_end plus the two
  // end-of-contents bytes.
  bool ind;
  int hdr_end;      // first content byte
  int content_end;  // one past the last content byte
  int end;          // one past the item (end-of-contents included)
};

// Raises the nesting counter for the lifetime of a constructed value.
class LevelGuard {
 public:
  // ok_ is false once the depth passes BER_MAX_NESTING. The destructor still decrements, so a
  // refused guard leaves level as it found it.
  LevelGuard() : ok_(++level <= BER_MAX_NESTING) {}
  ~LevelGuard() { --level; }
  LevelGuard(const LevelGuard&) = delete;
  LevelGuard& operator=(const LevelGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// A one-byte identifier with a definite length.
inline void set_header(BerHeader* h, unsigned id, int hdr_end, int len) {
  // Example: id 0x30 gives tag 16, class 0 and constructed. Id 0xa0 gives tag 0, class 2 and
  // constructed.
  h->tag = static_cast<int32_t>(id & 0x1f);
  h->cls = static_cast<int8_t>(id >> 6);
  h->pc = (id & 0x20) != 0;
  h->ind = false;
  h->hdr_end = hdr_end;
  h->content_end = h->end = hdr_end + len;
}

// Any identifier and length form, through the public readers.
int read_item_general(tvbuff_t* tvb, int offset, BerHeader* h) {
  int off = get_ber_identifier(tvb, offset, &h->cls, &h->pc, &h->tag);
  if (off < 0) return -1;
  uint32_t len = 0;
  off = get_ber_length(tvb, off, &len, &h->ind);
  if (off < 0) return -1;
  h->hdr_end = off;
  h->content_end = off + static_cast<int>(len);
  // Indefinite form: the contents end before the end-of-contents bytes that get_ber_length found,
  // and the item ends two bytes later.
  h->end = h->content_end + (h->ind ? 2 : 0);
  return 0;
}

// Lengths of one or two bytes after 0x81 or 0x82; the rest in general.
__attribute__((noinline)) int read_item_long(tvbuff_t* tvb, int offset, BerHeader* h) {
  const int avail = tvb->length - offset;
  // Needs four bytes so a two-byte length can be read. Shorter items and multi-byte tags take the
  // general path.
  if (offset >= 0 && avail >= 4) {
    const uint8_t* p = tvb->real_data + offset;
    const unsigned id = p[0];
    if ((id & 0x1f) != 0x1f) {
      if (p[1] == 0x81) {
        // Example: 30 81 90 needs 0x90 = 144 bytes after the three header bytes.
        if (p[2] > avail - 3) return -1;
        set_header(h, id, offset + 3, p[2]);
        return 0;
      }
      if (p[1] == 0x82) {
        // Example: 30 82 01 00 gives len 256, with contents starting at offset + 4.
        const int len = p[2] << 8 | p[3];
        if (len > avail - 4) return -1;
        set_header(h, id, offset + 4, len);
        return 0;
      }
    }
  }
  return read_item_general(tvb, offset, h);
}

// Reads the identifier and length at offset of a view (not null). DER's
// usual form, a one-byte identifier and a one-byte length, is read here.
inline int read_item(tvbuff_t* tvb, int offset, BerHeader* h) {
  const int avail = tvb->length - offset;
  if (offset >= 0 && avail >= 2) {
    const uint8_t* p = tvb->real_data + offset;
    const unsigned id = p[0];
    const unsigned len = p[1];
    // Multi-byte tags (low five bits all set) and long or indefinite lengths go to read_item_long.
    if (len < 0x80 && (id & 0x1f) != 0x1f) {
      // Contents longer than the view reject the item, so every accepted header lies inside tvb.
      if (static_cast<int>(len) > avail - 2) return -1;
      set_header(h, id, offset + 2, static_cast<int>(len));
      return 0;
    }
  }
  // Read into a header of its own, so that the caller's may stay in registers.
  BerHeader other;
  if (read_item_long(tvb, offset, &other) < 0) return -1;
  *h = other;
  return 0;
}

// A sub-view of a range already checked to lie inside tvb.
inline void sub_view(tvbuff_t* sub, const tvbuff_t* tvb, int offset, int length) {
  // parent_offset accumulates: a view at offset 4 of one whose parent_offset is 10 reports 14. The
  // bytes are not copied.
  sub->flag = 1;
  sub->real_data = tvb->real_data + offset;
  sub->length = length;
  sub->reported_length = length;
  sub->parent_offset = tvb->parent_offset + offset;
}

inline int remaining(const tvbuff_t* tvb, int offset) {
  // An offset equal to the length is allowed and leaves 0, an empty view.
  if (tvb == nullptr || offset < 0 || offset > tvb->length) return -1;
  return tvb->length - offset;
}

bool row_matches(int row_cls, int row_tag, int row_flags, const BerHeader& h) {
  // Any one wildcard accepts the item: a class of BER_CLASS_ANY, a tag of -1, or the NOTCHKTAG
  // flag. Otherwise both class and tag must equal the item's.
  return row_cls == BER_CLASS_ANY || row_tag == -1 || (row_flags & BER_FLAGS_NOTCHKTAG) != 0 ||
         (row_cls == h.cls && row_tag == h.tag);
}

// Hands one component to its decode function: from its identifier when the
// row says the type has no own tag, else its contents (implicit or explicit).
int decode_component(asn1_ctx_t* actx, tvbuff_t* tvb, int comp_offset, const BerHeader& h,
                     int flags, int hf, ber_callback func) {
  tvbuff_t sub;
  // The decoder reads its own identifier, so the view spans the whole item, end-of-contents
  // included.
  if (flags & BER_FLAGS_NOOWNTAG) {
    sub_view(&sub, tvb, comp_offset, h.end - comp_offset);
    return func(false, &sub, 0, actx, nullptr, hf);
  }
  // Otherwise the decoder sees only the contents at offset 0. With IMPLTAG the file's decoders
  // take that whole view as their value; without it they read a further identifier inside. Callers
  // advance by the header's end, not by the decoder's result.
  sub_view(&sub, tvb, h.hdr_end, h.content_end - h.hdr_end);
  return func((flags & BER_FLAGS_IMPLTAG) != 0, &sub, 0, actx, nullptr, hf);
}

// Opens a constructed value: the contents as a view of their own. With an
// implicit tag the whole remaining view is the contents.
int open_constructed(bool implicit_tag, tvbuff_t* tvb, int offset, BerHeader* h,
                     tvbuff_t* body) {
  // An implicit tag means the caller already stripped the identifier. No header is read, and h
  // only gets bounds spanning the rest of the view.
  if (implicit_tag) {
    const int rem = remaining(tvb, offset);
    if (rem < 0) return -1;
    h->hdr_end = offset;
    h->content_end = h->end = offset + rem;
    h->ind = false;
    h->pc = true;
  } else if (tvb == nullptr || read_item(tvb, offset, h) < 0) {
    return -1;
  }
  sub_view(body, tvb, h->hdr_end, h->content_end - h->hdr_end);
  return 0;
}

// Rows are matched in table order against items in data order. Example: given a table with an
// optional [0] row then an INTEGER row, and data holding just an INTEGER, the first row is skipped
// and the second decodes it.
int sequence_rows(asn1_ctx_t* actx, tvbuff_t* body, const ber_sequence_t* seq) {
  const ber_sequence_t* row = seq;
  int pos = 0;
  while (pos < body->length) {
    BerHeader h;
    if (read_item(body, pos, &h) < 0) return -1;
    while (row->func != nullptr) {
      if (!row_matches(row->ber_class, row->tag, row->flags, h)) {
        if (row->flags & BER_FLAGS_OPTIONAL) {
          ++row;
          continue;
        }
        // A mandatory row that does not match the item fails the whole sequence.
        return -1;
      }
      const int r = decode_component(actx, body, pos, h, row->flags, row->hf_index, row->func);
      // A decoder reporting no match, such as a CHOICE without a branch, lets an optional row pass
      // the same item on to the next row.
      if (r == kNoMatch && (row->flags & BER_FLAGS_OPTIONAL)) {
        ++row;
        continue;
      }
      if (r < 0) return -1;
      ++row;
      break;
    }
    // Components beyond the table are extensions of a later version: skipped.
    pos = h.end;
  }
  // Rows left over after the data ran out must all be optional.
  for (; row->func != nullptr; ++row)
    if (!(row->flags & BER_FLAGS_OPTIONAL)) return -1;
  return 0;
}

int set_rows(asn1_ctx_t* actx, tvbuff_t* body, const ber_sequence_t* set) {
  // used has a fixed size, so tables of more than 64 rows are refused.
  constexpr int kMaxRows = 64;
  bool used[kMaxRows] = {};
  int rows = 0;
  while (set[rows].func != nullptr) ++rows;
  if (rows > kMaxRows) return -1;
  int pos = 0;
  while (pos < body->length) {
    BerHeader h;
    if (read_item(body, pos, &h) < 0) return -1;
    // Rows may match in any order, but each at most once. An item that no unused row accepts is
    // skipped without error, including a repeat of a field already seen.
    for (int i = 0; i < rows; ++i) {
      const ber_sequence_t& row = set[i];
      if (used[i] || !row_matches(row.ber_class, row.tag, row.flags, h)) continue;
      const int r = decode_component(actx, body, pos, h, row.flags, row.hf_index, row.func);
      // A no-match result lets the remaining rows try this item.
      if (r == kNoMatch) continue;
      if (r < 0) return -1;
      used[i] = true;
      break;
    }
    pos = h.end;
  }
  // Every mandatory row must have been used.
  for (int i = 0; i < rows; ++i)
    if (!used[i] && !(set[i].flags & BER_FLAGS_OPTIONAL)) return -1;
  return 0;
}

inline __attribute__((always_inline)) int sequence_of(bool implicit_tag, asn1_ctx_t* actx,
                                                     tvbuff_t* tvb, int offset,
                                                     const ber_sequence_t* seq, int32_t univ_tag) {
  BerHeader h;
  tvbuff_t body;
  if (open_constructed(implicit_tag, tvb, offset, &h, &body) < 0) return -1;
  // Without an implicit tag, the item must be a constructed universal value with univ_tag.
  if (!implicit_tag && !(h.pc && h.cls == BER_CLASS_UNI && h.tag == univ_tag)) return -1;
  // The guard lives until the function returns, covering every element decoded below.
  LevelGuard guard;
  if (!guard.ok()) return -1;
  int count = 0;
  int pos = 0;
  while (pos < body.length) {
    BerHeader e;
    if (read_item(&body, pos, &e) < 0) return -1;
    // Only the first row of seq is used, and every element must match it.
    if (!row_matches(seq->ber_class, seq->tag, seq->flags, e)) return -1;
    if (decode_component(actx, &body, pos, e, seq->flags, seq->hf_index, seq->func) < 0) return -1;
    ++count;
    pos = e.end;
  }
  // Stored only on success. An empty body gives a count of 0.
  g_sq_of_count = count;
  return h.end;
}

// Reads a primitive item's bounds; the tag is checked unless implicit.
int prim_item(bool implicit_tag, tvbuff_t* tvb, int offset, int32_t tag, int* cstart, int* clen,
              int* end) {
  // Implicit tag: the whole rest of the view is the contents, with no tag to check.
  if (implicit_tag) {
    const int rem = remaining(tvb, offset);
    if (rem < 0) return -1;
    *cstart = offset;
    *clen = rem;
    *end = offset + rem;
    return 0;
  }
  BerHeader h;
  if (tvb == nullptr || read_item(tvb, offset, &h) < 0) return -1;
  if (h.ind || h.pc) return -1;  // DER primitives only
  // A negative tag skips the class and tag check.
  if (tag >= 0 && (h.cls != BER_CLASS_UNI || h.tag != tag)) return -1;
  *cstart = h.hdr_end;
  *clen = h.content_end - h.hdr_end;
  *end = h.end;
  return 0;
}

// Finds the end-of-contents octets that close an indefinite form starting at
// offset; *len receives the contents length.
int find_eoc(tvbuff_t* tvb, int offset, uint32_t* len) {
  // Reading an item during the search calls get_ber_length, which comes back here for a nested
  // indefinite length. This counter bounds that recursion.
  if (++g_len_depth > BER_MAX_NESTING) {
    --g_len_depth;
    return -1;
  }
  int pos = offset;
  int result = -1;
  // Scans items at this level until two zero bytes appear. Example: started at offset 2 with the
  // end-of-contents at 7, *len becomes 5.
  while (pos >= 0 && pos <= tvb->length - 2) {
    if (tvb->real_data[pos] == 0 && tvb->real_data[pos + 1] == 0) {
      *len = static_cast<uint32_t>(pos - offset);
      result = 0;
      break;
    }
    BerHeader h;
    // A bad item, or running off the view, ends the search with -1.
    if (read_item(tvb, pos, &h) < 0) break;
    pos = h.end;
  }
  --g_len_depth;
  return result;
}

}  // namespace

extern "C" void ber_throw(int err, const char* unit, int line) {
  // Only prints and records the error in g_tvb_throw, then returns normally.
  std::printf("Throw err=%d %s:%d\n", err, unit, line);
  g_tvb_throw = 1;
}

extern "C" void ber_reset_state(void) {
  // Clears every counter of this file and the throw flag, for a fresh start on new input.
  level = 0;
  g_sq_of_count = 0;
  crl_item_parse = 0;
  g_len_depth = 0;
  g_tvb_throw = 0;
}

extern "C" int get_ber_identifier(tvbuff_t* tvb, int offset, int8_t* ber_class, bool* pc,
                                  int32_t* tag) {
  if (tvb == nullptr || offset < 0 || offset >= tvb->length) return -1;
  const uint8_t id = tvb->real_data[offset++];
  int8_t cls = static_cast<int8_t>(id >> 6);
  bool constructed = (id & 0x20) != 0;
  int32_t t = id & 0x1f;
  // High tag number form: up to BER_MAX_TAG_BYTES further bytes of seven bits each. Example: 1f 81
  // 01 gives tag 129.
  if (t == 0x1f) {
    t = 0;
    int n = 0;
    uint8_t b = 0;
    do {
      if (offset >= tvb->length || ++n > BER_MAX_TAG_BYTES) return -1;
      b = tvb->real_data[offset++];
      t = (t << 7) | (b & 0x7f);
    } while (b & 0x80);
  }
  // Each output pointer may be null. The result is the offset just after the identifier.
  if (ber_class) *ber_class = cls;
  if (pc) *pc = constructed;
  if (tag) *tag = t;
  return offset;
}

extern "C" int get_ber_length(tvbuff_t* tvb, int offset, uint32_t* length, bool* ind) {
  if (tvb == nullptr || offset < 0 || offset >= tvb->length) return -1;
  const uint8_t first = tvb->real_data[offset++];
  uint32_t len = 0;
  bool indefinite = false;
  if (first < 0x80) {
    len = first;
  } else if (first == 0x80) {
    indefinite = true;
    if (find_eoc(tvb, offset, &len) < 0) return -1;
  } else {
    const int n = first & 0x7f;
    // Up to four length bytes, e.g. 82 01 00 gives 256. A first byte of 0xff asks for 127 bytes
    // and is refused.
    if (n > 4 || offset + n > tvb->length) return -1;
    for (int i = 0; i < n; ++i) len = (len << 8) | tvb->real_data[offset++];
  }
  const uint32_t left = static_cast<uint32_t>(tvb->length - offset);
  // The contents, and for the indefinite form also the two end-of-contents bytes, must lie inside
  // the view.
  if (len > left || (indefinite && len + 2 > left)) return -1;
  if (length) *length = len;
  if (ind) *ind = indefinite;
  return offset;
}

extern "C" int get_ber_item(tvbuff_t* tvb, int offset, int8_t* ber_class, bool* pc, int32_t* tag,
                            int* content_offset, uint32_t* length, bool* ind) {
  BerHeader h;
  // All output pointers must be non-null. The length excludes any end-of-contents bytes, while the
  // result, h.end, includes them.
  if (tvb == nullptr || read_item(tvb, offset, &h) < 0) return -1;
  *ber_class = h.cls;
  *pc = h.pc;
  *tag = h.tag;
  *content_offset = h.hdr_end;
  *length = static_cast<uint32_t>(h.content_end - h.hdr_end);
  *ind = h.ind;
  return h.end;
}

extern "C" int dissect_ber_identifier(asn1_ctx_t*, proto_tree*, tvbuff_t* tvb, int offset,
                                      int8_t* ber_class, bool* pc, int32_t* tag) {
  return get_ber_identifier(tvb, offset, ber_class, pc, tag);
}

extern "C" int dissect_ber_length(asn1_ctx_t*, proto_tree*, tvbuff_t* tvb, int offset,
                                  uint32_t* length, bool* ind) {
  return get_ber_length(tvb, offset, length, ind);
}

extern "C" bool dissect_eoc(asn1_ctx_t*, proto_tree*, tvbuff_t* tvb, int offset) {
  // True only when the two zero bytes lie inside the view.
  return tvb != nullptr && offset >= 0 && offset <= tvb->length - 2 &&
         tvb->real_data[offset] == 0 && tvb->real_data[offset + 1] == 0;
}

extern "C" int dissect_ber_sequence(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                    tvbuff_t* tvb, int offset, const ber_sequence_t* seq, int,
                                    int) {
  BerHeader h;
  tvbuff_t body;
  if (open_constructed(implicit_tag, tvb, offset, &h, &body) < 0) return -1;
  if (!implicit_tag) {
    // Constructed APPLICATION and PRIVATE items are accepted as sequences, whatever their tag
    // number.
    const bool is_seq = h.pc && ((h.cls == BER_CLASS_UNI && h.tag == BER_UNI_TAG_SEQUENCE) ||
                                 h.cls == BER_CLASS_APP || h.cls == BER_CLASS_PRI);
    if (!is_seq) return h.end;  // not a SEQUENCE: passed over undecoded
  }
  LevelGuard guard;
  // The guard is checked before the rows are walked and is released on return.
  if (!guard.ok() || sequence_rows(actx, &body, seq) < 0) return -1;
  return h.end;
}

extern "C" int dissect_ber_set(bool implicit_tag, asn1_ctx_t* actx, proto_tree*, tvbuff_t* tvb,
                               int offset, const ber_sequence_t* set, int, int) {
  BerHeader h;
  tvbuff_t body;
  if (open_constructed(implicit_tag, tvb, offset, &h, &body) < 0) return -1;
  // Unlike the sequence decoder, a wrong identifier here is an error.
  if (!implicit_tag && !(h.pc && h.cls == BER_CLASS_UNI && h.tag == BER_UNI_TAG_SET)) return -1;
  LevelGuard guard;
  if (!guard.ok() || set_rows(actx, &body, set) < 0) return -1;
  return h.end;
}

extern "C" int dissect_ber_choice(asn1_ctx_t* actx, proto_tree*, tvbuff_t* tvb, int offset,
                                  const ber_choice_t* choice, int, int, int* branch_taken) {
  // Reset first, so that any failure leaves -1.
  if (branch_taken) *branch_taken = -1;
  BerHeader h;
  if (tvb == nullptr || read_item(tvb, offset, &h) < 0) return -1;
  const ber_choice_t* taken = nullptr;
  // Exact class-and-tag rows are tried first over the whole table. This way a wildcard row listed
  // earlier cannot take an item meant for a later exact row.
  for (const ber_choice_t* c = choice; c->func != nullptr && taken == nullptr; ++c)
    if (c->ber_class != BER_CLASS_ANY && c->tag != -1 && c->ber_class == h.cls && c->tag == h.tag)
      taken = c;
  for (const ber_choice_t* c = choice; c->func != nullptr && taken == nullptr; ++c)
    if (c->ber_class == BER_CLASS_ANY || c->tag == -1) taken = c;
  // No branch gives kNoMatch, so an optional sequence row can pass the item on.
  if (taken == nullptr) return kNoMatch;
  LevelGuard guard;
  if (!guard.ok()) return -1;
  if (decode_component(actx, tvb, offset, h, taken->flags, taken->hf_index, taken->func) < 0)
    return -1;
  if (branch_taken) *branch_taken = taken->value;
  return h.end;
}

extern "C" int dissect_ber_sequence_of(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                       tvbuff_t* tvb, int offset, const ber_sequence_t* seq, int,
                                       int) {
  return sequence_of(implicit_tag, actx, tvb, offset, seq, BER_UNI_TAG_SEQUENCE);
}

extern "C" int dissect_ber_set_of(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                  tvbuff_t* tvb, int offset, const ber_sequence_t* seq, int,
                                  int) {
  return sequence_of(implicit_tag, actx, tvb, offset, seq, BER_UNI_TAG_SET);
}

extern "C" int dissect_ber_tagged_type(bool implicit_tag, asn1_ctx_t* actx, proto_tree* tree,
                                       tvbuff_t* tvb, int offset, int hf_id, int8_t tag_cls,
                                       int32_t tag_tag, bool tag_impl, ber_type_fn type) {
  // With the outer tag implicit there is no wrapper to strip, so type decodes at offset directly.
  if (implicit_tag) return type(tag_impl, tvb, offset, actx, tree, hf_id);
  BerHeader h;
  if (tvb == nullptr || read_item(tvb, offset, &h) < 0) return -1;
  // The outer class and tag must match exactly; the constructed bit is not checked.
  if (h.cls != tag_cls || h.tag != tag_tag) return -1;
  tvbuff_t sub;
  sub_view(&sub, tvb, h.hdr_end, h.content_end - h.hdr_end);
  LevelGuard guard;
  if (!guard.ok() || type(tag_impl, &sub, 0, actx, tree, hf_id) < 0) return -1;
  return h.end;
}

extern "C" int dissect_ber_integer64(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                     tvbuff_t* tvb, int offset, int hf_id, int64_t* value) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, BER_UNI_TAG_INTEGER, &cstart, &clen, &end) < 0)
    return -1;
  if (clen < 1 || clen > 8) return -1;
  const uint8_t* p = tvb->real_data + cstart;
  // Sign extension: a set top bit starts from all ones. For example, contents ff 7f give -129.
  uint64_t v = (p[0] & 0x80) ? ~uint64_t(0) : 0;
  for (int i = 0; i < clen; ++i) v = (v << 8) | p[i];
  const int64_t sv = static_cast<int64_t>(v);
  if (value) *value = sv;
  if (ber_collect(actx, &sv, sizeof(sv), hf_id) < 0) return -1;
  return end;
}

namespace {
// A 32-bit INTEGER or ENUMERATED: the universal tag differs, the contents not.
int integer32(bool implicit_tag, int32_t tag, asn1_ctx_t* actx, tvbuff_t* tvb, int offset,
              int hf_id, uint32_t* value) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, tag, &cstart, &clen, &end) < 0) return -1;
  // Five bytes are accepted only with a leading zero, which carries unsigned values from 2^31 up.
  // For example, 00 80 00 00 00 gives 0x80000000.
  if (clen < 1 || clen > 5 || (clen == 5 && tvb->real_data[cstart] != 0)) return -1;
  const uint8_t* p = tvb->real_data + cstart;
  uint32_t v = (p[0] & 0x80) ? ~uint32_t(0) : 0;
  for (int i = 0; i < clen; ++i) v = (v << 8) | p[i];
  if (value) *value = v;
  if (ber_collect(actx, &v, sizeof(v), hf_id) < 0) return -1;
  return end;
}
}  // namespace

extern "C" int dissect_ber_integer(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                   tvbuff_t* tvb, int offset, int hf_id, uint32_t* value) {
  return integer32(implicit_tag, BER_UNI_TAG_INTEGER, actx, tvb, offset, hf_id, value);
}

extern "C" int dissect_ber_enumerated(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                      tvbuff_t* tvb, int offset, int hf_id, uint32_t* value) {
  return integer32(implicit_tag, BER_UNI_TAG_ENUMERATED, actx, tvb, offset, hf_id, value);
}

extern "C" int dissect_ber_integer_str(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                       tvbuff_t* tvb, int offset, int hf_id, BUF_PTR_T* out) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, BER_UNI_TAG_INTEGER, &cstart, &clen, &end) < 0)
    return -1;
  if (clen < 1) return -1;
  // Hands over the raw contents bytes, of any length, rather than a number.
  const BUF_PTR_T b = ber_view(tvb, cstart, clen);
  if (out) *out = b;
  if (ber_collect(actx, &b, sizeof(b), hf_id) < 0) return -1;
  return end;
}

extern "C" int dissect_ber_boolean(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                   tvbuff_t* tvb, int offset, int hf_id, bool* value) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, BER_UNI_TAG_BOOLEAN, &cstart, &clen, &end) < 0)
    return -1;
  if (clen != 1) return -1;
  // Any nonzero byte counts as true, and it is collected as a 4-byte 0 or 1.
  const uint32_t v = tvb->real_data[cstart] != 0 ? 1u : 0u;
  if (value) *value = v != 0;
  if (ber_collect(actx, &v, sizeof(v), hf_id) < 0) return -1;
  return end;
}

extern "C" int dissect_ber_null(bool implicit_tag, asn1_ctx_t* actx, proto_tree*, tvbuff_t* tvb,
                                int offset, int) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, BER_UNI_TAG_NULL, &cstart, &clen, &end) < 0) return -1;
  // NULL must have empty contents, and nothing is collected.
  return clen == 0 ? end : -1;
}

extern "C" int dissect_ber_octet_string(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                        tvbuff_t* tvb, int offset, int hf_id, tvbuff_t* out) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, BER_UNI_TAG_OCTETSTRING, &cstart, &clen, &end) < 0)
    return -1;
  // Both out and the collected view cover only the contents.
  if (out) sub_view(out, tvb, cstart, clen);
  const BUF_PTR_T b = ber_view(tvb, cstart, clen);
  if (ber_collect(actx, &b, sizeof(b), hf_id) < 0) return -1;
  return end;
}

extern "C" int dissect_ber_octet_string_wcb(bool implicit_tag, asn1_ctx_t* actx,
                                            proto_tree* tree, tvbuff_t* tvb, int offset,
                                            int hf_id, ber_callback func) {
  tvbuff_t contents;
  const int end = dissect_ber_octet_string(implicit_tag, actx, tree, tvb, offset, hf_id, &contents);
  if (end < 0) return -1;
  // The contents are decoded as a nested item by func, one nesting level deeper.
  if (func) {
    LevelGuard guard;
    if (!guard.ok() || func(false, &contents, 0, actx, tree, hf_id) < 0) return -1;
  }
  return end;
}

extern "C" int dissect_ber_bitstring(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                     tvbuff_t* tvb, int offset, const asn_namedbit* named_bits,
                                     int hf_id, int, tvbuff_t* out, uint32_t* bits_out) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, BER_UNI_TAG_BITSTRING, &cstart, &clen, &end) < 0)
    return -1;
  if (clen < 1) return -1;
  // The first content byte counts the unused bits in the last byte; with no data bytes it must be
  // 0.
  const uint8_t unused = tvb->real_data[cstart];
  if (unused > 7 || (clen == 1 && unused != 0)) return -1;
  const int nbytes = clen - 1;
  if (out) sub_view(out, tvb, cstart + 1, nbytes);
  uint32_t bits = 0;
  if (named_bits) {
    for (const asn_namedbit* nb = named_bits; nb->name != nullptr; ++nb) {
      // Bits past 31 or past the data are ignored. Bit n lies in data byte n / 8, counted from the
      // top bit, so bit 9 tests 0x40 of the second byte.
      if (nb->bit < 0 || nb->bit >= 32 || nb->bit / 8 >= nbytes) continue;
      if (tvb->real_data[cstart + 1 + nb->bit / 8] & (0x80 >> (nb->bit % 8))) bits |= 1u << nb->bit;
    }
  }
  if (bits_out) *bits_out = bits;
  // The collected view starts after the unused-bit count.
  const BUF_PTR_T b = ber_view(tvb, cstart + 1, nbytes);
  if (ber_collect(actx, &b, sizeof(b), hf_id) < 0) return -1;
  return end;
}

extern "C" int dissect_ber_restricted_string(bool implicit_tag, int32_t type, asn1_ctx_t* actx,
                                             proto_tree*, tvbuff_t* tvb, int offset, int hf_id,
                                             tvbuff_t* out) {
  int cstart, clen, end;
  // type is the expected universal tag; a negative type skips the check.
  if (prim_item(implicit_tag, tvb, offset, type, &cstart, &clen, &end) < 0) return -1;
  if (out) sub_view(out, tvb, cstart, clen);
  const BUF_PTR_T b = ber_view(tvb, cstart, clen);
  if (ber_collect(actx, &b, sizeof(b), hf_id) < 0) return -1;
  return end;
}

extern "C" int dissect_ber_GeneralString(asn1_ctx_t* actx, proto_tree* tree, tvbuff_t* tvb,
                                         int offset, int hf_id, char* name_string,
                                         unsigned name_len) {
  tvbuff_t s;
  const int end = dissect_ber_restricted_string(false, BER_UNI_TAG_GeneralString, actx, tree, tvb,
                                                offset, hf_id, &s);
  if (end < 0) return -1;
  if (name_string && name_len > 0) {
    // Copies at most name_len - 1 bytes and terminates the result. With name_len 8 and a 20-byte
    // string, 7 bytes are copied and the nul goes at index 7.
    const unsigned n = static_cast<unsigned>(s.length) < name_len - 1 ? s.length : name_len - 1;
    std::memcpy(name_string, s.real_data, n);
    name_string[n] = '\0';
  }
  return end;
}

extern "C" int dissect_ber_object_identifier(bool implicit_tag, asn1_ctx_t* actx, proto_tree*,
                                             tvbuff_t* tvb, int offset, int hf_id, tvbuff_t* out) {
  int cstart, clen, end;
  if (prim_item(implicit_tag, tvb, offset, BER_UNI_TAG_OID, &cstart, &clen, &end) < 0) return -1;
  // The last byte of an OID closes its last subidentifier.
  if (clen < 1 || (tvb->real_data[cstart + clen - 1] & 0x80)) return -1;
  if (out) sub_view(out, tvb, cstart, clen);
  const BUF_PTR_T b = ber_view(tvb, cstart, clen);
  if (ber_collect(actx, &b, sizeof(b), hf_id) < 0) return -1;
  return end;
}

extern "C" int dissect_ber_object_identifier_str(bool implicit_tag, asn1_ctx_t* actx,
                                                 proto_tree* tree, tvbuff_t* tvb, int offset,
                                                 int hf_id, const char** str) {
  tvbuff_t oid;
  const int end = dissect_ber_object_identifier(implicit_tag, actx, tree, tvb, offset, hf_id, &oid);
  if (end < 0) return -1;
  // The text sits in the shared buffer of oid_encoded2string and is replaced by its next call.
  if (str) *str = oid_encoded2string(oid.real_data, oid.length);
  return end;
}

extern "C" int dissect_unknown_ber(asn1_ctx_t* actx, tvbuff_t* tvb, int offset, proto_tree* tree) {
  BerHeader h;
  if (tvb == nullptr || read_item(tvb, offset, &h) < 0) return -1;
  // A primitive item is skipped whole, but a primitive with indefinite length is refused.
  if (!h.pc) return h.ind ? -1 : h.end;
  tvbuff_t body;
  sub_view(&body, tvb, h.hdr_end, h.content_end - h.hdr_end);
  LevelGuard guard;
  if (!guard.ok()) return -1;
  int pos = 0;
  // Children are walked recursively without any table, each starting where the previous one ended.
  // The guard above bounds the recursion.
  while (pos < body.length) {
    pos = dissect_unknown_ber(actx, &body, pos, tree);
    if (pos < 0) return -1;
  }
  return h.end;
}

extern "C" int dissect_ber_oid_NULL_callback(bool, tvbuff_t* tvb, int offset, asn1_ctx_t*,
                                             proto_tree*, int) {
  // Consumes the rest of the view without decoding it.
  const int rem = tvb_length_remaining(tvb, offset);
  return rem < 0 ? -1 : offset + rem;
}
