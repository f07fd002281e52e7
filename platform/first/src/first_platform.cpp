// The first platform's stand-in libraries are built into one static library;
// each family lives in its own file beside this one.
