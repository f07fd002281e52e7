/* TLS wrapper: the one TLS client connection of the program, over OpenSSL,
 * and the adapter that fits this program to the TLS client library's
 * operation tables. */
#ifndef POSVANE_MID_SSL_WRAPPER_H
#define POSVANE_MID_SSL_WRAPPER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

#define SSL_FILE_NAME_SIZE 25

/* Connection record. The second file name is the CA certificate file that
 * the next sslConnect trusts; sslConnect clears the names, so sslLoadFile
 * comes before every connect. */
typedef struct {
  int32_t socket;
  SSL* ssl;
  char file1[SSL_FILE_NAME_SIZE];
  char file2[SSL_FILE_NAME_SIZE];
  char file3[SSL_FILE_NAME_SIZE];
} SslHandle;

extern SslHandle sslHandle;
extern SSL_CTX* sslContext;

#define SSL_WRAP_ERR_ARG (-100)     /* bad argument, no context or connection object */
#define SSL_WRAP_ERR_CONNECT (-101) /* socket, handshake, certificate or wait failure */
#define SSL_WRAP_ERR_TIMEOUT (-102)
#define SSL_WRAP_ERR_READ (-103)

void sslLoadFile(SslHandle* h, const char* file1, const char* file2, const char* file3);
/* `addr` is rewritten in place by formatIP. The server's certificate must
 * chain to the CA file and name the address connected to. */
int sslConnect(SslHandle* h, char* addr, uint16_t port, int timeout_ms);
int sslRead2(SslHandle* h, uint8_t* buf, int size, int timeout_ms);
int sslRead(SslHandle* h, uint8_t* buf, int* out_len, int timeout_ms);
int sslWrite(SslHandle* h, const uint8_t* data, int len);
void sslClose(SslHandle* h);
int tcpConnect(char* addr, uint16_t port);
int setNonBlock(int fd, int on);
int formatIP(char* addr);

/* Adapter for the TLS client library (no caller in this program). */
int net_open(const char* host, int port, int local_port, int reserved);
int net_send(int sock, const void* data, int len);
int net_recv(int sock, void* buf, int len);
int net_close(int sock);
void GetRandom(uint8_t out[8]);
int k6t_random(unsigned char* buf, int len);

#ifdef __cplusplus
}
#endif
#endif
