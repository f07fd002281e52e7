/* An application that reads a certificate's serial number, validity and
 * subject through an exported decode function and a collector of its own,
 * with nothing but the installed secwire_core.h: the field numbers tell the
 * values apart, and each value's size is checked against the type the
 * header gives for it before it is copied.
 *
 *   secwire_fields_demo CERT.der SERIAL NOTBEFORE NOTAFTER SUBJECT
 *
 * SERIAL, the dates and SUBJECT are what `openssl x509 -serial -startdate
 * -enddate -subject -nameopt sep_comma_plus,sname,utf8` reads from the same
 * certificate (serial in upper-case hexadecimal, dates as YYYYMMDDHHMMSS). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <secwire_core.h>

void* uai_malloc_imp(unsigned int size, const char* file, int line) {
  (void)file;
  (void)line;
  return malloc(size);
}

/* The application's own record, filled by its collector. */
#define DEMO_CTX_TYPE 100
typedef struct {
  X509_INTEGER_T serial;
  X509_TIME not_before, not_after;
  X509_NAME_T subject;
  int seen;       /* bit 0 serial, 1 notBefore, 2 notAfter, 3 subject */
  int bad_sizes;  /* values whose size is not their field's type */
} CertFields;

static int take(CertFields* f, void* field, size_t type_size, const void* value, int size, int bit) {
  if (size != (int)type_size) {
    ++f->bad_sizes;
    return -1;
  }
  memcpy(field, value, type_size);
  f->seen |= 1 << bit;
  return 0;
}

static int collect(struct asn1_ctx* actx, const void* value, int size, int hf_index) {
  CertFields* f = (CertFields*)actx->record;
  if (actx->type != DEMO_CTX_TYPE || f == NULL) return -1;
  switch (hf_index) {
    case HF_x509af_serialNumber: return take(f, &f->serial, sizeof f->serial, value, size, 0);
    case HF_x509af_notBefore: return take(f, &f->not_before, sizeof f->not_before, value, size, 1);
    case HF_x509af_notAfter: return take(f, &f->not_after, sizeof f->not_after, value, size, 2);
    case HF_x509af_subject:
      if (size != (int)sizeof(X509_NAME_T)) {
        ++f->bad_sizes;
        return -1;
      }
      /* Only the attributes counted are set in the value handed over. */
      {
        const X509_NAME_T* n = (const X509_NAME_T*)value;
        int count = n->attr_count < 0 ? 0 : n->attr_count > X509_NAME_MAX_ATTR ? X509_NAME_MAX_ATTR : n->attr_count;
        memset(&f->subject, 0, sizeof f->subject);
        memcpy(&f->subject, n, offsetof(X509_NAME_T, attr) + (size_t)count * sizeof(X509_NAME_ATTR_T));
      }
      f->seen |= 1 << 3;
      return 0;
    default: return 0;
  }
}

static int failures = 0;
static void check(int ok, const char* what, const char* mine, const char* theirs) {
  if (ok) return;
  fprintf(stderr, "secwire_fields_demo: %s: read \"%s\", openssl \"%s\"\n", what, mine, theirs);
  ++failures;
}

/* Upper-case hexadecimal of an INTEGER's content bytes without the sign byte. */
static void serial_hex(const X509_INTEGER_T* s, char* out, size_t cap) {
  const unsigned char* p = s->val.ptr;
  int n = s->val.len;
  if (n > 1 && p[0] == 0) {
    ++p;
    --n;
  }
  out[0] = '\0';
  for (int i = 0; i < n && (size_t)(2 * i + 2) < cap; ++i) snprintf(out + 2 * i, 3, "%02X", p[i]);
}

static void time_text(const X509_TIME* t, char* out, size_t cap) {
  X509_SYSTIME s;
  if (TimeOID2SysTime(t, &s) != 0) {
    snprintf(out, cap, "(unreadable)");
    return;
  }
  snprintf(out, cap, "%04d%02d%02d%02d%02d%02d", (int)s.year, (int)s.month, (int)s.day, (int)s.hour,
           (int)s.minute, (int)s.second);
}

/* "C=IR,O=...,CN=..." in the certificate's order, '+' inside one RDN. */
static int subject_text(const X509_NAME_T* n, char* out, size_t cap) {
  static const struct {
    unsigned char arc;
    const char* name;
  } kTypes[] = {{3, "CN"}, {6, "C"}, {7, "L"}, {8, "ST"}, {10, "O"}, {11, "OU"}};
  size_t used = 0;
  out[0] = '\0';
  int count = n->attr_count > X509_NAME_MAX_ATTR ? X509_NAME_MAX_ATTR : n->attr_count;
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ATTR_T* a = &n->attr[i];
    const char* name = NULL;
    if (a->type.len == 3 && a->type.ptr[0] == 0x55 && a->type.ptr[1] == 0x04)
      for (size_t k = 0; k < sizeof kTypes / sizeof kTypes[0]; ++k)
        if (kTypes[k].arc == a->type.ptr[2]) name = kTypes[k].name;
    if (name == NULL) return -1;
    const char* sep = i == 0 ? "" : a->rdn_index == n->attr[i - 1].rdn_index ? "+" : ",";
    int w = snprintf(out + used, cap - used, "%s%s=%.*s", sep, name, (int)a->value.len, (const char*)a->value.ptr);
    if (w < 0 || (size_t)w >= cap - used) return -1;
    used += (size_t)w;
  }
  return 0;
}

static unsigned char* read_file(const char* path, int* len) {
  static unsigned char buf[8192];
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  *len = (int)fread(buf, 1, sizeof buf, f);
  fclose(f);
  return *len > 0 ? buf : NULL;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s CERT.der SERIAL NOTBEFORE NOTAFTER SUBJECT\n", argv[0]);
    return 2;
  }
  int len = 0;
  unsigned char* der = read_file(argv[1], &len);
  if (!der) {
    fprintf(stderr, "secwire_fields_demo: cannot read %s\n", argv[1]);
    return 2;
  }
  CertFields fields;
  memset(&fields, 0, sizeof fields);
  tvbuff_t view = {1, der, len, len, 0};
  asn1_ctx_t ctx;
  memset(&ctx, 0, sizeof ctx);
  ctx.tvb = &view;
  ctx.type = DEMO_CTX_TYPE;
  ctx.record = &fields;
  ctx.collect = collect;
  ctx.hf_index = HF_x509af_Certificate_PDU;
  const int end = dissect_x509af_Certificate(false, &view, 0, &ctx, NULL, HF_x509af_Certificate_PDU);
  if (end != len || fields.seen != 0xF || fields.bad_sizes != 0) {
    fprintf(stderr, "secwire_fields_demo: decoded to %d of %d, fields seen %#x, %d of a wrong size\n", end, len,
            fields.seen, fields.bad_sizes);
    return 1;
  }

  char text[1024];
  serial_hex(&fields.serial, text, sizeof text);
  check(strcmp(text, argv[2]) == 0, "serial number", text, argv[2]);
  time_text(&fields.not_before, text, sizeof text);
  check(strcmp(text, argv[3]) == 0, "notBefore", text, argv[3]);
  time_text(&fields.not_after, text, sizeof text);
  check(strcmp(text, argv[4]) == 0, "notAfter", text, argv[4]);
  /* A time up to 2049 is a UTCTime, one from 2050 on a GeneralizedTime. */
  const X509_TIME* ends[2] = {&fields.not_before, &fields.not_after};
  const char* given[2] = {argv[3], argv[4]};
  for (int i = 0; i < 2; ++i) {
    const int want = strncmp(given[i], "2050", 4) < 0 ? X509_TIME_UTC : X509_TIME_GENERALIZED;
    check(ends[i]->type == want, "kind of time", ends[i]->type == X509_TIME_UTC ? "UTCTime" : "GeneralizedTime",
          given[i]);
  }
  if (subject_text(&fields.subject, text, sizeof text) != 0) snprintf(text, sizeof text, "(unreadable)");
  check(strcmp(text, argv[5]) == 0, "subject", text, argv[5]);
  if (failures) return 1;
  printf("secwire: serial %s, validity %s to %s and subject read through dissect_x509af_Certificate\n", argv[2],
         argv[3], argv[4]);
  return 0;
}
