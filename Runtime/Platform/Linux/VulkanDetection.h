#pragma once
// Whether this machine can run the Vulkan renderer: the loader library ("libvulkan.so.1")
// opens, an instance is created and at least one physical device is enumerated. Logs
// "Vulkan detection: %d\n" with the answer.
//
// Threads: main thread, during start-up.

namespace morix
{
enum VulkanDetectionResult : int
{
    kVulkanNotAvailable = 0,
    kVulkanAvailable = 2,
};

VulkanDetectionResult DetectVulkan();
} // namespace morix
