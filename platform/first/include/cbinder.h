/* Binder IPC of the first platform (simulated). A service is published
 * under a name and reached by other processes of the terminal; each call
 * carries a transaction code and a parcel of items (32-bit numbers, 8-bit
 * texts, byte buffers, file descriptors) and gets a parcel back.
 *
 * In the simulator a published service is a Unix-domain stream socket
 * "/sim/binder/<name>" under the sim root, one connection per call. The
 * service learns the caller's process and user id from the socket's peer
 * credentials (SO_PEERCRED), never from the parcel, so a caller cannot
 * claim another identity. The service reads its callers' requests side by
 * side: each must arrive whole within a deadline from its connection (the
 * property "sim.binder.frame_ms", default 1000), at most 8 connections of one
 * user id and 64 in all are read at once (more of that user are closed), and
 * a silent or slow caller holds up nobody else. A client's call gives up
 * after "sim.binder.call_ms" (default 30000) milliseconds. */
#ifndef POSVANE_PLATFORM_FIRST_CBINDER_H
#define POSVANE_PLATFORM_FIRST_CBINDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BINDER_SERVICE_MANAGER 0u /* target of svcmgr_publish/lookup */
#define BINDER_MAX_OBJECTS 4      /* descriptors one parcel can carry */
#define BINDER_MAX_PARCEL 65536   /* bytes of one parcel's items */

struct binder_state;

/* A parcel. Writers fill it with bio_put_*; readers take items in the order
 * they were put. A read of a missing or mismatched item sets BIO_F_ERROR and
 * returns 0 / NULL / -1. */
struct binder_io {
  uint8_t *data0;     /* start of the item area */
  uint32_t size;      /* bytes the area holds */
  uint32_t used;      /* bytes written */
  uint32_t pos;       /* read position */
  uint32_t flags;     /* BIO_F_* */
  int fds[BINDER_MAX_OBJECTS];
  uint32_t max_fds;
  uint32_t fd_count;
  uint32_t fd_next;   /* next descriptor bio_get_fd hands out */
  void *owned;        /* storage of a received parcel, freed by binder_done */
};
#define BIO_F_OVERFLOW 0x01u /* an item did not fit the area */
#define BIO_F_ERROR 0x02u    /* an item was missing on reading */

/* One incoming call as the handler sees it. */
struct binder_txn {
  uint32_t code;        /* transaction code */
  int32_t sender_pid;   /* from the peer credentials */
  uint32_t sender_euid; /* from the peer credentials */
};

typedef int (*binder_handler)(struct binder_state *bs, struct binder_txn *txn, struct binder_io *msg,
                              struct binder_io *reply);

/* Opens the binder; `threads` is kept for the API's sake. NULL on failure. */
struct binder_state *binder_start(int threads);
/* Closes a published service's socket and frees the state. */
void binder_close(struct binder_state *bs);

/* Publishes `name` with the identity token `ptr`; 0, or a negative code
 * (another live service holds the name, or the socket cannot be made). */
int svcmgr_publish(struct binder_state *bs, uint32_t target, const char *name, void *ptr);
/* Handle of a published service, 0 when there is none. */
uint32_t svcmgr_lookup(struct binder_state *bs, uint32_t target, const char *name);
/* The handler of the service published with the token `ptr`. */
int binder_add_target(struct binder_state *bs, void *ptr, binder_handler func);
/* Waits up to `timeout_ms` of real time for one call and serves it: 1 when a
 * call was served, 0 when none came, negative on failure. The handler's
 * non-zero result sends an empty reply. */
int binder_serve_once(struct binder_state *bs, int timeout_ms);

/* Sends `msg` with `code` to the service `target` and waits for the reply,
 * which stays valid until binder_done. 0, or -1 when the service cannot be
 * reached, the transfer fails or no reply comes within the call's time. */
int binder_call(struct binder_state *bs, struct binder_io *msg, struct binder_io *reply, uint32_t target,
                uint32_t code);
void binder_done(struct binder_state *bs, struct binder_io *msg, struct binder_io *reply);

void bio_init(struct binder_io *bio, void *data, uint32_t maxdata, uint32_t maxobjects);
void bio_put_uint32(struct binder_io *bio, uint32_t n);
void bio_put_string8(struct binder_io *bio, const char *str);
void bio_put_buffer(struct binder_io *bio, const void *data, uint32_t len);
/* The descriptor is sent with the call (the receiver gets its own copy). */
void bio_put_fd(struct binder_io *bio, int fd);
uint32_t bio_get_uint32(struct binder_io *bio);
/* NUL-terminated text inside the parcel; `sz` (may be NULL) gets its length. */
char *bio_get_string8(struct binder_io *bio, uint32_t *sz);
void *bio_get_buffer(struct binder_io *bio, uint32_t *sz);
/* A received descriptor, owned by the parcel (closed by the library after
 * the handler returns); -1 when none is left. */
int bio_get_fd(struct binder_io *bio);

#ifdef __cplusplus
}
#endif
#endif
