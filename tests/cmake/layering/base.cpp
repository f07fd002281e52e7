// The lowest of the check's libraries: defines a value, calls nothing.
extern "C" int layering_base_value(void) { return 1; }
