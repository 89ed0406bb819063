// The Vulkan back end's block allocator on lavapipe: one allocate and free of a 4 KiB buffer's
// memory from a pool whose chunks exist, against the raw vkAllocateMemory and vkFreeMemory of
// the same size and type (what the dedicated path, and an allocator-less back end, pays).
// Lavapipe's one memory type is host-visible: the raw side maps nothing, so it does less than
// a dedicated allocation would.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Runtime/GfxBackends/vulkan/Memory/BlockMemoryAllocator.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint64_t kRequest = 4096;

// The program's context, on lavapipe unless the environment names another driver.
VKContext* BenchmarkVulkanContext()
{
    static VKContext* context = [] {
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

VkPhysicalDeviceMemoryProperties MemoryProperties(const VKContext& context)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    return properties;
}

void BM_VulkanBlockAllocateFreeMorix(benchmark::State& state)
{
    VKContext* context = BenchmarkVulkanContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const VkPhysicalDeviceMemoryProperties properties = MemoryProperties(*context);
    BlockMemoryAllocator allocator(256, 0x40000, 128);
    DeviceMemoryAllocation warm;
    allocator.Allocate(warm, context->device, properties, kRequest, 0, 256);
    for (auto _ : state)
    {
        DeviceMemoryAllocation allocation;
        allocator.Allocate(allocation, context->device, properties, kRequest, 0, 256);
        benchmark::DoNotOptimize(allocation.memory);
        allocator.Free(context->device, allocation);
    }
    allocator.Free(context->device, warm);
}

void BM_VulkanBlockAllocateFreePeer(benchmark::State& state)
{
    VKContext* context = BenchmarkVulkanContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = kRequest;
    info.memoryTypeIndex = 0;
    for (auto _ : state)
    {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        g_Vulkan.vkAllocateMemory(context->device, &info, nullptr, &memory);
        benchmark::DoNotOptimize(memory);
        g_Vulkan.vkFreeMemory(context->device, memory, nullptr);
    }
}
} // namespace

BENCHMARK(BM_VulkanBlockAllocateFreeMorix)->Name("VulkanBlockAllocateFree/Morix");
BENCHMARK(BM_VulkanBlockAllocateFreePeer)->Name("VulkanBlockAllocateFree/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
