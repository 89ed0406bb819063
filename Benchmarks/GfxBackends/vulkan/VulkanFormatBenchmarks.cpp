// The Vulkan back end's texture-format choice, FindSupportedTextureFormat (the format itself,
// then down its fallback chain, each tried against the device's features), over every engine
// texture format in both colour spaces, against a plain array of the same answers read by
// index. The device is one of the benchmark's own (for the row's time only): it samples the uncompressed formats and no
// block-compressed one, so the compressed formats walk their chains to RGBA32.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

void VKAPI_CALL UncompressedOnly(VkPhysicalDevice, VkFormat format, VkFormatProperties* properties)
{
    *properties = {};
    if (format < VK_FORMAT_BC1_RGB_UNORM_BLOCK)
        properties->optimalTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
}
void VKAPI_CALL AnyVendor(VkPhysicalDevice, VkPhysicalDeviceProperties* properties) { *properties = {}; }

// The format table filled from the benchmark's device for the time of one row. The process's
// entry points are put back afterwards and the table filled again from the real device when a
// context has been made, so the rows that run on lavapipe later see what the device answers.
class BenchmarkFormatTable
{
public:
    // The table is filled once a process: the row fills it from its stand-in queries and puts
    // back what it found, an unfilled table too (filled with the stand-ins, a device made by a
    // later row found no format it could render to).
    BenchmarkFormatTable()
        : m_Saved(std::make_unique<VulkanFormatPropertiesState>(SaveVulkanFormatPropertiesForTesting())), m_FormatProperties(g_Vulkan.vkGetPhysicalDeviceFormatProperties),
          m_Properties(g_Vulkan.vkGetPhysicalDeviceProperties)
    {
        RestoreVulkanFormatPropertiesForTesting(VulkanFormatPropertiesState{});
        g_Vulkan.vkGetPhysicalDeviceFormatProperties = &UncompressedOnly;
        g_Vulkan.vkGetPhysicalDeviceProperties = &AnyVendor;
        InitVulkanFormatProperties(reinterpret_cast<VkPhysicalDevice>(uintptr_t(1)));
        g_Vulkan.vkGetPhysicalDeviceFormatProperties = m_FormatProperties;
        g_Vulkan.vkGetPhysicalDeviceProperties = m_Properties;
    }
    ~BenchmarkFormatTable() { RestoreVulkanFormatPropertiesForTesting(*m_Saved); }
    BenchmarkFormatTable(const BenchmarkFormatTable&) = delete;
    BenchmarkFormatTable& operator=(const BenchmarkFormatTable&) = delete;

private:
    std::unique_ptr<VulkanFormatPropertiesState> m_Saved;
    PFN_vkGetPhysicalDeviceFormatProperties m_FormatProperties;
    PFN_vkGetPhysicalDeviceProperties m_Properties;
};

constexpr int kFormats = 66;

__attribute__((noinline)) int32_t LookUpAnswer(const int32_t (*answers)[kFormats], int32_t format, int32_t colorSpace)
{
    return answers[colorSpace][format];
}

void BM_FindSupportedTextureFormatMorix(benchmark::State& state)
{
    const BenchmarkFormatTable table;
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t space = 0; space < 2; ++space)
            for (int32_t format = 0; format < kFormats; ++format)
                sum += FindSupportedTextureFormat(format, static_cast<VulkanColorSpace>(space), VK_IMAGE_TILING_OPTIMAL,
                                                  VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, true);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_FindSupportedTextureFormatPeer(benchmark::State& state)
{
    const BenchmarkFormatTable table;
    int32_t answers[2][kFormats];
    for (int32_t space = 0; space < 2; ++space)
        for (int32_t format = 0; format < kFormats; ++format)
            answers[space][format] = FindSupportedTextureFormat(format, static_cast<VulkanColorSpace>(space), VK_IMAGE_TILING_OPTIMAL,
                                                                VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, true);
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int32_t space = 0; space < 2; ++space)
            for (int32_t format = 0; format < kFormats; ++format)
                sum += LookUpAnswer(answers, format, space);
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_FindSupportedTextureFormatMorix)->Name("VulkanFindSupportedTextureFormat/Morix");
BENCHMARK(BM_FindSupportedTextureFormatPeer)->Name("VulkanFindSupportedTextureFormat/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
