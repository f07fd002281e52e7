/* What the device modules of this folder share: the MID log entry points, a
 * small table lookup for result codes and the path to open for a platform path. */
#ifndef POSVANE_MID_SUPPORT_H
#define POSVANE_MID_SUPPORT_H

#include "MIDlog.h"

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <string>

namespace mid {
struct CodePair {
  int32_t platform;
  int32_t legacy;
};
/* First pair whose platform code equals `code`; `fallback` when none does. */
template <size_t N>
constexpr int32_t map_code(const CodePair (&table)[N], int32_t code, int32_t fallback) {
  for (const auto& p : table)
    if (p.platform == code) return p.legacy;
  return fallback;
}
/* Formats into a wide buffer and keeps the first `cap` - 1 characters, for
 * outputs of a fixed size. */
void format_fixed(char* out, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
/* The path to open for a platform path ("/data/x" is the terminal's own
 * folder; the simulator keeps it under its root); "" when it cannot be made. */
std::string host_path(const char* platform_path);
}  // namespace mid
#endif

#define MID_ERR 1
#define MID_WARN 2
#define MID_TRACE 3
#define MIDLOG(level, ...) LogWrite((level), __FILE__, __LINE__, __VA_ARGS__)

#endif
