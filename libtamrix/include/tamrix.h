/* libtamrix: application support library of the second terminal platform.
 * Results are 0 for success and negative for failure unless a function says
 * otherwise; the record-file and BER-TLV modules also keep one library-wide
 * last error code (Ex_Get_Public_ErrCode). */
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

TAMRIX_API int Ex_Set_PublibErrCode(int code);
TAMRIX_API int Ex_Get_Public_ErrCode(void);
TAMRIX_API int Ex_File_CreatFile(ExFileDesc* desc);
TAMRIX_API int Ex_File_DelFile(const char* name);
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
