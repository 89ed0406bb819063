/*
 * Turns compute shader code into a shader module at once and into a pipeline later, when
 * GetPipeline first learns which resources are bound. CreateComputeProgramVK copies the code and
 * makes the module, so a program it hands out has one. GetPipeline then makes set layouts,
 * pipeline layout and pipeline in that order, each step needing the one before. The layout, type
 * and count accessors read what its last building attempt stored. Apart from this, two
 * process-wide atomics publish a device and a pipeline cache.
 */
#include "Runtime/GfxBackends/vulkan/Compute/VulkanComputeProgram.h"

#include <atomic>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"

namespace morix
{
namespace
{
// The two handles are separate atomics: a reader that loads both has no guarantee that they were
// stored as a pair.
std::atomic<VkDevice> s_GlobalDevice{VK_NULL_HANDLE};
std::atomic<VkPipelineCache> s_GlobalPipelineCache{VK_NULL_HANDLE};
} // namespace

VkShaderModule CreateShaderModuleFromCode(VkDevice device, const void* code, size_t size)
{
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.flags = 0;
    // Vulkan counts codeSize in bytes, although pCode points to 32-bit words, and requires a
    // multiple of four. Nothing is rounded here; ComputeProgramVK trims its copy beforehand.
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t*>(code);
    VkShaderModule module = VK_NULL_HANDLE;
    g_Vulkan.vkCreateShaderModule(device, &info, nullptr, &module);
    return module;
}

// The release store pairs with the acquire load in the getter: a thread that sees the new handle
// also sees what was written before it was stored.
void SetGlobalVkDevice(VkDevice device) { s_GlobalDevice.store(device, std::memory_order_release); }
VkDevice GetGlobalVkDevice() { return s_GlobalDevice.load(std::memory_order_acquire); }
void SetGlobalPipelineCache(VkPipelineCache cache) { s_GlobalPipelineCache.store(cache, std::memory_order_release); }
VkPipelineCache GetGlobalPipelineCache() { return s_GlobalPipelineCache.load(std::memory_order_acquire); }

ComputeProgramVK::ComputeProgramVK(VkDevice device, DescriptorSetLayoutCache* layouts, const void* code, size_t size)
    : m_Device(device)
    , m_Layouts(layouts)
{
    // A private copy, whole words only (the module takes its code as words).
    if (code != nullptr && size >= 4)
    {
        // Clearing the two low bits rounds down to whole words: 10 bytes become 8. Code shorter
        // than four bytes leaves the array empty, which CreateModule answers with false.
        m_Code.resize_uninitialized(size & ~size_t(3));
        // The copy runs only if the array really got the size asked for, so it can't write past
        // the storage.
        if (m_Code.size() == (size & ~size_t(3)))
            std::memcpy(m_Code.data(), code, m_Code.size());
    }
    // Unused is -1 rather than 0, because 0 is a real descriptor type
    // (VK_DESCRIPTOR_TYPE_SAMPLER).
    for (auto& set : m_Types)
        for (int32_t& type : set)
            type = -1;
}

ComputeProgramVK::~ComputeProgramVK()
{
    if (m_Device == VK_NULL_HANDLE)
        return;
    g_Vulkan.vkDeviceWaitIdle(m_Device);
    if (m_Pipeline != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyPipeline(m_Device, m_Pipeline, nullptr);
    DestroyLayouts();
    if (m_Module != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyShaderModule(m_Device, m_Module, nullptr);
}

// Leaves every handle null, so it can run again and again: GetPipeline calls it before each build
// and the destructor once more. The set layouts aren't destroyed here, only their providers
// released, since other programs may share them.
void ComputeProgramVK::DestroyLayouts()
{
    if (m_PipelineLayout != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
    m_PipelineLayout = VK_NULL_HANDLE;
    for (VKDescriptorSetProvider*& provider : m_Providers)
    {
        if (provider != nullptr)
            provider->Release();
        provider = nullptr;
    }
}

VkDescriptorSetLayout ComputeProgramVK::GetSetLayout(int set) const
{
    // The range test must stay ahead of the array access. Null stands both for a bad index and for
    // a set without a provider; GetPipeline takes it as a failed build.
    return set >= 0 && set < kComputeSetCount && m_Providers[set] != nullptr ? m_Providers[set]->GetLayout() : VK_NULL_HANDLE;
}

// Has to succeed before GetPipeline can give anything but null; CreateComputeProgramVK calls it
// right after construction.
bool ComputeProgramVK::CreateModule()
{
    if (m_Code.empty())
        return false;
    m_Module = CreateShaderModuleFromCode(m_Device, m_Code.data(), m_Code.size());
    return m_Module != VK_NULL_HANDLE;
}

// An index out of range gives the same -1 as an unused binding, so callers can't tell the two
// apart.
int32_t ComputeProgramVK::GetType(int set, int binding) const
{
    if (set < 0 || set >= kComputeSetCount || binding < 0 || binding >= kComputeBindingsPerSet)
        return -1;
    return m_Types[set][binding];
}

// Only calls made before a pipeline exists look at the bound resources. Afterwards the same
// pipeline comes back whatever is bound, so later dispatches must bind resources that fit the
// layout of the first successful call.
VkPipeline ComputeProgramVK::GetPipeline(const ComputeBindingTypes& bound)
{
    if (m_Pipeline != VK_NULL_HANDLE)
        return m_Pipeline;
    // A pipeline that failed before: its layouts are made again from what is bound now.
    DestroyLayouts();
    const uint32_t used = bound.usedSets;
    // Tests the bits from the top down. With usedSets 5 (sets 0 and 2) highest is 2 and m_SetCount
    // is 3, set 1 getting an empty layout. With usedSets 0 highest is still 0, so a single empty
    // set remains.
    const int highest = (used & 8u) != 0 ? 3 : (used & 4u) != 0 ? 2 : (used & 2u) != 0 ? 1 : 0;
    m_SetCount = highest + 1;
    VkDescriptorSetLayout setLayouts[kComputeSetCount] = {};
    for (int set = 0; set <= highest; ++set)
    {
        DescriptorSetLayoutDesc description;
        description.Clear();
        for (int binding = 0; binding < kComputeBindingsPerSet; ++binding)
        {
            // Wipes what an earlier failed attempt may have recorded for this slot.
            m_Types[set][binding] = -1;
            if ((used & (1u << set)) == 0 || (bound.boundBindings[set] & (1u << binding)) == 0)
                continue;
            // The upper bits of the slot type aren't part of the descriptor type: 0x17 gives 7, a
            // storage buffer. The type is recorded only if the description accepts the binding,
            // which keeps m_Types in step with the layout.
            const int32_t type = bound.slotTypes[set][binding] & 0xF;
            // No stage bits: the compute stage.
            if (description.AddBinding(MakeBindingWord(uint32_t(set), uint32_t(binding), 0), uint32_t(type)))
                m_Types[set][binding] = type;
        }
        // Sets without bindings below the highest get an empty layout rather than none.
        m_Providers[set] = m_Layouts != nullptr ? m_Layouts->GetProvider(description) : nullptr;
        setLayouts[set] = GetSetLayout(set);
        m_SetBindingCounts[set] = int(description.bindingCount);
        // The providers fetched so far stay in m_Providers; the next attempt or the destructor
        // releases them.
        if (setLayouts[set] == VK_NULL_HANDLE)
            return VK_NULL_HANDLE;
    }

    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.flags = 0;
    layoutInfo.setLayoutCount = uint32_t(m_SetCount);
    layoutInfo.pSetLayouts = setLayouts;
    VkResult result = g_Vulkan.vkCreatePipelineLayout(m_Device, &layoutInfo, nullptr, &m_PipelineLayout);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "ComputeProgramVK", __LINE__);
        m_PipelineLayout = VK_NULL_HANDLE;
    }

    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.flags = 0;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.flags = 0;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = m_Module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.stage.pSpecializationInfo = nullptr;
    pipelineInfo.layout = m_PipelineLayout;
    pipelineInfo.basePipelineHandle = VK_NULL_HANDLE;
    pipelineInfo.basePipelineIndex = 0;
    // A pipeline layout that failed above ends here, before Vulkan is handed a null handle.
    if (m_Module == VK_NULL_HANDLE || m_PipelineLayout == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    result = g_Vulkan.vkCreateComputePipelines(m_Device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &m_Pipeline);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "ComputeProgramVK", __LINE__);
        // The null handle is what makes the next call start over, beginning with the release of
        // this attempt's layouts.
        m_Pipeline = VK_NULL_HANDLE;
    }
    return m_Pipeline;
}

ComputeProgramVK* CreateComputeProgramVK(VkDevice device, DescriptorSetLayoutCache* layouts, const void* code, size_t size)
{
    ComputeProgramVK* program = MORIX_NEW(ComputeProgramVK, kMemGfxDevice, device, layouts, code, size);
    if (program != nullptr && !program->CreateModule())
    {
        // Code that is too short or yields no module ends here; deleting runs the full destructor,
        // which copes with the handles that are still null.
        MORIX_DELETE(program, kMemGfxDevice);
        return nullptr;
    }
    return program;
}

// Each deletion waits for the whole device to go idle, so destroying several programs waits once
// per program.
void DestroyComputeProgramVK(ComputeProgramVK* program)
{
    if (program != nullptr)
        MORIX_DELETE(program, kMemGfxDevice);
}
} // namespace morix
