#pragma once
// DescriptorSetKey: the contents of one descriptor set, the key of its layout's set cache. A
// block of 824 bytes, zero wherever nothing was written (build it from Clear()):
//
//   0..767    32 descriptor infos of 24 bytes, binding k at 24 k: a VkDescriptorBufferInfo, a
//             VkDescriptorImageInfo, or a VkBufferView in the first 8 bytes
//   768..775  the set-layout handle
//   776..779  mask of the bindings recorded
//   780..781  compare length: 24 x (highest binding + 1)
//   784..787  a precomputed hash the cache uses instead of hashing when non-zero
//   788..819  one byte per binding: its layout's descriptor type
//
// Only the first compare-length bytes are hashed and compared; the rest rides along for the
// set's creation, which writes the set from it.
//
// Threads: a plain value.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
constexpr uint32_t kDescriptorInfoSize = 24;

// An image info field by field: the struct's four bytes of tail padding stay zero, so that equal
// infos are equal bytes.
inline void WriteDescriptorImageInfo(uint8_t (&info)[kDescriptorInfoSize], const VkDescriptorImageInfo& image)
{
    std::memset(info, 0, kDescriptorInfoSize);
    std::memcpy(info, &image.sampler, sizeof(image.sampler));
    std::memcpy(info + offsetof(VkDescriptorImageInfo, imageView), &image.imageView, sizeof(image.imageView));
    std::memcpy(info + offsetof(VkDescriptorImageInfo, imageLayout), &image.imageLayout, sizeof(image.imageLayout));
}

struct DescriptorSetKey
{
    uint8_t infos[kMaxBindingsPerSet][kDescriptorInfoSize];
    uint64_t layout;
    uint32_t mask;
    uint16_t compareLength;
    uint16_t zero0;
    uint32_t hash;
    uint8_t types[kMaxBindingsPerSet];
    uint32_t zero1;

    void Clear() { std::memset(this, 0, sizeof(*this)); }

    // The first compare-length bytes, held to the infos.
    size_t GetCompareLength() const { return compareLength < sizeof(infos) ? compareLength : sizeof(infos); }

    template<class Info>
    Info GetInfo(uint32_t binding) const
    {
        static_assert(sizeof(Info) <= kDescriptorInfoSize);
        Info info;
        std::memcpy(&info, infos[binding], sizeof(Info));
        return info;
    }
    // Buffer infos and buffer views (no padding).
    template<class Info>
    void SetInfo(uint32_t binding, const Info& info)
    {
        static_assert(sizeof(Info) <= kDescriptorInfoSize);
        std::memcpy(infos[binding], &info, sizeof(Info));
    }
    void SetInfo(uint32_t binding, const VkDescriptorImageInfo& info) { WriteDescriptorImageInfo(infos[binding], info); }
};
static_assert(sizeof(DescriptorSetKey) == 824);
static_assert(offsetof(DescriptorSetKey, layout) == 768);
static_assert(offsetof(DescriptorSetKey, mask) == 776);
static_assert(offsetof(DescriptorSetKey, compareLength) == 780);
static_assert(offsetof(DescriptorSetKey, hash) == 784);
static_assert(offsetof(DescriptorSetKey, types) == 788);
} // namespace morix
