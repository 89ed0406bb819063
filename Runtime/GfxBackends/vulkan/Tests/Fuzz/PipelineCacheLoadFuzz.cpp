// A pipeline cache file as a damaged or hostile temporary folder could hold it. Without a
// device the properties are all zero, so a file whose driver header names vendor 0, device 0
// and a zero UUID gets through to the data read. What is loaded must be exactly what the size
// field names, held in the file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"

namespace
{
std::string& FilePath()
{
    static std::string path = "/tmp/morix_pso_cache_fuzz_" + std::to_string(getpid()) + ".bin";
    return path;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    std::atexit([] { std::remove(FilePath().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    FILE* file = std::fopen(FilePath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;
    dynamic_array<uint8_t> loaded(kMemTempAlloc);
    DriverPipelineCacheHeader header;
    uint32_t loadedSize = 0;
    PipelineCacheVK::LoadFile(FilePath().c_str(), loaded, header, loadedSize);
    if (loaded.empty())
    {
        if (loadedSize != 0)
            std::abort();
        return 0;
    }
    if (loadedSize != loaded.size() || loaded.size() <= kPipelineCacheHeaderSize || size < kPipelineCacheHeaderSize + loaded.size() ||
        std::memcmp(loaded.data(), data + kPipelineCacheHeaderSize, loaded.size()) != 0)
        std::abort();
    return 0;
}
