// The host program provides the library's one allocation hook.
#include <cstdlib>

extern "C" void* uai_malloc_imp(unsigned int size, const char*, int) { return std::malloc(size); }
