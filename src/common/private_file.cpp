#include "private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

extern "C" FILE* OpenPrivateFile(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  const bool plus = mode[1] == '+' || (mode[1] && mode[2] == '+');
  int flags;
  switch (mode[0]) {
    case 'w': flags = O_CREAT | O_TRUNC | (plus ? O_RDWR : O_WRONLY); break;
    case 'a': flags = O_CREAT | O_APPEND | (plus ? O_RDWR : O_WRONLY); break;
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    default: errno = EINVAL; return nullptr;
  }
  const int fd = ::open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}
