// Above the base: calls down into it.
extern "C" int layering_base_value(void);
extern "C" int layering_top_value(void) { return layering_base_value() + 1; }
