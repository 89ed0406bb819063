#pragma once
// The graphics capabilities of the Vulkan device: FillVulkanCapabilities reads the physical
// device of the context once (features, properties, memory, the format table's features and
// the image-format sample counts) and fills the process-wide record, its Vulkan section
// included, and logs the device's identity. The device factory calls it right after the
// context is made, before the device object exists.
//
// Threads: the thread that creates the device, before any reader exists.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
struct GraphicsCapabilities;
struct VKContext;

void FillVulkanCapabilities(GraphicsCapabilities& caps, const VKContext& context);

// The usage bits (sample, random write, blend, render) a format has in either tiling on the
// device, from the process-wide format table; 0 for a format it does not know.
uint32_t GetVulkanFormatUsage(VkFormat format);
// The engine's sample-count bits (bit n: n samples) of Vulkan's sample-count flags; 32 and 64
// samples are dropped.
uint64_t SampleCountMaskOf(VkSampleCountFlags counts);

// The sampler address mode of an engine wrap mode (0 repeat, 1 clamp, 2 mirror, 3 mirror once);
// without mirror-once support mode 3 mirrors. Repeat for a mode outside them.
VkSamplerAddressMode GetVulkanAddressMode(TextureWrapMode wrapMode);
void SetMirrorOnceSupport(bool supported);

// The process-wide copies of the device's properties and limits (zero before the fill).
const VkPhysicalDeviceProperties& GetVulkanPhysicalDeviceProperties();
} // namespace morix
