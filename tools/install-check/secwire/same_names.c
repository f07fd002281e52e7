/* Functions of the application that carry names libsecwire also has inside
 * (common names: another library of the process could define them too). The
 * library's own calls must never reach these; each stops the program if it
 * is called. Linked into secwire_demo_same_names with its symbols exported
 * (-rdynamic), the strongest case: the program comes first in the lookup. */
#include <stdio.h>
#include <stdlib.h>

static void reached(const char* name) {
  fprintf(stderr, "same_names: the library called the application's %s\n", name);
  abort();
}

void* mem_malloc(void* pool) {
  (void)pool;
  reached("mem_malloc");
  return NULL;
}

const void* getMD(int id) {
  (void)id;
  reached("getMD");
  return NULL;
}

int X509_Verify(int alg, const void* signed_part, const void* key, const void* sig) {
  (void)alg;
  (void)signed_part;
  (void)key;
  (void)sig;
  reached("X509_Verify");
  return -125;
}
