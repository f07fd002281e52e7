#include "file_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace fjournal {
namespace {

constexpr char kJournalName[] = "steps.jnl";
// A batch: magic, payload size, CRC-32 of the payload, then the payload's
// entries: kind, 0, name size (16 bits), offset, data size, name, data. All
// numbers little-endian.
constexpr uint32_t kMagic = 0x314A5453;
constexpr size_t kBatchHead = 12;
constexpr size_t kEntryHead = 12;
constexpr uint32_t kMaxBatch = 64u << 20;
enum Kind : uint8_t { kWhole = 1, kAbsent = 2, kPatch = 3 };
// Appended bytes past the base after which the files are flushed and the
// journal started again: some fifty purchases.
constexpr uint64_t kCheckpointBytes = 64 * 1024;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr auto kCrcTable = MakeCrcTable();

uint32_t Crc32(const std::string& s, size_t from) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < s.size(); ++i) c = kCrcTable[(c ^ static_cast<uint8_t>(s[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutLe(std::string* s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}
uint32_t GetLe(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t{static_cast<uint8_t>(s[at + static_cast<size_t>(i)])} << (8 * i);
  return v;
}

void PutEntry(std::string* batch, Kind kind, const std::string& name, uint32_t offset, const std::string& data) {
  batch->push_back(static_cast<char>(kind));
  batch->push_back(0);
  PutLe(batch, static_cast<uint32_t>(name.size()), 2);
  PutLe(batch, offset, 4);
  PutLe(batch, static_cast<uint32_t>(data.size()), 4);
  *batch += name;
  *batch += data;
}

std::string Seal(std::string payload) {
  std::string head;
  PutLe(&head, kMagic, 4);
  PutLe(&head, static_cast<uint32_t>(payload.size()), 4);
  PutLe(&head, Crc32(payload, 0), 4);
  return head + payload;
}

bool WriteAll(int fd, const std::string& s, off_t at) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::pwrite(fd, s.data() + done, s.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class Read { kPresent, kAbsent, kError };

// The whole file, or part of it (`size` bytes at `offset`, fewer at its end).
Read ReadFile(const std::string& path, std::string* out, off_t offset = 0, size_t size = SIZE_MAX) {
  out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Read::kAbsent : Read::kError;
  char block[4096];
  bool ok = true;
  while (out->size() < size) {
    const ssize_t n = ::pread(fd, block, std::min(sizeof block, size - out->size()),
                              offset + static_cast<off_t>(out->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out->append(block, static_cast<size_t>(n));
  }
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok ? Read::kPresent : Read::kError;
}

void FlushPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A name the journal may hold: one entry of its own folder.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name != kJournalName;
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Journal {
  std::string folder;
  int fd = -1;
  uint64_t size = 0;  // bytes kept
  uint64_t base = 0;  // of which the base written at the last checkpoint
  std::set<std::string> known;     // names the journal can give back
  std::set<std::string> dirty;     // names changed since the last checkpoint
  std::set<std::string> replaced;  // names replaced or removed since then
  int holding = 0;                 // threads with changes not committed

  std::string PathOf(const std::string& name) const { return folder + "/" + name; }

  bool Append(const std::string& payload) {
    const std::string batch = Seal(payload);
    if (!WriteAll(fd, batch, static_cast<off_t>(size)) || ::fdatasync(fd) != 0) return false;
    size += batch.size();
    return true;
  }

  // Whole content, or its absence, as an entry; false on a read error.
  bool PutWhole(std::string* payload, const std::string& name) const {
    std::string data;
    const Read r = ReadFile(PathOf(name), &data);
    if (r == Read::kError) return false;
    PutEntry(payload, r == Read::kPresent ? kWhole : kAbsent, name, 0, data);
    return true;
  }

  // Every file changed since the last checkpoint is flushed, then a new
  // journal holding the base (the files replaced or removed in that time,
  // as they are now) takes the old one's place.
  bool Checkpoint() {
    for (const std::string& name : dirty) FlushPath(PathOf(name), O_RDONLY);
    std::string payload;
    for (const std::string& name : replaced)
      if (!PutWhole(&payload, name)) return false;
    const std::string content = payload.empty() ? std::string() : Seal(payload);
    const std::string path = PathOf(kJournalName), tmp = path + ".tmp";
    const int nfd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (nfd < 0) return false;
    if (!WriteAll(nfd, content, 0) || ::fdatasync(nfd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
      const int e = errno;
      ::close(nfd);
      ::unlink(tmp.c_str());
      errno = e;
      return false;
    }
    FlushPath(folder, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) ::close(fd);
    fd = nfd;
    size = base = content.size();
    known = std::move(replaced);
    replaced.clear();
    dirty.clear();
    return true;
  }

  // The journal no longer counts: every file changed since the checkpoint
  // is flushed, with the folder, and the journal emptied.
  bool Drop() {
    for (const std::string& name : dirty) FlushPath(PathOf(name), O_RDONLY);
    FlushPath(folder, O_RDONLY | O_DIRECTORY);
    if (::ftruncate(fd, 0) != 0 || ::fdatasync(fd) != 0) return false;
    size = base = 0;
    known.clear();
    dirty.clear();
    replaced.clear();
    return true;
  }

  // Plays the entries of `payload` over the folder's files.
  bool Apply(const std::string& payload) {
    size_t at = 0;
    while (at + kEntryHead <= payload.size()) {
      const auto kind = static_cast<uint8_t>(payload[at]);
      const size_t nameLen = GetLe(payload, at + 2, 2);
      const uint32_t offset = GetLe(payload, at + 4, 4);
      const size_t dataLen = GetLe(payload, at + 8, 4);
      at += kEntryHead;
      if (payload.size() - at < nameLen || payload.size() - at - nameLen < dataLen) return false;
      const std::string name = payload.substr(at, nameLen);
      const std::string data = payload.substr(at + nameLen, dataLen);
      at += nameLen + dataLen;
      if (!PlainName(name)) return false;
      const std::string path = PathOf(name);
      bool ok = true;
      if (kind == kWhole) {
        const std::string tmp = path + ".tmp";
        const int f = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = f >= 0 && WriteAll(f, data, 0);
        if (f >= 0) ok = ::close(f) == 0 && ok;
        ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
        replaced.insert(name);
      } else if (kind == kAbsent) {
        ok = ::unlink(path.c_str()) == 0 || errno == ENOENT;
        replaced.insert(name);
      } else if (kind == kPatch) {
        const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ok = f >= 0 && WriteAll(f, data, static_cast<off_t>(offset));
        if (f >= 0) ok = ::close(f) == 0 && ok;
      } else {
        return false;
      }
      if (!ok) return false;
      dirty.insert(name);
    }
    return at == payload.size();
  }

  // Plays back every whole batch of the journal file; a torn or damaged
  // batch and what follows it were never committed.
  bool Replay() {
    std::string all;
    const Read r = ReadFile(PathOf(kJournalName), &all);
    if (r == Read::kError) return false;
    size_t at = 0;
    while (all.size() - at >= kBatchHead) {
      const uint32_t len = GetLe(all, at + 4, 4);
      if (GetLe(all, at, 4) != kMagic || len > kMaxBatch || all.size() - at - kBatchHead < len) break;
      const std::string payload = all.substr(at + kBatchHead, len);
      if (Crc32(payload, 0) != GetLe(all, at + 8, 4)) break;
      if (!Apply(payload)) return false;
      at += kBatchHead + len;
    }
    return true;
  }
};

std::mutex g_mutex;
std::vector<std::unique_ptr<Journal>> g_journals;

Journal* Find(const std::string& folder) {
  for (auto& j : g_journals)
    if (j->folder == folder) return j.get();
  return nullptr;
}

}  // namespace

int Open(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Find(folder)) return 0;
  auto j = std::make_unique<Journal>();
  j->folder = folder;
  if (!j->Replay() || !j->Checkpoint()) {
    const int e = errno;
    if (j->fd >= 0) ::close(j->fd);
    errno = e ? e : EIO;
    return -1;
  }
  g_journals.push_back(std::move(j));
  // A program that ends leaves its files on the disk and its journals empty:
  // another program may change them before this one runs again.
  static const bool closesAtExit = std::atexit(CloseAll) == 0;
  (void)closesAtExit;
  return 0;
}

void CloseAll() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& j : g_journals) {
    (void)j->Drop();
    if (j->fd >= 0) ::close(j->fd);
  }
  g_journals.clear();
}

bool Covers(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Find(folder) != nullptr;
}

int Prepare(const std::string& folder, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Journal* j = Find(folder);
  const std::string name = NameOf(path);
  if (!j || !PlainName(name)) return -1;
  if (j->known.count(name)) return 0;
  // The file as it stands is on the disk (a checkpoint or its own flush put
  // it there): the journal keeps it before it is replaced unflushed.
  std::string payload;
  if (!j->PutWhole(&payload, name) || !j->Append(payload)) return -1;
  j->known.insert(name);
  return 0;
}

void Hold(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Journal* j = Find(folder)) ++j->holding;
}

int Commit(const std::string& folder, const std::vector<Change>& changes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Journal* j = Find(folder);
  if (!j) return -1;
  --j->holding;  // the caller's, whatever comes of it
  std::string payload;
  bool ok = true;
  for (const Change& c : changes) {
    const std::string name = NameOf(c.path);
    if (!PlainName(name)) continue;
    j->dirty.insert(name);
    if (c.whole) {
      ok = ok && j->PutWhole(&payload, name);
      j->replaced.insert(name);
    } else {
      for (const auto& range : c.ranges) {
        std::string data;
        ok = ok && ReadFile(c.path, &data, static_cast<off_t>(range.first), range.second) == Read::kPresent;
        PutEntry(&payload, kPatch, name, range.first, data);
      }
    }
  }
  if (ok && !payload.empty()) ok = j->Append(payload);
  if (!ok) {
    // What the journal holds no longer matches the files: they are put on
    // the disk as they are and the journal emptied, or, when even that
    // fails, the caller flushes what it changed itself.
    return j->Checkpoint() || j->Drop() ? 0 : -1;
  }
  for (const Change& c : changes)
    if (c.whole) j->known.insert(NameOf(c.path));
  if (j->holding <= 0 && j->size - j->base > kCheckpointBytes) (void)j->Checkpoint();
  return 0;
}

}  // namespace fjournal
