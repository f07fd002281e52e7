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

// True when a part of the name (between '/' or '\\' separators) is "..",
// which could lead out of the terminal's root.
bool climbs_out(const char* name) {
  for (const char* part = name;;) {
    const char* end = part + std::strcspn(part, "/\\");
    if (end - part == 2 && part[0] == '.' && part[1] == '.') return true;
    if (*end == '\0') return false;
    part = end + 1;
  }
}

// A usable record-file name: given, not empty, at most 256 characters and
// never climbing out of the root.
bool name_valid(const char* name) { return name && *name && std::strlen(name) <= 256 && !climbs_out(name); }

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

bool read_record(int fd, const Desc& d, int recNo, unsigned char* out) {
  if (recNo < 1) return false;
  int off = kHdr + (recNo - 1) * d.recLen;
  return qd_file_lseek(fd, off, SEEK_SET) == off && qd_file_read(fd, out, d.recLen) == d.recLen;
}

// Reads len bytes from the handle's position; false on a short read.
bool read_all(int fd, unsigned char* out, int len) {
  while (len > 0) {
    int n = qd_file_read(fd, out, len);
    if (n <= 0) return false;
    out += n;
    len -= n;
  }
  return true;
}

// A record file held in memory: its header as stored and its whole records
// (a torn tail shorter than a record is not one).
struct Image {
  Desc d{};
  std::vector<unsigned char> bytes;  // header, then count * recLen
  int count() const { return static_cast<int>((bytes.size() - kHdr) / static_cast<size_t>(d.recLen)); }
  unsigned char* record(int recNo) { return bytes.data() + kHdr + (recNo - 1) * d.recLen; }
};

// Loads the header and every whole record; false when the header cannot be
// read (the records then cannot be measured either).
bool load(int fd, Image* img) {
  if (!read_header(fd, &img->d)) return false;
  int len = file_length(fd);
  if (len < kHdr) return false;
  int whole = kHdr + (len - kHdr) / img->d.recLen * img->d.recLen;
  img->bytes.resize(static_cast<size_t>(whole));
  return qd_file_lseek(fd, 0, SEEK_SET) == 0 && read_all(fd, img->bytes.data(), whole);
}

// The index that belongs to the records: entry n holds n and record n's keys.
std::vector<unsigned char> index_of(Image& img) {
  const Desc& d = img.d;
  std::vector<unsigned char> idx(static_cast<size_t>(img.count() * d.entryLen()));
  for (int n = 1; n <= img.count(); n++) {
    unsigned char* e = idx.data() + (n - 1) * d.entryLen();
    const unsigned char* r = img.record(n);
    tamrix::put_be16(e, static_cast<unsigned>(n));
    std::memcpy(e + 2, r + d.key1Off - 1, static_cast<size_t>(d.key1Len));
    std::memcpy(e + 2 + d.key1Len, r + d.key2Off - 1, static_cast<size_t>(d.key2Len));
  }
  return idx;
}

// The stage at which replacing a file failed.
enum class Step { Done, Open, Write, Flush, Rename };

// Replaces the file `name` by `bytes` in one step: the new content is
// written beside it, put on the storage and renamed over the old file, so a
// power cut at any moment leaves the old file or the new one, never a mix.
Step replace_file(const std::string& name, const std::vector<unsigned char>& bytes) {
  const std::string tmp = name + ".tmp";
  int fd = qd_file_open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return Step::Open;
  Step step = Step::Done;
  for (size_t done = 0; done < bytes.size();) {
    int n = qd_file_write(fd, bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) {
      step = Step::Write;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (step == Step::Done && qd_file_fsync(fd) != 0) step = Step::Flush;
  if (qd_file_close(fd) != 0 && step == Step::Done) step = Step::Flush;
  if (step == Step::Done && qd_file_rename(tmp.c_str(), name.c_str()) != 0) step = Step::Rename;
  if (step != Step::Done) qd_file_unlink(tmp.c_str());
  return step;
}

// Makes the index on the storage the one the records give, when a power cut
// between the two files of an earlier change left it behind. Failing to
// mend it is not an error: the caller goes on with the records' own index.
void mend_index(const char* name, const std::vector<unsigned char>& want) {
  const std::string idxName = index_name(name);
  std::vector<unsigned char> have;
  {
    Handle idx(qd_file_open(idxName.c_str(), O_RDONLY, 0));
    if (idx.ok()) {
      int len = file_length(idx.fd);
      if (len == static_cast<int>(want.size())) {
        have.resize(static_cast<size_t>(len));
        if (qd_file_lseek(idx.fd, 0, SEEK_SET) != 0 || !read_all(idx.fd, have.data(), len)) have.clear();
        if (have == want) return;
      }
    }
  }
  replace_file(idxName, want);
}

// Stores a changed file: the index first, then the data file, whose rename
// is the moment the change happens. A power cut in between leaves the old
// records with the new index, which the next search mends. When the data
// cannot be stored the index of the records as they were is put back.
int store(const char* name, Image& now, Image& before, int indexCode, int dataCode) {
  if (now.d.indexed && replace_file(index_name(name), index_of(now)) != Step::Done) return fail(indexCode);
  if (replace_file(name, now.bytes) != Step::Done) {
    if (now.d.indexed) replace_file(index_name(name), index_of(before));
    return fail(dataCode);
  }
  return 0;
}

bool key_matches(const Desc& d, const unsigned char* entry, const void* key1, const void* key2) {
  bool m1 = !key1 || std::memcmp(entry + 2, key1, static_cast<size_t>(d.key1Len)) == 0;
  bool m2 = !key2 || std::memcmp(entry + 2 + d.key1Len, key2, static_cast<size_t>(d.key2Len)) == 0;
  return m1 && m2;
}

// Rewrites record recNo in place through a handle: only for files without
// an index, whose name (and so whose index) the handle does not give.
int update_by_handle(int fd, int recNo, const void* record) {
  Desc d{};
  if (!read_header(fd, &d)) return fail(-2014);
  if (d.indexed) return fail(-2021);
  std::vector<unsigned char> old(EX_FILE_MAX_REC);
  if (!read_record(fd, d, recNo, old.data())) return fail(-2016);
  int off = kHdr + (recNo - 1) * d.recLen;
  if (qd_file_lseek(fd, off, SEEK_SET) != off) return fail(-2006);
  if (qd_file_write(fd, record, d.recLen) != d.recLen) return fail(-2018);
  return 0;
}

// Loads an indexed file for a search by keys and mends its index; -2017
// when the file has no index, no key is given or the start is below 1.
int load_for_keys(const char* name, const void* key1, const void* key2, int startRecNo, Image* img,
                  std::vector<unsigned char>* idx) {
  Handle fd(qd_file_open(name, O_RDONLY, 0));
  if (!fd.ok()) return fail(-2013);
  if (!load(fd.fd, img)) return fail(-2014);
  if (!img->d.indexed || (!key1 && !key2) || startRecNo < 1) return fail(-2017);
  *idx = index_of(*img);
  mend_index(name, *idx);
  return 0;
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
  FileHeader h{};
  tamrix::put_be16(h.recLen, static_cast<unsigned>(desc->recLen));
  tamrix::put_be16(h.key1Off, static_cast<unsigned>(desc->key1Off));
  tamrix::put_be16(h.key1Len, static_cast<unsigned>(desc->key1Len));
  tamrix::put_be16(h.key2Off, static_cast<unsigned>(desc->key2Off));
  tamrix::put_be16(h.key2Len, static_cast<unsigned>(desc->key2Len));
  std::strncpy(h.name, name, sizeof h.name);
  h.indexFlag = desc->indexFlag;
  // The empty index replaces the old one first and the new file then
  // replaces the old data: cut in between, the old records keep their data
  // and the next search rebuilds their index.
  if (indexed) {
    Step s = replace_file(index_name(name), {});
    if (s != Step::Done) return fail(s == Step::Rename ? -2009 : -2010);
  }
  const auto* raw = reinterpret_cast<const unsigned char*>(&h);
  switch (replace_file(name, std::vector<unsigned char>(raw, raw + kHdr))) {
    case Step::Done: return 0;
    case Step::Open: return fail(-2011);
    case Step::Write: return fail(-2019);
    case Step::Flush: return fail(-2012);
    case Step::Rename: return fail(-2008);
  }
  return fail(-2011);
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
  if (!name_valid(name)) return fail(-2000);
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
  Image before;
  {
    Handle fd(qd_file_open(name, O_RDWR | O_CREAT, 0600));
    if (!fd.ok()) return fail(-2015);
    if (!load(fd.fd, &before)) return fail(-2014);
  }
  Image now = before;
  const auto* r = static_cast<const unsigned char*>(record);
  now.bytes.insert(now.bytes.end(), r, r + now.d.recLen);
  return store(name, now, before, -2021, -2018);
}

int Ex_File_UpdateRecByName(const char* name, int recNo, const void* record) {
  if (!name_valid(name) || !record) return fail(-2000);
  Image before;
  {
    Handle fd(qd_file_open(name, O_RDWR | O_CREAT, 0600));
    if (!fd.ok()) return fail(-2013);
    if (!load(fd.fd, &before)) return fail(-2014);
  }
  if (recNo < 1 || recNo > before.count()) return fail(-2016);
  Image now = before;
  std::memcpy(now.record(recNo), record, static_cast<size_t>(now.d.recLen));
  return store(name, now, before, -2021, -2018);
}

int Ex_File_UpdateRecByHandle(int handle, int recNo, const void* record) {
  if (!record) return fail(-2018);
  return update_by_handle(handle, recNo, record);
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
  Image img;
  std::vector<unsigned char> idx;
  if (load_for_keys(name, key1, key2, startRecNo, &img, &idx) != 0) return -1;
  const int e = img.d.entryLen();
  for (int n = startRecNo; n <= img.count(); n++) {
    if (!key_matches(img.d, idx.data() + (n - 1) * e, key1, key2)) continue;
    if (!recOut) return fail(-2016);
    std::memcpy(recOut, img.record(n), static_cast<size_t>(img.d.recLen));
    if (recNoOut) *recNoOut = n;
    return 0;
  }
  return fail(-2017);
}

// Deletes every record matching the keys in one change of the file, so a
// power cut leaves all of them or none. 0 once at least one record went
// (or the file is empty); -2020 when nothing matched.
int Ex_File_DelRecByName(const char* name, const void* key1, const void* key2) {
  int count = 0;
  if (Ex_File_GetRecSum(name, &count) != 0) return -1;
  if (count == 0) return 0;
  Image before;
  std::vector<unsigned char> idx;
  if (load_for_keys(name, key1, key2, 1, &before, &idx) != 0) {
    if (Ex_Get_Public_ErrCode() == -2017) return fail(-2020);
    return -1;
  }
  Image now = before;
  now.bytes.resize(kHdr);
  const int e = before.d.entryLen();
  for (int n = 1; n <= before.count(); n++) {
    if (key_matches(before.d, idx.data() + (n - 1) * e, key1, key2)) continue;
    now.bytes.insert(now.bytes.end(), before.record(n), before.record(n) + before.d.recLen);
  }
  if (now.count() == before.count()) return fail(-2020);
  return store(name, now, before, -2022, -2018);
}

int Ex_File_GetParam(const char* name, void* out, int offset, int len) {
  if (!name_valid(name)) return fail(-2000);
  if (qd_access(name, 0) != 0) return fail(-2007);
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
  if (!data) return fail(-2018);
  // The new content replaces the file whole: zeros before the offset, as
  // a fresh file written there reads.
  std::vector<unsigned char> bytes(static_cast<size_t>(offset + len));
  std::memcpy(bytes.data() + offset, data, static_cast<size_t>(len));
  Step s = replace_file(name, bytes);
  return s == Step::Done ? 0 : fail(s == Step::Open ? -2013 : -2018);
}

}  // extern "C"
