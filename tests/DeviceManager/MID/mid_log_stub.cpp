// Stand-in for the MID log while tests run without it: a weak definition
// that appends each line under ./log, where the real log writes too.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>

extern "C" __attribute__((weak)) int LogWrite(unsigned char level, const char* file, int line,
                                              const char* format, ...) {
  mkdir("./log", 0700);
  FILE* f = std::fopen("./log/test.log", "a");
  if (!f) return -1;
  std::fprintf(f, "%s(%d) [%d]:", file, line, level);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, format, ap);
  va_end(ap);
  std::fputc('\n', f);
  std::fclose(f);
  return 0;
}
