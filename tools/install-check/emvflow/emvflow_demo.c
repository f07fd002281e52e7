/* An application of libemvflow built against the installed libraries: it
 * reads the virtual chip card that POSVANE_SIM_CARD names (in the slot of the
 * simulated terminal the libraries carry, whose files live under
 * POSVANE_SIM_ROOT) and checks field 55 of the online request. */
#include <stdio.h>
#include <string.h>

#include <emvflow.h>
#include <tamrix.h>

/* One record of the kernel's AID file (409 bytes): the AID at 0, its length
 * at 16, the kernel at 386; the rest zero takes the kernel's defaults. */
enum { kAidRecord = 409, kAidLenAt = 16, kKernelAt = 386 };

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

int main(void) {
  if (EMV_iKernelInit() != 0) return 3;
  unsigned char aid[kAidRecord];
  memset(aid, 0, sizeof aid);
  memcpy(aid, "\xA0\x00\x00\x00\x03\x10\x10", 7);
  aid[kAidLenAt] = 7;
  aid[kKernelAt] = 3;
  char aidFile[64] = "xxxx\\F_tmaid.dat";
  QDPos_GetFilePath(aidFile);
  if (Ex_File_AddRecByName(aidFile, aid) != 0) return 3;

  CardIn in;
  memset(&in, 0, sizeof in);
  snprintf(in.title, sizeof in.title, "%s", "SALE");
  snprintf(in.amount, sizeof in.amount, "%s", "000000002000");
  snprintf(in.card_prompt, sizeof in.card_prompt, "%s", "Insert card");
  in.read_flags = 2;
  in.timeout = 5000;
  in.pin_dukpt_gid = in.data_dukpt_gid = in.pin_key_index = -1;
  CardOut out;
  memset(&out, 0, sizeof out);
  int r = emv_read_card(&in, &out);
  if (r != EMV_OUT_ONLINE || out.card_type != 2 || out.ic_data_len <= 0) {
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
  printf("emvflow: card read, field 55 of %d bytes with an ARQC\n", (int)out.ic_data_len);
  EMV_online_cardemv_free();
  return 0;
}
