/* libtamrix: application support library of the second terminal platform.
 * Results are 0 for success and negative for failure unless a function says
 * otherwise; the record-file and BER-TLV modules also keep one library-wide
 * last error code (Ex_Get_Public_ErrCode).
 *
 * Threads: the library holds no locks, and its modules keep their state
 * (the last error, the random generator, the key store's buffers, the
 * flash images) in module variables: call it from one thread at a time.
 * The one exception is StopSelectCard, which another thread may call to
 * stop a contactless card search in progress (it sets g_StopCardFlag
 * atomically; write the flag only through StartSelectCard and
 * StopSelectCard).
 *
 * Files. The library names files as the platform does ("xxxx\NAME",
 * "data\NAME", "appm\NAME"); on a PC, where it runs on the simulated
 * terminal, libposvane_sim.so.1 installed beside it (the library finds it in
 * its own folder), such a name is the file xxxx/NAME (and so on) under
 * the terminal's root folder, POSVANE_SIM_ROOT (default: the working
 * folder); a name without such a prefix is a file under the root as well,
 * and a name with a ".." part (parts run between slashes or backslashes),
 * which could lead out of the root, names no file (the record-file
 * functions refuse it as a bad name, -2000, before touching any file).
 * What the library itself creates or changes there:
 *   data/sysCfg.ini   settings: [security] the keys that used to be built in
 *                     (written with their old values on first use), [appm]
 *                     termindex (appm_run_app); [pages] test_card_key is read
 *   appm/             folder made by appm_start_page; appm/appm.ini is read
 *   flash/onchip.bin  the on-chip flash: key store pages, DUKPT stores, RSA
 *                     key slots and key files, their spare copies and journal
 *   log/osl.log       the debug log (ex_log), through the platform's log
 *   NAME, NAME.idx    record files, at the names the caller gives
 * It reads data/logo.bmp (ap_logo_page_show) and deletes xxxx/temp.SGN
 * (ap_sign_print_clean). */
#ifndef TAMRIX_H
#define TAMRIX_H

#include <stdint.h>

#if defined(TAMRIX_BUILD)
#define TAMRIX_API __attribute__((visibility("default")))
#else
#define TAMRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- checksums and version ------------------------------------------- */
TAMRIX_API int qd_getlrc(const unsigned char* data, int len);
TAMRIX_API int qd_crc(const unsigned char* data, int len);
TAMRIX_API int qd_crc8(const unsigned char* data, int len);
TAMRIX_API int qd_crc16(const unsigned char* data, int len);
TAMRIX_API int qd_crc32(const unsigned char* data, int len);
TAMRIX_API const char* _tamrix_version(void);

/* ---- conversions ------------------------------------------------------ */
/* Packed date-time handed by value to Ex_Str_TimeSt2Sz. */
typedef struct {
  uint16_t year;
  uint8_t month, day, weekday, hour, minute, second;
} ExTimeSt;

TAMRIX_API int Ex_Str_AscToHex(const char* text, int nChars, int leftPad, unsigned char* out);
/* Writes nNibbles characters and a NUL. */
TAMRIX_API int Ex_Str_HexToAsc(const unsigned char* bytes, int nNibbles, int oddFlag, char* out);
/* Integers in bytes. The Char forms are big-endian (most significant byte
 * first; the order the library stores integers in): Ex_Str_IntToChar4 and
 * Ex_Str_Char4ToInt read and write 4 bytes, Ex_Str_IntToChar2 and
 * Ex_Str_Char2ToInt 2 (the write leaves out untouched for a value above
 * 65535). The C4 forms are little-endian (least significant byte first):
 * Ex_Str_IntToC4 and C4ToInt. Ex_Str_Char4ToInt also stores the value
 * through valueOut when it is not null. */
TAMRIX_API unsigned char* Ex_Str_IntToChar4(unsigned char* out, uint32_t value);
TAMRIX_API unsigned char* Ex_Str_IntToC4(unsigned char* out, uint32_t value);
TAMRIX_API uint32_t C4ToInt(const unsigned char* in);
TAMRIX_API uint32_t Ex_Str_Char4ToInt(uint32_t* valueOut, const unsigned char* in);
TAMRIX_API unsigned char* Ex_Str_IntToChar2(unsigned char* out, uint32_t value);
TAMRIX_API uint32_t Ex_Str_Char2ToInt(uint32_t* valueOut, const unsigned char* in);
/* out holds at least 21 bytes. */
TAMRIX_API int Ex_Str_LongToChar12(char* out, int64_t value);
TAMRIX_API int64_t Ex_Str_Char12ToLong(int64_t* out, const char* text);
TAMRIX_API int Ex_Str_ByteToBcd(int value, unsigned char* out);
TAMRIX_API int Ex_Str_BcdToByte(unsigned char bcd, int* out);
TAMRIX_API int Ex_Str_IntToBcd(unsigned char* out, int* lenInOut, int value);
TAMRIX_API int Ex_Str_BcdToInt(const unsigned char* bcd2, int* out);
TAMRIX_API int Ex_IntTo4Bcd(unsigned char* out4, int* outLen, int value);
TAMRIX_API uint64_t Ex_BcdtoUint64(const unsigned char* bcd, int nBytes);
/* The counter text's buffer holds at least 7 bytes. */
TAMRIX_API int Ex_Str_IncOne(char* text);
TAMRIX_API void Ex_Str_Reverse(const unsigned char* in, unsigned char* out, int n);
TAMRIX_API char* Ex_Str_myitoa(int value, char* out, int base);
TAMRIX_API int Ex_Str_TimeSt2Sz(ExTimeSt dateTime, char* out);
TAMRIX_API int Ex_GetDataTime(unsigned char* out7);
TAMRIX_API int Valid_YYMMDD(const unsigned char* bcd3);
TAMRIX_API char IsExpire(const unsigned char* yymm2);
TAMRIX_API int Ex_ConvPanDis(const char* pan, char* out, int* outLen);
TAMRIX_API int Ex_ConvInputAmount(const char* digits, char* out);
TAMRIX_API int IntervorInputAmount(const char* digits, char* out);
TAMRIX_API int Ex_ConvertDate(const char* yymmdd, char* out);
TAMRIX_API int Ex_ConvertTime(const char* hhmmss, char* out);
TAMRIX_API int strslen(const char* text);
TAMRIX_API int QD_STR2INT(const char* text, int len);
TAMRIX_API int AcuXor(const unsigned char* a, const unsigned char* b, int n, unsigned char* out);
TAMRIX_API int String2Int_Float(const char* text);
TAMRIX_API char* Rstrchr(const char* text, int ch);

/* ---- string and amount helpers --------------------------------------- */
TAMRIX_API int SplitStrToHexDecimal(const unsigned char* bytes, int n, char* out);
TAMRIX_API int AmoutStrToMsgfieldstr(const char* digits, int len, char* out);
TAMRIX_API void IntToFixedStr(int value, int width, char* out);
TAMRIX_API int FixedStrtoInt(int width, const char* text);
TAMRIX_API int StrToBcd(const char* text, int nDigits, int align, unsigned char* out);
/* Amounts keep 64 bits. */
TAMRIX_API int64_t AmoutStrToLongint(const char* text);
TAMRIX_API int LongintToAmoutStr(char* out, int64_t amount);
TAMRIX_API int FindAndReplaceCharXByCharY(char* text, char x, char y);
TAMRIX_API int FindStrInString(const char* hay, int count, const char* needle, int n);
TAMRIX_API int ClearSpaceOfStr(int n, const char* src, char* out);
TAMRIX_API char IsDigitStr(const char* text);
TAMRIX_API int get_char_num(const char* text, char ch);
TAMRIX_API char ValidateIP(const char* text);
TAMRIX_API char ValidatePort(const char* text);
TAMRIX_API unsigned char UncodeUTP(const char* pair);
TAMRIX_API int UCOS_to_UTP(const char* hexText, unsigned char* out, int nBytes);
TAMRIX_API int IntToChar_4(char* out4, int value);
TAMRIX_API int64_t IntervorCharToInt(const char* text);
TAMRIX_API int BCD2ASC(char* out, const unsigned char* bcd, int nNibbles, int oddFlag);
TAMRIX_API int ConvetAmoutToDis(const char* digits, char* out);
TAMRIX_API void DisAmouont(const unsigned char* bcd, int nBytes, char* out);
TAMRIX_API char* QDPos_GetFilePath(char* path);
TAMRIX_API int QDPosSetSysTime(void);
TAMRIX_API int SetTimeChar(void);
TAMRIX_API int QDPos_FillStrZero(const char* text, int width, char* out);
TAMRIX_API int QDPos_FillStrim(const char* text, int width, char* out);
TAMRIX_API int QDPos_InsertSeprite(const char* text, int pos, char ch, char* out);
TAMRIX_API char* QDpos_Publicstrim(char* text);
TAMRIX_API int ConvertTimeFormat(char* buf);

/* ---- file wrappers ---------------------------------------------------- */
TAMRIX_API int qd_access(const char* path, int mode);
TAMRIX_API int qd_fopen(const char* path, int flags);
TAMRIX_API int qd_creat(const char* path);
TAMRIX_API int qd_fclose(int h);
TAMRIX_API int qd_fseek(int h, int offset, int whence);
TAMRIX_API int qd_fread(int h, void* buf, int n);
TAMRIX_API int qd_fwrite(int h, const void* buf, int n);
TAMRIX_API int qd_fsyncwrite(int h, const void* buf, int n);
TAMRIX_API int qd_fdelete(const char* path);
TAMRIX_API int qd_ftell(int h);
TAMRIX_API int qd_frename(const char* from, const char* to);
TAMRIX_API int qd_fsetlength(const char* path, int len);
TAMRIX_API int qd_fgetlength(const char* path);
TAMRIX_API int qd_fchmod(void);

/* ---- random numbers --------------------------------------------------- */
TAMRIX_API int ran1(int* seed);
TAMRIX_API int qd_srand(int seed);
TAMRIX_API int rand_long(void);
TAMRIX_API void rand_vector(unsigned char* buf, int len);
TAMRIX_API int qd_random(int len, unsigned char* buf);

/* ---- BER-TLV ---------------------------------------------------------- */
typedef struct {
  int32_t tagLen;
  const unsigned char* tag;
  int32_t valueLen;
  const unsigned char* value; /* null for a zero-length value */
} TlvItem;

/* ---- indexed record file and the library-wide last error -------------- */
#define EX_FILE_HEADER_SIZE 267
#define EX_FILE_MAX_REC 1024

typedef struct {
  int recLen;  /* 1..1024 */
  int key1Off; /* 1-based position of key 1 in the record */
  int key1Len;
  int key2Off;
  int key2Len;
  unsigned char indexFlag; /* 1: keep a ".idx" companion */
  char fileName[256];
} ExFileDesc;

/* The record-file functions return 0 on success; a failure returns -1 (or
 * the failing platform call's negative result) and sets the last error
 * (Ex_Get_Public_ErrCode) to one of these codes; success leaves it as it
 * was:
 *   -2000 file name missing, empty, longer than 256 characters or with a
 *         ".." part (every function that takes a name but the handle forms)
 *   -2001 record length above 1024
 *   -2003 file length unreadable, or the range asked for lies outside the
 *         file or the 1024-byte limit
 *   -2004 index keys incomplete (a zero offset or length) or beyond the record
 *   -2006 seek failed
 *   -2007 file does not exist (Ex_File_GetParam and Ex_FileHead_GetParam;
 *         the other functions report a missing file as -2013)
 *   -2008 old data file could not be deleted
 *   -2009 old index file could not be deleted
 *   -2010 index file could not be created
 *   -2011 data file could not be created
 *   -2012 data file could not be closed (flushed) after creation
 *   -2013 file could not be opened
 *   -2014 header could not be read
 *   -2015 file could not be opened for appending; a parameter read failed
 *   -2016 record could not be read (also: record number below 1 or beyond the end)
 *   -2017 no record matches the keys
 *   -2018 record or parameter write incomplete
 *   -2019 header write failed
 *   -2020 no (further) record matches the keys in a delete
 *   -2021 index entry could not be written
 *   -2022 index could not be compacted after a delete */
TAMRIX_API int Ex_Set_PublibErrCode(int code);
TAMRIX_API int Ex_Get_Public_ErrCode(void);
TAMRIX_API int Ex_File_CreatFile(ExFileDesc* desc);
TAMRIX_API int Ex_File_DelFile(const char* name);
/* *count = the number of records; a missing file fails with -2013. */
TAMRIX_API int Ex_File_GetRecSum(const char* name, int* count);
/* Record buffers hold the file's record length (at most 1024 bytes). */
TAMRIX_API int Ex_File_AddRecByName(const char* name, const void* record);
TAMRIX_API int Ex_File_UpdateRecByName(const char* name, int recNo, const void* record);
TAMRIX_API int Ex_File_ReadRecByName(const char* name, int recNo, void* out);
TAMRIX_API int Ex_File_ReadRecByHandle(int handle, int recNo, void* out, const char* name);
TAMRIX_API int Ex_File_UpdateRecByHandle(int handle, int recNo, const void* record);
TAMRIX_API int Ex_File_FindRec(const char* name, const void* key1, const void* key2, int startRecNo, void* recOut,
                               int* recNoOut);
TAMRIX_API int Ex_File_DelRecByName(const char* name, const void* key1, const void* key2);
TAMRIX_API int Ex_File_GetParam(const char* name, void* out, int offset, int len);
TAMRIX_API int Ex_FileHead_GetParam(const char* name, void* out, int offset, int len);
TAMRIX_API int Ex_File_SaveParam(const char* name, const void* data, int offset, int len);

/* ---- BER-TLV codec ---------------------------------------------------- */
/* Tags are NUL-terminated byte strings of 1 to 3 bytes. A flat run may hold
 * 0x00 and 0xFF filler bytes between objects. Functions copying a value take
 * the capacity of the caller's buffer; a value that does not fit fails with
 * -2108. Failures return -1 and set the last error:
 * -2100 count failed, -2101 malformed or truncated object, -2102 no item
 * array, -2103 tag not found, -2104 nothing to search (Ex_TLV_GetTagOff:
 * also not found), -2105 template not found, -2106 tag not among the items,
 * -2107 malformed tag to pack, -2108 value too long for its length form or
 * for the caller's buffer. */
/* Reads the tag at p; p must hold the whole tag. */
TAMRIX_API TlvItem* Ex_TLV_Parse_Tag(TlvItem* item, const unsigned char* p);
TAMRIX_API int TLV_Parser(TlvItem* item, const unsigned char* p, int remaining);
TAMRIX_API int Ex_TLV_Count(const unsigned char* buf, int len, int* count);
TAMRIX_API int Ex_TLV_Count_EX(const unsigned char* buf, int len, int* count);
/* *items is allocated with malloc; the caller frees it. */
TAMRIX_API int Ex_TLV_Unpack_Data(TlvItem** items, const unsigned char* buf, int len, int* count);
TAMRIX_API int Ex_TLV_Unpack_Data_EX(TlvItem** items, const unsigned char* buf, int len, int* count);
TAMRIX_API int TLV_GetData(const unsigned char* tag, const unsigned char* buf, int len,
                           const unsigned char** valuePtrOut, int* valueLenOut);
TAMRIX_API int Ex_TLV_GetDataByTag(const unsigned char* tag, const unsigned char* buf, int len,
                                   unsigned char* valueOut, int valueCap, int* valueLenOut);
TAMRIX_API int qd_TLV_GetDataByTag(const unsigned char* tag, const unsigned char* buf, int len,
                                   unsigned char* valueOut, int valueCap, int* valueLenOut);
/* templatePath: NUL-terminated one-byte template tags to descend through. */
TAMRIX_API int Ex_TLV_GetDataByTagandTmplt(const unsigned char* tag, const unsigned char* templatePath,
                                           const unsigned char* buf, int len, unsigned char* valueOut,
                                           int valueCap, int* valueLenOut);
TAMRIX_API int Ex_TLV_GetTagOff(const unsigned char* tag, const unsigned char* buf, int len, int* offOut,
                                int* objLenOut);
TAMRIX_API int Ex_TLV_GetDataFromTlv(const TlvItem* items, int count, const unsigned char* tag,
                                     unsigned char* valueOut, int valueCap, int* valueLenOut, int* indexOut);
TAMRIX_API int Ex_TLV_IsDuplicates(const TlvItem* items, int count, const unsigned char* tag);
TAMRIX_API int Ex_TLV_Pack_Data(unsigned char* out, int outCap, const unsigned char* tag,
                                const unsigned char* value, int valueLen, int* outLen);
/* Private forms: 2-byte tag with a 3-digit decimal length, and 1-byte tag
 * with a 1-byte length. out holds len + 5 (len + 2) bytes. */
TAMRIX_API int ecsn_tlv_data(unsigned char* out, const unsigned char* tag2, const unsigned char* value, int len);
TAMRIX_API int ecsn_tlv2_data(unsigned char* out, unsigned char tag1, const unsigned char* value, int len);

/* ---- string hashes and the hash table --------------------------------- */
TAMRIX_API unsigned int BKDRHash(const char* str);
TAMRIX_API unsigned int SDBMHash(const char* str);
TAMRIX_API unsigned int RSHash(const char* str);
TAMRIX_API unsigned int JSHash(const char* str);
TAMRIX_API unsigned int PJWHash(const char* str);
TAMRIX_API unsigned int ELFHash(const char* str);
TAMRIX_API unsigned int DJBHash(const char* str);
TAMRIX_API unsigned int APHash(const char* str);

typedef struct {
  unsigned char key[3]; /* all zero: free slot */
  uint16_t value1;
  uint16_t value2;
} HashEntry;

/* Hash of a NUL-terminated key at a table level. */
typedef unsigned int (*HashFunction)(const char* key, int level);

typedef struct {
  HashEntry* entries;
  int count;
  int level; /* 0..3: 127, 179, 229 or 277 slots */
  HashFunction hash;
} HashTable;

TAMRIX_API int InitHashTable(HashTable* table, HashFunction hash, int level);
/* values: value1 in the low 16 bits, value2 in the high; mode '1' overwrites
 * an existing key. The table grows a level when probing gets long. */
TAMRIX_API int InsertHash(HashTable* table, const unsigned char* key, uint32_t values, char mode, int keyLen);
TAMRIX_API int FindHash(const HashEntry* entries, int ignored, int level, HashFunction hash,
                        const unsigned char* key, int* indexOut);
TAMRIX_API int DeleteHash(HashTable* table, const unsigned char* key);
TAMRIX_API void ClearHashTable(HashTable* table);
TAMRIX_API void DestroyHashTable(HashTable* table);
TAMRIX_API int RecreateHashTable(HashTable* table);
TAMRIX_API void TraverseHash(const HashTable* table);

/* ---- software security module ------------------------------------------ */
/* Key indexes 0..99. Key types: 0 main, 1 PIN, 2 MAC, 3 track, 4 transport. */
typedef enum { PIN_KEY_STORED = 1, PIN_KEY_DUKPT = 2 } PinKeyType;
typedef enum {
  DUKPT_VARIANT_PIN = 0,
  DUKPT_VARIANT_MAC_REQUEST = 1,
  DUKPT_VARIANT_MAC_RESPONSE = 2,
  DUKPT_VARIANT_DATA_REQUEST = 3,
  DUKPT_VARIANT_DATA_RESPONSE = 4,
  DUKPT_VARIANT_RAW = 153
} DukptKeyVariant;

TAMRIX_API int qds_security_init(void);
TAMRIX_API int qds_set_key_save_type(int type);
TAMRIX_API int qds_setkeklen(int len);
TAMRIX_API int qds_setkeylen(int len);
TAMRIX_API int qds_setwkeylen(int len);
TAMRIX_API int qds_security_close(void);
TAMRIX_API int qds_clear_pci_key(void);
TAMRIX_API int qds_delete_key(int index, int type);
TAMRIX_API int qds_set_security_status(int status);
TAMRIX_API const char* qds_get_hw_ver(void);
TAMRIX_API const char* qds_get_fw_ver(void);
/* 8, 16 or 24; returns size. */
TAMRIX_API int qds_set_key_size(int size);

/* Loaders: 0, -1 for an index outside 0..99 or a bad type, -3 when the
 * index's main key is unset; the 4-byte check value goes to kcvOut. */
TAMRIX_API int qds_save_plaintext_key(int ignored, int index, int type, int ignored2, const unsigned char* components,
                                      int ignored3, unsigned char* kcvOut);
TAMRIX_API int qdsdk_save_plaintext_key(int type, int index, const unsigned char* key, unsigned char* kcvOut);
TAMRIX_API int qds_save_encrypted_mk(int type, int index, const unsigned char* data, unsigned char* kcvOut);
TAMRIX_API int qds_save_encrypted_key_ex(int ignored, int index, int type, const unsigned char* data, int ignored2,
                                         int chaining, unsigned char* kcvOut);
TAMRIX_API int qds_save_encrypted_key(int a, int index, int type, const unsigned char* data, int d,
                                      unsigned char* kcvOut);
TAMRIX_API int qdsdk_save_encrypted_key(int type, int index, const unsigned char* data, unsigned char* kcvOut);
TAMRIX_API int qdsdk_save_encrypted_key_ex(int type, int index, const unsigned char* data, int chaining,
                                           unsigned char* kcvOut);
TAMRIX_API int qdsdk_3des_run_ex(int keyType, int index, int mode, const unsigned char* in, int len,
                                 unsigned char* out, int chaining);
TAMRIX_API int qdsdk_3des_run(int keyType, int index, int mode, const unsigned char* in, int len, unsigned char* out);
TAMRIX_API int qdsdk_3des_run_ex2(int keyType, int index, int mode, const unsigned char* in, const unsigned char* extra,
                                  unsigned char* out, int len, int chaining);
TAMRIX_API int qds_get_des(int ignored, int index, const unsigned char* in8, unsigned char* out8);
TAMRIX_API int qds_get_3des(const unsigned char* in, unsigned char* out, int len, const unsigned char* key, int keyLen);

/* MACs (8 bytes; data zero-padded to whole blocks). */
TAMRIX_API int qds_get_mac(int ignored, int index, int ignored2, const unsigned char* data, int len,
                           unsigned char* macOut, int ignored3);
TAMRIX_API int qds_get_mac_ex(int ignored, int index, int ignored2, const unsigned char* data, int len,
                              unsigned char* macOut, int ignored3);
TAMRIX_API int qds_mac_ansix919(const unsigned char* key16, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int qds_mac_ansix919_index(int index, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int qds_set_mac_x99(int index, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int qds_set_mac_x919(int index, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int qds_set_mac_xor(int index, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int qds_set_mac_upay(int index, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int qds_get_macex(int type, int index, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int qd_sm_mac_upay(int index, const unsigned char* data, int len, unsigned char* macOut);
TAMRIX_API int get_encry_sn_info(const unsigned char* data, int len, unsigned char* out8);
TAMRIX_API void makeXOR(unsigned char* state, const unsigned char* data, int offset, int n);
TAMRIX_API void misc_xor_data(unsigned char* out, const unsigned char* a, const unsigned char* b, int n);
TAMRIX_API void makeXORnDES(const unsigned char* key, int keyLen, unsigned char* state, const unsigned char* data,
                            int offset, int n);
TAMRIX_API void makeXORnDES_ex(const unsigned char* key, int keyLen, unsigned char* state, const unsigned char* data,
                               int offset, int n);
TAMRIX_API int AscToHex1(const char* text, int nChars, int leftPad, unsigned char* out);

/* PIN blocks. PINs of 4 to 12 digits; formats 0 and 3 need a card number of
 * 13 to 19 digits, format 4 one of 12 to 19. Formats 0, 1, 3 give 8 bytes,
 * format 4 16 bytes (AES). 0 or -1. */
TAMRIX_API int qds_pin_encrypt(const char* pin, const char* pan, int format, const unsigned char* key, int keyLen,
                               unsigned char* out);
/* pinText null: the PIN is taken from the PIN pad. -1 for an index outside
 * 0..99 or a key type other than PinKeyType, -3 for an unset PIN key (for
 * PIN_KEY_DUKPT: no DUKPT key made current by qd_dukpt_get_ksn). */
TAMRIX_API int qds_encrypt_pin_proc(int keyType, int format, int keyIndex, const char* pan, unsigned char* out,
                                    const char* pinText);
/* keyType 2: DUKPT group indexOrGroup, its KSN goes to ksnOut (ksnCap bytes).
 * keyType 1 (and qdsm_get_online_pin): -3 for an unset PIN key. */
TAMRIX_API int qds_get_online_pin(const char* pin, int pinLen, int keyType, int indexOrGroup, int ignored,
                                  const char* pan, unsigned char* ksnOut, int ksnCap, unsigned char* out8);
TAMRIX_API int qdsm_get_online_pin(const char* pin, int pinLen, int ignored, int index, int ignored2, const char* pan,
                                   int ignored3, unsigned char* out16);

/* One SM4 block; mode 1 enciphers, otherwise deciphers. */
TAMRIX_API int qd_sm4Calc(unsigned char* out16, const unsigned char* in16, const unsigned char* key16, int mode,
                          int flag);
/* One single-DES block in software; bit 0 of mode: 0 encipher, 1 decipher. */
TAMRIX_API void sbi_des(const unsigned char* in8, const unsigned char* key8, unsigned char* out8, int mode);

/* ---- DUKPT key groups --------------------------------------------------- */
/* Groups 0..7: future-key store; 8..107: X9.24 records. Other groups fail. */
TAMRIX_API int dukpt_init(void);
TAMRIX_API uint32_t dukpt_set_write_flag(uint32_t value);
TAMRIX_API int qd_dukpt_load_ipek(int group, const unsigned char* ksn10, const unsigned char* ipek16);
TAMRIX_API int qd_dukpt_load_init_key(int group, const unsigned char* ksn10, const unsigned char* ipek16);
TAMRIX_API int qd_dukpt_load_bdk(int group, const unsigned char* ksn10, const unsigned char* bdk16);
TAMRIX_API int qd_dukpt_load_init_key3(int group, const unsigned char* ksn10, const unsigned char* bdk16);
TAMRIX_API int qd_dukpt_load_init_key2(int group, const unsigned char* encIpek16, const unsigned char* kcv3);
/* Makes the group's next transaction key current; its KSN (10 bytes, 12 for
 * an AES group) goes to ksnOut. 0, -1 (not loaded, bad group, buffer too
 * small), -2 (exhausted); on failure ksnOut is filled with 0xFF. */
TAMRIX_API int qd_dukpt_get_ksn(int group, unsigned char* ksnOut, int ksnCap);
/* The current transaction key under a variant (DukptKeyVariant), 16 bytes.
 * 0; -1 when no key is current (no qd_dukpt_get_ksn yet, or the last one
 * failed) or keyOut16 is null. An unknown variant writes nothing. */
TAMRIX_API int qd_dukpt_get_key(unsigned char* keyOut16, int variant);
TAMRIX_API int qd_dukpt_get_init_flag(void);
TAMRIX_API int qd_dukpt_clear(void);

TAMRIX_API int dukpt_func_init(int ignored);
/* keyType: 1 TDES, 2 AES-128, 3 AES-192, 4 AES-256. */
TAMRIX_API int dukpt_func_load_ipek(int group, int keyType, const unsigned char* ik32, const unsigned char* ksn);
TAMRIX_API int dukpt_func_load_bdk(int group, int keyType, const unsigned char* bdk, const unsigned char* ksn);
/* 0, 1 already exhausted, 2 just exhausted, -1 empty group or ksnCap short. */
TAMRIX_API int dukpt_func_get_ksn(int group, unsigned char* ksnOut, int ksnCap, int* ksnLen);
TAMRIX_API int dukpt_func_get_key(int group, int keyType, int variant, unsigned char* keyOut, int keyCap, int* keyLen);
TAMRIX_API int dukpt_func_clear(void);

/* ANSI X9.24-1 TDES DUKPT. */
TAMRIX_API int dukpt_tdes_derive_ik(const unsigned char* bdk16, const unsigned char* iksn10, unsigned char* ikOut16);
TAMRIX_API int dukpt_tdes_derive_txn_key(const unsigned char* ik16, const unsigned char* ksn10, unsigned char* keyOut16);
/* Advances the 21-bit counter of the KSN by one, skipping counters with
 * more than 10 one-bits: 0 advanced, 2 advanced to a counter past the last
 * usable one (0x1FF800; the group is now exhausted), 1 the counter was
 * already past it (the KSN is left as it was). */
TAMRIX_API int dukpt_tdes_ksn_advance(unsigned char* ksn10);
/* 1 when the counter is non-zero with at most 10 one-bits, else 0. */
TAMRIX_API int dukpt_tdes_ksn_is_valid(const unsigned char* ksn10);
/* 1 when the counter is past 0x1FF800, else 0. */
TAMRIX_API int dukpt_tdes_ksn_is_exhausted(const unsigned char* ksn10);
TAMRIX_API int dukpt_tdes_encrypt_pinblock(const unsigned char* txnKey, const unsigned char* pinBlock8,
                                           unsigned char* out8);
TAMRIX_API int dukpt_tdes_decrypt_pinblock(const unsigned char* txnKey, const unsigned char* in8,
                                           unsigned char* pinBlock8);
TAMRIX_API int dukpt_tdes_generate_request_mac(const unsigned char* txnKey, const unsigned char* data, int len,
                                               unsigned char* mac4);
TAMRIX_API int dukpt_tdes_generate_response_mac(const unsigned char* txnKey, const unsigned char* data, int len,
                                                unsigned char* mac4);
TAMRIX_API int dukpt_tdes_verify_request_mac(const unsigned char* txnKey, const unsigned char* data, int len,
                                             const unsigned char* mac4);
TAMRIX_API int dukpt_tdes_verify_response_mac(const unsigned char* txnKey, const unsigned char* data, int len,
                                              const unsigned char* mac4);
TAMRIX_API int dukpt_tdes_encrypt_request(const unsigned char* txnKey, const unsigned char* iv,
                                          const unsigned char* data, int len, unsigned char* out);
TAMRIX_API int dukpt_tdes_decrypt_request(const unsigned char* txnKey, const unsigned char* iv,
                                          const unsigned char* data, int len, unsigned char* out);
TAMRIX_API int dukpt_tdes_encrypt_response(const unsigned char* txnKey, const unsigned char* iv,
                                           const unsigned char* data, int len, unsigned char* out);
TAMRIX_API int dukpt_tdes_decrypt_response(const unsigned char* txnKey, const unsigned char* iv,
                                           const unsigned char* data, int len, unsigned char* out);

/* ANSI X9.24-3 AES DUKPT. Key types: 0 2TDEA, 1 3TDEA, 2 AES-128, 3 AES-192,
 * 4 AES-256, 5/6/7 HMAC-128/192/256. Results 0, 1 bad initial-key length,
 * 2 unknown key type, 3 working key longer than the initial key, or a
 * negative cipher error. */
TAMRIX_API int dukpt_aes_derive_ik(const unsigned char* bdk, int bdkLen, const unsigned char* ikId8,
                                   unsigned char* ikOut);
TAMRIX_API int dukpt_aes_derive_txn_key(const unsigned char* ik, int ikLen, const unsigned char* ksn12,
                                        unsigned char* keyOut);
/* The same for the 32-bit counter of an AES KSN (its last 4 bytes,
 * big-endian): at most 16 one-bits, the last usable counter 2^32 - 2^16.
 * 0 advanced, 2 advanced past the last usable counter, 1 already past it. */
TAMRIX_API int dukpt_aes_ksn_advance(unsigned char* ksn12);
/* 1 when the counter is non-zero with at most 16 one-bits, else 0. */
TAMRIX_API int dukpt_aes_ksn_is_valid(const unsigned char* ksn12);
/* 1 when the counter is past 2^32 - 2^16, else 0. */
TAMRIX_API int dukpt_aes_ksn_is_exhausted(const unsigned char* ksn12);
TAMRIX_API int dukpt_aes_derive_update_key(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                           unsigned char* out);
TAMRIX_API int dukpt_aes_derive_work_key(const unsigned char* ik, int ikLen, int usage, int keyType,
                                         const unsigned char* ksn, unsigned char* out, int* outLen);
TAMRIX_API int dukpt_aes_encrypt_pinblock(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                          const unsigned char* pinField16, const unsigned char* panField16,
                                          unsigned char* out16);
TAMRIX_API int dukpt_aes_decrypt_pinblock(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                          const unsigned char* in16, const unsigned char* panField16,
                                          unsigned char* pinField16);
TAMRIX_API int dukpt_aes_generate_request_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn,
                                               int keyType, const unsigned char* data, int len, unsigned char* mac16);
TAMRIX_API int dukpt_aes_generate_response_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn,
                                                int keyType, const unsigned char* data, int len, unsigned char* mac16);
TAMRIX_API int dukpt_aes_verify_request_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                             const unsigned char* data, int len, const unsigned char* mac16);
TAMRIX_API int dukpt_aes_verify_response_cmac(const unsigned char* ik, int ikLen, const unsigned char* ksn,
                                              int keyType, const unsigned char* data, int len,
                                              const unsigned char* mac16);
TAMRIX_API int dukpt_aes_generate_request_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn,
                                                      int keyType, const unsigned char* data, int len,
                                                      unsigned char* mac32);
TAMRIX_API int dukpt_aes_generate_response_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn,
                                                       int keyType, const unsigned char* data, int len,
                                                       unsigned char* mac32);
TAMRIX_API int dukpt_aes_verify_request_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn,
                                                    int keyType, const unsigned char* data, int len,
                                                    const unsigned char* mac32);
TAMRIX_API int dukpt_aes_verify_response_hmac_sha256(const unsigned char* ik, int ikLen, const unsigned char* ksn,
                                                     int keyType, const unsigned char* data, int len,
                                                     const unsigned char* mac32);
TAMRIX_API int dukpt_aes_encrypt_request(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                         const unsigned char* iv, const unsigned char* data, int len,
                                         unsigned char* out);
TAMRIX_API int dukpt_aes_decrypt_request(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                         const unsigned char* iv, const unsigned char* data, int len,
                                         unsigned char* out);
TAMRIX_API int dukpt_aes_encrypt_response(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                          const unsigned char* iv, const unsigned char* data, int len,
                                          unsigned char* out);
TAMRIX_API int dukpt_aes_decrypt_response(const unsigned char* ik, int ikLen, const unsigned char* ksn, int keyType,
                                          const unsigned char* iv, const unsigned char* data, int len,
                                          unsigned char* out);

/* Cipher back-end: ECB when iv is null (one block), CBC otherwise. */
TAMRIX_API int dukpt_des_encrypt(const unsigned char* key8, const unsigned char* iv, const unsigned char* in, int len,
                                 unsigned char* out);
TAMRIX_API int dukpt_tdes2_encrypt(const unsigned char* key16, const unsigned char* iv, const unsigned char* in,
                                   int len, unsigned char* out);
TAMRIX_API int dukpt_tdes2_decrypt(const unsigned char* key16, const unsigned char* iv, const unsigned char* in,
                                   int len, unsigned char* out);
TAMRIX_API int dukpt_aes_encrypt(const unsigned char* key, int keyLen, const unsigned char* iv,
                                 const unsigned char* in, int len, unsigned char* out);
TAMRIX_API int dukpt_aes_decrypt(const unsigned char* key, int keyLen, const unsigned char* iv,
                                 const unsigned char* in, int len, unsigned char* out);
TAMRIX_API int dukpt_aes_cmac(const unsigned char* key, int keyLen, const unsigned char* data, int len,
                              unsigned char* out16);
TAMRIX_API int dukpt_hmac_sha256(const unsigned char* key, int keyLen, const unsigned char* data, int len,
                                 unsigned char* out32);
TAMRIX_API int dukpt_tdes2_retail_mac(const unsigned char* key16, const unsigned char* data, int len,
                                      unsigned char* out8);
TAMRIX_API void dukpt_cleanse(void* p, int n);
/* 0 when equal; takes the same time whatever the contents. */
TAMRIX_API int dukpt_memcmp_s(const void* a, const void* b, int n);
TAMRIX_API int dukpt_lshift(unsigned char* buf, int n);
TAMRIX_API void dukpt_xor(unsigned char* out, const unsigned char* a, const unsigned char* b, int n);

/* ---- RSA ------------------------------------------------------------------ */
/* Numbers are big-endian and right-aligned in their fields. Results: 0,
 * 1025 data error (input not below the modulus, malformed block), 1030
 * length error, or a negative mbed TLS error of the private operation.
 * Output buffers hold the modulus length (at most 256 bytes). */
typedef struct {
  uint32_t bits;
  unsigned char modulus[256];
  unsigned char exponent[256];
} RsaPublicKey;

typedef struct {
  uint16_t bits;
  unsigned char modulus[256];
  unsigned char publicExponent[256];
  unsigned char exponent[256];
  unsigned char prime[2][128];
  unsigned char primeExponent[2][128];
  unsigned char coefficient[128];
} RsaPrivateKey;

TAMRIX_API int RSAPublicBlock(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                              const RsaPublicKey* key);
TAMRIX_API int qd_RSAPublicBlock(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                                 const RsaPublicKey* key);
/* The private operation uses bits and the two primes, exponent 65537. */
TAMRIX_API int RSAPrivateBlock(unsigned char* out, int* ignored, const unsigned char* in, int inLen,
                               const RsaPrivateKey* key);
TAMRIX_API int qd_RSAPrivateBlock(unsigned char* out, int* ignored, const unsigned char* in, int inLen,
                                  const RsaPrivateKey* key);
TAMRIX_API int RSAPrivateBlockWithPQ(unsigned char* out, int* ignored, const unsigned char* in, int nBytes,
                                     const unsigned char* p, const unsigned char* q);
/* PKCS#1 v1.5 block type 2 with random non-zero padding. */
TAMRIX_API int RSAPublicEncrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                                const RsaPublicKey* key);
TAMRIX_API int RSAPublicEncrypt_ex(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                                   const RsaPublicKey* key, unsigned char padByte);
TAMRIX_API int RSAPublicEncryptEx(unsigned char* out, int* outLen, const unsigned char* in16, int inLen,
                                  const RsaPublicKey* key);
TAMRIX_API int RSAPublicDecrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                                const RsaPublicKey* key);
TAMRIX_API int RSAPrivateEncrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                                 const RsaPrivateKey* key);
TAMRIX_API int RSAPrivateDecrypt(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                                 const RsaPrivateKey* key);
TAMRIX_API int RSAPrivateDecryptEx(unsigned char* out, int* outLen, const unsigned char* in, int inLen,
                                   const RsaPrivateKey* key);
/* direction 1: decrypt, otherwise encrypt; the operation's result. */
TAMRIX_API int qd_RSAPubCalc(const RsaPublicKey* key, int direction, int ignored, const unsigned char* in, int inLen,
                             unsigned char* out, int* outLen);
TAMRIX_API int qd_RSAPrivateCalc(const RsaPrivateKey* key, int direction, int ignored, const unsigned char* in,
                                 int inLen, unsigned char* out, int* outLen);
/* Ten key slots (0..9) in flash; read back from flash on first use. */
TAMRIX_API int qd_save_rsa_pri_key(int slot, int len, const unsigned char* p, const unsigned char* q);
TAMRIX_API int qd_save_rsa_puk_key(int slot, int len, const unsigned char* modulus);
/* 0, -1 bad slot, -2 slot unused, -3 length differs, or the block's result. */
TAMRIX_API int qd_rsa_block(int slot, const unsigned char* in, unsigned char* out, int len);
/* Key files 0..9 of up to 2036 bytes. The save returns 0 (also for a file
 * number above 9, which is ignored), -1 for a bad length or when the flash
 * could not be written; a power cut or a failed save leaves the old file or
 * the new one, and the other files as they were. The load returns the
 * length, 0 when the file holds nothing, -1 when it does not fit outCap. */
TAMRIX_API int qd_save_rsa_key_file(int n, const unsigned char* data, int len);
TAMRIX_API int qd_load_rsa_key_file(int n, unsigned char* out, int outCap);
TAMRIX_API int tamrix_rsa_test1(void);

/* ---- contactless reader ------------------------------------------------ */
/* 1 when a running card search is to stop. */
TAMRIX_API extern int g_StopCardFlag;
/* One APDU: 0 or the platform's status; *respLen is the received length in
 * every case, respOut is written only on success. */
TAMRIX_API int Rf_WriteCmd(const unsigned char* apdu, int len, unsigned char* respOut, int* respLen);
TAMRIX_API int Rf_Device_open(int port, int baud);
TAMRIX_API int Rf_Device_Close(void);
/* 1 when a card answered, else the platform's negative result. */
TAMRIX_API int Rf_Device_PowerOn(int mode);
TAMRIX_API int Rf_PowerOn(void);
TAMRIX_API int Rf_PowerDown(int unused);
/* 0 when a card is in the field (the field stays on), else negative. */
TAMRIX_API int Rf_Check_CardIsExist(int unused);
TAMRIX_API void StartSelectCard(void);
TAMRIX_API void StopSelectCard(void);
TAMRIX_API int GetSelectCardStatu(void);
TAMRIX_API void qd_HexDump(void);
TAMRIX_API void librfid_hexdump(void);

/* ---- input pages -------------------------------------------------------
 * Full-screen pages on the platform's message loop. Texts are GBK. Lines:
 * 0 title, 1 prompt, 2 input, 3 onward footer. */
TAMRIX_API void ap_input_PaintTitle(const char* title);
TAMRIX_API void ap_input_PaintHeader(const char* text);
TAMRIX_API void ap_input_PaintInput(const char* text);
TAMRIX_API void ap_input_PaintFooter(const char* text);
/* Amount in minor units; -1 cancelled, -2 timed out. At most 12 digits. */
TAMRIX_API int64_t ap_inputamount_page(const char* title, int maxDigits, int timeoutMs);

#define AP_CARD_KEYED 1
#define AP_CARD_SWIPE 2
#define AP_CARD_INSERT 4
#define AP_CARD_TAP 8
/* Result record of the card page (400 bytes). */
typedef struct {
  char cardNo[20];  /* keyed card number */
  char track1[100];
  char track2[140];
  char track3[140];
} ApCardInput;
/* 0 cancelled, 1 number keyed, 2 swiped, 3 inserted, 4 tapped, 5 timed out,
 * 6 more than one contactless card. `second` may be NULL. A 60 s time-out. */
TAMRIX_API int ap_inputcard_page_show(const char* title, const char* second, int flags);
TAMRIX_API ApCardInput* ap_getcardinputInfo(void);
TAMRIX_API void ap_setinputtype(void* type);
/* The pointer kept by ap_setinputtype; reading it clears it. */
TAMRIX_API void* ap_getinputtype(void);
/* 1 when a card sits in the chip slot, 0 when not. */
TAMRIX_API int ap_ic_Check_CardIsExist(void);
/* 1 card in the field, 2 more than one card, -1 none. */
TAMRIX_API int ap_rf_Check_CardIsExist(void);

typedef struct {
  int month, day, cursor;
} ApDateMMDD;
typedef struct {
  int year, month, day, cursor;
} ApDateYYMMDD;
typedef struct {
  int year, month, cursor;
} ApDateYYMM;
typedef struct {
  int hour, minute, second, cursor;
} ApTime;
/* Editors started from the current date or time: 0 with the value in the
 * record, -1 cancelled, -2 timed out. */
TAMRIX_API int ap_inputdate_MMDD_page(ApDateMMDD* rec, const char* title, int timeoutMs);
TAMRIX_API int ap_inputdate_page(ApDateYYMMDD* rec, const char* title, int timeoutMs);
TAMRIX_API int ap_inputdate_YYMM_page(ApDateYYMM* rec, const char* title, int timeoutMs);
TAMRIX_API int ap_inputtime_page(ApTime* rec, const char* title, int timeoutMs);
/* Digits into `out` (maxLen + 1 bytes): their count, -1 cancelled, -2 timed
 * out. */
TAMRIX_API int ap_inputNumberString_page(const char* title, const char* prompt, char* out, int minLen, int maxLen,
                                         int timeoutMs);
/* The index chosen (0-based), -1 cancelled, -2 timed out. */
TAMRIX_API int ap_select_page(const char* title, const char* const* items, int count, int timeoutMs);
TAMRIX_API int ap_select_page_ex(const char* title, const char* const* items, int count, int timeoutMs, int firstSel);

/* ---- signature page ---------------------------------------------------- */
/* Every slot may be NULL. */
typedef struct {
  void (*paint)(const char* watermark);      /* paints the page itself */
  int (*maxClears)(void);                    /* clears before the page gives up */
  int (*cancelCancels)(void);                /* 0: cancel acts as clear */
  int (*confirmCancel)(void);                /* 0: a cancel is refused */
  int (*fillWatermark)(const char* text1, const char* text2, char* out, int cap); /* > 0 when filled */
  int (*minInk)(void);                       /* bitmap dots a signature needs */
  int (*review)(void);                       /* non-zero: confirm after enter */
  int (*largeBitmap)(void);                  /* 1: 320 x 130 bitmap */
  int (*minStrokes)(void);
  int (*bitmapWidth)(void);
  int (*bitmapHeight)(void);
} SignProcs;
TAMRIX_API void ap_setprocs(const SignProcs* procs);
/* 1 signed, 0 cancelled, 3 timed out. */
TAMRIX_API int ap_sign_proc(const char* title, const char* text1, const char* text2);
TAMRIX_API int ap_sign_proc2(const char* title, const char* text1, const char* text2, int timeoutMs);
TAMRIX_API int ap_sign_print_clean(void);
TAMRIX_API int ap_sign_savetofile(void);
TAMRIX_API int ap_sign_encode(void);
TAMRIX_API int ap_sign_encode_free(void);
TAMRIX_API int ap_sign_clean(void);
TAMRIX_API int ap_sign_exist(void);
TAMRIX_API const char* ap_sign_print(void);
/* 0 registered, -1 cancelled, -2 timed out. */
TAMRIX_API int ap_wait_sim_ready_page(const char* title, int timeoutMs);
TAMRIX_API int ap_wait_net_ready_page(const char* title, int timeoutMs);
TAMRIX_API int ap_logo_page_show(void);
TAMRIX_API int ap_logo_page_show_ex(void);

/* ---- application manager ----------------------------------------------- */
typedef int (*AppmStartFunc)(void* arg);
TAMRIX_API int appm_start_page(AppmStartFunc start, void* arg);
TAMRIX_API int appm_run_app(void);
TAMRIX_API int appm_item_count(void);
TAMRIX_API int appm_choose_page(void);

/* ---- Code 128 printer raster ------------------------------------------- */
/* 384 dots x 50 rows (2400 bytes) to "xxxx\barcode.img"; the write's
 * result, -1 when the text cannot be encoded or is wider than the row. */
TAMRIX_API int print_bar_creat(const char* text);
TAMRIX_API int print_bar_creat_type(int width, const char* text, const char* fileName);
/* rows x row bytes, freed by the caller with free(); NULL when the text
 * cannot be encoded or needs more than 100 bytes a row. */
TAMRIX_API unsigned char* print_bar_creat_buff(int minWidth, int rows, const char* text, int* widthOut);
TAMRIX_API int print_bar_add(const unsigned char* raster, int widthDots, int rows);

/* ---- debug output ----------------------------------------------------- */
TAMRIX_API void DebugPrintBuf(const char* title, const void* buf, int len);
TAMRIX_API void DebugPrintTlv(const char* title, const TlvItem* items, int count);
TAMRIX_API void DebugPrintHash(void);
TAMRIX_API void Debug_Vspf(void);
TAMRIX_API void save_tag_log_ex(void);
TAMRIX_API void dump_dbg_data(void);

#ifdef __cplusplus
}
#endif

#endif
