#pragma once
// ComputeProgramVK: the Vulkan form of a compute kernel. It carries no resource description of
// its own: at its first dispatch, GetPipeline builds the descriptor-set layouts from the types
// of the resources bound at that moment (ComputeBindingTypes, the compute binding state's view),
// the pipeline layout (no push ranges) and the pipeline (no pipeline cache), and keeps them for
// the object's life. A failed pipeline answers null, so that the dispatch is dropped and the
// next one tries again. A set below the highest used one that nothing is bound to gets an empty
// layout, so that the pipeline layout never holds a null set layout.
//
// The set layouts are providers of the device's shared set-layout cache (programs with equal
// sets share one), whose descriptor sets the compute binding state's flush takes.
//
//     ComputeProgramVK* program = CreateComputeProgramVK(device, layouts, code, size); // null: no module
//     if (VkPipeline pipeline = program->GetPipeline(bound)) ... bind, flush, dispatch
//
// Threads: created and destroyed on the render thread; GetPipeline on the recording thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class DescriptorSetLayoutCache;
class VKDescriptorSetProvider;

constexpr int kComputeSetCount = 4;
constexpr int kComputeBindingsPerSet = 32;

// What the compute binding state says of the bound resources: the sets in use (bit i = set i),
// per set the bound bindings (bit j) and each binding's slot type, whose low four bits are its
// VkDescriptorType.
struct ComputeBindingTypes
{
    uint32_t usedSets = 0;
    uint32_t boundBindings[kComputeSetCount] = {};
    uint8_t slotTypes[kComputeSetCount][kComputeBindingsPerSet] = {};
};

// vkCreateShaderModule over the code; null on failure.
VkShaderModule CreateShaderModuleFromCode(VkDevice device, const void* code, size_t size);

// The logical device and the pipeline cache that graphics pipeline creation reads.
void SetGlobalVkDevice(VkDevice device);
VkDevice GetGlobalVkDevice();
void SetGlobalPipelineCache(VkPipelineCache cache);
VkPipelineCache GetGlobalPipelineCache();

class ComputeProgramVK
{
public:
    // layouts: the cache the set layouts come from (outlives the program).
    ComputeProgramVK(VkDevice device, DescriptorSetLayoutCache* layouts, const void* code, size_t size);
    // Waits for the device to go idle first: queued work may still use the pipeline.
    ~ComputeProgramVK();
    ComputeProgramVK(const ComputeProgramVK&) = delete;
    ComputeProgramVK& operator=(const ComputeProgramVK&) = delete;

    bool CreateModule();
    VkPipeline GetPipeline(const ComputeBindingTypes& bound);

    VkPipelineLayout GetPipelineLayout() const { return m_PipelineLayout; }
    int GetSetCount() const { return m_SetCount; }
    VkDescriptorSetLayout GetSetLayout(int set) const;
    // The four sets' providers (null where a set has none), as the binding state's flush takes them.
    VKDescriptorSetProvider* const* GetProviders() const { return m_Providers; }
    // The 32 descriptor types of a set (-1 where unused), as the binding state's set layout takes them.
    const int32_t* GetSetTypes(int set) const { return m_Types[set]; }
    // The number of bindings of a set's layout (0 for an empty or absent one).
    int GetSetBindingCount(int set) const { return set >= 0 && set < kComputeSetCount ? m_SetBindingCounts[set] : 0; }
    // The descriptor type of binding j of set i, or -1.
    int32_t GetType(int set, int binding) const;

private:
    void DestroyLayouts();

    VkDevice m_Device;
    DescriptorSetLayoutCache* m_Layouts;
    dynamic_array<uint8_t> m_Code{kMemGfxDevice};
    VkShaderModule m_Module = VK_NULL_HANDLE;
    VkPipeline m_Pipeline = VK_NULL_HANDLE;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    VKDescriptorSetProvider* m_Providers[kComputeSetCount] = {};
    int m_SetBindingCounts[kComputeSetCount] = {};
    int32_t m_Types[kComputeSetCount][kComputeBindingsPerSet];
    int m_SetCount = 0;
};

// The device operation: a program with its module, or null when no module could be made.
ComputeProgramVK* CreateComputeProgramVK(VkDevice device, DescriptorSetLayoutCache* layouts, const void* code, size_t size);
void DestroyComputeProgramVK(ComputeProgramVK* program);
} // namespace morix
