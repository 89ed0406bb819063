/*
 * Builds the process-wide Vulkan context in s_Context, and can probe for Vulkan with a short-lived
 * instance. CreateVKContext loads the library, asks the XR hook for a device, then goes through
 * CreateVulkanInstance and CreateVulkanDevice before the format table is filled. Both steps merge
 * the built-in extension names into the requested lists and let EnableAvailableExtensions pick
 * those that are offered. The enabled arrays in s_Context hold plain pointers, into those lists or
 * to constants, so the lists must outlive them. DetectVulkan shares the instance step and
 * therefore rebuilds the same arrays.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"

#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanDebugReport.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCreationParams.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

namespace morix
{
namespace
{
// One list of requested names; each name a string of its own, so that the enabled arrays'
// pointers stay valid while the list grows.
struct RequestedExtensionNames
{
    // Owned through the pointers: growing the array moves the pointers but not the strings, so a
    // c_str() handed out earlier still holds.
    dynamic_array<String*> names{kMemGfxDevice};

    RequestedExtensionNames() = default;
    // A copy would hold the same String pointers, and the two destructors would delete each one
    // twice.
    RequestedExtensionNames(const RequestedExtensionNames&) = delete;
    RequestedExtensionNames& operator=(const RequestedExtensionNames&) = delete;
    ~RequestedExtensionNames()
    {
        for (String* name : names)
            MORIX_DELETE(name, kMemGfxDevice);
    }

    // Adds a name unless an equal one is present. The built-in names are added again at each
    // instance or device creation, so a probe followed by the real context leaves the list at the
    // same size.
    void Add(const char* name)
    {
        const size_t length = std::strlen(name);
        for (const String* existing : names)
        {
            // The lengths are compared first, so memcmp never reads past the shorter string.
            if (existing->length() == length && std::memcmp(existing->c_str(), name, length) == 0)
                return;
        }
        names.push_back(MORIX_NEW(String, kMemGfxDevice, name, length, kMemGfxDevice));
    }
};

// GetOrCreate makes each list on first use, so a name can be added before anything in the context
// exists.
StaticObject<RequestedExtensionNames> s_RequestedInstanceExtensions(kMemGfxDevice, "GfxDevice", "requestedInstanceExtensions");
StaticObject<RequestedExtensionNames> s_RequestedDeviceExtensions(kMemGfxDevice, "GfxDevice", "requestedDeviceExtensions");

// Any value other than Instance selects the device list.
RequestedExtensionNames& Requested(RequestedExtensionList list)
{
    return list == RequestedExtensionList::Instance ? s_RequestedInstanceExtensions.GetOrCreate() : s_RequestedDeviceExtensions.GetOrCreate();
}

// Its device member also marks completion: CreateVKContext hands this record out again once device
// is not null.
VKContext s_Context;

// clear alone may keep the capacity, so shrink_to_fit follows to give the storage back. The
// strings pointed to are not touched, since the array does not own them.
void FreeNames(dynamic_array<const char*>& names)
{
    names.clear();
    names.shrink_to_fit();
}

// The name arrays' storage goes at process exit; the instance and the device stay.
void FreeContextNames()
{
    FreeNames(s_Context.enabledLayers);
    FreeNames(s_Context.enabledInstanceExtensions);
    FreeNames(s_Context.enabledDeviceExtensions);
}
// Registered after s_Context is constructed, as it stands below it here, so at exit the handler
// runs before s_Context is destroyed. The bool exists only to run atexit during static
// initialization.
[[maybe_unused]] const bool s_ContextExitHandler = std::atexit(&FreeContextNames) == 0;

// These are requests, not requirements: a name the loader does not offer is left out and instance
// creation goes on without it.
constexpr const char* kInstanceExtensions[] = {"VK_KHR_surface", "VK_KHR_display", "VK_KHR_xlib_surface", "VK_KHR_wayland_surface"};
// Kept out of the requested names because it is enabled only for the device's instance, and only
// with the forced-layers option.
constexpr const char* kDebugReportExtension = "VK_EXT_debug_report";
// "VK_KHR_shader_draw_parameters": vertex programs count the instance index from the draw's
// first instance (gl_BaseInstance), so that indirect draws with one index per-instance data as
// OpenGL does; without it program creation reads the first instance as 0.
constexpr const char* kDeviceExtensions[] = {"VK_KHR_swapchain", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_shader_draw_parameters"};
constexpr const char* kCombinedValidationLayer = "VK_LAYER_LUNARG_standard_validation";
// The fallback set for when the combined layer is missing. The array order is the order in which
// the layers are enabled.
constexpr const char* kValidationLayers[] = {
    "VK_LAYER_GOOGLE_threading",   "VK_LAYER_LUNARG_parameter_validation", "VK_LAYER_LUNARG_object_tracker",
    "VK_LAYER_LUNARG_core_validation", "VK_LAYER_LUNARG_device_limits",    "VK_LAYER_LUNARG_image",
    "VK_LAYER_LUNARG_swapchain",   "VK_LAYER_GOOGLE_unique_objects",
};

bool HasLayer(const dynamic_array<VkLayerProperties>& layers, const char* name)
{
    for (const VkLayerProperties& layer : layers)
    {
        if (std::strcmp(layer.layerName, name) == 0)
            return true;
    }
    return false;
}

// The enabled layers when the validation layers are asked for: the combined one alone when it
// is installed, else each individual one that is, in the fixed order.
void EnableValidationLayers(const dynamic_array<VkLayerProperties>& layers)
{
    if (HasLayer(layers, kCombinedValidationLayer))
        s_Context.enabledLayers.push_back(kCombinedValidationLayer);
    else
    {
        for (const char* name : kValidationLayers)
        {
            if (HasLayer(layers, name))
                s_Context.enabledLayers.push_back(name);
        }
    }
    // Logs what was really enabled, so a requested layer that is not installed shows up by its
    // absence.
    for (const char* name : s_Context.enabledLayers)
        LogPrintf("[Vulkan init] layer enabled: %s\n", name);
}

// Vulkan's two-call enumeration: the count, then the records into an array of that size, which
// keeps what the second call wrote (fewer when the list shrank in between, none on a failure).
template<class T, class Enumerate>
VkResult EnumerateInto(dynamic_array<T>& records, Enumerate enumerate)
{
    // Starts at zero so that a first call that fails without writing a count leads to an empty
    // result.
    uint32_t count = 0;
    enumerate(&count, static_cast<T*>(nullptr));
    // New records go behind those already there, which lets several sources share one array. With
    // 3 records present and a count of 5, the array grows to 8 and the second call writes from
    // index 3; if it then reports 4, the array is cut to 7.
    const size_t first = records.size();
    records.resize_uninitialized(first + count);
    VkResult result = VK_SUCCESS;
    // With nothing to fetch the second call is skipped and the result stays VK_SUCCESS, so an
    // empty list does not count as an error.
    if (count > 0)
        result = enumerate(&count, records.data() + first);
    // Only negative codes are errors. VK_INCOMPLETE is positive, so the records written with it
    // are kept; on an error the array returns to its earlier length.
    records.resize_uninitialized(first + (result < 0 ? 0 : count));
    return result;
}

// Appends what one source (the loader and implicit layers for null, else a layer) offers.
void AppendInstanceExtensions(const char* layerName, dynamic_array<VkExtensionProperties>& available)
{
    // The result is dropped: a source that fails adds no records, and the remaining sources are
    // still asked.
    EnumerateInto(available, [layerName](uint32_t* count, VkExtensionProperties* records) {
        return g_Vulkan.vkEnumerateInstanceExtensionProperties(layerName, count, records);
    });
}

// The features the device gets when it has them; every other one stays off. Indirect draws'
// arguments may carry a first instance (drawIndirectFirstInstance), as OpenGL's may.
#define MORIX_VULKAN_COPIED_FEATURES(X)                                                                                                    \
    X(robustBufferAccess)                                                                                                                  \
    X(drawIndirectFirstInstance)                                                                                                           \
    X(imageCubeArray)                                                                                                                      \
    X(independentBlend)                                                                                                                    \
    X(geometryShader)                                                                                                                      \
    X(tessellationShader)                                                                                                                  \
    X(logicOp)                                                                                                                             \
    X(depthClamp)                                                                                                                          \
    X(fillModeNonSolid)                                                                                                                    \
    X(samplerAnisotropy)                                                                                                                   \
    X(textureCompressionETC2)                                                                                                              \
    X(textureCompressionASTC_LDR)                                                                                                          \
    X(textureCompressionBC)                                                                                                                \
    X(fragmentStoresAndAtomics)                                                                                                            \
    X(shaderTessellationAndGeometryPointSize)                                                                                              \
    X(shaderImageGatherExtended)                                                                                                           \
    X(shaderStorageImageExtendedFormats)                                                                                                   \
    X(shaderStorageImageMultisample)                                                                                                       \
    X(shaderStorageImageReadWithoutFormat)                                                                                                 \
    X(shaderStorageImageWriteWithoutFormat)                                                                                                \
    X(shaderUniformBufferArrayDynamicIndexing)                                                                                             \
    X(shaderSampledImageArrayDynamicIndexing)                                                                                              \
    X(shaderStorageBufferArrayDynamicIndexing)                                                                                             \
    X(shaderStorageImageArrayDynamicIndexing)                                                                                              \
    X(shaderClipDistance)                                                                                                                  \
    X(shaderCullDistance)                                                                                                                  \
    X(shaderFloat64)                                                                                                                       \
    X(shaderInt64)                                                                                                                         \
    X(shaderResourceResidency)                                                                                                             \
    X(shaderResourceMinLod)                                                                                                                \
    X(sparseBinding)                                                                                                                       \
    X(sparseResidencyBuffer)                                                                                                               \
    X(sparseResidencyImage2D)                                                                                                              \
    X(sparseResidencyImage3D)                                                                                                              \
    X(sparseResidency2Samples)                                                                                                             \
    X(sparseResidency4Samples)                                                                                                             \
    X(sparseResidency8Samples)                                                                                                             \
    X(sparseResidency16Samples)                                                                                                            \
    X(sparseResidencyAliased)

// Copies the listed features and leaves the rest at VK_FALSE. Taking the values from supported
// matters because vkCreateDevice fails when an unsupported feature is asked for. A device with
// geometryShader and wideLines gets only geometryShader, as wideLines is not in the list; using a
// further feature needs a new entry there.
VkPhysicalDeviceFeatures EnabledFeaturesOf(const VkPhysicalDeviceFeatures& supported)
{
    VkPhysicalDeviceFeatures enabled = {};
#define MORIX_COPY_FEATURE(name) enabled.name = supported.name;
    MORIX_VULKAN_COPIED_FEATURES(MORIX_COPY_FEATURE)
#undef MORIX_COPY_FEATURE
    return enabled;
}
} // namespace

VKContext& GetVKContext() { return s_Context; }

void AddRequestedInstanceExtension(const char* name) { Requested(RequestedExtensionList::Instance).Add(name); }
void AddRequestedDeviceExtension(const char* name) { Requested(RequestedExtensionList::Device).Add(name); }
size_t GetRequestedInstanceExtensionCount() { return Requested(RequestedExtensionList::Instance).names.size(); }
const char* GetRequestedInstanceExtension(size_t index)
{
    const RequestedExtensionNames& list = Requested(RequestedExtensionList::Instance);
    // An index past the end gives null. The pointer otherwise belongs to the list's string and is
    // not for the caller to free.
    return index < list.names.size() ? list.names[index]->c_str() : nullptr;
}
size_t GetRequestedDeviceExtensionCount() { return Requested(RequestedExtensionList::Device).names.size(); }
const char* GetRequestedDeviceExtension(size_t index)
{
    const RequestedExtensionNames& list = Requested(RequestedExtensionList::Device);
    return index < list.names.size() ? list.names[index]->c_str() : nullptr;
}

// Looks in the array CreateVulkanDevice rebuilds, not in the requested names, so a requested
// extension that the device lacks gives false. Before that step the array is empty and every name
// gives false.
bool IsDeviceExtensionEnabled(const char* name)
{
    for (const char* enabled : s_Context.enabledDeviceExtensions)
    {
        if (std::strcmp(enabled, name) == 0)
            return true;
    }
    return false;
}

void EnableAvailableExtensions(const VkExtensionProperties* available, size_t availableCount, RequestedExtensionList requested,
                               dynamic_array<const char*>& enabled)
{
    // Dropping the earlier names first keeps a second creation, such as the one after a probe,
    // from adding to the previous result.
    FreeNames(enabled);
    LogPrintf("[Vulkan init] extensions: count=%d\n", static_cast<int>(availableCount));
    const RequestedExtensionNames& names = Requested(requested);
    for (size_t i = 0; i < availableCount; ++i)
    {
        const char* name = available[i].extensionName;
        // The loader and a layer may both offer the same extension. For available A, B, A with
        // only A requested, the first A is enabled, B is logged with enabled=0, and the second A
        // is skipped without a line.
        bool already = false;
        for (const char* enabledName : enabled)
            already = already || std::strcmp(enabledName, name) == 0;
        if (already)
            continue;
        bool appended = false;
        for (const String* wanted : names.names)
        {
            if (std::strcmp(wanted->c_str(), name) == 0)
            {
                // Stores the requested list's pointer rather than the available record's, because
                // the callers' record arrays are local and are gone when they return. Add keeps
                // each name once, so at most one entry matches here.
                enabled.push_back(wanted->c_str());
                appended = true;
            }
        }
        LogPrintf("[Vulkan init] extensions: name=%s, enabled=%d\n", name, appended ? 1 : 0);
    }
}

// The debug-report extension joins the enabled ones when something offers it.
static void EnableDebugReportExtension(const dynamic_array<VkExtensionProperties>& available)
{
    bool offered = false;
    for (const VkExtensionProperties& extension : available)
        offered = offered || std::strcmp(extension.extensionName, kDebugReportExtension) == 0;
    // The name may be here already because it was also in the requested list; a second entry would
    // repeat it in the create info.
    for (const char* enabled : s_Context.enabledInstanceExtensions)
    {
        if (std::strcmp(enabled, kDebugReportExtension) == 0)
            return;
    }
    // Points at the constant, which lives as long as the process. This has to follow
    // EnableAvailableExtensions, which empties the array before filling it.
    if (offered)
        s_Context.enabledInstanceExtensions.push_back(kDebugReportExtension);
}

// The new instance is returned and not stored, so the caller must keep or destroy it. The enabled
// layer and instance extension arrays in s_Context are overwritten, though, and describe the most
// recent call.
VkInstance CreateVulkanInstance(bool forDevice)
{
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Morix";
    application.applicationVersion = 1;
    application.pEngineName = "Morix";
    application.engineVersion = 1;
    // In Vulkan's version encoding the major number starts at bit 22, so 0x400000 is 1 << 22,
    // version 1.0.0.
    application.apiVersion = 0x400000;

    dynamic_array<VkLayerProperties> layers(kMemTempAlloc);
    const VkResult layerResult = EnumerateInto(layers, [](uint32_t* count, VkLayerProperties* records) {
        return g_Vulkan.vkEnumerateInstanceLayerProperties(count, records);
    });
    // A failed layer query is reported but does not stop creation: layers is then empty, so no
    // validation layer can be enabled.
    if (layerResult < 0)
        ReportVulkanError(layerResult, "VKContext", __LINE__);

    // Emptied even when the option is off, so that layers from an earlier call do not carry over.
    FreeNames(s_Context.enabledLayers);
    if (HasCommandLineOption(command_line::kForceVulkanLayers))
        EnableValidationLayers(layers);

    dynamic_array<VkExtensionProperties> available(kMemTempAlloc);
    // The layers must be settled before this point, since each enabled layer is also asked for the
    // extensions it brings. The null name asks the loader itself.
    AppendInstanceExtensions(nullptr, available);
    for (const char* layer : s_Context.enabledLayers)
        AppendInstanceExtensions(layer, available);
    // Joins names that were added from outside, for instance while the XR hook ran, so both kinds
    // pass through the same check against the available ones.
    for (const char* name : kInstanceExtensions)
        AddRequestedInstanceExtension(name);
    EnableAvailableExtensions(available.data(), available.size(), RequestedExtensionList::Instance, s_Context.enabledInstanceExtensions);
    // Probes pass false, so the extension stays out of their instance even when the layers are
    // forced.
    if (forDevice && HasCommandLineOption(command_line::kForceVulkanLayers))
        EnableDebugReportExtension(available);

    VkInstanceCreateInfo createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &application;
    createInfo.enabledLayerCount = static_cast<uint32_t>(s_Context.enabledLayers.size());
    createInfo.ppEnabledLayerNames = s_Context.enabledLayers.empty() ? nullptr : s_Context.enabledLayers.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(s_Context.enabledInstanceExtensions.size());
    createInfo.ppEnabledExtensionNames = s_Context.enabledInstanceExtensions.empty() ? nullptr : s_Context.enabledInstanceExtensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult result = g_Vulkan.vkCreateInstance(&createInfo, nullptr, &instance);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "VKContext", __LINE__);
        return VK_NULL_HANDLE;
    }
    return instance;
}

bool CreateVulkanDevice(VkInstance instance, VkPhysicalDevice preferred)
{
    dynamic_array<VkPhysicalDevice> devices(kMemTempAlloc);
    EnumerateInto(devices, [instance](uint32_t* count, VkPhysicalDevice* records) {
        return g_Vulkan.vkEnumeratePhysicalDevices(instance, count, records);
    });
    if (devices.empty())
        return false;
    // The first device is the fallback. A preferred handle replaces it only if this instance
    // enumerated the same handle; otherwise it is ignored.
    s_Context.physicalDevice = devices[0];
    for (VkPhysicalDevice device : devices)
    {
        if (preferred != VK_NULL_HANDLE && device == preferred)
            s_Context.physicalDevice = preferred;
    }
    const VkPhysicalDevice physical = s_Context.physicalDevice;

    dynamic_array<VkQueueFamilyProperties> families(kMemTempAlloc);
    // The Vulkan function returns nothing, so the lambda answers VK_SUCCESS to fit EnumerateInto,
    // and the count alone decides how many records stay.
    EnumerateInto(families, [physical](uint32_t* count, VkQueueFamilyProperties* records) {
        g_Vulkan.vkGetPhysicalDeviceQueueFamilyProperties(physical, count, records);
        return VK_SUCCESS;
    });
    // Zero is a valid family index, so a value no family can have marks "not found".
    s_Context.queueFamilyIndex = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < families.size(); ++i)
    {
        // The first match wins. With a transfer-only family 0 and a graphics family 1, the index
        // becomes 1 and later families are not looked at.
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0)
        {
            s_Context.queueFamilyIndex = i;
            break;
        }
    }
    // A device without a graphics family cannot draw: it is refused before creation.
    if (s_Context.queueFamilyIndex == 0xFFFFFFFFu)
    {
        LogPrintf("Vulkan: the physical device has no queue family with graphics\n");
        return false;
    }

    // Vulkan priorities run from 0 to 1 and rank a device's queues against each other; with one
    // queue the value has nothing to compete with. The variable must live until vkCreateDevice,
    // which reads it through queueInfo.
    const float priority = 0.0f;
    VkDeviceQueueCreateInfo queueInfo = {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = s_Context.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkPhysicalDeviceFeatures supported = {};
    g_Vulkan.vkGetPhysicalDeviceFeatures(physical, &supported);
    // Kept in the record so that later code can see what was switched on, and so that createInfo
    // can point at it below.
    s_Context.enabledFeatures = EnabledFeaturesOf(supported);

    // Enumerated as the device offers them; the device gets the instance's layers.
    dynamic_array<VkLayerProperties> deviceLayers(kMemTempAlloc);
    EnumerateInto(deviceLayers, [physical](uint32_t* count, VkLayerProperties* records) {
        return g_Vulkan.vkEnumerateDeviceLayerProperties(physical, count, records);
    });

    dynamic_array<VkExtensionProperties> extensions(kMemGfxDevice);
    EnumerateInto(extensions, [physical](uint32_t* count, VkExtensionProperties* records) {
        // The null layer name limits the query to what the driver and implicit layers offer, so
        // extensions found only in an explicit layer do not appear.
        return g_Vulkan.vkEnumerateDeviceExtensionProperties(physical, nullptr, count, records);
    });
    for (const char* name : kDeviceExtensions)
        AddRequestedDeviceExtension(name);
    // An extension the device lacks is dropped here without failing; code that depends on one has
    // to ask IsDeviceExtensionEnabled.
    EnableAvailableExtensions(extensions.data(), extensions.size(), RequestedExtensionList::Device, s_Context.enabledDeviceExtensions);

    VkDeviceCreateInfo createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.queueCreateInfoCount = 1;
    createInfo.pQueueCreateInfos = &queueInfo;
    createInfo.enabledLayerCount = static_cast<uint32_t>(s_Context.enabledLayers.size());
    createInfo.ppEnabledLayerNames = s_Context.enabledLayers.empty() ? nullptr : s_Context.enabledLayers.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(s_Context.enabledDeviceExtensions.size());
    createInfo.ppEnabledExtensionNames = s_Context.enabledDeviceExtensions.empty() ? nullptr : s_Context.enabledDeviceExtensions.data();
    createInfo.pEnabledFeatures = &s_Context.enabledFeatures;
    VkDevice device = VK_NULL_HANDLE;
    const VkResult result = g_Vulkan.vkCreateDevice(physical, &createInfo, nullptr, &device);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "VKContext", __LINE__);
        return false;
    }
    // Stored only after success. After a failure device stays null, so the next CreateVKContext
    // call starts the creation again instead of answering a half-filled record.
    s_Context.device = device;
    // Queue index 0 is the only one that exists, as queueCount above is 1.
    g_Vulkan.vkGetDeviceQueue(device, s_Context.queueFamilyIndex, 0, &s_Context.graphicsQueue);
    s_Context.presentQueue = s_Context.graphicsQueue;
    return true;
}

VKContext* CreateVKContext(const GfxDeviceCreationParams* params)
{
    // The context lives until the process ends: a second device made in the process (a test,
    // or the device layer trying again) uses it rather than leaking a second instance.
    if (s_Context.device != VK_NULL_HANDLE)
        return &s_Context;
    if (!LoadVulkanLibrary())
        return nullptr;
    // The XR runtime adds the extensions it needs while it answers, so it is asked first.
    VkPhysicalDevice preferred = VK_NULL_HANDLE;
    // Both the params and the hook in them are optional; without either, preferred stays null and
    // the first enumerated device is taken.
    if (params != nullptr && params->xrGraphicsDevice != nullptr)
        preferred = static_cast<VkPhysicalDevice>(params->xrGraphicsDevice(GfxDeviceRenderer::Vulkan));
    s_Context.instance = CreateVulkanInstance(true);
    if (s_Context.instance == VK_NULL_HANDLE)
        return nullptr;
    // Has to come after the instance exists and before CreateVulkanDevice, which calls the
    // physical-device functions through g_Vulkan.
    LoadVulkanInstanceEntryPoints(s_Context.instance);
    // Goes by the enabled array, not the command line, so the callback is installed only when the
    // instance really has the extension. Doing it before device creation lets messages from that
    // step reach the log.
    for (const char* enabled : s_Context.enabledInstanceExtensions)
    {
        if (std::strcmp(enabled, kDebugReportExtension) == 0)
            s_Context.debugReportCallback = InstallDebugReportCallback(s_Context.instance);
    }
    if (!CreateVulkanDevice(s_Context.instance, preferred))
        return nullptr;
    // Needs the physical device that CreateVulkanDevice chose, so it comes last.
    InitVulkanFormatProperties(s_Context.physicalDevice);
    return &s_Context;
}

// Makes a throwaway instance and counts its physical devices without creating a logical device. A
// failure at any step leaves the answer at Unavailable.
VulkanDetection DetectVulkan()
{
    VulkanDetection result = VulkanDetection::Unavailable;
    if (LoadVulkanLibrary())
    {
        const VkInstance instance = CreateVulkanInstance();
        uint32_t count = 0;
        // Passing null for the records asks for the count alone. One device or more gives
        // Available, logged as 2; none gives Unavailable, logged as 0.
        if (instance != VK_NULL_HANDLE && g_Vulkan.vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS)
            result = count >= 1 ? VulkanDetection::Available : VulkanDetection::Unavailable;
        // Also reached when creation failed: Vulkan defines destroying a null instance as doing
        // nothing.
        g_Vulkan.vkDestroyInstance(instance, nullptr);
    }
    LogPrintf("Vulkan detection: %d\n", static_cast<int>(result));
    return result;
}
} // namespace morix
