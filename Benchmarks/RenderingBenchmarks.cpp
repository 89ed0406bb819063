// Rendering: culling, sorting and the render loops of a fixed scene, beside raw GL drawing the
// same. The area has no code of its own yet; its pairs come with it.

#include <benchmark/benchmark.h>

namespace MORIX_BENCHMARK_LOCAL
{
} // namespace MORIX_BENCHMARK_LOCAL
