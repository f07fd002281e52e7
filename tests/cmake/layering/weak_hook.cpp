// A lower library with a weak function of its own that it calls: a library
// above may replace it with a strong one at link time, an upward call.
extern "C" __attribute__((weak)) int layering_hook_value(void) { return 0; }
extern "C" int layering_hook_user(void) { return layering_hook_value() + 1; }
