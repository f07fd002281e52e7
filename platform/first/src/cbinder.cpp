// Binder IPC over Unix-domain sockets under the sim root: one socket per
// published service, one connection per call, the caller's identity from the
// socket's peer credentials.
#include "cbinder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace {
constexpr uint32_t kMagicCall = 0x4244'4e43;   // "CNDB"
constexpr uint32_t kMagicReply = 0x4244'4e52;  // "RNDB"
constexpr uint8_t kTagU32 = 'U', kTagString = 'S', kTagBuffer = 'B', kTagFd = 'F';
constexpr int kIoTimeoutMs = 5000;  // a caller that stalls mid-call is dropped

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

int connect_to(const std::string& path) {
  sockaddr_un addr;
  if (!fill_addr(path, &addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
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

bool send_all(int fd, const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (len > 0) {
    ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Header and, in the same message, the descriptors as SCM_RIGHTS.
bool send_frame(int fd, const Header& h, const int* fds, uint32_t nfds, const uint8_t* data) {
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
  do {
    n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof h)) return false;
  return send_all(fd, data, h.length);
}

bool recv_all(int fd, void* data, size_t len, int timeout_ms) {
  auto* p = static_cast<uint8_t*>(data);
  while (len > 0) {
    if (timeout_ms >= 0 && !wait_io(fd, POLLIN, timeout_ms)) return false;
    ssize_t n = ::recv(fd, p, len, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// Reads a header with its descriptors (into `fds`, at most `max_fds`; any
// surplus is closed) and the item bytes into a new allocation.
bool recv_frame(int fd, Header* h, int* fds, uint32_t max_fds, uint32_t* nfds, uint8_t** data, int timeout_ms) {
  *nfds = 0;
  *data = nullptr;
  if (timeout_ms >= 0 && !wait_io(fd, POLLIN, timeout_ms)) return false;
  iovec iov{h, sizeof *h};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * BINDER_MAX_OBJECTS * 2)];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
  } while (n < 0 && errno == EINTR);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int got;
      std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
      if (*nfds < max_fds)
        fds[(*nfds)++] = got;
      else
        ::close(got);
    }
  }
  auto drop_fds = [&] {
    for (uint32_t i = 0; i < *nfds; ++i) ::close(fds[i]);
    *nfds = 0;
  };
  if (n != static_cast<ssize_t>(sizeof *h) || h->length > BINDER_MAX_PARCEL) {
    drop_fds();
    return false;
  }
  *data = static_cast<uint8_t*>(std::malloc(h->length + 1));
  if (!*data || !recv_all(fd, *data, h->length, timeout_ms)) {
    std::free(*data);
    *data = nullptr;
    drop_fds();
    return false;
  }
  return true;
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
};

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
  int probe = connect_to(path);
  if (probe >= 0) {
    ::close(probe);
    return -2;
  }
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  int fd = connect_to(service_path(name));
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
  if (!wait_io(bs->listen_fd, POLLIN, timeout_ms)) return 0;
  Fd conn(::accept4(bs->listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (conn.fd < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  ucred cred{};
  socklen_t cred_len = sizeof cred;
  if (::getsockopt(conn.fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_len) != 0) return -1;

  Header h{};
  int fds[BINDER_MAX_OBJECTS];
  uint32_t nfds = 0;
  uint8_t* data = nullptr;
  if (!recv_frame(conn.fd, &h, fds, BINDER_MAX_OBJECTS, &nfds, &data, kIoTimeoutMs) || h.magic != kMagicCall) {
    std::free(data);
    for (uint32_t i = 0; i < nfds; ++i) ::close(fds[i]);
    return -1;
  }
  binder_io msg{};
  msg.data0 = data;
  msg.size = msg.used = h.length;
  msg.max_fds = BINDER_MAX_OBJECTS;
  msg.fd_count = nfds;
  std::memcpy(msg.fds, fds, sizeof(int) * nfds);

  std::vector<uint8_t> reply_area(BINDER_MAX_PARCEL);
  binder_io reply{};
  bio_init(&reply, reply_area.data(), static_cast<uint32_t>(reply_area.size()), BINDER_MAX_OBJECTS);

  binder_txn txn{h.code, static_cast<int32_t>(cred.pid), static_cast<uint32_t>(cred.uid)};
  int status = bs->handler(bs, &txn, &msg, &reply);
  for (uint32_t i = 0; i < msg.fd_count; ++i) ::close(msg.fds[i]);
  std::free(data);

  Header rh{kMagicReply, static_cast<uint32_t>(status), status == 0 ? reply.used : 0u, 0};
  if (status == 0 && (reply.flags & BIO_F_OVERFLOW)) rh.length = 0;
  if (!wait_io(conn.fd, POLLOUT, kIoTimeoutMs)) return -1;
  send_frame(conn.fd, rh, nullptr, 0, reply.data0);
  return 1;
}

int binder_call(binder_state* bs, binder_io* msg, binder_io* reply, uint32_t target, uint32_t code) {
  if (!bs || !msg || !reply || target == 0 || target > bs->handles.size()) return -1;
  std::memset(reply, 0, sizeof *reply);
  if (msg->flags & BIO_F_OVERFLOW) return -1;
  int sim_code;
  if (sim::fault::take("binder_call", &sim_code)) return -1;
  Fd conn(connect_to(service_path(bs->handles[target - 1].c_str())));
  if (conn.fd < 0) return -1;
  Header h{kMagicCall, code, msg->used, msg->fd_count};
  if (!send_frame(conn.fd, h, msg->fds, msg->fd_count, msg->data0)) return -1;
  Header rh{};
  int unused[1];
  uint32_t nfds = 0;
  uint8_t* data = nullptr;
  // The service may take its time (a requested sleep), so no time-out here.
  if (!recv_frame(conn.fd, &rh, unused, 0, &nfds, &data, -1) || rh.magic != kMagicReply) {
    std::free(data);
    return -1;
  }
  reply->data0 = data;
  reply->size = reply->used = rh.length;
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
