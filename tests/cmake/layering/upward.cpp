// Placed between the base and the top library but calling the top one: an
// upward call.
extern "C" int layering_top_value(void);
extern "C" int layering_upward_value(void) { return layering_top_value() + 1; }
