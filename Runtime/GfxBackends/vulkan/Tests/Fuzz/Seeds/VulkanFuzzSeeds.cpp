// Writes the seed corpus of PipelineCacheLoadFuzz: files as a save writes them, for the
// all-zero device a fuzz run has (driver headers of vendor 0, device 0, a zero UUID), of a few
// data sizes. Usage: morix_vulkan_fuzz_seeds <corpus root>.

#include <cstdio>
#include <string>

#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"

namespace morix
{
namespace
{
bool WriteSeeds(const String& root)
{
    bool ok = true;
    const std::string path = std::string(root.c_str()) + "/pipeline_cache_seed.tmp";
    for (uint32_t size : {33u, 64u, 256u})
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.resize_initialized(size, 0);
        data[0] = 32;
        data[4] = VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
        for (uint32_t i = 32; i < size; ++i)
            data[i] = uint8_t(i * 13);
        if (!PipelineCacheVK::WriteFile(path.c_str(), data.data(), data.size(), 1, nullptr))
        {
            ok = false;
            continue;
        }
        FILE* file = std::fopen(path.c_str(), "rb");
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_initialized(size + kPipelineCacheHeaderSize, 0);
        const bool read = file != nullptr && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file != nullptr)
            std::fclose(file);
        std::remove(path.c_str());
        ok = read && fuzz::SaveSeed(root, "PipelineCacheLoadFuzz", ("saved_" + std::to_string(size)).c_str(), bytes.data(), bytes.size()) && ok;
    }
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv) { return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeFilesLayer, &morix::CleanupFilesLayer, &morix::WriteSeeds); }
