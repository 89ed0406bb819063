// The OpenGL back end: its draws and state changes beside raw GL doing the same draws, so that the
// driver's cost cancels in the ratio. The area has no code of its own yet; its pairs come with it.

#include <benchmark/benchmark.h>
