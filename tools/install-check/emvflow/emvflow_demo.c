/* An application of libemvflow built against the installed libraries: it
 * reads a virtual card on the simulated terminal (whose files live under
 * POSVANE_SIM_ROOT) to an online request and checks its field 55.
 *   emvflow_demo chip   the card POSVANE_SIM_CARD names, in the chip slot
 *   emvflow_demo tap    the card POSVANE_SIM_RF_CARD names, tapped */
#include <stdio.h>
#include <string.h>

#include <emvflow.h>
#include <tamrix.h>

/* One record of the kernel's AID file (409 bytes, laid out in emvflow.h):
 * the AID at 0, its length at 16, the contactless floor, transaction and CVM
 * limits at 340, 346 and 352, the kernel at 386; the rest zero takes the
 * kernel's defaults. */
enum { kAidRecord = 409, kAidLenAt = 16, kClFloorAt = 340, kClLimitAt = 346, kClCvmLimitAt = 352, kKernelAt = 386 };

/* Finds a tag in a flat run of BER-TLV objects; its value length, or -1. */
static int find_tag(const unsigned char* p, int len, unsigned tag, const unsigned char** value) {
  int i = 0;
  while (i < len) {
    unsigned t = p[i++];
    if ((t & 0x1F) == 0x1F)
      while (i < len) {
        t = t << 8 | p[i];
        if (!(p[i++] & 0x80)) break;
      }
    if (i >= len) return -1;
    int n = p[i++];
    if (n & 0x80) {
      int bytes = n & 0x7F;
      n = 0;
      while (bytes-- > 0 && i < len) n = n << 8 | p[i++];
    }
    if (n < 0 || i + n > len) return -1;
    if (t == tag) {
      *value = p + i;
      return n;
    }
    i += n;
  }
  return -1;
}

/* The AID of the card and its kernel, into the contact or contactless AID
 * file; the contactless limits are 6 BCD bytes of minor units. */
static int add_aid(const char* file, const char* aid, int aidLen, int kernel, int contactless) {
  unsigned char rec[kAidRecord];
  memset(rec, 0, sizeof rec);
  memcpy(rec, aid, (size_t)aidLen);
  rec[kAidLenAt] = (unsigned char)aidLen;
  rec[kKernelAt] = (unsigned char)kernel;
  if (contactless) {
    memcpy(rec + kClFloorAt, "\x00\x00\x00\x01\x00\x00", 6);     /* 100.00 */
    memcpy(rec + kClLimitAt, "\x00\x00\x01\x00\x00\x00", 6);     /* 10000.00 */
    memcpy(rec + kClCvmLimitAt, "\x00\x00\x00\x05\x00\x00", 6);  /* 500.00 */
  }
  char path[64];
  snprintf(path, sizeof path, "%s", file);
  QDPos_GetFilePath(path);
  return Ex_File_AddRecByName(path, rec);
}

int main(int argc, char** argv) {
  const int tap = argc == 2 && strcmp(argv[1], "tap") == 0;
  if (argc != 2 || (!tap && strcmp(argv[1], "chip") != 0)) {
    fprintf(stderr, "usage: emvflow_demo chip|tap\n");
    return 2;
  }
  if (EMV_iKernelInit() != 0) return 3;
  if (add_aid("xxxx\\F_tmaid.dat", "\xA0\x00\x00\x00\x03\x10\x10", 7, 3, 0) != 0 ||
      add_aid("xxxx\\F_tmaidl.dat", "\xA0\x00\x00\x00\x04\x10\x10", 7, 2, 1) != 0)
    return 3;

  CardIn in;
  memset(&in, 0, sizeof in);
  snprintf(in.title, sizeof in.title, "%s", "SALE");
  /* Over the contactless floor limit and under the CVM limit: online, no PIN. */
  snprintf(in.amount, sizeof in.amount, "%s", "000000020000");
  snprintf(in.card_prompt, sizeof in.card_prompt, "%s", tap ? "Tap card" : "Insert card");
  in.read_flags = tap ? 4 : 2;
  in.timeout = 5000;
  in.pin_dukpt_gid = in.data_dukpt_gid = in.pin_key_index = -1;
  in.iAidStoreSign = 1; /* the contact or contactless AID file by the way the card came */
  CardOut out;
  memset(&out, 0, sizeof out);
  int r = emv_read_card(&in, &out);
  const int type = tap ? 3 : 2;
  if (r != EMV_OUT_ONLINE || out.card_type != type || out.ic_data_len <= 0) {
    fprintf(stderr, "emvflow_demo: emv_read_card %d, card type %d, field 55 of %d bytes\n", r, (int)out.card_type,
            (int)out.ic_data_len);
    return 1;
  }
  /* The online request's field 55 carries the card's cryptogram (9F26) and
   * says it is an authorisation request cryptogram (9F27 = 80). */
  const unsigned char* v = NULL;
  if (find_tag(out.ic_data, out.ic_data_len, 0x9F26, &v) != 8 || find_tag(out.ic_data, out.ic_data_len, 0x9F27, &v) != 1 ||
      v[0] != 0x80) {
    fprintf(stderr, "emvflow_demo: field 55 lacks an ARQC\n");
    return 1;
  }
  /* Field 55 also holds the card number and track 2: its length is shown,
   * not its bytes. */
  printf("emvflow: %s read online, field 55 of %d bytes with an ARQC\n", tap ? "contactless card" : "chip card",
         (int)out.ic_data_len);
  EMV_online_cardemv_free();
  return 0;
}
