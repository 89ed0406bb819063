#pragma once
// VKContext: the one process-wide record of the Vulkan objects the back end works with: the
// instance, the chosen physical device, the logical device with its one queue (graphics and
// present) and its family, and the layers, extensions and features that were enabled.
// CreateVKContext builds it when the device factory creates the Vulkan device; nothing destroys
// the instance or the device before the process ends.
//
// Beside it: the renderer probe DetectVulkan (the window layer's question whether the Vulkan
// kind can be offered, asked through the device layer's probe slot), and the two lists of
// extension names an XR runtime adds to while the context is created.
//
// Threads: creation and the probe run on the thread that creates the graphics device, during
// start-up, before any other thread touches Vulkan; the record is only read afterwards.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
struct GfxDeviceCreationParams;

struct VKContext
{
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    // The same queue: the swap chain presents on it.
    VkQueue presentQueue = VK_NULL_HANDLE;
    // All bits set when no family has graphics.
    uint32_t queueFamilyIndex = 0;
    // Constant layer names; extension names point into the requested lists.
    dynamic_array<const char*> enabledLayers{kMemGfxDevice};
    dynamic_array<const char*> enabledInstanceExtensions{kMemGfxDevice};
    dynamic_array<const char*> enabledDeviceExtensions{kMemGfxDevice};
    VkPhysicalDeviceFeatures enabledFeatures = {};
    // The validation messages' route into the log ("force-vulkan-layers"), or null.
    VkDebugReportCallbackEXT debugReportCallback = VK_NULL_HANDLE;
};

// The process's record (filled by CreateVKContext).
VKContext& GetVKContext();

// Loads the library, creates the instance (with what an XR runtime asks for while it names its
// device, params' xrGraphicsDevice; no params, no runtime), loads the
// instance entry points, chooses the physical device and creates the logical device and its
// queue, then fills the format-feature table. Once made, the same record is answered again. Null when the library cannot be loaded, the
// instance or the device cannot be made, there is no physical device or none of its queue
// families has graphics.
VKContext* CreateVKContext(const GfxDeviceCreationParams* params = nullptr);
// What the renderer probe found; the log line prints the value.
enum class VulkanDetection : int32_t
{
    Unavailable = 0,
    // An instance can be made and reports at least one physical device.
    Available = 2,
};
// Logs "Vulkan detection: %d\n". The library stays loaded.
VulkanDetection DetectVulkan();
// A new instance with the enabled layers and extensions rebuilt ("[Vulkan init]" lines), or
// null (reported). The device's instance (forDevice) also enables "VK_EXT_debug_report" with
// "force-vulkan-layers" when it is offered; the probe's never does.
VkInstance CreateVulkanInstance(bool forDevice = false);
// Chooses the physical device (the first enumerated, or the preferred one when it is among
// them) and its first graphics family, creates the logical device and fetches its queue into
// the record; false when nothing could be made.
bool CreateVulkanDevice(VkInstance instance, VkPhysicalDevice preferred);

// The names asked for at instance and device creation; a name is kept once (same bytes).
void AddRequestedInstanceExtension(const char* name);
void AddRequestedDeviceExtension(const char* name);
size_t GetRequestedInstanceExtensionCount();
const char* GetRequestedInstanceExtension(size_t index);
size_t GetRequestedDeviceExtensionCount();
const char* GetRequestedDeviceExtension(size_t index);
bool IsDeviceExtensionEnabled(const char* name);

// Rebuilds enabled from the available extensions, in their order: each one that is requested
// and not enabled already (a second layer's copy) is enabled; "[Vulkan init] extensions:" lines.
// The enabled names point into the requested list.
enum class RequestedExtensionList : int32_t
{
    Instance,
    Device,
};
void EnableAvailableExtensions(const VkExtensionProperties* available, size_t availableCount, RequestedExtensionList requested,
                               dynamic_array<const char*>& enabled);
} // namespace morix
