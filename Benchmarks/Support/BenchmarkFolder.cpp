#include "Benchmarks/Support/BenchmarkFolder.h"

#include <stdlib.h>
#include <unistd.h>

namespace morix::bench
{
namespace
{
struct OwnedFolder
{
    OwnedFolder()
    {
        char name[] = "/tmp/morix_bench_XXXXXX";
        if (mkdtemp(name) != nullptr)
            folder.path = name;
    }
    ~OwnedFolder()
    {
        for (const std::string& file : folder.files)
            unlink(file.c_str());
        if (!folder.path.empty())
            rmdir(folder.path.c_str());
    }
    BenchmarkFolder folder;
};
} // namespace

std::string BenchmarkFolder::Add(const std::string& name)
{
    std::string file = path + "/" + name;
    files.push_back(file);
    return file;
}

BenchmarkFolder& GetBenchmarkFolder()
{
    static OwnedFolder owned;
    return owned.folder;
}
} // namespace morix::bench
