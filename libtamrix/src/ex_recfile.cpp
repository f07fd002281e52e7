// Files of fixed-length records behind a 267-byte header, with an optional
// ".idx" companion holding each record's number and two key fields.
// Header integers and index record numbers are big-endian.
#include <fcntl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "qd_driver.h"
#include "tamrix.h"
#include "tamrix_internal.h"

namespace {

int gnErrCode = 0;

struct FileHeader {
  uint8_t recLen[2];
  uint8_t key1Off[2];
  uint8_t key1Len[2];
  uint8_t key2Off[2];
  uint8_t key2Len[2];
  char name[256];
  uint8_t indexFlag;
};
static_assert(sizeof(FileHeader) == EX_FILE_HEADER_SIZE, "record-file header is 267 bytes");
static_assert(offsetof(FileHeader, key2Len) == 8, "header layout");
static_assert(offsetof(FileHeader, name) == 10, "header layout");
static_assert(offsetof(FileHeader, indexFlag) == 266, "header layout");

constexpr int kHdr = EX_FILE_HEADER_SIZE;
// Largest index entry: record number and two keys that may each span a whole record.
constexpr int kMaxEntry = 2 + 2 * EX_FILE_MAX_REC;

int fail(int code) {
  gnErrCode = code;
  return -1;
}

// Closes a platform file handle when it goes out of scope.
struct Handle {
  int fd = -1;
  explicit Handle(int f) : fd(f) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (fd >= 0) qd_file_close(fd);
  }
  bool ok() const { return fd >= 0; }
};

struct Desc {
  int recLen, key1Off, key1Len, key2Off, key2Len;
  bool indexed;
  int entryLen() const { return key1Len + key2Len + 2; }
};

bool keys_valid(int recLen, int k1o, int k1l, int k2o, int k2l) {
  return k1o > 0 && k1l > 0 && k2o > 0 && k2l > 0 && k1o + k1l <= recLen && k2o + k2l <= recLen;
}

bool name_valid(const char* name) { return name && *name && std::strlen(name) <= 256; }

std::string index_name(const char* name) {
  std::string s(name);
  s.resize(s.size() >= 4 ? s.size() - 4 : 0);
  return s + ".idx";
}

// Reads the header at offset 0 and restores the handle's position. A header
// whose record length or keys could not describe a valid file is refused.
bool read_header(int fd, Desc* d) {
  int pos = qd_file_lseek(fd, 0, SEEK_CUR);
  FileHeader h;
  bool ok = pos >= 0 && qd_file_lseek(fd, 0, SEEK_SET) == 0 &&
            qd_file_read(fd, &h, sizeof h) == static_cast<int>(sizeof h);
  if (pos >= 0) qd_file_lseek(fd, pos, SEEK_SET);
  if (!ok) return false;
  d->recLen = tamrix::get_be16(h.recLen);
  d->key1Off = tamrix::get_be16(h.key1Off);
  d->key1Len = tamrix::get_be16(h.key1Len);
  d->key2Off = tamrix::get_be16(h.key2Off);
  d->key2Len = tamrix::get_be16(h.key2Len);
  d->indexed = h.indexFlag == 1;
  if (d->recLen < 1 || d->recLen > EX_FILE_MAX_REC) return false;
  if (d->indexed && !keys_valid(d->recLen, d->key1Off, d->key1Len, d->key2Off, d->key2Len)) return false;
  return true;
}

int file_length(int fd) {
  int pos = qd_file_lseek(fd, 0, SEEK_CUR);
  int len = qd_file_lseek(fd, 0, SEEK_END);
  if (pos >= 0) qd_file_lseek(fd, pos, SEEK_SET);
  return len;
}

int record_count(int fd, const Desc& d) {
  int len = file_length(fd);
  return len < kHdr ? -1 : (len - kHdr) / d.recLen;
}

bool read_record(int fd, const Desc& d, int recNo, unsigned char* out) {
  if (recNo < 1) return false;
  int off = kHdr + (recNo - 1) * d.recLen;
  return qd_file_lseek(fd, off, SEEK_SET) == off && qd_file_read(fd, out, d.recLen) == d.recLen;
}

// Writes the index entry of record recNo built from the record's keys.
bool write_index_entry(const char* name, const Desc& d, int recNo, const unsigned char* record) {
  if (!d.indexed) return true;
  if (!name || !*name) return false;
  Handle idx(qd_file_open(index_name(name).c_str(), O_RDWR | O_CREAT, 0600));
  if (!idx.ok()) return false;
  unsigned char entry[kMaxEntry] = {0};
  tamrix::put_be16(entry, static_cast<unsigned>(recNo));
  std::memcpy(entry + 2, record + d.key1Off - 1, static_cast<size_t>(d.key1Len));
  std::memcpy(entry + 2 + d.key1Len, record + d.key2Off - 1, static_cast<size_t>(d.key2Len));
  int e = d.entryLen();
  int off = file_length(idx.fd) <= 0 ? 0 : (recNo - 1) * e;
  return qd_file_lseek(idx.fd, off, SEEK_SET) == off && qd_file_write(idx.fd, entry, e) == e;
}

}  // namespace

extern "C" {

int Ex_Set_PublibErrCode(int code) {
  gnErrCode = code;
  return code;
}

int Ex_Get_Public_ErrCode(void) { return gnErrCode; }

int Ex_File_CreatFile(ExFileDesc* desc) {
  if (!desc) return fail(-2000);
  const char* name = desc->fileName;
  if (strnlen(name, sizeof desc->fileName) == sizeof desc->fileName || !name_valid(name)) return fail(-2000);
  if (desc->recLen < 1 || desc->recLen > EX_FILE_MAX_REC) return fail(-2001);
  bool indexed = desc->indexFlag == 1;
  if (indexed && !keys_valid(desc->recLen, desc->key1Off, desc->key1Len, desc->key2Off, desc->key2Len))
    return fail(-2004);
  if (qd_access(name, 0) == 0 && qd_file_unlink(name) != 0) return fail(-2008);
  if (indexed) {
    std::string idx = index_name(name);
    if (qd_access(idx.c_str(), 0) == 0 && qd_file_unlink(idx.c_str()) != 0) return fail(-2009);
    int h = qd_creat(idx.c_str());
    if (h < 0) return fail(-2010);
    qd_file_close(h);
  }
  int fd = qd_creat(name);
  if (fd < 0) return fail(-2011);
  FileHeader h{};
  bool ok = qd_file_write(fd, &h, kHdr) == kHdr;
  if (!ok) {
    qd_file_close(fd);
    return fail(-2005);
  }
  tamrix::put_be16(h.recLen, static_cast<unsigned>(desc->recLen));
  tamrix::put_be16(h.key1Off, static_cast<unsigned>(desc->key1Off));
  tamrix::put_be16(h.key1Len, static_cast<unsigned>(desc->key1Len));
  tamrix::put_be16(h.key2Off, static_cast<unsigned>(desc->key2Off));
  tamrix::put_be16(h.key2Len, static_cast<unsigned>(desc->key2Len));
  std::strncpy(h.name, name, sizeof h.name);
  h.indexFlag = desc->indexFlag;
  ok = qd_file_lseek(fd, 0, SEEK_SET) == 0 && qd_file_write(fd, &h, kHdr) == kHdr;
  if (!ok) {
    qd_file_close(fd);
    return fail(-2019);
  }
  if (qd_file_close(fd) != 0) return fail(-2012);
  Handle again(qd_file_open(name, O_RDWR | O_CREAT, 0600));
  return 0;
}

int Ex_File_DelFile(const char* name) {
  if (!name_valid(name)) return fail(-2000);
  if (qd_access(name, 0) != 0) return 0;
  Desc d{};
  {
    Handle fd(qd_file_open(name, O_RDONLY, 0));
    if (!fd.ok()) return fail(-2013);
    if (!read_header(fd.fd, &d)) return fail(-2014);
  }
  if (qd_file_unlink(name) != 0) return fail(-2008);
  if (d.indexed) {
    std::string idx = index_name(name);
    if (qd_access(idx.c_str(), 0) == 0 && qd_file_unlink(idx.c_str()) != 0) return fail(-2009);
  }
  return 0;
}

int Ex_File_GetRecSum(const char* name, int* count) {
  if (!name) return fail(-2000);
  Handle fd(qd_file_open(name, O_RDONLY, 0));
  if (!fd.ok()) return fail(-2013);
  int len = file_length(fd.fd);
  if (len < 0) return fail(-2003);
  Desc d{};
  if (!read_header(fd.fd, &d)) return fail(-2014);
  if (count) *count = (len - kHdr) / d.recLen;
  return 0;
}

int Ex_File_AddRecByName(const char* name, const void* record) {
  if (!name_valid(name) || !record) return fail(-2000);
  Handle fd(qd_file_open(name, O_RDWR | O_CREAT, 0600));
  if (!fd.ok()) return fail(-2015);
  Desc d{};
  if (!read_header(fd.fd, &d)) return fail(-2014);
  int n = record_count(fd.fd, d);
  int end = kHdr + n * d.recLen;
  // The record goes in first and the index entry after it, so a failed
  // append leaves neither a partial record nor an entry behind.
  if (n < 0 || qd_file_lseek(fd.fd, end, SEEK_SET) != end) return fail(-2006);
  if (qd_file_write(fd.fd, record, d.recLen) != d.recLen) {
    qd_file_truncate(fd.fd, end);
    return fail(-2018);
  }
  if (!write_index_entry(name, d, n + 1, static_cast<const unsigned char*>(record))) {
    qd_file_truncate(fd.fd, end);
    return fail(-2021);
  }
  return 0;
}

static int update_record(int fd, const char* name, int recNo, const void* record, bool byName) {
  Desc d{};
  if (!read_header(fd, &d)) return fail(-2014);
  if (!byName && d.indexed) return fail(-2021);
  std::vector<unsigned char> old(EX_FILE_MAX_REC);
  if (!read_record(fd, d, recNo, old.data())) return fail(-2016);
  if (!write_index_entry(name, d, recNo, static_cast<const unsigned char*>(record))) return fail(-2021);
  int off = kHdr + (recNo - 1) * d.recLen;
  if (qd_file_lseek(fd, off, SEEK_SET) != off) {
    write_index_entry(name, d, recNo, old.data());
    return fail(-2006);
  }
  if (qd_file_write(fd, record, d.recLen) != d.recLen) {
    write_index_entry(name, d, recNo, old.data());
    return fail(-2018);
  }
  return 0;
}

int Ex_File_UpdateRecByName(const char* name, int recNo, const void* record) {
  if (!name_valid(name) || !record) return fail(-2000);
  Handle fd(qd_file_open(name, O_RDWR | O_CREAT, 0600));
  if (!fd.ok()) return fail(-2013);
  return update_record(fd.fd, name, recNo, record, true);
}

int Ex_File_UpdateRecByHandle(int handle, int recNo, const void* record) {
  if (!record) return fail(-2018);
  return update_record(handle, nullptr, recNo, record, false);
}

int Ex_File_ReadRecByHandle(int handle, int recNo, void* out, const char*) {
  Desc d{};
  if (!read_header(handle, &d)) return fail(-2014);
  if (!out || !read_record(handle, d, recNo, static_cast<unsigned char*>(out))) return fail(-2016);
  return 0;
}

int Ex_File_ReadRecByName(const char* name, int recNo, void* out) {
  if (!name_valid(name)) return fail(-2000);
  Handle fd(qd_file_open(name, O_RDONLY, 0));
  if (!fd.ok()) return fail(-2013);
  return Ex_File_ReadRecByHandle(fd.fd, recNo, out, name);
}

int Ex_File_FindRec(const char* name, const void* key1, const void* key2, int startRecNo, void* recOut,
                    int* recNoOut) {
  if (!name_valid(name)) return fail(-2000);
  Handle fd(qd_file_open(name, O_RDONLY, 0));
  if (!fd.ok()) return fail(-2013);
  Desc d{};
  if (!read_header(fd.fd, &d)) return fail(-2014);
  if (!d.indexed || (!key1 && !key2) || startRecNo < 1) return fail(-2017);
  Handle idx(qd_file_open(index_name(name).c_str(), O_RDONLY, 0));
  if (!idx.ok()) return fail(-2017);
  int e = d.entryLen();
  int entries = file_length(idx.fd) / e;
  unsigned char entry[kMaxEntry];
  for (int n = startRecNo; n <= entries; n++) {
    int off = (n - 1) * e;
    if (qd_file_lseek(idx.fd, off, SEEK_SET) != off || qd_file_read(idx.fd, entry, e) != e) return fail(-2017);
    bool m1 = !key1 || std::memcmp(entry + 2, key1, static_cast<size_t>(d.key1Len)) == 0;
    bool m2 = !key2 || std::memcmp(entry + 2 + d.key1Len, key2, static_cast<size_t>(d.key2Len)) == 0;
    if (!(m1 && m2)) continue;
    int recNo = tamrix::get_be16(entry);
    if (recNo < 1) return fail(-2017);
    if (!recOut || !read_record(fd.fd, d, recNo, static_cast<unsigned char*>(recOut))) return fail(-2016);
    if (recNoOut) *recNoOut = recNo;
    return 0;
  }
  return fail(-2017);
}

// Deletes every record matching the keys, compacting index and data after
// each one. 0 once at least one record went (or the file is empty); -2020
// when nothing matched.
int Ex_File_DelRecByName(const char* name, const void* key1, const void* key2) {
  std::vector<unsigned char> work(kMaxEntry);  // a record or an index entry
  bool deleted = false;
  for (;;) {
    int count = 0;
    if (Ex_File_GetRecSum(name, &count) != 0) return -1;
    if (count == 0) return 0;
    int r = 0;
    if (Ex_File_FindRec(name, key1, key2, 1, work.data(), &r) != 0) {
      if (deleted) return 0;
      return fail(-2020);
    }
    Desc d{};
    {
      Handle fd(qd_file_open(name, O_RDONLY, 0));
      if (!fd.ok() || !read_header(fd.fd, &d)) return fail(-2014);
    }
    if (!d.indexed || r < 1) return fail(-2022);
    {
      Handle idx(qd_file_open(index_name(name).c_str(), O_RDWR, 0600));
      if (!idx.ok()) return fail(-2022);
      int e = d.entryLen();
      int k = file_length(idx.fd) / e;
      if (k < 1) return fail(-2022);
      for (int n = r + 1; n <= k; n++) {
        int from = (n - 1) * e, to = (n - 2) * e;
        if (qd_file_lseek(idx.fd, from, SEEK_SET) != from || qd_file_read(idx.fd, work.data(), e) != e)
          return fail(-2022);
        tamrix::put_be16(work.data(), static_cast<unsigned>(n - 1));
        if (qd_file_lseek(idx.fd, to, SEEK_SET) != to || qd_file_write(idx.fd, work.data(), e) != e)
          return fail(-2022);
      }
      if (qd_file_truncate(idx.fd, (k - 1) * e) != 0) return fail(-2022);
    }
    Handle fd(qd_file_open(name, O_RDWR, 0600));
    if (!fd.ok()) return fail(-2013);
    for (int n = r + 1; n <= count; n++) {
      if (!read_record(fd.fd, d, n, work.data())) return fail(-2016);
      int to = kHdr + (n - 2) * d.recLen;
      if (qd_file_lseek(fd.fd, to, SEEK_SET) != to || qd_file_write(fd.fd, work.data(), d.recLen) != d.recLen)
        return fail(-2018);
    }
    qd_file_truncate(fd.fd, kHdr + (count - 1) * d.recLen);
    deleted = true;
  }
}

int Ex_File_GetParam(const char* name, void* out, int offset, int len) {
  if (!name_valid(name) || qd_access(name, 0) != 0) return fail(-2007);
  Handle fd(qd_file_open(name, O_RDONLY, 0));
  if (!fd.ok()) return fail(-2013);
  int flen = file_length(fd.fd);
  if (flen < 0 || offset < 0 || len < 0 || offset + len - 1 > flen) return fail(-2003);
  if (qd_file_lseek(fd.fd, offset, SEEK_SET) != offset) return fail(-2006);
  if (!out || qd_file_read(fd.fd, out, len) != len) return fail(-2015);
  return 0;
}

int Ex_FileHead_GetParam(const char* name, void* out, int offset, int len) {
  return Ex_File_GetParam(name, out, offset + kHdr, len);
}

int Ex_File_SaveParam(const char* name, const void* data, int offset, int len) {
  if (offset < 0 || len < 0 || offset + len > EX_FILE_MAX_REC) return fail(-2003);
  if (!name_valid(name)) return fail(-2000);
  Handle fd(qd_creat(name));
  if (!fd.ok()) return fail(-2013);
  if (qd_file_lseek(fd.fd, offset, SEEK_SET) != offset) return fail(-2006);
  if (!data || qd_file_write(fd.fd, data, len) != len) return fail(-2018);
  return 0;
}

}  // extern "C"
