#pragma once
// VKSampler: one VkSampler per distinct sampler key, shared by every texture that samples that
// way, made by the image manager's SamplerCache and released through the deferred release when
// the manager shuts down.
//
// The packed key (64-bit): bits 0-7 anisotropy level, 8-9 filter mode (0 point, 1 bilinear,
// 2 trilinear), 10-11 comparison field (0 depth comparison, else none), 12-13, 14-15, 16-17 the
// wrap modes U, V, W (0 repeat, 1 clamp, 2 mirror, 3 mirror once), 32-63 the mip bias's float
// bits. The 9-bit sampler state of explicitly sampled bindings: bits 0-1 filter (3 counts as
// 0), 2-3, 4-5, 6-7 the wraps, bit 8 depth comparison.
//
// Threads: made under the cache's write lock; read from any thread.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"

namespace morix
{
struct VKSamplerDescription
{
    int32_t filterMode = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    // 0: depth comparison; any other value: none.
    int32_t comparison = 2;
};

uint64_t PackSamplerKey(const VKSamplerDescription& description);
VKSamplerDescription UnpackSamplerKey(uint64_t key);
VKSamplerDescription SamplerDescriptionFromState(uint32_t state);
// The create info of a key: filters, mip mode, address modes, bias, anisotropy held to the
// device's maximum (off at 0 and 1), the reversed-depth comparison, the whole lod range.
VkSamplerCreateInfo MakeSamplerCreateInfo(uint64_t key, int32_t maxAnisoLevel);

class VKSampler final : public DeferredObjectRelease
{
public:
    // vkCreateSampler of the key; a failure leaves a null sampler, which is kept and handed out.
    VKSampler(DeferredReleaseQueue& queue, VkDevice device, uint64_t key);
    ~VKSampler() override;

    uint64_t GetKey() const { return m_Key; }
    VkSampler GetSampler() const { return m_Sampler; }

private:
    uint64_t m_Key;
    VkSampler m_Sampler = VK_NULL_HANDLE;
    VkDevice m_Device;
};
} // namespace morix
