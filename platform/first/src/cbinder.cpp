// Binder IPC over Unix-domain sockets under the sim root: one socket per
// published service, one connection per call, the caller's identity from the
// socket's peer credentials. The service reads its callers' requests side by
// side, each within a deadline, so a caller that connects and sends nothing,
// or sends a byte at a time, holds up nobody else; a client waits a bounded
// time for its reply.
#include "cbinder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "osal.h"
#include "sim/sim.h"

namespace {
constexpr uint32_t kMagicCall = 0x4244'4e43;   // "CNDB"
constexpr uint32_t kMagicReply = 0x4244'4e52;  // "RNDB"
constexpr uint8_t kTagU32 = 'U', kTagString = 'S', kTagBuffer = 'B', kTagFd = 'F';
using Clock = std::chrono::steady_clock;
// Real-time limits, each a property of the simulated platform that tests may
// lower: a caller's whole request, from its connection to its last byte (and
// the service's reply to it), and a client's whole call.
constexpr int kFrameMsDefault = 1000;
constexpr int kCallMsDefault = 30000;
// Requests being read at once, in all and from one user id; more connections
// of that user are closed at once, and the service takes no new ones while
// all places are taken.
constexpr size_t kMaxPending = 64;
constexpr size_t kMaxPendingPerUid = 8;

struct Header {
  uint32_t magic;
  uint32_t code;  // transaction code, or the handler's status in a reply
  uint32_t length;
  uint32_t fds;
};
static_assert(sizeof(Header) == 16, "frame header is four 32-bit words");

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string service_path(const char* name) { return sim::resolve(std::string("/sim/binder/") + name); }

bool fill_addr(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool valid_name(const char* name) {
  if (!name || !*name || std::strlen(name) > 64) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\n') return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

int limit_ms(const char* property, int fallback) {
  char value[OS_PROP_VALUE_MAX];
  if (OsRegGetValue(property, value) <= 0) return fallback;
  char* end = nullptr;
  long v = std::strtol(value, &end, 10);
  return (end == value || *end || v <= 0 || v > 3600000) ? fallback : static_cast<int>(v);
}
int frame_ms() { return limit_ms("sim.binder.frame_ms", kFrameMsDefault); }
int call_ms() { return limit_ms("sim.binder.call_ms", kCallMsDefault); }

int ms_until(Clock::time_point t) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 3600000));
}

// Blocking connection whose connect and sends give up after `timeout_ms` (a
// service whose queue is full makes connect wait).
int connect_to(const std::string& path, int timeout_ms) {
  sockaddr_un addr;
  if (!fill_addr(path, &addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool wait_io(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// Sends all bytes by `deadline`; on a blocking socket each send is also
// bounded by its send time-out.
bool send_all(int fd, const void* data, size_t len, Clock::time_point deadline) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (len > 0) {
    ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() >= deadline || !wait_io(fd, POLLOUT, ms_until(deadline))) return false;
      continue;
    }
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Header and, in the same message, the descriptors as SCM_RIGHTS.
bool send_frame(int fd, const Header& h, const int* fds, uint32_t nfds, const uint8_t* data,
                Clock::time_point deadline) {
  iovec iov{const_cast<Header*>(&h), sizeof h};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * BINDER_MAX_OBJECTS)];
  if (nfds > 0) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * nfds);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * nfds);
  }
  ssize_t n;
  for (;;) {
    n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline &&
        wait_io(fd, POLLOUT, ms_until(deadline)))
      continue;
    break;
  }
  if (n <= 0) return false;
  // A header sent in part goes on as plain bytes (the descriptors went with
  // its first byte).
  if (static_cast<size_t>(n) < sizeof h &&
      !send_all(fd, reinterpret_cast<const uint8_t*>(&h) + n, sizeof h - static_cast<size_t>(n), deadline))
    return false;
  return send_all(fd, data, h.length, deadline);
}

// A frame read piece by piece as its bytes arrive, with the descriptors that
// came along (at most BINDER_MAX_OBJECTS kept; others are closed).
struct Incoming {
  int fd = -1;  // owned
  ucred cred{};
  Clock::time_point deadline;
  Header h{};
  uint32_t got = 0;  // bytes of header and items so far
  std::vector<uint8_t> data;
  int fds[BINDER_MAX_OBJECTS];
  uint32_t nfds = 0;

  Incoming() = default;
  Incoming(const Incoming&) = delete;
  Incoming& operator=(const Incoming&) = delete;
  Incoming(Incoming&& o) noexcept { *this = std::move(o); }
  Incoming& operator=(Incoming&& o) noexcept {
    if (this != &o) {
      release();
      fd = o.fd;
      cred = o.cred;
      deadline = o.deadline;
      h = o.h;
      got = o.got;
      data = std::move(o.data);
      std::memcpy(fds, o.fds, sizeof fds);
      nfds = o.nfds;
      o.fd = -1;
      o.nfds = 0;
    }
    return *this;
  }
  ~Incoming() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    close_fds();
  }
  void close_fds() {
    for (uint32_t i = 0; i < nfds; ++i) ::close(fds[i]);
    nfds = 0;
  }
  bool complete() const { return got >= sizeof h && got - sizeof h == h.length; }
};

enum class Read { kMore, kDone, kFailed };

// Takes whatever has arrived, without waiting. A frame with the wrong magic
// or longer than a parcel fails as soon as its header is in.
Read read_some(Incoming* in, uint32_t magic, uint32_t max_fds) {
  while (!in->complete()) {
    iovec iov;
    if (in->got < sizeof in->h) {
      iov = {reinterpret_cast<uint8_t*>(&in->h) + in->got, sizeof in->h - in->got};
    } else {
      const uint32_t done = in->got - static_cast<uint32_t>(sizeof in->h);
      iov = {in->data.data() + done, in->h.length - done};
    }
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * BINDER_MAX_OBJECTS * 2)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(in->fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::kMore;
    if (n > 0) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t k = 0; k < count; ++k) {
          int got_fd;
          std::memcpy(&got_fd, CMSG_DATA(c) + k * sizeof(int), sizeof got_fd);
          if (in->nfds < max_fds)
            in->fds[in->nfds++] = got_fd;
          else
            ::close(got_fd);
        }
      }
    }
    if (n <= 0) return Read::kFailed;
    const bool header_was_open = in->got < sizeof in->h;
    in->got += static_cast<uint32_t>(n);
    if (header_was_open && in->got == sizeof in->h) {
      if (in->h.magic != magic || in->h.length > BINDER_MAX_PARCEL) return Read::kFailed;
      in->data.resize(in->h.length + 1u);
    }
  }
  return Read::kDone;
}

bool put_bytes(binder_io* bio, const void* p, uint32_t len) {
  if (!bio || (bio->flags & BIO_F_OVERFLOW)) return false;
  if (bio->size - bio->used < len) {
    bio->flags |= BIO_F_OVERFLOW;
    return false;
  }
  if (len) std::memcpy(bio->data0 + bio->used, p, len);
  bio->used += len;
  return true;
}

bool put_tagged(binder_io* bio, uint8_t tag, const void* payload, uint32_t len, bool with_length) {
  if (!bio) return false;
  uint32_t need = 1 + (with_length ? 4 : 0) + len;
  if (bio->size - bio->used < need) {
    bio->flags |= BIO_F_OVERFLOW;
    return false;
  }
  put_bytes(bio, &tag, 1);
  if (with_length) put_bytes(bio, &len, 4);
  return put_bytes(bio, payload, len);
}

// Next item of kind `tag`: its payload and length (the length word for
// counted items, 4 for a number, 0 for a descriptor).
const uint8_t* take_item(binder_io* bio, uint8_t tag, uint32_t* len) {
  if (!bio || !bio->data0 || bio->pos >= bio->used || bio->data0[bio->pos] != tag) {
    if (bio) bio->flags |= BIO_F_ERROR;
    return nullptr;
  }
  uint32_t p = bio->pos + 1, n = 0;
  if (tag == kTagU32) {
    n = 4;
  } else if (tag == kTagString || tag == kTagBuffer) {
    if (bio->used - p < 4) {
      bio->flags |= BIO_F_ERROR;
      return nullptr;
    }
    std::memcpy(&n, bio->data0 + p, 4);
    p += 4;
  }
  if (bio->used - p < n) {
    bio->flags |= BIO_F_ERROR;
    return nullptr;
  }
  bio->pos = p + n;
  *len = n;
  return bio->data0 + p;
}
}  // namespace

struct binder_state {
  int listen_fd = -1;
  std::string path;  // socket of the published service
  void* token = nullptr;
  binder_handler handler = nullptr;
  std::vector<std::string> handles;  // looked-up names; handle = index + 1
  std::vector<Incoming> pending;     // callers whose request is being read
};

namespace {
// Takes the waiting connections while there is room, and reads what each has
// sent so far.
void accept_callers(binder_state* bs) {
  while (bs->pending.size() < kMaxPending) {
    int fd = ::accept4(bs->listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    Incoming in;
    in.fd = fd;
    socklen_t len = sizeof in.cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &in.cred, &len) != 0) continue;
    const auto same_user = std::count_if(bs->pending.begin(), bs->pending.end(),
                                         [&](const Incoming& p) { return p.cred.uid == in.cred.uid; });
    if (static_cast<size_t>(same_user) >= kMaxPendingPerUid) continue;  // closed with `in`
    in.deadline = Clock::now() + std::chrono::milliseconds(frame_ms());
    if (read_some(&in, kMagicCall, BINDER_MAX_OBJECTS) != Read::kFailed) bs->pending.push_back(std::move(in));
  }
}

// Drops the callers whose request is still incomplete at its deadline,
// once the bytes that came while a handler ran are taken.
void drop_late(binder_state* bs) {
  const auto now = Clock::now();
  auto& v = bs->pending;
  for (size_t k = v.size(); k-- > 0;) {
    Incoming& p = v[k];
    if (p.deadline <= now && !p.complete() && read_some(&p, kMagicCall, BINDER_MAX_OBJECTS) != Read::kDone)
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

// Runs the handler for one complete request and sends its reply.
void serve(binder_state* bs, Incoming* in) {
  binder_io msg{};
  msg.data0 = in->data.data();
  msg.size = msg.used = in->h.length;
  msg.max_fds = BINDER_MAX_OBJECTS;
  msg.fd_count = in->nfds;
  std::memcpy(msg.fds, in->fds, sizeof(int) * in->nfds);

  std::vector<uint8_t> reply_area(BINDER_MAX_PARCEL);
  binder_io reply{};
  bio_init(&reply, reply_area.data(), static_cast<uint32_t>(reply_area.size()), BINDER_MAX_OBJECTS);

  binder_txn txn{in->h.code, static_cast<int32_t>(in->cred.pid), static_cast<uint32_t>(in->cred.uid)};
  int status = bs->handler(bs, &txn, &msg, &reply);
  in->close_fds();

  Header rh{kMagicReply, static_cast<uint32_t>(status), status == 0 ? reply.used : 0u, 0};
  if (status == 0 && (reply.flags & BIO_F_OVERFLOW)) rh.length = 0;
  send_frame(in->fd, rh, nullptr, 0, reply.data0, Clock::now() + std::chrono::milliseconds(frame_ms()));
}
}  // namespace

extern "C" {

binder_state* binder_start(int threads) {
  (void)threads;
  int code;
  if (sim::fault::take("binder_start", &code)) return nullptr;
  return new (std::nothrow) binder_state;
}

void binder_close(binder_state* bs) {
  if (!bs) return;
  if (bs->listen_fd >= 0) {
    ::close(bs->listen_fd);
    ::unlink(bs->path.c_str());
  }
  delete bs;
}

int svcmgr_publish(binder_state* bs, uint32_t target, const char* name, void* ptr) {
  SIM_FAULT_RETURN("svcmgr_publish");
  if (!bs || target != BINDER_SERVICE_MANAGER || !valid_name(name) || bs->listen_fd >= 0) return -1;
  std::string path = service_path(name);
  sockaddr_un addr;
  if (!fill_addr(path, &addr) || !sim::make_parent_dirs(path)) return -1;
  // A socket file left by a service that is gone is taken over; a live one
  // keeps its name.
  int probe = connect_to(path, call_ms());
  if (probe >= 0) {
    ::close(probe);
    return -2;
  }
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  // Any process of the terminal may call; the service checks who it is.
  ::chmod(path.c_str(), 0666);
  bs->listen_fd = fd;
  bs->path = path;
  bs->token = ptr;
  return 0;
}

uint32_t svcmgr_lookup(binder_state* bs, uint32_t target, const char* name) {
  if (!bs || target != BINDER_SERVICE_MANAGER || !valid_name(name)) return 0;
  int code;
  if (sim::fault::take("svcmgr_lookup", &code)) return 0;
  int fd = connect_to(service_path(name), call_ms());
  if (fd < 0) return 0;
  ::close(fd);
  for (size_t i = 0; i < bs->handles.size(); ++i)
    if (bs->handles[i] == name) return static_cast<uint32_t>(i + 1);
  bs->handles.emplace_back(name);
  return static_cast<uint32_t>(bs->handles.size());
}

int binder_add_target(binder_state* bs, void* ptr, binder_handler func) {
  if (!bs || !func || bs->listen_fd < 0 || ptr != bs->token) return -1;
  bs->handler = func;
  return 0;
}

int binder_serve_once(binder_state* bs, int timeout_ms) {
  if (!bs || bs->listen_fd < 0 || !bs->handler) return -1;
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (bool polled = false;; polled = true) {
    drop_late(bs);
    auto& v = bs->pending;
    auto ready = std::find_if(v.begin(), v.end(), [](const Incoming& p) { return p.complete(); });
    if (ready != v.end()) {
      Incoming in = std::move(*ready);
      v.erase(ready);
      serve(bs, &in);
      return 1;
    }
    if (polled && timeout_ms >= 0 && Clock::now() >= until) return 0;
    // Wait for a new caller, more bytes, or the next deadline.
    int wait = timeout_ms < 0 ? -1 : ms_until(until);
    std::vector<pollfd> fds;
    fds.push_back({bs->listen_fd, static_cast<short>(v.size() < kMaxPending ? POLLIN : 0), 0});
    for (const auto& p : v) {
      fds.push_back({p.fd, POLLIN, 0});
      const int left = ms_until(p.deadline);
      if (wait < 0 || left < wait) wait = left;
    }
    int r = ::poll(fds.data(), fds.size(), wait);
    if (r < 0 && errno != EINTR) return -1;
    if (r <= 0) continue;
    // Bytes first (the list grows with the new callers after them).
    for (size_t k = v.size(); k-- > 0;)
      if (fds[k + 1].revents && read_some(&v[k], kMagicCall, BINDER_MAX_OBJECTS) == Read::kFailed)
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
    if (fds[0].revents & POLLIN) accept_callers(bs);
  }
}

int binder_call(binder_state* bs, binder_io* msg, binder_io* reply, uint32_t target, uint32_t code) {
  if (!bs || !msg || !reply || target == 0 || target > bs->handles.size()) return -1;
  std::memset(reply, 0, sizeof *reply);
  if (msg->flags & BIO_F_OVERFLOW) return -1;
  int sim_code;
  if (sim::fault::take("binder_call", &sim_code)) return -1;
  const int limit = call_ms();
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
  Fd conn(connect_to(service_path(bs->handles[target - 1].c_str()), limit));
  if (conn.fd < 0) return -1;
  Header h{kMagicCall, code, msg->used, msg->fd_count};
  if (!send_frame(conn.fd, h, msg->fds, msg->fd_count, msg->data0, deadline)) return -1;
  // The reply, by the call's deadline.
  Incoming in;
  in.fd = conn.fd;
  conn.fd = -1;
  for (;;) {
    Read r = read_some(&in, kMagicReply, 0);
    if (r == Read::kDone) break;
    if (r == Read::kFailed || Clock::now() >= deadline || !wait_io(in.fd, POLLIN, ms_until(deadline))) return -1;
  }
  auto* data = static_cast<uint8_t*>(std::malloc(in.h.length + 1u));
  if (!data) return -1;
  std::memcpy(data, in.data.data(), in.h.length);
  reply->data0 = data;
  reply->size = reply->used = in.h.length;
  reply->owned = data;
  return 0;
}

void binder_done(binder_state* bs, binder_io* msg, binder_io* reply) {
  (void)bs;
  (void)msg;
  if (reply && reply->owned) {
    std::free(reply->owned);
    std::memset(reply, 0, sizeof *reply);
  }
}

void bio_init(binder_io* bio, void* data, uint32_t maxdata, uint32_t maxobjects) {
  if (!bio) return;
  std::memset(bio, 0, sizeof *bio);
  bio->data0 = static_cast<uint8_t*>(data);
  bio->size = data ? maxdata : 0;
  bio->max_fds = maxobjects < BINDER_MAX_OBJECTS ? maxobjects : BINDER_MAX_OBJECTS;
}

void bio_put_uint32(binder_io* bio, uint32_t n) { put_tagged(bio, kTagU32, &n, 4, false); }

void bio_put_string8(binder_io* bio, const char* str) {
  if (!str) {
    if (bio) bio->flags |= BIO_F_OVERFLOW;
    return;
  }
  put_tagged(bio, kTagString, str, static_cast<uint32_t>(std::strlen(str) + 1), true);
}

void bio_put_buffer(binder_io* bio, const void* data, uint32_t len) {
  if (!data && len) {
    if (bio) bio->flags |= BIO_F_OVERFLOW;
    return;
  }
  put_tagged(bio, kTagBuffer, data, len, true);
}

void bio_put_fd(binder_io* bio, int fd) {
  if (!bio) return;
  if (fd < 0 || bio->fd_count >= bio->max_fds) {
    bio->flags |= BIO_F_OVERFLOW;
    return;
  }
  if (put_tagged(bio, kTagFd, nullptr, 0, false)) bio->fds[bio->fd_count++] = fd;
}

uint32_t bio_get_uint32(binder_io* bio) {
  uint32_t len = 0, v = 0;
  const uint8_t* p = take_item(bio, kTagU32, &len);
  if (p) std::memcpy(&v, p, 4);
  return v;
}

char* bio_get_string8(binder_io* bio, uint32_t* sz) {
  uint32_t len = 0;
  const uint8_t* p = take_item(bio, kTagString, &len);
  // The text must end with its NUL inside the item.
  if (!p || len == 0 || p[len - 1] != '\0' || std::memchr(p, 0, len) != p + len - 1) {
    if (bio) bio->flags |= BIO_F_ERROR;
    if (sz) *sz = 0;
    return nullptr;
  }
  if (sz) *sz = len - 1;
  return reinterpret_cast<char*>(const_cast<uint8_t*>(p));
}

void* bio_get_buffer(binder_io* bio, uint32_t* sz) {
  uint32_t len = 0;
  const uint8_t* p = take_item(bio, kTagBuffer, &len);
  if (sz) *sz = p ? len : 0;
  return const_cast<uint8_t*>(p);
}

int bio_get_fd(binder_io* bio) {
  uint32_t len = 0;
  if (!take_item(bio, kTagFd, &len) || bio->fd_next >= bio->fd_count) return -1;
  return bio->fds[bio->fd_next++];
}

}  // extern "C"
