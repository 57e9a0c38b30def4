// A loadable library that exports none of the in-process server entries.
extern "C" __attribute__((visibility("default"))) int NotAServerEntry() { return 7; }
