/* Contracts of emvflow.h tried by an application that knows only the
 * installed header (no source), each in a process of its own:
 *   emvflow_contracts track  the track readers on records with no NUL that
 *                            end at a page the process may not read
 *   emvflow_contracts card   the card POSVANE_SIM_CARD names (written from
 *                            the header alone) read online, the terminal's
 *                            country code and currency from the terminal-
 *                            parameter file, then from the setter called in
 *                            the online-PIN hook
 *   emvflow_contracts pack   the packed completion with the longest tag list
 *                            into a buffer of the size the header states,
 *                            ending at a page the process may not write */
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <emvflow.h>
#include <tamrix.h>

static int failures;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "emvflow_contracts: %s\n", what);
    failures++;
  }
}

/* `size` bytes that end where a page the process may not touch begins. */
static unsigned char* guarded(size_t size) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  unsigned char* m = mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED || size > page || mprotect(m + page, page, PROT_NONE) != 0) return NULL;
  return m + page - size;
}

/* The TLV at *at of a flat run of BER-TLV objects: its tag (bytes as one
 * number) and value; *at moves past it. -1 at the end or when malformed. */
static int next_tlv(const unsigned char* p, int len, int* at, unsigned* tag, const unsigned char** value) {
  int i = *at;
  if (i >= len) return -1;
  unsigned t = p[i++];
  if ((t & 0x1F) == 0x1F) {
    do {
      if (i >= len) return -1;
      t = t << 8 | p[i];
    } while (p[i++] & 0x80);
  }
  if (i >= len) return -1;
  int n = p[i++];
  if (n == 0x81 && i < len) {
    n = p[i++];
  } else if (n > 0x80) {
    return -1;
  }
  if (i + n > len) return -1;
  *tag = t;
  *value = p + i;
  *at = i + n;
  return n;
}

/* The value of `tag` in field 55 as hex text ("" when absent). */
static const char* field55_hex(const CardOut* out, unsigned tag) {
  static char text[64];
  const unsigned char* v;
  unsigned t;
  int at = 0, n;
  text[0] = 0;
  while ((n = next_tlv(out->ic_data, out->ic_data_len, &at, &t, &v)) >= 0)
    if (t == tag) {
      for (int i = 0; i < n && i < 31; i++) snprintf(text + 2 * i, 3, "%02X", v[i]);
      break;
    }
  return text;
}

/* ---- track ---------------------------------------------------------------- */

static int track(void) {
  /* Each case's tracks fill their fields (one byte repeated after a text);
   * a "" text with a NUL pad leaves the track empty. */
  static const struct {
    const char* what;
    const char *t1, *t2, *t3;
    char pad1, pad2, pad3;
    const char* name; /* NULL: none */
    const char* pan;  /* NULL: none */
  } cases[] = {
      {"no separator anywhere", "", "", "", 'A', '1', '3', NULL, NULL},
      {"a single '^' in track 1", "B4761739001010010^CARD", "", "", 'A', '1', '3', NULL, NULL},
      {"a name in a full track 1", "B4761739001010010^CARD/HOLDER^2712201", "4761739001010010=27122011143804400000", "",
       '0', '0', '3', "CARD/HOLDER", "4761739001010010"},
      {"an empty track 2, a full track 3", "", "", "014761739001010010=", 'A', 0, '0', NULL, "4761739001010010"},
  };
  for (size_t c = 0; c < sizeof cases / sizeof cases[0]; c++) {
    EmvTrackRecord* rec = (EmvTrackRecord*)guarded(sizeof(EmvTrackRecord));
    if (!rec) return 3;
    memset(rec->track1, cases[c].pad1, sizeof rec->track1);
    memset(rec->track2, cases[c].pad2, sizeof rec->track2);
    memset(rec->track3, cases[c].pad3, sizeof rec->track3);
    memcpy(rec->track1, cases[c].t1, strlen(cases[c].t1));
    memcpy(rec->track2, cases[c].t2, strlen(cases[c].t2));
    memcpy(rec->track3, cases[c].t3, strlen(cases[c].t3));
    const char* tr = (const char*)rec;
    char name[27] = "", pan[20] = "", yymm[5], code[4];
    const int rn = emv_track_get_chname(tr, name), rc = card_track_get_chname(tr, name), rp = emv_track_get_pan(tr, pan);
    emv_track_get_expdate(tr, yymm);
    emv_track_get_service_code24(tr, code);
    const int valid = emv_track_is_valid(tr);
    emv_track_is_icc(tr);
    track_IsIcc(tr);
    char what[96];
    snprintf(what, sizeof what, "track record, %s: name %d \"%s\", PAN %d \"%s\"", cases[c].what, rn, name, rp, pan);
    check(cases[c].name ? rn == 0 && rc == 0 && strcmp(name, cases[c].name) == 0 : rn == -1 && rc == -1, what);
    check(cases[c].pan ? rp == 0 && strcmp(pan, cases[c].pan) == 0 : rp == -1, what);
    check(valid == 0, what);
  }
  if (!failures) printf("emvflow: track readers stay within records ending at an unreadable page\n");
  return failures ? 1 : 0;
}

/* ---- the reads of `card` and `pack` ---------------------------------------- */

/* The card's AID in the contact AID file. */
static int add_aid(void) {
  EmvAidRecord a;
  memset(&a, 0, sizeof a);
  memcpy(a.aid, "\xA0\x00\x00\x00\x03\x10\x10", 7);
  a.aid_len = 7;
  a.kernel_id = 3;
  char path[64] = "xxxx\\F_tmaid.dat";
  QDPos_GetFilePath(path);
  return Ex_File_AddRecByName(path, &a);
}

static EmvTerminalRecord terminal(const char* country, const char* currency) {
  EmvTerminalRecord t;
  memset(&t, 0, sizeof t);
  memcpy(t.country_code, country, 2);
  memcpy(t.currency, currency, 2);
  memcpy(t.capabilities, "\xE0\xF8\xC8", 3);
  t.terminal_type = 0x22;
  snprintf(t.merchant_name, sizeof t.merchant_name, "%s", "CONTRACT SHOP");
  return t;
}

/* The terminal-parameter file as the header says: a record file of one
 * 359-byte EmvTerminalRecord. */
static int write_terminal_file(const EmvTerminalRecord* t) {
  ExFileDesc d;
  memset(&d, 0, sizeof d);
  d.recLen = (int)sizeof *t;
  snprintf(d.fileName, sizeof d.fileName, "%s", "xxxx\\F_tmpara.dat");
  QDPos_GetFilePath(d.fileName);
  if (Ex_File_CreatFile(&d) != 0) return -1;
  return Ex_File_AddRecByName(d.fileName, t);
}

static int read_chip(int pinInput, int keep, CardOut* out) {
  CardIn in;
  memset(&in, 0, sizeof in);
  snprintf(in.title, sizeof in.title, "%s", "SALE");
  snprintf(in.amount, sizeof in.amount, "%s", "000000020000");
  snprintf(in.card_prompt, sizeof in.card_prompt, "%s", "Insert card");
  in.read_flags = 2;
  in.timeout = 5000;
  in.pin_input = pinInput;
  in.pin_dukpt_gid = in.data_dukpt_gid = in.pin_key_index = -1;
  in.ic_online_keep = keep;
  memset(out, 0, sizeof *out);
  return emv_read_card(&in, out);
}

static EmvTerminalRecord g_fromHook;

/* Runs after the kernel's parameter request: the setter's values hold for
 * the rest of the read. */
static int online_pin_hook(int arg, const char* amount12, char* pin) {
  (void)arg;
  (void)amount12;
  emvapi_set_terminalparam(&g_fromHook);
  memcpy(pin, "1234", 5);
  return 0;
}

static int card(void) {
  if (EMV_iKernelInit() != 0 || add_aid() != 0) return 3;
  const EmvTerminalRecord file = terminal("\x03\x64", "\x03\x64");
  if (write_terminal_file(&file) != 0) return 3;
  CardOut out;
  int r = read_chip(0, 0, &out);
  check(r == EMV_OUT_ONLINE && out.card_type == 2, "the card written from the header does not read online");
  check(strcmp(out.pan, "4761739001010010") == 0 && strncmp(out.exp_data, "2712", 4) == 0 &&
            strcmp(out.ch_name, "TEST/HEADER") == 0,
        "the card's PAN, expiry or name differ");
  check(strlen(field55_hex(&out, 0x9F26)) == 16 && strcmp(field55_hex(&out, 0x9F27), "80") == 0,
        "field 55 lacks the ARQC");
  check(strcmp(field55_hex(&out, 0x9F1A), "0364") == 0 && strcmp(field55_hex(&out, 0x5F2A), "0364") == 0,
        "field 55 lacks the file's 9F1A and 5F2A");
  check(strcmp(field55_hex(&out, 0x9F35), "22") == 0, "field 55 lacks the file's 9F35");

  g_fromHook = terminal("\x08\x40", "\x09\x78");
  EMV_SetInputOnlinePin(online_pin_hook);
  r = read_chip(1, 0, &out);
  check(r == EMV_OUT_ONLINE && out.pin_len == 4, "the read with the online-PIN hook does not go online with its PIN");
  check(strcmp(field55_hex(&out, 0x9F1A), "0840") == 0 && strcmp(field55_hex(&out, 0x5F2A), "0978") == 0,
        "field 55 lacks the values the setter gave in the online-PIN hook");
  if (!failures)
    printf("emvflow: a card written from the header read online; 9F1A and 5F2A from the terminal-parameter file, "
           "then from the setter in the online-PIN hook\n");
  return failures ? 1 : 0;
}

static int pack(void) {
  if (EMV_iKernelInit() != 0 || add_aid() != 0) return 3;
  /* The longest list the call reads: 256 hex characters of one tag. */
  static const struct {
    const char* tag;
    unsigned number;
  } lists[] = {{"9F26", 0x9F26}, {"57", 0x57}};
  for (size_t l = 0; l < sizeof lists / sizeof lists[0]; l++) {
    char list[257] = "";
    while (strlen(list) + strlen(lists[l].tag) <= 256) strcat(list, lists[l].tag);
    CardOut out;
    if (read_chip(0, 1, &out) != EMV_OUT_ONLINE) return 3;
    unsigned char* tlv = guarded(EMV_PACK_TLV_MAX);
    if (!tlv) return 3;
    int len = -1;
    const int r = emv_onlineresp_proc_pack(0, "00", "", list, tlv, &len);
    /* Whole TLVs of the tag, each the same, as many as fit. */
    int at = 0, count = 0, first = -1, n;
    unsigned t;
    const unsigned char* v;
    while ((n = next_tlv(tlv, len, &at, &t, &v)) >= 0 && t == lists[l].number && (first < 0 || n == first)) {
      first = n;
      count++;
    }
    const int tlvLen = first < 0 ? 0 : len / (count ? count : 1);
    const int listed = (int)(strlen(list) / strlen(lists[l].tag));
    char what[128];
    snprintf(what, sizeof what, "packed completion of %d x %s: result %d, %d bytes, %d whole TLVs", listed,
             lists[l].tag, r, len, count);
    check(r == 0 && len > 0 && len <= EMV_PACK_TLV_MAX && at == len, what);
    check(count == listed || (count < listed && len + tlvLen > EMV_PACK_TLV_MAX), what);
    printf("emvflow: %s within %d\n", what, EMV_PACK_TLV_MAX);
  }
  return failures ? 1 : 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "track") == 0) return track();
  if (argc == 2 && strcmp(argv[1], "card") == 0) return card();
  if (argc == 2 && strcmp(argv[1], "pack") == 0) return pack();
  fprintf(stderr, "usage: emvflow_contracts track|card|pack\n");
  return 2;
}
