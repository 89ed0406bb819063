#pragma once
// ProgramResourceLayout: how a graphics or compute program's resources meet Vulkan. Per set
// index 0..3 the shared set-layout object (a reference the program holds on the device's
// DescriptorSetLayoutCache), the descriptor type of each of its 32 bindings (-1: none), its
// highest binding and binding count; the pipeline layout; and the push-constant block's binding
// word and constant-buffer index (-1: none).
//
// The layout releases nothing itself: the owning program releases its providers and destroys
// its pipeline layout. The binding state reads the type tables and counts through pointers into
// this record, so it must stay where it is while the program is current.
//
// Threads: filled at program creation; read by recording threads afterwards.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKDescriptorSetProvider;

constexpr int32_t kNoDescriptorType = -1;

struct ProgramResourceLayout
{
    VKDescriptorSetProvider* providers[kMaxDescriptorSets];
    int32_t types[kMaxDescriptorSets][kMaxBindingsPerSet];
    uint32_t highestBinding[kMaxDescriptorSets];
    uint32_t bindingCount[kMaxDescriptorSets];
    uint32_t setCount;
    VkPipelineLayout pipelineLayout;
    uint32_t pushConstantWord;
    int32_t pushConstantBufferIndex;
    VkDevice device;
    // The engine's texture dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array) of each
    // combined image sampler, 0 elsewhere: what a binding nothing was bound to falls back to.
    uint8_t samplerDimensions[kMaxDescriptorSets][kMaxBindingsPerSet];
    // The texel kind (SampledImageKind: signed or unsigned integer, multisampled) of each combined
    // image sampler the program's code reads as such, 0 (float) elsewhere.
    uint8_t samplerKinds[kMaxDescriptorSets][kMaxBindingsPerSet];

    // No set layouts, every type entry 0, highest binding and count 0, no sets, no pipeline
    // layout, no push-constant block.
    void Init(VkDevice logicalDevice);
    const int32_t* SetTypes(uint32_t set) const { return types[set]; }
    const uint8_t* SetSamplerDimensions(uint32_t set) const { return samplerDimensions[set]; }
    const uint8_t* SetSamplerKinds(uint32_t set) const { return samplerKinds[set]; }
    // The per-type descriptor counts (by VkDescriptorType) of the set's layout; zeros without one.
    const uint32_t* SetLayoutCounts(uint32_t set) const;
};
} // namespace morix
