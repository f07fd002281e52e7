// Above the weak hook's library: replaces the hook with a strong function.
extern "C" int layering_hook_value(void) { return 2; }
