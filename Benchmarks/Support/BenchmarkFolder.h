#pragma once
// The temporary folder the benchmarks write their files into, made on first use together
// with the virtual file system they read through, and removed with the files registered in
// it when the process ends. Main thread only.

#include <string>
#include <vector>

namespace morix::bench
{
struct BenchmarkFolder
{
    // Empty when the folder could not be made.
    std::string path;
    std::vector<std::string> files;

    // A file name inside the folder, removed at exit.
    std::string Add(const std::string& name);
};

BenchmarkFolder& GetBenchmarkFolder();
} // namespace morix::bench
