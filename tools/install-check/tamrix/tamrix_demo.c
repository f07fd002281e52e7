/* An application of libtamrix built against the installed library: it keeps
 * records in an indexed record file and derives the DUKPT keys and PIN blocks
 * of the published test vectors (ANSI X9.24-1:2009 Annex A: BDK
 * 0123456789ABCDEFFEDCBA9876543210, KSN FFFF9876543210E00000, PIN 1234,
 * PAN 4012345678909). The library's terminal files live under
 * POSVANE_SIM_ROOT. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <tamrix.h>

static int failures;

/* Writes two upper-case digits per byte, and sprintf adds a closing NUL, so out needs 2n+1 bytes:
   16 bytes fill 33. */
static void hex(const unsigned char* p, int n, char* out) {
  for (int i = 0; i < n; i++) sprintf(out + 2 * i, "%02X", p[i]);
}

/* The 65-byte text takes at most 32 bytes of input, and callers pass 16, 10 or 8. A mismatch is
   reported and counted, and checking goes on. */
static void expect_hex(const char* what, const unsigned char* got, int n, const char* want) {
  char text[65];
  hex(got, n, text);
  if (strcmp(text, want) != 0) {
    fprintf(stderr, "tamrix_demo: %s is %s, not %s\n", what, text, want);
    failures++;
  }
}

static void check(const char* what, int ok) {
  if (!ok) {
    fprintf(stderr, "tamrix_demo: %s failed\n", what);
    failures++;
  }
}

static void record_file(void) {
  ExFileDesc d;
  memset(&d, 0, sizeof d);
  d.recLen = 16;
  /* The search below finds "BBBB" at positions 1 to 4 and "seco" at 5 to 8 of "BBBBsecond recrd",
     so these offsets count from 1. */
  d.key1Off = 1;
  d.key1Len = 4;
  d.key2Off = 5;
  d.key2Len = 4;
  d.indexFlag = 1;
  strcpy(d.fileName, "xxxx\\F_demo.dat");
  check("Ex_File_CreatFile", Ex_File_CreatFile(&d) == 0);
  /* Each text is exactly recLen (16) characters before its terminating NUL. */
  const char* recs[] = {"AAAAfirst record", "BBBBsecond recrd"};
  for (int i = 0; i < 2; i++) check("Ex_File_AddRecByName", Ex_File_AddRecByName(d.fileName, recs[i]) == 0);
  int count = 0;
  check("Ex_File_GetRecSum", Ex_File_GetRecSum(d.fileName, &count) == 0 && count == 2);
  char out[16];
  int recNo = 0;
  /* Record numbers start at 1: the second record added is expected as number 2. */
  check("Ex_File_FindRec",
        Ex_File_FindRec(d.fileName, "BBBB", "seco", 1, out, &recNo) == 0 && recNo == 2 && memcmp(out, recs[1], 16) == 0);
  const char* root = getenv("POSVANE_SIM_ROOT");
  char path[512];
  struct stat st;
  /* The backslash name is expected under the root's xxxx folder. Without POSVANE_SIM_ROOT the
     check looks in the current directory. */
  snprintf(path, sizeof path, "%s/xxxx/F_demo.dat", root ? root : ".");
  /* Only a header plus two 16-byte records with no padding passes. */
  check("the record file under POSVANE_SIM_ROOT",
        stat(path, &st) == 0 && st.st_size == EX_FILE_HEADER_SIZE + 2 * 16);
}

/* No digit is validated, and an odd last digit is dropped, so 20 characters give 10 bytes. */
static int unhex(const char* text, unsigned char* out) {
  int n = (int)strlen(text) / 2;
  for (int i = 0; i < n; i++) sscanf(text + 2 * i, "%2hhx", &out[i]);
  return n;
}

static void dukpt(void) {
  unsigned char bdk[16], ksn[10], ik[16];
  unhex("0123456789ABCDEFFEDCBA9876543210", bdk);
  unhex("FFFF9876543210E00000", ksn);
  /* Derived straight from the BDK and the KSN, before any store is loaded. */
  check("dukpt_tdes_derive_ik", dukpt_tdes_derive_ik(bdk, ksn, ik) == 0);
  expect_hex("IPEK", ik, 16, "6AC292FAA1315B4D858AB3A3D7D5933A");

  /* Group 0 of the library's own store, loaded from the BDK: each KSN makes
   * the next transaction key current. */
  static const struct {
    const char* ksn;
    const char* key;
    const char* pinBlock;
  } vectors[] = {
      {"FFFF9876543210E00001", "042666B49184CFA368DE9628D0397BC9", "1B9C1845EB993A7A"},
      {"FFFF9876543210E00002", NULL, "10A01C8D02C69107"},
      {"FFFF9876543210E00003", "0DF3D9422ACA56E547676D07AD6BADFA", "18DC07B94797B466"},
  };
  check("qd_dukpt_load_bdk", qd_dukpt_load_bdk(0, ksn, bdk) == 0);
  for (int i = 0; i < 3; i++) {
    unsigned char got[10], key[16], block[8];
    check("qd_dukpt_get_ksn", qd_dukpt_get_ksn(0, got, sizeof got) == 0);
    expect_hex("KSN", got, 10, vectors[i].ksn);
    /* The second vector has no key, so that round checks only the KSN and the PIN block. */
    if (vectors[i].key) {
      check("qd_dukpt_get_key", qd_dukpt_get_key(key, DUKPT_VARIANT_RAW) == 0);
      expect_hex("transaction key", key, 16, vectors[i].key);
    }
    check("qds_encrypt_pin_proc", qds_encrypt_pin_proc(PIN_KEY_DUKPT, 0, 0, "4012345678909", block, "1234") == 0);
    expect_hex("PIN block", block, 8, vectors[i].pinBlock);
  }
}

int main(void) {
  printf("tamrix %s\n", _tamrix_version());
  record_file();
  dukpt();
  /* Every check has run by now, and any counted failure makes the exit status 1. */
  if (failures) return 1;
  printf("tamrix: record file written, published DUKPT keys and PIN blocks derived\n");
  return 0;
}
