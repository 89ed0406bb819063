// The graphics assets: shader, material, texture and mesh loads and uploads, each beside the raw
// GL calls or the library it wraps. The area has no code of its own yet; its pairs come with it.

#include <benchmark/benchmark.h>
