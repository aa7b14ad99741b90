// A static library needs a source of its own; the compiled resources come with it as separate object files,
// which every program that links tidewell_resources receives whole (so their registration always runs).
