// The screen capture module: a back-buffer capture beside glReadPixels and libpng called directly.
// The area has no code of its own yet; its pairs come with it.

#include <benchmark/benchmark.h>

namespace MORIX_BENCHMARK_LOCAL
{
} // namespace MORIX_BENCHMARK_LOCAL
