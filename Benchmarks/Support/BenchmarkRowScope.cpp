#include "Benchmarks/Support/BenchmarkRowScope.h"

#include <utility>
#include <vector>

namespace morix::bench
{
namespace
{
std::vector<std::function<void()>>& RowCleanUps()
{
    static std::vector<std::function<void()>> cleanUps;
    return cleanUps;
}
} // namespace

void AtRowEnd(std::function<void()> cleanUp) { RowCleanUps().push_back(std::move(cleanUp)); }

void EndRowScope()
{
    // A clean-up may register another (a fixture destroyed through a helper that keeps its own
    // scope): those run in the same pass.
    std::vector<std::function<void()>>& cleanUps = RowCleanUps();
    while (!cleanUps.empty())
    {
        std::function<void()> cleanUp = std::move(cleanUps.back());
        cleanUps.pop_back();
        cleanUp();
    }
}
} // namespace morix::bench
