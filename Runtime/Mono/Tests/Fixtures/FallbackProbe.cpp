// A native library that only the runtime's fallback folder holds, under one name, and that
// the tests' plug-in finder names for another: a managed import of either resolves only
// through the engine's library fallback or through its plug-in finder.
extern "C" __attribute__((visibility("default"))) int morix_fallback_probe_value() { return 4242; }
extern "C" __attribute__((visibility("default"))) int morix_plugin_probe_value() { return 4242; }
