/*
 * Checks that a compute program builds its descriptor set layouts and pipeline from the resources
 * bound at its first GetPipeline call and keeps them afterwards. The tests load kernel code from
 * disk, describe the bound resources in a ComputeBindingTypes and ask the program for a pipeline;
 * one also runs it on the device and reads the results back. The fixture owns the layout cache
 * whose address each program is given, and the tests destroy their programs before TearDown drops
 * that cache.
 */
#include "Runtime/GfxBackends/vulkan/Compute/VulkanComputeProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty string rather
// than an error, so the failure only shows when the program is created.
std::string KernelCode(const char* name)
{
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Both masks hold one bit per index: usedSets = 1 means set 0 alone, and (1 << 2) | (1 << 5) =
// 0x24 marks its bindings 2 and 5.
ComputeBindingTypes StorageBufferAndImage()
{
    ComputeBindingTypes bound;
    bound.usedSets = 1;
    bound.boundBindings[0] = (1u << 2) | (1u << 5);
    // The slot words carry more than the type above their low four bits.
    bound.slotTypes[0][2] = 0x40 | VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    // Storage image is 3, so the word is 0x23, and 0x23 & 0xF gives the type back.
    bound.slotTypes[0][5] = 0x20 | VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    return bound;
}

class ComputeProgramVKTest : public test::VulkanTest
{
protected:
    // An ASSERT that fails in the base SetUp returns only from that function. The check keeps the
    // cache from being built on a device that may not exist.
    void SetUp() override
    {
        test::VulkanTest::SetUp();
        if (!HasFatalFailure())
            m_Layouts.emplace(Device());
    }
    void TearDown() override { m_Layouts.reset(); }
    VkDevice Device() { return Context()->device; }
    // The size is separate from the string so that a test can pass a truncated length.
    ComputeProgramVK* Create(const std::string& code, size_t size) { return CreateComputeProgramVK(Device(), &*m_Layouts, code.data(), size); }
    ComputeProgramVK* Create(const std::string& code) { return Create(code, code.size()); }

    // Optional because the cache needs the device, which isn't there yet when the fixture is
    // constructed.
    std::optional<DescriptorSetLayoutCache> m_Layouts;
};

// Covers the layout first, then proves the pipeline by running it. The expected result is 3 * i +
// 7 for each index, from 7 at 0 to 772 at 255.
TEST_F(ComputeProgramVKTest, FirstDispatchBuildsOneLayoutOfTheBoundResourcesAndItsDispatchWritesTheKernelsValues)
{
    const std::string code = KernelCode("kernel.comp.spv");
    ComputeProgramVK* program = Create(code);
    ASSERT_NE(program, nullptr);
    const VkPipeline pipeline = program->GetPipeline(StorageBufferAndImage());
    ASSERT_NE(pipeline, VkPipeline(VK_NULL_HANDLE));
    EXPECT_EQ(program->GetSetCount(), 1);
    EXPECT_EQ(program->GetSetBindingCount(0), 2);
    for (int binding = 0; binding < kComputeBindingsPerSet; ++binding)
    {
        // Bindings that weren't bound report -1, which can't be confused with a descriptor type
        // since those start at 0.
        const int32_t expected = binding == 2 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : binding == 5 ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : -1;
        EXPECT_EQ(program->GetType(0, binding), expected) << binding;
    }
    // A later dispatch with other types keeps the first layout and pipeline.
    ComputeBindingTypes texelBuffer = StorageBufferAndImage();
    // Changes only the type of binding 2. The layout is fixed by then, so the old pipeline comes
    // back and GetType still reports a storage buffer.
    texelBuffer.slotTypes[0][2] = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    EXPECT_EQ(program->GetPipeline(texelBuffer), pipeline);
    EXPECT_EQ(program->GetType(0, 2), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);

    // The dispatch, recorded and submitted by hand: 256 values into a host-visible buffer.
    constexpr uint32_t kCount = 256;
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = kCount * 4;
    bufferInfo.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ASSERT_EQ(g_Vulkan.vkCreateBuffer(Device(), &bufferInfo, nullptr, &buffer), VK_SUCCESS);
    VkMemoryRequirements requirements;
    g_Vulkan.vkGetBufferMemoryRequirements(Device(), buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory;
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(Context()->physicalDevice, &memory);
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The count stands for "not found": the loop stops at the first match, and the ASSERT after it
    // fails if there was none.
    uint32_t memoryType = memory.memoryTypeCount;
    for (uint32_t type = 0; type < memory.memoryTypeCount && memoryType == memory.memoryTypeCount; ++type)
        if ((requirements.memoryTypeBits & (1u << type)) != 0 && (memory.memoryTypes[type].propertyFlags & wanted) == wanted)
            memoryType = type;
    ASSERT_LT(memoryType, memory.memoryTypeCount);
    // Uses the size Vulkan asks for, which may be larger than the 1,024 bytes of the buffer.
    VkMemoryAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, requirements.size, memoryType};
    VkDeviceMemory bufferMemory = VK_NULL_HANDLE;
    ASSERT_EQ(g_Vulkan.vkAllocateMemory(Device(), &allocateInfo, nullptr, &bufferMemory), VK_SUCCESS);
    g_Vulkan.vkBindBufferMemory(Device(), buffer, bufferMemory, 0);

    // The set layout holds both bindings, so the pool must provide a descriptor of each type,
    // although only the buffer at binding 2 is written below.
    const VkDescriptorPoolSize poolSizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = poolSizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    ASSERT_EQ(g_Vulkan.vkCreateDescriptorPool(Device(), &poolInfo, nullptr, &pool), VK_SUCCESS);
    const VkDescriptorSetLayout setLayout = program->GetSetLayout(0);
    VkDescriptorSetAllocateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, pool, 1, &setLayout};
    VkDescriptorSet set = VK_NULL_HANDLE;
    ASSERT_EQ(g_Vulkan.vkAllocateDescriptorSets(Device(), &setInfo, &set), VK_SUCCESS);
    const VkDescriptorBufferInfo described{buffer, 0, kCount * 4};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = 2;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &described;
    g_Vulkan.vkUpdateDescriptorSets(Device(), 1, &write, 0, nullptr);

    VkCommandPoolCreateInfo commandPoolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr, 0, Context()->queueFamilyIndex};
    VkCommandPool commandPool = VK_NULL_HANDLE;
    ASSERT_EQ(g_Vulkan.vkCreateCommandPool(Device(), &commandPoolInfo, nullptr, &commandPool), VK_SUCCESS);
    VkCommandBufferAllocateInfo commandInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, commandPool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
    VkCommandBuffer commands = VK_NULL_HANDLE;
    ASSERT_EQ(g_Vulkan.vkAllocateCommandBuffers(Device(), &commandInfo, &commands), VK_SUCCESS);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr, VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
    g_Vulkan.vkBeginCommandBuffer(commands, &begin);
    g_Vulkan.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    g_Vulkan.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, program->GetPipelineLayout(), 0, 1, &set, 0, nullptr);
    // 256 / 64 = 4 groups, which cover all the values if the kernel handles 64 in each group.
    g_Vulkan.vkCmdDispatch(commands, kCount / 64, 1, 1);
    // Waiting for the queue only ensures that the work has finished. This barrier makes the
    // shader's writes visible to the host, and coherent memory then needs no invalidate before the
    // read.
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT};
    g_Vulkan.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    g_Vulkan.vkEndCommandBuffer(commands);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    ASSERT_EQ(g_Vulkan.vkQueueSubmit(Context()->graphicsQueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);

    void* mapped = nullptr;
    ASSERT_EQ(g_Vulkan.vkMapMemory(Device(), bufferMemory, 0, kCount * 4, 0, &mapped), VK_SUCCESS);
    std::vector<uint32_t> values(kCount);
    std::memcpy(values.data(), mapped, kCount * 4);
    g_Vulkan.vkUnmapMemory(Device(), bufferMemory);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(values[i], 3 * i + 7) << i;

    // The queue is idle by now. Destroying the pools frees the command buffer and the descriptor
    // set with them, and the buffer goes before the memory it is bound to.
    g_Vulkan.vkDestroyCommandPool(Device(), commandPool, nullptr);
    g_Vulkan.vkDestroyDescriptorPool(Device(), pool, nullptr);
    g_Vulkan.vkDestroyBuffer(Device(), buffer, nullptr);
    g_Vulkan.vkFreeMemory(Device(), bufferMemory, nullptr);
    DestroyComputeProgramVK(program);
}

// A pipeline layout lists its sets by position, so set 2 can't stand there without entries for 0
// and 1. With usedSets = 4 the count is 2 + 1 = 3.
TEST_F(ComputeProgramVKTest, UnusedSetsBelowTheHighestGetEmptyLayouts)
{
    const std::string code = KernelCode("kernel_set2.comp.spv");
    ComputeProgramVK* program = Create(code);
    ASSERT_NE(program, nullptr);
    ComputeBindingTypes bound;
    bound.usedSets = 1u << 2;
    bound.boundBindings[2] = 1;
    bound.slotTypes[2][0] = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    EXPECT_NE(program->GetPipeline(bound), VkPipeline(VK_NULL_HANDLE));
    EXPECT_EQ(program->GetSetCount(), 3);
    for (int set = 0; set < 2; ++set)
    {
        EXPECT_NE(program->GetSetLayout(set), VkDescriptorSetLayout(VK_NULL_HANDLE)) << set;
        EXPECT_EQ(program->GetSetBindingCount(set), 0) << set;
    }
    EXPECT_EQ(program->GetSetBindingCount(2), 1);
    // An index past the last set gives a null handle, unlike the empty sets, which have real
    // layouts.
    EXPECT_EQ(program->GetSetLayout(3), VkDescriptorSetLayout(VK_NULL_HANDLE));
    DestroyComputeProgramVK(program);
}

int s_WaitIdleCalls = 0;
// Has to be set before CountingWaitIdle is called, which passes the call on through it.
PFN_vkDeviceWaitIdle s_RealWaitIdle = nullptr;
// A free function with Vulkan's calling convention, as the entry point's type demands; the counter
// is therefore a global.
VKAPI_ATTR VkResult VKAPI_CALL CountingWaitIdle(VkDevice device)
{
    ++s_WaitIdleCalls;
    return s_RealWaitIdle(device);
}

TEST_F(ComputeProgramVKTest, DestroyingWaitsForTheDeviceAndCodeWithoutAModuleGivesNoProgram)
{
    const std::string code = KernelCode("kernel.comp.spv");
    ComputeProgramVK* program = Create(code);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GetPipeline(StorageBufferAndImage()), VkPipeline(VK_NULL_HANDLE));
    {
        // The block limits the override to the destruction. The counter is cleared just before it,
        // so the 1 comes from DestroyComputeProgramVK alone.
        test::VulkanEntryPointOverride<PFN_vkDeviceWaitIdle> wait(g_Vulkan.vkDeviceWaitIdle, &CountingWaitIdle);
        s_RealWaitIdle = wait.Original();
        s_WaitIdleCalls = 0;
        DestroyComputeProgramVK(program);
        EXPECT_EQ(s_WaitIdleCalls, 1);
    }
    EXPECT_EQ(CreateComputeProgramVK(Device(), &*m_Layouts, nullptr, 0), nullptr);
    // Three bytes don't even fill one 32-bit SPIR-V word, so no module can come of it and the
    // result is null, as with no code at all.
    EXPECT_EQ(Create(code, 3), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
